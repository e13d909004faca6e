// The end of a run after the crash: the missions dialog of a completed
// mission, the new best's banner and fireworks, the results' prize-box,
// share, free-coins and missions buttons with their message boxes (also once
// every car is unlocked), and the restart with its one-time control hint;
// buttons pressed by touches.
#include "support/RunFixture.h"
#include "support/scriptedrun/RunTouches.h"

#include "game/gameplay/hud/HudFixture.h"
#include "support/CountingState.h"

#include "Core/GameEngine.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Button.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scriptedrun;

namespace {

// Plays runs up to the crash and checks what the player then sees and can press. ResultsRun builds
// the run around a cVideoWorld, and toResults() takes it to the visible results layer, whose
// widgets are then touched by tag. The checks read the world, the user data, the message boxes and
// the run's state and sound logs. Time is counted in frames, 60 to the second, so the frame counts
// follow from delays in seconds. The menu and the shop are counting states: their entered counter
// shows where a button led once the run was left.
typedef cGameWorldVrenn W;

using testsupport::cCountingState;

// Missions of the given types (easy, medium, hard), the easy one with the given target.
std::string missions(int easyType, int easyTarget, int mediumType = 5, int hardType = 6) {
    // The easy target goes last in missionsXml, after the three types, so missions(t, 1) becomes
    // missionsXml(t, 5, 6, 1).
    return hudtest::missionsXml(easyType, mediumType, hardType, easyTarget);
}

// A label with that text anywhere under the widget.
bool hasLabel(Orvo::cWidget* widget, const char* text) {
    // A missing widget counts as having no such label, so callers can pass a root or panel without
    // checking it first.
    if (!widget) return false;
    if (Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(widget)) {
        // The match is on the whole localized text, case included. A label with another text does
        // not end the search: its own children are still looked through below.
        if (std::string(label->getLocalizedText()) == text) return true;
    }
    for (const auto& child : widget->getChildren()) {
        if (hasLabel(child.get(), text)) return true;
    }
    return false;
}

// Counts the widget itself and everything below it, depth first; a null widget gives 0. A
// particle's children are counted too, so nested particles add up.
int countParticles(Orvo::cWidget* widget) {
    if (!widget) return 0;
    int n = dynamic_cast<Orvo::cParticle2D*>(widget) ? 1 : 0;
    for (const auto& child : widget->getChildren()) n += countParticles(child.get());
    return n;
}

class ResultsRun : public runfixture::cRunFixture {
public:
    // Starts a run without traffic, with progress data, and with a world whose revive video is
    // there only when `video` is true. With the default false a crash leads to the results without
    // a revive offer, which toResults() relies on. Returns false when the run did not start or is
    // not running after the first frames.
    bool start(sConfig config, bool video = false) {
        // The run's random statics outlive a single run, so they are reset here to keep the cases
        // of one test, each with its own ResultsRun, independent of each other.
        RunRandom::resetRunStatics();
        config.noTraffic = true;
        config.progress = true;
        // The lambda hands startRun the world to use, and `video` is captured by value. Since the
        // world made here is a cVideoWorld, the cast in world() is valid.
        config.makeWorld = [video] {
            cVideoWorld* w = new cVideoWorld();
            w->available = video;
            return w;
        };
        if (!startRun(config, 0)) return false;
        Orvo::StateManager& states = Orvo::cGameEngine::getSingleton()->getStateManager();
        // The two states are registered by address and stay owned by this fixture, which therefore
        // has to outlive their use by the state manager.
        states.registerState("menu", &menu);
        states.registerState("shop", &shop);
        run.run(3);
        return isRunning();
    }
    // Null once the run has been left, because the world is deleted with it. Tests that go to the
    // shop or the menu ask run.world() first.
    cVideoWorld* world() { return static_cast<cVideoWorld*>(run.world()); }
    cUserData* user() { return cUserData::getSingleton(); }
    // Crash and wait until the results are shown and their build-up is over.
    bool toResults() {
        if (!crash()) return false;
        // A delayed panel shows after 0.25 s, and with the 3.75 s this makes 4 s, which is 240
        // frames. With fewer frames a press on those buttons could come too early.
        run.run(240);  // the get-coins buttons take touches 3.75 s after a delayed panel
        return world()->getResultsLayer() && world()->getResultsLayer()->getVisible();
    }
    Orvo::cWidget* results() { return world()->getResultsLayer(); }
    // Searches the whole tree below the results layer, and gives null while there is no layer, so
    // a caller's null check covers both a missing layer and a missing widget.
    Orvo::cWidget* resultsWidget(int32_t tag) { return results() ? results()->getChildByTagRec(tag) : nullptr; }
    bool press(int32_t tag) { return touch(run, results(), tag); }

