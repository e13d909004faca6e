#include "kits/pyro/PyroImage.h"

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace PyroParticles {
namespace PyroImage {

namespace {

bool LooksLikeTga(const uint8_t* d, size_t size) {
    if (size < 18) return false;
    const uint8_t mapType = d[1], type = d[2], bpp = d[16];
    const unsigned width = d[12] | (d[13] << 8), height = d[14] | (d[15] << 8);
    if (mapType > 1 || width == 0 || height == 0) return false;
    const bool mapped = type == 1 || type == 9;
    if (!mapped && type != 2 && type != 3 && type != 10 && type != 11) return false;
    if (mapped != (mapType == 1)) return false;
    if (mapType == 1) {
        const uint8_t entry = d[7];
        if (entry != 15 && entry != 16 && entry != 24 && entry != 32) return false;
        if (bpp != 8 && bpp != 16) return false;
        return true;
    }
    return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::string Reason() {
    const char* r = stbi_failure_reason();
    return r ? r : "unknown error";
}

}  // namespace

eKind::Enum Recognise(const uint8_t* d, size_t size) {
    if (!d) return eKind::None;
    if (size >= 4 && std::memcmp(d, "DDS ", 4) == 0) return eKind::DDS;
    if (size >= 4 && d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0) return eKind::PNG;
    if (size >= 4 && std::memcmp(d, "8BPS", 4) == 0) return eKind::PSD;
    if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && d[3] == 0xE0) return eKind::JPEG;
    if (LooksLikeTga(d, size)) return eKind::TGA;
    return eKind::None;
}

const char* KindName(eKind::Enum kind) {
    switch (kind) {
        case eKind::DDS:
            return "DDS";
        case eKind::PNG:
            return "PNG";
        case eKind::PSD:
            return "PSD";
        case eKind::JPEG:
            return "JPEG";
        case eKind::TGA:
            return "TGA";
        case eKind::None:
            break;
    }
    return "no image";
}

bool Decode(const uint8_t* data, size_t size, sImage& image, std::string& error) {
    image = sImage();
    const eKind::Enum kind = Recognise(data, size);
    if (kind == eKind::None) {
        error = "not an image (DDS, PNG, PSD, JPEG or TGA)";
        return false;
    }
    if (kind == eKind::DDS) {
        error = "DDS images are not supported";
        return false;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        error = "image too large";
        return false;
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        error = std::string(KindName(kind)) + " image unreadable: " + Reason();
        return false;
    }
    if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > kMaxSide || static_cast<uint32_t>(h) > kMaxSide) {
        error = std::string(KindName(kind)) + " image of " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels (at most " + std::to_string(kMaxSide) + " a side)";
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) {
        error = std::string(KindName(kind)) + " image unreadable: " + Reason();
        return false;
    }
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

}  // namespace PyroImage
}  // namespace PyroParticles
