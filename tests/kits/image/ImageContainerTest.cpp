/*
 * Checks the image container parser against DDS, KTX and PVR3 files built in memory. A typical
 * test fills a spec, has the builder turn it into bytes, parses them, compares the header fields
 * and then fetches levels, whose bytes must match the builder's pattern for that side and level.
 * The refusal tests start from a valid spec or file, then cut it short or overwrite one header
 * word at a fixed byte offset, so those offsets depend on the order in which the builders write
 * their fields. The last tests cover solid fills and level sizes, which must agree with the PVRTC
 * and ETC decoders.
 */
#include "kits/image/ContainerBuilder.h"
#include "kits/image/Image.h"
#include "kits/pvrt/PVRTDecompress.h"

#include <gtest/gtest.h>

#include <string>

using namespace bgfx;
using namespace testimage;

namespace {

// One level that must be readable: side counts faces or array layers, width and height are in
// texels and size is in bytes.
struct Expect {
    uint16_t side;
    uint8_t lod;
    uint32_t width, height, size;
};

// Reads every listed side and level and checks size, dimensions and that the bytes are that level's.
void expectLevels(const ImageContainer& c, const Bytes& file, const std::vector<Expect>& levels) {
    for (const Expect& e : levels) {
        ImageMip mip;
        // ASSERT leaves this helper only, not the test that called it, so the caller carries on
        // with its later checks.
        ASSERT_TRUE(imageGetRawData(c, e.side, e.lod, file.data(), uint32_t(file.size()), mip))
            << "side " << e.side << " lod " << int(e.lod);
        EXPECT_EQ(mip.m_width, e.width) << "side " << e.side << " lod " << int(e.lod);
        EXPECT_EQ(mip.m_height, e.height) << "side " << e.side << " lod " << int(e.lod);
        // Has to be fatal, since the loop below uses m_size as its bound for reading m_data.
        ASSERT_EQ(mip.m_size, e.size) << "side " << e.side << " lod " << int(e.lod);
        // The level is a view into the caller's buffer, not a copy, so file must outlive mip.
        EXPECT_EQ(mip.m_data, file.data() + mip.m_offset);
        for (uint32_t i = 0; i < mip.m_size; ++i)
            ASSERT_EQ(mip.m_data[i], patternByte(e.side, e.lod, i)) << "side " << e.side << " lod " << int(e.lod);
    }
}

// The container does not carry the bytes for later reads: the same buffer has to be passed again
// to imageGetRawData.
bool parse(ImageContainer& c, const Bytes& b) { return imageParse(c, b.data(), uint32_t(b.size())); }

}  // namespace

TEST(ImageContainer, DdsBc1MipChainIsReadLevelByLevel) {
    DdsSpec s;
    s.width = 16;
    s.height = 8;
    s.mips = 5;
    s.fourCC = fourCC("DXT1");
    // Each block takes 8 bytes, and a side shorter than four texels still needs a whole block,
    // which is why the last three levels are equally large.
    s.levelBytes = {64, 16, 8, 8, 8};  // 4x2, 2x1, 1x1, 1x1, 1x1 blocks
    Bytes file = makeDds(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_kind, ContainerKind::DDS);
    EXPECT_EQ(c.m_format, TextureFormat::BC1);
    EXPECT_EQ(c.m_width, 16u);
    EXPECT_EQ(c.m_height, 8u);
    EXPECT_EQ(c.m_depth, 1u);
    EXPECT_EQ(c.m_numMips, 5);
    EXPECT_FALSE(c.m_cubeMap);
    EXPECT_EQ(c.m_offset, 128u);
    EXPECT_EQ(c.m_dataEnd, file.size());
    expectLevels(c, file, {{0, 0, 16, 8, 64}, {0, 1, 8, 4, 16}, {0, 2, 4, 2, 8}, {0, 3, 2, 1, 8}, {0, 4, 1, 1, 8}});
    ImageMip mip;
    // One past the end in each direction: valid levels are 0 to 4 and the only valid side is 0.
    EXPECT_FALSE(imageGetRawData(c, 0, 5, file.data(), uint32_t(file.size()), mip));
    EXPECT_FALSE(imageGetRawData(c, 1, 0, file.data(), uint32_t(file.size()), mip));
}

