// Shadow maps: the casters of the current light rendered into the shared depth target, as one fixed
// box for a directional light or as up to four parallel splits packed as quarters of the map, and
// the binding of the map (or the neutral texture) for the lit passes.
#include "renderer/frame/Renderer.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Heron3D {

namespace {

const float kDegToRad = 0.017453292f;

// A light of field of view 0 with more than one map would get a perspective of infinite scale: such
// a light is drawn without shadows.
bool castsShadows(const LightNode& light) {
    // A field of view of 0 with exactly one map passes this test and takes the fixed-box path of
    // updateShadowMap.
    return light.shadowMaps > 0 && !(light.fieldOfView == 0.0f && light.shadowMaps > 1);
}

// The part of the camera's view between the two distances.
Frustum cameraSlice(const CameraNode& cam, float s0, float s1) {
    Frustum slice;
    if (cam.orthographic) {
        // The extents of an orthographic camera are the same at every distance, so only the two
        // signed z values change; the camera looks along -z, hence the minus signs.
        slice.buildBoxFrustum(cam.getAbsTrans(), cam.nearLeft, cam.nearRight, cam.nearBottom, cam.nearTop, -s0, -s1);
    } else {
        // The camera's extents are those at nearDist and grow in proportion to distance. With
        // nearDist 0.5 and s0 2 the factor is 4, so nearRight 0.25 becomes 1.0 at the slice's
        // front; buildViewFrustum scales on from there to s1.
        const float f = s0 / cam.nearDist;
        slice.buildViewFrustum(cam.getAbsTrans(), cam.nearLeft * f, cam.nearRight * f, cam.nearBottom * f,
                               cam.nearTop * f, s0, s1);
    }
    return slice;
}

// (x, y) from -1..1 to 0..1, z unchanged.
Matrix4f toTexCoords(const Matrix4f& m) {
    // The rightmost matrix acts first: -1 is halved to -0.5 and shifted to 0, and 1 ends at 1. The
    // shift is multiplied by w, so the result is still right after a perspective divide.
    return Matrix4f::TransMat(0.5f, 0.5f, 0.0f) * Matrix4f::ScaleMat(0.5f, 0.5f, 1.0f) * m;
}

// Callers start from an inverted box (mins at FLT_MAX, maxs at -FLT_MAX), so the first point sets
// both ends.
void extend(Vec3f& mins, Vec3f& maxs, const Vec3f& v) {
    mins.x = std::min(mins.x, v.x);
    mins.y = std::min(mins.y, v.y);
    mins.z = std::min(mins.z, v.z);
    maxs.x = std::max(maxs.x, v.x);
    maxs.y = std::max(maxs.y, v.y);
    maxs.z = std::max(maxs.z, v.z);
}

// M x (p, 1) divided by |w|; false when w is 0.
bool projectAbs(const Matrix4f& m, const Vec3f& p, Vec3f& out) {
    const Vec4f v = m * Vec4f(p, 1.0f);
    // The absolute value keeps points behind the light on their own side: x 2 with w -1 gives 2,
    // where a plain divide would mirror it to -2 and spoil the bounds.
    const float w = std::fabs(v.w);
    if (w == 0.0f) return false;
    out = Vec3f(v.x / w, v.y / w, v.z / w);
    return true;
}

}  // namespace

// Shares the castsShadows test with updateShadowMap, so a light that test rejects gets the neutral
// texture instead of a map drawn for another light. The map sits on the highest texture unit.
void Renderer::setupShadowMap(bool noShadows) {
    const uint32_t unit = gRDI->getCaps().textureUnits - 1;
    if (noShadows || activeLight == nullptr || !castsShadows(*activeLight)) {
        gRDI->setTexture(unit, neutralShadowTex, ShadowSamplerState);
        shadowMapSizeValue = 4.0f;
    } else {
        gRDI->setTexture(unit, gRDI->getRenderBufferTex(shadowTarget, RenderDevice::DepthBufferIndex),
                         ShadowSamplerState);
        shadowMapSizeValue = float(Modules::config().shadowMapSize);
    }
}

