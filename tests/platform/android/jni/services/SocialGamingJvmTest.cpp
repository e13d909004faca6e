// The games service's Java side over the stand-ins in an in-process JVM: the
// natives are registered on the Java class and called back by it, the
// activity's creation from a Java thread of its own. One scenario per process.
#include "Core/GameEngine.h"
#include "kits/games/LocalGames.h"
#include "platform/android/jni/services/SocialGaming.h"
#include "platform/android/jni/services/TurnBasedMatch.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Jvm;

namespace {

const char* const kService = "com/google/android/gms/GPServiceNative";

class SocialGamingJvmTest : public testsupport::JvmTest {
protected:
    // Alternates between waiting for the backend and running the main-thread queue. One round is
    // not enough, because a handled answer can start the next request: the sign-in leads to
    // fetchSelf, then to fetchMatches. The zero time step keeps timed calls from advancing.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            games::local::waitIdle();
            engine.getFirstQueue().process(0.0f);
        }
    }
    Orvo::cGameEngine engine{0};
};

// Builds a Java file item and passes it to the service's static method as a finished download. A
// null name or null bytes become null constructor arguments. A failed assertion leaves this helper
// but not the calling test.
void fileDownloaded(const char* name, const std::vector<int8_t>* bytes, int w, int h) {
    JNIEnv* env = Jvm::env();
    jclass cls = Jvm::findClass("com/google/android/gms/GPFileItem");
    ASSERT_NE(cls, nullptr);
    // The constructor takes a String, a byte array and two ints, in that order.
    jmethodID make = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;[BII)V");
    jstring n = name ? Jvm::newString(name) : nullptr;
    jbyteArray data = nullptr;
    if (bytes) {
        data = env->NewByteArray(static_cast<jsize>(bytes->size()));
        env->SetByteArrayRegion(data, 0, static_cast<jsize>(bytes->size()), bytes->data());
    }
    jobject item = env->NewObject(cls, make, n, data, static_cast<jint>(w), static_cast<jint>(h));
    Jvm::callStaticVoid(kService, "fileDownloaded", "(Lcom/google/android/gms/GPFileItem;I)V", item,
                        static_cast<jint>(0));
    // These references were made outside a Java call, so no returning Java frame would release
    // them.
    env->DeleteLocalRef(item);
    if (data) env->DeleteLocalRef(data);
    if (n) env->DeleteLocalRef(n);
    env->DeleteLocalRef(cls);
}

}  // namespace

