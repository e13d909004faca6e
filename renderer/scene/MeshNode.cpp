/*
 * Implements the mesh and joint nodes that hang below a model: their transforms, their place in
 * the tree, drawing, ray tests and skinning matrices. Attaching links a node to its parent and
 * finds the owning model, whose lists are then marked stale. A changed transform marks the node,
 * its ancestors up to the model and its descendants; the later update runs from parent to child,
 * since a world matrix is built from the parent's. Joints write their skinning rows into the model
 * during that update, and rendererDraw sends those rows to the shader along with the mesh's world
 * matrix. The template AnimatableNodeOps holds the behaviour both node classes share.
 */
#include "renderer/scene/MeshNode.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/ModelNode.h"
#include "renderer/scene/SceneDrawHooks.h"
#include "renderer/scene/VisibilityScene.h"
#include "renderer/shader/ShaderCombination.h"

#include <cstdlib>

namespace Heron3D {

// The drawing code reaches materials and shaders only through these hooks, and rendererDraw does
// nothing until they are complete.
SceneDrawHooks gSceneDrawHooks;

// Vertex layout handle shared by the meshes: rendererInit registers it, rendererDraw selects it,
// and it is 0 before that.
uint32_t MeshNode::_vlModel = 0;

namespace {

const float kRadToDeg = 57.29578f;

// The model at the top of a chain of mesh and joint parents; null when the chain ends elsewhere.
ModelNode* findModel(SceneNode* parent) {
    SceneNode* node = parent;
    while (node != nullptr && (node->getType() == SceneNodeTypes::Mesh || node->getType() == SceneNodeTypes::Joint))
        node = Heron3D::getParentNode(*node);
    return (node != nullptr && node->getType() == SceneNodeTypes::Model) ? static_cast<ModelNode*>(node) : nullptr;
}

// The cast goes to the concrete class first, so that the compiler can then convert to the
// interface correctly. A model as parent gives null, which ends a walk up the animatable nodes.
IAnimatableNode* animatableParent(SceneNode* parent) {
    if (parent == nullptr) return nullptr;
    if (parent->getType() == SceneNodeTypes::Mesh) return static_cast<MeshNode*>(parent);
    if (parent->getType() == SceneNodeTypes::Joint) return static_cast<JointNode*>(parent);
    return nullptr;
}

}  // namespace

// The overrides that mesh and joint nodes share: both keep a transform relative to a parent of the
// same model, a name and a child list, and reach their model the same way.
template <class Node>
struct AnimatableNodeOps {
    static void getTransform(Node& node, Vec3f& trans, Vec3f& rot, Vec3f& scale) {
        // The node's model alone is brought up to date (as for its matrices).
        if (node._ownerModel != nullptr) node._ownerModel->markChildrenNow();
        // Pending changes are settled before the matrix is read, so the call can update nodes
        // although it looks like a plain read.
        if (node._needsUpdate) Modules::sceneMan().updateNodeTree(node);
        node._localTransform.decompose(trans, rot, scale);
        // The decomposed angles are in radians, while callers get degrees: 1.5708 becomes about
        // 90.
        rot *= kRadToDeg;
    }

    static void setLocalTransform(Node& node, const Matrix4f& mat) {
        node._localTransform = mat;
        // Only the local matrix changes here; the world matrix keeps its old value until the next
        // update.
        node.markDirty();
    }

    static void getTransMatrices(const Node& node, const float** relMat, const float** absMat) {
        // The relative matrix is the node's own, always current: only the absolute one waits for
        // the model's layout.
        if (absMat != nullptr) {
            if (node._ownerModel != nullptr) node._ownerModel->markChildrenNow();
            // The const_cast lets a const getter bring the world matrix up to date on demand.
            if (node._needsUpdate) Modules::sceneMan().updateNodeTree(const_cast<Node&>(node));
        }
        if (relMat != nullptr) *relMat = node._localTransform.x;
        // Both results point into the node itself, not at copies, so they must not outlive it, and
        // the values behind them change when it moves.
        if (absMat != nullptr) *absMat = node._worldTransform.x;
    }

    static void setFlags(Node& node, int flags, bool recursive) {
        // The whole flag word is replaced, not merged, and a recursive call does the same to the
        // descendants through the virtual setFlags.
        node._nodeFlags = uint32_t(flags);
        if (recursive)
            for (SceneNode* child : node._childNodes) child->setFlags(flags, true);
    }

