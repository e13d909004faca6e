/*
 * Keeps renderables and lights in slot tables and culls them against frustums. Nodes register for
 * a 1-based handle and renderables then supply their boxes; collectRenderables turns the frustum
 * list into prepared planes and records a bit mask for each renderable that some frustum sees,
 * while collectLights tests light frustums against a single frustum. The visible renderables point
 * into the slot table, so adding or removing a renderable empties that result and it must be
 * collected again.
 */
#include "renderer/scene/VisibilityScene.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/scene/SceneNode.h"

#include <cstddef>

namespace h3dBgfx {

using Heron3D::BoundingBox;
using Heron3D::Frustum;
using Heron3D::Plane;
using Heron3D::SceneNode;

namespace {

// culled reads a box through a pointer to min.x with indices 0 to 5, so max.x has to be the fourth
// float.
static_assert(offsetof(BoundingBox, max) == 3 * sizeof(float), "a box is six floats: min, then max");

// A plane prepared for box tests: per axis, which of the box's six floats is the corner most inside
// the plane (the minimum where the normal is positive, else the maximum).
struct BoxPlane {
    float nx, ny, nz, d;
    uint8_t ix, iy, iz;
};

BoxPlane prepare(const Plane& p) {
    BoxPlane bp;
    bp.nx = p.normal.x;
    bp.ny = p.normal.y;
    bp.nz = p.normal.z;
    bp.d = p.dist;
    // Positive plane distance means outside, so the corner with the smallest distance decides. For
    // normal (1, 0, 0) and distance -10, a box from x = 4 to 12 is tested with 4, gives -6 and
    // stays; one from 11 to 15 gives 1 and is culled. A zero component adds nothing, whichever
    // corner is picked.
    bp.ix = p.normal.x > 0.0f ? 0 : 3;
    bp.iy = p.normal.y > 0.0f ? 1 : 4;
    bp.iz = p.normal.z > 0.0f ? 2 : 5;
    return bp;
}

// The test of Frustum::cullBox, on six prepared planes.
inline bool culled(const BoxPlane* planes, const float* box) {
    // A box is culled only when it lies wholly outside a single plane. One that merely touches a
    // plane stays, and so can a box beyond a frustum edge that no single plane excludes.
    for (int i = 0; i < 6; ++i) {
        const BoxPlane& p = planes[i];
        if (p.nx * box[p.ix] + p.ny * box[p.iy] + p.nz * box[p.iz] + p.d > 0.0f) return true;
    }
    return false;
}

}  // namespace

uint32_t sFrustumList::add(const Frustum& frustum, int32_t parent) {
    for (unsigned i = 0; i < 6; ++i) planes.push_back(frustum.getPlane(i));
    parents.push_back(parent);
    return uint32_t(parents.size() - 1);
}

uint32_t Scene::addRenderableNode(SceneNode* node) {
    // The visible items hold pointers into renderables, which the push_back below may move.
    visibleRenderables.clear();
    RenderableItem item;
    item.node = node;
    if (!freeRenderables.empty()) {
        const uint32_t index = freeRenderables.back();
        freeRenderables.pop_back();
        renderables[index] = item;
        return index + 1;
    }
    renderables.push_back(item);
    freeRenderables.reserve(renderables.capacity());  // removing never allocates
    return uint32_t(renderables.size());
}

void Scene::updateRenderableNode(uint32_t handle, const BoundingBox& box) {
    if (handle == 0 || handle > renderables.size()) return;
    renderables[handle - 1].aabb = box;
}

void Scene::removeRenderableNode(uint32_t handle) {
    // The null check stops a second removal from putting the slot on the free list twice, which
    // would give two nodes the same handle.
    if (handle == 0 || handle > renderables.size() || renderables[handle - 1].node == nullptr) return;
    visibleRenderables.clear();
    renderables[handle - 1].node = nullptr;
    freeRenderables.push_back(handle - 1);
}

uint32_t Scene::addLightNode(SceneNode* node, const Frustum& frustum) {
    // The visible lights can stay as they are, because they hold node pointers and not pointers
    // into these tables.
    if (!freeLights.empty()) {
        const uint32_t index = freeLights.back();
        freeLights.pop_back();
        lights[index] = node;
        lightFrustums[index] = &frustum;
        return index + 1;
    }
    lights.push_back(node);
    lightFrustums.push_back(&frustum);
    return uint32_t(lights.size());
}

void Scene::removeLightNode(uint32_t handle) {
    if (handle == 0 || handle > lights.size() || lights[handle - 1] == nullptr) return;
    visibleLights.clear();
    lights[handle - 1] = nullptr;
    lightFrustums[handle - 1] = nullptr;
    freeLights.push_back(handle - 1);
}

void Scene::collectRenderables(const sFrustumList& frustums, const Heron3D::Vec3f& camPos) {
    visibleRenderables.clear();
    const uint32_t count = frustums.count();
    if (count == 0) return;
    if (count > MaxFrustums)
        Heron3D::Modules::log().writeWarning("Visibility: %u frustums; those past the %u-th see nothing", count,
                                             MaxFrustums);

    // Frustums from index 32 on never set a bit, so they need no test.
    const uint32_t tested = count < MaxFrustums ? count : MaxFrustums;
    BoxPlane planes[MaxFrustums * 6];
    int32_t parents[MaxFrustums];
    for (uint32_t j = 0; j < tested; ++j) {
        for (uint32_t i = 0; i < 6; ++i) planes[j * 6 + i] = prepare(frustums.planes[j * 6 + i]);
        parents[j] = frustums.parents[j];
    }

    for (RenderableItem& item : renderables) {
        if (item.node == nullptr) continue;
        const float* box = &item.aabb.min.x;
        // Frustum 0 is tested on every renderable; its parent entry is not consulted.
        uint32_t mask = culled(planes, box) ? 0u : 1u;
        for (uint32_t j = 1; j < tested; ++j) {
            const int32_t p = parents[j];
            // Bits are set in ascending order, so a parent must come before its children in the
            // list. With parents -1, 0, 1, a box that frustum 0 culls is not tested against 1 or 2
            // at all. A parent from 32 on has no bit, and shifting by that much would be
            // undefined.
            if (p >= 0 && (p >= 32 || (mask & (1u << p)) == 0)) continue;
            if (!culled(planes + j * 6, box)) mask |= 1u << j;
        }
        if (mask != 0) visibleRenderables.push_back(VisibleRenderableItem{mask, &item});
    }
}

void Scene::collectLights(const Frustum& frustum, uint32_t filterMask) {
    visibleLights.clear();
    for (size_t i = 0; i < lights.size(); ++i) {
        SceneNode* light = lights[i];
        // Free slots are null, so this check also protects the flag read.
        if (light == nullptr || (light->getFlags() & filterMask) != 0) continue;
        if (frustum.cullFrustum(*lightFrustums[i])) continue;
        visibleLights.push_back(VisibleLightItem{light, -1});
    }
}

}  // namespace h3dBgfx