    // The run ends the current state: it goes before the states below.
    ~ResultsRun() { run.stop(); }

    // Counts how often the menu and the shop are entered; a test compares the count to tell a real
    // state change from a button that did nothing.
    cCountingState menu, shop;
};

TEST(RunEnd, TheMissionsDialogComesFirstWhenAMissionWasCompleted) {
    // Runs finished, target 1: the end of this run completes it.
    enum eEnd { Skip, CountDownOut, NoVideo };
    // Three ways to the same dialog: the offer is skipped, the offer times out, or there is no
    // offer because no video is available. In the last case nothing is stepped after the crash, so
    // the dialog has to be there already.
    for (eEnd end : {Skip, CountDownOut, NoVideo}) {
        SCOPED_TRACE(end == Skip ? "skip" : end == CountDownOut ? "count-down out" : "no video");
        ResultsRun r;
        sConfig config;
        config.missionsXml = missions(eMissionTypes::RunsFinished, 1);
        ASSERT_TRUE(r.start(config, end != NoVideo));
        ASSERT_TRUE(r.crash());
        if (end == Skip) {
            // The offer's panel is delayed by 0.25 s, or 15 frames; 20 frames make sure that its
            // Skip button takes the touch.
            r.run.run(20);
            ASSERT_TRUE(touch(r.run, r.world()->getReviveLayer(), W::eRunButton::Skip));
        } else if (end == CountDownOut) {
            // 400 frames are 6.7 s, enough for the offer's count-down to run out without a touch.
            r.run.run(400);
        }
        Orvo::cWidget* dialog = r.world()->getMissionsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(r.world()->getReviveLayer(), nullptr);
        // The results must not exist yet: they are made only when the dialog is left by its Next
        // button, as checked at the end of the loop.
        EXPECT_EQ(r.world()->getResultsLayer(), nullptr);
        EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
        EXPECT_FALSE(r.world()->getHudWidget(W::eHudTag::Score)->getVisible()) << "the HUD is hidden";
        // 90 frames are 1.5 s, past the fade-in.
        r.run.run(90);  // the panel's button fades in after 1.2 s
        ASSERT_NE(dialog->getChildByTagRec(W::eRunButton::MissionsNext), nullptr);
        ASSERT_TRUE(touch(r.run, dialog, W::eRunButton::MissionsNext));
        EXPECT_EQ(r.world()->getMissionsDialog(), nullptr);
        ASSERT_NE(r.results(), nullptr);
        EXPECT_TRUE(r.results()->getVisible()) << "not delayed after the dialog";
    }
}

TEST(RunEnd, ANewBestBringsTheBannerAndThreeBurstsWithSlotNineteen) {
    for (bool newBest : {true, false}) {
        SCOPED_TRACE(newBest ? "new best" : "below the best");
        ResultsRun r;
        sConfig config;
        config.best = 400;
        ASSERT_TRUE(r.start(config));
        // The score is set directly, on either side of the best of 400: 500 beats it, 300 does
        // not.
        r.user()->mRunScore = newBest ? 500 : 300;
        r.world()->PlayerDeath();
        int resultsFrame = -1;
        bool banner = false;
        std::vector<int> burstFrames;
        int bursts = 0;
        for (int i = 0; i < 600; ++i) {
            r.run.step();
            // Notes the first frame in which the results layer exists, even if it is still hidden.
            // The burst times below are measured from this frame.
            if (resultsFrame < 0 && r.results()) resultsFrame = r.run.frame();
            // Remembers that the banner was seen at some time, because it is gone again by the end
            // of the 600 frames (10 s), where its absence is checked.
            banner = banner || hasLabel(guiRoot(), "CONGRATULATIONS! NEW HIGHSCORE!");
            // The world only gives a running count of bursts, so a change of the count marks the
            // frame of a burst. Two bursts in one frame would give one entry and fail the size
            // check below.
            if (r.world()->getFireworkBursts() != bursts) {
                bursts = r.world()->getFireworkBursts();
                burstFrames.push_back(r.run.frame());
                EXPECT_GE(countParticles(r.resultsWidget(W::eRunButton::ResultsPanel)), 2);
            }
        }
        ASSERT_GE(resultsFrame, 0);
        EXPECT_EQ(banner, newBest);
        EXPECT_FALSE(hasLabel(guiRoot(), "CONGRATULATIONS! NEW HIGHSCORE!")) << "the banner goes after 3.1 s";
        std::vector<int> slot19;
        for (const sSoundEvent& e : r.run.soundLog()) {
            // The sound log carries frame numbers, which can be compared directly with those noted
            // for the bursts.
            if (e.slot == eSound::PrizeBox) slot19.push_back(e.frame);
        }
        if (newBest) {
            ASSERT_EQ(burstFrames.size(), 3u);
            const float at[] = {2.0f, 2.6f, 3.2f};
            // With the results at frame 100, for example, the bursts are due at about frames 220,
            // 256 and 292. Two frames of tolerance cover the rounding to whole steps.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR((burstFrames[i] - resultsFrame) / 60.0f, at[i], 2.0f / 60.0f) << i;
            // One sound for three bursts: it comes with the first and is not repeated for the
            // other two.
            ASSERT_EQ(slot19.size(), 1u);
            EXPECT_NEAR(slot19[0], burstFrames[0], 1);
            EXPECT_EQ(cLeaderboards::getSingleton()->getRecordForCurrent(), 500);
        } else {
            EXPECT_TRUE(burstFrames.empty());
            EXPECT_TRUE(slot19.empty());
            // A counter of -1 means that no fireworks are under way; the restart tests check for
            // the same value.
            EXPECT_EQ(r.world()->getFireworkCounter(), -1);
            EXPECT_EQ(cLeaderboards::getSingleton()->getRecordForCurrent(), 400);
        }
    }
}

// A restart between the bursts ends the fireworks for good.
TEST(RunEnd, RestartDuringTheFireworksEndsThem) {
    ResultsRun r;
    sConfig config;
    config.best = 400;
    ASSERT_TRUE(r.start(config));
    r.user()->mRunScore = 500;
    ASSERT_TRUE(r.crash());
    // Stops at the first burst, or gives up after 300 frames (5 s); the check for exactly one
    // burst afterwards fails if none came.
    for (int i = 0; i < 300 && r.world()->getFireworkBursts() == 0; ++i) r.run.step();
    ASSERT_EQ(r.world()->getFireworkBursts(), 1);
    ASSERT_TRUE(r.press(W::eRunButton::Restart));
    ASSERT_EQ(r.world()->getRunState(), eRunState::Running);
    // The other two bursts would follow 0.6 s and 1.2 s after the first, so 120 frames (2 s) would
    // show them if the restart had left them pending.
    r.run.run(120);
    EXPECT_EQ(r.world()->getFireworkBursts(), 1);
    EXPECT_EQ(r.world()->getFireworkCounter(), -1);
    int slot19 = 0;
    for (const sSoundEvent& e : r.run.soundLog()) slot19 += e.slot == eSound::PrizeBox;
    EXPECT_EQ(slot19, 1);
}

// On screens wider than 1.6 x their height the results panel shrinks to 0.85.
TEST(RunEnd, TheResultsPanelOnWideScreens) {
    const struct {
        int width, height;
        // The widths sit on both sides of the limit: 102 / 64 is 1.594 and keeps full size, 103 /
        // 64 is 1.609 and shrinks.
        float scale;
    } cases[] = {{64, 64, 1.0f}, {102, 64, 1.0f}, {103, 64, 0.85f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ResultsRun r;
        sConfig config;
        config.windowWidth = c.width;
        config.windowHeight = c.height;
        ASSERT_TRUE(r.start(config));
        ASSERT_TRUE(r.toResults());
        Orvo::cWidget* panel = r.resultsWidget(W::eRunButton::ResultsPanel);
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(panel->getScaleXY().x, c.scale);
        // Scaled or not, the panel stays centred across the layer.
        EXPECT_FLOAT_EQ(panel->getPosition().x, 0.5f * r.results()->getContentSize().x);
    }
}

TEST(RunEnd, RestartRunsAtOnceAndTheControlHintComesOnceAfterTheSixthCrash) {
    ResultsRun r;
    ASSERT_TRUE(r.start(sConfig()));
    cUserData* user = r.user();
    // Starting at 4 makes the loop's first crash the fifth, so the loop variable equals the crash
    // count.
    user->mCrashCount = 4;
    user->mControlHint = 0;
    // Crash 5: straight on. Crash 6: the hint, then the restart. Crash 7: straight on again.
    for (int crash = 5; crash <= 7; ++crash) {
        SCOPED_TRACE(crash);
        ASSERT_TRUE(r.toResults());
        EXPECT_EQ(user->mCrashCount, crash);
        // Size of the state log before the press. The restart may add a single entry, Running, and
        // the hint's message box adds none of its own.
        const size_t mark = r.run.stateLog().size();
        ASSERT_TRUE(r.press(W::eRunButton::Restart));
        if (crash == 6) {
            EXPECT_EQ(messageBoxTexts(), "DID YOU KNOW?|YOU CAN CHANGE THE CONTROL METHOD IN THE SETTINGS!");
            // Set as soon as the box shows, not when it is answered; this is what keeps the hint
            // from coming back at crash 7.
            EXPECT_EQ(user->mControlHint, 1);
            EXPECT_NE(r.results(), nullptr) << "the run waits for the answer";
            EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
            r.run.run(15);
            ASSERT_TRUE(answer(r.run, W::eRunAnswer::ControlHintOk));
        } else {
            EXPECT_EQ(topMessageBox(), nullptr);
        }
        EXPECT_EQ(r.results(), nullptr);
        EXPECT_EQ(r.world()->getRunState(), eRunState::Running);
        ASSERT_LT(mark, r.run.stateLog().size());
        EXPECT_EQ(r.run.stateLog().back().to, eRunState::Running);
        EXPECT_EQ(r.run.stateLog().size(), mark + 1) << "no count-down";
        EXPECT_EQ(r.world()->getFireworkCounter(), -1);
        // The car is back near the start of the road instead of where it crashed.
        EXPECT_NEAR(r.world()->getPlayerCar()->getPosition().z, -5.0f, 0.5f);
        r.run.run(30);
    }
}

// The results' prize box by the coins and the tutorial. Once every car is unlocked it has nothing left
// to give: whatever the coins and the tutorial, its button neither counts nor wants attention, and a
// press only says so.
TEST(RunEnd, PrizeBoxButtonByCoinsAndTutorial) {
    const char* const allCars = "PRIZE BOX|YOU UNLOCKED ALL THE CARS! WAIT FOR AN UPDATE TO GET MORE!";
    // One row of the table. The button's visibility follows from `coins`, while the press is
    // judged by `coinsAtPress`. In the "yes" row 150 coins drop by the price of 100 to 50 and the
    // shop is entered once; in the "no" row both stay as they were.
    struct Case {
        const char* name;
        int32_t coins;
        int32_t coinsAtPress;  // spent elsewhere while the results show
        bool tutorialFinished;
        bool visible;
        const char* box;    // the message box's texts ("" for none)
        int32_t answer;     // -1: none
        int32_t coinsAfter;
        int shopEntered;
        // Last and with a default, so that rows about a normal collection can leave it out.
        bool everyCarUnlocked = false;
    } const cases[] = {
        {"50 coins: hidden", 50, 50, true, false, "", -1, 50, 0},
        {"150 coins, no", 150, 150, true, true, "PRIZE BOX|ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o100?",
         W::eRunAnswer::PrizeBoxNo, 150, 0},
        {"150 coins, yes", 150, 150, true, true, "PRIZE BOX|ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o100?",
         W::eRunAnswer::PrizeBoxYes, 50, 1},
        {"99 coins at the press", 150, 99, true, true,
         "PRIZE BOX|SORRY, BUT YOU DON'T HAVE ENOUGH o TO OPEN A PRIZE BOX. :(", 0, 99, 0},
        {"first prize box in the tutorial", 150, 150, false, true, "", -1, 50, 1},
        {"every car unlocked, 150 coins", 150, 150, true, true, allCars, 0, 150, 0, true},
        {"every car unlocked, 99 coins at the press", 150, 99, true, true, allCars, 0, 99, 0, true},
        {"every car unlocked, in the tutorial", 150, 150, false, true, allCars, 0, 150, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cCollections> collections;  // outlives the run's world
        ResultsRun r;
        sConfig config;
        config.coins = c.coins;
        config.tutorialFinished = c.tutorialFinished;
        ASSERT_TRUE(r.start(config));
        if (c.everyCarUnlocked) {
            collections.reset(new cCollections());
            ASSERT_TRUE(collections->init("etc/collections.xml"));
            ASSERT_GT(collections->getNumCollections(), 0);
            // The collection must start incomplete, or the check after the unlocking would prove
            // nothing.
            ASSERT_FALSE(collections->isAllCollectionComplete());
            for (int i = 0; i < collections->getNumCollections(); ++i) {
                for (const auto& car : collections->getCollectionByIndex(i)->mCars) collections->unlockCar(car.first);
            }
            ASSERT_TRUE(collections->isAllCollectionComplete());
        }
        ASSERT_TRUE(r.toResults());
        Orvo::cWidget* prize = r.resultsWidget(W::eRunButton::PrizeBox);
        ASSERT_NE(prize, nullptr);
        EXPECT_EQ(prize->getVisible(), c.visible);
        // A hidden button cannot be pressed, so the row's remaining values are not used.
        if (!c.visible) continue;
        if (c.everyCarUnlocked) {
            r.run.run(180);  // past the 2 s after which a wanted prize box would wiggle
            Orvo::cWidget* badge = prize->getChildByTag(eGuiGeneralTag::Badge);
            ASSERT_NE(badge, nullptr);
            EXPECT_FALSE(badge->getVisible());
            EXPECT_EQ(prize->getActionByTag(eGuiGeneralTag::Wiggle), nullptr);
            EXPECT_EQ(prize->getActionByTag(eGuiGeneralTag::Pulse), nullptr);
            EXPECT_FLOAT_EQ(prize->getRotation(), 0.0f);
        }
        // Changes the coins without touching mRunCoins, which is why the run's coins are compared
        // by difference below: 50 - 150 gives -100 for an opened box.
        r.user()->mCoins = c.coinsAtPress;
        // The tutorial's own overlay (pointing at the button) is not under test here.
        if (!c.tutorialFinished) cTutorial::getSingleton()->removeDarkLayer();
        const int32_t runCoins = r.user()->mRunCoins;
        ASSERT_TRUE(r.press(W::eRunButton::PrizeBox));
        EXPECT_EQ(messageBoxTexts(), c.box);
        if (c.answer >= 0) {
            r.run.run(15);
            ASSERT_TRUE(answer(r.run, c.answer));
        }
        // Gives a requested change to the shop its frames to happen before the checks.
        r.run.run(2);
        EXPECT_EQ(r.user()->mCoins, c.coinsAfter);
        EXPECT_EQ(r.user()->mRunCoins - runCoins, c.coinsAfter - c.coinsAtPress);
        EXPECT_EQ(r.shop.entered, c.shopEntered);
        // After this the world may be null, so what follows reads it only for rows that stay in
        // the run.
        EXPECT_EQ(r.run.world() == nullptr, c.shopEntered == 1) << "leaving the run deletes its world";
        if (c.answer >= 0) {
            EXPECT_EQ(topMessageBox(), nullptr);
        }
        if (c.shopEntered == 0) {
            ASSERT_NE(r.run.world(), nullptr);
            EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
            EXPECT_NE(r.results(), nullptr);
        }
    }
}

TEST(RunEnd, CoinsReachingAPrizeBoxShowTheButton) {
    ResultsRun r;
    sConfig config;
    config.coins = 90;
    ASSERT_TRUE(r.start(config));
    ASSERT_TRUE(r.toResults());
    Orvo::cWidget* prize = r.resultsWidget(W::eRunButton::PrizeBox);
    ASSERT_NE(prize, nullptr);
    EXPECT_FALSE(prize->getVisible());
    // From 90 to 105 crosses the price of 100. A single frame must be enough for the existing
    // button to appear and start wiggling, without the results being built anew.
    r.user()->mCoins = 105;
    r.run.step();
    EXPECT_TRUE(prize->getVisible());
    EXPECT_NE(prize->getActionByTag(eGuiGeneralTag::Wiggle), nullptr);
}

TEST(RunEnd, FreeCoinsByVideoOrTheNoVideoBox) {
    for (bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "no video");
        ResultsRun r;
        sConfig config;
        config.coins = 20;
        ASSERT_TRUE(r.start(config));
        // This switch is separate from the revive video, which stays unavailable here, so the
        // crash still goes straight to the results.
        r.world()->freeCoinsAvailable = video;
        ASSERT_TRUE(r.toResults());
        Orvo::cWidget* getCoins = r.resultsWidget(W::eRunButton::FreeCoins);
        ASSERT_NE(getCoins, nullptr);
        const int32_t runCoins = r.user()->mRunCoins;
        ASSERT_TRUE(r.press(W::eRunButton::FreeCoins));
        if (!video) {
            EXPECT_EQ(r.world()->freeCoinsShown, 0);
            EXPECT_EQ(messageBoxTexts(), "FREE COINS|NO MORE VIDEO ADS :( CHECK BACK LATER!");
            continue;
        }
        EXPECT_EQ(r.world()->freeCoinsShown, 1);
        EXPECT_EQ(topMessageBox(), nullptr);
        // A failed video gives nothing; a watched one the box, and its OK the coins (once per video).
        r.world()->onRewardedVideoCompleted(false);
        EXPECT_EQ(topMessageBox(), nullptr);
        // The failed video must leave the button usable, so a second press asks for another one.
        ASSERT_TRUE(r.press(W::eRunButton::FreeCoins));
        r.world()->onRewardedVideoCompleted(true);
        // The repeated report must not pay twice: 20 coins plus one reward of 15 make the 35
        // checked below.
        r.world()->onRewardedVideoCompleted(true);
        EXPECT_EQ(messageBoxTexts(), "CONGRATULATIONS|YOU RECEIVED o15 !");
        r.run.run(15);
        ASSERT_TRUE(answer(r.run, W::eRunAnswer::FreeCoinsOk));
        // Leaves time for a second box to show up, if the repeated report had queued one.
        r.run.run(20);
        EXPECT_EQ(topMessageBox(), nullptr) << "one box for the one video";
        EXPECT_EQ(r.user()->mCoins, 35);
        EXPECT_EQ(r.user()->mRunCoins - runCoins, 15);
    }
}

TEST(RunEnd, ShareAndTheMissionsViewAndTheMainMenu) {
    ResultsRun r;
    ASSERT_TRUE(r.start(sConfig()));
    r.user()->mRunScore = 1234;
    ASSERT_TRUE(r.toResults());
    ASSERT_TRUE(r.press(W::eRunButton::Share));
    EXPECT_EQ(r.world()->shares, 1);
    EXPECT_EQ(r.world()->sharedMessage, "Scored 1234 on Zindle Brask! I feel awesome!\n");
    EXPECT_EQ(r.world()->sharedImage, "share.jpg");
    EXPECT_EQ(r.world()->sharedLink, "");

    // This button switches between the two views and its text names the view a press leads to, so
    // it reads RESULTS while the missions are shown.
    Orvo::cButton* missionsButton = dynamic_cast<Orvo::cButton*>(r.resultsWidget(W::eRunButton::Missions));
    ASSERT_NE(missionsButton, nullptr);
    EXPECT_STREQ(missionsButton->getText(), "MISSIONS");
    Orvo::cWidget* getCoins = r.resultsWidget(W::eRunButton::FreeCoins);
    ASSERT_TRUE(getCoins && getCoins->getVisible());
    ASSERT_TRUE(r.press(W::eRunButton::Missions));
    EXPECT_STREQ(missionsButton->getText(), "RESULTS");
    EXPECT_FALSE(getCoins->getVisible());
    ASSERT_TRUE(r.press(W::eRunButton::Missions));
    EXPECT_STREQ(missionsButton->getText(), "MISSIONS");
    EXPECT_TRUE(getCoins->getVisible());

    ASSERT_TRUE(r.press(W::eRunButton::MainMenu));
    // The change to the menu takes effect in a frame after the press; the world is gone then.
    r.run.step();
    EXPECT_EQ(r.menu.entered, 1);
    EXPECT_EQ(r.run.world(), nullptr);
    EXPECT_TRUE(cMissionData::getSingleton()->getRewards().empty());
}

// The share text keeps to 511 bytes and its end.
TEST(RunEnd, ShareText) {
    EXPECT_EQ(W::shareText(0), "Scored 0 on Zindle Brask! I feel awesome!\n");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so the
    // plain negative literal would have a wider type. It also gives the longest score text, with
    // its sign and ten digits.
    EXPECT_EQ(W::shareText(-2147483647 - 1), "Scored -2147483648 on Zindle Brask! I feel awesome!\n");
}

}  // namespace
