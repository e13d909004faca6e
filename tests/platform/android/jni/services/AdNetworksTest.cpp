// The advert wrappers over the Java stand-ins in an in-process JVM. Run once
// with every class, and once per class-path variant without one of the three
// support classes (ORVO_MISSING_CLASS names it).
#include "Core/GameEngine.h"
#include "platform/android/jni/services/AdNetworks.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testsupport::Jvm;

namespace {

// A Java completion is queued on the engine's first queue and reaches the wrapper's event handlers
// when nextFrame() processes that queue. Tests can therefore check the state before and after the
// frame separately.
class AdNetworksTest : public testsupport::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        standins::reset();
    }
    // Runs the main-thread list as the next frame's first queue does.
    void nextFrame() { engine.getFirstQueue().process(0.0f); }

    // Records rewards in the order they are raised. The delegate made from it holds a plain
    // pointer, so the object must still exist whenever a frame can raise the event.
    struct Rewards {
        std::vector<int> values;
        void onReward(int v) { values.push_back(v); }
    };
    struct Finishes {
        std::vector<bool> values;
        void onFinish(bool v) { values.push_back(v); }
    };

    // GoogleTest builds a new fixture for each test, so completions queued in one test cannot run
    // in another. As a member, the engine also outlives wrappers created inside a test body.
    Orvo::cGameEngine engine{0};
};

// Plays the Java side finishing a video. A null location is passed as a Java null, not as an empty
// string, and ownThread picks the method that reports from a new Java thread.
void finishChartboost(const char* location, int reward, bool ownThread) {
    jstring loc = location ? Jvm::newString(location) : nullptr;
    Jvm::callStaticVoid("com/utils/ChartBoost", ownThread ? "finishVideoOnThread" : "finishVideo",
                        "(Ljava/lang/String;I)V", loc, static_cast<jint>(reward));
    // The local reference exists just when a location was given; it is released here instead of
    // piling up until control returns to Java.
    if (loc) Jvm::env()->DeleteLocalRef(loc);
}

void finishUnity(bool completed, bool ownThread) {
    Jvm::callStaticVoid("com/utils/UnityAds", ownThread ? "finishVideoOnThread" : "finishVideo", "(Z)V",
                        static_cast<jboolean>(completed ? JNI_TRUE : JNI_FALSE));
}

}  // namespace

// Completions within one frame each keep their value (one shared slot lost
// the first), whichever thread they arrive on, and run at the next frame only.
TEST_F(AdNetworksTest, EveryCompletionRaisesItsOwnValueAtTheNextFrame) {
    cChartboost chartboost(nullptr, "0");
    cUnityAds unity("0");
    Rewards rewards;
    Finishes finishes;
    // Handlers are attached before the first completion, and the delegates refer to the local
    // collectors without owning them.
    chartboost.getRewardEvent().addNonManagedHandler(fastdelegate::MakeDelegate(&rewards, &Rewards::onReward));
    unity.getFinishEvent().addNonManagedHandler(fastdelegate::MakeDelegate(&finishes, &Finishes::onFinish));

    finishChartboost("Default", 10, false);
    // A reward of 0 still counts as a completion and appears in the expected list. The order 10,
    // 0, 25 holds only if the thread's completion is queued before this call returns.
    finishChartboost(nullptr, 0, true);  // a null location, from a Java thread of its own
    finishChartboost("Default", 25, false);
    finishUnity(true, false);
    finishUnity(false, true);
    // Nothing may be raised while Java is still calling, on either thread; the handlers run from
    // nextFrame().
    EXPECT_TRUE(rewards.values.empty());
    EXPECT_TRUE(finishes.values.empty());

    nextFrame();
    EXPECT_EQ(rewards.values, (std::vector<int>{10, 0, 25}));
    EXPECT_EQ(finishes.values, (std::vector<bool>{true, false}));
    // A second frame finds the list drained: the size stays 3, so no completion is raised twice.
    nextFrame();
    EXPECT_EQ(rewards.values.size(), 3u);
}

