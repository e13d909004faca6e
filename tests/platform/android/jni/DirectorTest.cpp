// The director on an injected clock, with a recording application and view:
// frame time (clamping, the signed difference, smoothing, next-zero), pause
// and resume, the view it keeps, the device-reset countdown and the queue.
#include "platform/android/jni/AppDirector.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/AppShell.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Time in microseconds that moves only when a test sets it. The director gets read together with
// the object's address, which comes back as self.
struct ScriptedClock {
    uint64_t now = 0;
    static uint64_t read(void* self, bool) { return static_cast<ScriptedClock*>(self)->now; }
};

// Keeps the delta time of each step and each requested frame interval, so that tests can compare
// whole sequences and not just the last value.
class RecordingApp : public AppShell {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool step(float dt) override {
        steps.push_back(dt);
        return true;
    }
    void setAnimationInterval(double seconds) override { intervals.push_back(seconds); }
    std::vector<float> steps;
    std::vector<double> intervals;
};

class RecordingView : public AppGlViewBase {
public:
    // The flag is set by the destructor, so it has to outlive the view. Without one, deletion goes
    // unrecorded.
    explicit RecordingView(bool* deleted = nullptr) : mDeleted(deleted) {}
    ~RecordingView() override {
        if (mDeleted) *mDeleted = true;
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    // Counting swaps lets a test tell a presented frame from one that only stepped.
    void swapBuffers() override { ++swaps; }
    void setIMEKeyboardState(bool) override {}
    int swaps = 0;

private:
    bool* mDeleted;
};

// The handlers are free functions with no object to count in, hence globals; the test that uses
// them sets them to zero first.
int gPauseEvents = 0, gResumeEvents = 0;
void onPause() { ++gPauseEvents; }
void onResume() { ++gResumeEvents; }

// The director is shared by all these tests, so the fixture resets what an earlier test may have
// changed and detaches its own members afterwards.
class Director : public ::testing::Test {
protected:
    void SetUp() override {
        director = AppDirector::sharedDirector();
        director->setClock(&ScriptedClock::read, &clock);
        director->setDeltaTimeSmoothing(false);
        director->setNextDeltaTimeZero(false);
        AppDirector::resetDeltaTimeSmoothing();
        director->clearEvents();
        director->setOpenGLView(&view);
        // Sets the time base to 0, so the first frame of a test is measured from there.
        frameAt(0);
    }
    void TearDown() override {
        // Resumed while the clock and view are still attached, so that a paused director is not
        // passed on to the next test.
        if (director->isPaused()) director->resume();
        // The clock and the view are members of the fixture and die with it, so the shared
        // director must not keep pointers to them.
        director->setClock(nullptr, nullptr);
        director->setOpenGLView(nullptr);
    }
    // One frame whose clock reads `seconds`; the delta time it measured.
    float frameAt(double seconds) {
        // Adding 0.5 rounds to the nearest microsecond. Plain truncation could lose one when the
        // product falls just below a whole number.
        clock.now = static_cast<uint64_t>(seconds * 1000000.0 + 0.5);
        director->mainLoop();
        return director->getDeltaTime();
    }
    AppDirector* director = nullptr;
    ScriptedClock clock;
    RecordingApp app;
    RecordingView view;
};

TEST_F(Director, FrameTimeIsClampedAndNeverNegative) {
    const struct {
        double from, to;
        float expected;
    } cases[] = {
        {10.0, 11.0, 0.2f},       // a 1 s frame is fed as 0.2 s
        {10.0, 10.05, 0.05f},     //
        {10.0, 10.0, 0.0f},       //
        {10.0, 9.5, 0.0f},        // a clock that went back gives 0, not 0.2
        {10.0, 10.2, 0.2f},       //
        {0.0, 5000.0, 0.2f},      //
    };
    for (const auto& c : cases) {
        // Only moves the time base to the start of the case; its own delta is ignored, so the
        // cases don't depend on their order.
        frameAt(c.from);
        EXPECT_FLOAT_EQ(frameAt(c.to), c.expected) << c.from << " -> " << c.to;
    }
}

TEST_F(Director, SmoothingAveragesTheLastThreeClampedFrames) {
    director->setDeltaTimeSmoothing(true);
    // Clears the three remembered frames, so the missing ones count as 0 in the first two
    // averages.
    AppDirector::resetDeltaTimeSmoothing();
    // Compared exactly, so the sum has to add the oldest frame first and use the same factor
    // 0.33333f: float addition in another order may round differently.
    EXPECT_EQ(frameAt(0.016), (0.0f + 0.0f + 0.016f) * 0.33333f);
    EXPECT_EQ(frameAt(0.032), (0.0f + 0.016f + 0.016f) * 0.33333f);
    // The 1 s frame enters the average as 0.2, giving about 0.077 rather than 0.344.
    EXPECT_EQ(frameAt(1.032), (0.016f + 0.016f + 0.2f) * 0.33333f);
    // The memory holds the clamped raw times, not the smoothed ones.
    EXPECT_EQ(frameAt(1.048), (0.016f + 0.2f + 0.016f) * 0.33333f);
}

TEST_F(Director, NextDeltaTimeZeroSkipsOneFrame) {
    frameAt(1.0);
    director->setNextDeltaTimeZero(true);
    // The request lasts for one frame, but that frame still moves the time base; otherwise the
    // next would read 0.15.
    EXPECT_EQ(frameAt(1.1), 0.0f);
    EXPECT_FLOAT_EQ(frameAt(1.15), 0.05f);  // measured from the zeroed frame
}

TEST_F(Director, WithoutClockOrTimerTheDeltaTimeStaysZero) {
    director->setClock(nullptr, nullptr);
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

// Pausing slows the loop to one frame every 0.25 s and stops the swaps, while steps go on.
// Resuming restores 60 frames a second and restarts the time base.
TEST_F(Director, PauseAndResume) {
    gPauseEvents = gResumeEvents = 0;
    director->getPauseEvent().addNonManagedHandler(fastdelegate::FastDelegate0<void>(&onPause));
    director->getResumeEvent().addNonManagedHandler(fastdelegate::FastDelegate0<void>(&onResume));
    director->resume();  // not paused: nothing
    EXPECT_EQ(gResumeEvents, 0);
    frameAt(2.0);
    director->pause();
    // The second call must change nothing: one event and one interval are expected below. The
    // single interval also shows that the early resume requested none.
    director->pause();
    EXPECT_EQ(gPauseEvents, 1);
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(app.intervals, std::vector<double>({0.25}));
    const size_t steps = app.steps.size();
    const int swaps = view.swaps;
    frameAt(2.1);
    frameAt(2.35);
    EXPECT_EQ(app.steps.size(), steps + 2);  // paused frames still step
    EXPECT_EQ(view.swaps, swaps);            // and never swap
    clock.now = 10000000;                    // resumed at 10 s
    director->resume();
    EXPECT_EQ(gResumeEvents, 1);
    // Resuming zeroes the delta and takes 10 s as the new base. Measured from the last paused
    // frame at 2.35 s, the next delta would be clamped to 0.2 instead of 0.03.
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_EQ(app.intervals, std::vector<double>({0.25, 1.0 / 60.0}));
    EXPECT_FLOAT_EQ(frameAt(10.03), 0.03f);  // counted from the resume
    EXPECT_EQ(view.swaps, swaps + 1);
}

TEST_F(Director, ReplacingTheViewDeletesNothing) {
    bool deleted = false;
    // On the heap and owned by the test, so that a deletion by the director would show in the
    // flag.
    RecordingView* other = new RecordingView(&deleted);
    director->setOpenGLView(AppGlView::sharedOpenGLView());
    director->setOpenGLView(other);  // the shared static view must survive this
    director->setOpenGLView(AppGlView::sharedOpenGLView());
    EXPECT_FALSE(deleted);
    EXPECT_EQ(director->getOpenGLView(), AppGlView::sharedOpenGLView());
    // Using the shared view after it was replaced shows that it is still alive.
    AppGlView::sharedOpenGLView()->setFrameSize(1280, 720);
    EXPECT_TRUE(AppGlView::sharedOpenGLView()->isOpenGLReady());
    delete other;
    EXPECT_TRUE(deleted);
}

TEST_F(Director, DeviceResetSkipsThirtyFrames) {
    handleSurfaceRecreated();
    EXPECT_EQ(getDeviceResetCountdown(), 30);
    // Each call uses up one frame, and the thirtieth still returns true. The call after that
    // returns false and leaves the count at 0 instead of going below it.
    for (int frame = 1; frame <= 30; ++frame) EXPECT_TRUE(handleDeviceReset()) << frame;
    EXPECT_FALSE(handleDeviceReset());
    EXPECT_EQ(getDeviceResetCountdown(), 0);
}

TEST_F(Director, QueueIsFirstInFirstOutAndLeavesTheTargetAloneWhenEmpty) {
    // The type 99 is a marker: a failed getEvent must not write to its argument.
    AppEvent out = AppEvent::make(99, 1, 2, 3);
    EXPECT_FALSE(director->getEvent(out));
    EXPECT_EQ(out.type, 99);
    for (int i = 1; i <= 3; ++i) director->queueEvent(AppEvent::make(i, static_cast<uint32_t>(i)));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(director->getEvent(out));
        EXPECT_EQ(out.type, i);
    }
    EXPECT_FALSE(director->getEvent(out));
}

// Text is cut into pieces of at most 8 bytes, four in word1 and four in word2, with the length in
// word3. A text of 17 bytes gives pieces of 8, 8 and 1, and an empty one queues nothing.
TEST_F(Director, TextPiecesAndKeypad) {
    const struct {
        size_t length;
        std::vector<uint32_t> counts;
    } cases[] = {{0, {}}, {1, {1}}, {8, {8}}, {9, {8, 1}}, {16, {8, 8}}, {17, {8, 8, 1}}};
    // Longer than the longest case, so the cut must follow the length passed and not the end of
    // the string.
    const char* text = "0123456789abcdefghij";
    for (const auto& c : cases) {
        director->dispatchInsertText(text, c.length);
        std::vector<uint32_t> counts;
        size_t offset = 0;
        AppEvent e;
        while (director->getEvent(e)) {
            EXPECT_EQ(e.type, eAppEvent::Text);
            counts.push_back(e.word3);
            char piece[8];
            std::memcpy(piece, &e.word1, 4);
            std::memcpy(piece + 4, &e.word2, 4);
            EXPECT_EQ(std::string(piece, e.word3), std::string(text + offset, e.word3));
            // Unused bytes are zero: for 9 characters the second piece is one character and seven
            // zeros.
            for (uint32_t i = e.word3; i < 8; ++i) EXPECT_EQ(piece[i], 0);
            offset += e.word3;
        }
        EXPECT_EQ(counts, c.counts) << c.length;
    }
    // All three messages report success, but together they queue just one key event.
    EXPECT_TRUE(director->dispatchKeypadMSG(1));
    EXPECT_TRUE(director->dispatchKeypadMSG(2));
    EXPECT_TRUE(director->dispatchKeypadMSG(7));
    AppEvent e;
    ASSERT_TRUE(director->getEvent(e));
    EXPECT_EQ(e.type, eAppEvent::KeyDown);
    EXPECT_EQ(e.word1, 279u);
    EXPECT_FALSE(director->getEvent(e));
}

TEST_F(Director, AccelerometerSamplesNeedAListener) {
    AppAccelerometer* a = director->getAccelerometer();
    ASSERT_NE(a, nullptr);
    a->setDelegate(nullptr);
    // With no listener the sample is dropped: the last sample stays at 0 and nothing is queued.
    a->update(1, 2, 3, 4);
    EXPECT_EQ(a->getLastSample().y, 0.0);
    AppEvent e;
    EXPECT_FALSE(director->getEvent(e));
    director->setAccelerometerEnabled(true);
    // The input is standard gravity in metres per second squared. It is stored in units of g with
    // the sign turned, hence -1.
    a->update(0, 9.80665f, 0, (int64_t(1) << 32) + 5);
    EXPECT_DOUBLE_EQ(a->getLastSample().y, -1.0);
    EXPECT_EQ(a->getLastSample().timestamp, 5.0);  // the low 32 bits
    ASSERT_TRUE(director->getEvent(e));
    EXPECT_EQ(e.type, eAppEvent::Acceleration);
    EXPECT_EQ(AppEvent::asFloat(e.word2), -1.0f);
    director->setAccelerometerEnabled(false);
}

TEST_F(Director, CancelTouchesCancelsEverySlotAtTheOrigin) {
    // Touch slots are static and shared by all views, so those left by other tests are cleared
    // first.
    AppGlViewBase::resetTouches();
    const intptr_t ids[3] = {40, 41, 42};
    const float xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
    view.handleTouchesBegin(3, ids, xs, ys);
    // Drops the events of the touches beginning, so that only cancellations are read below.
    director->clearEvents();
    view.cancelTouches();
    int cancelled = 0;
    AppEvent e;
    while (director->getEvent(e)) {
        EXPECT_EQ(e.type, eAppEvent::TouchCancelled);
        // The position is 0, 0 and not where the touch was, such as 1, 4 for the first.
        EXPECT_EQ(AppEvent::asFloat(e.word2), 0.0f);
        EXPECT_EQ(AppEvent::asFloat(e.word3), 0.0f);
        ++cancelled;
    }
    EXPECT_EQ(cancelled, 3);
    EXPECT_EQ(AppGlViewBase::getTouchSlotMask(), 0u);
    EXPECT_EQ(AppGlViewBase::getMappedTouchCount(), 0);
}

// Codes are matched exactly: an empty, unlisted, upper-case or region-extended code gives 0, the
// same number as English.
TEST(AppShellLanguage, CodesMapToTheGamesLanguageNumbers) {
    const struct {
        const char* code;
        int language;
    } cases[] = {{"zh", 1}, {"en", 0}, {"fr", 2}, {"it", 3}, {"de", 4},  {"es", 5}, {"ru", 6}, {"ko", 7},
                 {"ja", 8}, {"hu", 9}, {"pt", 10}, {"ar", 11}, {"", 0},  {"pl", 0}, {"EN", 0}, {"zh_CN", 0}};
    for (const auto& c : cases) EXPECT_EQ(AppShell::languageOfCode(c.code), c.language) << c.code;
}

}  // namespace

