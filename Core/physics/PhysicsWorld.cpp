#include "Core/physics/PhysicsWorld.h"

#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/BulletSoftBody.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <cmath>
#include <vector>

namespace Orvo {

namespace {
const float kFixedSubStep = 1.0f / 60.0f;
const int kSolverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;  // 260

// The room Bullet's per-step arrays get when the world is made, so that a
// step does not grow them (an allocation) the first time a scene is busier
// than any before: bodies, contact points, and manifolds of one step.
const int kBodyRoom = 128;
const int kContactRoom = 256;
const int kManifoldRoom = 256;

// Blocks of a broadphase tree node's size, asked for and given back through
// Bullet's allocator, so that the recycler keeps them for the trees.
void putBroadphaseNodesBy() {
    if (!cBulletBlocks::isInstalled()) return;
    void* nodes[2 * kBodyRoom];
    for (void*& node : nodes) node = btAlignedAlloc(sizeof(btDbvtNode), 16);
    for (void* node : nodes) btAlignedFree(node);
}

// Bullet's sequential-impulse solver with its working arrays made roomy at once.
class cRoomySolver : public btSequentialImpulseConstraintSolver {
public:
    cRoomySolver() {
        m_tmpSolverBodyPool.reserve(kBodyRoom);
        m_tmpSolverContactConstraintPool.reserve(kContactRoom);
        m_tmpSolverNonContactConstraintPool.reserve(kBodyRoom);
        m_tmpSolverContactFrictionConstraintPool.reserve(2 * kContactRoom);
        m_orderTmpConstraintPool.reserve(kContactRoom);
        m_orderNonContactConstraintPool.reserve(kBodyRoom);
        m_orderFrictionConstraintPool.reserve(2 * kContactRoom);
        m_tmpConstraintSizesPool.reserve(kBodyRoom);
        m_kinematicBodyUniqueIdToSolverBodyTable.reserve(kBodyRoom);
    }
};

// A sensor at rest: a static body without contact response that the step
// leaves asleep (BulletRigidBody::restSensor), so that it does not refresh its
// box every step; it moves only through setMatrix, which refreshes the box.
bool isRestingSensor(const btCollisionObject* body) {
    return body->isStaticObject() && !body->hasContactResponse() && body->getActivationState() == ISLAND_SLEEPING;
}

// Bullet's dispatcher with room for the manifolds of a busy scene. A resting
// sensor counts as awake for the narrow phase: it reports its contacts with a
// body at rest (a car stopped in it) as one that is never deactivated does.
class cRoomyDispatcher : public btCollisionDispatcher {
public:
    explicit cRoomyDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
        m_manifoldsPtr.reserve(kManifoldRoom);
    }
    // Bullet's own test, written out: a pair of which neither body is awake (and
    // neither is a resting sensor) is left out, as is one whose bodies exclude
    // each other. The sensor test runs only for the pairs that are both asleep.
    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override {
        if (!body0->isActive() && !body1->isActive() && !isRestingSensor(body0) && !isRestingSensor(body1)) {
            return false;
        }
        return body0->checkCollideWith(body1) && body1->checkCollideWith(body0);
    }
};
// The broadphase's pair cache grows its array and hash table as pairs come:
// it gets room for kPairRoom pairs now, with pairs of stand-in proxies added
// and taken out again (the cache is empty afterwards; only its room stays).
const int kPairRoom = 512;

void growPairCache(btOverlappingPairCache* cache, btDispatcher* dispatcher) {
    if (!cache) return;
    std::vector<btBroadphaseProxy> proxies(kPairRoom + 1);
    for (size_t i = 0; i < proxies.size(); ++i) {
        proxies[i].m_uniqueId = -1 - static_cast<int>(i);  // never a real proxy's id
        proxies[i].m_collisionFilterGroup = -1;
        proxies[i].m_collisionFilterMask = -1;
    }
    for (int i = 1; i <= kPairRoom; ++i) cache->addOverlappingPair(&proxies[0], &proxies[i]);
    for (int i = kPairRoom; i >= 1; --i) cache->removeOverlappingPair(&proxies[0], &proxies[i], dispatcher);
}
// Bullet's compound-plane algorithm tests each child of the compound against the plane
// every step, wherever the compound is: a plane's box is infinite, so the broadphase
// pairs it with every body (a wreck with the ground, the road's two side planes and its
// ceiling). A compound whose box (the step's, which reaches the contact distance beyond
// the shape) lies wholly more than kFarFromPlane from the plane, with no point left of an
// earlier step, would get no point from the test: it is skipped.
const btScalar kFarFromPlane = 0.25f;

class cFarPlaneAlgorithm : public btCollisionAlgorithm {
public:
    cFarPlaneAlgorithm(const btCollisionAlgorithmConstructionInfo& info, btCollisionAlgorithm* inner,
                       btManifoldArray* scratch)
        : btCollisionAlgorithm(info), mInner(inner), mScratch(scratch) {}
    ~cFarPlaneAlgorithm() override {
        if (!mInner) return;
        mInner->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(mInner);
    }
    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        if (!mInner) return;
        if (far(body0, body1) && !hasPoints()) return;
        mInner->processCollision(body0, body1, info, result);
    }
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo& info,
                                   btManifoldResult* result) override {
        return mInner ? mInner->calculateTimeOfImpact(body0, body1, info, result) : btScalar(1);
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (mInner) mInner->getAllContactManifolds(manifolds);
    }

