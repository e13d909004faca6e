// Camera nodes: a view of the scene with its projection (perspective or orthographic, planes that can
// be widened one by one), its viewport, the pipeline that renders it and an optional output texture,
// keeping the view and projection matrices and the view frustum up to date with the node.
#pragma once

#include "renderer/math/Frustum.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/scene/SceneNode.h"

#include <cstdint>

namespace Heron3D {

struct CameraNodeParams {
    enum List {
        PipeResI = 600,
        OutTexResI = 601,
        LeftPlaneF = 602,
        RightPlaneF = 603,
        BottomPlaneF = 604,
        TopPlaneF = 605,
        NearPlaneF = 606,
        FarPlaneF = 607,
        ViewportXI = 608,
        ViewportYI = 609,
        ViewportWidthI = 610,
        ViewportHeightI = 611,
        OrthoI = 612,
        PlaneOffsetsF = 614,  // components 0 to 5: left, right, bottom, top, near, far
    };
};

class CameraNode : public SceneNode {
public:
    explicit CameraNode(PipelineResource* pipeline);
    ~CameraNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    void onUpdateTransform() override;

    // A symmetric perspective: vertical field of view in degrees, width / height, near and far plane.
    void setupViewParams(float fov, float aspect, float nearPlane, float farPlane);

    SmartResPtr<PipelineResource> pipeline;
    SmartResPtr<TextureResource> outputTexture;  // null: the window
    Matrix4f viewMat, projMat;
    Frustum frustum;
    Vec3f worldPos;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 320, viewportHeight = 240;
    float nearLeft = -0.0552285f, nearRight = 0.0552285f, nearBottom = -0.0414214f, nearTop = 0.0414214f;
    float nearDist = 0.1f, farDist = 1000.0f;
    bool orthographic = false;
    float planeOffsets[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace Heron3D
