// Arbitrary bytes as the collections file ("etc/collections.xml") over a few vehicles.
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"

#include <cstring>

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Reads a small valid vehicle table first, then parses the input as collections, and runs the
// three queries only when that parse reports success. Both objects are locals, built anew for each
// input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    // Vehicle 0 is alone in collection 0, while 1 and 2 share collection 1 and only 2 has a
    // special box offset.
    static const char kVehicles[] =
        "<Vehicles><Vehicle id=\"0\" collection=\"0\"/><Vehicle id=\"1\" collection=\"1\"/>"
        "<Vehicle id=\"2\" collection=\"1\"><CollectionBoxOffset special=\"1\"/></Vehicle></Vehicles>";
    cGameData vehicles;
    vehicles.readVehicles(kVehicles, static_cast<unsigned>(std::strlen(kVehicles)), "vehicles.xml");
    cCollections collections;
    if (collections.initWithMemory(bytes, size, "collections.xml")) {
        (void)collections.getUnlockedVehicleIDs();
        (void)collections.getNumberOfUnlockedRares();
        (void)collections.isAllCollectionComplete();
    }
    return 0;
}
