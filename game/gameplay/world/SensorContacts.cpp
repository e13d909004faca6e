#include "game/gameplay/world/SensorContacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <cmath>
#include <new>

namespace {

bool isSensor(const btCollisionObjectWrapper* body) {
    return body && body->getCollisionObject() && !body->getCollisionObject()->hasContactResponse();
}

// One pair of boxes, one of them a sensor: at most one point, in a manifold of its own.
class cSensorBoxAlgorithm : public btActivatingCollisionAlgorithm {
public:
    // Without a manifold (a pair whose contacts do not count) it tests nothing.
    cSensorBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool counts)
        : btActivatingCollisionAlgorithm(info, body0, body1) {
        const btCollisionObject* a = body0->getCollisionObject();
        const btCollisionObject* b = body1->getCollisionObject();
        if (counts && m_dispatcher->needsCollision(a, b)) mManifold = m_dispatcher->getNewManifold(a, b);
    }
    ~cSensorBoxAlgorithm() override {
        if (mManifold) m_dispatcher->releaseManifold(mManifold);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        if (!mManifold) return;
        const btBoxShape* box0 = static_cast<const btBoxShape*>(body0->getCollisionShape());
        const btBoxShape* box1 = static_cast<const btBoxShape*>(body1->getCollisionShape());
        result->setPersistentManifold(mManifold);
        // The manifold holds this step's point only (the point of an earlier step
        // may stay valid as a car drives on along its normal).
        mManifold->clearManifold();
        btVector3 normal, point;
        btScalar depth = 0;
        if (cSensorBoxContacts::overlap(body0->getWorldTransform(), box0->getHalfExtentsWithMargin(),
                                        body1->getWorldTransform(), box1->getHalfExtentsWithMargin(), normal, point,
                                        depth)) {
            result->addContactPoint(normal, point, -depth);
        }
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (mManifold) manifolds.push_back(mManifold);
    }

private:
    btPersistentManifold* mManifold = nullptr;
};

}  // namespace

cSensorBoxContacts::cSensorBoxContacts(btCollisionDispatcher* dispatcher, tCounts counts)
    : mDispatcher(dispatcher),
      mBoxBox(dispatcher && dispatcher->getCollisionConfiguration()
                  ? dispatcher->getCollisionConfiguration()->getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE,
                                                                                             BOX_SHAPE_PROXYTYPE)
                  : nullptr),
      mCounts(counts) {
    if (mDispatcher && mBoxBox)
        mDispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, this);
}

cSensorBoxContacts::~cSensorBoxContacts() {
    if (mDispatcher && mBoxBox)
        mDispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, mBoxBox);
}

btCollisionAlgorithm* cSensorBoxContacts::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                                   const btCollisionObjectWrapper* body0,
                                                                   const btCollisionObjectWrapper* body1) {
    const bool sensor0 = isSensor(body0);
    if (!sensor0 && !isSensor(body1)) return mBoxBox->CreateCollisionAlgorithm(info, body0, body1);
    const btCollisionObject* sensor = (sensor0 ? body0 : body1)->getCollisionObject();
    const btCollisionObject* other = (sensor0 ? body1 : body0)->getCollisionObject();
    const bool counts = !mCounts || mCounts(sensor, other);
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(cSensorBoxAlgorithm));
    return new (memory) cSensorBoxAlgorithm(info, body0, body1, counts);
}

