// Whole runs through the scripted-run harness: the run's states in order, a
// run standing still while paused and counting down, and the crash sequence.
#include "support/RunFixture.h"

#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptedrun;
using runfixture::steerIntoTraffic;

namespace {

const int kLoadingFrames = 10;

// Steer into traffic until CrashSettled (or the frame limit); returns whether it settled.
bool runUntilSettled(cScriptedRun& run, int limit) {
    for (int i = 0; i < limit; ++i) {
        run.step();
        if (run.world()->getRunState() == eRunState::CrashSettled) return true;
    }
    return false;
}

btRigidBody* bodyOf(cActorVehicle* v) {
    Orvo::BulletRigidBody* bone = v ? v->getBone() : nullptr;
    return bone ? bone->getBody() : nullptr;
}

std::string describe(const std::vector<sStateChange>& log) {
    std::string out;
    for (const sStateChange& c : log) {
        out += std::to_string(c.frame) + ":" + std::to_string(c.from) + "->" + std::to_string(c.to) + " ";
    }
    return out;
}

}  // namespace

// Loading, Running at onLoadingFinished, Paused, CountDown for 3 s, Running,
// Crashed, CrashSettled; while paused or counting down nothing moves.
TEST(RunStates, FromLoadingThroughPauseToCrashSettled) {
    cScriptedRun run;
    std::string error;
    sConfig config;
    config.seed = 7;
    // Long enough for the coasting car to reach the first traffic.
    const int loadingFrames = 360;
    config.loadingFrames = loadingFrames;
    ASSERT_TRUE(run.start(config, &error)) << error;
    const int pauseAt = loadingFrames + 120, resumeAt = loadingFrames + 150;
    run.setScript([&](int frame, cScriptedRun& r, sInputs& in) {
        if (frame < loadingFrames) return;  // loading: the car coasts
        if (frame == pauseAt) r.world()->pauseGame(false);
        if (frame == resumeAt) r.world()->resumeGame();
        if (frame < pauseAt) {
            in.throttle = true;
            return;
        }
        steerIntoTraffic(r, in);
    });
    run.run(loadingFrames);
    EXPECT_EQ(run.initialState(), eRunState::Loading);
    EXPECT_EQ(run.world()->getRunState(), eRunState::Loading);
    // Loading: the car coasts at its minimum speed and traffic already spawns.
    EXPECT_NEAR(run.records().back().speed, cActorPlayerCar::kMinimumSpeed, 0.01f);
    EXPECT_GT(run.records().back().trafficCount, 0);
    EXPECT_GT(run.records().back().runDistance, 30.0f);

    run.run(pauseAt + 1 - loadingFrames);
    ASSERT_EQ(run.world()->getRunState(), eRunState::Paused);
    // Paused, then counting down: the car, the traffic, the road and physics stand still.
    std::vector<Orvo::vec3> traffic;
    for (const cActorVehicleAI* ai : run.world()->mTrafficCars) traffic.push_back(ai->getPosition());
    const sFrameRecord paused = run.records().back();
    run.run(resumeAt + 60 - run.frame());
    ASSERT_EQ(run.world()->getRunState(), eRunState::CountDown);
    for (size_t i = 0; i < run.records().size(); ++i) {
        if (static_cast<int>(i) < pauseAt) continue;
        const sFrameRecord& r = run.records()[i];
        EXPECT_EQ(r.z, paused.z) << "frame " << i;
        EXPECT_EQ(r.x, paused.x) << "frame " << i;
        EXPECT_EQ(r.speed, paused.speed) << "frame " << i;
        EXPECT_EQ(r.runDistance, paused.runDistance) << "frame " << i;
        EXPECT_EQ(r.trafficCount, paused.trafficCount) << "frame " << i;
        EXPECT_EQ(r.segmentCounter, paused.segmentCounter) << "frame " << i;
        EXPECT_EQ(r.draws, paused.draws) << "frame " << i;
    }
    ASSERT_EQ(run.world()->mTrafficCars.size(), traffic.size());
    for (size_t i = 0; i < traffic.size(); ++i) {
        EXPECT_EQ(run.world()->mTrafficCars[i]->getPosition().z, traffic[i].z);
    }
    EXPECT_EQ(run.world()->getPendingContactCount(), 0u);

    ASSERT_TRUE(runUntilSettled(run, 4000)) << describe(run.stateLog());
    const std::vector<sStateChange>& log = run.stateLog();
    ASSERT_EQ(log.size(), 6u) << describe(log);
    EXPECT_EQ(log[0], (sStateChange{loadingFrames, eRunState::Loading, eRunState::Running}));
    EXPECT_EQ(log[1], (sStateChange{pauseAt, eRunState::Running, eRunState::Paused}));
    EXPECT_EQ(log[2], (sStateChange{resumeAt, eRunState::Paused, eRunState::CountDown}));
    // 3 s of 1/60 s frames, counted from the frame of the resume.
    EXPECT_EQ(log[3].from, eRunState::CountDown);
    EXPECT_EQ(log[3].to, eRunState::Running);
    EXPECT_GE(log[3].frame, resumeAt + 180);
    EXPECT_LE(log[3].frame, resumeAt + 181);
    EXPECT_EQ(log[4].from, eRunState::Running);
    EXPECT_EQ(log[4].to, eRunState::Crashed);
    EXPECT_EQ(log[5].from, eRunState::Crashed);
    EXPECT_EQ(log[5].to, eRunState::CrashSettled);
    EXPECT_GT(log[5].frame, log[4].frame);
    // Every draw is counted: the gameplay's own through its counter, the shell's (segments, traffic models) beside them.
    EXPECT_FALSE(run.reseeded());
    EXPECT_GT(RunRandom::getDrawCount(), 0u);
    EXPECT_GT(run.drawCount(), RunRandom::getDrawCount());
}

