// Crossing traffic, the plane fly-by and the helicopter prop in runs of the
// scripted-run harness: trains and crossing cars placed beside the road as a
// spawn point sends them, touched through the run world's hit handlers; the
// plane started by the run world and followed through its flight; the prop,
// which the game never makes, made directly.
#include "support/RunFixture.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/Actor.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/SoundData.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "tools/content/CrossingContent.h"
#include "tools/content/GameDataContent.h"
#include "tools/content/ModelsContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace scriptedrun;
using Orvo::vec3;

namespace {

// Reaches the player car's invulnerable flag (legal through a member pointer of the derived class).
struct PlayerPeek : cActorPlayerCar {
    static bool cActorPlayerCar::*invulnerable() { return &PlayerPeek::mInvulnerable; }
};

// A run world whose plane mark a test can set.
class cPlaneWorld : public cGameWorldVrenn {
public:
    void setNextPlaneMark(float mark) { mNextPlane = mark; }
};

const float kDt = 1.0f / 60.0f;
const float kPi = 3.14159265f;

std::string trafficModel() { return orvocontent::trafficMeshOf(orvocontent::trafficTables()[0]); }

class CrossRun : public runfixture::cRunFixture {
public:
    bool start(bool freeRide = false, bool planeWorld = false) {
        sConfig config;
        config.noTraffic = true;
        config.freeRide = freeRide;
        config.theme = 1;  // the theme with a train
        if (planeWorld) config.makeWorld = [] { return new cPlaneWorld(); };
        if (!startRun(config, 3)) return false;
        return isRunning();
    }

    // A crossing actor as a spawn point sends it: files, orientation (yaw about y),
    // position, speed, lifetime, road distance and kind, then added to the world.
    cActorCrossTraffic* send(int kind, const vec3& position, float yaw, float speed, float lifetime = 10.0f) {
        cActorCrossTraffic* actor = new cActorCrossTraffic();
        if (kind == cActorCrossTraffic::kTrain) {
            actor->setRenderModelFilename(orvocontent::kTrainModel);
            actor->setPhysicsFilename(orvocontent::physicsPathOf(orvocontent::kTrainModel).c_str());
        } else {
            actor->setRenderModelFilename(trafficModel().c_str());
            actor->setPhysicsFilename(orvocontent::physicsPathOf(trafficModel()).c_str());
        }
        actor->setOrientation(Orvo::quat(vec3(0, 1, 0), yaw));
        actor->setPosition(position);
        actor->setSpeed(speed);
        actor->setLifetime(lifetime);
        actor->setRoadDistance(-position.z);
        actor->setSpawnType(kind);
        EXPECT_TRUE(world()->addActor(actor));
        return actor;
    }
    // Sounds whose file starts with `prefix` (slot -1), or of a slot.
    int soundsOf(const char* prefix, int slot = -1) const {
        int n = 0;
        for (const sSoundEvent& e : run.soundLog()) {
            if (e.slot == slot && (slot != -1 || e.file.compare(0, std::strlen(prefix), prefix) == 0)) ++n;
        }
        return n;
    }
};

std::vector<int> subMeshes(Orvo::cRenderNodeModel* node) {
    return node ? node->getSubMeshIDs(node->getHandle(), true) : std::vector<int>();
}

// The render node's world origin.
vec3 nodeOrigin(Orvo::cRenderNodeModel* node) {
    const float* relative = nullptr;
    const float* absolute = nullptr;
    node->getTransformMatrices(&relative, &absolute);
    return absolute ? vec3(absolute[12], absolute[13], absolute[14]) : vec3();
}

vec3 bodyOrigin(cActorCrossTraffic* actor) {
    Orvo::BulletRigidBody* body = actor->getBone();
    const btVector3 o = body ? body->getMatrix().getOrigin() : btVector3(0, 0, 0);
    return vec3(o.x(), o.y(), o.z());
}

}  // namespace

// The train travels along its own -z axis at its speed, whatever way it faces;
// its node and body go with it, and the heading reports the x of its travel.
TEST(CrossingTraffic, TravelsAlongItsLocalMinusZ) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    struct sCase {
        float yaw;
        vec3 direction;  // world direction of travel
    } cases[] = {{0.0f, vec3(0, 0, -1)}, {kPi / 2, vec3(-1, 0, 0)}, {-kPi / 2, vec3(1, 0, 0)}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.yaw);
        const vec3 start(20.0f, 0.0f, r.player()->getPosition().z - 60.0f);
        cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, start, c.yaw, 12.0f, -1.0f);
        ASSERT_NE(train->getRenderNode(), nullptr);
        r.run.run(30);
        const float travelled = 12.0f * 30 * kDt;
        const vec3 p = train->getPosition();
        EXPECT_NEAR(p.x, start.x + c.direction.x * travelled, 1e-3f);
        EXPECT_NEAR(p.z, start.z + c.direction.z * travelled, 1e-3f);
        EXPECT_NEAR(train->getHeadingX(), c.direction.x, 1e-5f);
        EXPECT_NEAR(train->getAge(), 30 * kDt, 1e-4f);
        const vec3 n = nodeOrigin(train->getRenderNode());
        const vec3 b = bodyOrigin(train);
        EXPECT_NEAR(n.x, p.x, 1e-3f);
        EXPECT_NEAR(n.z, p.z, 1e-3f);
        EXPECT_NEAR(b.x, p.x, 1e-3f);
        EXPECT_NEAR(b.z, p.z, 1e-3f);
        EXPECT_FALSE(train->isDynamic());
        r.world()->releaseActor(train);
    }
}

