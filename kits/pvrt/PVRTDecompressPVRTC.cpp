// PVRTC1 decoder.
//
// Each 64-bit block covers 4x4 texels (4 bpp) or 8x4 texels (2 bpp) and is stored as two little-endian
// 32-bit words: the modulation word, then the colour word. Blocks are in Morton order, the y bit of each
// pair the lower one; for non-square images the extra high bits of the longer side follow the pairs.
//
// Colour word: bit 31 set: colour B opaque RGB555 in bits 30-16, clear: ARGB3444; bit 15 set: colour A
// opaque RGB554 in bits 14-1, clear: ARGB3443; bit 0 the modulation mode. Both colours are widened to
// 5 bits per colour channel (by repeating their top bits) and 4 bits of alpha (opaque 15; a 3-bit alpha
// gains a low 0 bit).
//
// The A and B colours of the four blocks around a texel are blended bilinearly, a block's colour
// sitting on the texel half a block in from its top-left corner; the image wraps at its edges.
// The modulation weight w (in eighths) then mixes the two: A * (8 - w) + B * w.
//
// Modulation, 4 bpp: 2 bits per texel, row by row; mode 0 gives weights 0, 3, 5, 8; mode 1
// ("punch-through") gives 0, 4, 4 with alpha 0, 8.
// Modulation, 2 bpp, mode 0: 1 bit per texel, row by row: weight 0 or 8.
// Modulation, 2 bpp, mode 1: only the texels whose x + y is even are stored, 2 bits each (weights
// 0, 3, 5, 8), row by row. The low bit of texel (0, 0) is a flag rather than part of its value (its
// weight is 0 or 8 by the high bit); when it is set, the low bit of texel (4, 2) is a second flag in the
// same way. The other texels take the average of their neighbours' weights: flag clear: all four
// neighbours; flag set and second flag set: the texels above and below; flag set and second flag clear:
// the texels to the left and right. Neighbours in other blocks are used as those blocks store them.
//
// Results are rounded to the nearest 8-bit value: 5-bit values scale by 255/31, alpha by 255/15.
#include "kits/pvrt/PVRTDecompress.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

struct sColour {
    int r, g, b, a;  // 5, 5, 5 and 4 bits
};

struct sBlock {
    sColour a, b;
    bool mode;
    uint32_t modulation;
};

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline int widen4(int v) { return (v << 1) | (v >> 3); }
inline int widen3(int v) { return (v << 2) | (v >> 1); }

sColour colourB(uint32_t w) {
    sColour c;
    if (w & 0x80000000u) {
        c.r = (w >> 26) & 31;
        c.g = (w >> 21) & 31;
        c.b = (w >> 16) & 31;
        c.a = 15;
    } else {
        c.a = ((w >> 28) & 7) << 1;
        c.r = widen4((w >> 24) & 15);
        c.g = widen4((w >> 20) & 15);
        c.b = widen4((w >> 16) & 15);
    }
    return c;
}

sColour colourA(uint32_t w) {
    sColour c;
    if (w & 0x8000u) {
        c.r = (w >> 10) & 31;
        c.g = (w >> 5) & 31;
        c.b = widen4((w >> 1) & 15);
        c.a = 15;
    } else {
        c.a = ((w >> 12) & 7) << 1;
        c.r = widen4((w >> 8) & 15);
        c.g = widen4((w >> 4) & 15);
        c.b = widen3((w >> 1) & 7);
    }
    return c;
}

