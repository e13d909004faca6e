// PVRTC1 known answers, worked out by hand from the format rules: colours widened to 5 bits (alpha 4),
// blended bilinearly between block centres (half a block in from the top-left corner, wrapping), mixed
// by the modulation weight in eighths, then scaled to 8 bits (x * 255 / 31, alpha * 255 / 15, rounded).
#include "kits/pvrt/PVRTDecompress.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using RGBA = std::array<uint8_t, 4>;

// Colour word parts.
uint32_t opaqueB(uint32_t r, uint32_t g, uint32_t b) { return 0x80000000u | (r << 26) | (g << 21) | (b << 16); }
uint32_t opaqueA(uint32_t r, uint32_t g, uint32_t b4) { return 0x8000u | (r << 10) | (g << 5) | (b4 << 1); }

void putBlock(std::vector<uint8_t>& out, uint32_t modulation, uint32_t colour) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(modulation >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(colour >> (8 * i)));
}

std::vector<uint8_t> uniform(int blocks, uint32_t modulation, uint32_t colour) {
    std::vector<uint8_t> d;
    for (int i = 0; i < blocks; ++i) putBlock(d, modulation, colour);
    return d;
}

RGBA texel(const std::vector<uint8_t>& img, int w, int x, int y) {
    const uint8_t* p = &img[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(Pvrtc, FourBitModulationWeightsMixColoursAAndB) {
    // A red (31, 0, 0), B cyan (0, 31, 31); every row holds the values 0, 1, 2, 3 (weights 0, 3, 5, 8).
    // Red = 255 * (8 - w) / 8: 255, 159.4 -> 159, 95.6 -> 96, 0; green and blue the other way round.
    const auto data = uniform(4, 0xE4E4E4E4u, opaqueB(0, 31, 31) | opaqueA(31, 0, 0));
    std::vector<uint8_t> img(8 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 0, 8, 8, img.data()), 32u);
    const RGBA expect[4] = {{255, 0, 0, 255}, {159, 96, 96, 255}, {96, 159, 159, 255}, {0, 255, 255, 255}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(texel(img, 8, x, y), expect[x % 4]) << x << "," << y;
}

TEST(Pvrtc, PunchThroughModeHalvesAndClearsAlpha) {
    // Mode bit set: values 1 and 2 both weigh 4/8 (127.5 -> 128), 2 also makes the texel transparent.
    const auto data = uniform(4, 0xE4E4E4E4u, opaqueB(0, 31, 31) | opaqueA(31, 0, 0) | 1);
    std::vector<uint8_t> img(8 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 0, 8, 8, img.data()), 32u);
    EXPECT_EQ(texel(img, 8, 0, 0), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(texel(img, 8, 1, 0), (RGBA{128, 128, 128, 255}));
    EXPECT_EQ(texel(img, 8, 2, 0), (RGBA{128, 128, 128, 0}));
    EXPECT_EQ(texel(img, 8, 3, 0), (RGBA{0, 255, 255, 255}));
}

TEST(Pvrtc, TranslucentColoursWidenTheirChannels) {
    // A: alpha 7 -> 14, red 15 -> 31, green 0, blue (3 bits) 7 -> 31: (255, 0, 255, 238).
    // B: alpha 0, red 0, green 15 -> 31, blue 8 -> 17 (139.8 -> 140): (0, 255, 140, 0).
    const uint32_t colour = (15u << 20) | (8u << 16) | (7u << 12) | (15u << 8) | (7u << 1);
    std::vector<uint8_t> img(8 * 8 * 4);
    auto a = uniform(4, 0x00000000u, colour);
    ASSERT_EQ(PVRTDecompressPVRTC(a.data(), 0, 8, 8, img.data()), 32u);
    EXPECT_EQ(texel(img, 8, 5, 5), (RGBA{255, 0, 255, 238}));
    auto b = uniform(4, 0xFFFFFFFFu, colour);
    ASSERT_EQ(PVRTDecompressPVRTC(b.data(), 0, 8, 8, img.data()), 32u);
    EXPECT_EQ(texel(img, 8, 5, 5), (RGBA{0, 255, 140, 0}));
}

TEST(Pvrtc, ColoursBlendBilinearlyAndWrapAtTheEdges) {
    // 2x2 blocks (Morton order (0,0), (0,1), (1,0), (1,1)); block (0,0) black, the others white, A = B.
    const uint32_t black = opaqueB(0, 0, 0) | opaqueA(0, 0, 0);
    const uint32_t white = opaqueB(31, 31, 31) | opaqueA(31, 31, 15);
    std::vector<uint8_t> data;
    putBlock(data, 0, black);  // (0,0)
    putBlock(data, 0, white);  // (0,1)
    putBlock(data, 0, white);  // (1,0)
    putBlock(data, 0, white);  // (1,1)
    std::vector<uint8_t> img(8 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 0, 8, 8, img.data()), 32u);
    const struct {
        int x, y;
        uint8_t grey;
    } cases[] = {
        {2, 2, 0},    // on block (0,0)'s centre
        {3, 2, 64},   // 1/4 of block (1,0): 63.75
        {6, 6, 255},  // on block (1,1)'s centre
        {4, 4, 191},  // 1/4 of each: 3/4 white = 191.25
        {0, 0, 191},  // wraps: blocks (1,1), (0,1), (1,0), (0,0) a quarter each
        {2, 0, 128},  // wraps vertically: half block (0,1), half block (0,0)
        {0, 2, 128},  // wraps horizontally: half block (1,0), half block (0,0)
    };
    for (const auto& c : cases)
        EXPECT_EQ(texel(img, 8, c.x, c.y), (RGBA{c.grey, c.grey, c.grey, 255})) << c.x << "," << c.y;
}

TEST(Pvrtc, BlocksOfANonSquareImageAreInMortonOrder) {
    // 16x8 at 4 bpp: 4x2 blocks. With y in the low bit and the extra x bit on top, memory order is
    // (0,0) (0,1) (1,0) (1,1) (2,0) (2,1) (3,0) (3,1). Block i is red 4 * i; its centre shows it alone.
    const int order[8][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < 8; ++i) putBlock(data, 0, opaqueB(4 * i, 0, 0) | opaqueA(4 * i, 0, 0));
    std::vector<uint8_t> img(16 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 0, 16, 8, img.data()), 64u);
    for (int i = 0; i < 8; ++i) {
        const int red = (4 * i * 255 * 2 + 31) / 62;  // 4i * 255 / 31, rounded
        EXPECT_EQ(texel(img, 16, order[i][0] * 4 + 2, order[i][1] * 4 + 2), (RGBA{uint8_t(red), 0, 0, 255}))
            << "block " << i;
    }
}

