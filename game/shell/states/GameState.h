// The game state "game": the state of a run. It owns the run world while it
// is current and forwards the frame to it; entered from the themes screen
// through the loading window, left by the run's own buttons. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"

class cGameWorldVrenn;

class cGSGame : public Orvo::IBaseState {
public:
    // Called with each new run world before its setup (tests attach their observers there); null by default.
    static void (*msWorldCreated)(cGameWorldVrenn* world);

    cGSGame() = default;
    ~cGSGame() override;

    // A new run world, set up at once; both arguments are ignored.
    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    // The run world goes (actors, render nodes, bodies, HUD).
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    // The loading window road back to the menu; the game never takes it.
    virtual void exitToMenu();

    // The loading window found nothing left to load: the run starts.
    void onLoadingFinished();
    void OnLoadingDeinit();
    void OnLoadingInitMenu();
    void OnLoadingInit();

    cGameWorldVrenn* getWorld() const { return mWorld; }
    // Runs entered in this program (tests read it).
    int getRunCount() const { return mRuns; }

private:
    void deleteWorld();

    cGameWorldVrenn* mWorld = nullptr;  // owned
    int mRuns = 0;
};