TEST(ImageContainer, DdsCubeMapHoldsEveryLevelOfAFaceBeforeTheNextFace) {
    DdsSpec s;
    s.width = s.height = 8;
    s.mips = 4;
    s.fourCC = fourCC("DXT5");
    // The cube bit plus the bits of all six faces; BrokenHeadersAreRefused checks that a cube with
    // just one face bit is turned down.
    s.caps2 = 0x200 | 0xFC00;
    s.sides = 6;
    // At 16 bytes a block, 8x8 texels are 2x2 blocks, and 4x4, 2x2 and 1x1 are one block each. A
    // face takes 112 bytes, so face 1 starts at 128 + 112 = 240.
    s.levelBytes = {64, 16, 16, 16};
    Bytes file = makeDds(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_format, TextureFormat::BC3);
    EXPECT_TRUE(c.m_cubeMap);
    EXPECT_TRUE(c.m_hasAlpha);
    EXPECT_EQ(c.m_dataEnd, file.size());
    std::vector<Expect> all;
    for (uint16_t f = 0; f < 6; ++f)
        for (uint8_t k = 0; k < 4; ++k) all.push_back({f, k, 8u >> k, 8u >> k, k == 0 ? 64u : 16u});
    expectLevels(c, file, all);
    ImageMip mip;
    EXPECT_FALSE(imageGetRawData(c, 6, 0, file.data(), uint32_t(file.size()), mip));
}

TEST(ImageContainer, DdsPixelFormatsAreRecognised) {
    struct Case {
        const char* what;
        uint32_t pfFlags, fourCC, bits, r, g, b, a;
        bool dx10;
        uint32_t dxgi;
        TextureFormat::Enum format;
        // Size of the whole 4x4 level, not of one texel: 16 texels of 4 bytes make 64, and one BC1
        // block makes 8.
        uint32_t texelBytes;
    } cases[] = {
        {"DXT3", 0x4, fourCC("DXT3"), 0, 0, 0, 0, 0, false, 0, TextureFormat::BC2, 16},
        {"A8R8G8B8", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false, 0, TextureFormat::BGRA8, 64},
        {"A8B8G8R8", 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false, 0, TextureFormat::RGBA8, 64},
        {"D3DFMT 113", 0x4, 113, 0, 0, 0, 0, 0, false, 0, TextureFormat::RGBA16F, 128},
        {"DX10 BC1", 0x4, 0, 0, 0, 0, 0, 0, true, 71, TextureFormat::BC1, 8},
        {"DX10 BC3 sRGB", 0x4, 0, 0, 0, 0, 0, 0, true, 78, TextureFormat::BC3, 16},
        {"DX10 B8G8R8A8", 0x4, 0, 0, 0, 0, 0, 0, true, 87, TextureFormat::BGRA8, 64},
        {"R5G6B5", 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, false, 0, TextureFormat::Unknown, 32},
        {"ATI2", 0x4, fourCC("ATI2"), 0, 0, 0, 0, 0, false, 0, TextureFormat::Unknown, 16},
    };
    for (const Case& k : cases) {
        DdsSpec s;
        s.pfFlags = k.pfFlags;
        s.fourCC = k.fourCC;
        s.rgbBits = k.bits;
        s.rMask = k.r;
        s.gMask = k.g;
        s.bMask = k.b;
        s.aMask = k.a;
        // When set, makeDds writes the DX10 code in place of s.fourCC, so the format has to come
        // from dxgi.
        s.dx10 = k.dx10;
        s.dxgi = k.dxgi;
        s.levelBytes = {k.texelBytes};
        Bytes file = makeDds(s);
        ImageContainer c;
        ASSERT_TRUE(parse(c, file)) << k.what;
        EXPECT_EQ(c.m_format, k.format) << k.what;
        ImageMip mip;
        const bool got = imageGetRawData(c, 0, 0, file.data(), uint32_t(file.size()), mip);
        // An unsupported format does not fail the parse: the header is accepted, m_format says
        // Unknown, no level can be fetched and m_dataEnd stays 0.
        EXPECT_EQ(got, k.format != TextureFormat::Unknown) << k.what;
        if (got) {
            EXPECT_EQ(mip.m_size, k.texelBytes) << k.what;
            // The extra DX10 header is five words long, hence 128 + 20 = 148.
            EXPECT_EQ(mip.m_offset, k.dx10 ? 148u : 128u) << k.what;
            EXPECT_EQ(c.m_dataEnd, file.size()) << k.what;
        } else {
            EXPECT_EQ(c.m_dataEnd, 0u) << k.what;
        }
    }
}

