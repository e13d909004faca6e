// What the frame loop needs of the services that the engine object drives
// each frame beside its file watcher: the GUI manager, the audio engine and
// the render root. The engine holds each through its interface; its audio and
// render slots start with the engine's own audio engine and render root; an
// empty slot is skipped by the loop.
//
// The services above the engine's base library (the render root, the physics-mesh
// cache with the world classes, the GUI manager) are made and deleted by an
// IEngineStartup that the engine object owns: the engine library's start-up
// (Core/engine/EngineStartup.h) is the one the game uses.
#pragma once

namespace Orvo {

class cFileWatcher;
class cGameEngine;

class IEngineGui {
public:
    virtual ~IEngineGui() = default;
    // Scheduled GUI calls and actions, then deletion of unreferenced widgets.
    virtual void update(float dt) = 0;
    // The 3D viewports render their scenes, then the widgets draw.
    virtual void draw() = 0;
};

class IEngineAudio {
public:
    virtual ~IEngineAudio() = default;
    virtual void update() = 0;
};

class IEngineRenderRoot {
public:
    virtual ~IEngineRenderRoot() = default;
    // Pending loads within the time budget, release of unreferenced resources.
    virtual void update() = 0;
};

// Called by the engine object at fixed points of its start-up, its shutdown and
// the device events, for the services above the base.
class IEngineStartup {
public:
    virtual ~IEngineStartup() = default;
    // In the constructor, once the task manager exists: makes each of its services
    // that does not exist yet (and may fill the engine's render slot).
    virtual void createServices(cGameEngine& engine) = 0;
    // Registers the engine's own resource directories (cGameEngine::SetResourcePaths).
    virtual void setResourcePaths() = 0;
    // In the constructor, right after the resource directories: the services that
    // need them (the GUI manager's renderer and file loader).
    virtual void createLateServices(cGameEngine& /*engine*/) {}
    // In the constructor, once the file watcher exists: appends the reload handlers.
    virtual void addReloadHandlers(cFileWatcher& watcher) = 0;
    // In the destructor, after the stacked states ended and the file watcher and the
    // audio engine went: deletes what createServices made.
    virtual void deleteServices(cGameEngine& engine) = 0;
    virtual void setWindowSize(unsigned int width, unsigned int height) = 0;
    // After the GL context was lost and made anew, before the device-reset event.
    virtual void resetGraphicsDevice() = 0;
};

}  // namespace Orvo
