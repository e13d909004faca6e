/*
 * Builds a drivable vehicle from an XML description and moves it on by one step per update. create
 * needs a CHASSIS node, because the wheels are attached to that body; wheels, friction and engine
 * are optional and read after it. In a step the wheels first find the ground and push the chassis,
 * then tyre friction works on those contacts, then the engine gets the throttle, and brakes and
 * air drag close the step. Torque is passed through sums kept in the wheels: whatever is added
 * after the wheels have run is turned into spin by the next step.
 */
#include "Core/vehicles/BulletVehicle.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/vehicles/BulletWheel.h"
#include "Core/vehicles/CarEngine.h"
#include "Core/vehicles/VehicleFile.h"
#include "Core/vehicles/VehicleFriction.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
const short kChassisGroup = 2;
const short kChassisMask = 27;  // bodies, vehicles, 8 and the walkable ground
// Bullet's default filter lets a pair meet only when each side's group is in the other's mask. 17
// is 16 + 1 and lacks the 2 of the vehicles' group, so a ghost and a normal chassis pass through
// each other.
const short kGhostGroup = 512;
const short kGhostMask = 17;  // bodies and the walkable ground
// 1051 is 1024 + 27: the mask the chassis is built with and one more bit.
const short kChassisMaskAfterGhost = 1051;
}  // namespace

float sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

BulletVehicle::BulletVehicle(PhysicsWorld* world) : mWorld(world) {}

BulletVehicle::~BulletVehicle() {
    delete mChassis;  // the body before the shape it was built on
    mChassis = nullptr;
    delete mChassisShape;
    mChassisShape = nullptr;
    for (BulletWheel* wheel : mWheels) delete wheel;
    mWheels.clear();
    for (cSlipCurveElem* elem : mSlipCurve) delete elem;
    mSlipCurve.clear();
    delete mEngine;
    mEngine = nullptr;
}

bool BulletVehicle::create(const char* fileName, btTransform& transform) {
    // A null name becomes an empty string, so the log calls below never hand a null pointer to %s.
    const char* name = fileName ? fileName : "";
    if (mChassis) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletVehicle create error. Vehicle exists already: %s", name);
        return false;
    }
    cFileManager* files = cSingleton<cFileManager>::getSingleton();
    if (!files || !mWorld) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletVehicle create error. No file manager or world: %s", name);
        return false;
    }
    shared_ptr<cFile> file = files->load(name);
    if (!file->isLoaded() || file->getSize() == 0 || !file->getData()) {
        cLogger::logInternal(eLogSeverity::AssetError, "BulletVehicle create error. File not found: %s", name);
        return false;
    }
    pugi::xml_document doc;
    // Parsing in place makes the document point into the file's own buffer. The file must outlive
    // doc, which holds here because it is declared first and so destroyed last.
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(file->getData(), file->getSize());
    // A parse error is logged but does not end the load: pugixml keeps the nodes it read before
    // the error, and the checks below decide whether they are enough.
    if (!parsed) {
        cLogger::logInternal(eLogSeverity::AssetError, "BulletVehicle: %s: %s at offset %ld", name,
                             parsed.description(), static_cast<long>(parsed.offset));
    }
    pugi::xml_node root = doc.child("VEHICLE");
    if (!root) return false;
    if (pugi::xml_node chassis = root.child("CHASSIS")) readChassis(chassis, transform);
    if (!mChassis) return false;
    if (pugi::xml_node wheels = root.child("WHEELS")) readWheels(wheels);
    if (pugi::xml_node friction = root.child("FRICTION")) readFriction(friction);
    if (pugi::xml_node engine = root.child("ENGINE")) readEngine(engine);
    return true;
}

void BulletVehicle::readChassis(const pugi::xml_node& chassis, btTransform& transform) {
    mChassis = vehiclefile::makeChassis(mWorld, chassis, transform, 0.8f, kChassisGroup, kChassisMask, mChassisShape);
    // The vehicle is moved by impulses, and Bullet's own impulse calls do not wake a sleeping
    // body, so the chassis is kept from falling asleep.
    if (mChassis) mChassis->disableDeactivation();
}

void BulletVehicle::readWheels(const pugi::xml_node& wheels) {
    vehiclefile::readWheels(wheels, mWorld, mChassis, mWheels);
}

void BulletVehicle::readFriction(const pugi::xml_node& friction) {
    vehiclefile::readFriction(friction, mSideFriction, mForwardFriction, mAirResistance, mRollingResistance,
                              mBrakeTorque);
    // Without a SLIPCURVE node this is a null node; its children are null as well, so the loop
    // does not run and the curve stays empty.
    pugi::xml_node curve = friction.child("SLIPCURVE");
    for (pugi::xml_node e = curve.child("ELEM"); e; e = e.next_sibling("ELEM")) {
        addSlipCurveElem(e.attribute("slip").as_float(), e.attribute("force").as_float());
    }
}

