/*
 * Runs whole frames of cGameEngine through updateAndRender and checks which parts are called, in
 * what order and on which thread. The recording classes append lines to the shared gFrame, and a
 * test empties it with take before a frame and reads it afterwards. Registered tasks run through
 * the cTaskManager singleton: a manager made with no workers keeps the order exact, while the last
 * two tests let the engine create its own. Destroying the engine ends the state that is on its
 * stack, so states are declared before the engine and outlive it.
 */
#include "Core/GameEngine.h"

#include "Core/loop/TaskManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

// The frame's calls in order; task bodies may record from workers.
struct FrameLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& s) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(s);
    }
    // Hands over the lines and leaves the log empty in one locked step, so each check sees only
    // what was added since the previous take.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};
FrameLog gFrame;

struct RecGui : IEngineGui {
    std::function<void()> onDraw;  // run once, inside draw
    void update(float) override { gFrame.add("gui update"); }
    void draw() override {
        gFrame.add("gui draw");
        if (onDraw) {
            auto once = std::move(onDraw);
            // Emptied before the call, so a hook that sets a new onDraw for the next frame does
            // not have it wiped out afterwards.
            onDraw = nullptr;
            once();
        }
    }
};
struct RecAudio : IEngineAudio {
    void update() override { gFrame.add("audio"); }
};
struct RecRenderRoot : IEngineRenderRoot {
    void update() override { gFrame.add("render root"); }
};

// A task owner, as a world that registers its physics step.
struct Worker : cWeakPtrBase {
    explicit Worker(std::string n) : name(std::move(n)) {}
    std::string name;
    std::atomic<int> runs{0};
    // Stays -1 until the task has run, which cannot be confused with 0, the number of the main
    // thread.
    std::atomic<int> threadId{-1};
    void run() {
        ++runs;
        threadId = cTaskManager::getSingleton()->getThreadID();
        gFrame.add(name);
    }
};

// A state that registers one early and one late task in its update.
struct TaskState : IBaseState {
    Worker early{"early task"}, late{"late task"};
    bool registerTasks = true;
    void onEnter(const char*, const char*) override { gFrame.add("enter"); }
    void update(float) override {
        gFrame.add("state update");
        if (!registerTasks) return;
        cGameEngine* e = cGameEngine::getSingleton();
        // Late is registered before Early on purpose: the expected order can then come only from
        // the kind of task, not from the order of registration.
        e->registerTask(eGameEngineTask::Late, &late, MakeDelegate(&late, &Worker::run));
        e->registerTask(eGameEngineTask::Early, &early, MakeDelegate(&early, &Worker::run));
    }
    void onExit(const char* next) override { gFrame.add(std::string("exit ") + next); }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
};

// A target for the engine's two queues. It ignores the frame time, since these tests look only at
// when the call happens.
struct QueueCall : cWeakPtrBase {
    std::string name;
    void call(float) { gFrame.add(name); }
};

}  // namespace

TEST(GameEngine, FrameRunsInItsFixedOrder) {
    cTaskManager tm(0);  // the main thread runs every task: the order is exact
    RecGui gui;
    RecAudio audio;
    RecRenderRoot root;
    TaskState state;
    QueueCall first, second;
    first.name = "first queue";
    second.name = "second queue";
    // gFrame is global, so lines left over from an earlier test are thrown away here.
    gFrame.take();
    {
        // The inner scope destroys the engine while the state, the services and tm are still
        // alive, so the checks after it can see what the destructor did.
        cGameEngine engine(eGameEngineFlags::Threaded);
        EXPECT_EQ(cGameEngine::getSingleton(), &engine);
        EXPECT_EQ(cTaskManager::getSingleton(), &tm);     // an existing task manager is used
        ASSERT_NE(engine.getFileWatcher(), nullptr);  // polled first; it reports nothing on this platform
        engine.setGui(&gui);
        engine.setAudio(&audio);
        engine.setRenderRoot(&root);
        ASSERT_TRUE(engine.getStateManager().registerState("play", &state));
        engine.getFirstQueue().schedule(MakeDelegate(&first, &QueueCall::call), &first, 0.0f, false);
        // Runs at the end of the first queue's processing, which is why its line comes after
        // "first queue" and before the tasks.
        engine.getFirstQueue().runOnMainThread([] { gFrame.add("main-thread function"); });
        engine.getSecondQueue().schedule(MakeDelegate(&second, &QueueCall::call), &second, 0.0f, false);

        engine.beginFrame();  // handle 0: returns at once
        engine.updateAndRender(1.0f / 60);
        EXPECT_EQ(gFrame.take(), (std::vector<std::string>{"enter", "state update", "gui update", "audio",
                                                           "render root", "first queue", "main-thread function",
                                                           "early task", "late task", "gui draw", "second queue"}));
        // A registration is good for one frame. TaskState therefore registers its two tasks again
        // in every update.
        EXPECT_EQ(engine.getRegisteredTaskCount(), 0u);
        EXPECT_EQ(state.early.threadId.load(), 0);
        EXPECT_EQ(state.late.threadId.load(), 0);
        // The handle is kept after the frame although its group has closed. The next beginFrame
        // uses it to wait for that group.
        EXPECT_NE(engine.getLateGroupHandle(), 0u);
        EXPECT_FALSE(tm.isOpen(engine.getLateGroupHandle()));
        engine.beginFrame();
    }
    // The second beginFrame added no line. The only new one comes from the engine's destructor,
    // which ends "play" and passes "invalid state" because no state follows.
    EXPECT_EQ(gFrame.take(), std::vector<std::string>{"exit invalid state"});
    EXPECT_EQ(cGameEngine::getSingleton(), nullptr);
    EXPECT_EQ(cTaskManager::getSingleton(), &tm);  // not the engine's to delete
}