    static const char* getParamStr(Node& node, int param) {
        if (param == SceneNodeParams::NameStr) return node._nodeName.c_str();
        // The base class is named explicitly, since a virtual call would come straight back here
        // through the node's own override and never end.
        return node.SceneNode::getParamStr(param);
    }

    static void markDirty(Node& node) {
        // The model's own marks first, as if it had made them when it moved.
        if (node._ownerModel != nullptr) node._ownerModel->markChildrenNow();
        // Naming the base class avoids endless recursion, because the node's own markDirty is what
        // calls this function.
        node.SceneNode::markDirty();
        // Ancestors up to the model recompute too; the model's box follows its meshes.
        for (SceneNode* up = node._parentNode; up != nullptr;) {
            // The flag is set before the type is tested, so the first ancestor that is neither
            // mesh nor joint, normally the model, is still marked and then ends the walk.
            up->_needsUpdate = true;
            if (up->getType() != SceneNodeTypes::Mesh && up->getType() != SceneNodeTypes::Joint) break;
            up = Heron3D::getParentNode(*up);
        }
        if (node._ownerModel != nullptr) node._ownerModel->markWorldBoxDirty();
        // World matrices below this node are built from its own, so the descendants are out of
        // date as well.
        ModelNode::markDirtyBelow(node._childNodes);
    }

