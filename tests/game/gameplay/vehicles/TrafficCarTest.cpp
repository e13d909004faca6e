// Traffic cars in a run world over real Bullet: the speed floor and full stops,
// braking to a slower leader with the "brake" sub-meshes shown, lane-change
// wishes by level, the honked car's 3 s indicator and its slide 0.4 s later,
// the two-way middle that no car crosses, the refusals of slow cars, the wreck
// and the random traffic car.
#include "VehicleFixture.h"

#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

class TrafficCar : public VehicleFixture {
protected:
    // Runs frames until `done` holds or `seconds` have passed; the time taken, or -1.
    template <typename F>
    float runUntil(float seconds, F done) {
        for (float t = 0.0f; t < seconds; t += kDt) {
            world->step(kDt);
            if (done()) return t + kDt;
        }
        return -1.0f;
    }
};

}  // namespace

TEST_F(TrafficCar, DrivesItsLaneAtItsTopSpeedAndNeverSlowerThanFourUnlessStopping) {
    cActorVehicleAI bare;
    EXPECT_FLOAT_EQ(bare.getTopSpeed(), 7.0f);
    EXPECT_FLOAT_EQ(bare.getSpeed(), 5.0f);
    EXPECT_FLOAT_EQ(bare.getAcceleration(), 1.0f);

    cActorVehicleAI* car = addTraffic(2, 30.0f, 9.0f);
    EXPECT_FLOAT_EQ(car->getSpeed(), 9.0f) << "setTopSpeed also sets the speed";
    EXPECT_FALSE(meshShown(car, "index_left"));
    EXPECT_FALSE(meshShown(car, "index_right"));
    car->setSpeed(2.0f);
    world->step(kDt);
    EXPECT_FLOAT_EQ(car->getSpeed(), 4.0f) << "lifted to 4 (its throttle comes with this frame's decisions)";
    float expected = 30.0f + 4.0f * kDt;
    for (int k = 1; k <= 60; ++k) {
        world->step(kDt);
        expected += (4.0f + k * kDt) * kDt;  // accelerating at 1 m/s^2
    }
    EXPECT_NEAR(car->getSpeed(), 5.0f, 1e-4f);
    EXPECT_NEAR(car->getSplinePos(), expected, 1e-3f);
    EXPECT_NEAR(car->getPosition().z, -car->getSplinePos(), 1e-4f);
    EXPECT_NEAR(car->getPosition().x, cActorVehicleAI::laneX(2), 0.06f) << "the sway is 5 cm at most";
    EXPECT_FALSE(meshShown(car, "brake_left"));

    // A forced stop (an AI stopper) brakes at twice the deceleration down to a standstill.
    car->setForcedStop(true);
    const float stopped = runUntil(2.0f, [&] { return car->getSpeed() == 0.0f; });
    // One more frame at the old speed, then 2 x 20.2 m/s^2.
    EXPECT_NEAR(stopped, (5.0f + kDt) / (2 * 20.2f) + kDt, 1.5f * kDt);
    EXPECT_TRUE(meshShown(car, "brake_left"));
    EXPECT_TRUE(meshShown(car, "brake_right"));
    const float at = car->getSplinePos();
    steps(30);
    EXPECT_EQ(car->getSplinePos(), at);
    car->setForcedStop(false);
    world->step(kDt);
    EXPECT_FALSE(meshShown(car, "brake_left"));
    world->step(kDt);
    EXPECT_NEAR(car->getSpeed(), 4.0f + kDt, 1e-5f);
}

TEST_F(TrafficCar, BrakesToASlowerLeadersSpeedWithItsBrakeLampsAndStaysBehind) {
    cActorVehicleAI* follower = addTraffic(1, 20.0f, 12.0f);
    cActorVehicleAI* leader = addTraffic(1, 24.0f, 6.0f);
    world->step(kDt);
    EXPECT_FLOAT_EQ(follower->getSpeed(), 6.0f);
    EXPECT_TRUE(follower->isStopping());
    EXPECT_TRUE(meshShown(follower, "brake_left"));
    EXPECT_TRUE(meshShown(follower, "brake_right"));
    EXPECT_FALSE(meshShown(leader, "brake_left"));
    for (int i = 0; i < 600; ++i) {
        world->step(kDt);
        ASSERT_LT(follower->getSplinePos(), leader->getSplinePos()) << "frame " << i;
        ASSERT_LE(follower->getSpeed(), leader->getSpeed());
    }
    // Level 0: blocked but not honked, it never changes lanes.
    EXPECT_EQ(follower->getLane(), 1);
    EXPECT_EQ(follower->getIndicatorDirection(), 0);
    EXPECT_TRUE(meshShown(follower, "brake_left"));

    // With nobody ahead any more it speeds up again and the lamps go out.
    leader->setLane(3);
    world->step(kDt);
    EXPECT_FALSE(follower->isStopping());
    EXPECT_FALSE(meshShown(follower, "brake_left"));
    steps(60);
    EXPECT_GT(follower->getSpeed(), 6.5f);
}