// A crossing actor's body leaves the world once the actor's whole box is past the
// road's far barrier, moving away; the actor and its body travel on. One that
// travels along the road keeps its body in the world.
TEST(CrossingTraffic, ItsBodyLeavesTheWorldPastTheRoad) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    struct sCase {
        const char* what;
        int kind;
        float x, yaw;
        bool leaves;
    } cases[] = {
        {"a car to +x", cActorCrossTraffic::kTrafficCar, -20.0f, -kPi / 2, true},
        {"a car to -x", cActorCrossTraffic::kTrafficCar, 20.0f, kPi / 2, true},
        {"a train to +x", cActorCrossTraffic::kTrain, -30.0f, -kPi / 2, true},
        {"a train along the road", cActorCrossTraffic::kTrain, 10.0f, 0.0f, false},
    };
    const float past = cGameWorldVrenn::kRoadHalfWidth + 1.0f;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const vec3 start(c.x, 0.0f, r.player()->getPosition().z - 60.0f);
        cActorCrossTraffic* actor = r.send(c.kind, start, c.yaw, 25.0f, -1.0f);
        Orvo::BulletRigidBody* body = actor->getBone();
        ASSERT_NE(body, nullptr);
        bool left = false;
        for (int i = 0; i < 240 && !left; ++i) {
            r.run.step();
            const float x = actor->getPosition().x;
            const bool pastRoad = c.yaw < 0 ? x + actor->getLeftExtent() > past : x + actor->getRightExtent() < -past;
            left = !body->isInWorld();
            EXPECT_EQ(left, c.leaves && pastRoad) << "at x " << x;
        }
        EXPECT_EQ(left, c.leaves);
        r.run.run(10);
        EXPECT_NEAR(bodyOrigin(actor).x, actor->getPosition().x, 1e-3f);
        EXPECT_NEAR(bodyOrigin(actor).z, actor->getPosition().z, 1e-3f);
        r.world()->releaseActor(actor);
    }
}

// Paused and counting down, the train stands, also when it is updated itself;
// when the run goes on it moves again.
TEST(CrossingTraffic, StandsStillWhilePausedOrCountingDown) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(20, 0, -80), kPi / 2, 12.0f);
    r.run.run(2);
    const float x0 = train->getPosition().x;
    r.world()->pauseGame(false);
    ASSERT_EQ(r.world()->getRunState(), eRunState::Paused);
    r.run.run(20);
    train->update(kDt);
    EXPECT_EQ(train->getPosition().x, x0);
    r.world()->resumeGame();
    ASSERT_EQ(r.world()->getRunState(), eRunState::CountDown);
    r.run.run(20);
    train->update(kDt);
    EXPECT_EQ(train->getPosition().x, x0);
    EXPECT_NEAR(train->getAge(), 2 * kDt, 1e-5f);
    r.run.run(3 * 60);
    ASSERT_EQ(r.world()->getRunState(), eRunState::Running);
    EXPECT_LT(train->getPosition().x, x0 - 1.0f);
}

// A traffic car that runs into a train is wrecked, shakes the camera and
// sounds once per hit-timer second; the train is never wrecked.
TEST(CrossingTraffic, TrainSurvivesTraffic) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float d = -r.player()->getPosition().z + 40.0f;
    cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(10, 0, -d), kPi / 2, 12.0f);
    cActorVehicleAI* car = r.placeCar(2, d - 3.0f, 10.0f);
    cActorVehicleAI* second = r.placeCar(1, d - 3.0f, 10.0f);
    ASSERT_TRUE(car && second);
    r.hit(car, train);
    r.hit(train, second);
    EXPECT_TRUE(car->isDynamic());
    EXPECT_TRUE(second->isDynamic());
    EXPECT_EQ(car->getHitTimer(), 1.0f);
    EXPECT_EQ(r.world()->getCameraShake(), 0.0625f);
    EXPECT_EQ(r.soundsOf("sounds/impact/hit"), 2);
    r.run.run(5);
    EXPECT_FALSE(train->isDynamic());
    EXPECT_FALSE(train->isDying());
    EXPECT_FALSE(train->isDead());
    EXPECT_EQ(train->getSmokeEmitter(), nullptr);
    EXPECT_TRUE(car->isDead());
    EXPECT_TRUE(r.isLive(train));
    EXPECT_EQ(r.world()->getRunState(), eRunState::Running);
}

