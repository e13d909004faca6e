#include "Core/physics/BulletRigidBody.h"

#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"

#include <cmath>

namespace Orvo {

btTransform bodyTransformOf(const vec3& position, const quat& orientation) {
    btQuaternion q(orientation.x, orientation.y, orientation.z, orientation.w);
    if (q.length2() > 0.0f) {
        q.normalize();
    } else {
        q = btQuaternion::getIdentity();
    }
    return btTransform(q, btVector3(position.x, position.y, position.z));
}

namespace {
const btVector3 kZero(0, 0, 0);

bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool finite(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    return finite(t.getOrigin()) && finite(b[0]) && finite(b[1]) && finite(b[2]);
}

// One non-finite value given to a body would spread NaN to every body it
// touches: such a call is refused with a log line.
bool refused(const char* call, bool ok) {
    if (!ok) cLogger::logInternal(eLogSeverity::CodeError, "BulletRigidBody::%s: not a finite value, ignored", call);
    return !ok;
}
}  // namespace

void* BulletRigidBody::operator new(std::size_t size) noexcept { return cBulletBlocks::allocate(size); }

void BulletRigidBody::operator delete(void* block) { cBulletBlocks::release(block); }

BulletRigidBody::BulletRigidBody(PhysicsWorld* world) : mWorld(world) {
    if (mWorld) mWorld->attach(this);
}

BulletRigidBody::~BulletRigidBody() {
    releaseBody();
    if (mWorld) mWorld->detach(this);
    mWorld = nullptr;
}

void BulletRigidBody::releaseBody() {
    if (mWorld && mRestSlot != kNoSlot) mWorld->unlistRestingBeyond(this);
    if (!mBody) return;
    // Out of the world first: the world may still reach the motion state.
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (dynamics && mBody->getWorldArrayIndex() >= 0) dynamics->removeRigidBody(mBody);
    delete mBody->getMotionState();
    delete mBody;
    mBody = nullptr;
}

void BulletRigidBody::worldDestroyed() {
    releaseBody();
    if (mWorld) mWorld->detach(this);
    mWorld = nullptr;
}

bool BulletRigidBody::init(BulletShape* shape, const btTransform& transform) {
    if (mBody) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletRigidBody::init: the body exists already");
        return false;
    }
    if (!shape || !shape->getCollisionShape()) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletRigidBody::init: no collision shape");
        return false;
    }
    btCollisionShape* collisionShape = shape->getCollisionShape();
    float mass = shape->getMass();
    if (refused("init", finite(transform) && std::isfinite(mass) && mass >= 0.0f)) return false;
    btVector3 inertia(0, 0, 0);
    if (mass != 0.0f) collisionShape->calculateLocalInertia(mass, inertia);

    btDefaultMotionState* motionState = new btDefaultMotionState(transform, btTransform::getIdentity());
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, collisionShape, inertia);
    mBody = new btRigidBody(info);

    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    // It enters under the filter it keeps: the pairs it forms as it enters are those the filter
    // allows (the flag set below is not one the filter reads), so there is none to refuse and no
    // walk over every pair (setCollisionFiltering) to make.
    if (dynamics) {
        // Entering only adds pairs, each one of this body's, at the end of the cache.
        const uint64_t before = mWorld->getPairChanges();
        dynamics->addRigidBody(mBody, ePhysicsGroup::Body, -1);
        mEnteredAt = mWorld->getPairChanges();
        mEnteredPairs = static_cast<int>(mEnteredAt - before);
    }
    mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    mMaterial = shape->getMaterial();
    return true;
}

void BulletRigidBody::setMatrix(const btTransform& transform) {
    if (!mBody || refused("setMatrix", finite(transform))) return;
    btMotionState* motionState = mBody->getMotionState();
    if (motionState) {
        motionState->setWorldTransform(transform);
        btTransform current;
        motionState->getWorldTransform(current);
        mBody->setWorldTransform(current);
    } else {
        mBody->setWorldTransform(transform);
    }
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (dynamics && mBody->getBroadphaseHandle()) dynamics->updateSingleAabb(mBody);
}

void BulletRigidBody::moveKinematic(const btTransform& transform) {
    if (!mBody || refused("moveKinematic", finite(transform))) return;
    btMotionState* motionState = mBody->getMotionState();
    // The step reads a kinematic body's place from its motion state, and
    // updates the boxes of the bodies that are awake only.
    if (!motionState || !mBody->isKinematicObject() || !mBody->isActive()) {
        setMatrix(transform);
        return;
    }
    motionState->setWorldTransform(transform);
    btTransform current;
    motionState->getWorldTransform(current);
    mBody->setWorldTransform(current);
}

