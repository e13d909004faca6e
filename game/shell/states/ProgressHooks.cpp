#include "game/shell/states/ProgressHooks.h"

#include "game/shell/app/Application.h"
#include "game/shell/kit/Cursor.h"
#include "game/shell/states/ProfileWindow.h"
#include "gui/GuiManager.h"

// Of these services only the news is in the build yet: every other call does
// nothing and gives the neutral answer. A service that joins replaces its
// lines here with a call through its singleton, skipped while it is null.

namespace hooks {

void createDailyReward() {}
void createPatterns() {}
void createWordGame() {}
void createAchievements() {}
void createLeaderboards() {}
void createMissions() {}
void createTutorial() {}
void createRewards() {}
void createFocusCursor(Orvo::cGuiManager* gui) {
    if (!gui || !gui->getRootWidget() || gui->getFocusHandler()) return;
    cCursor* cursor = new cCursor();
    cursor->setScale(gui->getWindowSize().x / 960.0f);
    gui->setFocusHandler(cursor);
    gui->getRootWidget()->addChild(cursor, cCursor::kZOrder);
}

void setFocusCursorEnabled(bool enabled) {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(enabled);
}

bool isTutorialFinished() { return true; }
void tutorialStart() {}
void tutorialPointAt(int32_t, Orvo::cWidget*) {}
void tutorialAction(int32_t, Orvo::cWidget*) {}

void showDailyRewardIfNeeded() {}
bool hasDailyReward() { return false; }
int32_t dailyRewardTier() { return -1; }
int32_t dailyRewardRemainingSeconds() { return 0; }

void setWordGamePanelAnchor(float, float) {}

void uploadAchievements() {}
void uploadLeaderboards() {}
void setLeaderboardType(int32_t) {}

void detachMissionsPanel() {}
Orvo::cWidget* showMissionsPanel(bool, bool, bool, bool, bool) { return nullptr; }
void resetAndRefreshMissions() {}

int32_t newsBadge() { return cApplication::getNewsBadge(); }
void showNews() { cApplication::showNews(); }
void openProfileWindow() { (new cProfileWindow())->show(); }

}  // namespace hooks
