// Arbitrary bytes as the themes file ("tracks/themes.xml"), then its unlocks blob written and read.
#include "game/shell/progress/ThemeData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    cThemeData themes;
    if (themes.initWithMemory(bytes, size, "themes.xml")) {
        const std::vector<unsigned char> blob = themes.writeBlob();
        themes.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    }
    return 0;
}