void BulletRigidBody::setMatrixNow(const btTransform& transform) {
    if (mBody && !refused("setMatrixNow", finite(transform))) mBody->setCenterOfMassTransform(transform);
}

btTransform BulletRigidBody::getMatrix() const {
    btTransform t = btTransform::getIdentity();
    if (!mBody) return t;
    if (mBody->getMotionState()) {
        mBody->getMotionState()->getWorldTransform(t);
    } else {
        t = mBody->getWorldTransform();
    }
    return t;
}

btTransform BulletRigidBody::getMatrixNow() const {
    return mBody ? mBody->getWorldTransform() : btTransform::getIdentity();
}

float BulletRigidBody::getMass() const {
    if (!mBody || mBody->getInvMass() == 0.0f) return 0.0f;
    return 1.0f / mBody->getInvMass();
}

btVector3 BulletRigidBody::getPointVel(const btVector3& relativePoint) const {
    if (!mBody) return kZero;
    return mBody->getLinearVelocity() + mBody->getAngularVelocity().cross(relativePoint);
}

const btVector3& BulletRigidBody::getLinearVelocity() const { return mBody ? mBody->getLinearVelocity() : kZero; }

const btVector3& BulletRigidBody::getAngularVelocity() const { return mBody ? mBody->getAngularVelocity() : kZero; }

void BulletRigidBody::setLinearVelocity(const btVector3& v) {
    if (mBody && !refused("setLinearVelocity", finite(v))) mBody->setLinearVelocity(v);
}

void BulletRigidBody::setAngularVelocity(const btVector3& v) {
    if (mBody && !refused("setAngularVelocity", finite(v))) mBody->setAngularVelocity(v);
}

void BulletRigidBody::addForceAtPos(const btVector3& force, const btVector3& relativePoint) {
    if (mBody && !refused("addForceAtPos", finite(force) && finite(relativePoint)))
        mBody->applyForce(force, relativePoint);
}

void BulletRigidBody::applyImpulseAtPos(const btVector3& impulse, const btVector3& relativePoint) {
    if (mBody && !refused("applyImpulseAtPos", finite(impulse) && finite(relativePoint)))
        mBody->applyImpulse(impulse, relativePoint);
}

void BulletRigidBody::addTorque(const btVector3& torque) {
    if (mBody && !refused("addTorque", finite(torque))) mBody->applyTorque(torque);
}

void BulletRigidBody::reset() {
    if (!mBody) return;
    mBody->setLinearVelocity(kZero);
    mBody->setAngularVelocity(kZero);
    mBody->clearForces();
}

void BulletRigidBody::setUserData(void* data) {
    if (mBody) mBody->setUserPointer(data);
}

