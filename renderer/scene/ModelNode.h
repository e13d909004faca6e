// The model node: the root of every drawable model. It owns the model's geometry (a private copy while
// it skins on the CPU or morphs), keeps the flat lists of its mesh and joint nodes, the animation
// controller that drives them, the morph weights, the joints' skinning rows (shader uniforms, or CPU
// skinning into the copy), the model's world box and its level-of-detail distances. The node
// templates from which models, meshes and joints are built live here too.
#pragma once

#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/scene/AnimationController.h"
#include "renderer/scene/SceneNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Heron3D {

class MeshNode;
class JointNode;
class ModelResource;

struct ModelNodeParams {
    enum List {
        GeoResI = 200,
        SWSkinningI = 201,
        LodDist1F = 202,
        LodDist2F = 203,
        LodDist3F = 204,
        LodDist4F = 205,
        MatResI = 206,
    };
};

const float kMaxLodDist = 3.402823466e38f;

// Construction records of model, mesh and joint nodes. A template owns its children.
// A node's attributes from a model file (name -> text), without the base ones.
typedef std::map<std::string, std::string> ModelAttribs;

struct ModelNodeBaseTpl {
    int type = 0;  // 0 none, or the node type (1 model, 2 mesh, 3 joint)
    std::string name;
    Vec3f trans, rot, scale = Vec3f(1.0f, 1.0f, 1.0f);  // rotation in degrees
    std::string classPath;
    std::vector<ModelNodeBaseTpl*> children;

    ModelNodeBaseTpl(int type, const std::string& name) : type(type), name(name) {}
    virtual ~ModelNodeBaseTpl();
    ModelNodeBaseTpl(const ModelNodeBaseTpl&) = delete;
    ModelNodeBaseTpl& operator=(const ModelNodeBaseTpl&) = delete;

    // composeTransform(trans, rot, scale): worked out once and kept while the three stay as they were,
    // so that each node made or reset from the template copies it.
    const Matrix4f& localTransform() const;

private:
    mutable Matrix4f _composed;
    mutable float _composedOf[9] = {};  // trans, rot and scale _composed was worked out from
    mutable bool _composedValid = false;
};

struct ModelNodeTpl : ModelNodeBaseTpl {
    SmartResPtr<GeometryResource> geoRes;  // may be empty
    float lodDist1 = kMaxLodDist, lodDist2 = kMaxLodDist, lodDist3 = kMaxLodDist, lodDist4 = kMaxLodDist;
    bool softwareSkinning = false;

    ModelNodeTpl(const std::string& name, GeometryResource* geo) : ModelNodeBaseTpl(1, name), geoRes(geo) {}
};

struct MeshNodeTpl : ModelNodeBaseTpl {
    SmartResPtr<MaterialResource> matRes;
    int primType = 4;  // the device's primitive: 4 triangles, 5 triangle strip, 1 lines
    uint32_t batchStart = 0, batchCount = 0, vertRStart = 0, vertREnd = 0, lodLevel = 0;

    MeshNodeTpl(const std::string& name, MaterialResource* mat, int primType, uint32_t batchStart, uint32_t batchCount,
                uint32_t vertRStart, uint32_t vertREnd)
        : ModelNodeBaseTpl(2, name),
          matRes(mat),
          primType(primType),
          batchStart(batchStart),
          batchCount(batchCount),
          vertRStart(vertRStart),
          vertREnd(vertREnd) {}
};

struct JointNodeTpl : ModelNodeBaseTpl {
    uint32_t jointIndex = 0;

    JointNodeTpl(const std::string& name, uint32_t jointIndex) : ModelNodeBaseTpl(3, name), jointIndex(jointIndex) {}
};

struct Morpher {
    std::string targetName;
    uint32_t targetIndex;  // the morph target's index in the geometry
    float weight;
};

// T * R * S from a translation, a rotation in degrees and a scale.
Matrix4f composeTransform(const Vec3f& trans, const Vec3f& rotDeg, const Vec3f& scale);

// Detaches every child of a model, mesh or joint node (each destroys itself and its subtree), then,
// unless `keepNode`, destroys the node through the scene manager.
void deleteChildren(SceneNode& node, bool keepNode);

class ModelNode : public SceneNode {
public:
    explicit ModelNode(const ModelNodeTpl& tpl);
    ~ModelNode() override;

    void setFlags(int flags, bool recursive) override;
    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    BoundingBox getBBox() override;
    void markDirty() override;
    void onDetach() override;
    void onUpdateTransform() override;

