/*
 * Simulates a wheeled vehicle on a Bullet rigid body, built from an XML file: rays find the
 * ground, springs carry the chassis, and an engine, gearbox, drivetrain and tyres drive it. create
 * reads the chassis before the wheels and engine, then sets the remaining defaults. After that
 * update runs one step: wheels cast their rays, calculate turns pedals and contacts into torques,
 * tyre forces and new wheel speeds, and suspension and drag forces follow. The wheels are the
 * shared state: one stage leaves loads, torques and speeds in their fields and the next reads
 * them, so the stages can't change places.
 */
#include "Core/vehicles/VehicleSim.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/vehicles/VehicleFile.h"

#include <LinearMath/btAlignedAllocator.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

using Orvo::BulletRigidBody;
using Orvo::BulletShape;
using Orvo::PhysicsWorld;

namespace {

const float kTwoPi = 6.28318530718f;
// The mask 59 is 1 + 2 + 8 + 16 + 32, so it takes in the chassis' own group 2 and leaves out the
// bit of value 4.
const short kChassisGroup = 2;
const short kChassisMask = 59;
// A cosine of 0.6 is an angle of about 53 degrees between the ray and the surface normal.
const float kMinGroundCos = 0.6f;  // steeper hits are walls

// Zero gives zero, so a brake or engine torque multiplied by this sign vanishes at standstill
// instead of picking a direction.
float signOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

btVector3 readXyz(const pugi::xml_node& node) {
    return btVector3(node.attribute("x").as_float(), node.attribute("y").as_float(), node.attribute("z").as_float());
}

// The first argument of Bullet's setEuler turns about the y axis, so this is the steering rotation
// in chassis space.
btMatrix3x3 yawRotation(float angle) {
    btQuaternion q;
    q.setEuler(angle, 0.0f, 0.0f);
    return btMatrix3x3(q);
}

// A missing node leaves the differential as it was, and an unknown type keeps the former type.
// Once the node exists, though, absent torque attributes are read as 0. AVG counts just for the
// centre differential, because calculate carries it out by averaging four wheels. Lock table
// entries are appended in file order.
void readDifferential(const pugi::xml_node& node, Differential& diff, bool centre) {
    if (!node) return;
    const char* type = node.attribute("type").as_string();
    if (std::strcmp(type, "OPEN") == 0) {
        diff.mType = Differential::OPEN;
    } else if (std::strcmp(type, "CLOSED") == 0) {
        diff.mType = Differential::CLOSED;
    } else if (std::strcmp(type, "LSD") == 0) {
        diff.mType = Differential::LSD;
    } else if (centre && std::strcmp(type, "AVG") == 0) {
        diff.mType = Differential::AVG;
    }
    diff.mMinLockingTorque = node.attribute("torquemin").as_float();
    diff.mMaxLockingTorque = node.attribute("torquemax").as_float();
    pugi::xml_node drive = node.child("DRIVE");
    for (pugi::xml_node e = drive.child("ENTRY"); e; e = e.next_sibling("ENTRY")) {
        diff.mLockTable.push_back({e.attribute("input").as_float(), e.attribute("output").as_float()});
    }
}

}  // namespace

// ---------------------------------------------------------------- wheel ---

void* BulletWheelSim::operator new(size_t size) noexcept { return btAlignedAllocInternal(size, 16); }
// Pairs with the 16-byte aligned allocation of operator new; a wheel holds btVector3 members,
// which Bullet may access with aligned SIMD instructions. Since that operator new is noexcept, a
// failed allocation makes the new expression yield null without running the constructor.
void BulletWheelSim::operator delete(void* p) noexcept { btAlignedFreeInternal(p); }

// The defaults go in first and the construction info overwrites them, so values the info doesn't
// set here, such as the inertia of 5.7 and the handbrake force of 804, stay at their defaults. The
// rays and the visual length start at the rest length, which puts the wheel in a sensible place
// before its first ray is cast.
BulletWheelSim::BulletWheelSim(WheelSimConstructionInfo& info, PhysicsWorld* world, BulletRigidBody* chassis)
    : mChassis(chassis), mWorld(world) {
    setDefaultParams();
    mConnectionPoint = info.mConnectionPoint;
    mWheelDirection = info.mWheelDirection;
    mAxle = info.mAxle;
    mSteeredAxle = info.mAxle;
    mRestLength = info.mRestLength;
    mTravel = info.mTravel;
    mStiffness = info.mStiffness;
    mDampingCompression = info.mDampingCompression;
    mDampingRelaxation = info.mDampingRelaxation;
    mRadius = info.mRadius;
    mSteered = info.mSteered;
    mDriveRatio = info.mDriveRatio;
    mBrakeForce = info.mBrakeForce;
    mVisualSuspensionLength = mRestLength;
    for (sWheelSimRay& ray : mRays) ray.mSuspensionLength = mRestLength;
}

void BulletWheelSim::setDefaultParams() {
    mVisualSuspensionLength = 0.3f;
    mConnectionPoint.setValue(0, 0, 0);
    mWheelDirection.setValue(0, -1, 0);
    mAxle.setValue(-1, 0, 0);
    mSteeredAxle.setValue(-1, 0, 0);
    mRestLength = 0.3f;
    mStiffness = 35.0f;
    mDampingCompression = 1.0f;
    mDampingRelaxation = 2.4f;
    mTravel = 500.0f;
    mRadius = 0.3f;
    mInertia = 5.7f;
    mSteered = false;
    mSteerAngle = 0.0f;
    mSpinAngle = 0.0f;
    mLoad = 0.0f;
    mEnabled = true;
    mWorldTransform.setIdentity();
    mDriveRatio = 1.0f;
    mBrakeForce = 0.0f;
    mHandBrakeForce = 804.0f;
    mSmoothSuspension = true;
}

// The ray comes first because calcSuspension reads the contact, closing speed and slope factor it
// leaves behind. A disabled wheel loses its contacts but keeps its last suspension force, which is
// why applySuspensionForces skips disabled wheels.
void BulletWheelSim::updateWheel(float dt) {
    if (mEnabled) {
        rayCast();
        calcSuspension(dt);
    } else {
        resetRayResults();
    }
}

