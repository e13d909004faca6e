// A run world without its GUI, driven step by step by the road tests: the
// engine (unthreaded) over the generated content set, the game data with the
// run fixture's three short segments (100 m each), and a cGameWorldVrenn made
// without setup(), whose player and run distances the tests place directly.
#pragma once

#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunClasses.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "host/egl/EglContext.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/scriptedrun/ScriptedRun.h"
#include "tools/content/RunContent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

namespace roadtest {

// The run world with the values the road reads opened up for the tests.
class cRoadWorld : public cGameWorldVrenn {
public:
    using cGameWorldVrenn::mDifficultyLevel;
    using cGameWorldVrenn::mPlayerCar;
    using cGameWorldVrenn::mPlayerDistance;
    using cGameWorldVrenn::mRunDistance;
    using cGameWorldVrenn::mSpeedingTime;
    using cGameWorldVrenn::mTwoWay;
    using cGameWorldVrenn::mViewRatio;

    // The player at road distance d (the run distance moves with it); the car, when there is one, follows.
    void placePlayer(float d) {
        mRunDistance += d - mPlayerDistance;
        mPlayerDistance = d;
        if (mPlayerCar) {
            const Orvo::vec3 p = mPlayerCar->getPosition();
            mPlayerCar->setPosition(Orvo::vec3(p.x, p.y, -d));
        }
    }
    void placePlayerX(float x) {
        if (!mPlayerCar) return;
        const Orvo::vec3 p = mPlayerCar->getPosition();
        mPlayerCar->setPosition(Orvo::vec3(x, p.y, p.z));
    }
    // Destroys the released actors now (the base update would do it next frame).
    void purge() { purgeActors(); }
    int bodyCount() const {
        Orvo::PhysicsWorld* physics = getPhysicsWorld();
        return physics && physics->getDynamicsWorld() ? physics->getDynamicsWorld()->getNumCollisionObjects() : 0;
    }
};

class RoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Orvo;
        const std::string& root = scriptedrun::cScriptedRun::contentRoot();
        ASSERT_FALSE(root.empty()) << "the content set was not written";
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        engine = createGameEngine(0);
        ASSERT_TRUE(engine);
        cFileManager::getSingleton()->loadPackage((root + "/data.opk").c_str(), ePackageMode::Stream);
        if (cRenderRoot* renderRoot = cRenderRoot::getSingleton()) renderRoot->loadingBudget = -1.0f;
        registerRunActorClasses();
        project.reset(new cResourceProject("tracks/"));
        userData.reset(new cUserData());
        gameData.reset(new cGameData());
        ASSERT_TRUE(gameData->loadVehicles("vehicles/vehicles.xml"));
        ASSERT_TRUE(gameData->loadTraffic("models/traffic.xml"));
        loadRunLevels();
        RunRandom::resetRunStatics();
        srand48(7);
        world = new cRoadWorld();
    }
    void TearDown() override {
        delete world;
        world = nullptr;
        gameData.reset();
        userData.reset();
        project.reset();
        engine.reset();
        context.destroy();
    }

    void loadRunLevels() {
        ASSERT_TRUE(gameData->loadLevels(orvocontent::kRunLevels));
        ASSERT_EQ(gameData->getSegments().size(), 3u);
        for (cLevelSegmentTemplate* s : gameData->getSegments()) s->mLength = orvocontent::kRunSegmentLength;
    }
    int liveActors() const {
        int n = 0;
        for (const auto& a : world->getActors()) n += a && a->getState() == Orvo::eActorState::Created ? 1 : 0;
        return n;
    }

    hostegl::EglContext context;
    std::unique_ptr<Orvo::cGameEngine> engine;
    std::unique_ptr<cResourceProject> project;
    std::unique_ptr<cUserData> userData;
    std::unique_ptr<cGameData> gameData;
    cRoadWorld* world = nullptr;
};

}  // namespace roadtest