TEST_F(SocialGamingJvmTest, RegistersTheNativesAndForwardsTheLifeCycle) {
    standins::reset();
    games::local::sScript script;
    // One scripted answer is enough here: the silent sign-in succeeds and no second attempt
    // follows.
    script.signInResults = {games::eStatus::Valid};
    script.player = {true, "p-1", "Jo"};
    games::local::setScript(script);
    games::local::clearCalls();
    cSocialGaming social;
    ASSERT_TRUE(cSocialGaming::hasJavaSide());
    // The wrapper's constructor first asks for the Java instance and then has the natives
    // registered; both steps must show up in this order.
    EXPECT_EQ(standins::callsOf("GPServiceNative"), "GPServiceNative.getInstance\nGPServiceNative.setNativeInit");
    EXPECT_FALSE(cSocialGaming::isSignedIn());

    // Java raises the creation from its own thread, so the sign-in state can be read only after
    // settling.
    Jvm::callStaticVoid(kService, "createActivityOnUiThread", "(Z)V", static_cast<jboolean>(JNI_TRUE));
    settle();
    EXPECT_TRUE(cSocialGaming::isSignedIn());
    EXPECT_EQ(social.getLoggedInPlayerID(), "p-1");
    EXPECT_EQ(social.getLoggedInPlayerName(), "Jo");

    Jvm::callStaticVoid(kService, "selectPlayers", "(IIZ)V", static_cast<jint>(1), static_cast<jint>(1),
                        static_cast<jboolean>(JNI_TRUE));
    Jvm::callStaticVoid(kService, "openMatchInbox", "()V");
    Jvm::callStaticVoid(kService, "runLifeCycle", "()V");
    settle();
    // The full backend log is compared, so an extra, missing or reordered call fails. The player
    // and inbox screens come before onActivityStarted because they were requested before
    // runLifeCycle.
    const std::vector<std::string> expected = {
        "onLoad", "onActivityCreated", "build:1", "fetchSelf", "fetchMatches", "showPlayerSelectUI:1,1,true",
        "showMatchInboxUI", "onActivityStarted", "onActivityResumed", "onActivityResult:9001,-1",
        "onActivityResult:9002,0", "onActivityPaused", "onActivitySaveInstanceState", "onActivityStopped", "flush",
        "onActivityDestroyed"};
    EXPECT_EQ(games::local::calls(), expected);

    // The turn-based screens and a photo download go through the Java class.
    standins::clearCalls();
    sTurnBasedMatchParams params;
    params.minPlayers = 1;
    params.maxPlayers = 1;
    // The opposite direction to the calls above: C++ asks and the Java class has to receive the
    // request.
    social.showTurnBasedMatchUI(params, eSGGUIMode::PlayerSelect);
    social.showTurnBasedMatchUI(params, eSGGUIMode::MatchInbox);
    games::sMatch m;
    m.valid = true;
    m.id = "m1";
    // Four different URLs give four downloads, one for each kind of record posted below.
    for (const char* url : {"a", "b", "c", "d"}) {
        games::sParticipant p;
        p.playerId = std::string("p-") + url;
        p.avatarUrl = url;
        m.participants.push_back(p);
    }
    Orvo::shared_ptr<cTurnBasedMatch> match(new cTurnBasedMatch(m));
    ASSERT_TRUE(match->downloadPlayerNames(TurnBasedMatchDelegate(), nullptr));
    EXPECT_EQ(standins::callsOf("GPServiceNative"),
              "GPServiceNative.showPlayerSelectUI:1,1,true\nGPServiceNative.showTurnedBaseMatchUI\n"
              "GPServiceNative.downloadProfilePic:a\nGPServiceNative.downloadProfilePic:b\n"
              "GPServiceNative.downloadProfilePic:c\nGPServiceNative.downloadProfilePic:d");
    EXPECT_EQ(AvatarPhotos::pending(), 4);

    // Photo records: well-formed, short, zero-sized, overflowing, a duplicate,
    // without a name or item. Each checked record reaches the main thread.
    testsupport::LogCapture log;
    // A 2x2 photo at four bytes a pixel needs 16 bytes. The vector of three bytes falls short of
    // that.
    const std::vector<int8_t> four(2 * 2 * 4, 7);
    const std::vector<int8_t> short3(3, 7);
    fileDownloaded("a", &four, 2, 2);
    fileDownloaded("b", &short3, 2, 2);
    fileDownloaded("c", &four, 0, 2);
    // 65536 x 65536 pixels is 2^32, which wraps to 0 in 32 bits. A size check in 32-bit arithmetic
    // would accept 16 bytes for it.
    fileDownloaded("d", &four, 0x10000, 0x10000);
    fileDownloaded("a", &four, 2, 2);
    fileDownloaded(nullptr, nullptr, 2, 2);
    // The helper creates an item on each call, so the missing item is passed directly.
    Jvm::callStaticVoid(kService, "fileDownloaded", "(Lcom/google/android/gms/GPFileItem;I)V", nullptr,
                        static_cast<jint>(0));
    // The three are b, c and d. The second record for a is well formed, so it is not counted here.
    EXPECT_EQ(log.count("malformed: ignored"), 3u) << log.dump();
    EXPECT_EQ(log.count("without a file name: dropped"), 1u) << log.dump();
    EXPECT_EQ(log.count("without a file item"), 1u) << log.dump();
    // The list of photos changes on the main thread, so the duplicate shows up only after this.
    // The malformed records must also end their downloads, or the count would stay at 3.
    settle();
    EXPECT_EQ(AvatarPhotos::pending(), 0);
    EXPECT_EQ(log.count("Profile photo a: a duplicate download: dropped"), 1u) << log.dump();
    ASSERT_EQ(AvatarPhotos::entries().size(), 4u);
    const sPlayerPhoto* a = AvatarPhotos::entries()[0].photo.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pixels, std::vector<uint8_t>(16, 7));
    // A rejected record leaves its entry in the list, but without a photo.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(AvatarPhotos::entries()[i].photo.get(), nullptr);
    // The photo list is static and outlives the match and the wrapper, so it is emptied by hand.
    // The pointer a must not be used after this.
    AvatarPhotos::clear();
    cSocialGaming::endSession();
}

TEST_F(SocialGamingJvmTest, ANullInstanceLeavesTheServiceInert) {
    standins::reset();
    // This has to be scripted before the wrapper exists, because its constructor is what asks for
    // the instance.
    standins::setNullInstance("GPServiceNative", true);
    games::local::clearCalls();
    cSocialGaming social;
    EXPECT_FALSE(cSocialGaming::hasJavaSide());
    // After a null instance the constructor stops: setNativeInit is not called, so no natives are
    // registered.
    EXPECT_EQ(standins::callsOf("GPServiceNative"), "GPServiceNative.getInstance");
    // These calls have neither a Java side nor services behind them and must return without
    // reaching the backend.
    social.setHighScore("b", 1, eSGLeaderboardScoreFormat::Integer, false);
    social.showDashboard(eSGScreen::Leaderboards);
    EXPECT_FALSE(cSocialGaming::isSignedIn());
    EXPECT_TRUE(games::local::calls().empty());
}

// Run with the class path that lacks GPServiceNative.
TEST_F(SocialGamingJvmTest, WithoutTheClassTheServiceIsInert) {
    // Capturing starts before the wrapper is made, because the message is logged while it is
    // constructed.
    testsupport::LogCapture log;
    cSocialGaming social;
    EXPECT_FALSE(cSocialGaming::hasJavaSide());
    EXPECT_TRUE(log.contains("GPServiceNative class not found")) << log.dump();
    social.showDashboard(eSGScreen::Achievements);
    EXPECT_FALSE(cSocialGaming::isSignedIn());
    EXPECT_TRUE(games::local::calls().empty());
}
