// Spawn points and the triggers that start them, in runs of the scripted-run
// harness: spawn points made by class name with their properties, stepped
// through the run's frames; triggers touched through the run world's hit
// handlers; the markers released once the player has passed them.
#include "tests/game/gameplay/spawnpoints/EventsRun.h"

#include "game/gameplay/hud/HudFixture.h"

#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadBlock.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/actors/TrafficPatterns.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/world/RunRandom.h"
#include "tools/content/DenseContent.h"
#include "tools/content/GameDataContent.h"

#include <cmath>
#include <set>

using namespace eventstest;
using Orvo::quat;
using Orvo::vec3;

namespace {

const float kDt = 1.0f / 60.0f;
const float kPi = 3.14159265f;
const char* const kBarrierModel = "models/road_work/barrier.h3d";

// The crossing actors a spawn point at `roadDistance` sent (the fixture's own segments send others).
std::vector<cActorCrossTraffic*> sentFrom(EventsRun& r, float roadDistance) {
    std::vector<cActorCrossTraffic*> out;
    for (cActorCrossTraffic* a : r.live<cActorCrossTraffic>()) {
        if (a->getRoadDistance() == roadDistance) out.push_back(a);
    }
    return out;
}

cActorSpawnPoint* makeSpawnPoint(EventsRun& r, float distance, int id, const tProperties& properties,
                                 const quat& orientation = quat()) {
    cActorSpawnPoint* point =
        r.make<cActorSpawnPoint>("cActorSpawnPoint", vec3(-20, 0, -distance), id, properties, orientation);
    if (point) point->setRoadDistance(distance);
    return point;
}

}  // namespace

TEST(SpawnPoints, ClassesCarryTheirPropertiesAndDefaults) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    struct sCase {
        const char* className;
        tProperties defaults;
    };
    const sCase cases[] = {
        {"cActorSpawnPoint",
         {{"SpawnTypeAsInt", "5"}, {"NumberOfActorsToSpawn", "0"}, {"MinSpawnTime", "0"}, {"MaxSpawnTime", "0"},
          {"SpawnedObjectVelocity", "1"}, {"ActorLifeTime", "10"}, {"ActiveOnSpawn", "false"},
          {"CustomSpawnObject", ""}}},
        {"cActorRoadBlockSpawnPoint", {{"IsBarrier", "false"}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.className);
        Orvo::cClassInfo* info = Orvo::cClassManager::getClassInfo(c.className);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->mParent, nullptr);
        EXPECT_EQ(info->mParent->mName, "cActor");
        Orvo::cObject* object = Orvo::cClassManager::create(c.className);
        ASSERT_NE(object, nullptr);
        Orvo::shared_ptr<Orvo::cObject> hold(object);
        EXPECT_NE(object->getProperty("Position"), nullptr);
        for (const auto& d : c.defaults) {
            const std::string text = propertyText(object, d.first);
            char* end = nullptr;
            const double want = std::strtod(d.second, &end);
            if (*d.second && end && !*end) {
                EXPECT_DOUBLE_EQ(std::strtod(text.c_str(), nullptr), want) << d.first;  // a number, however written
            } else {
                EXPECT_EQ(text, d.second) << d.first;
            }
        }
    }
    cActorSpawnPoint* point = makeSpawnPoint(
        r, 400, 50, {{"SpawnTypeAsInt", "4"}, {"NumberOfActorsToSpawn", "3"}, {"MinSpawnTime", "1.5"},
                     {"MaxSpawnTime", "4"}, {"SpawnedObjectVelocity", "12"}, {"ActorLifeTime", "6"},
                     {"ActiveOnSpawn", "true"}, {"CustomSpawnObject", " models\\road_work\\bouy.h3d/"}});
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getSpawnTypeAsInt(), 4);
    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 3);
    EXPECT_FLOAT_EQ(point->getMinSpawnTime(), 1.5f);
    EXPECT_FLOAT_EQ(point->getMaxSpawnTime(), 4.0f);
    EXPECT_FLOAT_EQ(point->getSpawnedObjectVelocity(), 12.0f);
    EXPECT_FLOAT_EQ(point->getActorLifeTime(), 6.0f);
    EXPECT_TRUE(point->getActiveOnSpawn());
    // Cleaned as a path of the package.
    EXPECT_STREQ(point->getCustomSpawnObject(), "models/road_work/bouy.h3d");
}

