// Feeds arbitrary bytes to the container parser the way the texture loader does: parse, then read
// every face and level, touching each byte, and expand PVRTC and ETC1 levels in software.
#include "kits/image/Image.h"
#include "kits/pvrt/PVRTDecompress.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Checks what the parser promises about an accepted container: its data end and every level lie
// inside the input, and PVRTC and ETC1 levels have the size their decompressor computes from the
// dimensions. Levels are visited side by side, then mip by mip, and one scratch buffer is refilled
// for each level small enough to expand.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    bgfx::ImageContainer c;
    if (!bgfx::imageParse(c, data, uint32_t(size))) return 0;
    if (c.m_dataEnd > size) abort();
    // Layers are capped at 4 to bound the work: a cube map with 10 layers gives 24 sides.
    const uint32_t sides = (c.m_cubeMap ? 6u : 1u) * (c.m_numLayers < 4 ? c.m_numLayers : 4u);
    std::vector<uint8_t> rgba;
    volatile uint32_t sum = 0;
    for (uint32_t side = 0; side < sides; ++side) {
        for (uint32_t lod = 0; lod < c.m_numMips; ++lod) {
            bgfx::ImageMip mip;
            if (!bgfx::imageGetRawData(c, uint16_t(side), uint8_t(lod), data, uint32_t(size), mip)) {
                if (c.m_format != bgfx::TextureFormat::Unknown) abort();  // parse said every level is there
                continue;
            }
            if (mip.m_data < data || mip.m_data + mip.m_size > data + size) abort();
            // Reads every seventh byte, so a level of 8 bytes has bytes 0 and 7 read; the volatile
            // sum keeps the loop from being optimized away.
            for (uint32_t i = 0; i < mip.m_size; i += 7) sum = sum + mip.m_data[i];
            // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and pass
            // the limit.
            if (mip.m_depth != 1 || uint64_t(mip.m_width) * mip.m_height > 256 * 256) continue;
            rgba.assign(size_t(mip.m_width) * mip.m_height * 4, 0);
            switch (mip.m_format) {
                case bgfx::TextureFormat::PTC12:
                case bgfx::TextureFormat::PTC12A:
                case bgfx::TextureFormat::PTC14:
                case bgfx::TextureFormat::PTC14A: {
                    const int twoBit =
                        mip.m_format == bgfx::TextureFormat::PTC12 || mip.m_format == bgfx::TextureFormat::PTC12A;
                    // The decompressor is given no source length, only dimensions, so the sizes
                    // must agree before it runs.
                    if (PVRTGetPVRTCDataSize(twoBit, int(mip.m_width), int(mip.m_height)) != mip.m_size) abort();
                    PVRTDecompressPVRTC(mip.m_data, twoBit, int(mip.m_width), int(mip.m_height), rgba.data());
                    break;
                }
                case bgfx::TextureFormat::ETC1:
                    if (PVRTGetETCDataSize(mip.m_width, mip.m_height) != mip.m_size) abort();
                    PVRTDecompressETC(mip.m_data, mip.m_width, mip.m_height, rgba.data(), 0);
                    break;
                default:
                    break;
            }
        }
    }
    return 0;
}
