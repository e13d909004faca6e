// The screens' calls into the game's services: missions, achievements,
// leaderboards, rewards, the daily reward, the word game, the tutorial, the
// traffic patterns, the news, the profile window and the focus cursor. Each
// call reaches its service through the service's singleton and does nothing
// (or answers the neutral value given) while the service does not exist;
// those not in the build yet (the profile window, the focus cursor) are such
// no-ops until they join. Main thread only.
#pragma once

#include <cstdint>

namespace Orvo {
class cDockLayout;
class cGuiManager;
class cWidget;
}  // namespace Orvo

namespace hooks {

// --- Creation by the boot state (each loads its data file and config blob) ---
void createDailyReward();
void createPatterns();
void createWordGame();
void createAchievements();
void createLeaderboards();
void createMissions();
void createTutorial();
void createRewards();
// The focus cursor, scaled to the window and made the GUI's focus handler.
void createFocusCursor(Orvo::cGuiManager* gui);

// --- Focus cursor ---
void setFocusCursorEnabled(bool enabled);

// --- Tutorial --- (finished when there is none)
bool isTutorialFinished();
void tutorialStart();
// Points the tutorial's step at a widget (action 0).
void tutorialPointAt(int32_t step, Orvo::cWidget* widget);
void tutorialAction(int32_t action, Orvo::cWidget* widget);

// --- Daily reward --- (none: no tier, no countdown)
void showDailyRewardIfNeeded();
bool hasDailyReward();
int32_t dailyRewardTier();
int32_t dailyRewardRemainingSeconds();

// --- Word game ---
void setWordGamePanelAnchor(float x, float y);

// --- Achievements and leaderboards ---
void uploadAchievements();
void uploadLeaderboards();
// The current leaderboard type of the run (4 one way, 5 two way, 6 free ride).
void setLeaderboardType(int32_t type);

// --- Missions ---
// Detaches the missions panel from any layer.
void detachMissionsPanel();
// The missions panel (arguments as the missions screen passes them); null without missions.
Orvo::cWidget* showMissionsPanel(bool a, bool b, bool c, bool d, bool e);
void resetAndRefreshMissions();

// --- News and the profile window ---
// The news badge count: news items the player has not opened yet.
int32_t newsBadge();
void showNews();
void openProfileWindow();

}  // namespace hooks