void BulletVehicle::readEngine(const pugi::xml_node& node) {
    mEngine = new cCarEngine();
    if (!mEngine) return;
    mEngine->setParams(this, node.attribute("idleRpm").as_float(999.0f), node.attribute("maxRpm").as_float(7000.0f),
                       node.attribute("friction").as_float(40.0f), node.attribute("mass").as_float(0.18f));
    pugi::xml_node table = node.child("TORQUETABLE");
    for (pugi::xml_node e = table.child("ELEM"); e; e = e.next_sibling("ELEM")) {
        mEngine->addTorqueTableElem(e.attribute("rpm").as_float(), e.attribute("torque").as_float());
    }
    if (pugi::xml_node gearbox = node.child("GEARBOX")) {
        mEngine->mGearboxEffectiveness = gearbox.attribute("effectiveness").as_float(0.86f);
        std::vector<float> ratios;
        for (pugi::xml_node r = gearbox.child("RATIO"); r; r = r.next_sibling("RATIO")) {
            ratios.push_back(r.attribute("value").as_float());
        }
        // Only the count is capped at 1000; the list of ratios is handed over whole. Six RATIO
        // nodes give a count of 6.
        const int count = static_cast<int>(std::min<size_t>(ratios.size(), 1000));
        mEngine->setGearboxParams(ratios, gearbox.attribute("diffratio").as_float(3.0f),
                                  gearbox.attribute("revratio").as_float(-2.0f), count);
    }
}

void BulletVehicle::update(float dt) {
    if (!mChassis) return;
    float throttle = mThrottle;
    float brake = mBrake;
    // In reverse the pedals change places: brake 1 and throttle 0 become throttle 1 and brake 0,
    // so the brake pedal drives the vehicle backwards. Only the local copies are swapped; the
    // stored input stays as the caller set it.
    if (mEngine && mEngine->getCurrentGear() == -1) std::swap(throttle, brake);

    // The wheels go first because friction and the ground count below read the contacts that this
    // call finds.
    updateWheels(dt);
    updateFriction();
    // With no wheel in contact the engine still runs its update, but with no throttle.
    if (getWheelsOnGround() == 0) throttle = 0.0f;
    if (mEngine && !mWheelsLocked) mEngine->update(dt, throttle);

    // Rolling backwards in a forward gear against the throttle: brake.
    if (mEngine && mEngine->getCurrentGear() > 0 &&
        std::fabs(getDrivenWheelTorque()) > std::fabs(getDrivenWheelDriveTorque()) && getDrivenWheelAngvel() < 0.0f &&
        mThrottle > 0.5f) {
        // Full brake holds for this step only; mBrake is untouched, so the caller's value counts
        // again once the condition ends. The test reads mThrottle because the local throttle has
        // been set to 0 when the vehicle is in the air.
        brake = 1.0f;
    }
    applyBrakes(dt, brake);
    applyAirDrag(dt);
}

void BulletVehicle::updateWheels(float dt) {
    for (BulletWheel* wheel : mWheels) {
        if (!wheel->mEnabled) {
            wheel->mAngularVelocity = 0.0f;
            wheel->mGroundObject = nullptr;
            continue;
        }
        wheel->update(dt);
        if (mChassis) {
            const float force = wheel->mSuspensionForce;
            // Force times time gives the impulse of this step: 3000 over 0.01 s is 30 along the
            // ground normal. It acts at the contact point, given relative to the chassis origin,
            // so it also tilts the body.
            const btVector3 impulse = wheel->mContactNormal * force * dt;
            mChassis->applyImpulseAtPos(impulse, wheel->mContactPoint - mChassis->getMatrixNow().getOrigin());
            if (wheel->mGroundObject) {
                btRigidBody* ground = const_cast<btRigidBody*>(btRigidBody::upcast(wheel->mGroundObject));
                if (ground) {
                    const float inverseMass = ground->getInvMass();
                    // The push on the ground body is scaled by that body's mass, so its linear
                    // speed changes by impulse * 0.002 whatever it weighs: a body of 500 takes the
                    // whole impulse, one of 50 a tenth. Static ground has inverse mass 0; the 1
                    // avoids a division by 0, and Bullet ignores impulses on such a body.
                    const float mass = inverseMass != 0.0f ? 1.0f / inverseMass : 1.0f;
                    ground->applyImpulse(-impulse * mass * 0.002f,
                                         wheel->mContactPoint - ground->getWorldTransform().getOrigin());
                }
            }
        }
        // Uses up the torques summed since the last call and sets them to 0. Torque that
        // addTorqueToWheels adds later in the step waits for the next call.
        wheel->applyTorques(dt, mWheelsLocked);
    }
}

