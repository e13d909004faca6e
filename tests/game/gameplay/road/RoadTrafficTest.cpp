// Lanes, difficulty and traffic bookkeeping: the player's lanes from x, the
// difficulty table, spawning within the limits of each level, the release
// limits, the lane queries where player lanes (1-4) meet traffic lanes (0-3),
// lane enables and the carrier requests.
#include "RoadFixture.h"

#include "game/gameplay/vehicles/Carriers.h"

#include <algorithm>
#include <set>

using namespace Orvo;
using roadtest::RoadFixture;

namespace {

const float kDt = 1.0f / 60.0f;
// Player lane 1-4 -> its centre.
const float kPlayerLaneX[5] = {0.0f, -2.3f, -0.85f, 0.93f, 2.35f};

}  // namespace

class RoadTraffic : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        if (HasFatalFailure()) return;
        world->createCar();
        ASSERT_NE(world->getPlayerCar(), nullptr);
        world->placePlayerX(kPlayerLaneX[3]);
        world->placePlayer(0.0f);
    }
    cActorVehicleAI* placeCar(int lane, float d) {
        cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
        if (!car) return nullptr;
        car->setPosition(vec3(cGameWorldVrenn::getTrafficLaneX(lane), 0.0f, -d));
        car->setSplinePos(d);
        car->setLane(lane);
        car->setTopSpeed(8.0f);
        if (!world->addActor(car)) return nullptr;
        world->mTrafficCars.push_back(car);
        car->setMoving(true);
        return car;
    }
    bool inList(const cActorVehicleAI* car) const {
        return std::find(world->mTrafficCars.begin(), world->mTrafficCars.end(), car) != world->mTrafficCars.end();
    }
};

TEST_F(RoadFixture, PlayerLanesComeFromXAtTheMidpointsBetweenCentres) {
    const struct {
        float x;
        int lane;
    } table[] = {{-2.5f, 1},   {-2.3f, 1},  {-1.5751f, 1}, {-1.575f, 2}, {-0.85f, 2}, {0.0399f, 2},
                 {0.04f, 3},   {0.93f, 3},  {1.6399f, 3},  {1.64f, 4},   {2.35f, 4},  {9.0f, 4}};
    for (const auto& t : table) EXPECT_EQ(world->getLaneForX(t.x), t.lane) << t.x;
    // Each lane centre is its own lane, in both numberings.
    for (int lane = 0; lane < 4; ++lane) {
        const float x = cGameWorldVrenn::getTrafficLaneX(lane);
        EXPECT_EQ(cGameWorldVrenn::trafficLaneOfPlayerLane(world->getLaneForX(x)), lane);
        EXPECT_FLOAT_EQ(x, cGameWorldVrenn::getLaneTableX(lane + 1));
    }
    // Without a car the lane and offset queries answer 0.
    EXPECT_EQ(world->getPlayerCarLane(), 0);
    EXPECT_EQ(world->getPlayerCarXOffset(), 0.0f);
}

TEST_F(RoadTraffic, TheDifficultyLevelFollowsTheRunDistance) {
    const struct {
        float run;
        int level;
    } table[] = {{0.0f, 3},       {350.0f, 0},  {350.01f, 1},  {999.0f, 1},   {1000.5f, 2},  {2000.5f, 3},
                 {3500.5f, 4},    {6000.5f, 5}, {8000.5f, 6},  {10000.5f, 7}, {40000.0f, 7}};
    for (const auto& t : table) {
        world->mDifficultyLevel = 3;  // a run distance of 0 qualifies for no level and keeps it
        world->mRunDistance = t.run;
        world->updateDifficulty();
        EXPECT_EQ(world->getDifficultyLevel(), t.level) << t.run;
    }
    EXPECT_FLOAT_EQ(cGameWorldVrenn::getDifficultyDistance(5), 6000.0f);
    const int maxAhead[8] = {2, 4, 8, 12, 13, 15, 15, 15};
    for (int level = 0; level < 8; ++level) EXPECT_EQ(cGameWorldVrenn::getMaxCarsAhead(level), maxAhead[level]);
    // Two levels in one frame raise the top speed once; an unchanged level not at all.
    cActorPlayerCar* car = world->getPlayerCar();
    world->mDifficultyLevel = 0;
    world->mRunDistance = 100.0f;
    car->setTopSpeed(20.0f);
    world->updateDifficulty();
    EXPECT_FLOAT_EQ(car->getTopSpeed(), 20.0f);
    world->mRunDistance = 1200.0f;
    world->updateDifficulty();
    EXPECT_EQ(world->getDifficultyLevel(), 2);
    EXPECT_FLOAT_EQ(car->getTopSpeed(), 21.39f);
    world->updateDifficulty();
    EXPECT_FLOAT_EQ(car->getTopSpeed(), 21.39f);
}