// What an active spawn point sends over 4 s of a run, by type, count and theme.
TEST(SpawnPoints, WhatAnActiveSpawnPointSends) {
    struct sCase {
        const char* name;
        const char* type;
        const char* count;
        int32_t theme;
        bool active;
        int sent;
        int left;
        const char* model;  // of the sent actors (null: not checked)
    };
    const std::string trafficModel = orvocontent::trafficMeshOf(orvocontent::trafficTables()[0]);
    const sCase cases[] = {
        {"no actors to send", "0", "0", 1, true, 0, 0, nullptr},
        {"a negative count sends nothing", "0", "-3", 1, true, 0, -3, nullptr},
        {"inactive", "0", "2", 1, false, 0, 2, nullptr},
        {"the default type counts down and sends none", "5", "2", 1, true, 0, 0, nullptr},
        {"a train in a theme without one", "1", "2", 0, true, 0, 0, nullptr},
        {"the theme's train", "1", "1", 1, true, 1, 0, orvocontent::kTrainModel},
        {"traffic cars", "0", "2", 1, true, 2, 0, nullptr},
        {"the custom object", "4", "2", 1, true, 2, 0, "models/road_work/bouy.h3d"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventsRun r;
        sRunOptions options;
        options.theme = c.theme;
        ASSERT_TRUE(r.start(options));
        const float d = r.playerDistance() + 300.0f;
        cActorSpawnPoint* point = makeSpawnPoint(
            r, d, 60, {{"SpawnTypeAsInt", c.type}, {"NumberOfActorsToSpawn", c.count}, {"MinSpawnTime", "0.5"},
                       {"MaxSpawnTime", "1"}, {"SpawnedObjectVelocity", "0"},
                       {"CustomSpawnObject", "models/road_work/bouy.h3d"}});
        ASSERT_NE(point, nullptr);
        point->setActive(c.active);
        r.run.run(240);
        EXPECT_EQ(point->getNumberOfActorsToSpawn(), c.left);
        const std::vector<cActorCrossTraffic*> sent = sentFrom(r, d);
        ASSERT_EQ(static_cast<int>(sent.size()), c.sent);
        for (cActorCrossTraffic* a : sent) {
            EXPECT_EQ(a->getSpawnType(), std::atoi(c.type));
            if (c.model) {
                EXPECT_STREQ(a->getRenderModelFilename(), c.model);
            }
        }
        if (std::string(c.type) == "0" && c.sent > 0) {
            // A random traffic car of the game data, with its physics.
            std::set<std::string> models;
            for (const orvocontent::sTrafficTable& t : orvocontent::trafficTables()) {
                models.insert(orvocontent::trafficMeshOf(t));
            }
            for (cActorCrossTraffic* a : sent) {
                EXPECT_EQ(models.count(a->getRenderModelFilename()), 1u) << a->getRenderModelFilename();
                EXPECT_NE(a->getBone(), nullptr);
            }
        }
    }
}

// Nothing is sent while the run is paused or counting down; "ActiveOnSpawn" makes the
// point active at its first update in a running run; after a crash it still sends.
TEST(SpawnPoints, SendsOnlyWhileRunningOrCrashed) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 300.0f;
    const tProperties once = {{"SpawnTypeAsInt", "4"}, {"NumberOfActorsToSpawn", "1"}, {"ActiveOnSpawn", "true"},
                              {"CustomSpawnObject", "models/road_work/bouy.h3d"}};
    cActorSpawnPoint* point = makeSpawnPoint(r, d, 70, once);
    ASSERT_NE(point, nullptr);
    r.world()->pauseGame(false);
    r.run.run(30);
    EXPECT_FALSE(point->isActive());
    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 1);
    r.world()->resumeGame();
    ASSERT_EQ(r.world()->getRunState(), eRunState::CountDown);
    r.run.run(30);
    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 1);
    while (r.world()->getRunState() != eRunState::Running) r.run.step();
    r.run.step();
    EXPECT_TRUE(point->isActive());
    // The timer is past the maximum time (0): the first spawn is certain.
    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 0);
    EXPECT_EQ(sentFrom(r, d).size(), 1u);

    r.world()->PlayerDeath();
    ASSERT_EQ(r.world()->getRunState(), eRunState::Crashed);
    cActorSpawnPoint* late = makeSpawnPoint(r, d + 10, 71, once);
    ASSERT_NE(late, nullptr);
    r.run.step();
    EXPECT_EQ(sentFrom(r, d + 10).size(), 1u);
}

