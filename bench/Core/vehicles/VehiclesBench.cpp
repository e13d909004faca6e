// 50 cars on a ground plane, each step of 1/60 s timed as one world step plus
// the vehicles' updates: the engine's raycast vehicle beside Bullet's own
// btRaycastVehicle with the same chassis, wheels, suspension and ray filter
// (in the same kind of world), and the detailed vehicle simulation. The
// "vehicle_step" counter is the time per vehicle per step.
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/vehicles/BulletVehicle.h"
#include "Core/vehicles/VehicleSim.h"
#include "tests/Core/vehicles/VehicleFixtures.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kVehicles = 50;
const float kStep = 1.0f / 60.0f;

// Rows of ten cars, 6 apart in x and 12 in z. Car 37 stands at x = 7 * 6 = 42 and z = 3 * 12 = 36,
// and 50 cars fill five rows.
btTransform place(int i) {
    btTransform t = btTransform::getIdentity();
    t.setOrigin(btVector3(static_cast<float>(i % 10) * 6.0f, 0.8f, static_cast<float>(i / 10) * 12.0f));
    return t;
}

// A world like a game world's, its ground plane, and a scratch file.
struct Scene {
    Scene() {
        files.reset(new Orvo::cFileManager());
        world = new Orvo::PhysicsWorld();
        world->init(Orvo::vec3(0, -9.81f, 0), 10, false, false);
        world->createPlane();
    }
    // The path stays empty in a benchmark that writes no description, and then there is nothing to
    // remove.
    ~Scene() {
        if (!path.empty()) std::remove(path.c_str());
    }
    // Puts the text in a new temporary file and returns its name. The pointer belongs to the path
    // member, so it is valid only while the scene lives and the path is unchanged. Call it once
    // per scene, since the destructor removes just the one remembered file.
    const char* write(const std::string& xml) {
        // mkstemp replaces the X characters in place, so the name must be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/orvo-vehicle-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            // The leading :: picks the system call; without it the name would resolve to this
            // member function.
            ssize_t written = ::write(fd, xml.data(), xml.size());
            (void)written;
            close(fd);
        }
        path = name;
        return path.c_str();
    }
    // Members are destroyed in reverse order, so the world goes before the file manager.
    std::unique_ptr<Orvo::cFileManager> files;
    Orvo::shared_ptr<Orvo::PhysicsWorld> world;
    std::string path;
};

