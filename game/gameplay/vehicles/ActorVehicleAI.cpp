/*
 * Drives the traffic cars: each frame a car watches the player and its neighbours, sets its
 * pedals, and now and then signals and slides into the next lane. The base's update runs the
 * driving step first, so the throttle, brake and stop flags chosen in updateAI move the car one
 * frame later. A lane change passes through three methods: startIndex sets the direction and time,
 * updateIndex blinks and then asks changeLane for a target lane, and simulate slides the car
 * there. The rest turns a car into a smoking wreck or a grey car, and lets a used car and its
 * render node serve again for a later drive.
 */
#include "game/gameplay/vehicles/ActorVehicleAI.h"

#include "Core/ClassManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Outside a run world the answer is false, so a car there keeps driving.
bool standsStill(const cGameWorldVrenn* run) {
    if (!run) return false;
    const eRunState::Enum state = run->getRunState();
    return state == eRunState::Paused || state == eRunState::CountDown;
}

}  // namespace

// Lane centres in x, read one entry further on by laneX: lane 0 is -2.3 and lane 1 is -0.85.
const float cActorVehicleAI::kLaneTable[6] = {-2.5f, -2.3f, -0.85f, 0.93f, 2.35f, 2.5f};

cClassInfo* cActorVehicleAI::mClassInfo = nullptr;

// These replace the base's 12, 0 and 5. From speed 5 at acceleration 1, a car on full throttle
// needs two seconds to reach 7.
cActorVehicleAI::cActorVehicleAI() {
    mTopSpeed = 7.0f;
    mSpeed = 5.0f;
    mAcceleration = 1.0f;
}

cActorVehicleAI::~cActorVehicleAI() {
    delete mSmoke;
    mSmoke = nullptr;
}

cObject* cActorVehicleAI::newInstance() { return new cActorVehicleAI(); }

// Refuses a car that is in a world or still holds a node, body or smoke, because the assignment
// below would overwrite those pointers.
bool cActorVehicleAI::renew() {
    if (mWorld || (mState != eActorState::New && mState != eActorState::Purged)) return false;
    if (mRenderNode || mBody || mSmoke) return false;
    killWeakRef();
    // Every member from a new car's; the object's own reference count stays,
    // and copying an empty string or list keeps the room of this car's. The node the
    // car parked stays the car's, with what was read of it, for its next creation.
    cRenderNodeModel* parked = mParkedNode;
    mParkedNode = nullptr;
    // A new car, made once for the program: no car is built and torn down at every renewal.
    static const cActorVehicleAI* const fresh = new cActorVehicleAI();
    *this = *fresh;
    mParkedNode = parked;
    return true;
}

// Makes room ahead of time so that reading a model need not allocate. A lamp list holds a sub-mesh
// at most once, so the sub-mesh count is enough for each. The parked lists get the same room
// because they trade places with the live ones.
void cActorVehicleAI::reserveModelLists(size_t meshes) {
    mSubMeshes.reserve(meshes);
    mParkedRead.subMeshes.reserve(meshes);
    for (std::vector<int>* list : {&mParkedLamps.index, &mParkedLamps.left, &mParkedLamps.right, &mParkedLamps.brake})
        list->reserve(meshes);
    mIndexMeshes.reserve(meshes);
    mIndexLeftMeshes.reserve(meshes);
    mIndexRightMeshes.reserve(meshes);
    mBrakeMeshes.reserve(meshes);
}

// A class already registered under this name is taken over instead of being added twice.
void cActorVehicleAI::registerClass() {
    if (cClassInfo* existing = cClassManager::getClassInfo("cActorVehicleAI")) {
        mClassInfo = existing;
        return;
    }
    mClassInfo = cClassManager::addClass("cActorVehicleAI", "cActorVehicle", &cActorVehicleAI::newInstance);
}

// Lanes beyond either edge are clamped, so the table is not read out of bounds: lane -1 gives the
// x of lane 0.
float cActorVehicleAI::laneX(int lane) {
    if (lane < 0) lane = 0;
    if (lane >= kLaneCount) lane = kLaneCount - 1;
    return kLaneTable[lane + 1];
}

// The run world decides when there is one, else the player's saved choice; with neither, the road
// is one-way.
bool cActorVehicleAI::isTwoWay() const {
    if (const cGameWorldVrenn* run = runWorld()) return run->isTwoWay();
    const cUserData* user = cUserData::getSingleton();
    return user && user->mTwoWay;
}

