/*
 * Loads XML bitmap fonts and turns byte strings into advances, hit positions and textured quads.
 * load chooses by root element: loadMain reads a full font, loadExtra a companion sheet, which
 * loadMain requests from the resource manager under its own name plus an x. If that companion has
 * a picture and glyphs, processExtra appends the glyphs and copies the pixels into the page image.
 * Lookups go from a byte through mGlyphIndex to mGlyphs, and from a glyph to its range in
 * mKernings, so these tables must be filled and emptied together.
 */
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/resources/Font.h"
#include "renderer/render_layer/RenderRoot.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace Orvo {

namespace {

const int kMaxCharId = 65535;

// A number from the file, kept to a range no font needs to leave (pixels and
// advances of a million), so that no sum of them can overflow.
int32_t number(const pugi::xml_node& node, const char* name) {
    // The limit is 1048576 either way, so yoffset plus height cannot pass 2097152 before it is
    // divided. pugixml reads a missing attribute or element as 0, so an absent metric is zero, not
    // an error.
    const long long limit = 1 << 20;
    return static_cast<int32_t>(std::clamp(node.attribute(name).as_llong(), -limit, limit));
}

int32_t clamp32(long long value) {
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// How many children of that name the element has, at most `wanted` (a count
// attribute never makes the font read or allocate past the elements present).
unsigned boundedCount(const pugi::xml_node& parent, const char* child, int wanted) {
    if (wanted <= 0) return 0;
    unsigned present = 0;
    // Counting stops at the smaller number: count 500 over 96 elements gives 96, count 10 over the
    // same 96 gives 10.
    for (pugi::xml_node n = parent.child(child); n && present < static_cast<unsigned>(wanted);
         n = n.next_sibling(child))
        ++present;
    return present;
}

// The name of a file beside the font (page image, companion sheet); empty,
// with a log, for a name that would lead out of the data.
std::string besideFont(const std::string& fontName, const char* file) {
    std::string dir;
    cFileManager::splitPath(fontName, &dir, static_cast<std::string*>(nullptr));
    const std::string name = dir.empty() ? std::string(file) : dir + "/" + file;
    if (!file || !*file || !cRenderRoot::isSafeResourceName(name)) {
        cLogger::logInternal(eLogSeverity::AssetError, "Invalid resource name:%s in %s", name.c_str(), fontName.c_str());
        return std::string();
    }
    return name;
}

// The registered image of the name, or a new one registered and, when `load`
// says so, loaded (buffered as asked). Null when the name belongs to another type.
cImage* imageBesideFont(const std::string& name, bool buffered, bool onlyWhenUnloaded) {
    cGuiManager* manager = cGuiManager::getSingleton();
    if (!manager || name.empty()) return nullptr;
    cGuiResource* found = manager->findResource(eGuiResourceType::Image, name.c_str());
    if (found) {
        if (found->getType() != eGuiResourceType::Image) {
            // loadTypedResource says so in the log and gives null.
            return static_cast<cImage*>(manager->loadTypedResource(eGuiResourceType::Image, name.c_str(), false));
        }
        cImage* image = static_cast<cImage*>(found);
        // A picture already registered ignores the buffered argument. It is loaded here only if
        // the caller asks for that and it is not loaded yet, and then with its pixels kept in
        // memory; otherwise it is returned as it stands.
        if (onlyWhenUnloaded && !image->isLoaded()) {
            image->setBuffered(true);
            manager->loadResource(image);
        }
        return image;
    }
    cGuiResource* added = manager->addResource(eGuiResourceType::Image, name.c_str());
    if (!added || added->getType() != eGuiResourceType::Image) return nullptr;
    cImage* image = static_cast<cImage*>(added);
    image->setBuffered(buffered);
    manager->loadResource(image);
    return image;
}

}  // namespace

cBMFont::cBMFont(const char* name) : cFont(eGuiResourceType::BMFont, name), mGlyphIndex(kMaxCharId + 1, -1) {}

cBMFont::~cBMFont() = default;

// Null stands for a code above 65535, a code without a glyph, or a slot outside mGlyphs. The
// pointer leads into the vector, so it is void once glyphs are added or cleared.
const cBMFont::sGlyph* cBMFont::getGlyph(unsigned code) const {
    if (code > static_cast<unsigned>(kMaxCharId)) return nullptr;
    const int32_t index = mGlyphIndex[code];
    if (index < 0 || static_cast<size_t>(index) >= mGlyphs.size()) return nullptr;
    return &mGlyphs[static_cast<size_t>(index)];
}

// The parsed tree lives only during this call: loadMain and loadExtra receive the address of a
// local node and must keep no node from it. Null data or unreadable XML returns false with mLoaded
// still false, so load can be tried again.
bool cBMFont::load(void* data, unsigned size) {
    if (mLoaded) {
        cLogger::logInternal(eLogSeverity::CodeError, "resoure already loaded");
        return false;
    }
    if (!data) return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) return false;
    if (pugi::xml_node root = doc.child("font")) return loadMain(&root, nullptr);
    if (pugi::xml_node root = doc.child("font_extra")) return loadExtra(&root);
    mLoaded = true;  // neither kind: an empty font
    return true;
}

