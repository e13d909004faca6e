/*
 * Runs a vehicle in two modes that share one position, transform and body. While kinematic,
 * update() lets simulate() drive the car and only tells the body its speed; while dynamic, the
 * body owns the pose and update() copies it back to the node, the position and the road distance.
 * setPhysicsMode() flips the mode at once, but the wreck body is built later, at the start of the
 * next update(). What was read of the render node (sizes, sub-mesh roles, own material) is tied to
 * the node's handle and serial, so create() and update() can tell whether to keep it or read the
 * model again.
 */
#include "game/gameplay/vehicles/ActorVehicle.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/progress/SoundData.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Orvo;

namespace {

// Collision groups of the cars: a kinematic or wrecked car is in group 2, a
// walkable wreck in 16; every car collides with the first five groups.
const short kVehicleGroup = 2;
const short kWalkableGroup = 16;
// 31 is 1 + 2 + 4 + 8 + 16, so both groups above are in the mask and cars meet other cars as well
// as walkable wrecks.
const short kVehicleMask = 31;

}  // namespace

cClassInfo* cActorVehicle::mClassInfo = nullptr;

cActorVehicle::cActorVehicle() = default;

cActorVehicle::~cActorVehicle() = default;

// Swaps the materials of the first listed mesh and of the mesh with the same name plus an
// underscore, for example "body" and "body_". Because it is a swap, a second call puts the
// materials back, but the shadow and brake meshes stay hidden. Without such a partner the
// materials stay as they are, though the hiding has already happened.
void cActorVehicle::showWreck(cRenderNodeModel* node, const std::vector<int>& meshes) {
    if (!node || meshes.size() < 2) return;
    const std::string wreckName = std::string(node->getMeshName(meshes[0])) + "_";
    int wreck = -1;
    for (size_t i = 1; i < meshes.size(); ++i) {
        const char* name = node->getMeshName(meshes[i]);
        if (std::strstr(name, "soft_shadow") || std::strstr(name, "brake")) node->setMeshFlags(meshes[i], kHidden, true);
        if (wreckName == name) wreck = meshes[i];
    }
    if (wreck == -1) return;
    // Both materials are taken before either mesh is changed; otherwise the second read would
    // return the material just set.
    const cRenderResMaterial body(node->getMeshMaterialID(meshes[0]));
    const cRenderResMaterial burnt(node->getMeshMaterialID(wreck));
    node->setMeshMaterial(meshes[0], burnt);
    node->setMeshMaterial(wreck, body);
}

void cActorVehicle::destroy() {
    cActorMesh::destroy();
    if (mParkedNode) swapModelRead(mParkedRead);  // what was read of the node waits with it
    // The material goes with the node, which another car may reuse.
    mOwnMaterial = cRenderResMaterial();
}

// One exchange serves both directions: destroy() parks the car's values with the node, and
// create() takes them back when that node returns. A new field read from the model has to be added
// here too, or it would be left behind with the wrong node.
void cActorVehicle::swapModelRead(sModelRead& other) {
    std::swap(mRenderNodeSerial, other.renderNodeSerial);
    std::swap(mModelHandle, other.modelHandle);
    std::swap(mModelSerial, other.modelSerial);
    mSubMeshes.swap(other.subMeshes);
    std::swap(mMeshRoles, other.meshRoles);
    std::swap(mMeshRoleCount, other.meshRoleCount);
    std::swap(mSoftShadowMesh, other.softShadowMesh);
    std::swap(mSize, other.size);
    std::swap(mOwnMaterial, other.ownMaterial);
    std::swap(mSunIntensitySet, other.sunIntensitySet);
}

cObject* cActorVehicle::newInstance() { return new cActorVehicle(); }

void cActorVehicle::registerClass() {
    if (cClassManager::getClassInfo("cActorVehicle")) {
        mClassInfo = cClassManager::getClassInfo("cActorVehicle");
        return;
    }
    mClassInfo = cClassManager::addClass("cActorVehicle", "cActorMesh", &cActorVehicle::newInstance);
}