TEST(GameEngine, AbsentServicesAreSkipped) {
    cTaskManager tm(0);
    TaskState state;  // outlives the engine, which ends it
    state.registerTasks = false;
    cGameEngine engine(eGameEngineFlags::Threaded);
    engine.getStateManager().registerState("s", &state);
    gFrame.take();
    engine.updateAndRender(0.1f);  // no task registered: both groups still open and close
    // Neither a GUI, an audio service nor a render root was set, so the state's lines are the only
    // ones.
    EXPECT_EQ(gFrame.take(), (std::vector<std::string>{"enter", "state update"}));
    const unsigned late = engine.getLateGroupHandle();
    EXPECT_NE(late, 0u);
    EXPECT_FALSE(tm.isOpen(late));
    engine.updateAndRender(0.1f);
    EXPECT_NE(engine.getLateGroupHandle(), late);  // a new group each frame
    // No size was set in this test, so these are the values the engine starts with.
    EXPECT_EQ(engine.getWindowWidth(), 960u);
    EXPECT_EQ(engine.getWindowHeight(), 640u);
}

TEST(GameEngine, DeadAndNullTargetsAreDroppedSilently) {
    cTaskManager tm(0);
    cGameEngine engine(eGameEngineFlags::Threaded);
    testsupport::LogCapture log;
    Worker kept("kept");
    auto gone = std::make_unique<Worker>("gone");
    // The delegate alone holds a plain pointer and cannot tell that its object is gone. The target
    // passed beside it is what makes the deletion below detectable.
    engine.registerTask(eGameEngineTask::Late, gone.get(), MakeDelegate(gone.get(), &Worker::run));
    // The null target is enough to drop this task even though its delegate points to a live
    // object. That is why kept runs once and not twice.
    engine.registerTask(eGameEngineTask::Early, nullptr, MakeDelegate(&kept, &Worker::run));
    engine.registerTask(eGameEngineTask::Early, &kept, MakeDelegate(&kept, &Worker::run));
    gone.reset();  // deleted after registering, before the task phase
    gFrame.take();
    engine.updateAndRender(0.1f);
    EXPECT_EQ(gFrame.take(), std::vector<std::string>{"kept"});
    EXPECT_EQ(kept.runs.load(), 1);
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST(GameEngine, TaskRegisteredAfterTheTaskPhaseWaitsForTheNextFrame) {
    cTaskManager tm(0);
    cGameEngine engine(eGameEngineFlags::Threaded);
    RecGui gui;
    Worker w("drawn task"), q("second-queue task");
    gui.onDraw = [&] { engine.registerTask(eGameEngineTask::Early, &w, MakeDelegate(&w, &Worker::run)); };
    // Registers its task from the second queue, which is processed after the GUI draw and so after
    // the task phase has ended.
    struct Caller : cWeakPtrBase {
        cGameEngine* engine;
        Worker* q;
        void call(float) { engine->registerTask(eGameEngineTask::Late, q, MakeDelegate(q, &Worker::run)); }
    } caller;
    caller.engine = &engine;
    caller.q = &q;
    engine.setGui(&gui);
    // Scheduled to run once, like the onDraw hook, so the second frame runs the two waiting tasks
    // without registering new ones.
    engine.getSecondQueue().schedule(MakeDelegate(&caller, &Caller::call), &caller, 0.0f, true);
    gFrame.take();
    engine.updateAndRender(0.1f);
    EXPECT_EQ(gFrame.take(), (std::vector<std::string>{"gui update", "gui draw"}));
    // One task comes from the draw and one from the second queue. Both stay registered across the
    // end of the frame instead of being lost.
    EXPECT_EQ(engine.getRegisteredTaskCount(), 2u);
    engine.updateAndRender(0.1f);
    EXPECT_EQ(gFrame.take(), (std::vector<std::string>{"gui update", "drawn task", "second-queue task", "gui draw"}));
}

TEST(GameEngine, NonThreadedModeSkipsTheTaskPhase) {
    cTaskManager tm(0);
    // Without the Threaded flag no task groups are opened: the registered task does not run and
    // the late group handle stays 0.
    cGameEngine engine(0);
    Worker w("task");
    engine.registerTask(eGameEngineTask::Early, &w, MakeDelegate(&w, &Worker::run));
    engine.beginFrame();
    engine.updateAndRender(0.1f);
    EXPECT_EQ(w.runs.load(), 0);
    EXPECT_EQ(engine.getLateGroupHandle(), 0u);
}

TEST(GameEngine, CreatesAndDeletesItsOwnTaskManagerWhenNoneExists) {
    // Stops the test at once if a manager is still alive, because the engine would use that one
    // and the checks below would prove nothing.
    ASSERT_EQ(cTaskManager::getSingleton(), nullptr);
    {
        cGameEngine engine(eGameEngineFlags::Threaded);
        ASSERT_NE(cTaskManager::getSingleton(), nullptr);
        EXPECT_EQ(cTaskManager::getSingleton()->getWorkerCount(),
                  std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1));
        // The thread that constructs the engine becomes thread 0, the main thread.
        EXPECT_EQ(cTaskManager::getSingleton()->getThreadID(), 0);
    }
    EXPECT_EQ(cTaskManager::getSingleton(), nullptr);
}

