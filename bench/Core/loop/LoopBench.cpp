// The frame loop's building blocks beside plain baselines:
//  - the task manager against a mutex-and-condition-variable pool of std::function,
//    100,000 do-nothing tasks in batches of 1,000 open at once, default worker count;
//  - an event raise over 100 live handlers against a vector of std::function;
//  - processing 1,000 scheduled calls against a vector of std::function.
// Heap allocations are counted (every thread) over the timed loop. Each runs
// 9 times, the programs' runs interleaved at random (unless the command line
// says otherwise), and the ratios of the medians are printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "Core/Event.h"
#include "Core/loop/EventQueue.h"
#include "Core/loop/TaskManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {
// Pits the engine's task manager, event and event queue against plain standard-library versions of
// the same work. Each pair does equal amounts of work and reports a cost per item taken from
// sItemClock, while the replaced operator new counts allocations for the benchmarks that report
// them. A benchmark finishes its setup first, then reads the allocation count if it needs it, and
// starts the clock last, so setup is left out of both. main runs the set and compares each pair by
// name.
std::atomic<long long> gAllocations{0};
}

// Counting replacement of the global allocation functions (malloc underneath).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough, since the counter guards no other data. The default array form
    // calls this one, so arrays are counted as well.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, but operator new must not, so an empty request asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();  // the benchmark has no use for bad_alloc
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced along with the plain one, as the compiler may call either.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace Orvo;

namespace {

// With the batch size below, a round is 100 batches.
constexpr int kTasks = 100000;
constexpr int kBatch = 1000;

void noop() {}

// Wall time of the timed loop per item, in nanoseconds.
struct sItemClock {
    // The clock starts when the object is created, so it has to be declared right before the timed
    // loop.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double nsPer(double items) const {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / items;
    }
};

// Leaves one hardware thread for the thread that submits: 8 give 7 workers. The standard allows
// hardware_concurrency to return 0, and the result is then held at 0 rather than -1.
int defaultWorkers() { return std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1); }

// Opens a group with an empty task of its own, adds the batch to it, closes it and waits for it.
// Waiting per batch keeps the number of open tasks at 1,000.
void runTaskManagerRound(cTaskManager& tm) {
    const fastdelegate::FastDelegate0<void> body(&noop);
    for (int done = 0; done < kTasks; done += kBatch) {
        const unsigned group = tm.beginAdd(fastdelegate::FastDelegate0<void>(), 0, 0);
        for (int i = 0; i < kBatch; ++i) tm.add(body, group, 0);
        tm.finishAdd(group);
        tm.wait(group);
    }
}

