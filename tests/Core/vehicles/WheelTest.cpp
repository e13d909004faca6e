// The wheel alone, under a chassis body held still above the ground: which
// bodies its ray takes for ground, the suspension force, the contact factor,
// sinking, smoothing and the spin step.
#include "Core/vehicles/BulletWheel.h"
#include "VehicleScene.h"

#include <cmath>
#include <memory>

using namespace Orvo;
using namespace vehicletest;

namespace {

// Drives a single wheel by hand, without a vehicle, and compares its public fields with values
// worked out on paper. The helpers place a chassis box at a chosen height and hang a fresh wheel
// on it, so no wheel state passes from one table case to the next. Contact tests set the chassis
// height and velocity before calling update, which casts the ray and fills in length, force and
// sink. Spin tests skip update: they write speeds and torques into the wheel and call applyTorques
// directly.
class WheelTest : public VehicleScene {
protected:
    // A chassis box (kept out of every ray) with its centre at `height`.
    BulletRigidBody* chassisAt(float height, float mass = 100.0f) {
        return addBox(btVector3(1, 0.2f, 1), mass, at(0, height, 0), 2, 0);
    }
    std::unique_ptr<BulletWheel> wheel(BulletRigidBody* chassis, float rest = 0.5f, float radius = 0.3f) {
        WheelConstructionInfo info;
        info.mSuspensionRestLength = rest;
        info.mWheelRadius = radius;
        return std::unique_ptr<BulletWheel>(new BulletWheel(info, mWorld.get(), chassis));
    }
};

}  // namespace

TEST_F(WheelTest, GroundIsOnlyWalkableSolidFlatEnough) {
    // The ray from y = 1.2 reaches down to 0.4; the plane at 0 is out of reach.
    struct Case {
        const char* what;
        short group;
        bool trigger;
        float tiltDegrees;
        bool contact;
    };
    // The ray is rest length plus radius, 0.5 + 0.3, long. On the wheel's axis the box top is at
    // 0.7 when flat, about 0.78 at 45 degrees and 0.9 at 60, all within reach, so a refused
    // contact comes from the group, the trigger flag or the slope and not from distance.
    const Case cases[] = {
        {"walkable box", 16, false, 0, true},
        {"box of the body group", 1, false, 0, false},
        {"walkable trigger", 16, true, 0, false},
        {"walkable slope of 45 degrees", 16, false, 45, true},
        {"walkable slope of 60 degrees is a wall", 16, false, 60, false},
    };
    BulletRigidBody* chassis = chassisAt(1.2f);
    for (const Case& c : cases) {
        btTransform where = at(0, 0.5f, 0);
        where.setRotation(btQuaternion(btVector3(1, 0, 0), c.tiltDegrees * SIMD_RADS_PER_DEG));
        BulletRigidBody* ground = addBox(btVector3(4, 0.2f, 4), 0.0f, where, c.group);
        if (c.trigger) ground->setTrigger();
        std::unique_ptr<BulletWheel> w = wheel(chassis);
        w->update(kStep);
        EXPECT_EQ(w->mInContact, c.contact) << c.what;
        EXPECT_EQ(w->mGroundObject != nullptr, c.contact) << c.what;
        if (!c.contact) {
            // Without ground the suspension hangs at its full rest length and carries no load.
            EXPECT_FLOAT_EQ(w->mSuspensionLength, 0.5f) << c.what;
            EXPECT_FLOAT_EQ(w->mSuspensionForce, 0.0f) << c.what;
        }
        // This drops whichever body was added last, so nothing may be added after the ground
        // within a case. The chassis was added before the loop and serves all the cases.
        mBodies.pop_back();  // the ground goes for the next case
    }
}

