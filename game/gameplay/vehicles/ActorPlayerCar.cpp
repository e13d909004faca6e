/*
 * Turns throttle, brake and steering into the speed, yaw and road position of the player's car,
 * and keeps its abilities, gears, materials and its dying and reviving. update() runs the timers
 * and may let the autopilot write the same control fields that simulate() reads. simulate() saves
 * the previous speed and lateral speed before it changes them, and calcSprings() and
 * checkGearChange() work from the differences. mTransform is the pose shared by movement, render
 * node and physics body; the road runs towards negative z, so the road distance is -z. While
 * mCarried is set, simulate() does nothing and update() stops early.
 */
#include "game/gameplay/vehicles/ActorPlayerCar.h"

#include "Core/ClassManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace Orvo;

namespace {

// Fills a sound-bank slot with its variants (once) and loads them.
void fillSlot(eSound::Enum id, const char* a, const char* b = nullptr, const char* c = nullptr) {
    cSoundData* bank = cSoundData::getSingleton();
    if (!bank) return;
    cSoundInstance* slot = bank->createSoundInstanceWithSoundsByAlias(id, a, b, c, nullptr);
    if (slot) slot->cache();
}

}  // namespace

// Entry i is the threshold for gear i + 1, compared with the speed times 3.6. The entries must
// stay in rising order, since checkGearChange() takes the first one crossed.
const float cActorPlayerCar::kGearChangeVelocities[cActorPlayerCar::kMaxGears] = {0.0f, 45.0f, 60.0f, 70.0f, 85.0f};
const float cActorPlayerCar::kGearRatios[7] = {1.0f, 1.0f, 0.8f, 0.7f, 0.65f, 0.62f, 0.6f};

cClassInfo* cActorPlayerCar::mClassInfo = nullptr;

// With these defaults the top speed times 3.6 is 70.056, which puts the fourth gear's threshold of
// 70 just within reach.
cActorPlayerCar::cActorPlayerCar() {
    mAcceleration = 3.0f;
    mMaxYawRate = 0.9f;
    mMaxYaw = 0.5f;
    mMaxYaw2 = 0.5f;
    mSteerAccel = 18.0f;
    mTopSpeed = 19.46f;
    mBaseTopSpeed = 19.46f;
}

// Repeats the clean-up of destroy() for a car deleted without it. After destroy() the smoke
// pointer is already null, so it is not deleted twice.
cActorPlayerCar::~cActorPlayerCar() {
    delete mEngineSmoke;
    mEngineSmoke = nullptr;
    destroyCarEffects();
    destroySpecials();
}

cObject* cActorPlayerCar::newInstance() { return new cActorPlayerCar(); }

void cActorPlayerCar::registerClass() {
    // A second call takes over the class info already registered instead of adding the class
    // again.
    if (cClassInfo* existing = cClassManager::getClassInfo("cActorPlayerCar")) {
        mClassInfo = existing;
        return;
    }
    mClassInfo = cClassManager::addClass("cActorPlayerCar", "cActorVehicle", &cActorPlayerCar::newInstance);
}

// Lanes count from 1 at the lowest x to 4 at the highest, and a border belongs to the higher lane.
// The start positions of resetCar(), x = -1 and x = 1, give lanes 2 and 3.
int cActorPlayerCar::laneForX(float x) {
    if (x >= 1.64f) return 4;
    if (x >= 0.04f) return 3;
    if (x >= -1.575f) return 2;
    return 1;
}

void cActorPlayerCar::create(cGameWorld* world) {
    cActorVehicle::create(world);
    fillSlot(eSound::PassByFast, "passbyfast1", "passbyfast2");
    fillSlot(eSound::Explode, "explode1", "explode2", "explode3");
    fillSlot(eSound::Roar, "roar");
    fillSlot(eSound::MedievalHonk, "medievalhonk1", "medievalhonk2", "medievalhonk3");
    fillSlot(eSound::Honk, "honk");
    createEngineSound();
    createCarEffects();
    createSpecials();
}

