// The contact data that the run hands to an actor's handleHit: one point of a
// contact manifold after a physics sub-step, copied inside the step and read on
// the main thread at the next update.
#pragma once

#include "Core/math/Math.h"

#include <btBulletDynamicsCommon.h>

namespace Orvo {

class cCollisionInfo {
public:
    // The point as Bullet had it (positions on both bodies, normal on B, impulse).
    btManifoldPoint mPoint;
    // The point's applied impulse divided by the step time (a force-like value).
    float mImpulse = 0.0f;

    vec3 getPositionOnA() const {
        const btVector3& p = mPoint.getPositionWorldOnA();
        return vec3(p.x(), p.y(), p.z());
    }
    vec3 getPositionOnB() const {
        const btVector3& p = mPoint.getPositionWorldOnB();
        return vec3(p.x(), p.y(), p.z());
    }
    // Points from B towards A.
    vec3 getNormalOnB() const {
        const btVector3& n = mPoint.m_normalWorldOnB;
        return vec3(n.x(), n.y(), n.z());
    }
};

}  // namespace Orvo
