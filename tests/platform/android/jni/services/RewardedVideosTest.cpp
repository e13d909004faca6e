// The application's rewarded-video scheduler over the advert wrappers and
// their Java stand-ins (in-process JVM), with a config store and a clock of
// the test's own.
#include "Core/files/Config.h"
#include "game/shell/app/Application.h"
#include "platform/android/jni/services/AdNetworks.h"
#include "support/Jvm.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The clock stands still during a test, so a timer stored as gNow minus some seconds has exactly
// that age when the application looks at it.
int64_t gNow = 1700000000;
int64_t testNow() { return gNow; }

// Reads the stored timer back as four bytes, lowest first: 1700000000 is 0x6553F100 and is kept as
// 00 F1 53 65. A missing blob or one shorter than four bytes gives -1, which no case here expects
// as a time.
int32_t timerOf(Orvo::cConfig& config) {
    void* data = nullptr;
    unsigned size = 0;
    if (!config.getBlob("rwdAdTimer", &data, &size) || size < 4) return -1;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more would
    // not fit a signed int.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Writes the byte order that timerOf reads, by shifts, so the host's own byte order does not
// matter. The time is cut to 32 bits, which gNow fits.
void setTimer(Orvo::cConfig& config, int64_t t) {
    const int32_t v = static_cast<int32_t>(t);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    config.setBlob("rwdAdTimer", b, 4);
}

class RewardedVideosTest : public testsupport::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        standins::reset();
        // A store left by an earlier run would bring its own counter and timer into the test.
        std::remove(kFile);
        cApplication::msNow = &testNow;
        config = new Orvo::cConfig(kFile, "test-digest-key-012345");
        app = new cApplication();
        chartboost = new cChartboost(nullptr, "0");
        unity = new cUnityAds("0");
        // Drops what the wrappers' constructors recorded, so the counts in a test body start at
        // zero.
        standins::clearCalls();
    }
    void TearDown() override {
        // Teardown runs against the order of creation: wrappers, application, store, and the JVM
        // last.
        delete unity;
        delete chartboost;
        delete app;
        delete config;
        std::remove(kFile);
        JvmTest::TearDown();
    }
    void bothHaveVideos(bool c, bool u) {
        standins::answerBoolean("ChartBoost.hasCachedRewardedVideoAd", c);
        standins::answerBoolean("UnityAds.hasCachedRewardedVideoAd", u);
    }
    static constexpr const char* kFile = "rewarded_videos_test.dat";
    Orvo::cConfig* config = nullptr;
    cApplication* app = nullptr;
    cChartboost* chartboost = nullptr;
    cUnityAds* unity = nullptr;
};

}  // namespace

// Nine hours hold two whole four-hour periods, so 2 becomes 4. Thirty hours hold seven, and 4 + 7
// = 11 is cut to 5. With three hours the timer must keep its old value, or frequent checks would
// push the refill away for ever.
TEST_F(RewardedVideosTest, TheAllowanceRefillsByOneEveryFourHours) {
    struct Case {
        int counter;
        int64_t sinceTimer;  // seconds; -1: no timer stored
        int expectedCounter;
        int64_t expectedTimerAgo;
    } cases[] = {
        {2, 9 * 3600, 4, 0},   // two periods passed: +2, the timer becomes now
        {5, 9 * 3600, 5, 0},   // full: stays, the timer still becomes now
        {4, 30 * 3600, 5, 0},  // clamped to 5
        {1, 3 * 3600, 1, 3 * 3600},  // less than a period: nothing changes
        {3, -1, 3, 0},               // no timer yet: now is stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        app->mRewardedVideoCounter = c.counter;
        // Removes the previous case's timer, so the case with -1 really starts without one.
        config->removeBlob("rwdAdTimer");
        if (c.sinceTimer >= 0) setTimer(*config, gNow - c.sinceTimer);
        // One network with a cached video has to be enough for the Either kind.
        bothHaveVideos(true, false);
        EXPECT_TRUE(app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false));
        EXPECT_EQ(app->mRewardedVideoCounter, c.expectedCounter);
        EXPECT_EQ(timerOf(*config), static_cast<int32_t>(gNow - c.expectedTimerAgo));
    }
}

