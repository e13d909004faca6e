// The simple vehicle: the raycast vehicle's chassis, wheels and tyre friction
// without engine, gearbox, slip curve, air drag or grip factors. Torque reaches
// the wheels only through addTorqueToWheels; a timed slip effect changes the
// side friction for a while. Built from a vehicle file or from a template, a
// vehicle file parsed once and kept in memory.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

// A vehicle file parsed once, to build any number of simple vehicles from.
class cSimpleVehicleTemplate {
public:
    cSimpleVehicleTemplate() = default;
    ~cSimpleVehicleTemplate() = default;
    cSimpleVehicleTemplate(const cSimpleVehicleTemplate&) = delete;
    cSimpleVehicleTemplate& operator=(const cSimpleVehicleTemplate&) = delete;

    // A missing or empty file leaves the template as it was.
    void load(const char* fileName);
    pugi::xml_document& getDoc() { return mDoc; }
    std::string getName() const { return mName; }

private:
    std::string mName;
    pugi::xml_document mDoc;
};

namespace Orvo {

class PhysicsWorld;
class BulletRigidBody;
class BulletShape;
class BulletWheel;

class BulletSimpleVehicle {
public:
    explicit BulletSimpleVehicle(PhysicsWorld* world);
    ~BulletSimpleVehicle();
    BulletSimpleVehicle(const BulletSimpleVehicle&) = delete;
    BulletSimpleVehicle& operator=(const BulletSimpleVehicle&) = delete;

    // True when the vehicle has a chassis; a vehicle that has one already
    // refuses a second create.
    bool create(const char* fileName, btTransform& transform);
    bool create(cSimpleVehicleTemplate* vehicleTemplate, btTransform& transform);
    void update(float dt);

    void setBrake(float brake) { mBrake = brake; }
    float getBrake() const { return mBrake; }
    // Wakes the chassis for a torque that is not 0: a parked vehicle may sleep.
    void addTorqueToWheels(float torque);
    void setSteerAngle(float angle);
    // Side friction `sideFriction` for `duration` seconds; a second call while
    // the effect runs restarts it and keeps the side friction to come back to.
    void slipEffect(float duration, float sideFriction);
    void reset();
    void stepWheels(float dt);
    void simpleUpdateWheels();

    BulletRigidBody* getChassis() const { return mChassis; }
    const std::vector<BulletWheel*>& getWheels() const { return mWheels; }
    BulletWheel* getWheel(unsigned int index) const;  // null past the last wheel
    btTransform getMatrix() const;
    btTransform getMatrixNow() const;
    void setMatrix(btTransform& transform);
    float getWheelRadius(unsigned int index) const;
    int getWheelsOnGround() const;
    btVector3 getSize() const;
    btVector3 getLinearVelocity() const;
    float getVehicleSpeed() const;
    float getSignedVehicleSpeed() const;
    // On: the chassis collides with nothing; the wheels still find the ground.
    void setGhostMode(bool on);

    float getSideFriction() const { return mSideFriction; }
    float getForwardFriction() const { return mForwardFriction; }
    float getBrakeTorque() const { return mBrakeTorque; }
    float getRollingResistance() const { return mRollingResistance; }
    float getAirResistance() const { return mAirResistance; }
    bool isSlipEffectActive() const { return mSlipEffectActive; }

private:
    bool build(const pugi::xml_document& doc, btTransform& transform);
    void readChassis(const pugi::xml_node& chassis, btTransform& transform);
    void updateFriction();

    PhysicsWorld* mWorld;                 // not counted
    BulletRigidBody* mChassis = nullptr;  // owned
    std::vector<BulletWheel*> mWheels;    // owned, in file order
    float mSideFriction = 4.0f;
    float mForwardFriction = 4.0f;
    float mSavedSideFriction = 1.0f;
    bool mSlipEffectActive = false;
    float mSlipEffectTime = 0.0f;
    float mThrottle = 0.0f;  // no operation reads or sets it
    float mBrake = 0.0f;
    bool mWheelsLocked = false;
    float mBrakeTorque = 280.0f;
    float mRollingResistance = 2.5f;
    float mAirResistance = 0.5f;           // stored; no step uses it
    BulletShape* mChassisShape = nullptr;  // owned
};

}  // namespace Orvo