// A train kills a player who is not invulnerable and is then marked scored,
// so the wreck touching it again pays nothing; an invulnerable player drives
// through; in free ride it only slows the car. A wreck from another crash that
// touches a train pays its chain bonus once.
TEST(CrossingTraffic, TrainAgainstThePlayer) {
    struct sCase {
        const char* name;
        bool invulnerable;
        bool freeRide;
        bool crashedBefore;
        eRunState::Enum state;
        size_t bonuses;
    } cases[] = {
        {"kills", false, false, false, eRunState::Crashed, 0},
        {"invulnerable", true, false, false, eRunState::Running, 0},
        {"free ride", false, true, false, eRunState::Running, 0},
        {"chain bonus once", false, false, true, eRunState::Crashed, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrossRun r;
        ASSERT_TRUE(r.start(c.freeRide));
        cActorPlayerCar* player = r.player();
        const float d = -player->getPosition().z + 20.0f;
        cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(10, 0, -d), kPi / 2, 12.0f);
        if (c.invulnerable) player->*PlayerPeek::invulnerable() = true;
        if (c.crashedBefore) {
            r.world()->PlayerDeath();
            ASSERT_EQ(r.world()->getRunState(), eRunState::Crashed);
        }
        const size_t bonusesBefore = r.world()->getBonusQueue().size();
        const int chainBefore = r.world()->getChainCounter();
        r.hit(player, train);
        r.hit(train, player);
        EXPECT_EQ(r.world()->getRunState(), c.state);
        EXPECT_EQ(train->isScored(), c.state == eRunState::Crashed);
        EXPECT_EQ(r.world()->getBonusQueue().size() - bonusesBefore, c.bonuses);
        EXPECT_EQ(r.world()->getChainCounter() - chainBefore, static_cast<int>(c.bonuses));
        if (c.bonuses) {
            EXPECT_EQ(r.world()->getBonusQueue().back(), 20);
        }
        EXPECT_FALSE(train->isDynamic());
        if (c.freeRide) {
            EXPECT_FALSE(player->isDynamic());
        }
    }
}

// Two traffic cars run into one crossing car, before and after its wreck is
// made: it dies once (one smoke, and the wreck material stays on its body
// instead of being swapped back), and the car that hits the wreck lives on.
TEST(CrossingTraffic, CrossingCarHitTwiceDiesOnce) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float d = -r.player()->getPosition().z + 40.0f;
    cActorCrossTraffic* crossing = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -d), kPi / 2, 8.0f);
    Orvo::cRenderNodeModel* node = crossing->getRenderNode();
    const std::vector<int> meshes = subMeshes(node);
    ASSERT_GE(meshes.size(), 2u);
    int wreckMesh = -1;
    for (int mesh : meshes) {
        if (std::string(node->getMeshName(mesh)) == std::string(node->getMeshName(meshes[0])) + "_") wreckMesh = mesh;
    }
    ASSERT_NE(wreckMesh, -1);
    const int bodyMaterial = node->getMeshMaterialID(meshes[0]);
    const int wreckMaterial = node->getMeshMaterialID(wreckMesh);

    cActorVehicleAI* first = r.placeCar(2, d - 3.0f, 10.0f);
    cActorVehicleAI* second = r.placeCar(1, d - 3.0f, 10.0f);
    ASSERT_TRUE(first && second);
    r.hit(first, crossing);
    EXPECT_TRUE(crossing->isDynamic());
    EXPECT_TRUE(crossing->isDying());
    EXPECT_FALSE(crossing->isDead());
    r.run.run(2);
    ASSERT_TRUE(crossing->isDead());
    Orvo::cRenderNodePyro* smoke = crossing->getSmokeEmitter();
    EXPECT_NE(smoke, nullptr);
    EXPECT_EQ(node->getMeshMaterialID(meshes[0]), wreckMaterial);
    EXPECT_NE(crossing->getBone(), nullptr);  // rebuilt as a free body

    r.hit(second, crossing);
    r.run.run(2);
    EXPECT_TRUE(first->isDynamic());
    EXPECT_FALSE(second->isDynamic());  // the crossing car was already hit
    EXPECT_EQ(crossing->getSmokeEmitter(), smoke);
    EXPECT_EQ(node->getMeshMaterialID(meshes[0]), wreckMaterial);
    EXPECT_EQ(node->getMeshMaterialID(wreckMesh), bodyMaterial);
    // A wreck makes no crossing zone.
    EXPECT_TRUE(r.world()->getCrossTrafficInfos().empty());
}

