// The images embedded in effect files (shape frames, mesh bitmaps): recognised
// by their first bytes and decoded to RGBA8 for the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PyroParticles {
namespace PyroImage {

struct eKind {
    enum Enum { None, DDS, PNG, PSD, JPEG, TGA };
};

// "DDS ", 0x89 "PNG", "8BPS", FF D8 FF E0, else a TGA header check; None otherwise.
eKind::Enum Recognise(const uint8_t* data, size_t size);
const char* KindName(eKind::Enum kind);

// Frames larger than this on a side are refused (no particle texture needs more).
const uint32_t kMaxSide = 4096;

struct sImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, rows from the top
};

// Decodes an embedded image to RGBA8. False with a reason in `error`.
bool Decode(const uint8_t* data, size_t size, sImage& image, std::string& error);

}  // namespace PyroImage
}  // namespace PyroParticles
