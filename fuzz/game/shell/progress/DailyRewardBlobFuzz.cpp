// Arbitrary bytes as the "DailyRewardData" blob on a fixed clock: read, counted down, written, read again.
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/WallClock.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

namespace {

int64_t fixedNow() { return 1781510400; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    cWallClock::setSource(&fixedNow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cDailyReward reward;
    reward.init();
    reward.loadFromBlob(bytes, static_cast<unsigned>(length));
    reward.checkInterv(1.0f);
    const std::vector<unsigned char> blob = reward.writeBlob();
    reward.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    cDailyReward::getInterval(reward.getGiftsTaken());
    return 0;
}
