/*
 * Flies a kinematic projectile along negative z by keeping a road distance and deriving z from it.
 * Shoot starts the flight; each update then advances the distance and copies the pose to the
 * render node and the body. handleHit acts once, on the first AI vehicle touched.
 */
#include "game/gameplay/vehicles/Projectile.h"

#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "renderer/render_layer/RenderNode.h"

using namespace Orvo;

namespace {

// The model's turn about y: 3.14 rad.
const float kTurnCos = -0.9999988f;
const float kTurnSin = 0.0015925f;
const int kHidden = 15;

}  // namespace

cActorProjectile::cActorProjectile() = default;

cActorProjectile::~cActorProjectile() = default;

cActorProjectile* cActorProjectile::createWithFile(const char* modelFile, const char* physicsFile) {
    cActorProjectile* p = new cActorProjectile();
    p->setRenderModelFilename(modelFile);
    if (physicsFile && *physicsFile) p->setPhysicsFilename(physicsFile);
    return p;
}

void cActorProjectile::Shoot(float distance, float speed) {
    mDistance = distance;
    mSpeed = speed;
    mShot = true;
    // Written directly rather than through setPosition, which would take the jump in z for a shift
    // and change the distance, as mShot is already set.
    mTransform.setOrigin(btVector3(mPosition.x, mPosition.y, -distance));
    mPosition.z = -distance;
}

void cActorProjectile::create(cGameWorld* world) {
    cActorMesh::create(world);
    if (mBody) {
        // The body's pose is set by update, so the simulation must not move it.
        mBody->setKinematic();
        mBody->wake();
        mBody->disableDeactivation();
    }
}

void cActorProjectile::setPosition(const vec3& position) {
    if (mShot) {
        // Needs the old mPosition, so it runs before the base call. At distance 100 (z -100), a
        // move to z -60 gives 100 - 40 = 60, which matches the new z again.
        mDistance -= position.z - mPosition.z;
        mTransform.setOrigin(btVector3(position.x, position.y, -mDistance));
    }
    cActorMesh::setPosition(position);
}

void cActorProjectile::update(float dt) {
    cActorMesh::update(dt);
    if (mShot) {
        mDistance += mSpeed * dt;
        mPosition.z = -mDistance;
        mTransform.setOrigin(btVector3(mPosition.x, mPosition.y, -mDistance));
    }
    if (!mRenderNode) return;
    const btMatrix3x3 turn(kTurnCos, 0, kTurnSin, 0, 1, 0, -kTurnSin, 0, kTurnCos);
    // The turn is multiplied on the right, so it acts in the model's own frame before the actor's
    // rotation.
    btTransform t(mTransform.getBasis().scaled(btVector3(mScale, mScale, mScale)) * turn, mTransform.getOrigin());
    float m[16];
    t.getOpenGLMatrix(m);
    mRenderNode->setTransformMatrix(m);
    // The shape was built at the actor's scale already: the body takes the pose without it.
    if (mBody) mBody->setMatrix(btTransform(mTransform.getBasis() * turn, mTransform.getOrigin()));
}

void cActorProjectile::handleHit(cCollisionInfo&, cActor* other) {
    if (mHit) return;
    cActorVehicleAI* car = object_cast<cActorVehicleAI>(other);
    // Contacts with other actors leave mHit unset, so a later car can still be hit.
    if (!car) return;
    car->setGreyRequested();
    mHit = true;
    if (mRenderNode) mRenderNode->setNodeFlags(kHidden, true);
}