TEST_F(TrafficCar, BetweenTwoCarsItOnlyBrakesAndKeepsFour) {
    addTraffic(1, 17.0f, 10.0f);
    cActorVehicleAI* middle = addTraffic(1, 20.0f, 10.0f);
    addTraffic(1, 23.0f, 10.0f);
    world->step(kDt);
    // Cars on both sides: above 0.7 of its top speed it brakes.
    EXPECT_TRUE(middle->getBrake());
    EXPECT_TRUE(meshShown(middle, "brake_left"));
    for (int i = 0; i < 120; ++i) {
        world->step(kDt);
        ASSERT_GE(middle->getSpeed(), 4.0f);
    }
}

TEST_F(TrafficCar, ABlockedCarWishesALaneChangeFromLevelTwo) {
    const struct {
        int level;
        bool changes;
    } rows[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& r : rows) {
        world->setLevel(r.level);
        cActorVehicleAI* follower = addTraffic(1, 100.0f * (r.level + 1), 12.0f);
        cActorVehicleAI* leader = addTraffic(1, 100.0f * (r.level + 1) + 4.0f, 6.0f);
        const float t = runUntil(3.0f, [&] { return follower->getIndicatorDirection() != 0; });
        EXPECT_EQ(t >= 0.0f, r.changes) << "level " << r.level;
        if (r.changes) {
            EXPECT_FLOAT_EQ(follower->getIndicatorTime(), 4.0f - kDt) << "not honked: 4 s";
        }
        follower->setMoving(false);
        leader->setMoving(false);
        follower->setLane(0);
        leader->setLane(3);
        follower->setSplinePos(-1000.0f * (r.level + 1));
        leader->setSplinePos(1000.0f * (r.level + 1));
    }
}

TEST_F(TrafficCar, AHonkedCarIndicatesThreeSecondsAndSlidesFourTenthsLater) {
    cActorVehicleAI* car = addTraffic(0, 40.0f, 9.0f);
    car->setHonked(true);
    world->step(kDt);
    ASSERT_EQ(car->getIndicatorDirection(), 1) << "from lane 0 the only way is up";
    EXPECT_FALSE(car->isHonked()) << "the honk is answered";
    float t = 0.0f;
    float firstLit = -1.0f, slide = -1.0f;
    int toggles = 0;
    bool lit = false;
    while (t < 6.0f && car->getLane() == 0) {
        world->step(kDt);
        t += kDt;
        if (car->isIndicatorLit() != lit) {
            lit = car->isIndicatorLit();
            ++toggles;
            if (firstLit < 0.0f) firstLit = t;
            EXPECT_EQ(meshShown(car, "index_right"), lit) << t;
            EXPECT_FALSE(meshShown(car, "index_left"));
        }
        if (slide < 0.0f && car->getTargetLane() == 1) slide = t;
    }
    EXPECT_NEAR(firstLit, 0.2f, 1.5f * kDt) << "blinks every 0.2 s";
    EXPECT_NEAR(slide, 0.4f, 1.5f * kDt) << "3 s of indicator, the slide from 2.6 s left";
    // The slide covers the 1.45 m between the lanes at 0.5 m/s.
    EXPECT_NEAR(t, 0.4f + 1.45f / 0.5f, 3 * kDt);
    EXPECT_EQ(car->getLane(), 1);
    EXPECT_EQ(car->getTargetLane(), -1);
    EXPECT_GE(toggles, 10);
    steps(2);
    EXPECT_NEAR(car->getPosition().x, cActorVehicleAI::laneX(1), 0.06f);
    steps(120);
    EXPECT_EQ(car->getIndicatorDirection(), 0);
    EXPECT_FALSE(meshShown(car, "index_left"));
    EXPECT_FALSE(meshShown(car, "index_right"));
}

TEST_F(TrafficCar, ACarBesideCancelsTheIndicatorWhileMoreThanASecondIsLeft) {
    cActorVehicleAI* car = addTraffic(1, 40.0f, 9.0f);
    car->startIndex(1, 4.0f);
    world->step(kDt);
    ASSERT_EQ(car->getIndicatorDirection(), 1);
    cActorVehicleAI* beside = addTraffic(2, 42.0f, 9.0f);
    world->step(kDt);
    EXPECT_EQ(car->getIndicatorDirection(), 0);
    EXPECT_EQ(car->getIndicatorTime(), 0.0f);
    EXPECT_FALSE(meshShown(car, "index_right"));
    EXPECT_EQ(beside->getLane(), 2);
}