TEST(Pvrtc, TwoBitDirectModeUsesOneBitPerTexel) {
    // 16x8 at 2 bpp: 2x2 blocks of 8x4. A black, B white; bits set for rows 0 and 1 of every block.
    const auto data = uniform(4, 0x0000FFFFu, opaqueB(31, 31, 31) | opaqueA(0, 0, 0));
    std::vector<uint8_t> img(16 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 1, 16, 8, img.data()), 32u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t g = (y % 4) < 2 ? 255 : 0;
            ASSERT_EQ(texel(img, 16, x, y), (RGBA{g, g, g, 255})) << x << "," << y;
        }
}

TEST(Pvrtc, TwoBitInterpolatedModeFillsTheUnstoredTexels) {
    // Mode bit set: texels with x + y even are stored, 2 bits each, 4 per row. Rows 0 and 2 store 3
    // (weight 8), rows 1 and 3 store 0. Texel (0,0)'s low bit is the flag; with it set, texel (4,2)'s
    // low bit (bit 20) is the second flag. Unstored texel (1,0) has left and right 8, up and down 0;
    // unstored (0,1) has left and right 0, up and down 8.
    const uint32_t colour = opaqueB(31, 31, 31) | opaqueA(0, 0, 0) | 1;
    const struct {
        const char* what;
        uint32_t modulation;
        uint8_t at10, at01;
    } cases[] = {
        {"all four neighbours", 0x00FF00FEu, 128, 128},  // (8 + 8 + 0 + 0 + 2) / 4 = 4 -> 127.5 -> 128
        {"above and below", 0x00FF00FFu, 0, 255},
        {"left and right", 0x00EF00FFu, 255, 0},
    };
    for (const auto& c : cases) {
        const auto data = uniform(4, c.modulation, colour);
        std::vector<uint8_t> img(16 * 8 * 4);
        ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 1, 16, 8, img.data()), 32u);
        EXPECT_EQ(texel(img, 16, 1, 0), (RGBA{c.at10, c.at10, c.at10, 255})) << c.what;
        EXPECT_EQ(texel(img, 16, 0, 1), (RGBA{c.at01, c.at01, c.at01, 255})) << c.what;
        EXPECT_EQ(texel(img, 16, 9, 4), (RGBA{c.at10, c.at10, c.at10, 255})) << c.what;  // the next blocks
        EXPECT_EQ(texel(img, 16, 0, 0), (RGBA{255, 255, 255, 255})) << c.what;           // flag texel: high bit
        EXPECT_EQ(texel(img, 16, 4, 2), (RGBA{255, 255, 255, 255})) << c.what;
        EXPECT_EQ(texel(img, 16, 1, 1), (RGBA{0, 0, 0, 255})) << c.what;  // stored 0
    }
}

