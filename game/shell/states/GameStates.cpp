#include "game/shell/states/GameStates.h"

#include <cstring>

Orvo::IBaseState* createGameState(const char* name) {
    if (!name) return nullptr;
    // Each state adds its line here as it is built, in cApplication::kStateNames' order.
    return nullptr;
}
