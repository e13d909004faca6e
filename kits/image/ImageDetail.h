// Inside the image-container module: byte readers, checked size arithmetic and the per-container
// header readers and level locators. Not for use outside kits/image.
#pragma once

#include "kits/image/Image.h"

#include <cstdint>

namespace bgfx {
namespace detail {

enum class ParseResult { NotMine, Broken, Ok };

struct FormatInfo {
    uint8_t bpp;          // bits per texel
    uint8_t blockWidth;   // texels per block across
    uint8_t blockHeight;  // texels per block down
    uint8_t blockSize;    // bytes per block
    uint8_t minBlocks;    // blocks per side at least (PVRTC: 2)
    bool pow2;            // sizes are rounded up to powers of two (PVRTC)
    bool hasAlpha;
    const char* name;
};

const FormatInfo& formatInfo(TextureFormat::Enum format);

inline uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[3]) | (uint32_t(p[2]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 24);
}
inline uint32_t read32(const uint8_t* p, bool swapped) { return swapped ? readBE32(p) : readLE32(p); }

// Saturating arithmetic: sizes from a file may be anything, a saturated result is simply too large.
inline uint64_t mulSat(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}
inline uint64_t addSat(uint64_t a, uint64_t b) { return (b > UINT64_MAX - a) ? UINT64_MAX : a + b; }

// Size of a dimension at mip level `lod`, at least 1.
inline uint32_t mipDim(uint32_t dim, uint32_t lod) {
    if (lod >= 32) return 1;
    uint32_t d = dim >> lod;
    return d ? d : 1;
}

// Bytes of one face of level `lod`.
uint64_t levelSize(const ImageContainer& c, uint32_t lod);

// Header readers: on NotMine the container is untouched; on Broken `c.m_error` says why; on Ok the
// header fields are filled (sizes not yet checked against the data).
ParseResult parseDds(ImageContainer& c, const uint8_t* p, uint32_t size);
ParseResult parseKtx(ImageContainer& c, const uint8_t* p, uint32_t size);
ParseResult parsePvr(ImageContainer& c, const uint8_t* p, uint32_t size);

// Finds the offset of one side and level; checks that it, and (for KTX) every level record before it,
// lies inside `size`. On failure `why` says what was wrong.
bool locateDds(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why);
bool locateKtx(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why);
bool locatePvr(const ImageContainer& c, const uint8_t* p, uint32_t size, uint32_t side, uint32_t lod, uint64_t& offset,
               const char*& why);

// Sides (layers times faces) of a container.
inline uint64_t sideCount(const ImageContainer& c) { return uint64_t(c.m_numLayers) * (c.m_cubeMap ? 6u : 1u); }

}  // namespace detail
}  // namespace bgfx
