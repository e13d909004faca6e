// Actors that cross or follow the road without driving on its lanes.
//
// cActorCrossTraffic: a car, a train or a custom model that a spawn point sends
// across the road at a junction or a level crossing. It travels straight along
// its own local -z axis at its speed, makes traffic cars stop (the run world
// collects crossing zones from it every frame) and becomes a smoking wreck when
// a traffic car crashes into it. A train is never wrecked. Its age and lifetime
// are the run world's to compare: the run world releases it.
//
// cActorPlane: a plane that the run world sends over the road now and then. It
// comes in from behind, passes the player, drops coins on the lanes for a while
// and flies off; the run world releases it once it is far enough ahead.
//
// cActorHeli: a helicopter prop that would pick the player car up with a
// magnet. The game never creates it.
//
// Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "Core/world/Actor.h"
#include "game/gameplay/world/RunWorldOf.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>

namespace Orvo {
class cRenderNodePyro;
}
class cGameWorldVrenn;

class alignas(16) cActorCrossTraffic : public Orvo::cActorMesh {
public:
    // Spawn types, as the spawn point's.
    static constexpr int kTrafficCar = 0;
    static constexpr int kTrain = 1;
    static constexpr int kCustom = 4;

    cActorCrossTraffic();
    ~cActorCrossTraffic() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // While dying, the wreck (once); a pending body rebuild; then, dynamic, the
    // node follows the body, else simulate.
    void update(float dt) override;
    // Kinematic; the mesh actor's create; "index" and "brake" sub-meshes hidden;
    // the left and right extent measured; the body kinematic and always awake.
    // Set the model and physics file names before.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // One step of travel along the local -z axis (nothing while the run is
    // paused or counting down).
    virtual void simulate(float dt);
    // The first call marks the actor dying; the next call with `now` false (its
    // next update) makes the wreck, once.
    virtual void Die(bool now);

    // Nothing when the mode does not change. Turning dynamic marks the body for
    // rebuilding at the next update; turning kinematic makes the body kinematic.
    void setPhysicsMode(bool dynamic);
    // Deletes the body and builds it again as a simulated rigid body at the
    // same place, flying on at the actor's speed.
    void recreateDynamicBone();
    // Gives the first sub-mesh one of the materials of the sub-meshes named
    // like it followed by "_color", drawn at random; without such sub-meshes
    // the material stays.
    void RandomTrainSkin();

    float getSpeed() const { return mSpeed; }
    void setSpeed(float speed) { mSpeed = speed; }
    float getAge() const { return mAge; }
    void setAge(float age) { mAge = age; }
    // Seconds; negative: no lifetime.
    float getLifetime() const { return mLifetime; }
    void setLifetime(float lifetime) { mLifetime = lifetime; }
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    int getSpawnType() const { return mSpawnType; }
    void setSpawnType(int type) { mSpawnType = type; }
    bool isTrain() const { return mSpawnType == kTrain; }
    // The world box's x range relative to the actor's x, measured at creation.
    float getLeftExtent() const { return mLeftExtent; }
    float getRightExtent() const { return mRightExtent; }
    // The x component of the direction of travel (from the last simulate).
    float getHeadingX() const { return mHeadingX; }
    // Set by the run world's hit handling once a train has paid its chain
    // bonus or killed the player.
    bool isScored() const { return mScored; }
    void setScored(bool scored) { mScored = scored; }
    bool isDynamic() const { return mDynamic; }
    bool isBodyRebuildPending() const { return mRebuildPending; }
    bool isDying() const { return mDying; }
    bool isDead() const { return mDead; }
    Orvo::cRenderNodePyro* getSmokeEmitter() const { return mSmoke; }

    static Orvo::cObject* newInstance();
    // "cActorCrossTraffic" with parent "cActorMesh", no editable properties.
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    void setSubMeshesVisible(const char* part, bool visible);
    // The world as a run world (null in another world), cast once per world.
    cGameWorldVrenn* runWorld();
    // The parts of a travel step that follow from the orientation and scale alone,
    // made anew when either has changed since they were made.
    void keepTurn();