TEST_F(RewardedVideosTest, AnEmptyAllowanceOffersOnlyFreeVideosAndFreeOnesSpendNothing) {
    // A timer of this very moment rules out a refill that would lift the counter from 0.
    setTimer(*config, gNow);
    app->mRewardedVideoCounter = 0;
    bothHaveVideos(true, true);
    EXPECT_FALSE(app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false));
    // The allowance is checked before the networks: with nothing left, Chartboost is not even
    // asked.
    EXPECT_EQ(standins::count("ChartBoost.hasCachedRewardedVideoAd"), 0);
    app->showRewardedVideoAd(eRewardedVideoAd::Either, false);
    // The two counts are added because Either may pick one network or the other.
    EXPECT_EQ(standins::count("ChartBoost.showRewardedVideoAd") + standins::count("UnityAds.showRewardedVideoAd"), 0);

    EXPECT_TRUE(app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, true));
    app->showRewardedVideoAd(eRewardedVideoAd::Either, true);
    EXPECT_EQ(standins::count("ChartBoost.showRewardedVideoAd") + standins::count("UnityAds.showRewardedVideoAd"), 1);
    EXPECT_EQ(app->mRewardedVideoCounter, 0);
}

TEST_F(RewardedVideosTest, EitherKindPicksTheNetworkByTheDrawsParityAndSpendsAtTheStart) {
    std::vector<long> seeds;
    // Looks for one seed whose first draw is even and one whose first draw is odd. The parity is
    // kept in the sign: an odd seed is stored negated.
    for (long seed = 1; seeds.size() < 2 && seed < 100; ++seed) {
        srand48(seed);
        const bool odd = (lrand48() & 1) != 0;
        if (seeds.empty() || (seeds[0] < 0) != odd) seeds.push_back(odd ? -seed : seed);  // one of each parity
    }
    ASSERT_EQ(seeds.size(), 2u);
    app->mRewardedVideoCounter = 3;
    for (long s : seeds) {
        const bool odd = s < 0;
        standins::reset();
        bothHaveVideos(true, true);
        // Seeding again makes the application's next lrand48 the draw examined above. Odd goes to
        // Unity Ads, even to Chartboost.
        srand48(odd ? -s : s);
        app->showRewardedVideoAd(eRewardedVideoAd::Either, false);
        EXPECT_EQ(standins::count("UnityAds.showRewardedVideoAd"), odd ? 1 : 0);
        EXPECT_EQ(standins::count("ChartBoost.showRewardedVideoAd:Default"), odd ? 0 : 1);
    }
    // Spent when the videos started, before any completion.
    EXPECT_EQ(app->mRewardedVideoCounter, 1);
    // The spent counter is also written to the store: 3 less two videos is 1, and -1 would mean
    // that no value was saved.
    EXPECT_EQ(config->getInt("rwdAdCounter", -1), 1);
}

TEST_F(RewardedVideosTest, CompletionsRaiseTheFinishedEvent) {
    struct Sink {
        std::vector<bool> got;
        void on(bool v) { got.push_back(v); }
    } sink;
    // The event keeps a plain pointer to the local sink, so it must not be raised once this body
    // has returned.
    app->mRewardedVideoFinished.addNonManagedHandler(fastdelegate::MakeDelegate(&sink, &Sink::on));
    // Chartboost reports a number, where 0 becomes false and 10 true; Unity Ads reports a bool
    // that passes through unchanged.
    app->onChartboostVideoAdFinished(0);
    app->onChartboostVideoAdFinished(10);
    app->onUnityAdsVideoAdFinished(false);
    app->onUnityAdsVideoAdFinished(true);
    EXPECT_EQ(sink.got, (std::vector<bool>{false, true, false, true}));
}
