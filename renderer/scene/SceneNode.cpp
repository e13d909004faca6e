#include "renderer/scene/SceneNode.h"

#include "renderer/Modules.h"
#include "renderer/scene/SceneManager.h"

#include <limits>

namespace Heron3D {

namespace {

const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.29578f;

}  // namespace

SceneNode::SceneNode(int nodeType) : _nodeType(nodeType) {}

SceneNode::~SceneNode() {}

void SceneNode::getTransform(Vec3f& trans, Vec3f& rot, Vec3f& scale) {
    updateTransform();
    _worldTransform.decompose(trans, rot, scale);
    rot *= kRadToDeg;
}

void SceneNode::setTransform(Vec3f trans, Vec3f rot, Vec3f scale) {
    Matrix4f m = Matrix4f::ScaleMat(scale.x, scale.y, scale.z);
    m.rotate(rot.x * kDegToRad, rot.y * kDegToRad, rot.z * kDegToRad);
    // Translation goes on last, from the left, so it is neither scaled nor rotated: with scale 2,
    // no rotation and translation 5 along x, the point x = 1 lands at 7.
    m = Matrix4f::TransMat(trans.x, trans.y, trans.z) * m;
    _worldTransform = m;
    markDirty();
}

void SceneNode::setTransform(const Matrix4f& mat) {
    _worldTransform = mat;
    markDirty();
}

void SceneNode::getTransMatrices(const float** relMat, const float** absMat) const {
    // Only this node's own tree is brought up to date: no other node's transform enters its
    // matrices, and the rest of the scene waits for the next full pass (the renderer's).
    if ((relMat != nullptr || absMat != nullptr) && _needsUpdate && Modules::_sceneManager != nullptr)
        Modules::sceneMan().updateNodeTree(const_cast<SceneNode&>(*this));
    // Both pointers lead to the same matrix here. They point into the node, so they show later
    // changes and must not outlive it.
    if (relMat != nullptr) *relMat = _worldTransform.x;
    if (absMat != nullptr) *absMat = _worldTransform.x;
}

void SceneNode::setFlags(int flags, bool recursive) { _nodeFlags = uint32_t(flags); }

int SceneNode::getParamI(int param) {
    Modules::setError("Invalid param in h3dGetNodeParamI");
    return std::numeric_limits<int>::min();
}

void SceneNode::setParamI(int param, int value) { Modules::setError("Invalid param in h3dSetNodeParamI"); }

float SceneNode::getParamF(int param, int compIdx) {
    Modules::setError("Invalid param in h3dGetNodeParamF");
    // NaN is unequal even to itself, so a caller has to test for it with isnan, not with ==.
    return std::numeric_limits<float>::quiet_NaN();
}

void SceneNode::setParamF(int param, int compIdx, float value) {
    Modules::setError("Invalid param in h3dSetNodeParamF");
}

const char* SceneNode::getParamStr(int param) {
    if (param == SceneNodeParams::ClassStr) return _classPath.c_str();
    Modules::setError("Invalid param in h3dGetNodeParamStr");
    return "";
}

void SceneNode::setParamStr(int param, const char* value) {
    if (param == SceneNodeParams::ClassStr) {
        _classPath = value != nullptr ? value : "";
        return;
    }
    Modules::setError("Invalid param in h3dSetNodeParamStr");
}

BoundingBox SceneNode::getBBox() { return BoundingBox(); }

bool SceneNode::canAttach(SceneNode& parent) { return false; }

void SceneNode::markDirty() {
    // The two flags are lowered separately: updateTransform clears only this one, so
    // checkTransformFlag still reports the move after the node has been brought up to date.
    _needsUpdate = true;
    _transformChanged = true;
    if (Modules::_sceneManager != nullptr) Modules::sceneMan().setUpdatePending();
}

bool SceneNode::checkIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, Vec3f& intsPos) const { return false; }

void SceneNode::onDetach() {}

void SceneNode::onUpdateTransform() {}

void SceneNode::onAttach(SceneNode* parentNode) {}

void SceneNode::updateTransform() {
    if (!_needsUpdate) return;
    onUpdateTransform();
    // Cleared after the hook, so a dirty mark that the hook sets on this same node does not
    // survive the update.
    _needsUpdate = false;
}

bool SceneNode::isOfClass(const std::string& classFilter) const {
    if (classFilter.empty()) return true;
    const bool negate = classFilter[0] == '~';
    const size_t len = classFilter.size() - (negate ? 1 : 0);
    // With filter "~car", len is 3 and the comparison starts after the tilde. The path "car.body"
    // agrees on those three characters and has a dot at index 3, so it matches and the negated
    // result is false; "carpet" has a "p" there and passes the filter.
    const bool prefix = _classPath.compare(0, len, classFilter, negate ? 1 : 0, len) == 0 && _classPath.size() >= len;
    const bool matches = prefix && (_classPath.size() == len || _classPath[len] == '.');
    return negate ? !matches : matches;
}

}  // namespace Heron3D
