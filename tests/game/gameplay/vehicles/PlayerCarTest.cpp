// The player car over real Bullet: the speed law (throttle, nitro, brake,
// coasting), gear pauses, steering between lanes and at the road edge, the
// lateral speed over a frame of no time, auto-drive beside the outer lanes,
// abilities, and death, revive and restart.
#include "VehicleFixture.h"

#include <cmath>
#include <vector>

using namespace Orvo;

namespace {

// Adds a player car with a known way of steering to the shared fixture. Tests either call update()
// on the car alone, which lets them choose dt, or world->step(kDt), which runs the whole frame.
// kDt is 1/60 s, so the loop counts below read as sixtieths of a second.
class PlayerCar : public VehicleFixture {
protected:
    // A car on its own: the world's other actors do not move meanwhile.
    cActorPlayerCar* freshCar() {
        cActorPlayerCar* car = addPlayer();
        // Method 0 is the touch steering, where the input turns the car at a rate.
        // YawLimitsByControlMethodAndSpeed overrides it after this call.
        car->setControlMethod(0);
        return car;
    }
};

}  // namespace

// The rows fix the numbers of the law. Full pull is 3 m/s^2 up to half the top speed of 19.46,
// then falls in a straight line to nothing: at 14.595 the factor is 2 * (1 - 0.75) = 0.5, so 0.1 s
// adds 0.15. Braking takes 20.2 m/s^2 and coasting 5 m/s^2. The 6.95 floor does not lift a car
// under throttle, which is why full pull from rest gives 0.3.
TEST_F(PlayerCar, SpeedLawOneStep) {
    struct Row {
        const char* what;
        float speed;
        bool throttle, brake, nitro;
        float dt, expected;
    } rows[] = {
        {"from rest, full pull", 0.0f, true, false, false, 0.1f, 0.3f},
        {"half the top speed, still full pull", 9.73f, true, false, false, 0.1f, 10.03f},
        {"three quarters: half the pull", 14.595f, true, false, false, 0.1f, 14.745f},
        {"at the top speed: no pull", 19.46f, true, false, false, 0.1f, 19.46f},
        {"nitro doubles the pull", 9.73f, true, false, true, 0.1f, 10.33f},
        {"braking at 7", 7.0f, false, true, false, 0.05f, 5.99f},
        {"braking below the floor snaps to it", 5.99f, false, true, false, 0.05f, 6.95f},
        {"coasting", 10.0f, false, false, false, 0.1f, 9.5f},
        {"coasting stops at 6.95", 7.0f, false, false, false, 0.1f, 6.95f},
        {"coasting from rest holds 6.95", 0.0f, false, false, false, 0.1f, 6.95f},
    };
    for (const Row& r : rows) {
        cActorPlayerCar* car = freshCar();
        if (r.nitro) {
            // No cooldown and 5 s of running time: the special can be used at once and outlasts
            // the single 0.1 s step.
            car->setAbility(ePlayerAbilityType::Nitro, 0.0f, 5.0f, false);
            car->useSpecial();
            ASSERT_TRUE(car->hasNitro());
        }
        car->setSpeed(r.speed);
        car->setThrottle(r.throttle);
        car->setBrake(r.brake);
        // A direct update takes the row's own dt. One braking step may end under the floor (7 -
        // 20.2 * 0.05 = 5.99), and the next one, the row after it, brings the speed back to 6.95.
        car->update(r.dt);
        EXPECT_NEAR(car->getSpeed(), r.expected, 1e-4f) << r.what;
        car->setMoving(false);
    }
}