// Casts one ray per call and takes the rays in turn, so the others hold results from earlier
// steps. The wheel's suspension then works from the shortest length among the rays still marked as
// touching, which spreads the cost of several rays over several steps.
void BulletWheelSim::rayCast() {
    mCurrentRay = (mCurrentRay + 1) % kRays;
    sWheelSimRay& record = mRays[mCurrentRay];
    record.mInContact = false;
    recalcPositions();
    if (!mChassis) return;

    const float length = mRestLength + mRadius;
    const btVector3 forward = mChassis->getMatrixNow().getBasis().getColumn(2);
    const float r = mRadius;
    const float h = r * 0.5f;
    btVector3 start = mHardPointWS;
    float shortening = 0.0f;
    // Ray 1 goes through the wheel centre and the others start half a radius behind or ahead.
    // There the tyre's lower edge is higher, so the ray is shortened to end on the circle: with r
    // = 0.3 and h = 0.15 the edge lies 0.3 - sqrt(0.0675), about 0.04, higher.
    if (mCurrentRay != 1) {
        start += forward * (mCurrentRay == 0 ? -h : h);
        shortening = r - std::sqrt(std::max(0.0f, r * r - h * h));
    }
    btVector3 direction = mWheelDirectionWS;
    if (direction.length2() > SIMD_EPSILON) direction.normalize();
    record.mRayDirection = direction;
    const btVector3 ray = mWheelDirectionWS * (length - shortening);
    // Stands as the contact point if nothing is hit, so getRayStartEnd still has an end to report.
    record.mContactPoint = start + ray;
    // Clears the ground of every ray, not just this one, so that none keeps a pointer to an object
    // found in an earlier step that may be gone by now.
    for (sWheelSimRay& other : mRays) other.mGroundObject = nullptr;
    castRay(start, start + ray);

    // The slope test uses the unit direction: the ray's length must not decide
    // whether ground counts as ground.
    const float slope = record.mContactNormal.dot(direction);
    const btCollisionObject* own = mChassis->getBody();
    // On a miss the normal is left over from an earlier cast, but the null ground object rejects
    // it here. The chassis' own body is refused as ground too.
    if (record.mGroundObject && record.mGroundObject != own && std::fabs(slope) > kMinGroundCos) {
        record.mInContact = true;
        // The hit distance less the radius is the spring's length. For the centre ray with rest
        // length and radius 0.3, the full length is 0.6; a hit at fraction 0.8 gives 0.48 - 0.3 =
        // 0.18, a compression of 0.12.
        record.mSuspensionLength = record.mHitFraction * length - r;
        // mTravel counts in hundredths: a travel of 20 lets the length move 0.2 either way from
        // the rest length.
        record.mSuspensionLength =
            std::min(std::max(record.mSuspensionLength, mRestLength - mTravel * 0.01f), mRestLength + mTravel * 0.01f);
        record.mContactPoint = start + ray * record.mHitFraction;
        const float q = record.mContactNormal.dot(record.mRayDirection);
        const btVector3 v = mChassis->getPointVel(record.mContactPoint - mChassis->getMatrixNow().getOrigin());
        // q is near -1 when the normal faces the ray squarely. A normal pointing along the ray can
        // pass the absolute slope test above, and this branch gives it a fixed factor and no
        // closing speed rather than a negative factor.
        if (q >= -0.1f) {
            mSuspensionVelocity = 0.0f;
            mInverseContactProjection = 10.0f;
        } else {
            // Corrects for the slope between spring and ground: with q = -0.8 both the factor and
            // the closing speed are scaled by 1.25. A negative suspension velocity means the
            // spring is being compressed.
            mInverseContactProjection = -1.0f / q;
            mSuspensionVelocity = record.mContactNormal.dot(v) * (-1.0f / q);
        }
    } else {
        // Neutral values for a miss. The velocity, slope factor and load belong to the wheel
        // rather than to the ray, so they are reset even when another ray still counts as
        // touching.
        record.mInContact = false;
        record.mGroundObject = nullptr;
        record.mSuspensionLength = mRestLength;
        mSuspensionVelocity = 0.0f;
        record.mContactNormal = -record.mRayDirection;
        mInverseContactProjection = 1.0f;
        mLoad = 0.0f;
    }

    // Picks the most compressed touching ray. If no ray is shorter than the rest length, mBestRay
    // keeps its former index, so it stays valid for the methods that read it without checking for
    // contact.
    float best = mRestLength;
    for (int i = 0; i < kRays; ++i) {
        if (mRays[i].mInContact && mRays[i].mSuspensionLength < best) {
            best = mRays[i].mSuspensionLength;
            mBestRay = i;
        }
    }
}

