/*
 * Turns text into textured quads for one line, or for several coloured and aligned ones. Setters
 * measure at once, so the content size is right before anything is drawn, and mark the quads dirty
 * where their contents change; draw rebuilds them when next needed. In cMultiLabel the text passes
 * through three stages: processText strips the markup into characters and colours,
 * _updateContentSize cuts these into lines, and draw places each line. Each stage reads what the
 * one before it stored, so they must run in that order.
 */
#include "gui/widgets/Label.h"

#include "Core/ClassManager.h"
#include "gui/GuiRenderer.h"
#include "gui/widgets/WidgetSupport.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

using fastdelegate::MakeDelegate;

using widgetsupport::floorEven;

// ---------------------------------------------------------------------------
// cLabel

cClassInfo* cLabel::mClassInfo = nullptr;

void cLabel::setUp() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setActive(false);
    mDirty = true;
}

cLabel::cLabel() { setUp(); }

cLabel::cLabel(const cLocalizedString& text, const char* fontName) : mText(text.c_str()) {
    mFont = widgetsupport::loadFont(fontName);
    setUp();
    // A virtual call in a constructor reaches this class's version only; a derived class that
    // overrides it has to measure again itself.
    _updateContentSize();
}

cLabel::cLabel(const cLocalizedString& text, cFont* font) : mFont(font), mText(text.c_str()) {
    setUp();
    _updateContentSize();
}

void cLabel::setText(const cLocalizedString& text) { setLocalizedText(text.c_str()); }

void cLabel::setLocalizedText(const char* text) {
    mText = text ? text : "";
    mDirty = true;
    _updateContentSize();
}

void cLabel::setFont(cFont* font) {
    mFont = font;
    // The quads hold the old font's positions and texture coordinates, so they can't be kept.
    mDirty = true;
    _updateContentSize();
}

void cLabel::setFont(const char* name) { setFont(widgetsupport::loadFont(name)); }

// Names only the label's own font: while fontToUse falls back to the global one, this stays empty.
const char* cLabel::getFontFilename() const { return mFont ? mFont->getName().c_str() : ""; }

void cLabel::_updateContentSize() {
    cFont* font = fontToUse();
    if (!font || mText.empty()) {
        setContentSize(sGuiVec2(0, 0));
        return;
    }
    const float w = static_cast<float>(font->getWidth(mText.c_str(), static_cast<unsigned>(mText.size())));
    setContentSize(floorEven(sGuiVec2(w, static_cast<float>(font->getHeight()))));
}

void cLabel::draw(cGuiRenderer* renderer) {
    cFont* font = fontToUse();
    // Leaving before the dirty flag is cleared means the quads are still built by the first draw
    // that has an image.
    if (!renderer || !font || !font->getImage() || mText.empty()) return;
    const unsigned vertices = static_cast<unsigned>(mText.size()) * 4;
    if (mDirty) {
        // Only grows, so old vertices may remain behind the new ones; the count passed to the
        // renderer leaves them out. Going from 10 bytes to 3 keeps 40 vertices and draws 12.
        if (mQuads.size() < vertices) mQuads.resize(vertices);
        font->processString(mText.c_str(), mQuads.data(), vertices);
        mDirty = false;
    }
    widgetsupport::useMaterial(renderer, this);
    renderer->setLayerImage(0, font->getImage());
    // The colour is applied at draw time and is not part of the vertices, so changing it needs no
    // rebuild here.
    renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
    renderer->draw(eGuiPrimitive::Quads, mQuads.data(), vertices, eGuiVertexFormat::XY_UV);
}

cObject* cLabel::newInstance() { return new cLabel(); }

void cLabel::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cLabel", "cWidget", &cLabel::newInstance);
    const cLabel* const r = nullptr;
    cLabel* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string("LocalizedText", 0, "", MakeDelegate(r, &cLabel::getLocalizedText),
                                                 MakeDelegate(w, &cLabel::setLocalizedText)));
    // Bound to setFontFilename because setFont has two overloads, and MakeDelegate could not tell
    // which one is meant.
    mClassInfo->addProperty(new cProperty_string("FontFilename", 0, "Group:Appearance;Desc:FontFile",
                                                 MakeDelegate(r, &cLabel::getFontFilename),
                                                 MakeDelegate(w, &cLabel::setFontFilename)));
}

// ---------------------------------------------------------------------------
// cMultiLabel

cClassInfo* cMultiLabel::mClassInfo = nullptr;