float BulletVehicle::gripFactor(size_t wheel) const {
    return wheel < static_cast<size_t>(kGripFactors) ? mGripFactors[wheel] : 1.0f;
}

void BulletVehicle::updateFriction() {
    // Read once before the loop, so that each wheel works with the same speed even if friction on
    // an earlier wheel has changed the chassis velocity.
    const float speed = getSignedVehicleSpeed();
    for (size_t i = 0; i < mWheels.size(); ++i) {
        BulletWheel* wheel = mWheels[i];
        if (!wheel->mInContact || !wheel->mEnabled) continue;
        // Grip scales both directions alike: side friction 4 with factor 1 and grip 0.5 gives 2.
        const float grip = gripFactor(i);
        vehiclefriction::applyWheelFriction(mChassis, wheel, mSideFriction * mSideFrictionFactor * grip,
                                            mForwardFriction * mForwardFrictionFactor * grip, mRollingResistance, speed,
                                            true);
    }
}

void BulletVehicle::applyBrakes(float dt, float brake) {
    vehiclefriction::applyBrakes(mWheels, brake, mBrakeTorque, dt);
}

// Drag grows in line with speed, not with its square: with the defaults, speed 20 and dt 0.01, the
// force is 20 * 0.01 * 0.5 * 1000 = 100 against the motion. The zero offset puts it at the centre
// of mass, so it does not turn the body. Needs a chassis, which update has checked.
void BulletVehicle::applyAirDrag(float dt) {
    const btVector3 force = -getLinearVelocity() * dt * mAirResistance * 1000.0f * mAirFactor;
    mChassis->addForceAtPos(force, btVector3(0, 0, 0));
}

void BulletVehicle::setSteerAngle(float angle) {
    for (BulletWheel* wheel : mWheels) {
        if (wheel->mSteered) wheel->setSteerAngle(angle);
    }
}

// Adds the full torque to each wheel, driven or not. Calls add up until the wheel's applyTorques
// clears the sum.
void BulletVehicle::addTorqueToWheels(float torque) {
    for (BulletWheel* wheel : mWheels) wheel->mDriveTorque += torque;
}

BulletWheel* BulletVehicle::getWheel(unsigned int index) const {
    return index < mWheels.size() ? mWheels[index] : nullptr;
}

btTransform BulletVehicle::getMatrix() const { return mChassis ? mChassis->getMatrix() : btTransform::getIdentity(); }

btTransform BulletVehicle::getMatrixNow() const {
    return mChassis ? mChassis->getMatrixNow() : btTransform::getIdentity();
}

void BulletVehicle::setMatrix(btTransform& transform) {
    if (mChassis) mChassis->setMatrixNow(transform);
}

float BulletVehicle::getWheelRadius(unsigned int index) const {
    return index < mWheels.size() ? mWheels[index]->mWheelRadius : 1.0f;
}

btVector3 BulletVehicle::getLinearVelocity() const {
    return mChassis ? mChassis->getLinearVelocity() : btVector3(0, 0, 0);
}

float BulletVehicle::getVehicleSpeed() const { return getLinearVelocity().length(); }

float BulletVehicle::getSignedVehicleSpeed() const {
    if (!mChassis) return 0.0f;
    // Column 2 of the basis is the chassis +Z axis in world space, so the dot product keeps only
    // the forward part. Facing +Z with velocity (3, 0, -4) this gives -4, while getVehicleSpeed
    // gives 5.
    return getLinearVelocity().dot(mChassis->getMatrix().getBasis().getColumn(2));
}

// Mean rim speed over all wheels, driven or not: 20 rad/s on a radius of 0.3 counts as 6. The
// divisor is at least 1, so a vehicle without wheels gives 0.
float BulletVehicle::getVehicleWheelSpeed() const {
    float sum = 0.0f;
    for (const BulletWheel* wheel : mWheels) sum += wheel->mAngularVelocity * wheel->mWheelRadius;
    return sum / static_cast<float>(std::max<size_t>(mWheels.size(), 1));
}

int BulletVehicle::getDrivenWheelCount() const {
    int count = 0;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mDriveRatio > 0.0f) ++count;
    }
    return count;
}

// Plain mean over the wheels with a drive ratio above 0; the size of the ratio does not weigh in.
// With no such wheel both count and result are 0.
float BulletVehicle::getDrivenWheelAngvel(int& count) const {
    count = 0;
    float sum = 0.0f;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mDriveRatio <= 0.0f) continue;
        sum += wheel->mAngularVelocity;
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

float BulletVehicle::getDrivenWheelAngvel() const {
    int count = 0;
    return getDrivenWheelAngvel(count);
}