TEST(Pvrtc, SmallLevelsAreDecodedPaddedAndCropped) {
    const auto data = uniform(4, 0xE4E4E4E4u, opaqueB(0, 31, 31) | opaqueA(31, 0, 0));
    std::vector<uint8_t> full(8 * 8 * 4);
    ASSERT_EQ(PVRTDecompressPVRTC(data.data(), 0, 8, 8, full.data()), 32u);
    const struct { int bits2, w, h; } sizes[] = {{0, 4, 4}, {0, 1, 1}, {0, 2, 8}, {1, 8, 4}, {1, 2, 2}, {1, 1, 1}};
    for (const auto& s : sizes) {
        std::vector<uint8_t> img(s.w * s.h * 4 + 32, 0xCD);
        ASSERT_EQ(PVRTDecompressPVRTC(data.data(), s.bits2, s.w, s.h, img.data()), 32u) << s.w << "x" << s.h;
        for (size_t i = s.w * s.h * 4; i < img.size(); ++i)
            ASSERT_EQ(img[i], 0xCD) << s.w << "x" << s.h << " written past the image";
        if (!s.bits2) {
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) EXPECT_EQ(texel(img, s.w, x, y), texel(full, 8, x, y));
        }
    }
}

TEST(Pvrtc, DataSizesAndBadArguments) {
    EXPECT_EQ(PVRTGetPVRTCDataSize(0, 256, 256), 64u * 64u * 8u);
    EXPECT_EQ(PVRTGetPVRTCDataSize(1, 256, 256), 32u * 64u * 8u);
    EXPECT_EQ(PVRTGetPVRTCDataSize(0, 4, 4), 32u);
    EXPECT_EQ(PVRTGetPVRTCDataSize(1, 16, 8), 32u);
    EXPECT_EQ(PVRTGetPVRTCDataSize(0, 0, 4), 0u);
    uint8_t src[32] = {};
    uint8_t dst[64];
    EXPECT_EQ(PVRTDecompressPVRTC(nullptr, 0, 4, 4, dst), 0u);
    EXPECT_EQ(PVRTDecompressPVRTC(src, 0, 4, 4, nullptr), 0u);
    EXPECT_EQ(PVRTDecompressPVRTC(src, 0, -4, 4, dst), 0u);
}
