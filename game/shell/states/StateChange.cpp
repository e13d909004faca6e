/*
 * Both helpers reach the state manager through the engine singleton; a null name or a missing
 * engine makes them answer false or null instead of failing.
 */
#include "game/shell/states/StateChange.h"

#include "Core/GameEngine.h"

bool changeGameState(const char* name) {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    if (!engine || !name) return false;
    engine->getStateManager().changeState(name, "", 0.0f, false);
    return true;
}

Orvo::IBaseState* findGameStateClass(const char* name) {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    if (!engine || !name) return nullptr;
    return engine->getStateManager().getStateClass(name);
}