TEST(ImageContainer, DdsVolumeLevelHoldsAllItsSlices) {
    DdsSpec s;
    s.width = s.height = 4;
    s.depth = 4;
    s.mips = 3;
    s.pfFlags = 0x41;
    s.rgbBits = 32;
    s.rMask = 0xFF;
    s.gMask = 0xFF00;
    s.bMask = 0xFF0000;
    s.aMask = 0xFF000000;
    s.caps2 = 0x200000;
    // Depth halves along with width and height: 4 slices of 4x4, then 2 of 2x2, then 1 of 1x1, at
    // 4 bytes a texel.
    s.levelBytes = {4 * 4 * 4 * 4, 2 * 2 * 2 * 4, 4};
    Bytes file = makeDds(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_depth, 4u);
    // Width and height describe one slice, while the size covers every slice of the level: 256, 32
    // and 4 bytes.
    expectLevels(c, file, {{0, 0, 4, 4, 256}, {0, 1, 2, 2, 32}, {0, 2, 1, 1, 4}});
}

TEST(ImageContainer, KtxEtc1MipChainSkipsKeyValueData) {
    KtxSpec s;
    s.glInternalFormat = 0x8D64;
    s.width = 8;
    s.height = 4;
    s.mips = 4;
    // A filler length that is a multiple of four, so the size word after it stays aligned.
    s.keyValue = Bytes(12, 0x55);
    s.levelBytes = {16, 8, 8, 8};
    Bytes file = makeKtx(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_kind, ContainerKind::KTX);
    EXPECT_EQ(c.m_format, TextureFormat::ETC1);
    // m_offset points at the first level's size word, not at its texels; those begin four bytes
    // later, at 80.
    EXPECT_EQ(c.m_offset, 64u + 12u);
    EXPECT_EQ(c.m_numMips, 4);
    EXPECT_EQ(c.m_dataEnd, file.size());
    expectLevels(c, file, {{0, 0, 8, 4, 16}, {0, 1, 4, 2, 8}, {0, 2, 2, 1, 8}, {0, 3, 1, 1, 8}});
}

TEST(ImageContainer, KtxCubeMapHoldsTheFacesOfEachLevelTogether) {
    KtxSpec s;
    s.glInternalFormat = 0x8C02;  // PVRTC 4 bpp RGBA
    s.width = s.height = 16;
    s.faces = 6;
    s.mips = 3;
    // Each size word holds one face's bytes. Level 0 has its word at 64 and its faces from 68 to
    // 836, so face 0 of level 1 starts at 840, after every face of level 0.
    s.levelBytes = {128, 32, 32};  // 4x4 blocks, then at least 2x2 blocks
    Bytes file = makeKtx(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_format, TextureFormat::PTC14A);
    EXPECT_TRUE(c.m_cubeMap);
    std::vector<Expect> all;
    for (uint16_t f = 0; f < 6; ++f)
        for (uint8_t k = 0; k < 3; ++k) all.push_back({f, k, 16u >> k, 16u >> k, k == 0 ? 128u : 32u});
    expectLevels(c, file, all);
    EXPECT_EQ(c.m_dataEnd, file.size());
}

