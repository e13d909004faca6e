/*
 * Recognises a texture container held in memory, checks that its levels fit the data, then hands
 * out pointers to single levels. imageParse tries the DDS, KTX and PVR3 header readers in turn and
 * asks locate for the last level of the last side; imageGetRawData later calls the same locate for
 * the side and level wanted. Sizes come from one table of block layouts, in saturating 64-bit
 * arithmetic, so huge header values end up too large instead of wrapping. Pixel data are not
 * copied: an ImageMip points into the caller's buffer, which must outlive it.
 */
#include "kits/image/Image.h"

#include "kits/image/ImageDetail.h"

#include <cstring>

namespace bgfx {
namespace detail {

namespace {

// bpp, block w, block h, block bytes, min blocks, pow2, alpha, name
const FormatInfo kFormats[TextureFormat::Count] = {
    {4, 4, 4, 8, 1, false, false, "BC1"},        // BC1
    {8, 4, 4, 16, 1, false, true, "BC2"},        // BC2
    {8, 4, 4, 16, 1, false, true, "BC3"},        // BC3
    {4, 4, 4, 8, 1, false, false, "ETC1"},       // ETC1
    {2, 8, 4, 8, 2, true, false, "PTC12"},       // PTC12
    {4, 4, 4, 8, 2, true, false, "PTC14"},       // PTC14
    {2, 8, 4, 8, 2, true, true, "PTC12A"},       // PTC12A
    {4, 4, 4, 8, 2, true, true, "PTC14A"},       // PTC14A
    {32, 1, 1, 4, 1, false, true, "BGRA8"},      // BGRA8
    {32, 1, 1, 4, 1, false, true, "RGBA8"},      // RGBA8
    {64, 1, 1, 8, 1, false, true, "RGBA16F"},    // RGBA16F
    {128, 1, 1, 16, 1, false, true, "RGBA32F"},  // RGBA32F
    {0, 1, 1, 0, 1, false, false, "Unknown"},    // Unknown
};

// Smallest power of two not below v: 5 gives 8, 8 stays 8, 0 gives 1. The caller passes widened
// 32-bit sizes, so p stops at 2^32 at the latest; for v above 2^63 the shift would reach 0 and the
// loop would not end.
uint64_t nextPow2(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

const FormatInfo& formatInfo(TextureFormat::Enum format) {
    // A value outside the enum gets the Unknown row, whose block size of 0 makes imageGetLevelSize
    // return 0.
    if (format < 0 || format >= TextureFormat::Count) return kFormats[TextureFormat::Unknown];
    return kFormats[format];
}

uint64_t levelSize(const ImageContainer& c, uint32_t lod) {
    return imageGetLevelSize(c.m_format, mipDim(c.m_width, lod), mipDim(c.m_height, lod), mipDim(c.m_depth, lod));
}

}  // namespace detail

using namespace detail;

uint64_t imageGetLevelSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth) {
    const FormatInfo& fi = formatInfo(format);
    if (fi.blockSize == 0) return 0;
    uint64_t w = width ? width : 1, h = height ? height : 1, d = depth ? depth : 1;
    // Rounding to powers of two comes before the division into blocks, and the minimum after it.
    // PTC14 at 5x3 becomes 8x4, thus 2x1 blocks, raised to 2x2: 32 bytes. BC1 at 5x5 skips both
    // steps and takes 2x2 blocks, also 32 bytes.
    if (fi.pow2) {
        w = nextPow2(w);
        h = nextPow2(h);
    }
    uint64_t bx = (w + fi.blockWidth - 1) / fi.blockWidth;
    uint64_t by = (h + fi.blockHeight - 1) / fi.blockHeight;
    if (bx < fi.minBlocks) bx = fi.minBlocks;
    if (by < fi.minBlocks) by = fi.minBlocks;
    return mulSat(mulSat(mulSat(bx, by), fi.blockSize), d);
}

const char* getName(TextureFormat::Enum format) { return formatInfo(format).name; }

namespace {

bool locate(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
            const char*& why) {
    switch (c.m_kind) {
        case ContainerKind::DDS:
            return locateDds(c, p, size, side, lod, offset, why);
        case ContainerKind::KTX:
            return locateKtx(c, p, size, side, lod, offset, why);
        case ContainerKind::PVR3:
            return locatePvr(c, p, size, side, lod, offset, why);
        default:
            why = "not a container";
            return false;
    }
}

}  // namespace

bool imageParse(ImageContainer& container, const void* data, uint32_t size) {
    std::memset(&container, 0, sizeof(container));
    container.m_kind = ContainerKind::None;
    // Zeroed memory would read as BC1, the first enumerator, so Unknown has to be set by hand.
    container.m_format = TextureFormat::Unknown;
    if (!data || size == 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);

    // The readers fill this local copy, so a refused file leaves no half-read sizes in the
    // caller's container.
    ImageContainer c;
    std::memset(&c, 0, sizeof(c));
    c.m_format = TextureFormat::Unknown;
    c.m_depth = 1;
    c.m_numLayers = 1;
    c.m_numMips = 1;
    c.m_size = size;

    // NotMine passes the data on to the next reader; Broken ends the search, because the
    // identifier already matched.
    ParseResult r = parseDds(c, p, size);
    if (r == ParseResult::NotMine) r = parseKtx(c, p, size);
    if (r == ParseResult::NotMine) r = parsePvr(c, p, size);
    if (r == ParseResult::NotMine) return false;

    if (r == ParseResult::Ok) {
        if (c.m_width == 0 || c.m_height == 0 || c.m_depth == 0) {
            c.m_error = "image has a size of 0";
            r = ParseResult::Broken;
        } else if (c.m_numMips == 0 || c.m_numLayers == 0) {
            c.m_error = "image has no levels";
            r = ParseResult::Broken;
        }
    }
    // An Unknown format has no block size to check levels with, so it is accepted here with
    // m_dataEnd still 0.
    if (r == ParseResult::Ok && c.m_format != TextureFormat::Unknown) {
        c.m_hasAlpha = c.m_hasAlpha || formatInfo(c.m_format).hasAlpha;
        // Every level of every face must lie inside the data. The last level of the last side
        // ends furthest; reaching it walks (KTX) or bounds (DDS, PVR3) every level before it.
        const uint64_t sides = sideCount(c);
        uint64_t off = 0;
        const char* why = nullptr;
        // locate takes a 32-bit side index. A cube array of 715827883 layers has 4294967298 sides,
        // which the cast below would cut down to a small number.
        if (sides > 0xFFFFFFFFull) {
            c.m_error = "too many layers";
            r = ParseResult::Broken;
        } else if (!locate(c, p, size, uint32_t(sides - 1), c.m_numMips - 1u, off, why)) {
            c.m_error = why;
            r = ParseResult::Broken;
        } else {
            // locate has just confirmed that this level ends within size, so the sum fits 32 bits.
            c.m_dataEnd = uint32_t(off + levelSize(c, c.m_numMips - 1u));
        }
    }
    if (r == ParseResult::Broken) {
        // Just the kind and the message go out; the format stays Unknown, so imageGetRawData
        // refuses this container.
        container.m_kind = c.m_kind;
        container.m_error = c.m_error ? c.m_error : "broken container";
        return false;
    }
    container = c;
    return true;
}

bool imageGetRawData(const ImageContainer& container, uint16_t side, uint8_t lod, const void* data, uint32_t size,
                     ImageMip& mip) {
    std::memset(&mip, 0, sizeof(mip));
    mip.m_format = TextureFormat::Unknown;
    if (!data || container.m_kind == ContainerKind::None || container.m_format == TextureFormat::Unknown) return false;
    if (lod >= container.m_numMips || side >= sideCount(container)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t off = 0;
    const char* why = nullptr;
    if (!locate(container, p, size, side, lod, off, why)) return false;
    const uint64_t bytes = levelSize(container, lod);
    // Testing off first keeps size - off from wrapping below zero.
    if (off > size || bytes > size - off) return false;

    const FormatInfo& fi = formatInfo(container.m_format);
    mip.m_format = container.m_format;
    mip.m_width = mipDim(container.m_width, lod);
    mip.m_height = mipDim(container.m_height, lod);
    mip.m_depth = mipDim(container.m_depth, lod);
    mip.m_size = uint32_t(bytes);
    mip.m_offset = uint32_t(off);
    mip.m_blockSize = fi.blockSize;
    mip.m_blockWidth = fi.blockWidth;
    mip.m_blockHeight = fi.blockHeight;
    mip.m_bpp = fi.bpp;
    mip.m_hasAlpha = container.m_hasAlpha;
    mip.m_data = p + off;
    return true;
}

void imageSolid(uint32_t width, uint32_t height, uint32_t solid, void* dst) {
    if (!dst) return;
    uint8_t texel[4] = {uint8_t(solid), uint8_t(solid >> 8), uint8_t(solid >> 16), uint8_t(solid >> 24)};
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits. dst must have room for four
    // bytes per texel.
    const uint64_t count = uint64_t(width) * height;
    for (uint64_t i = 0; i < count; ++i, out += 4) std::memcpy(out, texel, 4);
}

}  // namespace bgfx
