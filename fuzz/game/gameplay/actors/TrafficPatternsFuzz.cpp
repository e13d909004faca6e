// Arbitrary bytes as "etc/patterns.json": the patterns read, every cell of
// every grid visited (and one past each side), patterns chosen.
#include "game/gameplay/actors/TrafficPatterns.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>

// Loads the input into a fresh cPatterns, checks each grid's size before reading it, then requests
// patterns by index. The load result is ignored, so the checks also cover whatever a refused file
// leaves.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cPatterns patterns;
    patterns.initWithMemory(bytes, static_cast<unsigned>(length), "patterns.json");
    double sum = 0;
    for (size_t i = 0; i < patterns.getCount(); ++i) {
        const cPattern* p = patterns.getAt(i);
        int32_t columns = 0, rows = 0;
        p->getSize(columns, rows);
        if (columns <= 0 || rows <= 0 || columns > cPattern::kMaxSide || rows > cPattern::kMaxSide) std::abort();
        // Both loops include -1 and the size itself, so a grid of 2 by 3 gets 4 by 5 reads.
        for (int32_t r = -1; r <= rows; ++r) {
            for (int32_t c = -1; c <= columns; ++c) sum += p->get(c, r);
        }
    }
    // Only index 3 passes true as the second argument.
    for (int32_t index : {-1, 0, 3, 1000}) {
        cPattern* p = patterns.getPattern(2000.0f, index == 3, index);
        if (p && index < 0 && p->mFaceLane) std::abort();
    }
    static volatile double sink;
    sink = sum;
    return 0;
}