TEST(ImageContainer, KtxFormatsAndByteOrder) {
    struct Case {
        const char* what;
        // A type of 0 marks the block-compressed rows; the level size below is chosen by it.
        uint32_t type, typeSize, format, internalFormat;
        // Block data and one-byte channels do not depend on byte order, but 16-bit channels do, so
        // big-endian ETC1 keeps its format while big-endian RGBA16F becomes Unknown.
        bool bigEndian;
        TextureFormat::Enum expect;
    } cases[] = {
        {"DXT1", 0, 1, 0, 0x83F0, false, TextureFormat::BC1},
        {"DXT1A", 0, 1, 0, 0x83F1, false, TextureFormat::BC1},
        {"DXT3", 0, 1, 0, 0x83F2, false, TextureFormat::BC2},
        {"DXT5", 0, 1, 0, 0x83F3, false, TextureFormat::BC3},
        {"PVRTC 4 RGB", 0, 1, 0, 0x8C00, false, TextureFormat::PTC14},
        {"PVRTC 2 RGB", 0, 1, 0, 0x8C01, false, TextureFormat::PTC12},
        {"PVRTC 2 RGBA", 0, 1, 0, 0x8C03, false, TextureFormat::PTC12A},
        // The sRGB PVRTC forms hold the same blocks.
        {"sRGB PVRTC 2 RGB", 0, 1, 0, 0x8A54, false, TextureFormat::PTC12},
        {"sRGB PVRTC 4 RGB", 0, 1, 0, 0x8A55, false, TextureFormat::PTC14},
        {"sRGB PVRTC 2 RGBA", 0, 1, 0, 0x8A56, false, TextureFormat::PTC12A},
        {"sRGB PVRTC 4 RGBA", 0, 1, 0, 0x8A57, false, TextureFormat::PTC14A},
        {"big-endian sRGB PVRTC 4 RGBA", 0, 1, 0, 0x8A57, true, TextureFormat::PTC14A},
        {"BGRA8", 0x1401, 1, 0x80E1, 0x93A1, false, TextureFormat::BGRA8},
        {"RGBA8", 0x1401, 1, 0x1908, 0x8058, false, TextureFormat::RGBA8},
        {"RGBA16F", 0x140B, 2, 0x1908, 0x881A, false, TextureFormat::RGBA16F},
        {"big-endian ETC1", 0, 1, 0, 0x8D64, true, TextureFormat::ETC1},
        {"big-endian RGBA16F", 0x140B, 2, 0x1908, 0x881A, true, TextureFormat::Unknown},
        {"ASTC", 0, 1, 0, 0x93B0, false, TextureFormat::Unknown},
    };
    for (const Case& k : cases) {
        KtxSpec s;
        s.glType = k.type;
        s.glTypeSize = k.typeSize;
        s.glFormat = k.format;
        s.glInternalFormat = k.internalFormat;
        s.bigEndian = k.bigEndian;
        s.width = s.height = 8;
        // BC2 and BC3 use 16-byte blocks, so 8x8 texels take 4 * 16 = 64 bytes. The other
        // supported block formats need 32, PVRTC 2 bpp included, because it is padded to 2x2
        // blocks.
        const bool wide = k.expect == TextureFormat::BC2 || k.expect == TextureFormat::BC3;
        s.levelBytes = {k.type == 0 ? (wide ? 64u : 32u) : 8u * 8u * 4u * k.typeSize};
        Bytes file = makeKtx(s);
        ImageContainer c;
        ASSERT_TRUE(parse(c, file)) << k.what;
        EXPECT_EQ(c.m_format, k.expect) << k.what;
        // Holds for Unknown formats too: the byte order is reported whether or not the texels can
        // be used.
        EXPECT_EQ(c.m_swapped, k.bigEndian) << k.what;
        if (k.expect != TextureFormat::Unknown) expectLevels(c, file, {{0, 0, 8, 8, s.levelBytes[0]}});
    }
}

