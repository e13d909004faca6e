// Render nodes and render worlds: engine objects over renderer scene nodes. A
// node wrapper made in a render world creates its renderer node and removes it
// when it is destroyed; a wrapper made from an existing handle only refers to a
// node that someone else owns. A static table maps renderer node handles back to
// their wrappers, so that a ray pick answers with the game's object. A render
// world lists the wrappers made in it and deletes those still listed when it dies;
// it also keeps the model nodes released to it, out of the scene, and hands them
// out again, reset, in place of new nodes of the same model. Main thread only.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/math/Math.h"
#include "renderer/render_layer/RenderResource.h"

#include <vector>

namespace Orvo {

class cRenderWorld;

// The matrix that cRenderNode::setTransform gives a node for translation,
// rotation (normalised here; a zero quaternion is no turn) and scale.
matrix4 nodeMatrixOf(const vec3& translation, const quat& rotation, const vec3& scale);

class cRenderNode {
public:
    // A wrapper listed in `world` (none when null); the kind creates the node.
    explicit cRenderNode(cRenderWorld* world);
    // A wrapper of a node that someone else owns: it is never removed by this wrapper.
    explicit cRenderNode(int handle);
    // Unregisters the handle, removes the renderer node when this wrapper made it,
    // and leaves its world's list.
    virtual ~cRenderNode();
    cRenderNode(const cRenderNode&) = delete;
    cRenderNode& operator=(const cRenderNode&) = delete;

    int getHandle() const { return handle; }
    cRenderWorld* getWorld() const { return world; }
    // True when this wrapper made its renderer node (and removes it).
    bool ownsNode() const { return ownsHandle; }

    const char* getName() const;
    void setName(const char* name);
    void setNodeFlags(int flags, bool recursive);
    bool checkTransformFlag(bool reset);
    // Relative transform; rotations in radians. Null outputs are skipped.
    void getTransform(float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx, float* sy,
                      float* sz) const;
    void setTransform(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy, float sz);
    // The absolute (world) matrix as translation, rotation and scale.
    void getTransform(float* tx, float* ty, float* tz, float* qx, float* qy, float* qz, float* qw, float* sx, float* sy,
                      float* sz) const;
    // Sets the relative matrix from translation, rotation (normalised here) and scale.
    void setTransform(float tx, float ty, float tz, float qx, float qy, float qz, float qw, float sx, float sy,
                      float sz);
    void getTransformMatrices(const float** relative, const float** absolute) const;
    void setTransformMatrix(const float* matrix);
    // The node's box without its own relative transform.
    void getLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ);
    void getWorldAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const;
    // A wrapper of the child (getOrCreate: a new one is the caller's).
    cRenderNode* getChild(int index);

    // --- The handle table ---
    static void registerNode(int handle, cRenderNode* node);
    // Clears the entry of that handle.
    static void unregisterNode(int handle);
    static cRenderNode* getNode(int handle);
    // The registered wrapper, or a new non-owning one by node type (the caller owns
    // it); null for 0 and for types without a wrapper.
    static cRenderNode* getOrCreate(int handle);

    static std::vector<cRenderNode*> mNodeMapping;  // entry handle - 1
    // Registrations ever made (tools and benchmarks see which frames make nodes).
    static unsigned long long msRegistrations;

protected:
    friend class cRenderWorld;
    // Stores the handle of a node this wrapper made and registers it.
    void adoptHandle(int handle);

    cRenderWorld* world = nullptr;  // not owning
    int handle = 0;
    bool ownsHandle = false;
};

class cRenderNodeModel : public cRenderNode {
public:
    // A model node of a loaded model resource ("Invalid Model resource" when it gives none).
    cRenderNodeModel(cRenderWorld* world, const cRenderResModel& model);
    // A model node without meshes on the geometry.
    cRenderNodeModel(cRenderWorld* world, const cRenderResGeometry& geometry);
    explicit cRenderNodeModel(int handle) : cRenderNode(handle) {}
    // A kept node (see cRenderWorld::releaseModelNode) is destroyed with its wrapper.
    ~cRenderNodeModel() override;