    // Joins the parent's child list and finds the model; `error` is reported when there is none.
    static void attach(Node& node, SceneNode* parentNode, const char* error) {
        node._parentNode = parentNode;
        if (parentNode != nullptr) {
            std::vector<SceneNode*>* siblings = Heron3D::getChildNodes(*parentNode);
            if (siblings != nullptr) siblings->push_back(&node);
        }
        // The search starts at the parent and not at the node, and the result is kept in
        // _ownerModel so that later calls need not climb the tree.
        node._ownerModel = findModel(parentNode);
        if (node._ownerModel != nullptr)
            node._ownerModel->markListsStale();
        else
            Modules::setError(error);
    }
};

using MeshOps = AnimatableNodeOps<MeshNode>;
using JointOps = AnimatableNodeOps<JointNode>;

// ---------------------------------------------------------------------------
// MeshNode
// ---------------------------------------------------------------------------

MeshNode::MeshNode(const MeshNodeTpl& meshTpl)
    : SceneNode(SceneNodeTypes::Mesh),
      _localTransform(meshTpl.localTransform()),
      _meshMaterial(meshTpl.matRes),
      _primType(meshTpl.primType),
      _batchStart(meshTpl.batchStart),
      _batchCount(meshTpl.batchCount),
      _vertRStart(meshTpl.vertRStart),
      _vertREnd(meshTpl.vertREnd),
      _lodLevel(meshTpl.lodLevel),
      _nodeName(meshTpl.name) {
    _classPath = meshTpl.classPath;
}

MeshNode::~MeshNode() {}

// Puts the template's transform, material, detail level and class path back and resets the flags,
// world matrix and boxes. The batch range, primitive type, name, tree links and visibility slot
// stay as they are, so the template should be one that describes the same batch. Nothing is marked
// dirty here: the world matrix and world box hold default values until an update runs.
void MeshNode::resetToTemplate(const MeshNodeTpl& tpl) {
    _localTransform = tpl.localTransform();
    _worldTransform = Matrix4f();
    _meshMaterial = tpl.matRes;
    _lodLevel = tpl.lodLevel;
    _nodeFlags = 0;
    _classPath = tpl.classPath;
    _modelSpaceBox = BoundingBox();
    _worldBox = BoundingBox();
}

void MeshNode::leaveVisibility() {
    Modules::visScene().removeRenderableNode(_visibilitySlot);
    // Slot 0 stands for not registered, and that is what lets joinVisibility add the mesh again.
    _visibilitySlot = 0;
}

void MeshNode::joinVisibility() {
    // The test keeps a mesh that is already registered from being added twice, which would lose
    // its first slot.
    if (_visibilitySlot == 0) _visibilitySlot = Modules::visScene().addRenderableNode(this);
}

// Builds a mesh template from text attributes. If one of the five required ones is missing it
// returns null before it touches the resource manager; primType and lodLevel are optional and
// count as 0, so a mesh without primType is a triangle list. On success the caller receives an
// object made with new.
ModelNodeBaseTpl* MeshNode::parsingFunc(const ModelAttribs& attribs) {
    const char* const required[5] = {"material", "batchStart", "batchCount", "vertRStart", "vertREnd"};
    for (const char* name : required)
        if (attribs.count(name) == 0) return nullptr;
    auto number = [&attribs](const char* name) {
        auto it = attribs.find(name);
        return it != attribs.end() ? std::atoi(it->second.c_str()) : 0;
    };
    ResourceManager& rm = Modules::resMan();
    // Adding the resource yields a handle, which is then resolved and checked for its type. If
    // that fails, the template is still made, with a null material.
    Resource* res = rm.resolveResHandle(rm.addResource(ResourceTypes::Material, attribs.at("material"), 0, false));
    MaterialResource* mat =
        (res != nullptr && res->getType() == ResourceTypes::Material) ? static_cast<MaterialResource*>(res) : nullptr;
    const int prim = number("primType");
    MeshNodeTpl* tpl = new MeshNodeTpl("", mat,
                                       prim == 0   ? RDIPrimType::PRIM_TRILIST
                                       : prim == 1 ? RDIPrimType::PRIM_TRISTRIP
                                                   : RDIPrimType::PRIM_LINES,
                                       uint32_t(number("batchStart")), uint32_t(number("batchCount")),
                                       uint32_t(number("vertRStart")), uint32_t(number("vertREnd")));
    tpl->lodLevel = uint32_t(number("lodLevel"));
    return tpl;
}

// Describes the three vertex streams that rendererDraw binds: slot 0 has positions, slot 1 normals
// and tangents, slot 2 the texture coordinates, joints, weights and colour. Offsets count bytes
// within a stream and must agree with the strides used there. In slot 2, for example, the colour
// starts at 24 and takes 4 bytes, which makes up the stride of 28.
void MeshNode::rendererInit() {
    if (gRDI == nullptr) return;
    VertexLayoutAttrib attribs[8];
    const struct {
        const char* name;
        uint32_t slot, size, offset, type;
    } layout[8] = {
        {"vertPos", 0, 3, 0, RDIVertexType::FLOAT},
        {"normal", 1, 3, 0, RDIVertexType::FLOAT},
        {"tangent", 1, 4, 12, RDIVertexType::FLOAT},
        {"joints", 2, 4, 8, RDIVertexType::UBYTE},
        {"weights", 2, 4, 12, RDIVertexType::UBYTE_NORMALIZED},
        {"texCoords0", 2, 2, 0, RDIVertexType::FLOAT},
        {"texCoords1", 2, 2, 16, RDIVertexType::FLOAT},
        {"color", 2, 4, 24, RDIVertexType::UBYTE_NORMALIZED},
    };
    for (int i = 0; i < 8; ++i) {
        attribs[i].semanticName = layout[i].name;
        attribs[i].vbSlot = layout[i].slot;
        attribs[i].size = layout[i].size;
        attribs[i].offset = layout[i].offset;
        attribs[i].type = layout[i].type;
    }
    _vlModel = gRDI->registerVertexLayout(8, attribs);
}

// Draws the queue entries from first to last, with last included. It remembers the bound material
// pair and geometry, so neighbours in the queue that share them avoid a rebind; the queue's order
// therefore decides how much is saved. A call without a first frustum, a device or complete hooks
// draws nothing.
void MeshNode::rendererDraw(uint32_t first, uint32_t last, const std::string& shaderContext,
                            const std::string& theClass, bool debugView, const Frustum* frust1, const Frustum* frust2,
                            RenderingOrder::List order) {
    if (frust1 == nullptr || gRDI == nullptr || !gSceneDrawHooks.complete()) return;
    const RenderQueue& queue = Modules::sceneMan().getRenderQueue();

    GeometryResource* curGeo = nullptr;
    MaterialResource* curMat = nullptr;
    MaterialResource* curModelMat = nullptr;
    bool materialBound = false;

    // The second test stops at the end of the queue, so a last that is too large, or an empty
    // queue, is harmless.
    for (size_t i = first; i <= last && i < queue.size(); ++i) {
        // The cast is unchecked: entries in this range must be mesh nodes.
        MeshNode* mesh = static_cast<MeshNode*>(queue[i].sceneNode);
        ModelNode* model = mesh->_ownerModel;
        if (model == nullptr) continue;
        GeometryResource* geo = model->getGeometryResource();
        // The sum is made in 64 bits, as in 32 bits a start of 4294967295 plus a count of 1 would
        // wrap to 0 and pass the test.
        if (geo == nullptr || uint64_t(mesh->_batchStart) + mesh->_batchCount > geo->getIndexCount()) continue;

        if (debugView) {
            const int colorLoc = gSceneDrawHooks.bindDebugShader();
            static const float kLodColors[5][4] = {{0.5f, 0.75f, 1.0f, 1.0f},
                                                   {0.25f, 0.75f, 0.75f, 1.0f},
                                                   {0.25f, 0.75f, 0.5f, 1.0f},
                                                   {0.5f, 0.5f, 0.25f, 1.0f},
                                                   {0.75f, 0.5f, 0.25f, 1.0f}};
            float color[4];
            // The table has five colours, so levels from 4 upwards share the last one.
            const uint32_t level = mesh->_lodLevel < 4 ? mesh->_lodLevel : 4;
            // Models with joints are drawn darker: a component of 0.5 becomes 0.15. The factor
            // applies to alpha too.
            const float dim = model->getJointList().empty() ? 1.0f : 0.3f;
            for (int k = 0; k < 4; ++k) color[k] = kLodColors[level][k] * dim;
            gRDI->setShaderConst(colorLoc, RDIShaderConstType::CONST_FLOAT4, color);
        } else {
            if (!mesh->isOfClass(theClass)) continue;
            MaterialResource* mat = mesh->_meshMaterial;
            MaterialResource* modelMat = model->getModelMaterial();
            // The flag is needed beside the two pointers: both materials may be null, which would
            // look the same as the starting state in which nothing is bound.
            if (!materialBound || mat != curMat || modelMat != curModelMat) {
                if (!gSceneDrawHooks.setMaterial(mat, modelMat, shaderContext)) {
                    materialBound = false;
                    // A failed bind may have left the shader state half changed, so the memory is
                    // cleared and the next mesh binds afresh, even if its material is the one
                    // bound before.
                    curMat = curModelMat = nullptr;
                    continue;
                }
                materialBound = true;
                curMat = mat;
                curModelMat = modelMat;
            }
        }

        if (geo != curGeo) {
            gRDI->setIndexBuffer(geo->getIndexBuf(),
                                 geo->useShortIndices() ? RDIIndexFormat::IDXFMT_16 : RDIIndexFormat::IDXFMT_32);
            // The strides are bytes per vertex: three floats make 12, and three for the normal
            // plus four for the tangent make 28. They have to match the layout from rendererInit.
            gRDI->setVertexBuffer(0, geo->getPosVBuf(), 0, 12);
            gRDI->setVertexBuffer(1, geo->getTanVBuf(), 0, 28);
            gRDI->setVertexBuffer(2, geo->getStaticVBuf(), 0, 28);
            curGeo = geo;
        }
        gRDI->setVertexLayout(_vlModel);

        // These constants are sent again for each mesh that is drawn, even under an unchanged
        // material, since they depend on the node and its model. A negative location means that
        // the shader does not have the constant.
        if (const ShaderCombination* shader = gSceneDrawHooks.activeShader()) {
            const std::vector<Vec4f>& rows = model->getSkinMatRows();
            if (shader->uni_skinMatRows >= 0 && !rows.empty())
                gRDI->setShaderConst(shader->uni_skinMatRows, RDIShaderConstType::CONST_FLOAT4, &rows[0].x,
                                     uint32_t(rows.size()));
            if (shader->uni_worldMat >= 0)
                gRDI->setShaderConst(shader->uni_worldMat, RDIShaderConstType::CONST_FLOAT44, mesh->_worldTransform.x);
            if (shader->uni_worldNormalMat >= 0) {
                // The inverse transpose keeps normals perpendicular to surfaces under uneven
                // scale: where x is stretched by 2, the normal's x is multiplied by 0.5. Only the
                // upper 3x3 part is sent, so indices 3, 7 and 11 and the translation are left out.
                const Matrix4f n = mesh->_worldTransform.inverted().transposed();
                const float normalMat[9] = {n.x[0], n.x[1], n.x[2], n.x[4], n.x[5], n.x[6], n.x[8], n.x[9], n.x[10]};
                gRDI->setShaderConst(shader->uni_worldNormalMat, RDIShaderConstType::CONST_FLOAT33, normalMat);
            }
            if (shader->uni_nodeId >= 0) {
                const float id = float(mesh->getHandle());
                gRDI->setShaderConst(shader->uni_nodeId, RDIShaderConstType::CONST_FLOAT, &id);
            }
        }

        // _vertREnd is the last vertex used, not one past it, so a range of 10 to 29 gives 29 - 10
        // + 1 = 20 vertices.
        gRDI->drawIndexed(mesh->_primType, mesh->_batchStart, mesh->_batchCount, mesh->_vertRStart,
                          mesh->_vertREnd - mesh->_vertRStart + 1);
        Modules::stats().incStat(EngineStats::BatchCount, 1.0f);
        Modules::stats().incStat(EngineStats::TriCount, float(mesh->_batchCount) / 3.0f);
    }
    // Deselects the mesh layout, so that it does not carry over into whatever is drawn next.
    gRDI->setVertexLayout(0);
}

void MeshNode::getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale) {
    MeshOps::getTransform(*this, trans, rot, scale);
}