TEST(ImageContainer, KtxArrayLevelSizeCountsEveryLayer) {
    KtxSpec s;
    s.glInternalFormat = 0x83F0;
    s.width = s.height = 8;
    s.arrayElements = 3;
    s.mips = 2;
    s.levelBytes = {32, 8};
    Bytes file = makeKtx(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_numLayers, 3u);
    // The size word of level 0 is 3 * 32 = 96. Layer 2 starts at 68 + 64 = 132, the next size word
    // is at 164, and layer 1 of level 1 is at 168 + 8 = 176. Treating the word as one layer's size
    // would misplace all of level 1.
    expectLevels(c, file, {{0, 0, 8, 8, 32}, {2, 0, 8, 8, 32}, {1, 1, 4, 4, 8}, {2, 1, 4, 4, 8}});
}

TEST(ImageContainer, Pvr3MipChainAndCubeFaces) {
    PvrSpec s;
    s.formatLow = 3;  // PVRTC 4 bpp RGBA
    s.width = s.height = 16;
    s.mips = 5;
    s.faces = 6;
    s.meta = Bytes(16, 0x77);
    // 16x16 is 4x4 blocks of 8 bytes; from 8x8 down to 1x1 the minimum of 2x2 blocks keeps every
    // level at 32.
    s.levelBytes = {128, 32, 32, 32, 32};
    Bytes file = makePvr(s);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    EXPECT_EQ(c.m_kind, ContainerKind::PVR3);
    EXPECT_EQ(c.m_format, TextureFormat::PTC14A);
    EXPECT_TRUE(c.m_cubeMap);
    // The fixed header is 52 bytes and the metadata follows it. There are no size words, so face 1
    // of level 0 starts at 68 + 128 = 196 and level 1 at 68 + 6 * 128 = 836.
    EXPECT_EQ(c.m_offset, 52u + 16u);
    EXPECT_EQ(c.m_numMips, 5);
    std::vector<Expect> all;
    for (uint16_t f = 0; f < 6; ++f)
        for (uint8_t k = 0; k < 5; ++k) all.push_back({f, k, 16u >> k, 16u >> k, k == 0 ? 128u : 32u});
    expectLevels(c, file, all);
    EXPECT_EQ(c.m_dataEnd, file.size());
}

TEST(ImageContainer, Pvr3Formats) {
    struct Case {
        const char* what;
        // For the uncompressed rows, low spells the channel order and high holds the bits of each
        // channel, one per byte: 0x08 for 8 bits, 0x10 for 16. The block-compressed rows leave
        // high at 0.
        uint32_t low, high, channelType;
        uint32_t levelBytes;
        TextureFormat::Enum expect;
    } cases[] = {
        {"PVRTC 2 RGB", 0, 0, 0, 64, TextureFormat::PTC12},  // 2x4 blocks of 8x4 texels
        {"PVRTC 2 RGBA", 1, 0, 0, 64, TextureFormat::PTC12A},
        {"PVRTC 4 RGB", 2, 0, 0, 128, TextureFormat::PTC14},
        {"ETC1", 6, 0, 0, 128, TextureFormat::ETC1},
        {"DXT1", 7, 0, 0, 128, TextureFormat::BC1},
        {"DXT3", 9, 0, 0, 256, TextureFormat::BC2},
        {"DXT5", 11, 0, 0, 256, TextureFormat::BC3},
        {"bgra8888", fourCC("bgra"), 0x08080808, 0, 1024, TextureFormat::BGRA8},
        {"rgba8888", fourCC("rgba"), 0x08080808, 0, 1024, TextureFormat::RGBA8},
        {"rgba16 float", fourCC("rgba"), 0x10101010, 12, 2048, TextureFormat::RGBA16F},
        {"PVRTC-II", 4, 0, 0, 128, TextureFormat::Unknown},
    };
    for (const Case& k : cases) {
        PvrSpec s;
        s.formatLow = k.low;
        s.formatHigh = k.high;
        s.channelType = k.channelType;
        s.width = s.height = 16;
        s.levelBytes = {k.levelBytes};
        Bytes file = makePvr(s);
        ImageContainer c;
        // The unsupported row must parse as well; only its format is reported as Unknown.
        ASSERT_TRUE(parse(c, file)) << k.what;
        EXPECT_EQ(c.m_format, k.expect) << k.what;
        if (k.expect != TextureFormat::Unknown) {
            expectLevels(c, file, {{0, 0, 16, 16, k.levelBytes}});
            EXPECT_EQ(c.m_dataEnd, file.size()) << k.what;
        }
    }
}

