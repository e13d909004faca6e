/*
 * Owns the scene's nodes: hands out the handles that name them, brings their transforms up to
 * date, and builds the sorted draw queue and the ray hits from them. A node in use has a slot in
 * the node table and is listed either at the root level or in its parent's child list; the
 * optional validation checks that the two agree. Root nodes can leave the scene without being
 * destroyed, either kept under a key with their handles given up, or parked with their handles
 * intact. Visibility queries first flush pending node updates, then read the visibility scene,
 * whose renderables are filtered, keyed and sorted into the queue.
 */
#include "renderer/scene/SceneManager.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Heron3D {

namespace {

// Statistics timer 111 runs while a queue or collection is built, when time statistics are gathered.
class SceneCollectTiming {
public:
    // The setting is read once, here. The destructor goes by the timer pointer instead, so a timer
    // that was started is stopped even if the setting changes while the scope runs.
    SceneCollectTiming() {
        if (Modules::config().gatherTimeStats) {
            _timer = Modules::stats().getTimer(EngineStats::SceneCollectTime);
            if (_timer != nullptr) _timer->setEnabled(true);
        }
    }
    ~SceneCollectTiming() {
        if (_timer != nullptr) _timer->setEnabled(false);
    }

private:
    Timer* _timer = nullptr;
};

// For floats that are zero or positive, the bit patterns sort as unsigned integers in the same
// order as the values, which lets a distance serve as an integer sort key. For example 1.0f gives
// 0x3F800000 and 2.0f gives 0x40000000. Inverting the bits reverses the order.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

// Implemented with the node kinds that carry materials.
uint32_t materialOrderKey(const SceneNode& node);

// Distance from a point to the nearest point of a box, 0 when the point is inside. Each axis
// counts only what lies beyond the half extent: with the box from 0 to 2 and the point at 5, the
// centre is 1, the extent 1, and the axis contributes |5 - 1| - 1 = 3.
float nearestDistToAABB(const Vec3f& pos, const Vec3f& mins, const Vec3f& maxs) {
    Vec3f d;
    for (unsigned k = 0; k < 3; ++k) {
        const float centre = (mins[k] + maxs[k]) * 0.5f;
        const float extent = (maxs[k] - mins[k]) * 0.5f;
        d[k] = std::max(0.0f, std::fabs(pos[k] - centre) - extent);
    }
    return d.length();
}

SceneManager::SceneManager() {
    // Slot 0 stays null for good and stands for the root. A handle is its slot index plus one, so
    // the root has handle 1 and the first node added gets handle 2.
    _nodeTable.push_back(nullptr);
    _drawQueue.reserve(500);
    // Room for the nodes kept for reuse, so that keeping one never allocates.
    _keptNodes.reserve(256);
    _freeKept.reserve(256);
}

namespace {

// Deletes a node that is in no table and every node below it.
void destroyTree(SceneNode* node) {
    if (node == nullptr) return;
    // Children go before their parent, and the list is emptied before the delete so that the
    // node's destructor finds no pointers to children already deleted.
    if (std::vector<SceneNode*>* children = getChildNodes(*node)) {
        for (SceneNode* child : *children) destroyTree(child);
        children->clear();
    }
    delete node;
}

}  // namespace

// Kept nodes hold no table slots, so each of them is deleted as a whole tree. In the table every
// node has a slot of its own, children included, so a flat pass deletes each once; walking the
// trees here as well would delete children twice.
SceneManager::~SceneManager() {
    for (SceneNode*& node : _keptNodes) {
        destroyTree(node);
        node = nullptr;
    }
    for (SceneNode*& node : _nodeTable) {
        delete node;
        node = nullptr;
    }
}

// Null for 0, negative and too large handles, for an empty slot, and for the root's handle 1,
// whose slot holds no node.
SceneNode* SceneManager::resolveNodeHandle(NodeHandle handle) const {
    if (handle <= 0 || size_t(handle) > _nodeTable.size()) return nullptr;
    return _nodeTable[size_t(handle) - 1];
}

// Takes ownership of the node in every case: when the parent refuses it, the node is deleted and 0
// returned, so the caller must not touch its pointer after a 0. A null parent puts the node at the
// root level, without asking canAttach.
NodeHandle SceneManager::addNode(SceneNode* node, SceneNode* parent) {
    if (node == nullptr) return 0;
    if (parent == nullptr) {
        _topLevelNodes.push_back(node);
    } else if (!node->canAttach(*parent)) {
        Modules::log().writeDebugInfo("Can't attach node to parent");
        delete node;
        return 0;
    }
    node->onAttach(parent);
    node->markDirty();
    takeSlot(*node);
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
    return node->_nodeHandle;
}

// The free list is sized to the table's capacity rather than to `count`, which keeps the rule that
// every slot can come free without an allocation. The visibility scene is given room too, if its
// manager exists.
void SceneManager::reserveNodes(size_t count) {
    _nodeTable.reserve(count);
    _freeSlots.reserve(_nodeTable.capacity());
    _topLevelNodes.reserve(count);
    if (Modules::_visManager != nullptr) Modules::visScene().reserveRenderables(count);
}

void SceneManager::takeSlot(SceneNode& node) {
    if (_freeSlots.empty()) {
        _nodeTable.push_back(&node);
        // Room for every slot to come free, so removing nodes never allocates.
        _freeSlots.reserve(_nodeTable.capacity());
        node._nodeHandle = NodeHandle(_nodeTable.size());
    } else {
        // The slot freed last is used first, so handle numbers come round again: after slot 5 is
        // freed, the next node gets handle 6, the number the removed node had.
        const uint32_t index = _freeSlots.back();
        _freeSlots.pop_back();
        _nodeTable[index] = &node;
        node._nodeHandle = NodeHandle(index + 1);
    }
}

// Does nothing unless the slot really holds this node, so a second call, or one for a node whose
// handle is 0, cannot put a slot on the free list twice. The test for handles above 1 protects the
// root's slot. The node's own handle is left as it is; callers that go on using the node clear it
// themselves.
void SceneManager::freeSlot(SceneNode& node) {
    const NodeHandle handle = node._nodeHandle;
    if (handle > 1 && size_t(handle) <= _nodeTable.size() && _nodeTable[size_t(handle) - 1] == &node) {
        _nodeTable[size_t(handle) - 1] = nullptr;
        _freeSlots.push_back(uint32_t(handle - 1));
    }
}

// Destroys the node, so the reference is dead on return. Meshes and joints destroy themselves
// through onDetach, while other types are detached, unlisted and deleted here.
void SceneManager::removeNode(SceneNode& node) {
    const int type = node.getType();
    if (type == SceneNodeTypes::Mesh || type == SceneNodeTypes::Joint) {
        SceneNode* parent = getParentNode(node);
        if (parent != nullptr) {
            // The parent's list must lose the pointer before onDetach runs, because the node no
            // longer exists afterwards.
            std::vector<SceneNode*>* siblings = getChildNodes(*parent);
            if (siblings != nullptr)
                siblings->erase(std::remove(siblings->begin(), siblings->end(), &node), siblings->end());
            parent->markDirty();
        }
        // Detaching a mesh or joint destroys it with its subtree and frees their handles.
        node.onDetach();
        ORVO_CHECK_INVARIANTS("SceneManager", validate);
        return;
    }

    // A model parked since the last update may still be waiting to leave the visibility scene; its
    // pointer has to go from that list before the node is deleted.
    forgetParked(node);
    node.onDetach();
    _topLevelNodes.erase(std::remove(_topLevelNodes.begin(), _topLevelNodes.end(), &node), _topLevelNodes.end());
    _updatePending = true;
    freeSlot(node);
    delete &node;
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
}

// Only frees the slot and the memory. It does not detach the node, take it out of its parent's or
// the root's list, or look at its children, so all of that must be settled before the call.
void SceneManager::removeNodeSimple(SceneNode& node) {
    freeSlot(node);
    delete &node;
}

// removeNode's order: a mesh leaves the visibility scene before its children, a handle comes free
// after the children's.
void SceneManager::releaseBelow(SceneNode& node) {
    if (node.getType() == SceneNodeTypes::Mesh) static_cast<MeshNode&>(node).leaveVisibility();
    if (std::vector<SceneNode*>* children = getChildNodes(node))
        for (SceneNode* child : *children) releaseBelow(*child);
    freeSlot(node);
    // The handle is cleared because the slot may soon belong to another node; takeBelow gives out
    // a new one when the tree returns.
    node._nodeHandle = 0;
}

// The model's parse order: a node joins the visibility scene, then takes its handle, then its
// children follow.
void SceneManager::takeBelow(SceneNode& node) {
    if (node.getType() == SceneNodeTypes::Mesh) static_cast<MeshNode&>(node).joinVisibility();
    node.markDirty();
    takeSlot(node);
    if (std::vector<SceneNode*>* children = getChildNodes(node))
        for (SceneNode* child : *children) takeBelow(*child);
}

// Takes a root node and its subtree out of the scene for later reuse and returns a key, or 0 with
// nothing changed if the node is not listed at the root level, which also rules out a parked one.
// All handles of the tree become invalid. The manager still owns the tree, until reuseNode puts it
// back or discardNode destroys it.
uint32_t SceneManager::keepNode(SceneNode& node) {
    if (resolveNodeHandle(node.getHandle()) != &node || getParentNode(node) != nullptr) return 0;
    auto top = std::find(_topLevelNodes.begin(), _topLevelNodes.end(), &node);
    if (top == _topLevelNodes.end()) return 0;

    if (std::vector<SceneNode*>* children = getChildNodes(node))
        for (SceneNode* child : *children) releaseBelow(*child);
    _topLevelNodes.erase(top);
    _updatePending = true;
    freeSlot(node);
    node._nodeHandle = 0;

    uint32_t key;
    if (_freeKept.empty()) {
        _keptNodes.push_back(&node);
        _freeKept.reserve(_keptNodes.capacity());
        key = uint32_t(_keptNodes.size());
    } else {
        // The free list holds indices and callers get index plus one, so that 0 can mean failure:
        // free index 3 gives key 4, stored at _keptNodes[3].
        key = _freeKept.back() + 1;
        _freeKept.pop_back();
        _keptNodes[key - 1] = &node;
    }
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
    return key;
}

// Puts a kept tree back at the root level and returns the top node's new handle. The key is used
// up: its entry is emptied at once, so a second call with it returns 0 until keepNode hands the
// same number out again.
NodeHandle SceneManager::reuseNode(uint32_t key) {
    if (key == 0 || key > _keptNodes.size() || _keptNodes[key - 1] == nullptr) return 0;
    SceneNode* node = _keptNodes[key - 1];
    _keptNodes[key - 1] = nullptr;
    _freeKept.push_back(key - 1);

    _topLevelNodes.push_back(node);
    node->markDirty();
    takeSlot(*node);
    if (std::vector<SceneNode*>* children = getChildNodes(*node))
        for (SceneNode* child : *children) takeBelow(*child);
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
    return node->_nodeHandle;
}

void SceneManager::parkBelow(SceneNode& node) {
    if (node.getType() == SceneNodeTypes::Mesh) static_cast<MeshNode&>(node).leaveVisibility();
    if (std::vector<SceneNode*>* children = getChildNodes(node))
        for (SceneNode* child : *children) parkBelow(*child);
}

void SceneManager::unparkBelow(SceneNode& node) {
    if (node.getType() == SceneNodeTypes::Mesh) static_cast<MeshNode&>(node).joinVisibility();
    node.markDirty();
    if (std::vector<SceneNode*>* children = getChildNodes(node))
        for (SceneNode* child : *children) unparkBelow(*child);
}

// Takes a root node out of the scene but leaves it and its subtree their table slots, so their
// handles stay valid, unlike with keepNode. Off the root list, it is passed over by updateNodes
// and castRay. False, with nothing changed, when the node is already parked or not at the root
// level.
bool SceneManager::parkNode(SceneNode& node) {
    if (node._parked || resolveNodeHandle(node.getHandle()) != &node || getParentNode(node) != nullptr) return false;
    auto top = std::find(_topLevelNodes.begin(), _topLevelNodes.end(), &node);
    if (top == _topLevelNodes.end()) return false;
    _topLevelNodes.erase(top);
    if (node.getType() == SceneNodeTypes::Model) {
        // Cancels a join still pending from an earlier unpark. The meshes are not taken out of the
        // visibility scene now but at the next updateNodes, so a model parked and unparked between
        // two updates skips that walk.
        static_cast<ModelNode&>(node).joinVisibilityLater(false);
        _parkedToLeave.push_back(&node);
    } else if (std::vector<SceneNode*>* children = getChildNodes(node)) {
        for (SceneNode* child : *children) parkBelow(*child);
    }
    node._parked = true;
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
    return true;
}

bool SceneManager::unparkNode(SceneNode& node) {
    if (!node._parked || resolveNodeHandle(node.getHandle()) != &node) return false;
    node._parked = false;
    // If no update ran since the node was parked, its meshes have not left the visibility scene
    // yet; dropping it from the waiting list keeps the next update from taking them out of a model
    // that is back in use.
    forgetParked(node);
    _topLevelNodes.push_back(&node);
    // Everything below the node is dirty with it. A model marks its subtree itself, and its meshes
    // join the visibility scene when it is laid out.
    node.markDirty();
    if (node.getType() == SceneNodeTypes::Model) {
        static_cast<ModelNode&>(node).joinVisibilityLater(true);
    } else if (std::vector<SceneNode*>* children = getChildNodes(node)) {
        for (SceneNode* child : *children) unparkBelow(*child);
    }
    ORVO_CHECK_INVARIANTS("SceneManager", validate);
    return true;
}

// Destroys a kept tree for good. No slots need freeing here, since keepNode already released every
// handle in it. Unknown or used keys are ignored.
void SceneManager::discardNode(uint32_t key) {
    if (key == 0 || key > _keptNodes.size() || _keptNodes[key - 1] == nullptr) return;
    destroyTree(_keptNodes[key - 1]);
    _keptNodes[key - 1] = nullptr;
    _freeKept.push_back(key - 1);
}

#if ORVO_VALIDATE
// Checks that table, free list, root list and child lists agree, stopping at the first
// contradiction and describing it in `why` when that is given. The slots are checked first,
// because the reachability pass uses handles as indices into the table.
bool SceneManager::validate(std::string* why) const {
    auto broken = [why](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    auto named = [](const SceneNode* node) { return "node " + std::to_string(node->getHandle()); };
    auto inTable = [this](const SceneNode* node) {
        return node != nullptr && resolveNodeHandle(node->getHandle()) == node;
    };

    if (_nodeTable.empty() || _nodeTable[0] != nullptr) return broken("the root's slot is not empty");
    std::vector<uint8_t> freeSlot(_nodeTable.size(), 0);
    for (uint32_t slot : _freeSlots) {
        if (slot == 0 || slot >= _nodeTable.size()) return broken("free slot " + std::to_string(slot) + " is no slot");
        if (freeSlot[slot]) return broken("slot " + std::to_string(slot) + " is twice on the free list");
        if (_nodeTable[slot] != nullptr) return broken("slot " + std::to_string(slot) + " is free but holds a node");
        freeSlot[slot] = 1;
    }
    for (size_t i = 1; i < _nodeTable.size(); ++i) {
        const SceneNode* node = _nodeTable[i];
        if (node == nullptr) {
            if (!freeSlot[i]) return broken("empty slot " + std::to_string(i) + " is not on the free list");
            continue;
        }
        if (node->getHandle() != NodeHandle(i + 1))
            return broken("slot " + std::to_string(i) + " holds " + named(node));
    }

    // Each node is reached once: from the root level or from its parent's child list.
    std::vector<uint8_t> reached(_nodeTable.size(), 0);
    // Marks a node as reached from one list. The table check has to come first, as it proves that
    // the handle minus one is a valid index into `reached`.
    auto reach = [&](const SceneNode* node, const SceneNode* parent) -> bool {
        if (!inTable(node)) return broken("a node that the table does not hold is listed as a child or at the root");
        if (getParentNode(*node) != parent)
            return broken(named(node) + (parent ? " is listed below " + named(parent) + " but names another parent"
                                                : " is at the root level but names a parent"));
        uint8_t& seen = reached[size_t(node->getHandle()) - 1];
        if (seen) return broken(named(node) + " is listed twice");
        seen = 1;
        return true;
    };
    for (const SceneNode* node : _topLevelNodes)
        if (!reach(node, nullptr)) return false;
    for (size_t i = 1; i < _nodeTable.size(); ++i) {
        SceneNode* node = _nodeTable[i];
        if (node == nullptr) continue;
        if (const std::vector<SceneNode*>* children = getChildNodes(*node)) {
            for (const SceneNode* child : *children)
                if (!reach(child, node)) return false;
        }
    }
    for (size_t i = 1; i < _nodeTable.size(); ++i) {
        const SceneNode* node = _nodeTable[i];
        if (node != nullptr && !reached[i]) {
            const SceneNode* parent = getParentNode(*node);
            // A parked node keeps its slot while no list holds it, so being unreached is allowed
            // for it, but only if it names no parent.
            if (node->_parked && parent == nullptr) continue;  // off the root level for now
            return broken(named(node) + (parent ? " is missing from its parent's child list"
                                                : " is missing from the root level"));
        }
    }
    return true;
}
#endif

// The delayed half of parking a model: takes the meshes below each waiting model out of the
// visibility scene.
void SceneManager::leaveParkedVisibility() {
    for (SceneNode* node : _parkedToLeave)
        if (std::vector<SceneNode*>* children = getChildNodes(*node))
            for (SceneNode* child : *children) parkBelow(*child);
    _parkedToLeave.clear();
}

void SceneManager::forgetParked(SceneNode& node) {
    if (_parkedToLeave.empty()) return;
    _parkedToLeave.erase(std::remove(_parkedToLeave.begin(), _parkedToLeave.end(), &node), _parkedToLeave.end());
}

void SceneManager::updateNodes() {
    // Runs before the early return because parking does not set _updatePending; otherwise a parked
    // model's meshes could stay visible until something else asked for an update.
    if (!_parkedToLeave.empty()) leaveParkedVisibility();
    if (!_updatePending) return;
    for (SceneNode* node : _topLevelNodes) node->updateTransform();
    _updatePending = false;
}

// Updates just the tree that holds this node, starting at its topmost ancestor. _updatePending
// stays as it was, so a pending update of the whole scene still runs later.
void SceneManager::updateNodeTree(SceneNode& node) {
    SceneNode* root = &node;
    for (SceneNode* up = getParentNode(node); up != nullptr; up = getParentNode(*up)) root = up;
    root->updateTransform();
}

void SceneManager::collectRenderables(const h3dBgfx::sFrustumList& frustums, const Vec3f& camPos) {
    SceneCollectTiming timing;
    updateNodes();
    Modules::visScene().collectRenderables(frustums, camPos);
    // The visible set has changed, so the queue built from the old one must not be reused. This
    // value equals no index below 32, so the next request for a real frustum rebuilds the queue.
    _queueFrustumIndex = 0xFFFFFFFFu;
}

void SceneManager::collectLights(const Frustum& frustum, uint32_t skipFlags) {
    SceneCollectTiming timing;
    updateNodes();
    Modules::visScene().collectLights(frustum, skipFlags);
}

// Works out a key that puts the wanted order into ascending integers, so one sort serves every
// mode. The back-to-front modes invert the bits: distances 1 and 2 become 0xC07FFFFF and
// 0xBFFFFFFF, and the farther node comes first. An order without a case gets key 0.
void SceneManager::appendQueueItem(SceneNode* node, const BoundingBox& box, const Vec3f& camPos,
                                   RenderingOrder::List order) {
    uint32_t key = 0;
    switch (order) {
        case RenderingOrder::FrontToBack:
            key = floatBits(nearestDistToAABB(camPos, box.min, box.max));
            break;
        case RenderingOrder::BackToFront:
            key = ~floatBits(nearestDistToAABB(camPos, box.min, box.max));
            break;
        case RenderingOrder::BackToFrontCenter:
            key = ~floatBits((camPos - (box.min + box.max) * 0.5f).length());
            break;
        case RenderingOrder::BackToFrontPivot: {
            // The pivot is the translation in the fourth column of the absolute transform, so the
            // size of the node's box plays no part.
            const Matrix4f& m = node->getAbsTrans();
            key = ~floatBits((camPos - Vec3f(m.c[3][0], m.c[3][1], m.c[3][2])).length());
            break;
        }
        case RenderingOrder::StateChanges:
            key = materialOrderKey(*node);
            break;
        default:
            break;
    }
    _drawQueue.push_back(RenderQueueItem{node, int32_t(node->getType()), key});
}

// With None the items stay in the order they were gathered. The sort is not stable, so items with
// equal keys may come out in any order among themselves.
void SceneManager::sortQueue(RenderingOrder::List order) {
    if (order == RenderingOrder::None) return;
    std::sort(_drawQueue.begin(), _drawQueue.end(),
              [](const RenderQueueItem& a, const RenderQueueItem& b) { return a.orderKey < b.orderKey; });
}

// Builds the queue for one frustum of the last collectRenderables call, using the visibility masks
// worked out there instead of culling again.
void SceneManager::updateRenderableQueue(uint32_t frustumIndex, uint32_t skipFlags, const Vec3f& camPos,
                                         RenderingOrder::List order) {
    SceneCollectTiming timing;
    // The queue is kept when frustum, filter, order and camera position match the last build. The
    // camera may differ by up to 1e-6 on each axis.
    if (frustumIndex == _queueFrustumIndex && skipFlags == _queueFilter && int32_t(order) == _queueOrder &&
        std::fabs(camPos.x - _queueCamPos.x) <= 1e-6f && std::fabs(camPos.y - _queueCamPos.y) <= 1e-6f &&
        std::fabs(camPos.z - _queueCamPos.z) <= 1e-6f)
        return;

    updateNodes();
    _queueFrustumIndex = frustumIndex;
    _queueFilter = skipFlags;
    _queueCamPos = camPos;
    _queueOrder = order;

    const std::vector<h3dBgfx::VisibleRenderableItem>& visible = Modules::visScene().getVisibleRenderables();
    _drawQueue.reserve(visible.size());
    _drawQueue.clear();
    // Each frustum has one bit in an item's mask: index 3 tests 1 << 3 = 8. Shifting a 32-bit
    // value by 32 or more is undefined, so such an index gets no bit and leaves the queue empty.
    const uint32_t bit = frustumIndex < 32 ? (1u << frustumIndex) : 0u;
    if (bit == 0) return;
    for (const h3dBgfx::VisibleRenderableItem& v : visible) {
        if ((v.mask & bit) == 0) continue;
        SceneNode* node = v.item->node;
        if (node == nullptr || (node->getFlags() & skipFlags) != 0) continue;
        appendQueueItem(node, v.item->aabb, camPos, order);
    }
    sortQueue(order);
}

// Builds the queue without the collected masks, by testing every renderable's box against the
// frustum and, if given, a second one; an item must pass both. Distances are measured from the
// first frustum's origin.
void SceneManager::updateRenderableQueue(const Frustum& frustum, const Frustum* frustum2, RenderingOrder::List order,
                                         uint32_t skipFlags) {
    SceneCollectTiming timing;
    updateNodes();
    _drawQueue.clear();
    // This queue belongs to no frustum index, so the indexed overload must not take it for its own
    // earlier result.
    _queueFrustumIndex = 0xFFFFFFFFu;
    const Vec3f& camPos = frustum.getOrigin();
    for (const h3dBgfx::RenderableItem& item : Modules::visScene().getRenderables()) {
        if (item.node == nullptr || (item.node->getFlags() & skipFlags) != 0) continue;
        if (frustum.cullBox(item.aabb)) continue;
        if (frustum2 != nullptr && frustum2->cullBox(item.aabb)) continue;
        appendQueueItem(item.node, item.aabb, camPos, order);
    }
    sortQueue(order);
}

// Replaces the previous hits and returns how many were found. `numNearest` limits them to the
// nearest ones; 0 or less keeps them all.
int SceneManager::castRay(const Vec3f& rayOrig, const Vec3f& rayDir, int numNearest) {
    _rayHits.clear();
    _rayStart = rayOrig;
    _rayVector = rayDir;
    _rayHitLimit = numNearest;
    for (SceneNode* node : _topLevelNodes) castRayInternal(*node);
    return int(_rayHits.size());
}

void SceneManager::castRayInternal(SceneNode& node) {
    // The flag hides the whole subtree from the ray, not just this node.
    if ((node.getFlags() & SceneNodeFlags::SkipRayCast) != 0) return;

    Vec3f hit;
    if (node.checkIntersection(_rayStart, _rayVector, hit)) {
        CastRayResult crr;
        crr.hitNode = &node;
        crr.hitDistance = (hit - _rayStart).length();
        crr.hitPoint = hit;
        // The hits stay sorted by distance, with a new one placed after others at the same
        // distance. Dropping the last entry therefore always drops the farthest: with a limit of
        // 2, hits at 5, 3 and 4 leave 3 and 4.
        auto pos = std::upper_bound(_rayHits.begin(), _rayHits.end(), crr.hitDistance,
                                    [](float d, const CastRayResult& r) { return d < r.hitDistance; });
        _rayHits.insert(pos, crr);
        if (_rayHitLimit > 0 && _rayHits.size() > size_t(_rayHitLimit)) _rayHits.pop_back();
    }

    // The children are visited even when the ray missed this node; the walk goes down only through
    // models and meshes.
    if (node.getType() == SceneNodeTypes::Model || node.getType() == SceneNodeTypes::Mesh) {
        std::vector<SceneNode*>* children = getChildNodes(node);
        if (children != nullptr)
            for (SceneNode* child : *children) castRayInternal(*child);
    }
}

// Index 0 is the nearest hit of the last castRay. An index out of range returns false and leaves
// `crr` untouched.
bool SceneManager::getCastRayResult(int index, CastRayResult& crr) const {
    if (index < 0 || size_t(index) >= _rayHits.size()) return false;
    crr = _rayHits[size_t(index)];
    return true;
}

int SceneManager::checkNodeVisibility(SceneNode& node, const Frustum& viewFrustum, bool checkOcclusion, bool calcLod) {
    // A dirty node's box may be out of date, so pending updates are run before it is tested. The
    // result is -1 when the box is culled and 0 otherwise.
    if (node.isDirty()) updateNodes();
    return viewFrustum.cullBox(node.getBBox()) ? -1 : 0;
}

}  // namespace Heron3D