void MeshNode::setTransform(Vec3f trans, Vec3f rot, Vec3f scale) {
    MeshOps::setLocalTransform(*this, composeTransform(trans, rot, scale));
}

void MeshNode::setTransform(const Matrix4f& mat) { MeshOps::setLocalTransform(*this, mat); }

void MeshNode::getTransMatrices(const float** relMat, const float** absMat) const {
    MeshOps::getTransMatrices(*this, relMat, absMat);
}

void MeshNode::setFlags(int flags, bool recursive) { MeshOps::setFlags(*this, flags, recursive); }

int MeshNode::getParamI(int param) {
    switch (param) {
        case MeshNodeParams::MatResI:
            return _meshMaterial != nullptr ? _meshMaterial->getHandle() : 0;
        case MeshNodeParams::BatchStartI:
            return int(_batchStart);
        case MeshNodeParams::BatchCountI:
            return int(_batchCount);
        case MeshNodeParams::VertRStartI:
            return int(_vertRStart);
        case MeshNodeParams::VertREndI:
            return int(_vertREnd);
        case MeshNodeParams::LodLevelI:
            return int(_lodLevel);
        default:
            return SceneNode::getParamI(param);
    }
}

void MeshNode::setParamI(int param, int value) {
    switch (param) {
        case MeshNodeParams::MatResI: {
            Resource* res = Modules::resMan().resolveResHandle(value);
            // Unlike a light, a mesh keeps its material when the handle resolves to nothing, and
            // the error is reported in that case too.
            if (res != nullptr && res->getType() == ResourceTypes::Material)
                _meshMaterial = static_cast<MaterialResource*>(res);
            else
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DMesh::MatResI");
            return;
        }
        case MeshNodeParams::LodLevelI:
            _lodLevel = uint32_t(value);
            return;
        default:
            // The batch and vertex ranges can be read above but have no case here, so attempts to
            // set them go to the base class.
            SceneNode::setParamI(param, value);
    }
}

