#include "gui/resources/Image.h"

#include "Core/diagnostics/Logger.h"

#include <stb_image.h>

#include <cstdint>
#include <cstring>

namespace Orvo {

namespace {

uint32_t bigEndian32(const stbi_uc* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// PNG or JPEG (the formats the game ships); a PNG's chunks must also lie
// inside the bytes, since the decoder sizes its buffers by what they claim.
bool isPngOrJpeg(const stbi_uc* bytes, unsigned size) {
    static const stbi_uc kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return true;
    if (size < 8 || std::memcmp(bytes, kPng, 8) != 0) return false;
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = bigEndian32(bytes + at);
        if (length > size - at - 12) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(length);
    }
    return at == size;
}

}  // namespace

eImageFilter::Enum cImage::mDefaultFilterMin = eImageFilter::Linear;
eImageFilter::Enum cImage::mDefaultFilterMag = eImageFilter::Linear;

bool cImage::checkTextureSize(uint64_t width, uint64_t height) const {
    const uint64_t limit = static_cast<uint64_t>(maxTextureSize());
    // The pixels' byte count must fit a 32-bit int, as GL and the copy take it.
    const bool tooBig = width > 0x7FFFFFFFull || height > 0x7FFFFFFFull || width * height > 0x7FFFFFFFull / 4;
    if (tooBig || (limit > 0 && (width > limit || height > limit))) {
        cLogger::logInternal(eLogSeverity::AssetError, "Unsupported texture size: %s", mName.c_str());
        return false;
    }
    return true;
}

bool cImage::load(void* data, unsigned size) {
    if (mLoaded) {
        cLogger::logInternal(eLogSeverity::CodeError, "Already loaded");
        return false;
    }
    const stbi_uc* bytes = static_cast<const stbi_uc*>(data);
    const int length = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    // The header first: a size the device cannot take is refused before any pixel is decoded.
    if (!bytes || length <= 0 || !isPngOrJpeg(bytes, static_cast<unsigned>(length)) ||
        !stbi_info_from_memory(bytes, length, &width, &height, &channels)) {
        cLogger::logInternal(eLogSeverity::AssetError, "Invalid or missing image file: %s", mName.c_str());
        return false;
    }
    if (!checkTextureSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return false;
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!pixels) {
        cLogger::logInternal(eLogSeverity::AssetError, "Invalid or missing image file: %s", mName.c_str());
        return false;
    }
    const bool ok = load(pixels, static_cast<unsigned>(width) * static_cast<unsigned>(height) * 4,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), eImageFormat::RGBA8);
    stbi_image_free(pixels);
    return ok;
}

}  // namespace Orvo
