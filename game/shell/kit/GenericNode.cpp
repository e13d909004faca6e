/*
 * Builds a tree of widgets from an XML layout. An entry point parses the file, registers its
 * templates in the shared m_Templates map and hands the elements to readNode, which has makeWidget
 * create the widget, applies the common attributes in a fixed order, puts the widget under its
 * parent, records its name and goes on to the child elements. A template use builds a nested
 * GenericNode the same way. Values starting with '$' come from the caller's parameters. The map
 * holds handles into a parsed document, so templates must be registered before a build and their
 * document must outlive their entries.
 */
#include "game/shell/kit/GenericNode.h"

#include "Core/diagnostics/Logger.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/progress/DataFile.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollArea.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Sprite.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Orvo;

// Shared by all layouts. The entries are handles into a document and not copies: either
// m_TemplateDoc or the document of a load in progress, whose entries TemplateScope takes out
// again.
std::map<std::string, pugi::xml_node> GenericNode::m_Templates;
pugi::xml_document* GenericNode::m_TemplateDoc = nullptr;

namespace {

// Options of the file loader's own reading: only elements and text, nothing converted.
const unsigned kMinimalParse = 0;
// pugixml's defaults (entity references and line ends converted).
const unsigned kDefaultParse = 116;

// A run of separators counts as one, so there are no empty tokens: "1,,2" holds two.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// strcmp(a, b) == 0 for the short names of layouts, without the call.
bool sameText(const char* a, const char* b) {
    // A text that is the start of the other stops the loop at its terminator, which differs from
    // the other's next character. Neither may be null.
    for (; *a == *b; ++a, ++b) {
        if (*a == '\0') return true;
    }
    return false;
}

// Token `index` of `text` as a range (cut to `capacity` characters); false
// when there is none, the range then holding the last token seen or nothing.
bool findTokenRange(const char* text, int index, const char*& begin, size_t& length, size_t capacity) {
    // For "10, 20", index 1 gives "20" and true; index 5 gives false but leaves "20" in the range,
    // which the readers below then still convert.
    begin = text;
    length = 0;
    if (!text) return false;
    int k = 0;
    const char* p = text;
    while (*p) {
        while (*p && isSeparator(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !isSeparator(*p)) ++p;
        begin = start;
        length = std::min(static_cast<size_t>(p - start), capacity);
        if (k == index) return true;
        ++k;
    }
    return false;
}

// As findTokenRange, the token copied into `out`.
bool findToken(const char* text, int index, std::string& out, size_t capacity) {
    const char* begin = nullptr;
    size_t length = 0;
    const bool found = findTokenRange(text, index, begin, length, capacity);
    out.assign(begin ? begin : "", length);
    return found;
}

// The decimal point of the current locale, as strtod reads it.
const char* decimalPoint() {
#if defined(__ANDROID__) && __ANDROID_API__ < 26
    return std::localeconv()->decimal_point;
#else
    return nl_langinfo(RADIXCHAR);  // the locale's own text: no copy of the whole table as localeconv makes
#endif
}

// The number strtod reads at the start of [begin, end). Layouts are full of
// short plain decimals ("120", "-0.5"): those are converted here, since their
// digits and their power of ten are exact doubles, so that the one division
// rounds exactly as strtod does. Anything else (exponents, hexadecimal,
// infinities, long digit runs, a locale whose decimal point is not '.') goes
// to strtod on a copy of the range.
double toDouble(const char* begin, const char* end) {
    // Up to 15 digits stay below 2^53, so both the digits and the power are exact. "-0.5" reads as
    // the digits 05 with one of them a fraction: 5 / 10, then negated.
    static const double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = begin;
    // (A digit, sign or point is never white space: the test that asks the locale is spared for them.)
    auto plain = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
    while (p < end && !plain(*p) && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    // (A 16th digit stops the reading: the number is strtod's.)
    for (; p < end && count <= 15 && *p >= '0' && *p <= '9'; ++p, ++count) {
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
    const bool hasPoint = p < end && *p == '.';
    if (hasPoint) {
        for (++p; p < end && count <= 15 && *p >= '0' && *p <= '9'; ++p, ++count, ++fraction) {
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    // After the digits, a character that could carry the number on (a 16th
    // digit, an exponent, a hexadecimal prefix) leaves it to strtod.
    bool carriesOn = false;
    if (p < end) {
        // A letter that turns out to mean nothing costs only time: "12px" goes to strtod because
        // of its p and still gives 12.
        const char c = *p;
        carriesOn = (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == 'p' || c == 'P' || c == 'x' || c == 'X';
    }
    // The locale's decimal point matters only to a number with a point or one
    // that stops short of the range's end (where strtod could read on).
    bool pointAsStrtod = true;
    // Where the locale's point is a comma, strtod reads "1.5" as 1, and the short way has to give
    // the same.
    if (hasPoint || p < end) {
        const char* point = decimalPoint();
        pointAsStrtod = point[0] == '.' && point[1] == '\0';
    }
    if (count > 0 && count <= 15 && !carriesOn && pointAsStrtod) {
        double v = static_cast<double>(digits);
        if (fraction > 0) v /= kPowersOfTen[fraction];
        return negative ? -v : v;
    }
    // The range has no terminator of its own, and strtod would read on past its end.
    const std::string copy(begin, end);
    return std::strtod(copy.c_str(), nullptr);
}

float toFloat(const char* begin, const char* end) { return static_cast<float>(toDouble(begin, end)); }

// The templates a file registers, and the entries they hid, put back afterwards.
class TemplateScope {
public:
    void add(const pugi::xml_node& root) {
        for (pugi::xml_node child : root.children("Template")) {
            const char* name = child.attribute("template").value();
            auto it = GenericNode::m_Templates.find(name);
            if (std::find(mAdded.begin(), mAdded.end(), name) == mAdded.end()) {
                // A name this file defines twice is restored once, to what stood before the file.
                if (it != GenericNode::m_Templates.end()) mHidden.emplace_back(name, it->second);
                mAdded.emplace_back(name);
            }
            GenericNode::m_Templates[name] = child;
        }
    }
    // Has to run while the document of the added handles still lives, so a scope is declared after
    // its document. The added names go first and the hidden ones come back after, since a hidden
    // name is also among the added ones.
    ~TemplateScope() {
        for (const std::string& name : mAdded) GenericNode::m_Templates.erase(name);
        for (const auto& hidden : mHidden) GenericNode::m_Templates[hidden.first] = hidden.second;
    }

private:
    std::vector<std::string> mAdded;
    std::vector<std::pair<std::string, pugi::xml_node>> mHidden;
};

// With `keep`, the document is parsed in the loaded file's own buffer (each
// load has a fresh one), which the caller then keeps as long as the document.
bool loadDocument(pugi::xml_document& doc, const char* file, unsigned options, shared_ptr<cFile>* keep = nullptr) {
    // Failure leaves a log line for a parse error or a wrong root, but none from here for a file
    // that doesn't load.
    shared_ptr<cFile> data = datafile::load(file);
    if (!data) return false;
    // Parsing in place leaves the document's names and values pointing into the loaded buffer, and
    // it writes to that buffer; load_buffer works on a copy of its own.
    const pugi::xml_parse_result result = keep ? doc.load_buffer_inplace(data->getData(), data->getSize(), options)
                                               : doc.load_buffer(data->getData(), data->getSize(), options);
    if (keep) *keep = data;
    if (!result) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: %s at offset %ld", file ? file : "", result.description(),
                             static_cast<long>(result.offset));
        return false;
    }
    if (!doc.child("GenericNode")) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no GenericNode root", file ? file : "");
        return false;
    }
    return true;
}

// The common attributes that a "Template" element does not pass to its template.
bool isCommonTemplateAttribute(const char* name) {
    // These describe the placed widget. A name outside the list becomes a parameter of the
    // template even where readNode also applies it to the widget, as with visible.
    static const char* const kNames[] = {"template", "pos",  "color", "alpha", "z",      "rot",
                                         "relpos",   "scale", "name", "anchor", "size", "border"};
    for (const char* n : kNames) {
        if (std::strcmp(n, name) == 0) return true;
    }
    return false;
}

float toFloat(const std::string& s) { return toFloat(s.data(), s.data() + s.size()); }
float toFloat(const char* s) { return toFloat(s, s + std::strlen(s)); }

// GenericNode::substitute without the copy of a value that names no
// parameter: the value itself, else the result in `scratch` (valid until
// scratch changes).
const char* substituted(const char* value, const GenericNode::Params& params, std::string& scratch) {
    if (value && value[0] != '$') return value;
    scratch = GenericNode::substitute(value, params);
    return scratch.c_str();
}

int toInt(const char* s) { return static_cast<int>(std::strtol(s, nullptr, 10)); }

}  // namespace

GenericNode::GenericNode() = default;

// --- Value syntax ---

std::string GenericNode::substitute(const char* value, const Params& params) {
    // With "$w[100]", the parameter w is used if there is one, even an empty one, and otherwise
    // "100"; without brackets the fallback is an empty text. The '$' must be the first character,
    // so "{$x,5}" stays as it is, and the result isn't looked up again.
    if (!value) return std::string();
    if (value[0] != '$') return value;
    std::string name = value + 1, fallback;
    const size_t open = name.find('[');
    if (open != std::string::npos) {
        const size_t close = name.find(']', open + 1);
        fallback = name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        name.erase(open);
    }
    auto it = params.find(name);
    return it != params.end() ? it->second : fallback;
}

// Text in front of the brace is skipped. Anything malformed gives a default vector and no log
// line: "{10,20}" reads as 10 and 20, while "{10}", "{,5}" and "{1,2,3}" don't count.
sGuiVec2 GenericNode::parseVector(const char* text) {
    if (!text) return sGuiVec2();
    const char* open = text;
    while (*open && *open != '{') ++open;
    if (!*open) return sGuiVec2();
    const char* close = open + 1;
    while (*close && *close != '}') ++close;
    if (!*close) return sGuiVec2();
    // Between the braces: no other brace, one comma, a text on each side of it.
    const char* comma = nullptr;
    for (const char* p = open + 1; p < close; ++p) {
        if (*p == '{') return sGuiVec2();
        if (*p == ',') {
            if (comma) return sGuiVec2();
            comma = p;
        }
    }
    if (!comma || comma == open + 1 || comma + 1 == close) return sGuiVec2();
    return sGuiVec2(toFloat(open + 1, comma), toFloat(comma + 1, close));
}

// Takes "{{x,y},{w,h}}". In "{{0,5},{50,20}}" the first '}' ends the position, the second the size
// and the third the whole; the comma after the first '}' parts the two, so "{0,5}" and "{50,20}"
// go to parseVector.
sGuiRectangle GenericNode::parseRectangle(const char* text) {
    if (!text) return sGuiRectangle();
    const char* open = std::strchr(text, '{');
    if (!open) return sGuiRectangle();
    const char* first = std::strchr(open, '}');
    const char* second = first ? std::strchr(first + 1, '}') : nullptr;
    const char* third = second ? std::strchr(second + 1, '}') : nullptr;
    if (!third) return sGuiRectangle();
    const char* comma = std::strchr(first + 1, ',');
    if (!comma || comma > third) return sGuiRectangle();
    const std::string a(open + 1, comma), b(comma + 1, third);
    const sGuiVec2 pos = parseVector(a.c_str()), size = parseVector(b.c_str());
    return sGuiRectangle(pos.x, pos.y, size.x, size.y);
}

sGuiColor3f GenericNode::parseColor(const char* text) {
    // Exactly three tokens, each read as GetTokenFromString reads a float.
    if (!text) return sGuiColor3f(1, 1, 1);
    float c[3];
    int count = 0;
    for (const char* p = text; *p;) {
        while (*p && isSeparator(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !isSeparator(*p)) ++p;
        // The check comes before the store, so a fourth token can't write past c.
        if (count == 3) return sGuiColor3f(1, 1, 1);
        c[count++] = toFloat(start, start + std::min<size_t>(static_cast<size_t>(p - start), 71));
    }
    if (count != 3) return sGuiColor3f(1, 1, 1);
    return sGuiColor3f(c[0], c[1], c[2]);
}

// The place in the table is the enum value, so its order has to follow eDockLayout: "Left" gives
// 2. Case counts, and an unknown or null text gives None.
eDockLayout::Enum GenericNode::parseMode(const char* text) {
    static const char* const kModes[] = {"Root", "NoTransform", "Left", "Bottom", "Center", "CenterKeepWidth"};
    for (int i = 0; i < 6; ++i) {
        if (text && std::strcmp(text, kModes[i]) == 0) return static_cast<eDockLayout::Enum>(i);
    }
    return eDockLayout::None;
}

// Reads name and value pointers up to a null pointer. A null value ends the list as well, and its
// name is dropped with it. The last value of a repeated name counts. Ending the va_list stays with
// the caller.
GenericNode::Params GenericNode::paramsFromPairs(va_list pairs) {
    Params params;
    for (;;) {
        const char* name = va_arg(pairs, const char*);
        if (!name) break;
        const char* value = va_arg(pairs, const char*);
        if (!value) break;
        params[name] = value;
    }
    return params;
}

// --- Building ---

bool GenericNode::initWithFile(const char* file, const Params& params) {
    shared_ptr<cFile> text;  // declared first: the document's texts live in it
    pugi::xml_document doc;
    if (!loadDocument(doc, file, kMinimalParse, &text)) return false;
    const pugi::xml_node root = doc.child("GenericNode");
    // The sizes are set before the children are read, because relpos and border measure against
    // the parent's content size at that moment.
    if (root.attribute("VirtualBaseSize")) {
        const sGuiVec2 size = parseVector(substitute(root.attribute("VirtualBaseSize").value(), params).c_str());
        setBaseVirtualSize(size);
        setContentSize(size);
    }
    if (root.attribute("mode")) setMode(parseMode(substitute(root.attribute("mode").value(), params).c_str()));
    {
        TemplateScope scope;
        // All templates of the file are registered before the first child is built, so a use may
        // stand above the definition. The loop then also meets the Template elements under the
        // root and builds them in place.
        scope.add(root);
        for (pugi::xml_node child : root.children()) {
            if (child.type() == pugi::node_element) readNode(child, this, mNamedNodes, params, 0);
        }
    }
    mInitialised = 1;
    return true;
}

bool GenericNode::initWithTemplate(const char* name, const Params& params) {
    return buildFromTemplate(name, params, 0);
}

// Fills this node from a registered template; depth is handed on unchanged, since makeWidget
// raises it at each template use.
bool GenericNode::buildFromTemplate(const char* name, const Params& params, int depth) {
    auto it = m_Templates.find(name ? name : "");
    if (it == m_Templates.end()) {
        cLogger::logInternal(eLogSeverity::AssetError, "GUI layout template not found: %s", name ? name : "");
        return false;
    }
    const pugi::xml_node element = it->second;
    const sGuiVec2 size = parseVector(substitute(element.attribute("size").value(), params).c_str());
    setContentSize(size);
    if (size.x != 0 && size.y != 0) setBaseVirtualSize(size);
    // These are defaults: for a nested template, readNode applies the attributes of the using
    // element afterwards, so its anchor or size wins. The children are already placed by then,
    // measured against the template's own size.
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setMode(eDockLayout::FitWidth);
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element) readNode(child, this, mNamedNodes, params, depth);
    }
    mInitialised = 1;
    return true;
}

bool GenericNode::initWithFileTemplate(const char* file, const char* name, const Params& params) {
    pugi::xml_document doc;
    if (!loadDocument(doc, file, kDefaultParse)) return false;
    TemplateScope scope;
    scope.add(doc.child("GenericNode"));
    return initWithTemplate(name, params);
}

void GenericNode::AddTemplatesFromFile(const char* file) {
    // The new set replaces the old, which is gone even when the file then fails to load. It
    // empties the whole map, so it has no place inside a running build.
    RemoveTemplates();
    // On the heap, because the handles in m_Templates need the document until RemoveTemplates.
    pugi::xml_document* doc = new pugi::xml_document();
    if (!loadDocument(*doc, file, kDefaultParse)) {
        delete doc;
        return;
    }
    m_TemplateDoc = doc;
    for (pugi::xml_node child : doc->child("GenericNode").children("Template")) {
        m_Templates[child.attribute("template").value()] = child;
    }
}

void GenericNode::RemoveTemplates() {
    m_Templates.clear();
    delete m_TemplateDoc;
    m_TemplateDoc = nullptr;
}

// The attributes of one element, read in one pass: the common ones by slot
// and any other by name, without walking the element's list for each name.
// The first of a name counts, as with the element's own lookup (which an
// element with very many attributes keeps for the names).
struct GenericNode::sAttributes {
    enum Common {
        Parent,
        Pos,
        Relpos,
        Anchor,
        Size,
        Border,
        ScaleToSize,
        Scale,
        Rot,
        Color,
        Alpha,
        Visible,
        Z,
        Name,
        Count
    };

    explicit sAttributes(const pugi::xml_node& e) : element(e) {
        // Fills both lists: names and attributes serve find(), common serves get() and has() with
        // one array access. The pointers go into the document, so the object is for use while
        // reading the element.
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            if (count < kMax) {
                names[count] = n;
                attributes[count++] = a.internal_object();
            } else {
                overflow = true;
            }
            const int slot = commonSlot(n);
            if (slot >= 0 && !common[slot]) common[slot] = a.internal_object();
        }
    }
    pugi::xml_attribute find(const char* name) const {
        // After a 17th attribute the lists are incomplete, and a name missing there wouldn't prove
        // anything.
        if (overflow) return element.attribute(name);
        for (int i = 0; i < count; ++i) {
            if (sameText(names[i], name)) return pugi::xml_attribute(attributes[i]);
        }
        // An empty attribute tests false and its value is an empty text, so callers can read it
        // without a check.
        return pugi::xml_attribute();
    }
    pugi::xml_attribute get(Common which) const { return pugi::xml_attribute(common[which]); }
    bool has(Common which) const { return common[which] != nullptr; }

    // The first letter picks the candidates, so a name costs at most three comparisons.
    static int commonSlot(const char* n) {
        switch (n[0]) {
            case 'p':
                return sameText(n, "parent") ? Parent : sameText(n, "pos") ? Pos : -1;
            case 'r':
                return sameText(n, "relpos") ? Relpos : sameText(n, "rot") ? Rot : -1;
            case 'a':
                return sameText(n, "anchor") ? Anchor : sameText(n, "alpha") ? Alpha : -1;
            case 's':
                return sameText(n, "size")          ? Size
                       : sameText(n, "scaletosize") ? ScaleToSize
                       : sameText(n, "scale")       ? Scale
                                                    : -1;
            case 'b':
                return sameText(n, "border") ? Border : -1;
            case 'c':
                return sameText(n, "color") ? Color : -1;
            case 'v':
                return sameText(n, "visible") ? Visible : -1;
            case 'z':
                return sameText(n, "z") ? Z : -1;
            case 'n':
                return sameText(n, "name") ? Name : -1;
            default:
                return -1;
        }
    }

    static const int kMax = 16;
    pugi::xml_node element;
    const char* names[kMax];
    pugi::xml_attribute_struct* attributes[kMax];
    pugi::xml_attribute_struct* common[Count] = {};
    int count = 0;
    bool overflow = false;
};

// Creates the widget for the element's kind from the attributes special to it; readNode applies
// the common ones. The caller takes ownership. Null means an unknown kind, a lacking attribute or
// a template that couldn't be built, and such an element still has its children read unless it is
// a Template.
Orvo::cWidget* GenericNode::makeWidget(const pugi::xml_node& element, const sAttributes& attributes, NodeTable& table,
                                       const Params& params, int depth) {
    // attr gives an empty text for a missing attribute; has tells missing from empty.
    auto attr = [&](const char* name) { return substitute(attributes.find(name).value(), params); };
    auto has = [&](const char* name) { return static_cast<bool>(attributes.find(name)); };
    const char* kind = element.name();
    cGuiManager* gui = cGuiManager::getSingleton();

    if (sameText(kind, "Node")) return new cWidget();
    if (sameText(kind, "Sprite")) {
        const std::string file = attr("file");
        if (!has("file")) return nullptr;
        // "flip" is read and, as layouts expect, changes nothing.
        (void)attr("flip");
        return new cSprite(file.c_str());
    }
    if (sameText(kind, "Button")) {
        const std::string text = attr("text");
        const pugi::xml_attribute normalFile = attributes.find("normalfile");
        if (normalFile)
            return new cButtonNormal(substitute(normalFile.value(), params).c_str(),
                                     cLocalizedString(text.c_str(), true));
        const pugi::xml_attribute normalSize = attributes.find("normalsize");
        if (!normalSize) return nullptr;
        std::string scratch;
        const sGuiVec2 size = parseVector(substituted(normalSize.value(), params, scratch));
        // Without an image file the button is the plain white image, given normalsize and tinted
        // by normalcolor.
        cButtonNormal* button =
            new cButtonNormal(gui ? gui->getWhiteImage() : nullptr, cLocalizedString(text.c_str(), true));
        button->setContentSize(size);
        if (const pugi::xml_attribute color = attributes.find("normalcolor")) {
            button->setColor(parseColor(substituted(color.value(), params, scratch)));
        }
        const pugi::xml_attribute alpha = attributes.find("normalalpha");
        button->setOpacity(alpha ? toFloat(substituted(alpha.value(), params, scratch)) : 1.0f);
        return button;
    }
    if (sameText(kind, "Label")) {
        if (attr("font").empty()) return nullptr;
        return new cLabel(cLocalizedString(attr("text").c_str(), true), static_cast<cFont*>(nullptr));
    }
    if (sameText(kind, "Layer")) {
        const eDockLayout::Enum mode = parseMode(attr("mode").c_str());
        sGuiVec2 base = parseVector(attr("vsize").c_str());
        cDockLayout* layer = new cDockLayout(mode, base, true);
        return layer;
    }
    if (sameText(kind, "MultiLabel")) {
        if (!has("font")) return nullptr;
        std::string text = attr("text");
        // A layout writes a line break as a backslash and an n; the pair becomes one newline, so
        // the search goes on one character later.
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
            text.replace(at, 2, "\n");
        }
        const float width = has("width") ? toFloat(attr("width")) : 0.0f;
        cMultiLabel* label = new cMultiLabel(cLocalizedString(text.c_str(), true), width, attr("font").c_str());
        if (has("mwicw") && toFloat(attr("mwicw")) > 0) label->setMaxWidthIsContentWidth(true);
        const std::string align = attr("align");
        label->setAlignment(align == "left"    ? eMultiLabelAlign::Left
                            : align == "right" ? eMultiLabelAlign::Right
                                               : eMultiLabelAlign::Center);
        return label;
    }
    // White, so that the color attribute gives the shade and size the extent, both set by
    // readNode.
    if (sameText(kind, "ColoredLayer")) return new cSprite(gui ? gui->getWhiteImage() : nullptr);
    if (sameText(kind, "Scroller")) {
        cScrollArea* area = new cScrollArea();
        // The presence of text counts and not its value: scissor="0" clips too.
        area->setClip(!attr("scissor").empty());
        if (has("vcontentsize")) area->setVirtualContentSize(parseVector(attr("vcontentsize").c_str()), false);
        if (has("vposmin") || has("vposmax")) {
            area->setVirtualPositionMinMax(parseVector(attr("vposmin").c_str()), parseVector(attr("vposmax").c_str()));
        }
        return area;
    }
    if (sameText(kind, "Slider")) {
        const std::string type = attr("type");
        const eSliderType::Enum sliderType = type == "Overlay"            ? eSliderType::Fill
                                             : type == "KnobAndOverlay"     ? eSliderType::FillKnob
                                             : type == "OverlayWithButtons" ? eSliderType::FillStepper
                                                                            : eSliderType::Knob;
        cSlider* slider = new cSlider(has("image") ? attr("image").c_str() : nullptr,
                                      parseRectangle(attr("baseRect").c_str()),
                                      parseRectangle(attr("extraRect").c_str()), sliderType);
        if (has("baseborder")) slider->setBaseBorder(toFloat(attr("baseborder")));
        if (has("extraRect2")) slider->setExtraRect(1, parseRectangle(attr("extraRect2").c_str()));
        return slider;
    }
    if (sameText(kind, "Template")) {
        const std::string name = attr("template");
        // Stops a template that uses itself, directly or through others, which would otherwise
        // recurse without end.
        if (depth + 1 > kMaxTemplateDepth) {
            cLogger::logInternal(eLogSeverity::AssetError,
                                 "GUI layout template %s nested deeper than %d: not built", name.c_str(),
                                 kMaxTemplateDepth);
            return nullptr;
        }
        // The template sees the outer parameters plus the extra attributes of this element, which
        // win over the same name. Their values are looked up in the outer set: with title = "Play"
        // outside, text="$title" makes text "Play" inside, whatever the order of the attributes.
        Params inner = params;
        for (pugi::xml_attribute a : element.attributes()) {
            if (!isCommonTemplateAttribute(a.name())) inner[a.name()] = substitute(a.value(), params);
        }
        GenericNode* node = new GenericNode();
        if (!node->buildFromTemplate(name.c_str(), inner, depth + 1)) {
            delete node;
            return nullptr;
        }
        // The names inside the template become visible in the outer layout too. With two uses of
        // one template the later one takes over the shared names.
        for (const auto& entry : node->mNamedNodes) table[entry.first] = entry.second;
        return node;
    }
    return nullptr;
}