    void setGeometryRes(GeometryResource& geoRes);
    // Bit 0 runs the animation, bit 1 rewrites the CPU geometry (skinning, morphing).
    void update(int flags);
    bool setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode, bool additive);
    bool setAnimParams(int stage, float time, float weight);
    // Sets the weight of the morph target of that name (every target for ""); true when one was set.
    bool setMorphParam(const std::string& targetName, float weight);
    uint32_t calcLodLevel(const Vec3f& camPos) const;
    void recreateNodeList();
    void updateLocalMeshAABBs();
    bool updateGeometry();
    // A moved model marks its meshes and joints dirty only when one of them is read or changed, or
    // when the model is brought up to date: moving a model touches none of its nodes.
    void markChildrenNow() {
        if (!_childMarksPending) return;
        _childMarksPending = false;
        markChildrenDirty();
    }
    void markChildrenDirty();
    // A model taken back from the parked ones: its meshes join the visibility scene at its next
    // update, where they are laid out anyway (and not while it is parked again).
    void joinVisibilityLater(bool later) { _visibilityJoinPending = later; }
    // Marks every node of the list that is not dirty yet, and its subtree (mesh and joint children).
    static void markDirtyBelow(std::vector<SceneNode*>& children);
    static void joinVisibilityBelow(std::vector<SceneNode*>& children);

    // Puts the node, its meshes and its joints back to what parseNode makes of `tpl`: transforms, flags,
    // classes, materials, level-of-detail values, animation stages, skinning rows. False, with nothing
    // changed, when that cannot be done in place: the tree below is not the one `tpl` builds (meshes
    // or joints added, removed or moved), or the geometry is not the template's own (a private copy for
    // software skinning or morph targets, or another geometry set on the node).
    bool resetToTemplate(const ModelNodeTpl& tpl);

    // Instantiates a model resource's templates under `parent` (null: the root); the top node's handle,
    // 0 when nothing was made.
    static NodeHandle addNodes(SceneNode* parent, ModelResource& modelRes);
    static NodeHandle parseNode(const ModelNodeBaseTpl& tpl, SceneNode* parent);
    // A model template from a file's attributes; null without "geometry".
    static ModelNodeBaseTpl* parsingFunc(const ModelAttribs& attribs);

    GeometryResource* getGeometryResource() const { return _drawGeometry; }
    GeometryResource* getSourceGeometry() const { return _sourceGeometry; }
    MaterialResource* getModelMaterial() const { return _modelMaterial; }
    const std::vector<Vec4f>& getSkinMatRows() const { return _skinMatRows; }
    std::vector<Vec4f>& skinMatRows() { return _skinMatRows; }
    std::vector<SceneNode*>& getChildList() { return _childNodes; }
    const std::vector<MeshNode*>& getMeshList() const { return _allMeshes; }
    const std::vector<JointNode*>& getJointList() const { return _allJoints; }
    const std::vector<Morpher>& getMorphers() const { return _morphWeights; }
    AnimationController& getAnimController() { return _animator; }
    bool isSoftwareSkinned() const { return _softwareSkinning; }

    // Called by the mesh and joint nodes below the model.
    void setReskinPending() { _reskinPending = true; }
    void markListsStale() { _listsStale = true; }
    void markWorldBoxDirty() { _worldBoxDirty = true; }

private:
    // The node lists are rebuilt before any use once a mesh or joint was attached or detached, so that
    // nothing reads a detached node.
    void refreshLists() {
        if (_listsStale) {
            recreateNodeList();
        } else if (_boxesStale) {
            updateLocalMeshAABBs();
        }
    }
    void collectNodes(std::vector<SceneNode*>& children);
    // The meshes and joints collectNodes would collect below `children`.
    static void countNodes(const std::vector<SceneNode*>& children, size_t& meshes, size_t& joints);
    // Whether `children` are the nodes parseNode makes of `tpls` below `parent`, in order.
    bool isTemplateTree(const std::vector<SceneNode*>& children, const std::vector<ModelNodeBaseTpl*>& tpls,
                        const SceneNode* parent) const;
    static void resetBelow(std::vector<SceneNode*>& children, const std::vector<ModelNodeBaseTpl*>& tpls,
                           int parentType);

    SmartResPtr<GeometryResource> _drawGeometry;
    SmartResPtr<GeometryResource> _sourceGeometry;
    SmartResPtr<MaterialResource> _modelMaterial;
    float _lodDist1, _lodDist2, _lodDist3, _lodDist4;
    BoundingBox _worldBox;
    bool _worldBoxDirty = true;
    std::vector<SceneNode*> _childNodes;
    std::vector<MeshNode*> _allMeshes;
    std::vector<JointNode*> _allJoints;
    std::vector<Vec4f> _skinMatRows;
    AnimationController _animator;
    std::vector<Morpher> _morphWeights;
    // _boxesStale: the lists hold, the meshes' boxes are made again at the next use.
    bool _boxesStale = false;
    bool _childMarksPending = false;  // markDirty's marks of the nodes below, not made yet
    bool _visibilityJoinPending = false;
    bool _softwareSkinning, _reskinPending = false, _listsStale = false, _anyMorphActive = false, _morphPending = false;
};

}  // namespace Heron3D
