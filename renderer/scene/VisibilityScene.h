// The visibility scene: the renderer's flat index of everything that can be culled (renderable nodes
// with their world boxes, and lights). Each frame it tests every renderable against a whole list of
// frustums in one pass and records per renderable the mask of the frustums that see it; the render
// queues are then cut from that result by mask bit. It owns no node.
#pragma once

#include "renderer/math/Frustum.h"

#include <cstdint>
#include <vector>

namespace Heron3D {
class SceneNode;
}

namespace h3dBgfx {

struct RenderableItem {
    Heron3D::SceneNode* node = nullptr;  // null for a free slot
    Heron3D::BoundingBox aabb;           // world space
};

struct VisibleRenderableItem {
    uint32_t mask = 0;  // bit j: frustum j of the last list sees the item
    RenderableItem* item = nullptr;
};

struct VisibleLightItem {
    Heron3D::SceneNode* node = nullptr;
    int32_t frustumIndex = -1;  // the light's frustum in the frustum list; set by the renderer
};

// Frustums as planes (six per frustum, in the frustum's plane order) and, per frustum, the index of
// the frustum it depends on (-1: none). A frustum is only tested on what its parent sees.
struct sFrustumList {
    std::vector<Heron3D::Plane> planes;
    std::vector<int32_t> parents;

    // Appends the frustum and returns its index.
    uint32_t add(const Heron3D::Frustum& frustum, int32_t parent);
    void reset() {
        planes.clear();
        parents.clear();
    }
    uint32_t count() const { return uint32_t(parents.size()); }
};

class Scene {
public:
    // At most this many frustums of a list can mark renderables.
    static const uint32_t MaxFrustums = 32;

    // Slot handles are 1-based; 0 means not registered. Freed slots are reused last in, first out.
    uint32_t addRenderableNode(Heron3D::SceneNode* node);
    // Room for `count` renderables, so that registering up to that many grows nothing.
    void reserveRenderables(size_t count) {
        renderables.reserve(count);
        freeRenderables.reserve(renderables.capacity());
    }
    void updateRenderableNode(uint32_t handle, const Heron3D::BoundingBox& box);
    void removeRenderableNode(uint32_t handle);
    // A light registers with its culling frustum, which lives in the light node and must stay where it
    // is while the light is registered.
    uint32_t addLightNode(Heron3D::SceneNode* node, const Heron3D::Frustum& frustum);
    void removeLightNode(uint32_t handle);
    void updateLightNode(uint32_t handle) {}

    // The culling pass: fills the visible renderables from the list (the camera position is not used).
    void collectRenderables(const sFrustumList& frustums, const Heron3D::Vec3f& camPos);
    // The lights whose node flags have none of `filterMask` and whose frustum `frustum` does not cull.
    void collectLights(const Heron3D::Frustum& frustum, uint32_t filterMask);

    const std::vector<RenderableItem>& getRenderables() const { return renderables; }
    const std::vector<VisibleRenderableItem>& getVisibleRenderables() const { return visibleRenderables; }
    std::vector<VisibleLightItem>& getVisibleLights() { return visibleLights; }
    const std::vector<Heron3D::SceneNode*>& getLights() const { return lights; }

private:
    std::vector<RenderableItem> renderables;
    std::vector<uint32_t> freeRenderables;
    std::vector<VisibleRenderableItem> visibleRenderables;
    std::vector<Heron3D::SceneNode*> lights;
    std::vector<const Heron3D::Frustum*> lightFrustums;  // beside `lights`, slot by slot
    std::vector<uint32_t> freeLights;
    std::vector<VisibleLightItem> visibleLights;
};

}  // namespace h3dBgfx
