// A whole run through the scripted-run harness: 36,000 frames at 1/60 s with
// the fixture's no-AI-hit switch (12 km and more, two shifts of the floating
// origin, level 7 with 15 cars ahead), one way at full throttle, the engine
// unthreaded so that the physics step runs inside the world's update where it
// can be timed apart. Two runs: the road and the traffic alone, and the run
// as played (missions, achievements, word game: coins, letters, HUD and score
// live). The carriers are kept from coming (the switch does not spare them);
// a crash fails the benchmark.
//  - Per frame at level 7: the world's update and, within it, its physics step
//    (the baseline, same run); the game logic's own cost is the difference.
//    Reported as mean and p99 in microseconds; target: logic at most physics.
//    The frames at level 7 are also broken down by what they did (traffic cars
//    placed and released, a segment drawn, level objects or static nodes laid
//    out or let go, other actors made, render nodes made, the actors released
//    the frame before destroyed, the cars placed the frame before updated for
//    the first time): how many, their mean and p99 logic, and how many stand
//    above the whole p99. ORVO_RUN_FRAMES shortens the run and
//    ORVO_CALLGRIND_FROM starts callgrind's instrumentation at a frame (run
//    with --instr-atstart=no), for profiling the frames at level 7 alone.
//    ORVO_FRAME_LOG names a file that gets a line per frame at level 7 (the
//    frame, what it did, its logic and physics in microseconds);
//    ORVO_CALLGRIND_FRAMES names a file of frames (the first number of each
//    line, so such a log filtered will do): under callgrind with
//    --instr-atstart=no each of them alone is measured and dumped, for the
//    instruction counts of the costly kinds of frame. With both set, the
//    instrumentation stays on from ORVO_CALLGRIND_FROM's frame, so that a cache
//    simulation sees what the frames between the measured ones leave in the
//    caches.
//  - Files read through the file manager after the loading finished (target 0),
//    with the names of the first ones.
//  - Heap allocations per frame (operator new and malloc, every thread) after a
//    warm-up of 2,000 frames, in the world's update: over all frames, and over
//    the frames that make no actor, widget, render node or physics body
//    (target 0); for reference, in the whole engine frame (the GUI, and the GL
//    driver's draw). ORVO_ALLOC_TRACE=1 prints the commonest call stacks of the
//    allocations left in those quiet frames, with the sizes asked for;
//    ORVO_ALLOC_TRACE=2 those of every frame's world update, =3 those of the
//    rest of every engine frame (the GUI and the draw). Also the memory
//    Bullet's block recycler holds at the end (its room for a world included).
//  - The peak length of every list in each third of the run (12,000, 24,000,
//    36,000 frames): run-world vectors (traffic, zones, static nodes, level
//    objects, light triggers, coins, ramps, the bonus and fly-in queues, delayed
//    tutorial actions), pending contacts, actor and release lists, render nodes,
//    bodies, the GUI root's children, scheduled calls (the world's, the
//    engine's two queues, the GUI's). A peak that rises from third to third (by
//    more than 2, or a tenth of the first) is a leak and fails the benchmark.
#include "bench/game/gameplay/RunBenchDriver.h"

#include "Core/GameEngine.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/PhysicsWorld.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "renderer/render_layer/RenderNode.h"

#include <benchmark/benchmark.h>
#include <execinfo.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using runbench::cTimedWorld;
using runbench::gAllocations;
using runbench::gCounting;
using runbench::liveNodes;
using runbench::mean;
using runbench::percentile;

// ORVO_ALLOC_TRACE=1 keeps the call stacks of the world update's allocations
// and prints the commonest ones of the frames that made no actor or widget.
constexpr int kTraceDepth = 14;
constexpr int kTraceSlots = 512;
struct sTrace {
    void* frames[kTraceDepth];
    int depth;
    size_t size;
};
sTrace gTraces[kTraceSlots];
std::atomic<int> gTraceCount{0};
thread_local bool tInTrace = false;

