// The C API: scene-node and node-kind functions.
#include "renderer/api/Heron3D.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/api/ApiSupport.h"
#include "renderer/resources/AnimationResource.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ModelResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"
#include "renderer/scene/SceneManager.h"

#include <algorithm>
#include <cstring>

using namespace Heron3D;
using namespace Heron3D::api;

namespace {

// Tells whether nodes of this type can have children as the API sees it, not whether this one has
// any: a mesh without children still gives true, a light or camera false. h3dGetNodeChild and
// appendSubMeshes share it so that both walk the same tree.
bool hasChildren(const SceneNode& node) {
    const int type = node.getType();
    return type == SceneNodeTypes::Model || type == SceneNodeTypes::Mesh || type == SceneNodeTypes::Joint;
}

// h3dGetSubMeshes below `node`, from `count` on; -1 at a child whose handle names another node or none.
int appendSubMeshes(SceneNode& node, bool recursive, H3DNode* out, int room, int count) {
    // count runs through the whole recursion as the next free index in out, so a nested call
    // continues the list where the level above stopped. For a model with mesh A, which holds mesh
    // B, and a joint holding mesh C, the recursive result is A, B, C and 3; without recursion it
    // is A and 1.
    if (!hasChildren(node)) return count;
    std::vector<SceneNode*>* children = getChildNodes(node);
    if (children == nullptr) return count;
    for (SceneNode* child : *children) {
        const H3DNode handle = child->getHandle();
        if (handle == 0) break;  // where h3dGetNodeChild's walk stops
        // The handle must lead back to this very child. Otherwise a walk by handles would end up
        // at another node or at none, so the whole count is given up.
        if (resolveNode(handle) != child) return -1;
        if (child->getType() == SceneNodeTypes::Mesh) {
            // Counting goes on when the room is used up: with room 2 and three meshes, out gets
            // two handles and the result is 3, which tells the caller how much room is needed.
            if (count < room) out[count] = handle;
            ++count;
        }
        // Children that are not meshes are entered too, since a joint can hold meshes. Descending
        // only after the write above gives the pre-order.
        if (recursive) {
            count = appendSubMeshes(*child, true, out, room, count);
            // Has to be passed up at once: with count at -1 the test count < room would hold for
            // the next mesh and write to out[-1].
            if (count < 0) return -1;
        }
    }
    return count;
}

}  // namespace

int h3dGetNodeType(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dGetNodeType");
    return n != nullptr ? n->getType() : 0;
}

H3DNode h3dGetNodeParent(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dGetNodeParent");
    if (n == nullptr) return 0;
    // Only meshes and joints report a parent. A model, light or camera added at the root level
    // gives 0, not H3DRootNode, and this raises no error.
    if (n->getType() != SceneNodeTypes::Mesh && n->getType() != SceneNodeTypes::Joint) return 0;
    SceneNode* parent = getParentNode(*n);
    return parent != nullptr ? parent->getHandle() : 0;
}

H3DNode h3dGetNodeChild(H3DNode node, int index) {
    SceneNode* n = checkNode(node, "h3dGetNodeChild");
    if (n == nullptr || !hasChildren(*n) || index < 0) return 0;
    std::vector<SceneNode*>* children = getChildNodes(*n);
    // An index past the end gives 0 without raising the error flag, so callers can count the index
    // up until 0 comes back.
    if (children == nullptr || size_t(index) >= children->size()) return 0;
    return (*children)[size_t(index)]->getHandle();
}

int h3dGetSubMeshes(H3DNode node, bool recursive, H3DNode* out, int room) {
    SceneNode* n = resolveNode(node);
    // Uses resolveNode and not checkNode, so a bad handle is reported by -1 alone and leaves the
    // error flag as it was. With room 0 nothing is written to out and the call only counts.
    if (n == nullptr) return -1;
    return appendSubMeshes(*n, recursive, out, room, 0);
}

H3DNode h3dAddModel(H3DNode parent, H3DRes modelRes) {
    if (!checkRootParent(parent, "h3dAddModel")) return 0;
    Resource* r = checkRes(modelRes, "h3dAddModel", ResourceTypes::Model);
    if (r == nullptr) return 0;
    // The handle itself is valid here, so this function writes a debug message and returns 0
    // without raising the error flag.
    if (!r->isLoaded()) {
        Modules::log().writeDebugInfo("Unloaded Model resource passed to h3dAddModel");
        return 0;
    }
    // The null parent means the root level, the only place that checkRootParent lets through.
    return ModelNode::addNodes(nullptr, *static_cast<ModelResource*>(r));
}