vec3 cActorVehicle::getPosition() const {
    if (mDynamic && mBody && mBody->getBody()) {
        const btVector3 o = mBody->getMatrix().getOrigin();
        return vec3(o.x(), o.y(), o.z());
    }
    return mPosition;
}

// Moves the car without turning it. While a rebuild is pending the body is still the old one, so
// the call takes the kinematic path, and recreateDynamicBone() then starts the wreck from that
// body's pose.
void cActorVehicle::setPosition(const vec3& position) {
    // A level file or a property text may say "nan" or "inf": a car cannot stand there.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        cLogger::logInternal(eLogSeverity::CodeWarning, "cActorVehicle::setPosition: position is not finite");
        return;
    }
    mPosition = position;
    mTransform.setOrigin(btVector3(position.x, position.y, position.z));
    if (mDynamic && mBody && mBody->getBody() && !mRebuildPending) {
        // A wreck keeps its tumble: only its place changes.
        btTransform t = mBody->getMatrixNow();
        t.setOrigin(btVector3(position.x, position.y, position.z));
        mBody->setMatrixNow(t);
        mBody->setMatrix(t);
        setNodeTransform(squashed(t));
        return;
    }
    setBodyTransform(mTransform);
    if (mRenderNode) setNodeTransform(mTransform);
}

void cActorVehicle::create(cGameWorld* world) {
    // A new world may sit where an old one was: ask again.
    mRunWorld.forget();
    cActorMesh::create(world);
    if (mBody) {
        mBody->wake();
        mBody->disableDeactivation();
        mBody->setKinematic();
        mBody->setCollisionFiltering(kVehicleGroup, kVehicleMask);
    }
    if (mNodeCameBack) {
        // The parked node came back, and with it what was read of it.
        swapModelRead(mParkedRead);
    }
    // Whatever the parked record holds now is no longer wanted, so its hold on a material is
    // dropped.
    mParkedRead.ownMaterial = cRenderResMaterial();
    // Both the handle and the serial must match before the old reading is trusted; a node that
    // holds another model is read from scratch.
    if (mNodeCameBack && mModelHandle != 0 && mRenderNode->getHandle() == mModelHandle &&
        mRenderNodeSerial == mModelSerial) {
        retakeModel();
    } else {
        readModel();
    }
}

void cActorVehicle::retakeModel() {
    // The material holds the value it was last given.
    if (mSunIntensity == mSunIntensitySet) return;
    mOwnMaterial.setUniform("sunIntensity", mSunIntensity, 0, 0, 0, true);
    mSunIntensitySet = mSunIntensity;
}

void cActorVehicle::readModel() {
    // The handle and serial are stored before the early return, so a car without a model is not
    // read again each frame by update().
    mModelHandle = mRenderNode ? mRenderNode->getHandle() : 0;
    mModelSerial = mRenderNodeSerial;
    mSubMeshes.clear();
    mMeshRoleCount = 0;
    mSoftShadowMesh = -1;
    if (mModelHandle == 0) return;
    cGameWorldVrenn* run = runWorld();
    // The size is measured once per model file in a run world and looked up after that; without a
    // run world each car measures its own.
    if (!run || !run->findModelSize(mRenderModelFile.str(), mSize)) {
        mSize = getLocalBoundingBoxSize();
        if (run) run->keepModelSize(mRenderModelFile.str(), mSize);
    }
    // A fresh material of the node's own, so each car owns its uniforms (a reused node brings its
    // material along, emptied).
    mOwnMaterial = mRenderNode->takeOwnMaterial();
    mRenderNode->setMaterial(mOwnMaterial);
    // Its uniform made now, with the car: the frames after only set its value.
    mOwnMaterial.setUniform("sunIntensity", mSunIntensity, 0, 0, 0, true);
    mSunIntensitySet = mSunIntensity;
    mRenderNode->getSubMeshIDs(mModelHandle, false, mSubMeshes);
    // The names are read on the first car of a model in a run world; the next cars take what they said.
    const size_t count = mSubMeshes.size();
    const uint8_t* known = run ? run->findMeshRoles(mRenderModelFile.str(), count) : nullptr;
    // Only as many roles are stored as the array holds; meshRole() works out those past the end
    // from the mesh name.
    mMeshRoleCount = std::min(count, sizeof mMeshRoles);
    for (size_t i = 0; i < mMeshRoleCount; ++i)
        mMeshRoles[i] = known ? known[i] : meshRoleOfName(mRenderNode->getMeshName(mSubMeshes[i]));
    if (!known && run) run->keepMeshRoles(mRenderModelFile.str(), mMeshRoles, count);
    for (size_t i = 0; i < count; ++i) {
        if (meshRole(i) & kSoftShadowRole) {
            mSoftShadowMesh = mSubMeshes[i];
            break;
        }
    }
}

