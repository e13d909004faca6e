// One wheel of the raycast and the simple vehicle: a ray from its connection
// point finds the walkable ground, a spring-damper gives the suspension force
// the vehicle pushes the chassis with, and the torques of the friction model,
// the brakes and the engine turn its spin. Chassis space: +Z forward, +Y up.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstddef>

namespace Orvo {

class PhysicsWorld;
class BulletRigidBody;

// What a wheel is built from; the defaults are those a vehicle file starts from.
struct WheelConstructionInfo {
    btVector3 mChassisConnectionPoint = btVector3(0, 0, 0);
    btVector3 mWheelDirection = btVector3(0, -1, 0);
    btVector3 mWheelAxle = btVector3(-1, 0, 0);
    float mSuspensionRestLength = 1.0f;
    float mSuspensionTravel = 500.0f;  // hundredths of a length unit
    float mSuspensionStiffness = 25.0f;
    float mDampingCompression = 1.0f;
    float mDampingRelaxation = 3.0f;
    float mMaxSuspensionForce = 25000.0f;  // kept; the model does not read it
    float mCamberMin = 0.0f;
    float mCamberMax = 0.0f;
    float mWheelRadius = 0.3f;
    bool mSteered = false;
    float mDriveRatio = 1.0f;  // 0 or less: not driven
};

class BulletWheel {
public:
    // 16-byte aligned through Bullet's allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    BulletWheel(WheelConstructionInfo& info, PhysicsWorld* world, BulletRigidBody* chassis);
    BulletWheel(const BulletWheel&) = delete;
    BulletWheel& operator=(const BulletWheel&) = delete;
    virtual ~BulletWheel() = default;

    // The suspension step: ground probe, length, spring-damper force, camber,
    // sink depth and the smoothed length for drawing.
    virtual void update(float dt);
    // Closest walkable hit between the two points; sets the contact fields.
    void rayCast(btVector3& from, btVector3& to);
    // The spin step: ground torque, snapping to the free-rolling speed when the
    // ground torque carried the spin past it, then the drive torque.
    void applyTorques(float dt, bool locked);

    // World hard point, wheel direction and axle from the chassis's
    // interpolated transform, or from its current one.
    void calcPositions();
    void calcPositionsNow();
    btVector3 getHubPosLocal() const;
    // The world transform for drawing: steer, camber and rolling angle.
    btTransform getMatrix() const;

    void setSteerAngle(float angle);  // clamped to [-0.75, 0.75]
    float getSteerAngle() const { return mSteerAngle; }
    void resetRayInfo();
    float getSuspensionRestLength() const { return mSuspensionRestLength; }

    void tuneSetSuspensionDampingCompression(float v) { mDampingCompression = v; }
    float tuneGetSuspensionDampingCompression() const { return mDampingCompression; }
    void tuneSetSuspensionDampingRelaxation(float v) { mDampingRelaxation = v; }
    float tuneGetSuspensionDampingRelaxation() const { return mDampingRelaxation; }
    void tuneSetSuspensionStiffness(float v) { mSuspensionStiffness = v; }
    float tuneGetSuspensionStiffness() const { return mSuspensionStiffness; }
    void tuneSetConnectionPointY(float y) { mChassisConnectionPoint.setY(y); }
    float tuneGetConnectionPointY() const { return mChassisConnectionPoint.y(); }
    void tuneSetDriveRatio(float v) { mDriveRatio = v; }
    float tuneGetDriveRatio() const { return mDriveRatio; }
    void tuneSetWheelRadius(float radius);
    float tuneGetWheelRadius() const { return mWheelRadius; }
    // The rest length; the length bounds follow it.
    void tuneSetSuspensionLen(float restLength);
    float tuneGetSuspensionLen() const { return mSuspensionRestLength; }

    void calcInertia();
    // Saves (restores) damping, stiffness, rest length and radius; the length
    // bounds stay as they are.
    void pushData();
    void popData();

    // --- state, read and written by the vehicles and the engine ---
    PhysicsWorld* mWorld;
    BulletRigidBody* mChassis;
    btVector3 mContactNormal = btVector3(0, 1, 0);  // world; the wheel direction without contact
    btVector3 mContactPoint = btVector3(0, 0, 0);
    btVector3 mPrevContactPoint = btVector3(0, 0, 0);
    float mSuspensionLength = 1.0f;
    float mSmoothedSuspensionLength = 1.0f;
    btVector3 mHardPointWS = btVector3(0, 0, 0);
    btVector3 mWheelDirectionWS = btVector3(0, -1, 0);
    btVector3 mWheelAxleWS = btVector3(1, 0, 0);
    bool mInContact = false;
    const btCollisionObject* mGroundObject = nullptr;
    float mHitFraction = 0.0f;
    btVector3 mChassisConnectionPoint;  // chassis space
    btVector3 mWheelDirection;
    btVector3 mWheelAxle;
    float mWheelRadius;
    float mWheelInertia = 1.2f;
    float mSuspensionRestLength;
    float mSuspensionTravel;
    float mCamberMin, mCamberMax;
    float mSuspensionStiffness, mDampingCompression, mDampingRelaxation;
    float mMinSuspensionLength, mMaxSuspensionLength;
    float mSteerAngle = 0.0f;
    float mRollingAngle = 0.0f;  // degrees, in (-360, 360)
    float mCamber = 0.0f;
    float mDriveRatio;
    float mSlipRatio = 0.0f;         // written by the friction model
    float mDrivelineInertia = 0.0f;  // written by the engine
    float mSinkDepth = 0.0f;         // 0 to 0.2
    float mContactFactor = 0.0f;     // 1 / (normal . direction), clipped
    float mSuspensionRelativeVelocity = 0.0f;
    float mSuspensionForce = 0.0f;
    bool mSteered;
    float mAngularVelocity = 0.0f;  // radians per second
    float mGroundTorque = 0.0f;     // summed by the friction model
    float mDriveTorque = 0.0f;      // from the engine, addTorqueToWheels and the brakes
    float mFreeRollingAngularVelocity = 0.0f;
    bool mEnabled = true;
    bool mHeightSmoothing = true;

private:
    void calcPositionsFrom(const btTransform& chassis);

    float mSavedDampingCompression = 0.0f, mSavedDampingRelaxation = 0.0f, mSavedStiffness = 0.0f;
    float mSavedRestLength = 0.0f, mSavedRadius = 0.0f;
};

}  // namespace Orvo
