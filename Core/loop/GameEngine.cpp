#include "Core/GameEngine.h"

#include "Core/audio/AudioEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Memory.h"
#include "Core/files/FileManager.h"
#include "Core/files/FileWatcher.h"
#include "Core/loop/TaskManager.h"

#include <utility>

namespace Orvo {

void cGameEngine::sAudioSlot::update() {
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) audio->update();
}

cGameEngine::cGameEngine(int flags, std::unique_ptr<IEngineStartup> startup)
    : cSingleton<cGameEngine>(this), mFlags(static_cast<uint32_t>(flags)), mStartup(std::move(startup)) {
    mTasks.reserve(16);
    // Each singleton is made only when none exists: a second one would take over
    // the singleton pointer and leave it null when it goes.
    if (!cMemory::getSingleton()) new cMemory();  // lives until the process ends
    if (!cLogger::getSingleton()) mOwnLogger = new cLogger();
    if (!cTimer::getSingleton()) mOwnTimer = new cTimer();
    if (!cFileManager::getSingleton()) mOwnFileManager = new cFileManager();
    if (!cTaskManager::getSingleton()) mOwnTaskManager = new cTaskManager(-1);  // this thread becomes number 0
    if (mStartup) mStartup->createServices(*this);
    SetResourcePaths();
    if (mStartup) mStartup->createLateServices(*this);
    if (!cAudioEngine::getSingleton()) mOwnAudio = new cAudioEngine();
    mFileWatcher = new cFileWatcher("./");
    if (mStartup) mStartup->addReloadHandlers(*mFileWatcher);
    mStateManager.init();
}

cGameEngine::~cGameEngine() {
    // Every stacked state ends before any service goes.
    mStateManager.term();
    delete mFileWatcher;
    mFileWatcher = nullptr;
    delete mOwnAudio;
    mOwnAudio = nullptr;
    if (mStartup) mStartup->deleteServices(*this);
    delete mOwnFileManager;
    mOwnFileManager = nullptr;
    delete mOwnTimer;
    mOwnTimer = nullptr;
    delete mOwnLogger;
    mOwnLogger = nullptr;
    delete mOwnTaskManager;  // stops and joins its workers
    mOwnTaskManager = nullptr;
}

void cGameEngine::SetResourcePaths() {
    if (mStartup) mStartup->setResourcePaths();
}

void cGameEngine::resetGraphicsDevice() {
    if (mStartup) mStartup->resetGraphicsDevice();
    mDeviceReset.raiseNow();
}

void cGameEngine::setWindowSize(unsigned int width, unsigned int height) {
    mWindowWidth = width;
    mWindowHeight = height;
    if (mStartup) mStartup->setWindowSize(width, height);
}

void cGameEngine::beginFrame() {
    if (!isThreaded()) return;
    // Returns at once for handle 0 and for a closed group.
    if (cTaskManager* tasks = cTaskManager::getSingleton()) tasks->wait(mLateGroup);
}

void cGameEngine::registerTask(eGameEngineTask::Enum kind, cWeakPtrBase* target,
                               const fastdelegate::FastDelegate0<void>& body) {
    sGameEngineTask task;
    task.kind = kind;
    task.target = target;
    task.body = body;
    mTasks.push_back(task);
}

void cGameEngine::updateAndRender(float dt) {
    if (mFileWatcher) mFileWatcher->update();
    mStateManager.update(dt);
    if (mGui) mGui->update(dt);
    if (mAudio) mAudio->update();
    if (mRenderRoot) mRenderRoot->update();
    mFirstQueue.process(dt);
    if (isThreaded()) runTaskPhase();
    if (mGui) mGui->draw();
    mSecondQueue.process(dt);
}

void cGameEngine::runTaskPhase() {
    cTaskManager* tasks = cTaskManager::getSingleton();
    if (!tasks) {
        cLogger::logInternal(eLogSeverity::CodeError, "cGameEngine: no task manager, %u frame tasks dropped",
                             static_cast<unsigned>(mTasks.size()));
        mTasks.clear();
        return;
    }
    const fastdelegate::FastDelegate0<void> none;
    // The early group stays open while its tasks are added; the late group
    // follows it, so it and every task under it start once the early group has closed.
    const unsigned int early = tasks->beginAdd(none, 0, 0);
    const unsigned int late = tasks->add(none, 0, early);
    mLateGroup = late;
    for (const sGameEngineTask& t : mTasks) {
        if (!t.target.get()) continue;  // its owner died since it registered
        tasks->add(t.body, t.kind == eGameEngineTask::Early ? early : late, 0);
    }
    mTasks.clear();
    // This thread waits for the late group, which ends after the early one, and
    // runs every task of both that no worker has taken; workers wake only for
    // work beyond the one task this thread takes first.
    tasks->finishAddAndWait(early, late);
}

}  // namespace Orvo