    Orvo::cRenderNodePyro* mSmoke = nullptr;  // owned
    cRunWorldOf mRun;
    bool mDying = false;
    bool mDead = false;
    float mSpeed = 1.0f;
    float mAge = 0.0f;
    float mLifetime = -1.0f;
    float mRoadDistance = 0.0f;
    float mLeftExtent = 0.0f;
    float mRightExtent = 0.0f;
    float mHeadingX = 1.0f;
    int32_t mSpawnType = kTrafficCar;
    bool mScored = false;
    bool mDynamic = false;
    bool mRebuildPending = false;
    // What keepTurn made, for mTurnOf and mTurnScale: the local z axis in the world,
    // the node's matrix without its translation and the body's basis.
    bool mTurnKept = false;
    Orvo::quat mTurnOf;
    float mTurnScale = 0.0f;
    float mLocalZ[3] = {0.0f, 0.0f, 1.0f};
    Orvo::matrix4 mNodeMatrix;
    btMatrix3x3 mBodyBasis;
};

class cActorPlane : public Orvo::cActorMesh {
public:
    // Flight phases: 0 appears, 1 follows the player, 2 drops coins, 3 flies
    // off, 4 done (the run world releases it).
    static constexpr int kDone = 4;

    cActorPlane();
    ~cActorPlane() override;

    static constexpr const char* kModel = "models/plane/plane.h3d";
    // A plane of kModel, no physics file, at the origin, added to the world;
    // null without a world.
    static cActorPlane* createPlane(Orvo::cGameWorld* world);
    // Makes the plane's sound slot (as create fills it) and reads its sounds, so that the
    // first plane of a run finds them ready.
    static void preCacheSound();

    // The actor's position and the transform's origin.
    void setPosition(const Orvo::vec3& position) override;
    // The mesh actor's update, then one step of the flight (in a run world).
    void update(float dt) override;
    // The mesh actor's create; a body kinematic and always awake; sound slot 12
    // filled with "planeflyby"; node flag 16 on the render node and its children.
    void create(Orvo::cGameWorld* world) override;

    float getSpeed() const { return mSpeed; }
    float getDistance() const { return mDistance; }
    float getTimer() const { return mTimer; }
    int getPhase() const { return mPhase; }
    bool isDone() const { return mPhase >= kDone; }

    // The timer value of the last coin, shared by all planes.
    static float getLastCoinTime() { return msLastCoinTime; }
    static void resetLastCoinTime() { msLastCoinTime = 0.0f; }

private:
    float mSpeed = 0.0f;
    float mDistance = 0.0f;
    float mTimer = 0.0f;
    float mUnused[2] = {0.0f, 0.0f};
    btTransform mTransform = btTransform::getIdentity();
    int32_t mPhase = 0;

    static float msLastCoinTime;
};

class cActorHeli : public Orvo::cActorMesh {
public:
    // Parts, by sub-mesh name (getPartName).
    struct sHeliParts {
        enum Enum { Body = 0, Prop1 = 1, Prop2 = 2, RopeMagnet = 3 };
    };

    cActorHeli();
    ~cActorHeli() override;

    // A prop of "models/helicpter/heli.h3d" on a lane, added to the world; null
    // without a world.
    static cActorHeli* createHeli(Orvo::cGameWorld* world, int lane);
    // "heli", "heli_prop001", "heli_prop_2", "rope_magnet"; other values "".
    static const char* getPartName(int part);

    void setPosition(const Orvo::vec3& position) override;
    // Runs only while the run is running or crashed.
    void update(float dt) override;
    void create(Orvo::cGameWorld* world) override;

    // Phase 6; lets the player car go.
    void stop();
    // Shows or hides the sub-meshes whose names contain the part's name.
    void setPart(int part, bool visible);
    void updateRotors(float dt);

    // 0 start, 1 fly in, 2 wait for the car, 3 carry, 4 let go, 5 fly off, 6 done.
    int getPhase() const { return mPhase; }
    // Traffic lane 0-3.
    int getLane() const { return mLane; }
    float getDistance() const { return mDistance; }
    float getSpeed() const { return mSpeed; }
    bool isCarrying() const { return mCarrying; }

private:
    void releaseCar();

    float mSpeed = 0.0f;
    float mDistance = 0.0f;
    float mTimer = 0.0f;
    float mHoldTime = 0.0f;
    float mReleaseDistance = 0.0f;
    int32_t mLane = 0;
    btTransform mTransform = btTransform::getIdentity();
    int32_t mPhase = 0;
    bool mCarrying = false;
    bool mCaughtCar = false;
    float mRotorAngle = 0.0f;
};
