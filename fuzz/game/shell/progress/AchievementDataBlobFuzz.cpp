// Arbitrary bytes as the "AchievementData" blob over a small list, then reported to, announced and written back.
#include "game/shell/progress/Achievements.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Loads this fixed list, applies the input as saved progress, then reports, updates and passes the
// blob through a write and a reload. The list includes a target of 0 and an empty id as edge
// cases. Each input gets a new cAchievements, so progress does not carry over.
const char* const kAchievements = R"(<Achievements>
  <Achievement name="Overtaker" type="2" targetValue="5"><GooglePlay id="ach_over"/></Achievement>
  <Achievement name="Near" type="11" targetValue="3" oneRound="1"><GooglePlay id="ach_near"/></Achievement>
  <Achievement name="Zero" type="4" targetValue="0"><GooglePlay id=""/></Achievement></Achievements>)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cAchievements achievements;
    achievements.initWithMemory(kAchievements, static_cast<unsigned>(std::strlen(kAchievements)), "achievements.xml");
    achievements.loadFromBlob(bytes, static_cast<unsigned>(length));
    // Type 2 is the one Overtaker has in the list, so this adds 1 towards its target of 5.
    achievements.updateAchievements(2, 1, eUpdateAchievementType::Increase);
    achievements.update(1.0f);
    const std::vector<unsigned char> blob = achievements.writeBlob();
    achievements.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