// -1 means the road distance falls as the car drives: lanes 0 and 1 of a two-way road come towards
// +z. It depends on mLane, so a car that crossed between lanes 1 and 2 would turn round at once.
int cActorVehicleAI::getMyDirection() const { return isTwoWay() && mLane <= 1 ? -1 : 1; }

// Unlike the base, also sets the current speed, so the car runs at the new top speed without
// accelerating to it.
void cActorVehicleAI::setTopSpeed(float speed) {
    mTopSpeed = speed;
    mSpeed = speed;
}

void cActorVehicleAI::create(cGameWorld* world) { cActorVehicle::create(world); }

// The base goes first: the lamp lists are built from the sub-meshes, roles and model handle it
// reads.
void cActorVehicleAI::readModel() {
    cActorVehicle::readModel();
    readLampLists();
}

void cActorVehicleAI::retakeModel() {
    cActorVehicle::retakeModel();
    // The lists were set aside with the node; indicators off, brake lamps at the next update.
    swapLampLists(mParkedLamps);
    mBrakeLampsLit = -1;
    // Must follow the swap, as it hides the meshes of the lists just taken back.
    setIndexVisible(false, 0);
}

// Exchanges the buffers without copying. The same call sets the lists aside in destroy and brings
// them back in retakeModel.
void cActorVehicleAI::swapLampLists(sParkedLamps& other) {
    mIndexMeshes.swap(other.index);
    mIndexLeftMeshes.swap(other.left);
    mIndexRightMeshes.swap(other.right);
    mBrakeMeshes.swap(other.brake);
}

void cActorVehicleAI::readLampLists() {
    // -1 equals neither 0 nor 1, so the next updateBrakeLamps writes the flags whatever the lamps
    // should show.
    mBrakeLampsLit = -1;
    mIndexMeshes.clear();
    mIndexLeftMeshes.clear();
    mIndexRightMeshes.clear();
    mBrakeMeshes.clear();
    if (mModelHandle != 0) {
        // Counted first, so that each list takes its room once.
        size_t index = 0, left = 0, right = 0, brake = 0;
        for (size_t i = 0; i < mSubMeshes.size(); ++i) {
            const uint8_t role = meshRole(i);
            // Left and right count only together with "index"; a sub-mesh that has "left" alone
            // goes into no indicator list. One with both "index" and "brake" goes into both kinds.
            if (role & kIndexRole) {
                ++index;
                left += (role & kLeftRole) != 0;
                right += (role & kRightRole) != 0;
            }
            brake += (role & kBrakeRole) != 0;
        }
        mIndexMeshes.reserve(index);
        mIndexLeftMeshes.reserve(left);
        mIndexRightMeshes.reserve(right);
        mBrakeMeshes.reserve(brake);
        for (size_t i = 0; i < mSubMeshes.size(); ++i) {
            const uint8_t role = meshRole(i);
            const int mesh = mSubMeshes[i];
            if (role & kIndexRole) {
                mIndexMeshes.push_back(mesh);
                if (role & kLeftRole) mIndexLeftMeshes.push_back(mesh);
                if (role & kRightRole) mIndexRightMeshes.push_back(mesh);
            }
            if (role & kBrakeRole) mBrakeMeshes.push_back(mesh);
        }
    }
    setIndexVisible(false, 0);
}

void cActorVehicleAI::destroy() {
    cGameWorldVrenn::giveParticleNode(mWorld, mSmoke);  // kept by a run world for the next wreck
    // The node has been handed over, so the destructor must not delete it.
    mSmoke = nullptr;
    // A car that leaves the road as it came onto it (no wreck, no grey, no body of its own) parks
    // its node for its next drive: the spawner renews its spares, mostly as cars of the same model.
    // The lamps are all its drive changed of the node (see retakeModel).
    if (!mDying && !mDead && !mGreyed && !mDynamic && !mRebuildPending) parkRenderNode();
    // The lists name sub-meshes of the parked node, so they are set aside with it.
    if (mParkedNode) swapLampLists(mParkedLamps);
    cActorVehicle::destroy();
}

// Die and setGrey are finished here, after the frame's movement, however early in the frame they
// were requested.
void cActorVehicleAI::update(float dt) {
    cActorVehicle::update(dt);
    updateAI(dt);
    updateIndex(dt);
    updateBrakeLamps(dt);
    if (mDying) Die(false);
    if (mGreyRequested && !mGreyed) setGrey();
    mHitTimer = std::max(0.0f, mHitTimer - dt);
}

