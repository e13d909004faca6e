/*
 * Works out texture sizes and mip counts, lends out one shared scratch block and reads the clock.
 * The scratch block is the only state: a pointer from useScratchBuf must not be used after the
 * next call to it or to releaseScratchBuf.
 */
#include "renderer/RendererUtils.h"

#include "renderer/device/RenderDevice.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Heron3D {

int calcTextureSize(int format, int width, int height, int depth) {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    // In 64 bits: a size that does not fit the int result is no size at all (0), never a wrapped one.
    const int64_t w = width, h = height, d = depth;
    // A partial block at the edge still takes a whole block.
    const int64_t blocks = ((w + 3) / 4) * ((h + 3) / 4) * d;
    // For a 5 x 5 DXT1 level, blocks is 2 x 2 = 4, which gives 32 bytes.
    int64_t bytes = 0;
    switch (format) {
        case TextureFormats::RGBA8:
            bytes = w * h * d * 4;
            break;
        case TextureFormats::DXT1:
        case TextureFormats::ETC1:
            bytes = blocks * 8;
            break;
        case TextureFormats::DXT3:
        case TextureFormats::DXT5:
            bytes = blocks * 16;
            break;
        case TextureFormats::RGBA16F:
            bytes = w * h * d * 8;
            break;
        case TextureFormats::RGBA32F:
            bytes = w * h * d * 16;
            break;
        case TextureFormats::PVRTCI_2BPP:
        case TextureFormats::PVRTCI_A2BPP:
            // Small levels are raised to the 16 x 8 minimum, so a 4 x 4 level still takes 256
            // bits, or 32 bytes.
            bytes = (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
            break;
        case TextureFormats::PVRTCI_4BPP:
        case TextureFormats::PVRTCI_A4BPP:
            bytes = (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
            break;
        default:
            return 0;
    }
    // RGBA8 at 32768 x 16384 needs 2147483648 bytes, one more than an int holds, and gives 0.
    return bytes <= INT32_MAX ? int(bytes) : 0;
}

int calcMipCount(int width, int height) {
    int size = std::max(width, height);
    int count = 0;
    // A larger side of 5 goes to 2 and then 1, so the count is 2.
    while (size > 1) {
        size >>= 1;
        ++count;
    }
    return count;
}

namespace {
uint8_t* gScratchBlock = nullptr;
uint32_t gScratchBlockSize = 0;
}  // namespace

uint8_t* useScratchBuf(uint32_t size) {
    if (gScratchBlock == nullptr || gScratchBlockSize < size) {
        // Freed before the new allocation, so old contents are not carried over when the block
        // grows.
        std::free(gScratchBlock);
        // The 15 spare bytes leave room to move the start up to a multiple of 16.
        gScratchBlock = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 15));
        // Size 0 after a failure makes the next call allocate again.
        gScratchBlockSize = gScratchBlock != nullptr ? size : 0;
        if (gScratchBlock == nullptr) return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(gScratchBlock);
    // An address ending in 8 moves up by 8, an aligned one by 0. The unmoved address stays in
    // gScratchBlock, because free needs it.
    return gScratchBlock + ((16 - (address & 15)) & 15);
}

void releaseScratchBuf() {
    std::free(gScratchBlock);
    gScratchBlock = nullptr;
    gScratchBlockSize = 0;
}

// This is wall-clock time, so a change of the system clock shows up in differences between two
// readings.
double getTimeMS() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

}  // namespace Heron3D