// Over a stretch of road at every level: no car once the level's maximum is
// ahead, at most two a frame, each 35-55 m ahead from one base, the second in
// the player's lane; nothing placed is released before it falls behind.
TEST_F(RoadTraffic, SpawningKeepsToTheLimitsOfEachLevel) {
    for (int level = 0; level < 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        world->clearTraffic();
        world->purge();
        world->mDifficultyLevel = level;
        world->mLastSpawnDistance = world->getPlayerDistance();
        const int maxAhead = cGameWorldVrenn::getMaxCarsAhead(level);
        const int spread = world->getSpawnDistance();
        EXPECT_EQ(spread, static_cast<int>(std::lround(std::max(1.0f, 20.0f * std::pow(0.95f, static_cast<float>(level))))));
        int mostAhead = 0, placed = 0, pairs = 0;
        for (int frame = 0; frame < 2400; ++frame) {
            const float p = world->getPlayerDistance() + 0.25f;
            world->placePlayer(p);
            std::set<const cActorVehicleAI*> before(world->mTrafficCars.begin(), world->mTrafficCars.end());
            int ahead = 0;
            float furthest = p + 25.0f;
            for (const cActorVehicleAI* c : world->mTrafficCars) {
                ahead += c->getSplinePos() > p ? 1 : 0;
                if (c->getSplinePos() - p <= 55.0f) furthest = std::max(furthest, c->getSplinePos());
            }
            world->updateAICars(kDt);
            std::vector<const cActorVehicleAI*> added;
            for (const cActorVehicleAI* c : world->mTrafficCars) {
                if (!before.count(c)) added.push_back(c);
            }
            // Released cars are only those left more than 10 m behind.
            for (const cActorVehicleAI* c : before) {
                if (!inList(c)) {
                    ASSERT_GT(p - c->getSplinePos(), 10.0f) << "released ahead, frame " << frame;
                }
            }
            if (ahead >= maxAhead) {
                ASSERT_TRUE(added.empty()) << "frame " << frame;
            }
            ASSERT_LE(added.size(), 2u);
            for (const cActorVehicleAI* c : added) {
                const float d = c->getSplinePos();
                EXPECT_GE(d, std::max(furthest + 5.0f, p + 35.0f) - 1e-3f);
                EXPECT_LE(d, p + cGameWorldVrenn::kSpawnAheadLimit + 1e-3f);
                EXPECT_LT(d, std::max(furthest + 5.0f + static_cast<float>(spread), p + 35.0f + 1e-3f));
                EXPECT_NEAR(c->getPosition().z, -d, 1e-3f);
                EXPECT_LE(std::fabs(c->getPosition().x - cGameWorldVrenn::getTrafficLaneX(c->getLane())), 0.2f + 1e-5f);
                EXPECT_GE(c->getTopSpeed(), 7.0f);
                EXPECT_LT(c->getTopSpeed(), 12.0f);
                EXPECT_TRUE(c->isMoving());
            }
            if (added.size() == 2) {
                ++pairs;
                EXPECT_NE(added[0]->getLane(), 2);
                EXPECT_EQ(added[1]->getLane(), 2) << "the second car goes in the player's lane";
            }
            placed += static_cast<int>(added.size());
            int aheadNow = 0;
            for (const cActorVehicleAI* c : world->mTrafficCars) aheadNow += c->getSplinePos() > p ? 1 : 0;
            mostAhead = std::max(mostAhead, aheadNow);
            world->purge();
        }
        EXPECT_GT(placed, 20);
        EXPECT_GT(pairs, 0);
        EXPECT_LE(mostAhead, maxAhead + 1);
    }
}

