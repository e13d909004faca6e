// Arbitrary bytes as the vehicles file ("vehicles/vehicles.xml").
#include "game/shell/progress/GameData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Parses the input as a vehicle table and, on success, looks up each listed vehicle again by its
// id.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    cGameData data;
    if (data.readVehicles(bytes, size, "vehicles.xml")) {
        // The lookup result is used directly, so every listed id must be found.
        for (const cVehicleData* v : data.getVehicles()) (void)data.getVehicleByID(v->mID)->getExtraAbility(0);
    }
    return 0;
}
