// Light nodes: a light's colour, range and cone, its shadow settings, its material and the shader
// contexts of its light and shadow passes, and the culling frustum that matches its shape (cone, box
// or the half-box of a decal), kept in the visibility scene while the light is attached.
#pragma once

#include "renderer/math/Frustum.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/scene/SceneNode.h"

#include <cstdint>
#include <string>

namespace Heron3D {

struct LightNodeParams {
    enum List {
        MatResI = 500,
        RadiusF = 501,       // all three radius components; reads component 0
        DecalRadiusF = 502,  // one radius component, 0 to 2
        FovF = 503,          // degrees
        ColorF3 = 504,       // components 0 to 2
        ColorMultiplierF = 505,
        ShadowMapCountI = 506,  // 0 to 4
        ShadowSplitLambdaF = 507,
        ShadowMapBiasF = 508,
        LightingContextStr = 509,
        ShadowContextStr = 510,
        FixedShadowBoxI = 511,
        DecalI = 512,
    };
};

class LightNode : public SceneNode {
public:
    LightNode(MaterialResource* material, const char* lightingContext, const char* shadowContext);
    ~LightNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    const char* getParamStr(int param) override;
    void setParamStr(int param, const char* value) override;
    void onDetach() override;
    void onUpdateTransform() override;
    void onAttach(SceneNode* parentNode) override;

    // The rectangle (x, y, width, height, in 0..1) that the light's volume covers on the screen of
    // the view-projection matrix `mat`; the whole screen when part of the volume lies behind the viewer.
    void calcScreenSpaceAABB(const Matrix4f& mat, float& x, float& y, float& w, float& h) const;

    Frustum frustum;
    uint32_t sceneSlot = 0;
    Matrix4f viewMat;
    Vec3f worldPos;
    Vec3f direction;
    SmartResPtr<MaterialResource> material;
    std::string lightPassContext, shadowPassContext;
    float fieldOfView = 90.0f;
    float radius[3] = {100.0f, 100.0f, 100.0f};
    float color[3] = {1.0f, 1.0f, 1.0f};
    float colorScale = 1.0f;
    uint32_t shadowMaps = 0;
    float splitWeight = 0.5f;
    float shadowBias = 0.005f;
    int32_t fixedShadowBox = 0;
    int32_t decal = 0;
};

}  // namespace Heron3D
