/*
 * Drives three kinds of scripted actor: vehicles that cross the road, a plane and a helicopter. A
 * crossing vehicle travels as a kinematic body that simulate moves; setPhysicsMode and Die only
 * set flags, and update acts on them before it moves anything, so a mode change or a death takes
 * effect at the next update. The plane and the helicopter are small phase machines: their update
 * integrates a distance along the run, lets the phase choose speed and side effects, then turns
 * the distance into a world place for node and body. The sub-mesh helpers share one static list,
 * so a result must be used up before the next lookup.
 */
#include "game/gameplay/actors/CrossTraffic.h"

#include "Core/ClassManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/SoundData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const int kMeshShown = 0;
const int kMeshHidden = 15;
// Node flag of the plane's nodes.
const int kPlaneNodeFlag = 16;
// How far past the road's barrier a crossing actor's whole box must be before its
// body leaves the world (m): room for a wreck lying against the barrier.
const float kPastRoad = 1.0f;

// Null for a null world as well as for a world of another class, so callers test just the result.
// The plane and the helicopter cast on every call; the crossing actor goes through runWorld
// instead.
cGameWorldVrenn* runWorldOf(cGameWorld* world) { return dynamic_cast<cGameWorldVrenn*>(world); }

// The model's sub-meshes, depth first (the first is the main body), in a list
// that the next call fills anew: it keeps its room, so looking them up does not
// allocate once it has grown (main thread only).
const std::vector<int>& subMeshesOf(const cRenderNodeModel* node) {
    static std::vector<int> meshes;
    meshes.clear();
    // A missing node or a zero handle gives an empty list. Loops over the result therefore never
    // reach a null node, and callers that only loop need no check of their own.
    if (node && node->getHandle() != 0) node->getSubMeshIDs(node->getHandle(), true, meshes);
    return meshes;
}

void showContaining(cRenderNodeModel* node, const char* part, bool visible) {
    // strstr finds an empty string in every name, so without this test the "" that getPartName
    // returns for an unknown part would switch the whole model.
    if (!part || !*part) return;
    for (int mesh : subMeshesOf(node)) {
        if (std::strstr(node->getMeshName(mesh), part)) node->setMeshFlags(mesh, visible ? kMeshShown : kMeshHidden, true);
    }
}