bool cSensorBoxContacts::overlap(const btTransform& poseA, const btVector3& halfA, const btTransform& poseB,
                                 const btVector3& halfB, btVector3& normalOnB, btVector3& pointOnB, btScalar& depth) {
    // In A's frame: the axes of A are the unit vectors, R[i][j] = a_i . b_j, p the
    // centre of B. Each of the 15 axes (3 faces of A, 3 of B, 9 edge crosses)
    // separates the boxes when |p . L| exceeds the sum of their reaches along L;
    // otherwise s = |p . L| - reach is minus the overlap along L, and the axis with
    // the largest s wins, an edge axis only when clearly (5 %) ahead of a face's.
    const btMatrix3x3& basisA = poseA.getBasis();
    const btMatrix3x3& basisB = poseB.getBasis();
    btVector3 a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = basisA.getColumn(i);
        b[i] = basisB.getColumn(i);
    }
    const btVector3 d = poseB.getOrigin() - poseA.getOrigin();
    btScalar p[3], R[3][3], Q[3][3];
    for (int i = 0; i < 3; ++i) {
        p[i] = a[i].dot(d);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = a[i].dot(b[j]);
            Q[i][j] = std::fabs(R[i][j]);
        }
    }
    const btScalar A[3] = {halfA.x(), halfA.y(), halfA.z()};
    const btScalar B[3] = {halfB.x(), halfB.y(), halfB.z()};

    btScalar best = -BT_LARGE_FLOAT;
    btVector3 axis(0, 0, 0);  // world space, from A towards B once flipped
    bool flip = false;
    bool found = false;
    // Faces of A, then of B.
    for (int i = 0; i < 3; ++i) {
        const btScalar along = p[i];
        const btScalar s = std::fabs(along) - (A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2]);
        if (s > 0) return false;
        if (s > best) {
            best = s;
            axis = a[i];
            flip = along < 0;
            found = true;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const btScalar along = b[j].dot(d);
        const btScalar s = std::fabs(along) - (A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j] + B[j]);
        if (s > 0) return false;
        if (s > best) {
            best = s;
            axis = b[j];
            flip = along < 0;
            found = true;
        }
    }
    // Edges: a_i x b_j; the reaches take a small allowance for near-parallel edges.
    // Boxes that share an axis (a volume and a car standing on the road, turned
    // about the upright only, as the cars are while they steer) have no edge axis
    // but ones parallel to a face's or none: with a_k = b_l, a_k x b_j lies along a
    // face of B, a_i x b_l along a face of A and a_i x b_j (i != k, j != l) along
    // a_k. None of them could separate the boxes or win over a face.
    bool sharedAxis = false;
    for (int i = 0; i < 3 && !sharedAxis; ++i) {
        for (int j = 0; j < 3; ++j) sharedAxis = sharedAxis || Q[i][j] == 1;
    }
    const btScalar kAllowance = btScalar(1.0e-5);
    const btScalar kEdgeBias = btScalar(1.05);
    for (int i = 0; i < 3 && !sharedAxis; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar along = p[i2] * R[i1][j] - p[i1] * R[i2][j];
            const btScalar reach = A[i1] * (Q[i2][j] + kAllowance) + A[i2] * (Q[i1][j] + kAllowance) +
                                   B[j1] * (Q[i][j2] + kAllowance) + B[j2] * (Q[i][j1] + kAllowance);
            btScalar s = std::fabs(along) - reach;
            if (s > SIMD_EPSILON) return false;
            btScalar n[3];
            n[i] = 0;
            n[i1] = -R[i2][j];
            n[i2] = R[i1][j];
            const btScalar length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length <= SIMD_EPSILON) continue;
            s /= length;
            if (s * kEdgeBias > best) {
                best = s;
                axis = (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / length;
                flip = along < 0;
                found = true;
            }
        }
    }
    if (!found) return false;
    const btVector3 towardsB = flip ? -axis : axis;
    normalOnB = -towardsB;
    depth = -best;
    // The point on A: A's corner deepest towards B, brought within B's box; the
    // point on B lies the depth from it along the normal.
    btVector3 corner = poseA.getOrigin();
    for (int i = 0; i < 3; ++i) corner += a[i] * (a[i].dot(towardsB) >= 0 ? A[i] : -A[i]);
    btVector3 local = poseB.invXform(corner);
    for (int j = 0; j < 3; ++j) local[j] = btMax(-B[j], btMin(B[j], local[j]));
    pointOnB = poseB(local) + normalOnB * depth;
    return true;
}
