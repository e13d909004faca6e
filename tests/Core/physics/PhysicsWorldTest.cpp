// The physics world and its rigid bodies: pairing rules, settling, contacts,
// rays, the guarded calls before init and wrappers that outlive their world.
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/BulletSoftBody.h"
#include "Core/physics/PhysicsWorld.h"
#include "support/LogCapture.h"

#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// The rotation stays the identity, so a body placed with this keeps its axes along the world's,
// and the box extents worked out in the tests below hold as plain sums on each axis.
btTransform at(float x, float y, float z) {
    btTransform t = btTransform::getIdentity();
    t.setOrigin(btVector3(x, y, z));
    return t;
}

// The size is the full edge, not the half extent: a box of size 1 comes to rest with its centre at
// 0.5, and one of size 2 centred at height 1 has its top at 2. A mass of 0 makes the body built
// from it static. Callers hold the returned shape in a variable declared before the bodies made
// from it, so the shape is destroyed after them.
std::unique_ptr<BulletShapeBox> makeBox(float size, float mass) {
    std::unique_ptr<BulletShapeBox> box(new BulletShapeBox());
    float params[3] = {size, size, size};
    btTransform identity = btTransform::getIdentity();
    box->init(identity, params, mass);
    return box;
}

// A world as the game makes one.
shared_ptr<PhysicsWorld> makeWorld(bool softBodies = false) {
    // The 10 comes back as the solver's iteration count, and the last argument decides whether
    // getBulletSoftBodyWorld has a world to return.
    shared_ptr<PhysicsWorld> world(new PhysicsWorld());
    world->init(vec3(0, -9.81f, 0), 10, false, softBodies);
    return world;
}

// Looks the pair up in the broadphase cache, so it tells whether the boxes were paired, not
// whether the shapes touch. Bullet orders the two proxies itself, so the order of a and b does not
// matter. Both bodies must be in the world: a body without a broadphase proxy has nothing to look
// up.
bool paired(PhysicsWorld& world, BulletRigidBody& a, BulletRigidBody& b) {
    btOverlappingPairCache* cache = world.getDynamicsWorld()->getBroadphase()->getOverlappingPairCache();
    return cache->findPair(a.getBody()->getBroadphaseHandle(), b.getBody()->getBroadphaseHandle()) != nullptr;
}

}  // namespace

TEST(PhysicsWorld, InitAppliesTheEngineSettings) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    // Kept in a local so that the later checks read the same world object the setters below are
    // expected to change, not one built anew.
    btDynamicsWorld* dw = world->getDynamicsWorld();
    ASSERT_NE(dw, nullptr);
    EXPECT_EQ(world->mDynamicsWorld, dw);
    EXPECT_EQ(dw->getSolverInfo().m_solverMode, 260);
    EXPECT_EQ(dw->getSolverInfo().m_numIterations, 10);
    EXPECT_FLOAT_EQ(dw->getSolverInfo().m_erp, 0.2f);
    EXPECT_FLOAT_EQ(dw->getSolverInfo().m_warmstartingFactor, 0.05f);
    EXPECT_FALSE(dw->getDispatchInfo().m_useContinuous);
    // The getter belongs to the discrete world, hence the cast. With the flag off a step refreshes
    // the boxes of active bodies only, so a sleeping body that is moved needs its box updated by
    // the move itself.
    EXPECT_FALSE(static_cast<btDiscreteDynamicsWorld*>(dw)->getForceUpdateAllAabbs());
    EXPECT_FLOAT_EQ(world->getGravity().y(), -9.81f);
    EXPECT_EQ(world->getBulletSoftBodyWorld(), nullptr);
    // The soft body info exists even in a world made without soft bodies. Its gravity is a value
    // of its own, -10, and does not follow the -9.81 handed to init.
    ASSERT_NE(world->getSoftBodyWorldInfo(), nullptr);
    EXPECT_EQ(world->getSoftBodyWorldInfo()->m_gravity, btVector3(0, -10, 0));

    // After init the setters act on the live Bullet world at once, which is why the checks go
    // through the pointer taken before the calls.
    world->setNumIterations(4);
    world->setCCD(true);
    world->setGravity(btVector3(0, -1, 0));
    EXPECT_EQ(dw->getSolverInfo().m_numIterations, 4);
    EXPECT_TRUE(dw->getDispatchInfo().m_useContinuous);
    EXPECT_EQ(world->getGravity(), btVector3(0, -1, 0));
}

// A world that is constructed but not initialised must take every one of these calls without a
// Bullet world behind it: setters are dropped, getters give neutral values, and makers that need
// the world return null.
TEST(PhysicsWorld, CallsBeforeInitDoNothing) {
    testsupport::LogCapture log;
    PhysicsWorld world;
    EXPECT_EQ(world.getGravity(), btVector3(0, 0, 0));
    world.setGravity(btVector3(0, -1, 0));
    world.setCCD(true);
    world.setNumIterations(3);
    world.step(0.01f, 1);
    world.limitBodiesX();
    // Read a second time because setGravity was called in between: a value set before init is
    // dropped, not kept for later.
    EXPECT_EQ(world.getGravity(), btVector3(0, 0, 0));
    EXPECT_EQ(world.createPlane(), nullptr);
    EXPECT_EQ(world.getBulletSoftBodyWorld(), nullptr);
    EXPECT_EQ(world.createSoftBodyRope(btVector3(0, 0, 0), btVector3(1, 0, 0), 4, 1, 1.0f), nullptr);

    sPhysicsRayHit miss = world.castRay(btVector3(0, 10, 0), btVector3(0, -10, 0), -1);
    EXPECT_FALSE(miss.hit);

    // A constraint cannot be added to a world that does not exist yet.
    auto box = makeBox(1, 1);
    // Unlike createPlane, createRigidBody succeeds before init. The body it gives can be used on
    // its own but belongs to no Bullet world.
    std::unique_ptr<BulletRigidBody> a(world.createRigidBody(box.get(), at(0, 0, 0)));
    ASSERT_NE(a, nullptr);
    btPoint2PointConstraint joint(*a->getBody(), btVector3(0, 1, 0));
    world.addConstraint(&joint);
    world.removeConstraint(&joint);
    EXPECT_EQ(a->getBody()->getNumConstraintRefs(), 0);

    // The body made before init is in no world and has no broadphase proxy.
    EXPECT_EQ(a->getBody()->getBroadphaseHandle(), nullptr);
    // With no proxy there is nowhere to store a filter and no box to refresh, so both calls have
    // to check for that; the move must still change the body's own transform.
    a->setCollisionFiltering(2, 2);
    a->setMatrix(at(1, 2, 3));
    EXPECT_EQ(a->getMatrix().getOrigin(), btVector3(1, 2, 3));
    a.reset();  // destroying it touches no world
}

// The refusal must come before anything is changed. The body made earlier is the witness: if the
// first Bullet world had been replaced, it would no longer fall when the world is stepped.
TEST(PhysicsWorld, SecondInitIsRefused) {
    testsupport::LogCapture log;
    shared_ptr<PhysicsWorld> world = makeWorld();
    btDynamicsWorld* first = world->getDynamicsWorld();
    auto box = makeBox(1, 1);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 5, 0)));
    // Every argument differs from those of the first init, so one that got through would show:
    // gravity would read -1, or hasSoftBodies would turn true.
    world->init(vec3(0, -1, 0), 3, true, true);
    EXPECT_EQ(world->getDynamicsWorld(), first);
    EXPECT_FLOAT_EQ(world->getGravity().y(), -9.81f);
    EXPECT_FALSE(world->hasSoftBodies());
    EXPECT_TRUE(log.contains("initialised already")) << log.dump();
    world->step(0.1f, 1);
    EXPECT_LT(body->getMatrixNow().getOrigin().y(), 5.0f);
}

