// One rigid body of a PhysicsWorld: a Bullet body and its motion state, the
// material code of its shape and the operations the game moves, pushes, wakes
// and filters it with. Every operation does nothing (or returns its default)
// when there is no Bullet body, also after the world was destroyed.
#pragma once

#include "Core/math/Math.h"

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>

namespace Orvo {

class PhysicsWorld;
class BulletShape;

// A body's place for an actor's position and orientation (the orientation
// need not be of unit length; a zero one is the identity).
btTransform bodyTransformOf(const vec3& position, const quat& orientation);

class BulletRigidBody {
public:
    explicit BulletRigidBody(PhysicsWorld* world);
    BulletRigidBody(const BulletRigidBody&) = delete;
    BulletRigidBody& operator=(const BulletRigidBody&) = delete;
    // Removes the body from its world, then deletes the motion state and the body.
    virtual ~BulletRigidBody();

    // A wrapper comes and goes with its body (every spawn, wreck and pick-up
    // makes one), so its block is recycled with Bullet's own blocks.
    static void* operator new(std::size_t size) noexcept;  // null when out of memory
    static void operator delete(void* block);

    // Builds the body from a shape (not owned: it must outlive the body) at a
    // start transform and adds it to the world. False, building nothing, for a
    // shape without a Bullet shape or a wrapper that already has a body.
    virtual bool init(BulletShape* shape, const btTransform& transform);

    // Puts the body at the transform, its broadphase box too, so that a query
    // made before the next step already finds it there.
    void setMatrix(const btTransform& transform);
    // The frame's move of a kinematic body that is awake: the motion state and
    // the body take the transform, and the next step moves its box (Bullet's
    // own way for kinematic bodies; a move every frame would otherwise update
    // the box twice). Any other body is moved as by setMatrix.
    void moveKinematic(const btTransform& transform);
    void setMatrixNow(const btTransform& transform);
    btTransform getMatrix() const;  // the motion state's (interpolated) transform
    btTransform getMatrixNow() const;
    float getMass() const;
    // Velocity of a point given relative to the centre of mass, world axes.
    btVector3 getPointVel(const btVector3& relativePoint) const;
    const btVector3& getLinearVelocity() const;
    const btVector3& getAngularVelocity() const;
    void setLinearVelocity(const btVector3& v);
    void setAngularVelocity(const btVector3& v);
    void addForceAtPos(const btVector3& force, const btVector3& relativePoint);
    void applyImpulseAtPos(const btVector3& impulse, const btVector3& relativePoint);
    void addTorque(const btVector3& torque);
    void reset();
    void setUserData(void* data);
    void setTrigger();
    void clearTrigger();
    void setKinematic();
    void clearKinematic(float mass);
    // Replaces every collision flag with the kinematic flag alone.
    void setStaticObject();
    void wake();
    void sleep();
    bool isSleeping() const;
    void disableDeactivation();
    // A volume that reports contacts without pushing and never deactivates as
    // far as its contacts go (call after setTrigger). A static one is left
    // asleep, so the step does not refresh its box (setMatrix does when it is
    // moved) and its world's dispatcher counts it as awake for contacts; any
    // other body gets disableDeactivation.
    void restSensor();
    // The narrow phase makes its pairs' collision algorithms anew at the next step
    // (for a body whose contacts came to mean something else).
    void refreshPairs();
    // Takes the body out of its world's simulation for good (it keeps its place and
    // settings, and setMatrix still places it): nothing meets it any more.
    void leaveWorld();
    bool isInWorld() const;
    // Marks (or unmarks) the body as one its world puts to rest beyond its rest line
    // (PhysicsWorld::setRestLine).
    void setRestsBeyondLine(bool on);
    bool restsBeyondLine() const { return mRestSlot != kNoSlot; }
    // Written into the broadphase proxy; nothing for a body without one.
    void setCollisionFiltering(short group, short mask);
    void setSleepTresholds(float linear, float angular);
    void setCCDParams(float motionThreshold, float sweptSphereRadius);
    void setFriction(float friction);
    float getFriction() const;
    void setRestitution(float restitution);
    float getRestitution() const;

    btRigidBody* getBody() const { return mBody; }
    int getMaterial() const { return mMaterial; }
    PhysicsWorld* getWorld() const { return mWorld; }

private:
    friend class PhysicsWorld;
    // Called by the world while it tears down: the body goes with it.
    void worldDestroyed();
    void releaseBody();

    btRigidBody* mBody = nullptr;  // owned, with its motion state
    int mMaterial = 0;
    PhysicsWorld* mWorld;  // not counted; null once the world is gone
    size_t mWorldSlot = 0;
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    size_t mRestSlot = kNoSlot;  // in the world's list of bodies put to rest beyond its line
    // The pairs the body formed as it entered its world, the last ones of the pair cache, while
    // the world's pair changes still read mEnteredAt; -1 when unknown.
    int mEnteredPairs = -1;
    uint64_t mEnteredAt = 0;
};

}  // namespace Orvo
