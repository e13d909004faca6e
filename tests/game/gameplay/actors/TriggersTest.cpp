// Triggers, AI stoppers, light barriers and light triggers in a run of the
// scripted-run harness: made by class name with their properties through the
// registry, placed ahead of the player car, touched through the run world's
// hit handlers and through real physics contacts.
#include "support/RunFixture.h"

#include "Core/ClassManager.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/shell/progress/UserData.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace scriptedrun;
using Orvo::vec3;

namespace {

using runfixture::flagsOf;
using runfixture::propertyText;

class ActorRun : public runfixture::cRunFixture {
public:
    // A running world whose random traffic is switched off in every lane.
    bool start(bool freeRide = false, bool twoWay = false) {
        sConfig config;
        config.freeRide = freeRide;
        config.twoWay = twoWay;
        if (!startRun(config, 2)) return false;
        stopRandomTraffic();
        return isRunning();
    }
};

const char* const kBarrierModel = "models/road_work/barrier.h3d";

}  // namespace

TEST(LevelActors, ClassesCarryTheirPropertiesAndDefaults) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    struct sCase {
        const char* className;
        const char* parent;
        std::vector<std::pair<const char*, const char*>> defaults;
    };
    const sCase cases[] = {
        {"cActorTrigger", "cActor", {{"TriggerType", "0"}, {"CanTriggeredByNonPlayer", "false"}}},
        {"cActorAIStopper", "cActor", {{"ForFaceLane", "false"}, {"ActiveOnSpawn", "false"}, {"IsSmall", "false"}}},
        {"cActorLightBarrier",
         "cActorMesh",
         {{"NormalFlareSubmeshName", ""}, {"ActiveFlareSubmeshName", ""}, {"Active", "false"}}},
        {"cActorLightTrigger", "cActor", {{"Type", "0"}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.className);
        Orvo::cClassInfo* info = Orvo::cClassManager::getClassInfo(c.className);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->mParent, nullptr);
        EXPECT_EQ(info->mParent->mName, c.parent);
        Orvo::cObject* object = Orvo::cClassManager::create(c.className);
        ASSERT_NE(object, nullptr);
        Orvo::shared_ptr<Orvo::cObject> hold(object);
        // Inherited from the actor base.
        EXPECT_NE(object->getProperty("Position"), nullptr);
        for (const auto& d : c.defaults) EXPECT_EQ(propertyText(object, d.first), d.second) << d.first;
    }
    // Values set from text read back.
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -500), 9001,
                                                   {{"TriggerType", "2"}, {"CanTriggeredByNonPlayer", "true"}});
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->getTriggerType(), 2);
    EXPECT_TRUE(trigger->getCanTriggeredByNonPlayer());
    cActorLightTrigger* light =
        r.make<cActorLightTrigger>("cActorLightTrigger", vec3(0, 0, -500), 9002, {{"ScaleMod", "10 6 40"}, {"Type", "1"}});
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->getScaleMod().z, 40.0f);
    EXPECT_EQ(light->getType(), 1);
}

// A trigger fires once: its barrier swaps flares, its stopper becomes active;
// a later contact (also by another car) starts nothing, and a released link is skipped.
TEST(LevelActors, TriggerFiresItsLinksOnce) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 40.0f;
    cActorLightBarrier* barrier =
        r.make<cActorLightBarrier>("cActorLightBarrier", vec3(0, 0, -d - 20), 101,
                                   {{"RenderModelFilename", kBarrierModel},
                                    {"NormalFlareSubmeshName", "light_idle"},
                                    {"ActiveFlareSubmeshName", "light_active"}});
    cActorAIStopper* stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -d - 10), 102);
    cActorAIStopper* gone = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -d - 12), 103);
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 100);
    ASSERT_TRUE(barrier && stopper && gone && trigger);
    ASSERT_NE(barrier->getRenderNode(), nullptr);
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_active"), std::vector<int>{15});
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_idle"), std::vector<int>{0});
    trigger->addLink(103);
    trigger->addLink(101);
    trigger->addLink(102);
    trigger->addLink(777);  // nothing has this id
    gone->removeFromWorld();
    r.run.run(1);  // the purge takes the released stopper away

    r.hit(r.player(), trigger);
    EXPECT_TRUE(trigger->isActivated());
    EXPECT_TRUE(barrier->getActive());
    EXPECT_TRUE(stopper->isActive());
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_active"), std::vector<int>{0});
    EXPECT_EQ(flagsOf(barrier->getRenderNode(), "light_idle"), std::vector<int>{15});

    // A second contact starts nothing new, by the player or by a traffic car.
    cActorAIStopper* late = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -d - 14), 104);
    trigger->addLink(104);
    trigger->setCanTriggeredByNonPlayer(true);
    r.hit(r.player(), trigger);
    cActorVehicleAI* car = r.placeCar(2, d, 10.0f);
    ASSERT_NE(car, nullptr);
    r.hit(car, trigger);
    EXPECT_FALSE(late->isActive());
}