TEST_F(WheelTest, ShortWheelTouchesTheGround) {
    // A ray 0.3 long: the slope test compares directions, not the ray.
    BulletRigidBody* chassis = chassisAt(0.25f);
    std::unique_ptr<BulletWheel> w = wheel(chassis, 0.1f, 0.2f);
    w->update(kStep);
    ASSERT_TRUE(w->mInContact);
    // The plane is 0.25 below the hard point; taking off the radius of 0.2 leaves 0.05, half the
    // rest length.
    EXPECT_NEAR(w->mSuspensionLength, 0.05f, 1e-4f);
    EXPECT_GT(w->mSuspensionForce, 0.0f);
}

TEST_F(WheelTest, SpringDamperForceTable) {
    // Rest 0.5, radius 0.3, ground 0.7 below the hard point: compressed by 0.1.
    struct Case {
        float verticalVelocity;
        float force;  // (0.1 x 25 - damping x velocity) x mass 100, not below 0
    };
    // Damping is 1 while compressing and 3 while extending. At -1 the force is (2.5 + 1) x 100 =
    // 350; at 0.2 it is (2.5 - 0.6) x 100 = 190; at 1 the sum is 2.5 - 3, below zero, so the force
    // stops at 0 and the suspension never pulls the chassis down.
    const Case cases[] = {{0.0f, 250.0f}, {-1.0f, 350.0f}, {1.0f, 0.0f}, {0.2f, 190.0f}};
    BulletRigidBody* chassis = chassisAt(0.7f);
    for (const Case& c : cases) {
        chassis->setLinearVelocity(btVector3(0, c.verticalVelocity, 0));
        std::unique_ptr<BulletWheel> w = wheel(chassis);
        w->update(kStep);
        ASSERT_TRUE(w->mInContact);
        EXPECT_NEAR(w->mSuspensionLength, 0.4f, 1e-4f);
        EXPECT_NEAR(w->mSuspensionForce, c.force, 0.05f) << "velocity " << c.verticalVelocity;
    }
}

TEST_F(WheelTest, GrazingContactHasFactorTenAndNoDamping) {
    // A wheel direction of length 0.05: normal . direction = -0.05 >= -0.1.
    BulletRigidBody* chassis = chassisAt(0.05f);
    // The chassis falls so that there is a velocity to ignore: at rest, the zero expected below
    // would prove nothing.
    chassis->setLinearVelocity(btVector3(0, -3, 0));
    WheelConstructionInfo info;
    info.mWheelDirection = btVector3(0, -0.05f, 0);
    BulletWheel w(info, mWorld.get(), chassis);
    w.update(kStep);
    ASSERT_TRUE(w.mInContact);
    EXPECT_FLOAT_EQ(w.mContactFactor, 10.0f);
    EXPECT_FLOAT_EQ(w.mSuspensionRelativeVelocity, 0.0f);
}

TEST_F(WheelTest, SinksWhileSpinningInPlaceAndComesBack) {
    BulletRigidBody* chassis = chassisAt(0.7f, 0.0f);
    std::unique_ptr<BulletWheel> w = wheel(chassis);
    auto run = [&](float seconds, float spin) {
        // Adding 0.5 before the cast rounds to the nearest whole step, so 0.5 s gives 30 steps.
        // Spin and slip are written again before each update, so every step starts from the same
        // input.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) {
            w->mAngularVelocity = spin;
            w->mSlipRatio = 1.0f;
            w->update(kStep);
        }
    };
    run(0.5f, 10.0f);
    EXPECT_NEAR(w->mSinkDepth, 0.1f, 1e-4f);
    run(1.0f, 10.0f);
    // Sinking runs at 0.2 per second. After 1.5 s that would make 0.3, but the depth stops at 0.2.
    // The suspension length is then 0.4 + 0.2 = 0.6, beyond the rest length of 0.5.
    EXPECT_FLOAT_EQ(w->mSinkDepth, 0.2f);
    EXPECT_NEAR(w->mSuspensionLength, 0.6f, 1e-4f);  // the sink lowers the wheel
    run(0.5f, 2.0f);                                 // too slow to dig
    EXPECT_NEAR(w->mSinkDepth, 0.1f, 1e-4f);
    run(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(w->mSinkDepth, 0.0f);

    int actor = 0;
    mGround->setUserPointer(&actor);  // the ground of an actor never gives way
    run(0.5f, 10.0f);
    EXPECT_FLOAT_EQ(w->mSinkDepth, 0.0f);
    // The pointer refers to a local of this test, while the ground belongs to the fixture, so it
    // is cleared before the local goes out of scope.
    mGround->setUserPointer(nullptr);
}

