// The raycast vehicle: a chassis rigid body built from a vehicle file, wheels
// that find the ground with one ray each and push the chassis with their
// suspension, a tyre friction model, brakes, air drag and an engine with an
// automatic gearbox. Chassis space: +Z forward, +Y up. Its owner calls update
// after every physics step of the world.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace pugi {
class xml_node;
}

namespace Orvo {

class PhysicsWorld;
class BulletRigidBody;
class BulletShape;
class BulletWheel;
class cCarEngine;

float sign(float x);  // 1 for 0 and above, else -1

class cSlipCurveElem {
public:
    cSlipCurveElem(float slip, float force) : mSlip(slip), mForce(force) {}
    float mSlip;
    float mForce;
};

class BulletVehicle {
public:
    static constexpr int kGripFactors = 8;  // wheels past these grip with 1.0

    explicit BulletVehicle(PhysicsWorld* world);
    ~BulletVehicle();
    BulletVehicle(const BulletVehicle&) = delete;
    BulletVehicle& operator=(const BulletVehicle&) = delete;

    // Builds chassis, wheels, friction and engine from a vehicle file, the
    // chassis at `transform`. True when the vehicle has a chassis; a vehicle
    // that has one already refuses a second create.
    bool create(const char* fileName, btTransform& transform);
    void update(float dt);

    void setThrottle(float throttle) { mThrottle = throttle; }
    float getThrottle() const { return mThrottle; }
    void setBrake(float brake) { mBrake = brake; }
    float getBrake() const { return mBrake; }
    void setSteerAngle(float angle);
    void addTorqueToWheels(float torque);

    BulletRigidBody* getChassis() const { return mChassis; }
    cCarEngine* getEngine() const { return mEngine; }
    const std::vector<BulletWheel*>& getWheels() const { return mWheels; }
    // Null past the last wheel.
    BulletWheel* getWheel(unsigned int index) const;
    btTransform getMatrix() const;
    btTransform getMatrixNow() const;
    void setMatrix(btTransform& transform);
    float getWheelRadius(unsigned int index) const;

    btVector3 getLinearVelocity() const;
    float getVehicleSpeed() const;
    float getSignedVehicleSpeed() const;
    float getVehicleWheelSpeed() const;
    int getDrivenWheelCount() const;
    float getDrivenWheelAngvel() const;
    float getDrivenWheelAngvel(int& count) const;
    float getDrivenWheelTorque() const;
    float getDrivenWheelDriveTorque() const;
    int getWheelsOnGround() const;
    btVector3 getSize() const;

    bool engineRunning() const;
    void setEngineRunning(bool on);
    float tuneGetTorqueMul() const;
    void tuneSetTorqueMul(float mul);
    void tuneSetForwardFriction(float friction) { mForwardFriction = friction; }
    float tuneGetForwardFriction() const { return mForwardFriction; }
    float getSideFriction() const { return mSideFriction; }
    float getBrakeTorque() const { return mBrakeTorque; }
    float getRollingResistance() const { return mRollingResistance; }
    float getAirResistance() const { return mAirResistance; }
    void setWheelHeightSmoothing(bool on);
    // On: the chassis leaves the vehicles' group and meets only bodies and ground.
    void setGhostMode(bool on);
    void reset();
    void limitToAxis();

    float lookupSlipCurve(float slip) const;
    void addSlipCurveElem(float slip, float force);

    void updateWheels(float dt);

private:
    void readChassis(const pugi::xml_node& chassis, btTransform& transform);
    void readWheels(const pugi::xml_node& wheels);
    void readFriction(const pugi::xml_node& friction);
    void readEngine(const pugi::xml_node& engine);
    void updateFriction();
    void applyBrakes(float dt, float brake);
    void applyAirDrag(float dt);
    float gripFactor(size_t wheel) const;

    PhysicsWorld* mWorld;                 // not counted
    BulletRigidBody* mChassis = nullptr;  // owned
    cCarEngine* mEngine = nullptr;        // owned; null when the file has none
    std::vector<BulletWheel*> mWheels;    // owned, in file order
    float mSideFriction = 4.0f;
    float mSideFrictionFactor = 1.0f;
    float mForwardFriction = 4.0f;
    float mForwardFrictionFactor = 1.0f;
    float mThrottle = 0.0f;
    float mBrake = 0.0f;
    bool mWheelsLocked = false;
    float mBrakeTorque = 280.0f;
    float mRollingResistance = 2.5f;
    float mAirResistance = 0.5f;
    float mGripFactors[kGripFactors] = {1, 1, 1, 1, 1, 1, 1, 1};
    float mAirFactor = 1.0f;
    BulletShape* mChassisShape = nullptr;     // owned: the part, or the compound owning the parts
    std::vector<cSlipCurveElem*> mSlipCurve;  // owned, in file order
};

}  // namespace Orvo