// The first actor may go at once; it then starts (minimum time - timer) x velocity
// back along its path and lives that much longer. Later ones wait for the minimum time.
TEST(SpawnPoints, TheFirstActorStartsBackAlongItsPath) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 300.0f;
    // Turned a quarter about y: its z axis is world +x, so the actors cross towards -x.
    const quat turned(vec3(0, 1, 0), kPi / 2);
    cActorSpawnPoint* point = makeSpawnPoint(
        r, d, 80,
        {{"SpawnTypeAsInt", "0"}, {"NumberOfActorsToSpawn", "2"}, {"MinSpawnTime", "2"}, {"MaxSpawnTime", "0"},
         {"SpawnedObjectVelocity", "10"}, {"ActorLifeTime", "5"}},
        turned);
    ASSERT_NE(point, nullptr);
    const vec3 axis = point->getZAxis();
    EXPECT_NEAR(axis.x, 1.0f, 1e-5f);
    EXPECT_NEAR(axis.z, 0.0f, 1e-5f);
    point->setActive(true);
    const float timerAtSpawn = point->getTimer() + kDt;
    r.run.step();
    std::vector<cActorCrossTraffic*> sent = sentFrom(r, d);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(point->isFirstSpawnPending());
    const float lead = 2.0f - timerAtSpawn;
    cActorCrossTraffic* first = sent[0];
    EXPECT_NEAR(first->getPosition().x, -20.0f + 10.0f * lead, 0.2f);  // it may have moved one frame
    EXPECT_NEAR(first->getLifetime(), 5.0f + lead, 1e-4f);
    EXPECT_FLOAT_EQ(first->getSpeed(), 10.0f);
    const quat q = first->getOrientation();
    EXPECT_NEAR(std::fabs(q.y), std::fabs(turned.y), 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), std::fabs(turned.w), 1e-5f);
    // The second comes once the timer passes the minimum time, from the point itself.
    int frames = 0;
    while (sentFrom(r, d).size() < 2 && frames < 600) {
        r.run.step();
        ++frames;
    }
    ASSERT_EQ(sentFrom(r, d).size(), 2u);
    EXPECT_GE(frames * kDt, 2.0f - 1e-3f);
    EXPECT_LE(frames * kDt, 2.0f + 2 * kDt);
    for (cActorCrossTraffic* a : sentFrom(r, d)) {
        if (a == first) continue;
        EXPECT_NEAR(a->getLifetime(), 5.0f, 1e-4f);
        EXPECT_NEAR(a->getPosition().x, -20.0f, 0.2f);
    }
    // A crash-timed activation only raises the velocity.
    point->activate(4.0f);
    EXPECT_FLOAT_EQ(point->getSpawnedObjectVelocity(), 10.0f);
    point->activate(14.0f);
    EXPECT_FLOAT_EQ(point->getSpawnedObjectVelocity(), 14.0f);
}

