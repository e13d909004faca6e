// The road in whole runs through the scripted-run harness: with no segment to
// draw the road stays empty and the run goes on; over a long drive on the run
// fixture's short segments the actors, render nodes, bodies and road lists
// stay bounded, and the traffic keeps to its level's limit; every traffic car is one of
// the fleet made at loading, whose model lists never grow.
#include "support/scriptedrun/ScriptedRun.h"

#include "Core/physics/PhysicsWorld.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/GameData.h"
#include "tools/content/RunContent.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scriptedrun;

namespace {

int bodies(const cGameWorldVrenn* w) {
    Orvo::PhysicsWorld* physics = w->getPhysicsWorld();
    return physics && physics->getDynamicsWorld() ? physics->getDynamicsWorld()->getNumCollisionObjects() : 0;
}

void shortSegments() {
    for (cLevelSegmentTemplate* s : cGameData::getSingleton()->getSegments()) s->mLength = orvocontent::kRunSegmentLength;
}

// A run unthreaded on the fixture's short segments at full throttle, the AI hits off.
::testing::AssertionResult startLongDrive(cScriptedRun& run, int seed) {
    sConfig config;
    config.threaded = false;
    config.levels = orvocontent::kRunLevels;
    config.noAIHit = true;
    config.seed = seed;
    std::string error;
    if (!run.start(config, &error)) return ::testing::AssertionFailure() << error;
    shortSegments();
    run.setScript(&throttleOnly);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RoadRun, WithNoSegmentToDrawTheRoadStaysEmptyAndTheRunGoesOn) {
    cScriptedRun run;
    sConfig config;
    config.threaded = false;
    config.levels = orvocontent::kRunLevels;
    config.noAIHit = true;
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    const char xml[] = "<Levels><Segment file=\"tracks/theme_run/open.lvl\" mindist=\"100000\"/></Levels>";
    ASSERT_TRUE(cGameData::getSingleton()->readLevels(xml, sizeof(xml) - 1, "unreachable"));
    run.setScript(&throttleOnly);
    run.run(400);
    cGameWorldVrenn* w = run.world();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    EXPECT_GT(w->getRunDistance(), 30.0f);
    EXPECT_EQ(w->mCurrentSegment, nullptr);
    EXPECT_TRUE(w->mStaticNodes.empty());
    EXPECT_TRUE(w->mLevelObjects.empty());
    EXPECT_GE(w->mSegmentCounter, 390);  // a draw every frame
    EXPECT_FALSE(w->mTrafficCars.empty()) << "traffic comes all the same";
}

TEST(RoadRun, ALongDriveKeepsEveryCountOfTheRoadBounded) {
    cScriptedRun run;
    // The seed picks the run; the coins, letters and road events draw numbers too, so the
    // segments drawn follow the whole run's draws (2: the first half already draws the
    // segments with the most static nodes and level objects).
    ASSERT_TRUE(startLongDrive(run, 2));
    const int kFrames = 4800;
    size_t peak[2][6] = {};
    int overLimit = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        run.step();
        const cGameWorldVrenn* w = run.world();
        ASSERT_NE(w, nullptr);
        const size_t counts[6] = {w->getActors().size(),      w->mStaticNodes.size(),
                                  w->mLevelObjects.size(),    static_cast<size_t>(bodies(w)),
                                  w->mTrafficCars.size(),     w->mNoSparkZones.size() + w->mParticleZones.size()};
        size_t* p = peak[frame < kFrames / 2 ? 0 : 1];
        for (int i = 0; i < 6; ++i) p[i] = std::max(p[i], counts[i]);
        int ahead = 0;
        for (const cActorVehicleAI* c : w->mTrafficCars) ahead += c->getSplinePos() > w->getPlayerDistance() ? 1 : 0;
        if (ahead > cGameWorldVrenn::getMaxCarsAhead(w->getDifficultyLevel()) + 1) ++overLimit;
    }
    const cGameWorldVrenn* w = run.world();
    EXPECT_GT(w->getRunDistance(), 1200.0f);
    EXPECT_GE(w->getDifficultyLevel(), 2);
    EXPECT_GT(w->mSegmentCounter, 12);
    EXPECT_EQ(overLimit, 0);
    const char* names[6] = {"actors", "static nodes", "level objects", "bodies", "traffic", "zones"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_GT(peak[0][i] + peak[1][i], 0u) << names[i];
        // The second half drives at higher levels (more traffic): the traffic, its bodies and the
        // actors may grow by the level's limit only; zones come from at most two segments.
        const size_t slack = i == 0 || i == 3 || i == 4 ? 15 : 0;
        if (i < 5) {
            EXPECT_LE(peak[1][i], peak[0][i] + slack) << names[i] << " grows with the run";
        }
    }
    EXPECT_LE(peak[1][5], 6u);
    EXPECT_LE(peak[1][0], 80u);
}

TEST(RoadRun, EveryTrafficCarComesFromTheFleetMadeAtLoading) {
    cScriptedRun run;
    ASSERT_TRUE(startLongDrive(run, 5));
    run.run(sConfig().loadingFrames);
    const cGameWorldVrenn* w = run.world();
    ASSERT_NE(w, nullptr);
    // The fleet as loading left it: its cars and the room of their model lists.
    struct sCar {
        const cActorVehicleAI* car;
        size_t meshRoom;
    };
    std::vector<sCar> fleet;
    for (const auto& car : w->mTrafficFleet) fleet.push_back({car.get(), car->getSubMeshes().capacity()});
    ASSERT_EQ(fleet.size(), cGameWorldVrenn::kFleetRoom);
    ASSERT_GT(w->mMostCarMeshes, 0u);
    for (const sCar& c : fleet) EXPECT_GE(c.meshRoom, w->mMostCarMeshes);
    const auto inFleet = [&](const cActorVehicleAI* car) {
        return std::any_of(fleet.begin(), fleet.end(), [car](const sCar& c) { return c.car == car; });
    };
    size_t placed = 0;
    std::vector<const cActorVehicleAI*> before;
    for (int frame = 0; frame < 12000; ++frame) {
        run.step();
        for (const cActorVehicleAI* car : w->mTrafficCars) {
            ASSERT_TRUE(inFleet(car)) << "a car made after loading, frame " << frame;
            placed += std::find(before.begin(), before.end(), car) == before.end() ? 1 : 0;
        }
        before.assign(w->mTrafficCars.begin(), w->mTrafficCars.end());
    }
    EXPECT_GE(w->getDifficultyLevel(), 4);
    EXPECT_GT(placed, 3 * fleet.size()) << "the fleet's cars are placed again and again";
    ASSERT_EQ(w->mTrafficFleet.size(), fleet.size());
    for (size_t i = 0; i < fleet.size(); ++i) {
        EXPECT_EQ(w->mTrafficFleet[i].get(), fleet[i].car);
        EXPECT_EQ(fleet[i].car->getSubMeshes().capacity(), fleet[i].meshRoom) << "a car's list grew";
    }
}
