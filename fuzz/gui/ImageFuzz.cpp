// Arbitrary bytes as an image file: the size is read first and checked against
// the device's limit (1,024 here) and overflow before anything is decoded; a
// decoded image keeps exactly its pixels.
#include "GuiFuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    guifuzz::CpuImage image("fuzz.png");
    image.setBuffered(true);
    std::vector<uint8_t> bytes(data, data + size);
    const bool ok = image.load(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
    if (ok != image.isLoaded()) abort();
    if (ok) {
        if (image.getTextureWidth() <= 0 || image.getTextureWidth() > 1024 || image.getTextureHeight() > 1024) abort();
        const volatile uint8_t* px = image.getBuffer();
        const size_t last = static_cast<size_t>(image.getTextureWidth()) * image.getTextureHeight() * 4 - 1;
        (void)px[last];
    }
    return 0;
}
