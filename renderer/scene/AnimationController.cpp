/*
 * Blends the poses of several animation stages into the relative transforms of registered nodes.
 * Setting up a stage maps each node to an entity index of the stage's animation and rebuilds the
 * blend order; setting time or weight only raises _changed. animate() then walks the order for
 * each node, mixing normal stages by layer and adding additive ones on top, and lowers the flag.
 * Nodes that no stage reaches keep the transform they had.
 */
#include "renderer/scene/AnimationController.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"

#include <algorithm>
#include <cmath>

namespace Heron3D {

namespace {

// Frame indices and blend factor of `time` in `count` frames (count >= 1): the whole frames of the
// time wrapped into [0, count) and its fraction. Negative times wrap from the end; NaN and infinite
// times count as 0, so that the frames used always lie within the animation.
void frameAt(float time, uint32_t count, uint32_t& f0, uint32_t& f1, float& fraction) {
    // With 10 frames, time -2.5 wraps to 7.5 and gives frames 7 and 8 with fraction 0.5. Time 9.5
    // gives frame 9 twice, because the last frame does not blend back into the first.
    f0 = f1 = 0;
    fraction = 0.0f;
    if (count <= 1) return;
    double t = std::isfinite(time) ? double(time) : 0.0;
    t = std::fmod(t, double(count));
    if (t < 0.0) t += double(count);
    const double whole = std::floor(t);
    // A tiny negative time can round up to exactly `count` when wrapped; the clamp keeps the index
    // on the last frame.
    f0 = std::min(uint32_t(whole), count - 1);
    fraction = float(t - whole);
    f1 = std::min(f0 + 1, count - 1);
}

// Runs the animation timer for the lifetime of the object, so every way out of the scope stops it.
// The pointer stays null when time statistics are off.
class AnimationTiming {
public:
    AnimationTiming() {
        if (Modules::config().gatherTimeStats) {
            _timer = Modules::stats().getTimer(EngineStats::AnimationTime);
            if (_timer != nullptr) _timer->setEnabled(true);
        }
    }
    ~AnimationTiming() {
        if (_timer != nullptr) _timer->setEnabled(false);
    }

private:
    Timer* _timer = nullptr;
};

}  // namespace

// The stage list has its full size from here on, so a stage number that passed the range check is
// a valid index.
AnimationController::AnimationController() : _stages(MaxStages) { _blendOrder.reserve(MaxStages); }

// The flag ends up false, so the nodes keep the last pose written until a stage or the node list
// changes.
void AnimationController::resetStages() {
    for (AnimStage& st : _stages) st = AnimStage();
    _blendOrder.clear();
    for (AnimCtrlNode& node : _animatedNodes)
        for (int32_t& e : node.stageEntities) e = -1;
    _changed = false;
}

void AnimationController::registerNode(IAnimatableNode* node) {
    AnimCtrlNode entry;
    entry.node = node;
    for (int32_t& e : entry.stageEntities) e = -1;
    _animatedNodes.push_back(entry);
    // A stage without animation maps nothing (most models have none at all).
    _changed = true;
    for (uint32_t s = 0; s < uint32_t(MaxStages); ++s) {
        if (_stages[s].anim != nullptr) mapAnimRes(_animatedNodes.back(), s);
    }
}

// Looks up which entity of the stage's animation moves the node and stores its index, or -1. The
// stage's animation and sub-tree hash must be set before the call.
void AnimationController::mapAnimRes(AnimCtrlNode& node, uint32_t stage) {
    _changed = true;
    node.stageEntities[stage] = -1;
    const AnimStage& st = _stages[stage];
    AnimationResource* anim = st.anim;
    if (anim == nullptr) return;
    if (st.subtreeHash != 0) {
        bool inside = false;
        // The walk starts at the node itself, so the start node belongs to its own sub-tree.
        for (IAnimatableNode* n = node.node; n != nullptr; n = n->getANParent()) {
            if (AnimationResource::hashName(n->getANName()) == st.subtreeHash) {
                inside = true;
                break;
            }
        }
        if (!inside) return;
    }
    const AnimResEntity* entity = anim->findEntity(AnimationResource::hashName(node.node->getANName()));
    // The subtraction needs findEntity to return an element of the getEntities() array.
    if (entity != nullptr) node.stageEntities[stage] = int32_t(entity - anim->getEntities().data());
}

const AnimResEntity* AnimationController::entityOf(const AnimCtrlNode& node, uint32_t stage) const {
    const int32_t index = node.stageEntities[stage];
    const AnimationResource* anim = _stages[stage].anim;
    // An animation reloaded under the stage may hold fewer entities than when the index was
    // stored, hence the size check.
    if (index < 0 || anim == nullptr || size_t(index) >= anim->getEntities().size()) return nullptr;
    return &anim->getEntities()[size_t(index)];
}

// Normal stages sorted by layer come first and additive ones follow, since animate() needs a base
// pose to add to. With layers 1, 2, 1 for stages 0, 1, 2 the order becomes 1, 2, 0.
void AnimationController::updateActiveList() {
    _blendOrder.clear();
    for (uint32_t s = 0; s < uint32_t(MaxStages); ++s) {
        if (_stages[s].anim == nullptr || _stages[s].additive) continue;
        // Highest layer first; among equal layers the later stage comes first.
        auto pos = std::find_if(_blendOrder.begin(), _blendOrder.end(),
                                [&](uint32_t other) { return _stages[other].layer <= _stages[s].layer; });
        _blendOrder.insert(pos, s);
    }
    for (uint32_t s = 0; s < uint32_t(MaxStages); ++s)
        if (_stages[s].anim != nullptr && _stages[s].additive) _blendOrder.push_back(s);
}

// The stage's fields are filled before the mapping and the blend order, which both read them. With
// a null animation the closing setAnimParams returns false, so switching a stage off also returns
// false.
bool AnimationController::setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode,
                                         bool additive) {
    if (stage < 0 || stage >= MaxStages) {
        Modules::setError("Invalid stage in h3dSetupModelAnimStage");
        return false;
    }
    AnimStage& st = _stages[size_t(stage)];
    st.anim = anim;
    st.layer = layer;
    st.subtreeHash = AnimationResource::hashName(startNode);
    st.additive = additive;
    for (AnimCtrlNode& node : _animatedNodes) mapAnimRes(node, uint32_t(stage));
    updateActiveList();
    return setAnimParams(stage, 0.0f, 1.0f);
}