// Fills the current ray's record and marks it as touching; rayCast may still withdraw that after
// its slope test. A miss returns early with the ground object null and the old normal and fraction
// in place, so those may be read only when there is a ground object.
void BulletWheelSim::castRay(const btVector3& from, const btVector3& to) {
    if (!mWorld) return;
    sWheelSimRay& record = mRays[mCurrentRay];
    record.mInContact = false;
    record.mGroundObject = nullptr;
    Orvo::sPhysicsRayHit hit = mWorld->castRay(from, to, Orvo::ePhysicsGroup::Walkable);
    if (!hit.hit || !hit.object) return;
    // Ground has to be a rigid body that responds to contacts. Other collision objects, and bodies
    // flagged as giving no contact response, count as a miss.
    const btRigidBody* body = btRigidBody::upcast(hit.object);
    if (!body || (body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return;
    record.mContactPoint = hit.point;
    btVector3 normal = hit.normal;
    if (normal.length2() > SIMD_EPSILON) normal.normalize();
    record.mContactNormal = normal;
    record.mHitFraction = hit.fraction;
    record.mGroundObject = hit.object;
    const btTransform& t = body->getWorldTransform();
    const btVector3 offset = t.getBasis().transpose() * (hit.point - t.getOrigin());
    record.mGroundVelocity = body->getLinearVelocity() + body->getAngularVelocity().cross(offset);
    record.mInContact = true;
}

// Brings the mounting point and axes from chassis to world space. Only the point gets the chassis
// origin added; the two directions are just rotated. The axle is the one left by setSteering, so
// it reflects the steering set at the end of the previous step.
void BulletWheelSim::recalcPositions() {
    if (!mChassis) return;
    const btTransform t = mChassis->getMatrixNow();
    mHardPointWS = t.getBasis() * mConnectionPoint + t.getOrigin();
    mWheelDirectionWS = t.getBasis() * mWheelDirection;
    mAxleWS = t.getBasis() * mSteeredAxle;
    recalcTransform();
}

void BulletWheelSim::recalcTransform() {
    const btVector3 up = -mWheelDirectionWS;
    const btVector3 right = mAxleWS;
    btVector3 forward = up.cross(right);
    if (forward.length2() > SIMD_EPSILON) forward.normalize();
    btMatrix3x3 frame;
    // setValue takes its numbers row by row, so the right, forward and up axes end up as the
    // columns of the frame.
    frame.setValue(right.x(), forward.x(), up.x(),  //
                   right.y(), forward.y(), up.y(),  //
                   right.z(), forward.z(), up.z());
    btMatrix3x3 steer = btMatrix3x3::getIdentity();
    // Building a rotation about a zero-length axis would divide by zero, so such an axis leaves
    // the identity.
    if (up.length2() > SIMD_EPSILON) steer = btMatrix3x3(btQuaternion(up, mSteerAngle));
    btMatrix3x3 tilt = btMatrix3x3::getIdentity();
    if (right.length2() > SIMD_EPSILON) tilt = btMatrix3x3(btQuaternion(right, 0.0f));
    mWorldTransform.setBasis(steer * tilt * frame);
    mWorldTransform.setOrigin(mHardPointWS + mWheelDirectionWS * mRays[mBestRay].mSuspensionLength);
}

// Takes the minimum over the touching rays and falls back to the rest length when the wheel is in
// the air, which makes the compression zero there.
float BulletWheelSim::getSuspensionLen() const {
    float length = mRestLength;
    for (const sWheelSimRay& ray : mRays) {
        if (ray.mInContact && ray.mSuspensionLength < length) length = ray.mSuspensionLength;
    }
    return length;
}

// With the default stiffness of 35, a compression of 0.1 gives 0.1 x 35 x 1000 = 3500. A spring
// longer than its rest length gives a negative load, which tyreForces treats as no load.
float BulletWheelSim::calcLoad() const {
    return (mRestLength - mRays[mBestRay].mSuspensionLength) * mStiffness * 1000.0f;
}

void BulletWheelSim::calcSuspension(float dt) {
    bool contact = false;
    for (const sWheelSimRay& ray : mRays) contact = contact || ray.mInContact;
    if (contact) {
        const float x = mRestLength - getSuspensionLen();
        const float damping = mSuspensionVelocity < 0.0f ? mDampingCompression : mDampingRelaxation;
        const float mass = mChassis ? mChassis->getMass() : 0.0f;
        const float force = (x * mStiffness * mInverseContactProjection - damping * mSuspensionVelocity) * mass;
        mSuspensionForce = std::max(0.0f, force);
    } else {
        mSuspensionForce = 0.0f;
    }
    const float s = getSuspensionLen();
    float& c = mVisualSuspensionLength;
    if (mSmoothSuspension) {
        // The drawn length follows the real one at up to 2 units per second, at full rate from a
        // gap of 0.05. Smaller gaps close more slowly: at 0.01 the factor is 0.04, so the rate is
        // 0.08. The min and max below stop it at the target, so it can't overshoot.
        const float k = std::min(1.0f, (20.0f * (s - c)) * (20.0f * (s - c)));
        if (s > c) {
            c = std::min(c + 2.0f * k * dt, s);
        } else if (s < c) {
            c = std::max(c - 2.0f * k * dt, s);
        }
    } else {
        c = s;
    }
}

// Either pointer may be null when the caller wants just one end.
void BulletWheelSim::getRayStartEnd(btVector3* start, btVector3* end) const {
    if (start) *start = mHardPointWS;
    if (end) *end = mRays[mBestRay].mContactPoint;
}

// The wheel's frame with steering but without spin. tyreForces and applyTyreForces use its basis
// as the tyre's frame, x sideways and z along the rolling direction, so adding the spin here would
// make the forces rotate with the wheel.
btTransform BulletWheelSim::getTransform() const {
    if (!mChassis) return btTransform::getIdentity();
    const btTransform chassis = mChassis->getMatrixNow();
    return btTransform(chassis.getBasis() * yawRotation(mSteerAngle),
                       chassis * (mConnectionPoint + mWheelDirection * getSuspensionLen()));
}

// For drawing: unlike getTransform it adds the spin, and it uses the smoothed suspension length,
// so the picture doesn't jump when the ray finds a step in the ground.
btTransform BulletWheelSim::getRenderTransform() const {
    if (!mChassis) return btTransform::getIdentity();
    const btTransform chassis = mChassis->getMatrixNow();
    btQuaternion q;
    q.setEuler(mSteerAngle, -mSpinAngle, 0.0f);
    return btTransform(chassis.getBasis() * btMatrix3x3(q),
                       chassis * (mConnectionPoint + mWheelDirection * mVisualSuspensionLength));
}

// Chassis space, with the steering angle applied just for steered wheels. setSteering takes its
// axle from this basis; without a chassis it is the identity and the axle stays straight.
btTransform BulletWheelSim::getLocalTransform() const {
    if (!mChassis) return btTransform::getIdentity();
    const btMatrix3x3 basis = mSteered ? yawRotation(mSteerAngle) : btMatrix3x3::getIdentity();
    return btTransform(basis, mConnectionPoint + mWheelDirection * getSuspensionLen());
}

// Takes the sideways position from p and the height and length from the wheel's own mounting
// point, then moves it along the suspension by the smoothed length. The rotation is left as
// identity.
btTransform BulletWheelSim::getBoneTransform(const btVector3& p) const {
    if (!mChassis) return btTransform::getIdentity();
    const float v = mVisualSuspensionLength;
    return btTransform(btMatrix3x3::getIdentity(),
                       btVector3(p.x() + mWheelDirection.x() * v, mConnectionPoint.y() + mWheelDirection.y() * v,
                                 mConnectionPoint.z() + mWheelDirection.z() * v));
}

// The lowest point of the tyre in world space: down from the mounting point by the suspension
// length and the radius.
btVector3 BulletWheelSim::getFeetPoint() const {
    if (!mChassis) return btVector3(0, 0, 0);
    return mChassis->getMatrixNow() * (mConnectionPoint + mWheelDirection * (getSuspensionLen() + mRadius));
}

// Measured from the mounting point, not from the chassis origin, as mConnectionPoint isn't added.
btVector3 BulletWheelSim::getFeetPointLocal() const { return mWheelDirection * (mRadius + getSuspensionLen()); }

// Reads the best ray's length directly, whether or not that ray is touching, whereas
// getSuspensionLen considers touching rays alone.
btVector3 BulletWheelSim::getWheelPosChassisLocal() const {
    return mConnectionPoint + mWheelDirection * mRays[mBestRay].mSuspensionLength;
}

// The angle has to be stored first, because getLocalTransform reads it to turn the axle.
void BulletWheelSim::setSteering(float angle) {
    mSteerAngle = angle;
    mSteeredAxle = getLocalTransform().getBasis() * mAxle;
}

// Drops the contacts but keeps the lengths, points and normals, so the best ray still gives a
// usable wheel position.
void BulletWheelSim::resetRayResults() {
    for (sWheelSimRay& ray : mRays) {
        ray.mInContact = false;
        ray.mGroundObject = nullptr;
    }
}

void BulletWheelSim::setEnabled(bool on) {
    mEnabled = on;
    if (!on) resetRayResults();
}

// -------------------------------------------------------------- vehicle ---

BulletVehicleSim::BulletVehicleSim() { mDriveTrain.setVehicle(this); }

// The world given here is replaced by the one passed to create.
BulletVehicleSim::BulletVehicleSim(PhysicsWorld* world) : mWorld(world) { mDriveTrain.setVehicle(this); }

// Frees what create built. The body refers to its collision shape, so it has to go before the
// shapes.
BulletVehicleSim::~BulletVehicleSim() {
    delete mChassis;  // the body before its shapes
    mChassis = nullptr;
    // A compound owns its children: each shape goes once, through its owner.
    for (BulletShape* shape : mChassisShapes) {
        // Looks for the shape among the children of every compound in the list. This reads the
        // compounds while shapes are being deleted, so a compound must still exist when its
        // children are looked up; parseChassis appends it last for that.
        bool owned = false;
        for (BulletShape* other : mChassisShapes) {
            if (other == shape || other->getType() != Orvo::eBulletShapeType::Compound) continue;
            const std::vector<BulletShape*>& children = static_cast<Orvo::BulletShapeCompound*>(other)->getChildren();
            if (std::find(children.begin(), children.end(), shape) != children.end()) owned = true;
        }
        if (!owned) delete shape;
    }
    mChassisShapes.clear();
    for (BulletWheelSim* wheel : mWheels) delete wheel;
    mWheels.clear();
    for (_LookupTorqueTableEntry* entry : mTorqueTable) delete entry;
    mTorqueTable.clear();
}

// Returns false if a chassis exists already, the file can't be loaded, or it yields no VEHICLESIM
// node or no chassis body. A null file name is treated as an empty one. Wheels and engine are
// optional as far as the return value goes.
bool BulletVehicleSim::create(const char* file, PhysicsWorld* world, const btTransform& start) {
    const char* name = file ? file : "";
    if (mChassis) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "BulletVehicleSim: vehicle exists already: %s", name);
        return false;
    }
    mWorld = world;
    Orvo::cFileManager* files = cSingleton<Orvo::cFileManager>::getSingleton();
    if (!files || !mWorld) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "BulletVehicleSim: no file manager or world: %s",
                                   name);
        return false;
    }
    Orvo::shared_ptr<Orvo::cFile> loaded = files->load(name);
    if (!loaded->isLoaded() || loaded->getSize() == 0 || !loaded->getData()) return false;
    pugi::xml_document doc;
    // Parsing in place makes the document point into the file's buffer, so the file has to outlive
    // it. Declaring loaded before doc ensures this, since locals are destroyed in reverse order.
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(loaded->getData(), loaded->getSize());
    // A parse error is logged but doesn't end the load: pugixml keeps the nodes it read before the
    // error, and the checks below decide whether they are enough.
    if (!parsed) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "BulletVehicleSim: %s: %s at offset %ld", name,
                                   parsed.description(), static_cast<long>(parsed.offset));
    }
    pugi::xml_node root = doc.child("VEHICLESIM");
    if (!root) return false;
    // The chassis must come before the wheels, because each wheel is constructed with a pointer to
    // it.
    if (pugi::xml_node chassis = root.child("CHASSIS")) parseChassis(chassis, start);
    if (!mChassis) return false;
    parseWheels(root.child("WHEELS"));
    parseEngine(root.child("ENGINE"));
    // Has to follow parseEngine, as it takes the idle speed from the engine and fills in the brake
    // curve only if the file had none.
    setDefaults();
    return true;
}

