/*
 * Writes the scene life cycle once, as a macro, and applies it to three pairs of state and scene:
 * entering replaces the scene and sets it up, update forwards the frame, and leaving deletes it.
 */
#include "game/shell/states/GarageStates.h"

#include "game/shell/scenes/GarageScene.h"
#include "game/shell/scenes/ShopScene.h"
#include "game/shell/scenes/ViewerScene.h"

// The pointer is nulled after deletion, so a destructor running after onExit deletes nothing
// twice, and update does nothing between visits.
#define ORVO_SCENE_STATE(State, Scene)                \
    State::~State() {                                 \
        delete mScene;                                \
        mScene = nullptr;                             \
    }                                                 \
    void State::onEnter(const char*, const char*) {   \
        delete mScene;                                \
        mScene = new Scene();                         \
        mScene->setup();                              \
    }                                                 \
    void State::update(float dt) {                    \
        if (mScene) mScene->update(dt);               \
    }                                                 \
    void State::onExit(const char*) {                 \
        delete mScene;                                \
        mScene = nullptr;                             \
    }

ORVO_SCENE_STATE(cGSGarage, cGameWorldGarage)
ORVO_SCENE_STATE(cGSShop, cGameWorldShop)
ORVO_SCENE_STATE(cGSViewer, cGameWorldViewer)
