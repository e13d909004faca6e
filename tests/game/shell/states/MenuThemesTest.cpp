// The menu and themes states in the whole game: the state walk through the
// menu, the themes screens and the loading window into a run and back; the
// quit dialog; the spinning scene; the cloud-save question; buying a theme
// and rerolling the missions with coins; missing content.
#include "GameFixture.h"

#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/states/BackgroundScene.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/MainMenuScene.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/StateChange.h"
#include "game/shell/states/ThemesState.h"
#include "Core/world/Actor.h"
#include "gui/GuiEvent.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "support/CountingState.h"
#include "support/LogCapture.h"
#include "tools/content/ContentSet.h"
#include "tools/content/SceneContent.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>

namespace {

int gTerminations = 0;
void countTermination() { ++gTerminations; }

class Screens : public GameFixture {
protected:
    void SetUp() override {
        gTerminations = 0;
        cGSMenu::msTerminate = &countTermination;
    }
    void TearDown() override {
        GameFixture::TearDown();
        cGSMenu::msTerminate = nullptr;
    }
    // A second start straight to the menu (the splash's waits in 0.05 s frames), the tutorial done
    // unless `withTutorial`.
    void startToMenu(int width = 960, int height = 640, const std::string& package = "", bool withTutorial = false) {
        start(false, width, height, package);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        if (!withTutorial) cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
        log.clear();
    }
    cGSMenu* menu() { return state<cGSMenu>("menu"); }
    cGSTheme* themes() { return state<cGSTheme>("themes"); }
    cLoadingWindow* loadingWindow() {
        for (const auto& child : guiRoot()->getChildren()) {
            if (cLoadingWindow* w = dynamic_cast<cLoadingWindow*>(child.get())) return w;
        }
        return nullptr;
    }
    Orvo::cButton* themeButton(int32_t tag) {
        return themes() && themes()->getLayer() ? themes()->getLayer()->getChildByTag<Orvo::cButton>(tag) : nullptr;
    }
    void press(int32_t tag) {
        Orvo::cButton* b = themeButton(tag);
        ASSERT_NE(b, nullptr) << tag;
        b->raiseOnPressed();
    }
    void touch(int32_t type, float x, float y) {
        Orvo::sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        e.setTouchPosition(Orvo::sGuiVec2(x, y));
        Orvo::cGuiManager::getSingleton()->pushEvent(e);
    }
};

TEST_F(Screens, StateWalkThroughTheMenuThemesAndARun) {
    startToMenu();
    // A change to the current state's own name does nothing.
    Orvo::cDockLayout* layer = menu()->getLayer();
    ASSERT_TRUE(changeGameState("menu"));
    step();
    EXPECT_EQ(menu()->getLayer(), layer);
    EXPECT_TRUE(log.empty());

    pressKey(97);  // play
    step();
    step();
    ASSERT_EQ(current(), "themes");
    EXPECT_EQ(menu()->getLayer(), nullptr);
    EXPECT_EQ(menu()->getScene(), nullptr);
    ASSERT_NE(themes()->getScene(), nullptr);
    EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Themes);
    pressKey(279);  // back
    step();
    step();
    ASSERT_EQ(current(), "menu");