void cActorPlayerCar::readModel() {
    cActorVehicle::readModel();
    // Cleared before the early return below, so a car without a model keeps no materials or
    // special mesh index of an earlier one.
    mBodyMaterial = cRenderResMaterial();
    mWreckBodyMaterial = cRenderResMaterial();
    mTopMaterial = cRenderResMaterial();
    mWreckTopMaterial = cRenderResMaterial();
    mSpecialMesh = -1;
    mHasSpecialMesh = false;
    if (mModelHandle == 0) return;
    const std::vector<int>& meshes = mSubMeshes;
    if (meshes.size() >= 2) {
        const std::string first = mRenderNode->getMeshName(meshes[0]);
        mBodyMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(meshes[0]));
        // The wreck look falls back to the normal body material. It is replaced only when a
        // sub-mesh carries the first one's name plus an underscore, as "body_" would for "body".
        mWreckBodyMaterial = mBodyMaterial;
        const std::string wreckName = first + "_";
        for (int mesh : meshes) {
            const char* name = mRenderNode->getMeshName(mesh);
            if (wreckName == name) {
                mWreckBodyMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
                break;
            }
        }
        if (mVehicleID == 40) {
            for (int mesh : meshes) {
                const char* name = mRenderNode->getMeshName(mesh);
                if (std::strcmp(name, "ufo_top") == 0) mTopMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
                if (std::strcmp(name, "ufo_top_") == 0) {
                    mWreckTopMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
                }
            }
        }
    }
    // The search has no break, so the last sub-mesh with "special" in its name wins. Index 0 is
    // left out because it is the body.
    for (size_t i = 1; i < meshes.size(); ++i) {
        if (std::strstr(mRenderNode->getMeshName(meshes[i]), "special")) {
            mSpecialMesh = meshes[i];
            mHasSpecialMesh = true;
        }
    }
    setSpecialMeshVisible(false);
}

void cActorPlayerCar::destroy() {
    // The emitter lives in the world's render world: it goes when the car leaves the world.
    delete mEngineSmoke;
    mEngineSmoke = nullptr;
    destroyCarEffects();
    destroySpecials();
    cActorVehicle::destroy();
}

void cActorPlayerCar::handleTriggerHit(cActor*) {}

// Appends without looking for an ability of the same type, so a repeated call adds a second entry.
// The ability starts with its full cooldown still to run. The smoke emitter is made once at most,
// and only when the car is already in a world.
void cActorPlayerCar::setAbility(int32_t type, float cooldown, float duration, bool passive) {
    sPlayerAbility a;
    a.type = type;
    a.cooldown = cooldown;
    a.cooldownLeft = cooldown;
    a.duration = duration;
    a.timeLeft = 0.0f;
    a.passive = passive;
    mAbilities.push_back(a);
    if (type == ePlayerAbilityType::EngineSmoke && !mEngineSmoke && mWorld) {
        mEngineSmoke = new cRenderNodePyro(mWorld->getRenderWorld(), cRenderResPyro("particles/enginesmoke.pyro", 0),
                                           "New Emitter", cRenderResMaterial("particle.material", 0));
        mEngineSmoke->setEmitting(true);
    }
}

void cActorPlayerCar::updateAbilityTimers(float dt) {
    for (sPlayerAbility& a : mAbilities) {
        // A timer may dip below zero for one update, as 0.01 less a dt of 0.016 gives -0.006, and
        // is set to 0 on the next. Readers therefore test for "> 0".
        if (a.cooldownLeft <= 0.0f) {
            a.cooldownLeft = 0.0f;
        } else {
            a.cooldownLeft -= dt;
        }
        if (a.timeLeft > 0.0f) a.timeLeft -= dt;
    }
    usePassiveSpecial();
}