// Every actor that turns dynamic gets the same kind of wreck body, at its place, tipping forward,
// with the description's friction and itself as user data; what differs is its own: a crossing
// car flies on at its speed along -z whatever way it faced, bounces and keeps the default filter;
// a traffic car keeps its speed in the car group; an obstacle only bounces.
TEST(CrossingTraffic, WreckBodiesOfTheActorsThatTurnDynamic) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float d = r.world()->getPlayerDistance() + 40.0f;
    cActorCrossTraffic* crossing = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -d), kPi / 2, 7.0f);
    cActorVehicleAI* car = r.placeCar(0, d + 10.0f, 10.0f);
    cActorRoadObstacle* obstacle = r.make<cActorRoadObstacle>(
        "cActorRoadObstacle", vec3(-2.3f, 0, -(d + 20.0f)), 1300,
        {{"RenderModelFilename", "models/road_work/bouy.h3d"}, {"PhysicsFilename", "models/road_work/bouy.xml"}});
    ASSERT_TRUE(crossing && car && obstacle);
    struct sCase {
        const char* name;
        Orvo::cActorMesh* actor;
        std::function<void()> turnDynamic;
        float linearZ;
        float restitution;
        int group;
        int mask;
    } const cases[] = {
        {"crossing car", crossing, [&] { crossing->setPhysicsMode(true), crossing->recreateDynamicBone(); }, -7.0f,
         1.0f, 1, -1},
        {"traffic car", car, [&] { car->setPhysicsMode(true), car->recreateDynamicBone(); }, -10.0f, 0.0f, 2, 31},
        {"road obstacle", obstacle, [&] { obstacle->setPhysicsMode(true), obstacle->recreateDynamicBone(); }, 0.0f,
         1.0f, 1, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3 at = c.actor->getPosition();
        c.turnDynamic();
        ASSERT_NE(c.actor->getBone(), nullptr);
        btRigidBody* body = c.actor->getBone()->getBody();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->isStaticOrKinematicObject());
        EXPECT_EQ(body->getUserPointer(), static_cast<void*>(c.actor));
        EXPECT_NEAR(body->getWorldTransform().getOrigin().x(), at.x, 1e-4f);
        EXPECT_NEAR(body->getWorldTransform().getOrigin().z(), at.z, 1e-3f);
        EXPECT_FLOAT_EQ(body->getLinearVelocity().x(), 0.0f);
        EXPECT_FLOAT_EQ(body->getLinearVelocity().z(), c.linearZ);
        EXPECT_FLOAT_EQ(body->getAngularVelocity().x(), -20.0f);
        EXPECT_FLOAT_EQ(body->getRestitution(), c.restitution);
        const Orvo::cPhysicsMeshEntry* entry =
            Orvo::cPhysicsMeshManager::getSingleton()->loadMesh(c.actor->getPhysicsFilename(), 1.0f);
        ASSERT_NE(entry, nullptr);
        EXPECT_FLOAT_EQ(body->getFriction(), entry->mFriction);
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, c.group);
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, c.mask);
    }
    EXPECT_FLOAT_EQ(car->getBone()->getBody()->getCollisionShape()->getMargin(), 0.05f);
    for (Orvo::cActorMesh* wreck : {static_cast<Orvo::cActorMesh*>(crossing), static_cast<Orvo::cActorMesh*>(car)}) {
        const std::vector<int> shadow = runfixture::flagsOf(wreck->getRenderNode(), "soft_shadow");
        ASSERT_FALSE(shadow.empty());
        for (int flags : shadow) EXPECT_EQ(flags, 15) << "the soft shadow goes with the wreck";
    }
}

// The player against a crossing car: killed and the car wrecked; hitting the
// wreck again does not die again nor pay.
TEST(CrossingTraffic, CrossingCarAgainstThePlayer) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float d = -r.player()->getPosition().z + 20.0f;
    cActorCrossTraffic* crossing = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -d), kPi / 2, 8.0f);
    r.hit(r.player(), crossing);
    EXPECT_EQ(r.world()->getRunState(), eRunState::Crashed);
    EXPECT_TRUE(crossing->isDynamic());
    const size_t bonuses = r.world()->getBonusQueue().size();
    r.run.run(2);
    r.hit(crossing, r.player());
    EXPECT_EQ(r.world()->getBonusQueue().size(), bonuses);
    EXPECT_TRUE(crossing->isDead());
}