// Leaves mChassis null when there is no shape or the world makes no body, which create reports as
// failure.
void BulletVehicleSim::parseChassis(const pugi::xml_node& chassis, const btTransform& start) {
    if (pugi::xml_attribute drag = chassis.attribute("airdrag")) mAirDrag = drag.as_float();
    BulletShape* shape = Orvo::vehiclefile::readChassisShapes(chassis, mChassisShapes);
    if (!shape) return;
    if (shape->getType() == Orvo::eBulletShapeType::Compound) mChassisShapes.push_back(shape);
    mChassis = mWorld->createRigidBody(shape, start);
    if (!mChassis) return;  // the shapes stay listed and go with the vehicle
    if (btRigidBody* body = mChassis->getBody()) body->setFriction(0.8f);
    // A vehicle at rest must not be put to sleep by Bullet, or it would stop taking part in the
    // simulation while the wheels still act on it.
    mChassis->disableDeactivation();
    mChassis->setCollisionFiltering(kChassisGroup, kChassisMask);
}

// The order in the file matters: calculate takes wheels 0 and 1 as the front axle and 2 and 3 as
// the rear, with the left wheel first. A missing child keeps the default of the construction info,
// while a child without its value attribute is read as 0.
void BulletVehicleSim::parseWheels(const pugi::xml_node& wheels) {
    for (pugi::xml_node node = wheels.child("WHEEL"); node; node = node.next_sibling("WHEEL")) {
        WheelSimConstructionInfo info;
        if (pugi::xml_node n = node.child("CONNECTIONPOINT")) info.mConnectionPoint = readXyz(n);
        if (pugi::xml_node n = node.child("SUSPENSION_RESTLENGTH")) info.mRestLength = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("SUSPENSIONTRAVEL")) info.mTravel = n.attribute("value").as_float() * 1000.0f;
        if (pugi::xml_node n = node.child("STIFFNESS")) info.mStiffness = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("DAMPINGCOMPRESSION"))
            info.mDampingCompression = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("DAMPINGRELAXATION"))
            info.mDampingRelaxation = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("STEERED")) info.mSteered = n.attribute("value").as_int() != 0;
        if (pugi::xml_node n = node.child("DRIVERATIO")) info.mDriveRatio = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("RADIUS")) info.mRadius = n.attribute("value").as_float();
        if (pugi::xml_node n = node.child("BRAKEFORCE")) info.mBrakeForce = n.attribute("value").as_float();
        BulletWheelSim* wheel = new BulletWheelSim(info, mWorld, mChassis);
        // The wheel's operator new returns null rather than throwing, so this test does catch a
        // failed allocation.
        if (!wheel) continue;
        mWheels.push_back(wheel);
        if (pugi::xml_node pacejka = node.child("PACEJKA")) {
            if (pugi::xml_attribute extra = pacejka.attribute("extrafriction")) {
                wheel->mTyre.setExtraFriction(extra.as_float());
            }
            for (pugi::xml_node p = pacejka.child("PARAM"); p; p = p.next_sibling("PARAM")) {
                wheel->mTyre.setParam(p.attribute("id").as_int(), p.attribute("val").as_float());
            }
        }
    }
}

// A missing ENGINE node acts as an empty handle whose attributes read as 0, so the idle speed and
// clutch force become 0 and no warning is logged. Torque entries are kept in file order and must
// rise in rpm, since lookupTorque takes the last one as the upper end.
void BulletVehicleSim::parseEngine(const pugi::xml_node& engine) {
    mEngine.setIdleRpm(engine.attribute("idlerpm").as_float());
    const float inertia = engine.attribute("inertia").as_float();
    // The inertia takes part in divisions in calculate and sets the engine braking limit in
    // lookupTorque, so zero or less is refused and the former value stays.
    if (inertia > 0.0f) {
        mEngine.mInertia = inertia;
    } else if (engine) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError,
                                   "BulletVehicleSim: engine inertia %g is not positive, %g kept",
                                   static_cast<double>(inertia), static_cast<double>(mEngine.mInertia));
    }
    if (pugi::xml_attribute mul = engine.attribute("torquemul")) mEngine.mTorqueMultiplier = mul.as_float();
    if (pugi::xml_node gearbox = engine.child("GEARBOX")) {
        mGearBox.init(this, gearbox.attribute("gears").as_int(), gearbox.attribute("reverseratio").as_float(),
                      gearbox.attribute("rearendratio").as_float());
        for (pugi::xml_node r = gearbox.child("RATIO"); r; r = r.next_sibling("RATIO")) {
            mGearBox.setRatio(r.attribute("id").as_int(), r.attribute("value").as_float());
        }
    }
    // Remembers whether the file gave a braking curve, so that setDefaults, which runs later,
    // doesn't overwrite it.
    mHadBrakeTorque = false;
    if (pugi::xml_node braking = engine.child("BRAKETORQUE")) {
        mHadBrakeTorque = true;
        mBrakeTorqueCoefficients[0] = braking.attribute("a").as_float();
        mBrakeTorqueCoefficients[1] = braking.attribute("b").as_float();
        mBrakeTorqueCoefficients[2] = braking.attribute("c").as_float();
        mBrakeTorqueCoefficients[3] = braking.attribute("d").as_float();
    }
    pugi::xml_node table = engine.child("TORQUETABLE");
    for (pugi::xml_node e = table.child("ENTRY"); e; e = e.next_sibling("ENTRY")) {
        _LookupTorqueTableEntry* entry =
            new _LookupTorqueTableEntry{e.attribute("rpm").as_float(), e.attribute("torque").as_float()};
        mTorqueTable.push_back(entry);
    }
    pugi::xml_node drivetrain = engine.child("DRIVETRAIN");
    mDriveTrain.setClutchForce(drivetrain.attribute("clutchforce").as_float());
    pugi::xml_node differential = drivetrain.child("DIFFERENTIAL");
    readDifferential(differential.child("FRONT"), mDriveTrain.mFrontDifferential, false);
    readDifferential(differential.child("REAR"), mDriveTrain.mRearDifferential, false);
    readDifferential(differential.child("CENTER"), mDriveTrain.mCenterDifferential, true);
}

