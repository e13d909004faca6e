/*
 * Gives the time from a replaceable source and subtracts times without wrapping.
 */
#include "game/shell/progress/WallClock.h"

#include "Core/diagnostics/Logger.h"

#include <cstdint>

cWallClock::Source cWallClock::msSource = nullptr;

int64_t cWallClock::now() { return msSource ? msSource() : static_cast<int64_t>(Orvo::cTimer::getUnixTime()); }

void cWallClock::setSource(Source source) { msSource = source; }

int64_t cWallClock::difference(int64_t later, int64_t earlier) {
    int64_t d;
    if (!__builtin_sub_overflow(later, earlier, &d)) return d;
    // Overflow needs operands of opposite sign, so the sign of earlier tells which end was passed.
    return earlier < 0 ? INT64_MAX : INT64_MIN;
}