void cActorVehicleAI::updateAI(float dt) {
    cGameWorldVrenn* run = runWorld();
    if (standsStill(run)) return;
    mTimeSinceDecision += dt;
    // Both pedals are chosen afresh each frame; what is not set below stays released.
    mThrottle = false;
    mBrake = false;
    const float distance = mSplinePos;

    // The player overtakes this car.
    if (run && mAhead && !mPassed) {
        const float player = run->getPlayerDistance();
        // The overtaking starts when the player is less than one car length behind: for a car of
        // length 4 at 100, once the player is past 96. Both flags let each event be reported once.
        if (!mOvertakeStarted && player > distance - mSize.z) {
            mOvertakeStarted = true;
            run->startOverTake(this);
        }
        if (distance < player) {
            mAhead = false;
            mPassed = true;
            if (!mDead) run->overTake(this);
        }
    }

    // Follow the car ahead in the lane.
    int side = 0;
    float unused = 0.0f;
    cActorVehicle* other = run ? run->isSomebodyBeforeOrBehind(this, side, unused) : nullptr;
    bool blocked = false;
    if (!other) {
        mThrottle = true;
        mStopping = false;
    } else if (side == 0) {
        // Holds about 70% of top speed: with a top speed of 7 the car accelerates below 4.9 and
        // brakes from there on.
        if (mSpeed < 0.7f * mTopSpeed) {
            mThrottle = true;
        } else {
            mBrake = true;
        }
    } else if (side == -getMyDirection()) {
        // The other car is ahead in this car's direction of travel.
        blocked = true;
        // Lets the car fall below kMinimumSpeed, which simulate otherwise enforces, so it can
        // queue behind a slower or standing car.
        mStopping = true;
        if (mSpeed > other->getSpeed()) mSpeed = other->getSpeed();
    } else {
        mThrottle = true;
        mStopping = false;
    }
    // Comes after the following rules so that it overrides them; with mStopping set, the brake
    // takes the speed down to 0.
    if (mForcedStop) {
        mThrottle = false;
        mBrake = true;
        mStopping = true;
    }

    bool lowerTaken = false, higherTaken = false;
    if (run) run->isSomebodyNextToMe(this, lowerTaken, higherTaken);
    // A signalled change is called off if its lane fills up, but only while more than one second
    // of signalling is left.
    if (mIndicatorDir != 0 && mIndicatorTime > 1.0f) {
        if ((mIndicatorDir > 0 && higherTaken) || (mIndicatorDir < 0 && lowerTaken)) {
            mIndicatorTime = 0.0f;
            mIndicatorDir = 0;
            setIndexVisible(false, 0);
        }
    }

    // A lane change now and then, when blocked, or when honked.
    if (!(mTimeSinceDecision > 5.0f || blocked || mHonked)) return;
    if (mIndicatorDir != 0 || mTargetLane != -1 || (lowerTaken && higherTaken)) return;
    // The returns above leave the timer running, so a car with no free side tries again next
    // frame; past this point the next timed try is five seconds off.
    mTimeSinceDecision = 0.0f;
    const int level = run ? run->getDifficultyLevel() : 0;
    bool wish = false;
    if (level <= 1) {
        wish = mHonked;
    } else if (level <= 3) {
        wish = mHonked || blocked;
    } else if (level <= 5) {
        // 20 of the 100 remainders divide by 5, and 34 divide by 3 in the branch below. The draw
        // stands first, so a number is used up even when blocked or honked at already decides.
        wish = RunRandom::draw() % 100 % 5 == 0 || blocked || mHonked;
    } else {
        wish = RunRandom::draw() % 100 % 3 == 0 || blocked || mHonked;
    }
    if (mSpeed < 0.1f) wish = false;
    if (!wish || !mLaneChangesAllowed) return;

    int dir = 0;
    // A taken side forces the other one, and the edge lanes turn inwards; only a car free on both
    // sides draws, at even odds.
    if (lowerTaken) {
        dir = 1;
    } else if (higherTaken) {
        dir = -1;
    } else if (mLane == 0) {
        dir = 1;
    } else if (mLane == kLaneCount - 1) {
        dir = -1;
    } else {
        dir = RunRandom::draw() % 100 <= 49 ? -1 : 1;
    }
    // In two-way mode nobody crosses between lanes 1 and 2.
    if (isTwoWay() && ((mLane <= 1) != (mLane + dir <= 1))) return;
    startIndex(dir, mHonked ? kHonkedIndicatorTime : kIndicatorTime);
    // The returns above keep the honk, so it stays pending until a change is signalled.
    mHonked = false;
}