void GenericNode::readNode(const pugi::xml_node& element, cWidget* parent, NodeTable& table, const Params& params,
                           int depth) {
    using A = sAttributes;
    const sAttributes attributes(element);
    auto attr = [&](A::Common which) { return substitute(attributes.get(which).value(), params); };
    // The same without a copy, valid until the next call.
    std::string scratch;
    auto text = [&](A::Common which) { return substituted(attributes.get(which).value(), params, scratch); };
    auto has = [&](A::Common which) { return attributes.has(which); };

    cWidget* widget = makeWidget(element, attributes, table, params, depth);
    // Keeps the widget alive through the whole call, since the children below are still read into
    // it.
    shared_ptr<cWidget> hold(widget);
    if (widget) {
        // 1. Another parent by name.
        if (has(A::Parent)) {
            // The name must already be in the table, so it belongs to an element that was read
            // earlier; an unknown name leaves the widget under its enclosing element.
            auto it = table.find(attr(A::Parent));
            if (it != table.end() && it->second.widget) parent = it->second.widget;
        }
        sNodeDesc desc;
        desc.widget = widget;
        // 2. Named positions.
        for (pugi::xml_node position = element.first_child(); position; position = position.next_sibling()) {
            if (!sameText(position.name(), "Position")) continue;
            // Only stored for GetNodePosition; the widget isn't moved.
            desc.positions[substitute(position.attribute("name").value(), params)] =
                parseVector(substitute(position.attribute("pos").value(), params).c_str());
        }
        // 3 to 11.
        if (has(A::Pos)) {
            // The table keeps this pos even when relpos or border moves the widget afterwards.
            desc.position = parseVector(text(A::Pos));
            widget->setPosition(desc.position);
        }
        // Fractions of the parent's size: {0.5,0.25} in a parent of 200 by 100 gives (100, 25).
        if (has(A::Relpos) && parent) {
            const sGuiVec2 f = parseVector(text(A::Relpos));
            const sGuiVec2 size = parent->getContentSize();
            widget->setPosition(sGuiVec2(f.x * size.x, f.y * size.y));
        }
        if (has(A::Anchor)) widget->setAnchorPoint(parseVector(text(A::Anchor)));
        if (has(A::Size)) widget->setContentSize(parseVector(text(A::Size)));
        // Overrides the position, anchor and size set above: a border of 10 in a parent of 200 by
        // 100 gives position (10, 10) and size 180 by 80.
        if (has(A::Border) && parent) {
            const float b = toFloat(text(A::Border));
            const sGuiVec2 size = parent->getContentSize();
            widget->setAnchorPoint(sGuiVec2(0, 0));
            widget->setPosition(sGuiVec2(b, b));
            widget->setContentSize(sGuiVec2(size.x - 2 * b, size.y - 2 * b));
        }
        // Comes after size and border because it divides by the content size they set: content 50
        // by 20 and a target of {100,10} give scales 2 and 0.5. With both attributes present,
        // scale is ignored.
        if (has(A::ScaleToSize)) {
            // An axis without content keeps its scale: a quotient by 0 has no size.
            const sGuiVec2 target = parseVector(text(A::ScaleToSize));
            const sGuiVec2 content = widget->getContentSize();
            widget->setScaleXY(sGuiVec2(content.x != 0 ? target.x / content.x : 1.0f,
                                        content.y != 0 ? target.y / content.y : 1.0f));
        } else if (has(A::Scale)) {
            const std::string scale = attr(A::Scale);
            if (scale.find(',') != std::string::npos) {
                float s[2] = {1, 1};
                // The token reader writes s even when a token is missing: "2," has no second
                // token, and both axes get 2.
                for (int i = 0; i < 2; ++i) GetTokenFromString(scale.c_str(), i, s[i]);
                widget->setScaleXY(sGuiVec2(s[0], s[1]));
            } else {
                widget->setScale(toFloat(scale));
            }
        }
        if (has(A::Rot)) widget->setRotation(toFloat(text(A::Rot)));
        if (has(A::Color)) widget->setColor(parseColor(text(A::Color)));
        if (has(A::Alpha)) widget->setOpacity(toFloat(text(A::Alpha)));
        // A number is expected: "true" reads as 0 and hides the widget.
        if (has(A::Visible)) widget->setVisible(toInt(text(A::Visible)) != 0);
        // 12. Into the parent at its z.
        if (parent) parent->addChild(widget, has(A::Z) ? toInt(text(A::Z)) : 0);
        else mDetached.push_back(hold);  // kept while this layout lives: the table may name it
        // 13. The table.
        if (has(A::Name)) table[attr(A::Name)] = std::move(desc);
    }
    // A template's children are its body, built by the template itself: read
    // again here, a definition in place would hold its body twice.
    if (sameText(element.name(), "Template")) return;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element || sameText(child.name(), "Position")) continue;
        // When no widget was made, the children get a null parent: unless a parent attribute names
        // one, they end up in mDetached, still reachable by name.
        readNode(child, widget, table, params, depth);
    }
}

