// The level actors' cost in a run: the scripted-run harness drives 3,600 frames
// at 1/60 s (with the no-AI-hit switch, the theme with a train, the engine
// unthreaded so the physics step runs inside the world's update) through the
// dense-road fixture, whose segments each hold 10 flashing buoys, 4 light
// barriers, 4 triggers, spawn points sending crossing cars and a train, 2 AI
// stoppers, 4 light triggers and a road-block spawn point, and, as the baseline
// in the same run, through the same segments with only their road and ground,
// with the same seed.
//  - Per frame: the world's update and, within it, its physics step; mean and
//    p99 in microseconds. Target: the dense road's mean update at most 1.5 times
//    the baseline's.
//  - Heap allocations per frame in the world's update (after a warm-up).
//  - The peak length of the run's lists in each half of the run; a list whose
//    peak rises from the first half to the second (by more than 2, or a tenth)
//    grows with the run and fails the benchmark.
#include "bench/game/gameplay/RunBenchDriver.h"

#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/actors/Triggers.h"
#include "tools/content/DenseContent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using runbench::cTimedWorld;
using runbench::mean;
using runbench::percentile;

constexpr int kFrames = 3600;
constexpr int kWarmUp = 300;
constexpr long kSeed = 22;

const char* const kListNames[] = {"actors",        "render nodes", "bodies",         "traffic cars",
                                  "light triggers", "jump ramps",  "coins",          "crossing infos",
                                  "obstacles",     "spawn points", "crossing actors", "triggers"};
constexpr size_t kLists = sizeof kListNames / sizeof kListNames[0];

struct sResult {
    std::vector<double> update, physics;
    double allocationsPerFrame = 0;
    size_t peak[2][kLists] = {};
    float runDistance = 0;
    size_t crossingSent = 0;
    std::string error;
};

template <class T>
size_t countOf(const cGameWorldVrenn* w) {
    size_t n = 0;
    for (const Orvo::shared_ptr<Orvo::cActor>& a : w->getActors()) n += dynamic_cast<T*>(a.get()) ? 1 : 0;
    return n;
}

sResult drive(const char* levels) {
    sResult result;
    scriptedrun::cScriptedRun run;
    scriptedrun::sConfig config = runbench::timedConfig();
    config.seed = kSeed;
    config.theme = 1;  // the theme with a train
    config.levels = levels;
    if (!run.start(config, &result.error)) return result;
    run.setScript(&scriptedrun::throttleOnly);
    result.update.reserve(kFrames);
    result.physics.reserve(kFrames);
    long long allocations = 0;
    int counted = 0;
    runbench::runFrames(run, kFrames, [&](int f, cTimedWorld& w) {
        if (f >= kWarmUp) {
            result.update.push_back(w.mUpdateNs / 1000.0);
            result.physics.push_back(w.mPhysicsNs / 1000.0);
            allocations += w.mAllocations;
            ++counted;
        }
        const size_t sizes[kLists] = {w.getActors().size(),
                                      runbench::liveNodes(),
                                      static_cast<size_t>(w.getPhysicsWorld()->getDynamicsWorld()->getNumCollisionObjects()),
                                      w.mTrafficCars.size(),
                                      w.mLightTriggers.size(),
                                      w.getJumpers().size(),
                                      w.getCoins().size(),
                                      w.mCrossTrafficInfos.size(),
                                      countOf<cActorRoadObstacle>(&w),
                                      countOf<cActorSpawnPoint>(&w),
                                      countOf<cActorCrossTraffic>(&w),
                                      countOf<cActorTrigger>(&w)};
        size_t* peak = result.peak[f < kFrames / 2 ? 0 : 1];
        for (size_t i = 0; i < kLists; ++i) peak[i] = std::max(peak[i], sizes[i]);
    });
    result.allocationsPerFrame = counted ? static_cast<double>(allocations) / counted : 0.0;
    result.runDistance = run.world() ? run.world()->getRunDistance() : 0.0f;
    if (run.world() && run.world()->getRunState() != eRunState::Running) result.error = "the run did not stay Running";
    return result;
}

void BM_DenseLevelActors_3600Frames(benchmark::State& state) {
    for (auto _ : state) {
        const sResult plain = drive(orvocontent::kPlainLevels);
        const sResult dense = drive(orvocontent::kDenseLevels);
        for (const sResult* r : {&plain, &dense}) {
            if (!r->error.empty()) {
                state.SkipWithError(r->error.c_str());
                return;
            }
        }
        const double ratio = mean(plain.update) > 0 ? mean(dense.update) / mean(plain.update) : 0.0;
        state.counters["run_km"] = dense.runDistance / 1000.0;
        state.counters["dense_update_mean_us"] = mean(dense.update);
        state.counters["dense_update_p99_us"] = percentile(dense.update, 0.99);
        state.counters["plain_update_mean_us"] = mean(plain.update);
        state.counters["plain_update_p99_us"] = percentile(plain.update, 0.99);
        state.counters["dense_physics_mean_us"] = mean(dense.physics);
        state.counters["plain_physics_mean_us"] = mean(plain.physics);
        state.counters["update_ratio"] = ratio;
        state.counters["dense_allocs_per_frame"] = dense.allocationsPerFrame;
        state.counters["plain_allocs_per_frame"] = plain.allocationsPerFrame;
        std::printf("%-16s %14s %14s\n", "peak (halves)", "dense", "plain");
        std::string growing;
        for (size_t i = 0; i < kLists; ++i) {
            std::printf("%-16s %6zu %6zu   %6zu %6zu\n", kListNames[i], dense.peak[0][i], dense.peak[1][i],
                        plain.peak[0][i], plain.peak[1][i]);
            // The traffic follows the difficulty level (up to 8 cars ahead at level 2 from 2 at level 0),
            // and the actors and bodies with it.
            const size_t levelTraffic = i == 0 || i == 2 || i == 3 ? 8 : 0;
            const size_t margin = std::max<size_t>(2, dense.peak[0][i] / 10) + levelTraffic;
            if (dense.peak[1][i] > dense.peak[0][i] + margin) {
                growing += std::string(growing.empty() ? "" : ", ") + kListNames[i];
            }
        }
        std::printf("world update: dense %.1f us mean, %.1f us p99; plain %.1f us mean, %.1f us p99\n",
                    mean(dense.update), percentile(dense.update, 0.99), mean(plain.update),
                    percentile(plain.update, 0.99));
        std::printf("physics step: dense %.1f us mean, %.1f us p99; plain %.1f us mean, %.1f us p99\n",
                    mean(dense.physics), percentile(dense.physics, 0.99), mean(plain.physics),
                    percentile(plain.physics, 0.99));
        std::printf("dense over plain, mean world update (target at most 1.5): %.2f\n", ratio);
        std::printf("allocations per frame in the world's update: dense %.2f, plain %.2f\n", dense.allocationsPerFrame,
                    plain.allocationsPerFrame);
        if (!growing.empty()) {
            const std::string message = "a list grows with the run: " + growing;
            state.SkipWithError(message.c_str());
            return;
        }
    }
}
BENCHMARK(BM_DenseLevelActors_3600Frames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