private:
    static bool far(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
        const bool planeFirst = body0->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE;
        const btCollisionObjectWrapper* plane = planeFirst ? body0 : body1;
        const btCollisionObject* other = (planeFirst ? body1 : body0)->getCollisionObject();
        const btBroadphaseProxy* box = other->getBroadphaseHandle();
        if (!box) return false;
        const btStaticPlaneShape* shape = static_cast<const btStaticPlaneShape*>(plane->getCollisionShape());
        const btTransform& at = plane->getWorldTransform();
        const btVector3 normal = at.getBasis() * shape->getPlaneNormal();
        const btScalar constant = shape->getPlaneConstant() + normal.dot(at.getOrigin());
        // The box's corner nearest the plane.
        btVector3 nearest;
        for (int i = 0; i < 3; ++i) nearest[i] = normal[i] >= 0 ? box->m_aabbMin[i] : box->m_aabbMax[i];
        return normal.dot(nearest) - constant > kFarFromPlane;
    }
    bool hasPoints() {
        mScratch->resize(0);
        mInner->getAllContactManifolds(*mScratch);
        for (int i = 0; i < mScratch->size(); ++i) {
            if ((*mScratch)[i]->getNumContacts() > 0) return true;
        }
        return false;
    }

    btCollisionAlgorithm* mInner;  // Bullet's, owned
    btManifoldArray* mScratch;     // the slot's
};

}  // namespace

class PhysicsWorld::cFarPlanes : public btCollisionAlgorithmCreateFunc {
public:
    // Takes the slot of (first, second) from the dispatcher, Bullet's algorithm inside.
    cFarPlanes(btCollisionDispatcher* dispatcher, int first, int second)
        : mBullet(dispatcher->getCollisionConfiguration()->getCollisionAlgorithmCreateFunc(first, second)) {
        mScratch.reserve(kScratchRoom);
        if (mBullet) dispatcher->registerCollisionCreateFunc(first, second, this);
    }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        btCollisionAlgorithm* inner = mBullet->CreateCollisionAlgorithm(info, body0, body1);
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(cFarPlaneAlgorithm));
        return new (memory) cFarPlaneAlgorithm(info, inner, &mScratch);
    }

private:
    static constexpr int kScratchRoom = 64;  // the manifolds of a compound's children
    btCollisionAlgorithmCreateFunc* mBullet;
    btManifoldArray mScratch;
};