// The ground torque is cleared when a wheel applies its torques, so the mean tells something only
// between updateFriction and the next updateWheels. update reads it in that window.
float BulletVehicle::getDrivenWheelTorque() const {
    int count = 0;
    float sum = 0.0f;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mDriveRatio <= 0.0f) continue;
        sum += wheel->mGroundTorque;
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// Covers the drive torque added since the wheels last applied theirs; update therefore asks for it
// after the engine has run.
float BulletVehicle::getDrivenWheelDriveTorque() const {
    int count = 0;
    float sum = 0.0f;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mDriveRatio <= 0.0f) continue;
        sum += wheel->mDriveTorque;
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

int BulletVehicle::getWheelsOnGround() const {
    int count = 0;
    for (const BulletWheel* wheel : mWheels) {
        if (wheel->mInContact) ++count;
    }
    return count;
}

btVector3 BulletVehicle::getSize() const {
    if (!mChassis || !mChassis->getBody()) return btVector3(0, 0, 0);
    btVector3 min, max;
    // The box is aligned to the world axes, so the size changes as the vehicle turns: a footprint
    // of 2 by 4 measures about 4.24 by 4.24 at 45 degrees.
    mChassis->getBody()->getAabb(min, max);
    return (max - min).absolute();
}

bool BulletVehicle::engineRunning() const { return mEngine && mEngine->isRunning(); }

void BulletVehicle::setEngineRunning(bool on) {
    if (mEngine) mEngine->setRunning(on);
}

float BulletVehicle::tuneGetTorqueMul() const { return mEngine ? mEngine->tune_GetTorqueMul() : 0.0f; }

void BulletVehicle::tuneSetTorqueMul(float mul) {
    if (mEngine) mEngine->tune_SetTorqueMul(mul);
}

void BulletVehicle::setWheelHeightSmoothing(bool on) {
    for (BulletWheel* wheel : mWheels) wheel->mHeightSmoothing = on;
}

// Changes only the chassis filter. The wheels cast their rays with a filter of their own and keep
// finding the ground.
void BulletVehicle::setGhostMode(bool on) {
    if (!mChassis) return;
    if (on) {
        mChassis->setCollisionFiltering(kGhostGroup, kGhostMask);
    } else {
        mChassis->setCollisionFiltering(kChassisGroup, kChassisMaskAfterGhost);
    }
}

// Stops the vehicle where it stands: the pose and the stored throttle and brake stay, so a caller
// who wants it elsewhere also calls setMatrix.
void BulletVehicle::reset() {
    if (mChassis) {
        mChassis->setLinearVelocity(btVector3(0, 0, 0));
        mChassis->setAngularVelocity(btVector3(0, 0, 0));
    }
    for (BulletWheel* wheel : mWheels) {
        wheel->resetRayInfo();
        wheel->mAngularVelocity = 0.0f;
        wheel->mDriveTorque = 0.0f;
        wheel->setSteerAngle(0.0f);
    }
    if (mEngine) mEngine->resetToIdle();
}

// Holds the vehicle in the plane x = 0 and leaves it only the rotation about the X axis. A body
// turned by 0.3 about X keeps its 0.3, any other turn is dropped, and y and z of the position
// stay.
void BulletVehicle::limitToAxis() {
    if (!mChassis) return;
    btTransform now = mChassis->getMatrixNow();
    const btMatrix3x3& m = now.getBasis();
    float roll = std::atan2(m[2][1], m[2][2]);
    // The clamp keeps asin from returning NaN when rounding pushes the matrix element just past 1.
    // The pitch serves only the test below.
    const float pitch = std::asin(std::min(std::max(-m[2][0], -1.0f), 1.0f));
    if (pitch == SIMD_HALF_PI || pitch == -SIMD_HALF_PI) {
        // Half a turn is taken off towards 0, so the angle stays between -pi and pi: 1.0 becomes
        // about -2.14.
        if (roll > 0.0f) {
            roll -= SIMD_PI;
        } else if (roll < 0.0f) {
            roll += SIMD_PI;
        }
    }
    btVector3 origin = now.getOrigin();
    origin.setX(0.0f);
    btTransform limited(btQuaternion(btVector3(1, 0, 0), roll), origin);
    mChassis->setMatrix(limited);
}

float BulletVehicle::lookupSlipCurve(float slip) const {
    // The curve is passed as its size and two accessors by index, so no copy is made. The elements
    // stand in the order in which addSlipCurveElem received them; nothing here sorts them.
    return vehiclefile::lookupPiecewise(
        mSlipCurve.size(), [this](size_t i) { return mSlipCurve[i]->mSlip; },
        [this](size_t i) { return mSlipCurve[i]->mForce; }, slip);
}

void BulletVehicle::addSlipCurveElem(float slip, float force) { mSlipCurve.push_back(new cSlipCurveElem(slip, force)); }

}  // namespace Orvo