uint64_t nextPow2(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

unsigned log2u(uint64_t v) {
    unsigned n = 0;
    while ((uint64_t(1) << n) < v) ++n;
    return n;
}

struct sLayout {
    uint64_t blocksX, blocksY;
    int blockW, blockH;
};

bool layout(int do2bitMode, int xDim, int yDim, sLayout& l) {
    if (xDim < 1 || yDim < 1) return false;
    l.blockW = do2bitMode ? 8 : 4;
    l.blockH = 4;
    l.blocksX = nextPow2(uint64_t(xDim)) / l.blockW;
    l.blocksY = nextPow2(uint64_t(yDim)) / l.blockH;
    if (l.blocksX < 2) l.blocksX = 2;
    if (l.blocksY < 2) l.blocksY = 2;
    return l.blocksX * l.blocksY * 8 <= 0xFFFFFFFFull;
}

// Block index of block (x, y) in Morton order, y in the lower bit of each pair.
uint64_t twiddle(uint64_t x, uint64_t y, const sLayout& l) {
    const unsigned bitsX = log2u(l.blocksX), bitsY = log2u(l.blocksY);
    const unsigned common = bitsX < bitsY ? bitsX : bitsY;
    uint64_t index = 0;
    for (unsigned b = 0; b < common; ++b) {
        index |= ((y >> b) & 1) << (2 * b);
        index |= ((x >> b) & 1) << (2 * b + 1);
    }
    index |= (bitsX > bitsY ? (x >> common) : (y >> common)) << (2 * common);
    return index;
}

const int kWeights[4] = {0, 3, 5, 8};
const int kPunchWeights[4] = {0, 4, 4, 8};

}  // namespace

uint32_t PVRTGetPVRTCDataSize(int do2bitMode, int xDim, int yDim) {
    sLayout l;
    if (!layout(do2bitMode, xDim, yDim, l)) return 0;
    return uint32_t(l.blocksX * l.blocksY * 8);
}