void BulletVehicleSim::setDefaults() {
    mThrottle = 0.0f;
    mBrake = 0.0f;
    mHandbrake = 0.0f;
    mSteerAxis = 0.0f;
    mAppliedSteerAxis = 0.0f;
    mPrevChassisAngularVelocity.setValue(0, 0, 0);
    mChassisAngularAcceleration.setValue(0, 0, 0);
    mMaxSteerAngle = 0.72f;
    mAeroFactor = 1.0f;
    mDriveRatioSum = 0.0f;
    mEngineTorque = 0.0f;
    mGearBoxOutputSpeed = 0.0f;
    mDriveShaftSpeed = 0.0f;
    mDriveLineInertia = 0.04f;
    mIdleAngularVelocity = mEngine.getIdleAngvel();
    if (!mHadBrakeTorque) {
        const float defaults[4] = {33.0f, 1.84f, 0.136f, 0.031f};
        std::copy(defaults, defaults + 4, mBrakeTorqueCoefficients);
    }
}

// calculate needs this step's contacts and suspension lengths, so the wheels are updated first.
// Without a chassis nothing happens.
void BulletVehicleSim::update(float dt) {
    if (!mChassis) return;
    for (BulletWheelSim* wheel : mWheels) wheel->updateWheel(dt);
    calculate(dt);
    applySuspensionForces(dt);
    handleAeroDynamics(dt);
}

// Engine torque at a given rpm and throttle. With no throttle, no table, or an rpm at or past the
// last entry there is just engine braking, which also limits the top speed of the engine.
// Otherwise the two are mixed: a table value of 200, braking of 40 and throttle 0.25 give 50 - 30
// = 20.
float BulletVehicleSim::lookupTorque(float rpm, float throttle, float dt) {
    const float braking =
        rpm == 0.0f ? 0.0f : calcHorner(std::fabs(rpm) * 0.001f, mBrakeTorqueCoefficients, 4) * signOf(rpm);
    float torque;
    if (mTorqueTable.empty() || rpm >= mTorqueTable.back()->rpm || throttle == 0.0f) {
        torque = -braking;
    } else {
        const float table = lookupTorqueTable(rpm, mTorqueTable);
        torque = table > 0.0f ? table * throttle - braking * (1.0f - throttle) : -braking;
    }
    if (torque * rpm < 0.0f) {
        // Engine braking never turns the engine the other way within a step.
        const float limit = mEngine.getInertia() * 0.5f * std::fabs(rpm / cEngineSim::kRpmFactor) / dt;
        // The limit lets one step take away half the engine's speed: with inertia 0.2, rpm /
        // kRpmFactor = 100 and dt = 0.01 it is 1000, and 1000 / 0.2 x 0.01 is a change of 50.
        if (std::fabs(torque) > limit) torque = -limit * signOf(rpm);
    }
    return torque * mEngine.mTorqueMultiplier;
}

// Adds handbrake and foot brake for each wheel: handbrake 1 at 804 and brake 0.5 at 1000 give
// 1304. The torque is added to what is there, so calculate must clear mBrakeTorque beforehand. The
// sign of both inputs is dropped.
void BulletVehicleSim::calcBrakes() {
    mBrake = std::fabs(mBrake);
    mHandbrake = std::fabs(mHandbrake);
    for (BulletWheelSim* wheel : mWheels) {
        const float t = mHandbrake * wheel->mHandBrakeForce + mBrake * wheel->mBrakeForce;
        if (t > 0.0f) wheel->mBrakeTorque += t;
    }
}

// Updates the slip angle and ratio in place; the values passed in are last step's, which the
// low-speed formulas build on. Above a speed of 3 the slip comes straight from the velocities;
// below that the division would be unstable, so the slip is followed over time instead.
void BulletVehicleSim::calcSlip(BulletWheelSim* wheel, float vz, const btVector3& v, float& slipAngle, float& slipRatio,
                                float dt) {
    // A wheel rolling forward has a negative angular velocity, so u comes out positive, the
    // forward speed of its tread.
    const float u = -wheel->mAngularVelocity * wheel->mRadius;
    const float s = std::sqrt(v.x() * v.x() + v.z() * v.z());
    // The factor of a million makes this nearly a switch: 0 up to a speed of 3, and 1 from
    // 3.000001.
    const float wa = std::min(std::max((s - 3.0f) * 1000000.0f, 0.0f), 1.0f);
    const float steadyAngle = s > 3.0f ? std::atan2(v.x(), std::fabs(v.z())) : 0.0f;
    if (wa < 1.0f) {
        const float a = dt * wheel->mPreviousLateralVelocity * 0.5f;
        const float b = 0.25f * slipAngle - a + dt * v.x();
        const float f = std::max(0.0f, 1.0f - 2.0f * dt * std::fabs(u));
        // Starting from no slip at standstill, with dt = 0.01 and a sideways speed of 1 in both
        // steps, a and b are 0.005 and f is 1, so the angle becomes 0.01 / 0.275, about 0.036. The
        // clamp then keeps it within a quarter turn.
        float alpha = (a + b * f) / (0.25f * (1.0f + 10.0f * dt));
        alpha = std::min(std::max(alpha, -1.57f), 1.57f);
        slipAngle = alpha * (1.0f - wa) + steadyAngle * wa;
    } else {
        slipAngle = steadyAngle;
    }
    // Stored after the formula above has used the previous step's value.
    wheel->mPreviousLateralVelocity = v.x();

    const float wr = std::min(std::max((std::fabs(vz) - 3.0f) * 1000000.0f, 0.0f), 1.0f);
    // With vz = 10, radius 0.3 and angular velocity -30, u is 9 and the ratio 0.1. A locked wheel
    // moving forward gives 1, and a spinning one under power goes negative.
    const float steadyRatio = std::fabs(vz) > 3.0f ? (vz - u) / std::fabs(vz) : 0.0f;
    if (wr < 1.0f) {
        const float b = 0.25f * slipRatio + dt * (vz - u);
        const float g = std::max(0.1f, 1.0f - dt * std::fabs(u) / 5.0f);
        // The same idea for the ratio: from zero slip, with vz = 1, a locked wheel and dt = 0.01,
        // it becomes 0.01 / 0.2625, about 0.038. The floor of 0.1 on g keeps a fast wheel from
        // cancelling or reversing the slip.
        float kappa = b * g / (0.25f * (1.0f + 5.0f * dt));
        kappa = std::min(std::max(kappa, -1.0f), 1.0f);
        slipRatio = kappa * (1.0f - wr) + steadyRatio * wr;
    } else {
        slipRatio = steadyRatio;
    }
}

// Needs the rays of this step. The load and contact point come from the best ray, while the
// contact test and ground velocity come from the ray just cast.
void BulletVehicleSim::tyreForces(float dt) {
    const btVector3 origin = mChassis->getMatrixNow().getOrigin();
    for (BulletWheelSim* wheel : mWheels) {
        const sWheelSimRay& current = wheel->mRays[wheel->mCurrentRay];
        if (current.mInContact) wheel->mLoad = wheel->calcLoad();
        if (current.mInContact && wheel->mLoad > 0.0f) {
            const btMatrix3x3 basis = wheel->getTransform().getBasis();
            const btVector3 contact = wheel->mRays[wheel->mBestRay].mContactPoint;
            // Slip is measured against the ground's own motion, so a vehicle standing on a moving
            // body isn't treated as sliding.
            const btVector3 world = mChassis->getPointVel(contact - origin) - current.mGroundVelocity;
            const btVector3 v = basis.transpose() * world;
            wheel->mHorizontalSpeedSquared = v.x() * v.x() + v.z() * v.z();
            calcSlip(wheel, v.z(), v, wheel->mSlipAngle, wheel->mSlipRatio, dt);
            wheel->mLongitudinalVelocity = v.z();
            wheel->mTyre.calculate(wheel->mLoad, wheel, basis);
        } else {
            // The slip values also serve as memory for calcSlip, so they are cleared in the air
            // and the next contact starts fresh.
            wheel->mCombinedSlip = 0.0f;
            wheel->mSlipAngle = 0.0f;
            wheel->mSlipRatio = 0.0f;
            wheel->mLongitudinalVelocity = 0.0f;
            wheel->mPreviousLateralVelocity = 0.0f;
            wheel->mHorizontalSpeedSquared = 0.0f;
        }
    }
}