TEST_F(PlayerCar, FullThrottleApproachesTheTopSpeedAndPausesAtEachGear) {
    cActorPlayerCar* car = freshCar();
    car->setSpeed(cActorPlayerCar::kMinimumSpeed);
    std::vector<int> gears;
    float pausedFor = 0.0f;
    bool pausing = false;
    float maxSpeed = 0.0f;
    // 40 s is ample: above half the top speed the gap to it shrinks by a factor of e about every
    // 3.2 s, so reaching 99.9 % takes some 20 s, plus under a second to reach half and three
    // pauses of 0.3 s.
    for (int i = 0; i < 60 * 40; ++i) {
        const float before = car->getSpeed();
        const int gear = car->getGear();
        car->setThrottle(true);
        world->step(kDt);
        maxSpeed = std::max(maxSpeed, car->getSpeed());
        if (car->getGear() != gear) {
            gears.push_back(car->getGear());
            pausing = true;
            // The exact comparison works because a held speed is not recalculated, while any pull
            // changes it. The frame of the gear change itself is not counted, hence the tolerance
            // of one and a half frames around 18 frames.
            pausedFor = 0.0f;
        } else if (pausing) {
            // The gear change holds the speed for 0.3 s.
            if (car->getSpeed() == before) {
                pausedFor += kDt;
            } else {
                EXPECT_NEAR(pausedFor, 0.3f, 1.5f * kDt);
                pausing = false;
            }
        }
    }
    EXPECT_LE(maxSpeed, car->getTopSpeed());
    EXPECT_GT(car->getSpeed(), 0.999f * car->getTopSpeed());
    // 45, 60 and 70 km/h on the way up (the top speed is 70.06 km/h).
    EXPECT_EQ(gears, (std::vector<int>{2, 3, 4}));

    gears.clear();
    for (int i = 0; i < 60; ++i) {
        const int gear = car->getGear();
        car->setThrottle(false);
        car->setBrake(true);
        world->step(kDt);
        if (car->getGear() != gear) gears.push_back(car->getGear());
    }
    // Down through 60 and 45 km/h: gear 2 for one step, then gear 1.
    EXPECT_EQ(gears, (std::vector<int>{3, 2, 1}));
    // One braking frame takes 20.2 / 60 = 0.34 m/s, so the speed can sit that far under the floor
    // before it is lifted again; 0.4 allows for it.
    EXPECT_NEAR(car->getSpeed(), cActorPlayerCar::kMinimumSpeed, 0.4f);
}

TEST_F(PlayerCar, RateSteeringMovesOverAndStraightensWhenReleased) {
    cActorPlayerCar* car = freshCar();
    // The centre of traffic lane 1, which leaves room towards +x: a quarter second of steering and
    // the straightening after it must not reach the road edge, where the yaw would be cleared for
    // another reason.
    car->setPosition(vec3(-0.85f, 0, -5));
    car->setSpeed(car->getTopSpeed());
    for (int i = 0; i < 15; ++i) {
        car->setThrottle(true);
        car->setSteering(1.0f);
        world->step(kDt);
    }
    EXPECT_LT(car->getYaw(), 0.0f) << "steering towards +x turns the yaw negative";
    EXPECT_GT(car->getLateralSpeed(), 0.0f);
    // Released: the yaw returns at 0.9 rad/s and the car runs straight again.
    const float yaw = car->getYaw();
    car->setThrottle(true);
    car->setSteering(0.0f);
    world->step(kDt);
    EXPECT_EQ(car->getYawRate(), 0.0f);
    // One frame gives back 0.9 / 60 = 0.015 rad. The yaw is negative here, so returning means
    // adding.
    EXPECT_NEAR(car->getYaw(), yaw + 0.9f * kDt, 1e-5f);
    for (int i = 0; i < 60; ++i) {
        car->setThrottle(true);
        world->step(kDt);
    }
    // Exactly zero, not merely near it: the return has to stop at straight ahead instead of
    // swinging back and forth across it by up to a frame's turn.
    EXPECT_EQ(car->getYaw(), 0.0f);
    EXPECT_NEAR(car->getLateralSpeed(), 0.0f, 1e-4f);
    EXPECT_GT(car->getPosition().x, -0.85f + 0.3f);
    EXPECT_LT(car->getPosition().x, cActorPlayerCar::kRoadEdge);
    // Still on the road's heading: the body follows the car.
    const btVector3 o = car->getBone()->getBody()->getWorldTransform().getOrigin();
    EXPECT_NEAR(o.x(), car->getPosition().x, 1e-4f);
    // The road runs towards -z, so the distance along it is the body's z with the sign changed.
    EXPECT_NEAR(o.z(), -car->getRoadDistance(), 1e-3f);
}