class PhysicsWorld::cPairChanges : public btOverlappingPairCallback {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override {
        ++mCount;
        return nullptr;
    }
    void* removeOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*, btDispatcher*) override {
        ++mCount;
        return nullptr;
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override { ++mCount; }
    uint64_t mCount = 0;
};

PhysicsWorld::PhysicsWorld() = default;

uint64_t PhysicsWorld::getPairChanges() const { return mPairChanges ? mPairChanges->mCount : 0; }

PhysicsWorld::~PhysicsWorld() { destroy(); }

void PhysicsWorld::init(const vec3& gravity, int solverIterations, bool ccd, bool softBodies) {
    if (mDynamicsWorld) {
        cLogger::logInternal(eLogSeverity::CodeError, "PhysicsWorld::init: the world is initialised already");
        return;
    }
    mSoftBodies = softBodies;
    // Bullet's small blocks are reused from here on (its broadphase would go to the heap every few steps).
    cBulletBlocks::install();
    btDefaultCollisionConstructionInfo info;  // 4,096 manifolds and algorithms, EPA on
    if (softBodies) {
        mCollisionConfiguration = new btSoftBodyRigidBodyCollisionConfiguration(info);
    } else {
        mCollisionConfiguration = new btDefaultCollisionConfiguration(info);
    }
    mDispatcher = new cRoomyDispatcher(mCollisionConfiguration);
    mFarPlanes[0] = new cFarPlanes(mDispatcher, COMPOUND_SHAPE_PROXYTYPE, STATIC_PLANE_PROXYTYPE);
    mFarPlanes[1] = new cFarPlanes(mDispatcher, STATIC_PLANE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
    btDbvtBroadphase* tree = new btDbvtBroadphase();
    // Its two trees' search stacks get their room now, not in the first step that moves a body.
    for (btDbvt& set : tree->m_sets) set.m_stkStack.reserve(btDbvt::DOUBLE_STACKSIZE);
    mBroadphase = tree;
    mSolver = new cRoomySolver();

    // Ropes fall with (0, -10, 0) whatever the world's gravity is.
    mSoftBodyWorldInfo = new btSoftBodyWorldInfo();
    mSoftBodyWorldInfo->air_density = 1.2f;
    mSoftBodyWorldInfo->water_density = 0;
    mSoftBodyWorldInfo->water_offset = 0;
    mSoftBodyWorldInfo->water_normal = btVector3(0, 0, 0);
    mSoftBodyWorldInfo->m_gravity = btVector3(0, -10, 0);

    btDiscreteDynamicsWorld* discrete = nullptr;
    if (softBodies) {
        mSoftBodyWorldInfo->m_broadphase = mBroadphase;
        mSoftBodyWorldInfo->m_dispatcher = mDispatcher;
        discrete = new btSoftRigidDynamicsWorld(mDispatcher, mBroadphase, mSolver, mCollisionConfiguration);
        mSoftBodyWorldInfo->m_sparsesdf.Reset();
        mSoftBodyWorldInfo->m_sparsesdf.Initialize();
    } else {
        discrete = new btDiscreteDynamicsWorld(mDispatcher, mBroadphase, mSolver, mCollisionConfiguration);
    }
    mDynamicsWorld = discrete;

    growPairCache(mBroadphase->getOverlappingPairCache(), mDispatcher);
    mFilterCallback = new BulletFilterCallback();
    mBroadphase->getOverlappingPairCache()->setOverlapFilterCallback(mFilterCallback);
    mPairChanges = new cPairChanges();
    mBroadphase->getOverlappingPairCache()->setInternalGhostPairCallback(mPairChanges);

    btContactSolverInfo& solverInfo = mDynamicsWorld->getSolverInfo();
    solverInfo.m_solverMode = kSolverMode;
    solverInfo.m_numIterations = solverIterations;
    solverInfo.m_erp = 0.2f;
    solverInfo.m_warmstartingFactor = 0.05f;
    mDynamicsWorld->getDispatchInfo().m_useContinuous = ccd;

    mDynamicsWorld->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    mDynamicsWorld->setForceUpdateAllAabbs(false);
    // The islands' union-find gets its room too (every step resets it to the bodies there are).
    discrete->getSimulationIslandManager()->getUnionFind().allocate(kBodyRoom);
    mBodies.reserve(kBodyRoom);
    mRestsBeyond.reserve(kBodyRoom);
    // The island arrays grow inside a step whenever it has more bodies or
    // contacts together than any before: their next blocks are put by now.
    cBulletBlocks::reserveRoom();
    // The broadphase trees take a node for each body and one above each pair
    // of nodes, and a body moving between the trees' sets takes a new node
    // whenever the trees hold more nodes together than ever before: room for
    // the nodes of kBodyRoom bodies is put by too.
    putBroadphaseNodesBy();
}

void PhysicsWorld::destroy() {
    // Wrappers that outlive the world go inert: their Bullet objects go now.
    // Constraints are taken out first, while the bodies they link still exist.
    if (mDynamicsWorld) {
        for (int i = mDynamicsWorld->getNumConstraints() - 1; i >= 0; --i) {
            mDynamicsWorld->removeConstraint(mDynamicsWorld->getConstraint(i));
        }
    }
    while (!mRopes.empty()) mRopes.back()->worldDestroyed();
    while (!mBodies.empty()) mBodies.back()->worldDestroyed();

    if (mDynamicsWorld) {
        btCollisionObjectArray& objects = mDynamicsWorld->getCollisionObjectArray();
        for (int i = mDynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = objects[i];
            btRigidBody* body = btRigidBody::upcast(object);
            if (body && body->getMotionState()) delete body->getMotionState();
            mDynamicsWorld->removeCollisionObject(object);
            delete object;
        }
    }
    delete mDynamicsWorld;
    mDynamicsWorld = nullptr;
    for (btCollisionShape* shape : mPlaneShapes) delete shape;
    mPlaneShapes.clear();
    delete mSolver;
    mSolver = nullptr;
    delete mDispatcher;
    mDispatcher = nullptr;
    for (cFarPlanes*& slot : mFarPlanes) {
        delete slot;
        slot = nullptr;
    }
    delete mBroadphase;
    mBroadphase = nullptr;
    delete mCollisionConfiguration;
    mCollisionConfiguration = nullptr;
    delete mFilterCallback;
    mFilterCallback = nullptr;
    delete mPairChanges;
    mPairChanges = nullptr;
    delete mSoftBodyWorldInfo;  // its sparse field goes with it
    mSoftBodyWorldInfo = nullptr;
    mSoftBodies = false;
}

void PhysicsWorld::step(float timeStep, int maxSubSteps) {
    if (!mDynamicsWorld) return;
    if (mStepObserver) mStepObserver(mStepObserverUser, true);
    if (mRestLine < std::numeric_limits<float>::infinity()) restBeyondLine();
    mDynamicsWorld->stepSimulation(timeStep, maxSubSteps, kFixedSubStep);
    if (mSoftBodies) mSoftBodyWorldInfo->m_sparsesdf.GarbageCollect();
    if (mStepObserver) mStepObserver(mStepObserverUser, false);
}

BulletRigidBody* PhysicsWorld::createRigidBody(BulletShape* shape, const btTransform& transform) {
    if (!shape || !shape->getCollisionShape()) {
        cLogger::logInternal(eLogSeverity::CodeError, "PhysicsWorld::createRigidBody: no collision shape");
        return nullptr;
    }
    BulletRigidBody* body = new BulletRigidBody(this);
    if (!body) return nullptr;
    body->init(shape, transform);
    return body;
}

btRigidBody* PhysicsWorld::createPlane() {
    if (!mDynamicsWorld) return nullptr;
    btCollisionShape* plane = new btStaticPlaneShape(btVector3(0, 1, 0), 0);
    btDefaultMotionState* motionState = new btDefaultMotionState(btTransform::getIdentity());
    btRigidBody::btRigidBodyConstructionInfo info(0, motionState, plane, btVector3(0, 0, 0));
    info.m_friction = 0.85f;
    info.m_restitution = 0;
    btRigidBody* body = new btRigidBody(info);
    mDynamicsWorld->addRigidBody(body);
    body->getBroadphaseHandle()->m_collisionFilterGroup = ePhysicsGroup::Walkable;
    body->getBroadphaseHandle()->m_collisionFilterMask = 0xFFFF;
    // The shape goes with the plane body when the world is torn down.
    mPlaneShapes.push_back(plane);
    return body;
}

sPhysicsRayHit PhysicsWorld::castRay(const btVector3& start, const btVector3& end, short mask) {
    sPhysicsRayHit result;
    if (!mDynamicsWorld) return result;
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    callback.m_collisionFilterGroup = ePhysicsGroup::Ray;
    callback.m_collisionFilterMask = mask;
    mDynamicsWorld->rayTest(start, end, callback);
    if (callback.hasHit()) {
        result.fraction = callback.m_closestHitFraction;
        result.point = callback.m_hitPointWorld;
        result.normal = callback.m_hitNormalWorld;
        result.hit = true;
        result.object = callback.m_collisionObject;
    }
    return result;
}

btVector3 PhysicsWorld::getGravity() const {
    return mDynamicsWorld ? mDynamicsWorld->getGravity() : btVector3(0, 0, 0);
}

void PhysicsWorld::setGravity(const btVector3& gravity) {
    if (!std::isfinite(gravity.x()) || !std::isfinite(gravity.y()) || !std::isfinite(gravity.z())) {
        cLogger::logInternal(eLogSeverity::CodeError, "PhysicsWorld::setGravity: not a finite value, ignored");
        return;
    }
    if (mDynamicsWorld) mDynamicsWorld->setGravity(gravity);
}

void PhysicsWorld::setNumIterations(int iterations) {
    if (mDynamicsWorld) mDynamicsWorld->getSolverInfo().m_numIterations = iterations;
}

void PhysicsWorld::setCCD(bool on) {
    if (mDynamicsWorld) mDynamicsWorld->getDispatchInfo().m_useContinuous = on;
}

void PhysicsWorld::addConstraint(btTypedConstraint* constraint) {
    if (mDynamicsWorld && constraint) mDynamicsWorld->addConstraint(constraint, false);
}

void PhysicsWorld::removeConstraint(btTypedConstraint* constraint) {
    if (mDynamicsWorld && constraint) mDynamicsWorld->removeConstraint(constraint);
}

btSoftRigidDynamicsWorld* PhysicsWorld::getBulletSoftBodyWorld() const {
    return mSoftBodies ? static_cast<btSoftRigidDynamicsWorld*>(mDynamicsWorld) : nullptr;
}

BulletSoftBody* PhysicsWorld::createSoftBodyRope(const btVector3& start, const btVector3& end, int resolution,
                                                 int fixedEnds, float totalMass) {
    if (!mDynamicsWorld) {
        cLogger::logInternal(eLogSeverity::CodeError, "PhysicsWorld::createSoftBodyRope: the world is not initialised");
        return nullptr;
    }
    BulletSoftBody* rope = new BulletSoftBody(this);
    rope->initRope(start, end, resolution, fixedEnds, totalMass);
    return rope;
}

void PhysicsWorld::limitBodiesX() {
    if (!mDynamicsWorld) return;
    btCollisionObjectArray& objects = mDynamicsWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (!body) continue;
        btVector3 linear = body->getLinearVelocity();
        btVector3 angular = body->getAngularVelocity();
        linear.setZ(0);
        angular.setX(0);
        angular.setZ(0);
        body->setLinearVelocity(linear);
        body->setAngularVelocity(angular);
    }
}

