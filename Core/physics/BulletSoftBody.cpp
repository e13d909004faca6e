/*
 * Wraps one Bullet rope and ties its life to a PhysicsWorld. The constructor registers the
 * wrapper, initRope builds the rope from the world's soft-body info, and both the destructor and
 * worldDestroyed release the rope before they detach. Without a soft-body world the rope still
 * exists but is never stepped.
 */
#include "Core/physics/BulletSoftBody.h"

#include "Core/diagnostics/Logger.h"
#include "Core/physics/PhysicsWorld.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

namespace Orvo {

BulletSoftBody::BulletSoftBody(PhysicsWorld* world) : mWorld(world) {
    if (mWorld) mWorld->attach(this);
}

BulletSoftBody::~BulletSoftBody() {
    releaseRope();
    if (mWorld) mWorld->detach(this);
    mWorld = nullptr;
}

void BulletSoftBody::releaseRope() {
    if (!mSoftBody) return;
    btSoftRigidDynamicsWorld* softWorld = mWorld ? mWorld->getBulletSoftBodyWorld() : nullptr;
    if (softWorld) softWorld->removeSoftBody(mSoftBody);
    delete mSoftBody;
    mSoftBody = nullptr;
}

void BulletSoftBody::worldDestroyed() {
    // The rope refers to the world's soft-body info, which goes with the world.
    releaseRope();
    // PhysicsWorld::destroy calls this until its rope list is empty, so the wrapper must leave the
    // list here.
    if (mWorld) mWorld->detach(this);
    mWorld = nullptr;
}

bool BulletSoftBody::initRope(const btVector3& start, const btVector3& end, int resolution, int fixedEnds,
                              float totalMass) {
    btSoftBodyWorldInfo* info = mWorld ? mWorld->getSoftBodyWorldInfo() : nullptr;
    if (!info) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSoftBody::initRope: the world is not initialised");
        return false;
    }
    if (mSoftBody) {
        cLogger::logInternal(eLogSeverity::CodeError, "BulletSoftBody::initRope: the rope exists already");
        return false;
    }
    // Bullet makes resolution + 2 nodes, so 0 leaves just the two ends.
    if (resolution < 0) resolution = 0;
    mSoftBody = btSoftBodyHelpers::CreateRope(*info, start, end, resolution, fixedEnds);
    // Scales the masses the nodes already have, so fixed ends, whose inverse mass is zero, stay
    // fixed.
    mSoftBody->setTotalMass(totalMass, false);
    if (btSoftRigidDynamicsWorld* softWorld = mWorld->getBulletSoftBodyWorld()) {
        softWorld->addSoftBody(mSoftBody, 1, -1);
    }
    return true;
}

btSoftBody::tNodeArray* BulletSoftBody::getNodes() { return mSoftBody ? &mSoftBody->m_nodes : nullptr; }

}  // namespace Orvo
