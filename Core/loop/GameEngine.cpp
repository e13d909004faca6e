#include "Core/GameEngine.h"

#include "Core/audio/AudioEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Memory.h"
#include "Core/files/FileManager.h"
#include "Core/files/FileWatcher.h"
#include "Core/loop/TaskManager.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderRoot.h"

namespace Orvo {

void cGameEngine::sAudioSlot::update() {
    if (cAudioEngine* audio = cAudioEngine::mSingleton) audio->update();
}

void cGameEngine::sRenderRootSlot::update() {
    if (cRenderRoot* root = cRenderRoot::mSingleton) root->update();
}

cGameEngine::cGameEngine(int flags) : mFlags(static_cast<uint32_t>(flags)) {
    mSingleton = this;
    mTasks.reserve(16);
    // Each singleton is made only when none exists: a second one would take over
    // the singleton pointer and leave it null when it goes.
    if (!cMemory::mSingleton) new cMemory();  // lives until the process ends
    if (!cLogger::mSingleton) mOwnLogger = new cLogger();
    if (!cTimer::mSingleton) mOwnTimer = new cTimer();
    if (!cFileManager::mSingleton) mOwnFileManager = new cFileManager();
    if (!cTaskManager::mSingleton) mOwnTaskManager = new cTaskManager(-1);  // this thread becomes number 0
    if (!cRenderRoot::mSingleton) mOwnRenderRoot = new cRenderRoot(nullptr);
    if (!cPhysicsMeshManager::mSingleton) {
        mOwnPhysicsMeshes = new cPhysicsMeshManager();
        cPhysicsMeshManager::mSingleton = mOwnPhysicsMeshes;
    }
    cGameWorld::registerClasses();
    SetResourcePaths();
    if (!cAudioEngine::mSingleton) mOwnAudio = new cAudioEngine();
    mFileWatcher = new cFileWatcher("./");
    if (cRenderRoot* root = cRenderRoot::mSingleton) {
        mFileWatcher->mChangedFileDelegates.push_back(
            cFileWatcher::ChangedFileDelegate(root, &cRenderRoot::reloadResource));
    }
    mStateManager.init();
}

cGameEngine::~cGameEngine() {
    // Every stacked state ends before any service goes.
    mStateManager.term();
    delete mFileWatcher;
    mFileWatcher = nullptr;
    delete mOwnAudio;
    mOwnAudio = nullptr;
    delete mOwnRenderRoot;  // the renderer itself stays initialised
    mOwnRenderRoot = nullptr;
    if (mOwnPhysicsMeshes) {
        mOwnPhysicsMeshes->flush();
        if (cPhysicsMeshManager::mSingleton == mOwnPhysicsMeshes) cPhysicsMeshManager::mSingleton = nullptr;
        delete mOwnPhysicsMeshes;
        mOwnPhysicsMeshes = nullptr;
    }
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
    cRenderRoot* root = cRenderRoot::mSingleton;
    if (!root) return;
    root->addResourcePath(eRenderResourceType::Texture, "engine/textures/");
    // The GUI manager's shader directory ("engine/gui-gles20/") joins here once the GUI exists.
    root->addResourcePath(eRenderResourceType::Code, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Material, "engine/heron3d/materials/");
    root->addResourcePath(eRenderResourceType::Shader, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Pipeline, "engine/heron3d/pipelines/");
}

void cGameEngine::resetGraphicsDevice() {
    if (cRenderRoot* root = cRenderRoot::mSingleton) root->reuploadDeviceResources();
    mDeviceReset.raiseNow();
}

void cGameEngine::setWindowSize(unsigned int width, unsigned int height) {
    mWindowWidth = width;
    mWindowHeight = height;
    if (cRenderRoot* root = cRenderRoot::mSingleton) root->setWindowSize(width, height);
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
