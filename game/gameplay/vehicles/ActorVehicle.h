// The common base of every car on the run road: the player car, the carriers
// derived from it and the traffic cars. A vehicle owns one render model and one
// physics body (cActorMesh). While it drives it is kinematic: its own driving
// model (simulate) moves it every frame and pushes the transform into the node
// and the body, so Bullet sees it only as a moving obstacle. When it crashes it
// turns dynamic: the body is rebuilt as a simulated rigid body that keeps the
// car's speed and tips it forward, and the node follows the body from then on.
//
// The base also keeps what every car shares: speed and top speed, the stored
// transform, a small jump (gravity 17), the sun-shadow fade of its own
// material, the flattening ("shrink") when a monster truck rolls over it, a
// wobble spring and the model's "soft_shadow" sub-mesh.
//
// Road coordinates: the road runs along -z, so a road distance d is z = -d.
// Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "Core/world/Actor.h"
#include "game/gameplay/world/RunWorldOf.h"
#include "renderer/render_layer/RenderResource.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>
#include <vector>

class cGameWorldVrenn;

class cActorVehicle : public Orvo::cActorMesh {
public:
    // Gravity of the jump, m/s^2.
    static constexpr float kJumpGravity = 17.0f;
    // Node flags: 15 hides a node and its children, 0 shows it.
    static constexpr int kHidden = 15;
    static constexpr int kShown = 0;

    cActorVehicle();
    ~cActorVehicle() override;

    // A wreck's look on a model whose sub-meshes are `meshes`: the "soft_shadow" and
    // "brake" sub-meshes hidden, and the first sub-mesh's material swapped with that of
    // the sub-mesh named like it followed by "_".
    static void showWreck(Orvo::cRenderNodeModel* node, const std::vector<int>& meshes);

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The body's origin while dynamic, else the actor's position.
    Orvo::vec3 getPosition() const override;
    // Stores the position in the actor and the transform's origin and moves the
    // node and the body with it (a dynamic body keeps its rotation and velocities).
    void setPosition(const Orvo::vec3& position) override;
    // Rebuild of a pending dynamic body, then the driving model (kinematic) or the
    // body-following (dynamic), the particles, the body's velocity and the wobble.
    void update(float dt) override;
    // The mesh actor's create; the body kinematic, awake, group 2 mask 31; the size
    // from the model's box, an own material, the "soft_shadow" sub-mesh.
    void create(Orvo::cGameWorld* world) override;
    // Lets go of the car's own material with its render node.
    void destroy() override;

    // ---- the vehicle's own hooks
    virtual void particleUpdate(float dt);
    // One step of the driving model: jump, sun-shadow fade, shrink.
    virtual void simulate(float dt);
    virtual void setTopSpeed(float speed) { mTopSpeed = speed; }
    virtual float getTopSpeed() const { return mTopSpeed; }
    virtual float getBaseTopSpeed() const { return mBaseTopSpeed; }
    // The floating origin: adds d to the road distance and the spline position.
    virtual void offset(float d);
    // The pose while dynamic.
    virtual void updateMatrix(float dt);
    virtual void Die(bool now);

    // ---- physics mode
    // Nothing when the mode does not change. Turning dynamic marks the body for
    // rebuilding at the next update; turning kinematic makes the body kinematic again.
    void setPhysicsMode(bool dynamic);
    bool isDynamic() const { return mDynamic; }
    bool isBodyRebuildPending() const { return mRebuildPending; }
    // Deletes the body and builds it again as a simulated rigid body at the same place.
    void recreateDynamicBone();

    // What a rebuilt wreck body has of its own, beside what every wreck body gets.
    struct sWreckBody {
        btVector3 linearVelocity = btVector3(0, 0, 0);
        // Below 0: the body keeps the physics world's default.
        float restitution = -1.0f;
        // The collision shape's margin set to 0.05.
        bool margin = false;
        // Collision filtering: a shape marked walkable gets `walkableGroup`, any other
        // `group` (below 0: the physics world's default filter stays); both with `mask`.
        short walkableGroup = 16;
        short group = -1;
        short mask = 31;
    };
    // The wreck body of every actor that turns dynamic (vehicles, crossing traffic, road
    // obstacles): a simulated rigid body of the physics file's shape at `scale`, made at
    // `transform` in the world's physics world, with the shape's friction, `owner` as user
    // data, angular velocity (-20, 0, 0) so it tips forward, and `wreck`'s own values. Null
    // without a physics file or physics world; a shape that cannot be loaded logs
    // "File not found: %s" and gives null.
    static Orvo::BulletRigidBody* makeWreckBody(Orvo::cGameWorld* world, const std::string& physicsFile, float scale,
                                                const btTransform& transform, void* owner, const sWreckBody& wreck);