// Draws the active light's casters as depth only and leaves one matrix per map in shadowMatrices,
// taking world positions to map coordinates. It refills the scene's shared render queue several
// times, so a caller that needs its own queue has to rebuild it afterwards.
void Renderer::updateShadowMap(bool restore) {
    LightNode* light = activeLight;
    CameraNode* cam = activeCamera;
    // Leaves before any device state or timer is touched, so beginQuery and endQuery stay paired.
    if (light == nullptr || cam == nullptr || shadowTarget == 0 || !castsShadows(*light)) return;
    SceneManager& sceneMan = Modules::sceneMan();
    const bool timing = Modules::config().gatherTimeStats;
    if (timing) Modules::stats().getGPUTimer(EngineStats::ShadowsGPUTime)->beginQuery(frameCounter);

    const uint32_t prevRenderBuffer = gRDI->getCurRenderBuffer();
    int prevViewport[4];
    gRDI->getViewport(prevViewport);

    int mapWidth = 0, mapHeight = 0;
    gRDI->getRenderBufferSize(shadowTarget, &mapWidth, &mapHeight);
    gRDI->setViewport(0, 0, mapWidth, mapHeight);
    gRDI->setRenderBuffer(shadowTarget);
    gRDI->setColorWriteMask(false);
    // Depth writes are switched on ahead of the clear, and the clear comes before the scissor
    // rectangles set below, which would otherwise confine it to part of the map.
    gRDI->setDepthMask(true);
    gRDI->clear(RenderDevice::CLR_DEPTH, nullptr, 1.0f);

    uint32_t usedMatrices = 0;
    if (light->fieldOfView == 0.0f && light->shadowMaps == 1) {
        // Fixed box: the outermost texel ring keeps depth 1.0.
        gRDI->setScissorRect(1, 1, mapWidth - 2, mapHeight - 2);
        // With a 1024 texel map, texels 1 to 1022 can be drawn; a lookup landing in the ring
        // around them finds the cleared depth.
        gRDI->setScissorTest(true);
        splitDistances[0] = cam->nearDist;
        // On this path splitWeight is a distance, the far end of the shadowed slice, and not the
        // blend factor it is for parallel splits.
        splitDistances[1] = light->splitWeight;
        const float boxSize = light->splitWeight;
        gRDI->setDepthTest(true);

        const Frustum slice = cameraSlice(*cam, splitDistances[0], splitDistances[1]);
        Vec3f mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (unsigned i = 0; i < 8; ++i) extend(mins, maxs, light->viewMat * slice.getCorner(i));
        // Doubles the depth range towards lower z, the end the projection maps to -1, so casters
        // in front of the slice are kept. For mins.z 10 and maxs.z 30 zLo is -10; then z -10 maps
        // to -1 and z 30 to 1.
        const float zLo = mins.z - (maxs.z - mins.z);

        float xL = mins.x, xR = maxs.x, yB = mins.y, yT = maxs.y;
        if (light->fixedShadowBox != 0) {
            // A box of constant size whose centre moves in whole steps keeps shadow edges from
            // crawling while the camera moves and the light's view stays put. For boxSize 100 half
            // is 80 and step 0.3125, so a centre of 10.1 snaps to 10.0. The width of 160 is 512
            // steps, so in a 1024 texel map a step is exactly two texels.
            const float half = boxSize * 1.6f * 0.5f;
            const float step = half * 0.00390625f;
            const float cx = std::floor(((mins.x + maxs.x) * 0.5f) / step) * step;
            const float cy = std::floor(((mins.y + maxs.y) * 0.5f) / step) * step;
            xL = cx - half;
            xR = cx + half;
            yB = cy - half;
            yT = cy + half;
        }

        Matrix4f proj;
        proj.x[0] = 2.0f / (xR - xL);
        proj.x[5] = 2.0f / (yT - yB);
        proj.x[10] = 2.0f / (maxs.z - zLo);
        proj.x[12] = -(xR + xL) / (xR - xL);
        proj.x[13] = -(yT + yB) / (yT - yB);
        proj.x[14] = (maxs.z + zLo) / (zLo - maxs.z);

        Frustum lightFrustum;
        lightFrustum.buildViewFrustum(light->viewMat, proj);
        sceneMan.updateRenderableQueue(lightFrustum, nullptr, RenderingOrder::None,
                                       SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipShadow);
        shadowMatrices[0] = proj * light->viewMat;
        setupViewMatrices(light->viewMat, proj);
        drawRenderables(light->shadowPassContext, "", false, &lightFrustum, nullptr, RenderingOrder::None, -1);
        usedMatrices = 1;
    } else {
        // Parallel splits: the lit geometry bounds how far the splits reach.
        sceneMan.updateRenderableQueue(cam->frustum, &light->frustum, RenderingOrder::None,
                                       SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipShadow);
        BoundingBox litBox;
        bool haveBox = false;
        for (const RenderQueueItem& item : sceneMan.getRenderQueue()) {
            const BoundingBox box = item.sceneNode->getBBox();
            const Vec3f d = box.max - box.min;
            // Boxes without size on all three axes are left out, as they would only drag the
            // bounds to their position. A flat box still counts.
            if (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f) continue;
            if (!haveBox) {
                litBox = box;
                haveBox = true;
            } else {
                extend(litBox.min, litBox.max, box.min);
                extend(litBox.min, litBox.max, box.max);
            }
        }
        float maxDist = 0.0f;
        if (haveBox) {
            // The camera looks along -z, so the negated z is the distance in front of it. Corners
            // behind the camera cannot lower maxDist below 0.
            for (unsigned i = 0; i < 8; ++i) maxDist = std::max(maxDist, -(cam->viewMat * litBox.getCorner(i)).z);
        }

        const float n = cam->nearDist;
        const uint32_t k = light->shadowMaps;
        splitDistances[0] = n;
        // Keeps the far end beyond the near one even with nothing lit, so no slice has zero depth.
        splitDistances[k] = std::max(maxDist, n + 0.01f);
        const float lambda = light->splitWeight;
        const float far = splitDistances[k];
        for (uint32_t i = 1; i < k; ++i) {
            const float f = float(i) / float(k);
            // Blends logarithmic and even spacing; lambda 1 is purely logarithmic. For n 1, far
            // 100, k 4 and lambda 0.5 the first split is 0.5 * 3.16 + 0.5 * 25.75, about 14.5.
            splitDistances[i] = lambda * n * std::pow(far / n, f) + (1.0f - lambda) * (n + (far - n) * f);
        }

        gRDI->setDepthTest(true);
        const float r = light->radius[0];
        const float t = n * std::tan(light->fieldOfView * 0.5f * kDegToRad);
        for (uint32_t i = 0; i < k; ++i) {
            const Frustum slice = cameraSlice(*cam, splitDistances[i], splitDistances[i + 1]);

            Matrix4f proj;
            // This is 1 / tan(fov / 2): 1 for 90 degrees, about 1.73 for 60. The light's frustum
            // borrows the camera's near distance and ends at its radius, so r has to be greater
            // than n.
            proj.x[0] = proj.x[5] = 2.0f * n / (2.0f * t);
            proj.x[8] = proj.x[9] = 0.0f;
            proj.x[10] = -(r + n) / (r - n);
            proj.x[11] = -1.0f;
            proj.x[14] = -2.0f * r * n / (r - n);
            proj.x[15] = 0.0f;

            // A slice without casters (or with none inside its bounds) has nothing to crop to: it is
            // left empty, so its lookups find the cleared depth.
            bool noCasters = false;
            const Matrix4f crop = calcCropMatrix(slice, light->worldPos, proj * light->viewMat, &noCasters);
            const bool casters = !noCasters;
            if (casters) proj = crop * proj;

            Frustum lightFrustum;
            // Built before the quarter transform below: afterwards the -1..1 range would span all
            // four quarters, and culling would let in objects outside this split.
            lightFrustum.buildViewFrustum(light->viewMat, proj);
            if (k > 1) {
                const int h = Modules::config().shadowMapSize / 2;
                // The two pairs of tables must agree: -0.5 goes with cell 0 and 0.5 with cell 1.
                // Split 1 lands in x 0..1, y -1..0 of clip space, with its scissor at (h, 0). The
                // viewport stays the whole map, so the scissor alone keeps casters out of
                // neighbouring quarters.
                static const float tx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ty[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
                static const int sx[4] = {0, 1, 1, 0}, sy[4] = {0, 0, 1, 1};
                gRDI->setScissorTest(true);
                proj = Matrix4f::TransMat(tx[i], ty[i], 0.0f) * Matrix4f::ScaleMat(0.5f, 0.5f, 1.0f) * proj;
                gRDI->setScissorRect(sx[i] * h, sy[i] * h, h, h);
            }
            // Stored even for a slice without casters, so lookups for that split still land in its
            // own quarter.
            shadowMatrices[i] = proj * light->viewMat;
            if (!casters) continue;
            // calcCropMatrix left the queue holding the objects of the camera slice; it is
            // refilled with those inside the cropped light frustum.
            sceneMan.updateRenderableQueue(lightFrustum, nullptr, RenderingOrder::None,
                                           SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipShadow);
            setupViewMatrices(light->viewMat, proj);
            drawRenderables(light->shadowPassContext, "", false, &lightFrustum, nullptr, RenderingOrder::None, -1);
        }
        usedMatrices = k;
    }

    for (uint32_t i = 0; i < usedMatrices; ++i) shadowMatrices[i] = toTexCoords(shadowMatrices[i]);
    gRDI->setCullMode(RDICullMode::RS_CULL_BACK);
    gRDI->setScissorTest(false);
    // Without restore the shadow target and its viewport stay bound, and the caller has to set its
    // own. Colour writes come back either way.
    if (restore) {
        gRDI->setViewport(prevViewport[0], prevViewport[1], prevViewport[2], prevViewport[3]);
        gRDI->setRenderBuffer(prevRenderBuffer);
    }
    gRDI->setColorWriteMask(true);
    if (timing) Modules::stats().getGPUTimer(EngineStats::ShadowsGPUTime)->endQuery();
}

// Finds the part of the light's clip space that holds both the slice and its casters, and returns
// the matrix that stretches it to the full -1..1 range. With nothing to crop to, it sets
// noCasters, which may be null, and returns a default matrix.
Matrix4f Renderer::calcCropMatrix(const Frustum& frustSlice, const Vec3f& lightPos, const Matrix4f& lightViewProjMat,
                                  bool* noCasters) {
    if (noCasters != nullptr) *noCasters = false;
    SceneManager& sceneMan = Modules::sceneMan();
    sceneMan.updateRenderableQueue(frustSlice, nullptr, RenderingOrder::None,
                                   SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipShadow);
    const RenderQueue& queue = sceneMan.getRenderQueue();

    const auto none = [noCasters]() {
        if (noCasters != nullptr) *noCasters = true;
        return Matrix4f();
    };
    if (queue.empty()) return none();

    Vec3f bMin(FLT_MAX, FLT_MAX, FLT_MAX), bMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const RenderQueueItem& item : queue) {
        const BoundingBox box = item.sceneNode->getBBox();
        // A light inside a caster's box has corners all around it, whose projections give no
        // usable bounds; the full range is taken and the search ends.
        if (lightPos.x >= box.min.x && lightPos.y >= box.min.y && lightPos.z >= box.min.z && lightPos.x <= box.max.x &&
            lightPos.y <= box.max.y && lightPos.z <= box.max.z) {
            bMin = Vec3f(-1.0f, -1.0f, -1.0f);
            bMax = Vec3f(1.0f, 1.0f, 1.0f);
            break;
        }
        for (unsigned j = 0; j < 8; ++j) {
            Vec3f v;
            if (projectAbs(lightViewProjMat, box.getCorner(j), v)) extend(bMin, bMax, v);
        }
    }

    Vec3f fMin(-1.0f, -1.0f, -1.0f), fMax(1.0f, 1.0f, 1.0f);
    // A sphere of radius 0 tests the light's position itself. Inside the slice, the full range set
    // above stands for the same reason as for casters.
    if (frustSlice.cullSphere(lightPos, 0.0f)) {
        fMin = Vec3f(FLT_MAX, FLT_MAX, FLT_MAX);
        fMax = Vec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (unsigned j = 0; j < 8; ++j) {
            Vec3f v;
            if (projectAbs(lightViewProjMat, frustSlice.getCorner(j), v)) extend(fMin, fMax, v);
        }
    }

    const auto clamp1 = [](float v) { return std::min(std::max(v, -1.0f), 1.0f); };
    const float minX = clamp1(std::max(fMin.x, bMin.x)), minY = clamp1(std::max(fMin.y, bMin.y));
    // The near depth takes the smaller value, unlike x and y, so a caster that starts nearer the
    // light than the slice is not cut off: 0.4 for the slice and 0.1 for the casters give 0.1.
    const float minZ = clamp1(std::min(fMin.z, bMin.z));
    const float maxX = clamp1(std::min(fMax.x, bMax.x)), maxY = clamp1(std::min(fMax.y, bMax.y));
    const float maxZ = clamp1(std::min(fMax.z, bMax.z));
    // Casters entirely outside the slice's bounds leave an empty (or inverted) crop.
    if (!(maxX > minX) || !(maxY > minY) || !(maxZ > minZ)) return none();

    // For minX 0 and maxX 0.5 the scale is 4 and the offset -1, so 0 maps to -1 and 0.5 to 1.
    const float scaleX = 2.0f / (maxX - minX), scaleY = 2.0f / (maxY - minY), scaleZ = 2.0f / (maxZ - minZ);
    Matrix4f crop;
    for (float& v : crop.x) v = 0.0f;
    crop.x[0] = scaleX;
    crop.x[5] = scaleY;
    crop.x[10] = scaleZ;
    crop.x[12] = -0.5f * (maxX + minX) * scaleX;
    crop.x[13] = -0.5f * (maxY + minY) * scaleY;
    crop.x[14] = -0.5f * (maxZ + minZ) * scaleZ;
    crop.x[15] = 1.0f;
    return crop;
}

}  // namespace Heron3D
