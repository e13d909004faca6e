// DDS: "DDS ", a 124-byte header, an optional 20-byte DX10 header, then per array layer and face
// every mip level in turn (each level holds all slices of a volume texture).
#include "kits/image/ImageDetail.h"

namespace bgfx {
namespace detail {

namespace {

// Puts the first character in the lowest byte, matching what readLE32 yields for the same four
// bytes in a file: "DDS " is 0x20534444. The uint8_t casts keep a negative char from spreading its
// sign bits over the other bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

constexpr uint32_t kMagic = fourCC('D', 'D', 'S', ' ');
// Counted without the four magic bytes, so the data after a plain header start at offset 128.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kDx10Size = 20;

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;

// These codes are plain numbers stored in the fourCC field instead of four characters, which is
// why fourCCFormat lists them beside DXT1.
constexpr uint32_t D3DFMT_A16B16G16R16F = 113;
constexpr uint32_t D3DFMT_A32B32G32R32F = 116;

constexpr uint32_t DXGI_R32G32B32A32_FLOAT = 2;
constexpr uint32_t DXGI_R16G16B16A16_FLOAT = 10;
constexpr uint32_t DXGI_R8G8B8A8_UNORM = 28;
constexpr uint32_t DXGI_R8G8B8A8_UNORM_SRGB = 29;
constexpr uint32_t DXGI_BC1_UNORM = 71;
constexpr uint32_t DXGI_BC1_UNORM_SRGB = 72;
constexpr uint32_t DXGI_BC2_UNORM = 74;
constexpr uint32_t DXGI_BC2_UNORM_SRGB = 75;
constexpr uint32_t DXGI_BC3_UNORM = 77;
constexpr uint32_t DXGI_BC3_UNORM_SRGB = 78;
constexpr uint32_t DXGI_B8G8R8A8_UNORM = 87;
constexpr uint32_t DXGI_B8G8R8A8_UNORM_SRGB = 91;
constexpr uint32_t D3D10_DIMENSION_TEXTURE3D = 4;
constexpr uint32_t D3D10_MISC_TEXTURECUBE = 0x4;

// UNORM and sRGB variants share a storage layout and map to the same format, so the colour space
// is not passed on. A code not listed gives Unknown, which still lets the file parse.
TextureFormat::Enum dxgiFormat(uint32_t f) {
    switch (f) {
        case DXGI_BC1_UNORM:
        case DXGI_BC1_UNORM_SRGB:
            return TextureFormat::BC1;
        case DXGI_BC2_UNORM:
        case DXGI_BC2_UNORM_SRGB:
            return TextureFormat::BC2;
        case DXGI_BC3_UNORM:
        case DXGI_BC3_UNORM_SRGB:
            return TextureFormat::BC3;
        case DXGI_R8G8B8A8_UNORM:
        case DXGI_R8G8B8A8_UNORM_SRGB:
            return TextureFormat::RGBA8;
        case DXGI_B8G8R8A8_UNORM:
        case DXGI_B8G8R8A8_UNORM_SRGB:
            return TextureFormat::BGRA8;
        case DXGI_R16G16B16A16_FLOAT:
            return TextureFormat::RGBA16F;
        case DXGI_R32G32B32A32_FLOAT:
            return TextureFormat::RGBA32F;
        default:
            return TextureFormat::Unknown;
    }
}

TextureFormat::Enum fourCCFormat(uint32_t cc) {
    switch (cc) {
        case fourCC('D', 'X', 'T', '1'):
            return TextureFormat::BC1;
        case fourCC('D', 'X', 'T', '3'):
            return TextureFormat::BC2;
        case fourCC('D', 'X', 'T', '5'):
            return TextureFormat::BC3;
        case D3DFMT_A16B16G16R16F:
            return TextureFormat::RGBA16F;
        case D3DFMT_A32B32G32R32F:
            return TextureFormat::RGBA32F;
        default:
            return TextureFormat::Unknown;
    }
}

}  // namespace

// Expects the defaults imageParse sets beforehand: a file without the DX10 header leaves
// m_numLayers at 1, and a pixel layout that matches no branch leaves m_format Unknown. Sizes of 0
// pass through here and are refused by imageParse.
ParseResult parseDds(ImageContainer& c, const uint8_t* p, uint32_t size) {
    if (size < 4 || readLE32(p) != kMagic) return ParseResult::NotMine;
    c.m_kind = ContainerKind::DDS;
    if (size < 4 + kHeaderSize) {
        c.m_error = "DDS header is cut short";
        return ParseResult::Broken;
    }
    if (readLE32(p + 4) != kHeaderSize) {
        c.m_error = "DDS header size is not 124";
        return ParseResult::Broken;
    }
    // Offsets count from the start of the file, so each is four more than the field's place in the
    // header structure.
    const uint32_t flags = readLE32(p + 8);
    const uint32_t height = readLE32(p + 12);
    const uint32_t width = readLE32(p + 16);
    const uint32_t depth = readLE32(p + 24);
    const uint32_t mips = readLE32(p + 28);
    const uint32_t pfFlags = readLE32(p + 80);
    const uint32_t pfFourCC = readLE32(p + 84);
    const uint32_t rgbBits = readLE32(p + 88);
    const uint32_t rMask = readLE32(p + 92), gMask = readLE32(p + 96), bMask = readLE32(p + 100),
                   aMask = readLE32(p + 104);
    const uint32_t caps = readLE32(p + 108);
    const uint32_t caps2 = readLE32(p + 112);

    c.m_width = width;
    c.m_height = height;
    c.m_offset = 4 + kHeaderSize;
    c.m_numMips = 1;
    // Either flag is enough for the count to be believed; without one, or with a count of 0, the
    // file has a single level.
    if ((flags & DDSD_MIPMAPCOUNT) || (caps & DDSCAPS_MIPMAP)) {
        // Must come before the narrowing to uint8_t, where a count of 256 would turn into 0.
        if (mips > 32) {
            c.m_error = "DDS has more than 32 mip levels";
            return ParseResult::Broken;
        }
        if (mips > 0) c.m_numMips = uint8_t(mips);
    }

    bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
    bool volume = (caps2 & DDSCAPS2_VOLUME) != 0;
    // sideCount reckons six faces per cube, so a file with fewer would put the later sides at
    // wrong offsets.
    if (cube && (caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES) {
        c.m_error = "DDS cube map without all six faces";
        return ParseResult::Broken;
    }

    if ((pfFlags & DDPF_FOURCC) && pfFourCC == fourCC('D', 'X', '1', '0')) {
        if (size < 4 + kHeaderSize + kDx10Size) {
            c.m_error = "DDS DX10 header is cut short";
            return ParseResult::Broken;
        }
        const uint8_t* x = p + 4 + kHeaderSize;
        c.m_format = dxgiFormat(readLE32(x));
        const uint32_t dimension = readLE32(x + 4);
        const uint32_t misc = readLE32(x + 8);
        const uint32_t arraySize = readLE32(x + 12);
        // The DX10 fields replace the cube and volume flags read from caps2, they do not add to
        // them.
        cube = (misc & D3D10_MISC_TEXTURECUBE) != 0;
        volume = dimension == D3D10_DIMENSION_TEXTURE3D;
        // For a cube map this counts whole cubes, and sideCount multiplies by six: an array size
        // of 2 gives 12 sides.
        c.m_numLayers = arraySize ? arraySize : 1;
        // Image data then start at 148 instead of 128.
        c.m_offset += kDx10Size;
    } else if (pfFlags & DDPF_FOURCC) {
        c.m_format = fourCCFormat(pfFourCC);
        // The format table lists BC1 as having no alpha, so the header flag is the one sign of it
        // here; BC2 and BC3 get theirs from the table in imageParse.
        c.m_hasAlpha = c.m_format == TextureFormat::BC1 && (pfFlags & DDPF_ALPHAPIXELS) != 0;
    } else if ((pfFlags & DDPF_RGB) && rgbBits == 32 && aMask == 0xFF000000u) {
        if (rMask == 0x00FF0000u && gMask == 0x0000FF00u && bMask == 0x000000FFu)
            c.m_format = TextureFormat::BGRA8;  // A8R8G8B8: bytes B, G, R, A
        else if (rMask == 0x000000FFu && gMask == 0x0000FF00u && bMask == 0x00FF0000u)
            c.m_format = TextureFormat::RGBA8;  // A8B8G8R8: bytes R, G, B, A
    }

    if (cube && volume) {
        c.m_error = "DDS is both a cube map and a volume";
        return ParseResult::Broken;
    }
    c.m_cubeMap = cube;
    // The depth field counts for volumes alone; other files may hold any number there, which would
    // otherwise multiply every level size.
    c.m_depth = volume && depth > 0 ? depth : 1;
    return ParseResult::Ok;
}

// Computes the place from the header fields alone, since DDS stores no size per level. For an 8x8
// BC1 cube with 4 levels a face takes 32 + 8 + 8 + 8 = 56 bytes, so side 2, level 1 starts at 128
// + 2 * 56 + 32 = 272 and ends at 280.
bool locateDds(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why) {
    uint64_t before = 0, face = 0;
    // Runs over all levels, not just those up to lod, because the step from one side to the next
    // is a whole mip chain.
    for (uint32_t k = 0; k < c.m_numMips; ++k) {
        const uint64_t bytes = levelSize(c, k);
        if (k < lod) before = addSat(before, bytes);
        face = addSat(face, bytes);
    }
    const uint64_t off = addSat(addSat(c.m_offset, mulSat(face, side)), before);
    const uint64_t end = addSat(off, levelSize(c, lod));
    // A sum that saturated is above any 32-bit size, so impossible header values are refused here
    // too. offset is written on success only.
    if (end > size) {
        why = "DDS level runs past the end of the data";
        return false;
    }
    offset = off;
    return true;
}

}  // namespace detail
}  // namespace bgfx
