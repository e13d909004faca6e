// The base of every scene node: its absolute transform, type, handle, flags, dirty state and class
// path, and the virtual operations through which the scene manager, the C API and the renderer
// reach every node kind (transforms, parameters, bounds, attachment, ray tests, updates).
#pragma once

#include "renderer/math/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

typedef int NodeHandle;
const NodeHandle RootNode = 1;  // the pseudo root: never a node

struct SceneNodeTypes {
    enum List {
        Undefined = 0,
        Model = 1,
        Mesh = 2,
        Joint = 3,
        Light = 4,
        Camera = 5,
        Terrain = 100,
        Pyro = 101,
    };
};

struct SceneNodeFlags {
    enum List {
        SkipDraw = 1,       // left out of the geometry passes' queues and of the debug view
        SkipShadow = 2,     // left out of the shadow-map queues
        SkipRayCast = 4,    // the node and its subtree are skipped by ray casts
        SkipLightPass = 8,  // left out of the per-light passes' queues
        Unbounded = 16,     // model nodes: the meshes get boxes that cover all of space
    };
};

struct SceneNodeParams {
    enum List {
        NameStr = 1,   // mesh and joint names
        ClassStr = 2,  // the class path
    };
};

class SceneNode;
// For a mesh or joint node of a model that moved: the marks the model's move left for its nodes
// are made now (see ModelNode::markChildrenNow).
void markOwnerChildrenNow(const SceneNode& node);

class SceneNode {
public:
    explicit SceneNode(int nodeType);

    // Slot order of the virtual operations, shared by every node class.
    virtual ~SceneNode();
    // Translation, rotation in degrees and scale of the relative transform (brought up to date first).
    virtual void getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale);
    // T * R * S from a translation, a rotation in degrees and a scale.
    virtual void setTransform(Vec3f trans, Vec3f rot, Vec3f scale);
    virtual void setTransform(const Matrix4f& mat);
    // Pointers to the relative and absolute matrices (either may be null), brought up to date first.
    virtual void getTransMatrices(const float** relMat, const float** absMat) const;
    virtual void setFlags(int flags, bool recursive);
    virtual int getParamI(int param);
    virtual void setParamI(int param, int value);
    virtual float getParamF(int param, int compIdx);
    virtual void setParamF(int param, int compIdx, float value);
    virtual const char* getParamStr(int param);
    virtual void setParamStr(int param, const char* value);
    // The world-space box; all zero for nodes without extent.
    virtual BoundingBox getBBox();
    virtual bool canAttach(SceneNode& parent);
    virtual void markDirty();
    virtual bool checkIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, Vec3f& intsPos) const;
    virtual void onDetach();
    virtual void onUpdateTransform();
    // Also called with a null parent for root-level nodes.
    virtual void onAttach(SceneNode* parentNode);

    // Recomputes the node (onUpdateTransform) when it is dirty.
    void updateTransform();
    // The pipeline's class filter: "" matches all; "car" matches the classes car and car.body, not
    // carpet; "~car" matches everything that "car" does not.
    bool isOfClass(const std::string& classFilter) const;

    int getType() const { return _nodeType; }
    NodeHandle getHandle() const { return _nodeHandle; }
    uint32_t getFlags() const { return _nodeFlags; }
    const Matrix4f& getAbsTrans() const { return _worldTransform; }
    bool isDirty() const {
        markOwnerChildrenNow(*this);
        return _needsUpdate;
    }
    const std::string& getClassPath() const { return _classPath; }
    // The "transformed" flag of the C API: set by every transform change, cleared when `reset`.
    bool checkTransformFlag(bool reset) {
        markOwnerChildrenNow(*this);
        const bool changed = _transformChanged;
        if (reset) _transformChanged = false;
        return changed;
    }

protected:
    Matrix4f _worldTransform;  // absolute transform; also the relative one of root-level nodes
    int _nodeType;
    NodeHandle _nodeHandle = 0;
    bool _parked = false;  // a root-level node out of the scene for now (SceneManager::parkNode)
    uint32_t _nodeFlags = 0;
    bool _needsUpdate = true;
    bool _transformChanged = true;
    std::string _classPath;

    friend class SceneManager;
    // The nodes of a model reach each other's dirty state.
    friend class ModelNode;
    friend class MeshNode;
    friend class JointNode;
    // The overrides mesh and joint nodes share (MeshNode.cpp).
    template <class Node>
    friend struct AnimatableNodeOps;
};

// The child list of a model, mesh or joint node in order of attachment; null for other node kinds.
std::vector<SceneNode*>* getChildNodes(SceneNode& node);
// The parent of a mesh or joint node; null for other node kinds (and for root-level nodes).
SceneNode* getParentNode(const SceneNode& node);

}  // namespace Heron3D
