// How the game moves between its states: every change is queued on the
// engine's state manager (no parameter, no delay, queued changes kept) and
// carried out at its next update. A change to the current state's own name
// is dropped there.
#pragma once

#include "Core/loop/StateManager.h"

// Queues the change; false when there is no engine.
bool changeGameState(const char* name);
// The registered state of that name as T, or null (no engine, no such state, another type).
template <class T>
T* findGameState(const char* name);
Orvo::IBaseState* findGameStateClass(const char* name);

template <class T>
T* findGameState(const char* name) {
    return dynamic_cast<T*>(findGameStateClass(name));
}