// Runs on every updateAbilityTimers() call, with no regard to the cooldown of the passive
// abilities. Outside a run world nothing happens.
void cActorPlayerCar::usePassiveSpecial() {
    cGameWorldVrenn* run = runWorld();
    for (const sPlayerAbility& a : mAbilities) {
        if (!a.passive) continue;
        if (a.type == ePlayerAbilityType::Horn && run) run->Horn(-1, -1.0f, true);
        if (a.type == ePlayerAbilityType::CoinMagnet && run) run->CoinMagnet();
    }
}

// Starts all the non-passive abilities together and does not test their cooldown;
// isSpecialOnCooldown() answers that for the caller.
void cActorPlayerCar::useSpecial() {
    for (sPlayerAbility& a : mAbilities) {
        if (a.passive) continue;
        a.cooldownLeft = a.cooldown;
        a.timeLeft = a.duration;
    }
}

bool cActorPlayerCar::isSpecialOnCooldown() const {
    for (const sPlayerAbility& a : mAbilities) {
        if (!a.passive && a.cooldownLeft > 0.0f) return true;
    }
    return false;
}

// timeLeft is filled only by useSpecial(), so a nitro entry marked passive never counts here.
bool cActorPlayerCar::hasNitro() const {
    for (const sPlayerAbility& a : mAbilities) {
        if (a.type == ePlayerAbilityType::Nitro && a.timeLeft > 0.0f) return true;
    }
    return false;
}

void cActorPlayerCar::update(float dt) {
    if (mInvulnerable) {
        invulnerableBlink(dt);
        mInvulnerableTime -= dt;
        if (mInvulnerableTime < 0.0f) {
            mInvulnerable = false;
            setMainPartVisibility(true);
        }
    }
    // Die() only raises this flag and the particles are added at the next update. A revive or
    // reset before then cancels them.
    if (mDeathParticlesPending) {
        mDeathParticlesPending = false;
        addDeathParticles();
    }
    updateSpeedLine(dt);
    mSpecialTime += dt;
    if (mHasSpecialMesh && !mOwnMaterial.empty()) mOwnMaterial.setUniform("time", mSpecialTime, 0, 0, 0, true);
    if (mSpecialEffectTime > 0.0f) {
        mSpecialEffectTime -= dt;
        if (mSpecialEffectTime <= 0.0f) setSpecialMeshVisible(false);
    }
    if (mMeshParticles) mMeshParticles->update(dt);
    // A carried car gets its base update and shadow, but no autopilot, ability timers, gear
    // changes or engine sound update.
    if (mCarried) {
        cActorVehicle::update(dt);
        updateSoftShadow(dt);
        return;
    }
    cUserData* user = cUserData::getSingleton();
    mAnimation.update(dt);
    // The autopilot writes steering, throttle and brake before the base update, replacing what was
    // set in them earlier.
    if (user && user->mAutoDrive) autoDrive();
    cActorVehicle::update(dt);
    updateAbilityTimers(dt);
    checkGearChange(dt);
    updateCarEffects(dt);
    updateEngineSound(dt);
    if (!mCarried && !mDynamic) updateCarSpecialEffect(dt);
    releaseFarShots();
}

void cActorPlayerCar::autoDrive() {
    // Without a run world the lanes keep 1000, which decideAutoDrive() takes as a free road:
    // throttle on and no steering.
    float free[4] = {1000.0f, 1000.0f, 1000.0f, 1000.0f};
    if (cGameWorldVrenn* run = runWorld()) run->getLaneDistances(free);
    decideAutoDrive(laneForX(mPosition.x), free, mSteering, mThrottle, mBrake);
}

