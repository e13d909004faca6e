// Texture containers: reads DDS, KTX 1 and PVR3 files held in memory, hands out the bytes,
// size and format of every face and mip level, and fills solid RGBA8 images. It decodes no
// compressed blocks: the PVRTC and ETC1 decoders live in kits/pvrt, everything else goes to the GPU as is.
//
// imageParse checks every level of every face against the data before it says yes, so a caller
// may upload level by level without checking again; a level that runs past the data refuses the file.
#pragma once

#include <cstdint>

namespace bgfx {

struct TextureFormat {
    enum Enum {
        BC1,      // DXT1: 4x4 blocks of 8 bytes
        BC2,      // DXT3: 4x4 blocks of 16 bytes
        BC3,      // DXT5: 4x4 blocks of 16 bytes
        ETC1,     // 4x4 blocks of 8 bytes
        PTC12,    // PVRTC1 2 bpp RGB: 8x4 blocks of 8 bytes, at least 2x2 blocks
        PTC14,    // PVRTC1 4 bpp RGB: 4x4 blocks of 8 bytes, at least 2x2 blocks
        PTC12A,   // PVRTC1 2 bpp RGBA
        PTC14A,   // PVRTC1 4 bpp RGBA
        BGRA8,    // bytes B, G, R, A per texel
        RGBA8,    // bytes R, G, B, A per texel
        RGBA16F,  // four half floats per texel
        RGBA32F,  // four floats per texel
        Unknown,  // a format this module does not know: the file parses, but no level is handed out
        Count
    };
};

struct ContainerKind {
    enum Enum { None, DDS, KTX, PVR3 };
};

// What imageParse found. All sizes are those of mip level 0.
struct ImageContainer {
    ContainerKind::Enum m_kind;    // which container the data hold; None when imageParse said no
    TextureFormat::Enum m_format;  // Unknown when the container's format is not in the table above
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_depth;      // slices of a volume texture, >= 1
    uint32_t m_numLayers;  // array layers, >= 1 (each layer holds m_cubeMap ? 6 : 1 faces)
    uint8_t m_numMips;     // mip levels in the file, 1 to 32
    bool m_cubeMap;
    bool m_hasAlpha;
    bool m_swapped;       // KTX or PVR3 header written in the other byte order
    uint32_t m_size;      // bytes of the data the container was parsed from
    uint32_t m_offset;    // offset of the first byte of image data
    uint32_t m_dataEnd;   // offset just past the last level of the last face; 0 for Unknown formats
    const char* m_error;  // why a recognised container was refused (static text), or null
};

// One face (or array layer) of one mip level, as stored in the file.
struct ImageMip {
    TextureFormat::Enum m_format;
    uint32_t m_width;  // of this level, >= 1
    uint32_t m_height;
    uint32_t m_depth;      // slices of this level, >= 1; m_data holds all of them
    uint32_t m_size;       // bytes of this level (one face, all slices)
    uint32_t m_offset;     // offset of m_data from the start of the file
    uint32_t m_blockSize;  // bytes of one block (compressed formats) or one texel
    uint8_t m_blockWidth;  // texels per block across (1 for uncompressed formats)
    uint8_t m_blockHeight;
    uint8_t m_bpp;  // bits per texel
    bool m_hasAlpha;
    const uint8_t* m_data;
};

// Reads the header of a DDS, KTX 1 or PVR3 file and checks that every level of every face lies
// inside the data. Returns false without a message when the data are none of these (m_kind is then
// None and m_error null); returns false with m_kind set and m_error saying why when the file is one
// of them but broken (bad header, impossible sizes, a level that runs past the data).
bool imageParse(ImageContainer& container, const void* data, uint32_t size);

// The data of one face and mip level of a container that imageParse accepted. `side` is
// layer * (cube ? 6 : 1) + face, faces in the order +X, -X, +Y, -Y, +Z, -Z; `lod` is the mip level.
// `data` and `size` are those given to imageParse. False for a side or level out of range, an
// Unknown format, or data that do not hold the level.
bool imageGetRawData(const ImageContainer& container, uint16_t side, uint8_t lod, const void* data, uint32_t size,
                     ImageMip& mip);

// Fills width x height RGBA8 texels with the 32-bit value `solid`, little-endian: 0x80A0FFFF gives the
// bytes FF FF A0 80 in every texel.
void imageSolid(uint32_t width, uint32_t height, uint32_t solid, void* dst);

// Bytes of one level of `format` of the given size (PVRTC at least 2x2 blocks, sizes rounded up to
// powers of two), or 0 for Unknown. Saturates at UINT64_MAX.
uint64_t imageGetLevelSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth);

// "BC1", "PTC14A", ... for log lines.
const char* getName(TextureFormat::Enum format);

}  // namespace bgfx