    pressKey(97);
    steps(2);
    ASSERT_EQ(current(), "themes");
    press(cGSTheme::eTag::FirstTheme);  // the unlocked first theme
    EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Modes);
    EXPECT_EQ(cUserData::getSingleton()->mSelectedTheme, cThemeData::getSingleton()->getThemeByIndex(0)->mID);
    pressKey(120);  // one way
    step();
    const int pressed = frame;
    cLoadingWindow* window = loadingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(cUserData::getSingleton()->mTwoWay, 0);
    EXPECT_EQ(cUserData::getSingleton()->mFreeRide, 0);
    // Input under the window reaches nothing: the back key does not leave the themes screen.
    pressKey(279);
    ASSERT_TRUE(stepUntilState("game", 120));
    const int entered = frame;
    // The fifth update comes 0.4 s after show plus four frames; the change one update later.
    EXPECT_GE(entered - pressed, 24 + 4);
    EXPECT_LE(entered - pressed, 24 + 4 + 3);
    EXPECT_EQ(themes()->getScene(), nullptr);
    ASSERT_NE(state<cGSGame>("game"), nullptr);
    EXPECT_EQ(state<cGSGame>("game")->getRunCount(), 1);
    cGSGame* game = state<cGSGame>("game");
    ASSERT_NE(game->getWorld(), nullptr);
    // The window fades once nothing is left to load and is gone 0.5 s later; its finished event started the run.
    ASSERT_TRUE(stepUntil([&] { return loadingWindow() == nullptr; }, 200));
    ASSERT_NE(game->getWorld(), nullptr);
    EXPECT_EQ(game->getWorld()->getRunState(), eRunState::Running);

    ASSERT_TRUE(changeGameState("menu"));  // the run's menu button
    step();
    ASSERT_EQ(current(), "menu");
    EXPECT_EQ(game->getWorld(), nullptr);
    game->onLoadingFinished();  // a late finished event finds no world
    const std::vector<sStateChange> expected = {{log[0].frame, "menu", "themes"},
                                                {log[1].frame, "themes", "menu"},
                                                {log[2].frame, "menu", "themes"},
                                                {entered, "themes", "game"},
                                                {frame, "game", "menu"}};
    EXPECT_EQ(log, expected);
}

// A new player's first menu starts the tutorial and points it at the play button.
TEST_F(Screens, TheFirstMenuStartsTheTutorial) {
    startToMenu(960, 640, "", true);
    step();
    EXPECT_TRUE(cTutorial::getSingleton()->isActive());
    EXPECT_EQ(cTutorial::getSingleton()->getPhase(), 1);  // past the welcome step
    EXPECT_EQ(cTutorial::getSingleton()->getRememberedWidget(), menu()->getLayer()->getChildByTag(cGSMenu::eTag::Play));
    EXPECT_EQ(cTutorial::getSingleton()->mTapLabelDelay, 2.5f);
    ASSERT_NE(cMissionData::getSingleton(), nullptr);
    EXPECT_TRUE(cMissionData::getSingleton()->isDataLoaded());
    ASSERT_NE(cAchievements::getSingleton(), nullptr);
    EXPECT_TRUE(cAchievements::getSingleton()->isDataLoaded());
    ASSERT_NE(cWordGame::getSingleton(), nullptr);
    EXPECT_TRUE(cWordGame::getSingleton()->isFileLoaded());
    ASSERT_NE(cDailyReward::getSingleton(), nullptr);
    EXPECT_TRUE(cDailyReward::getSingleton()->isInitialised());
    EXPECT_NE(cLeaderboards::getSingleton(), nullptr);
    EXPECT_NE(cRewards::getSingleton(), nullptr);
    ASSERT_NE(cPatterns::getSingleton(), nullptr);
    EXPECT_GT(cPatterns::getSingleton()->getCount(), 0u);  // "etc/patterns.json" of the content set
}