// After checkNode the scene manager needs no test of its own: resolveNode gives null when there is
// none, so a non-null node proves that it exists.
void h3dRemoveNode(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dRemoveNode");
    if (n != nullptr) Modules::sceneMan().removeNode(*n);
}

void h3dReserveNodes(int count) {
    // The sign is tested before the cast, since size_t(-1) would ask for the largest possible
    // number of nodes.
    if (count > 0 && Modules::_sceneManager != nullptr) Modules::sceneMan().reserveNodes(size_t(count));
}

// A chain of refusals that each return 0. The checks that only look at the node and the resource
// stand before resetToTemplate, the first step that may change the node, so a node refused by them
// stays untouched.
int h3dKeepModelNode(H3DNode node, H3DRes modelRes) {
    SceneNode* n = checkNode(node, "h3dKeepModelNode", SceneNodeTypes::Model);
    Resource* r = checkRes(modelRes, "h3dKeepModelNode", ResourceTypes::Model);
    if (n == nullptr || r == nullptr || !r->isLoaded()) return 0;
    const ModelNodeBaseTpl* root = static_cast<ModelResource*>(r)->getTemplateRoot();
    // getTemplateRoot hands out the base type, so the type has to be tested before the cast to
    // ModelNodeTpl below.
    if (root == nullptr || root->type != SceneNodeTypes::Model) return 0;
    SceneManager& scene = Modules::sceneMan();
    const std::vector<SceneNode*>& top = scene.getTopLevelNodes();
    // A linear search through the top-level nodes, so its cost grows with their number.
    if (std::find(top.begin(), top.end(), n) == top.end()) return 0;
    // On false the node must be as it was before, because it stays in the scene and the caller
    // goes on using it.
    if (!static_cast<ModelNode*>(n)->resetToTemplate(*static_cast<const ModelNodeTpl*>(root))) return 0;
    return int(scene.keepNode(*n));
}

H3DNode h3dReuseModelNode(int key) {
    // 0 is the refusal value of h3dKeepModelNode, so its result can be passed in unchecked and
    // gives 0 again. Negative keys are stopped before the cast, where -1 would turn into
    // 4294967295.
    if (key <= 0 || Modules::_sceneManager == nullptr) return 0;
    return Modules::sceneMan().reuseNode(uint32_t(key));
}

void h3dDiscardModelNode(int key) {
    if (key > 0 && Modules::_sceneManager != nullptr) Modules::sceneMan().discardNode(uint32_t(key));
}

bool h3dParkNode(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dParkNode");
    return n != nullptr && Modules::sceneMan().parkNode(*n);
}

// A parked node keeps its handle, so checkNode can still find it here. A kept node loses its
// handles, which is why h3dReuseModelNode works with a key instead.
bool h3dUnparkNode(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dUnparkNode");
    return n != nullptr && Modules::sceneMan().unparkNode(*n);
}

bool h3dCheckNodeTransFlag(H3DNode node, bool reset) {
    SceneNode* n = checkNode(node, "h3dCheckNodeTransFlag");
    return n != nullptr && n->checkTransformFlag(reset);
}

void h3dGetNodeTransform(H3DNode node, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx,
                         float* sy, float* sz) {
    SceneNode* n = checkNode(node, "h3dGetNodeTransform");
    if (n == nullptr) return;
    Vec3f trans, rot, scale;
    n->getTransform(trans, rot, scale);
    // Each output may be null, so callers can fetch only the parts they want. After a bad handle
    // none of them is written.
    if (tx != nullptr) *tx = trans.x;
    if (ty != nullptr) *ty = trans.y;
    if (tz != nullptr) *tz = trans.z;
    if (rx != nullptr) *rx = rot.x;
    if (ry != nullptr) *ry = rot.y;
    if (rz != nullptr) *rz = rot.z;
    if (sx != nullptr) *sx = scale.x;
    if (sy != nullptr) *sy = scale.y;
    if (sz != nullptr) *sz = scale.z;
}