TEST(ImageContainer, TruncatedFilesAreRefusedWithAReason) {
    // Valid files of each kind with mips; every cut inside the header or the levels refuses the file.
    DdsSpec d;
    d.width = d.height = 8;
    d.mips = 4;
    d.fourCC = fourCC("DXT1");
    d.caps2 = 0x200 | 0xFC00;
    d.sides = 6;
    d.levelBytes = {32, 8, 8, 8};
    KtxSpec k;
    k.glInternalFormat = 0x8D64;
    k.width = k.height = 8;
    k.mips = 4;
    k.faces = 6;
    k.keyValue = Bytes(8, 1);
    k.levelBytes = {32, 8, 8, 8};
    PvrSpec p;
    p.formatLow = 1;
    p.width = p.height = 16;
    p.mips = 5;
    p.levelBytes = {64, 32, 32, 32, 32};
    const struct {
        const char* what;
        Bytes file;
        ContainerKind::Enum kind;
    } files[] = {{"DDS", makeDds(d), ContainerKind::DDS},
                 {"KTX", makeKtx(k), ContainerKind::KTX},
                 {"PVR3", makePvr(p), ContainerKind::PVR3}};
    for (const auto& f : files) {
        ImageContainer c;
        // The uncut file has to parse first, otherwise the refusals below would prove nothing
        // about the cut.
        ASSERT_TRUE(parse(c, f.file)) << f.what;
        // The smallest cut still holds the 12-byte KTX identifier, so the kind can be told. 60
        // falls inside the DDS and KTX headers but 8 bytes into the first PVR3 level. Dropping 8
        // bytes removes exactly the last face's 1x1 level from the DDS and KTX files, a cut on a
        // level boundary.
        for (size_t cut :
             {size_t(14), size_t(20), size_t(60), f.file.size() / 2, f.file.size() - 8, f.file.size() - 1}) {
            Bytes shorter(f.file.begin(), f.file.begin() + cut);
            ImageContainer t;
            EXPECT_FALSE(parse(t, shorter)) << f.what << " cut at " << cut;
            EXPECT_EQ(t.m_kind, f.kind) << f.what << " cut at " << cut;
            EXPECT_NE(t.m_error, nullptr) << f.what << " cut at " << cut;
            ImageMip mip;
            // A refused container must not hand out level 0 either, even where the cut left its
            // bytes whole.
            EXPECT_FALSE(imageGetRawData(t, 0, 0, shorter.data(), uint32_t(shorter.size()), mip));
        }
    }
}

