/*
 * Finds the ground under one wheel with a ray, turns the hit into a suspension length and a push
 * force, and integrates the wheel's spin. update fills the contact state from which the vehicle
 * pushes the chassis; applyTorques then turns the summed torques into spin and clears them.
 * getMatrix builds the wheel's pose from the world positions that update or one of the
 * calcPositions calls stored last, so one of these has to run before it.
 */
#include "Core/vehicles/BulletWheel.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsWorld.h"

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
// In radians, about 43 degrees to either side.
const float kMaxSteerAngle = 0.75f;
// In radians per second: a wheel of radius 0.3 tops out at a rim speed of 60.
const float kMaxSpin = 200.0f;
const float kMaxSinkDepth = 0.2f;
const float kSinkRate = 0.2f;
const float kSmoothingRate = 2.0f;
const float kCamberRate = 3.0f;
const float kDegreesPerRadian = 57.29578f;
const float kRadiansPerDegree = 0.017453292f;
// Below this |cos| between the ground normal and the wheel direction a hit is
// a wall, not ground.
const float kMinGroundCos = 0.6f;
}  // namespace

// The Bullet vectors among the members need 16-byte alignment when Bullet uses SIMD, and memory
// from this allocator must go back through its matching free below. Being noexcept, a null result
// makes the new expression yield null instead of running the constructor.
void* BulletWheel::operator new(size_t size) noexcept { return btAlignedAllocInternal(size, 16); }
void BulletWheel::operator delete(void* p) noexcept { btAlignedFreeInternal(p); }

// The travel is given in hundredths of the length unit: rest length 0.5 and travel 20 allow
// lengths from 0.3 to 0.7.
BulletWheel::BulletWheel(WheelConstructionInfo& info, PhysicsWorld* world, BulletRigidBody* chassis)
    : mWorld(world),
      mChassis(chassis),
      mChassisConnectionPoint(info.mChassisConnectionPoint),
      mWheelDirection(info.mWheelDirection),
      mWheelAxle(info.mWheelAxle),
      mWheelRadius(info.mWheelRadius),
      mSuspensionRestLength(info.mSuspensionRestLength),
      mSuspensionTravel(info.mSuspensionTravel),
      mCamberMin(info.mCamberMin),
      mCamberMax(info.mCamberMax),
      mSuspensionStiffness(info.mSuspensionStiffness),
      mDampingCompression(info.mDampingCompression),
      mDampingRelaxation(info.mDampingRelaxation),
      mMinSuspensionLength(info.mSuspensionRestLength - info.mSuspensionTravel * 0.01f),
      mMaxSuspensionLength(info.mSuspensionRestLength + info.mSuspensionTravel * 0.01f),
      mDriveRatio(info.mDriveRatio),
      mSteered(info.mSteered) {
    calcInertia();
    // Saves the construction values, so that popData has something valid to restore even before
    // any other pushData.
    pushData();
}

void BulletWheel::calcPositionsFrom(const btTransform& chassis) {
    // The connection point takes the whole transform, the two directions below only its rotation;
    // the chassis position must not shift a direction.
    mHardPointWS = chassis * mChassisConnectionPoint;
    mWheelDirectionWS = chassis.getBasis() * mWheelDirection;
    mWheelAxleWS = chassis.getBasis() * mWheelAxle;
}

void BulletWheel::calcPositions() {
    if (mChassis) calcPositionsFrom(mChassis->getMatrix());
}

void BulletWheel::calcPositionsNow() {
    if (mChassis) calcPositionsFrom(mChassis->getMatrixNow());
}

