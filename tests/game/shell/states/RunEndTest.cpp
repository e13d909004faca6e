// The end of a run in the whole game, from the menu through the themes screen
// into a run and out of it, with every button pressed by a touch through the
// platform's queue: free ride leaves through the pause panel's main menu
// without results or board entry; after the sixth crash the restart's control
// hint is saved once and the run starts again; the results' prize box opens
// the shop. Without a Java side no rewarded video is offered.
#include "GameFixture.h"

#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/ThemesState.h"
#include "support/scriptedrun/RunTouches.h"

namespace {

typedef cGameWorldVrenn W;

class RunEnd : public GameFixture {
protected:
    // The menu (tutorial done), then a run (driving by itself when asked) of the mode button's tag on the first theme, past its loading window.
    void toRun(int32_t modeTag, int32_t coins, bool autoAccelerate = false) {
        start(false);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
        cUserData::getSingleton()->mCoins = coins;
        cUserData::getSingleton()->mAutoAccelerate = autoAccelerate ? 1 : 0;
        pressKey(97);  // play
        steps(2);
        ASSERT_EQ(current(), "themes");
        press(state<cGSTheme>("themes")->getLayer(), cGSTheme::eTag::FirstTheme);
        press(state<cGSTheme>("themes")->getLayer(), modeTag);
        ASSERT_TRUE(stepUntilState("game", 120));
        ASSERT_TRUE(stepUntil([&] { return world() && world()->getRunState() == eRunState::Running; }, 300));
        log.clear();
    }
    W* world() {
        cGSGame* game = state<cGSGame>("game");
        return game ? game->getWorld() : nullptr;
    }
    // A touch at the centre of the widget with that tag under `parent`, and a frame.
    void press(Orvo::cWidget* parent, int32_t tag) {
        ASSERT_NE(parent, nullptr);
        ASSERT_TRUE(scriptedrun::queueTouch(parent->getChildByTagRec(tag))) << tag;
        step();
    }
    void answer(int32_t id) {
        cMessageBox* box = scriptedrun::topMessageBox();
        ASSERT_NE(box, nullptr);
        for (Orvo::cButton* b : box->getButtons()) {
            if (b->getTag() == id) {
                scriptedrun::queueTouch(b);
                step();
                return;
            }
        }
        FAIL() << "no answer " << id;
    }
    // The crash, then the frames until the results' buttons take touches.
    void crashToResults() {
        world()->PlayerDeath();
        ASSERT_TRUE(stepUntil([&] { return world()->getResultsLayer() && world()->getResultsLayer()->getVisible(); },
                              1200));
        EXPECT_EQ(world()->getReviveLayer(), nullptr) << "no video without a Java side";
        steps(120);
    }
};

TEST_F(RunEnd, FreeRideLeavesThroughThePauseMenuWithoutResultsOrBoardEntry) {
    toRun(cGSTheme::eTag::FreeRide, 0, true);
    ASSERT_TRUE(world()->isFreeRide());
    cLeaderboards* boards = cLeaderboards::getSingleton();
    ASSERT_EQ(boards->getCurrentType(), eLbType::FreeRide);
    const int32_t record = boards->getRecordForCurrent();
    steps(300);
    EXPECT_GT(cUserData::getSingleton()->mRunScore, record);
    press(world()->getHudLayer(), W::eRunButton::Pause);
    ASSERT_EQ(world()->getRunState(), eRunState::Paused);
    ASSERT_NE(world()->getPauseLayer(), nullptr);
    EXPECT_EQ(world()->getResultsLayer(), nullptr);
    press(world()->getPauseLayer(), W::eRunButton::MainMenu);
    ASSERT_TRUE(stepUntilState("menu", 10));
    EXPECT_EQ(world(), nullptr);
    EXPECT_EQ(boards->getRecordForCurrent(), record);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, "game");
    EXPECT_EQ(log[0].to, "menu");
}

TEST_F(RunEnd, TheControlHintAfterTheSixthCrashIsSavedAndTheRunStartsAgain) {
    toRun(cGSTheme::eTag::OneWay, 0);
    cUserData* user = cUserData::getSingleton();
    user->mCrashCount = 5;
    user->mControlHint = 0;
    crashToResults();
    ASSERT_EQ(user->mCrashCount, 6);
    press(world()->getResultsLayer(), W::eRunButton::Restart);
    ASSERT_NE(scriptedrun::topMessageBox(), nullptr);
    EXPECT_EQ(scriptedrun::messageBoxTexts(), "DID YOU KNOW?|YOU CAN CHANGE THE CONTROL METHOD IN THE SETTINGS!");
    EXPECT_EQ(world()->getRunState(), eRunState::CrashSettled);
    steps(15);
    answer(W::eRunAnswer::ControlHintOk);
    EXPECT_EQ(world()->getRunState(), eRunState::Running);
    EXPECT_EQ(world()->getResultsLayer(), nullptr);
    // The saved user data holds the flag: read back over a cleared one.
    user->mControlHint = 0;
    user->loadFromConfig();
    EXPECT_EQ(user->mControlHint, 1);
    EXPECT_EQ(user->mCrashCount, 6);
    // The next restart goes straight on.
    crashToResults();
    press(world()->getResultsLayer(), W::eRunButton::Restart);
    EXPECT_EQ(scriptedrun::topMessageBox(), nullptr);
    EXPECT_EQ(world()->getRunState(), eRunState::Running);
    EXPECT_EQ(current(), "game");
}

TEST_F(RunEnd, ThePrizeBoxOfTheResultsOpensTheShop) {
    toRun(cGSTheme::eTag::OneWay, 150);
    crashToResults();
    Orvo::cWidget* prize = world()->getResultsLayer()->getChildByTag(W::eRunButton::PrizeBox);
    ASSERT_NE(prize, nullptr);
    EXPECT_TRUE(prize->getVisible());
    press(world()->getResultsLayer(), W::eRunButton::PrizeBox);
    EXPECT_EQ(scriptedrun::messageBoxTexts(), "PRIZE BOX|ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o100?");
    steps(15);
    answer(W::eRunAnswer::PrizeBoxYes);
    EXPECT_EQ(cUserData::getSingleton()->mCoins, 50);
    ASSERT_TRUE(stepUntilState("shop", 10));
    EXPECT_EQ(world(), nullptr);
}

}  // namespace
