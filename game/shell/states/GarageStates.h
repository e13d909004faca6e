// The thin states that own one menu scene each: "garage" (the car row),
// "shop" (the prize box) and "viewer" (the car viewer). The scenes build their
// own GUI and request the next state themselves. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"

class cGameWorldGarage;
class cGameWorldShop;
class cGameWorldViewer;

class cGSGarage : public Orvo::IBaseState {
public:
    cGSGarage() = default;
    ~cGSGarage() override;
    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}
    virtual void exitToMenu() {}
    cGameWorldGarage* getScene() const { return mScene; }

private:
    cGameWorldGarage* mScene = nullptr;  // owned
};

class cGSShop : public Orvo::IBaseState {
public:
    cGSShop() = default;
    ~cGSShop() override;
    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}
    virtual void exitToMenu() {}
    cGameWorldShop* getScene() const { return mScene; }

private:
    cGameWorldShop* mScene = nullptr;  // owned
};

class cGSViewer : public Orvo::IBaseState {
public:
    cGSViewer() = default;
    ~cGSViewer() override;
    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}
    cGameWorldViewer* getScene() const { return mScene; }

private:
    cGameWorldViewer* mScene = nullptr;  // owned
};