// Crossing zones are rebuilt every frame from the cars and trains that are not
// wrecked; a custom model makes none. A traffic car that would meet the zone
// brakes for it. Past its lifetime, or 50 m behind, a crossing actor is released.
TEST(CrossingTraffic, ZonesAndRelease) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float p = -r.player()->getPosition().z;
    cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(15, 0, -(p + 45)), kPi / 2, 6.0f, 1.0f);
    cActorCrossTraffic* custom = r.send(cActorCrossTraffic::kCustom, vec3(-15, 0, -(p + 30)), -kPi / 2, 3.0f, 20.0f);
    r.run.run(1);
    const auto& infos = r.world()->getCrossTrafficInfos();
    ASSERT_EQ(infos.size(), 1u);
    const float x = train->getPosition().x;
    EXPECT_NEAR(infos[0].distance, p + 45, 1e-3f);
    EXPECT_NEAR(infos[0].centreX, x + (train->getLeftExtent() + train->getRightExtent()) / 2, 1e-3f);
    EXPECT_NEAR(infos[0].halfWidth, (train->getRightExtent() - train->getLeftExtent()) / 2, 1e-3f);
    // The train model is 18 m long along its heading, which is the road's x here.
    EXPECT_NEAR(train->getRightExtent() - train->getLeftExtent(), 18.4f, 0.05f);
    EXPECT_NEAR(infos[0].lateralSpeed, -6.0f, 1e-4f);
    EXPECT_TRUE(r.world()->isCrossingTraficBeforeMe(p + 25, infos[0].centreX - 3 * 6.0f, 20.0f / 3));

    // Its lifetime of 1 s runs out: released, and its zone goes with it.
    r.run.run(60);
    EXPECT_FALSE(r.isLive(train));
    EXPECT_TRUE(r.world()->getCrossTrafficInfos().empty());
    EXPECT_TRUE(r.isLive(custom));
    // 50 m behind the player: released too.
    custom->setRoadDistance(r.world()->getPlayerDistance() - 51.0f);
    r.run.run(1);
    EXPECT_FALSE(r.isLive(custom));

    // A reset releases every crossing actor at once.
    cActorCrossTraffic* car = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -(p + 60)), kPi / 2, 3.0f);
    r.world()->Reset();
    EXPECT_FALSE(r.isLive(car));
}

// Through the physics step: a train across the road ahead stops the player's
// run as a crash, and the floating origin moves a crossing actor's road
// distance with its place.
TEST(CrossingTraffic, ATrainOnTheRoadCrashesThePlayerThroughPhysics) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const vec3 at = r.player()->getPosition();
    cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(at.x + 4.0f, 0, at.z - 30.0f), kPi / 2, 2.0f);
    r.run.setScript(&throttleOnly);
    for (int i = 0; i < 6 * 60 && r.world()->getRunState() == eRunState::Running; ++i) r.run.run(1);
    EXPECT_EQ(r.world()->getRunState(), eRunState::Crashed);
    EXPECT_TRUE(train->isScored());
    EXPECT_FALSE(train->isDynamic());

    const float road = train->getRoadDistance();
    const float z = train->getPosition().z;
    r.world()->offsetWorld(100.0f);
    EXPECT_FLOAT_EQ(train->getRoadDistance(), road - 100.0f);
    EXPECT_FLOAT_EQ(train->getPosition().z, z + 100.0f);
}

// A trigger of type 3 ends the life of the crossing actor that sets it off
// (the run world releases it); set off by a car it does nothing.
TEST(CrossingTraffic, AnEndTriggerReleasesTheCrossingActor) {
    for (bool byCrossing : {true, false}) {
        SCOPED_TRACE(byCrossing);
        CrossRun r;
        ASSERT_TRUE(r.start());
        cActorCrossTraffic* crossing = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -200), kPi / 2, 1.0f, 30.0f);
        cActorTrigger* trigger = new cActorTrigger();
        trigger->setTriggerType(cActorTrigger::kEndCrossing);
        trigger->setPosition(vec3(0, 0, -200));
        ASSERT_TRUE(r.world()->addActor(trigger));
        trigger->activate(byCrossing ? static_cast<Orvo::cActor*>(crossing) : r.player(), false, false);
        EXPECT_TRUE(trigger->isActivated());
        EXPECT_FLOAT_EQ(crossing->getLifetime(), byCrossing ? 0.1f : 30.0f);
        r.run.run(10);
        EXPECT_EQ(r.isLive(crossing), !byCrossing);
    }
}

// A traffic car that would reach the crossing while the train is across its
// lane stops for it, and drives on once the train has passed.
TEST(CrossingTraffic, TrafficStopsForATrain) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    const float p = -r.player()->getPosition().z;
    cActorVehicleAI* car = r.placeCar(1, p + 15, 10.0f);
    ASSERT_NE(car, nullptr);
    // Across the car's lane 20 m ahead, moving to -x at 6 m/s: at 10 m/s the car
    // would meet it, at 6.95 m/s it would find it gone, so it brakes.
    r.send(cActorCrossTraffic::kTrain, vec3(3, 0, -(p + 35)), kPi / 2, 6.0f, 30.0f);
    r.run.run(2);
    EXPECT_TRUE(car->isCrossingStop());
    EXPECT_LT(car->getSpeed(), 10.0f);
}