// One step of the drive: engine torque, brakes and tyres, then the clutch and drive shares, the
// drivetrain and finally the forces on the chassis. Speeds found at the end are kept for the next
// step. The throttle and brake are saved first and put back last, because reverse gear and
// calcBrakes alter them on the way.
void BulletVehicleSim::calculate(float dt) {
    const float throttle0 = mThrottle;
    const float brake0 = mBrake;
    mGearBox.mThrottle = mThrottle;
    mGearBox.mBrake = mBrake;
    float effort = std::fabs(mThrottle);
    // The gearbox has already been given the pedals as pressed; the swap affects just the engine
    // effort and the wheel brakes.
    if (mGearBox.getCurrentGear() == cGearBoxSim::kReverseGear) {
        // In reverse the pedals swap roles for the step.
        mBrake = std::fabs(mThrottle);
        effort = brake0;
    }
    mGearBox.update(dt);

    if (mStopped) {
        // A stopped engine is held at zero, while a running one is lifted to its idle speed, so
        // the load can't stall it.
        mEngine.setAngvel(0.0f);
    } else if (mEngine.getAngvel() < mIdleAngularVelocity) {
        mEngine.setAngvel(mIdleAngularVelocity);
        if (mThrottle > 0.1f) mGearBox.clutchSlip(0.85f, 0.32f);
    }

    mEngineTorque = 0.0f;
    mEngine.mTorque = 0.0f;
    const float rpm = mEngine.getRpm();
    if (std::fabs(rpm) > 0.001f && !mStopped) {
        const float idleTorque = lookupTorque(rpm, 0.0f, dt);
        const float fullTorque = lookupTorque(rpm, 1.0f, dt);
        // Blends linearly between closed and open throttle: -20 and 200 at half effort give 90.
        mEngine.mTorque = idleTorque + (fullTorque - idleTorque) * effort;
        mEngine.mRunning = true;
    }

    // Cleared before tyreForces so that a wheel without contact ends up with no tyre force, rather
    // than last step's.
    for (BulletWheelSim* wheel : mWheels) {
        wheel->mTyreForce.setValue(0, 0, 0);
        wheel->mRoadTorque = 0.0f;
        wheel->mFreeRollingSpeed = 0.0f;
        wheel->mBrakeTorque = 0.0f;
    }
    calcBrakes();
    for (BulletWheelSim* wheel : mWheels) {
        // Keeps the angle within one turn either way, so it doesn't lose precision on a long
        // drive. The minus sign turns the negative forward speed into a growing angle.
        wheel->mSpinAngle = std::fmod(wheel->mSpinAngle - dt * wheel->mAngularVelocity, kTwoPi);
    }
    tyreForces(dt);

    mEngine.mClutchTorque = 0.0f;
    const float rearEnd = mGearBox.getRearEndRatio();
    mGearBoxOutputSpeed = mDriveShaftSpeed * rearEnd;

    mDriveRatioSum = 0.0f;
    for (BulletWheelSim* wheel : mWheels) {
        if (wheel->mDriveRatio > 0.0001f) wheel->mDrivenNow = true;
        wheel->mDriveRatioActual = wheel->mDriveRatio;
        mDriveRatioSum += wheel->mDriveRatio;
    }
    if (mDriveRatioSum < 0.001f) mDriveRatioSum = 1.0f;

    // Axles pair complete wheel pairs only.
    const size_t n = mWheels.size();
    // Holds one speed per axle; an odd last wheel belongs to no axle and is left out.
    std::vector<float> axleSpeeds(n / 2, 0.0f);
    for (size_t a = 0; a < n / 2; ++a) {
        BulletWheelSim* left = mWheels[2 * a];
        BulletWheelSim* right = mWheels[2 * a + 1];
        if (left->mDrivenNow && right->mDrivenNow) {
            const Differential& diff = a == 0 ? mDriveTrain.mFrontDifferential : mDriveTrain.mRearDifferential;
            // A bias of 0.5 gives the mean of both wheels. The shaft takes the opposite sign, so
            // it is positive when driving forward, and the last driven axle sets it unless
            // four-wheel drive replaces it below.
            axleSpeeds[a] = diff.mBias * right->mAngularVelocity + (1.0f - diff.mBias) * left->mAngularVelocity;
            mDriveShaftSpeed = -axleSpeeds[a];
        }
    }
    bool allFourDriven = n == 4;
    for (size_t i = 0; i < n && allFourDriven; ++i) allFourDriven = mWheels[i]->mDrivenNow;
    if (allFourDriven) {
        // The centre bias is the front's share: at 0.4 the front wheels' drive ratios are scaled
        // by 0.4 and the rear ones' by 0.6.
        const float c = mDriveTrain.mCenterDifferential.mBias;
        mDriveShaftSpeed = -((1.0f - c) * axleSpeeds[1] + c * axleSpeeds[0]);
        mWheels[0]->mDriveRatioActual *= c;
        mWheels[1]->mDriveRatioActual *= c;
        mWheels[2]->mDriveRatioActual *= 1.0f - c;
        mWheels[3]->mDriveRatioActual *= 1.0f - c;
    }

    mEngineTorque = mEngine.mTorque;

    const float gearRatio = mGearBox.getGearRatio();
    mDriveEngaged = false;
    // Neutral, a zero rear end ratio or a clutch value of 0.89 and above uncouples the engine. The
    // ratio tests also guard the divisions below.
    if (gearRatio != 0.0f && rearEnd != 0.0f && mGearBox.getClutch() < 0.89f) {
        float ratios = 0.0f;
        float inertia = mDriveLineInertia;
        for (BulletWheelSim* wheel : mWheels) {
            if (wheel->mDriveRatioActual <= 0.0001f) continue;
            ratios += wheel->mDriveRatioActual;
            inertia += wheel->mInertia / rearEnd;
        }
        // Without a driven wheel there is nothing to couple the engine to.
        if (ratios >= 0.001f) {
            mDriveEngaged = true;
            mDriveRatioSum = ratios;
            for (BulletWheelSim* wheel : mWheels) {
                if (wheel->mDriveRatioActual > 0.0001f) wheel->mDrivenNextFrame = true;
                // Each wheel's part of the total: with ratios of 0.4, 0.4, 0.6 and 0.6 the sum is
                // 2, which gives 0.2 and 0.3.
                wheel->mDrivePercent = wheel->mDriveRatioActual / ratios;
            }
            const float engineInertia = mEngine.getInertia();
            // Brings the inertia of the wheel side to the engine side of the gearbox, which
            // divides it by the square of the gear ratio: 2.8 in a gear of 2 counts as 0.7.
            const float wheelSideInertia = inertia / (gearRatio * gearRatio);
            // Pulls the engine towards the speed of the gearbox side and takes off its own torque.
            // With 300 against an engine speed of 400, inertias of 0.7 and 0.3 and a torque of 50,
            // this is -70 - 50 = -120.
            mEngine.mClutchTorque = (mGearBoxOutputSpeed * gearRatio - mEngine.getAngvel()) * wheelSideInertia /
                                        (engineInertia + wheelSideInertia) -
                                    mEngineTorque;
        }
    }
    if (!mDriveEngaged) {
        mEngine.mClutchTorque = 0.0f;
        for (BulletWheelSim* wheel : mWheels) wheel->mDrivePercent = 0.0f;
    }

    for (BulletWheelSim* wheel : mWheels) {
        const float need = wheel->mFreeRollingSpeed - wheel->mAngularVelocity;
        wheel->mAvChangeNeed = need;
        wheel->mNextAngularVelocity = wheel->mAngularVelocity;
        if (std::fabs(need) > 0.001f && std::fabs(wheel->mRoadTorque) > 0.001f) {
            // How strongly the road torque changes with wheel speed, as a negative slope: a torque
            // of 300 over a missing speed of -2 gives -150. The thresholds keep a tiny difference
            // from being divided by, and -50000 bounds the steepest case.
            wheel->mFunctionSteepness = std::max(-std::fabs(wheel->mRoadTorque / need), -50000.0f);
        } else {
            wheel->mFunctionSteepness = 0.0f;
        }
        wheel->mDiffTorque = 0.0f;
        wheel->mCenterDiffTorque = 0.0f;
        wheel->mLockingTorque = 0.0f;
    }

    // Must come after the tyre, clutch and steepness values are set and before applyTyreForces,
    // which reads each wheel's next speed and change.
    mDriveTrain.calculateDriveTrain(dt);
    applyTyreForces(dt);

    if (allFourDriven && mDriveTrain.mCenterDifferential.mType == Differential::AVG) {
        const float mean = (mWheels[0]->mAngularVelocity + mWheels[1]->mAngularVelocity + mWheels[2]->mAngularVelocity +
                            mWheels[3]->mAngularVelocity) *
                           0.25f;
        for (BulletWheelSim* wheel : mWheels) wheel->mAngularVelocity = mean;
    }

    const btVector3 w = mChassis->getAngularVelocity();
    // A smoothed acceleration: the change is scaled by a fixed 50, and each step closes a tenth of
    // the gap. From zero, a change of 0.02 aims at 1 and yields 0.1.
    const btVector3 change = w - mPrevChassisAngularVelocity;
    mPrevChassisAngularVelocity = w;
    mChassisAngularAcceleration += (change * 50.0f - mChassisAngularAcceleration) * 0.1f;

    mGearBoxOutputSpeed = mDriveTrain.getShaftSpeed();
    mEngine.setAngvel(mEngine.mNextAngularVelocity);
    mAppliedSteerAxis = mSteerAxis;
    mDriveShaftSpeed = rearEnd != 0.0f ? mDriveTrain.getShaftSpeed() / rearEnd : 0.0f;

    // Steering comes after the forces, so a new angle first acts on the tyres in the next step.
    updateSteering(dt);
    mThrottle = throttle0;
    mBrake = brake0;
}