// The trigger fires once; its barrier shows the active flares; its train spawn point
// warns (the player car's sign, tutorial action 8) and sends the theme's train with a
// "_color" skin and "sounds/train.wav"; its AI stopper stops a traffic car in its lane.
TEST(SpawnPoints, ATriggerStartsItsBarrierTrainAndStopper) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cGameWorldVrenn* w = r.world();
    const float d = r.playerDistance() + 40.0f;
    cActorLightBarrier* barrier = r.make<cActorLightBarrier>(
        "cActorLightBarrier", vec3(0, 0, -d - 20), 101,
        {{"RenderModelFilename", kBarrierModel}, {"NormalFlareSubmeshName", "light_idle"},
         {"ActiveFlareSubmeshName", "light_active"}});
    cActorSpawnPoint* train = makeSpawnPoint(r, d + 25, 102,
                                             {{"SpawnTypeAsInt", "1"}, {"NumberOfActorsToSpawn", "1"},
                                              {"SpawnedObjectVelocity", "25"}, {"ActorLifeTime", "6"}},
                                             quat(vec3(0, 1, 0), -kPi / 2));
    const int stopperLane = 2;
    cActorAIStopper* stopper = r.make<cActorAIStopper>(
        "cActorAIStopper", vec3(cGameWorldVrenn::getTrafficLaneX(stopperLane), 0, -d - 22), 103, {{"IsSmall", "true"}});
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 100);
    ASSERT_TRUE(barrier && train && stopper && trigger);
    stopper->setRoadDistance(d + 22);
    for (int id : {101, 102, 103}) trigger->addLink(id);
    ASSERT_FLOAT_EQ(r.player()->getWarningTimeLeft(), 0.0f);
    const size_t tutorialsBefore = w->getDelayedTutorialCount();

    r.hit(r.player(), trigger);
    EXPECT_TRUE(trigger->isActivated());
    EXPECT_TRUE(barrier->getActive());
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_active"), std::vector<int>{0});
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_idle"), std::vector<int>{15});
    EXPECT_TRUE(train->isActive());
    EXPECT_TRUE(stopper->isActive());
    // Warning sign 1 is the player car's own, for 1.5 s.
    EXPECT_FLOAT_EQ(r.player()->getWarningTimeLeft(), 1.5f);
    EXPECT_EQ(w->getDelayedTutorialCount(), tutorialsBefore + 1);
    EXPECT_EQ(w->getDelayedTutorials().back(), 8);

    // A second contact, by the player or a traffic car, starts nothing again.
    trigger->setCanTriggeredByNonPlayer(true);
    r.hit(trigger, r.player());
    cActorVehicleAI* passer = r.placeCar(1, d, 10.0f);
    ASSERT_NE(passer, nullptr);
    r.hit(passer, trigger);
    EXPECT_EQ(w->getDelayedTutorialCount(), tutorialsBefore + 1);

    // The train comes (the timer is past the maximum time), with its sound.
    const size_t soundsBefore = r.run.soundLog().size();
    r.run.step();
    // One delayed action is shown a frame.
    EXPECT_EQ(w->getDelayedTutorialCount(), tutorialsBefore);
    std::vector<cActorCrossTraffic*> sent = sentFrom(r, d + 25);
    ASSERT_EQ(sent.size(), 1u);
    cActorCrossTraffic* sentTrain = sent[0];
    EXPECT_TRUE(sentTrain->isTrain());
    EXPECT_STREQ(sentTrain->getRenderModelFilename(), orvocontent::kTrainModel);
    EXPECT_FLOAT_EQ(sentTrain->getSpeed(), 25.0f);
    int trainSounds = 0;
    for (size_t i = soundsBefore; i < r.run.soundLog().size(); ++i) {
        if (r.run.soundLog()[i].slot == -1 && r.run.soundLog()[i].file == cActorSpawnPoint::kTrainSound) ++trainSounds;
    }
    EXPECT_EQ(trainSounds, 1);
    // Its first sub-mesh wears one of the "_color" skins.
    Orvo::cRenderNodeModel* node = sentTrain->getRenderNode();
    ASSERT_NE(node, nullptr);
    const std::vector<int> meshes = node->getSubMeshIDs(node->getHandle(), true);
    ASSERT_FALSE(meshes.empty());
    std::set<int> skins;
    for (int mesh : meshes) {
        if (std::strstr(node->getMeshName(mesh), "_color")) skins.insert(node->getMeshMaterialID(mesh));
    }
    ASSERT_FALSE(skins.empty());
    EXPECT_EQ(skins.count(node->getMeshMaterialID(meshes[0])), 1u);

    // The stopper stops a traffic car in its lane in front of it.
    cActorVehicleAI* car = r.placeCar(stopperLane, d + 20, 10.0f);
    ASSERT_NE(car, nullptr);
    w->onAiHit(car, stopper);
    EXPECT_TRUE(car->isForcedStop());
}