void BulletWheel::update(float dt) {
    calcPositions();
    // The ray ends where the tyre's lowest point would be at rest length: 0.5 + 0.3 gives 0.8.
    const float rayLength = mSuspensionRestLength + mWheelRadius;
    btVector3 ray = mWheelDirectionWS * rayLength;
    mPrevContactPoint = mContactPoint;
    // The end of the ray stands in as contact point until rayCast overwrites it on a hit.
    mContactPoint = mHardPointWS + ray;
    btVector3 from = mHardPointWS;
    btVector3 to = mHardPointWS + ray;
    rayCast(from, to);

    // The slope test compares directions: the unit wheel direction, so that the
    // length of the ray does not decide whether the ground counts.
    btVector3 direction = mWheelDirectionWS;
    const float directionLength = direction.length();
    if (directionLength > SIMD_EPSILON) direction /= directionLength;
    const float slope = mContactNormal.dot(direction);

    const btCollisionObject* own = mChassis ? mChassis->getBody() : nullptr;
    // 0.6 accepts ground tilted up to about 53 degrees from the wheel direction. The normal of
    // level ground points against that direction and gives -1, hence the absolute value. After a
    // miss the normal is an old one, but the null ground object already fails the test.
    if (mGroundObject && mGroundObject != own && std::fabs(slope) > kMinGroundCos) {
        mInContact = true;
        // The hit distance less the radius: fraction 0.875 of a ray of 0.8 is 0.7, less 0.3 gives
        // a length of 0.4. Sink depth lengthens the suspension, so the spring pushes less and the
        // chassis settles lower.
        mSuspensionLength = mSinkDepth + mHitFraction * rayLength - mWheelRadius;
        mSuspensionLength = std::min(std::max(mSuspensionLength, mMinSuspensionLength), mMaxSuspensionLength);
        mContactPoint = mHardPointWS + ray * mHitFraction;

        btVector3 origin = mChassis ? mChassis->getMatrixNow().getOrigin() : btVector3(0, 0, 0);
        btVector3 velocity = mChassis ? mChassis->getPointVel(mContactPoint - origin) : btVector3(0, 0, 0);
        const float projectedVelocity = mContactNormal.dot(velocity);
        const float denominator = mContactNormal.dot(mWheelDirectionWS);
        // The factor corrects for tilted ground: level ground gives 1, a cosine of -0.8 gives
        // 1.25. It would grow without limit near 0, so from -0.1 upwards it is held at 10, the
        // value it reaches there.
        if (denominator >= -0.1f) {
            mSuspensionRelativeVelocity = 0.0f;
            mContactFactor = 10.0f;
        } else {
            mContactFactor = -1.0f / denominator;
            mSuspensionRelativeVelocity = projectedVelocity * mContactFactor;
        }
        // On the ground the camber eases down to its minimum, in the air it moves towards its
        // maximum, both at 3 radians per second.
        if (mCamber > mCamberMin) {
            mCamber -= kCamberRate * dt;
            if (mCamber < mCamberMin) mCamber = mCamberMin;
        }
    } else {
        // A wall or nothing: no ground under the wheel.
        mInContact = false;
        // The ray may have hit a wall; clearing the object keeps the vehicle from pushing it as
        // ground.
        mGroundObject = nullptr;
        mSuspensionRelativeVelocity = 0.0f;
        mSuspensionLength = mSuspensionRestLength;
        mContactNormal = mWheelDirectionWS;
        mContactFactor = 1.0f;
        if (mCamber < mCamberMax) mCamber += kCamberRate * dt;
    }

    if (mInContact) {
        // A negative velocity means the chassis moves towards the ground, so the spring is being
        // compressed.
        const float damping = mSuspensionRelativeVelocity < 0.0f ? mDampingCompression : mDampingRelaxation;
        const float mass = mChassis ? mChassis->getMass() : 0.0f;
        // Stiffness and damping are per unit of chassis mass. Rest 0.5, length 0.4, stiffness 50,
        // factor 1, damping 3, velocity -0.2 and mass 1000 give (5 + 0.6) * 1000 = 5600.
        const float force = ((mSuspensionRestLength - mSuspensionLength) * mSuspensionStiffness * mContactFactor -
                             damping * mSuspensionRelativeVelocity) *
                            mass;
        // The suspension can only push; a strong rebound must not pull the chassis down.
        mSuspensionForce = std::max(0.0f, force);

        // Ground with a user pointer never lets the wheel sink. On other ground a wheel that spins
        // and slips almost on the spot digs in and reaches the full 0.2 after one second;
        // otherwise it comes out at the same rate.
        if (!mGroundObject || mGroundObject->getUserPointer()) {
            mSinkDepth = 0.0f;
        } else if ((mContactPoint - mPrevContactPoint).length() < 0.01f && mSlipRatio > 0.4f &&
                   mAngularVelocity > 3.0f) {
            mSinkDepth = std::min(mSinkDepth + kSinkRate * dt, kMaxSinkDepth);
        } else {
            mSinkDepth = std::max(mSinkDepth - kSinkRate * dt, 0.0f);
        }
    } else {
        mSuspensionForce = 0.0f;
    }

    // Smoothing touches only the length getMatrix draws with, not the force. At dt 0.01 it moves
    // at most 0.02 per step, so a jump from 0.5 to 0.4 takes five steps.
    if (mHeightSmoothing) {
        const float maxMove = kSmoothingRate * dt;
        const float delta = mSuspensionLength - mSmoothedSuspensionLength;
        mSmoothedSuspensionLength += std::min(std::max(delta, -maxMove), maxMove);
    } else {
        mSmoothedSuspensionLength = mSuspensionLength;
    }
}

