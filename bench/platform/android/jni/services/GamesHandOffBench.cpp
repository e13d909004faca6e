// 10,000 answers of the games service, each a copied player record, handed
// from a thread of their own to the main thread through the engine's
// main-thread list, beside the same work called directly on one thread.
// The counter "per_answer" gives the cost of one answer.
#include "Core/GameEngine.h"
#include "kits/games/GamesServices.h"
#include "platform/android/jni/services/MainThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kAnswers = 10000;

struct sSink {
    std::atomic<int> received{0};
    size_t bytes = 0;
    void take(const games::sPlayer& p) {
        bytes += p.id.size() + p.name.size();
        received.fetch_add(1, std::memory_order_relaxed);
    }
};

void BM_DirectCalls(benchmark::State& state) {
    const games::sPlayer player{true, "player-0123456789", "A Player Name"};
    sSink sink;
    for (auto _ : state) {
        for (int i = 0; i < kAnswers; ++i) {
            games::sPlayer copy = player;
            sink.take(copy);
        }
    }
    benchmark::DoNotOptimize(sink.bytes);
    state.counters["per_answer"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kAnswers,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HandedToMainThread(benchmark::State& state) {
    Orvo::cGameEngine engine(0);
    const games::sPlayer player{true, "player-0123456789", "A Player Name"};
    sSink sink;
    for (auto _ : state) {
        sink.received = 0;
        std::thread service([&] {
            for (int i = 0; i < kAnswers; ++i) {
                ServiceMainThread::post([player, &sink] { sink.take(player); }, "answer");
            }
        });
        while (sink.received.load(std::memory_order_relaxed) < kAnswers) engine.getFirstQueue().process(0.0f);
        service.join();
    }
    benchmark::DoNotOptimize(sink.bytes);
    state.counters["per_answer"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kAnswers,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandedToMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