// In free ride a train spawn point ends the activation; with a carrier present
// crossing and train spawn points neither warn nor start, while barriers and
// stoppers still do. A link to a released actor is skipped, also a released train.
TEST(SpawnPoints, FreeRideAndCarrierBranchesOfATrigger) {
    struct sCase {
        const char* name;
        bool freeRide;
        bool carrier;
        bool trafficActive;
        bool trainActive;
        bool stopperActive;
        size_t tutorials;
        bool warned;
    };
    const sCase cases[] = {
        {"a normal run", false, false, true, true, true, 2, true},
        {"free ride", true, false, true, false, false, 1, false},
        {"a carrier present", false, true, false, false, true, 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventsRun r;
        sRunOptions options;
        options.freeRide = c.freeRide;
        ASSERT_TRUE(r.start(options));
        cGameWorldVrenn* w = r.world();
        const float d = r.playerDistance() + 40.0f;
        // Links in order: a released train, the barrier, a crossing, the train, the stopper.
        cActorSpawnPoint* gone = makeSpawnPoint(r, d + 10, 200, {{"SpawnTypeAsInt", "1"}});
        cActorLightBarrier* barrier = r.make<cActorLightBarrier>(
            "cActorLightBarrier", vec3(0, 0, -d - 20), 201,
            {{"RenderModelFilename", kBarrierModel}, {"NormalFlareSubmeshName", "light_idle"},
             {"ActiveFlareSubmeshName", "light_active"}});
        cActorSpawnPoint* traffic = makeSpawnPoint(r, d + 30, 202, {{"SpawnTypeAsInt", "0"}});
        cActorSpawnPoint* train = makeSpawnPoint(r, d + 35, 203, {{"SpawnTypeAsInt", "1"}});
        cActorAIStopper* stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -d - 25), 204);
        cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 205);
        ASSERT_TRUE(gone && barrier && traffic && train && stopper && trigger);
        gone->removeFromWorld();
        r.run.step();  // the purge takes the released one away
        for (int id : {200, 201, 202, 203, 204}) trigger->addLink(id);
        const size_t tutorialsBefore = w->getDelayedTutorialCount();
        if (c.carrier) {
            // A trailer truck ahead in another lane: the contact passes suppressCrossing.
            w->createTrailer(d + 60.0f, 0, 12.0f);
            ASSERT_TRUE(w->hasCarrier());
        }
        r.hit(r.player(), trigger);
        EXPECT_TRUE(trigger->isActivated());
        EXPECT_TRUE(barrier->getActive());
        EXPECT_EQ(traffic->isActive(), c.trafficActive);
        EXPECT_EQ(train->isActive(), c.trainActive);
        EXPECT_EQ(stopper->isActive(), c.stopperActive);
        ASSERT_EQ(w->getDelayedTutorialCount() - tutorialsBefore, c.tutorials);
        // Crossing traffic asks for action 10, a train for 8.
        const std::vector<eTutorialActions::Enum>& delayed = w->getDelayedTutorials();
        if (c.tutorials >= 1) {
            EXPECT_EQ(delayed[tutorialsBefore], 10);
        }
        if (c.tutorials >= 2) {
            EXPECT_EQ(delayed[tutorialsBefore + 1], 8);
        }
        EXPECT_EQ(r.player()->getWarningTimeLeft() > 0.0f, c.warned);
    }
}

