// Arbitrary bytes as "etc/roadblock_prefabs.json": the two lists read, every
// entry kept visited, and the bound on their length held.
#include "game/gameplay/actors/RoadBlock.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>

// Feeds the input to a fresh cRoadBlockPrefabs and aborts when a failed load leaves either list
// non-empty or when a list exceeds kMaxEntries. The log echo is switched off once at start-up, and
// nothing parsed is kept for the next input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cRoadBlockPrefabs file;
    const bool loaded = file.initWithMemory(bytes, static_cast<unsigned>(length), "roadblock_prefabs.json");
    if (!loaded && (!file.getBarriers().empty() || !file.getRoadBlocks().empty())) std::abort();
    double sum = 0;
    size_t names = 0;
    for (const auto* list : {&file.getBarriers(), &file.getRoadBlocks()}) {
        if (list->size() > cRoadBlockPrefabs::kMaxEntries) std::abort();
        for (const sRoadBlockPrefab& p : *list) {
            sum += p.offset.x + p.offset.y + p.offset.z + p.length;
            names += p.name.size();
        }
    }
    // The volatile store makes the sums observable, so the reads of the entries cannot be
    // optimised away.
    static volatile double sink;
    sink = sum + static_cast<double>(names);
    return 0;
}
