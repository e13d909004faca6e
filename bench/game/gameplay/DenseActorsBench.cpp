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
//  - The peak length of the run's lists in each third of the run; a list whose
//    peak rises third after third (by more than 2, or a tenth; 8 more for the
//    lists that follow the traffic) grows with the run and fails the benchmark.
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
constexpr int kParts = 3;

struct sResult {
    std::vector<double> update, physics;
    double allocationsPerFrame = 0;
    runbench::cListPeaks peaks{std::vector<const char*>(kListNames, kListNames + kLists), kParts, kFrames};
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
    // The traffic follows the difficulty level (up to 8 cars ahead at level 2 from
    // 2 at level 0), and the actors and bodies with it.
    for (size_t list : {0, 2, 3}) result.peaks.setExtraMargin(list, 8);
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
        for (size_t i = 0; i < kLists; ++i) result.peaks.record(f, i, sizes[i]);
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
        std::printf("%-16s %21s %21s\n", "peak (thirds)", "dense", "plain");
        for (size_t i = 0; i < kLists; ++i) {
            std::printf("%-16s %6zu %6zu %6zu   %6zu %6zu %6zu\n", kListNames[i], dense.peaks.peak(0, i),
                        dense.peaks.peak(1, i), dense.peaks.peak(2, i), plain.peaks.peak(0, i), plain.peaks.peak(1, i),
                        plain.peaks.peak(2, i));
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
        const std::string growing = dense.peaks.growing();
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