// The news badge shows the unseen count, pops when it grows and hides at 0.
TEST_F(Screens, TheNewsBadgeFollowsTheUnseenCount) {
    startToMenu();
    Orvo::cWidget* news = menu()->getLayer()->getChildByTag(cGSMenu::eTag::News);
    ASSERT_NE(news, nullptr);
    Orvo::cWidget* badge = news->getChildByTag(cGSMenu::eTag::NewsBadge);
    ASSERT_NE(badge, nullptr);
    Orvo::cLabel* label = badge->getChildByTag<Orvo::cLabel>(cGSMenu::eTag::NewsBadgeLabel);
    ASSERT_NE(label, nullptr);
    step();
    EXPECT_FALSE(badge->getVisible());
    struct Case {
        int unseen;
        bool visible, pops;
        const char* text;
    } cases[] = {{1, true, true, "1"}, {1, true, false, "1"}, {2, true, true, "2"}, {0, false, false, "0"},
                 {3, true, true, "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unseen);
        config()->setInt("NewsID_LastSeen", 10);
        config()->setInt("NewsID", 10 + c.unseen);
        badge->stopAllActions();
        badge->setScale(1.0f);
        step();
        EXPECT_EQ(badge->getVisible(), c.visible);
        EXPECT_STREQ(label->getLocalizedText(), c.text);
        EXPECT_EQ(badge->getActionCount(), c.pops ? 1u : 0u);
        if (c.pops) {  // from 0 up to 1.5, then back to 1
            EXPECT_LT(badge->getScale(), 1.0f);
        }
    }
    steps(30);
    EXPECT_FLOAT_EQ(badge->getScale(), 1.0f);
}

// A stand-in for the collections screen, which this build may not have.
typedef testsupport::cCountingState NoteState;

// Without a collections screen the car selection button leaves the menu as it is.
TEST_F(Screens, TheCarSelectionStaysWithoutACollectionsScreen) {
    startToMenu();
    if (findGameStateClass("collections")) GTEST_SKIP() << "the collections screen is built";
    testsupport::LogCapture captured;
    menu()->getLayer()->getChildByTag<Orvo::cButton>(cGSMenu::eTag::CarSelection)->raiseOnPressed();
    EXPECT_EQ(loadingWindow(), nullptr);
    steps(40);
    EXPECT_NE(menu()->getScene(), nullptr);
    EXPECT_NE(menu()->getLayer(), nullptr);
    EXPECT_EQ(captured.count("no \"collections\" state"), 1u);
}

// The way to the collections screen frees the menu's scene and layer at the loading window's first update,
// before the state change.
TEST_F(Screens, TheCarSelectionFreesTheSceneAtTheLoadingWindowsFirstUpdate) {
    startToMenu();
    static NoteState collections;
    if (!findGameStateClass("collections")) states().registerState("collections", &collections);
    Orvo::cButton* cars = menu()->getLayer()->getChildByTag<Orvo::cButton>(cGSMenu::eTag::CarSelection);
    ASSERT_NE(cars, nullptr);
    const float pressed = time;
    cars->raiseOnPressed();
    ASSERT_NE(loadingWindow(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return menu()->getScene() == nullptr; }, 40));
    EXPECT_NEAR(time - pressed, 0.4f, 2.5f * kDt);
    EXPECT_EQ(menu()->getLayer(), nullptr);
    EXPECT_EQ(current(), "menu");
    EXPECT_EQ(loadingWindow()->getUpdateCount(), 1);
    ASSERT_TRUE(stepUntilState("collections", 30));
}

// Each run builds its own world; leaving the run frees it.
TEST_F(Screens, EveryRunHasAFreshWorld) {
    startToMenu();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        pressKey(97);
        steps(2);
        ASSERT_EQ(current(), "themes");
        press(cGSTheme::eTag::FirstTheme);
        press(cGSTheme::eTag::OneWay);
        ASSERT_TRUE(stepUntilState("game", 120));
        cGSGame* game = state<cGSGame>("game");
        EXPECT_EQ(game->getRunCount(), run);
        ASSERT_NE(game->getWorld(), nullptr);
        steps(60);  // the run goes on
        EXPECT_EQ(game->getWorld()->getRunState(), eRunState::Running);
        ASSERT_TRUE(changeGameState("menu"));
        step();
        EXPECT_EQ(game->getWorld(), nullptr);
    }
}

