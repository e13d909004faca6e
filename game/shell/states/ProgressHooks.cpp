#include "game/shell/states/ProgressHooks.h"

// None of these services is in the build yet: every call does nothing and
// gives the neutral answer. A service that joins replaces its lines here with
// a call through its singleton, skipped while the singleton is null.

namespace hooks {

void createDailyReward() {}
void createPatterns() {}
void createWordGame() {}
void createAchievements() {}
void createLeaderboards() {}
void createMissions() {}
void createTutorial() {}
void createRewards() {}
void createFocusCursor(Orvo::cGuiManager*) {}

void setFocusCursorEnabled(bool) {}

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

int32_t newsBadge() { return 0; }
void showNews() {}
void openProfileWindow() {}

}  // namespace hooks