TEST_F(TrafficCar, InTwoWayNobodyCrossesTheMiddleAndTheNearSideDrivesTowardsThePlayer) {
    world->setTwoWay(true);
    cActorVehicleAI* near1 = addTraffic(1, 60.0f, 4.0f);
    cActorVehicleAI* near0 = addTraffic(0, 90.0f, 4.0f);
    cActorVehicleAI* far2 = addTraffic(2, 40.0f, 9.0f);
    EXPECT_EQ(near0->getMyDirection(), -1);
    EXPECT_EQ(near1->getMyDirection(), -1);
    EXPECT_EQ(far2->getMyDirection(), 1);
    EXPECT_EQ(addTraffic(3, 300.0f, 9.0f)->getMyDirection(), 1);

    // Asked directly, the middle is refused.
    near1->changeLane(1);
    far2->changeLane(-1);
    EXPECT_EQ(near1->getTargetLane(), -1);
    EXPECT_EQ(far2->getTargetLane(), -1);

    // Honked again and again, each moves over only on its own side.
    for (int i = 0; i < 60 * 12; ++i) {
        if (near1->getLane() == 1) near1->setHonked(true);
        if (far2->getLane() == 2) far2->setHonked(true);
        world->step(kDt);
        ASSERT_NE(near1->getTargetLane(), 2);
        ASSERT_NE(far2->getTargetLane(), 1);
    }
    EXPECT_EQ(near1->getLane(), 0);
    EXPECT_EQ(far2->getLane(), 3);
    // Oncoming cars drive towards +z, turned half round.
    EXPECT_LT(near0->getSplinePos(), 90.0f - 4.0f * 11.0f);
    const float* abs = nullptr;
    near0->getRenderNode()->getTransformMatrices(nullptr, &abs);
    EXPECT_NEAR(abs[0], -1.0f, 1e-5f);
    EXPECT_NEAR(abs[10], -1.0f, 1e-5f);

    // In one-way mode the same change is allowed.
    world->setTwoWay(false);
    cActorVehicleAI* one = addTraffic(1, 500.0f, 9.0f);
    one->changeLane(1);
    EXPECT_EQ(one->getTargetLane(), 2);
}

TEST_F(TrafficCar, SlowCarsNeitherIndicateNorSlide) {
    // Top speed 10: the indicator needs 2 m/s, the slide 0.1 of the top speed.
    const struct {
        float speed;
        bool indicates, slides;
    } rows[] = {{1.9f, false, true}, {2.0f, true, true}, {0.99f, false, false}, {1.0f, false, true}};
    float distance = 40.0f;
    for (const auto& r : rows) {
        cActorVehicleAI* car = addTraffic(1, distance += 20.0f, 10.0f);
        car->setSpeed(r.speed);
        car->startIndex(1, 3.0f);
        EXPECT_EQ(car->getIndicatorDirection() != 0, r.indicates) << r.speed;
        car->changeLane(1);
        EXPECT_EQ(car->getTargetLane() != -1, r.slides) << r.speed;
        car->setMoving(false);
    }
    // A stopped car cannot start a slide either.
    cActorVehicleAI* parked = addTraffic(1, 300.0f, 10.0f);
    parked->setMoving(false);
    parked->changeLane(1);
    EXPECT_EQ(parked->getTargetLane(), -1);
    // Outside the road: refused.
    cActorVehicleAI* edge = addTraffic(3, 400.0f, 10.0f);
    edge->changeLane(1);
    edge->startIndex(1, 3.0f);
    EXPECT_EQ(edge->getTargetLane(), -1);
    EXPECT_EQ(edge->getIndicatorDirection(), 0);
}

TEST_F(TrafficCar, PausedAndCountingDownTheTrafficStandsStill) {
    cActorVehicleAI* car = addTraffic(2, 40.0f, 9.0f);
    car->setHonked(true);
    const eRunState::Enum still[] = {eRunState::Paused, eRunState::CountDown};
    for (eRunState::Enum s : still) {
        world->setRunState(s);
        const float at = car->getSplinePos();
        steps(30);
        EXPECT_EQ(car->getSplinePos(), at);
        EXPECT_EQ(car->getTimeSinceDecision(), 0.0f);
        EXPECT_EQ(car->getIndicatorDirection(), 0);
    }
    world->setRunState(eRunState::Running);
    world->step(kDt);
    EXPECT_GT(car->getSplinePos(), 40.0f);
    EXPECT_NE(car->getIndicatorDirection(), 0);
}

