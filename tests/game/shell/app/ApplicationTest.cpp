// cApplication's frame step and config handling in plain C++, on an engine
// made with its start-up over a GLES2 context (no VM: the Java wrappers log
// and do nothing).
#include "game/shell/app/Application.h"

#include "Core/GameEngine.h"
#include "Core/audio/AudioEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/Config.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/Widget.h"
#include "host/egl/EglContext.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "platform/android/jni/AppDirector.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace Orvo;

namespace {

// Counts update calls so that a test can tell a frame that ran the game from one that was skipped.
// No test switches to it: being registered in SetUp is enough for an active step to update it.
class CountingState : public IBaseState {
public:
    void onEnter(const char*, const char*) override {}
    void update(float) override { ++updates; }
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    int updates = 0;
};

// The GUI root of the tests: records the kind and first word of every event.
class EventRecorder : public cWidget {
public:
    bool handleEvent(sGuiEvent& e) override {
        // The first word is cut to 32 bits, so one pair holds the kind and payload a test
        // compares.
        events.push_back({e.type, static_cast<int32_t>(e.word[0])});
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> events;
};

// Builds a new application, engine and GUI root for each test, so update counts and recorded
// events start from zero.
class ApplicationStep : public ::testing::Test {
protected:
    void SetUp() override {
        // The context comes first because the engine's start-up and the GUI renderer work on the
        // current GL context.
        ASSERT_TRUE(context.create(64, 64)) << context.error();
        app = new cApplication();
        // Without release() the temporary owner would destroy the engine at the end of this
        // statement, and the singletons used below would go with it.
        createGameEngine(0).release();  // the application deletes it
        // The engine gets the address of a fixture member. TearDown deletes the engine before the
        // members are destroyed, so the pointer stays valid for as long as the engine lives.
        ASSERT_TRUE(cGameEngine::getSingleton()->getStateManager().registerState("count", &state));
        gui = cGuiManager::getSingleton();
        ASSERT_NE(gui, nullptr);
        root = new EventRecorder();
        gui->setRootWidget(root);
        director = AppDirector::sharedDirector();
        // The director is shared between tests, and an event left in its queue would be counted by
        // the next test's first step.
        director->clearEvents();
    }
    void TearDown() override {
        director->clearEvents();
        // Goes before the context, so that the engine can still release its GL objects.
        delete app;  // and the engine with it
        context.destroy();
    }
    std::vector<int> queuedTypes() {
        std::vector<int> types;
        AppEvent e;
        while (director->getEvent(e)) types.push_back(e.type);
        return types;
    }
    hostegl::EglContext context;
    cApplication* app = nullptr;
    AppDirector* director = nullptr;
    CountingState state;
    cGuiManager* gui = nullptr;
    EventRecorder* root = nullptr;
};

TEST_F(ApplicationStep, ATypeZeroEventEndsTheFrameAndTheRestStaysQueued) {
    app->mActive = true;
    // The first step takes 5 and 0 and returns false, leaving 26 and 19 in the queue. The second
    // step takes those two and updates once.
    for (int type : {5, 0, 26, 19}) director->queueEvent(AppEvent::make(type));
    EXPECT_FALSE(app->step(0.016f));
    EXPECT_EQ(state.updates, 0);  // no update in that frame
    EXPECT_EQ(director->getQueuedEventCount(), 2u);
    EXPECT_EQ(root->events.size(), 1u);  // only the key before the type 0 reached the GUI
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_EQ(state.updates, 1);
    EXPECT_EQ(director->getQueuedEventCount(), 0u);
    // The recorder keeps counting over both steps: 1 event from the first and 2 from the second.
    // The type 0 itself is never passed on.
    EXPECT_EQ(root->events.size(), 3u);
}

TEST_F(ApplicationStep, InactiveFramesDrainInputAndUpdateNothing) {
    app->mActive = false;
    director->queueEvent(AppEvent::make(19));
    director->queueEvent(AppEvent::make(16, 1, 2));
    EXPECT_TRUE(app->step(0.016f));
    // Input is taken out even while inactive, so it cannot pile up and arrive in a burst when the
    // application becomes active again.
    EXPECT_EQ(director->getQueuedEventCount(), 0u);
    EXPECT_EQ(state.updates, 0);
    app->mActive = true;
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_EQ(state.updates, 1);
}

TEST_F(ApplicationStep, DrainedEventsReachTheGuiRootActiveOrNot) {
    // Platform code -> GUI kind, with the first word kept; the controller
    // connect and disconnect reach the GUI after the power-saving switch.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        // The recorder would otherwise still hold the first pass's five events, and the comparison
        // below is with the whole list.
        root->events.clear();
        app->mActive = active;
        director->queueEvent(AppEvent::make(5, 42));      // key down
        director->queueEvent(AppEvent::make(16, 3, 1));   // controller connected
        director->queueEvent(AppEvent::make(13, 7));      // controller button down
        director->queueEvent(AppEvent::make(17, 3));      // controller disconnected
        director->queueEvent(AppEvent::make(26));         // delete backward
        EXPECT_TRUE(app->step(0.016f));
        // The order is that of the queue: 5 becomes 1, 16 becomes 12, 13 becomes 9, 17 becomes 13
        // and 26 becomes 23. The last was queued without arguments, so its first word is 0.
        const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 42}, {12, 3}, {9, 7}, {13, 3}, {23, 0}};
        EXPECT_EQ(root->events, expected);
        EXPECT_EQ(director->getQueuedEventCount(), 0u);
    }
    EXPECT_EQ(state.updates, 1);  // only the active frame updated
}