// Pushes the chassis with the tyre forces and then moves each wheel to its next speed. The speed
// must change last, because the brake reaction is worked out from the old and new speeds together.
void BulletVehicleSim::applyTyreForces(float dt) {
    const btVector3 origin = mChassis->getMatrixNow().getOrigin();
    for (BulletWheelSim* wheel : mWheels) {
        const btMatrix3x3 basis = wheel->getTransform().getBasis();
        const float road = wheel->mRoadTorque;
        const float f0 = clampf(-wheel->mFreeRollingSpeed * wheel->mFunctionSteepness, std::fabs(road));
        const float w = wheel->mAngularVelocity;
        const float next = wheel->mNextAngularVelocity;
        float brakeReaction;
        // While the wheel keeps its direction, the brake acts against it with full torque.
        if (w * next >= 0.0f) {
            const float m = w + next;
            brakeReaction =
                std::fabs(m) > 0.00001f ? wheel->mBrakeTorque * -signOf(m) : std::min(-f0, wheel->mBrakeTorque);
        } else {
            // The wheel changes direction within the step, so the brake opposes one way and then
            // the other, and the net part counts: from 6 to -2, a change of -8, it is 4 / -8, or
            // minus half the brake torque.
            brakeReaction = wheel->mBrakeTorque * (next + w) / wheel->mFrameAvChange;
        }
        const btVector3& f = wheel->mTyreForce;
        if (f.length2() > 0.01f && std::fabs(road) > 0.001f) {
            float r = 1.0f;
            if (dt > 0.00001f) {
                // The share of the forward force that the wheel's real change of speed accounts
                // for, once centre differential and brake are taken out. A change of 2 with
                // inertia 5.7 over 0.01 s needs a torque of 1140; against a road torque of 1520
                // the share is 0.75. It is held between 0 and 1.
                r = (wheel->mFrameAvChange * wheel->mInertia - wheel->mCenterDiffTorque * dt - brakeReaction * dt) /
                    dt / road;
                r = std::min(std::max(r, 0.0f), 1.0f);
            }
            mChassis->wake();
            const btVector3 p = wheel->mRays[wheel->mBestRay].mContactPoint - origin;
            mChassis->addForceAtPos(basis * btVector3(f.x(), f.y(), 0.0f), p);
            // The forward force acts one unit above the contact, unlike the sideways one, which
            // changes its lever arm and so how much the chassis pitches under power and braking.
            mChassis->addForceAtPos(basis * btVector3(0.0f, 0.0f, r * f.z()), p + btVector3(0, 1, 0));
        }
        wheel->mAngularVelocity = (mStopped || mWheelsBlocked) ? 0.0f : next;
    }
}

void BulletVehicleSim::updateSteering(float dt) {
    const float a = mAppliedSteerAxis * mMaxSteerAngle;
    for (BulletWheelSim* wheel : mWheels) {
        const float x0 =
            wheel->mConnectionPoint.x() + wheel->mWheelDirection.x() * wheel->mRays[wheel->mBestRay].mSuspensionLength;
        // Stays zero for unsteered wheels and for an axis near zero, where the tangent below would
        // make the radius run off to infinity.
        float angle = 0.0f;
        if (std::fabs(a) > 0.001f && wheel->mSteered) {
            // Ackermann steering for a wheel base of 2 and the wheel's lateral offset.
            const float radius = 2.0f / std::tan(a);
            // The inner wheel turns further than the outer one. At 0.3 radians the radius is about
            // 6.47; a wheel at x = 0.8 gets atan(2 / 7.27), about 0.27, and one at -0.8 gets about
            // 0.34. A negative radius mirrors this for the other side.
            angle = radius > 0.0f ? std::atan2(2.0f, radius + x0) : -std::atan2(2.0f, -radius - x0);
        }
        wheel->setSteering(angle);
    }
}

