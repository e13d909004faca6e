#include "Core/GameEngine.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileWatcher.h"
#include "Core/loop/TaskManager.h"

namespace Orvo {

cGameEngine::cGameEngine(int flags) : mFlags(static_cast<uint32_t>(flags)) {
    mSingleton = this;
    mTasks.reserve(16);
    if (!cTaskManager::mSingleton) {
        // One worker fewer than the processors; this thread becomes number 0.
        mOwnTaskManager = new cTaskManager(-1);
    }
    mFileWatcher = new cFileWatcher("./");
    mStateManager.init();
}

cGameEngine::~cGameEngine() {
    // Every stacked state ends before any service goes.
    mStateManager.term();
    delete mFileWatcher;
    mFileWatcher = nullptr;
    delete mOwnTaskManager;  // stops and joins its workers
    mOwnTaskManager = nullptr;
}

void cGameEngine::beginFrame() {
    if (!isThreaded()) return;
    // Returns at once for handle 0 and for a closed group.
    if (cTaskManager* tasks = cTaskManager::mSingleton) tasks->wait(mLateGroup);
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
    cTaskManager* tasks = cTaskManager::mSingleton;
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
    tasks->finishAdd(early);
    tasks->wait(early);  // this thread runs early tasks meanwhile
    tasks->wait(late);   // and late ones that no worker has taken
}

}  // namespace Orvo