    // The model resource the node was made from (0 for a node of a geometry or a handle).
    int getModelResource() const { return modelResource; }
    // The model's box without the node's own relative transform, as its resource lays out its
    // meshes: getLocalAABB of a node as made. Every node of one model has the same, so the
    // world keeps it from the first node of the model asked (for a node of a model
    // resource taken from its world; any other is asked itself). Ask it of a node whose
    // meshes have not been moved or animated since it was made or taken.
    void getModelLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ);
    // A nameless material for this node alone, at each call as empty as cRenderResMaterial("") makes
    // one (no shader, uniforms, samplers or flags). It is made at the first call and stays with the
    // node, so that a node its world reuses brings it along instead of a new one.
    cRenderResMaterial takeOwnMaterial();

    // Loads the animation first when it is not loaded yet.
    void setupAnimStage(int stage, const cRenderResAnimation& animation, int layer, const char* startNode,
                        bool additive);
    void setAnimParams(int stage, float time, float weight);
    bool setModelMorpher(const char* target, float weight);
    void update(int flags);
    void setSoftwareSkinning(bool on);
    // Not a model-node parameter: the renderer reports it and nothing changes.
    void setDynamicBatching(bool on);
    cRenderResGeometry getGeometry() const;
    // Also marks the node as moved.
    void setGeometry(const cRenderResGeometry& geometry);
    void setMaterial(const cRenderResMaterial& material);
    cRenderResMaterial getMaterial() const;
    // Not a model-node parameter: the renderer reports it and nothing changes.
    void setInstanceParam(float a, float b, float c, float d);

    // --- Meshes, by mesh handle ---
    int addMesh(const char* name, cRenderResMaterial& material, eRenderPrimitiveType::Enum primType, int batchStart,
                int batchCount, int vertRStart, int vertREnd);
    void removeMesh(int mesh);
    int getMeshMaterialID(int mesh) const;
    void setMeshMaterial(int mesh, const cRenderResMaterial& material);
    const char* getMeshName(int mesh) const;
    void setMeshFlags(int mesh, int flags, bool recursive);
    void getMeshTransformMatrices(int mesh, const float** relative, const float** absolute) const;
    void setMeshTransformMatrix(int mesh, const float* matrix);
    void getMeshLocalAABB(int mesh, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ);
    int getMeshBatchStart(int mesh) const;
    int getMeshBatchCount(int mesh) const;
    int getMeshVertRStart(int mesh) const;
    int getMeshVertREnd(int mesh) const;
    // The mesh handles among the children of `node` (depth first, pre-order with `recursive`).
    std::vector<int> getSubMeshIDs(int node, bool recursive) const;
    // The same into `out` (cleared first), which keeps its room from call to call.
    void getSubMeshIDs(int node, bool recursive, std::vector<int>& out) const;

private:
    friend class cRenderWorld;
    int modelResource = 0;  // the handle only: the world's cache holds the reference
    int keptKey = 0;        // while kept by its world: the renderer's key, and no handle
    bool parked = false;    // out of the scene for now (cRenderWorld::parkModelNode)
    cRenderResMaterial ownMaterial;
};

class cRenderNodeJoint : public cRenderNode {
public:
    cRenderNodeJoint(cRenderNode* parent, const char* name, int jointIndex);
    explicit cRenderNodeJoint(int handle) : cRenderNode(handle) {}
    ~cRenderNodeJoint() override = default;
    int getJointIndex() const;
};

class cRenderNodeLight : public cRenderNode {
public:
    // A light with contexts "LIGHTING" and "SHADOWMAP", radius 10, field of view 360.
    cRenderNodeLight(cRenderWorld* world, const cRenderResMaterial& material);
    explicit cRenderNodeLight(int handle) : cRenderNode(handle) {}
    ~cRenderNodeLight() override;

