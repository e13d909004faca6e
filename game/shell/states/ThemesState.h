// The game state "themes", reached from the menu's play button: over the
// background scene it shows the theme selector (locked worlds can be bought
// with coins), the mode selector (one way, two way, free ride; a mode starts
// the run behind the loading window) and the missions screen (reroll for 10
// coins). It also answers the rewarded video that gives 15 coins. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"

#include <cstdint>
#include <map>

namespace Orvo {
class cButton;
class cDockLayout;
class cWidget;
}  // namespace Orvo
class cGameWorldBackground;
class cMessageBox;

class cGSTheme : public Orvo::IBaseState {
public:
    struct eTag {
        enum Enum : int32_t {
            Back = 0,
            OneWay = 1,
            TwoWay = 2,
            FreeRide = 3,
            Missions = 4,
            Reroll = 5,
            MissionsBack = 7,
            UnlockCancel = 12,
            PreviousTheme = 13,
            NextTheme = 14,
            HighlightedTheme = 15,
            FirstTheme = 16,  // 16 + theme index
            LockBase = 9003,  // + theme id, on the theme's button
        };
    };
    struct eAnswer {
        enum Enum : int32_t {
            Reroll = 6,
            PayCoins = 8,
            UnlockNo = 9,
            UnlockYes = 10,
            Cancel = 12,
            GetCoins = 9004,
            VideoReward = 9005,
            NotEnoughOk = 9006,
        };
    };
    struct eScreen {
        enum Enum : int32_t { Themes = 1, Modes = 2 };
    };
    static const int32_t kRerollPrice = 10;
    static const int32_t kVideoReward = 15;

    cGSTheme() = default;
    ~cGSTheme() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}

    void createThemeSelector();
    void createModeSelector();
    void createMissions();
    void onButtonPressed(Orvo::cButton* button);
    void onMessageBoxFinished(cMessageBox* box);
    void onRewardedVideoCompleted(bool completed);
    void createThemeUnlockPanel(int32_t themeID);
    void rerollMissions();
    void removeLocks();
    void race();

    int32_t getScreen() const { return mScreen; }
    Orvo::cDockLayout* getLayer() const { return mLayer; }
    cGameWorldBackground* getScene() const { return mScene; }
    const std::map<int32_t, Orvo::cWidget*>& getLockSprites() const { return mLocks; }

private:
    Orvo::cDockLayout* newLayer(bool withCoins, bool withCars);
    Orvo::cButton* addButton(Orvo::cWidget* parent, int32_t tag, const char* image, const char* label, float x, float y,
                             float ax, float ay);
    void addBackButton(int32_t tag);
    void addTitle(const char* title);
    cMessageBox* newBox(const char* title, const char* text);

    int32_t mScreen = eScreen::Themes;
    std::map<int32_t, Orvo::cWidget*> mLocks;
    cGameWorldBackground* mScene = nullptr;  // owned
    Orvo::cDockLayout* mLayer = nullptr;
    int32_t mHighlighted = 0;
};