TEST_F(WheelTest, DrawnLengthSmoothing) {
    BulletRigidBody* chassis = chassisAt(0.7f, 0.0f);
    std::unique_ptr<BulletWheel> w = wheel(chassis);
    w->mSmoothedSuspensionLength = 1.4f;
    w->update(kStep);
    // The true length is 0.4, a full 1.0 below the drawn one. The drawn length approaches it by at
    // most 2 units per second, so one step covers only 2 x kStep.
    EXPECT_NEAR(w->mSmoothedSuspensionLength, 1.4f - 2.0f * kStep, 1e-5f);
    w->mHeightSmoothing = false;
    w->update(kStep);
    EXPECT_FLOAT_EQ(w->mSmoothedSuspensionLength, w->mSuspensionLength);
}

TEST_F(WheelTest, SpinStepTable) {
    struct Case {
        const char* what;
        float spin, freeRolling, groundTorque, driveTorque, drivelineInertia;
        bool locked;
        float expected;
    };
    const float dt = 0.1f;
    // The wheel's own inertia is 1.2, so a torque of 12 over 0.1 s changes the spin by 1. With a
    // driveline inertia of 1.2 the ground torque gives only 0.5 and the drive torque still 1,
    // hence 11.5. A ground torque of -120 would take 10 to 0, past 5, so the spin stops at 5.
    // Locking also heads for 0: from 10 it crosses a free rolling speed of 5 and is held there,
    // but does not cross 20.
    const Case cases[] = {
        {"ground torque alone", 10, 0, 12, 0, 0, false, 11},
        {"the driveline adds inertia to the ground torque only", 10, 0, 12, 12, 1.2f, false, 11.5f},
        {"carried past free rolling: snaps to it", 10, 5, -120, 0, 0, false, 5},
        {"pulled up past free rolling: snaps to it", 0, 5, 120, 0, 0, false, 5},
        {"drive torque after the snap", 10, 5, -120, 12, 0, false, 6},
        {"locked: stopped, then the drive torque", 10, 20, 120, 12, 0, true, 1},
        {"locked above free rolling: the snap still applies", 10, 5, 0, 0, 0, true, 5},
        {"clamped forwards", 0, 0, 0, 1e7f, 0, false, 200},
        {"clamped backwards", 0, 0, 0, -1e7f, 0, false, -200},
    };
    BulletRigidBody* chassis = chassisAt(3.0f, 0.0f);
    for (const Case& c : cases) {
        std::unique_ptr<BulletWheel> w = wheel(chassis);
        w->mAngularVelocity = c.spin;
        w->mFreeRollingAngularVelocity = c.freeRolling;
        w->mGroundTorque = c.groundTorque;
        w->mDriveTorque = c.driveTorque;
        w->mDrivelineInertia = c.drivelineInertia;
        w->applyTorques(dt, c.locked);
        EXPECT_NEAR(w->mAngularVelocity, c.expected, 1e-4f) << c.what;
        // Both torques are used up by the call, so they have to be set again for each step.
        EXPECT_FLOAT_EQ(w->mGroundTorque, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(w->mDriveTorque, 0.0f) << c.what;
    }
}

TEST_F(WheelTest, RollingAngleStaysWithinAFullTurn) {
    BulletRigidBody* chassis = chassisAt(3.0f, 0.0f);
    std::unique_ptr<BulletWheel> w = wheel(chassis);
    for (int i = 0; i < 60; ++i) {
        w->mAngularVelocity = 100.0f;
        // With the spin equal to the free rolling speed and no torques, the snap has nothing to
        // change and the speed stays constant.
        w->mFreeRollingAngularVelocity = 100.0f;
        w->applyTorques(kStep, false);
    }
    // 100 rad/s for a second is 5729.578 degrees.
    EXPECT_NEAR(w->mRollingAngle, std::fmod(5729.578f, 360.0f), 0.05f);
}

TEST_F(WheelTest, SteerClampAndDrawnTransform) {
    BulletRigidBody* chassis = chassisAt(3.0f, 0.0f);
    std::unique_ptr<BulletWheel> w = wheel(chassis);
    w->setSteerAngle(2.0f);
    EXPECT_FLOAT_EQ(w->getSteerAngle(), 0.75f);
    w->setSteerAngle(-2.0f);
    EXPECT_FLOAT_EQ(w->getSteerAngle(), -0.75f);

    w->setSteerAngle(0.3f);
    // Steering reaches the matrix through this call. The rolling angle set further down shows up
    // in getMatrix without another one.
    w->calcPositions();
    btTransform t = w->getMatrix();
    // Steering turns about the suspension's up axis.
    EXPECT_NEAR(t.getBasis().getColumn(2).y(), 1.0f, 1e-5f);
    const btVector3 axle = t.getBasis().getColumn(0);
    EXPECT_NEAR(axle.x(), -std::cos(0.3f), 1e-5f);
    // Only the size of the sideways part is checked, which leaves the direction of a positive
    // steer angle open.
    EXPECT_NEAR(std::fabs(axle.z()), std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(t.getOrigin().y(), 3.0f - w->mSmoothedSuspensionLength, 1e-5f);
    // Rolling turns about the axle, which stays where steering put it.
    w->mRollingAngle = 40.0f;
    t = w->getMatrix();
    EXPECT_NEAR(t.getBasis().getColumn(0).x(), -std::cos(0.3f), 1e-5f);
    EXPECT_NEAR(t.getBasis().getColumn(2).y(), std::cos(40.0f * SIMD_RADS_PER_DEG), 1e-5f);
}

TEST_F(WheelTest, TuningAndSavedData) {
    BulletRigidBody* chassis = chassisAt(3.0f, 0.0f);
    std::unique_ptr<BulletWheel> w = wheel(chassis);
    w->tuneSetSuspensionLen(0.8f);
    EXPECT_FLOAT_EQ(w->mMinSuspensionLength, 0.8f - 5.0f);
    EXPECT_FLOAT_EQ(w->mMaxSuspensionLength, 0.8f + 5.0f);
    w->tuneSetWheelRadius(0.5f);
    w->tuneSetSuspensionStiffness(40.0f);
    w->tuneSetSuspensionDampingCompression(2.0f);
    w->tuneSetSuspensionDampingRelaxation(4.0f);
    // Brings back the values the wheel was constructed with, undoing all five tuning calls. The
    // length bounds are not among them: they keep following the tuned 0.8, from -4.2 to 5.8.
    w->popData();
    EXPECT_FLOAT_EQ(w->tuneGetSuspensionLen(), 0.5f);
    EXPECT_FLOAT_EQ(w->tuneGetWheelRadius(), 0.3f);
    EXPECT_FLOAT_EQ(w->tuneGetSuspensionStiffness(), 25.0f);
    EXPECT_FLOAT_EQ(w->tuneGetSuspensionDampingCompression(), 1.0f);
    EXPECT_FLOAT_EQ(w->tuneGetSuspensionDampingRelaxation(), 3.0f);
    EXPECT_FLOAT_EQ(w->mMaxSuspensionLength, 0.8f + 5.0f);  // the bounds stay
    EXPECT_FLOAT_EQ(w->mWheelInertia, 1.2f);
}