uint32_t PVRTDecompressPVRTC(const void* compressedData, int do2bitMode, int xDim, int yDim, uint8_t* resultImage) {
    sLayout l;
    if (!compressedData || !resultImage || !layout(do2bitMode, xDim, yDim, l)) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(compressedData);
    const uint64_t blockCount = l.blocksX * l.blocksY;
    const uint64_t paddedW = l.blocksX * l.blockW, paddedH = l.blocksY * l.blockH;

    // Blocks in raster order.
    std::unique_ptr<sBlock[]> blocks(new (std::nothrow) sBlock[blockCount]);
    // Modulation weight per texel of the padded image; bit 7 marks punch-through (alpha 0).
    std::unique_ptr<uint8_t[]> weights(new (std::nothrow) uint8_t[paddedW * paddedH]);
    if (!blocks || !weights) return 0;

    for (uint64_t by = 0; by < l.blocksY; ++by) {
        for (uint64_t bx = 0; bx < l.blocksX; ++bx) {
            const uint8_t* p = src + twiddle(bx, by, l) * 8;
            sBlock& b = blocks[by * l.blocksX + bx];
            b.modulation = le32(p);
            const uint32_t colour = le32(p + 4);
            b.a = colourA(colour);
            b.b = colourB(colour);
            b.mode = (colour & 1) != 0;
        }
    }

    // Stored modulation values.
    for (uint64_t by = 0; by < l.blocksY; ++by) {
        for (uint64_t bx = 0; bx < l.blocksX; ++bx) {
            const sBlock& b = blocks[by * l.blocksX + bx];
            for (int y = 0; y < l.blockH; ++y) {
                for (int x = 0; x < l.blockW; ++x) {
                    uint8_t w = 0;
                    if (!do2bitMode) {
                        const int v = (b.modulation >> (2 * (y * 4 + x))) & 3;
                        w = uint8_t(b.mode ? kPunchWeights[v] | (v == 2 ? 0x80 : 0) : kWeights[v]);
                    } else if (!b.mode) {
                        w = ((b.modulation >> (y * 8 + x)) & 1) ? 8 : 0;
                    } else if (((x + y) & 1) == 0) {
                        const int index = y * 4 + (x >> 1);
                        int v = (b.modulation >> (2 * index)) & 3;
                        const bool flag = (b.modulation & 1) != 0;
                        if (index == 0 || (index == 10 && flag)) v = (v & 2) ? 3 : 0;
                        w = uint8_t(kWeights[v]);
                    }
                    weights[(by * l.blockH + y) * paddedW + bx * l.blockW + x] = w;
                }
            }
        }
    }

    // Texels that 2 bpp interpolated blocks do not store: from their neighbours.
    if (do2bitMode) {
        for (uint64_t gy = 0; gy < paddedH; ++gy) {
            for (uint64_t gx = (gy & 1) ? 0 : 1; gx < paddedW; gx += 2) {
                const sBlock& b = blocks[(gy / l.blockH) * l.blocksX + gx / l.blockW];
                if (!b.mode) continue;
                const int left = weights[gy * paddedW + (gx + paddedW - 1) % paddedW];
                const int right = weights[gy * paddedW + (gx + 1) % paddedW];
                const int up = weights[((gy + paddedH - 1) % paddedH) * paddedW + gx];
                const int down = weights[((gy + 1) % paddedH) * paddedW + gx];
                int w;
                if (!(b.modulation & 1))
                    w = (left + right + up + down + 2) / 4;
                else if (b.modulation & (1u << 20))
                    w = (up + down + 1) / 2;
                else
                    w = (left + right + 1) / 2;
                weights[gy * paddedW + gx] = uint8_t(w);
            }
        }
    }

    // Colours: bilinear blend of A and B over the four nearest blocks, then modulation.
    const int bw = l.blockW, bh = l.blockH;
    const int area = bw * bh;
    const int rgbDiv = 31 * area * 8, alphaDiv = 15 * area * 8;
    const int64_t bX = int64_t(l.blocksX), bY = int64_t(l.blocksY);
    for (int64_t y = 0; y < yDim; ++y) {
        const int64_t py = y - bh / 2;
        const int64_t by0 = py >= 0 ? py / bh : -((-py + bh - 1) / bh);
        const int v = int(py - by0 * bh);
        const int64_t r0 = ((by0 % bY) + bY) % bY, r1 = (r0 + 1) % bY;
        for (int64_t x = 0; x < xDim; ++x) {
            const int64_t px = x - bw / 2;
            const int64_t bx0 = px >= 0 ? px / bw : -((-px + bw - 1) / bw);
            const int u = int(px - bx0 * bw);
            const int64_t c0 = ((bx0 % bX) + bX) % bX, c1 = (c0 + 1) % bX;
            const sBlock& P = blocks[r0 * bX + c0];
            const sBlock& Q = blocks[r0 * bX + c1];
            const sBlock& R = blocks[r1 * bX + c0];
            const sBlock& S = blocks[r1 * bX + c1];
            const int wp = (bw - u) * (bh - v), wq = u * (bh - v), wr = (bw - u) * v, ws = u * v;
            auto blend = [&](int sColour::*ch, bool useB) {
                const sColour& p = useB ? P.b : P.a;
                const sColour& q = useB ? Q.b : Q.a;
                const sColour& r = useB ? R.b : R.a;
                const sColour& s = useB ? S.b : S.a;
                return p.*ch * wp + q.*ch * wq + r.*ch * wr + s.*ch * ws;
            };
            const uint8_t mw = weights[y * paddedW + x];
            const int m = mw & 0x7F;
            const bool punch = (mw & 0x80) != 0;
            uint8_t* out = resultImage + (y * xDim + x) * 4;
            const int rr = blend(&sColour::r, false) * (8 - m) + blend(&sColour::r, true) * m;
            const int gg = blend(&sColour::g, false) * (8 - m) + blend(&sColour::g, true) * m;
            const int bb = blend(&sColour::b, false) * (8 - m) + blend(&sColour::b, true) * m;
            const int aa = blend(&sColour::a, false) * (8 - m) + blend(&sColour::a, true) * m;
            out[0] = uint8_t((rr * 255 + rgbDiv / 2) / rgbDiv);
            out[1] = uint8_t((gg * 255 + rgbDiv / 2) / rgbDiv);
            out[2] = uint8_t((bb * 255 + rgbDiv / 2) / rgbDiv);
            out[3] = punch ? 0 : uint8_t((aa * 255 + alphaDiv / 2) / alphaDiv);
        }
    }
    return uint32_t(blockCount * 8);
}