TEST_F(AdNetworksTest, JavaCallsCarryTheirArguments) {
    cChartboost chartboost(nullptr, "0");
    cUnityAds unity("0");
    cAdmob admob(eAdOrientation::Landscape);
    ASSERT_TRUE(chartboost.hasJavaSide());
    // Creating the wrappers already records their getInstance calls, which must not mix with the
    // calls checked below.
    standins::clearCalls();

    struct Case {
        bool javaAnswer;
        const char* expected;
    } cases[] = {
        {true, "ChartBoost.hasCachedRewardedVideoAd:Default"},
        // Asking is also requesting.
        {false, "ChartBoost.hasCachedRewardedVideoAd:Default\nChartBoost.cacheRewardedVideoAd:Default"},
    };
    for (const Case& c : cases) {
        // Clears the recorded calls and scripted answers of the previous row. The wrapper keeps
        // the Java instance it got at construction, so no new getInstance shows up in the expected
        // text.
        standins::reset();
        standins::answerBoolean("ChartBoost.hasCachedRewardedVideoAd", c.javaAnswer);
        // With true, one call is recorded. With false, the wrapper returns false but also asks
        // Java to cache a video for the same location, so a later query may succeed.
        EXPECT_EQ(chartboost.hasCachedRewardedVideoAd("Default"), c.javaAnswer);
        EXPECT_EQ(standins::callsOf("ChartBoost"), c.expected);
    }

    standins::reset();
    chartboost.cacheMoreApps("Default");
    chartboost.showMoreApps("Default");  // the location is not passed on
    chartboost.cacheInterstitial("Default");
    standins::answerBoolean("ChartBoost.showInterstitial", true);
    EXPECT_TRUE(chartboost.showInterstitial("Default"));
    chartboost.setDisplayEnabled(false);
    // Answered from the C++ side: the expected list below has the setter's call and none for this
    // query.
    EXPECT_FALSE(chartboost.isDisplayEnabled());
    chartboost.showRewardedVideoAd("Default");
    EXPECT_EQ(standins::callsOf("ChartBoost"),
              "ChartBoost.cacheMoreApps\nChartBoost.showMoreApps\nChartBoost.cacheInterstitial:Default\n"
              "ChartBoost.showInterstitial:Default\nChartBoost.setDisplayInterstitial:false\n"
              "ChartBoost.showRewardedVideoAd:Default");

    standins::answerBoolean("UnityAds.hasCachedRewardedVideoAd", true);
    EXPECT_TRUE(unity.hasCachedRewardedVideoAd());
    unity.showRewardedVideoAd();
    EXPECT_EQ(standins::callsOf("UnityAds"), "UnityAds.hasCachedRewardedVideoAd\nUnityAds.showRewardedVideoAd");

    // No answer is scripted, so this gives false although the call does reach Java, as the
    // recorded list shows.
    EXPECT_FALSE(admob.showInterstitial());
    admob.cacheInterstitial();
    admob.setVisible(true);
    // The two key setters, and the getters after them, stay in C++: just the show, cache and
    // visibility calls appear in the Admob list.
    admob.setBannerKey("banner");
    admob.setInterstitialKey("0");
    EXPECT_TRUE(admob.isVisible());
    EXPECT_EQ(admob.getOrientation(), eAdOrientation::Landscape);
    EXPECT_EQ(admob.getInterstitialKey(), "0");
    EXPECT_EQ(standins::callsOf("Admob"), "Admob.ShowInterstitial\nAdmob.CacheInterstitial\nAdmob.SetVisible:true");
}