// Which pairs the broadphase forms: groups and masks both ways, never two
// static objects, nor a static solid and a kinematic body left asleep.
TEST(PhysicsWorld, PairingTable) {
    // The last two flags come after the expected result so that most rows can leave them out;
    // members missing from an aggregate initialiser are false. A mass of 0 stands for a static
    // body and a mask of -1 has every bit set.
    struct Case {
        const char* what;
        float massA, massB;
        short groupA, maskA, groupB, maskB;
        bool kinematicA, kinematicB;
        bool pairs;
        bool sensorA, asleepB;
    };
    // Both directions must pass: group A against mask B and group B against mask A. In "mask of A
    // misses B" the first gives 1 & -1 = 1, but the second gives 4 & 2 = 0, so there is no pair.
    // In "static-kinematic" 16 & 23 = 16 and 16 & -1 = 16, so the pair forms; the next row differs
    // only in the sleeping body and loses it.
    const Case cases[] = {
        {"dynamic-dynamic", 1, 1, 1, -1, 1, -1, false, false, true},
        {"static-dynamic", 0, 1, 1, -1, 1, -1, false, false, true},
        {"static-static", 0, 0, 1, -1, 1, -1, false, false, false},
        {"static-static, kinematic", 0, 0, 1, -1, 1, -1, true, true, false},
        {"kinematic static-dynamic", 0, 1, 1, -1, 1, -1, true, false, true},
        {"static-static, walkable", 0, 0, 16, 31, 1, -1, false, false, false},
        {"mask of A misses B", 1, 1, 1, 2, 4, -1, false, false, false},
        {"mask of B misses A", 1, 1, 1, -1, 4, 2, false, false, false},
        {"masks admit each other", 1, 1, 2, 4, 4, 2, false, false, true},
        {"static-dynamic, masked", 0, 1, 16, 31, 8, 8, false, false, false},
        {"static-kinematic", 0, 1, 16, -1, 16, 23, false, true, true},
        {"static-kinematic at rest", 0, 1, 16, -1, 16, 23, false, true, false, false, true},
        {"static sensor-kinematic at rest", 0, 1, 1, -1, 16, 23, false, true, true, true, true},
        {"dynamic-kinematic at rest", 1, 1, 1, -1, 16, 23, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shared_ptr<PhysicsWorld> world = makeWorld();
        // Without gravity the dynamic bodies stay where they are put, so the outcome depends on
        // the filter alone.
        world->setGravity(btVector3(0, 0, 0));
        auto shapeA = makeBox(1, c.massA);
        auto shapeB = makeBox(1, c.massB);
        // Made apart, filtered, then moved onto each other, as the game does.
        std::unique_ptr<BulletRigidBody> a(world->createRigidBody(shapeA.get(), at(-50, 0, 0)));
        std::unique_ptr<BulletRigidBody> b(world->createRigidBody(shapeB.get(), at(50, 0, 0)));
        a->setCollisionFiltering(c.groupA, c.maskA);
        b->setCollisionFiltering(c.groupB, c.maskB);
        // Flags, trigger and sleep are set while the bodies are 100 m apart. The pair is therefore
        // decided by the moves below, when both bodies are in their final state.
        if (c.kinematicA) a->setKinematic();
        if (c.kinematicB) b->setKinematic();
        if (c.sensorA) a->setTrigger();
        if (c.asleepB) b->sleep();
        a->setMatrix(at(0, 0, 0));
        // The unit boxes then cover -0.5 to 0.5 and 0 to 1 on x and overlap by half, so a missing
        // pair can only come from the rules.
        b->setMatrix(at(0.5f, 0, 0));
        // The check comes after a step, so a pair that the step itself adds or removes counts too.
        world->step(1.0f / 60.0f, 1);
        EXPECT_EQ(paired(*world, *a, *b), c.pairs);
    }
}

// A body made where others already are is paired with them as it enters the
// world, under the filter every body starts with; a filter set afterwards must
// drop the pairs it refuses at once (a never-sleeping sensor would otherwise
// take them to the narrow phase every step), and keep those it allows.
TEST(PhysicsWorld, FilteringMadeOnTopOfOthersDropsTheRefusedPairsOnly) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->setGravity(btVector3(0, 0, 0));
    // The sensor reaches from -2 to 2 on each axis and so holds the obstacle at 0 and the car at
    // 1. It is created last, over bodies that already have their filters.
    auto sensorShape = makeBox(4, 0);
    auto boxShape = makeBox(1, 1);
    std::unique_ptr<BulletRigidBody> obstacle(world->createRigidBody(boxShape.get(), at(0, 0, 0)));
    std::unique_ptr<BulletRigidBody> car(world->createRigidBody(boxShape.get(), at(1, 0, 0)));
    obstacle->setCollisionFiltering(16, 23);
    car->setCollisionFiltering(2, 31);
    std::unique_ptr<BulletRigidBody> sensor(world->createRigidBody(sensorShape.get(), at(0, 0, 0)));
    sensor->setKinematic();
    sensor->setTrigger();
    sensor->disableDeactivation();
    ASSERT_TRUE(paired(*world, *sensor, *obstacle));  // paired as it entered, under group 1 and mask -1
    ASSERT_TRUE(paired(*world, *sensor, *car));
    // The obstacle's group fails the new mask, 16 & 2 = 0, and its pair must go. The car passes
    // both ways, 2 & 2 = 2 and 16 & 31 = 16, and its pair must stay.
    sensor->setCollisionFiltering(16, 2);
    EXPECT_FALSE(paired(*world, *sensor, *obstacle));
    EXPECT_TRUE(paired(*world, *sensor, *car));
    EXPECT_TRUE(paired(*world, *obstacle, *car));  // not the sensor's: untouched
    // The boxes still overlap, so the step's own broadphase pass meets the refused pair again; it
    // stays out only if the new filter was stored for the broadphase and not merely used for one
    // clean-up.
    world->step(1.0f / 60.0f, 1);
    EXPECT_FALSE(paired(*world, *sensor, *obstacle));  // and the step does not bring it back
    EXPECT_TRUE(paired(*world, *sensor, *car));
}

