// What the run benchmarks share: heap allocations counted (operator new and
// malloc, every thread), a run world whose update and physics step are timed,
// the frame loop over the scripted-run harness, and the statistics.
//
// Include it in exactly one source file of a benchmark: it replaces malloc,
// calloc, realloc, operator new and operator delete for the whole executable.
#pragma once

#include "support/scriptedrun/ScriptedRun.h"

#include "Core/physics/PhysicsWorld.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace runbench {

// Allocations made while counting is on.
inline std::atomic<long long> gAllocations{0};
inline std::atomic<bool> gCounting{false};
// Called with the size of each counted allocation (a trace of the callers, say); null: none.
using tAllocationHook = void (*)(size_t size);
inline std::atomic<tAllocationHook> gAllocationHook{nullptr};
// True while the run world's update runs (inside cTimedWorld::update).
inline std::atomic<bool> gInWorldUpdate{false};

inline void countAllocation(size_t size) {
    if (!gCounting.load(std::memory_order_relaxed)) return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (tAllocationHook hook = gAllocationHook.load(std::memory_order_relaxed)) hook(size);
}

}  // namespace runbench

// Counting replacements of the allocation functions (glibc's underneath).
extern "C" void* malloc(size_t size) {
    runbench::countAllocation(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    runbench::countAllocation(n * size);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    runbench::countAllocation(size);
    return __libc_realloc(p, size);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = malloc(size ? size : 1)) return p;  // counted by malloc
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace runbench {

using Clock = std::chrono::steady_clock;

// The run world with its update, its physics step and the update's
// allocations measured. The step is Bullet's whole step (stepSimulation, which
// saves the kinematic bodies' moves, steps, and moves the motion states), timed
// by the physics world's step observer; everything else in the update is the
// game's own (the engine unthreaded, so that the step runs inside the update).
class cTimedWorld : public cGameWorldVrenn {
public:
    void update(float dt) override {
        // The harness's log of the sounds played is the harness's, not the game's: its records are not counted.
        if (mSoundObserver && mSoundObserver != &cTimedWorld::onSound) {
            mHarnessSound = mSoundObserver;
            mHarnessSoundUser = mSoundObserverUser;
            setSoundObserver(&cTimedWorld::onSound, this);
        }
        mPhysicsNs = 0;
        const long long allocations = gAllocations.load();
        const bool counting = gCounting.exchange(true);
        gInWorldUpdate.store(true);
        const Clock::time_point start = Clock::now();
        cGameWorldVrenn::update(dt);
        mUpdateNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        gInWorldUpdate.store(false);
        gCounting.store(counting);
        mAllocations = gAllocations.load() - allocations;
    }
    void setup() override {
        cGameWorldVrenn::setup();
        if (Orvo::PhysicsWorld* physics = getPhysicsWorld()) physics->setStepObserver(&cTimedWorld::onStep, this);
    }
    static void onStep(void* user, bool starting) {
        cTimedWorld* self = static_cast<cTimedWorld*>(user);
        if (starting) {
            self->mStepStart = Clock::now();
        } else {
            self->mPhysicsNs += std::chrono::duration<double, std::nano>(Clock::now() - self->mStepStart).count();
        }
    }
    static void onSound(void* user, int slot, const char* file) {
        cTimedWorld* self = static_cast<cTimedWorld*>(user);
        const bool counting = gCounting.exchange(false);
        self->mHarnessSound(self->mHarnessSoundUser, slot, file);
        gCounting.store(counting);
    }
    tSoundObserver mHarnessSound = nullptr;
    void* mHarnessSoundUser = nullptr;
    size_t pendingCapacity() const { return mHandledContacts.capacity(); }

    double mUpdateNs = 0, mPhysicsNs = 0;
    long long mAllocations = 0;
    Clock::time_point mStepStart;
};

// The harness settings every run benchmark uses: the engine unthreaded (the
// step inside the update, where it can be timed), the fixture's no-AI-hit
// switch, two loading frames and the timed world.
inline scriptedrun::sConfig timedConfig() {
    scriptedrun::sConfig config;
    config.threaded = false;
    config.noAIHit = true;
    config.loadingFrames = 2;
    config.makeWorld = [] { return new cTimedWorld(); };
    return config;
}

// Steps the run `frames` times; `before(frame)` runs before each step and
// `after(frame, world)` after it, when the run has a world.
template <class Before, class After>
void runFrames(scriptedrun::cScriptedRun& run, int frames, Before before, After after) {
    for (int f = 0; f < frames; ++f) {
        before(f);
        run.step();
        if (cTimedWorld* world = static_cast<cTimedWorld*>(run.world())) after(f, *world);
    }
}

template <class After>
void runFrames(scriptedrun::cScriptedRun& run, int frames, After after) {
    runFrames(run, frames, [](int) {}, after);
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

inline double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// The peak length of named lists over a run cut into equal parts of frames.
// A list grows with the run when its peak rises from each part to the next by
// more than its margin (2, a tenth of its first peak, or more where asked): a
// burst (a coin line, the traffic of a harder level) rises once, a leak keeps
// on rising.
class cListPeaks {
public:
    cListPeaks(std::vector<const char*> names, int parts, int frames)
        : mNames(std::move(names)), mParts(parts), mFrames(frames),
          mPeaks(static_cast<size_t>(parts) * mNames.size(), 0), mExtra(mNames.size(), 0) {}

    size_t size() const { return mNames.size(); }
    const char* name(size_t list) const { return mNames[list]; }
    // More room for a list that follows something else that rises (the traffic with the level).
    void setExtraMargin(size_t list, size_t extra) { mExtra[list] = extra; }
    void record(int frame, size_t list, size_t length) {
        size_t& peak = mPeaks[static_cast<size_t>(partOf(frame)) * mNames.size() + list];
        peak = std::max(peak, length);
    }
    size_t peak(int part, size_t list) const { return mPeaks[static_cast<size_t>(part) * mNames.size() + list]; }
    bool grows(size_t list) const {
        const size_t margin = std::max<size_t>(2, peak(0, list) / 10) + mExtra[list];
        for (int part = 1; part < mParts; ++part) {
            if (peak(part, list) <= peak(part - 1, list) + margin) return false;
        }
        return mParts > 1;
    }
    // The names of the lists that grow, comma separated; empty when none does.
    std::string growing() const {
        std::string out;
        for (size_t i = 0; i < mNames.size(); ++i) {
            if (grows(i)) out += std::string(out.empty() ? "" : ", ") + mNames[i];
        }
        return out;
    }

private:
    int partOf(int frame) const { return std::min(mParts - 1, std::max(0, frame / std::max(1, mFrames / mParts))); }

    std::vector<const char*> mNames;
    int mParts, mFrames;
    std::vector<size_t> mPeaks;
    std::vector<size_t> mExtra;
};

// Render nodes alive now.
inline size_t liveNodes() {
    size_t n = 0;
    for (const Orvo::cRenderNode* node : Orvo::cRenderNode::mNodeMapping) n += node ? 1 : 0;
    return n;
}

}  // namespace runbench