// --- The table ---

Orvo::cWidget* GenericNode::GetNode(const char* name) const {
    // The table holds plain pointers, so the result is good as long as the widget lives.
    auto it = mNamedNodes.find(name ? name : "");
    return it != mNamedNodes.end() ? it->second.widget : nullptr;
}

// An unknown position name falls back to the pos attribute, an unknown node to a default vector,
// and neither is reported.
sGuiVec2 GenericNode::GetNodePosition(const char* name, const char* positionName) const {
    auto it = mNamedNodes.find(name ? name : "");
    if (it == mNamedNodes.end()) return sGuiVec2();
    if (positionName) {
        auto p = it->second.positions.find(positionName);
        if (p != it->second.positions.end()) return p->second;
    }
    return it->second.position;
}

// Merges into out: equal names are overwritten and the rest stays.
void GenericNode::GetNamedNodes(NodeTable& out) const {
    for (const auto& entry : mNamedNodes) out[entry.first] = entry.second;
}

// --- The variadic and create forms ---

bool GenericNode::initWithFileV(const char* file, ...) {
    va_list pairs;
    va_start(pairs, file);
    const Params params = paramsFromPairs(pairs);
    va_end(pairs);
    return initWithFile(file, params);
}

// The caller owns the result. On failure the node is deleted and null returned, and the other
// create functions follow the same rule.
GenericNode* GenericNode::createWithFile(const char* file, const Params& params) {
    GenericNode* node = new GenericNode();
    if (node->initWithFile(file, params)) return node;
    delete node;
    return nullptr;
}

