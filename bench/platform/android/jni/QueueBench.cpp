// A million events pushed into the shell's input queue and drained, beside
// the same through a plain std::deque<AppEvent>.
#include "platform/android/jni/AppDirector.h"
#include "renderer/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>

#include <deque>

namespace {

// Fills a queue to its full depth before taking anything out, then empties it, once per iteration.
// Both benchmarks build the same events and add up word1 of each one they remove, so they differ
// only in the queue, and runAndReport divides their real times.
const int kEvents = 1000000;

void BM_ShellQueue_PushDrain1M(benchmark::State& state) {
    AppDirector* director = AppDirector::sharedDirector();
    // The director is shared, so events left in it would otherwise be drained and counted in the
    // first iteration.
    director->clearEvents();
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) director->queueEvent(AppEvent::make(19, static_cast<uint32_t>(i), 1, 2));
        AppEvent e;
        while (director->getEvent(e)) sum += e.word1;
    }
    // Using the sum keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_ShellQueue_PushDrain1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdDeque_PushDrain1M(benchmark::State& state) {
    std::deque<AppEvent> queue;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) queue.push_back(AppEvent::make(19, static_cast<uint32_t>(i), 1, 2));
        while (!queue.empty()) {
            // Copied first, because pop_front destroys the element.
            AppEvent e = queue.front();
            queue.pop_front();
            sum += e.word1;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_StdDeque_PushDrain1M)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    hostlog::setEcho(false);
    return benchratio::runAndReport(argc, argv,
                                    {{"shell queue vs std::deque", "BM_ShellQueue_PushDrain1M", "BM_StdDeque_PushDrain1M"}});
}