TEST_F(TrafficCar, AWreckIsMadeOnceAtTheNextUpdate) {
    cActorVehicleAI* car = addTraffic(1, 40.0f, 9.0f);
    cActorVehicleAI* plain = addTraffic(3, 60.0f, 9.0f, kPlain, kPlainPhysics);
    const int body = meshMaterial(car, "body");
    const int burnt = meshMaterial(car, "body_");
    const int plainBody = meshMaterial(plain, "body");
    car->setForcedStop(true);
    world->step(kDt);
    ASSERT_TRUE(meshShown(car, "brake_left"));

    car->setPhysicsMode(true);
    car->Die(true);
    car->Die(true);
    plain->setPhysicsMode(true);
    plain->Die(true);
    EXPECT_TRUE(car->isDying());
    EXPECT_FALSE(car->isDead());
    EXPECT_EQ(meshMaterial(car, "body"), body);
    world->step(kDt);
    EXPECT_TRUE(car->isDead());
    EXPECT_EQ(meshMaterial(car, "body"), burnt);
    EXPECT_EQ(meshMaterial(car, "body_"), body);
    EXPECT_FALSE(meshShown(car, "brake_left"));
    EXPECT_FALSE(meshShown(car, "soft_shadow"));
    EXPECT_NE(car->getSmokeEmitter(), nullptr);
    EXPECT_EQ(meshMaterial(plain, "body"), plainBody) << "no \"body_\": the materials stay";
    steps(30);
    EXPECT_EQ(meshMaterial(car, "body"), burnt) << "made once";
    EXPECT_FALSE(meshShown(car, "brake_left")) << "a wreck's lamps stay off";
    // The wreck's distance follows its body.
    const float z = car->getBone()->getMatrix().getOrigin().z();
    EXPECT_FLOAT_EQ(car->getSplinePos(), -z);
    EXPECT_LT(z, -40.0f);
}

// A wreck's smoke goes back to its run world with the car, out of the scene and of the render
// world's list, and the next wreck's smoke is made of it: emitting from the new wreck, as the
// first wreck's smoke was at its start.
TEST_F(TrafficCar, AWrecksSmokeIsKeptForTheNextWreck) {
    loadParticleEffects();
    if (HasFatalFailure()) return;
    cActorVehicleAI* first = addTraffic(1, 40.0f, 9.0f);
    cActorVehicleAI* second = addTraffic(2, 60.0f, 9.0f);
    auto wreck = [&](cActorVehicleAI* car) {
        car->setPhysicsMode(true);
        car->Die(true);
        world->step(kDt);
        Orvo::cRenderNodePyro* smoke = car->getSmokeEmitter();
        EXPECT_NE(smoke, nullptr);
        return smoke;
    };
    Orvo::cRenderNodePyro* smoke = wreck(first);
    ASSERT_NE(smoke, nullptr);
    const bool startedWithParticles = smoke->hasParticles();
    steps(30);
    const int handle = smoke->getHandle();
    const std::vector<Orvo::cRenderNode*>& listed = world->getRenderWorld()->getNodes();
    world->mTrafficCars.erase(std::find(world->mTrafficCars.begin(), world->mTrafficCars.end(), first));
    world->releaseActor(first);
    world->purgeActors();
    EXPECT_EQ(world->getKeptParticleNodeCount(), 1u);
    EXPECT_EQ(h3dGetNodeType(handle), 0) << "out of the scene as a deleted node";
    h3dGetError();
    EXPECT_EQ(Orvo::cRenderNode::getNode(handle), nullptr);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), smoke), 0);

    Orvo::cRenderNodePyro* again = wreck(second);
    EXPECT_EQ(again, smoke) << "the kept node serves the next wreck";
    EXPECT_EQ(world->getKeptParticleNodeCount(), 0u);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Orvo::cRenderNode::getNode(again->getHandle()), again);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), again), 1);
    EXPECT_TRUE(again->getEmitting());
    EXPECT_EQ(again->hasParticles(), startedWithParticles);
    EXPECT_FLOAT_EQ(again->getEmitterScale(), 1.0f);
    world->step(kDt);
    const float* at = nullptr;
    again->getTransformMatrices(&at, nullptr);
    ASSERT_NE(at, nullptr);
    EXPECT_NEAR(at[14], second->getBone()->getMatrix().getOrigin().z(), 1e-3f) << "placed at the new wreck";
}

TEST_F(TrafficCar, TheRandomTrafficCarIsDrawnFromTheGameData) {
    uint64_t draws = RunRandom::getDrawCount();
    EXPECT_EQ(cActorVehicleAI::CreateRandomAIVehicle(), nullptr) << "no game data";
    EXPECT_EQ(RunRandom::getDrawCount(), draws + 1);

    cGameData data;
    std::string xml = std::string("<Traffic><Car name=\"t\" mesh=\"") + kCar + "\" phy=\"" + kCarPhysics +
                      "\"/></Traffic>";
    ASSERT_TRUE(data.readTraffic(xml.data(), static_cast<unsigned>(xml.size()), "traffic.xml"));
    draws = RunRandom::getDrawCount();
    cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(RunRandom::getDrawCount(), draws + 1);
    EXPECT_STREQ(car->getRenderModelFilename(), kCar);
    EXPECT_STREQ(car->getPhysicsFilename(), kCarPhysics);
    car->setLane(2);
    car->setSplinePos(50.0f);
    ASSERT_TRUE(world->addActor(car));
    EXPECT_NE(car->getBone(), nullptr);
    EXPECT_NEAR(car->getLength(), kCarLength + 0.4f, 1e-4f);
}