// A body's filter set as it enters walks only the pairs it formed (the last ones), an older
// body's every pair: either way the pair cache ends as a walk over every pair leaves it, the
// same pairs in the same order (the order the narrow phase and the solver take them in).
TEST(PhysicsWorld, FilteringANewBodyLeavesThePairsAsTheWholeWalkDoes) {
    struct sScene {
        // Members are destroyed in reverse order, so the bodies, declared last, go while the world
        // and the shapes they use still exist.
        shared_ptr<PhysicsWorld> world = makeWorld();
        std::unique_ptr<BulletShapeBox> small = makeBox(1, 1), big = makeBox(4, 0);
        std::vector<std::unique_ptr<BulletRigidBody>> bodies;
        btOverlappingPairCache* cache() const {
            return world->getDynamicsWorld()->getBroadphase()->getOverlappingPairCache();
        }
        // The pairs by the bodies' places in `bodies`, in the cache's order.
        std::vector<std::pair<int, int>> pairs() const {
            std::vector<std::pair<int, int>> out;
            const btBroadphasePairArray& array = cache()->getOverlappingPairArray();
            // Proxy addresses differ between two worlds, so pairs are compared by the place of
            // each body in the list. A proxy that belongs to none of them gives -1.
            auto index = [this](const btBroadphaseProxy* proxy) {
                for (size_t i = 0; i < bodies.size(); ++i)
                    if (bodies[i]->getBody()->getBroadphaseHandle() == proxy) return static_cast<int>(i);
                return -1;
            };
            for (int i = 0; i < array.size(); ++i) out.emplace_back(index(array[i].m_pProxy0), index(array[i].m_pProxy1));
            return out;
        }
        // Bodies of groups 1, 2, 4, 8, 16, 32 side by side in one sensor's reach, each paired with
        // its neighbours, then the sensor.
        BulletRigidBody* build() {
            // Six unit boxes stand at x = -2.5 to 2.5, one metre apart, so each touches the next:
            // five pairs. The sensor spans -2 to 2 and meets the faces of the two outermost boxes
            // as well: six more. Group bits come from 1 << i, so the body at index 4 has group 16.
            world->setGravity(btVector3(0, 0, 0));
            for (int i = 0; i < 6; ++i) {
                bodies.emplace_back(world->createRigidBody(small.get(), at(-2.5f + static_cast<float>(i), 0, 0)));
                bodies.back()->setCollisionFiltering(static_cast<short>(1 << i), -1);
            }
            bodies.emplace_back(world->createRigidBody(big.get(), at(0, 0, 0)));
            return bodies.back().get();
        }
    };
    // What the filter refuses of one body's pairs, every pair looked at.
    struct sWholeWalk : btOverlapCallback {
        btBroadphaseProxy* proxy;
        btOverlappingPairCache* cache;
        // Returning true tells the cache to delete the pair. Pairs of other bodies return false
        // before the filter is asked, so they are left as they are whatever their filter says.
        bool processOverlap(btBroadphasePair& pair) override {
            if (pair.m_pProxy0 != proxy && pair.m_pProxy1 != proxy) return false;
            return !cache->needsBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
        }
    };
    // The reference to compare with: it writes the filter straight into the proxy, passing by
    // setCollisionFiltering, and then visits the whole cache. The filter has to be written first,
    // because needsBroadphaseCollision reads it from the proxy during the walk.
    auto wholeWalk = [](sScene& scene, BulletRigidBody* body, short group, short mask) {
        btBroadphaseProxy* proxy = body->getBody()->getBroadphaseHandle();
        proxy->m_collisionFilterGroup = group;
        proxy->m_collisionFilterMask = mask;
        sWholeWalk walk;
        walk.proxy = proxy;
        walk.cache = scene.cache();
        // Bullet's cache fills the gap of a deleted pair with the last one, so the order left
        // behind depends on the order of the deletions. That is why a shorter walk could keep the
        // right pairs and still leave them in another order.
        scene.cache()->processAllOverlappingPairs(&walk, scene.world->getDynamicsWorld()->getDispatcher());
    };

    // The pairs after each filter, set through the body or by the whole walk (one world at a time).
    auto run = [&wholeWalk](bool throughTheBody) {
        sScene scene;
        BulletRigidBody* sensor = scene.build();
        // Entry 0 is the state before any filter, 1 and 2 follow the first two filters, 3 the
        // step, 4 the third filter, and 5 holds the direct lookups.
        std::vector<std::vector<std::pair<int, int>>> seen{scene.pairs()};
        // As for a new car: twice on entering (groups 4 and 32 refused, then 1 and 8), then after a step.
        const short filters[3][2] = {{16, 0x5b}, {2, 0x36}, {16, 0x2a}};
        // The masks pick the groups that remain. 0x5b lacks the bits 4 and 32, 0x36 lacks 1 and 8,
        // and 0x2a has 2 but not 16. The sensor's own group passes each time because the other
        // bodies have mask -1.
        for (int k = 0; k < 3; ++k) {
            // The step puts the third filter on a body that is no longer new. The pairs are
            // recorded before that filter too, so that its effect can be told from the step's.
            if (k == 2) {
                scene.world->step(1.0f / 60.0f, 1);
                seen.push_back(scene.pairs());
            }
            if (throughTheBody) {
                sensor->setCollisionFiltering(filters[k][0], filters[k][1]);
            } else {
                wholeWalk(scene, sensor, filters[k][0], filters[k][1]);
            }
            seen.push_back(scene.pairs());
        }
        // The two lookups are stored as one pair of numbers so that they fit the same list. They
        // ask the cache by key, which shows that its lookup agrees with its array after the
        // deletions.
        seen.push_back({{paired(*scene.world, *sensor, *scene.bodies[1]), paired(*scene.world, *sensor, *scene.bodies[4])}});
        return seen;
    };
    const std::vector<std::vector<std::pair<int, int>>> whole = run(false);
    const std::vector<std::vector<std::pair<int, int>>> mine = run(true);
    ASSERT_EQ(mine.size(), 6u);
    ASSERT_EQ(whole.size(), mine.size());
    ASSERT_GE(whole[0].size(), 11u) << "five pairs of neighbours and six of the sensor";
    // Vector equality compares the order as well as the contents, which is what the test is about.
    for (size_t k = 0; k < mine.size(); ++k) EXPECT_EQ(mine[k], whole[k]) << k;
    // Makes sure the comparison above is not met by filters that remove nothing. Entry 3 is left
    // out because it follows the step, not a filter.
    for (size_t k : {1u, 2u, 4u}) EXPECT_LT(whole[k].size(), whole[k - 1].size()) << "filter " << k << " refuses some";
    EXPECT_EQ(mine.back(), (std::vector<std::pair<int, int>>{{1, 0}})) << "group 2 passes every filter, 16 not the last";
}

// The frame's move of a kinematic body leaves its box to the next step, which
// reads the place from the motion state (and derives the body's velocity from
// the move); a body the step would not read (asleep, or not kinematic) is
// moved as by setMatrix, its box at once.
TEST(RigidBody, MoveKinematicLeavesTheBoxToTheNextStep) {
    // boxAtOnce is what must be true between the move and the next step; after that step the rows
    // must agree on the box and the pair.
    struct Case {
        const char* what;
        float mass;
        bool kinematic, asleep;
        bool boxAtOnce;
    };
    const Case cases[] = {
        {"kinematic, awake", 0, true, false, false},
        {"kinematic, asleep", 0, true, true, true},
        {"dynamic", 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shared_ptr<PhysicsWorld> world = makeWorld();
        world->setGravity(btVector3(0, 0, 0));
        auto movedShape = makeBox(1, c.mass);
        auto restingShape = makeBox(1, 1);
        std::unique_ptr<BulletRigidBody> resting(world->createRigidBody(restingShape.get(), at(0, 0, 0)));
        std::unique_ptr<BulletRigidBody> moved(world->createRigidBody(movedShape.get(), at(50, 0, 0)));
        // The kinematic flag comes before the sleep state, and one step is run with the bodies far
        // apart, so that the move starts from a settled state and the step has an earlier place to
        // measure the velocity from.
        if (c.kinematic) moved->setKinematic();
        if (c.asleep) {
            moved->sleep();
        } else {
            moved->disableDeactivation();
        }
        world->step(1.0f / 60.0f, 1);
        ASSERT_FALSE(paired(*world, *moved, *resting));

        moved->moveKinematic(at(0.5f, 0, 0));
        // Both getters give the new place at once in each row, so code that reads the body in the
        // same frame does not see the delay; just the broadphase box lags.
        EXPECT_EQ(moved->getMatrixNow().getOrigin(), btVector3(0.5f, 0, 0));
        EXPECT_EQ(moved->getMatrix().getOrigin(), btVector3(0.5f, 0, 0));
        const btVector3 min = moved->getBody()->getBroadphaseHandle()->m_aabbMin;
        const btVector3 max = moved->getBody()->getBroadphaseHandle()->m_aabbMax;
        // Asks whether the box is around the new place, where it covers about 0 to 1. A box left
        // behind begins near 49.5 and fails the first half of the test.
        EXPECT_EQ(min.x() < 1.5f && max.x() > -0.5f, c.boxAtOnce) << min.x() << " " << max.x();
        EXPECT_EQ(paired(*world, *moved, *resting), c.boxAtOnce);
        world->step(1.0f / 60.0f, 1);
        EXPECT_TRUE(paired(*world, *moved, *resting));
        EXPECT_LT(moved->getBody()->getBroadphaseHandle()->m_aabbMin.x(), 1.5f);
        // Bullet derives a velocity from the move only for a kinematic body that is awake. Here
        // that is (0.5 - 50) / (1/60) = -2970 m/s.
        if (c.kinematic && !c.asleep) {
            // 49.5 m over one 1/60 s step, as the step measured it.
            EXPECT_NEAR(moved->getLinearVelocity().x(), -49.5f * 60.0f, 0.5f);
        }
    }
}

// The observer sees each step begin and end, and nothing once it is unset.
TEST(PhysicsWorld, StepObserverBracketsEachStep) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    std::vector<int> seen;
    // The observer is a plain function with a user pointer. The lambda captures nothing, so it
    // converts to one, and it reaches the list through the pointer passed beside it.
    world->setStepObserver(
        [](void* user, bool starting) { static_cast<std::vector<int>*>(user)->push_back(starting ? 1 : 0); }, &seen);
    world->step(1.0f / 60.0f, 1);
    world->step(0.001f, 1);  // no whole sub-step: still a step of the world (interpolation)
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
    world->setStepObserver(nullptr, nullptr);
    world->step(1.0f / 60.0f, 1);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(PhysicsWorld, FilterNeverPairsStaticObjects) {
    // Calls the filter directly on hand-made proxies with no world at all, so nothing but the
    // flags, groups and masks set here can decide the result.
    btCollisionObject staticA, staticB, moving;
    staticA.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    staticB.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet gives a new collision object the static flag, so it has to be cleared for this one to
    // count as moving.
    moving.setCollisionFlags(0);
    btBroadphaseProxy pa, pb, pm;
    // The filter is handed proxies only; the link to the object is how it can get at the collision
    // flags.
    pa.m_clientObject = &staticA;
    pb.m_clientObject = &staticB;
    pm.m_clientObject = &moving;
    // Group 1 and an open mask admit every combination, so the first refusal below can only come
    // from the two static flags.
    pa.m_collisionFilterGroup = pb.m_collisionFilterGroup = pm.m_collisionFilterGroup = 1;
    pa.m_collisionFilterMask = pb.m_collisionFilterMask = pm.m_collisionFilterMask = -1;
    BulletFilterCallback filter;
    EXPECT_FALSE(filter.needBroadphaseCollision(&pa, &pb));
    EXPECT_TRUE(filter.needBroadphaseCollision(&pa, &pm));
    // The moving proxy comes first here and second in the line above, so both argument orders are
    // covered. The second static object is kinematic as well, which does not stop it pairing with
    // a moving one.
    EXPECT_TRUE(filter.needBroadphaseCollision(&pm, &pb));
    // Now the group of the static object fails the mask, 1 & 2 = 0: passing the static test does
    // not excuse a pair from the masks.
    pm.m_collisionFilterMask = 2;
    EXPECT_FALSE(filter.needBroadphaseCollision(&pa, &pm));
}

TEST(PhysicsWorld, BoxDroppedOnTheGroundComesToRestAtItsHalfHeight) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    btRigidBody* plane = world->createPlane();
    ASSERT_NE(plane, nullptr);
    // Group 16 is what a ray restricted to that group finds in RaysHitAndMiss, so changing the
    // plane's group changes which casts see the ground.
    EXPECT_EQ(plane->getBroadphaseHandle()->m_collisionFilterGroup, 16);
    EXPECT_EQ(plane->getBroadphaseHandle()->m_collisionFilterMask, 0xFFFF);
    EXPECT_FLOAT_EQ(plane->getFriction(), 0.85f);
    // The plane does not ask for the contact-added callback, while a body made by createRigidBody
    // does. One side asking is enough for Bullet to call it.
    EXPECT_EQ(plane->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK, 0);

    auto box = makeBox(1.0f, 1.0f);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 3, 0)));
    EXPECT_FLOAT_EQ(body->getMass(), 1.0f);
    EXPECT_NE(body->getBody()->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK, 0);
    EXPECT_EQ(body->getBody()->getBroadphaseHandle()->m_collisionFilterGroup, 1);
    // Up to 600 steps, 10 s of simulated time, and it ends as soon as the body sleeps. The check
    // after the loop fails if the limit ran out first.
    for (int i = 0; i < 600 && !body->isSleeping(); ++i) world->step(1.0f / 60.0f, 1);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_NEAR(body->getMatrix().getOrigin().y(), 0.5f, 0.02f);
    EXPECT_NEAR(body->getMatrixNow().getOrigin().x(), 0.0f, 0.2f);
    EXPECT_LT(body->getLinearVelocity().length(), 0.1f);
}