const char* MeshNode::getParamStr(int param) { return MeshOps::getParamStr(*this, param); }

// Accepts the same parent types that findModel climbs through or ends at, which is what lets an
// attached mesh reach its model.
bool MeshNode::canAttach(SceneNode& parent) {
    const int t = parent.getType();
    return t == SceneNodeTypes::Model || t == SceneNodeTypes::Mesh || t == SceneNodeTypes::Joint;
}

void MeshNode::markDirty() { MeshOps::markDirty(*this); }

// Tests the ray against the triangles and returns the nearest hit in world space; intsPos is
// written only on a hit. Only triangle lists of detail level 0 can be hit. The cheap box test runs
// first and relies on _worldBox, so the node must have been updated since it last moved.
bool MeshNode::checkIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, Vec3f& intsPos) const {
    if (_lodLevel != 0 || _primType != RDIPrimType::PRIM_TRILIST) return false;
    if (!rayAABBIntersection(rayOrig, rayDir, _worldBox.min, _worldBox.max)) return false;
    const GeometryResource* geo = _ownerModel != nullptr ? _ownerModel->getGeometryResource() : nullptr;
    if (geo == nullptr || geo->getIndexData() == nullptr || geo->getVertPosData() == nullptr) return false;
    // The batch must lie inside the index array, as for drawing.
    const uint64_t end = uint64_t(_batchStart) + _batchCount;
    if (end > geo->getIndexCount()) return false;

    const Matrix4f inv = _worldTransform.inverted();
    const Vec3f orig = inv * rayOrig;
    // Transforming two points and subtracting cancels the translation, which must not affect a
    // direction. The result is not normalised and carries the inverse of the node's scale.
    const Vec3f dir = inv * (rayOrig + rayDir) - orig;
    const Vec3f* pos = geo->getVertPosData();
    const uint32_t vertCount = geo->getVertCount();

    bool hit = false;
    Vec3f nearest;
    float nearestDist = 0.0f;
    // Whole triangles only: a count that is not a multiple of three leaves the rest out.
    for (uint64_t i = _batchStart; i + 3 <= end; i += 3) {
        const uint32_t a = geo->getIndex(uint32_t(i)), b = geo->getIndex(uint32_t(i + 1)),
                       c = geo->getIndex(uint32_t(i + 2));
        // Indices come from the loaded geometry, so a triangle that names a vertex beyond the
        // array is skipped before pos is read.
        if (a >= vertCount || b >= vertCount || c >= vertCount) continue;
        Vec3f p;
        if (!rayTriangleIntersection(orig, dir, pos[a], pos[b], pos[c], p)) continue;
        // Distances are measured in the mesh's own space. That is enough to rank hits, because
        // points along one ray keep their order under the transform.
        const float d = (p - orig).length();
        if (!hit || d < nearestDist) {
            hit = true;
            nearest = p;
            nearestDist = d;
        }
    }
    if (!hit) return false;
    intsPos = _worldTransform * nearest;
    return true;
}