TEST_F(Screens, TheBackKeyAsksToQuitAndASecondBackKeepsPlaying) {
    startToMenu();
    EXPECT_EQ(topMessageBox(), nullptr);
    pressKey(279);
    step();
    ASSERT_NE(topMessageBox(), nullptr);
    EXPECT_EQ(topMessageTitle(), "EXIT");
    // The dialog takes the input: the second back presses its "NO".
    pressKey(279);
    step();
    EXPECT_EQ(topMessageBox(), nullptr);
    steps(20);
    EXPECT_EQ(gTerminations, 0);
    EXPECT_EQ(current(), "menu");
    EXPECT_TRUE(log.empty());
    // "YES" saves and ends the process.
    pressKey(279);
    step();
    ASSERT_TRUE(answer(cGSMenu::eAnswer::Quit));
    EXPECT_EQ(gTerminations, 1);
    EXPECT_FALSE(app->isActive());
}

TEST_F(Screens, TheSceneTurnsInTheDirectionOfTheLastSwipe) {
    startToMenu();
    cGameWorldMainMenu* scene = menu()->getScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->getCar(), nullptr);
    ASSERT_NE(scene->getGarage(), nullptr);
    // Unwrapped turn per frame, degrees.
    auto turnOver = [&](int frames, float* slowest, float* fastest) {
        float previous = scene->getOrbitAngle(), total = 0.0f;
        *slowest = 1e9f;
        *fastest = 0.0f;
        for (int i = 0; i < frames; ++i) {
            step();
            float d = scene->getOrbitAngle() - previous;
            if (d > 180.0f) d -= 360.0f;
            if (d < -180.0f) d += 360.0f;
            previous = scene->getOrbitAngle();
            total += d;
            *slowest = std::min(*slowest, std::fabs(d));
            *fastest = std::max(*fastest, std::fabs(d));
        }
        return total;
    };
    float slowest = 0, fastest = 0;
    EXPECT_GT(turnOver(30, &slowest, &fastest), 0.0f);  // never swiped: positive
    EXPECT_GE(slowest, 10.0f * kDt - 1e-3f);

    struct Swipe {
        float fromX, toX;
        float sign;
    } swipes[] = {{600, 300, 1.0f}, {300, 700, -1.0f}, {700, 500, 1.0f}};
    for (const Swipe& s : swipes) {
        SCOPED_TRACE(s.toX - s.fromX);
        touch(Orvo::eGuiEventType::TouchBegin, s.fromX, 320);
        EXPECT_TRUE(scene->isTouching());
        touch(Orvo::eGuiEventType::TouchMove, s.toX, 320);
        touch(Orvo::eGuiEventType::TouchEnd, s.toX, 320);
        EXPECT_FALSE(scene->isTouching());
        // 10 degrees per second per pixel of the last move: 2000 and more, clamped to 1000, then falling
        // at 500 degrees per second squared.
        EXPECT_GE(std::fabs(scene->getSpinSpeed()), 2000.0f);
        steps(30);
        EXPECT_NEAR(scene->getSpinSpeed(), s.sign * (1000.0f - 500.0f * 30 * kDt), 0.5f);
        const float total = turnOver(120, &slowest, &fastest);
        EXPECT_GT(total * s.sign, 0.0f);
        EXPECT_GE(slowest, 10.0f * kDt - 1e-3f);  // at least 10 degrees per second
        EXPECT_GT(fastest, slowest);              // the swipe's speed decayed
        EXPECT_NEAR(std::fabs(scene->getSpinSpeed()), 10.0f, 1e-3f);
    }
}