// The driver's per-allocation hook while tracing: the stacks of the world update's allocations.
// With gTraceOutside, those of the rest of the engine frame (the GUI, the draw) instead.
std::atomic<bool> gTraceOutside{false};
void traceAllocation(size_t size) {
    if (runbench::gInWorldUpdate.load(std::memory_order_relaxed) == gTraceOutside.load() || tInTrace) return;
    const int slot = gTraceCount.fetch_add(1);
    if (slot >= kTraceSlots) return;
    tInTrace = true;
    gTraces[slot].size = size;
    gTraces[slot].depth = backtrace(gTraces[slot].frames, kTraceDepth);
    tInTrace = false;
}

constexpr int kWholeRun = 36000;
constexpr int kWarmUp = 2000;

struct sPeaks {
    const char* name;
    size_t peak[3] = {0, 0, 0};
};

// Whether a frame made an actor or a widget: the ones seen before are held
// weakly, so an object at the address of one that died counts as new.
template <class T>
class cNewcomers {
public:
    // True when `now` holds an object not seen at the last call.
    bool update(const std::vector<T*>& now) {
        bool fresh = false;
        for (T* object : now) {
            bool known = false;
            for (const Orvo::weak_ptr<T>& seen : mSeen) {
                if (seen.get() == object) {
                    known = true;
                    break;
                }
            }
            fresh = fresh || !known;
        }
        mSeen.clear();
        for (T* object : now) mSeen.emplace_back(object);
        return fresh;
    }

private:
    std::vector<Orvo::weak_ptr<T>> mSeen;
};

// Whether a frame made a render node or a physics body: a node registered
// since the last call, or a collision object that was not there then.
class cNewObjects {
public:
    bool update(const btDynamicsWorld* dynamics) {
        bool fresh = Orvo::cRenderNode::msRegistrations != mRegistrations;
        mRegistrations = Orvo::cRenderNode::msRegistrations;
        mBodiesNow.clear();
        const btCollisionObjectArray& objects = dynamics->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) mBodiesNow.push_back(objects[i]);
        std::sort(mBodiesNow.begin(), mBodiesNow.end());
        for (const btCollisionObject* body : mBodiesNow) {
            fresh = fresh || !std::binary_search(mBodies.begin(), mBodies.end(), body);
        }
        mBodies.swap(mBodiesNow);
        return fresh;
    }

private:
    unsigned long long mRegistrations = 0;
    std::vector<const btCollisionObject*> mBodies, mBodiesNow;
};

void collectWidgets(Orvo::cWidget* widget, std::vector<Orvo::cWidget*>& out) {
    if (!widget) return;
    out.push_back(widget);
    for (const Orvo::shared_ptr<Orvo::cWidget>& child : widget->getChildren()) collectWidgets(child.get(), out);
}

// Files read through the file manager after the run's loading finished.
struct sFileLog {
    bool on = false;
    long long count = 0;
    std::map<std::string, int> names;  // the first few, for the report
};
sFileLog gFileLog;

void onFileLoaded(void*, const char* name) {
    if (!gFileLog.on) return;
    ++gFileLog.count;
    const bool counting = gCounting.exchange(false);  // the log's own strings are not the run's
    if (gFileLog.names.size() < 40 || gFileLog.names.count(name)) ++gFileLog.names[name];
    gCounting.store(counting);
}

// What a frame at level 7 did, as bits, for the breakdown of the logic's cost.
enum eFrameDid : unsigned {
    kPlaced = 1,        // a traffic car placed
    kReleased = 2,      // a traffic car released
    kSegment = 4,       // a segment drawn
    kLevelObjects = 8,  // level objects or static nodes laid out or let go
    kOtherActor = 16,   // another actor made (coins, triggers, level actors)
    kNode = 32,         // a render node made or taken again
    kPurged = 64,       // actors released the frame before destroyed (at the update's start)
    kFirstUpdate = 128, // cars placed the frame before updated for the first time
};

std::string describeFrame(unsigned did) {
    static const char* const names[] = {"placed",      "released", "segment", "level objects",
                                        "other actor", "node",     "purged",  "first update"};
    std::string out;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (did & (1u << bit)) out += std::string(out.empty() ? "" : "+") + names[bit];
    }
    return out.empty() ? "quiet" : out;
}