void cActorPlayerCar::decideAutoDrive(int lane, const float free[4], float& steering, bool& throttle, bool& brake) {
    if (lane < 1) lane = 1;
    if (lane > 4) lane = 4;
    // The car's lane is 1-based; the distances are per traffic lane 0-3.
    const int own = lane - 1;
    const float ahead = free[own];
    // Beside the outer lanes there is no road: nothing is free there.
    const float lower = lane > 1 ? free[own - 1] : 0.0f;
    const float higher = lane < 4 ? free[own + 1] : 0.0f;
    steering = 0.0f;
    // With more than 20 free ahead the car stays in its lane. The brake flag is not cleared here,
    // but simulate() looks at it only when the throttle is off.
    if (ahead > 20.0f) {
        throttle = true;
        return;
    }
    bool side = false;
    if (lower > 15.0f) {
        steering = -0.25f;
        side = true;
    }
    // The higher lane wins only when it is freer than the lower one. In lane 3 with free = {5, 18,
    // 10, 30}, ahead is 10, the lower lane's 18 first sets -0.25, then the higher lane's 30
    // changes it to 0.25.
    if (higher > 15.0f && higher > lower) {
        steering = 0.25f;
        side = true;
    }
    if (side) {
        throttle = true;
    } else if (ahead < 5.0f) {
        throttle = false;
        brake = true;
    }
}

