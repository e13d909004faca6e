#include "renderer/RendererUtils.h"

#include "renderer/device/RenderDevice.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>

namespace Heron3D {

int calcTextureSize(int format, int width, int height, int depth) {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    // A partial block at the edge still takes a whole block.
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4) * depth;
    switch (format) {
        case TextureFormats::RGBA8:
            return width * height * depth * 4;
        case TextureFormats::DXT1:
        case TextureFormats::ETC1:
            return blocks * 8;
        case TextureFormats::DXT3:
        case TextureFormats::DXT5:
            return blocks * 16;
        case TextureFormats::RGBA16F:
            return width * height * depth * 8;
        case TextureFormats::RGBA32F:
            return width * height * depth * 16;
        case TextureFormats::PVRTCI_2BPP:
        case TextureFormats::PVRTCI_A2BPP:
            return (std::max(width, 16) * std::max(height, 8) * 2 + 7) / 8;
        case TextureFormats::PVRTCI_4BPP:
        case TextureFormats::PVRTCI_A4BPP:
            return (std::max(width, 8) * std::max(height, 8) * 4 + 7) / 8;
        default:
            return 0;
    }
}

int calcMipCount(int width, int height) {
    int size = std::max(width, height);
    int count = 0;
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
        std::free(gScratchBlock);
        gScratchBlock = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 15));
        gScratchBlockSize = gScratchBlock != nullptr ? size : 0;
        if (gScratchBlock == nullptr) return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(gScratchBlock);
    return gScratchBlock + ((16 - (address & 15)) & 15);
}

void releaseScratchBuf() {
    std::free(gScratchBlock);
    gScratchBlock = nullptr;
    gScratchBlockSize = 0;
}

double getTimeMS() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

}  // namespace Heron3D
