// The small 3D world behind the themes, options and credits screens: one
// background model that always faces a fixed camera, lit by the level
// project's "menu" environment. The owning state creates it on entering,
// updates it every frame and deletes it on leaving. Main thread only.
#pragma once

#include "Core/world/GameWorld.h"

namespace Orvo {
class cActorMesh;
class cRenderNodeCamera;
class cRenderNodeLight;
class cViewport3D;
}  // namespace Orvo

class cGameWorldBackground : public Orvo::cGameWorld {
public:
    static const char* const kModel;  // "models/etc/menu_background.h3d"
    static const char* const kEnvironment;  // "menu"

    cGameWorldBackground() = default;
    // Deletes the sun light if any, takes the viewport out of the GUI, then the world goes.
    ~cGameWorldBackground() override;

    void update(float dt) override;
    // The camera, its viewport and the model, then the environment.
    virtual void setup();

    Orvo::cViewport3D* getViewport() const { return mViewport; }
    Orvo::cRenderNodeCamera* getCamera() const { return mCamera; }
    Orvo::cActorMesh* getBackgroundActor() const { return mBackground; }

protected:
    void createCamera();
    void setupEnv();
    void updateCamera();

    Orvo::cRenderNodeLight* mSunLight = nullptr;
    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cActorMesh* mBackground = nullptr;     // the world holds it
};