// The order matters: the model and the visibility scene are told while the node still exists, and
// no member may be touched after deleteChildren.
void MeshNode::onDetach() {
    if (_ownerModel != nullptr) _ownerModel->markListsStale();
    Modules::visScene().removeRenderableNode(_visibilitySlot);
    deleteChildren(*this, false);  // destroys this node too
}

// Expects the parent's world matrix to be current, which holds because a parent updates itself
// before it calls its children in the last line.
void MeshNode::onUpdateTransform() {
    if (_parentNode != nullptr)
        Matrix4f::fastMult43(_worldTransform, _parentNode->_worldTransform, _localTransform);
    else
        _worldTransform = _localTransform;
    // The box starts from the model-space one each time. Transforming the previous world box
    // instead would apply the movement again at each update.
    _worldBox = _modelSpaceBox;
    _worldBox.transform(_worldTransform);
    Modules::visScene().updateRenderableNode(_visibilitySlot, _worldBox);
    for (SceneNode* child : _childNodes) child->updateTransform();
}

void MeshNode::onAttach(SceneNode* parentNode) {
    MeshOps::attach(*this, parentNode, "Invalid nodetype in MeshNode::onAttach");
    // Registered after the link to the model is made, and the slot is kept for the updates and the
    // removal.
    _visibilitySlot = Modules::visScene().addRenderableNode(this);
}

IAnimatableNode* MeshNode::getANParent() { return animatableParent(_parentNode); }

// ---------------------------------------------------------------------------
// JointNode
// ---------------------------------------------------------------------------

JointNode::JointNode(const JointNodeTpl& jointTpl)
    : SceneNode(SceneNodeTypes::Joint),
      _localTransform(jointTpl.localTransform()),
      _jointIndex(jointTpl.jointIndex),
      _nodeName(jointTpl.name) {
    _classPath = jointTpl.classPath;
}

JointNode::~JointNode() {}

// Also resets the model-space matrix, but leaves the joint index, the name and the tree links. The
// skinning rows in the model keep their old values until the joint is updated.
void JointNode::resetToTemplate(const JointNodeTpl& tpl) {
    _localTransform = tpl.localTransform();
    _worldTransform = Matrix4f();
    _modelSpaceTransform = Matrix4f();
    _nodeFlags = 0;
    _classPath = tpl.classPath;
}

// Returns null without a jointIndex, the one attribute a joint needs. Text that does not start
// with a number gives index 0, as atoi does.
ModelNodeBaseTpl* JointNode::parsingFunc(const ModelAttribs& attribs) {
    auto it = attribs.find("jointIndex");
    if (it == attribs.end()) return nullptr;
    return new JointNodeTpl("", uint32_t(std::atoi(it->second.c_str())));
}

void JointNode::getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale) {
    JointOps::getTransform(*this, trans, rot, scale);
}