// Starts nothing for side 0, below speed 2 or towards a lane off the road, but the indicators are
// switched off in any case.
void cActorVehicleAI::startIndex(int side, float time) {
    setIndexVisible(false, 0);
    const int target = mLane + side;
    if (side == 0 || mSpeed < 2.0f || target < 0 || target >= kLaneCount) return;
    mIndicatorTime = time;
    mIndicatorDir = side;
    mIndicatorLit = false;
    mBlinkTimer = 0.0f;
}

void cActorVehicleAI::updateIndex(float dt) {
    if (mIndicatorDir != 0) {
        mIndicatorTime -= dt;
        mBlinkTimer += dt;
        if (mIndicatorTime > 0.0f && mBlinkTimer > kBlinkInterval) {
            mIndicatorLit = !mIndicatorLit;
            setIndexVisible(mIndicatorLit, mIndicatorDir);
            mBlinkTimer = 0.0f;
        }
        // A refused changeLane leaves mTargetLane at -1, so it is asked again each frame until the
        // time runs out.
        if (mIndicatorTime <= kSlideStartTime && mTargetLane == -1) changeLane(mIndicatorDir);
        if (mIndicatorTime <= 0.0f) {
            mIndicatorTime = 0.0f;
            mIndicatorDir = 0;
        }
    } else if (mIndicatorLit) {
        // Lamps still lit when the time ran out go dark here, one frame later.
        mIndicatorLit = false;
        setIndexVisible(false, 0);
    }
}

// Only sets the target and the starting x. mLane keeps the old lane until simulate has finished
// the slide.
void cActorVehicleAI::changeLane(int side) {
    if (side == 0 || !mMoving || mSpeed < 0.1f * mTopSpeed) return;
    int target = mLane + side;
    if (target < 0 || target >= kLaneCount) return;
    if (isTwoWay() && ((mLane <= 1) != (target <= 1))) return;
    mTargetLane = target;
    mSlidePos = laneX(mLane);
}

void cActorVehicleAI::setMeshesVisible(bool visible, const std::vector<int>& meshes) {
    if (!mRenderNode) return;
    for (int mesh : meshes) mRenderNode->setMeshFlags(mesh, visible ? kShown : kHidden, true);
}

// Side 0 takes all indicator meshes, including those that are neither left nor right.
void cActorVehicleAI::setIndexVisible(bool visible, int side) {
    setMeshesVisible(visible, side < 0 ? mIndexLeftMeshes : (side > 0 ? mIndexRightMeshes : mIndexMeshes));
}

void cActorVehicleAI::setBrakeLampVisible(bool visible) {
    setMeshesVisible(visible, mBrakeMeshes);
    mBrakeLampsLit = visible ? 1 : 0;
}

void cActorVehicleAI::updateBrakeLamps(float) {
    // A wreck's lamps stay off.
    if (mDead) return;
    const bool lit = mBrake || mStopping || !mMoving || mCrossingStop;
    // The flags are written only when the state changes, not every frame.
    if (mBrakeLampsLit != (lit ? 1 : 0)) setBrakeLampVisible(lit);
}

