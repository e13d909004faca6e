// ETC1 known answers: each expected texel is worked out by hand from the block layout (base colours,
// table codewords, diff and flip bits, per-texel indices at bit x * 4 + y, high bits in the upper word).
#include "kits/pvrt/PVRTDecompress.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Block = std::array<uint8_t, 8>;

Block block(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint32_t indices) {
    return {b0, b1, b2, b3, uint8_t(indices >> 24), uint8_t(indices >> 16), uint8_t(indices >> 8), uint8_t(indices)};
}

std::array<uint8_t, 4> texel(const std::vector<uint8_t>& img, uint32_t w, uint32_t x, uint32_t y) {
    const uint8_t* p = &img[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

using RGBA = std::array<uint8_t, 4>;

}  // namespace

TEST(Etc1, IndividualModeSideBySideSubBlocks) {
    // R1 15 R2 0, G1 8 G2 4, B1 0 B2 15 (4 bits each, widened by repeating: 0xFF, 0x00, 0x88, 0x44 ...);
    // table 0 (2, 8) on the left half, table 7 (47, 183) on the right; no diff, no flip; all indices 0.
    // Indices: texel (1,2) 3 (-8), texel (0,1) 1 (+8), texel (3,3) 2 (-47).
    const uint32_t idx = (1u << 22) | (1u << 6) | (1u << 1) | (1u << 31);
    const Block b = block(0xF0, 0x84, 0x0F, 7 << 2, idx);
    std::vector<uint8_t> img(4 * 4 * 4);
    EXPECT_EQ(PVRTDecompressETC(b.data(), 4, 4, img.data(), 0), 8u);
    EXPECT_EQ(texel(img, 4, 0, 0), (RGBA{255, 138, 2, 255}));  // left, +2
    EXPECT_EQ(texel(img, 4, 1, 3), (RGBA{255, 138, 2, 255}));
    EXPECT_EQ(texel(img, 4, 1, 2), (RGBA{247, 128, 0, 255}));   // left, -8
    EXPECT_EQ(texel(img, 4, 0, 1), (RGBA{255, 144, 8, 255}));   // left, +8
    EXPECT_EQ(texel(img, 4, 2, 0), (RGBA{47, 115, 255, 255}));  // right, +47
    EXPECT_EQ(texel(img, 4, 3, 3), (RGBA{0, 21, 208, 255}));    // right, -47
}

TEST(Etc1, DifferentialModeWithFlippedSubBlocks) {
    // Base 1 (16, 20, 0) in 5 bits, differences (-4, -1, +1): base 2 (12, 19, 1).
    // Widened 5 -> 8 bits by repeating the top bits: (132, 165, 0) and (99, 156, 8).
    // Table 1 (5, 17) for the top half, table 2 (9, 29) for the bottom half, flip set, all indices 0.
    const Block b = block(0x84, 0xA7, 0x01, (1 << 5) | (2 << 2) | 0x2 | 0x1, 0);
    std::vector<uint8_t> img(4 * 4 * 4);
    ASSERT_EQ(PVRTDecompressETC(b.data(), 4, 4, img.data(), 0), 8u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(texel(img, 4, x, y), y < 2 ? (RGBA{137, 170, 5, 255}) : (RGBA{108, 165, 17, 255}))
                << x << "," << y;
}

TEST(Etc1, BlocksAreInRowsAndSmallImagesAreCropped) {
    // Four solid blocks (individual mode, both halves alike, table 0, index 0: base + 2).
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        return block(uint8_t(r << 4 | r), uint8_t(g << 4 | g), uint8_t(b << 4 | b), 0, 0);
    };
    std::vector<uint8_t> data;
    for (const Block& b : {solid(1, 0, 0), solid(0, 2, 0), solid(0, 0, 3), solid(4, 4, 4)})
        data.insert(data.end(), b.begin(), b.end());
    const uint32_t w = 6, h = 5;  // 2x2 blocks, the right and bottom ones cut
    std::vector<uint8_t> img(w * h * 4 + 16, 0xCD);
    ASSERT_EQ(PVRTDecompressETC(data.data(), w, h, img.data(), 0), 32u);
    EXPECT_EQ(texel(img, w, 0, 0), (RGBA{0x13, 2, 2, 255}));
    EXPECT_EQ(texel(img, w, 5, 0), (RGBA{2, 0x24, 2, 255}));
    EXPECT_EQ(texel(img, w, 3, 4), (RGBA{2, 2, 0x35, 255}));
    EXPECT_EQ(texel(img, w, 5, 4), (RGBA{0x46, 0x46, 0x46, 255}));
    for (size_t i = w * h * 4; i < img.size(); ++i) ASSERT_EQ(img[i], 0xCD) << "written past the image at " << i;

    // A 1x1 level still reads a whole block and writes one texel.
    std::vector<uint8_t> one(4 + 8, 0xCD);
    EXPECT_EQ(PVRTDecompressETC(data.data(), 1, 1, one.data(), 0), 8u);
    EXPECT_EQ(texel(one, 1, 0, 0), (RGBA{0x13, 2, 2, 255}));
    for (size_t i = 4; i < one.size(); ++i) EXPECT_EQ(one[i], 0xCD);
}

TEST(Etc1, BadArgumentsWriteNothing) {
    uint8_t src[8] = {};
    uint8_t dst[64];
    EXPECT_EQ(PVRTDecompressETC(nullptr, 4, 4, dst, 0), 0u);
    EXPECT_EQ(PVRTDecompressETC(src, 4, 4, nullptr, 0), 0u);
    EXPECT_EQ(PVRTDecompressETC(src, 0, 4, dst, 0), 0u);
    EXPECT_EQ(PVRTDecompressETC(src, 4, 4, dst, 1), 0u);
    EXPECT_EQ(PVRTGetETCDataSize(5, 9), 2u * 3u * 8u);
}
