// The rewarded-video scheduler of cApplication: whether a video can be
// offered, from which network, and the allowance of five that refills by
// one every four hours (the counter is spent when a video starts).
#include "game/shell/app/Application.h"

#include "Core/files/Config.h"
#include "platform/android/jni/services/AdNetworks.h"

#include <cstdlib>
#include <ctime>

using namespace Orvo;

namespace {

const int32_t kRefillSeconds = 14400;
const char* const kLocation = "Default";

int64_t systemNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Writes the time as four bytes, lowest first, the order in which refill puts them together again.
// The save also carries a rwdAdCounter that refill has set just before.
void storeTimer(cConfig* config, int64_t now) {
    const int32_t t = static_cast<int32_t>(now);
    unsigned char bytes[4] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                              static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)};
    config->setBlob("rwdAdTimer", bytes, 4);
    config->save();
}

// Refills the allowance from the four-hour timer.
void refill(cConfig* config, int32_t& counter) {
    const int64_t now = cApplication::msNow();
    void* data = nullptr;
    unsigned size = 0;
    // Starting from now makes the elapsed time 0 when no timer is stored, so the first call only
    // starts the clock and grants nothing.
    int64_t timer = now;
    // Four bytes are read below, so a shorter entry counts as missing.
    const bool present = config->getBlob("rwdAdTimer", &data, &size) && data && size >= 4;
    if (present) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        timer = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    if (now - timer >= kRefillSeconds) {
        if (counter <= 4) {
            // Whole periods are added: with a counter of 1 and 30000 seconds gone, 30000 / 14400
            // is 2 and the counter becomes 3. The sum is 64-bit, so a very long gap is cut to 5
            // before it is narrowed.
            int64_t grown = counter + (now - timer) / kRefillSeconds;
            if (grown < 0) grown = 0;
            if (grown > 5) grown = 5;
            counter = static_cast<int32_t>(grown);
            config->setInt("rwdAdCounter", counter);
        }
        // Restarted at a full allowance too, so whole periods that pass at five do not pile up for
        // later.
        storeTimer(config, now);
    } else if (!present) {
        storeTimer(config, now);
    }
}

bool chartboostHasVideo() {
    cChartboost* c = cChartboost::getSingleton();
    return c && c->hasCachedRewardedVideoAd(kLocation);
}

bool unityHasVideo() {
    cUnityAds* u = cUnityAds::getSingleton();
    return u && u->hasCachedRewardedVideoAd();
}

}  // namespace

// The clock behind both the refill and the daily news check; as a pointer it can be replaced by
// another time source.
int64_t (*cApplication::msNow)() = &systemNow;

bool cApplication::isRewardedVideoAdAvailable(eRewardedVideoAd::Enum kind, bool free) {
    // Refilled before the counter is tested, so that a video earned since the last call is offered
    // at once. A free video skips the test but not the refill.
    if (cConfig* config = cConfig::getSingleton()) refill(config, mRewardedVideoCounter);
    if (mRewardedVideoCounter <= 0 && !free) return false;
    const bool c = chartboostHasVideo();
    const bool u = unityHasVideo();
    switch (kind) {
        case eRewardedVideoAd::Either: return c || u;
        case eRewardedVideoAd::Chartboost: return c;
        case eRewardedVideoAd::UnityAds: return u;
    }
    return false;
}

// Works with the counter as it stands; the refill happens in isRewardedVideoAdAvailable.
void cApplication::showRewardedVideoAd(eRewardedVideoAd::Enum kind, bool free) {
    if (mRewardedVideoCounter <= 0 && !free) return;
    const bool c = chartboostHasVideo();
    const bool u = unityHasVideo();
    if (!c && !u) return;
    bool useUnity;
    switch (kind) {
        case eRewardedVideoAd::Either:
            // A coin toss sets the preference: odd favours Unity Ads, even Chartboost. Either way
            // the other network steps in when the favoured one has no video, and the test above
            // has made sure that one of them has.
            if (lrand48() & 1) {
                useUnity = u;
            } else {
                useUnity = !c;
            }
            break;
        case eRewardedVideoAd::Chartboost: useUnity = false; break;
        case eRewardedVideoAd::UnityAds: useUnity = true; break;
        default: return;
    }
    if (useUnity) {
        if (cUnityAds* unity = cUnityAds::getSingleton()) unity->showRewardedVideoAd();
    } else if (cChartboost* chartboost = cChartboost::getSingleton()) {
        chartboost->showRewardedVideoAd(kLocation);
    }
    if (!free) {
        // Only a counter of at least 1 gets here, so it never drops below 0 through this line.
        --mRewardedVideoCounter;
        if (cConfig* config = cConfig::getSingleton()) {
            config->setInt("rwdAdCounter", mRewardedVideoCounter);
            config->save();
        }
    }
}

// Both networks report through the same event as a plain yes or no; here a reward above 0 is the
// yes.
void cApplication::onChartboostVideoAdFinished(int reward) { mRewardedVideoFinished.raiseNow(reward > 0); }

void cApplication::onUnityAdsVideoAdFinished(bool completed) { mRewardedVideoFinished.raiseNow(completed); }