namespace {

// Returns -1 for a character that is not a hex digit, which processText uses to tell markup from
// plain text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A colour component of 0..1 (above 1 counts as 1) or an opacity as a byte;
// values past either end are held at it, so an opacity above 1 never wraps.
int componentByte(float v) {
    // std::min returns its first argument when that is NaN, so NaN reaches the test below and ends
    // as 0. The final cast cuts the fraction off: 0.5 gives 127.
    const float scaled = std::min(v, 1.0f) * 255.0f;
    if (!(scaled > 0)) return 0;  // negative and NaN
    return static_cast<int>(scaled);
}

}  // namespace

uint32_t cMultiLabel::packColor(int r, int g, int b, int a) {
    // Masking keeps a value over 255 from spilling into the next component. For example (255, 128,
    // 0, 255) packs to 0xFF0080FF.
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

void cMultiLabel::setUp() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setActive(false);
}

cMultiLabel::cMultiLabel() { setUp(); }

cMultiLabel::cMultiLabel(const cLocalizedString& text, float maxWidth, const char* fontName)
    : mText(text.c_str()), mMaxWidth(std::max(maxWidth, 0.0f)) {
    mFont = widgetsupport::loadFont(fontName);
    setUp();
    // Has to come before the measuring, which breaks mPlainText and not mText into lines.
    processText();
    _updateContentSize();
}

cMultiLabel::cMultiLabel(const cLocalizedString& text, float maxWidth, cFont* font)
    : mFont(font), mText(text.c_str()), mMaxWidth(std::max(maxWidth, 0.0f)) {
    setUp();
    processText();
    _updateContentSize();
}

void cMultiLabel::setText(const cLocalizedString& text) { setLocalizedText(text.c_str()); }

void cMultiLabel::setLocalizedText(const char* text) {
    mText = text ? text : "";
    mDirty = true;
    processText();
    _updateContentSize();
}

void cMultiLabel::setFont(cFont* font) {
    mFont = font;
    mDirty = true;
    // The markup does not depend on the font, so only the line breaking is run again and
    // processText is not.
    _updateContentSize();
}

void cMultiLabel::setFont(const char* name) { setFont(widgetsupport::loadFont(name)); }

const char* cMultiLabel::getFontFilename() const { return mFont ? mFont->getName().c_str() : ""; }

void cMultiLabel::setMaxWidth(float w) {
    mDirty = true;
    mMaxWidth = std::max(w, 0.0f);  // NaN becomes 0 too
    // std::max hands back its first argument when that is NaN, so this test is what turns NaN into
    // 0.
    if (!(mMaxWidth >= 0)) mMaxWidth = 0;
    _updateContentSize();
}

void cMultiLabel::setMaxLineCount(uint32_t n) {
    // 0 means no limit.
    mMaxLineCount = n;
    mDirty = true;
    _updateContentSize();
}

void cMultiLabel::setAlignment(eMultiLabelAlign::Enum a) {
    mAlignment = a;
    mDirty = true;
    _updateContentSize();
}

void cMultiLabel::setMaxWidthIsContentWidth(bool on) {
    if (on == mMaxWidthIsContentWidth) return;
    mMaxWidthIsContentWidth = on;
    // Only the reported width changes, not the lines or their offsets, so the quads stay valid and
    // mDirty is left alone.
    _updateContentSize();
}

// Walks the text once, carrying the current colour. mPlainText and mColors grow together, one
// entry each per kept byte, so one index serves both. The colour and opacity used are remembered
// so that draw can notice when they no longer match the widget's.
void cMultiLabel::processText() {
    mBakedColor = mColor;
    mBakedOpacity = mOpacity;
    const int alpha = componentByte(mOpacity);
    const uint32_t base = packColor(componentByte(mColor.r), componentByte(mColor.g), componentByte(mColor.b), alpha);
    uint32_t current = base;
    mPlainText.clear();
    mColors.clear();
    const size_t n = mText.size();
    const char* t = mText.c_str();
    size_t i = 0;
    while (i < n) {
        if (t[i] == '#' && i + 1 < n && t[i + 1] == '#') ++i;  // "##": the second one is the '#' at hand
        if (t[i] == '#') {
            const size_t after = n - i - 1;
            // Can't be mistaken for a colour, as S is not a hex digit. The 5 skipped bytes are the
            // '#' and the four letters.
            if (after >= 4 && mText.compare(i + 1, 4, "BASE") == 0) {
                current = base;
                i += 5;
                continue;
            }
            if (after >= 6) {
                int d[6];
                bool hex = true;
                // Stops at the first non-hex character, leaving the rest of d unset; d is read
                // only when all six passed. If one fails, the '#' is kept as ordinary text.
                for (int k = 0; k < 6 && hex; ++k) hex = (d[k] = hexValue(t[i + 1 + k])) >= 0;
                if (hex) {
                    // "#FF8000Hi" gives the digits 15 15 8 0 0 0, thus red 255, green 128, blue 0,
                    // and leaves "Hi" as plain text. The opacity is the widget's own.
                    current = packColor(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], alpha);
                    i += 7;
                    continue;
                }
            }
        }
        mPlainText.push_back(t[i]);
        mColors.push_back(current);
        ++i;
    }
}

