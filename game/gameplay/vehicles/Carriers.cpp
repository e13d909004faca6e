/*
 * Runs the carry of the player car as a small state machine and adds what the truck and the
 * helicopter each need around it. carryCar starts a carry from the waiting state; updateCarry,
 * called once per frame after the driving update, then places the car relative to the carrier,
 * eases it in, eases it out and lets it go. One timer serves both the wait and the carry, and one
 * ease value serves both directions, with mDropping telling them apart. The subclasses supply the
 * times, the carry place and their set-up through virtual hooks, and the helicopter also draws its
 * model raised and turns its rotors.
 */
#include "game/gameplay/vehicles/Carriers.h"

#include "Core/ClassManager.h"
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "renderer/render_layer/RenderNode.h"

#include <cstring>

using namespace Orvo;

namespace {

const char* const kDieselTruck = "sounds/engine/DieselTruck/dieseltruck.snd";
const char* const kRotorSound = "sounds/heli.wav";
const char* const kHitSounds[4] = {"sounds/impact/hit0.wav", "sounds/impact/hit1.wav", "sounds/impact/hit2.wav",
                                   "sounds/impact/hit3.wav"};
const char* const kArrowMesh = "arrow";
const char* const kPartNames[4] = {"heli", "heli_prop001", "heli_prop_2", "rope_magnet"};

// The helicopter flies in its own collision group and meets only the first two
// (the player car and the traffic are in group 2).
const short kHelicopterGroup = 8;
const short kHelicopterMask = 3;
// Render-node flag: the node is drawn whatever its box says.
const int kUnbounded = 16;
const float kDegreesToRadians = 0.017453292f;

// Turns a vector from the carrier's own axes into world axes.
vec3 rotate(const btMatrix3x3& basis, const vec3& v) {
    const btVector3 r = basis * btVector3(v.x, v.y, v.z);
    return vec3(r.x(), r.y(), r.z());
}

// The sub-mesh keeps its translation and takes a rotation of `angle` radians about `axis`.
void turnMesh(cRenderNodeModel* node, int mesh, const btVector3& axis, float angle) {
    const float* rel = nullptr;
    node->getMeshTransformMatrices(mesh, &rel, nullptr);
    btTransform t;
    t.setIdentity();
    // The matrix is column-major, so elements 12 to 14 hold the translation. Without a matrix the
    // mesh is turned about a zero translation.
    if (rel) t.setOrigin(btVector3(rel[12], rel[13], rel[14]));
    t.setRotation(btQuaternion(axis, angle));
    float m[16];
    t.getOpenGLMatrix(m);
    node->setMeshTransformMatrix(mesh, m);
}

}  // namespace

// ---------------------------------------------------------------------------
// The carry
// ---------------------------------------------------------------------------

cActorCarrier::cActorCarrier() { mAcceleration = 5.0f; }

cActorCarrier::~cActorCarrier() = default;

void cActorCarrier::create(cGameWorld* world) {
    // The vehicle's creation only: a carrier has no vehicle data, no sound slots,
    // no animations and none of the player car's effect nodes.
    cActorVehicle::create(world);
    // Runs last because the set-ups look into the render node and the body, which have to exist by
    // then.
    setupCarrier();
}

void cActorCarrier::findArrow() {
    // Both results are reset first, so a model without an arrow leaves -1 and an empty material,
    // which hideArrow and updateSoftShadow test for.
    mArrowMesh = -1;
    mArrowMaterial = cRenderResMaterial();
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    for (int mesh : mRenderNode->getSubMeshIDs(mRenderNode->getHandle(), false)) {
        if (std::strcmp(mRenderNode->getMeshName(mesh), kArrowMesh) != 0) continue;
        mArrowMesh = mesh;
        mArrowMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
        break;
    }
}

void cActorCarrier::hideArrow() {
    if (mRenderNode && mArrowMesh != -1) mRenderNode->setMeshFlags(mArrowMesh, kHidden, true);
}