TEST_F(RoadTraffic, CarsAreReleasedOnlyBeyondTheSpawnLimitOrBehind) {
    userData->mNoTraffic = 1;  // only the placed cars
    world->placePlayer(100.0f);
    cActorVehicleAI* justInside = placeCar(0, 100.0f + 54.9f);
    cActorVehicleAI* atLimit = placeCar(1, 100.0f + 55.0f);
    cActorVehicleAI* beyond = placeCar(2, 100.0f + 55.2f);
    cActorVehicleAI* behind = placeCar(3, 100.0f - 9.9f);
    cActorVehicleAI* farBehind = placeCar(3, 100.0f - 10.2f);
    world->updateAICars(kDt);
    EXPECT_TRUE(inList(justInside));
    EXPECT_TRUE(inList(atLimit));
    EXPECT_FALSE(inList(beyond));
    EXPECT_TRUE(inList(behind));
    EXPECT_FALSE(inList(farBehind));
    EXPECT_FALSE(beyond->isMoving());
    EXPECT_EQ(beyond->getState(), eActorState::Released);
    EXPECT_TRUE(world->mTrafficCars.size() == 3u);
}

TEST_F(RoadTraffic, TheNoTrafficSwitchStopsTheSpawner) {
    userData->mNoTraffic = 1;
    for (int i = 0; i < 300; ++i) {
        world->placePlayer(world->getPlayerDistance() + 0.3f);
        world->updateAICars(kDt);
    }
    EXPECT_TRUE(world->mTrafficCars.empty());
}

// Player lanes 1-4 and traffic lanes 0-3 meet in Horn, the neighbour queries,
// the free distances and clearLane: each lane of the player's finds the cars of
// the matching traffic lane and no other.
TEST_F(RoadTraffic, LaneQueriesFindTheTrafficLaneOfThePlayersLane) {
    userData->mNoTraffic = 1;
    world->placePlayer(200.0f);
    for (int playerLane = 1; playerLane <= 4; ++playerLane) {
        SCOPED_TRACE("player lane " + std::to_string(playerLane));
        world->clearTraffic();
        world->purge();
        world->placePlayerX(kPlayerLaneX[playerLane]);
        ASSERT_EQ(world->getPlayerCarLane(), playerLane);
        const int mine = playerLane - 1;
        EXPECT_EQ(world->getPlayerTrafficLane(), mine);
        cActorVehicleAI* near[4];
        cActorVehicleAI* far[4];
        for (int lane = 0; lane < 4; ++lane) {
            near[lane] = placeCar(lane, 200.0f + 4.0f + static_cast<float>(lane) * 0.1f);
            far[lane] = placeCar(lane, 200.0f + 40.0f);
        }
        world->Horn(-1, -1.0f, false);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(near[lane]->isHonked(), lane == mine) << lane;
            EXPECT_FALSE(far[lane]->isHonked());
        }
        // A traffic lane given as such, up to a road distance.
        world->Horn(3, 241.0f, false);
        EXPECT_TRUE(far[3]->isHonked());
        EXPECT_FALSE(far[2]->isHonked());

        // The player is the one before or behind a car of its own lane only.
        for (int lane = 0; lane < 4; ++lane) {
            int direction = 7;
            float unused = 1.0f;
            cActorVehicle* other = world->isSomebodyBeforeOrBehind(near[lane], direction, unused);
            EXPECT_EQ(unused, 0.0f);
            if (lane == mine) {
                EXPECT_EQ(other, world->getPlayerCar());
                EXPECT_EQ(direction, 1);  // the car is ahead: the player is behind it
            } else {
                EXPECT_NE(other, world->getPlayerCar());
            }
            bool lower = false, higher = false;
            world->isSomebodyNextToMe(near[lane], lower, higher);
            // Cars stand side by side in all four lanes; the player adds to its neighbours only.
            EXPECT_EQ(lower, lane > 0) << lane;
            EXPECT_EQ(higher, lane < 3) << lane;
        }
        world->clearTraffic();
        world->purge();
        // A car alone beside the player: the player takes that side's lane.
        cActorVehicleAI* lone = placeCar(mine == 0 ? 1 : mine - 1, 203.0f);
        bool lower = false, higher = false;
        world->isSomebodyNextToMe(lone, lower, higher);
        EXPECT_EQ(lower, mine == 0);
        EXPECT_EQ(higher, mine != 0);
        world->clearTraffic();
        world->purge();
    }
}

