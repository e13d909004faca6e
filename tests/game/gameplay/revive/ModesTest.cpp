// The run modes driven with traffic: free ride never crashes, places no
// pick-ups, hides the score while it counts and ends through the pause
// panel's main-menu button without results or board entry; two-way starts at
// x = 1, sends the cars of the two lower lanes towards the player and credits
// the metres driven on the oncoming side to its missions.
#include "support/scriptedrun/RunTouches.h"

#include "game/gameplay/hud/HudFixture.h"
#include "support/CountingState.h"

#include "Core/GameEngine.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace scriptedrun;

namespace {

typedef cGameWorldVrenn W;

using hudtest::missionProgress;
using hudtest::missionsXml;
using testsupport::cCountingState;

bool visible(W* world, int32_t tag) {
    Orvo::cWidget* w = world->getHudWidget(tag);
    return w && w->getVisible();
}

// Free ride, with traffic, weaving across all four lanes so that the car meets it.
TEST(RunModes, FreeRideNeverCrashesAndLeavesThroughTheMainMenu) {
    RunRandom::resetRunStatics();
    cCountingState menu;  // outlives the run, which ends the current state
    cScriptedRun run;
    sConfig config;
    config.seed = 7;
    config.freeRide = true;
    config.progress = true;
    config.coins = 90;  // "Almost there!" would be announced in a scored run
    config.best = 10;   // and "Beat your highscore!"
    config.loadingFrames = 5;
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    Orvo::cGameEngine::getSingleton()->getStateManager().registerState("menu", &menu);
    run.setScript([](int frame, cScriptedRun&, sInputs& inputs) {
        inputs.throttle = true;
        const int phase = (frame / 90) % 4;  // 1.5 s each: left, straight, right, straight
        inputs.left = phase == 0;
        inputs.right = phase == 2;
    });
    int scoreAt10s = -1;
    bool resultsSeen = false;
    size_t mostPickups = 0;
    for (int i = 0; i < 1800; ++i) {
        run.step();
        W* w = run.world();
        ASSERT_NE(w, nullptr);
        resultsSeen = resultsSeen || w->getResultsLayer() || w->getReviveLayer();
        mostPickups = std::max(mostPickups, w->getCoins().size() + w->getLetters().size() + w->getJumpers().size());
        if (i == 600) scoreAt10s = cUserData::getSingleton()->mRunScore;
    }
    W* w = run.world();
    for (const sStateChange& c : run.stateLog()) EXPECT_NE(c.to, eRunState::Crashed) << c.frame;
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    EXPECT_GT(w->getRunDistance(), 300.0f) << "past the first coin row";
    EXPECT_EQ(mostPickups, 0u) << "no coins, letters or ramps";
    EXPECT_TRUE(cAnnouncer::getSingleton()->getQueue().empty());
    int hits = 0;
    for (const sSoundEvent& e : run.soundLog()) {
        if (e.slot == eSound::Hit) ++hits;
        EXPECT_NE(e.slot, eSound::LetterPick);
        EXPECT_EQ(e.file.find("coinpick"), std::string::npos);
    }
    EXPECT_GT(hits, 0) << "the weaving met the traffic";
    // Per-second points count, hidden with their tag and the multiplier.
    EXPECT_GT(cUserData::getSingleton()->mRunScore, scoreAt10s);
    EXPECT_GT(scoreAt10s, 0);
    EXPECT_FALSE(visible(w, W::eHudTag::Score));
    EXPECT_FALSE(visible(w, W::eHudTag::ScoreTag));
    EXPECT_FALSE(visible(w, W::eHudTag::Badge));
    EXPECT_TRUE(visible(w, W::eHudTag::Distance));

    run.setScript(nullptr);
    ASSERT_TRUE(touch(run, w->getHudLayer(), W::eRunButton::Pause));
    ASSERT_EQ(run.world()->getRunState(), eRunState::Paused);
    ASSERT_TRUE(touch(run, run.world()->getPauseLayer(), W::eRunButton::MainMenu));
    run.step();
    EXPECT_EQ(menu.entered, 1);
    EXPECT_EQ(run.world(), nullptr) << "leaving the run deletes its world";
    EXPECT_FALSE(resultsSeen);
    cLeaderboards* boards = cLeaderboards::getSingleton();
    EXPECT_EQ(boards->getCurrentType(), eLbType::FreeRide);
    EXPECT_GT(cUserData::getSingleton()->mRunScore, 10);
    EXPECT_EQ(boards->getRecordForCurrent(), 10) << "no board entry";
}

TEST(RunModes, TwoWayStartsAtOneAndCreditsTheOncomingSide) {
    RunRandom::resetRunStatics();
    cScriptedRun run;
    sConfig config;
    config.seed = 3;
    config.twoWay = true;
    config.progress = true;
    config.noAIHit = true;  // the traffic drives through; the test watches directions and metres
    config.loadingFrames = 5;
    config.missionsXml = missionsXml(eMissionTypes::Oncoming, eMissionTypes::OncomingInRun, eMissionTypes::Distance);
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    run.step();
    EXPECT_FLOAT_EQ(run.world()->getPlayerCar()->getPosition().x, 1.0f);
    EXPECT_EQ(run.world()->getPlayerCarLane(), 3);

    bool toOncomingSide = false;
    run.setScript([&toOncomingSide](int, cScriptedRun& r, sInputs& inputs) {
        inputs.throttle = true;
        inputs.left = toOncomingSide && r.world()->getPlayerCar()->getPosition().x > -0.85f;
    });
    int oncomingCars = 0, ownCars = 0;
    auto drive = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            run.step();
            for (cActorVehicleAI* car : run.world()->mTrafficCars) {
                if (car->isDead()) continue;
                const bool oncoming = car->getLane() <= 1;
                (oncoming ? oncomingCars : ownCars) += 1;
                ASSERT_EQ(car->getMyDirection(), oncoming ? -1 : 1) << "lane " << car->getLane();
            }
        }
    };
    // The own side (player lane 3): distance counts, the oncoming missions do not.
    drive(600);
    ASSERT_EQ(run.world()->getRunState(), eRunState::Running);
    const int ownSide = missionProgress(eMissionTypes::Distance);
    EXPECT_GT(ownSide, 50);
    EXPECT_EQ(missionProgress(eMissionTypes::Oncoming), 0);
    EXPECT_EQ(missionProgress(eMissionTypes::OncomingInRun), 0);
    // Over to player lane 2 (and on towards lane 2's centre): every metre in lanes 1-2 counts for types 14 and 15.
    toOncomingSide = true;
    for (int i = 0; i < 600 && run.world()->getPlayerCarLane() != 2; ++i) run.step();
    ASSERT_EQ(run.world()->getPlayerCarLane(), 2);
    const int before = missionProgress(eMissionTypes::Distance);
    const int oncomingBefore = missionProgress(eMissionTypes::Oncoming);
    int otherSide = 0;
    for (int i = 0; i < 600; ++i) {
        drive(1);
        const int lane = run.world()->getPlayerCarLane();
        if (lane != 1 && lane != 2) ++otherSide;
    }
    ASSERT_EQ(otherSide, 0) << "the car stays on the oncoming side";
    const int metres = missionProgress(eMissionTypes::Distance) - before;
    EXPECT_GT(metres, 50);
    EXPECT_EQ(missionProgress(eMissionTypes::Oncoming) - oncomingBefore, metres);
    EXPECT_EQ(missionProgress(eMissionTypes::OncomingInRun), missionProgress(eMissionTypes::Oncoming));
    EXPECT_GT(oncomingCars, 0);
    EXPECT_GT(ownCars, 0);
}

}  // namespace