// A traffic car fires only a trigger that allows it; types 1 and 2 switch spawning in all lanes.
TEST(LevelActors, TriggerTypesAndTrafficActivators) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    cGameWorldVrenn* w = r.world();
    const float d = r.playerDistance() + 40.0f;
    cActorVehicleAI* car = r.placeCar(1, d, 10.0f);
    ASSERT_NE(car, nullptr);
    cActorTrigger* playerOnly = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 200);
    r.hit(car, playerOnly);
    EXPECT_FALSE(playerOnly->isActivated());

    // The test's own disable is one level of nesting; enable it once to see the switches.
    w->setSpawnEnabledInLane(true, 4);
    ASSERT_TRUE(w->isSpawnEnabledInLane(0));
    cActorTrigger* off = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 201,
                                               {{"TriggerType", "1"}, {"CanTriggeredByNonPlayer", "true"}});
    r.hit(off, car);
    EXPECT_TRUE(off->isActivated());
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(w->isSpawnEnabledInLane(lane)) << lane;
    cActorTrigger* on = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 202, {{"TriggerType", "2"}});
    r.hit(r.player(), on);
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(w->isSpawnEnabledInLane(lane)) << lane;
    // Type 3 set off by a car changes nothing but its own flag.
    cActorTrigger* end = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 203, {{"TriggerType", "3"}});
    r.hit(r.player(), end);
    EXPECT_TRUE(end->isActivated());
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(w->isSpawnEnabledInLane(lane)) << lane;
}

// The user's no-traffic switch keeps the player's contact from firing a trigger.
TEST(LevelActors, NoTrafficSwitchKeepsTriggersQuiet) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    cUserData* user = cUserData::getSingleton();
    ASSERT_NE(user, nullptr);
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -r.playerDistance() - 40), 300);
    user->mNoTraffic = 1;
    r.hit(r.player(), trigger);
    EXPECT_FALSE(trigger->isActivated());
    user->mNoTraffic = 0;
    r.hit(trigger, r.player());
    EXPECT_TRUE(trigger->isActivated());
}

// Driving into a trigger fires it through the physics contacts, and its stopper
// then stops a traffic car in its lane that drives into it.
TEST(LevelActors, DrivingThroughATriggerAndAStopper) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 25.0f;
    cActorAIStopper* stopper = r.make<cActorAIStopper>(
        "cActorAIStopper", vec3(cGameWorldVrenn::getTrafficLaneX(3), 0, -d - 60), 401, {{"IsSmall", "true"}});
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(r.player()->getPosition().x, 0, -d), 400);
    ASSERT_TRUE(stopper && trigger);
    stopper->setRoadDistance(d + 60);
    trigger->setRoadDistance(d);
    trigger->addLink(401);
    r.run.setScript(throttleOnly);
    for (int i = 0; i < 600 && !trigger->isActivated(); ++i) r.run.step();
    EXPECT_TRUE(trigger->isActivated());
    EXPECT_TRUE(stopper->isActive());
    // A traffic car in the stopper's lane, a little before it, meets it.
    cActorVehicleAI* car = r.placeCar(3, d + 57, 0.5f);
    ASSERT_NE(car, nullptr);
    for (int i = 0; i < 300 && !car->isForcedStop(); ++i) r.run.step();
    EXPECT_TRUE(car->isForcedStop());
}

// The stopper's rule: active, meant for the car's direction, within 5 m and in the car's lane.
TEST(LevelActors, StopperStopsOnlyCarsInItsLaneAndDirection) {
    struct sCase {
        const char* name;
        bool active;
        bool forFaceLane;
        int carLane;
        float gap;
        bool twoWay;
        bool stops;
    };
    const sCase cases[] = {
        {"active, same lane, 4.9 m", true, false, 2, 4.9f, false, true},
        {"inactive", false, false, 2, 1.0f, false, false},
        {"5 m away", true, false, 2, 5.0f, false, false},
        {"next lane", true, false, 1, 1.0f, false, false},
        {"oncoming car, stopper for the player's direction", true, false, 1, 1.0f, true, false},
        {"oncoming car, face-lane stopper", true, true, 1, 1.0f, true, true},
        {"face-lane stopper, car in the player's direction", true, true, 2, 1.0f, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ActorRun r;
        ASSERT_TRUE(r.start(false, c.twoWay));
        const float d = r.playerDistance() + 40.0f;
        const int stopperLane = c.twoWay ? 1 : 2;
        const int carLane = c.carLane;
        cActorAIStopper* stopper = r.make<cActorAIStopper>(
            "cActorAIStopper", vec3(cGameWorldVrenn::getTrafficLaneX(stopperLane), 0, -d), 500,
            {{"ForFaceLane", c.forFaceLane ? "true" : "false"}, {"IsSmall", "true"}});
        ASSERT_NE(stopper, nullptr);
        stopper->setRoadDistance(d);
        stopper->setActive(c.active);
        cActorVehicleAI* car = r.placeCar(carLane, d - c.gap, 10.0f);
        ASSERT_NE(car, nullptr);
        // Two-way: lanes 0 and 1 carry oncoming traffic.
        EXPECT_EQ(car->getMyDirection(), c.twoWay ? -1 : 1);
        r.world()->onAiHit(car, stopper);
        EXPECT_EQ(car->isForcedStop(), c.stops);
    }
}

TEST(LevelActors, StopperActiveOnSpawnAndEditorFreeBody) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    cActorAIStopper* stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(0, 0, -r.playerDistance() - 30), 600,
                                                       {{"ActiveOnSpawn", "true"}});
    ASSERT_NE(stopper, nullptr);
    EXPECT_FALSE(stopper->isActive());
    EXPECT_NE(stopper->getTriggerBody(), nullptr);
    r.run.run(1);
    EXPECT_TRUE(stopper->isActive());
}

