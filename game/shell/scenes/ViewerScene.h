// The car viewer: the user data's viewer car on a turntable, close up. It
// turns slowly by itself, a drag spins it and a flick keeps it spinning,
// slowing down to the idle turn. "SHARE" (owned cars only) lays the logo over
// the screen and hands a screenshot to the platform's share function. Owned by
// the "viewer" state; leaves to "garage". Main thread only.
#pragma once

#include "Core/world/GameWorld.h"
#include "gui/GuiEvent.h"

#include <cstdint>

namespace Orvo {
class cActorMesh;
class cButton;
class cDockLayout;
class cRenderNodeCamera;
class cRenderNodeLight;
class cViewport3D;
class cWidget;
}  // namespace Orvo

class cGameWorldViewer : public Orvo::cGameWorld {
public:
    struct eTag {
        enum Enum : int32_t { Back = 0, Share = 1 };
    };
    static constexpr float kIdleSpeed = 10.0f;    // degrees per second
    static constexpr float kMaxSpeed = 1000.0f;
    static constexpr float kDecay = 500.0f;       // degrees per second each second
    static const char* const kShareText;          // "I got this beauty playing Zindle Brask!\n"

    cGameWorldViewer() = default;
    ~cGameWorldViewer() override;

    void update(float dt) override;
    virtual void setup();
    virtual void setupEnv();
    virtual bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);

    void onButtonPressed(Orvo::cButton* button);
    void createLogoOverlay();

    float getYaw() const { return mYaw; }
    float getSpinSpeed() const { return mSpinSpeed; }
    void setSpinSpeed(float s) { mSpinSpeed = s; }
    bool isTouching() const { return mTouchID >= 0; }
    Orvo::cDockLayout* getLayout() const { return mLayout; }
    Orvo::cActorMesh* getCar() const { return mCar; }
    Orvo::cViewport3D* getViewport() const { return mViewport; }
    Orvo::cWidget* getOverlay() const { return mOverlay; }

private:
    void createCar();
    void createGUI();

    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cRenderNodeLight* mSunLight = nullptr;
    Orvo::cDockLayout* mLayout = nullptr;
    float mYaw = 0.0f;
    float mVerticalDrag = 0.0f;
    float mSpinSpeed = 0.0f;
    float mPreviousX = 0.0f;
    float mLatestX = 0.0f;
    int32_t mTouchID = -1;
    float mLastTouch[2] = {0.0f, 0.0f};
    Orvo::cActorMesh* mCar = nullptr;
    Orvo::cActorMesh* mBackground = nullptr;
    Orvo::cWidget* mOverlay = nullptr;
    uint8_t mShareRequested = 0;
};
