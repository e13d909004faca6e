// The tyre friction model and the brakes that the raycast and the simple
// vehicle share: lateral and longitudinal forces from a grip curve over the
// slip velocity at each wheel's contact, the ground torque on the wheel and
// its free-rolling speed.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace Orvo {

class BulletRigidBody;
class BulletWheel;

// The grip at slip velocity x for a friction constant mu: mu up to 0.2,
// falling to 0.7 mu at 0.4 and beyond, signed like x and scaled by |x| / 3
// below 3.
float gripCurve(float mu, float x);

namespace vehiclefriction {

// Tyre forces of one wheel in contact, applied to the chassis; adds the
// wheel's ground torque and sets its slip ratio and free-rolling speed. With
// `groundMotion` the ground body's own velocity at the contact is taken out.
void applyWheelFriction(BulletRigidBody* chassis, BulletWheel* wheel, float sideFriction, float forwardFriction,
                        float rollingResistance, float signedSpeed, bool groundMotion);

// A brake input of 0.001 and above: each wheel's spin is opposed by
// brake x brakeTorque, and a wheel that one step of it would turn the other
// way is stopped.
void applyBrakes(const std::vector<BulletWheel*>& wheels, float brake, float brakeTorque, float dt);

}  // namespace vehiclefriction
}  // namespace Orvo