TEST_F(Screens, TheCloudSaveQuestionComesOncePerVisit) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    // The cloud copy: the player's own data with more coins (a second cUserData would take the singleton).
    user->mCoins = 777;
    const std::vector<unsigned char> blob = user->writeBlob();
    user->mCoins = 5;
    config()->setBlob("UserDataFromCloud", blob.data(), static_cast<unsigned>(blob.size()));
    ASSERT_TRUE(user->hasUnmergedDataFromCloud());
    steps(10);
    int boxes = 0;
    for (const auto& child : guiRoot()->getChildren()) boxes += dynamic_cast<cMessageBox*>(child.get()) ? 1 : 0;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(topMessageTitle(), "CLOUD SAVE FOUND");
    EXPECT_TRUE(menu()->hasAskedAboutCloud());
    ASSERT_TRUE(answer(cGSMenu::eAnswer::CloudMerge));
    EXPECT_FALSE(user->hasUnmergedDataFromCloud());
    EXPECT_EQ(user->mCoins, 777);  // the merge keeps the larger total
    steps(20);
    EXPECT_EQ(topMessageBox(), nullptr);

    // A new copy while in the menu is asked about at once (the flag was cleared); "NO" discards it.
    config()->setBlob("UserDataFromCloud", blob.data(), static_cast<unsigned>(blob.size()));
    step();
    ASSERT_EQ(topMessageTitle(), "CLOUD SAVE FOUND");
    ASSERT_TRUE(answer(cGSMenu::eAnswer::CloudDiscard));
    EXPECT_FALSE(user->hasUnmergedDataFromCloud());
}

class Themes : public Screens {
protected:
    void toThemes(int coins) {
        startToMenu();
        cUserData::getSingleton()->mCoins = coins;
        pressKey(97);
        steps(2);
        ASSERT_EQ(current(), "themes");
    }
    cTheme* lockedTheme() {
        for (int i = 0; i < cThemeData::getSingleton()->getNumThemes(); ++i) {
            cTheme* t = cThemeData::getSingleton()->getThemeByIndex(i);
            if (t->mLocked && t->mPrice > 0) return t;
        }
        return nullptr;
    }
    int indexOf(cTheme* theme) {
        for (int i = 0; i < cThemeData::getSingleton()->getNumThemes(); ++i)
            if (cThemeData::getSingleton()->getThemeByIndex(i) == theme) return i;
        return -1;
    }
};

// Four themes: the third and the fourth button stand at the same place; the background model faces the camera.
TEST_F(Themes, LaterThemeButtonsShareThePlaceOfTheThird) {
    startToMenu();
    const std::string more =
        "<Themes><Theme id=\"7\" name=\"third\" icon=\"images/themes/theme_green.png\" levelsXML=\"x\" "
        "initialLock=\"0\"/><Theme id=\"8\" name=\"fourth\" icon=\"images/themes/theme_green.png\" "
        "levelsXML=\"x\" initialLock=\"0\"/></Themes>";
    ASSERT_TRUE(cThemeData::getSingleton()->initWithMemory(more.data(), static_cast<unsigned>(more.size()), "more"));
    ASSERT_GE(cThemeData::getSingleton()->getNumThemes(), 4);
    pressKey(97);
    steps(2);
    ASSERT_EQ(current(), "themes");
    Orvo::cButton* third = themeButton(cGSTheme::eTag::FirstTheme + 2);
    Orvo::cButton* fourth = themeButton(cGSTheme::eTag::FirstTheme + 3);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(fourth, nullptr);
    EXPECT_FLOAT_EQ(third->getPosition().x, fourth->getPosition().x);
    EXPECT_FLOAT_EQ(third->getPosition().y, fourth->getPosition().y);
    EXPECT_LT(themeButton(cGSTheme::eTag::FirstTheme)->getPosition().x, themeButton(cGSTheme::eTag::FirstTheme + 1)->getPosition().x);
    // A press past the end of the list does nothing.
    Orvo::cButton stray;
    stray.setTag(cGSTheme::eTag::FirstTheme + 9);
    themes()->onButtonPressed(&stray);
    EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Themes);

    // The background model stands at the camera target's x and y and turns with the camera.
    cGameWorldBackground* scene = themes()->getScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->getBackgroundActor(), nullptr);
    ASSERT_NE(scene->getBackgroundActor()->getRenderNode(), nullptr);
    float cq[4], aq[4], t[3];
    scene->getCamera()->getTransform(nullptr, nullptr, nullptr, &cq[0], &cq[1], &cq[2], &cq[3], nullptr, nullptr, nullptr);
    scene->getBackgroundActor()->getRenderNode()->getTransform(&t[0], &t[1], &t[2], &aq[0], &aq[1], &aq[2], &aq[3], nullptr,
                                                             nullptr, nullptr);
    EXPECT_NEAR(t[0], 0.16f, 1e-4f);
    EXPECT_NEAR(t[1], 1.78f, 1e-4f);
    const float dot = cq[0] * aq[0] + cq[1] * aq[1] + cq[2] * aq[2] + cq[3] * aq[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-3f);  // the same rotation (a quaternion or its negative)
}

