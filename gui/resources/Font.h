// Bitmap fonts. cFont is the interface labels and buttons draw text through:
// a font turns a string of bytes (0-255, no multi-byte decoding) into
// textured quads over one image. cBMFont reads the XML of the common bitmap
// font generator (one page image, character rectangles, kerning pairs) and can
// merge a companion sheet of extra glyphs into its image; cFixFont cuts its
// glyphs out of one PNG whose rows of glyphs are separated by lines of a
// separator colour.
#pragma once

#include "gui/resources/GuiResource.h"
#include "gui/resources/Image.h"

#include <cstdint>
#include <vector>

namespace Orvo {

class cGuiRenderer;

// One corner of a character quad (vertex format 10: xy, uv). Every character
// gives four: lower left, lower right, upper left, upper right.
struct sFontVertex {
    float x, y, u, v;
};

class cFont : public cGuiResource {
public:
    using cGuiResource::cGuiResource;

    // Width of the first `count` bytes of `text`.
    virtual int getWidth(const char* text, unsigned count) const = 0;
    virtual int getHeight() const = 0;
    virtual int getRowSpacing() const = 0;
    // The smallest i for which getWidth(text, i) exceeds x, or the text's length.
    virtual int getStringIndexAt(const char* text, int x) const;
    // Draws 4 vertices per byte of `text` as quads with format 10; returns 0.
    virtual int drawString(cGuiRenderer* renderer, const char* text);
    // Fills vertexCount / 4 quads for the first bytes of `text`.
    virtual void processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const = 0;
    virtual cImage* getImage() const = 0;
};

class cBMFont : public cFont {
public:
    struct sGlyph {
        int32_t x = 0, y = 0, width = 0, height = 0;  // rectangle in the image, pixels from the top left
        int32_t xOffset = 0, yOffset = 0;             // lower edge above the line's lower edge
        int32_t xAdvance = 0;
        int32_t firstKerning = -1, lastKerning = -1;  // range of this glyph's pairs, -1 none
    };
    struct sKerning {
        int32_t first = 0;  // the pair's first character, compared by lookups
        int16_t second = 0;
        int16_t amount = 0;
    };

    explicit cBMFont(const char* name);
    explicit cBMFont(const std::string& name) : cBMFont(name.c_str()) {}
    ~cBMFont() override;

    bool load(void* data, unsigned size) override;
    bool unload() override;

    int getWidth(const char* text, unsigned count) const override;
    int getHeight() const override { return mLineHeight; }
    int getRowSpacing() const override { return mRowSpacing; }
    // Adds advances (no kerning) and gives the index of the character at which
    // the sum first exceeds x, or the text's length.
    int getStringIndexAt(const char* text, int x) const override;
    void processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const override;
    cImage* getImage() const override { return mImage.get(); }

    int getKerning(int first, int second) const;
    int getBase() const { return mBase; }
    int getScale() const { return mScale; }
    void setScale(int scale) { mScale = scale; }
    // The glyph of a character code (0..65,535), or null.
    const sGlyph* getGlyph(unsigned code) const;
    const std::vector<sGlyph>& getGlyphs() const { return mGlyphs; }
    const std::vector<sKerning>& getKernings() const { return mKernings; }

private:
    bool loadMain(void* document, std::string* pageImage);
    bool loadExtra(void* document);
    void processExtra(cBMFont* extra);
    int advanceOf(unsigned char c, unsigned char next) const;

    int32_t mLineHeight = 0;
    int32_t mBase = 0;
    std::vector<int32_t> mGlyphIndex;  // 65,536 entries, -1 none
    std::vector<sGlyph> mGlyphs;
    std::vector<sKerning> mKernings;
    int32_t mRowSpacing = 0;
    shared_ptr<cImage> mImage;
    int32_t mScale = 1;
};

class cFixFont : public cFont {
public:
    struct sGlyph {
        int32_t x = 0, y = 0, width = 0, height = 0;  // width 0: no glyph
    };

    explicit cFixFont(const char* name);
    explicit cFixFont(const std::string& name) : cFixFont(name.c_str()) {}
    ~cFixFont() override;

    bool load(void* data, unsigned size) override;
    bool unload() override;

    int getWidth(const char* text, unsigned count) const override;
    int getHeight() const override { return mGlyphHeight; }
    int getRowSpacing() const override { return 0; }
    void processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const override;
    cImage* getImage() const override { return mImage.get(); }
    using cFont::getStringIndexAt;
    // Adds widths one character at a time; the index at which the sum first exceeds x.
    virtual int getStringIndexAt(const char* text, int x);

    const sGlyph& getGlyph(unsigned char c) const { return mGlyphs[c]; }

    // Cuts the glyphs of `chars` (in image order) out of RGBA8 pixels; false when
    // the top row holds nothing but the separator colour. Logs under `name`.
    static bool cutGlyphs(const uint8_t* rgba, int width, int height, const unsigned char* chars, unsigned count,
                          const char* name, sGlyph glyphs[256], int32_t* glyphHeight);

private:
    sGlyph mGlyphs[256];
    int32_t mGlyphHeight = 0;
    shared_ptr<cImage> mImage;
};

}  // namespace Orvo
