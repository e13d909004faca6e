// The fixed-font cutter over arbitrary images: bytes 0-1 and 2-3 give the
// width and height (1 to 256), byte 4 the number of characters that follow,
// the rest are the RGBA pixels (missing ones are zero). Every glyph cut lies inside the image.
#include "gui/resources/Font.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 1 << 19) return 0;
    const int w = 1 + ((data[0] | data[1] << 8) % 256);
    const int h = 1 + ((data[2] | data[3] << 8) % 256);
    const unsigned count = data[4];
    size_t at = 5;
    std::vector<unsigned char> chars(data + at, data + std::min(size, at + count));
    at += chars.size();
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 0; i < px.size() && at + i < size; ++i) px[i] = data[at + i];
    cFixFont::sGlyph glyphs[256];
    int32_t glyphHeight = -1;
    const bool ok = cFixFont::cutGlyphs(px.data(), w, h, chars.data(), static_cast<unsigned>(chars.size()), "fuzz",
                                        glyphs, &glyphHeight);
    if (ok && (glyphHeight <= 0 || glyphHeight > h)) abort();
    for (const cFixFont::sGlyph& g : glyphs) {
        if (g.width == 0) continue;
        if (g.x < 0 || g.y < 0 || g.x + g.width > w || g.y >= h) abort();
    }
    return 0;
}