TEST_F(Themes, ExactlyThePriceUnlocksAndTheLockGoesAtOnce) {
    toThemes(0);
    cTheme* theme = lockedTheme();
    ASSERT_NE(theme, nullptr);
    const int32_t tag = cGSTheme::eTag::FirstTheme + indexOf(theme);
    cUserData::getSingleton()->mCoins = theme->mPrice;
    Orvo::cButton* button = themeButton(tag);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->getChildByTag(cGSTheme::eTag::LockBase + theme->mID), nullptr);
    press(tag);
    EXPECT_EQ(topMessageTitle(), "LOCKED THEME");
    ASSERT_TRUE(answer(cGSTheme::eAnswer::PayCoins));
    EXPECT_EQ(topMessageTitle(), "UNLOCK THEME");
    ASSERT_TRUE(answer(cGSTheme::eAnswer::UnlockYes));
    EXPECT_EQ(cUserData::getSingleton()->mCoins, 0);
    EXPECT_FALSE(theme->mLocked);
    EXPECT_EQ(button->getChildByTag(cGSTheme::eTag::LockBase + theme->mID), nullptr);  // no frame needed
    EXPECT_EQ(themes()->getLockSprites().at(theme->mID), nullptr);
    steps(20);
    press(tag);
    EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Modes);
}

TEST_F(Themes, OneCoinShortOfThePriceIsRefused) {
    toThemes(0);
    cTheme* theme = lockedTheme();
    ASSERT_NE(theme, nullptr);
    cUserData::getSingleton()->mCoins = theme->mPrice - 1;
    press(cGSTheme::eTag::FirstTheme + indexOf(theme));
    ASSERT_TRUE(answer(cGSTheme::eAnswer::PayCoins));
    EXPECT_EQ(topMessageTitle(), "SORRY...");
    EXPECT_TRUE(theme->mLocked);
    EXPECT_EQ(cUserData::getSingleton()->mCoins, theme->mPrice - 1);
    EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Themes);
}

TEST_F(Themes, ARerollCostsTenCoinsAndNineAreRefused) {
    struct Case {
        int coins, after;
        const char* title;
    } cases[] = {{10, 0, ""}, {9, 9, "SORRY..."}, {25, 15, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        toThemes(c.coins);
        press(cGSTheme::eTag::Missions);
        ASSERT_NE(themeButton(cGSTheme::eTag::Reroll), nullptr);
        // The missions list sits in the screen's own layer, the panel's layer gone.
        EXPECT_EQ(guiRoot()->getChildByTag(cMissionData::kPanelTag), nullptr);
        EXPECT_GE(themes()->getLayer()->getChildren().size(), 4u);
        press(cGSTheme::eTag::Reroll);
        EXPECT_EQ(topMessageTitle(), "REROLL MISSIONS");
        ASSERT_TRUE(answer(cGSTheme::eAnswer::Reroll));
        EXPECT_EQ(cUserData::getSingleton()->mCoins, c.after);
        EXPECT_EQ(topMessageTitle(), c.title);
        if (c.after != c.coins) {
            // Saved at once: the stored user data is the one with the new total.
            void* data = nullptr;
            unsigned size = 0;
            ASSERT_TRUE(config()->getBlob("UserData", &data, &size));
            const std::vector<unsigned char> expected = cUserData::getSingleton()->writeBlob();
            EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size),
                      expected);
        }
        // The missions screen's back button returns to the theme selector.
        ASSERT_NE(themeButton(cGSTheme::eTag::MissionsBack), nullptr);
        steps(20);
        press(cGSTheme::eTag::MissionsBack);
        EXPECT_EQ(themes()->getScreen(), cGSTheme::eScreen::Themes);
        EXPECT_NE(themeButton(cGSTheme::eTag::FirstTheme), nullptr);
        stop();
    }
}