// A moved bone changes the skinned vertices: the model skins again at its next update.
void JointNode::setTransform(Vec3f trans, Vec3f rot, Vec3f scale) {
    if (_ownerModel != nullptr) _ownerModel->setReskinPending();
    JointOps::setLocalTransform(*this, composeTransform(trans, rot, scale));
}

void JointNode::setTransform(const Matrix4f& mat) {
    // This form needs the reskin mark as well: setLocalTransform is shared with meshes and does
    // not set it.
    if (_ownerModel != nullptr) _ownerModel->setReskinPending();
    JointOps::setLocalTransform(*this, mat);
}

void JointNode::getTransMatrices(const float** relMat, const float** absMat) const {
    JointOps::getTransMatrices(*this, relMat, absMat);
}

void JointNode::setFlags(int flags, bool recursive) { JointOps::setFlags(*this, flags, recursive); }

int JointNode::getParamI(int param) {
    if (param == JointNodeParams::JointIndexI) return int(_jointIndex);
    return SceneNode::getParamI(param);
}

const char* JointNode::getParamStr(int param) { return JointOps::getParamStr(*this, param); }

// Meshes are refused as parents, so above a joint there are only joints up to the model. The
// model-space product in onUpdateTransform depends on this unbroken chain.
bool JointNode::canAttach(SceneNode& parent) {
    return parent.getType() == SceneNodeTypes::Model || parent.getType() == SceneNodeTypes::Joint;
}

void JointNode::markDirty() { JointOps::markDirty(*this); }

void JointNode::onDetach() {
    // Must come before deleteChildren, after which neither this node nor its _ownerModel member
    // exists.
    if (_ownerModel != nullptr) _ownerModel->markListsStale();
    deleteChildren(*this, false);  // destroys this node too
}

// Computes two matrices: the world matrix, which includes the model's placement, and the
// model-space matrix, which leaves it out and feeds the skinning rows. The children follow at the
// end because they read both from this joint.
void JointNode::onUpdateTransform() {
    if (_parentNode != nullptr)
        Matrix4f::fastMult43(_worldTransform, _parentNode->_worldTransform, _localTransform);
    else
        _worldTransform = _localTransform;

    const GeometryResource* geo = _ownerModel != nullptr ? _ownerModel->getGeometryResource() : nullptr;
    if (geo == nullptr) return;

    // The product starts anew at a joint directly below the model, so the model's own transform
    // never enters it. A root moved by 1 along x and a child moved by 2 put the child at 3 in
    // model space, wherever the model stands.
    if (_parentNode != nullptr && _parentNode->getType() == SceneNodeTypes::Joint)
        Matrix4f::fastMult43(_modelSpaceTransform, static_cast<JointNode*>(_parentNode)->_modelSpaceTransform,
                             _localTransform);
    else
        _modelSpaceTransform = _localTransform;

    std::vector<Vec4f>& rows = _ownerModel->skinMatRows();
    // Three rows belong to a joint, so index 2 fills rows 6 to 8 and needs at least 9 of them. The
    // index comes from the template and is checked against the geometry's joint list too.
    if (_jointIndex < rows.size() / 3 && _jointIndex < geo->getJoints().size()) {
        Matrix4f m;
        // Read from right to left, this takes a vertex from the bind pose into the joint's space
        // and then to where the joint is now. A joint still in its bind pose gives the identity,
        // so its vertices stay put.
        Matrix4f::fastMult43(m, _modelSpaceTransform, geo->getJoints()[_jointIndex].invBindMat);
        // The matrix is stored by columns, so a row gathers elements four apart and ends with a
        // translation component. The fourth row is always 0, 0, 0, 1 for such a transform and is
        // not stored.
        rows[_jointIndex * 3 + 0] = Vec4f(m.x[0], m.x[4], m.x[8], m.x[12]);
        rows[_jointIndex * 3 + 1] = Vec4f(m.x[1], m.x[5], m.x[9], m.x[13]);
        rows[_jointIndex * 3 + 2] = Vec4f(m.x[2], m.x[6], m.x[10], m.x[14]);
    }
    for (SceneNode* child : _childNodes) child->updateTransform();
}

void JointNode::onAttach(SceneNode* parentNode) {
    JointOps::attach(*this, parentNode, "Invalid nodetype in JointNode::onAttach");
}

IAnimatableNode* JointNode::getANParent() { return animatableParent(_parentNode); }

}  // namespace Heron3D