TEST_F(AdNetworksTest, ANullInstanceLeavesTheWrappersInert) {
    // Has to come before the constructors, because the wrappers ask for their Java instance there
    // and do not ask again later.
    for (const char* cls : {"ChartBoost", "UnityAds", "Admob"}) standins::setNullInstance(cls, true);
    cChartboost chartboost(nullptr, "0");
    cUnityAds unity("0");
    cAdmob admob(eAdOrientation::Landscape);
    standins::answerBoolean("ChartBoost.hasCachedRewardedVideoAd", true);
    standins::answerBoolean("UnityAds.hasCachedRewardedVideoAd", true);
    EXPECT_FALSE(chartboost.hasJavaSide());
    EXPECT_FALSE(chartboost.hasCachedRewardedVideoAd("Default"));
    EXPECT_FALSE(chartboost.showInterstitial("Default"));
    chartboost.showMoreApps("Default");
    EXPECT_FALSE(unity.hasCachedRewardedVideoAd());
    unity.showRewardedVideoAd();
    EXPECT_FALSE(admob.showInterstitial());
    admob.setVisible(true);
    // The single getInstance shows two things: no later method reached Java, and the failed lookup
    // was not repeated on each call.
    EXPECT_EQ(standins::callsOf("ChartBoost"), "ChartBoost.getInstance");
    EXPECT_EQ(standins::callsOf("UnityAds"), "UnityAds.getInstance");
    EXPECT_EQ(standins::callsOf("Admob"), "Admob.getInstance");
}

// A completion queued while the wrapper lives but run after it is gone, and
// one arriving without the engine, are logged and dropped.
TEST_F(AdNetworksTest, LateCompletionsAreDropped) {
    testsupport::LogCapture log;
    {
        cChartboost chartboost(nullptr, "0");
        cUnityAds unity("0");
        // Queued while both wrappers exist. The block then destroys them before the frame runs, so
        // the queued work must find out at that point that its wrapper is gone.
        finishChartboost("Default", 10, false);
        finishUnity(true, false);
    }
    nextFrame();
    EXPECT_TRUE(log.contains("Chartboost reward after the wrapper is gone")) << log.dump();
    EXPECT_TRUE(log.contains("Unity Ads result after the wrapper is gone")) << log.dump();
}

TEST(AdNetworksNoEngineTest, ACompletionWithNoEngineIsDropped) {
    // Without the fixture, nothing has started the JVM yet in a process that runs just this test.
    // The fixture cannot be used because it holds an engine.
    Jvm::vm();
    testsupport::LogCapture log;
    cChartboost chartboost(nullptr, "0");
    finishChartboost("Default", 10, false);
    // Logged during the Java call itself; with no engine there is no queue to wait for, so no
    // frame is run.
    EXPECT_TRUE(log.contains("Chartboost reward arrived without the engine")) << log.dump();
}

// Run with the class path that lacks ORVO_MISSING_CLASS.
TEST_F(AdNetworksTest, WithoutTheClassTheWrapperIsInert) {
    const char* missing = std::getenv("ORVO_MISSING_CLASS");
    // An assertion that stops the test, because building a std::string from null below would be
    // undefined.
    ASSERT_NE(missing, nullptr);
    // Must precede the wrappers, whose constructors look up the classes and log a failure.
    testsupport::LogCapture log;
    cChartboost chartboost(nullptr, "0");
    cUnityAds unity("0");
    cAdmob admob(eAdOrientation::Landscape);
    const std::string m = missing;
    // Just the wrapper whose class is missing may lose its Java side; the other two must still
    // find theirs in the same process.
    EXPECT_EQ(chartboost.hasJavaSide(), m != "ChartBoost");
    EXPECT_EQ(unity.hasJavaSide(), m != "UnityAds");
    EXPECT_EQ(admob.hasJavaSide(), m != "Admob");
    // Has force only in the ChartBoost variant; in the others the second operand is false and the
    // expectation holds whatever the wrapper answers.
    EXPECT_FALSE(chartboost.hasCachedRewardedVideoAd("Default") && m == "ChartBoost");
    EXPECT_FALSE(unity.hasCachedRewardedVideoAd());
    EXPECT_FALSE(admob.showInterstitial());
    // Any name other than the first two selects the Admob message; for UnityAds the line is
    // "UnityAds class not found".
    const std::string line = (m == "ChartBoost" ? "ChartBoost" : m == "UnityAds" ? "UnityAds" : "Admob") +
                             std::string(" class not found");
    EXPECT_TRUE(log.contains(line)) << log.dump();
}