// The contact is recorded inside the physics step and handled at the start of
// the next update; the wreck flies on with the car's speed and spin, the
// traffic slows to 0.7 of its top speed, the wreck settles below 1 m/s and the
// crash counts once however often the wreck touches traffic.
TEST(RunCrash, SteeringIntoTraffic) {
    cScriptedRun run;
    std::string error;
    sConfig config;
    config.seed = 11;
    // Unthreaded, the step of a frame runs before its actors: the wreck made at the
    // start of the crash frame has not been stepped yet at the frame's end.
    config.threaded = false;
    ASSERT_TRUE(run.start(config, &error)) << error;
    const int32_t crashesBefore = cUserData::getSingleton()->mCrashCount;
    std::vector<float> speeds;  // the traffic's top speeds before the frame
    size_t pendingBeforeCrash = 0;
    eRunState::Enum stateWithPending = eRunState::Loading;
    float lastVz = 0.0f;  // after the previous frame's step
    run.setScript([&](int frame, cScriptedRun& r, sInputs& in) {
        cGameWorldVrenn* w = r.world();
        speeds.clear();
        for (const cActorVehicleAI* ai : w->mTrafficCars) speeds.push_back(ai->getTopSpeed());
        pendingBeforeCrash = w->getPendingContactCount();
        stateWithPending = w->getRunState();
        if (btRigidBody* body = bodyOf(w->getPlayerCar())) lastVz = body->getLinearVelocity().z();
        if (frame >= kLoadingFrames) steerIntoTraffic(r, in);
    });
    int crashFrame = -1;
    float speedAtCrash = 0.0f;
    std::vector<float> speedsAtCrash;
    std::vector<float> topSpeedsAfter;
    size_t pendingAtCrash = 0;
    for (int i = 0; i < 3000 && crashFrame < 0; ++i) {
        const cGameWorldVrenn* w = run.world();  // made at the first frame
        const float speed = w && w->getPlayerCar() ? w->getPlayerCar()->getSpeed() : 0.0f;
        run.step();
        if (run.world()->getRunState() == eRunState::Crashed) {
            crashFrame = run.frame() - 1;
            speedAtCrash = speed;
            speedsAtCrash = speeds;
            pendingAtCrash = pendingBeforeCrash;
            for (const cActorVehicleAI* ai : run.world()->mTrafficCars) topSpeedsAfter.push_back(ai->getTopSpeed());
        }
    }
    ASSERT_GE(crashFrame, 0) << "no crash";
    // The contact waited in the list through the frame boundary, with the run still Running.
    EXPECT_GT(pendingAtCrash, 0u);
    EXPECT_EQ(stateWithPending, eRunState::Running);
    cActorPlayerCar* car = run.world()->getPlayerCar();
    EXPECT_TRUE(car->isDynamic());
    EXPECT_TRUE(car->isDead());
    btRigidBody* body = bodyOf(car);
    ASSERT_NE(body, nullptr);
    // The wreck leaves with the car's speed, forward, spinning about -x.
    // (x: the left or right impulse of the wreck's steering, 1000 dt, in the same frame)
    EXPECT_NEAR(body->getLinearVelocity().x(), 0.0f, 0.02f);
    EXPECT_NEAR(body->getLinearVelocity().y(), 0.0f, 1e-4f);
    EXPECT_NEAR(body->getLinearVelocity().z(), -speedAtCrash, 1e-3f);
    EXPECT_NEAR(body->getAngularVelocity().x(), -20.0f, 1e-4f);
    EXPECT_NEAR(body->getAngularVelocity().y(), 0.0f, 1e-4f);
    EXPECT_NEAR(body->getAngularVelocity().z(), 0.0f, 1e-4f);
    // The traffic alive at the crash drives on at 0.7 of its top speed.
    ASSERT_EQ(speedsAtCrash.size(), topSpeedsAfter.size());
    for (size_t i = 0; i < speedsAtCrash.size(); ++i) {
        if (run.world()->mTrafficCars[i]->isDynamic()) continue;
        EXPECT_NEAR(topSpeedsAfter[i], 0.7f * speedsAtCrash[i], 1e-4f);
    }
    ASSERT_TRUE(runUntilSettled(run, 3000));
    const std::vector<sStateChange>& log = run.stateLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().to, eRunState::CrashSettled);
    // The state turned in the frame whose step brought the forward speed below 1, and not before.
    EXPECT_LT(std::fabs(bodyOf(car)->getLinearVelocity().z()), cGameWorldVrenn::kCrashSettleSpeed);
    EXPECT_GE(std::fabs(lastVz), cGameWorldVrenn::kCrashSettleSpeed);
    run.run(60);
    EXPECT_EQ(cUserData::getSingleton()->mCrashCount, crashesBefore + 1);
}

// No segment is available at any distance: the road stays empty and the run goes on.
TEST(RunStates, NoSegmentAvailable) {
    cScriptedRun run;
    std::string error;
    sConfig config;
    config.loadingFrames = 2;
    config.noAIHit = true;
    ASSERT_TRUE(run.start(config, &error)) << error;
    for (cLevelSegmentTemplate* segment : cGameData::getSingleton()->getSegments()) segment->mMinDistance = 1e9f;
    run.setScript(&throttleOnly);
    run.run(600);
    cGameWorldVrenn* w = run.world();
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    EXPECT_EQ(w->mCurrentSegment, nullptr);
    EXPECT_TRUE(w->mStaticNodes.empty());
    EXPECT_TRUE(w->mLevelObjects.empty());
    EXPECT_GT(w->getRunDistance(), 100.0f);
    EXPECT_GT(run.records().back().speed, cActorPlayerCar::kMinimumSpeed);
}