void h3dSetNodeTransform(H3DNode node, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                         float sz) {
    SceneNode* n = checkNode(node, "h3dSetNodeTransform");
    if (n != nullptr) n->setTransform(Vec3f(tx, ty, tz), Vec3f(rx, ry, rz), Vec3f(sx, sy, sz));
}

// Hands out pointers and copies no matrix. With a bad handle both outputs stay as the caller left
// them.
void h3dGetNodeTransMats(H3DNode node, const float** relMat, const float** absMat) {
    SceneNode* n = checkNode(node, "h3dGetNodeTransMats");
    if (n != nullptr) n->getTransMatrices(relMat, absMat);
}

void h3dSetNodeTransMat(H3DNode node, const float* mat4x4) {
    SceneNode* n = checkNode(node, "h3dSetNodeTransMat");
    if (n == nullptr) return;
    // The matrix is read through this pointer, so null becomes an error report and the node keeps
    // its transform.
    if (mat4x4 == nullptr) {
        Modules::setError("Invalid pointer in h3dSetNodeTransMat");
        return;
    }
    n->setTransform(Matrix4f(mat4x4));
}

// A bad handle gives INT_MIN here and NaN in h3dGetNodeParamF, so that it can be told from an
// ordinary 0.
int h3dGetNodeParamI(H3DNode node, int param) {
    SceneNode* n = checkNode(node, "h3dGetNodeParamI");
    return n != nullptr ? n->getParamI(param) : kErrorInt;
}

void h3dSetNodeParamI(H3DNode node, int param, int value) {
    SceneNode* n = checkNode(node, "h3dSetNodeParamI");
    if (n != nullptr) n->setParamI(param, value);
}

float h3dGetNodeParamF(H3DNode node, int param, int compIdx) {
    SceneNode* n = checkNode(node, "h3dGetNodeParamF");
    return n != nullptr ? n->getParamF(param, compIdx) : kErrorFloat;
}

void h3dSetNodeParamF(H3DNode node, int param, int compIdx, float value) {
    SceneNode* n = checkNode(node, "h3dSetNodeParamF");
    if (n != nullptr) n->setParamF(param, compIdx, value);
}

const char* h3dGetNodeParamStr(H3DNode node, int param) {
    SceneNode* n = checkNode(node, "h3dGetNodeParamStr");
    return n != nullptr ? n->getParamStr(param) : emptyString.c_str();
}

void h3dSetNodeParamStr(H3DNode node, int param, const char* value) {
    SceneNode* n = checkNode(node, "h3dSetNodeParamStr");
    // Null reaches the node as an empty string, through pool slot 0.
    if (n != nullptr) n->setParamStr(param, safeStr(value, 0).c_str());
}

int h3dGetNodeFlags(H3DNode node) {
    SceneNode* n = checkNode(node, "h3dGetNodeFlags");
    return n != nullptr ? int(n->getFlags()) : 0;
}

void h3dSetNodeFlags(H3DNode node, int flags, bool recursive) {
    SceneNode* n = checkNode(node, "h3dSetNodeFlags");
    if (n != nullptr) n->setFlags(flags, recursive);
}

void h3dGetNodeAABB(H3DNode node, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) {
    SceneNode* n = checkNode(node, "h3dGetNodeAABB");
    if (n == nullptr) return;
    // Brings the node's tree up to date first; otherwise the box could still belong to transforms
    // from before the last h3dSetNodeTransform.
    Modules::sceneMan().updateNodeTree(*n);
    const BoundingBox box = n->getBBox();
    if (minX != nullptr) *minX = box.min.x;
    if (minY != nullptr) *minY = box.min.y;
    if (minZ != nullptr) *minZ = box.min.z;
    if (maxX != nullptr) *maxX = box.max.x;
    if (maxY != nullptr) *maxY = box.max.y;
    if (maxZ != nullptr) *maxZ = box.max.z;
}

int h3dCastRay(float ox, float oy, float oz, float dx, float dy, float dz, int numNearest) {
    if (Modules::_sceneManager == nullptr) return 0;
    SceneManager& sm = Modules::sceneMan();
    // Pending transform changes have to be applied before the ray is cast, or it would meet nodes
    // where they used to be. The hits stay with the scene manager, where h3dGetCastRayResult reads
    // them by index.
    sm.updateNodes();
    return sm.castRay(Vec3f(ox, oy, oz), Vec3f(dx, dy, dz), numNearest);
}

