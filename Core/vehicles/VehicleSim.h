// The engine's detailed car model: a chassis rigid body of primitive shapes,
// wheels that feel the ground through three suspension rays each, a tyre
// model, an engine with a torque table, a gearbox with automatic shifting and
// up to three differentials, all from one XML file with the root "VEHICLESIM".
// Chassis space: +Z forward, +Y up. Stepped from the physics update of its
// world, on that thread only.
#pragma once

#include "Core/vehicles/DriveTrainSim.h"

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <vector>

namespace pugi {
class xml_node;
}

namespace Orvo {
class PhysicsWorld;
class BulletRigidBody;
class BulletShape;
}  // namespace Orvo

struct WheelSimConstructionInfo {
    btVector3 mConnectionPoint = btVector3(0, 0, 0);
    btVector3 mWheelDirection = btVector3(0, -1, 0);
    btVector3 mAxle = btVector3(-1, 0, 0);
    float mRestLength = 1.0f;
    float mTravel = 500.0f;  // hundredths of a length unit
    float mStiffness = 25.0f;
    float mDampingCompression = 1.0f;
    float mDampingRelaxation = 3.0f;
    float mRadius = 0.3f;
    bool mSteered = false;
    float mDriveRatio = 1.0f;
    float mBrakeForce = 0.0f;
};

// One of a wheel's three suspension rays.
struct sWheelSimRay {
    float mHitFraction = 0.0f;
    btVector3 mContactPoint = btVector3(0, 0, 0);
    btVector3 mContactNormal = btVector3(0, 1, 0);
    float mSuspensionLength = 0.0f;
    bool mInContact = false;
    const btCollisionObject* mGroundObject = nullptr;
    btVector3 mRayDirection = btVector3(0, -1, 0);
    btVector3 mGroundVelocity = btVector3(0, 0, 0);
};

class BulletWheelSim {
public:
    static constexpr int kRays = 3;

    // 16-byte aligned through Bullet's allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    BulletWheelSim(WheelSimConstructionInfo& info, Orvo::PhysicsWorld* world, Orvo::BulletRigidBody* chassis);
    BulletWheelSim(const BulletWheelSim&) = delete;
    BulletWheelSim& operator=(const BulletWheelSim&) = delete;
    virtual ~BulletWheelSim() = default;

    virtual void updateWheel(float dt);
    virtual float getSuspensionForce() { return mSuspensionForce; }
    virtual void setDefaultParams();
    virtual void recalcPositions();
    virtual void recalcTransform();
    virtual void calcSuspension(float dt);
    // Casts the next of the three rays.
    virtual void rayCast();
    virtual void castRay(const btVector3& from, const btVector3& to);

    // The shortest length among the rays in contact, at most the rest length.
    float getSuspensionLen() const;
    float calcLoad() const;
    btVector3 getGroundNormal() const { return mRays[mBestRay].mContactNormal; }
    void getRayStartEnd(btVector3* start, btVector3* end) const;

    btTransform getTransform() const;
    btTransform getRenderTransform() const;
    btTransform getLocalTransform() const;
    btTransform getBoneTransform(const btVector3& position) const;
    btVector3 getFeetPoint() const;
    btVector3 getFeetPointLocal() const;
    btVector3 getWheelPosChassisLocal() const;

    void setSteering(float angle);
    void setAngularVelocity(float angvel) { mAngularVelocity = angvel; }
    float getSteerAngle() const { return mSteerAngle; }
    btVector3 getWheelAxleWS() const { return mAxleWS; }
    btVector3 getChassisConnectionPoint() const { return mConnectionPoint; }
    float getWheelDrivePercent() const { return mDriveRatio; }
    void SetWheelDrivePercent(float ratio) { mDriveRatio = ratio; }
    void setPacMultipliers(float a, float b, float c) { mTyre.setMultipliers(a, b, c); }
    void resetRayResults();
    void setEnabled(bool on);