// The compound-plane test is skipped while the compound is far from the plane:
// a tumbling compound thrown along the ground towards a side plane moves exactly
// as in a bare Bullet world of the same settings until it nears the plane (from
// there on the two only order their contacts apart), and the plane stops it.
TEST(PhysicsWorld, ACompoundMovesAsUnderBulletsOwnPlaneTest) {
    struct sScene {
        explicit sScene(btDynamicsWorld* in) : world(in) {
            planes.emplace_back(new btStaticPlaneShape(btVector3(0, 1, 0), 0));
            // Bullet's plane is the set of points where normal · p equals the constant, so -x = -3
            // puts it at x = 3 with its solid side beyond that. The compound starts at x = 0, on
            // the open side.
            planes.emplace_back(new btStaticPlaneShape(btVector3(-1, 0, 0), -3));
            for (auto& plane : planes) add(plane.get(), 0, btTransform::getIdentity());
            // The child sits half a metre above the compound's origin, which is also its centre of
            // mass. The body is therefore lopsided and tumbles when it lands, which gives the
            // comparison varied contacts.
            compound.addChildShape(at(0, 0.5f, 0), &box);
            btVector3 inertia;
            compound.calculateLocalInertia(20, inertia);
            // Added after the planes, so bodies.back() is the compound wherever the test reads it.
            btRigidBody* wreck = add(&compound, 20, at(0, 1, 0), inertia);
            wreck->setLinearVelocity(btVector3(4, 0, -2));
            wreck->setAngularVelocity(btVector3(-20, 0, 0));
        }
        // The worlds are declared before the scenes and outlive them, and they hold plain
        // pointers. The bodies must leave the world here, before the members that own them and
        // their shapes are destroyed.
        ~sScene() {
            for (auto& body : bodies) world->removeRigidBody(body.get());
        }
        btRigidBody* add(btCollisionShape* shape, float mass, const btTransform& t,
                         const btVector3& inertia = btVector3(0, 0, 0)) {
            // No motion state is given, so the place read from the body is the simulated one,
            // without interpolation between steps.
            bodies.emplace_back(new btRigidBody(mass, nullptr, shape, inertia));
            bodies.back()->setWorldTransform(t);
            world->addRigidBody(bodies.back().get());
            return bodies.back().get();
        }
        btDynamicsWorld* world;
        std::vector<std::unique_ptr<btStaticPlaneShape>> planes;
        btBoxShape box{btVector3(0.5f, 0.5f, 1.0f)};
        btCompoundShape compound;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
    };
    shared_ptr<PhysicsWorld> ours = makeWorld();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld bare(&dispatcher, &broadphase, &solver, &configuration);
    // The two runs can match bit for bit only if the solver settings, the gravity and the box
    // updates are the same, so these are taken over from the engine's world; the forced box update
    // is off there too.
    bare.getSolverInfo() = ours->getDynamicsWorld()->getSolverInfo();
    bare.setGravity(ours->getGravity());
    bare.setForceUpdateAllAabbs(false);
    sScene a(ours->getDynamicsWorld()), b(&bare);
    int far = 0;
    float reach = -10;
    for (int i = 0; i < 180; ++i) {
        SCOPED_TRACE(i);
        ours->step(1.0f / 60.0f, 1);
        bare.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        const btTransform& t = a.bodies.back()->getWorldTransform();
        const btTransform& u = b.bodies.back()->getWorldTransform();
        // Recorded before the loop can skip the frame, since the frames near the side plane are
        // the ones that show it was reached.
        reach = std::max(reach, a.bodies.back()->getBroadphaseHandle()->m_aabbMax.x());
        // Compares only while the box in the reference world ends at least half a metre short of
        // the plane at x = 3.
        if (b.bodies.back()->getBroadphaseHandle()->m_aabbMax.x() > 2.5f) continue;
        ++far;
        // Exact equality on purpose: the skipped plane test must leave no trace in the result, not
        // even a rounding difference.
        ASSERT_EQ(t.getOrigin(), u.getOrigin());
        ASSERT_EQ(t.getBasis(), u.getBasis());
    }
    // Guards against a loop that compared hardly anything. The front face starts at x = 0.5, so at
    // an unbraked 4 m/s it needs 2 m / 4 m/s = 0.5 s, about 30 steps, to get to 2.5.
    EXPECT_GT(far, 30);
    EXPECT_GT(reach, 2.9f) << "it reached the side plane";
    EXPECT_LT(a.bodies.back()->getWorldTransform().getOrigin().x(), 3.0f) << "and stayed on its side";
}