void BM_TaskManager_100kTasks(benchmark::State& state) {
    cTaskManager tm(-1);
    runTaskManagerRound(tm);  // warm: the pool has grown to a batch
    // Read after the warm round, so growth of the pool is not counted.
    const long long before = gAllocations.load();
    const sItemClock clock;
    for (auto _ : state) runTaskManagerRound(tm);
    const double tasks = static_cast<double>(state.iterations()) * kTasks;
    state.counters["ns_per_task"] = clock.nsPer(tasks);
    state.counters["allocs_per_task"] = static_cast<double>(gAllocations.load() - before) / tasks;
    state.counters["workers"] = tm.getWorkerCount();
}
// Real time, because the work is spread over other threads and the CPU time of this one would miss
// it.
BENCHMARK(BM_TaskManager_100kTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: a plain pool as one would write it.
class PlainPool {
public:
    explicit PlainPool(int workers) {
        for (int i = 0; i < workers; ++i) mThreads.emplace_back([this] { loop(); });
    }
    ~PlainPool() {
        {
            // The flag is set under the lock, so a worker that has just tested it and is about to
            // sleep cannot miss the wake-up.
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWork.notify_all();
        for (std::thread& t : mThreads) t.join();
    }
    // Queues the call and counts it in one locked step, so the pending count covers calls still
    // queued and calls running.
    void submit(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(std::move(f));
            ++mPending;
        }
        // Notified after the lock is released, so the woken worker does not run straight into a
        // held mutex.
        mWork.notify_one();
    }
    void waitAll() {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waits for the count and not for an empty queue, since a call taken from the queue may
        // still be running.
        mDone.wait(lock, [this] { return mPending == 0; });
    }

private:
    // Each worker holds the lock except while it runs a call. The wait releases it during sleep.
    void loop() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            mWork.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // Stop is tested before the queue, so calls still queued at destruction are dropped.
            if (mStop) return;
            // Moved out before the pop, which destroys the queue's own element.
            std::function<void()> f = std::move(mQueue.front());
            mQueue.pop_front();
            // Calls run unlocked; otherwise only one worker could run at a time.
            lock.unlock();
            f();
            lock.lock();
            // The worker that finishes the last call wakes the waiting thread.
            if (--mPending == 0) mDone.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWork, mDone;
    std::deque<std::function<void()>> mQueue;
    int mPending = 0;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

void runPlainRound(PlainPool& pool) {
    for (int done = 0; done < kTasks; done += kBatch) {
        for (int i = 0; i < kBatch; ++i) pool.submit(&noop);
        pool.waitAll();
    }
}

// Has the same warm round, task count and batches as the task manager benchmark, so the two costs
// compare directly.
void BM_PlainPool_100kTasks(benchmark::State& state) {
    PlainPool pool(defaultWorkers());
    runPlainRound(pool);
    const long long before = gAllocations.load();
    const sItemClock clock;
    for (auto _ : state) runPlainRound(pool);
    const double tasks = static_cast<double>(state.iterations()) * kTasks;
    state.counters["ns_per_task"] = clock.nsPer(tasks);
    state.counters["allocs_per_task"] = static_cast<double>(gAllocations.load() - before) / tasks;
    state.counters["workers"] = defaultWorkers();
}
BENCHMARK(BM_PlainPool_100kTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------

struct Listener : cWeakPtrBase {
    // Gives the handlers a visible effect; the benchmarks read one sum at the end so that the work
    // is not optimized away.
    int sum = 0;
    void onInt(int v) { sum += v; }
    void onFloat(float dt) { sum += static_cast<int>(dt); }
};

constexpr int kHandlers = 100;

void BM_EventRaise_100Handlers(benchmark::State& state) {
    // Sized once and never grown, because the handlers keep pointers to its elements.
    std::vector<Listener> listeners(kHandlers);
    cEvent<int> e;
    for (Listener& l : listeners) e.addHandler(&l, &Listener::onInt);
    const sItemClock clock;
    // One pass calls all 100 handlers, each adding 1 to its own listener.
    for (auto _ : state) e.raiseNow(1);
    state.counters["ns_per_handler"] = clock.nsPer(static_cast<double>(state.iterations()) * kHandlers);
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_EventRaise_100Handlers);

void BM_StdFunctionVector_100Handlers(benchmark::State& state) {
    std::vector<Listener> listeners(kHandlers);
    std::vector<std::function<void(int)>> handlers;
    // Captures a reference to the element, so each call reaches its listener much as a bound
    // handler does.
    for (Listener& l : listeners) handlers.push_back([&l](int v) { l.onInt(v); });
    const sItemClock clock;
    for (auto _ : state) {
        for (auto& h : handlers) h(1);
    }
    state.counters["ns_per_handler"] = clock.nsPer(static_cast<double>(state.iterations()) * kHandlers);
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_StdFunctionVector_100Handlers);

constexpr int kCalls = 1000;

void BM_EventQueue_Process1000Calls(benchmark::State& state) {
    std::vector<Listener> listeners(kCalls);
    cEventQueue q;
    // Everything is scheduled before the loop with no delay; the loop only processes the queue and
    // adds nothing.
    for (Listener& l : listeners) q.schedule(fastdelegate::MakeDelegate(&l, &Listener::onFloat), &l, 0.0f, false);
    const long long before = gAllocations.load();
    const sItemClock clock;
    for (auto _ : state) q.process(1.0f);
    state.counters["ns_per_call"] = clock.nsPer(static_cast<double>(state.iterations()) * kCalls);
    benchmark::DoNotOptimize(listeners[0].sum);
    // Counted per pass over the queue, not per call: 1 would mean one allocation for 1,000 calls.
    state.counters["allocs_per_process"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EventQueue_Process1000Calls);

// The lower bound for the queue: the same calls with no timing or bookkeeping.
void BM_StdFunctionVector_1000Calls(benchmark::State& state) {
    std::vector<Listener> listeners(kCalls);
    std::vector<std::function<void(float)>> calls;
    for (Listener& l : listeners) calls.push_back([&l](float dt) { l.onFloat(dt); });
    const sItemClock clock;
    for (auto _ : state) {
        for (auto& c : calls) c(1.0f);
    }
    state.counters["ns_per_call"] = clock.nsPer(static_cast<double>(state.iterations()) * kCalls);
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_StdFunctionVector_1000Calls);

}  // namespace

int main(int argc, char** argv) {
    // Kept in a variable because runAndReport is given a pointer into it.
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 9, true);
    // Each entry is a label, the measured benchmark and its baseline. The names must match the
    // registered functions, so renaming a benchmark means changing it here too.
    return benchratio::runAndReport(
        static_cast<int>(args.size()), args.data(),
        {{"task manager over a plain pool", "BM_TaskManager_100kTasks", "BM_PlainPool_100kTasks"},
         {"event raise over a vector of std::function (target at most 1.2)", "BM_EventRaise_100Handlers",
          "BM_StdFunctionVector_100Handlers"},
         {"scheduled calls over a vector of std::function (target at most 1.2)", "BM_EventQueue_Process1000Calls",
          "BM_StdFunctionVector_1000Calls"}});
}
