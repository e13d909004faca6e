// Helpers of the network tests: the main thread's frame pump.
#pragma once

#include "Core/GameEngine.h"

#include <chrono>
#include <functional>
#include <thread>

namespace nettest {

// Processes the engine's first queue, as a frame does, until done() holds or
// the time is up; whether it held.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Orvo::cGameEngine::getSingleton()->getFirstQueue().process(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A few frames more, for what should not happen.
inline void pumpFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        Orvo::cGameEngine::getSingleton()->getFirstQueue().process(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace nettest