// The order of the steps matters. The companion decides how the page image is loaded, each glyph's
// yOffset needs the line height, kerning ranges need the glyph slots, and the companion's glyphs
// come last so that the slots given out here do not move.
bool cBMFont::loadMain(void* document, std::string* /*pageImage*/) {
    const pugi::xml_node& root = *static_cast<pugi::xml_node*>(document);
    const int scale = mScale > 0 ? mScale : 1;
    cGuiManager* manager = cGuiManager::getSingleton();

    // a. The companion sheet, when there is one.
    cBMFont* extra = nullptr;
    if (manager) {
        const std::string extraName = mName + "x";
        extra = static_cast<cBMFont*>(manager->loadTypedResource(eGuiResourceType::BMFont, extraName.c_str(), false));
    }
    // Settled before the page image is requested because it becomes that image's buffered flag:
    // processExtra can write into the page only if its pixels are in memory.
    const bool extraCounts = extra && extra->getImage() && extra->getImage()->getTextureHeight() > 0 &&
                             !extra->getGlyphs().empty();

    // b. Line metrics.
    const pugi::xml_node common = root.child("common");
    mLineHeight = number(common, "lineHeight") / scale;
    mBase = number(common, "base") / scale;
    if (common.attribute("pages").as_int() != 1 && common.attribute("packed").as_int() != 0)
        cLogger::logInternal(eLogSeverity::CodeError, "Unsupported BMFont");

    // c. The page image.
    const pugi::xml_node page = root.child("pages").child("page");
    if (page) {
        const std::string imageName = besideFont(mName, page.attribute("file").as_string());
        // A refused name gives a null image, yet loading goes on: the font can still measure text,
        // and processString leaves its vertices zeroed.
        mImage = imageBesideFont(imageName, extraCounts, false);
    }

    // d. Characters.
    const pugi::xml_node chars = root.child("chars");
    const unsigned charCount = boundedCount(chars, "char", chars.attribute("count").as_int());
    mGlyphs.assign(charCount, sGlyph());
    unsigned i = 0;
    // The slot number advances for a rejected id too, so i stays in step with mGlyphs. For a
    // repeated id the last element wins, as it overwrites the index entry.
    for (pugi::xml_node c = chars.child("char"); c && i < charCount; c = c.next_sibling("char"), ++i) {
        const long long id = c.attribute("id").as_llong();
        if (id < 0 || id > kMaxCharId) {
            cLogger::logInternal(eLogSeverity::AssetError, "Invalid char id:%lld in %s", id, mName.c_str());
            continue;
        }
        mGlyphIndex[static_cast<size_t>(id)] = static_cast<int32_t>(i);
        sGlyph& g = mGlyphs[i];
        g.x = number(c, "x");
        g.y = number(c, "y");
        g.width = number(c, "width");
        g.height = number(c, "height");
        g.xOffset = number(c, "xoffset") / scale;
        // The file measures yoffset down from the top of the line; this turns it into the height
        // of the glyph's lower edge above the line's bottom. With scale 2, lineHeight 40, yoffset
        // 6 and height 24, the result is 20 - 30 / 2 = 5.
        g.yOffset = mLineHeight - (number(c, "yoffset") + g.height) / scale;
        g.xAdvance = number(c, "xadvance") / scale;
    }

    // e. Kerning pairs; each glyph's range spans the records of its first character.
    const pugi::xml_node kernings = root.child("kernings");
    const unsigned kerningCount = boundedCount(kernings, "kerning", kernings.attribute("count").as_int());
    mKernings.assign(kerningCount, sKerning());
    i = 0;
    for (pugi::xml_node k = kernings.child("kerning"); k && i < kerningCount; k = k.next_sibling("kerning"), ++i) {
        const long long first = k.attribute("first").as_llong();
        sKerning& record = mKernings[i];
        record.first = first < 0 || first > kMaxCharId ? -1 : static_cast<int32_t>(first);
        record.second = static_cast<int16_t>(k.attribute("second").as_int());
        record.amount = static_cast<int16_t>(k.attribute("amount").as_int());
        if (record.first < 0) continue;
        const int32_t index = mGlyphIndex[static_cast<size_t>(record.first)];
        if (index < 0) continue;
        sGlyph& g = mGlyphs[static_cast<size_t>(index)];
        // The range may enclose pairs of other characters: for records starting with 65, 66, 65,
        // the range of 65 is 0 to 2, and getKerning has to pass over record 1.
        if (g.firstKerning < 0 || static_cast<int32_t>(i) < g.firstKerning) g.firstKerning = static_cast<int32_t>(i);
        g.lastKerning = static_cast<int32_t>(i);
    }

    // f. The companion's glyphs join this font.
    if (extraCounts) processExtra(extra);
    mLoaded = true;
    return true;
}