TEST_F(TrafficCar, OnTheLastLaneARandomWishMovesItDownAfterFourSecondsOfIndicator) {
    // Level 6: every 5 s a one-in-three wish; lane 3 has only a lower side.
    world->setLevel(6);
    cActorVehicleAI* car = addTraffic(3, 40.0f, 9.0f);
    const float started = runUntil(60.0f, [&] { return car->getIndicatorDirection() != 0; });
    ASSERT_GT(started, 5.0f) << "no wish before 5 s";
    EXPECT_EQ(car->getIndicatorDirection(), -1);
    EXPECT_FLOAT_EQ(car->getIndicatorTime(), 4.0f - kDt);
    const float slide = runUntil(3.0f, [&] { return car->getTargetLane() != -1; });
    // 4 s of indicator, the slide from 2.6 s left: 1.4 s after it came on.
    EXPECT_NEAR(slide + kDt, 1.4f, 1.01f * kDt);
    EXPECT_EQ(car->getTargetLane(), 2);
}

TEST_F(TrafficCar, ACrossingAheadStopsAFastCarThatWouldMeetIt) {
    cActorVehicleAI* car = addTraffic(2, 40.0f, 10.0f);
    // A crossing 20 m ahead moving +x at 5 m/s: at 10 m/s the car meets it, at 6.95 it would not.
    cGameWorldVrenn::sCrossTrafficInfo crossing;
    crossing.distance = 60.0f;
    crossing.centreX = cActorVehicleAI::laneX(2) - 10.0f;
    crossing.halfWidth = 1.0f;
    crossing.lateralSpeed = 5.0f;
    world->mCrossTrafficInfos.push_back(crossing);
    world->step(kDt);
    EXPECT_TRUE(car->isCrossingStop());
    EXPECT_NEAR(car->getSpeed(), 10.0f - 2.0f * 20.2f * kDt, 1e-4f);
    EXPECT_TRUE(meshShown(car, "brake_left")) << "the crossing stop lights the brake lamps";
    world->mCrossTrafficInfos.clear();
    world->step(kDt);
    EXPECT_FALSE(car->isCrossingStop());
    EXPECT_FALSE(meshShown(car, "brake_left"));
    // The same crossing going the other way is no danger.
    crossing.centreX = cActorVehicleAI::laneX(2) + 30.0f;
    world->mCrossTrafficInfos.push_back(crossing);
    world->step(kDt);
    EXPECT_FALSE(car->isCrossingStop());
}

TEST_F(TrafficCar, AShotCarTurnsGreyAndSmokes) {
    cActorVehicleAI* car = addTraffic(1, 40.0f, 9.0f);
    const int body = meshMaterial(car, "body");
    car->setGreyRequested();
    world->step(kDt);
    EXPECT_TRUE(car->isGreyed());
    EXPECT_NE(car->getSmokeEmitter(), nullptr);
    const int grey = meshMaterial(car, "body");
    EXPECT_NE(grey, body) << "a copy of its material, not the shared one";
    EXPECT_NE(grey, 0);
    cActorVehicleAI* other = addTraffic(2, 40.0f, 9.0f);
    EXPECT_EQ(meshMaterial(other, "body"), body) << "the other cars keep the shared material";
}

// A model's lamps and shadow are found by their sub-meshes' names on the first car of it in a world;
// the cars after it take what those names said, and show and hide the same parts.
TEST_F(TrafficCar, EveryCarOfAModelLightsTheSameLampsAndKnowsItsShadow) {
    struct sLamps {
        bool brake;
        int index;  // 0 none, -1 left, 1 right, 2 both
    };
    const sLamps cases[] = {{true, 0}, {false, -1}, {false, 1}, {true, 2}, {false, 0}};
    std::vector<cActorVehicleAI*> cars = {addTraffic(0, 40.0f, 9.0f), addTraffic(1, 40.0f, 9.0f),
                                          addTraffic(2, 60.0f, 9.0f)};
    cActorVehicleAI* plain = addTraffic(3, 60.0f, 9.0f, kPlain, kPlainPhysics);
    EXPECT_EQ(plain->getSoftShadowMesh(), -1) << "a model without a shadow part";
    cars.push_back(addTraffic(3, 80.0f, 9.0f));
    for (size_t i = 0; i < cars.size(); ++i) {
        cActorVehicleAI* car = cars[i];
        EXPECT_EQ(car->getSoftShadowMesh(), meshNamed(car, "soft_shadow")) << "car " << i;
        for (const sLamps& c : cases) {
            car->setBrakeLampVisible(c.brake);
            car->setIndexVisible(false, 0);
            if (c.index != 0) car->setIndexVisible(true, c.index == 2 ? 0 : c.index);
            const bool left = c.index == -1 || c.index == 2, right = c.index == 1 || c.index == 2;
            EXPECT_EQ(meshShown(car, "brake_left"), c.brake) << "car " << i << " index " << c.index;
            EXPECT_EQ(meshShown(car, "brake_right"), c.brake) << "car " << i << " index " << c.index;
            EXPECT_EQ(meshShown(car, "index_left"), left) << "car " << i << " index " << c.index;
            EXPECT_EQ(meshShown(car, "index_right"), right) << "car " << i << " index " << c.index;
            EXPECT_TRUE(meshShown(car, "body")) << "car " << i << " index " << c.index;
        }
    }
}

