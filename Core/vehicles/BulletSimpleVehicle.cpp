/*
 * Builds a drivable vehicle from an XML description and advances it against the physics world. A
 * description is parsed straight from a file or taken from a template that was parsed earlier, and
 * both routes meet in one build step that makes the chassis first and then hangs the wheels and
 * friction settings on it. The chassis pointer doubles as the "built" flag: creation is refused
 * once it is set, and most calls do nothing or return a neutral value while it is null. Each
 * update runs suspension and wheel torques, then tyre friction, then brakes, because friction
 * depends on the contacts the wheels have just found.
 */
#include "Core/vehicles/BulletSimpleVehicle.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/vehicles/BulletWheel.h"
#include "Core/vehicles/VehicleFile.h"
#include "Core/vehicles/VehicleFriction.h"

#include <algorithm>

using Orvo::cFile;
using Orvo::cFileManager;
using Orvo::cLogger;
using Orvo::eLogSeverity;

namespace {

// The file's bytes, or a null file when it is missing or empty.
Orvo::shared_ptr<cFile> loadVehicleFile(const char* name) {
    cFileManager* files = cSingleton<cFileManager>::getSingleton();
    if (!files) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSimpleVehicle: no file manager for %s", name);
        return Orvo::shared_ptr<cFile>();
    }
    Orvo::shared_ptr<cFile> file = files->load(name);
    if (!file->isLoaded() || file->getSize() == 0 || !file->getData()) return Orvo::shared_ptr<cFile>();
    return file;
}

// Only reports: the callers carry on with whatever part of the tree was parsed, and the later
// lookups decide whether it is enough.
void logParseError(const char* name, const pugi::xml_parse_result& parsed) {
    if (parsed) return;
    cLogger::logInternal(eLogSeverity::AssetError, "BulletSimpleVehicle: %s: %s at offset %ld", name,
                         parsed.description(), static_cast<long>(parsed.offset));
}

}  // namespace

void cSimpleVehicleTemplate::load(const char* fileName) {
    const char* name = fileName ? fileName : "";
    Orvo::shared_ptr<cFile> file = loadVehicleFile(name);
    if (!file) return;
    // load_buffer copies the bytes, so the document stays valid after the file is released at the
    // end of this function. When the file can't be loaded, the earlier return leaves the previous
    // document and name in place.
    logParseError(name, mDoc.load_buffer(file->getData(), file->getSize()));
    mName = name;
}

namespace Orvo {

namespace {
const short kChassisGroup = 2;
// 25 is 1 + 8 + 16. The chassis group 2 is not among the bits, so two chassis with these settings
// never pair.
const short kChassisMask = 25;  // bodies, 8 and the walkable ground
const short kGhostGroup = 512;
// A zero mask admits no group, and the broadphase filter needs both sides to agree, so the other
// body's mask can't bring the pair back.
const short kGhostMask = 0;
}  // namespace

// The world is not owned; a null one is accepted here and turned down in build.
BulletSimpleVehicle::BulletSimpleVehicle(PhysicsWorld* world) : mWorld(world) {}

BulletSimpleVehicle::~BulletSimpleVehicle() {
    delete mChassis;  // the body before its shape
    mChassis = nullptr;
    delete mChassisShape;
    mChassisShape = nullptr;
    for (BulletWheel* wheel : mWheels) delete wheel;
    mWheels.clear();
}

bool BulletSimpleVehicle::create(const char* fileName, btTransform& transform) {
    const char* name = fileName ? fileName : "";
    if (mChassis) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSimpleVehicle: vehicle exists already: %s", name);
        return false;
    }
    shared_ptr<cFile> file = loadVehicleFile(name);
    if (!file) return false;
    pugi::xml_document doc;
    // Parsing in place writes into the file's bytes and the document keeps pointing at them, so
    // `file` must outlive `doc`. Declaring it first ensures that, as locals are destroyed in
    // reverse order.
    logParseError(name, doc.load_buffer_inplace(file->getData(), file->getSize()));
    return build(doc, transform);
}

