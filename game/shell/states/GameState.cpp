/*
 * Ties the lifetime of the run world to the state: onEnter replaces it, update forwards to it
 * while it exists, and onExit, the destructor or the loading window's deinit event deletes it.
 * deleteWorld nulls the pointer, so these may follow one another in any order.
 */
#include "game/shell/states/GameState.h"

#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/StateChange.h"

namespace {

// The "menu" state's loading-finished step: the focus cursor comes back.
void menuLoadingFinished() {
    if (cGSMenu* menu = findGameState<cGSMenu>("menu")) menu->onLoadingFinished();
}

}  // namespace

void (*cGSGame::msWorldCreated)(cGameWorldVrenn*) = nullptr;

cGSGame::~cGSGame() { deleteWorld(); }

void cGSGame::onEnter(const char*, const char*) {
    // A fresh world for every run: nothing of the previous one survives here.
    deleteWorld();
    mWorld = new cGameWorldVrenn();
    if (msWorldCreated) msWorldCreated(mWorld);
    mWorld->setup();
    ++mRuns;
}

void cGSGame::update(float dt) {
    if (mWorld) mWorld->update(dt);
}

void cGSGame::onExit(const char*) { deleteWorld(); }

void cGSGame::deleteWorld() {
    delete mWorld;
    mWorld = nullptr;
}

void cGSGame::onLoadingFinished() {
    if (mWorld) mWorld->onLoadingFinished();
}

// The window raises deinit, init and finished in that order: the world is deleted, then the menu
// is requested, then its focus cursor returns. Handlers are attached before show.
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
