// A clock for cTimer that tests drive: time stands still until the test moves
// it, or moves by a fixed step at every reading (so a loop that reads the
// clock once per turn sees time pass as it works). Restores the monotonic
// clock when it goes.
#pragma once

#include "Core/diagnostics/Logger.h"

#include <atomic>

namespace testsupport {

class FakeClock {
public:
    explicit FakeClock(double stepSeconds = 0.0) {
        now().store(1000000ull);  // an arbitrary start: only differences count
        step().store(micros(stepSeconds));
        Orvo::cTimer::setClock(&FakeClock::read);
    }
    ~FakeClock() { Orvo::cTimer::setClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(double seconds) { now().fetch_add(micros(seconds)); }

private:
    static unsigned long long micros(double seconds) {
        return static_cast<unsigned long long>(seconds * 1000000.0 + 0.5);
    }
    static std::atomic<unsigned long long>& now() {
        static std::atomic<unsigned long long> value{0};
        return value;
    }
    static std::atomic<unsigned long long>& step() {
        static std::atomic<unsigned long long> value{0};
        return value;
    }
    static unsigned long long read() { return now().fetch_add(step().load()) ; }
};

}  // namespace testsupport
