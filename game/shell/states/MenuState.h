// The game state "menu", the hub of the game: the garage scene with the
// selected car, and a GUI layer with the logo, the play, car selection,
// settings, news, games-service and more-games buttons, the coin counter and
// the daily-reward timer. The back key asks whether to quit; the menu asks
// once per visit whether to merge a cloud save. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"
#include "gui/GuiEvent.h"

#include <cstdint>

namespace Orvo {
class cButton;
class cDockLayout;
class cWidget;
}  // namespace Orvo
class cGameWorldMainMenu;
class cMessageBox;

class cGSMenu : public Orvo::IBaseState {
public:
    struct eTag {
        enum Enum : int32_t {
            Play = 1,
            Settings = 6,
            CarSelection = 7,
            Profile = 8,
            MoreGames = 9,
            News = 11,
            NewsBadge = 12,       // in the news button
            NewsBadgeLabel = 13,  // in the badge
            GiftCoins = 17,
            Wander = 18,
            TimerBox = 19,
            TimerLabel = 20,
        };
    };
    struct eAnswer {
        enum Enum : int32_t { QuitNo = 0, Quit = 3, CloudDiscard = 4, CloudMerge = 5 };
    };

    cGSMenu() = default;
    ~cGSMenu() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    // The focus cursor comes back.
    void onLoadingFinished();

    void onButtonPressed(Orvo::cButton* button);
    // The layer's handler: the back key (279) or pad button 2 opens the quit dialog.
    bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    void onMessageBoxFinished(cMessageBox* box);
    void updateRewardTimer();

    // The loading-window roads: to "collections", and (unused) to "game".
    void garage();
    void onLoadingDeinit();
    void race();

    Orvo::cDockLayout* getLayer() const { return mLayer; }
    cGameWorldMainMenu* getScene() const { return mScene; }
    bool hasAskedAboutCloud() const { return mCloudPrompt != 0; }

    // Ends the process after saving (the Java bridge's by default); tests replace it.
    typedef void (*Terminate)();
    static Terminate msTerminate;

private:
    void buildLayer();
    void deleteScene();
    Orvo::cButton* addButton(int32_t tag, const char* image, float x, float y, float ax, float ay);

    int32_t mRewardCountdownShown = -1;
    int32_t mRewardTierShown = -1;
    Orvo::cDockLayout* mLayer = nullptr;
    uint8_t mCloudPrompt = 0;
    cGameWorldMainMenu* mScene = nullptr;  // owned
    int32_t mNewsCountShown = 0;
};
