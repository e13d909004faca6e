// Arbitrary bytes as the theme's levels list (the segment files it names are not there), then draws.
#include "game/shell/progress/GameData.h"

#include <stdlib.h>

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    cGameData data;
    if (data.readLevels(bytes, size, "levels.xml")) {
        srand48(1);
        (void)data.getRandomLevelSegment(500.0f);
    }
    return 0;
}