void PhysicsWorld::attach(BulletRigidBody* body) {
    body->mWorldSlot = mBodies.size();
    mBodies.push_back(body);
}

void PhysicsWorld::detach(BulletRigidBody* body) {
    size_t slot = body->mWorldSlot;
    if (slot >= mBodies.size() || mBodies[slot] != body) return;
    mBodies[slot] = mBodies.back();
    mBodies[slot]->mWorldSlot = slot;
    mBodies.pop_back();
}

void PhysicsWorld::listRestingBeyond(BulletRigidBody* body) {
    if (body->mRestSlot != BulletRigidBody::kNoSlot) return;
    body->mRestSlot = mRestsBeyond.size();
    mRestsBeyond.push_back(body);
}

void PhysicsWorld::unlistRestingBeyond(BulletRigidBody* body) {
    const size_t slot = body->mRestSlot;
    if (slot < mRestsBeyond.size() && mRestsBeyond[slot] == body) {
        mRestsBeyond[slot] = mRestsBeyond.back();
        mRestsBeyond[slot]->mRestSlot = slot;
        mRestsBeyond.pop_back();
    }
    body->mRestSlot = BulletRigidBody::kNoSlot;
}

void PhysicsWorld::restBeyondLine() {
    for (BulletRigidBody* wrapper : mRestsBeyond) {
        btRigidBody* body = wrapper->getBody();
        if (!body || !body->isActive() || body->isStaticOrKinematicObject() ||
            body->getWorldTransform().getOrigin().z() <= mRestLine) {
            continue;
        }
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->clearForces();
        body->forceActivationState(ISLAND_SLEEPING);
    }
}

