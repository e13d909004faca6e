#include "game/shell/states/GameState.h"

#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/StateChange.h"

namespace {

// The "menu" state's loading-finished step: the focus cursor comes back.
void menuLoadingFinished() {
    if (cGSMenu* menu = findGameState<cGSMenu>("menu")) menu->onLoadingFinished();
}

}  // namespace

// The run world is not in this build yet: entering "game" counts the run and
// builds nothing, so update and the loading-finished step find no world.
cGSGame::~cGSGame() { deleteWorld(); }

void cGSGame::onEnter(const char*, const char*) {
    deleteWorld();
    ++mRuns;
}

void cGSGame::update(float) {}

void cGSGame::onExit(const char*) { deleteWorld(); }

void cGSGame::deleteWorld() { mWorld = nullptr; }

void cGSGame::onLoadingFinished() {}

void cGSGame::exitToMenu() {
    cLoadingWindow* window = new cLoadingWindow();
    window->mOnDeinit.addHandler(this, &cGSGame::OnLoadingDeinit);
    window->mOnInit.addHandler(this, &cGSGame::OnLoadingInitMenu);
    window->mOnFinished.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&menuLoadingFinished));
    window->show();
}

void cGSGame::OnLoadingDeinit() { deleteWorld(); }

void cGSGame::OnLoadingInitMenu() { changeGameState("menu"); }

void cGSGame::OnLoadingInit() { onEnter("menu", ""); }