TEST_F(PlayerCar, TheRoadEdgeStopsTheCarAndClearsItsSteering) {
    const float side[] = {1.0f, -1.0f};
    for (float u : side) {
        cActorPlayerCar* car = freshCar();
        car->setSpeed(15.0f);
        for (int i = 0; i < 240; ++i) {
            car->setThrottle(true);
            car->setSteering(u);
            car->update(kDt);
            // Leaves on the very frame of contact, so the checks below see what that update did to
            // the steering and yaw. A car that never arrives within 4 s falls out of the loop and
            // fails the position check.
            if (std::fabs(car->getPosition().x) >= cActorPlayerCar::kRoadEdge) break;
        }
        EXPECT_FLOAT_EQ(car->getPosition().x, u * cActorPlayerCar::kRoadEdge);
        EXPECT_EQ(car->getSteering(), 0.0f);
        EXPECT_EQ(car->getYaw(), 0.0f);
        car->setMoving(false);
    }
}

TEST_F(PlayerCar, YawLimitsByControlMethodAndSpeed) {
    struct Row {
        const char* what;
        int method;
        bool controller;
        float speed, input;
        bool yaws;  // else the yaw must equal -input
    } rows[] = {
        {"touch at 20 m/s", 0, false, 20.0f, 1.0f, true},
        {"touch at 44 m/s cannot yaw", 0, false, 44.0f, 1.0f, false},
        {"tilt at 44 m/s follows the input", 1, false, 44.0f, 0.3f, false},
        {"tilt at 10 m/s follows the input", 1, false, 10.0f, -0.6f, false},
        {"tilt with a controller steers by rate", 1, true, 20.0f, 1.0f, true},
    };
    for (const Row& r : rows) {
        world->mControllerConnected = r.controller ? 1 : 0;
        cActorPlayerCar* car = freshCar();
        car->setControlMethod(r.method);
        // Raised above the 44 m/s rows, since the usual top speed is only 19.46.
        car->setTopSpeed(50.0f);
        car->setSpeed(r.speed);
        car->setSteering(r.input);
        car->update(kDt);
        // A row with yaws false has two outcomes. Tilt without a controller sets the yaw straight
        // from the input at both speeds, so 0.3 gives -0.3; touch at 44 m/s must stay at exactly
        // 0. With a controller connected, method 1 turns by rate like touch.
        if (r.yaws) {
            EXPECT_LT(car->getYaw(), 0.0f) << r.what;
        } else if (r.method == 1 && !r.controller) {
            EXPECT_FLOAT_EQ(car->getYaw(), -r.input) << r.what;
        } else {
            EXPECT_EQ(car->getYaw(), 0.0f) << r.what;
        }
        car->setMoving(false);
    }
    // The flag belongs to the world, not to the car, so it is put back after the last row.
    world->mControllerConnected = 0;
}

TEST_F(PlayerCar, AFrameOfNoTimeKeepsTheLastLateralSpeed) {
    cActorPlayerCar* car = freshCar();
    car->setSpeed(15.0f);
    for (int i = 0; i < 10; ++i) {
        car->setThrottle(true);
        car->setSteering(1.0f);
        world->step(kDt);
    }
    const float lateral = car->getLateralSpeed();
    ASSERT_GT(lateral, 0.0f);
    const vec3 at = car->getPosition();
    car->setThrottle(true);
    car->setSteering(1.0f);
    // The two halves of a frame are called by hand with dt = 0. Dividing by that time would give
    // infinity or NaN, which the isfinite checks catch; the lateral speed must keep its earlier
    // value and x must not move.
    car->update(0.0f);
    car->physicsUpdate(0.0f);
    EXPECT_FLOAT_EQ(car->getLateralSpeed(), lateral);
    EXPECT_TRUE(std::isfinite(car->getRoll()));
    EXPECT_TRUE(std::isfinite(car->getPitch()));
    EXPECT_EQ(car->getPosition().x, at.x);
    // An ordinary frame afterwards shows that no bad value was stored to spread into the position
    // later.
    world->step(kDt);
    EXPECT_TRUE(std::isfinite(car->getPosition().x));
}

