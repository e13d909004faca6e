// Arbitrary bytes as a vehicle animation list (relaxed JSON): the entries read,
// then each played by name through its ends, without a model.
#include "game/gameplay/vehicles/Animations.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    std::vector<std::unique_ptr<cAnimation>> list;
    if (!cActorAnimation::readAnimations(bytes, static_cast<unsigned>(length), "fuzz.json", list)) return 0;
    int32_t stage = 0;
    for (const auto& a : list) {
        if (a->mStage != stage++) std::abort();  // stages count the accepted entries
        a->mPlaying = true;
        a->mRewindAtEnd = (stage & 1) != 0;
        for (int i = 0; i < 8; ++i) a->update(0.37f);
        if (a->mLoop && !a->mPlaying) std::abort();  // looping animations play on
    }
    return 0;
}
