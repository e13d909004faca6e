/*
 * Builds a font from a picture in which a separator colour divides the glyphs, and from a data
 * file that is simply the list of characters in picture order. load finds the PNG of the same base
 * name, has its pixels kept in memory and passes them to cutGlyphs, which fills mGlyphs with one
 * rectangle per character. Measuring, hit testing and processString then work from that table
 * alone, one byte per character, and a width of 0 marks a character without a glyph.
 */
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/resources/Font.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvo {

namespace {

const unsigned char kSpace = 32;  // characters without a glyph advance by its width

struct sScan {
    const uint8_t* rgba;
    int width, height;
    // The whole four-byte pixel is compared, so a difference in alpha alone counts, and byte order
    // does not matter. Nothing is bounds-checked: callers keep x and y inside the image.
    uint32_t pixel(int x, int y) const {
        uint32_t word;
        std::memcpy(&word, rgba + (static_cast<size_t>(y) * width + x) * 4, 4);
        return word;
    }
};

}  // namespace

cFixFont::cFixFont(const char* name) : cFont(eGuiResourceType::FixFont, name) {}

cFixFont::~cFixFont() = default;

// The top left pixel defines the separator. The first other pixel in the top row gives a column,
// and the run down that column gives the height shared by all glyphs. The outputs are reset first,
// so they are defined on failure too.
bool cFixFont::cutGlyphs(const uint8_t* rgba, int width, int height, const unsigned char* chars, unsigned count,
                         const char* name, sGlyph glyphs[256], int32_t* glyphHeight) {
    for (int i = 0; i < 256; ++i) glyphs[i] = sGlyph();
    *glyphHeight = 0;
    if (!rgba || width <= 0 || height <= 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "fixfont, invalid image:%s", name);
        return false;
    }
    const sScan scan{rgba, width, height};
    const uint32_t separator = scan.pixel(0, 0);
    int column = -1;
    for (int x = 0; x < width; ++x) {
        if (scan.pixel(x, 0) != separator) {
            column = x;
            break;
        }
    }
    if (column < 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "fixfont, invalid image:%s", name);
        return false;
    }
    int h = 0;
    while (h < height && scan.pixel(column, h) != separator) ++h;
    *glyphHeight = h;

    int x = 0, y = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char c = chars[i];
        // The next glyph: step right, wrapping to the next glyph row past the
        // right edge, until a pixel that is not the separator.
        bool found = false;
        while (true) {
            ++x;
            if (x >= width) {
                x = 0;
                // Glyph rows lie one separator line apart: with a height of 16 they start at y 0,
                // 17 and 34. Only the top line of each row is searched, so a separator-coloured
                // pixel there would split a glyph.
                y += h + 1;
            }
            if (y >= height) break;
            if (scan.pixel(x, y) != separator) {
                found = true;
                break;
            }
        }
        if (!found) {
            // The characters left have no glyph; nothing is read past the image.
            cLogger::logInternal(eLogSeverity::AssetError, "Image %s with font is corrupt near character %c", name, c);
            // This still counts as success: the glyphs already cut stay usable, and characters not
            // reached keep width 0.
            return true;
        }
        int w = 0;
        while (x + w < width && scan.pixel(x + w, y) != separator) ++w;
        glyphs[c] = sGlyph{x, y, w, h};
        // This lands on the separator column, which the next step skips: a glyph at x 1 of width 8
        // leaves x at 9, and the search goes on at 10.
        x += w;
    }
    return true;
}