// Player lanes count from 1 and free[lane - 1] is the clear distance in each. Only neighbouring
// lanes count: in the blocked rows the 1000 m two lanes away must not tempt the car. With 10 m in
// its own lane 2, 30 below and 40 above it goes up, but at 40 and 40 it goes down. In its own lane
// 25 m means throttle, 12 m no pedal.
TEST_F(PlayerCar, AutoDriveChoosesAFreeLaneAndNeverOneBesideTheRoad) {
    struct Row {
        const char* what;
        int lane;
        float free[4];
        float steering;
        bool throttle, brake;
    } rows[] = {
        {"own lane free", 3, {0, 0, 25, 0}, 0.0f, true, false},
        {"lane 1: only the higher side exists", 1, {10, 30, 0, 0}, 0.25f, true, false},
        {"lane 1 blocked, lane 2 too", 1, {3, 10, 1000, 1000}, 0.0f, false, true},
        {"lane 4: only the lower side exists", 4, {0, 0, 30, 10}, -0.25f, true, false},
        {"lane 4 blocked, lane 3 too", 4, {1000, 1000, 10, 3}, 0.0f, false, true},
        {"both sides free: the freer higher one", 2, {30, 10, 40, 0}, 0.25f, true, false},
        {"both sides free: the lower one when not less", 2, {40, 10, 40, 0}, -0.25f, true, false},
        {"a short gap: neither pedal", 3, {0, 0, 12, 0}, 0.0f, false, false},
    };
    for (const Row& r : rows) {
        // No valid steering is 9, so a call that left the value unwritten would fail the
        // comparison.
        float steering = 9.0f;
        bool throttle = false, brake = false;
        cActorPlayerCar::decideAutoDrive(r.lane, r.free, steering, throttle, brake);
        EXPECT_EQ(steering, r.steering) << r.what;
        EXPECT_EQ(throttle, r.throttle) << r.what;
        EXPECT_EQ(brake, r.brake) << r.what;
    }
}

TEST_F(PlayerCar, AutoDriveInTheRunWorldReadsTheTrafficLanesOfItsOwnLane) {
    // The player in lane 1 (x -2.3, traffic lane 0) with a car 10 m ahead in that lane.
    user->mAutoDrive = 1;
    cActorPlayerCar* car = freshCar();
    world->setPlayerCar(car);
    // The position and the player distance have to agree: z = -5 is 5 m along the road, which puts
    // the traffic car at 15 m exactly 10 m ahead.
    car->setPosition(vec3(cActorVehicleAI::laneX(0), 0, -5));
    car->setSpeed(10.0f);
    world->setPlayerDistance(5.0f);
    addTraffic(0, 15.0f, 10.0f);
    car->update(kDt);
    EXPECT_EQ(car->getSteering(), 0.25f) << "lane 2 is free, beside lane 1 nothing is";
    EXPECT_TRUE(car->getThrottle());
    user->mAutoDrive = 0;
}