TEST_F(RoadTraffic, NeighboursAheadAndBehindGiveTheirSide) {
    userData->mNoTraffic = 1;
    world->placePlayer(0.0f);
    world->placePlayerX(kPlayerLaneX[4]);
    cActorVehicleAI* car = placeCar(1, 100.0f);
    cActorVehicleAI* ahead = placeCar(1, 103.0f);
    placeCar(2, 101.0f);  // another lane
    placeCar(1, 110.0f);  // too far from both
    int direction = 0;
    float unused = 0.0f;
    EXPECT_EQ(world->isSomebodyBeforeOrBehind(car, direction, unused), ahead);
    EXPECT_EQ(direction, -1);
    cActorVehicleAI* behind = placeCar(1, 95.5f);
    EXPECT_EQ(world->isSomebodyBeforeOrBehind(car, direction, unused), behind);
    EXPECT_EQ(direction, 0) << "cars on both sides";
    EXPECT_EQ(world->isSomebodyBeforeOrBehind(ahead, direction, unused), car);
    EXPECT_EQ(direction, 1);
    EXPECT_FLOAT_EQ(world->getDistanceFromPlayer(car), 100.0f);

    float free[4];
    world->getLaneDistances(free);
    EXPECT_FLOAT_EQ(free[0], 1000.0f);
    EXPECT_FLOAT_EQ(free[1], 95.5f);  // the nearest of four
    EXPECT_FLOAT_EQ(free[2], 101.0f);
    EXPECT_FLOAT_EQ(free[3], 1000.0f);

    world->clearLane(1, 99.0f);
    EXPECT_TRUE(inList(behind));
    EXPECT_FALSE(inList(car));
    EXPECT_FALSE(inList(ahead));
    EXPECT_EQ(world->mTrafficCars.size(), 2u);

    world->StopAICars(true);
    for (cActorVehicleAI* c : world->mTrafficCars) EXPECT_FALSE(c->isMoving());
    world->StopAICars(false);
    const float top = world->mTrafficCars[0]->getTopSpeed();
    world->slowDownAIs();
    EXPECT_FLOAT_EQ(world->mTrafficCars[0]->getTopSpeed(), top * 0.7f);
}