TEST(ImageContainer, LevelsThatRunPastTheDataRefuseTheFile) {
    // A DDS whose mip count asks for more levels than the data hold.
    DdsSpec d;
    d.width = d.height = 16;
    // The header announces five levels while levelBytes supplies four.
    d.mips = 5;
    d.fourCC = fourCC("DXT5");
    d.levelBytes = {256, 64, 16, 16};  // the 1x1 level is missing
    // Reused for the parses below, so each call has to replace the result and message of the one
    // before.
    ImageContainer c;
    EXPECT_FALSE(parse(c, makeDds(d)));
    // The messages are compared word for word, so rewording one in the parser means changing it
    // here.
    EXPECT_STREQ(c.m_error, "DDS level runs past the end of the data");

    // A KTX whose size word claims more than the file holds.
    KtxSpec k;
    k.glInternalFormat = 0x83F0;
    k.width = k.height = 8;
    k.levelBytes = {32};
    Bytes file = makeKtx(k);
    // With no key/value data the first size word sits right after the 64-byte header.
    set32(file, 64, 0x7FFFFFF0);
    EXPECT_FALSE(parse(c, file));
    EXPECT_STREQ(c.m_error, "KTX level runs past the end of the data");

    // A KTX whose size word is smaller than the level its header describes.
    file = makeKtx(k);
    // An 8x8 BC1 level needs 32 bytes; a word of 16 would make the next level start inside this
    // one.
    set32(file, 64, 16);
    EXPECT_FALSE(parse(c, file));
    EXPECT_STREQ(c.m_error, "KTX level size is smaller than the level");

    // A PVR3 with a huge surface count.
    Bytes pvr = makePvr({7, 0, 0, 0, 4, 4, 1, 1, 1, 1, {}, {8}});
    // Byte 36 is the surface count. At 8 bytes a surface the total is far beyond 32 bits, so the
    // sum has to be checked without wrapping.
    set32(pvr, 36, 0xFFFFFFFF);
    EXPECT_FALSE(parse(c, pvr));
    EXPECT_STREQ(c.m_error, "PVR level runs past the end of the data");

    // Metadata or key/value sizes past the end.
    pvr = makePvr({7, 0, 0, 0, 4, 4, 1, 1, 1, 1, {}, {8}});
    // In 32 bits, 52 + 0xFFFFFFF0 would wrap to 36, which lies inside this 60-byte file and would
    // look like a valid offset.
    set32(pvr, 48, 0xFFFFFFF0);
    EXPECT_FALSE(parse(c, pvr));
    file = makeKtx(k);
    // The same wrap for KTX: 64 + 0xFFFFFFF0 would come out as 48.
    set32(file, 60, 0xFFFFFFF0);
    EXPECT_FALSE(parse(c, file));
}

TEST(ImageContainer, BrokenHeadersAreRefused) {
    DdsSpec d;
    d.fourCC = fourCC("DXT1");
    d.levelBytes = {8};
    const Bytes good = makeDds(d);
    const struct {
        const char* what;
        // Byte offset in the DDS file, counted from the magic, so the header's size word is at 4.
        size_t at;
        uint32_t value;
    } edits[] = {
        {"header size", 4, 100},
        {"zero width", 16, 0},
        {"zero height", 12, 0},
        {"33 mips", 28, 33},
        {"partial cube", 112, 0x200 | 0x400},
        {"cube volume", 112, 0x200 | 0xFC00 | 0x200000},
    };
    for (const auto& e : edits) {
        Bytes file = good;
        set32(file, e.at, e.value);
        // makeDds leaves the 0x20000 bit out for a single level, so the flags word is rewritten to
        // carry it along with the count of 33. The write replaces the whole word and drops its
        // other bits.
        if (e.at == 28) set32(file, 8, 0x20000);
        ImageContainer c;
        EXPECT_FALSE(parse(c, file)) << e.what;
        // Recognition rests on the magic, so a file with a broken header still reports its kind
        // together with an error.
        EXPECT_EQ(c.m_kind, ContainerKind::DDS) << e.what;
        EXPECT_NE(c.m_error, nullptr) << e.what;
    }
    KtxSpec k;
    k.glInternalFormat = 0x83F0;
    k.levelBytes = {8};
    Bytes ktx = makeKtx(k);
    set32(ktx, 52, 2);  // two faces
    ImageContainer c;
    EXPECT_FALSE(parse(c, ktx));
    ktx = makeKtx(k);
    // Matches 0x04030201 in neither byte order, so the parser cannot tell how to read the
    // remaining words.
    set32(ktx, 12, 0x12345678);  // endianness word
    EXPECT_FALSE(parse(c, ktx));
}

TEST(ImageContainer, TrailingBytesAreKeptOutOfTheDataEnd) {
    KtxSpec k;
    k.glInternalFormat = 0x83F0;
    k.width = k.height = 8;
    k.mips = 2;
    k.levelBytes = {32, 8};
    Bytes file = makeKtx(k);
    const size_t end = file.size();
    file.resize(end + 16, 0);
    ImageContainer c;
    ASSERT_TRUE(parse(c, file));
    // m_dataEnd stops after the last level, at 64 + 4 + 32 + 4 + 8 = 112, while m_size counts all
    // 128 bytes passed in.
    EXPECT_EQ(c.m_dataEnd, end);
    EXPECT_EQ(c.m_size, file.size());
}

