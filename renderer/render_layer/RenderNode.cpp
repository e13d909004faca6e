/*
 * Wraps renderer nodes, which are known by integer handles, in objects that a static table finds
 * again from the handle. A world lists the wrappers made in it and deletes them at its end, and an
 * owning wrapper removes its renderer node with itself. Models have a second path: takeModelNode
 * revives a kept node of the same resource or makes a new one, releaseModelNode puts it back, and
 * parking hides a node while it keeps its handle. Each of these steps must leave the table, the
 * world's list and the wrapper's own handle, key and world in agreement.
 */
#include "renderer/render_layer/RenderNode.h"

#include "Core/diagnostics/Logger.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderCamera.h"

#include <algorithm>
#include <cstring>

namespace Orvo {

namespace {

// The renderer's Euler angles are in degrees and this layer's in radians; the two factors convert
// them in the Euler forms of getTransform and setTransform.
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295784f;
// Model parameters the render layer sends but no renderer node handles: each call ends in the
// renderer's invalid-parameter report.
const int kModelDynamicBatchingI = 207;
const int kModelInstanceParamF4 = 208;

template <class T>
void put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

// Indexed by handle minus 1, because 0 means no node. An empty slot is null, and the table does
// not own what it points at.
std::vector<cRenderNode*> cRenderNode::mNodeMapping;
// Goes up with each accepted registration, a revived kept node included, and does not come down
// when a node leaves.
unsigned long long cRenderNode::msRegistrations = 0;

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

void cRenderNode::registerNode(int handle, cRenderNode* node) {
    // adoptHandle lands here with 0 when the renderer could not make the node, so the failure
    // shows in the log and the table stays as it was.
    if (handle <= 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid h3dNode id: %d", handle);
        return;
    }
    // Grows just far enough for the handle: handle 5 needs five slots and goes into slot 4. The
    // slots skipped on the way are null.
    if (mNodeMapping.size() < static_cast<size_t>(handle)) mNodeMapping.resize(static_cast<size_t>(handle), nullptr);
    mNodeMapping[static_cast<size_t>(handle) - 1] = node;
    ++msRegistrations;
}

void cRenderNode::unregisterNode(int handle) {
    if (handle > 0 && static_cast<size_t>(handle) <= mNodeMapping.size()) {
        mNodeMapping[static_cast<size_t>(handle) - 1] = nullptr;
    }
}

cRenderNode* cRenderNode::getNode(int handle) {
    if (handle <= 0 || static_cast<size_t>(handle) > mNodeMapping.size()) return nullptr;
    return mNodeMapping[static_cast<size_t>(handle) - 1];
}

cRenderNode* cRenderNode::getOrCreate(int handle) {
    if (handle == 0) return nullptr;
    if (cRenderNode* node = getNode(handle)) return node;
    // The wrapper's class follows the renderer's node type; a type without a case here gives null.
    // The base constructor for handles enters the new wrapper in the table, so the next call finds
    // it instead of making a second one.
    switch (h3dGetNodeType(handle)) {
        case H3DNodeTypes::Model:
            return new cRenderNodeModel(handle);
        case H3DNodeTypes::Joint:
            return new cRenderNodeJoint(handle);
        case H3DNodeTypes::Light:
            return new cRenderNodeLight(handle);
        case H3DNodeTypes::Camera:
            return new cRenderNodeCamera(handle);
        case H3DNodeTypes::Mesh:
            return new cRenderNode(handle);
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Base wrapper
// ---------------------------------------------------------------------------

cRenderNode::cRenderNode(cRenderWorld* world) : world(world) {
    // Only the world's list is served here. The derived constructor must still make the node and
    // pass it to adoptHandle.
    if (world) world->registerChild(this);
}

cRenderNode::cRenderNode(int handle) : handle(handle) {
    // The table keeps pointing at the node's owner when it has one.
    if (!getNode(handle)) registerNode(handle, this);
}

cRenderNode::~cRenderNode() {
    if (handle != 0) {
        // A second wrapper of the same node must not clear the entry of the one that is
        // registered.
        if (getNode(handle) == this) unregisterNode(handle);
        if (ownsHandle) h3dRemoveNode(handle);
    }
    if (world) world->unregisterChild(this);
}

void cRenderNode::adoptHandle(int h) {
    handle = h;
    ownsHandle = h != 0;
    registerNode(h, this);
}

const char* cRenderNode::getName() const {
    const char* name = h3dGetNodeParamStr(handle, H3DNodeParams::NameStr);
    return name ? name : "";
}

void cRenderNode::setName(const char* name) { h3dSetNodeParamStr(handle, H3DNodeParams::NameStr, name ? name : ""); }

void cRenderNode::setNodeFlags(int flags, bool recursive) { h3dSetNodeFlags(handle, flags, recursive); }

bool cRenderNode::checkTransformFlag(bool reset) { return h3dCheckNodeTransFlag(handle, reset); }

void cRenderNode::getTransform(float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx, float* sy,
                               float* sz) const {
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    h3dGetNodeTransform(handle, &t[0], &t[1], &t[2], &r[0], &r[1], &r[2], &s[0], &s[1], &s[2]);
    put(tx, t[0]), put(ty, t[1]), put(tz, t[2]);
    put(rx, r[0] * kDegToRad), put(ry, r[1] * kDegToRad), put(rz, r[2] * kDegToRad);
    put(sx, s[0]), put(sy, s[1]), put(sz, s[2]);
}

void cRenderNode::setTransform(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                               float sz) {
    h3dSetNodeTransform(handle, tx, ty, tz, rx * kRadToDeg, ry * kRadToDeg, rz * kRadToDeg, sx, sy, sz);
}

void cRenderNode::getTransform(float* tx, float* ty, float* tz, float* qx, float* qy, float* qz, float* qw, float* sx,
                               float* sy, float* sz) const {
    const float* rel = nullptr;
    const float* abs = nullptr;
    h3dGetNodeTransMats(handle, &rel, &abs);
    quat q;
    vec3 t, s(1, 1, 1);
    // Taken from the absolute matrix, while the setters write the relative one, so what is read
    // equals what was set only under a parent whose absolute matrix is the identity.
    if (abs) matrix4(abs).decompose(q, t, s);
    put(tx, t.x), put(ty, t.y), put(tz, t.z);
    put(qx, q.x), put(qy, q.y), put(qz, q.z), put(qw, q.w);
    put(sx, s.x), put(sy, s.y), put(sz, s.z);
}

matrix4 nodeMatrixOf(const vec3& translation, const quat& rotation, const vec3& scale) {
    quat q = rotation;
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A quaternion that is not of unit length would scale the matrix as well: (0, 0, 0, 2) has
    // len2 = 4 and becomes (0, 0, 0, 1). A zero one has no direction to keep and cannot be divided
    // by its length.
    if (len2 > 0.0f) {
        q.normalize();
    } else {
        q = quat();
    }
    return matrix4(q, translation, scale);
}

void cRenderNode::setTransform(float tx, float ty, float tz, float qx, float qy, float qz, float qw, float sx, float sy,
                               float sz) {
    const matrix4 m = nodeMatrixOf(vec3(tx, ty, tz), quat(qx, qy, qz, qw), vec3(sx, sy, sz));
    h3dSetNodeTransMat(handle, m.m);
}

void cRenderNode::getTransformMatrices(const float** relative, const float** absolute) const {
    h3dGetNodeTransMats(handle, relative, absolute);
}

void cRenderNode::setTransformMatrix(const float* matrix) { h3dSetNodeTransMat(handle, matrix); }

void cRenderNode::getLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) {
    const float* rel = nullptr;
    h3dGetNodeTransMats(handle, &rel, nullptr);
    if (!rel) return;
    float saved[16];
    // Saved as a copy, since rel may point at the very matrix that the next call overwrites.
    std::memcpy(saved, rel, sizeof(saved));
    const matrix4 identity;
    // The renderer gives the box in world space; with the node's own matrix at the identity, only
    // the transforms above it remain in the result.
    h3dSetNodeTransMat(handle, identity.m);
    h3dGetNodeAABB(handle, minX, minY, minZ, maxX, maxY, maxZ);
    h3dSetNodeTransMat(handle, saved);
}

void cRenderNodeModel::getModelLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                         float* maxZ) {
    // The shared box needs a world, a model resource and a live node, and an entry in the world's
    // store, which takeModelNode makes. Any other node is measured on each call.
    cRenderWorld::sKeptModels* entry =
        world && modelResource != 0 && handle != 0 ? world->findKept(modelResource) : nullptr;
    if (!entry) {
        getLocalAABB(minX, minY, minZ, maxX, maxY, maxZ);
        return;
    }
    float* box = entry->box;
    // The first node asked measures for all nodes of its resource. All six values are taken
    // whatever outputs the caller wants, because later callers may want the rest.
    if (!entry->boxKnown) {
        getLocalAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
        entry->boxKnown = true;
    }
    float* out[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    for (int i = 0; i < 6; ++i) {
        if (out[i]) *out[i] = box[i];
    }
}

void cRenderNode::getWorldAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const {
    h3dGetNodeAABB(handle, minX, minY, minZ, maxX, maxY, maxZ);
}

cRenderNode* cRenderNode::getChild(int index) { return getOrCreate(h3dGetNodeChild(handle, index)); }

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

cRenderNodeModel::cRenderNodeModel(cRenderWorld* world, const cRenderResModel& model) : cRenderNode(world) {
    // The base constructor has already listed this wrapper in the world, if there is one, so after
    // a failure it stays there without a node until it is released or the world ends.
    if (!model.isLoaded()) {
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid Model resource");
        return;
    }
    const int node = h3dAddModel(world ? world->getParentNode() : H3DRootNode, model.getHandle());
    if (node != 0 && h3dGetNodeType(node) == H3DNodeTypes::Model) {
        adoptHandle(node);
        // Marks the node as one that releaseModelNode may keep and that can share its resource's
        // box.
        modelResource = model.getHandle();
    } else {
        // A node of another type was still added to the scene and would stay there with no wrapper
        // to remove it.
        if (node != 0) h3dRemoveNode(node);
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid Model resource");
    }
}

cRenderNodeModel::cRenderNodeModel(cRenderWorld* world, const cRenderResGeometry& geometry) : cRenderNode(world) {
    // No modelResource is set for a bare geometry, so such a node is deleted on release, not kept.
    adoptHandle(h3dAddModelNode(world ? world->getParentNode() : H3DRootNode, "", geometry.getHandle()));
}

cRenderNodeModel::~cRenderNodeModel() {
    // A kept node is held by the renderer under its key and the wrapper's handle is 0, so the base
    // destructor would leave it behind.
    if (keptKey != 0) h3dDiscardModelNode(keptKey);
}

cRenderResMaterial cRenderNodeModel::takeOwnMaterial() {
    // One material serves the node for good: a later call empties it and hands out the same one,
    // so what an earlier call put in is lost.
    if (ownMaterial.empty()) {
        ownMaterial = cRenderResMaterial("", 0);
    } else {
        h3dUnloadResource(ownMaterial.getHandle());  // what a new nameless material holds: nothing
    }
    return ownMaterial;
}

void cRenderNodeModel::setupAnimStage(int stage, const cRenderResAnimation& animation, int layer, const char* startNode,
                                      bool additive) {
    // An animation that is not loaded yet is loaded here, through a copy because the parameter is
    // const. Handle 0 skips this and goes to the renderer as it is.
    if (animation.getHandle() != 0 && !animation.isLoaded()) {
        cRenderResAnimation copy(animation);
        copy.loadFromFile();
    }
    h3dSetupModelAnimStage(handle, stage, animation.getHandle(), layer, startNode ? startNode : "", additive);
}

void cRenderNodeModel::setAnimParams(int stage, float time, float weight) {
    h3dSetModelAnimParams(handle, stage, time, weight);
}

bool cRenderNodeModel::setModelMorpher(const char* target, float weight) {
    return h3dSetModelMorpher(handle, target ? target : "", weight);
}

void cRenderNodeModel::update(int flags) { h3dUpdateModel(handle, flags); }

void cRenderNodeModel::setSoftwareSkinning(bool on) { h3dSetNodeParamI(handle, H3DModel::SWSkinningI, on ? 1 : 0); }

void cRenderNodeModel::setDynamicBatching(bool on) { h3dSetNodeParamI(handle, kModelDynamicBatchingI, on ? 1 : 0); }

cRenderResGeometry cRenderNodeModel::getGeometry() const {
    if (handle == 0) return cRenderResGeometry();
    return cRenderResGeometry(h3dGetNodeParamI(handle, H3DModel::GeoResI));
}

void cRenderNodeModel::setGeometry(const cRenderResGeometry& geometry) {
    h3dSetNodeParamI(handle, H3DModel::GeoResI, geometry.getHandle());
    const float* rel = nullptr;
    h3dGetNodeTransMats(handle, &rel, nullptr);
    if (rel) {
        float m[16];
        std::memcpy(m, rel, sizeof(m));
        h3dSetNodeTransMat(handle, m);
    }
}

void cRenderNodeModel::setMaterial(const cRenderResMaterial& material) {
    h3dSetNodeParamI(handle, H3DModel::MatResI, material.getHandle());
}

cRenderResMaterial cRenderNodeModel::getMaterial() const {
    if (handle == 0) return cRenderResMaterial();
    return cRenderResMaterial(h3dGetNodeParamI(handle, H3DModel::MatResI));
}

void cRenderNodeModel::setInstanceParam(float a, float b, float c, float d) {
    h3dSetNodeParamF(handle, kModelInstanceParamF4, 0, a);
    h3dSetNodeParamF(handle, kModelInstanceParamF4, 1, b);
    h3dSetNodeParamF(handle, kModelInstanceParamF4, 2, c);
    h3dSetNodeParamF(handle, kModelInstanceParamF4, 3, d);
}

int cRenderNodeModel::addMesh(const char* name, cRenderResMaterial& material, eRenderPrimitiveType::Enum primType,
                              int batchStart, int batchCount, int vertRStart, int vertREnd) {
    // Gives the renderer's handle, not a wrapper. The mesh methods below pass such handles
    // straight on and do not check that the mesh belongs to this model.
    return h3dAddMeshNode(handle, name ? name : "", material.getHandle(), primType, batchStart, batchCount, vertRStart,
                          vertREnd);
}

void cRenderNodeModel::removeMesh(int mesh) { h3dRemoveNode(mesh); }

int cRenderNodeModel::getMeshMaterialID(int mesh) const { return h3dGetNodeParamI(mesh, H3DMesh::MatResI); }

void cRenderNodeModel::setMeshMaterial(int mesh, const cRenderResMaterial& material) {
    h3dSetNodeParamI(mesh, H3DMesh::MatResI, material.getHandle());
}

const char* cRenderNodeModel::getMeshName(int mesh) const {
    const char* name = h3dGetNodeParamStr(mesh, H3DNodeParams::NameStr);
    return name ? name : "";
}

void cRenderNodeModel::setMeshFlags(int mesh, int flags, bool recursive) { h3dSetNodeFlags(mesh, flags, recursive); }

void cRenderNodeModel::getMeshTransformMatrices(int mesh, const float** relative, const float** absolute) const {
    h3dGetNodeTransMats(mesh, relative, absolute);
}

void cRenderNodeModel::setMeshTransformMatrix(int mesh, const float* matrix) { h3dSetNodeTransMat(mesh, matrix); }

void cRenderNodeModel::getMeshLocalAABB(int mesh, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                        float* maxZ) {
    const float* rel = nullptr;
    h3dGetNodeTransMats(mesh, &rel, nullptr);
    if (!rel) return;
    float saved[16];
    std::memcpy(saved, rel, sizeof(saved));
    const matrix4 identity;
    h3dSetNodeTransMat(mesh, identity.m);
    h3dGetNodeAABB(mesh, minX, minY, minZ, maxX, maxY, maxZ);
    h3dSetNodeTransMat(mesh, saved);
}

int cRenderNodeModel::getMeshBatchStart(int mesh) const { return h3dGetNodeParamI(mesh, H3DMesh::BatchStartI); }
int cRenderNodeModel::getMeshBatchCount(int mesh) const { return h3dGetNodeParamI(mesh, H3DMesh::BatchCountI); }
int cRenderNodeModel::getMeshVertRStart(int mesh) const { return h3dGetNodeParamI(mesh, H3DMesh::VertRStartI); }
int cRenderNodeModel::getMeshVertREnd(int mesh) const { return h3dGetNodeParamI(mesh, H3DMesh::VertREndI); }

namespace {

// The meshes below `node` (its children, or its whole subtree), counted, or
// appended in order: each child, then what lies below it.
size_t countSubMeshes(int node, bool recursive) {
    size_t count = 0;
    for (int i = 0;; ++i) {
        const int child = h3dGetNodeChild(node, i);
        if (child == 0) break;
        if (h3dGetNodeType(child) == H3DNodeTypes::Mesh) ++count;
        // Nodes that are not meshes are entered too, since meshes may hang below a joint.
        if (recursive) count += countSubMeshes(child, true);
    }
    return count;
}

void appendSubMeshes(int node, bool recursive, std::vector<int>& meshes) {
    for (int i = 0;; ++i) {
        const int child = h3dGetNodeChild(node, i);
        if (child == 0) break;
        if (h3dGetNodeType(child) == H3DNodeTypes::Mesh) meshes.push_back(child);
        if (recursive) appendSubMeshes(child, true, meshes);
    }
}

}  // namespace

std::vector<int> cRenderNodeModel::getSubMeshIDs(int node, bool recursive) const {
    std::vector<int> meshes;
    getSubMeshIDs(node, recursive, meshes);
    return meshes;
}

void cRenderNodeModel::getSubMeshIDs(int node, bool recursive, std::vector<int>& out) const {
    // Into the list's room, in one walk over the scene's nodes; a list without room enough takes
    // what the count needs, once (a car's, filled again for each node it gets, has it).
    out.resize(out.capacity());
    int count = h3dGetSubMeshes(node, recursive, out.data(), static_cast<int>(out.size()));
    // A count above the room means the list came back incomplete: with room for 4 and 6 meshes,
    // the list grows to 6 and is filled again. With room for 8 and 3 meshes it only shrinks to 3
    // and keeps its room.
    if (count > static_cast<int>(out.size())) {
        out.resize(static_cast<size_t>(count));
        count = h3dGetSubMeshes(node, recursive, out.data(), count);
    }
    if (count >= 0) {
        out.resize(static_cast<size_t>(count));
        return;
    }
    // A handle that names no node on the way: the walk through the handles, which reports it.
    out.clear();
    if (out.capacity() == 0) out.reserve(countSubMeshes(node, recursive));
    appendSubMeshes(node, recursive, out);
}

// ---------------------------------------------------------------------------
// Joint
// ---------------------------------------------------------------------------

cRenderNodeJoint::cRenderNodeJoint(cRenderNode* parent, const char* name, int jointIndex) : cRenderNode(nullptr) {
    // The joint is listed in no world, so its maker has to delete it; a null parent is sent as
    // handle 0.
    adoptHandle(h3dAddJointNode(parent ? parent->getHandle() : 0, name ? name : "", jointIndex));
}

int cRenderNodeJoint::getJointIndex() const { return h3dGetNodeParamI(handle, H3DJoint::JointIndexI); }

// ---------------------------------------------------------------------------
// Light
// ---------------------------------------------------------------------------

cRenderNodeLight::cRenderNodeLight(cRenderWorld* world, const cRenderResMaterial& material) : cRenderNode(world) {
    parentHandle = world ? world->getParentNode() : H3DRootNode;
    materialHandle = material.getHandle();
    // A reference of the light's own, given back in the destructor, because setAttenuation writes
    // to the material long after the caller may have let go of it.
    if (materialHandle != 0) h3dAddResourceRef(materialHandle);
    // These match the radius of 10 below, but the material's attenuation uniform is first written
    // by setAttenuation.
    attenuationStart = 1.0f;
    attenuationEnd = 10.0f;
    adoptHandle(h3dAddLightNode(parentHandle, "", materialHandle, "LIGHTING", "SHADOWMAP"));
    h3dSetNodeParamF(handle, H3DLight::RadiusF, 0, 10.0f);
    h3dSetNodeParamF(handle, H3DLight::FovF, 0, 360.0f);
}

cRenderNodeLight::~cRenderNodeLight() {
    if (materialHandle != 0) h3dRemoveResource(materialHandle);
}

void cRenderNodeLight::setColor(float r, float g, float b) {
    if (handle == 0) return;
    h3dSetNodeParamF(handle, H3DLight::ColorF3, 0, r);
    h3dSetNodeParamF(handle, H3DLight::ColorF3, 1, g);
    h3dSetNodeParamF(handle, H3DLight::ColorF3, 2, b);
}

void cRenderNodeLight::getColor(float& r, float& g, float& b) const {
    r = h3dGetNodeParamF(handle, H3DLight::ColorF3, 0);
    g = h3dGetNodeParamF(handle, H3DLight::ColorF3, 1);
    b = h3dGetNodeParamF(handle, H3DLight::ColorF3, 2);
}

void cRenderNodeLight::setAttenuation(float start, float end) {
    attenuationStart = start;
    attenuationEnd = end;
    if (handle != 0) h3dSetNodeParamF(handle, H3DLight::RadiusF, 0, end);
    const float range = end - start;
    // An equal start and end would divide by zero, so the uniform keeps its earlier values.
    if (materialHandle != 0 && range != 0.0f) {
        // Slope and offset of a line that is 1 at start and 0 at end: 2 and 10 give -0.125 and
        // 1.25, so distance 6 yields 0.5. The uniform sits on the material, so lights that share
        // one also share these values.
        h3dSetMaterialUniform(materialHandle, "attenuation", -1.0f / range, end / range, 0.0f, 0.0f, false);
    }
}

void cRenderNodeLight::getAttenuation(float& start, float& end) const {
    start = attenuationStart;
    end = attenuationEnd;
}

void cRenderNodeLight::setFov(float fov) { h3dSetNodeParamF(handle, H3DLight::FovF, 0, fov); }

float cRenderNodeLight::getFov() const { return h3dGetNodeParamF(handle, H3DLight::FovF, 0); }

void cRenderNodeLight::setShadowParams(int shadowMapCount, float splitLambda, float bias, bool fixedBox) {
    if (handle == 0) return;
    h3dSetNodeParamI(handle, H3DLight::ShadowMapCountI, shadowMapCount);
    h3dSetNodeParamF(handle, H3DLight::ShadowSplitLambdaF, 0, splitLambda);
    h3dSetNodeParamF(handle, H3DLight::ShadowMapBiasF, 0, bias);
    h3dSetNodeParamI(handle, H3DLight::FixedShadowBoxI, fixedBox ? 1 : 0);
}

void cRenderNodeLight::setDecalMode(bool on) { h3dSetNodeParamI(handle, H3DLight::DecalI, on ? 1 : 0); }

bool cRenderNodeLight::getDecalMode() const { return handle != 0 && h3dGetNodeParamI(handle, H3DLight::DecalI) != 0; }

void cRenderNodeLight::setDecalRadius(const vec3& radius) {
    h3dSetNodeParamF(handle, H3DLight::DecalRadiusF3, 0, radius.x);
    h3dSetNodeParamF(handle, H3DLight::DecalRadiusF3, 1, radius.y);
    h3dSetNodeParamF(handle, H3DLight::DecalRadiusF3, 2, radius.z);
}

vec3 cRenderNodeLight::getDecalRadius() const {
    if (handle == 0) return vec3();
    return vec3(h3dGetNodeParamF(handle, H3DLight::DecalRadiusF3, 0),
                h3dGetNodeParamF(handle, H3DLight::DecalRadiusF3, 1),
                h3dGetNodeParamF(handle, H3DLight::DecalRadiusF3, 2));
}

// ---------------------------------------------------------------------------
// World
// ---------------------------------------------------------------------------

cRenderWorld::cRenderWorld() = default;

cRenderWorld::~cRenderWorld() {
    // Kept nodes are in no world's list, so the loop over nodes would miss them. Their destructor
    // discards them in the renderer by key.
    for (sKeptModels& entry : kept) {
        for (size_t i = 0; i < entry.count; ++i) {
            entry.nodes[i]->world = nullptr;  // not listed
            delete entry.nodes[i];
        }
    }
    kept.clear();
    while (!nodes.empty()) delete nodes.front();  // each leaves the list itself
    // The renderer keeps its root node: only a node of our own would be removed.
    if (parentNode != H3DRootNode) h3dRemoveNode(parentNode);
}

void cRenderWorld::registerChild(cRenderNode* node) { nodes.push_back(node); }

void cRenderWorld::reserveNodes(int count) {
    if (count <= 0) return;
    nodes.reserve(static_cast<size_t>(count));
    // Room only: the table's size stays, so getNode still treats the unused slots as out of range.
    cRenderNode::mNodeMapping.reserve(static_cast<size_t>(count));
    h3dReserveNodes(count);
}

void cRenderWorld::unregisterChild(cRenderNode* node) {
    auto it = std::find(nodes.begin(), nodes.end(), node);
    if (it != nodes.end()) nodes.erase(it);
}

cRenderWorld::sKeptModels* cRenderWorld::findKept(int modelResource) {
    for (sKeptModels& entry : kept) {
        // The pointer leads into a vector and lasts until an entry is added.
        if (entry.model.getHandle() == modelResource) return &entry;
    }
    return nullptr;
}

cRenderNodeModel* cRenderWorld::takeModelNode(const cRenderResModel& model) {
    const int res = model.getHandle();
    if (res != 0 && model.isLoaded()) {
        sKeptModels* entry = findKept(res);
        // The entry is made on the first take, before anything is kept, and later lets
        // releaseModelNode accept nodes of this model.
        if (!entry) {
            // The model's room is made with its first node, so that releasing never allocates.
            if (kept.capacity() == 0) kept.reserve(64);
            kept.emplace_back();
            entry = &kept.back();
            entry->model = model;
        }
        while (entry->count > 0) {
            // The latest kept node goes first, and it leaves the store before it is tried, so one
            // that fails is not met again.
            cRenderNodeModel* node = entry->nodes[--entry->count];
            const int handle = h3dReuseModelNode(node->keptKey);
            // From here the handle names the node; a key left behind would make the destructor
            // discard it as well.
            node->keptKey = 0;
            if (handle == 0) {  // the renderer lost it
                node->world = nullptr;
                delete node;
                continue;
            }
            // As a new node: listed in the world, then its handle registered.
            registerChild(node);
            node->world = this;
            node->adoptHandle(handle);
            return node;
        }
    }
    return new cRenderNodeModel(this, model);
}

void cRenderWorld::releaseModelNode(cRenderNodeModel* node) {
    if (!node) return;
    // A parked node is kept as any other, from the scene.
    if (node->parked && !unparkModelNode(node)) {
        // A parked node owns its handle but is out of the table, so the destructor has just the
        // renderer's node to remove.
        delete node;
        return;
    }
    // Keeping needs a node of this world, owned, alive and made from a model resource, as the
    // store is sorted by that resource.
    if (node->world != this || !node->ownsHandle || node->handle == 0 || node->modelResource == 0) {
        delete node;
        return;
    }
    sKeptModels* entry = findKept(node->modelResource);
    // A node made by takeModelNode has its model's room; others (made with new) are not kept.
    if (!entry || entry->count >= kKeptPerModel) {
        // The limit also keeps the write to entry->nodes at the end inside its array.
        delete node;
        return;
    }
    const int key = h3dKeepModelNode(node->handle, node->modelResource);
    if (key == 0) {  // changed beyond a reset: removed as always
        delete node;
        return;
    }
    // As when a node is deleted: its handle leaves the table, the wrapper leaves the world's list.
    if (cRenderNode::getNode(node->handle) == node) cRenderNode::unregisterNode(node->handle);
    // Handle and key change places: with the handle at 0 the base destructor leaves the node
    // alone, and the key is what revives or discards it.
    node->handle = 0;
    node->keptKey = key;
    unregisterChild(node);
    node->world = nullptr;
    entry->nodes[entry->count++] = node;
}

bool cRenderWorld::parkModelNode(cRenderNodeModel* node) {
    if (!node || node->world != this || !node->ownsHandle || node->handle == 0 || node->parked) return false;
    if (!h3dParkNode(node->handle)) return false;
    // The wrapper stays in the world's list with its handle, so the world still deletes it; only
    // lookups by handle stop finding it.
    node->parked = true;
    if (cRenderNode::getNode(node->handle) == node) cRenderNode::unregisterNode(node->handle);
    return true;
}

bool cRenderWorld::unparkModelNode(cRenderNodeModel* node) {
    if (!node || node->world != this || !node->parked) return false;
    if (!h3dUnparkNode(node->handle)) return false;
    node->parked = false;
    // Listed again under the handle it kept: no new registration, since no node was made.
    const size_t slot = static_cast<size_t>(node->handle) - 1;
    if (slot < cRenderNode::mNodeMapping.size() && !cRenderNode::mNodeMapping[slot]) {
        // Reached only when the slot is empty: a wrapper made for the same handle in the meantime
        // keeps its place.
        cRenderNode::mNodeMapping[slot] = node;
    }
    return true;
}

// The caller gives the node up here: it is either deleted or kept for reuse, and the pointer must
// not be used again.
void cRenderWorld::release(cRenderNodeModel* node) {
    if (!node) return;
    if (cRenderWorld* world = node->getWorld()) {
        world->releaseModelNode(node);
    } else {
        delete node;
    }
}

size_t cRenderWorld::getKeptNodeCount() const {
    size_t count = 0;
    for (const sKeptModels& entry : kept) count += entry.count;
    return count;
}

void cRenderWorld::addChild(cRenderNode* node) {
    if (!node || node->world == this) return;
    // A node is in one list at a time, or two worlds would delete it. Its place in the renderer's
    // scene does not change.
    if (node->world) node->world->unregisterChild(node);
    registerChild(node);
    node->world = this;
}

cRenderNode* cRenderWorld::pickNode(float ox, float oy, float oz, float dx, float dy, float dz, float* distance,
                                    float* x, float* y, float* z) {
    put(distance, 0.0f), put(x, 0.0f), put(y, 0.0f), put(z, 0.0f);
    // Every hit, nearest first: the nearest may belong to another world.
    const int hits = h3dCastRay(ox, oy, oz, dx, dy, dz, 0);
    for (int i = 0; i < hits; ++i) {
        int node = 0;
        float dist = 0.0f;
        float point[3] = {0, 0, 0};
        if (!h3dGetCastRayResult(i, &node, &dist, point)) break;
        while (node != 0 && h3dGetNodeType(node) != H3DNodeTypes::Model) node = h3dGetNodeParent(node);
        // The climb ends at the model above the hit node, or at 0, for which getNode gives null.
        cRenderNode* wrapper = cRenderNode::getNode(node);
        // A parked model or one of another world is passed over: with hits at 3 and 5 units where
        // the first is another world's, the second is returned.
        if (!wrapper || wrapper->world != this) continue;
        put(distance, dist), put(x, point[0]), put(y, point[1]), put(z, point[2]);
        return wrapper;
    }
    return nullptr;
}

}  // namespace Orvo
