// Mesh and joint nodes, the animatable nodes below a model. A mesh draws one batch of its model's
// geometry with one material, registers with the visibility scene and answers ray casts triangle by
// triangle; a joint is a bone whose matrix skins the geometry. Both keep a transform relative to their
// parent and compute their absolute transform from it.
#pragma once

#include "renderer/resources/MaterialResource.h"
#include "renderer/scene/AnimationController.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/SceneNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Heron3D {

class ModelNode;
struct ModelNodeBaseTpl;
struct MeshNodeTpl;
struct JointNodeTpl;
template <class Node>
struct AnimatableNodeOps;
typedef std::map<std::string, std::string> ModelAttribs;

struct MeshNodeParams {
    enum List {
        MatResI = 300,
        BatchStartI = 301,
        BatchCountI = 302,
        VertRStartI = 303,
        VertREndI = 304,
        LodLevelI = 305,
    };
};

struct JointNodeParams {
    enum List {
        JointIndexI = 400,
    };
};

class MeshNode : public SceneNode, public IAnimatableNode {
public:
    explicit MeshNode(const MeshNodeTpl& meshTpl);
    ~MeshNode() override;

    // Registers the model vertex layout with the render device (once, at the renderer's start-up).
    static void rendererInit();
    // The draw function of node type 2: draws the render-queue items first to last (inclusive).
    static void rendererDraw(uint32_t first, uint32_t last, const std::string& shaderContext,
                             const std::string& theClass, bool debugView, const Frustum* frust1, const Frustum* frust2,
                             RenderingOrder::List order);
    static uint32_t getVertexLayout() { return _vlModel; }
    // A mesh template from a file's attributes; null without "material", "batchStart", "batchCount",
    // "vertRStart" or "vertREnd".
    static ModelNodeBaseTpl* parsingFunc(const ModelAttribs& attribs);

    void getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale) override;
    void setTransform(Vec3f trans, Vec3f rot, Vec3f scale) override;
    void setTransform(const Matrix4f& mat) override;
    void getTransMatrices(const float** relMat, const float** absMat) const override;
    void setFlags(int flags, bool recursive) override;
    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    const char* getParamStr(int param) override;
    BoundingBox getBBox() override { return _worldBox; }
    bool canAttach(SceneNode& parent) override;
    void markDirty() override;
    bool checkIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, Vec3f& intsPos) const override;
    void onDetach() override;
    void onUpdateTransform() override;
    void onAttach(SceneNode* parentNode) override;

    const std::string& getANName() override { return _nodeName; }
    Matrix4f& getANRelTransRef() override { return _localTransform; }
    IAnimatableNode* getANParent() override;

    MaterialResource* getMaterialRes() const { return _meshMaterial; }
    int getPrimType() const { return _primType; }
    uint32_t getBatchStart() const { return _batchStart; }
    uint32_t getBatchCount() const { return _batchCount; }
    uint32_t getVertRStart() const { return _vertRStart; }
    uint32_t getVertREnd() const { return _vertREnd; }
    uint32_t getLodLevel() const { return _lodLevel; }
    const std::string& getName() const { return _nodeName; }
    const Matrix4f& getLocalTransform() const { return _localTransform; }
    SceneNode* getParentNode() const { return _parentNode; }
    std::vector<SceneNode*>& getChildList() { return _childNodes; }
    ModelNode* getParentModel() const { return _ownerModel; }
    uint32_t getVisibilitySlot() const { return _visibilitySlot; }
    // The box in model space, set by the model.
    BoundingBox& localBox() { return _modelSpaceBox; }
    BoundingBox& worldBox() { return _worldBox; }
    // Back to what the constructor makes of `tpl` (the node keeps its place in the tree).
    void resetToTemplate(const MeshNodeTpl& tpl);
    // Leaves, or joins, the visibility scene as a removed, or added, mesh does.
    void leaveVisibility();
    void joinVisibility();

private:
    static uint32_t _vlModel;

    Matrix4f _localTransform;
    SmartResPtr<MaterialResource> _meshMaterial;
    int _primType;
    uint32_t _batchStart, _batchCount;
    uint32_t _vertRStart, _vertREnd;
    uint32_t _lodLevel;
    std::vector<SceneNode*> _childNodes;
    SceneNode* _parentNode = nullptr;
    std::string _nodeName;
    uint32_t _visibilitySlot = 0;
    ModelNode* _ownerModel = nullptr;
    BoundingBox _modelSpaceBox;
    BoundingBox _worldBox;
    friend struct AnimatableNodeOps<MeshNode>;
};

class JointNode : public SceneNode, public IAnimatableNode {
public:
    explicit JointNode(const JointNodeTpl& jointTpl);
    ~JointNode() override;

    // A joint template from a file's attributes; null without "jointIndex".
    static ModelNodeBaseTpl* parsingFunc(const ModelAttribs& attribs);

    void getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale) override;
    void setTransform(Vec3f trans, Vec3f rot, Vec3f scale) override;
    void setTransform(const Matrix4f& mat) override;
    void getTransMatrices(const float** relMat, const float** absMat) const override;
    void setFlags(int flags, bool recursive) override;
    int getParamI(int param) override;
    const char* getParamStr(int param) override;
    bool canAttach(SceneNode& parent) override;
    void markDirty() override;
    void onDetach() override;
    void onUpdateTransform() override;
    void onAttach(SceneNode* parentNode) override;

    const std::string& getANName() override { return _nodeName; }
    Matrix4f& getANRelTransRef() override { return _localTransform; }
    IAnimatableNode* getANParent() override;

    uint32_t getJointIndex() const { return _jointIndex; }
    const std::string& getName() const { return _nodeName; }
    const Matrix4f& getLocalTransform() const { return _localTransform; }
    // The transform relative to the model.
    const Matrix4f& getModelSpaceTransform() const { return _modelSpaceTransform; }
    // Back to what the constructor makes of `tpl` (the node keeps its place in the tree).
    void resetToTemplate(const JointNodeTpl& tpl);
    SceneNode* getParentNode() const { return _parentNode; }
    std::vector<SceneNode*>& getChildList() { return _childNodes; }
    ModelNode* getParentModel() const { return _ownerModel; }

private:
    Matrix4f _localTransform;
    uint32_t _jointIndex;
    std::vector<SceneNode*> _childNodes;
    SceneNode* _parentNode = nullptr;
    std::string _nodeName;
    ModelNode* _ownerModel = nullptr;
    Matrix4f _modelSpaceTransform;

    friend struct AnimatableNodeOps<JointNode>;
};

}  // namespace Heron3D
