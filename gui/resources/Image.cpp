#include "gui/resources/Image.h"

#include "Core/diagnostics/Logger.h"

#include <stb_image.h>

#include <cstdint>

namespace Orvo {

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
    if (!bytes || length <= 0 || !stbi_info_from_memory(bytes, length, &width, &height, &channels)) {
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