void BulletWheel::rayCast(btVector3& from, btVector3& to) {
    mGroundObject = nullptr;
    mInContact = false;
    if (!mWorld) return;
    sPhysicsRayHit hit = mWorld->castRay(from, to, ePhysicsGroup::Walkable);
    if (!hit.hit || !hit.object) return;
    const btRigidBody* body = btRigidBody::upcast(hit.object);
    // A body without contact response, such as a trigger volume, cannot carry a wheel; such a hit
    // counts as no ground.
    if (!body || (body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return;
    mContactPoint = hit.point;
    mContactNormal = hit.normal;
    mGroundObject = hit.object;
    mHitFraction = hit.fraction;
    mInContact = true;
}

void BulletWheel::applyTorques(float dt, bool locked) {
    const float old = mAngularVelocity;
    if (locked || !mEnabled) {
        mAngularVelocity = 0.0f;
    } else {
        mAngularVelocity += dt * mGroundTorque / (mWheelInertia + mDrivelineInertia);
    }
    mGroundTorque = 0.0f;

    const float freeRolling = mFreeRollingAngularVelocity;
    // Ground torque may bring the spin to the free-rolling speed but not past it, which would make
    // the wheel swing around that speed: from 12 to a computed 9 with free rolling at 10, the spin
    // becomes 10.
    if ((old > freeRolling && mAngularVelocity < freeRolling) ||
        (old < freeRolling && mAngularVelocity > freeRolling)) {
        mAngularVelocity = freeRolling;
    }

    // Added after that limit, so drive torque can spin the wheel faster than it rolls. A torque of
    // 120 over 0.01 s with inertia 1.2 adds 1 rad/s.
    mAngularVelocity += dt * mDriveTorque / mWheelInertia;
    mDriveTorque = 0.0f;
    mAngularVelocity = std::min(std::max(mAngularVelocity, -kMaxSpin), kMaxSpin);

    const double rolling = static_cast<double>(mRollingAngle) +
                           static_cast<double>(dt) * static_cast<double>(mAngularVelocity) * kDegreesPerRadian;
    // The remainder keeps the angle from growing until a float loses the small steps: 359 plus
    // 5.73 becomes 4.73. Backward rolling gives negative angles.
    mRollingAngle = static_cast<float>(std::fmod(rolling, 360.0));
}

btVector3 BulletWheel::getHubPosLocal() const { return mChassisConnectionPoint + mWheelDirection * mSuspensionLength; }

btTransform BulletWheel::getMatrix() const {
    const btVector3 up = -mWheelDirectionWS;
    // For an axle across the chassis this cross product runs along the vehicle, whatever the name
    // says; it is the axis the camber tilts around.
    btVector3 right = up.cross(mWheelAxleWS);
    const float rightLength = right.length();
    if (rightLength > SIMD_EPSILON) right /= rightLength;

    const btMatrix3x3 steer(btQuaternion(up, mSteerAngle));
    // The sign flips with the side of the chassis, so that left and right wheels lean as mirror
    // images.
    const float camber = mChassisConnectionPoint.x() >= 0.0f ? -mCamber : mCamber;
    const btMatrix3x3 camberRotation(btQuaternion(right, camber));
    const btMatrix3x3 roll(btQuaternion(mWheelAxleWS, -mRollingAngle * kRadiansPerDegree));
    btMatrix3x3 frame;
    frame.setValue(mWheelAxleWS.x(), right.x(), up.x(),  //
                   mWheelAxleWS.y(), right.y(), up.y(),  //
                   mWheelAxleWS.z(), right.z(), up.z());

    btTransform t;
    // Applied from right to left: the wheel rolls about the unsteered axle first, then steers,
    // then leans. Rolling after steering would turn it about an axle it no longer has.
    t.setBasis(camberRotation * steer * roll * frame);
    t.setOrigin(mHardPointWS + mWheelDirectionWS * mSmoothedSuspensionLength);
    return t;
}

void BulletWheel::setSteerAngle(float angle) {
    mSteerAngle = std::min(std::max(angle, -kMaxSteerAngle), kMaxSteerAngle);
}

void BulletWheel::resetRayInfo() {
    mGroundObject = nullptr;
    mInContact = false;
    mSuspensionLength = mSuspensionRestLength;
    // Set along with the real length, so the drawn wheel does not glide from its old height after
    // a reset.
    mSmoothedSuspensionLength = mSuspensionRestLength;
    mHitFraction = mSuspensionRestLength;
    mSinkDepth = 0.0f;
}

void BulletWheel::tuneSetWheelRadius(float radius) {
    mWheelRadius = radius;
    calcInertia();
}

void BulletWheel::tuneSetSuspensionLen(float restLength) {
    // Both limits move with the rest length, so the travel to either side stays the same.
    mSuspensionRestLength = restLength;
    mMinSuspensionLength = restLength - mSuspensionTravel * 0.01f;
    mMaxSuspensionLength = restLength + mSuspensionTravel * 0.01f;
}

// A fixed value, whatever the radius; it is not 0, which the divisions in applyTorques rely on.
void BulletWheel::calcInertia() { mWheelInertia = 1.2f; }

void BulletWheel::pushData() {
    mSavedDampingCompression = mDampingCompression;
    mSavedDampingRelaxation = mDampingRelaxation;
    mSavedRadius = mWheelRadius;
    mSavedStiffness = mSuspensionStiffness;
    mSavedRestLength = mSuspensionRestLength;
}

// Returns to the values of the last pushData. They stay saved, so it can be called again.
void BulletWheel::popData() {
    mDampingCompression = mSavedDampingCompression;
    mDampingRelaxation = mSavedDampingRelaxation;
    mWheelRadius = mSavedRadius;
    mSuspensionStiffness = mSavedStiffness;
    mSuspensionRestLength = mSavedRestLength;
    calcInertia();
}

}  // namespace Orvo