// "Active" set before creation activates without touching the sub-meshes; false never deactivates;
// the shown set's material gets the running time.
TEST(LevelActors, BarrierActiveFlagAndTimeUniform) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 50.0f;
    cActorLightBarrier* early = r.make<cActorLightBarrier>(
        "cActorLightBarrier", vec3(0, 0, -d), 700,
        {{"RenderModelFilename", kBarrierModel}, {"NormalFlareSubmeshName", "light_idle"},
         {"ActiveFlareSubmeshName", "light_active"}, {"Active", "true"}});
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(early->getActive());
    // Made after the flag: the active flares start hidden as always.
    EXPECT_EQ(flagsOf(early->getRenderNode(), "light_active"), std::vector<int>{15});
    early->setActive(false);
    EXPECT_TRUE(early->getActive());

    cActorLightBarrier* idle = r.make<cActorLightBarrier>(
        "cActorLightBarrier", vec3(0, 0, -d - 5), 701,
        {{"RenderModelFilename", kBarrierModel}, {"NormalFlareSubmeshName", "light_idle"},
         {"ActiveFlareSubmeshName", "light_active"}});
    ASSERT_NE(idle, nullptr);
    ASSERT_FALSE(idle->getNormalFlareMaterial().empty());
    r.run.run(3);
    EXPECT_NEAR(idle->getTime(), 3.0f / 60.0f, 1e-5f);
    float t = -1.0f;
    ASSERT_TRUE(idle->getNormalFlareMaterial().getUniform("time", &t, nullptr, nullptr, nullptr));
    EXPECT_NEAR(t, idle->getTime(), 1e-6f);
}

// The box is scale x ScaleMod; a touch puts any vehicle in shadow (type 0) or out of it.
TEST(LevelActors, LightTriggerBoxAndShade) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 60.0f;
    cActorLightTrigger* shade = r.make<cActorLightTrigger>("cActorLightTrigger", vec3(0, 0, -d), 800,
                                                           {{"ScaleMod", "10 6 40"}}, Orvo::quat(), 2.0f);
    ASSERT_NE(shade, nullptr);
    const vec3 size = shade->getBoxSize();
    EXPECT_FLOAT_EQ(size.x, 20.0f);
    EXPECT_FLOAT_EQ(size.y, 12.0f);
    EXPECT_FLOAT_EQ(size.z, 80.0f);
    ASSERT_NE(shade->getTriggerBody(), nullptr);
    btBroadphaseProxy* proxy = shade->getTriggerBody()->getBody()->getBroadphaseHandle();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_collisionFilterGroup, 16);
    EXPECT_EQ(proxy->m_collisionFilterMask, 2);

    cActorVehicleAI* car = r.placeCar(2, d, 0.0f);
    ASSERT_NE(car, nullptr);
    ASSERT_FALSE(car->isInShadow());
    Orvo::cCollisionInfo info;
    shade->handleHit(info, car);
    EXPECT_TRUE(car->isInShadow());
    cActorLightTrigger* sun = r.make<cActorLightTrigger>("cActorLightTrigger", vec3(0, 0, -d - 100), 801, {{"Type", "1"}});
    sun->handleHit(info, car);
    EXPECT_FALSE(car->isInShadow());

    // Driving into the box shades the player car through the physics contacts.
    r.run.setScript(throttleOnly);
    for (int i = 0; i < 600 && !r.player()->isInShadow(); ++i) r.run.step();
    EXPECT_TRUE(r.player()->isInShadow());
}

