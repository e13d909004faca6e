// The animation controller of a model node: up to 16 animation stages, each with its resource,
// time, weight, layer, optional sub-tree and additive switch, blended by layer priority onto the
// relative transforms of the model's mesh and joint nodes.
#pragma once

#include "renderer/math/Math.h"
#include "renderer/resources/AnimationResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

// What the controller animates: a named node with a writable relative transform and an animatable
// parent (null when the parent is the model).
class IAnimatableNode {
public:
    virtual ~IAnimatableNode() {}
    virtual const std::string& getANName() = 0;
    virtual IAnimatableNode* getANParent() = 0;
    virtual Matrix4f& getANRelTransRef() = 0;
};

struct AnimStage {
    SmartResPtr<AnimationResource> anim;  // empty: the stage is off
    int32_t layer = 0;
    uint32_t subtreeHash = 0;  // 0: the whole model
    float animTime = 0.0f;     // in frames
    float weight = 0.0f;
    bool additive = false;
};

struct AnimCtrlNode {
    IAnimatableNode* node = nullptr;
    // Per stage, the index of the node's entity in the stage's animation; -1 where the stage does not
    // animate the node. Indices (not pointers) so that an animation reloaded under a stage is never
    // read through stale addresses.
    int32_t stageEntities[16];
};

class AnimationController {
public:
    static const int MaxStages = 16;

    AnimationController();

    // The node list (the model rebuilds it from its mesh and joint lists, depth first).
    void clearNodeList() { _animatedNodes.clear(); }
    // Room for `count` registered nodes in all.
    void reserveNodes(size_t count) { _animatedNodes.reserve(count); }
    void registerNode(IAnimatableNode* node);

    // Reports "Invalid stage in h3dSetupModelAnimStage" for stages outside 0 to 15; a null animation
    // turns the stage off. Ends with setAnimParams (stage, 0, 1).
    bool setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode, bool additive);
    // Reports "Invalid stage in h3dSetModelAnimParams" for stages outside 0 to 15; false for a stage
    // without animation.
    bool setAnimParams(int stage, float time, float weight);
    // Writes the animated nodes' relative transforms when a stage changed; whether it did.
    bool animate();
    // Every stage off, as in a new controller; the node list stays (the model rebuilds it).
    void resetStages();

    const AnimStage& getStage(int stage) const { return _stages[size_t(stage)]; }
    const std::vector<uint32_t>& getBlendOrder() const { return _blendOrder; }
    size_t getNodeCount() const { return _animatedNodes.size(); }

private:
    void mapAnimRes(AnimCtrlNode& node, uint32_t stage);
    void updateActiveList();
    const AnimResEntity* entityOf(const AnimCtrlNode& node, uint32_t stage) const;

    std::vector<AnimStage> _stages;
    std::vector<uint32_t> _blendOrder;
    std::vector<AnimCtrlNode> _animatedNodes;
    bool _changed = false;
};

}  // namespace Heron3D