    // ---- motion
    void setSplinePos(float position) { mSplinePos = position; }
    float getSplinePos() const { return mSplinePos; }
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    float getSpeed() const { return mSpeed; }
    void setSpeed(float speed) { mSpeed = speed; }
    void stopNow() { mSpeed = 0.0f; }
    void setBaseTopSpeed(float speed) { mBaseTopSpeed = speed; }
    bool isMoving() const { return mMoving; }
    void setMoving(bool moving) { mMoving = moving; }
    void setThrottle(bool on) { mThrottle = on; }
    bool getThrottle() const { return mThrottle; }
    void setBrake(bool on) { mBrake = on; }
    bool getBrake() const { return mBrake; }
    // -1..1: positive steers towards +x.
    void setSteering(float input) { mSteering = input; }
    float getSteering() const { return mSteering; }
    float getYaw() const { return mYaw; }
    float getYawRate() const { return mYawRate; }
    float getLateralSpeed() const { return mLateralSpeed; }
    float getPreviousLateralSpeed() const { return mPrevLateralSpeed; }
    float getRoll() const { return mRoll; }
    float getPitch() const { return mPitch; }
    float getAcceleration() const { return mAcceleration; }
    float getBrakeDeceleration() const { return mBrakeDecel; }
    float getCoastDeceleration() const { return mCoastDecel; }
    void setMatrix(const btTransform& transform) { mTransform = transform; }
    const btTransform& getMatrix() const { return mTransform; }

    // ---- jump
    float getJumpHeight() const { return mJumpHeight; }
    float getJumpVelocity() const { return mJumpVelocity; }
    void setJumpVelocity(float velocity) { mJumpVelocity = velocity; }
    void clearJumping() {
        mJumpHeight = 0.0f;
        mJumpVelocity = 0.0f;
    }

    // ---- look
    // Extents of the model's local box (1, 1, 1 without a model).
    const Orvo::vec3& getSize() const { return mSize; }
    float getLength() const { return mSize.z; }
    float getWidth() const { return mSize.x; }
    int getSoftShadowMesh() const { return mSoftShadowMesh; }
    // What a sub-mesh's name says of it, as bits.
    enum eMeshRole : uint8_t {
        kSoftShadowRole = 1,  // "soft_shadow"
        kIndexRole = 2,       // has "index"
        kLeftRole = 4,        // has "left"
        kRightRole = 8,       // has "right"
        kBrakeRole = 16,      // has "brake"
    };
    static uint8_t meshRoleOfName(const char* name);
    // The model's direct sub-meshes in order, found at create (empty without a model).
    const std::vector<int>& getSubMeshes() const { return mSubMeshes; }
    const Orvo::cRenderResMaterial& getOwnMaterial() const { return mOwnMaterial; }
    void setInShadow(bool inShadow) { mInShadow = inShadow; }
    bool isInShadow() const { return mInShadow; }
    float getSunIntensity() const { return mSunIntensity; }
    // Only the first call acts: shrunk, and the top speed times 0.7.
    void shrinkY();
    bool isShrunk() const { return mShrunk; }
    float getShrinkScale() const { return mShrinkScale; }
    float getWobble() const { return mWobble; }
    void addWobbleImpulse(float impulse) { mWobbleImpulse += impulse; }

