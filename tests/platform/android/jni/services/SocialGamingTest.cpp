// The games service's sign-in rules and uploads over scripted local backends
// (no VM: the natives are called as the Java side calls them).
#include "tests/platform/android/jni/services/GamesHarness.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using gamestest::Harness;
using games::eStatus;

namespace {

// Makes a script whose sign-in attempts are answered in the order given, with one fixed player. An
// empty list scripts no answer and serves the signed-out case.
games::local::sScript script(std::initializer_list<int32_t> signIns) {
    games::local::sScript s;
    s.signInResults.assign(signIns.begin(), signIns.end());
    s.player = {true, "p-42", "Kim"};
    return s;
}

using Strings = std::vector<std::string>;

// One scenario: the backend's script, whether the activity is created first, the actions, and then
// the calls and player expected once the answers have been handled.
struct Row {
    const char* what;
    games::local::sScript script;
    bool createActivity;
    std::function<void(Harness&)> act;
    Strings expectedCalls;  // the calls of the prefixes below, in order
    std::string playerId;
    std::string playerName;
};

// Calls outside these prefixes, such as onLoad or onActivityCreated, are filtered out, so a row
// lists just what it is about.
const std::initializer_list<const char*> kWatched = {"build",         "startAuthorizationUI",  "fetchSelf",
                                                     "fetchMatches",  "submitScore",           "unlockAchievement",
                                                     "incrementAchievement", "showAllLeaderboardsUI",
                                                     "showAchievementsUI"};

}  // namespace

