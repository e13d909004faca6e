// Arbitrary bytes as the achievements file ("etc/achievements.xml"): read, reported to, saved and reloaded.
#include "game/shell/progress/Achievements.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Takes the list itself from the input, reports to each entry by its own type, then writes the
// blob and loads it back into the same object. A refused file ends the run early.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cAchievements achievements;
    if (!achievements.initWithMemory(bytes, static_cast<unsigned>(length), "achievements.xml")) return 0;
    for (const cAchievement* a : achievements.getAchievements()) {
        // The amount is the largest 32-bit signed value, and entries sharing a type cause it to be
        // reported repeatedly.
        achievements.updateAchievements(a->mType, 2147483647, eUpdateAchievementType::Increase);
    }
    achievements.update(1.0f);
    const std::vector<unsigned char> blob = achievements.writeBlob();
    achievements.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