void BulletRigidBody::setTrigger() {
    if (mBody) mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void BulletRigidBody::clearTrigger() {
    if (mBody) mBody->setCollisionFlags(mBody->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void BulletRigidBody::setKinematic() {
    if (mBody) mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
}

void BulletRigidBody::clearKinematic(float mass) {
    if (!mBody || refused("clearKinematic", std::isfinite(mass) && mass >= 0.0f)) return;
    mBody->setCollisionFlags(mBody->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    bool inWorld = dynamics && mBody->getWorldArrayIndex() >= 0;
    int group = ePhysicsGroup::Body, mask = -1;
    if (mBody->getBroadphaseHandle()) {
        group = mBody->getBroadphaseHandle()->m_collisionFilterGroup;
        mask = mBody->getBroadphaseHandle()->m_collisionFilterMask;
    }
    if (inWorld) dynamics->removeRigidBody(mBody);
    btVector3 inertia(0, 0, 0);
    if (mass != 0.0f && mBody->getCollisionShape()) mBody->getCollisionShape()->calculateLocalInertia(mass, inertia);
    mBody->setMassProps(mass, inertia);
    mBody->updateInertiaTensor();
    if (inWorld) dynamics->addRigidBody(mBody, group, mask);
    mBody->activate(true);  // stepped again as a rigid body
}

void BulletRigidBody::setStaticObject() {
    if (mBody) mBody->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
}

void BulletRigidBody::wake() {
    if (mBody) mBody->activate(true);
}

void BulletRigidBody::sleep() {
    if (mBody) mBody->forceActivationState(ISLAND_SLEEPING);
}

bool BulletRigidBody::isSleeping() const { return !mBody || mBody->getActivationState() == ISLAND_SLEEPING; }

void BulletRigidBody::restSensor() {
    if (!mBody) return;
    if (!mBody->isStaticObject() || mBody->hasContactResponse()) {
        disableDeactivation();
        return;
    }
    mBody->forceActivationState(ISLAND_SLEEPING);
}

void BulletRigidBody::disableDeactivation() {
    if (mBody) mBody->setActivationState(DISABLE_DEACTIVATION);
}

namespace {
// Marks for removal the pairs of one proxy that its broadphase's filter now refuses.
struct cRefusedPairs : btOverlapCallback {
    cRefusedPairs(btBroadphaseProxy* proxy, btOverlappingPairCache* cache) : mProxy(proxy), mCache(cache) {}
    bool processOverlap(btBroadphasePair& pair) override {
        if (pair.m_pProxy0 != mProxy && pair.m_pProxy1 != mProxy) return false;
        return !mCache->needsBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
    }
    btBroadphaseProxy* mProxy;
    btOverlappingPairCache* mCache;
};
}  // namespace

void BulletRigidBody::setCollisionFiltering(short group, short mask) {
    btBroadphaseProxy* proxy = mBody ? mBody->getBroadphaseHandle() : nullptr;
    if (!proxy) return;
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    // The broadphase pairs a new body with what it overlaps as it enters the
    // world, under the filter it entered with; pairs the new filter refuses
    // would otherwise stay (and reach the narrow phase every step) until the
    // two boxes part. Pairs the new filter allows form as the broadphase finds them.
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    btBroadphaseInterface* broadphase = dynamics ? dynamics->getBroadphase() : nullptr;
    btOverlappingPairCache* pairs = broadphase ? broadphase->getOverlappingPairCache() : nullptr;
    if (!pairs || pairs->getNumOverlappingPairs() == 0) return;
    cRefusedPairs refused(proxy, pairs);
    btBroadphasePairArray& array = pairs->getOverlappingPairArray();
    // Nothing paired or parted since the body entered (a new body's filter set as it is made):
    // its pairs are the last ones, and the walk over the pairs before them would pass every one.
    // The walk over the last ones is the whole walk's: a pair refused goes, the last pair takes
    // its place and is looked at next.
    const bool entered = mEnteredPairs >= 0 && mEnteredPairs <= array.size() && mWorld->getPairChanges() == mEnteredAt;
    if (!entered) {
        mEnteredPairs = -1;
        pairs->processAllOverlappingPairs(&refused, dynamics->getDispatcher());
        return;
    }
    const int from = array.size() - mEnteredPairs;
    for (int i = from; i < array.size();) {
        btBroadphasePair& pair = array[i];
        if (refused.processOverlap(pair)) {
            pairs->removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, dynamics->getDispatcher());
        } else {
            ++i;
        }
    }
    mEnteredPairs = array.size() - from;
    mEnteredAt = mWorld->getPairChanges();
}

void BulletRigidBody::refreshPairs() {
    btBroadphaseProxy* proxy = mBody ? mBody->getBroadphaseHandle() : nullptr;
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (!proxy || !dynamics) return;
    dynamics->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dynamics->getDispatcher());
}

void BulletRigidBody::leaveWorld() {
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (dynamics && isInWorld()) dynamics->removeRigidBody(mBody);
}

bool BulletRigidBody::isInWorld() const { return mBody && mBody->getWorldArrayIndex() >= 0; }

void BulletRigidBody::setRestsBeyondLine(bool on) {
    if (!mBody || !mWorld) return;
    if (on) {
        mWorld->listRestingBeyond(this);
    } else {
        mWorld->unlistRestingBeyond(this);
    }
}

void BulletRigidBody::setSleepTresholds(float linear, float angular) {
    if (mBody) mBody->setSleepingThresholds(linear, angular);
}

void BulletRigidBody::setCCDParams(float motionThreshold, float sweptSphereRadius) {
    if (!mBody) return;
    mBody->setCcdMotionThreshold(motionThreshold);
    mBody->setCcdSweptSphereRadius(sweptSphereRadius);
}

void BulletRigidBody::setFriction(float friction) {
    if (mBody) mBody->setFriction(friction);
}

float BulletRigidBody::getFriction() const { return mBody ? mBody->getFriction() : 0.0f; }

void BulletRigidBody::setRestitution(float restitution) {
    if (mBody) mBody->setRestitution(restitution);
}

float BulletRigidBody::getRestitution() const { return mBody ? mBody->getRestitution() : 0.0f; }

}  // namespace Orvo