TEST(SocialGamingTest, SignInRulesAndUploads) {
    const Row rows[] = {
        {"a failed silent sign-in gets one retry, then nothing", script({eStatus::ErrorNotAuthorized,
                                                                         eStatus::ErrorNotAuthorized}),
         true,
         [](Harness& h) {
             // Both scripted answers are failures. These uploads come while signed out and must
             // not open a further authorisation screen: the expected list holds a single
             // startAuthorizationUI.
             h.social->setHighScore("board", 10, eSGLeaderboardScoreFormat::Integer, false);
             h.social->unlockAchievement("ach", false);
             h.settle();
         },
         {"build:1", "startAuthorizationUI"}, "", ""},
        {"a success fetches the player, then one match list", script({eStatus::Valid}), true, [](Harness&) {},
         {"build:1", "fetchSelf", "fetchMatches"}, "p-42", "Kim"},
        {"signed in: scores of formats 0 and 1 go up, format 2 never", script({eStatus::Valid}), true,
         [](Harness& h) {
             h.social->setHighScore("b0", 100, eSGLeaderboardScoreFormat::Integer, false);
             h.social->setHighScore("b1", 200, eSGLeaderboardScoreFormat::Time, false);
             // The currency format has no submitScore in the expected list, although the player is
             // signed in.
             h.social->setHighScore("b2", 300, eSGLeaderboardScoreFormat::Currency, false);
             h.social->unlockAchievement("ach", false);
             h.social->updateAchievement("inc", eSGAchievementProgressMode::Increment, 3, false);
             // An increment of 0 sends nothing, and neither does the absolute mode below. Of the
             // three updates, just the increment of 3 reaches the backend.
             h.social->updateAchievement("inc", eSGAchievementProgressMode::Increment, 0, false);
             h.social->updateAchievement("abs", eSGAchievementProgressMode::Absolute, 3, false);
             h.social->showDashboard(eSGScreen::Leaderboards);
             h.social->showDashboard(eSGScreen::Achievements);
         },
         {"build:1", "fetchSelf", "fetchMatches", "submitScore:b0,100", "submitScore:b1,200", "unlockAchievement:ach",
          "incrementAchievement:inc,3", "showAllLeaderboardsUI", "showAchievementsUI"},
         "p-42", "Kim"},
        {"signed out by the player: id and name empty, uploads send nothing and open no screen",
         script({eStatus::Valid}), true,
         [](Harness& h) {
             // The sign-out has to be handled on the main thread before the uploads are tried,
             // otherwise they would still see a signed-in player.
             games::local::playerSignsOut();
             h.settle();
             h.social->setHighScore("b0", 100, eSGLeaderboardScoreFormat::Integer, false);
             h.social->setHighScore("b2", 300, eSGLeaderboardScoreFormat::Currency, false);
             h.social->unlockAchievement("ach", false);
             h.social->updateAchievement("inc", eSGAchievementProgressMode::Increment, 3, false);
             h.settle();
         },
         {"build:1", "fetchSelf", "fetchMatches"}, "", ""},
        {"a dashboard while signed out opens the authorisation screen and no dashboard", script({eStatus::Valid}),
         true,
         [](Harness& h) {
             games::local::playerSignsOut();
             h.settle();
             h.social->showDashboard(eSGScreen::Leaderboards);
             // Read before settling: the attempt is spent inside showDashboard itself, not when
             // the answer arrives.
             EXPECT_EQ(cSocialGaming::getAttemptsLeft(), 0);  // reset to 1, then spent
             h.settle();
         },
         {"build:1", "fetchSelf", "fetchMatches", "startAuthorizationUI"}, "", ""},
        {"nothing works before the activity's creation", script({eStatus::Valid}), false,
         [](Harness& h) {
             // Without the activity there are no services, so not even build is logged. The
             // dashboard still uses up the one attempt, although no authorisation screen can open.
             h.social->setHighScore("b0", 100, eSGLeaderboardScoreFormat::Integer, false);
             h.social->showDashboard(eSGScreen::Achievements);
             h.social->openSavedGamesUI();
             EXPECT_FALSE(cSocialGaming::isSignedIn());
             EXPECT_EQ(cSocialGaming::getAttemptsLeft(), 0);  // spent without services
         },
         {}, "", ""},
        {"no services built: every call acts as signed out", [] {
             // A function called on the spot, because the row needs a script with one field
             // changed in the middle of an initialiser.
             games::local::sScript s = script({eStatus::Valid});
             s.buildFails = true;
             return s;
         }(),
         true,
         [](Harness& h) {
             h.social->setHighScore("b0", 100, eSGLeaderboardScoreFormat::Integer, false);
             h.social->showDashboard(eSGScreen::Leaderboards);
         },
         {"build:1"}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new harness for each row keeps one row's script and sign-in state away from the next.
        Harness h(row.script);
        if (row.createActivity) {
            h.createActivity();
            h.settle();
        }
        row.act(h);
        // The actions may have started requests, so their answers are handled before the log and
        // the player are read.
        h.settle();
        EXPECT_EQ(Harness::callsOf(kWatched), row.expectedCalls);
        EXPECT_EQ(h.social->getLoggedInPlayerID(), row.playerId);
        EXPECT_EQ(h.social->getLoggedInPlayerName(), row.playerName);
    }
}

// The second creation is still passed on as onActivityCreated, but it must not load or build
// again. A second build would put another services object in place of the one already in use.
TEST(SocialGamingTest, OnlyTheFirstActivityCreationInitialises) {
    Harness h(script({eStatus::Valid}));
    h.createActivity();
    h.createActivity();
    h.settle();
    EXPECT_EQ(Harness::callsOf({"onLoad", "onActivityCreated", "build"}),
              (Strings{"onLoad", "onActivityCreated", "build:1", "onActivityCreated"}));
    EXPECT_TRUE(cSocialGaming::isSignedIn());
    // The script has no matches, so the list that follows the sign-in is empty.
    EXPECT_EQ(h.social->getLastMatchListSize(), 0);
}

// Saving takes two steps: the snapshot is opened, and the commit follows from a successful answer.
// The bytes have to be held in between, so both the success and the failure must give them back.
TEST(SocialGamingTest, SaveGameCommitsOnlyAfterAnOpenAndFreesItsCopy) {
    struct Case {
        int32_t openStatus;
        Strings expected;
    } cases[] = {
        {eStatus::Valid, {"openSnapshot:slot,1", "commitSnapshot:1,5,Description... "}},
        {eStatus::ErrorTimeout, {"openSnapshot:slot,1"}},  // the copy is freed with the failed answer
    };
    for (const Case& c : cases) {
        games::local::sScript s = script({eStatus::Valid});
        s.openSnapshotStatus = c.openStatus;
        Harness h(s);
        h.createActivity();
        h.settle();
        const char bytes[5] = {1, 2, 3, 4, 5};
        h.social->saveGame("slot", bytes, sizeof(bytes));
        // A save without a name is refused before anything is opened; the expected list has one
        // openSnapshot, from the call above.
        h.social->saveGame(nullptr, bytes, sizeof(bytes));
        h.settle();
        EXPECT_EQ(Harness::callsOf({"openSnapshot", "commitSnapshot"}), c.expected);
        // Zero held bytes after a commit and after a failed open alike: neither path may keep the
        // copy.
        EXPECT_EQ(games::local::heldSnapshotBytes(), 0u);
    }
    // Signed out: nothing is opened.
    Harness h(script({}));
    // The activity is created as usual, so it is the missing sign-in, not missing services, that
    // stops the save.
    h.createActivity();
    h.settle();
    const char bytes[3] = {1, 2, 3};
    h.social->saveGame("slot", bytes, sizeof(bytes));
    h.settle();
    EXPECT_TRUE(Harness::callsOf({"openSnapshot"}).empty());
}

TEST(SocialGamingTest, SavedGamesScreenAndTurnBasedScreens) {
    Harness h(script({eStatus::Valid}));
    h.createActivity();
    h.settle();
    h.social->openSavedGamesUI();
    // There is no VM, so the environment and class arguments are null; these natives must work
    // without touching them.
    SocialGamingNatives::nativeShowPlayerSelectUI(nullptr, nullptr, 1, 1, JNI_TRUE);
    // A minimum of 2 and a maximum of 4 reach the backend as 1 and 3, while the 1 and 1 above stay
    // as they are.
    SocialGamingNatives::nativeShowPlayerSelectUI(nullptr, nullptr, 2, 4, JNI_FALSE);
    SocialGamingNatives::nativeShowTurnedBaseMatchUI(nullptr, nullptr);
    h.settle();
    EXPECT_EQ(Harness::callsOf({"showSnapshotSelectUI", "showPlayerSelectUI", "showMatchInboxUI"}),
              (Strings{"showSnapshotSelectUI:create,delete,10,Select your saved game to load or create a new one!",
                       "showPlayerSelectUI:1,1,true", "showPlayerSelectUI:1,3,false", "showMatchInboxUI"}));
}

// Answers that arrive after the wrapper or the engine is gone are dropped.
TEST(SocialGamingTest, LateAnswersAreDropped) {
    testsupport::LogCapture log;
    {
        Harness h(script({eStatus::Valid}));
        h.createActivity();
        games::local::waitIdle();  // the answers wait in the main-thread list
        // Destroys the wrapper while its answers are still queued. Running the queue afterwards
        // delivers them to a wrapper that no longer exists.
        h.social.reset();
        h.engine.getFirstQueue().process(0.0f);
    }
    EXPECT_TRUE(log.contains("after the games service is gone: dropped")) << log.dump();
    // The harness has gone out of scope, and no services object may outlive it.
    EXPECT_EQ(games::local::liveServices(), 0);

    // The second half starts from an ended session. It sets up the script and wrapper by hand,
    // because a Harness would bring an engine along.
    cSocialGaming::endSession();
    games::local::setScript(script({eStatus::Valid}));
    cSocialGaming social;
    SocialGamingNatives::nativeOnActivityCreated(nullptr, nullptr, nullptr, nullptr);
    // The answer arrives on the backend's thread, finds no engine whose queue could take it, and
    // is dropped there.
    games::local::waitIdle();
    EXPECT_TRUE(log.contains("arrived without the engine: dropped")) << log.dump();
    // The dropped answers must not have filled in the player.
    EXPECT_EQ(social.getLoggedInPlayerID(), "");
    cSocialGaming::endSession();
}
