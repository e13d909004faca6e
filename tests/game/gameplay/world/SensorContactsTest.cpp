// The sensor volumes' box test: it agrees with Bullet's own box-box test on
// whether two boxes touch, along which axis and (as a bound) how deep; in a
// world, a car driven through a sensor box touches it on the steps the boxes
// overlap, with one point a step (one contact-added call), unless the game says
// the pair does not count, while a pair without a sensor keeps Bullet's points;
// the dispatcher gets its slot back.
#include "game/gameplay/world/SensorContacts.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct sPoints : btDiscreteCollisionDetectorInterface::Result {
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& normal, const btVector3&, btScalar depth) override {
        normals.push_back(normal);
        depths.push_back(-depth);
    }
    std::vector<btVector3> normals;
    std::vector<btScalar> depths;  // positive: into the other box
};

btTransform pose(btScalar x, btScalar y, btScalar z, const btQuaternion& q = btQuaternion::getIdentity()) {
    return btTransform(q, btVector3(x, y, z));
}

btQuaternion turn(const btVector3& axis, btScalar degrees) { return btQuaternion(axis, degrees * SIMD_PI / 180); }

}  // namespace

TEST(SensorContacts, TheBoxTestAgreesWithBulletsOwn) {
    const btVector3 car(0.45f, 0.6f, 2.1f);
    const btVector3 trigger(4.0f, 1.0f, 0.25f);
    const btVector3 light(5.0f, 3.0f, 10.0f);
    const btVector3 up(0, 1, 0), side(1, 0, 0), ahead(0, 0, 1);
    struct sCase {
        const char* what;
        btTransform a;
        btVector3 halfA;
        btTransform b;
        btVector3 halfB;
    };
    const sCase cases[] = {
        {"a car well inside a light trigger", pose(0.93f, 0, -4), car, pose(0, 0, 0), light},
        {"a car entering a trigger by 10 cm", pose(-0.85f, 0, -2.2f), car, pose(0, 0, -4.45f), trigger},
        {"a car 1 cm short of a trigger", pose(-0.85f, 0, -2.0f), car, pose(0, 0, -4.36f), trigger},
        {"a car touching the trigger's face", pose(2.35f, 0, 0), car, pose(0, 0, 2.35f), trigger},
        {"a car turned 30 degrees across a trigger's end", pose(4.2f, 0.3f, 1.2f, turn(up, 30)), car, pose(0, 0, 0),
         trigger},
        {"a steering car's corner just in a trigger", pose(1.0f, 0.2f, 2.3f, turn(up, 12)), car, pose(0, 0, 0),
         trigger},
        {"a steering car's corner just short of a trigger", pose(1.0f, 0.2f, 2.42f, turn(up, 12)), car, pose(0, 0, 0),
         trigger},
        {"a box turned about a trigger's long axis across it", pose(0.5f, 0.9f, 0.3f, turn(side, 40)), car,
         pose(0, 0, 0), trigger},
        {"a tumbling wreck in a trigger", pose(1.0f, 1.3f, 0.5f, turn(side, 45) * turn(ahead, 20)), car, pose(0, 0, 0),
         trigger},
        {"a tumbling wreck beside a trigger", pose(6.5f, 1.0f, 0, turn(side, 45) * turn(ahead, 20)), car, pose(0, 0, 0),
         trigger},
        {"edge across edge", pose(0, 0, 0, turn(ahead, 45)), btVector3(1, 1, 1), pose(1.35f, 1.35f, 0, turn(side, 45)),
         btVector3(1, 1, 1)},
        {"edge across edge, apart", pose(0, 0, 0, turn(ahead, 45)), btVector3(1, 1, 1),
         pose(1.5f, 1.5f, 0, turn(side, 45)), btVector3(1, 1, 1)},
        {"a tilted box deep in a sensor", pose(0, 0.2f, 0, turn(btVector3(1, 1, 0).normalized(), 33)), car,
         pose(0, 0, 0), light},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        btBoxShape boxA(c.halfA), boxB(c.halfB);
        btBoxBoxDetector detector(&boxA, &boxB);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = c.a;
        input.m_transformB = c.b;
        sPoints bullet;
        detector.getClosestPoints(input, bullet, nullptr);

        btVector3 normal, point;
        btScalar depth = 0;
        const bool touching = cSensorBoxContacts::overlap(c.a, boxA.getHalfExtentsWithMargin(), c.b,
                                                          boxB.getHalfExtentsWithMargin(), normal, point, depth);
        ASSERT_EQ(touching, !bullet.normals.empty());
        if (!touching) continue;
        EXPECT_NEAR(normal.dot(bullet.normals[0]), 1.0f, 1e-4f) << "the axis of least overlap, from B towards A";
        btScalar deepest = 0;
        for (btScalar d : bullet.depths) deepest = d > deepest ? d : deepest;
        EXPECT_GE(depth, deepest - 1e-4f) << "no point of the two boxes is deeper along the axis than the overlap";
        EXPECT_GE(depth, 0.0f);
        // The point on A (the point on B pushed in by the depth) lies in B.
        const btVector3 inB = c.b.invXform(point - normal * depth);
        const btVector3 h = boxB.getHalfExtentsWithMargin();
        EXPECT_LE(btFabs(inB.x()), h.x() + 1e-4f);
        EXPECT_LE(btFabs(inB.y()), h.y() + 1e-4f);
        EXPECT_LE(btFabs(inB.z()), h.z() + 1e-4f);
    }
}