GenericNode* GenericNode::createWithFileV(const char* file, ...) {
    va_list pairs;
    va_start(pairs, file);
    GenericNode* node = createWithFileVL(file, pairs);
    va_end(pairs);
    return node;
}

GenericNode* GenericNode::createWithFileVL(const char* file, va_list pairs) {
    return createWithFile(file, paramsFromPairs(pairs));
}

// Looks the name up among the templates registered at that moment, so AddTemplatesFromFile comes
// first.
bool GenericNode::initWithTemplateV(const char* name, ...) {
    va_list pairs;
    va_start(pairs, name);
    const Params params = paramsFromPairs(pairs);
    va_end(pairs);
    return initWithTemplate(name, params);
}

GenericNode* GenericNode::createWithTemplate(const char* name, const Params& params) {
    GenericNode* node = new GenericNode();
    if (node->initWithTemplate(name, params)) return node;
    delete node;
    return nullptr;
}

GenericNode* GenericNode::createWithTemplateV(const char* name, ...) {
    va_list pairs;
    va_start(pairs, name);
    const Params params = paramsFromPairs(pairs);
    va_end(pairs);
    return createWithTemplate(name, params);
}

bool GenericNode::initWithFileTemplateV(const char* file, const char* name, ...) {
    va_list pairs;
    va_start(pairs, name);
    const Params params = paramsFromPairs(pairs);
    va_end(pairs);
    return initWithFileTemplate(file, name, params);
}