// The rest line stops the marked dynamic bodies beyond it before a step, and
// only those; one woken there by a body that touches it rests again.
TEST(PhysicsWorld, TheRestLineStopsTheMarkedDynamicBodiesBeyondIt) {
    struct Case {
        const char* what;
        float z, line;
        bool marked, kinematic;
        bool rests;
    };
    // An infinite line has nothing beyond it and so stands for no line. Beyond means a greater z
    // than the line: 12 is past 10, 8 is not.
    const float kNone = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"marked, beyond", 12, 10, true, false, true},
        {"marked, short of it", 8, 10, true, false, false},
        {"not marked, beyond", 12, 10, false, false, false},
        {"marked kinematic, beyond", 12, 10, true, true, false},
        {"marked, no line", 12, kNone, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shared_ptr<PhysicsWorld> world = makeWorld();
        world->setGravity(btVector3(0, 0, 0));
        auto shape = makeBox(1, 1);
        std::unique_ptr<BulletRigidBody> body(world->createRigidBody(shape.get(), at(0, 5, c.z)));
        body->setRestsBeyondLine(c.marked);
        EXPECT_EQ(body->restsBeyondLine(), c.marked);
        if (c.kinematic) body->setKinematic();
        // Bullet's ordinary state change does not leave DISABLE_DEACTIVATION, so the state is
        // forced. The body enters the step awake, and at 1 m/s it would not fall asleep by itself
        // within one step, so sleep afterwards must come from the line.
        body->disableDeactivation();
        body->getBody()->forceActivationState(ACTIVE_TAG);
        body->setLinearVelocity(btVector3(0, 0, 1));
        world->setRestLine(c.line);
        world->step(1.0f / 60.0f, 1);
        EXPECT_EQ(body->isSleeping(), c.rests);
        // The kinematic row is left out because the step works out that body's velocity itself
        // from how it was moved.
        if (!c.kinematic) EXPECT_EQ(body->getLinearVelocity().isZero(), c.rests);
        // A body that is not stopped drifts 1 m/s × 1/60 s, about 0.017 m, hence the loose bound.
        // The tight one shows that the stop comes before the step moves anything.
        EXPECT_NEAR(body->getMatrixNow().getOrigin().z(), c.z, c.rests ? 1e-6f : 0.1f);
    }

    // Woken by a kinematic body pushing through it, it rests again at the next step;
    // unmarked or deleted, the world forgets it.
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->setGravity(btVector3(0, 0, 0));
    auto shape = makeBox(1, 1);
    std::unique_ptr<BulletRigidBody> wreck(world->createRigidBody(shape.get(), at(0, 0, 12)));
    // The second marked body is there to be deleted while still marked; the steps that follow must
    // no longer reach it.
    std::unique_ptr<BulletRigidBody> other(world->createRigidBody(shape.get(), at(0, 0, 20)));
    wreck->setRestsBeyondLine(true);
    other->setRestsBeyondLine(true);
    wreck->wake();
    world->setRestLine(10);
    world->step(1.0f / 60.0f, 1);
    ASSERT_TRUE(wreck->isSleeping());
    std::unique_ptr<BulletRigidBody> car(world->createRigidBody(shape.get(), at(-3, 0, 12)));
    car->setKinematic();
    car->disableDeactivation();
    bool woken = false;
    for (int i = 0; i < 30; ++i) {
        // The car advances 0.1 m per step from x = -3. The unit boxes meet when it is at -1,
        // around i = 20, so 30 steps are enough to reach the resting body.
        car->moveKinematic(at(-3.0f + 0.1f * static_cast<float>(i), 0, 12));
        world->step(1.0f / 60.0f, 1);
        // Looked at after each step, since the line puts the body to sleep again before the
        // following one.
        woken = woken || !wreck->isSleeping();
        if (woken) break;
    }
    EXPECT_TRUE(woken);
    // Takes the car far away so that nothing can wake the body again, and the next step shows the
    // line alone at work.
    car->setMatrix(at(-30, 0, 12));
    world->step(1.0f / 60.0f, 1);
    EXPECT_TRUE(wreck->isSleeping());
    other.reset();
    wreck->setRestsBeyondLine(false);
    EXPECT_FALSE(wreck->restsBeyondLine());
    wreck->wake();
    // It lies beyond the line and moves at the speed that was stopped in the table above, so
    // staying awake can only be due to the removed mark.
    wreck->setLinearVelocity(btVector3(0, 0, 1));
    world->step(1.0f / 60.0f, 1);
    EXPECT_FALSE(wreck->isSleeping());
}

namespace {
// Bullet's contact-added hook is one global function pointer without a user argument, so what it
// sees has to go into globals. The test resets them before it steps.
int gContacts = 0;
const btCollisionObject* gContactObject = nullptr;
int gTicks = 0;

bool onContactAdded(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                    int, int) {
    ++gContacts;
    // Only an object with a user pointer is remembered; if both sides have one, the second wins.
    // The test gives its bodies such a pointer to be found by.
    if (a->getCollisionObject()->getUserPointer()) gContactObject = a->getCollisionObject();
    if (b->getCollisionObject()->getUserPointer()) gContactObject = b->getCollisionObject();
    return false;
}

// Counts a tick only when the world carries user info, so the total also proves that the pointer
// given along with the callback arrived.
void onTick(btDynamicsWorld* world, btScalar) { gTicks += world->getWorldUserInfo() ? 1 : 0; }
}  // namespace

// The game installs both callbacks itself; bodies of the layer ask for the
// contact-added one, and triggers still report contacts.
TEST(PhysicsWorld, ContactCallbacksReachTheGame) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->createPlane();
    int marker = 0;
    world->mDynamicsWorld->setInternalTickCallback(onTick, &marker);
    // The hook is shared by the whole process, so the old one is kept and put back before the
    // checks; otherwise later tests would run with this one.
    ContactAddedCallback previous = gContactAddedCallback;
    gContactAddedCallback = onContactAdded;
    gContacts = 0;
    gContactObject = nullptr;
    gTicks = 0;

    auto box = makeBox(1.0f, 1.0f);
    // The bottom of each box starts 0.1 m above the ground, so contacts begin early in the 120
    // steps. The boxes stand 5 m apart and do not touch each other.
    std::unique_ptr<BulletRigidBody> solid(world->createRigidBody(box.get(), at(0, 0.6f, 0)));
    std::unique_ptr<BulletRigidBody> trigger(world->createRigidBody(box.get(), at(5, 0.6f, 0)));
    solid->setUserData(&marker);
    trigger->setUserData(&marker);
    trigger->setTrigger();
    for (int i = 0; i < 120; ++i) world->step(1.0f / 60.0f, 1);

    gContactAddedCallback = previous;
    EXPECT_GT(gContacts, 0);
    EXPECT_NE(gContactObject, nullptr);
    // Each call steps 1/60 s and must give exactly one internal tick, so 120 calls give 120.
    EXPECT_EQ(gTicks, 120);
    EXPECT_NEAR(solid->getMatrix().getOrigin().y(), 0.5f, 0.02f);
    // It reported contacts but fell through the ground. Two seconds of free fall are roughly 19.6
    // m, so the bound of -1 is passed by a wide margin.
    EXPECT_LT(trigger->getMatrix().getOrigin().y(), -1.0f);  // the solver ignored the trigger's contacts

    trigger->clearTrigger();
    EXPECT_EQ(trigger->getBody()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE, 0);
}

namespace {
// The callback counts contacts of this body alone; each case points it at the sensor being
// watched, so the second sensor or the resting box on the ground cannot raise the count.
const btCollisionObject* gSensor = nullptr;
int gSensorContacts = 0;

bool onSensorContact(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                     int, int) {
    if (a->getCollisionObject() == gSensor || b->getCollisionObject() == gSensor) ++gSensorContacts;
    return false;
}
}  // namespace