// The markers go once the player has left them 50 m behind (road-block spawn points
// 10 m behind the car); passed spawn points are counted for the missions; updateEvents(-1)
// releases every marker at once.
TEST(SpawnPoints, PassedMarkersAreReleased) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cGameWorldVrenn* w = r.world();
    const float p = w->getPlayerDistance();
    const float carZ = r.player()->getPosition().z;
    struct sCase {
        const char* name;
        Orvo::cActor* actor;
        bool released;
    };
    // A look before the markers come: the next one must find them all the same.
    w->releasePassedMarkers(kDt);
    cActorSpawnPoint* farPoint = makeSpawnPoint(r, p - 51, 300, {{"SpawnTypeAsInt", "1"}});
    cActorSpawnPoint* nearPoint = makeSpawnPoint(r, p - 49, 301, {{"SpawnTypeAsInt", "0"}});
    cActorTrigger* farTrigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -p + 51), 302);
    cActorTrigger* nearTrigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -p + 49), 303);
    cActorAIStopper* farStopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -p + 51), 304);
    cActorAIStopper* nearStopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -p + 49), 305);
    cActorRoadBlockSpawnPoint* farBlock =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ + 10.5f), 306);
    cActorRoadBlockSpawnPoint* nearBlock =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ + 9.5f), 307);
    ASSERT_TRUE(farPoint && nearPoint && farTrigger && nearTrigger && farStopper && nearStopper && farBlock && nearBlock);
    farPoint->setActive(true);
    farTrigger->setRoadDistance(p - 51);
    nearTrigger->setRoadDistance(p - 49);
    farStopper->setRoadDistance(p - 51);
    nearStopper->setRoadDistance(p - 49);
    const sCase cases[] = {
        {"spawn point 51 m behind", farPoint, true},    {"spawn point 49 m behind", nearPoint, false},
        {"trigger 51 m behind", farTrigger, true},      {"trigger 49 m behind", nearTrigger, false},
        {"stopper 51 m behind", farStopper, true},      {"stopper 49 m behind", nearStopper, false},
        {"road block 10.5 m behind", farBlock, true},   {"road block 9.5 m behind", nearBlock, false},
    };
    w->releasePassedMarkers(kDt);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actor->getState() != Orvo::eActorState::Created, c.released);
    }
    EXPECT_FALSE(farPoint->isActive());
    w->updateEvents(-1.0f);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.actor->getState(), Orvo::eActorState::Created);
    }
    // The scans keep up with the actor list: a marker purged between two of them is not
    // looked at again (under AddressSanitizer its memory is gone), and one made after a
    // purge, in the place of the one purged, is found.
    w->purgeActors();
    cActorTrigger* gone = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -p + 51), 308);
    cActorTrigger* ahead = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -p - 20), 309);
    ASSERT_TRUE(gone && ahead);
    gone->setRoadDistance(p - 51);
    ahead->setRoadDistance(p + 20);
    w->releasePassedMarkers(kDt);
    EXPECT_EQ(gone->getState(), Orvo::eActorState::Released);
    w->purgeActors();
    w->releasePassedMarkers(kDt);
    cActorTrigger* late = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -p + 51), 310);
    ASSERT_TRUE(late);
    late->setRoadDistance(p - 51);
    w->releasePassedMarkers(kDt);
    EXPECT_EQ(late->getState(), Orvo::eActorState::Released);
    EXPECT_EQ(ahead->getState(), Orvo::eActorState::Created);
}