// Hides the sub-meshes whose names contain either part, in one walk (hiding is the same
// flags whichever part matched, so the order of the two does not matter).
void hideContainingEither(cRenderNodeModel* node, const char* part, const char* other) {
    for (int mesh : subMeshesOf(node)) {
        const char* name = node->getMeshName(mesh);
        if (std::strstr(name, part) || std::strstr(name, other)) node->setMeshFlags(mesh, kMeshHidden, true);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Crossing traffic
// ---------------------------------------------------------------------------

cClassInfo* cActorCrossTraffic::mClassInfo = nullptr;

cActorCrossTraffic::cActorCrossTraffic() = default;

cActorCrossTraffic::~cActorCrossTraffic() {
    // destroy deletes the emitter too; both places set the pointer to null, so whichever comes
    // second deletes nothing.
    delete mSmoke;
    mSmoke = nullptr;
}

cObject* cActorCrossTraffic::newInstance() { return new cActorCrossTraffic(); }

void cActorCrossTraffic::registerClass() {
    // A second registration takes over the class info already known, so getClass keeps returning
    // the one the class manager holds.
    if (cClassInfo* known = cClassManager::getClassInfo("cActorCrossTraffic")) {
        mClassInfo = known;
        return;
    }
    mClassInfo = cClassManager::addClass("cActorCrossTraffic", "cActorMesh", &cActorCrossTraffic::newInstance);
}

void cActorCrossTraffic::create(cGameWorld* world) {
    setKinematic(true);
    cActorMesh::create(world);
    hideContainingEither(mRenderNode, "index", "brake");
    if (mRenderNode) {
        vec3 min, max;
        worldBox(min, max);
        // Offsets from the actor's own x: a box from 3 to 7 with the actor at 5 gives -2 and 2.
        // They are measured once, here, so a later change of orientation or scale does not alter
        // them, and simulate's test for leaving the road uses them as they are.
        mLeftExtent = min.x - mPosition.x;
        mRightExtent = max.x - mPosition.x;
    }
    if (mBody) {
        mBody->setKinematic();
        mBody->wake();
        // Bullet does not read the motion state of a kinematic body that has gone to sleep, and
        // simulate moves the body through that state.
        mBody->disableDeactivation();
        // The walkable group (the ground and the road's side planes, the resting
        // road obstacles) is left out: a kinematic body neither pushes those nor
        // is stopped by them, and no hit rule takes their points, which would
        // only be made every step (the side planes across the whole crossing).
        // The wreck body (recreateDynamicBone) has its own filter.
        if (btBroadphaseProxy* proxy = mBody->getBody() ? mBody->getBody()->getBroadphaseHandle() : nullptr) {
            // Only the walkable bit is cleared; the group and the rest of the mask stay. A body
            // that is not in a physics world has no proxy, and then there is no filter to change.
            mBody->setCollisionFiltering(proxy->m_collisionFilterGroup,
                                         static_cast<short>(proxy->m_collisionFilterMask & ~ePhysicsGroup::Walkable));
        }
    }
}

void cActorCrossTraffic::destroy() {
    delete mSmoke;
    mSmoke = nullptr;
    cActorMesh::destroy();
}

void cActorCrossTraffic::update(float dt) {
    // mDying stays set, so this call is made at every later update as well; mDead makes the
    // repeats do nothing.
    if (mDying) Die(false);
    // Must come before the mesh actor's update below, so that the node already follows the new
    // body in this frame.
    if (mRebuildPending) recreateDynamicBone();
    if (mDynamic) {
        cActorMesh::update(dt);
    } else {
        simulate(dt);
    }
    if (mSmoke) {
        // The smoke rises from the wreck.
        if (mBody) {
            // btScalar may be float or double depending on how Bullet is built, hence the copy
            // element by element. Without a body the smoke stays where it was last placed.
            btScalar m[16];
            mBody->getMatrix().getOpenGLMatrix(m);
            float out[16];
            for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
            mSmoke->setTransformMatrix(out);
        }
        mSmoke->update(dt);
    }
}

cGameWorldVrenn* cActorCrossTraffic::runWorld() { return mRun.of(mWorld); }

void cActorCrossTraffic::simulate(float dt) {
    if (cGameWorldVrenn* run = runWorld()) {
        const eRunState::Enum state = run->getRunState();
        // Returning before mAge grows means that a pause or the countdown does not use up the
        // actor's lifetime. In a world that is not a run world there is no state to ask and the
        // actor travels on.
        if (state == eRunState::Paused || state == eRunState::CountDown) return;
    }
    // Has to run first: the heading, the step, the node matrix and the body basis below all come
    // from what it keeps.
    keepTurn();
    // Travel is along -z, so the sign turns. With a local z axis of (-1, 0, 0) the heading is +1,
    // and at speed 10 a step of 0.1 s adds 1 to x.
    mHeadingX = -mLocalZ[0];
    const float step = dt * mSpeed;
    const vec3 position(mPosition.x - mLocalZ[0] * step, mPosition.y - mLocalZ[1] * step,
                        mPosition.z - mLocalZ[2] * step);
    mAge += dt;
    // Travel is a kinematic move: the node is placed now, and the next step
    // takes the body's new place (its box and pairs) from its motion state,
    // once. A place set from outside (setPosition) still moves the body at once.
    // The matrices are those of setRenderNodeTransform and bodyTransformOf.
    mPosition = position;
    if (mRenderNode) {
        // Elements 12 to 14 hold the translation. Writing just these into the kept matrix leaves
        // its rotation and scale as keepTurn made them.
        mNodeMatrix.m[12] = position.x;
        mNodeMatrix.m[13] = position.y;
        mNodeMatrix.m[14] = position.z;
        mRenderNode->setTransformMatrix(mNodeMatrix.m);
    }
    if (!mBody) return;
    mBody->moveKinematic(btTransform(mBodyBasis, btVector3(position.x, position.y, position.z)));
    // Its whole box past the road's far barrier, moving away, it can meet nothing the
    // run cares about any more (the road's bodies stay between the barriers, and the
    // actors sent after it follow it at its speed): its body leaves the world.
    const float past = kPastRoad + cGameWorldVrenn::kRoadHalfWidth;
    // The trailing edge decides: the left one when heading to +x, the right one when heading to
    // -x. With a half width of 10, past is 11, and a vehicle with a left extent of -2 that heads
    // to +x leaves once its x exceeds 13. The test stays true on later steps, so leaveWorld is
    // then called again.
    if ((mHeadingX > 0.0f && mPosition.x + mLeftExtent > past) || (mHeadingX < 0.0f && mPosition.x + mRightExtent < -past)) {
        mBody->leaveWorld();
    }
}

void cActorCrossTraffic::keepTurn() {
    const quat& q = mOrientation;
    // Exact comparison is intended: any change at all must rebuild the kept parts, and an
    // unchanged orientation compares equal bit for bit. mTurnKept forces the first build.
    if (mTurnKept && q.x == mTurnOf.x && q.y == mTurnOf.y && q.z == mTurnOf.z && q.w == mTurnOf.w &&
        mScale == mTurnScale) {
        return;
    }
    const btMatrix3x3 m(btQuaternion(q.x, q.y, q.z, q.w));
    // The third column of the rotation matrix is the local z axis in world space. A quarter turn
    // about y gives (1, 0, 0), so that actor travels towards -x.
    mLocalZ[0] = m[0][2];
    mLocalZ[1] = m[1][2];
    mLocalZ[2] = m[2][2];
    // Built at the origin because simulate fills in the translation. The scale goes into the
    // node's matrix but not into the body's basis.
    mNodeMatrix = nodeMatrixOf(vec3(0.0f, 0.0f, 0.0f), q, vec3(mScale, mScale, mScale));
    mBodyBasis = bodyTransformOf(vec3(0.0f, 0.0f, 0.0f), q).getBasis();
    mTurnOf = q;
    mTurnScale = mScale;
    mTurnKept = true;
}

void cActorCrossTraffic::setPhysicsMode(bool dynamic) {
    if (dynamic == mDynamic) return;
    mDynamic = dynamic;
    if (dynamic) {
        // The old body stays alive until the next update, so code that holds it during this call
        // keeps a valid pointer. Without a body nothing is marked, yet the actor still counts as
        // dynamic and no longer travels by simulate.
        if (mBody) mRebuildPending = true;
        return;
    }
    // Turning back before the next update cancels the rebuild, and the existing body simply
    // becomes kinematic again.
    mRebuildPending = false;
    if (mBody) {
        mBody->setKinematic();
        mBody->wake();
        mBody->disableDeactivation();
    }
}

void cActorCrossTraffic::recreateDynamicBone() {
    mRebuildPending = false;
    btTransform kept = btTransform::getIdentity();
    kept.setRotation(btQuaternion(mOrientation.x, mOrientation.y, mOrientation.z, mOrientation.w));
    kept.setOrigin(btVector3(mPosition.x, mPosition.y, mPosition.z));
    // The body's present place wins over the actor's position and orientation, which serve only
    // when there is no body. It must be read before the delete below.
    if (mBody) kept = mBody->getMatrixNow();
    delete mBody;
    mBody = nullptr;
    cActorVehicle::sWreckBody wreck;
    wreck.linearVelocity = btVector3(0, 0, -mSpeed);
    wreck.restitution = 1.0f;
    mBody = cActorVehicle::makeWreckBody(mWorld, mPhysicsFile.str(), mScale, kept, this, wreck);
    if (mRenderNode) {
        for (int mesh : subMeshesOf(mRenderNode)) {
            // The whole name must match, unlike the strstr searches elsewhere: a sub-mesh called
            // "soft_shadow2" would stay visible.
            if (std::strcmp(mRenderNode->getMeshName(mesh), "soft_shadow") == 0) {
                mRenderNode->setMeshFlags(mesh, kMeshHidden, true);
            }
        }
    }
}

void cActorCrossTraffic::Die(bool now) {
    if (!mDying) {
        mDying = true;
        return;
    }
    // Once the actor is dying, a call with `now` true does nothing; the wreck comes from the call
    // with false that update makes. The spawn type is not looked at, so keeping trains whole is up
    // to the caller.
    if (now || mDead) return;
    mDead = true;
    // Without a world there is no smoke, but the model still changes to its wreck look below.
    if (!mSmoke && mWorld) {
        mSmoke = new cRenderNodePyro(mWorld->getRenderWorld(), cRenderResPyro("particles/enginesmoke.pyro", 0),
                                     "New Emitter", cRenderResMaterial("particle.material", 0));
        mSmoke->setEmitting(true);
    }
    // The same wreck as a traffic car's.
    cActorVehicle::showWreck(mRenderNode, subMeshesOf(mRenderNode));
}

void cActorCrossTraffic::RandomTrainSkin() {
    const std::vector<int>& meshes = subMeshesOf(mRenderNode);
    if (meshes.empty()) return;
    static std::string skin;
    // If the first sub-mesh is "wagon", names containing "wagon_color" count as skins. With
    // "wagon_color1" and "wagon_color2" there are two materials, and a draw of 5 picks index 5 % 2
    // = 1, the second.
    skin.assign(mRenderNode->getMeshName(meshes[0])).append("_color");
    static std::vector<int> skins;
    skins.clear();
    for (int mesh : meshes) {
        if (std::strstr(mRenderNode->getMeshName(mesh), skin.c_str())) skins.push_back(mRenderNode->getMeshMaterialID(mesh));
    }
    // Leaving here takes no number from RunRandom, so a model without skins does not shift the
    // draws that follow.
    if (skins.empty()) return;
    // Relies on draw() not being negative: a negative remainder would turn into a huge index in
    // the cast.
    const int chosen = skins[static_cast<size_t>(RunRandom::draw() % static_cast<long>(skins.size()))];
    mRenderNode->setMeshMaterial(meshes[0], cRenderResMaterial(chosen));
}

// ---------------------------------------------------------------------------
// Plane fly-by
// ---------------------------------------------------------------------------

float cActorPlane::msLastCoinTime = 0.0f;

namespace {
void resetPlaneStatics() { cActorPlane::resetLastCoinTime(); }
// The variable exists for its initializer, which registers the reset during static initialization,
// before any plane is made.
const bool gPlaneResetRegistered = RunRandom::addStaticReset(&resetPlaneStatics);
}  // namespace

cActorPlane::cActorPlane() = default;
cActorPlane::~cActorPlane() = default;

cActorPlane* cActorPlane::createPlane(cGameWorld* world) {
    if (!world) return nullptr;
    cActorPlane* plane = new cActorPlane();
    plane->setRenderModelFilename(kModel);
    plane->setPhysicsFilename("");
    plane->setPosition(vec3());
    // On success the world keeps the plane; on failure it is still ours and is deleted here, so
    // the caller gets either a plane in the world or null.
    if (!world->addActor(plane)) {
        delete plane;
        return nullptr;
    }
    return plane;
}

void cActorPlane::setPosition(const vec3& position) {
    // Neither the node nor the body moves here. update hands mTransform to both after it has set
    // place and rotation.
    mPosition = position;
    mTransform.setOrigin(btVector3(position.x, position.y, position.z));
}

void cActorPlane::preCacheSound() {
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (cSoundInstance* slot = sounds->createSoundInstanceWithSoundsByAlias(eSound::PlaneFlyBy, "planeflyby", nullptr)) {
            slot->cache();
        }
    }
}

void cActorPlane::create(cGameWorld* world) {
    cActorMesh::create(world);
    if (mBody) {
        mBody->disableDeactivation();
        mBody->setKinematic();
    }
    preCacheSound();
    if (mRenderNode) mRenderNode->setNodeFlags(kPlaneNodeFlag, true);
}

void cActorPlane::update(float dt) {
    cActorMesh::update(dt);
    cGameWorldVrenn* run = runWorldOf(mWorld);
    cActorPlayerCar* player = run ? run->getPlayerCar() : nullptr;
    if (!player) return;
    const float runDistance = run->getRunDistance();
    // Uses the speed chosen in the previous update; phase 0 then overwrites the result with its
    // starting place.
    mDistance += mSpeed * dt;
    switch (mPhase) {
        case 0:
            mDistance = runDistance - 5.0f;
            run->activateWarningSign(3);
            mTimer = 0.0f;
            msLastCoinTime = 0.0f;
            mPhase = 1;
            break;
        case 1:
            mTimer += dt;
            // Matching the player's speed holds the plane about 5 behind for a little over a
            // second, while the warning sign is up.
            mSpeed = player->getSpeed();
            if (mTimer > 1.0f) {
                mPhase = 2;
                mTimer = 0.0f;
                run->playSoundSlot(eSound::PlaneFlyBy);
            }
            break;
        case 2:
            // A fifth faster than the player: at a player speed of 20 it gains 4 per second, so
            // ten seconds take it from 5 behind to about 35 ahead.
            mSpeed = 1.2f * player->getSpeed();
            mTimer += dt;
            // The first coin needs more than 2 s, later ones more than 1 s since the last. With
            // steps of 0.5 s they fall at 2.5, 4.0, 5.5, 7.0, 8.5 and 10.0.
            if (mTimer > 2.0f && mTimer - msLastCoinTime > 1.0f) {
                run->spawnCoin(RunRandom::drawMod(4), mDistance + 15.0f, mPosition.y);
                msLastCoinTime = mTimer;
            }
            if (mTimer > 10.0f) {
                mPhase = 3;
                mTimer = 0.0f;
            }
            break;
        case 3:
            // The floor of 10 lets the plane fly off even when the player stands still.
            mSpeed = std::max(10.0f, 5.0f * player->getSpeed());
            if (mDistance > runDistance + 100.0f) mPhase = kDone;
            break;
        default:
            break;
    }
    // The bracket is the run distance at which the road's z is 0, and ahead is -z. With a run
    // distance of 1000, a road distance of 40 and the plane at 1015, z is -(1015 - 960) = -55,
    // which is 15 beyond the player's -40.
    setPosition(vec3(0.0f, 3.0f, -(mDistance - (runDistance - player->getRoadDistance()))));
    mTransform.setRotation(btQuaternion::getIdentity());
    setNodeTransform(mRenderNode, mTransform, 1.0f);
    if (mBody) mBody->setMatrix(mTransform);
}

// ---------------------------------------------------------------------------
// Helicopter prop
// ---------------------------------------------------------------------------

cActorHeli::cActorHeli() = default;

cActorHeli::~cActorHeli() = default;

cActorHeli* cActorHeli::createHeli(cGameWorld* world, int lane) {
    if (!world) return nullptr;
    cActorHeli* heli = new cActorHeli();
    heli->setRenderModelFilename("models/helicpter/heli.h3d");
    // Out-of-range lanes are clamped: -2 becomes 0 and 7 becomes 3.
    heli->mLane = lane < 0 ? 0 : lane > 3 ? 3 : lane;
    if (!world->addActor(heli)) {
        delete heli;
        return nullptr;
    }
    return heli;
}

const char* cActorHeli::getPartName(int part) {
    switch (part) {
        case sHeliParts::Body:
            // This name is also contained in both rotor names, so setPart for the body switches
            // the rotors with it.
            return "heli";
        case sHeliParts::Prop1:
            return "heli_prop001";
        case sHeliParts::Prop2:
            return "heli_prop_2";
        case sHeliParts::RopeMagnet:
            return "rope_magnet";
        default:
            return "";
    }
}

void cActorHeli::setPosition(const vec3& position) {
    mPosition = position;
    mTransform.setOrigin(btVector3(position.x, position.y, position.z));
}

void cActorHeli::create(cGameWorld* world) {
    cActorMesh::create(world);
    if (mBody) {
        mBody->disableDeactivation();
        mBody->setKinematic();
    }
}

void cActorHeli::setPart(int part, bool visible) { showContaining(mRenderNode, getPartName(part), visible); }

void cActorHeli::updateRotors(float dt) {
    if (!mRenderNode) return;
    for (int mesh : subMeshesOf(mRenderNode)) {
        const char* name = mRenderNode->getMeshName(mesh);
        const bool main = std::strstr(name, "heli_prop001") != nullptr;
        const bool tail = !main && std::strstr(name, "heli_prop_2") != nullptr;
        if (!main && !tail) continue;
        mRotorAngle += 1000.0f * dt;
        if (mRotorAngle >= 360.0f) mRotorAngle = 0.0f;
        const float* relative = nullptr;
        const float* absolute = nullptr;
        mRenderNode->getMeshTransformMatrices(mesh, &relative, &absolute);
        const btVector3 axis = main ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
        btTransform t(btQuaternion(axis, mRotorAngle * 0.017453292f));
        // Only the mesh's own offset is kept, so the rotor turns in place; the rotation in its
        // matrix is replaced by the spin.
        if (relative) t.setOrigin(btVector3(relative[12], relative[13], relative[14]));
        btScalar m[16];
        t.getOpenGLMatrix(m);
        float out[16];
        for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
        mRenderNode->setMeshTransformMatrix(mesh, out);
    }
}

void cActorHeli::releaseCar() {
    // Makes repeated calls harmless, and keeps a helicopter that never caught the car from
    // unlocking controls that something else has locked.
    if (!mCarrying) return;
    mCarrying = false;
    cGameWorldVrenn* run = runWorldOf(mWorld);
    if (cActorPlayerCar* player = run ? run->getPlayerCar() : nullptr) {
        player->setControlsLocked(false);
        player->setHoverMode(0);
    }
}

void cActorHeli::stop() {
    mPhase = 6;
    releaseCar();
}

void cActorHeli::update(float dt) {
    cActorMesh::update(dt);
    cGameWorldVrenn* run = runWorldOf(mWorld);
    cActorPlayerCar* player = run ? run->getPlayerCar() : nullptr;
    if (!player) return;
    const eRunState::Enum state = run->getRunState();
    // In other states the flight, its timers and the rotors stand still; the mesh actor's update
    // above has already run.
    if (state != eRunState::Running && state != eRunState::Crashed) return;
    const float runDistance = run->getRunDistance();
    const float playerSpeed = player->getSpeed();
    mDistance += mSpeed * dt;
    switch (mPhase) {
        case 0:
            mDistance = runDistance - 10.0f;
            mSpeed = 30.0f;
            mTimer = 0.0f;
            setPart(sHeliParts::RopeMagnet, false);
            run->setSpawnEnabledInLane(false, mLane);
            mPhase = 1;
            break;
        case 1:
            mSpeed = 30.0f;
            // From 10 behind to 25 ahead at speed 30: with the player at 20 the gap closes by 10
            // per second, about 3.5 s in all.
            if (mDistance > runDistance + 25.0f) {
                setPart(sHeliParts::RopeMagnet, true);
                mSpeed = 0.75f * playerSpeed;
                mTimer = 0.0f;
                mPhase = 2;
            }
            break;
        case 2: {
            mSpeed = 0.75f * playerSpeed;
            mTimer += dt;
            // Positive once the player has passed the helicopter. At a player speed of 20 the
            // helicopter does 15, so a lead of 25 is gone after 5 s and the catch range of 5 lasts
            // about one more second.
            const float past = runDistance - mDistance;
            const bool inLane = run->getPlayerTrafficLane() == mLane;
            if (inLane && past >= 0.0f && past < 5.0f) {
                if (cMissionData* missions = cMissionData::getSingleton()) {
                    missions->updateMission(26, 1, eUpdateMissionType::Increase);
                }
                player->setControlsLocked(true);
                player->setHoverMode(1);
                mCarrying = true;
                mCaughtCar = true;
                mReleaseDistance = mDistance + 200.0f;
                mHoldTime = 0.0f;
                mPhase = 3;
            } else if (mTimer > 15.0f) {
                // Not caught in time: phase 4 is entered all the same, because that is where the
                // lane opens again.
                mPhase = 4;
            }
            break;
        }
        case 3:
            mSpeed = 1.5f * playerSpeed;
            mHoldTime += dt;
            // The helicopter leads and the car is set to its place. The bracket converts run
            // distance to the player's distance: with 1000 and 40 it is 960, so a helicopter at
            // 1002 puts the car at 42.
            player->setSplinePos(mDistance - (runDistance - run->getPlayerDistance()));
            if (mDistance > mReleaseDistance) mPhase = 4;
            break;
        case 4:
            // Does nothing when the wait timed out, since no car is being carried then.
            releaseCar();
            // The lane was closed at the start whether or not the car was caught.
            run->setSpawnEnabledInLane(true, mLane);
            mPhase = 5;
            break;
        case 5:
            mSpeed = 3.0f * playerSpeed;
            if (std::fabs(mDistance - runDistance) > 50.0f) mPhase = 6;
            break;
        default:
            mSpeed = 0.0f;
            break;
    }
    // While carrying, the helicopter follows the car's x; otherwise it keeps to the centre of its
    // lane.
    const float x = mCarrying ? player->getPosition().x : cGameWorldVrenn::getTrafficLaneX(mLane);
    setPosition(vec3(x, 3.5f, -(mDistance - (runDistance - run->getPlayerDistance()))));
    // Half a turn about y while it waits for the car, and no rotation in the other phases.
    mTransform.setRotation(mPhase == 2 ? btQuaternion(btVector3(0, 1, 0), 3.14159265f) : btQuaternion::getIdentity());
    setNodeTransform(mRenderNode, mTransform, mScale);
    if (mBody) mBody->setMatrix(mTransform);
    updateRotors(dt);
}
