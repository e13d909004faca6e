/*
 * Holds a camera's settings and derives its view matrix, projection matrix and frustum from them.
 * The setters and setupViewParams only store values; those that shape the projection or the
 * frustum also mark the node dirty. onUpdateTransform then recomputes everything derived, in one
 * place, from the world transform and the stored planes. Until it runs, the matrices still show
 * the former settings.
 */
#include "renderer/scene/CameraNode.h"

#include "renderer/Modules.h"
#include "renderer/resources/ResourceManager.h"

#include <cmath>

namespace Heron3D {

namespace {
const float kDegToRad = 0.017453292f;
}

CameraNode::CameraNode(PipelineResource* pipeline) : SceneNode(SceneNodeTypes::Camera), pipeline(pipeline) {}

CameraNode::~CameraNode() {}

// Handle 0 stands for a missing pipeline or output texture.
int CameraNode::getParamI(int param) {
    switch (param) {
        case CameraNodeParams::PipeResI:
            return pipeline != nullptr ? pipeline->getHandle() : 0;
        case CameraNodeParams::OutTexResI:
            return outputTexture != nullptr ? outputTexture->getHandle() : 0;
        case CameraNodeParams::ViewportXI:
            return viewportX;
        case CameraNodeParams::ViewportYI:
            return viewportY;
        case CameraNodeParams::ViewportWidthI:
            return viewportWidth;
        case CameraNodeParams::ViewportHeightI:
            return viewportHeight;
        case CameraNodeParams::OrthoI:
            return orthographic ? 1 : 0;
        default:
            return SceneNode::getParamI(param);
    }
}

// Viewport, pipeline and output texture do not enter the matrices, so changing them does not mark
// the node dirty; the orthographic switch does.
void CameraNode::setParamI(int param, int value) {
    Resource* res = nullptr;
    switch (param) {
        case CameraNodeParams::PipeResI:
            if (Modules::_resourceManager != nullptr) res = Modules::resMan().resolveResHandle(value);
            // A handle that does not resolve to a pipeline reports an error and leaves the current
            // pipeline in place.
            if (res == nullptr || res->getType() != ResourceTypes::Pipeline) {
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DCamera::PipeResI");
                return;
            }
            pipeline = static_cast<PipelineResource*>(res);
            return;
        case CameraNodeParams::OutTexResI:
            if (Modules::_resourceManager != nullptr) res = Modules::resMan().resolveResHandle(value);
            // Unlike the pipeline, the output texture may be cleared: a handle that resolves to
            // nothing, such as that of no resource, sets it to null without an error. A resource
            // of another kind, or a texture that is not 2D, reports an error and keeps the old
            // one.
            if (res == nullptr) {
                outputTexture = nullptr;
            } else if (res->getType() == ResourceTypes::Texture &&
                       static_cast<TextureResource*>(res)->getTexType() == TextureTypes::Tex2D) {
                outputTexture = static_cast<TextureResource*>(res);
            } else {
                Modules::setError("Invalid 2D texture resource in h3dSetNodeParamI for H3DCamera::OutTexResI");
            }
            return;
        case CameraNodeParams::ViewportXI:
            viewportX = value;
            return;
        case CameraNodeParams::ViewportYI:
            viewportY = value;
            return;
        case CameraNodeParams::ViewportWidthI:
            viewportWidth = value;
            return;
        case CameraNodeParams::ViewportHeightI:
            viewportHeight = value;
            return;
        case CameraNodeParams::OrthoI:
            // Only the value 1 selects orthographic; any other number means perspective.
            orthographic = value == 1;
            markDirty();
            return;
        default:
            SceneNode::setParamI(param, value);
    }
}

float CameraNode::getParamF(int param, int compIdx) {
    switch (param) {
        case CameraNodeParams::LeftPlaneF:
            return nearLeft;
        case CameraNodeParams::RightPlaneF:
            return nearRight;
        case CameraNodeParams::BottomPlaneF:
            return nearBottom;
        case CameraNodeParams::TopPlaneF:
            return nearTop;
        case CameraNodeParams::NearPlaneF:
            return nearDist;
        case CameraNodeParams::FarPlaneF:
            return farDist;
        case CameraNodeParams::PlaneOffsetsF:
            // An index outside 0 to 5 falls through to the base class, here as for unknown
            // parameters.
            if (compIdx >= 0 && compIdx <= 5) return planeOffsets[compIdx];
            break;
        default:
            break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void CameraNode::setParamF(int param, int compIdx, float value) {
    switch (param) {
        case CameraNodeParams::LeftPlaneF:
            nearLeft = value;
            break;
        case CameraNodeParams::RightPlaneF:
            nearRight = value;
            break;
        case CameraNodeParams::BottomPlaneF:
            nearBottom = value;
            break;
        case CameraNodeParams::TopPlaneF:
            nearTop = value;
            break;
        case CameraNodeParams::NearPlaneF:
            nearDist = value;
            break;
        case CameraNodeParams::FarPlaneF:
            farDist = value;
            break;
        case CameraNodeParams::PlaneOffsetsF:
            if (compIdx >= 0 && compIdx <= 5) planeOffsets[compIdx] = value;
            break;
        default:
            SceneNode::setParamF(param, compIdx, value);
            return;
    }
    // Reached by every camera parameter; those passed on to the base class have returned already.
    markDirty();
}

// The planes are distances measured on the near plane: fov 45, aspect 4 / 3 and near 0.1 give top
// = 0.1 * tan(22.5 degrees) = 0.0414 and right = 0.0552. Changing the near distance later through
// setParamF does not rescale them, so the field of view changes with it.
void CameraNode::setupViewParams(float fov, float aspect, float nearPlane, float farPlane) {
    const float top = nearPlane * std::tan(fov * 0.5f * kDegToRad);
    const float right = top * aspect;
    nearTop = top;
    nearRight = right;
    nearLeft = -right;
    nearBottom = -top;
    nearDist = nearPlane;
    farDist = farPlane;
    markDirty();
}

// Left and right, bottom and top, and near and far must differ pairwise, because their differences
// are divisors in both projections.
void CameraNode::onUpdateTransform() {
    const Matrix4f& w = _worldTransform;
    worldPos = Vec3f(w.c[3][0], w.c[3][1], w.c[3][2]);
    viewMat = w.inverted();

    const float l = nearLeft, r = nearRight, b = nearBottom, t = nearTop, n = nearDist, f = farDist;
    if (orthographic) {
        // Only six entries are set, so this relies on a default matrix being the identity, with
        // x[15] = 1. Depth maps z = -near to -1 and z = -far to 1.
        projMat = Matrix4f();
        projMat.x[0] = 2.0f / (r - l);
        projMat.x[5] = 2.0f / (t - b);
        projMat.x[10] = -2.0f / (f - n);
        projMat.x[12] = -(r + l) / (r - l);
        projMat.x[13] = -(t + b) / (t - b);
        projMat.x[14] = -(f + n) / (f - n);
    } else {
        // Cleared fully because x[15] must be 0 here: x[11] = -1 alone makes w equal to -z, which
        // gives the perspective division.
        for (float& v : projMat.x) v = 0.0f;
        projMat.x[0] = 2.0f * n / (r - l);
        projMat.x[5] = 2.0f * n / (t - b);
        projMat.x[8] = (r + l) / (r - l);
        projMat.x[9] = (t + b) / (t - b);
        projMat.x[10] = -(f + n) / (f - n);
        projMat.x[11] = -1.0f;
        projMat.x[14] = -2.0f * f * n / (f - n);
    }
    // Comes last because it needs both new matrices. The plane offsets go into the frustum only
    // and leave the projection matrix as it is.
    frustum.buildViewFrustum(viewMat, projMat, planeOffsets);
}

}  // namespace Heron3D