// The train takes one of its "_color" skins at random, with one draw; a model
// without skins keeps its material and draws nothing.
TEST(CrossingTraffic, RandomTrainSkin) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    cActorCrossTraffic* train = r.send(cActorCrossTraffic::kTrain, vec3(20, 0, -100), kPi / 2, 0.0f);
    Orvo::cRenderNodeModel* node = train->getRenderNode();
    const std::vector<int> meshes = subMeshes(node);
    ASSERT_FALSE(meshes.empty());
    std::set<int> skins;
    for (int mesh : meshes) {
        if (std::strstr(node->getMeshName(mesh), "train_color")) skins.insert(node->getMeshMaterialID(mesh));
    }
    ASSERT_EQ(skins.size(), static_cast<size_t>(orvocontent::kTrainSkinCount));
    const int plain = node->getMeshMaterialID(meshes[0]);
    EXPECT_EQ(skins.count(plain), 0u);
    std::set<int> seen;
    for (int i = 0; i < 30; ++i) {
        const uint64_t draws = RunRandom::getDrawCount();
        train->RandomTrainSkin();
        EXPECT_EQ(RunRandom::getDrawCount(), draws + 1);
        const int chosen = node->getMeshMaterialID(meshes[0]);
        EXPECT_EQ(skins.count(chosen), 1u);
        seen.insert(chosen);
    }
    EXPECT_EQ(seen.size(), skins.size());

    cActorCrossTraffic* car = r.send(cActorCrossTraffic::kTrafficCar, vec3(20, 0, -110), kPi / 2, 0.0f);
    Orvo::cRenderNodeModel* carNode = car->getRenderNode();
    const int first = subMeshes(carNode)[0];
    const int material = carNode->getMeshMaterialID(first);
    const uint64_t draws = RunRandom::getDrawCount();
    car->RandomTrainSkin();
    EXPECT_EQ(carNode->getMeshMaterialID(first), material);
    EXPECT_EQ(RunRandom::getDrawCount(), draws);
}

// Creation hides the indicator and brake lamps and keeps the body kinematic
// and awake; a missing physics file leaves it without a body when it is wrecked.
TEST(CrossingTraffic, CreationAndAMissingPhysicsFile) {
    CrossRun r;
    ASSERT_TRUE(r.start());
    cActorCrossTraffic* crossing = r.send(cActorCrossTraffic::kTrafficCar, vec3(6, 0, -100), kPi / 2, 0.0f);
    Orvo::cRenderNodeModel* node = crossing->getRenderNode();
    int lamps = 0;
    for (int mesh : subMeshes(node)) {
        const char* name = node->getMeshName(mesh);
        if (std::strstr(name, "index") || std::strstr(name, "brake")) {
            ++lamps;
            EXPECT_EQ(h3dGetNodeFlags(mesh), 15) << name;
        }
    }
    EXPECT_EQ(lamps, 4);
    ASSERT_NE(crossing->getBone(), nullptr);
    EXPECT_FALSE(crossing->boneSleeping());
    EXPECT_NE(crossing->getBone()->getBody()->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT, 0);

    crossing->setPhysicsFilename("models/none/missing.xml");
    crossing->setPhysicsMode(true);
    r.run.run(1);
    EXPECT_EQ(crossing->getBone(), nullptr);
    EXPECT_FALSE(crossing->isBodyRebuildPending());
}

// The plane: started when the run passes its mark at more than half the top
// speed, it warns, sounds slot 12 after 1 s, drops its first coin 3 s after it
// appeared and then at most one a second for 8 s, at its height and 15 m ahead
// of itself, flies off and is released by the run world.
TEST(PlaneFlyBy, CoinsFromThreeSecondsAtMostOneASecond) {
    CrossRun r;
    ASSERT_TRUE(r.start(false, true));
    cPlaneWorld* world = static_cast<cPlaneWorld*>(r.world());
    r.run.setScript(&throttleOnly);
    r.run.run(4 * 60);
    ASSERT_GT(r.player()->getSpeed(), 0.5f * r.player()->getTopSpeed());
    world->setNextPlaneMark(world->getRunDistance() - 1.0f);
    r.run.run(1);  // the mark is passed: the plane is made
    cActorPlane* plane = nullptr;
    for (const auto& actor : world->getActors()) {
        if (cActorPlane* p = dynamic_cast<cActorPlane*>(actor.get())) plane = p;
    }
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->getRenderNode(), nullptr);
    EXPECT_EQ(h3dGetNodeFlags(plane->getRenderNode()->getHandle()), 16);
    cSoundData* bank = cSoundData::getSingleton();
    ASSERT_TRUE(bank && bank->getSoundInstance(eSound::PlaneFlyBy));
    EXPECT_FALSE(bank->getSoundInstance(eSound::PlaneFlyBy)->getBuffers().empty()) << "cached at creation";
    EXPECT_GT(world->getNextPlaneMark(), world->getRunDistance() + 1999.0f);
    r.run.run(1);  // its first update
    const int appeared = r.run.frame() - 1;
    EXPECT_EQ(plane->getPhase(), 1);
    EXPECT_NEAR(plane->getDistance(), world->getRunDistance() - 5.0f, 1.0f);

    std::vector<int> coinFrames;
    std::vector<float> coinTimes;  // the plane's timer in its coin phase
    // A coin is known by its place and distance (a new coin may take a released one's memory).
    std::set<std::pair<cActorCoin*, float>> known;
    for (cActorCoin* coin : world->getCoins()) known.insert(std::make_pair(coin, coin->getRunDistance()));
    int soundFrame = -1;
    for (int i = 0; i < 16 * 60 && r.isLive(plane); ++i) {
        r.run.run(1);
        for (cActorCoin* coin : world->getCoins()) {
            if (!known.insert(std::make_pair(coin, coin->getRunDistance())).second) continue;
            if (coin->getDropHeight() != 3.0f) continue;  // a coin row of the road
            coinFrames.push_back(r.run.frame() - 1);
            coinTimes.push_back(plane->getTimer());
            EXPECT_NEAR(coin->getRunDistance(), plane->getDistance() + 15.0f, 1.0f);
        }
        if (soundFrame < 0 && r.soundsOf("", eSound::PlaneFlyBy) > 0) soundFrame = r.run.frame() - 1;
        if (r.isLive(plane)) {
            const vec3 at = plane->getPosition();
            EXPECT_EQ(at.x, 0.0f);
            EXPECT_EQ(at.y, 3.0f);
        }
    }
    EXPECT_FALSE(r.isLive(plane)) << plane->getPhase();
    EXPECT_NEAR((soundFrame - appeared) * kDt, 1.0f, 2.5f * kDt);
    ASSERT_EQ(coinFrames.size(), 8u);
    EXPECT_NEAR((coinFrames[0] - appeared) * kDt, 3.0f, 2.5f * kDt);
    for (size_t i = 1; i < coinFrames.size(); ++i) {
        EXPECT_GT(coinTimes[i] - coinTimes[i - 1], 1.0f);
        const int gap = coinFrames[i] - coinFrames[i - 1];
        EXPECT_TRUE(gap == 60 || gap == 61) << gap;
    }
    EXPECT_LT((coinFrames.back() - appeared) * kDt, 11.0f);
    EXPECT_EQ(r.soundsOf("", eSound::PlaneFlyBy), 1);
    // The flight's coins share one last-coin time, which the run statics reset.
    EXPECT_GT(cActorPlane::getLastCoinTime(), 8.0f);
    RunRandom::resetRunStatics();
    EXPECT_EQ(cActorPlane::getLastCoinTime(), 0.0f);
}

