// What the frame loop needs of the services that the engine object drives
// each frame beside its file watcher: the GUI manager, the audio engine and
// the render root. The engine holds each through its interface; its audio and
// render slots start with the engine's own audio engine and render root; an
// empty slot is skipped by the loop.
#pragma once

namespace Orvo {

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

}  // namespace Orvo