bool h3dGetCastRayResult(int index, H3DNode* node, float* distance, float* intersection) {
    if (Modules::_sceneManager == nullptr) return false;
    CastRayResult crr;
    // An index without a result returns before any output is written. Otherwise each non-null
    // output is filled, and intersection must have room for three floats.
    if (!Modules::sceneMan().getCastRayResult(index, crr)) return false;
    if (node != nullptr) *node = crr.hitNode != nullptr ? crr.hitNode->getHandle() : 0;
    if (distance != nullptr) *distance = crr.hitDistance;
    if (intersection != nullptr) {
        intersection[0] = crr.hitPoint.x;
        intersection[1] = crr.hitPoint.y;
        intersection[2] = crr.hitPoint.z;
    }
    return true;
}

int h3dFrustumTest(int a, int b, int c) {
    Modules::setError("h3dFrustumTest not implemented");
    return 0;
}

int h3dGetFrustumTestResult() {
    Modules::setError("h3dGetFrustumTestResult not implemented");
    return 0;
}

int h3dCheckNodeVisibility(H3DNode node, H3DNode cameraNode, bool checkOcclusion) {
    SceneNode* n = checkNode(node, "h3dCheckNodeVisibility");
    if (n == nullptr) return -1;
    SceneNode* cam = checkNode(cameraNode, "h3dCheckNodeVisibility", SceneNodeTypes::Camera);
    if (cam == nullptr) return -1;
    // Updating after both checks and before the frustum is read makes the test work with the
    // current transforms of the node and the camera.
    Modules::sceneMan().updateNodes();
    return Modules::sceneMan().checkNodeVisibility(*n, static_cast<CameraNode*>(cam)->frustum, checkOcclusion, false);
}

// ---------------------------------------------------------------------------
// Node kinds
// ---------------------------------------------------------------------------

H3DNode h3dAddModelNode(H3DNode parent, const char* name, H3DRes geometryRes) {
    if (!checkRootParent(parent, "h3dAddModelNode")) return 0;
    Resource* r = checkRes(geometryRes, "h3dAddModelNode", ResourceTypes::Geometry);
    if (r == nullptr) return 0;
    ModelNodeTpl tpl(safeStr(name, 0), static_cast<GeometryResource*>(r));
    // There is no model resource here to supply LOD distances or the skinning choice, so the
    // template gets fixed starting values. It lives only until this function returns, so the new
    // node has to copy what it needs.
    tpl.lodDist1 = tpl.lodDist2 = tpl.lodDist3 = tpl.lodDist4 = kMaxLodDist;
    tpl.softwareSkinning = false;
    // Adds the model node alone; meshes and joints follow through h3dAddMeshNode and
    // h3dAddJointNode with the returned handle as their parent.
    return Modules::sceneMan().addNode(new ModelNode(tpl), nullptr);
}

void h3dSetupModelAnimStage(H3DNode modelNode, int stage, H3DRes animationRes, int layer, const char* startNode,
                            bool additive) {
    SceneNode* n = checkNode(modelNode, "h3dSetupModelAnimStage", SceneNodeTypes::Model);
    if (n == nullptr) return;
    AnimationResource* anim = nullptr;
    // Handle 0 is allowed and reaches setupAnimStage as a null animation. Any other handle must
    // name an animation, or the call ends with the stage unchanged.
    if (animationRes != 0) {
        Resource* r = checkRes(animationRes, "h3dSetupModelAnimStage", ResourceTypes::Animation);
        if (r == nullptr) return;
        anim = static_cast<AnimationResource*>(r);
    }
    static_cast<ModelNode*>(n)->setupAnimStage(stage, anim, layer, safeStr(startNode, 0), additive);
}

void h3dSetModelAnimParams(H3DNode modelNode, int stage, float time, float weight) {
    SceneNode* n = checkNode(modelNode, "h3dSetModelAnimParams", SceneNodeTypes::Model);
    if (n != nullptr) static_cast<ModelNode*>(n)->setAnimParams(stage, time, weight);
}

bool h3dSetModelMorpher(H3DNode modelNode, const char* target, float weight) {
    SceneNode* n = checkNode(modelNode, "h3dSetModelMorpher", SceneNodeTypes::Model);
    if (n == nullptr) return false;
    return static_cast<ModelNode*>(n)->setMorphParam(safeStr(target, 0), weight);
}

