// PVR3: a 52-byte header, metadata, then per mip level every surface (array layer), per surface
// every face, per face every slice.
#include "kits/image/ImageDetail.h"

namespace bgfx {
namespace detail {

namespace {

constexpr uint32_t kVersion = 0x03525650;         // 'P' 'V' 'R' 3, read little-endian
constexpr uint32_t kVersionSwapped = 0x50565203;  // the same written big-endian
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kChannelTypeSignedFloat = 12;

TextureFormat::Enum compressedFormat(uint32_t id) {
    switch (id) {
        case 0:
            return TextureFormat::PTC12;
        case 1:
            return TextureFormat::PTC12A;
        case 2:
            return TextureFormat::PTC14;
        case 3:
            return TextureFormat::PTC14A;
        case 6:
            return TextureFormat::ETC1;
        case 7:
            return TextureFormat::BC1;
        case 9:
            return TextureFormat::BC2;
        case 11:
            return TextureFormat::BC3;
        default:
            return TextureFormat::Unknown;
    }
}

// Plain formats: four channel letters in the low word (first channel in the lowest byte) and
// their bit counts in the high word.
TextureFormat::Enum plainFormat(uint32_t order, uint32_t bits, uint32_t channelType) {
    auto letters = [](char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
               (uint32_t(uint8_t(d)) << 24);
    };
    if (bits == 0x08080808u) {
        if (order == letters('b', 'g', 'r', 'a')) return TextureFormat::BGRA8;
        if (order == letters('r', 'g', 'b', 'a')) return TextureFormat::RGBA8;
    }
    if (order == letters('r', 'g', 'b', 'a') && channelType == kChannelTypeSignedFloat) {
        if (bits == 0x10101010u) return TextureFormat::RGBA16F;
        if (bits == 0x20202020u) return TextureFormat::RGBA32F;
    }
    return TextureFormat::Unknown;
}

}  // namespace

ParseResult parsePvr(ImageContainer& c, const uint8_t* p, uint32_t size) {
    if (size < 4) return ParseResult::NotMine;
    const uint32_t version = readLE32(p);
    if (version != kVersion && version != kVersionSwapped) return ParseResult::NotMine;
    c.m_kind = ContainerKind::PVR3;
    if (size < kHeaderSize) {
        c.m_error = "PVR header is cut short";
        return ParseResult::Broken;
    }
    const bool sw = version == kVersionSwapped;
    // The 64-bit pixel format: low word first in a little-endian file, high word first otherwise.
    const uint32_t formatLow = sw ? read32(p + 12, sw) : read32(p + 8, sw);
    const uint32_t formatHigh = sw ? read32(p + 8, sw) : read32(p + 12, sw);
    const uint32_t channelType = read32(p + 20, sw);
    const uint32_t height = read32(p + 24, sw);
    const uint32_t width = read32(p + 28, sw);
    const uint32_t depth = read32(p + 32, sw);
    const uint32_t surfaces = read32(p + 36, sw);
    const uint32_t faces = read32(p + 40, sw);
    const uint32_t mips = read32(p + 44, sw);
    const uint32_t metaBytes = read32(p + 48, sw);

    c.m_swapped = sw;
    c.m_width = width;
    c.m_height = height;
    c.m_depth = depth ? depth : 1;
    c.m_numLayers = surfaces ? surfaces : 1;
    if (faces > 1 && faces != 6) {
        c.m_error = "PVR face count is neither 1 nor 6";
        return ParseResult::Broken;
    }
    c.m_cubeMap = faces == 6;
    if (mips > 32) {
        c.m_error = "PVR has more than 32 mip levels";
        return ParseResult::Broken;
    }
    c.m_numMips = uint8_t(mips ? mips : 1);
    if (metaBytes > size - kHeaderSize) {
        c.m_error = "PVR metadata run past the end of the data";
        return ParseResult::Broken;
    }
    c.m_offset = kHeaderSize + metaBytes;
    c.m_format = formatHigh == 0 ? compressedFormat(formatLow) : plainFormat(formatLow, formatHigh, channelType);
    // Texels of more than one byte per channel would need swapping as well: not handled.
    if (sw && formatHigh != 0 && c.m_format != TextureFormat::BGRA8 && c.m_format != TextureFormat::RGBA8)
        c.m_format = TextureFormat::Unknown;
    return ParseResult::Ok;
}

bool locatePvr(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why) {
    const uint64_t sides = sideCount(c);
    uint64_t off = c.m_offset;
    for (uint32_t k = 0; k < lod; ++k) off = addSat(off, mulSat(levelSize(c, k), sides));
    const uint64_t level = levelSize(c, lod);
    off = addSat(off, mulSat(level, side));
    if (addSat(off, level) > size) {
        why = "PVR level runs past the end of the data";
        return false;
    }
    offset = off;
    return true;
}

}  // namespace detail
}  // namespace bgfx