namespace {

// What a traffic car shows of itself: its driving, look, hit and player marks,
// its node and body, and what its model lists hold.
std::vector<double> fingerprint(cActorVehicleAI* car) {
    const Orvo::vec3 p = car->getPosition();
    std::vector<double> f = {
        car->getTopSpeed(), car->getSpeed(), car->getBaseTopSpeed(), car->getAcceleration(),
        car->getBrakeDeceleration(), car->getSplinePos(), car->getRoadDistance(), p.x, p.y, p.z,
        static_cast<double>(car->getLane()), static_cast<double>(car->getTargetLane()),
        car->getSlidePosition(), car->getSwayJitter(), car->getTimeSinceDecision(),
        static_cast<double>(car->isMoving()), static_cast<double>(car->isDynamic()),
        static_cast<double>(car->isBodyRebuildPending()), static_cast<double>(car->isHonked()),
        static_cast<double>(car->isForcedStop()), static_cast<double>(car->isStopping()),
        static_cast<double>(car->isCrossingStop()), static_cast<double>(car->getIndicatorDirection()),
        car->getIndicatorTime(), static_cast<double>(car->isIndicatorLit()),
        static_cast<double>(car->areBrakeLampsLit()), static_cast<double>(car->isDying()),
        static_cast<double>(car->isDead()), car->getHitTimer(), static_cast<double>(car->isGreyed()),
        static_cast<double>(car->getSmokeEmitter() != nullptr), static_cast<double>(car->isAheadOfPlayer()),
        static_cast<double>(car->isPassed()), static_cast<double>(car->isOvertakeStarted()),
        static_cast<double>(car->isGoneOutOfScreen()), car->getJumpHeight(), car->getJumpVelocity(),
        static_cast<double>(car->isShrunk()), car->getShrinkScale(), car->getWobble(),
        static_cast<double>(car->isInShadow()), car->getSunIntensity(), car->getSize().x, car->getSize().y,
        car->getSize().z, static_cast<double>(car->getSubMeshes().size()),
        static_cast<double>(car->getSoftShadowMesh() != -1), static_cast<double>(car->getOwnMaterial().empty()),
        static_cast<double>(car->getID()), car->getScale(), static_cast<double>(car->getChildren().size()),
        static_cast<double>(car->getState()), static_cast<double>(car->getRenderNode() != nullptr),
        static_cast<double>(car->getBone() != nullptr)};
    if (Orvo::BulletRigidBody* body = car->getBone()) {
        const btRigidBody* b = body->getBody();
        f.push_back(b->isKinematicObject());
        f.push_back(b->getBroadphaseHandle()->m_collisionFilterGroup);
        f.push_back(b->getBroadphaseHandle()->m_collisionFilterMask);
        f.push_back(b->getLinearVelocity().z());
        f.push_back(b->getAngularVelocity().length());
        f.push_back(b->getActivationState());
    }
    return f;
}

// The fingerprint of a placed car, without what its lane gives it (x and the lane).
std::vector<double> placedFingerprint(cActorVehicleAI* c) {
    std::vector<double> f = fingerprint(c);
    f.erase(f.begin() + 7);  // x: the lanes differ
    f.erase(f.begin() + 9);  // the lane
    return f;
}

// Game data of one traffic kind, the test car.
const cTrafficVehicleData* readOneKind(cGameData& data, const char* mesh, const char* physics) {
    const std::string xml =
        std::string("<Traffic><Car name=\"t\" mesh=\"") + mesh + "\" phy=\"" + physics + "\"/></Traffic>";
    if (!data.readTraffic(xml.data(), static_cast<unsigned>(xml.size()), "traffic.xml")) return nullptr;
    return data.getTrafficVehicles().empty() ? nullptr : data.getTrafficVehicles()[0];
}

}  // namespace

// Puts a car on the road as the spawner does: lane, 40 m along, top speed 9.
#define PLACE_CAR(c, lane)                          \
    do {                                            \
        (c)->setLane(lane);                         \
        (c)->setSplinePos(40.0f);                   \
        (c)->setTopSpeed(9.0f);                     \
        ASSERT_TRUE(world->addActor(c));            \
        world->mTrafficCars.push_back(c);           \
    } while (0)