void PhysicsWorld::attach(BulletSoftBody* rope) {
    rope->mWorldSlot = mRopes.size();
    mRopes.push_back(rope);
}

void PhysicsWorld::detach(BulletSoftBody* rope) {
    size_t slot = rope->mWorldSlot;
    if (slot >= mRopes.size() || mRopes[slot] != rope) return;
    mRopes[slot] = mRopes.back();
    mRopes[slot]->mWorldSlot = slot;
    mRopes.pop_back();
}

}  // namespace Orvo

namespace {
// A kinematic body left asleep (a road obstacle at rest, say): it moves only
// when it is placed, and is woken only by a body that touches it.
bool isRestingKinematic(const btCollisionObject* body) {
    return body->isKinematicObject() && body->getActivationState() == ISLAND_SLEEPING;
}
// A static body that pushes (the ground, a wall): not a sensor.
bool isStaticSolid(const btCollisionObject* body) {
    return (body->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) && body->hasContactResponse();
}
}  // namespace

bool BulletFilterCallback::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    bool collides = (b->m_collisionFilterMask & a->m_collisionFilterGroup) != 0 &&
                    (a->m_collisionFilterMask & b->m_collisionFilterGroup) != 0;
    if (!collides) return false;
    const btCollisionObject* objectA = static_cast<const btCollisionObject*>(a->m_clientObject);
    const btCollisionObject* objectB = static_cast<const btCollisionObject*>(b->m_clientObject);
    if (!objectA || !objectB) return true;
    const int kStatic = btCollisionObject::CF_STATIC_OBJECT;
    if ((objectA->getCollisionFlags() & kStatic) && (objectB->getCollisionFlags() & kStatic)) return false;
    // Neither pushes the other and the narrow phase leaves a pair of two bodies
    // at rest out: the pair would only be walked past every step (a road
    // obstacle at rest overlaps the ground and the road's side planes for good).
    // Should the kinematic body be woken and moved, its box leaving the old one
    // pairs it again.
    if ((isStaticSolid(objectA) && isRestingKinematic(objectB)) || (isStaticSolid(objectB) && isRestingKinematic(objectA)))
        return false;
    return true;
}

btVector3 btTransmul(const btTransform& transform, const btVector3& v) { return transform.getBasis().transpose() * v; }

btMatrix3x3& btSetCol(btMatrix3x3& m, int column, const btVector3& v) {
    m[0][column] = v.x();
    m[1][column] = v.y();
    m[2][column] = v.z();
    return m;
}
