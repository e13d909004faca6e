// The activity's creation arrives on a Java UI thread while the main thread
// is already asking the service; the service answers on its own thread.
// Run under TSan: the initialisation's flag and services object are
// published safely, and every answer reaches the main thread through its list.
#include "tests/platform/android/jni/services/GamesHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using gamestest::Harness;

TEST(SocialGamingThreadsTest, InitialisationFromTheUiThreadIsPublishedSafely) {
    games::local::sScript script;
    // The main thread's uploads may start one automatic sign-in of their own
    // between the services' creation and the silent sign-in's answer: it
    // succeeds too (a failing one would sign the player out again).
    script.signInResults = {games::eStatus::Valid, games::eStatus::Valid};
    script.player = {true, "p-7", "Ana"};
    Harness h(script);
    std::atomic<bool> created{false};
    std::thread ui([&] {
        h.createActivity();
        created = true;
    });
    // An assertion leaving the loop still joins the UI thread.
    struct sJoin {
        std::thread& t;
        ~sJoin() {
            if (t.joinable()) t.join();
        }
    } join{ui};
    // The main thread keeps working while the creation runs, however long the
    // UI thread takes (a loaded machine); once it has run, the sign-in
    // answers within a few frames.
    int frames = 0;
    int framesAfterCreation = 0;
    while (!(created.load() && cSocialGaming::isSignedIn() && h.social->getLastMatchListSize() >= 0)) {
        h.social->setHighScore("board", frames, eSGLeaderboardScoreFormat::Integer, false);
        h.engine.getFirstQueue().process(0.0f);
        if (created.load()) {
            games::local::waitIdle();
            ++framesAfterCreation;
            ASSERT_LT(framesAfterCreation, 1000) << "not signed in after the creation: signed in " << cSocialGaming::isSignedIn()
                                              << ", list " << h.social->getLastMatchListSize() << ", calls "
                                              << games::local::count("fetchSelf") << "," << games::local::count("fetchMatches") << "," << games::local::count("startAuth");
        } else {
            std::this_thread::yield();
        }
        ++frames;
    }
    ui.join();
    h.settle();
    EXPECT_EQ(h.social->getLoggedInPlayerID(), "p-7");
    EXPECT_EQ(h.social->getLoggedInPlayerName(), "Ana");
}
