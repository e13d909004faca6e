// Contacts of the run's sensor volumes: triggers, AI stoppers and light
// triggers are boxes that report contacts without pushing, and what the run
// needs of them is that a car is inside. Bullet's general box-box test clips the
// two boxes' faces against each other for up to four points, every step, for
// every car in every volume. A pair of boxes of which one is a sensor gets a
// separating-axis test instead and, while the boxes overlap, one point on the
// axis of least overlap, as deep as the overlap: the axis and the depth Bullet's
// own test reports. Every other pair keeps Bullet's algorithms.
#pragma once

#include <btBulletDynamicsCommon.h>

class cSensorBoxContacts : public btCollisionAlgorithmCreateFunc {
public:
    // Whether a sensor's contacts with another body can still mean anything, asked
    // as the two boxes come to overlap: a pair it says no to is not tested until
    // the boxes have parted and overlap again.
    using tCounts = bool (*)(const btCollisionObject* sensor, const btCollisionObject* other);

    // Takes the dispatcher's box-box slot; the boxes of pairs without a sensor
    // go on to the slot's former algorithm. Null `counts`: every pair counts.
    explicit cSensorBoxContacts(btCollisionDispatcher* dispatcher, tCounts counts = nullptr);
    // Gives the slot back (pairs made meanwhile keep their algorithms).
    ~cSensorBoxContacts() override;

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;

    // The test itself. Boxes of half sizes halfA and halfB at their poses: true when
    // they overlap, with the normal from B towards A along the axis of least overlap
    // (a face axis unless an edge axis overlaps clearly less), the overlap's depth
    // along it (positive) and the point on B, the depth out from a point of A in B.
    static bool overlap(const btTransform& poseA, const btVector3& halfA, const btTransform& poseB,
                        const btVector3& halfB, btVector3& normalOnB, btVector3& pointOnB, btScalar& depth);

private:
    btCollisionDispatcher* mDispatcher;
    btCollisionAlgorithmCreateFunc* mBoxBox;  // the slot's former algorithm, the configuration's
    tCounts mCounts;
};