// The floating origin takes the bodies made at creation along with their actors,
// and lowers the road distances.
TEST(LevelActors, OriginShiftMovesBodiesAndDistances) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 60.0f;
    cActorAIStopper* stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(1, 0, -d), 900);
    cActorLightTrigger* light = r.make<cActorLightTrigger>("cActorLightTrigger", vec3(0, 0, -d - 5), 901);
    cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d - 10), 902);
    ASSERT_TRUE(stopper && light && trigger);
    stopper->setRoadDistance(d);
    light->setRoadDistance(d + 5);
    trigger->setRoadDistance(d + 10);
    const float x = cGameWorldVrenn::kOriginShift;
    r.world()->offsetWorld(x);
    struct sBody {
        const char* name;
        Orvo::cActor* actor;
        Orvo::BulletRigidBody* body;
    };
    const sBody bodies[] = {{"stopper", stopper, stopper->getTriggerBody()},
                            {"light trigger", light, light->getTriggerBody()},
                            {"trigger", trigger, trigger->getTriggerBody()}};
    for (const sBody& b : bodies) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.body, nullptr);
        EXPECT_FLOAT_EQ(b.body->getMatrixNow().getOrigin().z(), b.actor->getPosition().z);
    }
    // A physics step reads a kinematic body back from its motion state: the bodies stay moved.
    r.run.step();
    for (const sBody& b : bodies) {
        SCOPED_TRACE(b.name);
        EXPECT_FLOAT_EQ(b.body->getMatrixNow().getOrigin().z(), b.actor->getPosition().z) << "after a step";
    }
    EXPECT_FLOAT_EQ(stopper->getPosition().z, -d + x);
    EXPECT_FLOAT_EQ(stopper->getRoadDistance(), d - x);
    EXPECT_FLOAT_EQ(light->getRoadDistance(), d + 5 - x);
    EXPECT_FLOAT_EQ(trigger->getRoadDistance(), d + 10 - x);
}

namespace {

std::vector<std::pair<const char*, const char*>> buoy(const char* lethal, const char* pushed, const char* perSecond) {
    return {{"RenderModelFilename", "models/road_work/bouy.h3d"},
            {"PhysicsFilename", "models/road_work/bouy.xml"},
            {"FlareSubmeshName", "flare"},
            {"FlashPerSecond", perSecond},
            {"IsLethal", lethal},
            {"CanBePushed", pushed}};
}

}  // namespace

// "FlashPerSecond" N toggles the flare every 1/N s; 0 or less (which would divide by zero) never flashes.
TEST(RoadObstacles, FlashingAndItsProperties) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 60.0f;
    cActorRoadObstacle* four = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(-2.3f, 0, -d), 1000,
                                                          buoy("false", "true", "4"));
    cActorRoadObstacle* none = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(2.35f, 0, -d), 1001,
                                                          buoy("false", "true", "0"));
    cActorRoadObstacle* negative = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(0.93f, 0, -d), 1002,
                                                              buoy("false", "true", "-2"));
    ASSERT_TRUE(four && none && negative);
    EXPECT_EQ(propertyText(four, "FlashPerSecond"), "4");
    EXPECT_EQ(propertyText(none, "FlashPerSecond"), "0");
    EXPECT_EQ(propertyText(negative, "FlashPerSecond"), "0");
    // Barrier and road work stay opposite.
    four->getProperty("IsBarrier")->fromString(four, "true");
    EXPECT_FALSE(four->getIsRoadWork());
    four->getProperty("IsRoadWork")->fromString(four, "true");
    EXPECT_FALSE(four->getIsBarrier());

    // 0.25 s at 1/60 s: the toggle comes on the 16th frame (the timer must exceed the interval).
    int toggles = 0;
    bool last = four->isFlareOn();
    for (int i = 0; i < 60; ++i) {
        r.run.step();
        if (four->isFlareOn() != last) {
            ++toggles;
            last = four->isFlareOn();
            EXPECT_EQ(flagsOf(four->getRenderNode(), "flare"), std::vector<int>{last ? 0 : 15});
        }
    }
    EXPECT_EQ(toggles, 3);
    EXPECT_TRUE(none->isFlareOn());
    EXPECT_TRUE(negative->isFlareOn());
    EXPECT_EQ(flagsOf(none->getRenderNode(), "flare"), std::vector<int>{0});
}

namespace {

// The translation of a model node's matrix against the body's pose.
float nodeOffFromBody(Orvo::cActorMesh* actor) {
    const float* m = nullptr;
    actor->getRenderNode()->getTransformMatrices(&m, nullptr);
    const btVector3 at = actor->getBone()->getMatrix().getOrigin();
    return m ? (btVector3(m[12], m[13], m[14]) - at).length() : 1e9f;
}

}  // namespace

