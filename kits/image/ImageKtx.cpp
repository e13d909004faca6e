// KTX 1: a 12-byte identifier, a 52-byte header, key/value data, then per mip level a 32-bit image
// size followed by the level's layers, faces and slices. A cube map that is no array counts one face
// in the size word and pads each face to 4 bytes; every level is padded to 4 bytes.
#include "kits/image/ImageDetail.h"

#include <cstring>

namespace bgfx {
namespace detail {

namespace {

const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kEndianness = 0x04030201;
constexpr uint32_t kEndiannessSwapped = 0x01020304;

constexpr uint32_t GL_UNSIGNED_BYTE = 0x1401;
constexpr uint32_t GL_FLOAT = 0x1406;
constexpr uint32_t GL_HALF_FLOAT = 0x140B;
constexpr uint32_t GL_HALF_FLOAT_OES = 0x8D61;
constexpr uint32_t GL_RGBA = 0x1908;
constexpr uint32_t GL_BGRA = 0x80E1;
constexpr uint32_t GL_RGBA16F = 0x881A;

TextureFormat::Enum compressedFormat(uint32_t internalFormat, bool& alpha) {
    alpha = false;
    switch (internalFormat) {
        case 0x83F0:  // COMPRESSED_RGB_S3TC_DXT1
            return TextureFormat::BC1;
        case 0x83F1:  // COMPRESSED_RGBA_S3TC_DXT1
            alpha = true;
            return TextureFormat::BC1;
        case 0x83F2:  // COMPRESSED_RGBA_S3TC_DXT3
            return TextureFormat::BC2;
        case 0x83F3:  // COMPRESSED_RGBA_S3TC_DXT5
            return TextureFormat::BC3;
        case 0x8D64:  // ETC1_RGB8_OES
            return TextureFormat::ETC1;
        case 0x8C00:  // COMPRESSED_RGB_PVRTC_4BPPV1_IMG
            return TextureFormat::PTC14;
        case 0x8C01:  // COMPRESSED_RGB_PVRTC_2BPPV1_IMG
            return TextureFormat::PTC12;
        case 0x8C02:  // COMPRESSED_RGBA_PVRTC_4BPPV1_IMG
            return TextureFormat::PTC14A;
        case 0x8C03:  // COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
            return TextureFormat::PTC12A;
        // The sRGB forms hold the same blocks; the colour space is the
        // material's business, as for sRGB PVRTC in PVR3 files.
        case 0x8A54:  // COMPRESSED_SRGB_PVRTC_2BPPV1_EXT
            return TextureFormat::PTC12;
        case 0x8A55:  // COMPRESSED_SRGB_PVRTC_4BPPV1_EXT
            return TextureFormat::PTC14;
        case 0x8A56:  // COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT
            return TextureFormat::PTC12A;
        case 0x8A57:  // COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT
            return TextureFormat::PTC14A;
        default:
            return TextureFormat::Unknown;
    }
}

TextureFormat::Enum plainFormat(uint32_t type, uint32_t format, uint32_t internalFormat) {
    if (type == GL_UNSIGNED_BYTE && format == GL_RGBA) return TextureFormat::RGBA8;
    if (type == GL_UNSIGNED_BYTE && format == GL_BGRA) return TextureFormat::BGRA8;
    if ((type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES) && (format == GL_RGBA || internalFormat == GL_RGBA16F))
        return TextureFormat::RGBA16F;
    if (type == GL_FLOAT && format == GL_RGBA) return TextureFormat::RGBA32F;
    return TextureFormat::Unknown;
}

inline uint32_t pad4(uint64_t n) { return uint32_t((4 - (n & 3)) & 3); }

}  // namespace

ParseResult parseKtx(ImageContainer& c, const uint8_t* p, uint32_t size) {
    if (size < sizeof(kIdentifier) || std::memcmp(p, kIdentifier, sizeof(kIdentifier)) != 0)
        return ParseResult::NotMine;
    c.m_kind = ContainerKind::KTX;
    if (size < kHeaderSize) {
        c.m_error = "KTX header is cut short";
        return ParseResult::Broken;
    }
    const uint32_t endianness = readLE32(p + 12);
    if (endianness != kEndianness && endianness != kEndiannessSwapped) {
        c.m_error = "KTX endianness word is wrong";
        return ParseResult::Broken;
    }
    const bool sw = endianness == kEndiannessSwapped;
    const uint32_t glType = read32(p + 16, sw);
    const uint32_t glTypeSize = read32(p + 20, sw);
    const uint32_t glFormat = read32(p + 24, sw);
    const uint32_t glInternalFormat = read32(p + 28, sw);
    const uint32_t width = read32(p + 36, sw);
    const uint32_t height = read32(p + 40, sw);
    const uint32_t depth = read32(p + 44, sw);
    const uint32_t layers = read32(p + 48, sw);
    const uint32_t faces = read32(p + 52, sw);
    const uint32_t mips = read32(p + 56, sw);
    const uint32_t keyValueBytes = read32(p + 60, sw);

    c.m_swapped = sw;
    c.m_width = width;
    c.m_height = height ? height : 1;
    c.m_depth = depth ? depth : 1;
    c.m_numLayers = layers ? layers : 1;
    if (faces != 1 && faces != 6) {
        c.m_error = "KTX face count is neither 1 nor 6";
        return ParseResult::Broken;
    }
    c.m_cubeMap = faces == 6;
    if (mips > 32) {
        c.m_error = "KTX has more than 32 mip levels";
        return ParseResult::Broken;
    }
    c.m_numMips = uint8_t(mips ? mips : 1);
    if (keyValueBytes > size - kHeaderSize) {
        c.m_error = "KTX key/value data run past the end of the data";
        return ParseResult::Broken;
    }
    c.m_offset = kHeaderSize + keyValueBytes;

    if (glType == 0) {
        bool alpha = false;
        c.m_format = compressedFormat(glInternalFormat, alpha);
        c.m_hasAlpha = alpha;
    } else {
        c.m_format = plainFormat(glType, glFormat, glInternalFormat);
        // Texels of more than one byte per channel would need swapping as well: not handled.
        if (sw && glTypeSize > 1) c.m_format = TextureFormat::Unknown;
    }
    return ParseResult::Ok;
}

bool locateKtx(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why) {
    if (size < kHeaderSize) {
        why = "KTX header is cut short";
        return false;
    }
    // A cube map that is no array: the size word counts one face and each face is padded.
    const bool faceSized = c.m_cubeMap && read32(p + 48, c.m_swapped) == 0;
    const uint64_t sides = sideCount(c);
    uint64_t off = c.m_offset;
    for (uint32_t k = 0; k <= lod; ++k) {
        if (off > size || size - off < 4) {
            why = "KTX level size runs past the end of the data";
            return false;
        }
        const uint32_t imageSize = read32(p + off, c.m_swapped);
        off += 4;
        const uint64_t level = levelSize(c, k);
        uint64_t sideStride, levelBytes;
        if (faceSized) {
            if (imageSize < level) {
                why = "KTX level size is smaller than the level";
                return false;
            }
            sideStride = uint64_t(imageSize) + pad4(imageSize);
            levelBytes = mulSat(sideStride, sides);
        } else {
            if (imageSize < mulSat(level, sides)) {
                why = "KTX level size is smaller than the level";
                return false;
            }
            sideStride = level;
            levelBytes = uint64_t(imageSize) + pad4(imageSize);
        }
        // The level as its size word gives it (without the padding after it) must lie inside the data.
        const uint64_t claimed = faceSized ? addSat(mulSat(sideStride, sides - 1), imageSize) : uint64_t(imageSize);
        if (addSat(off, claimed) > size) {
            why = "KTX level runs past the end of the data";
            return false;
        }
        if (k == lod) {
            const uint64_t at = addSat(off, mulSat(sideStride, side));
            if (addSat(at, level) > size) {
                why = "KTX level runs past the end of the data";
                return false;
            }
            offset = at;
            return true;
        }
        off = addSat(off, levelBytes);
    }
    why = "KTX level not found";
    return false;
}

}  // namespace detail
}  // namespace bgfx
