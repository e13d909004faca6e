// One seed, the same run: the frame hashes and the state log with the physics
// step on the main thread and on task workers (the TSan build runs this one).
#include "support/RunFixture.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"

#include <gtest/gtest.h>

using namespace scriptedrun;
using runfixture::steerIntoTraffic;

namespace {

const int kLoadingFrames = 10;

}  // namespace

// One seed gives the same frames, with the physics step on the main thread or on workers.
TEST(RunDeterminism, SameHashesWithAndWithoutWorkers) {
    std::vector<uint64_t> hashes[2];
    std::vector<sStateChange> logs[2];
    const int workers[2] = {0, 3};
    for (int k = 0; k < 2; ++k) {
        cScriptedRun run;
        std::string error;
        sConfig config;
        config.seed = 1234;
        config.workers = workers[k];
        ASSERT_TRUE(run.start(config, &error)) << error;
        run.setScript([](int frame, cScriptedRun& r, sInputs& in) {
            if (frame >= kLoadingFrames) steerIntoTraffic(r, in);
        });
        run.run(900);
        hashes[k] = run.hashes();
        logs[k] = run.stateLog();
    }
    ASSERT_EQ(hashes[0].size(), hashes[1].size());
    for (size_t i = 0; i < hashes[0].size(); ++i) ASSERT_EQ(hashes[0][i], hashes[1][i]) << "frame " << i;
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_GE(logs[0].size(), 2u);  // it crashed on the way: the hashes cover the wreck too
}