// The flags multiply the count by the iterations, divide by the time and invert the result, giving
// time / (50 * iterations). An iteration of 500 us therefore reports 10 us per vehicle, with its
// share of the world step included.
void countVehicleSteps(benchmark::State& state) {
    state.counters["vehicle_step"] =
        benchmark::Counter(kVehicles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RaycastVehicle(benchmark::State& state) {
    Scene scene;
    const char* path = scene.write(vehicletest::raycastCarXml());
    // Declared after the scene, so on an early return the cars are destroyed while their world
    // still exists.
    std::vector<std::unique_ptr<Orvo::BulletVehicle>> cars;
    for (int i = 0; i < kVehicles; ++i) {
        cars.emplace_back(new Orvo::BulletVehicle(scene.world.get()));
        btTransform start = place(i);
        if (!cars.back()->create(path, start)) {
            state.SkipWithError("no vehicle");
            return;
        }
        cars.back()->setThrottle(0.5f);
    }
    for (int s = 0; s < 60; ++s) {  // settled and rolling before the clock starts
        scene.world->step(kStep, 1);
        for (auto& car : cars) car->update(kStep);
    }
    // A car in the air or on its side would be doing different work, so the run is refused instead
    // of reporting a misleading time.
    for (auto& car : cars) {
        if (car->getWheelsOnGround() != 4) {
            state.SkipWithError("a car is not on its wheels");
            return;
        }
    }
    for (auto _ : state) {
        // The order is the same as in the warm-up: the world moves first, then each car updates
        // from the new state.
        scene.world->step(kStep, 1);
        for (auto& car : cars) car->update(kStep);
    }
    benchmark::DoNotOptimize(cars[0]->getMatrixNow());
    countVehicleSteps(state);
    cars.clear();
}
BENCHMARK(BM_RaycastVehicle)->Unit(benchmark::kMicrosecond);

// Bullet's vehicle sees the ground as ours does: the ray group and the
// walkable mask, solid rigid bodies only.
class WalkableRaycaster : public btVehicleRaycaster {
public:
    explicit WalkableRaycaster(btDynamicsWorld* world) : mWorld(world) {}
    // Returns the body under the wheel, or null, which btRaycastVehicle takes as a wheel in the
    // air. The result is filled in only on a hit.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        // The filter must be set before rayTest, which checks it against each candidate's own
        // group and mask.
        callback.m_collisionFilterGroup = Orvo::ePhysicsGroup::Ray;
        callback.m_collisionFilterMask = Orvo::ePhysicsGroup::Walkable;
        mWorld->rayTest(from, to, callback);
        if (!callback.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(callback.m_collisionObject);
        // upcast gives null for anything but a rigid body, and a body without contact response
        // cannot carry a wheel. Only the nearest hit is kept, so either case counts as a miss.
        if (!body || !body->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = callback.m_hitPointWorld;
        result.m_hitNormalInWorld = callback.m_hitNormalWorld.normalized();
        // The fraction runs from 0 to 1 along the ray, and the vehicle derives the suspension
        // length from it.
        result.m_distFraction = callback.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

private:
    btDynamicsWorld* mWorld;
};

void BM_BulletRaycastVehicle(benchmark::State& state) {
    Scene scene;
    btDynamicsWorld* dynamics = scene.world->getDynamicsWorld();
    std::unique_ptr<Orvo::BulletShapeBox> box(new Orvo::BulletShapeBox());
    float size[3] = {1.8f, 0.5f, 4.0f};
    btTransform identity = btTransform::getIdentity();
    box->init(identity, size, 1500.0f);
    // All the cars share this raycaster, which keeps no state but the world pointer. It is
    // declared before them because they refer to it.
    WalkableRaycaster raycaster(dynamics);
    btRaycastVehicle::btVehicleTuning tuning;
    // Bullet's critical damping is 2 * sqrt(stiffness), here 2 * 5 = 10, so 1.5 in compression is
    // 0.15 of critical and 3.0 in damping is 0.3.
    tuning.m_suspensionStiffness = 25.0f;
    tuning.m_suspensionCompression = 1.5f;
    tuning.m_suspensionDamping = 3.0f;
    // This one is in centimetres: 30 lets the suspension move 0.3 from its rest length of 0.4, so
    // it cannot get shorter than 0.1.
    tuning.m_maxSuspensionTravelCm = 30.0f;
    tuning.m_frictionSlip = 1.5f;
    tuning.m_maxSuspensionForce = 100000.0f;

    std::vector<std::unique_ptr<Orvo::BulletRigidBody>> chassis;
    std::vector<std::unique_ptr<btRaycastVehicle>> cars;
    for (int i = 0; i < kVehicles; ++i) {
        chassis.emplace_back(scene.world->createRigidBody(box.get(), place(i)));
        chassis.back()->setFriction(0.8f);
        // A sleeping chassis would drop out of the simulation and make the steps look cheaper.
        chassis.back()->disableDeactivation();
        // 27 is 16 + 8 + 2 + 1, so a chassis can meet groups 1, 2, 8 and 16, other chassis
        // included, but not 4.
        chassis.back()->setCollisionFiltering(2, 27);
        cars.emplace_back(new btRaycastVehicle(tuning, chassis.back()->getBody(), &raycaster));
        btRaycastVehicle* car = cars.back().get();
        // Right is axis 0 (x), up is 1 (y) and forward is 2 (z).
        car->setCoordinateSystem(0, 1, 2);
        const float xs[2] = {0.8f, -0.8f}, zs[2] = {1.3f, -1.3f};
        // The loop order fixes the wheel numbers: 0 and 1 are the front pair at z = 1.3, 2 and 3
        // the rear pair at z = -1.3.
        for (float z : zs) {
            for (float x : xs) {
                car->addWheel(btVector3(x, -0.1f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.4f, 0.35f, tuning,
                              z > 0);
            }
        }
        // Drives the rear pair. The force stays on a wheel until it is changed, so setting it once
        // is enough.
        car->applyEngineForce(1500.0f, 2);
        car->applyEngineForce(1500.0f, 3);
        // As an action the vehicle is updated by the world inside each step, which is why the
        // loops below call only step.
        dynamics->addAction(car);
    }
    for (int s = 0; s < 60; ++s) scene.world->step(kStep, 1);
    for (auto& car : cars) {
        for (int w = 0; w < car->getNumWheels(); ++w) {
            if (!car->getWheelInfo(w).m_raycastInfo.m_isInContact) {
                state.SkipWithError("a car is not on its wheels");
                // The world keeps raw pointers to its actions, so they are taken out before the
                // return destroys the cars.
                for (auto& c : cars) dynamics->removeAction(c.get());
                return;
            }
        }
    }
    for (auto _ : state) scene.world->step(kStep, 1);
    benchmark::DoNotOptimize(chassis[0]->getMatrixNow());
    countVehicleSteps(state);
    // Teardown runs from user to used: actions leave the world, then the vehicles go, then the
    // chassis they point to.
    for (auto& car : cars) dynamics->removeAction(car.get());
    cars.clear();
    chassis.clear();
}
BENCHMARK(BM_BulletRaycastVehicle)->Unit(benchmark::kMicrosecond);

void BM_VehicleSim(benchmark::State& state) {
    Scene scene;
    const char* path = scene.write(vehicletest::simCarXml());
    std::vector<std::unique_ptr<BulletVehicleSim>> cars;
    for (int i = 0; i < kVehicles; ++i) {
        cars.emplace_back(new BulletVehicleSim(scene.world.get()));
        // On failure the cars built so far are destroyed before the scene, as they are declared
        // after it.
        if (!cars.back()->create(path, scene.world.get(), place(i))) {
            state.SkipWithError("no vehicle");
            return;
        }
        cars.back()->mThrottle = 0.5f;
    }
    // One simulated second off the clock, so that the timed steps measure cars already on the
    // ground under throttle.
    for (int s = 0; s < 60; ++s) {
        scene.world->step(kStep, 1);
        for (auto& car : cars) car->update(kStep);
    }
    for (auto& car : cars) {
        if (car->getWheelsOnGround() != 4) {
            state.SkipWithError("a car is not on its wheels");
            return;
        }
    }
    for (auto _ : state) {
        scene.world->step(kStep, 1);
        for (auto& car : cars) car->update(kStep);
    }
    benchmark::DoNotOptimize(cars[0]->getMatrixNow());
    countVehicleSteps(state);
    cars.clear();
}
BENCHMARK(BM_VehicleSim)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