TEST(ImageContainer, OtherDataAreNotContainersAndSayNothing) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes tiny = {'D', 'D'};
    // One buffer has a foreign signature, the other is too short to hold any magic. Kind None with
    // a null error lets a caller tell "not a container" from "a broken container" and try another
    // decoder.
    for (const Bytes* b : {&png, &tiny}) {
        ImageContainer c;
        EXPECT_FALSE(parse(c, *b));
        EXPECT_EQ(c.m_kind, ContainerKind::None);
        EXPECT_EQ(c.m_error, nullptr);
    }
    ImageContainer c;
    EXPECT_FALSE(imageParse(c, nullptr, 100));
    EXPECT_FALSE(imageParse(c, png.data(), 0));
}

TEST(ImageContainer, ImageSolidWritesTheValueLittleEndian) {
    // Four spare bytes follow the 64-byte image. They are filled with 0xEE, a value that does not
    // occur in the colour, so an overrun would show.
    uint8_t buf[4 * 4 * 4 + 4];
    std::memset(buf, 0xEE, sizeof(buf));
    imageSolid(4, 4, 0x80A0FFFF, buf);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(buf[i * 4 + 0], 0xFF);
        EXPECT_EQ(buf[i * 4 + 1], 0xFF);
        EXPECT_EQ(buf[i * 4 + 2], 0xA0);
        EXPECT_EQ(buf[i * 4 + 3], 0x80);
    }
    EXPECT_EQ(buf[64], 0xEE);  // nothing past the image
}

TEST(ImageContainer, LevelSizesFollowTheBlockRules) {
    const struct {
        TextureFormat::Enum format;
        uint32_t w, h;
        // Partial blocks round up: BC1 at 5x5 is 2x2 blocks, 32 bytes. PVRTC never goes below 2x2
        // blocks, so 1x1 also takes 32. Uncompressed sizes are plain products, 3 * 5 * 4 = 60, and
        // Unknown gives 0.
        uint64_t bytes;
    } cases[] = {
        {TextureFormat::BC1, 1, 1, 8},        {TextureFormat::BC1, 5, 5, 32},    {TextureFormat::BC3, 16, 4, 64},
        {TextureFormat::ETC1, 6, 2, 16},      {TextureFormat::PTC14, 1, 1, 32},  {TextureFormat::PTC14, 8, 8, 32},
        {TextureFormat::PTC14, 32, 8, 128},   {TextureFormat::PTC12, 16, 8, 32}, {TextureFormat::PTC12, 4, 4, 32},
        {TextureFormat::PTC12A, 32, 32, 256}, {TextureFormat::BGRA8, 3, 5, 60},  {TextureFormat::RGBA16F, 2, 2, 32},
        {TextureFormat::Unknown, 4, 4, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(imageGetLevelSize(k.format, k.w, k.h, 1), k.bytes) << getName(k.format) << " " << k.w << "x" << k.h;
}

TEST(ImageContainer, PvrtcAndEtcLevelSizesMatchWhatTheDecodersRead) {
    for (int w = 1; w <= 64; w *= 2) {
        for (int h = 1; h <= 64; h *= 2) {
            // The first argument of PVRTGetPVRTCDataSize selects 2 bpp when 1 and 4 bpp when 0. If
            // the two sides disagreed, a decoder could read beyond the level it was given.
            EXPECT_EQ(imageGetLevelSize(TextureFormat::PTC12, w, h, 1), PVRTGetPVRTCDataSize(1, w, h));
            EXPECT_EQ(imageGetLevelSize(TextureFormat::PTC14A, w, h, 1), PVRTGetPVRTCDataSize(0, w, h));
            // w + 1 brings in widths that are not multiples of four, such as 5, which must round
            // up to two blocks.
            EXPECT_EQ(imageGetLevelSize(TextureFormat::ETC1, w + 1, h, 1), PVRTGetETCDataSize(w + 1, h));
        }
    }
}
