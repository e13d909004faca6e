#include "game/shell/progress/WallClock.h"

#include "Core/diagnostics/Logger.h"

cWallClock::Source cWallClock::msSource = nullptr;

int64_t cWallClock::now() { return msSource ? msSource() : static_cast<int64_t>(Orvo::cTimer::getUnixTime()); }

void cWallClock::setSource(Source source) { msSource = source; }
