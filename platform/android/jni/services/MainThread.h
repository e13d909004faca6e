// Hands work to the main thread through the engine's main-thread list (the
// first scheduled-call queue runs it after its scheduled calls). Safe from any
// thread; without the engine the work is logged and dropped.
#pragma once

#include <functional>

namespace ServiceMainThread {

bool post(std::function<void()> work, const char* what);

}  // namespace ServiceMainThread