// A static sensor left at rest is not refreshed by the step, and reports its
// contacts every step as a never-deactivated one: with a body at rest in it
// (both asleep), after it is moved onto one, and with a body moving through.
TEST(RigidBody, ARestingSensorReportsContactsAsOneNeverDeactivated) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->createPlane();
    ContactAddedCallback previous = gContactAddedCallback;
    gContactAddedCallback = onSensorContact;
    auto box = makeBox(1.0f, 1.0f);
    auto volume = makeBox(4.0f, 0.0f);
    auto solidVolume = makeBox(4.0f, 1.0f);
    // The resting box falls into the first sensor, which reaches from -1.5 to 2.5 in height. The
    // second sensor waits 40 m away on z, out of reach of everything until a case moves it.
    std::unique_ptr<BulletRigidBody> resting(world->createRigidBody(box.get(), at(0, 3, 0)));
    std::unique_ptr<BulletRigidBody> passing(world->createRigidBody(box.get(), at(30, 0.5f, 0)));
    passing->setKinematic();
    passing->disableDeactivation();
    std::unique_ptr<BulletRigidBody> sensor(world->createRigidBody(volume.get(), at(0, 0.5f, 0)));
    std::unique_ptr<BulletRigidBody> moved(world->createRigidBody(volume.get(), at(0, 0.5f, 40)));
    // The trigger flag is set before restSensor. A static one is asleep right away, without
    // waiting for the usual time at rest.
    for (BulletRigidBody* s : {sensor.get(), moved.get()}) {
        s->setTrigger();
        s->restSensor();
        EXPECT_TRUE(s->isSleeping());
    }
    for (int i = 0; i < 600 && !resting->isSleeping(); ++i) world->step(1.0f / 60.0f, 1);
    ASSERT_TRUE(resting->isSleeping());
    // Kept to be compared exactly at the end: any push from a sensor, however small, would change
    // it.
    const btVector3 restedAt = resting->getMatrix().getOrigin();

    struct Case {
        const char* what;
        BulletRigidBody* sensor;
        // A std::function, because the steps of the later cases capture the bodies by reference.
        std::function<void(int)> before;  // before each of 30 steps
    };
    // The rows run in order and share the second sensor, which moves from its parking place to the
    // resting box and then to x = 30.
    const Case cases[] = {
        {"a body at rest in it", sensor.get(), [](int) {}},
        {"moved onto a body at rest", moved.get(),
         [&](int i) {
             if (i == 0) moved->setMatrix(at(0.5f, 0.5f, 0));
         }},
        {"a kinematic body driving through", moved.get(),
         [&](int i) {
             if (i == 0) moved->setMatrix(at(30, 0.5f, 0));
             // The sensor covers x = 28 to 32. The body goes from 31.5 down to 28.6 in the 30
             // steps, so it is inside on each of them and no step may be without contacts.
             passing->moveKinematic(at(31.5f - 0.1f * static_cast<float>(i), 0.5f, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gSensor = c.sensor->getBody();
        for (int i = 0; i < 30; ++i) {
            c.before(i);
            // Cleared before each step, so contacts of an earlier one cannot hide a step that
            // reported none.
            gSensorContacts = 0;
            world->step(1.0f / 60.0f, 1);
            EXPECT_GT(gSensorContacts, 0) << "step " << i;
        }
        EXPECT_TRUE(c.sensor->isSleeping()) << "still left out of the step";
    }
    EXPECT_TRUE(resting->isSleeping());
    EXPECT_EQ(resting->getMatrix().getOrigin(), restedAt) << "the sensors never pushed";
    gContactAddedCallback = previous;

    // A volume with a mass is kinematic: it is never deactivated.
    std::unique_ptr<BulletRigidBody> heavy(world->createRigidBody(solidVolume.get(), at(0, 0.5f, 80)));
    // The shape has a mass of 1, so here restSensor ends in a different state from the static
    // sensors above, which were put to sleep.
    heavy->setKinematic();
    heavy->setTrigger();
    heavy->restSensor();
    EXPECT_EQ(heavy->getBody()->getActivationState(), DISABLE_DEACTIVATION);
}

// The world's dispatcher keeps Bullet's rule for which pairs go to the narrow
// phase (not both asleep; neither excluding the other), but for a resting sensor,
// which counts as awake.
TEST(RigidBody, TheDispatcherTestsPairsAsBulletDoesButForRestingSensors) {
    // needsCollision is asked directly and the world is not stepped, so distances and boxes play
    // no part; the bodies are set apart just to keep them separate.
    shared_ptr<PhysicsWorld> world = makeWorld();
    auto box = makeBox(1.0f, 1.0f);
    auto still = makeBox(1.0f, 0.0f);
    std::unique_ptr<BulletRigidBody> asleep(world->createRigidBody(box.get(), at(0, 0, 0)));
    std::unique_ptr<BulletRigidBody> awake(world->createRigidBody(box.get(), at(0, 0, 5)));
    std::unique_ptr<BulletRigidBody> ground(world->createRigidBody(still.get(), at(0, -1, 0)));
    std::unique_ptr<BulletRigidBody> sensor(world->createRigidBody(still.get(), at(0, 0, 10)));
    std::unique_ptr<BulletRigidBody> excluded(world->createRigidBody(box.get(), at(0, 0, 15)));
    asleep->sleep();
    ground->sleep();
    awake->disableDeactivation();
    excluded->disableDeactivation();
    sensor->setTrigger();
    sensor->restSensor();
    // Set on one of the two bodies. The last two rows ask in both orders, and both must be
    // refused, so a check of one side would not do.
    excluded->getBody()->setIgnoreCollisionCheck(awake->getBody(), true);
    btDispatcher* dispatcher = world->getDynamicsWorld()->getDispatcher();
    struct Case {
        const char* what;
        BulletRigidBody *a, *b;
        bool tested;
    };
    const Case cases[] = {
        {"both asleep", asleep.get(), ground.get(), false},
        {"one awake", awake.get(), asleep.get(), true},
        {"one awake, the other static and asleep", awake.get(), ground.get(), true},
        {"asleep, with a resting sensor", asleep.get(), sensor.get(), true},
        {"a resting sensor, with one asleep", sensor.get(), asleep.get(), true},
        {"awake, excluding each other", awake.get(), excluded.get(), false},
        {"excluding each other, the other way", excluded.get(), awake.get(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dispatcher->needsCollision(c.a->getBody(), c.b->getBody()), c.tested) << c.what;
    }
}

TEST(PhysicsWorld, RaysHitAndMiss) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    btRigidBody* plane = world->createPlane();
    auto box = makeBox(2.0f, 0.0f);
    std::unique_ptr<BulletRigidBody> block(world->createRigidBody(box.get(), at(10, 1, 0)));

    // The ray runs 20 m down and meets the ground after 10, hence the fraction 10 / 20 = 0.5. The
    // last argument is the mask of groups the ray may hit, and -1 takes them all.
    sPhysicsRayHit ground = world->castRay(btVector3(0, 10, 0), btVector3(0, -10, 0), -1);
    EXPECT_TRUE(ground.hit);
    EXPECT_EQ(ground.object, plane);
    EXPECT_NEAR(ground.fraction, 0.5f, 1e-4f);
    EXPECT_NEAR(ground.point.y(), 0.0f, 1e-4f);
    EXPECT_NEAR(ground.normal.y(), 1.0f, 1e-4f);

    sPhysicsRayHit top = world->castRay(btVector3(10, 10, 0), btVector3(10, -10, 0), -1);
    EXPECT_TRUE(top.hit);
    EXPECT_EQ(top.object, block->getBody());
    // A block of size 2 centred at height 1 has its top at 2, and the ray reports it because it is
    // nearer than the plane below.
    EXPECT_NEAR(top.point.y(), 2.0f, 1e-3f);

    // Only walkable ground: the block is not seen, the plane is.
    sPhysicsRayHit walkable = world->castRay(btVector3(10, 10, 0), btVector3(10, -10, 0), 16);
    // The block still has the starting group 1, and 1 & 16 = 0, so the ray goes on through it to
    // the plane.
    EXPECT_EQ(walkable.object, plane);

    // A body whose mask leaves out the ray group is not seen either.
    block->setCollisionFiltering(1, 1);
    // The ray ends at 1.5, inside the block but above the ground. It cannot reach the plane, so a
    // hit could only be the block.
    sPhysicsRayHit masked = world->castRay(btVector3(10, 10, 0), btVector3(10, 1.5f, 0), -1);
    EXPECT_FALSE(masked.hit);

    sPhysicsRayHit miss = world->castRay(btVector3(0, 10, 0), btVector3(0, 5, 0), -1);
    EXPECT_FALSE(miss.hit);
    // A miss has fixed values, among them a fraction of 0 and not 1, which looks like a hit at the
    // very start. Callers must read the hit flag first.
    EXPECT_EQ(miss.fraction, 0.0f);
    EXPECT_EQ(miss.point, btVector3(0, 0, 0));
    EXPECT_EQ(miss.normal, btVector3(0, 1, 0));
    EXPECT_EQ(miss.object, nullptr);
}

TEST(RigidBody, OperationsOnStaticAndMissingBodies) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    auto ground = makeBox(1.0f, 0.0f);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(ground.get(), at(0, 0, 0)));
    EXPECT_EQ(body->getMass(), 0.0f);
    // A static body has no inverse mass, so the impulse must leave its velocity at zero however
    // large it is.
    body->applyImpulseAtPos(btVector3(0, 100, 0), btVector3(0, 0, 0));
    EXPECT_EQ(body->getLinearVelocity(), btVector3(0, 0, 0));

    // setStaticObject replaces every flag, the trigger and material ones too.
    body->setTrigger();
    body->setStaticObject();
    // Just the kinematic flag is left. A trigger set before this call is lost, so a body that
    // needs both has to be made a trigger afterwards.
    EXPECT_EQ(body->getBody()->getCollisionFlags(), btCollisionObject::CF_KINEMATIC_OBJECT);

    // A wrapper without a body stays usable: it counts as asleep, its numbers read as zero, and
    // the setters return without touching Bullet.
    BulletRigidBody empty(world.get());
    EXPECT_TRUE(empty.isSleeping());
    EXPECT_EQ(empty.getMass(), 0.0f);
    EXPECT_EQ(empty.getFriction(), 0.0f);
    EXPECT_EQ(empty.getRestitution(), 0.0f);
    EXPECT_EQ(empty.getLinearVelocity(), btVector3(0, 0, 0));
    empty.setMatrix(at(1, 1, 1));
    empty.setCollisionFiltering(1, 1);
    empty.clearKinematic(1.0f);
    empty.wake();

    // No shape, no body.
    testsupport::LogCapture log;
    // This shape was never given any data, so it has nothing to build a body from and must be
    // refused just like a null pointer.
    BulletShapeConvex noData;
    EXPECT_EQ(world->createRigidBody(&noData, at(0, 0, 0)), nullptr);
    EXPECT_EQ(world->createRigidBody(nullptr, at(0, 0, 0)), nullptr);
}

TEST(RigidBody, MotionAndProperties) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->setGravity(btVector3(0, 0, 0));
    auto box = makeBox(1.0f, 2.0f);
    box->setMaterial(ePhysicsMaterial::Metal);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 0, 0)));
    EXPECT_EQ(body->getMaterial(), ePhysicsMaterial::Metal);
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
    EXPECT_FLOAT_EQ(body->getFriction(), 0.5f);
    EXPECT_FLOAT_EQ(body->getRestitution(), 0.0f);

    body->setLinearVelocity(btVector3(1, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 2));
    btVector3 v = body->getPointVel(btVector3(0, 1, 0));  // (1,0,0) + (0,0,2) x (0,1,0)
    EXPECT_FLOAT_EQ(v.x(), -1.0f);
    EXPECT_FLOAT_EQ(v.y(), 0.0f);

    body->reset();
    // An impulse of 4 on a mass of 2 gives 4 / 2 = 2 m/s. The reset before it clears the
    // velocities set above, which would otherwise be added in.
    body->applyImpulseAtPos(btVector3(4, 0, 0), btVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(body->getLinearVelocity().x(), 2.0f);
    body->reset();
    EXPECT_EQ(body->getLinearVelocity(), btVector3(0, 0, 0));

    body->setMatrix(at(3, 4, 5));
    EXPECT_EQ(body->getMatrix().getOrigin(), btVector3(3, 4, 5));
    EXPECT_EQ(body->getMatrixNow().getOrigin(), btVector3(3, 4, 5));
    btVector3 aabbMin, aabbMax;
    body->getBody()->getBroadphaseHandle();
    world->getDynamicsWorld()->getBroadphase()->getAabb(body->getBody()->getBroadphaseHandle(), aabbMin, aabbMax);
    // The unit box now begins at about 2.5. No step was run since the move, so setMatrix itself
    // must have refreshed the box.
    EXPECT_GT(aabbMin.x(), 2.0f);  // the box of a moved body follows it at once

    body->setFriction(0.3f);
    body->setRestitution(0.7f);
    body->setSleepTresholds(0.1f, 0.2f);
    body->setCCDParams(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(body->getFriction(), 0.3f);
    EXPECT_FLOAT_EQ(body->getRestitution(), 0.7f);
    EXPECT_FLOAT_EQ(body->getBody()->getLinearSleepingThreshold(), 0.1f);
    EXPECT_FLOAT_EQ(body->getBody()->getCcdSweptSphereRadius(), 0.25f);

    body->sleep();
    EXPECT_TRUE(body->isSleeping());
    body->wake();
    EXPECT_FALSE(body->isSleeping());
    body->disableDeactivation();
    EXPECT_EQ(body->getBody()->getActivationState(), DISABLE_DEACTIVATION);

    // The position is an offset from the body's centre, not a point in the world: (1,0,0) x
    // (0,10,0) gives a torque of 10 about z. The body stands at (3,4,5), and a world point would
    // have given (1 - 3) * 10 = -20.
    body->addForceAtPos(btVector3(0, 10, 0), btVector3(1, 0, 0));
    EXPECT_FLOAT_EQ(body->getBody()->getTotalForce().y(), 10.0f);
    EXPECT_FLOAT_EQ(body->getBody()->getTotalTorque().z(), 10.0f);
    body->addTorque(btVector3(1, 0, 0));
    EXPECT_FLOAT_EQ(body->getBody()->getTotalTorque().x(), 1.0f);

    body->setLinearVelocity(btVector3(1, 2, 3));
    body->setAngularVelocity(btVector3(4, 5, 6));
    world->limitBodiesX();
    // The call removes the linear part along z and the angular parts about x and z, so bodies keep
    // moving in the xy plane and may turn about y.
    EXPECT_EQ(body->getLinearVelocity(), btVector3(1, 2, 0));
    EXPECT_EQ(body->getAngularVelocity(), btVector3(0, 5, 0));
}

// A position, velocity, force or mass that is not a finite number is refused
// with a log line: the body keeps its state, and the bodies it touches stay finite.
TEST(RigidBody, NonFiniteValuesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const btVector3 bad(0, nan, 0), worse(inf, 0, 0), fine(0, 0, 0);
    btTransform badBasis = btTransform::getIdentity();
    // Spoils one element of the rotation and leaves the origin finite, so a check of the position
    // alone would let this one through.
    badBasis.getBasis()[1].setY(nan);
    // The name is also used to build the expected log line, so it must match the method's name
    // exactly. The last row is a finite but negative mass, which is refused with the same message.
    const struct {
        const char* call;
        std::function<void(BulletRigidBody&)> apply;
    } cases[] = {
        {"setMatrix", [&](BulletRigidBody& b) { b.setMatrix(at(nan, 0, 0)); }},
        {"setMatrix", [&](BulletRigidBody& b) { b.setMatrix(badBasis); }},
        {"setMatrixNow", [&](BulletRigidBody& b) { b.setMatrixNow(at(0, inf, 0)); }},
        {"setLinearVelocity", [&](BulletRigidBody& b) { b.setLinearVelocity(bad); }},
        {"setAngularVelocity", [&](BulletRigidBody& b) { b.setAngularVelocity(worse); }},
        {"addForceAtPos", [&](BulletRigidBody& b) { b.addForceAtPos(bad, fine); }},
        {"addForceAtPos", [&](BulletRigidBody& b) { b.addForceAtPos(btVector3(0, 1, 0), worse); }},
        {"applyImpulseAtPos", [&](BulletRigidBody& b) { b.applyImpulseAtPos(worse, fine); }},
        {"applyImpulseAtPos", [&](BulletRigidBody& b) { b.applyImpulseAtPos(btVector3(1, 0, 0), bad); }},
        {"addTorque", [&](BulletRigidBody& b) { b.addTorque(bad); }},
        {"clearKinematic", [&](BulletRigidBody& b) { b.clearKinematic(nan); }},
        {"clearKinematic", [&](BulletRigidBody& b) { b.clearKinematic(-2.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        shared_ptr<PhysicsWorld> world = makeWorld();
        auto box = makeBox(1.0f, 2.0f);
        auto ground = makeBox(10.0f, 0.0f);
        std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 1.5f, 0)));
        std::unique_ptr<BulletRigidBody> floor(world->createRigidBody(ground.get(), at(0, -9.5f, 0)));
        // Gives the body a state other than zero, so that a call which cleared it before refusing
        // would show as well as one that changed it.
        body->setLinearVelocity(btVector3(0, -1, 0));
        testsupport::LogCapture log;
        c.apply(*body);
        EXPECT_TRUE(log.contains(std::string("BulletRigidBody::") + c.call + ": not a finite value, ignored"))
            << log.dump();
        // Compared before any step is run, because gravity alone would change the place and the
        // velocity.
        EXPECT_EQ(body->getMatrixNow().getOrigin(), btVector3(0, 1.5f, 0));
        EXPECT_EQ(body->getLinearVelocity(), btVector3(0, -1, 0));
        EXPECT_EQ(body->getAngularVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(body->getBody()->getTotalForce(), btVector3(0, 0, 0));
        EXPECT_EQ(body->getBody()->getTotalTorque(), btVector3(0, 0, 0));
        EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
        for (int i = 0; i < 30; ++i) world->step(1.0f / 60.0f, 1);
        for (BulletRigidBody* b : {body.get(), floor.get()}) {
            const btVector3 o = b->getMatrixNow().getOrigin();
            EXPECT_TRUE(std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()));
            EXPECT_TRUE(std::isfinite(b->getLinearVelocity().length()));
        }
    }
    // A body is not built from a shape with a mass that is not finite, or at such a place.
    shared_ptr<PhysicsWorld> world = makeWorld();
    testsupport::LogCapture log;
    auto nanBox = makeBox(1.0f, nan);
    // Uses init directly instead of createRigidBody so that the wrapper can be inspected after the
    // refusal: it must hold no body, not a half-built one.
    BulletRigidBody fromNanMass(world.get());
    EXPECT_FALSE(fromNanMass.init(nanBox.get(), at(0, 0, 0)));
    EXPECT_EQ(fromNanMass.getBody(), nullptr);
    auto box = makeBox(1.0f, 1.0f);
    BulletRigidBody atNan(world.get());
    EXPECT_FALSE(atNan.init(box.get(), at(0, nan, 0)));
    EXPECT_EQ(atNan.getBody(), nullptr);
    // Exactly one line for each of the two refusals, counted from the start of this capture.
    EXPECT_EQ(log.count("BulletRigidBody::init: not a finite value, ignored"), 2u) << log.dump();
    // Gravity is a force on every body.
    world->setGravity(btVector3(0, inf, 0));
    // The refused value must not reach Bullet's world, and the gravity from init stays in force.
    EXPECT_EQ(world->getDynamicsWorld()->getGravity(), btVector3(0, -9.81f, 0));
    EXPECT_TRUE(log.contains("PhysicsWorld::setGravity: not a finite value, ignored")) << log.dump();
}

TEST(RigidBody, ClearKinematicMakesAStaticBodyDynamic) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    auto box = makeBox(1.0f, 0.0f);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 10, 0)));
    // Set before the change to dynamic so that the test can see it survive: the body must end with
    // the group and mask its owner chose, not with the starting ones.
    body->setCollisionFiltering(8, 9);
    body->setKinematic();
    body->clearKinematic(2.0f);
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
    EXPECT_EQ(body->getBody()->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT, 0);
    EXPECT_EQ(body->getBody()->getBroadphaseHandle()->m_collisionFilterGroup, 8);
    EXPECT_EQ(body->getBody()->getBroadphaseHandle()->m_collisionFilterMask, 9);
    // Half a second of free fall is about 1.2 m, well past the bound. A body whose mass was set
    // but which the world still treats as static would stay at 10.
    for (int i = 0; i < 30; ++i) world->step(1.0f / 60.0f, 1);
    EXPECT_LT(body->getMatrix().getOrigin().y(), 9.5f);
}

