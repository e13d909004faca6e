// The engine's start-up above its base library: the render root, the
// physics-mesh cache with the world classes registered, the engine's resource
// directories and the render root's reload handler (the GUI manager joins here).
// Hosts and the platform layer make the engine object through createGameEngine.
#pragma once

#include "Core/GameEngine.h"
#include "Core/loop/EngineServices.h"

#include <memory>

namespace Orvo {

class cPhysicsMeshManager;
class cRenderRoot;

class cEngineStartup : public IEngineStartup {
public:
    cEngineStartup() = default;
    cEngineStartup(const cEngineStartup&) = delete;
    cEngineStartup& operator=(const cEngineStartup&) = delete;

    // The render root, then the physics-mesh cache (registering the world
    // classes): each only when none exists. Fills the engine's render slot.
    void createServices(cGameEngine& engine) override;
    void setResourcePaths() override;
    // The render root's reload handler.
    void addReloadHandlers(cFileWatcher& watcher) override;
    // The render root (the renderer itself stays initialised), then the
    // physics-mesh cache, flushed: only those made here.
    void deleteServices(cGameEngine& engine) override;
    void setWindowSize(unsigned int width, unsigned int height) override;
    // Every render resource re-uploads or reloads.
    void resetGraphicsDevice() override;

private:
    // The engine's render slot, reached through the render root's singleton.
    struct sRenderRootSlot : IEngineRenderRoot {
        void update() override;
    };

    sRenderRootSlot mRenderRootSlot;
    cRenderRoot* mOwnRenderRoot = nullptr;
    cPhysicsMeshManager* mOwnPhysicsMeshes = nullptr;
};

// The engine object with the start-up above (flags: eGameEngineFlags).
std::unique_ptr<cGameEngine> createGameEngine(int flags);

}  // namespace Orvo