// Breaks greedily: each pass of the outer loop takes as many characters as fit and stores one
// line. A line's length counts its trailing spaces and line breaks, so the lengths add up to
// mLaidOutCount; its width ends at the last character that is neither.
void cMultiLabel::_updateContentSize() {
    mLineLengths.clear();
    mLineWidths.clear();
    mLaidOutCount = 0;
    cFont* font = fontToUse();
    if (!font || mPlainText.empty()) {
        setContentSize(sGuiVec2(0, 0));
        return;
    }
    const int32_t total = static_cast<int32_t>(mPlainText.size());
    float widest = 0;
    while (mLaidOutCount < total) {
        const char* line = mPlainText.c_str() + mLaidOutCount;
        const int32_t remaining = total - mLaidOutCount;
        bool newline = false;
        bool space = false;
        char newlineChar = 0;
        // Where the latest word on this line starts, which is the place to break if a later
        // character does not fit; 0 means there is none yet.
        int32_t candidate = 0;
        float candidateWidth = 0;
        float width = 0;
        int32_t length = 0;
        for (int32_t i = 0; i < remaining; ++i) {
            const char c = line[i];
            if (newline) {
                // A carriage return stays with the line break before it, and so
                // does the line feed of a CR LF pair.
                const bool pairedFeed = c == '\n' && newlineChar == '\r' && line[i - 1] == '\r';
                // "a\r\nb" thus gives lines of 3 and 1 characters, while "a\n\nb" gives "a\n", an
                // empty line of width 0 holding the second feed, and "b".
                if (c != '\r' && !pairedFeed) break;
            }
            if (c == '\n' || c == '\r') {
                newline = true;
                newlineChar = c;
            } else if (c == ' ') {
                space = true;
            } else {
                // width is not updated on spaces, so candidateWidth is the width before the gap.
                // With 10 units per character and a maximum of 45, "ab cd" overflows at 'd' (50)
                // and breaks at 3: "ab " with width 20, then "cd".
                if (space) {
                    candidate = i;
                    candidateWidth = width;
                }
                const float measured = static_cast<float>(font->getWidth(line, static_cast<unsigned>(i + 1)));
                // The first character stays even when it is too wide. Each line therefore takes at
                // least one character, and the outer loop ends even with a maximum width of 0.
                if (measured > mMaxWidth && i >= 1) {
                    if (candidate > 0) {
                        // The spaces before the candidate stay at the end of this line.
                        length = candidate;
                        width = candidateWidth;
                    } else {
                        // Cut before the character: the line is as wide as what stays on it.
                        length = i;
                    }
                    break;
                }
                width = measured;
                space = false;
            }
            // Reached only when the character stays on this line.
            length = i + 1;
        }
        mLineLengths.push_back(length);
        mLineWidths.push_back(width);
        mLaidOutCount += length;
        widest = std::max(widest, width);
        // Text past the last allowed line is not counted in mLaidOutCount, so draw leaves it out.
        if (mMaxLineCount != 0 && mLineLengths.size() >= mMaxLineCount) break;
    }
    const float lines = static_cast<float>(mLineLengths.size());
    const float w = mMaxWidthIsContentWidth ? mMaxWidth : std::max(widest, 0.0f);
    // Row spacing goes between lines only: 3 lines of height 20 with spacing 4 make 60 + 8 = 68.
    // There is at least one line here, since empty text returned earlier.
    const float h = lines * static_cast<float>(font->getHeight()) + (lines - 1) * static_cast<float>(font->getRowSpacing());
    setContentSize(floorEven(sGuiVec2(w, h)));
}

