/*
 * Turns DXT block images into plain RGBA bytes on the CPU. Decode walks the blocks left to right
 * and top to bottom, unpacks one into a 16-texel scratch array, then copies the texels that lie
 * inside the image. The colour step has to fill that array first, because the alpha steps
 * overwrite its fourth channel. No state is kept between blocks or calls.
 */
#include "kits/pyro/PyroDxt.h"

namespace PyroParticles {
namespace PyroDxt {

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Expand565(uint16_t c, uint8_t out[4]) {
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the freed low bits so that both ends of the range are exact: 31
    // gives 248 | 7 = 255, where a bare shift would stop at 248.
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[3] = 255;
}

// The 4 x 4 colours of a colour block (8 bytes). DXT1 blocks with c0 <= c1
// have three colours and transparent black; DXT3/5 blocks always have four.
void ColourBlock(const uint8_t* b, bool dxt1, uint8_t texels[16][4]) {
    const uint16_t c0 = Read16(b), c1 = Read16(b + 2);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int i = 0; i < 3; ++i) {
        const unsigned a = palette[0][i], z = palette[1][i];
        // The packed values are compared, not single channels. For channel ends 30 and 90 the
        // thirds are 50 and 70, and the half is 60.
        if (!dxt1 || c0 > c1) {
            palette[2][i] = static_cast<uint8_t>((2 * a + z) / 3);
            palette[3][i] = static_cast<uint8_t>((a + 2 * z) / 3);
        } else {
            palette[2][i] = static_cast<uint8_t>((a + z) / 2);
            palette[3][i] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (!dxt1 || c0 > c1) ? 255 : 0;
    // Two bits per texel, lowest first: texel 5 (second row, second column) takes bits 10 and 11.
    const uint32_t bits = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = palette[(bits >> (2 * t)) & 3];
        for (int i = 0; i < 4; ++i) texels[t][i] = p[i];
    }
}

// DXT3: 4-bit alpha per texel.
void ExplicitAlpha(const uint8_t* b, uint8_t texels[16][4]) {
    for (int t = 0; t < 16; ++t) {
        const unsigned nibble = (b[t / 2] >> (4 * (t & 1))) & 15;
        // Times 17 spreads 0..15 over 0..255 exactly, as 15 * 17 = 255.
        texels[t][3] = static_cast<uint8_t>(nibble * 17);
    }
}

// DXT5: two end alphas and 3-bit indices into their eight- or six-step ramp.
void InterpolatedAlpha(const uint8_t* b, uint8_t texels[16][4]) {
    const unsigned a0 = b[0], a1 = b[1];
    unsigned palette[8] = {a0, a1};
    // The order of the end alphas picks the ramp. With a0 = 210 and a1 = 0, entry 2 is 6 * 210 / 7
    // = 180.
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t bits = 0;
    // The indices are gathered into one word because some straddle bytes: texel 2 uses bits 6 to
    // 8.
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) texels[t][3] = static_cast<uint8_t>(palette[(bits >> (3 * t)) & 7]);
}

}  // namespace

size_t EncodedSize(eFormat::Enum format, uint32_t width, uint32_t height) {
    // Partial blocks count in full: 5 x 5 texels need 2 x 2 blocks, 32 bytes in DXT1 and 64
    // otherwise.
    const size_t blocks = ((static_cast<size_t>(width) + 3) / 4) * ((static_cast<size_t>(height) + 3) / 4);
    return blocks * (format == eFormat::DXT1 ? 8 : 16);
}

bool Decode(eFormat::Enum format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    // Checked before anything is written, so a refused call leaves rgba untouched.
    if (!blocks || size < EncodedSize(format, width, height)) return false;
    const size_t blockBytes = format == eFormat::DXT1 ? 8 : 16;
    const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    const uint8_t* b = blocks;
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx, b += blockBytes) {
            uint8_t texels[16][4];
            if (format == eFormat::DXT1) {
                ColourBlock(b, true, texels);
            } else {
                ColourBlock(b + 8, false, texels);
                if (format == eFormat::DXT3)
                    ExplicitAlpha(b, texels);
                else
                    InterpolatedAlpha(b, texels);
            }
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t py = by * 4 + y;
                if (py >= height) break;
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t px = bx * 4 + x;
                    if (px >= width) break;
                    uint8_t* out = rgba + (static_cast<size_t>(py) * width + px) * 4;
                    for (int i = 0; i < 4; ++i) out[i] = texels[y * 4 + x][i];
                }
            }
        }
    return true;
}

}  // namespace PyroDxt
}  // namespace PyroParticles