// The base step comes first, since the jump height and shrink scale it updates go into the pose
// below.
void cActorVehicleAI::simulate(float dt) {
    cActorVehicle::simulate(dt);
    cGameWorldVrenn* run = runWorld();
    if (standsStill(run)) return;
    const int direction = getMyDirection();
    if (mMoving) {
        if (!mStopping && mSpeed < kMinimumSpeed) mSpeed = kMinimumSpeed;
        const float x = mPosition.x;
        mCrossingStop = false;
        if (run && mSpeed > kCrossingCheckSpeed) {
            // Stops only if the check finds crossing traffic at the present speed but not at
            // kCrossingCheckSpeed, that is, when slowing down makes a difference.
            mCrossingStop = run->isCrossingTraficBeforeMe(mSplinePos, x, direction * mSpeed) &&
                            !run->isCrossingTraficBeforeMe(mSplinePos, x, direction * kCrossingCheckSpeed);
        }
        if (mThrottle && !mCrossingStop) mSpeed = std::min(mSpeed + mAcceleration * dt, mTopSpeed);
        if (mBrake || mCrossingStop) {
            // Brakes at twice mBrakeDecel: with 20.2, a step of 0.1 s takes speed 7 to 2.96.
            mSpeed -= 2.0f * mBrakeDecel * dt;
            mSpeed = std::max(mSpeed, mStopping ? 0.0f : kMinimumSpeed);
        }
        mSplinePos += dt * mSpeed * direction;
    }
    mRoadDistance = mSplinePos;

    float lateral = laneX(mLane);
    if (mTargetLane != -1) {
        if (mMoving) {
            const float from = laneX(mLane);
            const float to = laneX(mTargetLane);
            mSlidePos += kSlideSpeed * static_cast<float>(mTargetLane - mLane) * dt;
            // Comparing distances from the old lane works in both directions. From lane 0 to 1 the
            // gap is 1.45; once the slide passes it, the car is set exactly on -0.85 and the lane
            // changes hands. A car that is not moving waits at mSlidePos.
            if (std::fabs(mSlidePos - from) > std::fabs(to - from)) {
                mLane = mTargetLane;
                mSlidePos = to;
                mTargetLane = -1;
            }
        }
        lateral = mSlidePos;
    }

    // The sway follows the car's distance along the whole run.
    float absolute = mSplinePos;
    // Only the gap to the player enters, so shifting both by the same amount causes no jump in the
    // sway: car 120, player 100 and run 1100 give 1120, and so do 20, 0 and 1100.
    if (run) absolute = mSplinePos + run->getRunDistance() - run->getPlayerDistance();
    // The jitter moves the car off the lane centre and also shifts the sine's phase, so cars with
    // different jitter do not sway in step.
    const float x = lateral + mSwayJitter + 0.05f * std::sin(5.0f * mSwayJitter + 0.1f * absolute);
    const float y = mJumpHeight;
    const float z = -mSplinePos;
    mPosition = vec3(x, y, z);
    mTransform.setOrigin(btVector3(x, y, z));
    if (getMyDirection() > 0) {
        mTransform.setBasis(btMatrix3x3::getIdentity());
    } else {
        // A half turn about y for oncoming cars: x and z are negated.
        mTransform.setBasis(btMatrix3x3(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    }
    if (mRenderNode) {
        setNodeTransform(mTransform, 1.0f, mShrinkScale < 1.0f ? mShrinkScale : 1.0f, 1.0f);
        driveBody(mTransform);
    }
}

// While dynamic the body leads, so the road distance is read back from it as -z; otherwise the
// checks against the player would use the place of the crash.
void cActorVehicleAI::updateMatrix(float) {
    if (!mBody) return;
    const btVector3 o = mBody->getMatrix().getOrigin();
    mPosition.z = o.z();
    mSplinePos = -o.z();
    mRoadDistance = -o.z();
}

void cActorVehicleAI::particleUpdate(float dt) {
    if (!mSmoke) return;
    if (mBody) {
        btScalar m[16];
        mBody->getMatrix().getOpenGLMatrix(m);
        float out[16];
        // Copied one by one because btScalar can be double, while the node takes floats.
        for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
        mSmoke->setTransformMatrix(out);
    }
    mSmoke->update(dt);
}

void cActorVehicleAI::startSmoke() {
    // Die and setGrey both ask for smoke; whichever comes first makes it.
    if (mSmoke || !mWorld) return;
    mSmoke = cGameWorldVrenn::takeParticleNode(mWorld, kSmokeEffect, kSmokeMaterial);
    mSmoke->setEmitting(true);
}

// Works in two steps: the first call only marks the car, and the next update calls again with
// false to make the wreck. With true it never goes beyond marking, and mDead keeps the wreck from
// being made twice.
void cActorVehicleAI::Die(bool now) {
    if (!mDying) {
        mDying = true;
        return;
    }
    if (now || mDead) return;
    mDead = true;
    setBrakeLampVisible(false);
    startIndex(0, kHonkedIndicatorTime);
    startSmoke();
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    showWreck(mRenderNode, mSubMeshes);
}

void cActorVehicleAI::setGrey() {
    // Set before the early returns, so update does not ask again for a car without a usable node
    // or material.
    mGreyed = true;
    startSmoke();
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    const std::vector<int>& meshes = mSubMeshes;
    if (meshes.empty()) return;
    cRenderResMaterial original(mRenderNode->getMeshMaterialID(meshes[0]));
    if (original.empty()) return;
    // The shader flag goes on a clone, leaving the original material as it was.
    mGreyMaterial = cRenderResMaterial(original.clone(""));
    mGreyMaterial.setShaderFlag("_F20_GreyAlbedo", true);
    mRenderNode->setMeshMaterial(meshes[0], mGreyMaterial);
}

// Clears the signalling, stopping and wreck states; the lane, the speed and the grey look stay as
// they are.
void cActorVehicleAI::Reset() {
    mHonked = false;
    mIndicatorDir = 0;
    mIndicatorTime = 0.0f;
    mIndicatorLit = false;
    mForcedStop = false;
    mStopping = false;
    mDying = false;
    mDead = false;
    mCrossingStop = false;
    clearJumping();
    setIndexVisible(false, 0);
}