cRenderResModel cActorVehicle::renderModel() { return keptRenderModel(); }

// Roles are bits that add up: "brake_left" gives the brake and left roles together. The soft
// shadow needs the exact name, while the other words may stand anywhere in it.
uint8_t cActorVehicle::meshRoleOfName(const char* name) {
    if (!name) return 0;
    uint8_t role = std::strcmp(name, "soft_shadow") == 0 ? kSoftShadowRole : 0;
    if (std::strstr(name, "index")) role |= kIndexRole;
    if (std::strstr(name, "left")) role |= kLeftRole;
    if (std::strstr(name, "right")) role |= kRightRole;
    if (std::strstr(name, "brake")) role |= kBrakeRole;
    return role;
}

uint8_t cActorVehicle::meshRole(size_t i) const {
    if (i < mMeshRoleCount) return mMeshRoles[i];
    return i < mSubMeshes.size() && mRenderNode ? meshRoleOfName(mRenderNode->getMeshName(mSubMeshes[i])) : 0;
}

void cActorVehicle::update(float dt) {
    // A new model (its file name changed after creation): read it again.
    if ((mRenderNode ? mRenderNode->getHandle() : 0) != mModelHandle || mRenderNodeSerial != mModelSerial) readModel();
    // Must come before the dynamic branch, so that the first dynamic frame already reads its pose
    // from the wreck body.
    if (mRebuildPending) recreateDynamicBone();
    if (mDynamic) {
        updateMatrix(dt);
        if (mBody && mBody->getBody()) {
            const btTransform t = mBody->getMatrix();
            setNodeTransform(squashed(t));
            mPosition = vec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z());
            mRoadDistance = -t.getOrigin().z();
        }
    } else {
        simulate(dt);
    }
    particleUpdate(dt);
    // Forward is -z, which is also why the road distance above is the negated z.
    if (mBody && !mDynamic) mBody->setLinearVelocity(btVector3(0, 0, -mSpeed));
    calcWobble(dt);
}

void cActorVehicle::particleUpdate(float) {}
void cActorVehicle::updateMatrix(float) {}
void cActorVehicle::Die(bool) {}

// Shifts both distances by the same amount, so the gap between them stays the same.
void cActorVehicle::offset(float d) {
    mRoadDistance += d;
    mSplinePos += d;
}

void cActorVehicle::simulate(float dt) {
    // Jump: a hop under gravity that lands at height 0.
    const float height = mJumpHeight + mJumpVelocity * dt;
    mJumpVelocity += -kJumpGravity * dt;
    if (height < 0.0f) {
        // Only a car that was above the road makes the landing sound. A standing car also dips
        // below 0 every other frame, as gravity gives it a small downward speed, and is reset
        // silently.
        if (mJumpHeight > 0.0f) playSound(eSound::Suspension);
        mJumpHeight = 0.0f;
        mJumpVelocity = 0.0f;
    } else {
        mJumpHeight = height;
    }
    updateInShadow(dt);
    updateShrink(dt);
}

