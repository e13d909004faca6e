// The scene manager: owns every scene node and hands out the node handles of the C API, keeps the
// node transforms up to date in one pass after changes, builds the render queues that the pipeline's
// drawing commands draw from (cut from the visibility scene's result), and answers ray casts. Which
// renderables and lights lie in which frustum is the visibility scene's business. Main thread only.
#pragma once

#include "Core/diagnostics/Validation.h"
#include "renderer/math/Frustum.h"
#include "renderer/scene/SceneNode.h"
#include "renderer/scene/VisibilityScene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

struct RenderingOrder {
    enum List {
        None = 0,               // collection order
        FrontToBack = 1,        // nearest box distance first
        BackToFront = 2,        // farthest box distance first
        BackToFrontCenter = 3,  // farthest box centre first
        BackToFrontPivot = 4,   // farthest node pivot first
        StateChanges = 5,       // grouped by material
    };
};

struct RenderQueueItem {
    SceneNode* sceneNode;
    int32_t nodeType;   // copied for grouping runs of one draw function
    uint32_t orderKey;  // compared as an unsigned integer
};
typedef std::vector<RenderQueueItem> RenderQueue;

struct CastRayResult {
    SceneNode* hitNode = nullptr;
    float hitDistance = 0.0f;  // from the ray origin
    Vec3f hitPoint;            // world space
};

// Distance from a point to a box; 0 inside it.
float nearestDistToAABB(const Vec3f& pos, const Vec3f& mins, const Vec3f& maxs);

class SceneManager {
public:
    SceneManager();
    // Destroys every node still in the table.
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Null for 0, the root handle, handles past the table and freed handles.
    SceneNode* resolveNodeHandle(NodeHandle handle) const;
    // Takes ownership; null parent: root level. 0 (and the node destroyed) when the node refuses the
    // parent.
    NodeHandle addNode(SceneNode* node, SceneNode* parent);
    // Room for `count` node handles, top-level nodes and renderables, so that a scene of up to that
    // many nodes grows none of those tables.
    void reserveNodes(size_t count);
    // Detaches and destroys the node and its subtree; their handles become free.
    void removeNode(SceneNode& node);
    // Destroys the node and frees its handle only (used while a subtree is taken down).
    void removeNodeSimple(SceneNode& node);
    // Brings every dirty node up to date when some node was marked dirty since the last pass.
    void updateNodes();
    // Brings one node up to date as updateNodes would: the root-level node it belongs to (the
    // model of a mesh or joint) with what lies below it. Nothing else in the scene depends on
    // or changes with it; the other dirty nodes wait for updateNodes.
    void updateNodeTree(SceneNode& node);

    // Takes a root-level node and its subtree out of the scene as removeNode does (their handles and
    // visibility slots come free in the same order) but keeps them; the key for reuseNode (from 1).
    uint32_t keepNode(SceneNode& node);
    // Puts a kept node back at the root level the way addNode and the model's parse add a new one
    // (handles and visibility slots taken in the same order, everything dirty); its handle, 0 for a
    // key that holds no node.
    NodeHandle reuseNode(uint32_t key);
    // Destroys a kept node and its subtree.
    void discardNode(uint32_t key);
    size_t getKeptNodeCount() const { return _keptNodes.size() - _freeKept.size(); }

    // Takes a root-level node and its subtree out of the scene (off the root level and out of the
    // visibility scene: neither drawn, updated nor hit) but keeps them as they are, handles and all,
    // for unparkNode. False for a node that is not at the root level or is parked already. A model's
    // meshes leave the visibility scene at the next updateNodes, before anything is collected.
    bool parkNode(SceneNode& node);
    // Puts a parked node back at the root level, everything below it dirty; its handles are those
    // it had. A model's meshes that left the visibility scene join it again at its next layout.
    bool unparkNode(SceneNode& node);
    static bool isParked(const SceneNode& node) { return node._parked; }