// Wrappers that outlive their world go inert; the world deletes the plane.
TEST(PhysicsWorld, TeardownWithWrappersLeftOver) {
    // Shape and wrappers are declared outside the inner block, so they are still there after the
    // world ends with it.
    auto box = makeBox(1.0f, 1.0f);
    std::unique_ptr<BulletRigidBody> body;
    std::unique_ptr<BulletSoftBody> rope;
    {
        shared_ptr<PhysicsWorld> world = makeWorld(true);
        world->createPlane();
        body.reset(world->createRigidBody(box.get(), at(0, 2, 0)));
        rope.reset(world->createSoftBodyRope(btVector3(0, 5, 0), btVector3(3, 5, 0), 4, 1, 1.0f));
        ASSERT_NE(rope, nullptr);
        world->step(1.0f / 60.0f, 1);
        EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), 3);  // plane, box, rope
    }
    // The wrappers did not keep the world alive. It cut their links as it went, which is what lets
    // the calls below find no body instead of a deleted one.
    EXPECT_EQ(body->getWorld(), nullptr);
    EXPECT_EQ(body->getBody(), nullptr);
    EXPECT_TRUE(body->isSleeping());
    body->setMatrix(at(1, 1, 1));
    body->wake();
    EXPECT_EQ(rope->getNodes(), nullptr);
    // Destroying an inert wrapper must neither reach for the world that is gone nor free a body a
    // second time.
    body.reset();
    rope.reset();
}