// A spawn point the player has passed counts for the missions: a train crossing for
// types 22 and 23, crossing traffic for 24 and 25; markers released by updateEvents(-1) do not.
TEST(SpawnPoints, PassedSpawnPointsCountForTheMissions) {
    struct sCase {
        const char* name;
        const char* type;
        float dt;
        int train, traffic, trafficInRun;  // progress of missions 22, 24, 25
    };
    const sCase cases[] = {
        {"a train crossing", "1", kDt, 1, 0, 0},
        {"crossing traffic", "0", kDt, 0, 1, 1},
        {"a custom object", "4", kDt, 0, 0, 0},
        {"released at once", "1", -1.0f, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventsRun r;
        sRunOptions options;
        options.progress = true;
        options.missionsXml = hudtest::missionsXml(22, 24, 25);
        ASSERT_TRUE(r.start(options));
        const float p = r.world()->getPlayerDistance();
        cActorSpawnPoint* point = makeSpawnPoint(r, p - 60.0f, 310, {{"SpawnTypeAsInt", c.type}});
        ASSERT_NE(point, nullptr);
        ASSERT_EQ(hudtest::missionProgress(22), 0);
        if (c.dt < 0.0f) {
            r.world()->updateEvents(c.dt);
        } else {
            r.world()->releasePassedMarkers(c.dt);
        }
        EXPECT_NE(point->getState(), Orvo::eActorState::Created);
        EXPECT_EQ(hudtest::missionProgress(22), c.train);
        EXPECT_EQ(hudtest::missionProgress(24), c.traffic);
        EXPECT_EQ(hudtest::missionProgress(25), c.trafficInRun);
    }
}

// A train spawn point laid out from a segment puts one jump ramp 10 m before it, and up
// to level 3 a second one in another lane drawn at random; from level 4 on one only.
TEST(SpawnPoints, JumpRampsBeforeATrainCrossing) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cEventsWorld* w = r.world();
    const float z = -r.playerDistance() - 70.0f;
    int pairs = 0, singles = 0;
    for (int level : {0, 3, 4, 7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        w->setDifficultyLevel(level);
        for (int i = 0; i < 12; ++i) {
            cActorSpawnPoint* point = makeSpawnPoint(r, 0, 400 + i, {{"SpawnTypeAsInt", "1"}});
            ASSERT_NE(point, nullptr);
            const size_t before = w->getJumpers().size();
            const uint64_t draws = RunRandom::getDrawCount();
            w->onSpawnPointLaidOut(point, z);
            EXPECT_FLOAT_EQ(point->getRoadDistance(), -z);
            const size_t added = w->getJumpers().size() - before;
            EXPECT_EQ(RunRandom::getDrawCount() - draws, level <= 3 ? 2u : 1u);
            ASSERT_GE(added, 1u);
            ASSERT_LE(added, level <= 3 ? 2u : 1u);
            std::set<float> lanes;
            for (size_t k = before; k < w->getJumpers().size(); ++k) {
                const vec3 at = w->getJumpers()[k]->getPosition();
                EXPECT_FLOAT_EQ(at.z, z + 10.0f);
                lanes.insert(at.x);
                bool inLane = false;
                for (int lane = 1; lane <= 4; ++lane) inLane = inLane || at.x == cGameWorldVrenn::getLaneTableX(lane);
                EXPECT_TRUE(inLane) << at.x;
            }
            EXPECT_EQ(lanes.size(), added);  // two ramps never share a lane
            if (level <= 3) (added == 2 ? pairs : singles)++;
        }
    }
    // Equal draws leave one ramp (a chance of 1 in 4).
    EXPECT_GT(pairs, 0);
    EXPECT_GT(singles, 0);
    // Other spawn types lay no ramps.
    cActorSpawnPoint* crossing = makeSpawnPoint(r, 0, 450, {{"SpawnTypeAsInt", "0"}});
    const size_t before = w->getJumpers().size();
    w->onSpawnPointLaidOut(crossing, z);
    EXPECT_EQ(w->getJumpers().size(), before);
}

// The pattern spawner (the run never calls it): column c is traffic lane c, row r lies
// r x the forward distance further on, a cell above 0 is a car with that top speed.
TEST(SpawnPoints, ThePatternSpawnerPlacesItsGrid) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cGameWorldVrenn* w = r.world();
    ASSERT_EQ(cPatterns::getSingleton(), nullptr);
    EXPECT_EQ(w->spawnPattern(100.0f, 0), 0);  // no store: nothing
    cPatterns patterns;
    const std::string text = R"({"patterns": [
        {"mindist": 0, "facelane": false, "size": [2, 5], "fwddist": 8, "data": [[9, 0, 0, 7, 6], [0, 8, -1, 0, 0]]}]})";
    ASSERT_TRUE(patterns.initWithMemory(text.data(), static_cast<unsigned>(text.size()), "patterns.json"));
    const float d = r.playerDistance() + 60.0f;
    const size_t before = w->mTrafficCars.size();
    // The fifth column has no lane; -1 places nothing.
    ASSERT_EQ(w->spawnPattern(d, 0), 3);
    ASSERT_EQ(w->mTrafficCars.size(), before + 3);
    struct sCar {
        int lane;
        float distance;
        float topSpeed;
    };
    const sCar want[] = {{0, d, 9.0f}, {3, d, 7.0f}, {1, d + 8.0f, 8.0f}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const cActorVehicleAI* car = w->mTrafficCars[before + i];
        EXPECT_EQ(car->getLane(), want[i].lane);
        EXPECT_FLOAT_EQ(car->getSplinePos(), want[i].distance);
        EXPECT_FLOAT_EQ(-car->getPosition().z, want[i].distance);
        EXPECT_FLOAT_EQ(car->getPosition().x, cGameWorldVrenn::getTrafficLaneX(want[i].lane));
        EXPECT_FLOAT_EQ(car->getTopSpeed(), want[i].topSpeed);
    }
    // A random one of those usable at the distance: here the only one.
    EXPECT_EQ(w->spawnPattern(d, -1), 3);
    w->clearTraffic();
}