TEST_F(RoadTraffic, LaneEnablesNestAndCapAtOne) {
    EXPECT_TRUE(world->isSpawnEnabledInLane(2));
    world->setSpawnEnabledInLane(false, 2);
    world->setSpawnEnabledInLane(false, 2);
    world->setSpawnEnabledInLane(true, 2);
    EXPECT_FALSE(world->isSpawnEnabledInLane(2));
    world->setSpawnEnabledInLane(true, 2);
    EXPECT_TRUE(world->isSpawnEnabledInLane(2));
    world->setSpawnEnabledInLane(true, 2);  // already at 1: stays there, one disable disables
    world->setSpawnEnabledInLane(false, 2);
    EXPECT_FALSE(world->isSpawnEnabledInLane(2));
    world->setSpawnEnabledInLane(false, 4);  // all four
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(world->isSpawnEnabledInLane(lane));
    world->setSpawnEnabledInLane(false, 5);  // ignored
    world->setSpawnEnabledInLane(true, -1);
    EXPECT_FALSE(world->isSpawnEnabledInLane(-1));
    EXPECT_FALSE(world->isSpawnEnabledInLane(4));
    world->resetLaneSpawnValues();
    for (int lane = 0; lane < 4; ++lane) EXPECT_TRUE(world->isSpawnEnabledInLane(lane));
    // With every lane disabled nothing is placed.
    world->setSpawnEnabledInLane(false, 4);
    for (int i = 0; i < 200; ++i) {
        world->placePlayer(world->getPlayerDistance() + 0.3f);
        world->updateAICars(kDt);
    }
    EXPECT_TRUE(world->mTrafficCars.empty());
}

TEST_F(RoadTraffic, CarriersAreRequestedInTurnEvery2000Metres) {
    world->mDifficultyLevel = 0;
    userData->mCarrierDistance = 3000.0f;
    world->updateHeli();
    EXPECT_FALSE(world->mTrailerRequested || world->mHelicopterRequested) << "not at level 0";
    world->mDifficultyLevel = 1;
    userData->mCarrierDistance = 2000.4f;  // 2000 to the nearest metre: not above
    world->updateHeli();
    EXPECT_FALSE(world->mTrailerRequested || world->mHelicopterRequested);
    userData->mCarrierDistance = 2000.6f;
    world->updateHeli();
    EXPECT_TRUE(world->mTrailerRequested);
    EXPECT_FALSE(world->mHelicopterRequested);
    EXPECT_EQ(userData->mCarrierDistance, 0.0f);
    EXPECT_EQ(cGameWorldVrenn::getCarrierToggle(), 1);
    userData->mCarrierDistance = 2500.0f;
    world->updateHeli();
    EXPECT_TRUE(world->mHelicopterRequested);
    EXPECT_EQ(cGameWorldVrenn::getCarrierToggle(), 0);
    // The toggle outlives the run; the statics' reset puts it back.
    userData->mCarrierDistance = 2500.0f;
    world->updateHeli();
    EXPECT_EQ(cGameWorldVrenn::getCarrierToggle(), 1);
    RunRandom::resetRunStatics();
    EXPECT_EQ(cGameWorldVrenn::getCarrierToggle(), 0);
}

// A crossing zone covers a band that moves with its traffic and widens toward
// its motion; only crossings still ahead count, and a car that does not move reaches none.
TEST_F(RoadTraffic, CrossingTrafficAheadCoversAMovingBand) {
    cGameWorldVrenn::sCrossTrafficInfo info;
    info.distance = 100.0f;
    info.centreX = 0.0f;
    info.halfWidth = 2.0f;
    info.lateralSpeed = 3.0f;
    world->mCrossTrafficInfos.push_back(info);
    // From 50 m at 10 m/s: 5 s, the centre at 15; v = 0.3, g = 0.6: [12.4, 18.2].
    const struct {
        float distance, x, speed;
        bool covered;
    } table[] = {{50, 15.0f, 10, true},  {50, 12.5f, 10, true},   {50, 12.3f, 10, false}, {50, 18.1f, 10, true},
                 {50, 18.3f, 10, false}, {50, 0.0f, 10, false},   {120, 0.0f, 10, false}, {100, 0.0f, 10, false},
                 {50, 15.0f, 0, false},
                 // An oncoming car (negative speed) from 150 m: also 5 s, v = -0.3: [12.4, 17.0].
                 {150, 15.0f, -10, true}, {150, 16.9f, -10, true}, {150, 17.1f, -10, false}};
    for (const auto& t : table) {
        EXPECT_EQ(world->isCrossingTraficBeforeMe(t.distance, t.x, t.speed), t.covered)
            << t.distance << " " << t.x << " " << t.speed;
    }
    // Moving toward -x the band widens to the other side: centre -15, [-17.6 - 0.6, -12.4] at 50 m.
    world->mCrossTrafficInfos[0].lateralSpeed = -3.0f;
    EXPECT_TRUE(world->isCrossingTraficBeforeMe(50, -18.1f, 10));
    EXPECT_FALSE(world->isCrossingTraficBeforeMe(50, -18.3f, 10));
    EXPECT_TRUE(world->isCrossingTraficBeforeMe(50, -12.5f, 10));
    EXPECT_FALSE(world->isCrossingTraficBeforeMe(50, -12.3f, 10));
}