    // A force at a point relative to the centre of mass, when there is a body.
    void addForce(const Orvo::vec3& force, const Orvo::vec3& point);
    // One step of the wobble spring (mass 5, damping 15, stiffness 700).
    void calcWobble(float dt);
    // Parts of simulate.
    void updateInShadow(float dt);
    void updateShrink(float dt);

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    // The model resource of the render model file: the one looked up last while the name is the same.
    Orvo::cRenderResModel renderModel() override;
    // Size, own material and sub-meshes of the render model (at create, and again
    // when the model was replaced); the kinds read what they need of it.
    virtual void readModel();
    // At create, in place of readModel, when the node the car parked at its last destroy came
    // back (what was read of it still holds): what a new node would show that a car's drive
    // changes (the sun-shadow value of the own material; the kinds add theirs).
    virtual void retakeModel();
    // What readModel read of the node: set aside with the node when the car parks it (destroy),
    // taken back with it (create). Renewing a car keeps what is set aside.
    struct sModelRead {
        uint32_t renderNodeSerial = 0;
        int modelHandle = 0;
        uint32_t modelSerial = 0;
        std::vector<int> subMeshes;
        uint8_t meshRoles[32] = {};
        size_t meshRoleCount = 0;
        int32_t softShadowMesh = -1;
        Orvo::vec3 size = Orvo::vec3(1.0f, 1.0f, 1.0f);
        Orvo::cRenderResMaterial ownMaterial;
        float sunIntensitySet = -1.0f;
    };
    // Swaps what the car read of its node with `other`.
    void swapModelRead(sModelRead& other);
    // What is set aside while the car's node is parked: it stays the car's own when another car
    // is copied onto it (renew copies a new car).
    struct sParkedRead : sModelRead {
        sParkedRead() = default;
        sParkedRead(const sParkedRead&) {}
        sParkedRead& operator=(const sParkedRead&) { return *this; }
    };
    sParkedRead mParkedRead;
    // The transform with the wobble's squash (x and y by sqrt(1 / (1 + w)), z by 1 + w).
    btTransform squashed(const btTransform& transform) const;
    // Gives a transform to the render node, its basis columns scaled.
    void setNodeTransform(const btTransform& transform, float sx = 1.0f, float sy = 1.0f, float sz = 1.0f);
    // Gives a transform to the body, when there is one, its broadphase box too.
    void setBodyTransform(const btTransform& transform);
    // The frame's drive of the body along the road: its box follows in the
    // next physics step (see BulletRigidBody::moveKinematic).
    void driveBody(const btTransform& transform);
    // Plays a slot of the sound bank once (nothing without a bank or slot).
    static void playSound(int id, bool fadeIn = false);
    // The run world the car is in, or null (another world, or none): the cast
    // is made once per world the car joins, not at every question of a frame.
    cGameWorldVrenn* runWorld() const;

    float mBaseTopSpeed = 0.0f;
    bool mMoving = true;
    bool mDynamic = false;
    bool mRebuildPending = false;
    std::string mText;
    btTransform mTransform = btTransform::getIdentity();
    bool mThrottle = false;
    bool mBrake = false;
    float mSpeed = 0.0f;
    float mYaw = 0.0f;
    float mYawRate = 0.0f;
    float mMaxYaw = 0.4f;
    float mMaxYaw2 = 0.4f;  // not read
    float mAcceleration = 5.0f;
    float mUnused1 = 1.0f;
    float mCoastDecel = 5.0f;
    float mMaxYawRate = 0.7f;
    float mSteerAccel = 4.0f;
    float mTopSpeed = 12.0f;
    float mBrakeDecel = 20.2f;
    float mRoadDistance = 0.0f;
    float mSteering = 0.0f;
    float mSplinePos = 0.0f;
    float mLateralSpeed = 0.0f;
    float mPrevLateralSpeed = 0.0f;
    float mRoll = 0.0f;
    float mRollVel = 0.0f;
    float mPrevSpeed = 0.0f;
    float mPitch = 0.0f;
    float mPitchVel = 0.0f;
    int32_t mSoftShadowMesh = -1;
    int32_t mUnusedWords[3] = {0, 0, 0};
    float mWobbleImpulse = 0.0f;
    float mWobble = 0.0f;
    float mWobbleVel = 0.0f;
    Orvo::cRenderResMaterial mOwnMaterial;
    Orvo::vec3 mSize = Orvo::vec3(1.0f, 1.0f, 1.0f);
    float mJumpHeight = 0.0f;
    float mJumpVelocity = 0.0f;
    bool mInShadow = false;
    float mSunIntensity = 1.0f;
    float mSunIntensitySet = -1.0f;  // the value in mOwnMaterial's "sunIntensity"
    float mShrinkScale = 1.0f;
    bool mShrunk = false;
    std::vector<int> mSubMeshes;
    // The roles of mSubMeshes' first mMeshRoleCount sub-meshes (all but beyond 32), read at
    // readModel from the names, or from the run world's record of the model; meshRole reads any.
    uint8_t mMeshRoles[32] = {};
    size_t mMeshRoleCount = 0;
    uint8_t meshRole(size_t i) const;
    int mModelHandle = 0;       // the render node the sub-meshes were read from,
    uint32_t mModelSerial = 0;  // and its serial (cActorMesh::getRenderNodeSerial)

private:
    cRunWorldOf mRunWorld;  // forgotten when the car joins a world
};
