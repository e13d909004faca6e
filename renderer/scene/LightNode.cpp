/*
 * Keeps a light's settings and turns them into a culling frustum and a screen rectangle. The
 * parameter setters store values, and those that change the lit volume also mark the node dirty;
 * onUpdateTransform then rebuilds the view matrix, direction, position and frustum from the world
 * transform and informs the visibility scene. The volume has three shapes, picked by the same
 * tests in onUpdateTransform and calcScreenSpaceAABB, so a change to one must be made in the
 * other. sceneSlot ties the node to the visibility scene, with 0 meaning not registered.
 */
#include "renderer/scene/LightNode.h"

#include "renderer/Modules.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <algorithm>
#include <cmath>

namespace Heron3D {

namespace {
// Pi divided by 180, so 90 degrees becomes about 1.5708 radians.
const float kDegToRad = 0.017453292f;
}

// Null context names become empty strings, because building a std::string from a null pointer is
// undefined behaviour.
LightNode::LightNode(MaterialResource* material, const char* lightingContext, const char* shadowContext)
    : SceneNode(SceneNodeTypes::Light),
      material(material),
      lightPassContext(lightingContext != nullptr ? lightingContext : ""),
      shadowPassContext(shadowContext != nullptr ? shadowContext : "") {}

LightNode::~LightNode() {}

int LightNode::getParamI(int param) {
    switch (param) {
        case LightNodeParams::MatResI:
            return material != nullptr ? material->getHandle() : 0;
        case LightNodeParams::ShadowMapCountI:
            return int(shadowMaps);
        case LightNodeParams::FixedShadowBoxI:
            return fixedShadowBox;
        case LightNodeParams::DecalI:
            return decal;
        default:
            return SceneNode::getParamI(param);
    }
}

void LightNode::setParamI(int param, int value) {
    switch (param) {
        case LightNodeParams::MatResI: {
            Resource* res = Modules::_resourceManager != nullptr ? Modules::resMan().resolveResHandle(value) : nullptr;
            // A handle that resolves to nothing clears the material without an error, while a
            // resource of another type reports one and leaves the old material in place.
            if (res == nullptr) {
                material = nullptr;
            } else if (res->getType() == ResourceTypes::Material) {
                material = static_cast<MaterialResource*>(res);
            } else {
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DLight::MatResI");
            }
            return;
        }
        case LightNodeParams::ShadowMapCountI:
            // The range is checked while the value is still signed: converted first, -1 would turn
            // into 4294967295 maps. A rejected value leaves the old count.
            if (value < 0 || value > 4) {
                Modules::setError("Invalid value in h3dSetNodeParamI for H3DLight::ShadowMapCountI");
                return;
            }
            shadowMaps = uint32_t(value);
            return;
        case LightNodeParams::FixedShadowBoxI:
            fixedShadowBox = value;
            return;
        case LightNodeParams::DecalI:
            decal = value;
            // The decal flag selects another volume shape, so the frustum has to be rebuilt.
            markDirty();
            return;
        default:
            SceneNode::setParamI(param, value);
    }
}

float LightNode::getParamF(int param, int compIdx) {
    switch (param) {
        case LightNodeParams::RadiusF:
            return radius[0];
        case LightNodeParams::DecalRadiusF:
            if (compIdx >= 0 && compIdx <= 2) return radius[compIdx];
            break;
        case LightNodeParams::FovF:
            return fieldOfView;
        case LightNodeParams::ColorF3:
            if (compIdx >= 0 && compIdx <= 2) return color[compIdx];
            break;
        case LightNodeParams::ColorMultiplierF:
            return colorScale;
        case LightNodeParams::ShadowSplitLambdaF:
            return splitWeight;
        case LightNodeParams::ShadowMapBiasF:
            return shadowBias;
        default:
            break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void LightNode::setParamF(int param, int compIdx, float value) {
    switch (param) {
        case LightNodeParams::RadiusF:
            // A plain radius overwrites the three components, so a decal's separate sizes must be
            // set after it, not before.
            radius[0] = radius[1] = radius[2] = value;
            markDirty();
            return;
        case LightNodeParams::DecalRadiusF:
            if (compIdx >= 0 && compIdx <= 2) radius[compIdx] = value;
            markDirty();
            return;
        case LightNodeParams::FovF:
            fieldOfView = value;
            markDirty();
            return;
        case LightNodeParams::ColorF3:
            if (compIdx >= 0 && compIdx <= 2) {
                color[compIdx] = value;
                return;
            }
            break;
        case LightNodeParams::ColorMultiplierF:
            colorScale = value;
            return;
        case LightNodeParams::ShadowSplitLambdaF:
            splitWeight = value;
            return;
        case LightNodeParams::ShadowMapBiasF:
            shadowBias = value;
            return;
        default:
            break;
    }
    SceneNode::setParamF(param, compIdx, value);
}

const char* LightNode::getParamStr(int param) {
    switch (param) {
        case LightNodeParams::LightingContextStr:
            // The pointer belongs to the node's string and holds only until that string is changed
            // or the node is destroyed.
            return lightPassContext.c_str();
        case LightNodeParams::ShadowContextStr:
            return shadowPassContext.c_str();
        default:
            return SceneNode::getParamStr(param);
    }
}

void LightNode::setParamStr(int param, const char* value) {
    switch (param) {
        case LightNodeParams::LightingContextStr:
            lightPassContext = value != nullptr ? value : "";
            return;
        case LightNodeParams::ShadowContextStr:
            shadowPassContext = value != nullptr ? value : "";
            return;
        default:
            SceneNode::setParamStr(param, value);
    }
}

void LightNode::onAttach(SceneNode* parentNode) {
    // The returned slot is the key for later updates and for removal; it stays 0 when there is no
    // visibility scene.
    if (Modules::_visManager != nullptr) sceneSlot = Modules::visScene().addLightNode(this, frustum);
}

void LightNode::onDetach() {
    if (Modules::_visManager != nullptr && sceneSlot != 0) Modules::visScene().removeLightNode(sceneSlot);
    // Clearing the slot makes a second detach, or a transform update after it, skip the visibility
    // scene.
    sceneSlot = 0;
}

void LightNode::onUpdateTransform() {
    const Matrix4f& w = _worldTransform;
    viewMat = w.inverted();
    // The light shines along its local negative z axis. Scale in the world matrix changes the
    // vector's length, hence the normalising, which is skipped for a zero vector to avoid dividing
    // by zero.
    direction = w.mult33Vec(Vec3f(0.0f, 0.0f, -1.0f));
    const float len = direction.length();
    if (len > 0.0f) direction = direction / len;
    worldPos = Vec3f(w.c[3][0], w.c[3][1], w.c[3][2]);

    const float rx = radius[0], ry = radius[1], rz = radius[2];
    if (decal != 0) {
        // A decal's box reaches down from the node's origin and not around it: radii 2, 3, 4 give
        // x from -2 to 2, y from -3 to 0 and z from -4 to 4.
        frustum.buildBoxFrustum(w, -rx, rx, -ry, 0.0f, rz, -rz);
    } else if (fieldOfView > 0.0f && fieldOfView < 180.0f) {
        // The cone is a square view frustum (aspect 1) from 0.1 out to the first radius. Angles
        // outside 0 to 180, both ends excluded, fall through to the box below.
        frustum.buildViewFrustum(w, fieldOfView, 1.0f, 0.1f, rx);
    } else {
        frustum.buildBoxFrustum(w, -rx, rx, -rx, rx, rx, -rx);
    }
    // Comes last, so the visibility scene is told only once the frustum is new.
    if (Modules::_visManager != nullptr && sceneSlot != 0) Modules::visScene().updateLightNode(sceneSlot);
}

void LightNode::calcScreenSpaceAABB(const Matrix4f& mat, float& x, float& y, float& w, float& h) const {
    Vec3f points[8];
    int count = 0;
    const float rx = radius[0], ry = radius[1], rz = radius[2];
    const Matrix4f& world = _worldTransform;
    if (decal != 0) {
        points[0] = world * Vec3f(-rx, -ry, -rz);
        points[1] = world * Vec3f(rx, -ry, -rz);
        points[2] = world * Vec3f(rx, 0.0f, -rz);
        points[3] = world * Vec3f(-rx, 0.0f, -rz);
        points[4] = world * Vec3f(-rx, -ry, rz);
        points[5] = world * Vec3f(rx, -ry, rz);
        points[6] = world * Vec3f(rx, 0.0f, rz);
        points[7] = world * Vec3f(-rx, 0.0f, rz);
        count = 8;
    } else if (fieldOfView > 0.0f && fieldOfView < 180.0f) {
        // Half the width of the cone's far face: 90 degrees and radius 100 give 100 * tan(45
        // degrees) = 100. The apex and the four far corners are enough to bound the volume.
        const float t = rx * std::tan(fieldOfView * 0.5f * kDegToRad);
        points[0] = world * Vec3f(0.0f, 0.0f, 0.0f);
        points[1] = world * Vec3f(-t, -t, -rx);
        points[2] = world * Vec3f(t, -t, -rx);
        points[3] = world * Vec3f(t, t, -rx);
        points[4] = world * Vec3f(-t, t, -rx);
        count = 5;
    } else {
        // These corners are offset from worldPos, which onUpdateTransform sets, so they follow the
        // light only after an update.
        points[0] = worldPos + Vec3f(-rx, -rx, -rx);
        points[1] = worldPos + Vec3f(rx, -rx, -rx);
        points[2] = worldPos + Vec3f(rx, rx, -rx);
        points[3] = worldPos + Vec3f(-rx, rx, -rx);
        points[4] = worldPos + Vec3f(-rx, -rx, rx);
        points[5] = worldPos + Vec3f(rx, -rx, rx);
        points[6] = worldPos + Vec3f(rx, rx, rx);
        points[7] = worldPos + Vec3f(-rx, rx, rx);
        count = 8;
    }

    float minX = 1.0f, minY = 1.0f, maxX = 0.0f, maxY = 0.0f;
    bool behind = false;
    for (int i = 0; i < count; ++i) {
        const Vec4f q = mat * Vec4f(points[i], 1.0f);
        float sx, sy;
        if (q.w != 0.0f) {
            // The perspective divide gives -1 to 1, which is moved to 0 to 1: a quotient of 0.5
            // lands at 0.75. The test above keeps a zero w out of the division.
            sx = 0.5f + 0.5f * q.x / q.w;
            sy = 0.5f + 0.5f * q.y / q.w;
        } else {
            sx = q.x;
            sy = q.y;
        }
        if (q.w < 0.0f) behind = true;
        if (i == 0) {
            minX = maxX = sx;
            minY = maxY = sy;
        } else {
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    }
    // Dividing by a negative w mirrors a point, so the collected bounds mean nothing once one
    // corner is behind the viewer.
    if (behind) {
        x = 0.0f;
        y = 0.0f;
        w = 1.0f;
        h = 1.0f;
        return;
    }
    const auto clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
    // Clamping both ends before subtracting keeps the size within the screen: -0.2 to 0.4 becomes
    // 0 to 0.4, and a volume wholly to the right, 1.2 to 1.5, becomes 1 to 1 with width 0.
    minX = clamp01(minX);
    maxX = clamp01(maxX);
    minY = clamp01(minY);
    maxY = clamp01(maxY);
    x = minX;
    y = minY;
    w = maxX - minX;
    h = maxY - minY;
}

}  // namespace Heron3D
