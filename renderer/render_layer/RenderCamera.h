// The render layer's camera: a node wrapper over a renderer camera that adds a
// perspective from field of view, aspect and lens shift; viewports given as
// fractions of the render root's window that follow its size (with the aspect and
// the pipeline's buffers following the viewport); projection of world points to
// the screen; and rays and picks through screen points. Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "renderer/render_layer/RenderNode.h"

#include <cstdint>

namespace Orvo {

struct eRenderCameraFlags {
    enum Enum : uint32_t {
        RelativeViewport = 2,  // the viewport is given in fractions of the window
        AspectFromViewport = 4,
        ResizePipelineBuffers = 8,  // the pipeline's buffers take the viewport's size
    };
};

class cRenderNodeCamera : public cRenderNode {
public:
    // A camera on the pipeline: 90 degrees, aspect 4/3, near 1, far 1000, the whole window.
    cRenderNodeCamera(cRenderWorld* world, const cRenderResPipeline& pipeline, unsigned int flags);
    // A wrapper of an existing camera (flags 6: relative viewport, aspect from it).
    explicit cRenderNodeCamera(int handle);
    ~cRenderNodeCamera() override;

    // Stores the values (the aspect only without flag 4) and writes the frustum.
    void setProjection(float fov, float aspect, float nearPlane, float farPlane, float shiftX, float shiftY);
    void setAspect(float aspect);
    void setAov(float fov);
    void setupProjection();
    // Fractions of the window with flag 2, pixels otherwise.
    void setViewport(float x, float y, float width, float height);
    void onWindowSizeChanged();
    void setPipeline(const cRenderResPipeline& pipeline);
    void setStartViewID(int id);
    void setOutputTexture(const cRenderResTexture* texture);
    void setFrustumPlaneOffset(int plane, float offset);
    void setViewTransform(const matrix4& matrix);
    void render();

    // Screen coordinates (0 to 1, origin bottom left) of a world point; always true.
    // A point in the camera's plane (w = 0) gives (0, 0).
    bool project(float x, float y, float z, float* sx, float* sy);
    // The ray through a screen point, from the near plane to the far plane.
    void pickRay(float sx, float sy, float* ox, float* oy, float* oz, float* dx, float* dy, float* dz);
    void unproject(float sx, float sy, float* ox, float* oy, float* oz, float* dx, float* dy, float* dz);
    // The model wrapper of this camera's world under the screen point, or null.
    cRenderNode* pickNode(float sx, float sy, float* x, float* y, float* z);
    vec3 getEyePos() const;
    vec3 getEyeDir() const;
    // The renderer's frustum query is not implemented: false and null.
    bool frustumTest(float x0, float y0, float x1, float y1);
    cRenderNode* getFrustumTestResult(int index);

    float getFov() const { return fov; }
    float getAspect() const { return aspect; }
    float getNear() const { return nearPlane; }
    float getFar() const { return farPlane; }
    unsigned int getFlags() const { return flags; }

private:
    void subscribe();

    float fov = 90.0f;
    float aspect = 4.0f / 3.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    float viewportX = 0.0f;
    float viewportY = 0.0f;
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    unsigned int flags = 0;
};

// A camera matrix at the eye looking at the target.
void matrix4SetLookAtTransform(matrix4& m, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                               float targetZ, float upX, float upY, float upZ);
// A camera matrix orbiting the target at that distance (angles in degrees).
void matrix4SetObjectViewTransform(matrix4& m, float targetX, float targetY, float targetZ, float distance, float yaw,
                                   float pitch);

}  // namespace Orvo
