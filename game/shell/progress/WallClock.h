// The wall clock the progress classes read: whole Unix seconds in 64 bits.
// It reads the system clock (Orvo::cTimer::getUnixTime) unless a source is
// set, which tests do to move the date. Main thread only.
#pragma once

#include <cstdint>

class cWallClock {
public:
    typedef int64_t (*Source)();

    // Unix seconds from the current source.
    static int64_t now();
    // Reads `source` from now on; null restores the system clock.
    static void setSource(Source source);
    // later - earlier, held at the ends of int64 instead of wrapping (saved
    // times are outside data).
    static int64_t difference(int64_t later, int64_t earlier);

private:
    static Source msSource;
};