// flags takes the bits of H3DModelUpdateFlags: 1 for animation, 2 for geometry, 3 for both.
void h3dUpdateModel(H3DNode modelNode, int flags) {
    SceneNode* n = checkNode(modelNode, "h3dUpdateModel", SceneNodeTypes::Model);
    if (n != nullptr) static_cast<ModelNode*>(n)->update(flags);
}

H3DNode h3dAddMeshNode(H3DNode parent, const char* name, H3DRes materialRes, int primType, int batchStart,
                       int batchCount, int vertRStart, int vertREnd) {
    SceneNode* parentNode = checkNode(parent, "h3dAddMeshNode");
    if (parentNode == nullptr) return 0;
    Resource* r = checkRes(materialRes, "h3dAddMeshNode", ResourceTypes::Material);
    if (r == nullptr) return 0;
    // 0 gives a triangle list, 1 a strip and every other value lines, so 2 and 7 act alike and no
    // number is refused.
    const int prim = primType == 0   ? RDIPrimType::PRIM_TRILIST
                     : primType == 1 ? RDIPrimType::PRIM_TRISTRIP
                                     : RDIPrimType::PRIM_LINES;
    MeshNodeTpl tpl(safeStr(name, 0), static_cast<MaterialResource*>(r), prim, uint32_t(batchStart),
                    uint32_t(batchCount), uint32_t(vertRStart), uint32_t(vertREnd));
    tpl.lodLevel = 0;
    return Modules::sceneMan().addNode(new MeshNode(tpl), parentNode);
}

H3DNode h3dAddJointNode(H3DNode parent, const char* name, int jointIndex) {
    SceneNode* parentNode = checkNode(parent, "h3dAddJointNode");
    if (parentNode == nullptr) return 0;
    JointNodeTpl tpl(safeStr(name, 0), uint32_t(jointIndex));
    return Modules::sceneMan().addNode(new JointNode(tpl), parentNode);
}

H3DNode h3dAddLightNode(H3DNode parent, const char* name, H3DRes materialRes, const char* lightingContext,
                        const char* shadowContext) {
    if (!checkRootParent(parent, "h3dAddLightNode")) return 0;
    MaterialResource* material = nullptr;
    // The material is optional: 0 makes a light with a null material, while a non-zero handle that
    // names no material ends the call before a node is created.
    if (materialRes != 0) {
        Resource* r = checkRes(materialRes, "h3dAddLightNode", ResourceTypes::Material);
        if (r == nullptr) return 0;
        material = static_cast<MaterialResource*>(r);
    }
    LightNode* light = new LightNode(material, lightingContext, shadowContext);
    return Modules::sceneMan().addNode(light, nullptr);
}

H3DNode h3dAddCameraNode(H3DNode parent, const char* name, H3DRes pipelineRes) {
    if (!checkRootParent(parent, "h3dAddCameraNode")) return 0;
    // Unlike the material of a light, the pipeline has no exception for 0, so the camera is only
    // built with a pipeline resource.
    Resource* r = checkRes(pipelineRes, "h3dAddCameraNode", ResourceTypes::Pipeline);
    if (r == nullptr) return 0;
    CameraNode* camera = new CameraNode(static_cast<PipelineResource*>(r));
    return Modules::sceneMan().addNode(camera, nullptr);
}

void h3dSetupCameraView(H3DNode cameraNode, float fov, float aspect, float nearDist, float farDist) {
    SceneNode* n = checkNode(cameraNode, "h3dSetupCameraView", SceneNodeTypes::Camera);
    if (n != nullptr) static_cast<CameraNode*>(n)->setupViewParams(fov, aspect, nearDist, farDist);
}

void h3dGetCameraProjMat(H3DNode cameraNode, float* projMat) {
    SceneNode* n = checkNode(cameraNode, "h3dGetCameraProjMat", SceneNodeTypes::Camera);
    if (n == nullptr) return;
    if (projMat == nullptr) {
        Modules::setError("Invalid pointer in h3dGetCameraProjMat");
        return;
    }
    // The update has to run before the copy, so that the matrix handed out is the camera's current
    // one.
    Modules::sceneMan().updateNodeTree(*n);
    // Copies 16 floats, so projMat must have room for a whole 4x4 matrix.
    std::memcpy(projMat, static_cast<CameraNode*>(n)->projMat.x, 16 * sizeof(float));
}
