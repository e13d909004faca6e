/*
 * Computes the tyre forces of a raycast wheel and the effect of its brakes. applyWheelFriction
 * finds how fast the contact patch slides over the ground, passes the sideways and forward parts
 * through gripCurve, pushes the chassis with the result and adds the reaction to the wheel's
 * ground torque. applyBrakes works on wheel spin alone, either stopping a wheel or adding to its
 * drive torque. Both leave their torques on the wheel for a later integration step.
 */
#include "Core/vehicles/VehicleFriction.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/vehicles/BulletWheel.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
const float kFrictionForce = 7000.0f;
const float kMaxLoad = 6500.0f;
}  // namespace

// Odd in x: the result has the sign of the slide, and callers negate it to oppose the motion. Grip
// falls linearly from mu at 0.2 to 0.7 mu at 0.4, then a ramp of a / 3 fades everything below 3.
// With mu 1 and x 0.3 that is 0.85 * 0.1 = 0.085; from 3 upwards it stays at 0.7.
float gripCurve(float mu, float x) {
    const float a = std::fabs(x);
    float g;
    if (a > 0.4f) {
        g = mu * 0.7f;
    } else if (a > 0.2f) {
        g = static_cast<float>(static_cast<double>(mu) * (1.0 - (static_cast<double>(a) - 0.2) * 0.3 / 0.2));
    } else {
        g = mu;
    }
    if (x < 0.0f) g = -g;
    if (a < 3.0f) g = static_cast<float>(static_cast<double>(g) * (static_cast<double>(a) / 3.0));
    return g;
}

namespace vehiclefriction {

void applyWheelFriction(BulletRigidBody* chassis, BulletWheel* wheel, float sideFriction, float forwardFriction,
                        float rollingResistance, float signedSpeed, bool groundMotion) {
    const btTransform transform = chassis->getMatrix();
    const btMatrix3x3& basis = transform.getBasis();
    const btVector3& origin = transform.getOrigin();

    const float steer = wheel->mSteerAngle;
    const btVector3 up = basis * btVector3(0, 1, 0);
    const btVector3 forward = basis * btVector3(std::sin(steer), 0, std::cos(steer));
    btVector3 axle = up.cross(forward);
    // Normalizing a near-zero vector would spread NaN into the chassis, so the wheel is left
    // untouched instead.
    if (axle.length2() < SIMD_EPSILON) return;
    axle.normalize();
    const btVector3 upAxis = forward.cross(axle);

    // The load enters only the rolling resistance below; the grip forces do not depend on it.
    const float load = std::min(wheel->mSuspensionForce, kMaxLoad);
    const btVector3& normal = wheel->mContactNormal;
    btVector3 side = normal.cross(forward);
    if (side.length2() < SIMD_EPSILON) return;  // a normal along the wheel's heading
    side.normalize();
    // Heading projected into the ground plane, so drive and brake forces follow a slope.
    const btVector3 groundForward = side.cross(normal);

    const btVector3 contact = wheel->mContactPoint;
    btVector3 velocity = chassis->getPointVel(contact - origin);
    const btVector3 hub = wheel->getHubPosLocal();
    const btVector3 hubVelocity = chassis->getPointVel(hub);
    const btVector3 tread = contact - (basis * hub + origin);
    // Adds the tread's own motion. At forward speed 10 with the hub 0.5 above the contact, a spin
    // of 20 adds -10, so a freely rolling wheel has no slide.
    velocity += axle.cross(tread) * wheel->mAngularVelocity;

    if (groundMotion && wheel->mGroundObject) {
        const btRigidBody* ground = btRigidBody::upcast(wheel->mGroundObject);
        if (ground) {
            btTransform groundTransform = ground->getWorldTransform();
            if (ground->getMotionState()) ground->getMotionState()->getWorldTransform(groundTransform);
            // On a moving body only the relative speed counts, so a wheel resting on a platform is
            // not dragged against it.
            velocity -=
                ground->getLinearVelocity() + ground->getAngularVelocity().cross(contact - groundTransform.getOrigin());
        }
    }

    const btVector3 lateral = side * (-kFrictionForce * gripCurve(sideFriction, velocity.dot(side)));

    const float radius = wheel->mWheelRadius;
    // Guards the division near standstill. With spin 22, radius 0.5 and speed 10 the ratio is (11
    // - 10) / 10 = 0.1; a locked wheel gives -1.
    if (std::fabs(signedSpeed) > 0.01f) {
        wheel->mSlipRatio = (wheel->mAngularVelocity * radius - signedSpeed) / std::fabs(signedSpeed);
    } else {
        wheel->mSlipRatio = 1.0f;
    }

    const float f = gripCurve(forwardFriction, velocity.dot(groundForward));
    const btVector3 longitudinal = groundForward * (-kFrictionForce * f);

    const btVector3 connection = basis * wheel->mChassisConnectionPoint;
    const btVector3 rolling = chassis->getLinearVelocity() + chassis->getAngularVelocity().cross(connection);
    wheel->mFreeRollingAngularVelocity = rolling.dot(groundForward) / radius;

    // The opposite sign to the chassis force: a patch sliding forward slows the car and spins the
    // wheel up.
    wheel->mGroundTorque +=
        kFrictionForce * f * radius - load * hubVelocity.dot(groundForward) * rollingResistance * radius;

    // Applied half a unit above the contact, which shortens the lever arm that rolls and pitches
    // the body.
    chassis->addForceAtPos(lateral + longitudinal, (contact - origin) + upAxis * 0.5f);
}

void applyBrakes(const std::vector<BulletWheel*>& wheels, float brake, float brakeTorque, float dt) {
    if (brake < 0.001f) return;
    const float torque = brake * brakeTorque;
    for (BulletWheel* wheel : wheels) {
        const float spin = wheel->mAngularVelocity;
        // The brake works against the spin, whichever way the wheel turns.
        if (std::fabs(spin) - torque * dt / wheel->mWheelInertia < 0.0f) {
            // Stopping exactly at zero keeps a strong brake from reversing the wheel: torque 1000,
            // dt 0.01 and inertia 1 remove 10, more than a spin of 2 has.
            wheel->mAngularVelocity = 0.0f;
        } else {
            wheel->mDriveTorque -= spin > 0.0f ? torque : -torque;
        }
    }
}

}  // namespace vehiclefriction
}  // namespace Orvo