GenericNode* GenericNode::createWithFileTemplate(const char* file, const char* name, const Params& params) {
    GenericNode* node = new GenericNode();
    if (node->initWithFileTemplate(file, name, params)) return node;
    delete node;
    return nullptr;
}

GenericNode* GenericNode::createWithFileTemplateV(const char* file, const char* name, ...) {
    va_list pairs;
    va_start(pairs, name);
    GenericNode* node = createWithFileTemplateVL(file, name, pairs);
    va_end(pairs);
    return node;
}

GenericNode* GenericNode::createWithFileTemplateVL(const char* file, const char* name, va_list pairs) {
    return createWithFileTemplate(file, name, paramsFromPairs(pairs));
}

// --- Token reader ---

int GetStringTokenCount(const char* text) {
    // Splits as the readers below do, so indexes 0 to count - 1 are the ones they find.
    if (!text) return 0;
    int count = 0;
    for (const char* p = text; *p;) {
        while (*p && isSeparator(*p)) ++p;
        if (!*p) break;
        ++count;
        while (*p && !isSeparator(*p)) ++p;
    }
    return count;
}

// With the index past the end, out still gets the last token: "1 2" at index 2 gives false and 2.
// A text without tokens gives 0.
bool GetTokenFromString(const char* text, int index, float& out) {
    const char* begin = nullptr;
    size_t length = 0;
    const bool found = findTokenRange(text, index, begin, length, 71);
    out = begin ? toFloat(begin, begin + length) : 0.0f;
    return found;
}

bool GetTokenFromString(const char* text, int index, char (&out)[32]) {
    std::string token;
    const bool found = findToken(text, index, token, 31);
    // A token is cut to 31 characters, which with the terminator just fills the array.
    std::memcpy(out, token.c_str(), token.size() + 1);
    return found;
}

bool GetTokenFromString(const char* text, int index, int& out) {
    std::string token;
    const bool found = findToken(text, index, token, 31);
    // Read in base 10, so "0x10" gives 0; the unsigned forms let the prefix choose, giving 16, and
    // "010" gives 8.
    out = static_cast<int>(std::strtol(token.c_str(), nullptr, 10));
    return found;
}

bool GetTokenFromString(const char* text, int index, unsigned int& out) {
    std::string token;
    const bool found = findToken(text, index, token, 31);
    out = static_cast<unsigned int>(std::strtoul(token.c_str(), nullptr, 0));
    return found;
}

bool GetTokenFromString(const char* text, int index, unsigned char& out) {
    std::string token;
    const bool found = findToken(text, index, token, 31);
    // Keeps the low byte: "300" gives 44.
    out = static_cast<unsigned char>(std::strtoul(token.c_str(), nullptr, 0) & 0xff);
    return found;
}
