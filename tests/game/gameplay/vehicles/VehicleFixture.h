// A small stage for the cars: box car models from the content generators in a
// package, a file manager and a render root on a tiny GLES2 context, the
// physics-mesh cache, user data, game data with one traffic car, and a run
// world that is only constructed (no setup, no GUI): its base update moves the
// actors and steps real Bullet, and its traffic list answers the cars'
// neighbour questions.
#pragma once

#include "Core/ClassManager.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/UserData.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/ContentSet.h"
#include "tools/content/ModelsContent.h"
#include "tools/content/PreloadContent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The run world with its protected run values reachable, stepped without its
// run logic (the base world's update: actors and physics).
class cTestRunWorld : public cGameWorldVrenn {
public:
    void setLevel(int level) { mDifficultyLevel = level; }
    void setTwoWay(bool on) { mTwoWay = on ? 1 : 0; }
    void setPlayerDistance(float d) { mPlayerDistance = d; }
    void setPlayerCar(cActorPlayerCar* car) { mPlayerCar = car; }
    void step(float dt) { Orvo::cGameWorld::update(dt); }
};

class VehicleFixture : public ::testing::Test {
protected:
    static constexpr const char* kCar = "models/test/car.h3d";        // carModel, length 4
    static constexpr const char* kCarPhysics = "models/test/car.xml";
    static constexpr const char* kPlain = "models/test/plain.h3d";    // one part, "body"
    static constexpr const char* kPlainPhysics = "models/test/plain.xml";
    static constexpr float kCarLength = 4.0f;
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        using namespace Orvo;
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        char dir[] = "/tmp/orvo_vehicles_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;

        orvocontent::FileMap files;
        orvocontent::addBoxModel(files, orvocontent::carModel(kCar, {0.8f, 0.1f, 0.1f}, kCarLength));
        orvocontent::sBoxModel plain;
        plain.path = kPlain;
        plain.parts.push_back({"body", {0, 0.6f, 0}, {0.8f, 0.5f, 1.5f}, {0.2f, 0.7f, 0.2f}});
        plain.physics = true;
        plain.mass = 1000.0f;
        orvocontent::addBoxModel(files, plain);
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/data.opk", std::string(package.begin(), package.end())));

        cGameWorld::registerClasses();
        cActorVehicle::registerClass();
        cActorPlayerCar::registerClass();
        cActorVehicleAI::registerClass();
        fileManager.reset(new cFileManager());
        fileManager->loadPackage((scratch + "/data.opk").c_str(), ePackageMode::Memory);
        root = new cRenderRoot(nullptr);
        meshes.reset(new cPhysicsMeshManager());
        user.reset(new cUserData());
        RunRandom::resetRunStatics();
        srand48(1);
        world.reset(new cTestRunWorld());
        world->setRunState(eRunState::Running);
    }

    void TearDown() override {
        world.reset();
        effects.clear();
        meshes.reset();
        user.reset();
        delete root;
        h3dRelease();
        fileManager.reset();
        context.destroy();
        EXPECT_EQ(std::system(("rm -rf '" + scratch + "'").c_str()), 0);
    }

    // A traffic car of the car model in a lane at a road distance, added to the
    // world and its traffic list.
    cActorVehicleAI* addTraffic(int lane, float distance, float topSpeed, const char* model = kCar,
                                const char* physics = kCarPhysics) {
        cActorVehicleAI* car = new cActorVehicleAI();
        car->setRenderModelFilename(model);
        car->setPhysicsFilename(physics);
        car->setLane(lane);
        car->setSplinePos(distance);
        car->setPosition(Orvo::vec3(cActorVehicleAI::laneX(lane), 0, -distance));
        car->setTopSpeed(topSpeed);
        EXPECT_TRUE(world->addActor(car));
        world->mTrafficCars.push_back(car);
        return car;
    }

    cActorPlayerCar* addPlayer(const char* model = kCar, const char* physics = kCarPhysics) {
        cActorPlayerCar* car = new cActorPlayerCar();
        car->setVehicleID(1);
        car->setRenderModelFilename(model);
        car->setPhysicsFilename(physics);
        car->setPosition(Orvo::vec3(1, 0, -5));
        EXPECT_TRUE(world->addActor(car));
        return car;
    }

    // The particle shader and material, the engine smoke and the same effect as
    // "particles/zone_a.pyro", loaded now (the effects held until the tear-down),
    // as a run's pre-caching loads them.
    void loadParticleEffects() {
        orvocontent::FileMap files;
        orvocontent::addPreloadContent(files);
        files["particles/zone_a.pyro"] = files["particles/enginesmoke.pyro"];
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/fx_particles.opk", std::string(package.begin(), package.end())));
        fileManager->loadPackage((scratch + "/fx_particles.opk").c_str(), Orvo::ePackageMode::Memory);
        for (const char* name : {"particles/enginesmoke.pyro", "particles/zone_a.pyro"}) {
            effects.emplace_back(name, 0);
            effects.back().loadFromFile();
            ASSERT_TRUE(effects.back().isLoaded()) << name;
        }
    }

    void steps(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }

    // The sub-mesh of a model node with that name (0 when none).
    static int meshNamed(cActorVehicle* car, const char* name) {
        Orvo::cRenderNodeModel* node = car->getRenderNode();
        for (int mesh : node->getSubMeshIDs(node->getHandle(), false)) {
            if (std::strcmp(node->getMeshName(mesh), name) == 0) return mesh;
        }
        return 0;
    }
    static bool meshShown(cActorVehicle* car, const char* name) {
        return h3dGetNodeFlags(meshNamed(car, name)) == 0;
    }
    static int meshMaterial(cActorVehicle* car, const char* name) {
        return car->getRenderNode()->getMeshMaterialID(meshNamed(car, name));
    }

    hostegl::EglContext context;
    std::string scratch;
    std::unique_ptr<Orvo::cFileManager> fileManager;
    Orvo::cRenderRoot* root = nullptr;
    std::unique_ptr<Orvo::cPhysicsMeshManager> meshes;
    std::unique_ptr<cUserData> user;
    std::unique_ptr<cTestRunWorld> world;
    std::vector<Orvo::cRenderResPyro> effects;
};