void cActorCarrier::carryCar(cActorPlayerCar* car) {
    // The state test makes repeated calls harmless: once a carry has begun or finished, another
    // contact changes nothing.
    if (mCarryState != eCarryState::Waiting || !car) return;
    mCarriedCar = car;
    mCarryTimer = 0.0f;
    mCarryState = eCarryState::Carrying;
    // Called once per accepted pick-up. The helicopter lowers its carry height by the car's height
    // here: with a car 1.5 high, 2.45 becomes 0.95.
    onPickUp(car);
    car->setCarried(true);
    // The car's engine stays silent for the whole carry; updateCarry resumes it at the release.
    car->pauseSounds();
    car->clearJumping();
    const vec3 from = car->getPosition();
    const vec3 at = getPosition();
    // At ease 0 carryOffsetAt returns this offset, so the lift begins from where the car was
    // relative to the carrier.
    mStartOffset = vec3(from.x - at.x, from.y - at.y, from.z - at.z);
    setTopSpeed(kCarrySpeed);
    car->setSpeedLinesOn(false);
    hideArrow();
}

float cActorCarrier::easeCurve(float u) {
    const float b = 2.0f * u;
    if (b < 1.0f) return b * b * 0.5f;
    const float rest = 2.0f - b;
    return 1.0f - rest * rest * 0.5f;
}

// Blends from the pick-up offset to the carry place, or back when dropping. The way down starts x
// at 0, which matches the carry place because both carriers have 0 there, so the car doesn't jump
// sideways. With a carry height of 0.4 and a start of 0, halfway down is 0.2.
vec3 cActorCarrier::carryOffsetAt(float ease, bool dropping) const {
    const float e = easeCurve(ease);
    const vec3& s = mStartOffset;
    const vec3& c = mCarryOffset;
    if (!dropping) return vec3(s.x + (c.x - s.x) * e, s.y + (c.y - s.y) * e, s.z + (c.z - s.z) * e);
    // Down again: y and z back to where the car was taken, x from the middle back to its side.
    return vec3(s.x * e, c.y - (c.y - s.y) * e, c.z - (c.z - s.z) * e);
}

void cActorCarrier::updateCarry(float dt) {
    // The wait and the carry share the timer, which carryCar sets back to 0, so time spent waiting
    // doesn't shorten the carry.
    if (mCarryState == eCarryState::Waiting) {
        mCarryTimer += dt;
        if (mCarryTimer > kGiveUpTime) {
            mCarryTimer = 0.0f;
            mCarryState = eCarryState::Finished;
            hideArrow();
        }
        return;
    }
    cActorPlayerCar* car = mCarriedCar.get();
    if (mCarryState != eCarryState::Carrying || !car) return;

    const vec3 offset = carryOffsetAt(mEase, mDropping);
    const btMatrix3x3& basis = mTransform.getBasis();
    // Turning the offset by the carrier's basis keeps the car in the same place on it through
    // bends; the car also takes over the carrier's rotation whole.
    const vec3 turned = rotate(basis, offset);
    const btVector3 origin = mTransform.getOrigin() + btVector3(turned.x, turned.y, turned.z);
    car->setMatrix(btTransform(basis, origin));
    car->updateCarried(dt);

    mCarryTimer += dt;
    // The flag lets this run once per carry. The trailer starts its drop at 9 s with an ease of 1
    // per second, the helicopter at 9.5 s with 2 per second, so both need about the time left
    // until the release at 10 s.
    if (mCarryTimer > dropTime() && !mDropping) {
        mDropping = true;
        // The curve starts over for the way down; without this the car would be at its start
        // offset at once.
        mEase = 0.0f;
        cGameWorldVrenn* run = runWorld();
        if (cActorPlayerCar* player = run ? run->getPlayerCar() : nullptr) {
            // Counted from the start of the drop: 9 + 3 s for the trailer and 9.5 + 2.5 s for the
            // helicopter both end 12 s after the pick-up, 2 s after the release.
            player->setInvulnerableFor(dropInvulnerability());
        }
    }
    if (mCarryTimer > kReleaseTime) {
        mCarryState = eCarryState::Finished;
        mCarryTimer = 0.0f;
        // The carrier goes on at the speed the car has at this moment.
        mSpeed = car->getSpeed();
        car->setCarried(false);
        car->resumeSounds();
        // Cleared only after the last use of the car; the local pointer came from this reference.
        mCarriedCar = nullptr;
        onCarryEnded();
    }
    if (mEase < 1.0f) {
        // Advances after the car was placed, so a change of ease shows in the next frame.
        mEase += easeRate() * dt;
        if (mEase > 1.0f) {
            mEase = 1.0f;
            mEasedIn = 1;
        }
    }
}