// A resting obstacle's, barrier's or jump ramp's node shows its body (while it rests,
// or for the ramp's static body always, the pose is not copied again): placed anew or
// shifted with the world origin it follows, and pushed it follows the free body frame
// by frame.
TEST(RoadObstacles, TheNodeShowsTheBodyAtRestMovedAndPushed) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 60.0f;
    cActorRoadObstacle* obstacle = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(-2.3f, 0, -d), 1100,
                                                              buoy("false", "true", "2"));
    cActorLightBarrier* barrier = r.make<cActorLightBarrier>(
        "cActorLightBarrier", vec3(12, 0, -d), 1101,
        {{"RenderModelFilename", kBarrierModel}, {"PhysicsFilename", "models/road_work/barrier.xml"}});
    cActorJumper* ramp = r.make<cActorJumper>("cActorJumper", vec3(20, 0, -d), 1102,
                                              {{"RenderModelFilename", cActorJumper::kModel},
                                               {"PhysicsFilename", cActorJumper::kPhysics}});
    ASSERT_TRUE(obstacle && barrier && ramp && obstacle->getBone() && barrier->getBone() && ramp->getBone());
    std::vector<Orvo::cActorMesh*> all = {obstacle, barrier, ramp};
    r.run.run(3);
    EXPECT_TRUE(obstacle->getBone()->isSleeping());
    EXPECT_TRUE(barrier->getBone()->isSleeping());
    EXPECT_FALSE(ramp->getBone()->isSleeping()) << "a ramp's trigger is never deactivated";
    for (Orvo::cActorMesh* a : all) EXPECT_LT(nodeOffFromBody(a), 1e-4f) << a->getClassName();
    for (Orvo::cActorMesh* a : all) a->getRenderNode()->checkTransformFlag(true);
    r.run.run(2);
    for (Orvo::cActorMesh* a : all) {
        EXPECT_FALSE(a->getRenderNode()->checkTransformFlag(true)) << a->getClassName() << ": set again at rest";
    }
    for (Orvo::cActorMesh* a : all) a->setPosition(a->getPosition() + vec3(0.5f, 0, -1));
    r.run.run(1);
    for (Orvo::cActorMesh* a : all) EXPECT_LT(nodeOffFromBody(a), 1e-4f) << a->getClassName() << " placed anew";
    r.world()->offsetWorld(100.0f);
    r.run.run(1);
    for (Orvo::cActorMesh* a : all) EXPECT_LT(nodeOffFromBody(a), 1e-4f) << a->getClassName() << " shifted";
    // Pushed, it is a free body: its node follows it as it goes and shows it once it rests again.
    obstacle->setPhysicsMode(true);
    obstacle->addForce(btVector3(500, 100, 200), btVector3(0, 0, 0));
    const btVector3 start = obstacle->getBone()->getMatrix().getOrigin();
    auto nodeAt = [&]() {
        const float* m = nullptr;
        obstacle->getRenderNode()->getTransformMatrices(&m, nullptr);
        return btVector3(m[12], m[13], m[14]);
    };
    int framesMoved = 0;
    btVector3 last = nodeAt();
    for (int i = 0; i < 900 && (i < 5 || !obstacle->getBone()->isSleeping()); ++i) {
        r.run.step();
        framesMoved += (nodeAt() - last).length() > 1e-4f ? 1 : 0;
        last = nodeAt();
    }
    EXPECT_GT((obstacle->getBone()->getMatrix().getOrigin() - start).length(), 0.1f) << "the push moved it";
    EXPECT_GT(framesMoved, 5);
    ASSERT_TRUE(obstacle->getBone()->isSleeping());
    r.run.run(1);
    EXPECT_LT(nodeOffFromBody(obstacle), 1e-4f) << "at rest again";
}

namespace {

// How far the middle of an actor's model, as its node places it, lies from the
// middle of its body's box.
float modelOffBody(Orvo::cActorMesh* actor) {
    const float* m = nullptr;
    actor->getRenderNode()->getTransformMatrices(&m, nullptr);
    const vec3 c = actor->getLocalBoundingBoxCenter();
    const btVector3 model(m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12], m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
                          m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]);
    btVector3 lo, hi;
    actor->getBone()->getBody()->getAabb(lo, hi);
    return (model - 0.5f * (lo + hi)).length();
}

}  // namespace

