// DXT1/3/5 decoding against hand-built blocks, and DDS shape frames.
#include "kits/pyro/PyroDxt.h"
#include "kits/pyro/PyroImage.h"
#include "tests/kits/pyro/PyroRig.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pyrotest;
using PyroParticles::PyroDxt::Decode;
using PyroParticles::PyroDxt::eFormat;

namespace {

// Copies the four bytes at (y * w + x) * 4, so w must be the width the image was decoded with.
// Texel (3, 3) of an 8 wide image starts at (24 + 3) * 4 = 108. Nothing checks the range.
std::vector<uint8_t> Texel(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * w + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}
typedef std::vector<uint8_t> tRGBA;

}  // namespace

TEST(PyroDxt, Dxt1FourAndThreeColourBlocks) {
    // Block 1: red / blue, c0 > c1, first row indices 0 1 2 3. Block 2: blue / red, c0 < c1,
    // first row indices 2 3 0 1 (the half-way colour and transparent black).
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0x4E, 0, 0, 0};
    std::vector<uint8_t> out(8 * 4 * 4);
    ASSERT_TRUE(Decode(eFormat::DXT1, blocks, sizeof(blocks), 8, 4, out.data()));
    EXPECT_EQ(tRGBA({255, 0, 0, 255}), Texel(out, 8, 0, 0));
    EXPECT_EQ(tRGBA({0, 0, 255, 255}), Texel(out, 8, 1, 0));
    // Index 2 lies a third of the way from c0 to c1: red (2 * 255 + 0) / 3 = 170, blue (0 + 255) /
    // 3 = 85.
    EXPECT_EQ(tRGBA({170, 0, 85, 255}), Texel(out, 8, 2, 0));
    EXPECT_EQ(tRGBA({85, 0, 170, 255}), Texel(out, 8, 3, 0));
    // The other three index bytes are 0, so the last row shows c0.
    EXPECT_EQ(tRGBA({255, 0, 0, 255}), Texel(out, 8, 3, 3));
    // The second block starts at x = 4. Its half-way colour is (255 + 0) / 2, cut down to 127 and
    // not rounded to 128.
    EXPECT_EQ(tRGBA({127, 0, 127, 255}), Texel(out, 8, 4, 0));
    EXPECT_EQ(tRGBA({0, 0, 0, 0}), Texel(out, 8, 5, 0));
    EXPECT_EQ(tRGBA({0, 0, 255, 255}), Texel(out, 8, 6, 0));
    EXPECT_EQ(tRGBA({255, 0, 0, 255}), Texel(out, 8, 7, 0));
    // Two blocks of 8 bytes are needed, so 15 bytes must be refused and not decoded in part.
    EXPECT_FALSE(Decode(eFormat::DXT1, blocks, sizeof(blocks) - 1, 8, 4, out.data()));
}

TEST(PyroDxt, Dxt3ExplicitAlphaAlwaysFourColours) {
    // Alpha nibbles 0 5 10 15 on the first row; colour block blue / red (c0 < c1) still four colours.
    const uint8_t block[16] = {0x50, 0xFA, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xFF, 0, 0, 0};
    std::vector<uint8_t> out(4 * 4 * 4);
    ASSERT_TRUE(Decode(eFormat::DXT3, block, sizeof(block), 4, 4, out.data()));
    // Index byte 0xFF picks index 3 across the row: (blue + 2 * red) / 3 = 170, 0, 85. In DXT1's
    // three-colour mode the same index would be black, so this shows that the order of c0 and c1
    // is ignored.
    EXPECT_EQ(tRGBA({170, 0, 85, 0}), Texel(out, 4, 0, 0));
    // A nibble is widened by 17, so 5 becomes 85 and 15 becomes 255. The low nibble of a byte
    // belongs to the left texel: 0x50 gives 0, then 5.
    EXPECT_EQ(tRGBA({170, 0, 85, 85}), Texel(out, 4, 1, 0));
    EXPECT_EQ(tRGBA({170, 0, 85, 170}), Texel(out, 4, 2, 0));
    EXPECT_EQ(tRGBA({170, 0, 85, 255}), Texel(out, 4, 3, 0));
    EXPECT_EQ(tRGBA({0, 0, 255, 0}), Texel(out, 4, 0, 1));
}