// Setting an ability starts its cooldown in full and leaves it not running. Using the special
// starts the nitro's 2 s, which the 2.1 s update then uses up.
TEST_F(PlayerCar, AbilitiesCountDownAndAnyCoolingSpecialBlocksTheNext) {
    cActorPlayerCar* car = freshCar();
    car->setAbility(ePlayerAbilityType::Horn, 1.5f, 0.5f, false);
    car->setAbility(ePlayerAbilityType::Nitro, 0.0f, 2.0f, false);
    ASSERT_EQ(car->getAbilities().size(), 2u);
    EXPECT_FLOAT_EQ(car->getAbilities()[0].cooldownLeft, 1.5f);
    EXPECT_EQ(car->getAbilities()[0].timeLeft, 0.0f);
    // The first is still cooling: whatever the second says, the special waits.
    EXPECT_TRUE(car->isSpecialOnCooldown());
    car->updateAbilityTimers(1.6f);
    car->updateAbilityTimers(0.1f);
    // 1.6 s taken from 1.5 s would leave -0.1; the timer has to end at exactly 0.
    EXPECT_EQ(car->getAbilities()[0].cooldownLeft, 0.0f);
    EXPECT_FALSE(car->isSpecialOnCooldown());
    car->useSpecial();
    EXPECT_TRUE(car->isSpecialOnCooldown());
    EXPECT_TRUE(car->hasNitro());
    car->updateAbilityTimers(2.1f);
    EXPECT_FALSE(car->hasNitro());

    // A passive horn asks the traffic in the player's lane within 30 m to move over.
    cActorPlayerCar* horn = addPlayer();
    world->setPlayerCar(horn);
    horn->setPosition(vec3(cActorVehicleAI::laneX(3), 0, -5));  // player lane 4
    world->setPlayerDistance(5.0f);
    cActorVehicleAI* near = addTraffic(3, 30.0f, 8.0f);
    cActorVehicleAI* far = addTraffic(3, 40.0f, 8.0f);
    cActorVehicleAI* beside = addTraffic(2, 20.0f, 8.0f);
    horn->setAbility(ePlayerAbilityType::Horn, 1.5f, 0.5f, true);
    // A passive ability works from the timer update alone, without useSpecial. From 5 m along, the
    // cars are 25 m ahead, 35 m ahead and 15 m ahead in another lane, so only the first is both in
    // range and in the lane.
    horn->updateAbilityTimers(kDt);
    EXPECT_TRUE(near->isHonked());
    EXPECT_FALSE(far->isHonked());
    EXPECT_FALSE(beside->isHonked());
}

TEST_F(PlayerCar, DeathCountsOnceAndTheReviveRestoresTheCar) {
    cActorPlayerCar* car = freshCar();
    const int body = meshMaterial(car, "body");
    const int wreck = meshMaterial(car, "body_");
    // Were both materials the same, the swap at death and the swap back at the revive would pass
    // without happening.
    ASSERT_NE(body, wreck);
    car->setSpeed(15.0f);
    // Puts the car in the air, so that death has a jump height to clear.
    car->setJumpVelocity(5.0f);
    world->step(kDt);
    const int crashes = user->mCrashCount;

    car->setPhysicsMode(true);
    car->Die();
    car->Die();
    EXPECT_EQ(user->mCrashCount, crashes + 1) << "one crash, one count";
    EXPECT_TRUE(car->isDead());
    EXPECT_EQ(meshMaterial(car, "body"), wreck);
    EXPECT_EQ(car->getJumpHeight(), 0.0f);
    EXPECT_TRUE(car->isDeathParticlesPending());
    steps(20);
    EXPECT_FALSE(car->getBone()->getBody()->isStaticOrKinematicObject());
    EXPECT_FALSE(meshShown(car, "soft_shadow"));
    // Once dead, the car no longer drives its body: the body is dynamic and the car's position is
    // read from it.
    EXPECT_EQ(car->getPosition().z, car->getBone()->getMatrix().getOrigin().z());

    // The revive: back on the road, kinematic, normal look, 3 s untouchable.
    car->setPhysicsMode(false);
    car->setPosition(vec3(1, 0, car->getPosition().z));
    car->resurrectCar();
    EXPECT_FALSE(car->isDead());
    EXPECT_EQ(meshMaterial(car, "body"), body);
    EXPECT_TRUE(meshShown(car, "soft_shadow"));
    EXPECT_TRUE(car->isInvulnerable());
    // 179 frames are 2.98 s and 181 are 3.02 s. The frame at 3 s itself is not checked, as summed
    // float steps may fall on either side of it.
    steps(179);
    EXPECT_TRUE(car->isInvulnerable());
    steps(2);
    EXPECT_FALSE(car->isInvulnerable());
    EXPECT_TRUE(car->getBone()->getBody()->isKinematicObject());
    car->Die();
    EXPECT_EQ(user->mCrashCount, crashes + 2) << "a crash after the revive counts again";
}