// A buoy stands on its origin, and its body is where it stands: standing, and pushed
// over until it rests again. (A body centred on the origin would rest on the ground
// with the model held up in the air above it.)
TEST(RoadObstacles, ABuoysBodyIsWhereItsModelIs) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 60.0f;
    cActorRoadObstacle* buoyActor = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(-2.3f, 0, -d), 1150,
                                                               buoy("false", "true", "2"));
    ASSERT_TRUE(buoyActor && buoyActor->getBone() && buoyActor->getRenderNode());
    r.run.run(2);
    EXPECT_GT(buoyActor->getLocalBoundingBoxCenter().y, 0.4f) << "the model stands on its origin";
    EXPECT_LT(modelOffBody(buoyActor), 0.01f) << "standing";
    btVector3 lo, hi;
    buoyActor->getBone()->getBody()->getAabb(lo, hi);
    EXPECT_NEAR(lo.y(), 0.0f, 0.06f) << "the body's foot on the road";
    buoyActor->setPhysicsMode(true);
    buoyActor->addForce(btVector3(500, 100, 200), btVector3(0, 0, 0));
    for (int i = 0; i < 900 && (i < 5 || !buoyActor->getBone()->isSleeping()); ++i) r.run.step();
    ASSERT_TRUE(buoyActor->getBone()->isSleeping());
    r.run.run(1);
    EXPECT_LT(modelOffBody(buoyActor), 0.01f) << "at rest after the push";
    // Lying or standing, the model touches the road.
    const float* m = nullptr;
    buoyActor->getRenderNode()->getTransformMatrices(&m, nullptr);
    const vec3 size = buoyActor->getLocalBoundingBoxSize(), c = buoyActor->getLocalBoundingBoxCenter();
    float lowest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const vec3 p(c.x + ((k & 1) ? 0.5f : -0.5f) * size.x, c.y + ((k & 2) ? 0.5f : -0.5f) * size.y,
                     c.z + ((k & 4) ? 0.5f : -0.5f) * size.z);
        lowest = std::min(lowest, m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]);
    }
    EXPECT_NEAR(lowest, 0.0f, 0.06f) << "the model on the road, not above it";
}

// A resting obstacle is static until a hit: a traffic car driving close past it
// (the broadphase pairs their boxes, they never touch) leaves it asleep where it
// stands; it does not wake up and get pushed about by the solver.
TEST(RoadObstacles, TrafficDrivingClosePastLeavesThemAlone) {
    ActorRun r;
    ASSERT_TRUE(r.start());
    // The outer lane on the side away from the player car, the buoy 4 cm beside the car's box.
    const int lane = r.player()->getPosition().x > 0.0f ? 0 : 3;
    const float side = lane == 0 ? 1.0f : -1.0f;
    const float d = r.playerDistance() + 40.0f;
    cActorVehicleAI* car = r.placeCar(lane, d, 10.0f);
    ASSERT_TRUE(car && car->getBone());
    btVector3 lo, hi;
    car->getBone()->getBody()->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const float carHalf = 0.5f * (hi.x() - lo.x());
    cActorRoadObstacle* obstacle = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(0, 0, -(d + 25.0f)), 1100,
                                                              buoy("false", "true", "2"));
    ASSERT_TRUE(obstacle && obstacle->getBone());
    obstacle->getBone()->getBody()->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const float buoyHalf = 0.5f * (hi.x() - lo.x());
    obstacle->setPosition(vec3(cActorVehicleAI::laneX(lane) + side * (carHalf + buoyHalf + 0.04f), 0, -(d + 25.0f)));
    r.run.run(1);
    const btTransform start = obstacle->getBone()->getMatrixNow();
    btOverlappingPairCache* pairs = r.world()->getPhysicsWorld()->getDynamicsWorld()->getBroadphase()->getOverlappingPairCache();
    int pairedFrames = 0;
    for (int i = 0; i < 240 && -car->getPosition().z < d + 35.0f; ++i) {
        r.run.step();
        pairedFrames += pairs->findPair(car->getBone()->getBody()->getBroadphaseHandle(),
                                        obstacle->getBone()->getBody()->getBroadphaseHandle()) != nullptr;
        ASSERT_TRUE(obstacle->getBone()->isSleeping()) << "frame " << i;
    }
    EXPECT_GT(-car->getPosition().z, d + 35.0f) << "the car drove past";
    EXPECT_GT(pairedFrames, 10) << "close enough for the broadphase";
    EXPECT_FALSE(obstacle->isDynamic());
    EXPECT_EQ(obstacle->getBone()->getMatrixNow().getOrigin(), start.getOrigin());
}