void cActorCarrier::update(float dt) {
    cActorPlayerCar::update(dt);
    // Has to follow the driving update, so that the car is placed from this frame's transform and
    // doesn't trail behind.
    updateCarry(dt);
}

void cActorCarrier::updateSoftShadow(float dt) {
    cActorPlayerCar::updateSoftShadow(dt);
    if (!mArrowMaterial.empty()) mArrowMaterial.setUniform("time", mSpeedLineTime, 0, 0, 0, true);
    if (mDynamic || mArrowMesh == -1 || !mRenderNode || mRenderNode->getHandle() == 0) return;
    // Flat on the road whatever the carrier's roll and pitch, turning with its yaw.
    btMatrix3x3 yaw;
    yaw.setRotation(btQuaternion(btVector3(0, 1, 0), mYaw));
    // The node's own rotation is applied on top of the mesh matrix. Multiplying by its inverse
    // cancels it, and only the yaw remains.
    const btTransform flat(mTransform.getBasis().inverse() * yaw, btVector3(0, 0, 0));
    float m[16];
    flat.getOpenGLMatrix(m);
    mRenderNode->setMeshTransformMatrix(mArrowMesh, m);
}

// ---------------------------------------------------------------------------
// Trailer truck
// ---------------------------------------------------------------------------

cClassInfo* cActorTrailerTruck::mClassInfo = nullptr;

cActorTrailerTruck::cActorTrailerTruck() { mCarryOffset = vec3(0.0f, 0.4f, 0.5f); }

cObject* cActorTrailerTruck::newInstance() { return new cActorTrailerTruck(); }

void cActorTrailerTruck::registerClass() {
    // A class that is already registered is reused, so calling this again adds no second entry.
    // The parent is given as cActorPlayerCar; cActorCarrier is abstract and can't be instantiated.
    if (cClassInfo* existing = cClassManager::getClassInfo("cActorTrailerTruck")) {
        mClassInfo = existing;
        return;
    }
    mClassInfo = cClassManager::addClass("cActorTrailerTruck", "cActorPlayerCar", &cActorTrailerTruck::newInstance);
}

// Creates the engine sound directly, because the carrier's create skips the player car's steps and
// there is no vehicle data to choose it from.
void cActorTrailerTruck::setupCarrier() {
    mMaxRpm = 5000.0f;
    mUseEngineSoundSim = true;
    mEngineSoundSim.create(kDieselTruck);
    findArrow();
}

void cActorTrailerTruck::playHitSound3D() {
    // The draw comes before the world test, so the random sequence advances even when no sound can
    // be played.
    const char* file = kHitSounds[RunRandom::drawMod(4)];
    if (cGameWorldVrenn* run = runWorld()) run->playSoundFile3D(file, getPosition());
}

// ---------------------------------------------------------------------------
// Helicopter
// ---------------------------------------------------------------------------

cClassInfo* cActorHelicopter::mClassInfo = nullptr;

