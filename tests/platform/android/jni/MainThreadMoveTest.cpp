// The GL context is made anew on a new thread while the workers still run the
// old main thread's frame tasks: the new thread becomes thread 0 through the
// real nativeInit entry, the old one stops being it, and later frames from
// the new thread run without the off-main-thread line. Run under TSan.
#include "Core/GameEngine.h"
#include "Core/loop/TaskManager.h"
#include "game/shell/app/Application.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/natives/MyApplication.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

extern "C" void Java_org_orvo_shell_ShellRenderer_nativeInit(JNIEnv*, jobject, jint, jint);
extern "C" void Java_org_orvo_shell_ShellRenderer_nativeRender(JNIEnv*, jobject);

using namespace Orvo;

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void set() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
};

// A frame task that asks for its thread's number while the main thread moves.
class Worker : public cWeakPtrBase {
public:
    void run() {
        ids.fetch_add(1);
        cTaskManager::getSingleton()->getThreadID();
        if (blockUntilMoved) {
            running.set();
            moved->wait();
            cTaskManager::getSingleton()->getThreadID();
        }
    }
    bool blockUntilMoved = false;
    Gate running;
    Gate* moved = nullptr;
    std::atomic<int> ids{0};
};

// Each update registers late tasks: one that holds the frame until the move.
class TaskState : public IBaseState {
public:
    void onEnter(const char*, const char*) override {}
    void update(float) override {
        ++updates;
        cGameEngine* e = cGameEngine::getSingleton();
        for (Worker* w : workers) e->registerTask(eGameEngineTask::Late, w, fastdelegate::MakeDelegate(w, &Worker::run));
    }
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    std::vector<Worker*> workers;
    std::atomic<int> updates{0};
};

TEST(MainThreadMove, ContextRecreatedOnANewThreadWhileWorkersRunFrameTasks) {
    testsupport::LogCapture log;
    new MyApplication();
    cApplication* app = new cApplication();
    new cGameEngine(eGameEngineFlags::Threaded);  // the application deletes it
    ASSERT_NE(cTaskManager::getSingleton(), nullptr);
    AppDirector* director = AppDirector::sharedDirector();
    AppGlView::sharedOpenGLView()->setFrameSize(1280, 720);
    director->setOpenGLView(AppGlView::sharedOpenGLView());  // the surface existed before
    Gate moved;
    Worker blocker, others[4];
    blocker.blockUntilMoved = true;
    blocker.moved = &moved;
    TaskState state;
    state.workers = {&others[0], &others[1], &blocker, &others[2], &others[3]};
    ASSERT_TRUE(cGameEngine::getSingleton()->getStateManager().registerState("tasks", &state));
    app->mActive = true;

    std::thread oldMain([&] {
        cTaskManager::getSingleton()->setCurrentThreadAsMainThread();
        Java_org_orvo_shell_ShellRenderer_nativeRender(nullptr, nullptr);  // its late tasks wait for the move
    });
    std::thread newMain([&] {
        blocker.running.wait();
        Java_org_orvo_shell_ShellRenderer_nativeInit(nullptr, nullptr, 720, 1280);
        EXPECT_EQ(cTaskManager::getSingleton()->getThreadID(), 0);
        moved.set();
    });
    oldMain.join();
    newMain.join();
    EXPECT_EQ(state.updates.load(), 1);
    EXPECT_EQ(getDeviceResetCountdown(), 30);
    EXPECT_EQ(AppGlView::sharedOpenGLView()->getFrameSize().width, 1280.0f);  // the size stays

    // The frames after the move come from another new thread, which the second nativeInit made thread 0.
    const size_t offMainBefore = log.count("cApplication::step can be called only on main thread");
    blocker.blockUntilMoved = false;
    std::thread renderer([&] {
        Java_org_orvo_shell_ShellRenderer_nativeInit(nullptr, nullptr, 720, 1280);
        for (int frame = 1; frame <= 31; ++frame) Java_org_orvo_shell_ShellRenderer_nativeRender(nullptr, nullptr);
    });
    renderer.join();
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), offMainBefore);
    EXPECT_EQ(state.updates.load(), 2);  // 30 frames skipped, the 31st ran
    EXPECT_EQ(blocker.ids.load(), 2);
    EXPECT_NE(cTaskManager::getSingleton()->getThreadID(), 0);  // this thread no longer is the main thread

    director->setOpenGLView(nullptr);
    delete AppShell::sharedApplication();  // and the application, and the engine with it
    EXPECT_EQ(cApplication::getSingleton(), nullptr);
    (void)app;
}

}  // namespace