namespace {

// Bullet's calls back for each point added between two objects.
const btCollisionObject* gPair[2] = {nullptr, nullptr};
int gAdded = 0;
bool countAdded(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int,
                int) {
    const btCollisionObject* x = a->getCollisionObject();
    const btCollisionObject* y = b->getCollisionObject();
    if ((x == gPair[0] && y == gPair[1]) || (x == gPair[1] && y == gPair[0])) ++gAdded;
    return true;
}

// A bare Bullet world with a kinematic car, a sensor box across its way and a
// solid box it rests on.
struct sWorld {
    explicit sWorld(bool sensorTest, cSensorBoxContacts::tCounts counts = nullptr)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        if (sensorTest) contacts.reset(new cSensorBoxContacts(&dispatcher, counts));
        car = add(btVector3(0.45f, 0.6f, 2.1f), pose(0.93f, 0, 12), btCollisionObject::CF_KINEMATIC_OBJECT);
        sensor = add(btVector3(5.0f, 3.0f, 4.0f), pose(0, 0, 0),
                     btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        floor = add(btVector3(1.0f, 0.1f, 30.0f), pose(0.93f, -0.65f, 0), btCollisionObject::CF_STATIC_OBJECT);
    }
    ~sWorld() {
        for (btRigidBody* body : {car, sensor, floor}) {
            world.removeRigidBody(body);
            delete body->getMotionState();
            delete body;
        }
    }
    btRigidBody* add(const btVector3& half, const btTransform& at, int flags) {
        shapes.emplace_back(new btBoxShape(half));
        btRigidBody::btRigidBodyConstructionInfo info(0, new btDefaultMotionState(at), shapes.back().get());
        btRigidBody* body = new btRigidBody(info);
        body->setCollisionFlags(body->getCollisionFlags() | flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body, 1, -1);  // as the game's bodies: everything pairs
        return body;
    }
    // Points in the manifold of the car with `other` after the last step.
    int points(const btCollisionObject* other) {
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if ((m->getBody0() == car && m->getBody1() == other) || (m->getBody1() == car && m->getBody0() == other)) {
                return m->getNumContacts();
            }
        }
        return 0;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::unique_ptr<cSensorBoxContacts> contacts;
    btRigidBody* car = nullptr;
    btRigidBody* sensor = nullptr;
    btRigidBody* floor = nullptr;
};

}  // namespace