void cActorVehicle::updateInShadow(float dt) {
    // At 2.5 per second a full change between light and shade takes 0.4 s.
    const float rate = 2.5f * dt;
    if (mInShadow) {
        mSunIntensity = std::max(0.0f, mSunIntensity - rate);
    } else {
        mSunIntensity = std::min(1.0f, mSunIntensity + rate);
    }
    // Out of the shade (or in it) for good, the value stays: the material has it.
    if (!mOwnMaterial.empty() && mSunIntensity != mSunIntensitySet) {
        mOwnMaterial.setUniform("sunIntensity", mSunIntensity, 0, 0, 0, true);
        mSunIntensitySet = mSunIntensity;
    }
}

void cActorVehicle::updateShrink(float dt) {
    // From 1 down to the floor of 0.2 this takes about 0.53 s.
    if (mShrunk) mShrinkScale = std::max(0.2f, mShrinkScale - 1.5f * dt);
}

void cActorVehicle::shrinkY() {
    // The flag keeps a second call from cutting the top speed again, to 0.49 of the original.
    if (mShrunk) return;
    mShrunk = true;
    setTopSpeed(getTopSpeed() * 0.7f);
}

// A damped spring with mass 5, stiffness 700 and damping 15. The impulse is used up in one call,
// and a positive one shortens the car: 100 with a step of 0.02 s gives a velocity of -0.4 and a
// wobble of -0.008.
void cActorVehicle::calcWobble(float dt) {
    const float impulse = mWobbleImpulse;
    mWobbleImpulse = 0.0f;
    // The step is capped because a long frame could make this explicit integration overshoot and
    // grow; the spring just runs slower then.
    const float h = std::min(dt, 0.02f);
    mWobbleVel -= impulse / 5.0f * h;
    mWobble += mWobbleVel * h;
    mWobbleVel -= (15.0f * mWobbleVel + 700.0f * mWobble) / 5.0f * h;
}

void cActorVehicle::addForce(const vec3& force, const vec3& point) {
    if (mBody) mBody->addForceAtPos(btVector3(force.x, force.y, force.z), btVector3(point.x, point.y, point.z));
}

void cActorVehicle::setPhysicsMode(bool dynamic) {
    if (dynamic == mDynamic) return;
    mDynamic = dynamic;
    if (dynamic) {
        // Only marked here; the body is replaced in update(), so until then mBody is still the old
        // one.
        if (mBody) mRebuildPending = true;
        return;
    }
    // Back on the road before the wreck was built: nothing to rebuild.
    mRebuildPending = false;
    if (mBody) {
        mBody->setKinematic();
        mBody->wake();
        mBody->disableDeactivation();
    }
}

void cActorVehicle::recreateDynamicBone() {
    mRebuildPending = false;
    btTransform transform = mTransform;
    // The pose has to be read before the old body is deleted.
    if (mBody) transform = mBody->getMatrix();
    delete mBody;
    // Cleared because makeWreckBody() may return null, and the other methods test mBody before
    // using it.
    mBody = nullptr;
    sWreckBody wreck;
    // The wreck keeps its speed.
    wreck.linearVelocity = btVector3(0, 0, -mSpeed);
    wreck.margin = true;
    wreck.walkableGroup = kWalkableGroup;
    wreck.group = kVehicleGroup;
    wreck.mask = kVehicleMask;
    mBody = makeWreckBody(mWorld, mPhysicsFile.str(), mScale, transform, this, wreck);
    if (mRenderNode && mSoftShadowMesh != -1) mRenderNode->setMeshFlags(mSoftShadowMesh, kHidden, true);
}