TEST_F(TrafficCar, AReusedCarIsANewCarOnceItIsOutOfTheWorld) {
    cGameData data;
    const cTrafficVehicleData* kind = readOneKind(data, kCar, kCarPhysics);
    ASSERT_NE(kind, nullptr);

    // A car that has been through all a run does to one: honked, shrunk, in the
    // shade, jumping, stopped, passed, greyed, then wrecked into a dynamic body.
    cActorVehicleAI* car = world->makeTrafficCar(kind);
    ASSERT_NE(car, nullptr);
    PLACE_CAR(car, 1);
    EXPECT_FALSE(car->renew()) << "a car in a world is not renewed";
    EXPECT_EQ(car->getState(), eActorState::Created);
    car->setHonked(true);
    car->shrinkY();
    car->setInShadow(true);
    car->setJumpVelocity(5.0f);
    car->setForcedStop(true);
    car->setPassed(true);
    car->setGoneOutOfScreen(true);
    car->setHitTimer(2.0f);
    car->addWobbleImpulse(30.0f);
    car->setGreyRequested();
    steps(20);
    car->setPhysicsMode(true);
    car->Die(false);
    steps(20);
    ASSERT_TRUE(car->isDead());
    ASSERT_TRUE(car->isDynamic());
    Orvo::weak_ptr<cActorVehicleAI> seen(car);

    world->releaseActor(car);
    world->mTrafficCars.clear();
    world->step(kDt);
    ASSERT_EQ(car->getState(), eActorState::Purged);
    EXPECT_TRUE(car->getRefCount() == 1) << "the fleet alone holds it";

    // Held by somebody else, a purged car is left alone.
    {
        const Orvo::shared_ptr<cActorVehicleAI> held(car);
        cActorVehicleAI* other = world->makeTrafficCar(kind);
        EXPECT_NE(other, car);
        const Orvo::shared_ptr<cActorVehicleAI> hold(other);  // never added: it goes with the hold
    }
    cActorVehicleAI* again = world->makeTrafficCar(kind);
    ASSERT_EQ(again, car) << "the spawner takes the fleet's spare";
    EXPECT_TRUE(seen.expired()) << "observers of the wreck do not see the new car";
    EXPECT_STREQ(again->getRenderModelFilename(), kCar);
    EXPECT_STREQ(again->getPhysicsFilename(), kCarPhysics);

    const Orvo::shared_ptr<cActorVehicleAI> fresh(cActorVehicleAI::CreateAIVehicle(kind));
    EXPECT_EQ(fingerprint(again), fingerprint(fresh.get())) << "renewed, before it is placed";

    // Placed alike in two lanes that do not see each other, both drive, light and hold their bodies alike.
    PLACE_CAR(again, 0);
    PLACE_CAR(fresh.get(), 3);
    for (int frame = 0; frame < 90; ++frame) {
        world->step(kDt);
        ASSERT_EQ(placedFingerprint(again), placedFingerprint(fresh.get())) << "frame " << frame;
    }
    for (const char* mesh : {"body", "body_", "soft_shadow", "brake_left", "index_left", "index_right"}) {
        EXPECT_EQ(meshShown(again, mesh), meshShown(fresh.get(), mesh)) << mesh;
    }
    EXPECT_NE(meshMaterial(again, "body"), meshMaterial(again, "body_")) << "not the wreck's materials";
    EXPECT_EQ(meshMaterial(again, "body"), meshMaterial(fresh.get(), "body"));
    EXPECT_EQ(again->getSmokeEmitter(), nullptr);
}

