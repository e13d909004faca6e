/*
 * Forwards the screens' requests to the progress services and creates those services at boot. The
 * create functions for the services build an object only when its singleton is absent and then
 * load its data; later calls look the singleton up anew, so no service pointer is kept here.
 * Loading is tied to creation: calling a create function again leaves the live service and its
 * state as they are.
 */
#include "game/shell/states/ProgressHooks.h"

#include "game/gameplay/actors/TrafficPatterns.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/Cursor.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WordGame.h"
#include "game/shell/states/ProfileWindow.h"
#include "gui/GuiManager.h"

// Each call goes through its service's singleton and is skipped while the
// service does not exist. Still missing from the build: the missions panel
// builder; its call does nothing until it joins.

namespace hooks {

namespace {

// Null means "already there", not failure; the caller's if then skips the loading steps. Without
// that, a second call would read the config again over the running state.
template <class T>
T* make() {
    return T::getSingleton() ? nullptr : new T();
}

}  // namespace

void createDailyReward() {
    if (cDailyReward* daily = make<cDailyReward>()) daily->init();
}

void createPatterns() {
    if (cPatterns* patterns = make<cPatterns>()) patterns->initWithFile("etc/patterns.json");
}

void createWordGame() {
    if (cWordGame* words = make<cWordGame>()) {
        words->initWithFile("etc/wordgame.json");
        // The config is read after the data file, and initIfNeeded() comes last so that it sees
        // the loaded state.
        words->loadFromConfig();
        words->initIfNeeded();
    }
}

void createAchievements() {
    if (cAchievements* achievements = make<cAchievements>()) {
        achievements->init("etc/achievements.xml");
        achievements->loadFromConfig();
    }
}

void createLeaderboards() {
    if (cLeaderboards* boards = make<cLeaderboards>()) boards->loadFromConfig();
}

void createMissions() {
    if (cMissionData* missions = make<cMissionData>()) {
        missions->initWithFile("etc/missions.xml");
        missions->loadFromConfig();
        missions->refreshMissions();
    }
}

void createTutorial() {
    if (cTutorial* tutorial = make<cTutorial>()) {
        tutorial->init();
        tutorial->loadFromConfig();
        // Set after loading, so this value stands whatever init() or the config put there.
        tutorial->mTapLabelDelay = 2.5f;
    }
}

void createRewards() {
    if (cRewards* rewards = make<cRewards>()) rewards->loadFromConfig();
}

void createFocusCursor(Orvo::cGuiManager* gui) {
    if (!gui || !gui->getRootWidget() || gui->getFocusHandler()) return;
    cCursor* cursor = new cCursor();
    // The scale is relative to a window 960 wide: at 1920 it is 2, at 480 it is 0.5.
    cursor->setScale(gui->getWindowSize().x / 960.0f);
    gui->setFocusHandler(cursor);
    gui->getRootWidget()->addChild(cursor, cCursor::kZOrder);
}

void setFocusCursorEnabled(bool enabled) {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(enabled);
}

bool isTutorialFinished() {
    cTutorial* tutorial = cTutorial::getSingleton();
    // No tutorial counts as finished, so a screen that waits for its end is not held up.
    return !tutorial || tutorial->isCompleted();
}

void tutorialStart() {
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->TutorialStart(0);
}

void tutorialPointAt(int32_t step, Orvo::cWidget* widget) {
    cTutorial* tutorial = cTutorial::getSingleton();
    // The step must be the current phase: with the tutorial in phase 3, a call for step 2 is
    // dropped. tutorialAction() has no such test and passes even a null widget on.
    if (tutorial && widget && tutorial->getPhase() == step) tutorial->Tutorial(0, widget);
}

void tutorialAction(int32_t action, Orvo::cWidget* widget) {
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Tutorial(action, widget);
}

void showDailyRewardIfNeeded() {
    if (cDailyReward* daily = cDailyReward::getSingleton()) daily->showRewardIfNeeded();
}

bool hasDailyReward() { return cDailyReward::getSingleton() != nullptr; }

int32_t dailyRewardTier() {
    cDailyReward* daily = cDailyReward::getSingleton();
    // -1 marks the missing service; the countdown below answers 0 instead, which alone does not
    // tell whether a service exists.
    return daily ? daily->getTier() : -1;
}

int32_t dailyRewardRemainingSeconds() {
    cDailyReward* daily = cDailyReward::getSingleton();
    return daily ? daily->getRemaining() : 0;
}

void setWordGamePanelAnchor(float x, float y) {
    // Nothing is remembered for later: an anchor sent before the word game exists is lost.
    if (cWordGame* words = cWordGame::getSingleton()) words->mBannerPosition = Orvo::sGuiVec2(x, y);
}

void uploadAchievements() {
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->uploadToSocialPlatform();
}

void uploadLeaderboards() {
    if (cLeaderboards* boards = cLeaderboards::getSingleton()) boards->uploadToSocialPlatform();
}

void setLeaderboardType(int32_t type) {
    if (cLeaderboards* boards = cLeaderboards::getSingleton()) boards->setCurrentType(type);
}

void detachMissionsPanel() {
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(nullptr);
}

Orvo::cWidget* showMissionsPanel(bool animateCompleted, bool withStatus, bool unused, bool withWordGame, bool bare) {
    cMissionData* missions = cMissionData::getSingleton();
    // The five flags are all bool and go through by position, so a swapped pair would still
    // compile.
    return missions ? missions->ShowMissionsPanel(animateCompleted, withStatus, unused, withWordGame, bare) : nullptr;
}

void resetAndRefreshMissions() {
    if (cMissionData* missions = cMissionData::getSingleton()) {
        missions->DebugMissionReset();
        missions->refreshMissions();
    }
}

int32_t newsBadge() { return cApplication::getNewsBadge(); }
void showNews() { cApplication::showNews(); }
void openProfileWindow() { (new cProfileWindow())->show(); }

}  // namespace hooks