TEST_F(Themes, ModeButtonsSetTheRunFlags) {
    struct Case {
        int32_t tag;
        uint8_t twoWay, freeRide;
        int32_t board;
    } cases[] = {{cGSTheme::eTag::OneWay, 0, 0, 4}, {cGSTheme::eTag::TwoWay, 1, 0, 5}, {cGSTheme::eTag::FreeRide, 0, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        toThemes(0);
        press(cGSTheme::eTag::FirstTheme);
        press(c.tag);
        EXPECT_EQ(cUserData::getSingleton()->mTwoWay, c.twoWay);
        EXPECT_EQ(cUserData::getSingleton()->mFreeRide, c.freeRide);
        EXPECT_EQ(cLeaderboards::getSingleton()->getCurrentType(), c.board);
        EXPECT_NE(loadingWindow(), nullptr);
        ASSERT_TRUE(stepUntilState("game", 120));
        ASSERT_NE(state<cGSGame>("game")->getWorld(), nullptr);
        EXPECT_EQ(state<cGSGame>("game")->getWorld()->isTwoWay(), c.twoWay != 0);
        EXPECT_EQ(state<cGSGame>("game")->getWorld()->isFreeRide(), c.freeRide != 0);
        stop();
    }
}

// The content set with one file taken out (empty `bytes`) or replaced, packed into a scratch package.
std::string packageWith(const std::string& name, const std::string& bytes) {
    orvocontent::FileMap files;
    std::string error;
    if (!orvocontent::buildContentSet(files, error)) return std::string();
    if (bytes.empty()) {
        files.erase(name);
    } else {
        files[name] = bytes;
    }
    std::vector<unsigned char> package;
    if (!orvocontent::packContentSet(files, package, error)) return std::string();
    char dir[] = "/tmp/orvo_states_XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    const std::string path = std::string(dir) + "/data.opk";
    return orvocontent::writeFile(path, std::string(package.begin(), package.end())) ? path : std::string();
}

// A picture taken out is reported by the GUI manager, one that does not decode by the image; either
// way once, and the screen still builds and answers its keys.
TEST_F(Themes, AMissingOrBrokenPictureIsLoggedOnceAndTheScreenStillWorks) {
    struct Case {
        const char* bytes;
        const char* line;
    } cases[] = {{"", "Resource(images/lock.png) cannot be loaded."},
                 {"not a picture", "Invalid or missing image file: images/lock.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string package = packageWith("images/lock.png", c.bytes);
        ASSERT_FALSE(package.empty());
        testsupport::LogCapture captured;
        startToMenu(960, 640, package);
        pressKey(97);
        steps(2);
        ASSERT_EQ(current(), "themes");
        steps(5);
        EXPECT_EQ(captured.count(c.line), 1u);
        cTheme* theme = lockedTheme();
        ASSERT_NE(theme, nullptr);
        EXPECT_NE(themeButton(cGSTheme::eTag::FirstTheme + indexOf(theme)), nullptr);
        EXPECT_NE(themes()->getLockSprites().at(theme->mID), nullptr);
        pressKey(279);  // the buttons still answer their keys
        steps(2);
        EXPECT_EQ(current(), "menu");
        stop();
        std::remove(package.c_str());
        std::remove(package.substr(0, package.size() - 9).c_str());
    }
}

}  // namespace
