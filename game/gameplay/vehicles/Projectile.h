// A shell of the player car's special features (tank shell, laser,
// cannonball): it flies straight down the road at its speed and greys out the
// first traffic car it touches, then flies on hidden until the run world
// releases it.
#pragma once

#include "Core/world/Actor.h"

#include <btBulletDynamicsCommon.h>

class cActorProjectile : public Orvo::cActorMesh {
public:
    cActorProjectile();
    ~cActorProjectile() override;

    // A new projectile of the render model and, when given, the physics description.
    static cActorProjectile* createWithFile(const char* modelFile, const char* physicsFile);

    // From road distance `distance` at `speed` m/s down the road.
    void Shoot(float distance, float speed);
    // The mesh actor's create; the body is kinematic, awake and never sleeps.
    void create(Orvo::cGameWorld* world) override;
    void update(float dt) override;
    // The first traffic car touched is asked to grey out; the projectile hides.
    void handleHit(Orvo::cCollisionInfo& info, Orvo::cActor* other) override;
    // While shot the z of the position is the road distance: moving it (the
    // floating origin's shift) moves the distance with it.
    void setPosition(const Orvo::vec3& position) override;

    bool isShot() const { return mShot; }
    bool isHit() const { return mHit; }
    float getDistance() const { return mDistance; }
    float getSpeed() const { return mSpeed; }
    const btTransform& getTransform() const { return mTransform; }

protected:
    btTransform mTransform = btTransform::getIdentity();
    bool mShot = false;
    float mDistance = 0.0f;
    float mSpeed = 0.0f;
    bool mHit = false;
};