// A mark passed while the car is slower than half its top speed, or while a
// carrier is on the road, waits; in free ride the mark is passed without a plane.
TEST(PlaneFlyBy, TheMarkWaitsForSpeedAndFreeRideHasNone) {
    for (bool freeRide : {false, true}) {
        SCOPED_TRACE(freeRide);
        CrossRun r;
        ASSERT_TRUE(r.start(freeRide, true));
        cPlaneWorld* world = static_cast<cPlaneWorld*>(r.world());
        auto planes = [&] {
            int n = 0;
            for (const auto& actor : world->getActors()) n += dynamic_cast<cActorPlane*>(actor.get()) ? 1 : 0;
            return n;
        };
        ASSERT_LT(r.player()->getSpeed(), 0.5f * r.player()->getTopSpeed());
        world->setNextPlaneMark(0.01f);
        r.run.run(5);
        ASSERT_GT(world->getRunDistance(), 0.01f);  // passed, but too slow
        EXPECT_EQ(planes(), 0);
        EXPECT_EQ(world->getNextPlaneMark(), 0.01f);
        world->setNextPlaneMark(1e9f);
        r.run.setScript(&throttleOnly);
        r.run.run(4 * 60);
        ASSERT_GT(r.player()->getSpeed(), 0.5f * r.player()->getTopSpeed());
        // Fast enough now, but a carrier is on the road.
        world->createTrailer(world->getPlayerDistance() + 20.0f, 0, cGameWorldVrenn::kCarrierTopSpeed);
        ASSERT_TRUE(world->hasCarrier());
        world->setNextPlaneMark(0.01f);
        r.run.run(2);
        EXPECT_EQ(planes(), 0);
        EXPECT_EQ(world->getNextPlaneMark(), 0.01f);
        world->removeTrailer();
        r.run.run(60);
        EXPECT_EQ(planes(), freeRide ? 0 : 1);
        EXPECT_GT(world->getNextPlaneMark(), 2000.0f);
    }
}

// A trailer truck that runs into a crossing car wrecks it and queues a bonus
// of 2; the helicopter flies over it, and a train is wrecked by neither.
TEST(CrossingTraffic, CarriersAgainstCrossingActors) {
    struct sCase {
        bool helicopter;
        int kind;
        bool wrecked;
    } cases[] = {{false, cActorCrossTraffic::kTrafficCar, true},
                 {true, cActorCrossTraffic::kTrafficCar, false},
                 {false, cActorCrossTraffic::kTrain, false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helicopter << " " << c.kind);
        CrossRun r;
        ASSERT_TRUE(r.start());
        const float d = -r.player()->getPosition().z + 25.0f;
        if (c.helicopter) {
            r.world()->createHelicopter(d, 2, cGameWorldVrenn::kCarrierTopSpeed);
        } else {
            r.world()->createTrailer(d, 2, cGameWorldVrenn::kCarrierTopSpeed);
        }
        Orvo::cActor* carrier = c.helicopter ? static_cast<Orvo::cActor*>(r.world()->mHelicopter)
                                             : static_cast<Orvo::cActor*>(r.world()->mTrailer);
        ASSERT_NE(carrier, nullptr);
        cActorCrossTraffic* crossing = r.send(c.kind, vec3(6, 0, -(d + 3)), kPi / 2, 8.0f);
        const size_t bonuses = r.world()->getBonusQueue().size();
        r.hit(carrier, crossing);
        r.hit(crossing, carrier);
        EXPECT_EQ(crossing->isDynamic(), c.wrecked);
        EXPECT_EQ(crossing->isDying(), c.wrecked);
        ASSERT_EQ(r.world()->getBonusQueue().size(), bonuses + (c.wrecked ? 1 : 0));
        if (c.wrecked) {
            EXPECT_EQ(r.world()->getBonusQueue().back(), 2);
        }
    }
}