TEST(PyroDxt, Dxt5AlphaRampsAndCroppedEdges) {
    // Alpha 255 / 0 (eight steps), first row indices 0 1 7 2; then 0 / 100 (six steps plus 0 and
    // 255), first row indices 6 7 2 1. White colour blocks. The image is 7 x 3: cropped on both edges.
    const uint8_t blocks[32] = {255, 0,   0xC8, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                0,   100, 0xBE, 0x02, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Filled with 0xAB so that a texel the decoder skipped cannot pass for an expected alpha of 0.
    std::vector<uint8_t> out(7 * 3 * 4, 0xAB);
    ASSERT_TRUE(Decode(eFormat::DXT5, blocks, sizeof(blocks), 7, 3, out.data()));
    EXPECT_EQ(tRGBA({255, 255, 255, 255}), Texel(out, 7, 0, 0));
    EXPECT_EQ(0, Texel(out, 7, 1, 0)[3]);
    EXPECT_EQ(36, Texel(out, 7, 2, 0)[3]);   // (1 x 255 + 6 x 0) / 7
    EXPECT_EQ(218, Texel(out, 7, 3, 0)[3]);  // (6 x 255 + 1 x 0) / 7
    EXPECT_EQ(0, Texel(out, 7, 4, 0)[3]);    // index 6: 0
    EXPECT_EQ(255, Texel(out, 7, 5, 0)[3]);  // index 7: 255
    // The row's fourth index, 1, would land at x = 7, outside the image, and has to be dropped
    // without spilling into the next row.
    EXPECT_EQ(20, Texel(out, 7, 6, 0)[3]);   // (4 x 0 + 1 x 100) / 5
    EXPECT_EQ(255, Texel(out, 7, 0, 2)[3]);
    EXPECT_EQ(0, Texel(out, 7, 6, 2)[3]);
    // Sizes round up to whole blocks: 7 x 3 takes 2 x 1 blocks of 16 bytes.
    EXPECT_EQ(32u, PyroParticles::PyroDxt::EncodedSize(eFormat::DXT5, 7, 3));
}

namespace {

// A DDS file of one level: DXT blocks (fourCC) or 32-bit A8R8G8B8 texels (fourCC 0).
std::vector<uint8_t> MakeDds(const char* fourCC, uint32_t w, uint32_t h, const std::vector<uint8_t>& data) {
    // The magic takes 4 bytes and the header 124, so texel data starts at 128. Fields not set
    // below stay 0.
    std::vector<uint8_t> f(128 + data.size(), 0);
    // Offsets count from the start of the file, magic included. The value is copied in the host's
    // byte order, which matches the format on a little-endian machine.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
    std::memcpy(f.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    put(12, h);
    put(16, w);
    put(76, 32);
    if (fourCC) {
        put(80, 0x4);
        std::memcpy(f.data() + 84, fourCC, 4);
    } else {
        put(80, 0x41);
        put(88, 32);
        // The masks apply to a little-endian 32-bit texel, so the bytes in the file run blue,
        // green, red, alpha.
        put(92, 0x00FF0000), put(96, 0x0000FF00), put(100, 0x000000FF), put(104, 0xFF000000);
    }
    put(108, 0x1000);
    // An empty vector may hand out a null pointer, which memcpy must not get even for a size of 0.
    if (!data.empty()) std::memcpy(f.data() + 128, data.data(), data.size());
    return f;
}

}  // namespace

TEST(PyroDxt, DdsFramesBecomeRgbaTextures) {
    const std::vector<uint8_t> dxt1 = MakeDds("DXT1", 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
    const std::vector<uint8_t> bgra = MakeDds(nullptr, 1, 1, {0x30, 0x20, 0x10, 0x40});
    std::vector<uint8_t> half = MakeDds("DXT1", 4, 4, std::vector<uint8_t>(4 * 4 * 8));
    const uint32_t d3dfmtHalf = 113;
    // Overwrites the "DXT1" code with a number, leaving the rest of the header as it was, so the
    // refusal comes from the format.
    std::memcpy(half.data() + 84, &d3dfmtHalf, 4);
    std::vector<uint8_t> cut = dxt1;
    // Leaves 7 of the block's 8 bytes.
    cut.resize(cut.size() - 1);

    PyroParticles::PyroImage::sImage image;
    std::string error;
    ASSERT_TRUE(PyroParticles::PyroImage::Decode(dxt1.data(), dxt1.size(), image, error)) << error;
    EXPECT_EQ(4u, image.width);
    EXPECT_EQ(tRGBA({170, 0, 85, 255}), Texel(image.rgba, 4, 2, 0));
    ASSERT_TRUE(PyroParticles::PyroImage::Decode(bgra.data(), bgra.size(), image, error)) << error;
    // The file's bytes 30 20 10 40 come out as 10 20 30 40: red and blue change places, alpha
    // keeps its own.
    EXPECT_EQ(tRGBA({0x10, 0x20, 0x30, 0x40}), image.rgba);
    EXPECT_FALSE(PyroParticles::PyroImage::Decode(half.data(), half.size(), image, error));
    EXPECT_NE(std::string::npos, error.find("is not supported")) << error;
    EXPECT_FALSE(PyroParticles::PyroImage::Decode(cut.data(), cut.size(), image, error));
    EXPECT_NE(std::string::npos, error.find("DDS image unreadable")) << error;

    testsupport::LogCapture log;
    // The capture has to exist before the rig, because the frames are turned into textures while
    // the rig is built. The refused middle frame does not stop the one after it.
    sRig rig(MakeFile({}, {MakeShape("dds", 1, {dxt1, half, bgra})}));
    EXPECT_EQ(2, rig.device.texturesAlive);
    EXPECT_TRUE(log.contains("Pyro: shape 'dds' frame 1 has no texture: DDS image of format")) << log.dump();
}

TEST(PyroImage, PngChunkLengthsAreCheckedBeforeDecoding) {
    std::vector<uint8_t> png = MakePng(4, 4, 0x336699FF);
    PyroParticles::PyroImage::sImage image;
    std::string error;
    ASSERT_TRUE(PyroParticles::PyroImage::Decode(png.data(), png.size(), image, error)) << error;
    EXPECT_EQ(tRGBA({0x33, 0x66, 0x99, 0xFF}), Texel(image.rgba, 4, 3, 3));
    // A data chunk claiming a gigabyte in a file of a hundred bytes.
    const std::string bytes(png.begin(), png.end());
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(std::string::npos, idat);
    // A PNG chunk's length is the four big-endian bytes before its type, so these make it
    // 0x40000000.
    png[idat - 4] = 0x40, png[idat - 3] = 0, png[idat - 2] = 0, png[idat - 1] = 0;
    EXPECT_FALSE(PyroParticles::PyroImage::Decode(png.data(), png.size(), image, error));
    EXPECT_EQ("PNG image unreadable: a chunk runs past the data", error);
    // The same image held a good picture before, so a failed decode must also clear the old
    // pixels.
    EXPECT_TRUE(image.rgba.empty());
}
