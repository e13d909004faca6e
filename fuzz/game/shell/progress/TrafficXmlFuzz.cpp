// Arbitrary bytes as the traffic file ("models/traffic.xml"), then draws from what it gave.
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
    if (data.readTraffic(bytes, size, "traffic.xml")) {
        srand48(1);
        for (int i = 0; i < 30; ++i) (void)data.getRandomTrafficVehicle();
    }
    return 0;
}