void cActorPlayerCar::simulate(float dt) {
    if (mCarried) return;
    cActorVehicle::simulate(dt);
    if (!mMoving) return;

    const bool gearChanging = mGearChangeTimer > 0.0f;
    // Locked controls freeze the speed and mPrevSpeed, while the steering and movement below go
    // on.
    if (!mControlsLocked) {
        mPrevSpeed = mSpeed;
        if (mThrottle) {
            // Full acceleration up to half the top speed, then falling evenly to none at the top
            // speed: at three quarters of it the factor is 2 x 0.25 = 0.5. A top speed of 0 gives
            // 0 instead of a division by zero.
            const float f = mTopSpeed > 0.0f ? std::min(1.0f, 2.0f * (1.0f - mSpeed / mTopSpeed)) : 0.0f;
            const bool nitro = hasNitro();
            const float cap = nitro ? 2.0f * mTopSpeed : mTopSpeed;
            if (!gearChanging) mSpeed += (nitro ? 2.0f : 1.0f) * mAcceleration * dt * f;
            mSpeed = std::min(mSpeed, cap);
        } else if (mBrake) {
            // Braking does not stop the car. A step may undershoot the minimum speed, and the next
            // one sets it back to it.
            if (mSpeed > kMinimumSpeed) {
                mSpeed -= mBrakeDecel * dt;
            } else {
                mSpeed = kMinimumSpeed;
            }
        }
    }

    // Steering: the yaw limits shrink with speed.
    const float k = 1.0f - std::min(1.0f, mSpeed / kNoYawSpeed);
    // The turn rate keeps at least a quarter of its limit, but the angle limit goes down to 0 at
    // kNoYawSpeed. At 0.9 of that speed, with the default limits, k is 0.1, the rate limit 0.225
    // and the angle limit 0.05.
    const float rateLimit = std::max(mMaxYawRate * k, mMaxYawRate * 0.25f);
    const float angleLimit = mMaxYaw * k;
    const cGameWorldVrenn* run = runWorld();
    const bool controller = run && run->mControllerConnected;
    const float u = mSteering;
    // A connected controller uses this gradual steering whatever control method is set. Positive
    // steering lowers the yaw, which moves the car towards higher x.
    if (mControlMethod == 0 || controller) {
        if (u < 0.0f) {
            mYawRate = std::min(mYawRate - u * mSteerAccel * dt, rateLimit);
            // The yaw changes twice as fast while it still points to the other side, so a reversed
            // input takes hold sooner.
            mYaw += mYawRate * dt * (mYaw < 0.0f ? 2.0f : 1.0f);
            mYaw = std::min(mYaw, angleLimit);
        } else if (u > 0.0f) {
            mYawRate = std::max(mYawRate - u * mSteerAccel * dt, -rateLimit);
            mYaw += mYawRate * dt * (mYaw > 0.0f ? 2.0f : 1.0f);
            mYaw = std::max(mYaw, -angleLimit);
        }
        // Without input the yaw returns to straight at the full rate, and the min and max stop it
        // at exactly 0 so that it cannot swing past.
        if (std::fabs(u) < 0.00001f) {
            mYawRate = 0.0f;
            const float back = mMaxYawRate * dt;
            if (mYaw > 0.0f) {
                mYaw = std::max(0.0f, mYaw - back);
            } else if (mYaw < 0.0f) {
                mYaw = std::min(0.0f, mYaw + back);
            }
        }
    } else if (mControlMethod == 1) {
        // This method sets the angle directly from the input, past the rate and angle limits
        // above.
        mYaw = -u;
    }

    // Coasting holds the car at the minimum speed.
    if (!mControlsLocked && !mThrottle && !mBrake) {
        if (mSpeed >= 0.0f) {
            if (!gearChanging) mSpeed -= mCoastDecel * dt;
            if (mSpeed < kMinimumSpeed) {
                mSpeed = kMinimumSpeed;
                // The previous speed is set too, so calcSprings() and checkGearChange() see no
                // jump when the speed is held at the minimum.
                mPrevSpeed = kMinimumSpeed;
            }
        } else {
            mSpeed += mCoastDecel * dt;
            if (mSpeed > 0.0f) {
                mSpeed = 0.0f;
                mPrevSpeed = 0.0f;
            }
        }
    }

    // Move along the heading.
    btVector3 heading = mTransform.getBasis().getColumn(2);
    // The heading is still that of the pose before this step, as the new yaw enters the basis only
    // further down. Normalising keeps any scale in the basis from changing the distance covered.
    if (heading.length2() > 0.0f) heading.normalize();
    btVector3 origin = mTransform.getOrigin();
    const float oldX = origin.x();
    const float x = oldX + heading.x() * (-mSpeed) * dt;
    const float z = origin.z() + heading.z() * (-mSpeed) * dt;
    mPrevLateralSpeed = mLateralSpeed;
    // Over no time the lateral speed is unknown: it stays what it was.
    if (dt > 0.0f) mLateralSpeed = (x - oldX) / dt;
    mRoadDistance = -z;
    const float y = mHoverMode == 1 ? 1.5f : mJumpHeight + mHoverOffset;

    btMatrix3x3 yaw, roll, pitch;
    yaw.setRotation(btQuaternion(btVector3(0, 1, 0), mYaw));
    roll.setRotation(btQuaternion(btVector3(0, 0, 1), -mRoll));
    pitch.setRotation(btQuaternion(btVector3(1, 0, 0), -mPitch));
    mTransform.setBasis(yaw * roll * pitch);
    mTransform = squashed(mTransform);

    float clampedX = x;
    // At the road's edge the car is held and straightened. The basis above was already built with
    // the old yaw, so the straight pose shows from the next step.
    if (clampedX > kRoadEdge || clampedX < -kRoadEdge) {
        clampedX = clampedX > kRoadEdge ? kRoadEdge : -kRoadEdge;
        mSteering = 0.0f;
        mYaw = 0.0f;
    }
    mTransform.setOrigin(btVector3(clampedX, y, z));
    mPosition = vec3(clampedX, y, z);
    // The wheels first: reading a sub-mesh's matrix while the model is marked
    // moved would bring the whole scene's transforms up to date in mid-frame.
    rotateWheel(dt);
    setNodeTransform(mTransform);
    driveBody(mTransform);
}

void cActorPlayerCar::physicsUpdate(float dt) { calcSprings(dt); }

