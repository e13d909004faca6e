// A rope made of a Bullet soft body, simulated when its world has soft bodies,
// and an owner for a Bullet typed constraint.
#pragma once

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletSoftBody/btSoftBody.h>

namespace Orvo {

class PhysicsWorld;

class BulletSoftBody {
public:
    explicit BulletSoftBody(PhysicsWorld* world);
    BulletSoftBody(const BulletSoftBody&) = delete;
    BulletSoftBody& operator=(const BulletSoftBody&) = delete;
    // Takes the rope out of a soft-body world, then deletes it.
    virtual ~BulletSoftBody();

    // Bullet's rope from start to end with `resolution` inner nodes; bit 0 of
    // fixedEnds fixes the start node, bit 1 the end node. False, building
    // nothing, when the world is not initialised or a rope exists already.
    bool initRope(const btVector3& start, const btVector3& end, int resolution, int fixedEnds, float totalMass);
    // The rope's nodes from start to end; null before initRope.
    btSoftBody::tNodeArray* getNodes();

    btSoftBody* getSoftBody() const { return mSoftBody; }
    PhysicsWorld* getWorld() const { return mWorld; }

private:
    friend class PhysicsWorld;
    void worldDestroyed();
    void releaseRope();

    btSoftBody* mSoftBody = nullptr;  // owned
    PhysicsWorld* mWorld;             // not counted; null once the world is gone
    size_t mWorldSlot = 0;
};

// Owns a constraint. The owner adds it with PhysicsWorld::addConstraint and
// must remove it with removeConstraint before this wrapper deletes it.
class BulletConstraint {
public:
    explicit BulletConstraint(btTypedConstraint* constraint) : mConstraint(constraint) {}
    BulletConstraint(const BulletConstraint&) = delete;
    BulletConstraint& operator=(const BulletConstraint&) = delete;
    ~BulletConstraint() { delete mConstraint; }

    btTypedConstraint* getConstraint() const { return mConstraint; }

private:
    btTypedConstraint* mConstraint;
};

}  // namespace Orvo
