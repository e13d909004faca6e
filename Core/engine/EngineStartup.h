// The engine's start-up above its base library: the render root, the
// physics-mesh cache with the world classes registered, the engine's resource
// directories, the GUI manager with its GLES2 renderer and file loader, and the
// reload handlers of both.
// Hosts and the platform layer make the engine object through createGameEngine.
#pragma once

#include "Core/GameEngine.h"
#include "Core/loop/EngineServices.h"

#include <memory>

namespace Orvo {

class cGuiManager;
class cPhysicsMeshManager;
class cRenderRoot;

class cEngineStartup : public IEngineStartup {
public:
    cEngineStartup() = default;
    cEngineStartup(const cEngineStartup&) = delete;
    cEngineStartup& operator=(const cEngineStartup&) = delete;

    // The render root, then the physics-mesh cache (registering the world
    // classes), then the GUI manager: each only when none exists. Fills the
    // engine's render and GUI slots.
    void createServices(cGameEngine& engine) override;
    void setResourcePaths() override;
    // The GUI manager made here gets its GLES2 renderer, then its file loader.
    void createLateServices(cGameEngine& engine) override;
    // The GUI manager's reload handler, then the render root's.
    void addReloadHandlers(cFileWatcher& watcher) override;
    // The GUI manager (with its renderer and loader), the render root (the
    // renderer itself stays initialised), then the physics-mesh cache, flushed:
    // only those made here.
    void deleteServices(cGameEngine& engine) override;
    // The GUI window (orientation 0, density 160), then the render window.
    void setWindowSize(unsigned int width, unsigned int height) override;
    // The GUI resources, then every render resource, re-upload or reload.
    void resetGraphicsDevice() override;

private:
    // The engine's render slot, reached through the render root's singleton.
    struct sRenderRootSlot : IEngineRenderRoot {
        void update() override;
    };

    sRenderRootSlot mRenderRootSlot;
    cRenderRoot* mOwnRenderRoot = nullptr;
    cPhysicsMeshManager* mOwnPhysicsMeshes = nullptr;
    cGuiManager* mOwnGui = nullptr;
};

// The engine object with the start-up above (flags: eGameEngineFlags).
std::unique_ptr<cGameEngine> createGameEngine(int flags);

}  // namespace Orvo