void cActorPlayerCar::calcSprings(float dt) {
    // The cap keeps a long frame from making this step-by-step spring overshoot and swing up.
    const float h = std::min(dt, 0.02f);
    const float lateral = h > 0.0f ? (mLateralSpeed - mPrevLateralSpeed) / h : 0.0f;
    // The division by h above and the product here cancel, so the speed change itself is the push.
    // A lateral change of 0.5 at h = 0.02 gives a roll velocity of -0.5 and a roll of -0.01; the
    // spring and damping then bring the velocity back to -0.346.
    mRollVel -= lateral * h;
    mRoll += mRollVel * h;
    mRollVel -= (65.0f * mRollVel + 600.0f * mRoll) / 5.0f * h;
    const float forward = h > 0.0f ? (mSpeed - mPrevSpeed) / h : 0.0f;
    mPitchVel -= forward * h;
    mPitch += mPitchVel * h;
    mPitchVel -= (70.0f * mPitchVel + 700.0f * mPitch) / 5.0f * h;
}

void cActorPlayerCar::checkGearChange(float dt) {
    if (mGearChangeTimer > 0.0f) mGearChangeTimer = std::max(0.0f, mGearChangeTimer - dt);
    const float v = mSpeed * 3.6f;
    const float p = mPrevSpeed * 3.6f;
    int gear = v < 45.0f ? 1 : mGear;
    for (int i = 0; i < kMaxGears; ++i) {
        const float t = kGearChangeVelocities[i];
        // A gear is chosen when the speed passes a threshold between the previous and the current
        // value: from 44 to 46 it passes 45, entry 1, which gives gear 2.
        if ((p < t && v >= t) || (p > t && v <= t)) {
            gear = i + 1;
            break;
        }
    }
    if (gear != mGear) {
        mGear = gear;
        // While this timer runs, simulate() neither accelerates nor coasts, so a gear change is
        // felt as a short pause.
        mGearChangeTimer = kGearChangeTime;
    }
}

void cActorPlayerCar::updateMatrix(float) {
    if (mBody) mTransform = squashed(mBody->getMatrix());
}

// simulate() leaves mTransform alone while the car is carried, so here the pose is the source, and
// position, road distance, node and body follow it.
void cActorPlayerCar::updateCarried(float) {
    const btVector3& o = mTransform.getOrigin();
    mPosition = vec3(o.x(), o.y(), o.z());
    mRoadDistance = -o.z();
    if (mRenderNode) {
        setNodeTransform(mTransform);
        setBodyTransform(mTransform);
    }
}

// This is the positive z axis of the pose. simulate() moves the car by minus its speed along it,
// so a car driving forward goes the opposite way.
vec3 cActorPlayerCar::getFwdVec() const {
    const btVector3 c = mTransform.getBasis().getColumn(2);
    return vec3(c.x(), c.y(), c.z());
}

void cActorPlayerCar::applyBodyMaterials(bool wreck) {
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    const std::vector<int>& meshes = mSubMeshes;
    if (meshes.empty()) return;
    const cRenderResMaterial& body = wreck ? mWreckBodyMaterial : mBodyMaterial;
    if (!body.empty()) mRenderNode->setMeshMaterial(meshes[0], body);
    // Vehicle 40 has its body material on sub-meshes 0 and 7 and its top on 4, hence the need for
    // at least eight. An empty material leaves the sub-mesh as it is.
    if (mVehicleID == 40 && meshes.size() >= 8) {
        if (!body.empty()) mRenderNode->setMeshMaterial(meshes[7], body);
        const cRenderResMaterial& top = wreck ? mWreckTopMaterial : mTopMaterial;
        if (!top.empty()) mRenderNode->setMeshMaterial(meshes[4], top);
    }
}

void cActorPlayerCar::setSpecialMeshVisible(bool visible) {
    if (mRenderNode && mHasSpecialMesh) mRenderNode->setMeshFlags(mSpecialMesh, visible ? kShown : kHidden, true);
}

void cActorPlayerCar::Die() {
    // Further hits on a wreck end here, so one death adds one to the crash count.
    if (mDead) return;
    mDead = true;
    pauseSounds();
    setSpecialMeshVisible(false);
    mSirenOn = false;
    mDeathParticlesPending = true;
    setOnDeathMeshesVisible(false);
    stopZoneParticle();
    mAnimation.StopAnimation("drive");
    applyBodyMaterials(true);
    clearJumping();
    if (cUserData* user = cUserData::getSingleton()) user->mCrashCount += 1;
}