    // --- state, read and written by the vehicle and its drive train ---
    sWheelSimRay mRays[kRays];
    float mVisualSuspensionLength;
    int mCurrentRay = 0;
    int mBestRay = 0;
    cPacejka mTyre;
    btVector3 mConnectionPoint;
    btVector3 mWheelDirection;
    btVector3 mAxle;
    btVector3 mSteeredAxle;
    float mRestLength;
    float mStiffness;
    float mDampingCompression;
    float mDampingRelaxation;
    float mTravel;
    float mRadius;
    float mInertia;
    bool mSteered;
    float mSteerAngle;
    float mSpinAngle;
    float mLoad;
    bool mEnabled;
    btTransform mWorldTransform;
    Orvo::BulletRigidBody* mChassis;  // not owned
    float mDriveRatio;
    btVector3 mAxleWS = btVector3(0, 0, 0);
    btVector3 mHardPointWS = btVector3(0, 0, 0);
    btVector3 mWheelDirectionWS = btVector3(0, -1, 0);
    float mInverseContactProjection = 1.0f;
    float mSuspensionVelocity = 0.0f;
    float mSuspensionForce = 0.0f;
    float mAngularVelocity = 0.0f;
    float mLongitudinalVelocity = 0.0f;
    float mHorizontalSpeedSquared = 0.0f;
    float mCombinedSlip = 0.0f;
    float mSlipAngle = 0.0f;
    float mSlipRatio = 0.0f;
    float mBrakeForce = 0.0f;
    float mHandBrakeForce = 804.0f;
    bool mSmoothSuspension = true;
    Orvo::PhysicsWorld* mWorld;
    btVector3 mTyreForce = btVector3(0, 0, 0);
    float mRoadTorque = 0.0f;
    float mFreeRollingSpeed = 0.0f;
    float mBrakeTorque = 0.0f;
    float mSavedNextAngularVelocity = 0.0f;
    float mNextAngularVelocity = 0.0f;
    float mPreviousLateralVelocity = 0.0f;
    float mLockingTorque = 0.0f;
    float mDiffTorque = 0.0f;
    float mCenterDiffTorque = 0.0f;
    float mDriveRatioActual = 0.0f;
    float mDrivePercent = 0.0f;
    float mAvChangeNeed = 0.0f;
    float mFrameAvChange = 0.0f;
    float mFunctionSteepness = 0.0f;
    bool mDrivenNow = false;
    bool mDrivenNextFrame = false;
};

class BulletVehicleSim {
public:
    BulletVehicleSim();
    explicit BulletVehicleSim(Orvo::PhysicsWorld* world);
    BulletVehicleSim(const BulletVehicleSim&) = delete;
    BulletVehicleSim& operator=(const BulletVehicleSim&) = delete;
    virtual ~BulletVehicleSim();

    // Builds the vehicle from a description file, the chassis at `start`.
    // True when the chassis exists; a vehicle that has one refuses a second.
    bool create(const char* file, Orvo::PhysicsWorld* world, const btTransform& start);
    // Nothing without a chassis.
    virtual void update(float dt);
    void reset();
    void setSteerAxis(float axis);  // clamped to [-1, 1]
    void setStopped(bool on) { mStopped = on; }
    void setWheelsBlocked(bool on) { mWheelsBlocked = on; }

    Orvo::BulletRigidBody* getChassis() const { return mChassis; }
    btTransform getMatrix() const;
    btTransform getMatrixNow() const;
    void setMatrix(btTransform& transform);
    btVector3 getLinearVelocity() const;
    float getSpeed() const;
    btVector3 getSize() const;
    int getWheelsOnGround() const;
    float getDrivenWheelAngvel() const;
    float getWheelAngvel(int wheel) const;  // 0 for an index past the wheels
    float getGearBoxFinalRatio() const;

    size_t getNumWheels() const { return mWheels.size(); }
    BulletWheelSim* getWheel(int wheel) const;  // null for an index past the wheels
    const std::vector<BulletWheelSim*>& getWheels() const { return mWheels; }
    cEngineSim& getEngine() { return mEngine; }
    cGearBoxSim& getGearBox() { return mGearBox; }
    cDriveTrainSim& getDriveTrain() { return mDriveTrain; }

