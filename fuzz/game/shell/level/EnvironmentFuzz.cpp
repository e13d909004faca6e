// Arbitrary bytes as an environment preset (".env").
#include "game/shell/level/EnvironmentParams.h"

#include <host/log_capture.h>

#include <cstdint>

// Parses the input as a preset and, when that succeeds, asks for the fog density and runs the
// colour parser on the reflectionMap text.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sEnvironmentParams p;
    if (p.loadFromMemory(data, static_cast<unsigned>(size))) {
        (void)p.getFogDensity();
        (void)sEnvironmentParams::parseColor(p.reflectionMap.c_str());
    }
    return 0;
}
