/*
 * Turns the bytes of one image into tightly packed RGBA8 pixels. Decode chooses the kind from the
 * leading bytes through Recognise, then hands DDS data to the bgfx container parser and other
 * kinds to stb_image. Both routes test the side limit before they allocate the output pixels. On
 * failure the caller gets false, a reason in `error` and an empty image, which is how later code
 * tells that a frame has no picture.
 */
#include "kits/pyro/PyroImage.h"

#include "kits/image/Image.h"
#include "kits/pyro/PyroDxt.h"

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace PyroParticles {
namespace PyroImage {

namespace {

// A TGA file has no signature at its start, so this tests whether the header fields agree with one
// another. A match means plausible, not certain.
bool LooksLikeTga(const uint8_t* d, size_t size) {
    if (size < 18) return false;
    const uint8_t mapType = d[1], type = d[2], bpp = d[16];
    // Both sides are little-endian 16-bit values: bytes 00 01 give 256.
    const unsigned width = d[12] | (d[13] << 8), height = d[14] | (d[15] << 8);
    if (mapType > 1 || width == 0 || height == 0) return false;
    const bool mapped = type == 1 || type == 9;
    if (!mapped && type != 2 && type != 3 && type != 10 && type != 11) return false;
    // A colour map must be present exactly when the image type uses one, so type 2 with map type 1
    // is refused.
    if (mapped != (mapType == 1)) return false;
    if (mapType == 1) {
        const uint8_t entry = d[7];
        if (entry != 15 && entry != 16 && entry != 24 && entry != 32) return false;
        // Mapped pixels are indices into the colour map, hence fewer depths pass than for direct
        // colour below.
        if (bpp != 8 && bpp != 16) return false;
        return true;
    }
    return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

// True means refuse. The sides come as long long so that the signed sizes of stb_image and the
// unsigned ones of bgfx both arrive unchanged. 4096 passes; 4097, 0 and negative values fail.
bool TooLarge(eKind::Enum kind, long long w, long long h, std::string& error) {
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) return false;
    error = std::string(KindName(kind)) + " image of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels (at most " + std::to_string(kMaxSide) + " a side)";
    return true;
}

// The first face and level of a DDS file: DXT1/3/5 blocks decoded, 8-bit RGBA or BGRA copied.
bool DecodeDds(const uint8_t* data, size_t size, sImage& image, std::string& error) {
    if (size > UINT32_MAX) {
        error = "DDS image too large";
        return false;
    }
    const uint32_t size32 = static_cast<uint32_t>(size);
    bgfx::ImageContainer c;
    if (!bgfx::imageParse(c, data, size32)) {
        error = std::string("DDS image unreadable: ") + (c.m_error ? c.m_error : "not a DDS file");
        return false;
    }
    bgfx::ImageMip mip;
    if (!bgfx::imageGetRawData(c, 0, 0, data, size32, mip)) {
        error = std::string("DDS image of format ") + bgfx::getName(c.m_format) + " is not supported";
        return false;
    }
    // Must come before the resize below: it caps the buffer at 4096 x 4096 x 4 bytes, 64 MiB,
    // whatever the header claims.
    if (TooLarge(eKind::DDS, mip.m_width, mip.m_height, error)) return false;
    image.width = mip.m_width;
    image.height = mip.m_height;
    image.rgba.resize(static_cast<size_t>(mip.m_width) * mip.m_height * 4);
    const size_t texels = static_cast<size_t>(mip.m_width) * mip.m_height;
    bool ok = true;
    switch (mip.m_format) {
        case bgfx::TextureFormat::BC1:
        case bgfx::TextureFormat::BC2:
        case bgfx::TextureFormat::BC3: {
            const PyroDxt::eFormat::Enum f = mip.m_format == bgfx::TextureFormat::BC1   ? PyroDxt::eFormat::DXT1
                                             : mip.m_format == bgfx::TextureFormat::BC2 ? PyroDxt::eFormat::DXT3
                                                                                        : PyroDxt::eFormat::DXT5;
            ok = PyroDxt::Decode(f, mip.m_data, mip.m_size, mip.m_width, mip.m_height, image.rgba.data());
            break;
        }
        case bgfx::TextureFormat::RGBA8:
        case bgfx::TextureFormat::BGRA8:
            // The loop reads four bytes for each texel, so the level has to hold them all. The
            // break on failure leaves the switch and reaches the common error exit.
            ok = mip.m_size >= texels * 4;
            if (!ok) break;
            for (size_t i = 0; i < texels * 4; i += 4) {
                // For BGRA the first and third bytes trade places: 10 20 30 FF is stored as 30 20
                // 10 FF.
                const bool bgra = mip.m_format == bgfx::TextureFormat::BGRA8;
                image.rgba[i] = mip.m_data[i + (bgra ? 2 : 0)];
                image.rgba[i + 1] = mip.m_data[i + 1];
                image.rgba[i + 2] = mip.m_data[i + (bgra ? 0 : 2)];
                image.rgba[i + 3] = mip.m_data[i + 3];
            }
            break;
        default:
            error = std::string("DDS image of format ") + bgfx::getName(mip.m_format) + " is not supported";
            image = sImage();
            return false;
    }
    if (!ok) {
        error = "DDS image data cut short";
        // Drops the size and buffer set above, so a failed decode does not look like a picture.
        image = sImage();
    }
    return ok;
}

// stb_image sizes its buffer for a PNG data chunk by the chunk's length field
// before it reads the chunk: check every length against the data first, so a
// small file cannot ask for a huge allocation.
bool PngChunksFit(const uint8_t* d, size_t size) {
    size_t at = 8;
    // A chunk takes at least 12 bytes: length, type and checksum around the payload.
    while (size - at >= 12) {
        const uint32_t length =
            (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
        // Subtracting on the right avoids a sum that could wrap. With 100 bytes and the first
        // chunk at 8, a length of 80 fits and 81 does not.
        if (length > size - at - 12) return false;
        const bool end = std::memcmp(d + at + 4, "IEND", 4) == 0;
        at += 12 + static_cast<size_t>(length);
        if (end) return true;
    }
    // Running out of data without an IEND chunk is no refusal here; stb_image gives the verdict.
    return true;
}

std::string Reason() {
    const char* r = stbi_failure_reason();
    return r ? r : "unknown error";
}

}  // namespace

// The fixed signatures go first because the TGA test is the loosest. A JPEG opening with FF D8 FF
// E1 is not recognised: it misses the JPEG test, and D8 is no valid TGA map type.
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
    if (kind == eKind::DDS) return DecodeDds(data, size, image, error);
    // stb_image takes the length as an int.
    if (size > static_cast<size_t>(INT_MAX)) {
        error = "image too large";
        return false;
    }
    if (kind == eKind::PNG && !PngChunksFit(data, size)) {
        error = "PNG image unreadable: a chunk runs past the data";
        return false;
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // Reads only the size, so an oversized image is turned away before its pixels are decoded.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        error = std::string(KindName(kind)) + " image unreadable: " + Reason();
        return false;
    }
    if (TooLarge(kind, w, h, error)) return false;
    // The final 4 forces four channels out whatever the source has, so the copy below can count on
    // w x h x 4 bytes; `channels` still reports the source's own number.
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
