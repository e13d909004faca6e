// The engine object: one per process, reached through its singleton. It owns
// the state manager, two scheduled-call queues, the device-reset event and the
// frame tasks, and runs one frame each time the platform layer calls it
// (beginFrame, then updateAndRender). Everything here is for the main thread.
#pragma once

#include "Core/Event.h"
#include "Core/FastDelegate.h"
#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "Core/loop/EngineServices.h"
#include "Core/loop/EventQueue.h"
#include "Core/loop/StateManager.h"

#include <cstdint>
#include <vector>

namespace Orvo {

class cFileWatcher;
class cTaskManager;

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
    // Creates the file watcher on "./", and a task manager (one worker fewer
    // than the processors) when none exists yet.
    explicit cGameEngine(int flags);
    ~cGameEngine();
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

    // The other services the frame drives. The engine does not own them.
    void setGui(IEngineGui* gui) { mGui = gui; }
    void setAudio(IEngineAudio* audio) { mAudio = audio; }
    void setRenderRoot(IEngineRenderRoot* root) { mRenderRoot = root; }
    IEngineGui* getGui() const { return mGui; }
    IEngineAudio* getAudio() const { return mAudio; }
    IEngineRenderRoot* getRenderRoot() const { return mRenderRoot; }

private:
    // Declared first, destroyed last: the singleton pointer is cleared after every member is gone.
    struct sSingletonClear {
        ~sSingletonClear() { cGameEngine::mSingleton = nullptr; }
    };

    void runTaskPhase();

    sSingletonClear mSingletonClear;
    uint32_t mFlags;
    StateManager mStateManager;
    cEventQueue mFirstQueue;
    cEventQueue mSecondQueue;
    cEvent<void> mDeviceReset;             // raised when the graphics device was reset
    unsigned int mLateGroup = 0;           // the late group of the latest threaded frame
    std::vector<sGameEngineTask> mTasks;   // for the coming task phase, in registration order
    cFileWatcher* mFileWatcher = nullptr;  // owned
    IEngineGui* mGui = nullptr;
    IEngineAudio* mAudio = nullptr;
    IEngineRenderRoot* mRenderRoot = nullptr;
    unsigned int mWindowWidth = 960;
    unsigned int mWindowHeight = 640;
    cTaskManager* mOwnTaskManager = nullptr;  // the task manager this engine created, if any
};

}  // namespace Orvo
