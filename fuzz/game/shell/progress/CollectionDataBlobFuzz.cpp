// Arbitrary bytes as the "CollectionData" blob over two collections.
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"

#include <cstring>

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Sets up vehicles and collections from fixed XML, loads the input over them as saved state, then
// writes the blob out.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    // Ids 0 and 5 leave a gap, so a vehicle's id differs from its position in the list.
    static const char kVehicles[] = "<Vehicles><Vehicle id=\"0\" collection=\"0\"/><Vehicle id=\"5\" collection=\"1\"/></Vehicles>";
    // Here nr runs against id: collection 0 has nr 1 and collection 1 has nr 0.
    static const char kCollections[] = "<Collections><Collection id=\"0\" nr=\"1\"/><Collection id=\"1\" nr=\"0\"/></Collections>";
    cGameData vehicles;
    vehicles.readVehicles(kVehicles, static_cast<unsigned>(std::strlen(kVehicles)), "vehicles.xml");
    cCollections collections;
    collections.initWithMemory(kCollections, static_cast<unsigned>(std::strlen(kCollections)), "collections.xml");
    collections.loadFromBlob(bytes, size);
    (void)collections.writeBlob();
    return 0;
}