cActorHelicopter::cActorHelicopter() {
    mCarryOffset = vec3(0.0f, 2.45f, -0.5f);
    // Makes createEngineSound return at once; the rotor loop is the helicopter's sound.
    mHasEngineSound = false;
}

cActorHelicopter::~cActorHelicopter() { stopRotorSound(); }

cObject* cActorHelicopter::newInstance() { return new cActorHelicopter(); }

void cActorHelicopter::registerClass() {
    if (cClassInfo* existing = cClassManager::getClassInfo("cActorHelicopter")) {
        mClassInfo = existing;
        return;
    }
    mClassInfo = cClassManager::addClass("cActorHelicopter", "cActorPlayerCar", &cActorHelicopter::newInstance);
}

const char* cActorHelicopter::getHelicopterPartName(int part) {
    return part >= 0 && part < 4 ? kPartNames[part] : "";
}

void cActorHelicopter::setupCarrier() {
    // A repeated set-up would otherwise lose the old loop and leave it playing beside the new one.
    stopRotorSound();
    cSoundSource* rotor = nullptr;
    if (cGameWorldVrenn* run = runWorld()) {
        rotor = run->playLoopedSound2D(kRotorSound);
    } else if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        rotor = audio->playSound2D(kRotorSound, eSoundFlags::Loop);
    }
    mRotorSound = rotor;
    findArrow();
    if (mRenderNode && mRenderNode->getHandle() != 0) {
        mRenderNode->setNodeFlags(kUnbounded, true);
        mRenderNode->setGeometry(mRenderNode->getGeometry());
    }
    if (mBody) mBody->setCollisionFiltering(kHelicopterGroup, kHelicopterMask);
}

// The source is held weakly, so it may already be gone and is then not touched. Set-up, destroy
// and the destructor all call this, and a second call finds nothing to stop.
void cActorHelicopter::stopRotorSound() {
    if (cSoundSource* rotor = mRotorSound.get()) rotor->stop();
    mRotorSound = nullptr;
}

void cActorHelicopter::destroy() {
    stopRotorSound();
    cActorCarrier::destroy();
}

void cActorHelicopter::update(float dt) {
    // Calls the player car's update directly: cActorCarrier::update would run the carry as well,
    // and its timer and ease would advance twice per frame.
    cActorPlayerCar::update(dt);
    mRoll = 0.0f;
    updateCarry(dt);
    if (mRenderNode && mRenderNode->getHandle() != 0) {
        btTransform raised = mTransform;
        // Only the drawn node is raised; mTransform stays on the actor's place. Carry offsets
        // therefore count from there, and the initial 2.45 lies 0.3 below the drawn model's
        // origin.
        raised.setOrigin(mTransform.getOrigin() + btVector3(0.0f, kFlyHeight, 0.0f));
        setNodeTransform(raised);
    }
    updateRotors(dt);
}

void cActorHelicopter::updateRotors(float dt) {
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    for (int mesh : mRenderNode->getSubMeshIDs(mRenderNode->getHandle(), false)) {
        const char* name = mRenderNode->getMeshName(mesh);
        btVector3 axis;
        // The names are matched as substrings, so a mesh whose name merely contains the part name
        // turns too. Other meshes are skipped.
        if (std::strstr(name, kPartNames[eHelicopterPart::MainRotor])) {
            axis = btVector3(0, 1, 0);
        } else if (std::strstr(name, kPartNames[eHelicopterPart::TailRotor])) {
            axis = btVector3(1, 0, 0);
        } else {
            continue;
        }
        // With two rotor meshes and a dt of 0.016 s the angle grows by 16 degrees at each mesh, so
        // each rotor moves on 32 degrees per frame.
        mRotorAngle += kRotorSpeed * dt;
        // Starts again from 0 and drops the excess: 352 + 16 gives 0, not 8.
        if (mRotorAngle >= 360.0f) mRotorAngle = 0.0f;
        turnMesh(mRenderNode, mesh, axis, mRotorAngle * kDegreesToRadians);
    }
}