// The image is handled first because its scale becomes mScale, which the numbers after it depend
// on. Its pixels are asked for in memory, as processExtra copies from them.
bool cBMFont::loadExtra(void* document) {
    const pugi::xml_node& root = *static_cast<pugi::xml_node*>(document);
    const pugi::xml_node image = root.child("image");
    if (image) {
        const std::string imageName = besideFont(mName, image.attribute("file").as_string());
        mImage = imageBesideFont(imageName, true, true);
        if (mImage) mScale = mImage->getScale();
    }
    const int scale = mScale > 0 ? mScale : 1;
    mRowSpacing = number(root.child("common"), "rowSpacing") / scale;

    const pugi::xml_node chars = root.child("chars");
    const unsigned charCount = boundedCount(chars, "char", chars.attribute("count").as_int());
    mGlyphs.assign(charCount, sGlyph());
    unsigned i = 0;
    for (pugi::xml_node c = chars.child("char"); c && i < charCount; c = c.next_sibling("char"), ++i) {
        const long long id = c.attribute("id").as_llong();
        if (id < 0 || id > kMaxCharId) {
            cLogger::logInternal(eLogSeverity::AssetError, "Invalid char id:%lld in %s", id, mName.c_str());
            continue;
        }
        mGlyphIndex[static_cast<size_t>(id)] = static_cast<int32_t>(i);
        sGlyph& g = mGlyphs[i];
        g.x = number(c, "x") * scale;
        g.y = number(c, "y") * scale;
        g.width = number(c, "width") * scale;
        g.height = number(c, "height") * scale;
        g.xOffset = number(c, "xoffset");
        g.yOffset = -g.height - number(c, "yoffset") * scale;
        g.xAdvance = number(c, "xadvance");
    }
    mLoaded = true;
    return true;
}

// Every check comes before the first change, so a missing buffer, a format other than RGBA8 or a
// sheet that does not fit leaves the font complete with its own glyphs.
void cBMFont::processExtra(cBMFont* extra) {
    if (!extra || !extra->isLoaded() || extra->mGlyphs.empty()) return;
    cImage* own = mImage.get();
    cImage* other = extra->mImage.get();
    if (!own || !other || own->getTextureWidth() <= 0 || other->getTextureWidth() <= 0) return;
    if (!own->getBuffer() || !other->getBuffer()) return;
    if (own->getFormat() != eImageFormat::RGBA8 || other->getFormat() != eImageFormat::RGBA8) return;
    const int otherScale = other->getScale() > 0 ? other->getScale() : 1;
    const int cols = other->getWidth() * otherScale;
    const int rows = other->getHeight() * otherScale;
    // With a 512 by 512 page and a 50 by 30 sheet at scale 2, cols is 100 and rows 60, so dx is
    // 412 and dy 452. A negative offset means the sheet is larger than the page.
    const int dx = own->getTextureWidth() - cols;
    const int dy = own->getTextureHeight() - rows;
    if (dx < 0 || dy < 0 || cols > other->getTextureWidth() || rows > other->getTextureHeight()) return;

    mRowSpacing = extra->mRowSpacing;
    const int32_t oldCount = static_cast<int32_t>(mGlyphs.size());
    for (size_t code = 0; code < extra->mGlyphIndex.size(); ++code) {
        const int32_t index = extra->mGlyphIndex[code];
        // Companion slots follow the font's own: with 96 glyphs here, its slot 3 becomes 99. A
        // code present in both now leads to the companion's glyph.
        if (index >= 0) mGlyphIndex[code] = index + oldCount;
    }
    for (sGlyph g : extra->mGlyphs) {
        g.x += dx;
        g.y += dy;
        // A range copied from the companion would point into its own mKernings, not this font's. A
        // character the companion replaces therefore has no kerning as the first of a pair.
        g.firstKerning = g.lastKerning = -1;
        mGlyphs.push_back(g);
    }
    // The companion sheet sits in the lower right corner of this font's image.
    uint8_t* dst = own->getBuffer();
    const uint8_t* src = other->getBuffer();
    const size_t ownStride = static_cast<size_t>(own->getTextureWidth()) * 4;
    const size_t otherStride = static_cast<size_t>(other->getTextureWidth()) * 4;
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<size_t>(dy + r) * ownStride + static_cast<size_t>(dx) * 4,
                    src + static_cast<size_t>(r) * otherStride, static_cast<size_t>(cols) * 4);
    own->upload();
}

