// DXT1/3/5 (BC1/2/3) block decoding for DDS shape frames: the device takes
// RGBA8 only, so compressed frames are expanded once when a file is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PyroParticles {
namespace PyroDxt {

struct eFormat {
    enum Enum { DXT1, DXT3, DXT5 };
};

// Bytes of a width x height image in 4x4 blocks of the format.
size_t EncodedSize(eFormat::Enum format, uint32_t width, uint32_t height);

// Decodes width x height texels (blocks in rows from the top, partial blocks
// at the right and bottom edges cropped) into width x height x 4 RGBA bytes.
// False when `size` is smaller than EncodedSize.
bool Decode(eFormat::Enum format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);

}  // namespace PyroDxt
}  // namespace PyroParticles
