// A 3D scene inside the GUI's draw order: when the tree reaches the viewport,
// its camera renders its scene through the 3D renderer (the camera's own
// viewport decides where on the screen), so widgets drawn after it appear on
// top. The widget's position and size do not move the 3D image.
#pragma once

#include "gui/Widget.h"

namespace Orvo {

class cRenderNodeCamera;

class cViewport3D : public cWidget {
public:
    // No camera.
    cViewport3D();
    // Keeps the camera (not owned); the viewport takes no events.
    explicit cViewport3D(cRenderNodeCamera* camera);

    // The class is not registered with the GUI manager: null until registerClass runs.
    cClassInfo* getClass() const override { return mClassInfo; }
    // The camera's scene, then the GUI renderer's state back; with renderer flag
    // 0x2 a grey placeholder over whatever the scissor lets through.
    void draw(cGuiRenderer* renderer) override;

    void setCamera(cRenderNodeCamera* camera) { mCamera = camera; }
    cRenderNodeCamera* getCamera() const { return mCamera; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

private:
    cRenderNodeCamera* mCamera = nullptr;  // owned by its world
};

}  // namespace Orvo
