// Arbitrary bytes as the "ThemeUnlocks" blob over two themes.
#include "game/shell/progress/ThemeData.h"

#include <cstring>

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Lays the input over a fixed pair of themes and writes the result out. The theme list has to be
// read before the blob, and only theme 1 carries an initial lock, so both starting states are
// present.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    static const char kThemes[] = "<Themes><Theme id=\"0\"/><Theme id=\"1\" initialLock=\"1\"/></Themes>";
    cThemeData themes;
    themes.initWithMemory(kThemes, static_cast<unsigned>(std::strlen(kThemes)), "themes.xml");
    themes.loadFromBlob(bytes, size);
    (void)themes.writeBlob();
    return 0;
}