struct sOptions {
    // Missions, achievements, the word game and the tutorial made: coins, letters,
    // HUD and score all live, as in a played run.
    bool progress = false;
};

void runWorld(benchmark::State& state, const sOptions& options) {
    // ORVO_RUN_FRAMES shortens the run (for a profiler); the figures are the whole run's only without it.
    const char* framesSet = std::getenv("ORVO_RUN_FRAMES");
    const int kFrames = framesSet ? std::max(kWarmUp + 3, std::atoi(framesSet)) : kWholeRun;
    for (auto _ : state) {
        scriptedrun::cScriptedRun run;
        scriptedrun::sConfig config = runbench::timedConfig();
        config.seed = 17;
        config.progress = options.progress;
        std::string error;
        if (!run.start(config, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Full throttle the whole way. The carriers are kept from coming: the
        // switch spares the traffic, not them, and a carrier ahead would end the run.
        run.setScript([](int, scriptedrun::cScriptedRun&, scriptedrun::sInputs& inputs) {
            inputs.throttle = true;
            if (cUserData* user = cUserData::getSingleton()) user->mCarrierDistance = 0.0f;
        });
        Orvo::cFileManager* files = Orvo::cFileManager::getSingleton();
        gFileLog = sFileLog();
        if (files) files->setLoadObserver(&onFileLoaded, nullptr);
        std::vector<double> logic, physics;
        logic.reserve(kFrames);
        physics.reserve(kFrames);
        std::vector<unsigned> frameDid;
        frameDid.reserve(kFrames);
        std::vector<const cActorVehicleAI*> carsBefore, carsNow;
        float lastSpawnBefore = 0.0f;
        int segmentBefore = 0;
        size_t levelObjectsBefore = 0, staticNodesBefore = 0, releasedBefore = 0;
        bool placedBefore = false;
        unsigned long long registrationsBefore = 0;
        sPeaks peaks[] = {{"traffic cars"},     {"no-spark zones"},   {"particle zones"}, {"static nodes"},
                          {"level objects"},    {"light triggers"},   {"coins"},          {"jump ramps"},
                          {"bonus queue"},      {"coin fly-ins"},     {"HUD fly-ins"},    {"letter fly-ins"},
                          {"delayed tutorial"}, {"pending contacts"}, {"actors"},         {"released actors"},
                          {"render nodes"},     {"bodies"},           {"GUI root children"},
                          {"scheduled calls"}};
        long long allocations = 0, worldAllocations = 0, quietAllocations = 0;
        int counted = 0, quietFrames = 0, maxAhead = 0, level = 0;
        cNewcomers<Orvo::cActor> actorsSeen;
        cNewcomers<Orvo::cWidget> widgetsSeen;
        cNewObjects objectsSeen;
        std::vector<Orvo::cActor*> actorsNow;
        std::vector<Orvo::cWidget*> widgetsNow;
        Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
        Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
        const char* trace = std::getenv("ORVO_ALLOC_TRACE");
        const bool tracingAll = trace && (*trace == '2' || *trace == '3');
        const bool tracing = trace && (*trace == '1' || tracingAll);
        gTraceOutside.store(trace && *trace == '3');
        struct sStack {
            long long count = 0;
            std::map<size_t, long long> sizes;  // bytes asked for, and how often
        };
        std::map<std::vector<void*>, sStack> stacks;
        if (tracing) {
            void* warm[2];
            backtrace(warm, 2);  // loads the unwinder before any frame counts
            runbench::gAllocationHook.store(&traceAllocation);
        }
        // ORVO_CALLGRIND_FROM=frame: under callgrind with --instr-atstart=no, the frames from that one on
        // are measured.
        const char* callgrindFrom = std::getenv("ORVO_CALLGRIND_FROM");
        const int instrumentFrom = callgrindFrom ? std::atoi(callgrindFrom) : -1;
        // ORVO_CALLGRIND_FRAMES=file: the frames measured one by one, each dumped after it.
        std::set<int> instrumentFrames;
        if (const char* framesFile = std::getenv("ORVO_CALLGRIND_FRAMES")) {
            std::ifstream in(framesFile);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty()) instrumentFrames.insert(std::atoi(line.c_str()));
            }
        }
        std::FILE* frameLog = nullptr;
        if (const char* logName = std::getenv("ORVO_FRAME_LOG")) frameLog = std::fopen(logName, "w");
        long long before = 0;
        const auto beforeStep = [&](int f) {
#ifdef CALLGRIND_START_INSTRUMENTATION
            if (f == instrumentFrom) CALLGRIND_START_INSTRUMENTATION;
            if (instrumentFrames.count(f)) {
                CALLGRIND_START_INSTRUMENTATION;
                CALLGRIND_ZERO_STATS;
            }
#else
            (void)instrumentFrom;
#endif
            gTraceCount.store(0);
            // From the frame that ends the loading on, every file read is one too many.
            gFileLog.on = f >= config.loadingFrames;
            before = gAllocations.load();
            gCounting.store(f >= kWarmUp);
        };
        runbench::runFrames(run, kFrames, beforeStep, [&](int f, cTimedWorld& world) {
            gCounting.store(false);
#ifdef CALLGRIND_STOP_INSTRUMENTATION
            if (instrumentFrames.count(f)) {
                const std::string name = "frame " + std::to_string(f);
                CALLGRIND_DUMP_STATS_AT(name.c_str());
                if (instrumentFrom < 0 || f < instrumentFrom) CALLGRIND_STOP_INSTRUMENTATION;
            }
#endif
            const bool count = f >= kWarmUp;
            cTimedWorld* w = &world;
            actorsNow.clear();
            for (const Orvo::shared_ptr<Orvo::cActor>& a : w->getActors()) actorsNow.push_back(a.get());
            widgetsNow.clear();
            collectWidgets(gui ? gui->getRootWidget() : nullptr, widgetsNow);
            const bool madeActor = actorsSeen.update(actorsNow);
            const bool madeWidget = widgetsSeen.update(widgetsNow);
            const bool madeObject = objectsSeen.update(w->getPhysicsWorld()->getDynamicsWorld());
            if (count) {
                allocations += gAllocations.load() - before;
                worldAllocations += w->mAllocations;
                ++counted;
                const bool quiet = !madeActor && !madeWidget && !madeObject;
                if (quiet) {
                    quietAllocations += w->mAllocations;
                    ++quietFrames;
                }
                if (quiet || tracingAll) {
                    const int traced = std::min(kTraceSlots, gTraceCount.load());
                    for (int i = 0; i < traced; ++i) {
                        sStack& stack =
                            stacks[std::vector<void*>(gTraces[i].frames, gTraces[i].frames + gTraces[i].depth)];
                        ++stack.count;
                        ++stack.sizes[gTraces[i].size];
                    }
                }
            }
            level = w->getDifficultyLevel();
            carsNow.assign(w->mTrafficCars.begin(), w->mTrafficCars.end());
            unsigned did = 0;
            for (const cActorVehicleAI* car : carsBefore) {
                if (std::find(carsNow.begin(), carsNow.end(), car) == carsNow.end()) did |= kReleased;
            }
            if (w->mLastSpawnDistance != lastSpawnBefore) did |= kPlaced;
            if (w->mSegmentCounter != segmentBefore) did |= kSegment;
            if (w->mLevelObjects.size() != levelObjectsBefore || w->mStaticNodes.size() != staticNodesBefore)
                did |= kLevelObjects;
            if (Orvo::cRenderNode::msRegistrations != registrationsBefore) did |= kNode;
            // Other actors: new ones beyond the cars placed (a renewed car keeps its address).
            if (madeActor && !(did & kPlaced)) did |= kOtherActor;
            if (releasedBefore) did |= kPurged;
            if (placedBefore) did |= kFirstUpdate;
            releasedBefore = w->getReleasedActors().size();
            placedBefore = (did & kPlaced) != 0;
            carsBefore.swap(carsNow);
            lastSpawnBefore = w->mLastSpawnDistance;
            segmentBefore = w->mSegmentCounter;
            levelObjectsBefore = w->mLevelObjects.size();
            staticNodesBefore = w->mStaticNodes.size();
            registrationsBefore = Orvo::cRenderNode::msRegistrations;
            if (level == 7) {
                frameDid.push_back(did);
                physics.push_back(w->mPhysicsNs / 1000.0);
                logic.push_back((w->mUpdateNs - w->mPhysicsNs) / 1000.0);
                if (frameLog) {
                    std::fprintf(frameLog, "%d %s %.1f %.1f\n", f, describeFrame(did).c_str(), logic.back(),
                                 physics.back());
                }
                int ahead = 0;
                for (const cActorVehicleAI* car : w->mTrafficCars) ahead += -car->getPosition().z > w->getPlayerDistance();
                maxAhead = std::max(maxAhead, ahead);
            }
            const btDynamicsWorld* dynamics = w->getPhysicsWorld()->getDynamicsWorld();
            Orvo::cWidget* root = gui ? gui->getRootWidget() : nullptr;
            const size_t scheduled = w->getEventQueue().getScheduleCount() +
                                     (engine ? engine->getFirstQueue().getScheduleCount() +
                                                   engine->getSecondQueue().getScheduleCount()
                                             : 0) +
                                     (gui ? gui->getQueue().getScheduleCount() : 0);
            const size_t sizes[] = {w->mTrafficCars.size(),
                                    w->mNoSparkZones.size(),
                                    w->mParticleZones.size(),
                                    w->mStaticNodes.size(),
                                    w->mLevelObjects.size(),
                                    w->mLightTriggers.size(),
                                    w->getCoins().size(),
                                    w->getJumpers().size(),
                                    w->getBonusQueue().size(),
                                    w->getCoinFlyInCount(),
                                    w->getCoinFlyIn2DCount(),
                                    w->getLetterFlyInCount(),
                                    w->getDelayedTutorialCount(),
                                    w->pendingCapacity(),
                                    w->getActors().size(),
                                    w->getReleasedActors().size(),
                                    liveNodes(),
                                    static_cast<size_t>(dynamics->getNumCollisionObjects()),
                                    root ? root->getChildren().size() : 0,
                                    scheduled};
            static_assert(sizeof sizes / sizeof sizes[0] == sizeof peaks / sizeof peaks[0], "a peak per list");
            const int third = std::min(2, f / (kFrames / 3));
            for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
                peaks[i].peak[third] = std::max(peaks[i].peak[third], sizes[i]);
            }
        });
        gCounting.store(false);
        if (frameLog) std::fclose(frameLog);
        gFileLog.on = false;
        runbench::gAllocationHook.store(nullptr);
        if (files) files->setLoadObserver(nullptr, nullptr);
        std::vector<std::pair<long long, std::vector<void*>>> commonest;
        for (const auto& s : stacks) commonest.emplace_back(s.second.count, s.first);
        std::sort(commonest.begin(), commonest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < commonest.size() && i < (tracingAll ? 200u : 40u); ++i) {
            std::vector<void*>& frames = commonest[i].second;
            std::printf("allocation stack, %lld times, bytes:", commonest[i].first);
            for (const auto& size : stacks[frames].sizes) std::printf(" %zu (%lld)", size.first, size.second);
            std::printf("\n");
            char** names = backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
            for (size_t k = 2; names && k < frames.size(); ++k) std::printf("    %s\n", names[k]);
            std::free(names);
        }
        const cGameWorldVrenn* w = run.world();
        for (const scriptedrun::sStateChange& change : run.stateLog()) {
            if (change.to != eRunState::Crashed) continue;
            std::printf("the run crashed at frame %d\n", change.frame);
            state.SkipWithError("the run crashed: no whole run to measure");
            return;
        }
        const double perFrame = counted ? static_cast<double>(worldAllocations) / counted : 0.0;
        const double perQuietFrame = quietFrames ? static_cast<double>(quietAllocations) / quietFrames : 0.0;
        state.counters["run_km"] = w ? w->getRunDistance() / 1000.0 : 0.0;
        state.counters["level"] = level;
        state.counters["cars_ahead_max"] = maxAhead;
        state.counters["frames_at_level7"] = static_cast<double>(logic.size());
        state.counters["logic_mean_us"] = mean(logic);
        state.counters["logic_p99_us"] = percentile(logic, 0.99);
        state.counters["physics_mean_us"] = mean(physics);
        state.counters["physics_p99_us"] = percentile(physics, 0.99);
        state.counters["allocs_per_frame"] = perFrame;
        state.counters["allocs_per_quiet_frame"] = perQuietFrame;
        state.counters["quiet_frames"] = quietFrames;
        state.counters["allocs_per_frame_with_gui_and_gl"] = counted ? static_cast<double>(allocations) / counted : 0.0;
        state.counters["files_after_loading"] = static_cast<double>(gFileLog.count);
        std::string leaks;
        for (const sPeaks& p : peaks) {
            std::printf("peak %-18s %6zu %6zu %6zu\n", p.name, p.peak[0], p.peak[1], p.peak[2]);
            // The traffic grows with the level over the first two thirds, so one
            // more car or node is no leak: a leak grows third after third.
            const size_t margin = std::max<size_t>(2, p.peak[0] / 10);
            if (p.peak[2] > p.peak[1] + margin && p.peak[1] > p.peak[0] + margin) {
                leaks += std::string(leaks.empty() ? "" : ", ") + p.name;
            }
        }
        const double ratio = mean(physics) > 0 ? mean(logic) / mean(physics) : 0.0;
        std::printf("level 7: game logic %.1f us mean, %.1f us p99; physics step %.1f us mean, %.1f us p99\n",
                    mean(logic), percentile(logic, 0.99), mean(physics), percentile(physics, 0.99));
        std::printf("game logic over its physics step (mean, target at most 1): %.2f\n", ratio);
        {
            // The frames at level 7 by what they did.
            const double p99 = percentile(logic, 0.99);
            std::map<unsigned, std::vector<double>> byKind;
            for (size_t i = 0; i < logic.size() && i < frameDid.size(); ++i) byKind[frameDid[i]].push_back(logic[i]);
            std::printf("level-7 frames by what they did: frames, logic mean, p99 (us), frames over the p99\n");
            for (const auto& kind : byKind) {
                int over = 0;
                for (double x : kind.second) over += x > p99;
                std::printf("  %-60s %6zu %7.1f %7.1f %5d\n", describeFrame(kind.first).c_str(), kind.second.size(),
                            mean(kind.second), percentile(kind.second, 0.99), over);
            }
        }
        std::printf("files loaded after loading finished (target 0): %lld", gFileLog.count);
        for (const auto& name : gFileLog.names) std::printf(" %s (%d)", name.first.c_str(), name.second);
        std::printf("\nallocations per frame after warm-up in the world's update: %.3f\n", perFrame);
        std::printf("... on the %d frames that made no actor, widget, render node or body (target 0): %.4f (%lld in all)\n",
                    quietFrames,
                    perQuietFrame,
                    quietAllocations);
        std::printf("... in the whole engine frame, with the GUI and the GL driver's draw: %.3f\n",
                    counted ? static_cast<double>(allocations) / counted : 0.0);
        std::printf("Bullet's kept blocks at the end: %zu, %zu bytes (a world's room: %zu bytes)\n",
                    Orvo::cBulletBlocks::getKeptCount(), Orvo::cBulletBlocks::getKeptBytes(),
                    Orvo::cBulletBlocks::getRoomBytes());
        state.counters["bullet_kept_bytes"] = static_cast<double>(Orvo::cBulletBlocks::getKeptBytes());
        if (!leaks.empty()) {
            const std::string message = "rising peak (a leak): " + leaks;
            state.SkipWithError(message.c_str());
            return;
        }
    }
}

// The run of the traffic and the road: no progress made, so no letters.
void BM_RunWorld_36000Frames(benchmark::State& state) { runWorld(state, sOptions()); }

// The run completed: coins, letters, HUD and score live.
void BM_RunWorldPlayed_36000Frames(benchmark::State& state) {
    sOptions options;
    options.progress = true;
    runWorld(state, options);
}

BENCHMARK(BM_RunWorld_36000Frames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RunWorldPlayed_36000Frames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