// A car that leaves the road whole keeps its node out of the scene; renewed as a car of the same
// model it takes it back as it was (same handles, no node made), and from there drives, lights
// and holds its body as a new car does.
TEST_F(TrafficCar, ACarLeavingWholeTakesItsNodeBackAndDrivesAsANewCar) {
    cGameData data;
    const cTrafficVehicleData* kind = readOneKind(data, kCar, kCarPhysics);
    ASSERT_NE(kind, nullptr);

    cActorVehicleAI* car = world->makeTrafficCar(kind);
    ASSERT_NE(car, nullptr);
    PLACE_CAR(car, 1);
    // Released while its indicator and brake lamps are lit, shrunk and in the shade.
    car->startIndex(1, 3.0f);
    car->setForcedStop(true);
    car->shrinkY();
    car->setInShadow(true);
    for (int frame = 0; frame < 120 && !meshShown(car, "index_right"); ++frame) world->step(kDt);
    ASSERT_TRUE(meshShown(car, "index_right"));
    ASSERT_TRUE(meshShown(car, "brake_left"));
    const int handle = car->getRenderNode()->getHandle();
    const std::vector<int> meshes = car->getSubMeshes();

    world->releaseActor(car);
    world->mTrafficCars.clear();
    world->step(kDt);
    ASSERT_EQ(car->getState(), eActorState::Purged);
    EXPECT_EQ(car->getRenderNode(), nullptr);
    EXPECT_EQ(Orvo::cRenderNode::getNode(handle), nullptr) << "out of the scene";
    EXPECT_EQ(h3dGetNodeType(handle), H3DNodeTypes::Model) << "but kept whole";

    cActorVehicleAI* again = world->makeTrafficCar(kind);
    ASSERT_EQ(again, car);
    const Orvo::shared_ptr<cActorVehicleAI> fresh(cActorVehicleAI::CreateAIVehicle(kind));
    EXPECT_EQ(fingerprint(again), fingerprint(fresh.get())) << "renewed, before it is placed";
    const unsigned long long registrations = Orvo::cRenderNode::msRegistrations;
    PLACE_CAR(again, 0);
    EXPECT_EQ(Orvo::cRenderNode::msRegistrations, registrations) << "no node made";
    ASSERT_NE(again->getRenderNode(), nullptr);
    EXPECT_EQ(again->getRenderNode()->getHandle(), handle);
    EXPECT_EQ(Orvo::cRenderNode::getNode(handle), again->getRenderNode());
    EXPECT_EQ(again->getSubMeshes(), meshes);
    EXPECT_FALSE(meshShown(again, "index_left"));
    EXPECT_FALSE(meshShown(again, "index_right"));

    PLACE_CAR(fresh.get(), 3);
    for (int frame = 0; frame < 90; ++frame) {
        world->step(kDt);
        ASSERT_EQ(placedFingerprint(again), placedFingerprint(fresh.get())) << "frame " << frame;
    }
    for (const char* mesh : {"body", "soft_shadow", "brake_left", "brake_right", "index_left", "index_right"}) {
        EXPECT_EQ(meshShown(again, mesh), meshShown(fresh.get(), mesh)) << mesh;
    }
    float sunAgain = -1.0f, sunFresh = -2.0f;
    ASSERT_TRUE(again->getOwnMaterial().getUniform("sunIntensity", &sunAgain, nullptr, nullptr, nullptr));
    ASSERT_TRUE(fresh->getOwnMaterial().getUniform("sunIntensity", &sunFresh, nullptr, nullptr, nullptr));
    EXPECT_EQ(sunAgain, sunFresh) << "out of the shade as a new car";
}

TEST_F(TrafficCar, ARenewedCarTakesTheModelOfItsNewKind) {
    cGameData data;
    std::string xml = std::string("<Traffic><Car name=\"c\" mesh=\"") + kCar + "\" phy=\"" + kCarPhysics +
                      "\"/><Car name=\"p\" mesh=\"" + kPlain + "\" phy=\"" + kPlainPhysics + "\"/></Traffic>";
    ASSERT_TRUE(data.readTraffic(xml.data(), static_cast<unsigned>(xml.size()), "traffic.xml"));
    const cTrafficVehicleData* kinds[2] = {data.getTrafficVehicles()[0], data.getTrafficVehicles()[1]};
    // What a car of each kind shows when it is new.
    struct sShown {
        int model;
        size_t meshes;
        Orvo::vec3 size;
        std::string physics;
    };
    const auto shown = [](cActorVehicleAI* car) {
        return sShown{car->getRenderNode() ? car->getRenderNode()->getModelResource() : 0, car->getSubMeshes().size(),
                      car->getSize(), car->getPhysicsFilename()};
    };
    sShown fresh[2];
    for (int k = 0; k < 2; ++k) {
        const Orvo::shared_ptr<cActorVehicleAI> car(cActorVehicleAI::CreateAIVehicle(kinds[k]));
        ASSERT_TRUE(world->addActor(car.get()));
        fresh[k] = shown(car.get());
        world->releaseActor(car.get());
        world->step(kDt);
    }
    ASSERT_NE(fresh[0].model, fresh[1].model);
    ASSERT_NE(fresh[0].meshes, fresh[1].meshes);

    // One car renewed from kind to kind (and to the same kind again) shows each as a new car does.
    const Orvo::shared_ptr<cActorVehicleAI> car(cActorVehicleAI::CreateAIVehicle(kinds[0]));
    for (int k : {0, 1, 1, 0, 1}) {
        ASSERT_EQ(cActorVehicleAI::CreateAIVehicle(kinds[k], car.get()), car.get()) << "renewed";
        EXPECT_STREQ(car->getRenderModelFilename(), kinds[k]->mMesh.c_str());
        ASSERT_TRUE(world->addActor(car.get()));
        const sShown now = shown(car.get());
        EXPECT_EQ(now.model, fresh[k].model) << "kind " << k;
        EXPECT_EQ(now.meshes, fresh[k].meshes) << "kind " << k;
        EXPECT_EQ(now.size.x, fresh[k].size.x) << "kind " << k;
        EXPECT_EQ(now.size.z, fresh[k].size.z) << "kind " << k;
        EXPECT_EQ(now.physics, fresh[k].physics) << "kind " << k;
        world->releaseActor(car.get());
        world->step(kDt);
        ASSERT_EQ(car->getState(), eActorState::Purged);
    }
}
