// The end of a run in the whole game, from the menu through the themes screen
// into a run and out of it, with every button pressed by a touch through the
// platform's queue: free ride leaves through the pause panel's main menu
// without results or board entry; after the sixth crash the restart's control
// hint is saved once and the run starts again; the results' prize box opens
// the shop; the menu counts the daily reward down, and one due at the results
// badges their main-menu button until it is taken in the menu. Without a Java
// side no rewarded video is offered.
#include "GameFixture.h"

#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/states/GameState.h"
#include "game/shell/progress/WallClock.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/ThemesState.h"
#include "gui/resources/Image.h"
#include "gui/widgets/Sprite.h"
#include "support/scriptedrun/RunTouches.h"

namespace {

typedef cGameWorldVrenn W;

// The wall clock the daily reward reads, moved by the test.
int64_t& clockNow() {
    static int64_t now = 1780000000;
    return now;
}
int64_t readClock() { return clockNow(); }
struct sTestClock {
    sTestClock() { cWallClock::setSource(&readClock); }
    ~sTestClock() { cWallClock::setSource(nullptr); }
};

const char* const kRewardBadge = "images/daily_reward/reward_badge.png";

// The daily reward's badge among the widget's children, or null.
Orvo::cSprite* rewardBadgeOn(Orvo::cWidget* widget) {
    if (!widget) return nullptr;
    for (const auto& child : widget->getChildren()) {
        Orvo::cSprite* sprite = dynamic_cast<Orvo::cSprite*>(child.get());
        if (sprite && sprite->getImage() && sprite->getImage()->getName() == kRewardBadge) return sprite;
    }
    return nullptr;
}

class RunEnd : public GameFixture {
protected:
    // The menu (tutorial done), then a run (driving by itself when asked) of the mode button's tag on the first theme, past its loading window.
    void toRun(int32_t modeTag, int32_t coins, bool autoAccelerate = false) {
        toMenu();
        menuToRun(modeTag, coins, autoAccelerate);
    }
    // The boot, then the menu with the tutorial done.
    void toMenu() {
        start(false);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
    }
    // From the menu into a run, as above.
    void menuToRun(int32_t modeTag, int32_t coins, bool autoAccelerate = false) {
        ASSERT_EQ(current(), "menu");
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
    Orvo::cWidget* giftLayer() { return guiRoot()->getChildByTag(cDailyReward::kLayerTag); }
    // The menu's daily-reward countdown ("<none>" without its box and label).
    std::string menuTimer() {
        cGSMenu* menu = state<cGSMenu>("menu");
        Orvo::cWidget* layer = menu ? menu->getLayer() : nullptr;
        if (!layer || !layer->getChildByTag(cGSMenu::eTag::TimerBox)) return "<none>";
        Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(layer->getChildByTag(cGSMenu::eTag::TimerLabel));
        return label ? label->getLocalizedText() : "<none>";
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

// The menu counts the daily reward down; one that falls due during a run is counted but not shown
// there; the results' main-menu button carries its badge, which wiggles and pulses from 1 s on; in
// the menu the gift shows, and once it is taken the countdown starts again and the next results have
// no badge.
TEST_F(RunEnd, ADueDailyRewardBadgesTheResultsMainMenuButtonUntilItIsTaken) {
    sTestClock clock;
    toMenu();
    cDailyReward* daily = cDailyReward::getSingleton();
    cUserData* user = cUserData::getSingleton();
    ASSERT_TRUE(daily && daily->isInitialised());
    ASSERT_EQ(daily->getRemaining(), cDailyReward::kFirstWait) << "the clock has not moved";
    steps(2);
    EXPECT_EQ(menuTimer(), "05:00");
    clockNow() += 61;
    steps(70);
    EXPECT_EQ(menuTimer(), "03:59");
    menuToRun(cGSTheme::eTag::OneWay, 0);
    clockNow() += cDailyReward::kFirstWait - 61;
    steps(70);
    EXPECT_LE(daily->getRemaining(), 0);
    EXPECT_EQ(giftLayer(), nullptr) << "no gift during a run";

    world()->PlayerDeath();
    ASSERT_TRUE(stepUntil([&] { return world()->getResultsLayer() != nullptr; }, 1200));
    Orvo::cWidget* mainMenu = world()->getResultsLayer()->getChildByTag(W::eRunButton::MainMenu);
    ASSERT_NE(mainMenu, nullptr);
    Orvo::cSprite* badge = rewardBadgeOn(mainMenu);
    ASSERT_NE(badge, nullptr);
    EXPECT_GT(badge->getContentSize().x, 0.0f) << "the badge's picture is in the package";
    const Orvo::sGuiVec2 size = mainMenu->getContentSize();
    EXPECT_FLOAT_EQ(badge->getPosition().x, size.x - 8.0f);
    EXPECT_FLOAT_EQ(badge->getPosition().y, size.y - 8.0f);
    for (int32_t tag : {static_cast<int32_t>(W::eRunButton::Share), static_cast<int32_t>(W::eRunButton::Restart)}) {
        EXPECT_EQ(rewardBadgeOn(world()->getResultsLayer()->getChildByTag(tag)), nullptr) << tag;
    }
    int rotatedAt = -1, scaledAt = -1;
    for (int i = 1; i <= 90; ++i) {
        step();
        if (rotatedAt < 0 && badge->getRotation() != 0.0f) rotatedAt = i;
        if (scaledAt < 0 && badge->getScaleXY().x != 1.0f) scaledAt = i;
    }
    EXPECT_NEAR(rotatedAt, 60, 2) << "the wiggle starts after 1 s";
    EXPECT_NEAR(scaledAt, 60, 2) << "the pulse starts after 1 s";
    EXPECT_EQ(giftLayer(), nullptr);

    steps(60);
    press(world()->getResultsLayer(), W::eRunButton::MainMenu);
    ASSERT_TRUE(stepUntilState("menu", 10));
    ASSERT_TRUE(stepUntil([&] { return giftLayer() != nullptr; }, 120)) << "the gift shows in the menu";
    EXPECT_EQ(menuTimer(), "00:00");
    const int32_t coins = user->mCoins;
    const int32_t gift = daily->getCoins();
    press(giftLayer(), cDailyReward::kLidTag);  // opens the box
    steps(90);
    press(giftLayer(), cDailyReward::kClaimButtonTag);
    steps(2);
    EXPECT_EQ(giftLayer(), nullptr);
    EXPECT_EQ(user->mCoins, coins + gift);
    EXPECT_EQ(daily->getRemaining(), cDailyReward::getInterval(1));
    steps(2);
    EXPECT_EQ(menuTimer(), "15:00");

    menuToRun(cGSTheme::eTag::OneWay, user->mCoins);
    crashToResults();
    mainMenu = world()->getResultsLayer()->getChildByTag(W::eRunButton::MainMenu);
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_EQ(rewardBadgeOn(mainMenu), nullptr) << "nothing due";
}

}  // namespace