// Applies the force from calcSuspension along the ground normal as an impulse, so it is multiplied
// by the step. A wheel in the air has zero force and adds nothing.
void BulletVehicleSim::applySuspensionForces(float dt) {
    if (!mChassis) return;
    const btVector3 origin = mChassis->getMatrixNow().getOrigin();
    for (BulletWheelSim* wheel : mWheels) {
        if (!wheel->mEnabled) continue;
        const float force = wheel->getSuspensionForce();
        const sWheelSimRay& best = wheel->mRays[wheel->mBestRay];
        const btVector3 impulse = best.mContactNormal * force * dt;
        mChassis->applyImpulseAtPos(impulse, best.mContactPoint - origin);
        if (best.mGroundObject) {
            btRigidBody* ground = const_cast<btRigidBody*>(btRigidBody::upcast(best.mGroundObject));
            if (ground) {
                const float inverseMass = ground->getInvMass();
                // A body of infinite mass has inverse mass 0; the 1 avoids the division, and
                // Bullet ignores impulses on such a body anyway.
                const float mass = inverseMass != 0.0f ? 1.0f / inverseMass : 1.0f;
                // The ground's mass cancels out, so its linear speed changes by 0.004 of the
                // impulse whatever it weighs: an impulse of 50 gives 0.2. Light objects are thus
                // nudged rather than thrown away by the vehicle's weight.
                ground->applyImpulse(-impulse * mass * 0.004f,
                                     best.mContactPoint - ground->getWorldTransform().getOrigin());
                ground->activate();
            }
        }
    }
}

// Drag grows linearly with speed and acts at the body's origin, so it slows the vehicle without
// turning it.
void BulletVehicleSim::handleAeroDynamics(float dt) {
    if (!mChassis) return;
    const btVector3 v = mChassis->getLinearVelocity();
    const float k = dt * mAirDrag * 1000.0f * mAeroFactor;
    mChassis->addForceAtPos(-v * k, btVector3(0, 0, 0));
}

// Brings the vehicle to rest where it stands; the transform isn't touched. Disabled wheels are
// switched on again, and the visual length jumps to the real one so that it doesn't glide there
// after the reset.
void BulletVehicleSim::reset() {
    if (mChassis) {
        mChassis->setLinearVelocity(btVector3(0, 0, 0));
        mChassis->setAngularVelocity(btVector3(0, 0, 0));
    }
    mGearBoxOutputSpeed = 0.0f;
    mEngineTorque = 0.0f;
    mEngine.reset();
    mGearBox.reset();
    for (BulletWheelSim* wheel : mWheels) {
        wheel->mAngularVelocity = 0.0f;
        wheel->mEnabled = true;
        wheel->mVisualSuspensionLength = wheel->mRays[wheel->mBestRay].mSuspensionLength;
        wheel->resetRayResults();
        wheel->setPacMultipliers(1.0f, 1.0f, 1.0f);
        wheel->mAvChangeNeed = 0.0f;
        wheel->mCenterDiffTorque = 0.0f;
        wheel->mDiffTorque = 0.0f;
        wheel->mFrameAvChange = 0.0f;
        wheel->mLockingTorque = 0.0f;
    }
}

// Limits the input to -1 to 1. The wheels themselves turn when updateSteering next runs.
void BulletVehicleSim::setSteerAxis(float axis) {
    mSteerAxis = std::min(std::max(axis, -1.0f), 1.0f);
    mAppliedSteerAxis = mSteerAxis;
}

// Falls back to the identity without a chassis, as getMatrixNow does, so callers needn't check
// whether create succeeded.
btTransform BulletVehicleSim::getMatrix() const {
    return mChassis ? mChassis->getMatrix() : btTransform::getIdentity();
}

btTransform BulletVehicleSim::getMatrixNow() const {
    return mChassis ? mChassis->getMatrixNow() : btTransform::getIdentity();
}

void BulletVehicleSim::setMatrix(btTransform& transform) {
    if (mChassis) mChassis->setMatrixNow(transform);
}

btVector3 BulletVehicleSim::getLinearVelocity() const {
    return mChassis ? mChassis->getLinearVelocity() : btVector3(0, 0, 0);
}

// The full length of the velocity, so falling counts as speed and the value is never negative.
float BulletVehicleSim::getSpeed() const { return getLinearVelocity().length(); }

// Taken from the world-aligned bounding box, so the result changes as the vehicle turns and isn't
// its fixed length and width.
btVector3 BulletVehicleSim::getSize() const {
    if (!mChassis || !mChassis->getBody()) return btVector3(0, 0, 0);
    btVector3 min, max;
    mChassis->getBody()->getAabb(min, max);
    btVector3 size = (max - min).absolute();
    size.setW(0.0f);
    return size;
}

// Looks at each wheel's best ray alone.
int BulletVehicleSim::getWheelsOnGround() const {
    int count = 0;
    for (const BulletWheelSim* wheel : mWheels) {
        if (wheel->mRays[wheel->mBestRay].mInContact) ++count;
    }
    return count;
}

// Averages the wheels whose configured drive ratio isn't zero, whether or not the clutch couples
// them now. Without such a wheel the result is 0.
float BulletVehicleSim::getDrivenWheelAngvel() const {
    int count = 0;
    float sum = 0.0f;
    for (const BulletWheelSim* wheel : mWheels) {
        if (wheel->mDriveRatio == 0.0f) continue;
        sum += wheel->mAngularVelocity;
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// An index out of range gives null, which the per-wheel getters and setters below depend on.
BulletWheelSim* BulletVehicleSim::getWheel(int wheel) const {
    return wheel >= 0 && static_cast<size_t>(wheel) < mWheels.size() ? mWheels[wheel] : nullptr;
}

float BulletVehicleSim::getWheelAngvel(int wheel) const {
    const BulletWheelSim* w = getWheel(wheel);
    return w ? w->mAngularVelocity : 0.0f;
}

float BulletVehicleSim::getGearBoxFinalRatio() const { return mGearBox.getGearRatio() * mGearBox.getRearEndRatio(); }

// Generates a getter and a setter for one wheel field. For a bad index the getter returns Type(),
// that is 0 or false, and the setter does nothing, so a caller can't tell a missing wheel from a
// zero value.
#define ORVO_WHEEL_ACCESSORS(Name, Type, field)                    \
    Type BulletVehicleSim::getWheel##Name(int w) const {           \
        const BulletWheelSim* wheel = getWheel(w);                 \
        return wheel ? wheel->field : Type();                      \
    }                                                              \
    void BulletVehicleSim::setWheel##Name(int w, Type v) {         \
        if (BulletWheelSim* wheel = getWheel(w)) wheel->field = v; \
    }

// Each line here needs matching declarations in the class, with the same name and type.
ORVO_WHEEL_ACCESSORS(LockingTorque, float, mLockingTorque)
ORVO_WHEEL_ACCESSORS(DiffTorque, float, mDiffTorque)
ORVO_WHEEL_ACCESSORS(CenterDiffTorque, float, mCenterDiffTorque)
ORVO_WHEEL_ACCESSORS(DriveRatioActual, float, mDriveRatioActual)
ORVO_WHEEL_ACCESSORS(DrivePercent, float, mDrivePercent)
ORVO_WHEEL_ACCESSORS(AvChangeNeed, float, mAvChangeNeed)
ORVO_WHEEL_ACCESSORS(FunctionSteepness, float, mFunctionSteepness)
ORVO_WHEEL_ACCESSORS(FrameAvChange, float, mFrameAvChange)
ORVO_WHEEL_ACCESSORS(DrivenNow, bool, mDrivenNow)
ORVO_WHEEL_ACCESSORS(DrivenNextFrame, bool, mDrivenNextFrame)

#undef ORVO_WHEEL_ACCESSORS