// Returns a new body that the caller must delete, or null when the file name is empty, the mesh
// cannot be loaded, there is no physics world or the body could not be made.
BulletRigidBody* cActorVehicle::makeWreckBody(cGameWorld* world, const std::string& physicsFile, float scale,
                                              const btTransform& transform, void* owner, const sWreckBody& wreck) {
    if (physicsFile.empty()) return nullptr;
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    cPhysicsMeshEntry* entry = meshes ? meshes->loadMesh(physicsFile.c_str(), scale) : nullptr;
    if (!entry) {
        cLogger::logInternal(eLogSeverity::AssetError, "File not found: %s", physicsFile.c_str());
        return nullptr;
    }
    PhysicsWorld* physics = world ? world->getPhysicsWorld() : nullptr;
    if (!physics) return nullptr;
    BulletRigidBody* body = physics->createRigidBody(entry->mShape, transform);
    if (body && !body->getBody()) {
        delete body;
        body = nullptr;
    }
    if (!body) return nullptr;
    body->setFriction(entry->mFriction);
    // A negative restitution means the body keeps the value it was created with.
    if (wreck.restitution >= 0.0f) body->setRestitution(wreck.restitution);
    if (wreck.margin) {
        if (btCollisionShape* shape = body->getBody()->getCollisionShape()) shape->setMargin(0.05f);
    }
    body->setUserData(owner);
    // Left behind the camera, the wreck rests (the run world keeps the physics world's rest line there).
    body->setRestsBeyondLine(true);
    body->setLinearVelocity(wreck.linearVelocity);
    // 20 rad/s about -x, roughly three turns a second, tips the top forward so the wreck tumbles
    // nose over.
    body->setAngularVelocity(btVector3(-20.0f, 0, 0));
    // A walkable mesh takes its own group even when the general group is negative; otherwise a
    // negative group leaves the filter untouched.
    if (entry->mWalkable) {
        body->setCollisionFiltering(wreck.walkableGroup, wreck.mask);
    } else if (wreck.group >= 0) {
        body->setCollisionFiltering(wreck.group, wreck.mask);
    }
    return body;
}

// Stretches along z and narrows the other two axes so that the volume stays the same: a wobble of
// -0.19 gives 0.81 along and about 1.11 on each side. The wobble must stay above -1 for the root
// to exist.
btTransform cActorVehicle::squashed(const btTransform& transform) const {
    if (mWobble == 0.0f) return transform;
    const float side = std::sqrt(1.0f / (1.0f + mWobble));
    const float along = 1.0f + mWobble;
    btMatrix3x3 basis = transform.getBasis();
    const btVector3 scale(side, side, along);
    // Scales the local axes, i.e. the basis columns.
    basis = basis.scaled(scale);
    return btTransform(basis, transform.getOrigin());
}

void cActorVehicle::setNodeTransform(const btTransform& transform, float sx, float sy, float sz) {
    if (!mRenderNode) return;
    btScalar m[16];
    transform.getOpenGLMatrix(m);
    float out[16];
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    const float scale[3] = {sx, sy, sz};
    for (int c = 0; c < 3; ++c) {
        // The matrix is column-major, so column c starts at 4 * c; the position in elements 12 to
        // 14 is not scaled.
        for (int r = 0; r < 3; ++r) out[4 * c + r] *= scale[c];
    }
    mRenderNode->setTransformMatrix(out);
}

void cActorVehicle::setBodyTransform(const btTransform& transform) {
    if (mBody) mBody->setMatrix(transform);
}

cGameWorldVrenn* cActorVehicle::runWorld() const { return mRunWorld.of(mWorld); }

void cActorVehicle::driveBody(const btTransform& transform) {
    if (mBody) mBody->moveKinematic(transform);
}

// Without a sound bank or a slot for the id, the call is silently skipped.
void cActorVehicle::playSound(int id, bool fadeIn) {
    cSoundData* bank = cSoundData::getSingleton();
    cSoundInstance* slot = bank ? bank->getSoundInstance(static_cast<eSound::Enum>(id)) : nullptr;
    if (slot) slot->play(false, fadeIn, 1.0f);
}