namespace {

// The statistics overlay over a GUI without a renderer: its layout and label
// in the tree, the text and colour from the frames counted, and its removal.
TEST_F(Director, DisplayStatsShowsAndRemovesItsLabel) {
    Orvo::cGuiManager gui;
    Orvo::cWidget* root = new Orvo::cWidget();
    gui.setRootWidget(root);
    director->setDisplayStats(false);  // nothing shown: nothing to remove
    EXPECT_TRUE(root->getChildren().empty());

    director->setDisplayStats(true);
    director->setDisplayStats(true);  // once only
    ASSERT_EQ(root->getChildren().size(), 1u);
    Orvo::cDockLayout* layout = director->getStatsContainer();
    ASSERT_EQ(root->getChildren()[0].get(), layout);
    EXPECT_EQ(layout->getZOrder(), 100000);
    EXPECT_EQ(layout->getMode(), Orvo::eDockLayout::Unscaled);
    EXPECT_NE(layout->getFlags() & 0x80u, 0u);
    Orvo::cLabel* label = director->getStatsLabel();
    // Asserted, not just expected, because the lines below use the pointer.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), layout);
    EXPECT_EQ(label->getPosition(), Orvo::sGuiVec2(5, 0));
    EXPECT_EQ(label->getAnchorPoint(), Orvo::sGuiVec2(0, 0));
    EXPECT_FLOAT_EQ(label->getOpacity(), 0.8f);

    // Frame rate bands: below 28 yellow, 28 to below 58 red, from 58 white.
    const struct {
        double step;
        int frames;  // the first frame past 0.2 s
        const char* text;
        Orvo::sGuiColor3f colour;
    } cases[] = {
        {0.045, 5, "22.2 fps ", Orvo::sGuiColor3f(1.0f, 1.0f, 0.2f)},
        {0.03, 7, "33.3 fps ", Orvo::sGuiColor3f(1.0f, 0.2f, 0.2f)},
        {0.012, 17, "83.3 fps ", Orvo::sGuiColor3f(1.0f, 1.0f, 1.0f)},
    };
    // Carried on from case to case, because a clock set back would give a delta of 0.
    double t = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied so that the next text is known to be new. The frame counts hold only if counting
        // starts again from 0 after each refresh.
        label->setLocalizedText("");
        for (int i = 1; i < c.frames; ++i) frameAt(t += c.step);
        EXPECT_STREQ(label->getLocalizedText(), "");  // not yet 0.2 s
        frameAt(t += c.step);
        const std::string text = label->getLocalizedText();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_NE(text.find(" tex2d:0.0MB tex3d:0.0MB geom3d:0.0MB tris3d:0K call3d:0"), std::string::npos) << text;
        EXPECT_EQ(label->getColor(), c.colour);
    }

    // From here on the layout and label pointers may be stale, so only the director's getters are
    // read.
    director->setDisplayStats(false);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(director->getStatsLabel(), nullptr);
    EXPECT_EQ(director->getStatsContainer(), nullptr);
    EXPECT_FALSE(director->isDisplayStats());
    frameAt(t += 0.3);  // no label: nothing counted, nothing touched
    // The GUI has to let go of the root first, so that it no longer holds it when unreferenced
    // widgets are deleted.
    gui.setRootWidget(nullptr);
    Orvo::cWidget::deleteUnreferencedWidgets();
}

}  // namespace