TEST(HelicopterProp, PartNames) {
    const struct {
        int part;
        const char* name;
    } cases[] = {{0, "heli"}, {1, "heli_prop001"}, {2, "heli_prop_2"}, {3, "rope_magnet"}, {4, ""}, {-1, ""}};
    for (const auto& c : cases) EXPECT_STREQ(cActorHeli::getPartName(c.part), c.name) << c.part;
}

// The prop closes its lane, flies in at 30 m/s to 25 m ahead, waits facing
// backwards with its magnet out, catches the car that comes within 5 m in its
// lane (controls locked, riding at 1.5 m), lets it go after 200 m and flies
// off; one that nobody reaches gives up after 15 s. Either way the lane opens
// again.
TEST(HelicopterProp, CatchesOrGivesUp) {
    for (bool inPlayersLane : {true, false}) {
        SCOPED_TRACE(inPlayersLane);
        CrossRun r;
        ASSERT_TRUE(r.start());
        cGameWorldVrenn* world = r.world();
        const int playerLane = world->getPlayerTrafficLane();
        const int lane = inPlayersLane ? playerLane : (playerLane + 2) % 4;
        cActorHeli* heli = cActorHeli::createHeli(world, lane);
        ASSERT_NE(heli, nullptr);
        Orvo::cRenderNodeModel* node = heli->getRenderNode();
        ASSERT_NE(node, nullptr);
        int magnet = -1, rotor = -1;
        for (int mesh : subMeshes(node)) {
            if (std::strstr(node->getMeshName(mesh), "rope_magnet")) magnet = mesh;
            if (std::strstr(node->getMeshName(mesh), "heli_prop001")) rotor = mesh;
        }
        ASSERT_TRUE(magnet != -1 && rotor != -1);
        r.run.setScript(&throttleOnly);
        r.run.run(1);
        EXPECT_EQ(heli->getPhase(), 1);
        EXPECT_FALSE(world->isSpawnEnabledInLane(lane));
        EXPECT_EQ(h3dGetNodeFlags(magnet), 15);
        EXPECT_NEAR(heli->getPosition().y, 3.5f, 1e-5f);
        EXPECT_NEAR(heli->getPosition().x, cGameWorldVrenn::getTrafficLaneX(lane), 1e-5f);
        int frames = 0;
        while (heli->getPhase() == 1 && frames++ < 600) r.run.run(1);
        ASSERT_EQ(heli->getPhase(), 2);
        EXPECT_EQ(h3dGetNodeFlags(magnet), 0);
        const float* relative = nullptr;
        const float* absolute = nullptr;
        node->getTransformMatrices(&relative, &absolute);
        EXPECT_NEAR(relative[0], -1.0f, 1e-4f);  // facing backwards
        node->getMeshTransformMatrices(rotor, &relative, &absolute);
        EXPECT_GT(std::fabs(relative[2]) + std::fabs(relative[8]), 0.0f);  // the rotor turned about y

        frames = 0;
        while (heli->getPhase() == 2 && frames++ < 20 * 60) r.run.run(1);
        if (inPlayersLane) {
            ASSERT_EQ(heli->getPhase(), 3);
            EXPECT_TRUE(heli->isCarrying());
            EXPECT_TRUE(r.player()->areControlsLocked());
            r.run.run(2);
            EXPECT_NEAR(r.player()->getPosition().y, 1.5f, 1e-4f);
            frames = 0;
            while (heli->getPhase() == 3 && frames++ < 60 * 60) r.run.run(1);
        } else {
            EXPECT_NEAR(frames * kDt, 15.0f, 0.1f);
        }
        r.run.run(1);
        EXPECT_GE(heli->getPhase(), 5);
        EXPECT_FALSE(heli->isCarrying());
        EXPECT_FALSE(r.player()->areControlsLocked());
        EXPECT_TRUE(world->isSpawnEnabledInLane(lane));
        frames = 0;
        while (heli->getPhase() == 5 && frames++ < 60 * 60) r.run.run(1);
        EXPECT_EQ(heli->getPhase(), 6);
        heli->stop();
        EXPECT_EQ(heli->getPhase(), 6);
    }
}