    void setColor(float r, float g, float b);
    void getColor(float& r, float& g, float& b) const;
    // Radius = end; the material's "attenuation" uniform (when it has one) becomes
    // (-1 / (end - start), end / (end - start), 0, 0). An empty range leaves it as it is.
    void setAttenuation(float start, float end);
    void getAttenuation(float& start, float& end) const;
    void setFov(float fov);
    float getFov() const;
    void setShadowParams(int shadowMapCount, float splitLambda, float bias, bool fixedBox);
    void setDecalMode(bool on);
    bool getDecalMode() const;
    void setDecalRadius(const vec3& radius);
    vec3 getDecalRadius() const;

private:
    int parentHandle = 1;
    int materialHandle = 0;  // one API reference held
    float attenuationStart = 1.0f;
    float attenuationEnd = 10.0f;
};

// The render scene of one game world.
class cRenderWorld : public cSmartPtrBase {
public:
    cRenderWorld();
    // Deletes every wrapper still listed.
    ~cRenderWorld() override;

    void registerChild(cRenderNode* node);
    void unregisterChild(cRenderNode* node);
    // Room for `count` nodes in this world's list, the handle table and the scene's tables, so
    // that a scene of up to that many nodes grows none of them.
    void reserveNodes(int count);

    // A model node of `model` in this world: a node of that model released earlier, put back to what a
    // new one is (transforms, flags, materials, sub-mesh flags and transforms, animation), when one
    // is kept, else a new one. The caller owns it and gives it back with releaseModelNode.
    cRenderNodeModel* takeModelNode(const cRenderResModel& model);
    // Ends the caller's use of a model node: one of this world made from a model whose node was
    // taken here before is reset, taken out of the scene and kept for takeModelNode (at most
    // kKeptPerModel per model; this never allocates); any other is deleted. Null does nothing.
    void releaseModelNode(cRenderNodeModel* node);
    // releaseModelNode of the node's world, or delete for a node without one.
    static void release(cRenderNodeModel* node);
    // Takes a model node of this world out of the scene as it is, handles, meshes, materials and
    // flags and all (see h3dParkNode), for an owner that leaves its game world for a while and may
    // come back with the same model: unparkModelNode puts it back as it was, and releaseModelNode
    // takes it as any other. While parked the node stays the owner's and listed here, but its handle
    // finds no wrapper (getNode). False, with nothing changed, for a node that is not this world's
    // own root-level node or is parked already.
    bool parkModelNode(cRenderNodeModel* node);
    bool unparkModelNode(cRenderNodeModel* node);
    static bool isParked(const cRenderNodeModel* node) { return node && node->parked; }
    // The nodes kept for reuse, of all models.
    size_t getKeptNodeCount() const;

    static constexpr size_t kKeptPerModel = 32;
    // Moves a wrapper into this world.
    void addChild(cRenderNode* node);
    // The model wrapper of this world nearest along the ray (the segment from o to
    // o + d), or null; nodes of other worlds are passed through. The outputs get the
    // hit's distance and point (0 without a hit).
    cRenderNode* pickNode(float ox, float oy, float oz, float dx, float dy, float dz, float* distance, float* x,
                          float* y, float* z);

    int getParentNode() const { return parentNode; }
    const std::vector<cRenderNode*>& getNodes() const { return nodes; }

private:
    friend class cRenderNodeModel;
    struct sKeptModels {
        cRenderResModel model;  // one reference, so that the template stays while nodes wait
        cRenderNodeModel* nodes[kKeptPerModel] = {};
        size_t count = 0;
        bool boxKnown = false;  // the model's local box, once a node was asked it
        float box[6] = {};      // min x, y, z, max x, y, z
    };

    // The kept nodes of a model resource, or null.
    sKeptModels* findKept(int modelResource);

    std::vector<cRenderNode*> nodes;  // in creation order (kept nodes are not listed)
    std::vector<sKeptModels> kept;    // per model resource
    int parentNode = 1;               // always the renderer's root
};

}  // namespace Orvo