TEST_F(ApplicationStep, InactiveFramesOnlyClearTheScreen) {
    const auto fill = [this](float r, float g, float b, float a) {
        cGuiRenderer* renderer = gui->getRenderer();
        // ASSERT_NE returns from the lambda only, not from the test, and needs a function that
        // returns void.
        ASSERT_NE(renderer, nullptr);
        renderer->begin(sGuiRectanglei(0, 0, 64, 64), sGuiVec2(64, 64), eGuiViewportOrientation::Orientation0);
        renderer->clearScreen(r, g, b, a);
        renderer->end();
    };
    // Red is painted and read back first, so the zeros found after the step can only come from the
    // step's own clear.
    fill(1, 0, 0, 1);
    ASSERT_EQ(context.readPixel(10, 10), hostegl::rgba(255, 0, 0, 255));
    app->mActive = false;
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_EQ(context.readPixel(10, 10), hostegl::rgba(0, 0, 0, 0));
    // The last pixel of the 64x64 surface shows that the clear is not limited to a part of it.
    EXPECT_EQ(context.readPixel(63, 63), hostegl::rgba(0, 0, 0, 0));
    EXPECT_EQ(state.updates, 0);
}

TEST_F(ApplicationStep, DeviceResetCountdownSkipsWholeFrames) {
    app->mActive = true;
    setDeviceResetCountdown(3);
    // Serves as a probe: it has to survive all three skipped frames, and the update comes only
    // with the fourth step.
    director->queueEvent(AppEvent::make(19));
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_TRUE(app->step(0.016f));  // resets the device, still skipped
    EXPECT_EQ(state.updates, 0);
    EXPECT_EQ(director->getQueuedEventCount(), 1u);  // skipped frames do not drain
    EXPECT_TRUE(app->step(0.016f));
    EXPECT_EQ(state.updates, 1);
}

TEST_F(ApplicationStep, AStepOffTheMainThreadIsLoggedAndRuns) {
    app->mActive = true;
    testsupport::LogCapture log;
    std::thread other([this] { app->step(0.016f); });
    // The join comes before the counters are read, so the two threads never touch them at once.
    other.join();
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), 1u);
    EXPECT_EQ(state.updates, 1);
    // A step on the main thread adds no message, so the count stays at 1.
    app->step(0.016f);
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), 1u);
}

TEST_F(ApplicationStep, ConfigDefaultsOnAFirstRunAndTheMusicDefaultOtherwise) {
    // The application is not handed this object, yet its defaults can be read through it, so it
    // has to exist before onConfigLoaded runs.
    cConfig config("config.dat", cApplication::msConfigDigestKey.c_str());
    app->onConfigLoaded(false);
    EXPECT_TRUE(app->mConfigLoaded);
    // The fallback of -1 differs from every default, so a key that was not written shows up as a
    // failure.
    EXPECT_EQ(config.getFloat("FxVolume", -1.0f), 1.0f);
    EXPECT_EQ(config.getFloat("MusicVolume", -1.0f), 0.5f);
    EXPECT_EQ(config.getInt("ControlMethod", -1), 1);
    ASSERT_NE(cAudioEngine::getSingleton(), nullptr);
    EXPECT_EQ(cAudioEngine::getSingleton()->getMusicVolume(), 0.5f);
    EXPECT_EQ(app->mRewardedVideoCounter, 5);

    // A valid store without "MusicVolume": the music plays at 1.0, not 0.5.
    config.clear();
    // 0.25 and 2 differ from the first-run defaults 1.0 and 5, so the checks below prove that
    // stored values win.
    config.setFloat("FxVolume", 0.25f);
    config.setInt("rwdAdCounter", 2);
    app->onConfigLoaded(true);
    EXPECT_EQ(cAudioEngine::getSingleton()->getMusicVolume(), 1.0f);
    EXPECT_EQ(cAudioEngine::getSingleton()->getSoundSourceVolume(), 0.25f);
    EXPECT_EQ(app->mRewardedVideoCounter, 2);
    // This overload tells whether the key exists. The 1.0 was used for playback only and was not
    // written to the store.
    EXPECT_FALSE(config.getFloat("MusicVolume", static_cast<float*>(nullptr)));
}

// Saving asks the progress singletons that exist for their blobs before the
// store is written; a missing one leaves its blob alone.
TEST_F(ApplicationStep, SaveConfigWritesTheBlobsOfTheProgressThatExists) {
    cConfig config("config.dat", cApplication::msConfigDigestKey.c_str());
    // Four bytes without the terminator, which is why the check below builds its string from
    // pointer and size.
    config.setBlob("ThemeUnlocks", "keep", 4);
    {
        // The inner block limits the object's life: during this save there is user data but no
        // theme data, so "ThemeUnlocks" must keep its old bytes.
        cUserData user;
        user.mCoins = 1234;
        app->saveConfig();
        void* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(config.getBlob("UserData", &data, &size));
        // Written again after the save. The coins have not changed in between, so the bytes must
        // match the stored ones.
        const std::vector<unsigned char> expected = user.writeBlob();
        ASSERT_EQ(size, expected.size());
        EXPECT_EQ(0, memcmp(data, expected.data(), size));
        ASSERT_TRUE(config.getBlob("ThemeUnlocks", &data, &size));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size), "keep");
    }
    {
        // With theme data alive the same save now replaces the "keep" blob, which the size check
        // shows.
        cThemeData themes;
        cCollections collections;
        app->saveConfig();
        void* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(config.getBlob("ThemeUnlocks", &data, &size));
        EXPECT_EQ(size, themes.writeBlob().size());
        EXPECT_TRUE(config.getBlob("CollectionData", &data, &size));
    }
}

}  // namespace