// Unlike resetCar(), this sets no speed, position or ability timers: the car goes on from where it
// crashed, invulnerable until update() has run the time down.
void cActorPlayerCar::resurrectCar() {
    mDead = false;
    // The wreck's tumble is not the road's heading.
    mTransform.setBasis(btMatrix3x3::getIdentity());
    applyBodyMaterials(false);
    if (mRenderNode && mSoftShadowMesh != -1) mRenderNode->setMeshFlags(mSoftShadowMesh, kShown, true);
    mInvulnerable = true;
    mInvulnerableTime = kReviveInvulnerability;
    mDeathParticlesPending = false;
    resetCarEffects(false);
    mAnimation.PlayAnimation("drive", false);
}

void cActorPlayerCar::resetCar() {
    mSpeed = 0.0f;
    mPrevSpeed = 0.0f;
    mInShadow = false;
    mLateralSpeed = 0.0f;
    mPrevLateralSpeed = 0.0f;
    mYaw = 0.0f;
    mRoll = 0.0f;
    mRollVel = 0.0f;
    mPitch = 0.0f;
    mPitchVel = 0.0f;
    mWobble = 0.0f;
    mWobbleVel = 0.0f;
    mWobbleImpulse = 0.0f;
    mUnusedWords[0] = mUnusedWords[1] = mUnusedWords[2] = 0;
    mSunIntensity = 1.0f;
    mTransform = btTransform::getIdentity();
    mCarried = false;

    cUserData* user = cUserData::getSingleton();
    float x = 1.0f;
    if (!(user && user->mTwoWay)) {
        // Dividing by 2 to the 31st and comparing with 0.5 picks one of the two inner lanes. In
        // two-way mode x stays 1 and no number is drawn, so the run's random sequence does not
        // advance here.
        x = static_cast<double>(RunRandom::draw()) / 2147483648.0 > 0.5 ? 1.0f : -1.0f;
    }
    setPosition(vec3(x, 0.0f, -5.0f));
    // Keeps the rule that the road distance is -z for the start position at z = -5.
    mRoadDistance = 5.0f;

    clearJumping();
    mDeathParticlesPending = false;
    mDead = false;
    mYawRate = 0.0f;
    for (sPlayerAbility& a : mAbilities) {
        a.cooldownLeft = a.cooldown;
        a.timeLeft = 0.0f;
    }
    mControlsLocked = false;
    mHoverMode = 0;
    if (mRenderNode && mRenderNode->getHandle() != 0) {
        // Shows all the sub-meshes, the special one included, so setSpecialMeshVisible(false) has
        // to come after this.
        for (int mesh : mSubMeshes) mRenderNode->setMeshFlags(mesh, kShown, true);
    }
    resumeSounds();
    resetCarEffects(true);
    if (mMeshParticles) mMeshParticles->cleanUp();
    mAnimation.PlayAnimation("drive", false);
    applyBodyMaterials(false);
    setSpecialMeshVisible(false);
    mSirenOn = false;
    mInvulnerable = false;
    mInvulnerableTime = 0.0f;
}

void cActorPlayerCar::CrashSlowDown(bool stop) {
    if (stop) {
        mSpeed = 0.0f;
    } else {
        // Only ever lowers the speed: with the default top speed the limit is 11.676, and a slower
        // car keeps its own.
        mSpeed = std::min(mSpeed, 0.6f * mTopSpeed);
    }
}

void cActorPlayerCar::CrashSound() { playSound(eSound::Explode); }

void cActorPlayerCar::PassBySound(int id) { playSound(id, true); }

void cActorPlayerCar::Honk() {
    // Vehicles 46 to 50 use the medieval horn; both sound slots are filled in create().
    playSound(mVehicleID >= 46 && mVehicleID <= 50 ? eSound::MedievalHonk : eSound::Honk);
}