TEST_F(RoadTraffic, ACarLeftBehindIsMarkedOnceAsGoneFromTheScreen) {
    userData->mNoTraffic = 1;
    world->placePlayer(100.0f);
    cActorVehicleAI* beside = placeCar(0, 99.5f);
    cActorVehicleAI* behind = placeCar(1, 98.5f);
    world->updateAICars(kDt);
    EXPECT_FALSE(beside->isGoneOutOfScreen());
    EXPECT_TRUE(behind->isGoneOutOfScreen());
    EXPECT_FALSE(behind->isPassed()) << "the car's own pass is its own business";
}

// With the furthest car 45 m ahead the next place is 50 m ahead or more; past
// 55 m nothing is placed that frame, though the lane's timer restarts.
TEST_F(RoadTraffic, APlacePastTheLimitEndsTheFramesSpawning) {
    int endedEarly = 0, placedNear = 0;
    for (int trial = 0; trial < 60; ++trial) {
        world->clearTraffic();
        world->purge();
        const float p = 100.0f + static_cast<float>(trial);
        world->placePlayer(p);
        placeCar(3, p + 45.0f);
        world->mLastSpawnDistance = p;
        for (int lane = 0; lane < 4; ++lane) world->mLaneSpawnTimers[lane] = 1.0f + static_cast<float>(lane);
        world->updateAICars(0.0f);
        const size_t added = world->mTrafficCars.size() - 1;
        for (size_t i = 1; i < world->mTrafficCars.size(); ++i) {
            EXPECT_GE(world->mTrafficCars[i]->getSplinePos(), p + 50.0f);
            EXPECT_LE(world->mTrafficCars[i]->getSplinePos(), p + 55.0f);
        }
        int restarted = 0;
        for (int lane = 0; lane < 4; ++lane) restarted += world->mLaneSpawnTimers[lane] == 0.0f ? 1 : 0;
        EXPECT_GE(restarted, static_cast<int>(added));
        if (added == 0 && restarted > 0) ++endedEarly;
        if (added > 0) ++placedNear;
    }
    EXPECT_GT(endedEarly, 0);
    EXPECT_GT(placedNear, 0);
}

// A carrier request waits while the spawner's place lies past the traffic's
// limit (a carrier there goes as too far ahead in the same frame, and its
// request with it); once the furthest car is near enough, the carrier comes
// within the limit and stays on the road.
TEST_F(RoadTraffic, ARequestedCarrierWaitsForAPlaceWithinTheLimit) {
    world->mDifficultyLevel = 1;
    const float p = 100.0f;
    world->placePlayer(p);
    cActorVehicleAI* furthest = placeCar(3, p + cGameWorldVrenn::kSpawnAheadLimit);
    ASSERT_NE(furthest, nullptr);
    world->mTrailerRequested = 1;
    for (int frame = 0; frame < 30; ++frame) {
        world->mLastSpawnDistance = p;
        world->updateAICars(kDt);
        world->updateTrailer(kDt);
        ASSERT_EQ(world->mTrailer, nullptr) << "frame " << frame;
        ASSERT_EQ(world->mTrailerRequested, 1) << "frame " << frame;
        EXPECT_EQ(world->mTrafficCars.size(), 1u) << "no car in the carrier's place either";
    }
    furthest->setSplinePos(p + 30.0f);
    furthest->setPosition(vec3(furthest->getPosition().x, 0.0f, -(p + 30.0f)));
    world->mLastSpawnDistance = p;
    world->updateAICars(kDt);
    world->updateTrailer(kDt);
    ASSERT_NE(world->mTrailer, nullptr);
    EXPECT_EQ(world->mTrailerRequested, 0);
    EXPECT_GE(world->mTrailer->getRoadDistance(), p + 35.0f);
    EXPECT_LE(world->mTrailer->getRoadDistance(), p + cGameWorldVrenn::kSpawnAheadLimit);
    for (int frame = 0; frame < 10; ++frame) world->updateTrailer(kDt);
    EXPECT_NE(world->mTrailer, nullptr) << "still on the road";
}