// The generated dense road, streamed at 80 m: its spawn points read their template values
// back through the registry and get their road distance, the train crossing its ramps;
// driving on, the triggers fire through the physics contacts and the train comes.
TEST(SpawnPoints, TheGeneratedRoadStreamsSpawnPointsThatTheCarStarts) {
    scriptedrun::cScriptedRun run;
    scriptedrun::sConfig config;
    config.loadingFrames = 1;
    config.theme = 1;
    config.noAIHit = true;
    config.levels = orvocontent::kDenseLevels;
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    run.setScript(&scriptedrun::throttleOnly);
    std::set<cActorSpawnPoint*> checked;
    bool trainSent = false, trafficSent = false;
    for (int frame = 0; frame < 2400 && !(trainSent && trafficSent); ++frame) {
        run.step();
        cGameWorldVrenn* w = run.world();
        ASSERT_NE(w, nullptr);
        for (const Orvo::shared_ptr<Orvo::cActor>& a : w->getActors()) {
            cActorSpawnPoint* point = dynamic_cast<cActorSpawnPoint*>(a.get());
            if (point && checked.insert(point).second) {
                SCOPED_TRACE("spawn point at z " + std::to_string(point->getPosition().z));
                EXPECT_FLOAT_EQ(point->getRoadDistance(), -point->getPosition().z);
                // Laid out once it came within 80 m.
                EXPECT_LE(-point->getPosition().z - w->getPlayerDistance(), cGameWorldVrenn::kLayoutAhead + 1.0f);
                if (point->getSpawnTypeAsInt() == cActorSpawnPoint::kTrain) {
                    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 1);
                    EXPECT_FLOAT_EQ(point->getSpawnedObjectVelocity(), 25.0f);
                    EXPECT_FLOAT_EQ(point->getActorLifeTime(), 6.0f);
                    int ramps = 0;
                    for (const cActorJumper* j : w->getJumpers()) {
                        ramps += j->getPosition().z == point->getPosition().z + 10.0f ? 1 : 0;
                    }
                    EXPECT_GE(ramps, 1);
                } else {
                    EXPECT_EQ(point->getSpawnTypeAsInt(), cActorSpawnPoint::kTrafficCar);
                    EXPECT_EQ(point->getNumberOfActorsToSpawn(), 3);
                    EXPECT_FLOAT_EQ(point->getMinSpawnTime(), 1.0f);
                    EXPECT_FLOAT_EQ(point->getMaxSpawnTime(), 3.0f);
                    EXPECT_FLOAT_EQ(point->getSpawnedObjectVelocity(), 12.0f);
                }
            }
        }
        for (const Orvo::shared_ptr<Orvo::cActor>& a : w->getActors()) {
            if (const cActorCrossTraffic* c = dynamic_cast<const cActorCrossTraffic*>(a.get())) {
                (c->isTrain() ? trainSent : trafficSent) = true;
            }
        }
    }
    EXPECT_GE(checked.size(), 2u);
    EXPECT_TRUE(trainSent);
    EXPECT_TRUE(trafficSent);
    bool trainSound = false;
    for (const scriptedrun::sSoundEvent& e : run.soundLog()) trainSound = trainSound || e.file == cActorSpawnPoint::kTrainSound;
    EXPECT_TRUE(trainSound);
}