// Each byte of data claims one glyph from the picture, line breaks included, so a stray byte
// shifts the characters after it. A repeated byte keeps its last rectangle.
bool cFixFont::load(void* data, unsigned size) {
    if (mLoaded) {
        cLogger::logInternal(eLogSeverity::CodeError, "resoure already loaded");
        return false;
    }
    if (!data) {
        cLogger::logInternal(eLogSeverity::AssetError, "resource file not found:%s", mName.c_str());
        return false;
    }
    cGuiManager* manager = cGuiManager::getSingleton();
    std::string dir, base;
    cFileManager::splitPath(mName, &dir, &base, nullptr);
    const std::string imageName = (dir.empty() ? std::string() : dir + "/") + base + ".png";
    cImage* image = nullptr;
    if (manager) {
        cGuiResource* found = manager->findResource(eGuiResourceType::Image, imageName.c_str());
        if (found) {
            image = static_cast<cImage*>(manager->loadTypedResource(eGuiResourceType::Image, imageName.c_str(), false));
        } else if (cGuiResource* added = manager->addResource(eGuiResourceType::Image, imageName.c_str())) {
            if (added->getType() == eGuiResourceType::Image) {
                image = static_cast<cImage*>(added);
                // Set before loading, because cutGlyphs reads the pixels from memory. An image
                // registered earlier does not pass here and is refused below if it has no buffer.
                image->setBuffered(true);
                manager->loadResource(image);
                image->setFilter(eImageFilter::Nearest, eImageFilter::Nearest);
            }
        }
    }
    mImage = image;
    // The glyphs are cut from the CPU copy: without one there is nothing to scan.
    if (!image || !image->isLoaded()) {
        cLogger::logInternal(eLogSeverity::AssetError, "fixfont, image %s did not load for %s", imageName.c_str(),
                             mName.c_str());
        mImage = nullptr;
        return false;
    }
    if (!image->getBuffer() || image->getFormat() != eImageFormat::RGBA8) {
        cLogger::logInternal(eLogSeverity::AssetError, "fixfont, image %s keeps no pixels for %s", imageName.c_str(),
                             mName.c_str());
        mImage = nullptr;
        return false;
    }
    if (!cutGlyphs(image->getBuffer(), image->getTextureWidth(), image->getTextureHeight(),
                   static_cast<const unsigned char*>(data), size, mName.c_str(), mGlyphs, &mGlyphHeight)) {
        mImage = nullptr;
        return false;
    }
    mLoaded = true;
    return true;
}

// The image itself is unloaded, so this must come before the pointer is dropped. mGlyphs and
// mGlyphHeight keep their old values until cutGlyphs resets them.
bool cFixFont::unload() {
    if (mImage) mImage->unload();
    mImage = nullptr;
    mLoaded = false;
    return true;
}

int cFixFont::getWidth(const char* text, unsigned count) const {
    if (!text) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    long long width = 0;
    for (unsigned i = 0; i < count; ++i) {
        const sGlyph& g = mGlyphs[bytes[i]];
        // If the picture has no space glyph either, its width is 0 and missing characters take no
        // room.
        width += g.width > 0 ? g.width : mGlyphs[kSpace].width;
    }
    return static_cast<int>(std::min<long long>(width, INT32_MAX));
}

// With widths of 8, x 7 gives 0 and x 8 gives 1; an x past the end gives the string's length.
int cFixFont::getStringIndexAt(const char* text, int x) {
    if (!text) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    long long sum = 0;
    int i = 0;
    for (; bytes[i]; ++i) {
        const sGlyph& g = mGlyphs[bytes[i]];
        sum += g.width > 0 ? g.width : mGlyphs[kSpace].width;
        if (sum > x) return i;
    }
    return i;
}

// Without a usable image the quads still get their positions, with texture coordinates of 0. The
// pen moves by exactly the glyph's width, so neighbouring quads touch; a missing glyph leaves a
// zeroed quad and a gap as wide as a space.
void cFixFont::processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const {
    if (!vertices) return;
    const unsigned quads = vertexCount / 4;
    std::memset(vertices, 0, sizeof(sFontVertex) * quads * 4);
    if (!text) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const float tw = mImage && mImage->getTextureWidth() > 0 ? static_cast<float>(mImage->getTextureWidth()) : 0.0f;
    const float th = mImage && mImage->getTextureHeight() > 0 ? static_cast<float>(mImage->getTextureHeight()) : 0.0f;
    float pen = 0;
    const float h = static_cast<float>(mGlyphHeight);
    for (unsigned q = 0; q < quads && bytes[q]; ++q) {
        const sGlyph& g = mGlyphs[bytes[q]];
        sFontVertex* v = vertices + q * 4;
        if (g.width <= 0) {
            pen += static_cast<float>(mGlyphs[kSpace].width);
            continue;
        }
        const float w = static_cast<float>(g.width);
        const float u0 = tw > 0 ? g.x / tw : 0, u1 = tw > 0 ? (g.x + g.width) / tw : 0;
        const float vTop = th > 0 ? g.y / th : 0, vBottom = th > 0 ? (g.y + g.height) / th : 0;
        v[0] = {pen, 0, u0, vBottom};
        v[1] = {pen + w, 0, u1, vBottom};
        v[2] = {pen, h, u0, vTop};
        v[3] = {pen + w, h, u1, vTop};
        pen += w;
    }
}

}  // namespace Orvo