// A lethal obstacle kills (achievement 17 counts), a harmless one does not; both are pushed
// with (5, 1, 2) and become free bodies; one that cannot be pushed stays put.
TEST(RoadObstacles, PlayerContacts) {
    struct sCase {
        const char* name;
        const char* lethal;
        const char* pushed;
        bool freeRide;
        bool invulnerable;
        bool kills;
        bool slows;
        bool moves;
    };
    const sCase cases[] = {
        {"lethal", "true", "true", false, false, true, false, true},
        {"buoy", "false", "true", false, false, false, false, true},
        {"lethal, not pushed", "true", "false", false, false, true, false, false},
        {"lethal in free ride", "true", "true", true, false, false, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ActorRun r;
        ASSERT_TRUE(r.start(c.freeRide));
        cActorPlayerCar* player = r.player();
        const float top = player->getTopSpeed();
        player->setSpeed(0.9f * top);
        const float d = r.playerDistance() + 30.0f;
        cActorRoadObstacle* obstacle = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(5, 0, -d), 1100,
                                                                  buoy(c.lethal, c.pushed, "1"));
        ASSERT_NE(obstacle, nullptr);
        ASSERT_NE(obstacle->getBone(), nullptr);
        const float startZ = obstacle->getBone()->getMatrixNow().getOrigin().z();
        r.hit(r.player(), obstacle);
        EXPECT_EQ(r.world()->getRunState() == eRunState::Crashed, c.kills);
        if (c.slows) {
            EXPECT_FLOAT_EQ(player->getSpeed(), 0.6f * top);
        }
        EXPECT_EQ(obstacle->isDynamic(), c.moves);
        if (c.moves) {
            EXPECT_TRUE(obstacle->isRebuildPending());
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().x(), 5.0f);
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().y(), 1.0f);
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().z(), 2.0f);
        }
        // A second contact of the knocked-over obstacle does nothing more.
        r.hit(obstacle, r.player());
        if (c.moves) {
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().x(), 5.0f);
        }
        r.run.run(30);
        ASSERT_NE(obstacle->getBone(), nullptr);
        const btVector3 at = obstacle->getBone()->getMatrixNow().getOrigin();
        if (c.moves) {
            EXPECT_TRUE(obstacle->getPendingForce().isZero());
            EXPECT_GT(std::fabs(at.z() - startZ) + std::fabs(at.x() - 5.0f), 0.01f);
        } else {
            EXPECT_FLOAT_EQ(at.z(), startZ);
            EXPECT_FLOAT_EQ(at.x(), 5.0f);
        }
    }
}

// A traffic car knocks an obstacle over; a lethal one wrecks the car.
TEST(RoadObstacles, TrafficContacts) {
    for (bool lethal : {false, true}) {
        SCOPED_TRACE(lethal ? "lethal" : "harmless");
        ActorRun r;
        ASSERT_TRUE(r.start());
        const float d = r.playerDistance() + 40.0f;
        cActorRoadObstacle* obstacle = r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(0.93f, 0, -d - 2), 1200,
                                                                  buoy(lethal ? "true" : "false", "true", "1"));
        cActorVehicleAI* car = r.placeCar(2, d, 10.0f);
        ASSERT_TRUE(obstacle && car);
        r.hit(car, obstacle);
        EXPECT_TRUE(obstacle->isDynamic());
        EXPECT_EQ(car->isDynamic(), lethal);
        EXPECT_EQ(r.world()->getRunState(), eRunState::Running);
    }
}

namespace {

bool paired(cGameWorldVrenn* world, Orvo::BulletRigidBody* a, Orvo::BulletRigidBody* b) {
    if (!a || !b || !a->getBody() || !b->getBody()) return false;
    btOverlappingPairCache* cache = world->getPhysicsWorld()->getDynamicsWorld()->getBroadphase()->getOverlappingPairCache();
    return cache->findPair(a->getBody()->getBroadphaseHandle(), b->getBody()->getBroadphaseHandle()) != nullptr;
}

}  // namespace

// The volumes see only what their rules need: each is made on top of a resting
// buoy (paired with it as it enters the world, then filtered apart) and still
// reports, through real contacts, the car its rule is about: a trigger fires
// on the player car and on the helicopter, a stopper stops a traffic car in
// its lane, a light trigger shades a traffic car.
// Traffic driven through the volumes: a trigger fires for it only where it allows
// traffic, and a stopper turned on with a car already in it stops that car.
TEST(LevelActors, TrafficThroughTheVolumes) {
    for (bool allows : {true, false}) {
        SCOPED_TRACE(allows ? "a trigger traffic may fire" : "a trigger for the player only");
        ActorRun r;
        ASSERT_TRUE(r.start());
        const float d = r.playerDistance() + 60.0f;
        cActorTrigger* trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 1400,
                                                       {{"CanTriggeredByNonPlayer", allows ? "true" : "false"}});
        ASSERT_NE(trigger, nullptr);
        trigger->setRoadDistance(d);
        cActorVehicleAI* car = r.placeCar(2, d - 6.0f, 4.0f);
        ASSERT_NE(car, nullptr);
        for (int i = 0; i < 240 && !trigger->isActivated(); ++i) r.run.step();
        EXPECT_EQ(trigger->isActivated(), allows);
        if (!allows) EXPECT_GT(-car->getPosition().z, d + 2.5f) << "the car has gone through";
    }
    ActorRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 30.0f;
    cActorAIStopper* stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(cGameWorldVrenn::getTrafficLaneX(2), 0, -d),
                                                       1401, {{"IsSmall", "true"}});
    ASSERT_NE(stopper, nullptr);
    stopper->setRoadDistance(d);
    cActorVehicleAI* car = r.placeCar(2, d - 2.0f, 0.5f);
    ASSERT_NE(car, nullptr);
    r.run.run(30);
    EXPECT_FALSE(car->isForcedStop()) << "an idle stopper stops nobody";
    stopper->setActive(true);
    for (int i = 0; i < 60 && !car->isForcedStop(); ++i) r.run.step();
    EXPECT_TRUE(car->isForcedStop());
}