TEST(PhysicsWorld, DestroyIsIdempotentAndTheWorldCanBeBuiltAgain) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    world->createPlane();
    world->destroy();
    EXPECT_EQ(world->getDynamicsWorld(), nullptr);
    world->destroy();
    // After destroy the world takes a new init, whereas a live one refuses it. createPlane then
    // shows that the new world works, since it gives null without one.
    world->init(vec3(0, -9.81f, 0), 10, false, false);
    EXPECT_NE(world->createPlane(), nullptr);
}

TEST(Constraint, AddedStepsAndRemovedByItsOwner) {
    shared_ptr<PhysicsWorld> world = makeWorld();
    auto box = makeBox(1.0f, 1.0f);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(box.get(), at(0, 10, 0)));
    // Hangs from a fixed point 1 m above its centre.
    BulletConstraint joint(new btPoint2PointConstraint(*body->getBody(), btVector3(0, 1, 0)));
    world->addConstraint(joint.getConstraint());
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
    for (int i = 0; i < 60; ++i) world->step(1.0f / 60.0f, 1);
    // Without the joint the body would have fallen about 4.9 m in this second.
    EXPECT_NEAR(body->getMatrix().getOrigin().y(), 10.0f, 0.05f);
    // The joint wrapper owns the constraint and the world has a plain pointer to it, so it must be
    // taken out before the wrapper is destroyed.
    world->removeConstraint(joint.getConstraint());
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 0);
}

TEST(Rope, InAWorldWithoutSoftBodiesItIsMadeButNotStepped) {
    shared_ptr<PhysicsWorld> world = makeWorld(false);
    std::unique_ptr<BulletSoftBody> rope(world->createSoftBodyRope(btVector3(0, 5, 0), btVector3(5, 5, 0), 4, 1, 3.0f));
    ASSERT_NE(rope, nullptr);
    btSoftBody::tNodeArray* nodes = rope->getNodes();
    ASSERT_NE(nodes, nullptr);
    // The 4 counts the nodes between the ends, and the two ends are added: 4 + 2 = 6, with the
    // first at the start point and the last at the end point.
    ASSERT_EQ(nodes->size(), 6);
    EXPECT_EQ((*nodes)[0].m_x, btVector3(0, 5, 0));
    EXPECT_EQ((*nodes)[5].m_x, btVector3(5, 5, 0));
    EXPECT_NEAR(rope->getSoftBody()->getTotalMass(), 3.0f, 1e-4f);
    // The rope is in no world, so stepping leaves its last node exactly where it was made,
    // although nothing holds that end.
    EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), 0);
    world->step(0.1f, 1);
    EXPECT_EQ((*nodes)[5].m_x, btVector3(5, 5, 0));
}

TEST(Rope, InASoftBodyWorldItHangsFromItsFixedStart) {
    shared_ptr<PhysicsWorld> world = makeWorld(true);
    ASSERT_NE(world->getBulletSoftBodyWorld(), nullptr);
    std::unique_ptr<BulletSoftBody> rope(world->createSoftBodyRope(btVector3(0, 5, 0), btVector3(4, 5, 0), 6, 1, 1.0f));
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(world->getBulletSoftBodyWorld()->getSoftBodyArray().size(), 1);
    for (int i = 0; i < 60; ++i) world->step(1.0f / 60.0f, 1);
    btSoftBody::tNodeArray& nodes = *rope->getNodes();
    // The 1 passed on creation fixes the first node, which must not move at all, while the free
    // end drops from 5 to below 4 within the second.
    EXPECT_EQ(nodes[0].m_x, btVector3(0, 5, 0));
    EXPECT_LT(nodes[nodes.size() - 1].m_x.y(), 4.0f);
    rope.reset();
    // Deleting the wrapper while the world lives must also take the rope out of it, or the next
    // step would use a deleted body.
    EXPECT_EQ(world->getBulletSoftBodyWorld()->getSoftBodyArray().size(), 0);
}

TEST(PhysicsMath, TransmulAndSetCol) {
    btTransform t = btTransform::getIdentity();
    t.getBasis().setEulerZYX(0, 0, SIMD_HALF_PI);  // 90 degrees about Z
    t.setOrigin(btVector3(100, 100, 100));
    // Applies the inverse rotation, taking a world direction into the local frame: the quarter
    // turn carries x to y, so world y comes back as local x. The origin of 100 on each axis must
    // not show in the result.
    btVector3 local = btTransmul(t, btVector3(0, 1, 0));
    EXPECT_NEAR(local.x(), 1.0f, 1e-6f);
    EXPECT_NEAR(local.y(), 0.0f, 1e-6f);

    btMatrix3x3 m = btMatrix3x3::getIdentity();
    // Replaces one column, counted from 0, and leaves the others alone, which the check of column
    // 0 confirms.
    btSetCol(m, 2, btVector3(7, 8, 9));
    EXPECT_EQ(m.getColumn(2), btVector3(7, 8, 9));
    EXPECT_EQ(m.getColumn(0), btVector3(1, 0, 0));
}