TEST_F(RoadTraffic, InTwoWayTheOncomingLanesGetHalfTheSpeed) {
    world->mTwoWay = 1;
    int oncoming = 0, sameWay = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        world->placePlayer(world->getPlayerDistance() + 0.3f);
        const size_t before = world->mTrafficCars.size();
        world->updateAICars(kDt);
        for (size_t i = before; i < world->mTrafficCars.size(); ++i) {
            const cActorVehicleAI* c = world->mTrafficCars[i];
            if (c->getLane() <= 1) {
                ++oncoming;
                EXPECT_GE(c->getTopSpeed(), 3.5f);
                EXPECT_LT(c->getTopSpeed(), 6.0f);
                EXPECT_EQ(c->getMyDirection(), -1);
            } else {
                ++sameWay;
                EXPECT_GE(c->getTopSpeed(), 7.0f);
                EXPECT_EQ(c->getMyDirection(), 1);
            }
        }
        world->purge();
    }
    EXPECT_GT(oncoming, 5);
    EXPECT_GT(sameWay, 5);
}

TEST_F(RoadTraffic, TheSpareLaneQueriesAnswerAsTheirSpawnerWould) {
    userData->mNoTraffic = 1;
    world->placePlayer(0.0f);
    world->placePlayerX(kPlayerLaneX[4]);
    for (int lane = 0; lane < 4; ++lane) world->mLaneSpawnTimers[lane] = lane == 1 ? 9.0f : 2.0f;
    EXPECT_EQ(world->getOldestSpawnLane(), 1);
    EXPECT_EQ(world->getLaneOlderSpawnedThan(2.0f), 1);
    EXPECT_EQ(world->getLaneOlderSpawnedThan(9.0f), -1);
    EXPECT_FLOAT_EQ(world->getLastSpawnTime(), 2.0f);
    const struct {
        int level, cars;
    } needed[] = {{0, 8}, {3, 8}, {4, 10}, {7, 16}, {20, 30}};
    for (const auto& n : needed) {
        world->mDifficultyLevel = n.level;
        EXPECT_EQ(world->getCarsNeeded(), n.cars) << n.level;
    }
    EXPECT_EQ(world->getLanesFurthestCarDist(-1), 0.0f);
    cActorVehicleAI* car = placeCar(1, 100.0f);
    placeCar(1, 140.0f);
    placeCar(2, 160.0f);
    EXPECT_FLOAT_EQ(world->getLanesFurthestCarDist(1), 140.0f);
    EXPECT_FLOAT_EQ(world->getLanesFurthestCarDist(-1), 160.0f);
    EXPECT_EQ(world->getLanesFurthestCarDist(0), 0.0f);
    int side = 5;
    world->isSomebodyNextToMe(car, side);
    EXPECT_EQ(side, 0);
    cActorVehicleAI* beside = placeCar(2, 102.0f);
    world->isSomebodyNextToMe(car, side);
    EXPECT_EQ(side, 1);
    placeCar(0, 98.0f);
    world->isSomebodyNextToMe(car, side);
    EXPECT_EQ(side, 0) << "neighbours on both sides";
    world->isSomebodyNextToMe(beside, side);
    EXPECT_EQ(side, -1);
}
