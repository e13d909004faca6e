// The main menu's 3D scene: the player's selected car in the garage, seen by
// a camera orbiting it. A finger spins the scene; after the finger lifts the
// spin slows to 10 degrees per second in the direction of the last swipe and
// keeps turning at that speed. Main thread only.
#pragma once

#include "Core/world/GameWorld.h"
#include "gui/GuiEvent.h"

#include <cstdint>

namespace Orvo {
class cActorMesh;
class cButton;
class cRenderNodeCamera;
class cRenderNodeLight;
class cViewport3D;
class cWidget;
}  // namespace Orvo

class cGameWorldMainMenu : public Orvo::cGameWorld {
public:
    static const char* const kGarageModel;  // "models/theme_green/garage.h3d"
    static const char* const kEnvironment;  // "mainmenu"
    static constexpr float kMinSpinSpeed = 10.0f;    // degrees per second
    static constexpr float kMaxSpinSpeed = 1000.0f;
    static constexpr float kSpinDecay = 500.0f;      // degrees per second squared

    cGameWorldMainMenu() = default;
    ~cGameWorldMainMenu() override;

    void setup();
    void update(float dt) override;
    // Events of the scene's viewport; always consumed.
    bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    void onButtonPressed(Orvo::cButton*) {}

    float getOrbitAngle() const { return mOrbitAngle; }
    float getSpinSpeed() const { return mSpinSpeed; }
    bool isTouching() const { return mTouching != 0; }
    Orvo::cViewport3D* getViewport() const { return mViewport; }
    Orvo::cRenderNodeCamera* getCamera() const { return mCamera; }
    Orvo::cActorMesh* getCar() const { return mCar; }
    Orvo::cActorMesh* getGarage() const { return mGarage; }

protected:
    void setupEnv();
    void createCamera();
    void createWorld();
    void createCar();
    void updateCamera();

    Orvo::cRenderNodeLight* mSunLight = nullptr;
    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    float mOrbitAngle = 180.0f;
    uint8_t mTouching = 0;
    float mPreviousTouch[2] = {0, 0};
    float mLastTouch[2] = {0, 0};
    Orvo::cActorMesh* mCar = nullptr;     // the world holds it
    Orvo::cActorMesh* mGarage = nullptr;  // the world holds it
    int32_t mTouchPointer = -1;
    float mSpinSpeed = 0.0f;
};
