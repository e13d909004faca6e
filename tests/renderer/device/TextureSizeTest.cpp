// Texture level sizes, the scratch block, handle tables and extension matching.
#include "renderer/RendererUtils.h"
#include "renderer/device/GLExtensions.h"
#include "renderer/device/RenderDevice.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Heron3D;

namespace {

// Block-compressed sizes count whole blocks, so a 13x9 DXT5 level takes 4x3 blocks of 16 bytes,
// 192 in all. PVRTC levels are instead raised to a minimum extent, 8x8 at 4 bits per pixel and
// 16x8 at 2. Depth and unknown formats have size 0.
TEST(TextureSizeTest, LevelSizes) {
    struct Case {
        int format, w, h, d, bytes;
    };
    // The large rows sit around the int limit of 2147483647: 23170 x 23170 x 4 = 2147395600 still
    // fits, while 8192 x 8192 x 2 x 16 is 2147483648, one too many. For 40000 x 40000 x 4 a 32-bit
    // wrap would give 2105032704, a positive number that could pass for a real size, so 0 is
    // demanded.
    const Case cases[] = {
        {TextureFormats::RGBA8, 4, 2, 1, 32},
        {TextureFormats::RGBA8, 4, 4, 3, 192},
        {TextureFormats::DXT1, 2, 2, 1, 8},  // one block
        {TextureFormats::DXT1, 4, 4, 1, 8},
        {TextureFormats::DXT1, 5, 5, 1, 32},  // partial blocks take whole blocks
        {TextureFormats::DXT1, 1, 1, 1, 8},
        {TextureFormats::ETC1, 6, 4, 1, 16},
        {TextureFormats::DXT3, 8, 3, 1, 32},
        {TextureFormats::DXT5, 1, 1, 1, 16},
        {TextureFormats::DXT5, 13, 9, 1, 192},
        {TextureFormats::RGBA16F, 2, 2, 1, 32},
        {TextureFormats::RGBA32F, 2, 2, 1, 64},
        {TextureFormats::PVRTCI_4BPP, 4, 4, 1, 32},  // (8 x 8 x 4 + 7) / 8
        {TextureFormats::PVRTCI_A4BPP, 16, 16, 1, 128},
        {TextureFormats::PVRTCI_2BPP, 4, 4, 1, 32},  // (16 x 8 x 2 + 7) / 8
        {TextureFormats::PVRTCI_A2BPP, 32, 16, 1, 128},
        {TextureFormats::DEPTH, 64, 64, 1, 0},
        {TextureFormats::Unknown, 4, 4, 1, 0},
        {99, 4, 4, 1, 0},
        // Sizes past the int result are no size, never a wrapped one.
        {TextureFormats::RGBA8, 23170, 23170, 1, 2147395600},
        {TextureFormats::RGBA8, 40000, 40000, 1, 0},
        {TextureFormats::RGBA32F, 8192, 8192, 2, 0},
        {TextureFormats::DXT5, 65536, 65536, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calcTextureSize(c.format, c.w, c.h, c.d), c.bytes)
            << "format " << c.format << " " << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST(TextureSizeTest, MipCountsAreExact) {
    struct Case {
        int w, h, count;
    };
    // The count is the whole part of log2 of the larger side and leaves out the base level: 8192
    // gives 13, 8191 only 12, and 1x1 gives 0. For -4 x 3 the 3 decides, giving 1.
    const Case cases[] = {{8192, 8192, 13}, {8192, 1, 13}, {8191, 16, 12}, {4096, 2, 12},   {1, 1, 0},
                          {2, 1, 1},        {0, 0, 0},     {-4, 3, 1},     {1 << 30, 1, 30}};
    for (const Case& c : cases) EXPECT_EQ(calcMipCount(c.w, c.h), c.count) << c.w << "x" << c.h;
}

TEST(TextureSizeTest, ScratchBlockIsReusedAndAligned) {
    uint8_t* a = useScratchBuf(100);
    // Asserted rather than expected, because the test writes through this pointer further on.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(useScratchBuf(50), a);
    a[99] = 7;  // the whole size is usable
    // A larger request may replace the block, so `a` is not used after this.
    uint8_t* b = useScratchBuf(1 << 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    b[(1 << 20) - 1] = 1;
    // A small request after a large one gets the grown block back; it does not shrink.
    EXPECT_EQ(useScratchBuf(100), b);
    releaseScratchBuf();
}

TEST(TextureSizeTest, HandlesAreReusedLastInFirstOut) {
    RDIObjects<RDITexture> textures;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(textures.add(RDITexture()), static_cast<uint32_t>(i + 1));
    // Freed handles come back newest first: 5, then 3. With none left, the next handle is the new
    // number 6.
    textures.remove(3);
    textures.remove(5);
    EXPECT_EQ(textures.add(RDITexture()), 5u);
    EXPECT_EQ(textures.add(RDITexture()), 3u);
    EXPECT_EQ(textures.add(RDITexture()), 6u);

    // Handles 0 and -1, freed handles and handles never given out give null.
    EXPECT_EQ(textures.get(0), nullptr);
    EXPECT_EQ(textures.get(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(textures.get(7), nullptr);
    textures.remove(2);
    EXPECT_EQ(textures.get(2), nullptr);
    // Removing twice does not free the handle twice.
    textures.remove(2);
    // Had the second remove queued handle 2 again, both adds would return 2 and two textures would
    // share one handle.
    EXPECT_EQ(textures.add(RDITexture()), 2u);
    EXPECT_EQ(textures.add(RDITexture()), 7u);
}

TEST(TextureSizeTest, ExtensionNamesMatchWholeWords) {
    // GL_EXT_bar occurs here only as the tail of GL_XGL_EXT_bar, so the character before a hit
    // matters as much as the one after it.
    const char* list = "GL_OES_depth_texture_cube_map GL_EXT_foo GL_XGL_EXT_bar GL_EXT_baz";
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"GL_OES_depth_texture", false},  // only a longer name begins with it
        {"GL_OES_depth_texture_cube_map", true},
        {"GL_EXT_foo", true},
        {"GL_EXT_bar", false},  // only inside another name
        {"GL_EXT_baz", true},   // the last name
        {"GL_EXT", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isExtensionInList(list, c.name), c.found) << c.name;
    EXPECT_FALSE(isExtensionInList(nullptr, "GL_EXT_foo"));
    // A name at the very start has no space before it and must still match.
    EXPECT_TRUE(isExtensionInList("GL_A GL_B", "GL_A"));
}

TEST(TextureSizeTest, VersionStrings) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    const Case cases[] = {
        {"OpenGL ES 2.0 build 1.9", true, 2, 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
        {"OpenGL ES-CM 1.1", true, 1, 1},
        {"2.0", true, 2, 0},
        {"OpenGL ES 3", true, 3, 0},
        {"OpenGL ES", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a failed parse writes 0 to both numbers instead of leaving
        // them untouched.
        int major = -1, minor = -1;
        EXPECT_EQ(parseOpenGLVersion(c.text, major, minor), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
    }
}

}  // namespace