bool AnimationController::setAnimParams(int stage, float time, float weight) {
    if (stage < 0 || stage >= MaxStages) {
        Modules::setError("Invalid stage in h3dSetModelAnimParams");
        return false;
    }
    AnimStage& st = _stages[size_t(stage)];
    if (st.anim == nullptr) return false;
    st.animTime = time;
    st.weight = weight;
    _changed = true;
    return true;
}

bool AnimationController::animate() {
    if (!_changed || _blendOrder.empty()) return false;
    // Started after the early return, so calls without work are not timed.
    AnimationTiming timing;
    const bool fastAnim = Modules::config().fastAnimation;

    // The copy of a baked frame stands for the whole blend only when that blend would take the one
    // stage's pose as it is: a lone stage that is neither additive (which adds to nothing) nor
    // weightless (which is skipped).
    const bool fastPath = fastAnim && _blendOrder.size() == 1 && !_stages[_blendOrder[0]].additive &&
                          _stages[_blendOrder[0]].weight >= Math_Epsilon;

    for (AnimCtrlNode& node : _animatedNodes) {
        if (fastPath) {
            const uint32_t s = _blendOrder[0];
            const AnimResEntity* entity = entityOf(node, s);
            if (entity == nullptr || entity->frames.empty()) continue;
            uint32_t f0, f1;
            float fraction;
            frameAt(_stages[s].animTime, uint32_t(entity->frames.size()), f0, f1, fraction);
            node.node->getANRelTransRef() = entity->frames[f0].bakedTransMat;
            continue;
        }

        Quaternion accRot;
        Vec3f accTrans, accScale;
        float remaining = 1.0f, layerWeight = 0.0f;
        int32_t currentLayer = 0;
        bool animated = false;
        for (size_t k = 0; k < _blendOrder.size(); ++k) {
            const AnimStage& st = _stages[_blendOrder[k]];
            // At the start of a layer, `remaining` shrinks by what the layer above used up, and
            // the weights of the new layer are summed. If the top layer weighs 0.75, the next one
            // starts with 0.25 remaining; a sum of 1 or more leaves nothing for the layers below.
            if (k == 0 || st.layer != currentLayer) {
                remaining *= 1.0f - std::min(layerWeight, 1.0f);
                layerWeight = 0.0f;
                for (size_t n = k; n < _blendOrder.size() && _stages[_blendOrder[n]].layer == st.layer; ++n)
                    layerWeight += _stages[_blendOrder[n]].weight;
                currentLayer = st.layer;
            }
            const AnimResEntity* entity = entityOf(node, _blendOrder[k]);
            if (entity == nullptr || layerWeight < Math_Epsilon || entity->frames.empty()) continue;

            uint32_t f0, f1;
            float fraction;
            frameAt(st.animTime, uint32_t(entity->frames.size()), f0, f1, fraction);
            const Frame& frame0 = entity->frames[f0];
            Quaternion rot = frame0.rotQuat;
            Vec3f trans = frame0.transVec, scale = frame0.scaleVec;
            // Fast animation shows the whole frame alone: time 2.9 gives frame 2 as it is.
            if (!fastAnim) {
                const Frame& frame1 = entity->frames[f1];
                trans = trans.lerp(frame1.transVec, fraction);
                scale = scale.lerp(frame1.scaleVec, fraction);
                rot = rot.nlerp(frame1.rotQuat, fraction);
            }

            if (!st.additive) {
                // The first pose is taken whole whatever its weight, as there is nothing yet to
                // mix it with. Later stages pull the result towards their own pose.
                if (!animated) {
                    accRot = rot;
                    accTrans = trans;
                    accScale = scale;
                } else {
                    // Two stages of the top layer with weights 1 and 3 give the second w = 3 / 4 *
                    // 1 = 0.75. A lone stage of weight 1 below a layer of weight 0.75 gets w = 1 /
                    // 1 * 0.25 = 0.25.
                    const float w = st.weight / layerWeight * remaining;
                    accRot = accRot.nlerp(rot, w);
                    accTrans = accTrans.lerp(trans, w);
                    accScale = accScale.lerp(scale, w);
                }
                animated = true;
            } else if (animated) {
                // Motion relative to the entity's first frame, added on top.
                const Frame& ref = entity->frames[0];
                const float w = st.weight;
                // The inverse of the first frame's rotation leaves only the turn made since that
                // frame, which is applied to the blended rotation by weight.
                accRot = accRot.nlerp(accRot * (ref.rotQuat.inverted() * rot), w);
                accTrans += (trans - ref.transVec) * w;
                Vec3f scaled;
                // Scale is carried over as a ratio to the first frame: accumulated 2, current 3
                // and reference 1.5 give 2 * (3 / 1.5) = 4, and weight 0.5 then lands on 3. A zero
                // reference would divide by zero, so that axis keeps its scale.
                for (unsigned a = 0; a < 3; ++a)
                    scaled[a] = accScale[a] * (ref.scaleVec[a] != 0.0f ? scale[a] / ref.scaleVec[a] : 1.0f);
                accScale = accScale.lerp(scaled, w);
            }
        }
        // Additive stages alone never set `animated`, so a node reached only by them is not
        // written.
        if (animated) {
            node.node->getANRelTransRef() = Matrix4f::TransMat(accTrans.x, accTrans.y, accTrans.z) * Matrix4f(accRot) *
                                            Matrix4f::ScaleMat(accScale.x, accScale.y, accScale.z);
        }
    }
    _changed = false;
    return true;
}

}  // namespace Heron3D