bool BulletSimpleVehicle::create(cSimpleVehicleTemplate* vehicleTemplate, btTransform& transform) {
    if (mChassis) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSimpleVehicle: vehicle exists already: %s",
                             vehicleTemplate ? vehicleTemplate->getName().c_str() : "");
        return false;
    }
    // A template that never loaded has no first child. The document is only read by build, so one
    // template can serve many vehicles.
    if (!vehicleTemplate || !vehicleTemplate->getDoc().first_child()) return false;
    return build(vehicleTemplate->getDoc(), transform);
}

// Success means a chassis exists: a missing WHEELS or FRICTION element is accepted and leaves the
// wheel list or the friction values as they were.
bool BulletSimpleVehicle::build(const pugi::xml_document& doc, btTransform& transform) {
    if (!mWorld) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSimpleVehicle: no world");
        return false;
    }
    pugi::xml_node root = doc.child("VEHICLE");
    if (!root) return false;
    if (pugi::xml_node chassis = root.child("CHASSIS")) readChassis(chassis, transform);
    if (!mChassis) return false;
    if (pugi::xml_node wheels = root.child("WHEELS")) vehiclefile::readWheels(wheels, mWorld, mChassis, mWheels);
    if (pugi::xml_node friction = root.child("FRICTION")) {
        vehiclefile::readFriction(friction, mSideFriction, mForwardFriction, mAirResistance, mRollingResistance,
                                  mBrakeTorque);
    }
    return true;
}

void BulletSimpleVehicle::readChassis(const pugi::xml_node& chassis, btTransform& transform) {
    mChassis = vehiclefile::makeChassis(mWorld, chassis, transform, 1.8f, kChassisGroup, kChassisMask, mChassisShape);
}

void BulletSimpleVehicle::update(float dt) {
    if (!mChassis) return;
    const float brake = mBrake;
    stepWheels(dt);
    updateFriction();
    vehiclefriction::applyBrakes(mWheels, brake, mBrakeTorque, dt);
    // Counted down after friction has been applied, so the step in which the effect runs out still
    // uses the slip value. With a duration of 0.5 and dt of 0.25, two updates slip and the third
    // has the saved friction back.
    if (mSlipEffectActive) {
        mSlipEffectTime -= dt;
        if (mSlipEffectTime <= 0.0f) {
            mSlipEffectActive = false;
            mSideFriction = mSavedSideFriction;
        }
    }
}

void BulletSimpleVehicle::stepWheels(float dt) {
    for (BulletWheel* wheel : mWheels) {
        if (!wheel->mEnabled) {
            wheel->mAngularVelocity = 0.0f;
            continue;
        }
        wheel->update(dt);
        if (mChassis) {
            // Force times dt gives an impulse: 3000 over 0.02 s pushes with 60 along the contact
            // normal. The second argument below is the lever arm from the chassis origin, not a
            // world position.
            const btVector3 impulse = wheel->mContactNormal * wheel->mSuspensionForce * dt;
            mChassis->applyImpulseAtPos(impulse, wheel->mContactPoint - mChassis->getMatrixNow().getOrigin());
            if (wheel->mGroundObject) {
                btRigidBody* ground = const_cast<btRigidBody*>(btRigidBody::upcast(wheel->mGroundObject));
                if (ground) {
                    const float inverseMass = ground->getInvMass();
                    const float mass = inverseMass != 0.0f ? 1.0f / inverseMass : 1.0f;
                    ground->applyImpulse(-impulse * mass * 0.001f,
                                         wheel->mContactPoint - ground->getWorldTransform().getOrigin());
                }
            }
        }
        wheel->applyTorques(dt, mWheelsLocked);
    }
}

void BulletSimpleVehicle::updateFriction() {
    // Read once before the loop so that every wheel works from the same speed, whatever the
    // friction of earlier wheels does to the chassis.
    const float speed = getSignedVehicleSpeed();
    for (BulletWheel* wheel : mWheels) {
        if (!wheel->mInContact || !wheel->mEnabled) continue;
        vehiclefriction::applyWheelFriction(mChassis, wheel, mSideFriction, mForwardFriction, mRollingResistance, speed,
                                            false);
    }
}

void BulletSimpleVehicle::simpleUpdateWheels() {
    for (BulletWheel* wheel : mWheels) wheel->calcPositionsNow();
}

