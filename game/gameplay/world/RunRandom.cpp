#include "game/gameplay/world/RunRandom.h"

#include "platform/android/jni/AppDirector.h"

#include <cstdlib>
#include <vector>

namespace RunRandom {

namespace {

uint64_t gDrawCount = 0;

std::vector<tResetFunction>& resets() {
    static std::vector<tResetFunction> functions;
    return functions;
}

}  // namespace

long draw() {
    ++gDrawCount;
    return lrand48();
}

int drawMod(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(draw() % n);
}

float drawUnit() {
    // lrand48 gives 31 bits; a float keeps 24 of them, so drop the rest rather
    // than round up to 1.
    return static_cast<float>(draw() >> 7) * (1.0f / 16777216.0f);
}

float drawRange(float lo, float hi) { return lo + (hi - lo) * drawUnit(); }

uint64_t getDrawCount() { return gDrawCount; }
void resetDrawCount() { gDrawCount = 0; }

bool addStaticReset(tResetFunction reset) {
    if (!reset) return false;
    std::vector<tResetFunction>& list = resets();
    for (tResetFunction f : list) {
        if (f == reset) return true;
    }
    list.push_back(reset);
    return true;
}

void resetRunStatics() {
    for (tResetFunction f : resets()) f();
    // The platform layer's frame-time smoothing lives for the process too.
    AppDirector::resetDeltaTimeSmoothing();
    gDrawCount = 0;
}

}  // namespace RunRandom
