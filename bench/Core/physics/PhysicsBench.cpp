// 200 boxes dropped in a grid onto the ground plane, stepped 1,000 times at
// 1/60 s through PhysicsWorld, beside the same scene built directly on Bullet
// with the same solver settings. Only the steps are timed.
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Both benchmarks read these two counts, so a change alters the engine scene and the Bullet scene
// together and they stay comparable.
const int kBoxes = 200;
const int kSteps = 1000;

// The index is split into column, layer and row. For i = 137, x is 7 * 1.5 = 10.5, y is 2 + 1 *
// 1.5 = 3.5 and z is 3 * 1.5 = 4.5. Unit boxes at this spacing start 0.5 apart.
btTransform boxPlace(int i) {
    btTransform t = btTransform::getIdentity();
    // 10 x 10 columns, two layers, a little apart so that they fall, hit and settle.
    t.setOrigin(btVector3(static_cast<float>(i % 10) * 1.5f, 2.0f + static_cast<float>(i / 100) * 1.5f,
                          static_cast<float>((i / 10) % 10) * 1.5f));
    return t;
}

void BM_PhysicsWorld_200Boxes(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration builds a new scene off the clock, because a pile that has already settled
        // would be different work from one that falls.
        state.PauseTiming();
        Orvo::shared_ptr<Orvo::PhysicsWorld> world(new Orvo::PhysicsWorld());
        world->init(Orvo::vec3(0, -9.81f, 0), 10, false, false);
        world->createPlane();
        // One shape serves all the bodies, so it has to outlive them.
        std::unique_ptr<Orvo::BulletShapeBox> box(new Orvo::BulletShapeBox());
        float size[3] = {1, 1, 1};
        btTransform identity = btTransform::getIdentity();
        box->init(identity, size, 1.0f);
        std::vector<std::unique_ptr<Orvo::BulletRigidBody>> bodies;
        for (int i = 0; i < kBoxes; ++i) bodies.emplace_back(world->createRigidBody(box.get(), boxPlace(i)));
        state.ResumeTiming();

        // 1,000 steps cover about 16.7 s of simulated time.
        for (int s = 0; s < kSteps; ++s) world->step(1.0f / 60.0f, 1);

        state.PauseTiming();
        benchmark::DoNotOptimize(bodies[0]->getMatrix());
        // The bodies were created by the world, so they go before it does.
        bodies.clear();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhysicsWorld_200Boxes)->Unit(benchmark::kMillisecond);

// The baseline: plain Bullet objects with the engine's settings.
void BM_Bullet_200Boxes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConstructionInfo info;
        btDefaultCollisionConfiguration configuration(info);
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        // The mode is assigned, not or-ed in, so these two flags are the whole of it.
        world.getSolverInfo().m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
        world.getSolverInfo().m_numIterations = 10;
        world.getSolverInfo().m_erp = 0.2f;
        world.getSolverInfo().m_warmstartingFactor = 0.05f;
        world.getDispatchInfo().m_useContinuous = false;
        world.setGravity(btVector3(0, -9.81f, 0));
        // With this off, Bullet refreshes the bounding boxes of active bodies only, which makes
        // resting boxes cheaper.
        world.setForceUpdateAllAabbs(false);

        btStaticPlaneShape planeShape(btVector3(0, 1, 0), 0);
        btDefaultMotionState planeMotion;
        // Mass 0 makes the plane a static body.
        btRigidBody::btRigidBodyConstructionInfo planeInfo(0, &planeMotion, &planeShape);
        planeInfo.m_friction = 0.85f;
        btRigidBody plane(planeInfo);
        // Bullet pairs two bodies only if each one's group is in the other's mask. Here plane
        // group 16 passes the boxes' mask -1, and box group 1 passes 0xFFFF.
        world.addRigidBody(&plane, 16, 0xFFFF);

        // Bullet takes half extents, so this is a cube of side 1.
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        // For this cube of mass 1 the result is 1/6 about each axis. Zero inertia would keep the
        // boxes from turning.
        boxShape.calculateLocalInertia(1.0f, inertia);
        // The bodies keep raw pointers to their motion states, so this vector is declared first
        // and destroyed after them.
        std::vector<std::unique_ptr<btDefaultMotionState>> motions;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < kBoxes; ++i) {
            motions.emplace_back(new btDefaultMotionState(boxPlace(i)));
            btRigidBody::btRigidBodyConstructionInfo bodyInfo(1.0f, motions.back().get(), &boxShape, inertia);
            bodies.emplace_back(new btRigidBody(bodyInfo));
            world.addRigidBody(bodies.back().get(), 1, -1);
        }
        state.ResumeTiming();

        // The fixed step equals the time passed in, so each call makes exactly one substep with no
        // remainder.
        for (int s = 0; s < kSteps; ++s) world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);

        state.PauseTiming();
        benchmark::DoNotOptimize(bodies[0]->getWorldTransform());
        // The world holds raw pointers to the bodies, so each is taken out before it is destroyed.
        // The plane is a local declared after the world and would otherwise die first.
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(&plane);
        bodies.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Bullet_200Boxes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
