// One simulated scene over Bullet's dynamics world: the engine's solver
// settings, a broadphase filter that never pairs two static objects, a ground
// plane in the walkable group, ray casts, and the wrappers made in it. The
// world tracks its live wrappers, so one that outlives the world goes inert.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/math/Math.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <limits>
#include <vector>

class btSoftRigidDynamicsWorld;
struct btSoftBodyWorldInfo;

namespace Orvo {

class BulletShape;
class BulletRigidBody;
class BulletSoftBody;

// Collision groups the layer uses.
struct ePhysicsGroup {
    enum Enum {
        Body = 1,       // every body made by BulletRigidBody::init
        Ray = 4,        // the rays of PhysicsWorld::castRay
        Walkable = 16,  // the ground plane; wheel rays see only this group
    };
};

// The result of a ray cast; the defaults are what a miss yields.
struct sPhysicsRayHit {
    float fraction = 0.0f;
    btVector3 point = btVector3(0, 0, 0);   // world space
    btVector3 normal = btVector3(0, 1, 0);  // world space
    bool hit = false;
    const btCollisionObject* object = nullptr;
};

class PhysicsWorld : public cSmartPtrBase {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // Builds the Bullet objects; a second call is refused.
    virtual void destroy();
    virtual void init(const vec3& gravity, int solverIterations, bool ccd, bool softBodies);
    bool isInitialised() const { return mDynamicsWorld != nullptr; }

    // stepSimulation(timeStep, maxSubSteps, 1/60 s), then the soft-body field's
    // garbage collection when soft bodies are on. Nothing before init.
    void step(float timeStep, int maxSubSteps);
    // Called with true right before each step and with false right after it,
    // so that a step can be timed apart from what the game does around it;
    // null: none.
    using tStepObserver = void (*)(void* user, bool starting);
    void setStepObserver(tStepObserver observer, void* user) {
        mStepObserver = observer;
        mStepObserverUser = user;
    }

    // A new body of this world (the caller owns it); null for a shape without a
    // Bullet shape. Made before init, the body is in no world until destroyed.
    BulletRigidBody* createRigidBody(BulletShape* shape, const btTransform& transform);
    // The static ground plane y = 0 in group 16; the world owns and deletes it.
    // Null before init.
    btRigidBody* createPlane();
    // The closest hit from start to end among the groups in `mask`.
    sPhysicsRayHit castRay(const btVector3& start, const btVector3& end, short mask);

    btVector3 getGravity() const;
    void setGravity(const btVector3& gravity);
    void setNumIterations(int iterations);
    void setCCD(bool on);

    // Neither takes ownership; collisions between the linked bodies stay on.
    void addConstraint(btTypedConstraint* constraint);
    void removeConstraint(btTypedConstraint* constraint);

    btSoftRigidDynamicsWorld* getBulletSoftBodyWorld() const;
    btSoftBodyWorldInfo* getSoftBodyWorldInfo() const { return mSoftBodyWorldInfo; }
    bool hasSoftBodies() const { return mSoftBodies; }
    // A rope of this world (the caller owns it); null before init.
    BulletSoftBody* createSoftBodyRope(const btVector3& start, const btVector3& end, int resolution, int fixedEnds,
                                       float totalMass);

    // Zeroes every rigid body's z linear and x, z angular velocity.
    void limitBodiesX();

    // Before each step, the dynamic bodies marked with BulletRigidBody::setRestsBeyondLine
    // that are awake with their origin beyond z (a greater z) are stopped and put to sleep;
    // one that a body touching it wakes there is put to rest again at the next step. Infinity
    // (the default): none.
    void setRestLine(float z) { mRestLine = z; }
    float getRestLine() const { return mRestLine; }

    btDynamicsWorld* getDynamicsWorld() const { return mDynamicsWorld; }
    // How many pairs the broadphase has made and dropped since init: a body tells by it that the
    // pairs it formed as it entered are still the last of the pair cache and the only ones of its
    // (see BulletRigidBody::setCollisionFiltering).
    uint64_t getPairChanges() const;

    // The game sets the internal-tick callback and user pointer on it and walks
    // its dispatcher's manifolds.
    btDynamicsWorld* mDynamicsWorld = nullptr;

private:
    friend class BulletRigidBody;
    friend class BulletSoftBody;
    void attach(BulletRigidBody* body);
    void detach(BulletRigidBody* body);
    void attach(BulletSoftBody* rope);
    void detach(BulletSoftBody* rope);
    void listRestingBeyond(BulletRigidBody* body);
    void unlistRestingBeyond(BulletRigidBody* body);
    void restBeyondLine();

    btBroadphaseInterface* mBroadphase = nullptr;
    btCollisionDispatcher* mDispatcher = nullptr;
    btSequentialImpulseConstraintSolver* mSolver = nullptr;
    btCollisionConfiguration* mCollisionConfiguration = nullptr;
    btOverlapFilterCallback* mFilterCallback = nullptr;
    // Counts the pair cache's changes through Bullet's hook for ghost objects (none here).
    class cPairChanges;
    cPairChanges* mPairChanges = nullptr;
    // The dispatcher's compound-plane slots (both orders), which skip a compound far from the plane.
    class cFarPlanes;
    cFarPlanes* mFarPlanes[2] = {nullptr, nullptr};
    btSoftBodyWorldInfo* mSoftBodyWorldInfo = nullptr;
    bool mSoftBodies = false;
    tStepObserver mStepObserver = nullptr;
    void* mStepObserverUser = nullptr;

    std::vector<btCollisionShape*> mPlaneShapes;  // of the ground planes, owned
    std::vector<BulletRigidBody*> mBodies;        // live wrappers, not owned
    std::vector<BulletRigidBody*> mRestsBeyond;   // the marked ones among them
    float mRestLine = std::numeric_limits<float>::infinity();
    std::vector<BulletSoftBody*> mRopes;          // live wrappers, not owned
};

}  // namespace Orvo

// Pairs two proxies when each one's mask admits the other's group, never two
// static objects, nor a static solid and a kinematic body at rest.
class BulletFilterCallback : public btOverlapFilterCallback {
public:
    ~BulletFilterCallback() override = default;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// The vector in the transform's rotated frame: basis^T * v (origin ignored).
btVector3 btTransmul(const btTransform& transform, const btVector3& v);
// Writes v into column `column` of rows 0..2 and returns the matrix.
btMatrix3x3& btSetCol(btMatrix3x3& m, int column, const btVector3& v);
