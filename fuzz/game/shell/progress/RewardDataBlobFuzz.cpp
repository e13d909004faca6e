// Arbitrary bytes as the "RewardData" blob, then claimed from, described, written back and read again.
#include "game/shell/progress/Rewards.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cRewards rewards;
    rewards.loadFromBlob(bytes, static_cast<unsigned>(length));
    if (cReward* r = rewards.claimReward(eRewardSource::Mission)) r->toString();
    if (cReward* r = rewards.claimReward()) r->toString();
    const std::vector<unsigned char> blob = rewards.writeBlob();
    cRewards again;
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
