// The game's states by name, for cApplication's registration at start-up.
#pragma once

#include "Core/loop/StateManager.h"

// A new state of one of cApplication::kStateNames, or null for a name with no
// state; the caller owns it (the state manager never does).
Orvo::IBaseState* createGameState(const char* name);