TEST(SensorContacts, ACarThroughASensorTouchesItWhileTheyOverlapWithOnePoint) {
    ContactAddedCallback before = gContactAddedCallback;
    gContactAddedCallback = &countAdded;
    sWorld bullet(false), ours(true);
    int touchingSteps = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        // 15 m/s along -z, through the 8 m box and out again.
        const btTransform at = pose(0.93f, 0, 12.0f - 0.25f * static_cast<float>(step));
        int added[2];
        for (sWorld* w : {&bullet, &ours}) {
            w->car->getMotionState()->setWorldTransform(at);
            gPair[0] = w->car;
            gPair[1] = w->sensor;
            gAdded = 0;
            w->world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
            added[w == &ours ? 1 : 0] = gAdded;
        }
        const int bulletPoints = bullet.points(bullet.sensor);
        const int ourPoints = ours.points(ours.sensor);
        // The boxes overlap while the car's centre is within 4 + 2.1 m of the sensor's.
        const bool overlapping = btFabs(at.getOrigin().z()) <= 6.1f;
        EXPECT_EQ(ourPoints, overlapping ? 1 : 0);
        // Bullet's test touches then too (and keeps the point of the car's way in
        // for some steps after it has left: it only grows deeper along its normal).
        if (overlapping) {
            EXPECT_GT(bulletPoints, 0);
        }
        EXPECT_EQ(added[1], ourPoints) << "one call a step while inside";
        EXPECT_GE(added[0], added[1]);
        // The floor under the car is no sensor: Bullet's own test, its points, both worlds alike.
        EXPECT_EQ(ours.points(ours.floor), bullet.points(bullet.floor));
        EXPECT_GE(ours.points(ours.floor), 2);
        touchingSteps += ourPoints > 0 ? 1 : 0;
    }
    EXPECT_GT(touchingSteps, 30);
    EXPECT_LT(touchingSteps, 60);
    gContactAddedCallback = before;
}

namespace {
const btCollisionObject* gAsked[2] = {nullptr, nullptr};
int gAskedTimes = 0;
bool neverCounts(const btCollisionObject* sensor, const btCollisionObject* other) {
    gAsked[0] = sensor;
    gAsked[1] = other;
    ++gAskedTimes;
    return false;
}
}  // namespace

// A pair the game says does not count is asked about, sensor first, as the boxes
// come to overlap, and gets no point; the solid pairs keep theirs.
TEST(SensorContacts, APairThatDoesNotCountIsNotTested) {
    ContactAddedCallback before = gContactAddedCallback;
    gContactAddedCallback = &countAdded;
    sWorld w(true, &neverCounts);
    gAskedTimes = 0;
    int added = 0;
    for (int step = 0; step < 120; ++step) {
        w.car->getMotionState()->setWorldTransform(pose(0.93f, 0, 12.0f - 0.25f * static_cast<float>(step)));
        gPair[0] = w.car;
        gPair[1] = w.sensor;
        gAdded = 0;
        w.world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        added += gAdded;
        EXPECT_EQ(w.points(w.sensor), 0);
        EXPECT_GE(w.points(w.floor), 2);
    }
    EXPECT_EQ(added, 0);
    // Asked as the pair forms (the broadphase may part and pair the boxes again
    // at its margins), not at each of the ~50 steps they overlap.
    EXPECT_GE(gAskedTimes, 1);
    EXPECT_LE(gAskedTimes, 3);
    EXPECT_EQ(gAsked[0], w.sensor);
    EXPECT_EQ(gAsked[1], w.car);
    gContactAddedCallback = before;
}

TEST(SensorContacts, TheDispatcherGetsItsSlotBack) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btBoxShape box(btVector3(1, 1, 1));
    btCollisionObject a, b;
    a.setCollisionShape(&box);
    b.setCollisionShape(&box);
    b.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    btCollisionObjectWrapper wa(nullptr, &box, &a, a.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wb(nullptr, &box, &b, b.getWorldTransform(), -1, -1);
    btCollisionAlgorithm* original = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    ASSERT_NE(original, nullptr);
    {
        cSensorBoxContacts contacts(&dispatcher);
        btCollisionAlgorithm* sensor = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        ASSERT_NE(sensor, nullptr);
        EXPECT_NE(typeid(*sensor), typeid(*original));
        btCollisionAlgorithm* solid = dispatcher.findAlgorithm(&wa, &wa, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        EXPECT_EQ(typeid(*solid), typeid(*original));
        for (btCollisionAlgorithm* made : {sensor, solid}) {
            made->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(made);
        }
    }
    btCollisionAlgorithm* after = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    EXPECT_EQ(typeid(*after), typeid(*original));
    for (btCollisionAlgorithm* made : {original, after}) {
        made->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(made);
    }
}
