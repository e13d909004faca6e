/*
 * Maps a state name to a newly allocated state object by comparing it with the known names one
 * after another.
 */
#include "game/shell/states/GameStates.h"

#include "game/shell/states/CollectionsState.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/GarageStates.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/OptionsState.h"
#include "game/shell/states/Splash.h"
#include "game/shell/states/ThemesState.h"

#include <cstring>

Orvo::IBaseState* createGameState(const char* name) {
    // strcmp must not be given a null pointer, so this test has to stay ahead of the comparisons.
    if (!name) return nullptr;
    // Each state adds its line here as it is built, in cApplication::kStateNames' order.
    if (std::strcmp(name, "splash") == 0) return new cGSSplash();
    if (std::strcmp(name, "game") == 0) return new cGSGame();
    if (std::strcmp(name, "menu") == 0) return new cGSMenu();
    if (std::strcmp(name, "options") == 0) return new cGSOptions();
    if (std::strcmp(name, "credits") == 0) return new cGSCredits();
    if (std::strcmp(name, "garage") == 0) return new cGSGarage();
    if (std::strcmp(name, "themes") == 0) return new cGSTheme();
    if (std::strcmp(name, "shop") == 0) return new cGSShop();
    if (std::strcmp(name, "collections") == 0) return new cGSCollections();
    if (std::strcmp(name, "viewer") == 0) return new cGSViewer();
    // Matching is exact and case-sensitive: "Menu" or "menu " ends up here, and the caller has to
    // handle the null.
    return nullptr;
}