TEST_F(PlayerCar, RestartPlacesTheCarAtTheStartOfItsMode) {
    cActorPlayerCar* car = freshCar();
    car->setAbility(ePlayerAbilityType::Horn, 1.5f, 0.5f, false);
    car->useSpecial();
    car->setSpeed(18.0f);
    car->setSteering(1.0f);
    steps(30);

    user->mTwoWay = 1;
    uint64_t draws = RunRandom::getDrawCount();
    car->resetCar();
    EXPECT_EQ(RunRandom::getDrawCount(), draws) << "two-way always starts at x = 1";
    EXPECT_EQ(car->getPosition().x, 1.0f);
    EXPECT_EQ(car->getPosition().z, -5.0f);
    EXPECT_EQ(car->getSpeed(), 0.0f);
    EXPECT_EQ(car->getYaw(), 0.0f);
    // The restart gives back the full cooldown and no running time, whatever the 30 frames before
    // it had counted down.
    EXPECT_FLOAT_EQ(car->getAbilities()[0].cooldownLeft, 1.5f);
    EXPECT_EQ(car->getAbilities()[0].timeLeft, 0.0f);

    user->mTwoWay = 0;
    int sides[2] = {0, 0};
    for (int i = 0; i < 20; ++i) {
        draws = RunRandom::getDrawCount();
        car->resetCar();
        // Exactly one draw for each one-way restart and none in two-way: an extra draw would shift
        // every later number taken from the same run sequence.
        EXPECT_EQ(RunRandom::getDrawCount(), draws + 1);
        const float x = car->getPosition().x;
        ASSERT_TRUE(x == 1.0f || x == -1.0f) << x;
        ++sides[x > 0 ? 1 : 0];
    }
    EXPECT_GT(sides[0], 0);
    EXPECT_GT(sides[1], 0);
    // It coasts off at 6.95 from the start line.
    world->step(kDt);
    EXPECT_FLOAT_EQ(car->getSpeed(), cActorPlayerCar::kMinimumSpeed);
    EXPECT_NEAR(car->getRoadDistance(), 5.0f + cActorPlayerCar::kMinimumSpeed * kDt, 1e-4f);
}

// The carrier's transform goes in through setMatrix and updateCarried passes it on to position,
// road distance and body. The ten throttled updates would otherwise add about 0.4 m/s and drive
// the car some 2 m on.
TEST_F(PlayerCar, ACarriedCarDoesNotMoveByItself) {
    cActorPlayerCar* car = freshCar();
    car->setSpeed(12.0f);
    car->setCarried(true);
    btTransform t = btTransform::getIdentity();
    t.setOrigin(btVector3(0.5f, 2.0f, -40.0f));
    car->setMatrix(t);
    car->updateCarried(kDt);
    for (int i = 0; i < 10; ++i) {
        car->setThrottle(true);
        car->update(kDt);
    }
    EXPECT_EQ(car->getSpeed(), 12.0f);
    EXPECT_EQ(car->getPosition().z, -40.0f);
    EXPECT_EQ(car->getRoadDistance(), 40.0f);
    EXPECT_NEAR(car->getBone()->getBody()->getWorldTransform().getOrigin().y(), 2.0f, 1e-5f);
}

TEST_F(PlayerCar, EngineSmokeIsMadeOnceAndLeavesWithTheCar) {
    cActorPlayerCar* car = freshCar();
    car->setAbility(ePlayerAbilityType::EngineSmoke, 0.0f, 0.0f, true);
    // Counted after the first call, so it already includes the emitter. The second call adds
    // another ability entry but must not add a node.
    const size_t nodes = world->getRenderWorld()->getNodes().size();
    car->setAbility(ePlayerAbilityType::EngineSmoke, 0.0f, 0.0f, true);
    EXPECT_EQ(world->getRenderWorld()->getNodes().size(), nodes) << "one emitter";
    EXPECT_EQ(car->getAbilities().size(), 2u);
    steps(3);
    // Released from the world: the car's node and its emitter go with it.
    world->releaseActor(car);
    steps(1);
    // Less than nodes - 1 means at least two nodes have gone; losing the car's node alone would
    // not pass.
    EXPECT_LT(world->getRenderWorld()->getNodes().size(), nodes - 1);
}
