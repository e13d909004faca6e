// ETC1 decoder.
//
// Each 4x4 block is 64 bits, most significant byte first. Bit 33 chooses the mode: 0 individual (two
// RGB444 base colours in bits 63-40 as R1 R2 G1 G2 B1 B2), 1 differential (RGB555 base colour 1 in bits
// 63-59, 55-51, 47-43 and a signed 3-bit difference for colour 2 in bits 58-56, 50-48, 42-40). Bits 39-37
// and 36-34 pick the intensity tables of sub-block 1 and 2; bit 32 (flip) splits the block into a left
// and right half (0) or a top and bottom half (1). Bits 31-16 hold the high and bits 15-0 the low bits of
// the texels' 2-bit indices, texel (x, y) at bit x * 4 + y. Index 0 adds the table's small value, 1 the
// large one, 2 subtracts the small, 3 the large; each channel is clamped to 0-255, alpha is 255.
// Blocks are stored row by row. A differential colour that leaves 0-31 (not a valid ETC1 block) is
// clamped.
#include "kits/pvrt/PVRTDecompress.h"

namespace {

const int kTables[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int widen4(int v) { return (v << 4) | v; }
inline int widen5(int v) { return (v << 3) | (v >> 2); }
inline int signed3(int v) { return v >= 4 ? v - 8 : v; }

void decodeBlock(const uint8_t* p, uint8_t texels[16][4]) {
    const uint32_t hi = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    const uint32_t lo = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    const bool diff = (hi & 2) != 0;
    const bool flip = (hi & 1) != 0;
    int base[2][3];
    if (diff) {
        for (int c = 0; c < 3; ++c) {
            const int shift = 27 - 8 * c;  // R at 31-27, G at 23-19, B at 15-11 of the high word
            const int c1 = (hi >> shift) & 31;
            int c2 = c1 + signed3((hi >> (shift - 3)) & 7);
            c2 = c2 < 0 ? 0 : (c2 > 31 ? 31 : c2);
            base[0][c] = widen5(c1);
            base[1][c] = widen5(c2);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            const int shift = 28 - 8 * c;  // R1 at 31-28, R2 at 27-24, then G, then B
            base[0][c] = widen4((hi >> shift) & 15);
            base[1][c] = widen4((hi >> (shift - 4)) & 15);
        }
    }
    const int table[2] = {int((hi >> 5) & 7), int((hi >> 2) & 7)};
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const int bit = x * 4 + y;
            const int index = (((lo >> (16 + bit)) & 1) << 1) | ((lo >> bit) & 1);
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int* t = kTables[table[sub]];
            const int modifier = (index & 1) ? t[1] : t[0];
            const int delta = (index & 2) ? -modifier : modifier;
            uint8_t* out = texels[y * 4 + x];
            out[0] = uint8_t(clamp255(base[sub][0] + delta));
            out[1] = uint8_t(clamp255(base[sub][1] + delta));
            out[2] = uint8_t(clamp255(base[sub][2] + delta));
            out[3] = 255;
        }
    }
}

}  // namespace

uint32_t PVRTGetETCDataSize(uint32_t xDim, uint32_t yDim) {
    if (xDim == 0 || yDim == 0) return 0;
    const uint64_t bytes = uint64_t((xDim + 3ull) / 4) * ((yDim + 3ull) / 4) * 8;
    return bytes > 0xFFFFFFFFull ? 0 : uint32_t(bytes);
}

uint32_t PVRTDecompressETC(const void* srcData, uint32_t xDim, uint32_t yDim, void* destData, int mode) {
    const uint32_t bytes = PVRTGetETCDataSize(xDim, yDim);
    if (!srcData || !destData || mode != 0 || bytes == 0) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(srcData);
    uint8_t* dst = static_cast<uint8_t*>(destData);
    const uint32_t blocksX = (xDim + 3) / 4, blocksY = (yDim + 3) / 4;
    uint8_t texels[16][4];
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx, src += 8) {
            decodeBlock(src, texels);
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t py = by * 4 + y;
                if (py >= yDim) break;
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t px = bx * 4 + x;
                    if (px >= xDim) break;
                    uint8_t* out = dst + (uint64_t(py) * xDim + px) * 4;
                    out[0] = texels[y * 4 + x][0];
                    out[1] = texels[y * 4 + x][1];
                    out[2] = texels[y * 4 + x][2];
                    out[3] = 255;
                }
            }
        }
    }
    return bytes;
}