    // The visibility scene's culling pass over the frustum list (timed, nodes updated first).
    void collectRenderables(const h3dBgfx::sFrustumList& frustums, const Vec3f& camPos);
    void collectLights(const Frustum& frustum, uint32_t skipFlags);
    // The queue of the renderables that frustum `frustumIndex` of the last collection sees and whose
    // flags have none of `skipFlags`; a request with the same key as the last one keeps the queue.
    void updateRenderableQueue(uint32_t frustumIndex, uint32_t skipFlags, const Vec3f& camPos,
                               RenderingOrder::List order);
    // The queue of all renderables inside `frustum` (and `frustum2` when given), culled here.
    void updateRenderableQueue(const Frustum& frustum, const Frustum* frustum2, RenderingOrder::List order,
                               uint32_t skipFlags);
    RenderQueue& getRenderQueue() { return _drawQueue; }

    // Casts the segment from `rayOrig` to `rayOrig + rayDir` through the scene; keeps the `numNearest`
    // nearest hits (all for 0 or less), nearest first. Returns the number of hits.
    int castRay(const Vec3f& rayOrig, const Vec3f& rayDir, int numNearest);
    bool getCastRayResult(int index, CastRayResult& crr) const;

    // 0 when the node's box lies (partly) inside the view frustum, -1 when it is culled. The flags are
    // not used.
    int checkNodeVisibility(SceneNode& node, const Frustum& viewFrustum, bool checkOcclusion, bool calcLod);

    const std::vector<SceneNode*>& getTopLevelNodes() const { return _topLevelNodes; }
    void setUpdatePending() { _updatePending = true; }
    bool isUpdatePending() const { return _updatePending; }

#if ORVO_VALIDATE
    // Walks the node table (validation builds): each node sits in the slot of its handle and the free
    // slots are exactly the empty ones; every node is either a root-level node without parent or the
    // child of a node in the table, listed once in that parent's child list, and every child list
    // names its own children. False, with the first broken invariant in `why`, when one is broken.
    // addNode and removeNode check this before they return.
    bool validate(std::string* why = nullptr) const;
#endif

private:
    void castRayInternal(SceneNode& node);
    void freeSlot(SceneNode& node);
    void takeSlot(SceneNode& node);
    // The bookkeeping of keepNode and reuseNode below a node, in removeNode's and addNode's orders.
    void releaseBelow(SceneNode& node);
    void takeBelow(SceneNode& node);
    // parkNode's part below a node: its meshes leave the visibility scene. unparkNode's part below
    // a node other than a model (whose meshes join at its next update): the meshes join the
    // visibility scene, and each node is marked dirty.
    static void parkBelow(SceneNode& node);
    // The meshes of the models parked since the last updateNodes leave the visibility scene.
    void leaveParkedVisibility();
    // Drops a model from that list (unparked or removed first).
    void forgetParked(SceneNode& node);
    static void unparkBelow(SceneNode& node);
    void appendQueueItem(SceneNode* node, const BoundingBox& box, const Vec3f& camPos, RenderingOrder::List order);
    void sortQueue(RenderingOrder::List order);

    friend struct SceneManagerProbe;  // the validation tests' hook

    std::vector<SceneNode*> _nodeTable;  // handle h is entry h - 1; entry 0 is never used
    std::vector<uint32_t> _freeSlots;    // reused last in, first out
    std::vector<SceneNode*> _topLevelNodes;
    std::vector<SceneNode*> _keptNodes;  // key k is entry k - 1; null for a free key
    std::vector<uint32_t> _freeKept;
    bool _updatePending = false;
    std::vector<SceneNode*> _parkedToLeave;  // parked models whose meshes are still in the visibility scene

    std::vector<CastRayResult> _rayHits;
    Vec3f _rayStart, _rayVector;
    int32_t _rayHitLimit = 0;

    RenderQueue _drawQueue;
    uint32_t _queueFrustumIndex = 0xFFFFFFFFu;  // all bits: no cached queue
    uint32_t _queueFilter = 0;
    Vec3f _queueCamPos;
    int32_t _queueOrder = RenderingOrder::None;
};

}  // namespace Heron3D
