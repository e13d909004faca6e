/*
 * Builds a model's tree of meshes and joints from templates, and derives its boxes and deformed
 * vertices from the current pose. Templates made by parsingFunc become nodes in parseNode, while
 * resetToTemplate can put an existing tree back to its template's state. Work is deferred: changes
 * raise flags such as _worldBoxDirty, _reskinPending and _morphPending, and getBBox,
 * onUpdateTransform and updateGeometry do what is due. With morph targets or software skinning,
 * vertices are computed from _sourceGeometry into a private copy in _drawGeometry; without them
 * _drawGeometry is the shared resource and _sourceGeometry is null. Flat lists of meshes and
 * joints, rebuilt when stale, serve the boxes and the animation.
 */
#include "renderer/scene/ModelNode.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/api/Heron3D.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/SceneManager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Heron3D {

namespace {

const float kDegToRad = 0.017453292f;

// Times the scope it lives in. The timer pointer is fetched once, at construction, so the
// destructor stops the same timer even if gatherTimeStats changes meanwhile; without statistics
// the pointer stays null and both ends do nothing.
class GeoUpdateTiming {
public:
    GeoUpdateTiming() {
        if (Modules::config().gatherTimeStats) {
            _timer = Modules::stats().getTimer(EngineStats::GeoUpdateTime);
            if (_timer != nullptr) _timer->setEnabled(true);
        }
    }
    ~GeoUpdateTiming() {
        if (_timer != nullptr) _timer->setEnabled(false);
    }

private:
    Timer* _timer = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// What the scene manager asks of the node kinds with children and materials
// ---------------------------------------------------------------------------

std::vector<SceneNode*>* getChildNodes(SceneNode& node) {
    // The result points at the node's own list, so callers such as deleteChildren and parseNode
    // change the tree through it. Types without children give null, which callers have to test
    // for.
    switch (node.getType()) {
        case SceneNodeTypes::Model:
            return &static_cast<ModelNode&>(node).getChildList();
        case SceneNodeTypes::Mesh:
            return &static_cast<MeshNode&>(node).getChildList();
        case SceneNodeTypes::Joint:
            return &static_cast<JointNode&>(node).getChildList();
        default:
            return nullptr;
    }
}

// Lets code that holds just a mesh or joint have its model carry out the child marks that
// ModelNode::markDirty left pending. A node without an owner, or of another type, is left alone.
void markOwnerChildrenNow(const SceneNode& node) {
    ModelNode* owner = nullptr;
    if (node.getType() == SceneNodeTypes::Mesh)
        owner = static_cast<const MeshNode&>(node).getParentModel();
    else if (node.getType() == SceneNodeTypes::Joint)
        owner = static_cast<const JointNode&>(node).getParentModel();
    if (owner != nullptr) owner->markChildrenNow();
}

// Null stands both for a mesh or joint without a parent and for the other node types, models
// included.
SceneNode* getParentNode(const SceneNode& node) {
    switch (node.getType()) {
        case SceneNodeTypes::Mesh:
            return static_cast<const MeshNode&>(node).getParentNode();
        case SceneNodeTypes::Joint:
            return static_cast<const JointNode&>(node).getParentNode();
        default:
            return nullptr;
    }
}

// Meshes with the same material get the same key, so sorting by it brings them together. Key 0 is
// shared by meshes without a material and by nodes that are not meshes.
uint32_t materialOrderKey(const SceneNode& node) {
    if (node.getType() != SceneNodeTypes::Mesh) return 0;
    const MaterialResource* mat = static_cast<const MeshNode&>(node).getMaterialRes();
    return mat != nullptr ? uint32_t(mat->getHandle()) : 0;
}

// ---------------------------------------------------------------------------
// Templates and helpers
// ---------------------------------------------------------------------------

ModelNodeBaseTpl::~ModelNodeBaseTpl() {
    // A template owns its children, so deleting the root frees the whole template tree.
    for (ModelNodeBaseTpl* child : children) delete child;
}

// Composes the matrix on first use and keeps it for the many nodes that may be made of one
// template. The nine input values are stored beside it because the fields can be changed directly,
// without telling the cache. The reference is to the cached matrix, whose content changes when a
// later call finds new values.
const Matrix4f& ModelNodeBaseTpl::localTransform() const {
    const float now[9] = {trans.x, trans.y, trans.z, rot.x, rot.y, rot.z, scale.x, scale.y, scale.z};
    // Compared bit for bit, so that a changed sign of a zero, or a NaN, is worked out anew.
    if (!_composedValid || std::memcmp(now, _composedOf, sizeof now) != 0) {
        _composed = composeTransform(trans, rot, scale);
        std::memcpy(_composedOf, now, sizeof now);
        _composedValid = true;
    }
    return _composed;
}

// The order is scale, then rotation, then translation; swapping the calls gives another matrix.
// Angles come in degrees and are turned to radians here, so 90 becomes about 1.5708.
Matrix4f composeTransform(const Vec3f& trans, const Vec3f& rotDeg, const Vec3f& scale) {
    Matrix4f m = Matrix4f::ScaleMat(scale.x, scale.y, scale.z);
    m.rotate(rotDeg.x * kDegToRad, rotDeg.y * kDegToRad, rotDeg.z * kDegToRad);
    m.translate(trans.x, trans.y, trans.z);
    return m;
}

// Destroys everything below `node`, and the node itself unless `keepNode` is set. The node goes
// last, since its child list is needed first.
void deleteChildren(SceneNode& node, bool keepNode) {
    std::vector<SceneNode*>* list = getChildNodes(node);
    if (list != nullptr) {
        std::vector<SceneNode*> children;
        // The list is emptied before the loop, so whatever a child's detaching does to its
        // parent's list cannot disturb the iteration.
        children.swap(*list);
        // Each child detaches and destroys itself with its subtree.
        for (SceneNode* child : children) child->onDetach();
    }
    if (!keepNode) Modules::sceneMan().removeNodeSimple(node);
}

// ---------------------------------------------------------------------------
// ModelNode
// ---------------------------------------------------------------------------

ModelNode::ModelNode(const ModelNodeTpl& tpl)
    : SceneNode(SceneNodeTypes::Model),
      _lodDist1(tpl.lodDist1),
      _lodDist2(tpl.lodDist2),
      _lodDist3(tpl.lodDist3),
      _lodDist4(tpl.lodDist4),
      _softwareSkinning(tpl.softwareSkinning) {
    _classPath = tpl.classPath;
    _worldTransform = tpl.localTransform();
    // Has to follow the initialisation of _softwareSkinning, which setGeometryRes reads to decide
    // whether the model needs its own copy.
    if (tpl.geoRes != nullptr) setGeometryRes(*tpl.geoRes);
}

ModelNode::~ModelNode() {}

void ModelNode::setFlags(int flags, bool recursive) {
    // The new value replaces the whole flag set; nothing is merged with the old flags. A recursive
    // call hands the same value down, so differences between the children's flags are lost.
    _nodeFlags = uint32_t(flags);
    if (recursive)
        for (SceneNode* child : _childNodes) child->setFlags(flags, true);
}

int ModelNode::getParamI(int param) {
    switch (param) {
        case ModelNodeParams::GeoResI:
            return _drawGeometry != nullptr ? _drawGeometry->getHandle() : 0;
        case ModelNodeParams::SWSkinningI:
            return _softwareSkinning ? 1 : 0;
        case ModelNodeParams::MatResI:
            return _modelMaterial != nullptr ? _modelMaterial->getHandle() : 0;
        default:
            return SceneNode::getParamI(param);
    }
}

void ModelNode::setParamI(int param, int value) {
    switch (param) {
        // A handle that does not resolve, or resolves to another type, sets the error and leaves
        // the present geometry in place.
        case ModelNodeParams::GeoResI: {
            Resource* res = Modules::resMan().resolveResHandle(value);
            if (res != nullptr && res->getType() == ResourceTypes::Geometry)
                setGeometryRes(*static_cast<GeometryResource*>(res));
            else
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DModel::GeoResI");
            return;
        }
        case ModelNodeParams::SWSkinningI:
            if (value != 0) {
                // The flag is set before setGeometryRes, which makes the private copy because of
                // it. A model that already has a source, for its morph targets, keeps its copy and
                // weights and just gets skinned at the next geometry update.
                _softwareSkinning = true;
                _reskinPending = true;
                if (_sourceGeometry == nullptr && _drawGeometry != nullptr) setGeometryRes(*_drawGeometry);
            } else {
                _softwareSkinning = false;
                // Goes back to the shared geometry, but not while there are morph targets, as
                // these still need the private copy to write into.
                if (_morphWeights.empty() && _sourceGeometry != nullptr) setGeometryRes(*_sourceGeometry);
            }
            return;
        case ModelNodeParams::MatResI: {
            Resource* res = Modules::resMan().resolveResHandle(value);
            // Unlike the geometry, the material is optional: a handle that resolves to nothing
            // clears it, while a resource of the wrong type sets the error and changes nothing.
            if (res == nullptr)
                _modelMaterial = nullptr;
            else if (res->getType() == ResourceTypes::Material)
                _modelMaterial = static_cast<MaterialResource*>(res);
            else
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DModel::MatResI");
            return;
        }
        default:
            SceneNode::setParamI(param, value);
    }
}

float ModelNode::getParamF(int param, int compIdx) {
    switch (param) {
        case ModelNodeParams::LodDist1F:
            return _lodDist1;
        case ModelNodeParams::LodDist2F:
            return _lodDist2;
        case ModelNodeParams::LodDist3F:
            return _lodDist3;
        case ModelNodeParams::LodDist4F:
            return _lodDist4;
        default:
            return SceneNode::getParamF(param, compIdx);
    }
}

void ModelNode::setParamF(int param, int compIdx, float value) {
    switch (param) {
        case ModelNodeParams::LodDist1F:
            _lodDist1 = value;
            return;
        case ModelNodeParams::LodDist2F:
            _lodDist2 = value;
            return;
        case ModelNodeParams::LodDist3F:
            _lodDist3 = value;
            return;
        case ModelNodeParams::LodDist4F:
            _lodDist4 = value;
            return;
        default:
            SceneNode::setParamF(param, compIdx, value);
    }
}

// Switches the model to `geoRes` and starts its deformation state afresh: joint rows become
// identity and morph weights zero, even when the same geometry is set again. The pointers are set
// before updateLocalMeshAABBs, which takes the boxes from them.
void ModelNode::setGeometryRes(GeometryResource& geoRes) {
    // `geoRes` may be the source geometry held below: keep it counted while the members change.
    SmartResPtr<GeometryResource> keep(&geoRes);

    const size_t numJoints = geoRes.getJoints().size();
    // A joint takes three consecutive rows of a 3x4 matrix, so joint 2 has rows 6 to 8.
    // updateGeometry divides the size by three to get the joint count back.
    _skinMatRows.resize(numJoints * 3);
    for (size_t j = 0; j < numJoints; ++j) {
        _skinMatRows[j * 3 + 0] = Vec4f(1, 0, 0, 0);
        _skinMatRows[j * 3 + 1] = Vec4f(0, 1, 0, 0);
        _skinMatRows[j * 3 + 2] = Vec4f(0, 0, 1, 0);
    }

    const std::vector<MorphTarget>& targets = geoRes.getMorphTargets();
    _morphWeights.resize(targets.size());
    // The stored index ties a weight to its target in the source geometry, where updateGeometry
    // looks up the differences.
    for (size_t j = 0; j < targets.size(); ++j) _morphWeights[j] = Morpher{targets[j].name, uint32_t(j), 0.0f};

    GeometryResource* clone = nullptr;
    // Deforming writes into the vertex data, which other models may share, hence a copy for this
    // model. Without morph targets or software skinning the resource is drawn as it is.
    if (!_morphWeights.empty() || _softwareSkinning) {
        ResourceManager& rm = Modules::resMan();
        clone = static_cast<GeometryResource*>(rm.resolveResHandle(rm.cloneResource(geoRes, "")));
        // The copy belongs to this model alone: only the model's counted pointer keeps it, so that the
        // resource manager frees it once the model lets go.
        if (clone != nullptr) rm.removeResource(*clone, true);
    }
    if (clone != nullptr) {
        _drawGeometry = clone;
        _sourceGeometry = &geoRes;
    } else {
        // Also taken when cloning gave nothing: the model then draws the undeformed resource, and
        // updateGeometry returns early because there is no source.
        _drawGeometry = &geoRes;
        _sourceGeometry = nullptr;
    }

    _reskinPending = true;
    updateLocalMeshAABBs();
}

// Walks depth first and lists a parent before its children. Nodes of other types, such as a model
// attached to a joint, are passed over with all that hangs below them. resetToTemplate relies on
// this order being the same for the same tree.
void ModelNode::collectNodes(std::vector<SceneNode*>& children) {
    for (SceneNode* child : children) {
        if (child->getType() == SceneNodeTypes::Mesh) {
            MeshNode* mesh = static_cast<MeshNode*>(child);
            _allMeshes.push_back(mesh);
            _animator.registerNode(mesh);
            collectNodes(mesh->getChildList());
        } else if (child->getType() == SceneNodeTypes::Joint) {
            JointNode* joint = static_cast<JointNode*>(child);
            _allJoints.push_back(joint);
            _animator.registerNode(joint);
            collectNodes(joint->getChildList());
        }
    }
}

// Has to visit the same nodes as collectNodes, or the reserved room would not match. It adds to
// the counters, so the caller starts them at zero.
void ModelNode::countNodes(const std::vector<SceneNode*>& children, size_t& meshes, size_t& joints) {
    for (SceneNode* child : children) {
        if (child->getType() == SceneNodeTypes::Mesh) {
            ++meshes;
            countNodes(static_cast<MeshNode*>(child)->getChildList(), meshes, joints);
        } else if (child->getType() == SceneNodeTypes::Joint) {
            ++joints;
            countNodes(static_cast<JointNode*>(child)->getChildList(), meshes, joints);
        }
    }
}

namespace {

// Whether parseNode makes a node of `tpl` below a node of type `parentType`: meshes go below models,
// meshes and joints, joints below models and joints.
bool madeBelow(const ModelNodeBaseTpl& tpl, int parentType) {
    return tpl.type == SceneNodeTypes::Mesh ||
           (tpl.type == SceneNodeTypes::Joint && parentType != SceneNodeTypes::Mesh);
}

}  // namespace

// Tells whether the nodes below `parent` are still the ones parseNode would make of `tpls`, in the
// same order. It compares what makes up the structure: type, parent, owner, name, and the draw
// ranges or joint index. Differences in transform or material do not count, since the reset
// restores such state.
bool ModelNode::isTemplateTree(const std::vector<SceneNode*>& children, const std::vector<ModelNodeBaseTpl*>& tpls,
                               const SceneNode* parent) const {
    size_t next = 0;
    for (const ModelNodeBaseTpl* tpl : tpls) {
        // Templates that parseNode would refuse here have no node to compare with. For templates
        // mesh and joint below a mesh, the joint is skipped and a single mesh child is a full
        // match.
        if (!madeBelow(*tpl, parent->getType())) continue;
        if (next >= children.size()) return false;
        SceneNode* child = children[next++];
        if (child->getType() != tpl->type) return false;
        if (tpl->type == SceneNodeTypes::Mesh) {
            const MeshNode* mesh = static_cast<const MeshNode*>(child);
            const MeshNodeTpl* meshTpl = static_cast<const MeshNodeTpl*>(tpl);
            if (mesh->getParentNode() != parent || mesh->getParentModel() != this || mesh->getName() != tpl->name ||
                mesh->getPrimType() != meshTpl->primType || mesh->getBatchStart() != meshTpl->batchStart ||
                mesh->getBatchCount() != meshTpl->batchCount || mesh->getVertRStart() != meshTpl->vertRStart ||
                mesh->getVertREnd() != meshTpl->vertREnd)
                return false;
            if (!isTemplateTree(static_cast<MeshNode*>(child)->getChildList(), tpl->children, child)) return false;
        } else {
            const JointNode* joint = static_cast<const JointNode*>(child);
            if (joint->getParentNode() != parent || joint->getParentModel() != this || joint->getName() != tpl->name ||
                joint->getJointIndex() != static_cast<const JointNodeTpl*>(tpl)->jointIndex)
                return false;
            if (!isTemplateTree(static_cast<JointNode*>(child)->getChildList(), tpl->children, child)) return false;
        }
    }
    // Children left over were attached later, so the tree is no longer the template's.
    return next == children.size();
}

// Resets a node before those below it. It skips the same templates as isTemplateTree, without
// which the pairing would shift by one after a template that made no node.
void ModelNode::resetBelow(std::vector<SceneNode*>& children, const std::vector<ModelNodeBaseTpl*>& tpls,
                           int parentType) {
    // The tree is the template's (isTemplateTree): the made templates pair up with the children in order.
    size_t next = 0;
    for (const ModelNodeBaseTpl* tpl : tpls) {
        if (!madeBelow(*tpl, parentType) || next >= children.size()) continue;
        SceneNode* child = children[next++];
        if (tpl->type == SceneNodeTypes::Mesh) {
            MeshNode* mesh = static_cast<MeshNode*>(child);
            mesh->resetToTemplate(*static_cast<const MeshNodeTpl*>(tpl));
            resetBelow(mesh->getChildList(), tpl->children, SceneNodeTypes::Mesh);
        } else {
            JointNode* joint = static_cast<JointNode*>(child);
            joint->resetToTemplate(*static_cast<const JointNodeTpl*>(tpl));
            resetBelow(joint->getChildList(), tpl->children, SceneNodeTypes::Joint);
        }
    }
}

// Reuses the node in place of building a new one. All the checks come before the first change, so
// false means the model is untouched.
bool ModelNode::resetToTemplate(const ModelNodeTpl& tpl) {
    // A model with a private copy is refused because that copy may hold morphed or skinned
    // vertices; the shared geometry is not written to, so there is nothing in it to restore.
    if (tpl.softwareSkinning || _sourceGeometry != nullptr ||
        static_cast<GeometryResource*>(_drawGeometry) != static_cast<GeometryResource*>(tpl.geoRes))
        return false;
    if (!isTemplateTree(_childNodes, tpl.children, this)) return false;

    // As in the constructor, the template's local matrix stands in until the next transform
    // update.
    _worldTransform = tpl.localTransform();
    _nodeFlags = 0;
    _classPath = tpl.classPath;
    _lodDist1 = tpl.lodDist1;
    _lodDist2 = tpl.lodDist2;
    _lodDist3 = tpl.lodDist3;
    _lodDist4 = tpl.lodDist4;
    _softwareSkinning = false;
    _modelMaterial = nullptr;
    // The geometry is the template's own and has no morph targets (it would have a private copy):
    // what setGeometryRes leaves is the identity rows.
    for (size_t j = 0; j + 2 < _skinMatRows.size(); j += 3) {
        _skinMatRows[j + 0] = Vec4f(1, 0, 0, 0);
        _skinMatRows[j + 1] = Vec4f(0, 1, 0, 0);
        _skinMatRows[j + 2] = Vec4f(0, 0, 1, 0);
    }
    _morphWeights.clear();
    _animator.resetStages();
    // The state a new model has: setGeometryRes raises this flag, and the constructor calls it
    // just when the template has a geometry.
    _reskinPending = _drawGeometry != nullptr;
    _anyMorphActive = false;
    _morphPending = false;
    _worldBox = BoundingBox();
    _worldBoxDirty = true;
    resetBelow(_childNodes, tpl.children, SceneNodeTypes::Model);
    // The tree is the one the lists were built of (isTemplateTree), node for node and in order, and
    // the animation's node list was reset with the stages: lists built before hold as they are. The
    // meshes' boxes are made again at the next use, as for a new model (the flags went back to 0).
    if (!_listsStale) _boxesStale = true;
    return true;
}

// Rebuilds the flat lists and the animation's node list from the tree. All three are cleared
// together, as they must hold the same nodes.
void ModelNode::recreateNodeList() {
    _allMeshes.clear();
    _allJoints.clear();
    _animator.clearNodeList();
    // The lists get their whole room at once, not by doubling as they fill.
    size_t meshes = 0, joints = 0;
    countNodes(_childNodes, meshes, joints);
    _allMeshes.reserve(meshes);
    _allJoints.reserve(joints);
    _animator.reserveNodes(meshes + joints);
    collectNodes(_childNodes);
    // Has to be cleared before the call below: updateLocalMeshAABBs calls this function while the
    // lists are stale, and the two would otherwise recurse without end.
    _listsStale = false;
    updateLocalMeshAABBs();
}

// Sets the meshes' boxes in model space from their vertex ranges. Without a geometry the boxes
// stay as they are.
void ModelNode::updateLocalMeshAABBs() {
    if (_listsStale) {
        recreateNodeList();  // rebuilds the lists, then comes back here
        return;
    }
    _boxesStale = false;
    // The bind pose: the source while a copy is skinned or morphed.
    const GeometryResource* geo = _sourceGeometry != nullptr ? _sourceGeometry : _drawGeometry;
    if (geo == nullptr) return;
    // The model's box is made from the meshes' boxes, so it has to be worked out again in getBBox.
    _worldBoxDirty = true;

    // An unbounded model gives its meshes a cube reaching kMaxLodDist to either side of the origin
    // on each axis, in place of boxes from the vertices.
    if ((_nodeFlags & SceneNodeFlags::Unbounded) != 0) {
        BoundingBox all;
        all.min = Vec3f(-kMaxLodDist, -kMaxLodDist, -kMaxLodDist);
        all.max = Vec3f(kMaxLodDist, kMaxLodDist, kMaxLodDist);
        _worldBox = all;
        for (MeshNode* mesh : _allMeshes) mesh->localBox() = all;
        return;
    }

    // Each mesh's box around its vertex range, which the geometry keeps for all its models.
    for (MeshNode* mesh : _allMeshes) geo->getRangeBox(mesh->getVertRStart(), mesh->getVertREnd(), mesh->localBox());
}

// Returns the union of the meshes' world boxes, kept until something marks it dirty. The dirty
// flag is read after refreshLists, because making the local boxes again raises it.
BoundingBox ModelNode::getBBox() {
    refreshLists();
    if (!_worldBoxDirty) return _worldBox;
    _worldBoxDirty = false;

    // Skinned vertices follow the joints, so bind-pose boxes may be too small while a new pose is
    // pending. Say the skeleton box spans -1 to 1 in x and the joints now span -3 to 0.5: dmin is
    // -2 and dmax is -0.5, which is clamped to 0. A mesh box from -1.5 to 1.5 then becomes -3.5 to
    // 1.5.
    if (_reskinPending && !_allJoints.empty() && _drawGeometry != nullptr) {
        // Widen the bind-pose boxes by how far the joints now stand outside the skeleton's box.
        Vec3f jmin(kMaxLodDist, kMaxLodDist, kMaxLodDist), jmax(-kMaxLodDist, -kMaxLodDist, -kMaxLodDist);
        for (JointNode* joint : _allJoints) {
            const Matrix4f& m = joint->getModelSpaceTransform();
            const Vec3f p(m.c[3][0], m.c[3][1], m.c[3][2]);
            for (unsigned k = 0; k < 3; ++k) {
                jmin[k] = std::min(jmin[k], p[k]);
                jmax[k] = std::max(jmax[k], p[k]);
            }
        }
        const BoundingBox& skel = _drawGeometry->getSkeletonBox();
        Vec3f dmin = jmin - skel.min, dmax = jmax - skel.max;
        // The clamping lets the boxes grow but not shrink: joints drawn together do not prove that
        // the vertices are.
        for (unsigned k = 0; k < 3; ++k) {
            if (dmin[k] > 0.0f) dmin[k] = 0.0f;
            if (dmax[k] < 0.0f) dmax[k] = 0.0f;
        }
        for (MeshNode* mesh : _allMeshes) {
            // Works on a copy, so that the widening does not add up in the local box from call to
            // call. The widening is in model space and therefore comes before the transform.
            BoundingBox box = mesh->localBox();
            box.min += dmin;
            box.max += dmax;
            box.transform(mesh->getAbsTrans());
            mesh->worldBox() = box;
        }
    }

    _worldBox.clear();
    for (MeshNode* mesh : _allMeshes) {
        const BoundingBox& box = mesh->getBBox();
        // A box whose min equals its max counts as empty. The first real box replaces the cleared
        // one, and later empty boxes are left out of the union.
        if (_worldBox.min == _worldBox.max)
            _worldBox = box;
        else if (!(box.min == box.max))
            _worldBox.makeUnion(box);
    }
    return _worldBox;
}

// Marks the nodes below for a transform update. A child already marked is skipped with its
// subtree, which relies on the nodes below it having been marked along with it. Children that are
// neither mesh nor joint are marked but not entered.
void ModelNode::markDirtyBelow(std::vector<SceneNode*>& children) {
    for (SceneNode* child : children) {
        if (child->_needsUpdate) continue;
        child->_needsUpdate = true;
        child->_transformChanged = true;
        if (child->getType() == SceneNodeTypes::Mesh || child->getType() == SceneNodeTypes::Joint) {
            std::vector<SceneNode*>* grandChildren = getChildNodes(*child);
            if (grandChildren != nullptr) markDirtyBelow(*grandChildren);
        }
    }
}

// Goes through every kind of node that getChildNodes knows, so meshes of models attached further
// down join as well.
void ModelNode::joinVisibilityBelow(std::vector<SceneNode*>& children) {
    for (SceneNode* child : children) {
        if (child->getType() == SceneNodeTypes::Mesh) static_cast<MeshNode*>(child)->joinVisibility();
        if (std::vector<SceneNode*>* below = getChildNodes(*child)) joinVisibilityBelow(*below);
    }
}

void ModelNode::markChildrenDirty() { markDirtyBelow(_childNodes); }

// The walk over the children is put off: a model moved several times before an update then needs
// its subtree marked just once. onUpdateTransform carries out the pending marks, and
// markOwnerChildrenNow can ask for them sooner.
void ModelNode::markDirty() {
    _worldBoxDirty = true;
    SceneNode::markDirty();
    _childMarksPending = true;
}

// Takes the subtree down but leaves the model node itself to the caller.
void ModelNode::onDetach() { deleteChildren(*this, true); }

// The pending marks have to reach the children before their updateTransform runs at the end, so
// that they know their transforms are out of date.
void ModelNode::onUpdateTransform() {
    markChildrenNow();
    // A parked model keeps its request, and its meshes join at the first transform update after it
    // is no longer parked.
    if (_visibilityJoinPending && !_parked) {
        _visibilityJoinPending = false;
        joinVisibilityBelow(_childNodes);
    }
    refreshLists();
    for (SceneNode* child : _childNodes) child->updateTransform();
}

// Brings the parts chosen by `flags` up to date: animation first, then geometry, so that a call
// with both deforms the vertices by the new pose. If animate reports no change, the animation part
// costs no transform update.
void ModelNode::update(int flags) {
    refreshLists();
    if ((flags & H3DModelUpdateFlags::Animation) != 0 && _animator.animate()) {
        _reskinPending = true;
        markDirty();
        updateTransform();
    }
    if ((flags & H3DModelUpdateFlags::Geometry) != 0) {
        // Joint transforms have to be current before the vertices are computed from them.
        updateTransform();
        updateGeometry();
    }
}

bool ModelNode::setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode,
                               bool additive) {
    // The animation's node list is filled by recreateNodeList, so it must be current before a
    // stage is set up on it.
    refreshLists();
    const bool ok = _animator.setupAnimStage(stage, anim, layer, startNode, additive);
    if (ok) markDirty();
    return ok;
}

bool ModelNode::setAnimParams(int stage, float time, float weight) {
    const bool ok = _animator.setAnimParams(stage, time, weight);
    if (ok) markDirty();
    return ok;
}

// Sets the weight of the named target, or of all targets for an empty name, and returns whether
// one was found. The vertices change at the next updateGeometry, not here.
bool ModelNode::setMorphParam(const std::string& targetName, float weight) {
    if (_drawGeometry == nullptr || _morphWeights.empty()) return false;
    _morphPending = true;
    // Worked out anew over all targets: with weights 0.5 and 0, setting the first to 0 turns it
    // off, while setting the second to 0 leaves it on. _morphPending is raised even then, since
    // going back to zero must restore the source vertices.
    _anyMorphActive = false;
    bool found = false;
    for (Morpher& morpher : _morphWeights) {
        if (targetName.empty() || targetName == morpher.targetName) {
            morpher.weight = weight;
            found = true;
        }
        if (morpher.weight != 0.0f) _anyMorphActive = true;
    }
    markDirty();
    return found;
}

// Expects the four distances in ascending order. A distance equal to a limit belongs to the next
// level: with limits 10, 20, 30 and 40, a camera 20 away gets level 2, and from 40 on it is level
// 4. The model's position is taken as it stands, without a transform update.
uint32_t ModelNode::calcLodLevel(const Vec3f& camPos) const {
    const Vec3f pivot(_worldTransform.c[3][0], _worldTransform.c[3][1], _worldTransform.c[3][2]);
    const float d = (pivot - camPos).length();
    if (d < _lodDist1) return 0;
    if (d < _lodDist2) return 1;
    if (d < _lodDist3) return 2;
    if (d < _lodDist4) return 3;
    return 4;
}

// Recomputes the private copy's vertices as source, plus morphs, then skinning. Returns true if
// vertices were written.
bool ModelNode::updateGeometry() {
    // A morph change alone also calls for skinning, because the copy from the source below
    // overwrites the skinned vertices. Without software skinning the request is dropped.
    _reskinPending = (_reskinPending || _morphPending) && _softwareSkinning;
    if (!_reskinPending && !_morphPending) return false;

    const GeometryResource* src = _sourceGeometry;  // read only: its kept range boxes stay
    GeometryResource* dst = _drawGeometry;
    // Both geometries need all three vertex streams and equal vertex counts, as they are indexed
    // alike. Leaving here keeps the pending flags, so a later call tries again.
    if (src == nullptr || dst == nullptr || src->getVertPosData() == nullptr || src->getVertTanData() == nullptr ||
        src->getVertStaticData() == nullptr || dst->getVertPosData() == nullptr || dst->getVertTanData() == nullptr ||
        dst->getVertStaticData() == nullptr || src->getVertCount() != dst->getVertCount())
        return false;

    GeoUpdateTiming timing;
    const uint32_t count = src->getVertCount();
    Vec3f* pos = dst->getVertPosData();
    VertexTanData* tan = dst->getVertTanData();
    // Starting from the source on each run keeps deformations from piling up on the previous
    // result.
    std::memcpy(pos, src->getVertPosData(), count * sizeof(Vec3f));
    std::memcpy(tan, src->getVertTanData(), count * sizeof(VertexTanData));

    if (_anyMorphActive) {
        const std::vector<MorphTarget>& targets = src->getMorphTargets();
        for (const Morpher& morpher : _morphWeights) {
            // Weights up to Math_Epsilon, negative ones included, add nothing. A difference of 2
            // in y with weight 0.5 moves the vertex by 1, and several targets add up on the same
            // vertex.
            if (morpher.weight <= Math_Epsilon || morpher.targetIndex >= targets.size()) continue;
            const float w = morpher.weight;
            for (const MorphDiff& diff : targets[morpher.targetIndex].diffs) {
                if (diff.vertIndex >= count) continue;
                pos[diff.vertIndex] += diff.posDiff * w;
                tan[diff.vertIndex].normal += diff.normDiff * w;
                tan[diff.vertIndex].tangent += diff.tanDiff * w;
            }
        }
    }

    if (_reskinPending) {
        // Skinning takes the morphed positions as its input, so it has to follow the morph step.
        const VertexStaticData* st = dst->getVertStaticData();
        const size_t numJoints = _skinMatRows.size() / 3;
        for (uint32_t v = 0; v < count; ++v) {
            // The matrix rows of up to four joints are blended first and applied once per vertex.
            float r[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
            for (int k = 0; k < 4; ++k) {
                // Weights are stored with 255 as one: 204 and 51 give 0.8 and 0.2. They are not
                // rescaled, so a vertex keeps its size under identity rows when its weights add up
                // to 255.
                const float w = st[v].weightVec[k] / 255.0f;
                const size_t j = st[v].jointVec[k];
                if (w == 0.0f || j >= numJoints) continue;
                for (int row = 0; row < 3; ++row) {
                    const Vec4f& jr = _skinMatRows[j * 3 + size_t(row)];
                    r[row][0] += jr.x * w;
                    r[row][1] += jr.y * w;
                    r[row][2] += jr.z * w;
                    r[row][3] += jr.w * w;
                }
            }
            // The old values are copied first, because the loop overwrites one component at a time
            // and the later rows still need all three. Normals and tangents leave out the fourth
            // column, as directions do not move with a translation.
            const Vec3f p = pos[v], n = tan[v].normal, t = tan[v].tangent;
            for (int row = 0; row < 3; ++row) {
                pos[v][unsigned(row)] = r[row][0] * p.x + r[row][1] * p.y + r[row][2] * p.z + r[row][3];
                tan[v].normal[unsigned(row)] = r[row][0] * n.x + r[row][1] * n.y + r[row][2] * n.z;
                tan[v].tangent[unsigned(row)] = r[row][0] * t.x + r[row][1] * t.y + r[row][2] * t.z;
            }
        }
    } else if (_anyMorphActive) {
        // Vertices without normals or tangents (zero vectors) keep them.
        for (uint32_t v = 0; v < count; ++v) {
            // Adding weighted differences changes the length of the vectors, so they are brought
            // back to unit length.
            if (tan[v].normal.length() > 0.0f) tan[v].normal.normalize();
            if (tan[v].tangent.length() > 0.0f) tan[v].tangent.normalize();
        }
    }

    // The requests count as served just here, after the vertices are written, and before the
    // geometry is told of its new data.
    _morphPending = false;
    _reskinPending = false;
    dst->updateDynamicVertData();
    return true;
}

// Makes a model template that the caller owns; null without "geometry". A name that does not
// resolve to a geometry still gives a template, with no geometry in it.
ModelNodeBaseTpl* ModelNode::parsingFunc(const ModelAttribs& attribs) {
    auto geoName = attribs.find("geometry");
    if (geoName == attribs.end()) return nullptr;
    ResourceManager& rm = Modules::resMan();
    Resource* res = rm.resolveResHandle(rm.addResource(ResourceTypes::Geometry, geoName->second, 0, false));
    GeometryResource* geo =
        (res != nullptr && res->getType() == ResourceTypes::Geometry) ? static_cast<GeometryResource*>(res) : nullptr;
    ModelNodeTpl* tpl = new ModelNodeTpl("", geo);
    auto skinning = attribs.find("softwareSkinning");
    if (skinning != attribs.end())
        tpl->softwareSkinning = strcasecmp(skinning->second.c_str(), "true") == 0 || skinning->second == "1";
    float* dists[4] = {&tpl->lodDist1, &tpl->lodDist2, &tpl->lodDist3, &tpl->lodDist4};
    for (int i = 0; i < 4; ++i) {
        auto it = attribs.find("lodDist" + std::to_string(i + 1));
        // Absent distances keep the template's defaults. Text that does not start with a number
        // gives 0.
        if (it != attribs.end()) *dists[i] = float(std::strtod(it->second.c_str(), nullptr));
    }
    return tpl;
}

// Creates the node for `tpl` below `parent`, then those for its child templates, and returns the
// handle of the top node, or 0 if that one could not be made.
NodeHandle ModelNode::parseNode(const ModelNodeBaseTpl& tpl, SceneNode* parent) {
    SceneNode* node = nullptr;
    switch (tpl.type) {
        case SceneNodeTypes::Model:
            node = new ModelNode(static_cast<const ModelNodeTpl&>(tpl));
            break;
        case SceneNodeTypes::Mesh:
        case SceneNodeTypes::Joint:
            // Meshes and joints need a model, mesh or joint above them.
            if (parent == nullptr) {
                Modules::log().writeDebugInfo("Can't attach node to parent");
                return 0;
            }
            if (tpl.type == SceneNodeTypes::Mesh)
                node = new MeshNode(static_cast<const MeshNodeTpl&>(tpl));
            else
                node = new JointNode(static_cast<const JointNodeTpl&>(tpl));
            break;
        default:
            return 0;
    }
    // The node joins the scene before its children are made, as they are attached to it. If it is
    // refused, none of its child templates are used.
    const NodeHandle handle = Modules::sceneMan().addNode(node, parent);
    if (handle == 0) return 0;
    // The node's child list gets room for the template's children at once.
    if (std::vector<SceneNode*>* children = getChildNodes(*node))
        children->reserve(children->size() + tpl.children.size());
    // A child's result is not looked at: a refused child is left out with its subtree, and its
    // siblings are still made. madeBelow mirrors these refusals and has to change along with them.
    for (const ModelNodeBaseTpl* child : tpl.children) parseNode(*child, node);
    return handle;
}

}  // namespace Heron3D