// load does not clear mGlyphIndex, so without the reset here old codes would lead to slots of the
// next glyph set. mScale is kept for the next load.
bool cBMFont::unload() {
    mLineHeight = 0;
    mBase = 0;
    std::fill(mGlyphIndex.begin(), mGlyphIndex.end(), -1);
    mGlyphs.clear();
    mKernings.clear();
    mImage = nullptr;
    mRowSpacing = 0;
    mLoaded = false;
    return true;
}

int cBMFont::getKerning(int first, int second) const {
    if (first < 0) return 0;
    const sGlyph* g = getGlyph(static_cast<unsigned>(first));
    if (!g || g->firstKerning < 0) return 0;
    const int16_t wanted = static_cast<int16_t>(second);
    for (int32_t i = g->firstKerning; i <= g->lastKerning && static_cast<size_t>(i) < mKernings.size(); ++i) {
        const sKerning& k = mKernings[static_cast<size_t>(i)];
        // Another character's pair may lie inside this range: it must not answer.
        if (k.first == first && k.second == wanted) return k.amount;
    }
    return 0;
}

int cBMFont::advanceOf(unsigned char c, unsigned char next) const {
    const sGlyph* g = getGlyph(c);
    if (!g) return mBase;
    return g->xAdvance + getKerning(c, next);
}

// The text needs count + 1 readable bytes; a count up to the string's length meets this through
// the terminator. A byte without a glyph adds mBase.
int cBMFont::getWidth(const char* text, unsigned count) const {
    if (!text) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // The byte after the last one counts too (the terminator, or the next character).
    long long sum = 0;
    for (unsigned i = 0; i < count; ++i) sum += advanceOf(bytes[i], bytes[i + 1]);
    return clamp32(sum);
}

// Finds the character whose advance covers x, leaving kerning out. With advances of 10, x 9 gives
// 0 and x 10 gives 1; an x past the end gives the string's length.
int cBMFont::getStringIndexAt(const char* text, int x) const {
    if (!text) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    long long sum = 0;
    int i = 0;
    for (; bytes[i]; ++i) {
        const sGlyph* g = getGlyph(bytes[i]);
        sum += g ? g->xAdvance : mBase;
        if (sum > x) return i;
    }
    return i;
}

// Each byte gets one quad, and only whole quads are written: a vertexCount of 10 serves two
// characters and leaves the last two vertices untouched. Clearing first means that bytes without a
// glyph, and quads past the end of the text, stay without area and show nothing.
void cBMFont::processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const {
    if (!vertices) return;
    const unsigned quads = vertexCount / 4;
    std::memset(vertices, 0, sizeof(sFontVertex) * quads * 4);
    if (!mImage || !text) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const float s = static_cast<float>(mScale > 0 ? mScale : 1);
    const float imageScale = static_cast<float>(mImage->getScale());
    // An empty texture gives factor 0 instead of a division by zero. With image scale 1 and a 256
    // wide texture, x 64 and width 32 give u from 0.25 to 0.375.
    const float su = mImage->getTextureWidth() > 0 ? imageScale / mImage->getTextureWidth() : 0.0f;
    const float sv = mImage->getTextureHeight() > 0 ? imageScale / mImage->getTextureHeight() : 0.0f;
    float pen = 0;
    for (unsigned q = 0; q < quads && bytes[q]; ++q) {
        const unsigned char c = bytes[q];
        sFontVertex* v = vertices + q * 4;
        const sGlyph* g = getGlyph(c);
        if (!g) {
            pen += static_cast<float>(mBase);
            continue;
        }
        const float x0 = pen + static_cast<float>(g->xOffset);
        const float x1 = x0 + static_cast<float>(g->width) / s;
        const float y0 = static_cast<float>(g->yOffset);
        const float y1 = y0 + static_cast<float>(g->height) / s;
        const float u0 = static_cast<float>(g->x) * su, u1 = (static_cast<float>(g->x) + static_cast<float>(g->width)) * su;
        const float vTop = static_cast<float>(g->y) * sv, vBottom = (static_cast<float>(g->y) + static_cast<float>(g->height)) * sv;
        // Here y grows upward while v grows down the texture, so the lower edge y0 takes vBottom,
        // the larger v.
        v[0] = {x0, y0, u0, vBottom};
        v[1] = {x1, y0, u1, vBottom};
        v[2] = {x0, y1, u0, vTop};
        v[3] = {x1, y1, u1, vTop};
        pen += static_cast<float>(g->xAdvance) + static_cast<float>(getKerning(c, bytes[q + 1]));
    }
}

}  // namespace Orvo