void cMultiLabel::draw(cGuiRenderer* renderer) {
    cFont* font = fontToUse();
    if (!renderer || !font || mLaidOutCount <= 0) return;
    // Colours are baked into the vertices, so a change means running the markup again. The plain
    // text comes out the same, so the line breaks still hold.
    if (mColor != mBakedColor || mOpacity != mBakedOpacity) {
        processText();
        mDirty = true;
    }
    if (mDirty) {
        const size_t vertices = static_cast<size_t>(mLaidOutCount) * 4;
        if (mQuads.size() < vertices) mQuads.resize(vertices);
        const float step = static_cast<float>(font->getHeight() + font->getRowSpacing());
        // The first line gets the highest y and the last gets 0: with 3 lines and a step of 24
        // they sit at 48, 24 and 0.
        float y = static_cast<float>(mLineLengths.size() - 1) * step;
        size_t first = 0;
        for (size_t l = 0; l < mLineLengths.size(); ++l) {
            const size_t length = static_cast<size_t>(mLineLengths[l]);
            if (mWorkQuads.size() < length * 4) mWorkQuads.resize(length * 4);
            // The font processes each line as a string of its own into the scratch buffer; the
            // loop below then moves it into place and adds the colour that sFontVertex lacks.
            font->processString(mPlainText.c_str() + first, mWorkQuads.data(), static_cast<unsigned>(length * 4));
            float offset = 0;
            if (mAlignment == eMultiLabelAlign::Center) {
                // Offsets are taken from mMaxWidth, not from the widest line, and floored to whole
                // units. With a maximum of 100 and a line of 35, centring gives 32 and right
                // alignment 65. Trailing spaces are not in the line width, so they don't shift it.
                offset = std::floor((mMaxWidth - mLineWidths[l]) / 2);
            } else if (mAlignment == eMultiLabelAlign::Right) {
                offset = std::floor(mMaxWidth - mLineWidths[l]);
            }
            for (size_t k = 0; k < length * 4; ++k) {
                const sFontVertex& in = mWorkQuads[k];
                sVertex& out = mQuads[first * 4 + k];
                out.x = in.x + offset;
                out.y = in.y + y;
                // Four vertices belong to one character, so k / 4 is its index within the line.
                out.color = mColors[first + k / 4];
                out.u = in.u;
                out.v = in.v;
            }
            first += length;
            y -= step;
        }
        mDirty = false;
    }
    // Limits what is drawn without touching lines or quads; spaces and line breaks count as
    // characters too. A limit of 5 draws 20 vertices.
    const uint32_t chars = std::min(static_cast<uint32_t>(mLaidOutCount), mDrawnCharacterLimit);
    widgetsupport::useMaterial(renderer, this);
    renderer->setLayerImage(0, font->getImage());
    renderer->setColor(1, 1, 1, mOpacity);
    renderer->draw(eGuiPrimitive::Quads, mQuads.data(), chars * 4, eGuiVertexFormat::XY_Color_UV);
}

cObject* cMultiLabel::newInstance() { return new cMultiLabel(); }

void cMultiLabel::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cMultiLabel", "cWidget", &cMultiLabel::newInstance);
    const cMultiLabel* const r = nullptr;
    cMultiLabel* const w = nullptr;
    // The setters bound here each redo the line breaking, so the properties can be set in any
    // order.
    mClassInfo->addProperty(new cProperty_string("LocalizedText", 0, "",
                                                 MakeDelegate(r, &cMultiLabel::getLocalizedText),
                                                 MakeDelegate(w, &cMultiLabel::setLocalizedText)));
    mClassInfo->addProperty(new FloatProperty("MaxWidth", 0, "", MakeDelegate(r, &cMultiLabel::getMaxWidth),
                                              MakeDelegate(w, &cMultiLabel::setMaxWidth)));
    mClassInfo->addProperty(new cProperty_string("FontFilename", 0, "Group:Appearance;Desc:FontFile",
                                                 MakeDelegate(r, &cMultiLabel::getFontFilename),
                                                 MakeDelegate(w, &cMultiLabel::setFontFilename)));
    mClassInfo->addProperty(new BoolProperty("MaxWidthIsContentWidth", 0, "",
                                             MakeDelegate(r, &cMultiLabel::getMaxWidthIsContentWidth),
                                             MakeDelegate(w, &cMultiLabel::setMaxWidthIsContentWidth)));
}

}  // namespace Orvo