// On workers: many frames, each with early tasks and late tasks that must
// find every early task of their frame finished, all before the GUI draw.
TEST(GameEngine, LateTasksFollowEarlyTasksAndAllEndBeforeTheDraw) {
    cGameEngine engine(eGameEngineFlags::Threaded);
    struct Frame : cWeakPtrBase {
        std::atomic<int> earlyDone{0};
        std::atomic<int> lateRuns{0};
        std::atomic<int> lateTooSoon{0};
        // The number of bodies being executed right now. The GUI's draw reads it to find out
        // whether a task is still going on.
        std::atomic<int> running{0};
        void earlyTask() {
            ++running;
            // Makes the early tasks slow enough that a late task started too soon would be likely
            // to see fewer than 4 of them finished.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++earlyDone;
            --running;
        }
        void lateTask() {
            ++running;
            // The 4 must match the number of early tasks registered per frame in the loop below.
            // Changing one without the other makes every late task count as too soon.
            if (earlyDone.load() != 4) ++lateTooSoon;
            ++lateRuns;
            --running;
        }
    } f;
    struct Gui : IEngineGui {
        Frame* f;
        int overlaps = 0;
        void update(float) override {}
        void draw() override {
            if (f->running.load() != 0) ++overlaps;
        }
    } gui;
    gui.f = &f;
    engine.setGui(&gui);
    for (int frame = 0; frame < 50; ++frame) {
        // Set back before the frame's tasks are registered, so a late task counts the early tasks
        // of its own frame and not those of the previous one.
        f.earlyDone = 0;
        for (int i = 0; i < 3; ++i) engine.registerTask(eGameEngineTask::Late, &f, MakeDelegate(&f, &Frame::lateTask));
        for (int i = 0; i < 4; ++i) {
            engine.registerTask(eGameEngineTask::Early, &f, MakeDelegate(&f, &Frame::earlyTask));
        }
        engine.beginFrame();
        engine.updateAndRender(1.0f / 60);
    }
    // 50 frames with 3 late tasks each.
    EXPECT_EQ(f.lateRuns.load(), 150);
    EXPECT_EQ(f.lateTooSoon.load(), 0);
    EXPECT_EQ(gui.overlaps, 0);
}
