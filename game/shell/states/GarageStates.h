// The thin states that own one menu scene each: "garage" (the car row),
// "shop" (the prize box) and "viewer" (the car viewer). The scenes build their
// own GUI and request the next state themselves. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"
#include "game/shell/scenes/GarageScene.h"
#include "game/shell/scenes/ShopScene.h"
#include "game/shell/scenes/ViewerScene.h"

// A state that makes its scene on entering, updates it and deletes it on leaving.
template <class Scene>
class cSceneState : public Orvo::IBaseState {
public:
    cSceneState() = default;
    ~cSceneState() override { delete mScene; }
    void onEnter(const char*, const char*) override {
        delete mScene;
        mScene = new Scene();
        mScene->setup();
    }
    void update(float dt) override {
        if (mScene) mScene->update(dt);
    }
    void onExit(const char*) override {
        delete mScene;
        mScene = nullptr;
    }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}
    Scene* getScene() const { return mScene; }

protected:
    Scene* mScene = nullptr;  // owned
};

class cGSGarage : public cSceneState<cGameWorldGarage> {
public:
    virtual void exitToMenu() {}
};

class cGSShop : public cSceneState<cGameWorldShop> {
public:
    virtual void exitToMenu() {}
};

class cGSViewer : public cSceneState<cGameWorldViewer> {};