// Each wheel gets the full torque, not a share, and calls add up: 100 and then 50 leaves 150 more
// on every wheel. Zero does not wake the chassis, so an idle vehicle can stay asleep.
void BulletSimpleVehicle::addTorqueToWheels(float torque) {
    for (BulletWheel* wheel : mWheels) wheel->mDriveTorque += torque;
    if (torque != 0.0f && mChassis) mChassis->wake();
}

void BulletSimpleVehicle::setSteerAngle(float angle) {
    for (BulletWheel* wheel : mWheels) {
        if (wheel->mSteered) wheel->setSteerAngle(angle);
    }
}

// A second call replaces the time left rather than extending it. From a friction of 1.0, calls
// with 0.3 and then 0.5 still return to 1.0.
void BulletSimpleVehicle::slipEffect(float duration, float sideFriction) {
    // While the effect runs the side friction is the effect's own: the one to
    // come back to was saved when it started.
    if (!mSlipEffectActive) mSavedSideFriction = mSideFriction;
    mSideFriction = sideFriction;
    mSlipEffectTime = duration;
    mSlipEffectActive = true;
}

// Stops the vehicle where it stands; the pose is left alone. The saved friction is restored only
// while the effect runs, since otherwise it may be stale.
void BulletSimpleVehicle::reset() {
    if (mChassis) {
        mChassis->setLinearVelocity(btVector3(0, 0, 0));
        mChassis->setAngularVelocity(btVector3(0, 0, 0));
    }
    if (mSlipEffectActive) {
        mSideFriction = mSavedSideFriction;
        mSlipEffectActive = false;
    }
    for (BulletWheel* wheel : mWheels) {
        wheel->resetRayInfo();
        wheel->mAngularVelocity = 0.0f;
        wheel->mDriveTorque = 0.0f;
        wheel->setSteerAngle(0.0f);
    }
}

// The index is unsigned, so a negative argument wraps to a huge value and yields null as well.
BulletWheel* BulletSimpleVehicle::getWheel(unsigned int index) const {
    return index < mWheels.size() ? mWheels[index] : nullptr;
}

btTransform BulletSimpleVehicle::getMatrix() const {
    return mChassis ? mChassis->getMatrix() : btTransform::getIdentity();
}

btTransform BulletSimpleVehicle::getMatrixNow() const {
    return mChassis ? mChassis->getMatrixNow() : btTransform::getIdentity();
}

void BulletSimpleVehicle::setMatrix(btTransform& transform) {
    if (mChassis) mChassis->setMatrixNow(transform);
}

float BulletSimpleVehicle::getWheelRadius(unsigned int index) const {
    return index < mWheels.size() ? mWheels[index]->mWheelRadius : 1.0f;
}

int BulletSimpleVehicle::getWheelsOnGround() const {
    int count = 0;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mInContact) ++count;
    }
    return count;
}

// The extents are those of the world-aligned box around the chassis shape, so they change as it
// turns: a 2 by 4 footprint turned by 45 degrees measures about 4.24 both ways.
btVector3 BulletSimpleVehicle::getSize() const {
    if (!mChassis || !mChassis->getBody()) return btVector3(0, 0, 0);
    btVector3 min, max;
    mChassis->getBody()->getAabb(min, max);
    return (max - min).absolute();
}

btVector3 BulletSimpleVehicle::getLinearVelocity() const {
    return mChassis ? mChassis->getLinearVelocity() : btVector3(0, 0, 0);
}

float BulletSimpleVehicle::getVehicleSpeed() const { return getLinearVelocity().length(); }

// Projects the velocity on the chassis's local z axis, so reversing is negative and sideways
// sliding counts as nothing. Unrotated and moving at (3, 0, 4), this gives 4 where getVehicleSpeed
// gives 5.
float BulletSimpleVehicle::getSignedVehicleSpeed() const {
    if (!mChassis) return 0.0f;
    return getLinearVelocity().dot(mChassis->getMatrix().getBasis().getColumn(2));
}

// Only the chassis's collision filtering changes; update goes on applying wheel forces. Leaving
// ghost mode must restore the same group and mask that readChassis passed in.
void BulletSimpleVehicle::setGhostMode(bool on) {
    if (!mChassis) return;
    if (on) {
        mChassis->setCollisionFiltering(kGhostGroup, kGhostMask);
    } else {
        mChassis->setCollisionFiltering(kChassisGroup, kChassisMask);
    }
}

}  // namespace Orvo
