// The engine object: one per process, reached through its singleton. It creates
// the engine's singletons (memory tracker, logger, timer, file manager, task
// manager, then through its start-up the render root, the physics-mesh cache and
// the GUI manager, then the audio engine) and deletes them at the end; it owns the state manager,
// two scheduled-call queues, the device-reset event and the frame tasks, and runs
// one frame each time the platform layer calls it (beginFrame, then
// updateAndRender). Everything here is for the main thread.
#pragma once

#include "Core/Event.h"
#include "Core/FastDelegate.h"
#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "Core/loop/EngineServices.h"
#include "Core/loop/EventQueue.h"
#include "Core/loop/StateManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvo {

class cAudioEngine;
class cFileManager;
class cFileWatcher;
class cLogger;
class cTaskManager;
class cTimer;

struct eGameEngineFlags {
    enum Enum : uint32_t {
        Threaded = 1,  // frame tasks run through the task manager
    };
};

struct eGameEngineTask {
    enum Enum {
        Early = 0,  // runs in the early group
        Late = 1,   // runs in the late group, which starts once the early group has closed
    };
};

// A frame task, registered for the coming task phase only.
struct sGameEngineTask {
    eGameEngineTask::Enum kind = eGameEngineTask::Early;
    weak_ptr<cWeakPtrBase> target;  // the task is dropped when this yields null at the task phase
    fastdelegate::FastDelegate0<void> body;
};

class cGameEngine : public cSingleton<cGameEngine> {
public:
    // Creates, in this order, each engine singleton that does not exist yet: the
    // memory tracker (never deleted), the logger, the timer, the file manager, the
    // task manager (one worker fewer than the processors; this thread becomes the
    // main thread), the start-up's services (the engine library's: the render root,
    // the physics-mesh cache registering the world classes, the GUI manager); then
    // the engine's resource paths, the start-up's late services (the GUI's renderer
    // and loader), the audio engine and the file watcher on "./", with the
    // start-up's reload handlers (the GUI manager's, then the render root's). Without a start-up the engine
    // runs on the base services alone (createGameEngine in Core/engine/EngineStartup.h
    // makes it with the engine library's).
    explicit cGameEngine(int flags, std::unique_ptr<IEngineStartup> startup = nullptr);
    // Ends every stacked state, then deletes the file watcher, the audio engine, the
    // start-up's services (the GUI manager, the render root, the physics-mesh cache flushed), the file
    // manager, the timer, the logger and the task manager: only those this engine created.
    ~cGameEngine();

    // Registers the engine's own resource directories with the render root.
    void SetResourcePaths();
    // After the GL context was lost and made anew: every render resource re-uploads
    // or reloads; then the device-reset event is raised.
    void resetGraphicsDevice();
    // Stores the size and passes it to the render root.
    void setWindowSize(unsigned int width, unsigned int height);
    IEngineStartup* getStartup() const { return mStartup.get(); }
    cGameEngine(const cGameEngine&) = delete;
    cGameEngine& operator=(const cGameEngine&) = delete;

    // First engine call of a frame: in threaded mode, waits for the previous frame's late group.
    void beginFrame();
    // One frame; dt is the frame time in seconds as the platform layer smoothed it.
    void updateAndRender(float dt);
    // Queues one task for the next task phase (threaded mode); a null or dead target drops it.
    void registerTask(eGameEngineTask::Enum kind, cWeakPtrBase* target, const fastdelegate::FastDelegate0<void>& body);

    StateManager& getStateManager() { return mStateManager; }
    // Processed before the frame tasks; its main-thread list takes work from other threads.
    cEventQueue& getFirstQueue() { return mFirstQueue; }
    // Processed last in the frame, after the GUI draw.
    cEventQueue& getSecondQueue() { return mSecondQueue; }
    cEvent<void>& getDeviceResetEvent() { return mDeviceReset; }
    uint32_t getFlags() const { return mFlags; }
    bool isThreaded() const { return (mFlags & eGameEngineFlags::Threaded) != 0; }
    unsigned int getLateGroupHandle() const { return mLateGroup; }
    size_t getRegisteredTaskCount() const { return mTasks.size(); }
    unsigned int getWindowWidth() const { return mWindowWidth; }
    unsigned int getWindowHeight() const { return mWindowHeight; }

    // Polled first in every frame; reload handlers are appended to its list.
    cFileWatcher* getFileWatcher() const { return mFileWatcher; }

    // The services the frame drives beside the file watcher. The audio slot starts
    // with the engine's audio engine, the render slot with the start-up's render root
    // (each skipped while its singleton does not exist); a host may put another service into a slot (the
    // engine does not own it), and null empties it.
    void setGui(IEngineGui* gui) { mGui = gui; }
    void setAudio(IEngineAudio* audio) { mAudio = audio; }
    void setRenderRoot(IEngineRenderRoot* root) { mRenderRoot = root; }
    IEngineGui* getGui() const { return mGui; }
    IEngineAudio* getAudio() const { return mAudio; }
    IEngineRenderRoot* getRenderRoot() const { return mRenderRoot; }

private:
    // The frame's slots for the real services, reached through their singletons.
    struct sAudioSlot : IEngineAudio {
        void update() override;
    };

    void runTaskPhase();

    uint32_t mFlags;
    std::unique_ptr<IEngineStartup> mStartup;  // its services are gone before it is
    StateManager mStateManager;
    cEventQueue mFirstQueue;
    cEventQueue mSecondQueue;
    cEvent<void> mDeviceReset;             // raised when the graphics device was reset
    unsigned int mLateGroup = 0;           // the late group of the latest threaded frame
    std::vector<sGameEngineTask> mTasks;   // for the coming task phase, in registration order
    cFileWatcher* mFileWatcher = nullptr;  // owned
    sAudioSlot mAudioSlot;
    IEngineGui* mGui = nullptr;
    IEngineAudio* mAudio = &mAudioSlot;
    IEngineRenderRoot* mRenderRoot = nullptr;
    unsigned int mWindowWidth = 960;
    unsigned int mWindowHeight = 640;
    // The singletons this engine created (null for those that existed before it).
    cLogger* mOwnLogger = nullptr;
    cTimer* mOwnTimer = nullptr;
    cFileManager* mOwnFileManager = nullptr;
    cTaskManager* mOwnTaskManager = nullptr;
    cAudioEngine* mOwnAudio = nullptr;
};

}  // namespace Orvo