    // Per-wheel drive-train terms; an index past the wheels reads 0 (false)
    // and writes nothing.
    float getWheelLockingTorque(int w) const;
    void setWheelLockingTorque(int w, float v);
    float getWheelDiffTorque(int w) const;
    void setWheelDiffTorque(int w, float v);
    float getWheelCenterDiffTorque(int w) const;
    void setWheelCenterDiffTorque(int w, float v);
    float getWheelDriveRatioActual(int w) const;
    void setWheelDriveRatioActual(int w, float v);
    float getWheelDrivePercent(int w) const;
    void setWheelDrivePercent(int w, float v);
    float getWheelAvChangeNeed(int w) const;
    void setWheelAvChangeNeed(int w, float v);
    float getWheelFunctionSteepness(int w) const;
    void setWheelFunctionSteepness(int w, float v);
    float getWheelFrameAvChange(int w) const;
    void setWheelFrameAvChange(int w, float v);
    bool getWheelDrivenNow(int w) const;
    void setWheelDrivenNow(int w, bool v);
    bool getWheelDrivenNextFrame(int w) const;
    void setWheelDrivenNextFrame(int w, bool v);

    // Engine torque at an engine speed and throttle, with engine braking.
    float lookupTorque(float rpm, float throttle, float dt);

    void calculate(float dt);
    void calcBrakes();
    void calcSlip(BulletWheelSim* wheel, float vz, const btVector3& v, float& slipAngle, float& slipRatio, float dt);
    void updateSteering(float dt);
    void applySuspensionForces(float dt);
    void handleAeroDynamics(float dt);
    void setDefaults();

    // Whether the engine drives the wheels in this step: a gear, a rear-end
    // ratio, a closed clutch and a driven wheel.
    bool isDriveEngaged() const { return mDriveEngaged; }

    // --- inputs, written directly by the vehicle's user ---
    float mThrottle = 0.0f;
    float mBrake = 0.0f;
    float mHandbrake = 0.0f;

    float mMaxSteerAngle = 0.72f;
    float mAirDrag = 10.0f;
    float mAeroFactor = 0.0f;
    btVector3 mPrevChassisAngularVelocity = btVector3(0, 0, 0);
    btVector3 mChassisAngularAcceleration = btVector3(0, 0, 0);
    float mSteerAxis = 0.0f;
    float mAppliedSteerAxis = 0.0f;
    float mBrakeTorqueCoefficients[4] = {33.0f, 1.84f, 0.136f, 0.031f};
    float mDriveRatioSum = 0.0f;
    float mEngineTorque = 0.0f;
    float mIdleAngularVelocity = 0.0f;
    float mDriveLineInertia = 0.04f;
    float mGearBoxOutputSpeed = 0.0f;
    float mDriveShaftSpeed = 0.0f;

private:
    void parseChassis(const pugi::xml_node& chassis, const btTransform& start);
    void parseWheels(const pugi::xml_node& wheels);
    void parseEngine(const pugi::xml_node& engine);
    void tyreForces(float dt);
    void applyTyreForces(float dt);

    std::vector<Orvo::BulletShape*> mChassisShapes;  // every shape made; a compound owns its children
    Orvo::BulletRigidBody* mChassis = nullptr;       // owned
    Orvo::PhysicsWorld* mWorld = nullptr;            // not owned
    bool mStopped = false;
    bool mWheelsBlocked = false;
    bool mHadBrakeTorque = false;
    bool mDriveEngaged = false;
    cDriveTrainSim mDriveTrain;
    cEngineSim mEngine;
    cGearBoxSim mGearBox;
    std::vector<_LookupTorqueTableEntry*> mTorqueTable;  // owned, in file order
    std::vector<BulletWheelSim*> mWheels;                // owned, in file order
};