TEST(LevelActors, VolumesReportTheirCarsAndLeaveTheObstaclesAlone) {
    enum eWhat { TriggerAndPlayer, TriggerAndHelicopter, StopperAndTraffic, LightTriggerAndTraffic };
    for (eWhat what : {TriggerAndPlayer, TriggerAndHelicopter, StopperAndTraffic, LightTriggerAndTraffic}) {
        SCOPED_TRACE(what);
        ActorRun r;
        ASSERT_TRUE(r.start());
        const float d = r.playerDistance() + 30.0f;
        const float laneX = cGameWorldVrenn::getTrafficLaneX(2);
        cActorRoadObstacle* obstacle =
            r.make<cActorRoadObstacle>("cActorRoadObstacle", vec3(laneX, 0, -d), 1300, buoy("false", "true", "1"));
        ASSERT_NE(obstacle, nullptr);
        ASSERT_NE(obstacle->getBone(), nullptr);
        r.run.run(1);
        Orvo::BulletRigidBody* volume = nullptr;
        cActorTrigger* trigger = nullptr;
        cActorAIStopper* stopper = nullptr;
        cActorLightTrigger* light = nullptr;
        if (what == TriggerAndPlayer || what == TriggerAndHelicopter) {
            trigger = r.make<cActorTrigger>("cActorTrigger", vec3(0, 0, -d), 1301);
            ASSERT_NE(trigger, nullptr);
            trigger->setRoadDistance(d);
            volume = trigger->getTriggerBody();
        } else if (what == StopperAndTraffic) {
            stopper = r.make<cActorAIStopper>("cActorAIStopper", vec3(laneX, 0, -d), 1301,
                                              {{"IsSmall", "true"}, {"ActiveOnSpawn", "true"}});
            ASSERT_NE(stopper, nullptr);
            stopper->setRoadDistance(d);
            volume = stopper->getTriggerBody();
        } else {
            light = r.make<cActorLightTrigger>("cActorLightTrigger", vec3(laneX, 0, -d), 1301, {{"ScaleMod", "2 3 6"}});
            ASSERT_NE(light, nullptr);
            volume = light->getTriggerBody();
        }
        ASSERT_NE(volume, nullptr);
        EXPECT_FALSE(paired(r.world(), volume, obstacle->getBone())) << "the buoy is no business of the volume";
        r.run.run(2);
        EXPECT_FALSE(paired(r.world(), volume, obstacle->getBone())) << "after steps";
        EXPECT_FALSE(obstacle->isDynamic());

        if (what == TriggerAndPlayer) {
            r.run.setScript(throttleOnly);
            for (int i = 0; i < 600 && !trigger->isActivated(); ++i) r.run.step();
            EXPECT_TRUE(trigger->isActivated());
        } else if (what == TriggerAndHelicopter) {
            r.world()->createHelicopter(d, 2, cGameWorldVrenn::kCarrierTopSpeed);
            ASSERT_NE(r.world()->mHelicopter, nullptr);
            Orvo::BulletRigidBody* heli = r.world()->mHelicopter->getBone();
            ASSERT_NE(heli, nullptr);
            // The helicopter comes in at its height: the volume is moved up to it.
            for (int i = 0; i < 600 && !trigger->isActivated(); ++i) {
                const btVector3 at = heli->getMatrixNow().getOrigin();
                trigger->setPosition(vec3(at.x(), at.y(), at.z()));
                r.run.step();
            }
            EXPECT_TRUE(trigger->isActivated());
        } else if (what == StopperAndTraffic) {
            cActorVehicleAI* car = r.placeCar(2, d - 3.0f, 0.5f);
            ASSERT_NE(car, nullptr);
            for (int i = 0; i < 300 && !car->isForcedStop(); ++i) r.run.step();
            EXPECT_TRUE(car->isForcedStop());
        } else {
            cActorVehicleAI* car = r.placeCar(2, d - 6.0f, 4.0f);
            ASSERT_NE(car, nullptr);
            ASSERT_FALSE(car->isInShadow());
            for (int i = 0; i < 300 && !car->isInShadow(); ++i) r.run.step();
            EXPECT_TRUE(car->isInShadow());
        }
    }
}
