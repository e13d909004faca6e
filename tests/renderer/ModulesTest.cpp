// The renderer's log, options, statistics, capability query, extension
// registry and error state.
#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesExtensions.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Heron3D;

namespace {

// The log, options, statistics and error state reached through Modules are shared by the whole
// process, so each test here uses the fixture's cleanup to hand a fresh state to the next one.
class ModulesTest : public ::testing::Test {
protected:
    // Tests point gRDI at a RenderDevice on their own stack, which is already destroyed when this
    // runs, so the pointer is cleared before the services go. The final getError() is called for
    // its side effect: reading the flag clears it, so an error left by one test does not show up
    // in the next.
    void TearDown() override {
        gRDI = nullptr;
        EngineConfig::shadowTargetFunc = nullptr;
        Modules::releaseServices();
        Modules::getError();
    }

    // getMessage() takes the message out of the queue and returns false once nothing is left. A
    // second call to drain() therefore sees only what was written since the first.
    std::vector<LogMessage> drain() {
        std::vector<LogMessage> out;
        LogMessage m;
        while (Modules::log().getMessage(m)) out.push_back(m);
        return out;
    }
};

// A message passes when its level is not above MaxLogLevel. With the limit at 2, the error (level
// 1) and the warning (level 2) are queued, while the info and debug messages are dropped when
// written, not when read.
TEST_F(ModulesTest, LogLevelOptionFiltersMessages) {
    EngineConfig& cfg = Modules::config();
    EXPECT_TRUE(cfg.setOption(EngineOptions::MaxLogLevel, 2));
    EngineLog& log = Modules::log();
    log.writeError("e %d", 1);
    log.writeWarning("w");
    log.writeInfo("i");
    log.writeDebugInfo("d");
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "e 1");
    EXPECT_EQ(messages[0].level, 1);
    EXPECT_EQ(messages[1].text, "w");
    EXPECT_EQ(messages[1].level, 2);
    // Two messages may fall in the same clock tick, so the times may be equal but must not run
    // backwards.
    EXPECT_GE(messages[1].time, messages[0].time);

    // A limit of 0 lies below the error level of 1, so it silences the log completely.
    cfg.setOption(EngineOptions::MaxLogLevel, 0);
    log.writeError("nothing");
    EXPECT_TRUE(drain().empty());
}

// The last free slot goes to the notice, not to the message that wanted it. With a limit of 3,
// errors 0 and 1 are stored, error 2 is replaced by the notice, and errors 3 and 4 vanish without
// adding a second one.
TEST_F(ModulesTest, FullQueueKeepsOneNotice) {
    Modules::config().setOption(EngineOptions::MaxNumMessages, 3);
    for (int i = 0; i < 5; ++i) Modules::log().writeError("error %d", i);
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "error 0");
    EXPECT_EQ(messages[1].text, "error 1");
    EXPECT_EQ(messages[2].text, "Message queue is full");
    EXPECT_EQ(messages[2].level, 2);

    // Reading makes room again.
    Modules::log().writeError("after");
    EXPECT_EQ(drain().size(), 1u);
}

// With a limit of 0 the very first error already finds the queue full, so the notice is stored
// although it exceeds the limit. The other 999 errors add nothing, which keeps the queue at one
// entry even if nobody reads it.
TEST_F(ModulesTest, ZeroMessageLimitStillBoundsTheQueue) {
    Modules::config().setOption(EngineOptions::MaxNumMessages, 0);
    for (int i = 0; i < 1000; ++i) Modules::log().writeError("error %d", i);
    EXPECT_EQ(Modules::log().getNumQueuedMessages(), 1u);
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Message queue is full");
}

TEST_F(ModulesTest, LongMessagesAreCut) {
    const std::string longText(5000, 'x');
    Modules::log().writeError("%s", longText.c_str());
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    // The buffer also holds the terminating zero, so one character less than its size survives.
    // The 5000 characters of input only test the cut while they exceed kTextBufferSize.
    EXPECT_EQ(messages[0].text.size(), static_cast<size_t>(EngineLog::kTextBufferSize - 1));
}

TEST_F(ModulesTest, OptionsRoundAndReadBack) {
    EngineConfig& cfg = Modules::config();
    struct Case {
        EngineOptions::List option;
        float set;
        float expected;
    };
    // Integer options round to the nearest whole number, with halves going to the even neighbour:
    // 2.5 gives 2, 3.5 gives 4 and 2.6 gives 3. Switches take any value other than zero as on, so
    // both 0.3 and -1 read back as 1.
    const Case cases[] = {
        {EngineOptions::MaxAnisotropy, 2.5f, 2.0f},  {EngineOptions::MaxAnisotropy, 3.5f, 4.0f},
        {EngineOptions::MaxAnisotropy, 2.6f, 3.0f},  {EngineOptions::SkipMipLevels, 1.0f, 1.0f},
        {EngineOptions::WireframeMode, 0.3f, 1.0f},  {EngineOptions::WireframeMode, 0.0f, 0.0f},
        {EngineOptions::MaxNumMessages, 7.0f, 7.0f}, {EngineOptions::NoShadowCompare, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(cfg.setOption(c.option, c.set));
        EXPECT_EQ(cfg.getOption(c.option), c.expected) << "option " << c.option << " set to " << c.set;
    }
    // Defaults.
    EngineConfig fresh;
    // A separately built EngineConfig is untouched by the calls above, which changed the shared
    // one. The default level of 4 is what lets the level 4 messages of setError() reach the queue
    // in ErrorFlagAndText.
    EXPECT_EQ(fresh.getOption(EngineOptions::MaxLogLevel), 4.0f);
    EXPECT_EQ(fresh.getOption(EngineOptions::ShadowMapSize), 1024.0f);
    EXPECT_EQ(fresh.getOption(EngineOptions::GatherTimeStats), 1.0f);
    EXPECT_EQ(fresh.getOption(EngineOptions::SRGBLinearization), 0.0f);
}

TEST_F(ModulesTest, UnknownOptionsReportErrors) {
    EngineConfig& cfg = Modules::config();
    // NaN compares unequal even to itself, so a caller has to use isnan() to recognise this error
    // value.
    EXPECT_TRUE(std::isnan(cfg.getOption(static_cast<EngineOptions::List>(16))));
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid param for h3dGetOption");
    EXPECT_FALSE(cfg.setOption(static_cast<EngineOptions::List>(0), 1.0f));
    // Reading the text leaves the flag alone, and clearing the flag leaves the text alone. That is
    // why the flag is still set on the next line, and why the earlier text could be read after its
    // flag had been cleared.
    EXPECT_EQ(Modules::getErrorText(), "Invalid param for h3dSetOption");
    EXPECT_TRUE(Modules::getError());
    EXPECT_FALSE(Modules::getError());
}

// The fake target function is a free function with nowhere else to keep its state. TearDown()
// removes the hook but does not reset these, so a test that uses them must set its own starting
// values.
int gShadowCalls = 0;
int gShadowLastSize = 0;
bool gShadowSucceeds = true;
bool fakeShadowTarget(int size) {
    ++gShadowCalls;
    gShadowLastSize = size;
    return gShadowSucceeds;
}

TEST_F(ModulesTest, ShadowMapSize) {
    EngineConfig& cfg = Modules::config();
    // 300 is refused outright and the old value stays. Setting the current size again succeeds,
    // even though there is no device or target function yet.
    EXPECT_FALSE(cfg.setOption(EngineOptions::ShadowMapSize, 300));
    EXPECT_EQ(cfg.getOption(EngineOptions::ShadowMapSize), 1024.0f);
    EXPECT_TRUE(cfg.setOption(EngineOptions::ShadowMapSize, 1024));

    RenderDevice device;
    gRDI = &device;
    EngineConfig::shadowTargetFunc = fakeShadowTarget;
    gShadowCalls = 0;

    // Without depth textures: warning, stored, false.
    device.getCapsRef().depthTexSupported = false;
    // Here false does not mean that nothing changed, unlike the refusal of 300 above: the new size
    // is kept and only the creation of the target is skipped.
    EXPECT_FALSE(cfg.setOption(EngineOptions::ShadowMapSize, 512));
    EXPECT_EQ(cfg.shadowMapSize, 512);
    EXPECT_EQ(gShadowCalls, 0);

    device.getCapsRef().depthTexSupported = true;
    gShadowSucceeds = true;
    EXPECT_TRUE(cfg.setOption(EngineOptions::ShadowMapSize, 2048));
    EXPECT_EQ(gShadowCalls, 1);
    EXPECT_EQ(gShadowLastSize, 2048);
    EXPECT_EQ(cfg.shadowMapSize, 2048);

    // A failing re-creation goes back to the old size.
    gShadowSucceeds = false;
    drain();
    EXPECT_FALSE(cfg.setOption(EngineOptions::ShadowMapSize, 256));
    // One call came from the successful change to 2048. The failing change adds two: the attempt
    // at 256, then another at 2048 to restore the target. The fake refuses that one as well, yet
    // the option still returns to 2048.
    EXPECT_EQ(gShadowCalls, 3);
    EXPECT_EQ(gShadowLastSize, 2048);
    EXPECT_EQ(cfg.shadowMapSize, 2048);
    const auto messages = drain();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Failed to create shadow map");
}

TEST_F(ModulesTest, StatisticsReadAndReset) {
    StatManager& stats = Modules::stats();
    stats.incStat(EngineStats::TriCount, 10.0f);
    // Each increment is rounded before it is added, so the count becomes 10 + 2 = 12. The frame
    // time below keeps its fraction.
    stats.incStat(EngineStats::TriCount, 2.5f);  // nearest even: 2
    stats.incStat(EngineStats::BatchCount, 1.0f);
    stats.incStat(EngineStats::FrameTime, 1.25f);
    stats.incStat(999, 5.0f);
    EXPECT_EQ(stats.getStat(EngineStats::TriCount, false), 12.0f);
    EXPECT_EQ(stats.getStat(EngineStats::TriCount, false), 12.0f);
    // With the reset argument set, the call returns the value from before the reset, so a caller
    // can read and clear a counter in one step.
    EXPECT_EQ(stats.getStat(EngineStats::TriCount, true), 12.0f);
    EXPECT_EQ(stats.getStat(EngineStats::TriCount, false), 0.0f);
    EXPECT_EQ(stats.getStat(EngineStats::BatchCount, true), 1.0f);
    EXPECT_FLOAT_EQ(stats.getStat(EngineStats::FrameTime, true), 1.25f);
    EXPECT_EQ(stats.getStat(EngineStats::FrameTime, false), 0.0f);
    // GPU times give -1 here, where no device exists to measure them, so the result differs from a
    // measured time of zero.
    EXPECT_EQ(stats.getStat(EngineStats::ForwardLightsGPUTime, true), -1.0f);
    EXPECT_EQ(stats.getStat(EngineStats::ShadowsGPUTime, false), -1.0f);
    EXPECT_EQ(stats.getStat(EngineStats::TextureVMem, false), 0.0f);    // no device
    EXPECT_EQ(stats.getStat(EngineStats::AnimationTime, false), 0.0f);  // timer never enabled

    EXPECT_TRUE(std::isnan(stats.getStat(112, false)));
    EXPECT_EQ(Modules::getErrorText(), "Invalid param for h3dGetStat");

    // CPU and GPU timers have separate lookups, and each returns null for a statistic of another
    // kind. Callers have to check the pointer unless they pass a fixed, known statistic.
    EXPECT_NE(stats.getTimer(EngineStats::FrameTime), nullptr);
    EXPECT_NE(stats.getTimer(EngineStats::SceneCollectTime), nullptr);
    EXPECT_EQ(stats.getTimer(EngineStats::TriCount), nullptr);
    EXPECT_NE(stats.getGPUTimer(EngineStats::DefLightsGPUTime), nullptr);
    EXPECT_EQ(stats.getGPUTimer(EngineStats::FrameTime), nullptr);
}

TEST_F(ModulesTest, TimerCountsOnlyWhileEnabled) {
    Timer timer;
    EXPECT_EQ(timer.getElapsedTimeMS(), 0.0f);
    timer.setEnabled(true);
    // The volatile variable keeps the compiler from removing the loop, whose only purpose is to
    // let time pass.
    volatile double sink = 0;
    for (int i = 0; i < 200000; ++i) sink = sink + i;
    const float running = timer.getElapsedTimeMS();
    EXPECT_GE(running, 0.0f);
    timer.setEnabled(false);
    const float stopped = timer.getElapsedTimeMS();
    // Once stopped, the timer returns its stored sum without asking the clock, so two readings are
    // exactly equal.
    EXPECT_EQ(timer.getElapsedTimeMS(), stopped);
    timer.reset();
    EXPECT_EQ(timer.getElapsedTimeMS(), 0.0f);
}

TEST_F(ModulesTest, CapsFromTheDevice) {
    // The answer comes from whatever device gRDI points to at the time of the call. Without one it
    // is 0, and flags changed on the device afterwards show up in the next query.
    EXPECT_EQ(CapsManager::getCap(1), 0);  // no device
    RenderDevice device;
    gRDI = &device;
    device.getCapsRef().depthTexSupported = true;
    device.getCapsRef().etc1Supported = true;
    EXPECT_EQ(CapsManager::getCap(5), 1);
    EXPECT_EQ(CapsManager::getCap(3), 1);
    EXPECT_EQ(CapsManager::getCap(1), 0);
    EXPECT_EQ(CapsManager::getCap(10), 1);
    EXPECT_EQ(CapsManager::getCap(13), 0);
    EXPECT_EQ(CapsManager::getCap(0), 0);
}

TEST_F(ModulesTest, ErrorFlagAndText) {
    EXPECT_FALSE(Modules::getError());
    // The two parts are joined without a separator, so the first one has to bring its own trailing
    // space. The second may be null, as in the call further down.
    Modules::setError("Invalid node handle in ", "h3dGetNodeType");
    EXPECT_TRUE(Modules::getError());
    EXPECT_FALSE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid node handle in h3dGetNodeType");
    // The text is the message, not a format.
    Modules::setError("100% wrong ", nullptr);
    // setError() also writes its text to the log, at level 4, so both errors of this test are
    // waiting in the queue.
    const auto messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "100% wrong ");
    EXPECT_EQ(messages[1].level, 4);
}

// The record lives outside the manager and its extensions so that it can still be read after they
// are gone.
std::vector<std::string> gExtensionCalls;

class RecordingExtension : public IExtension {
public:
    RecordingExtension(const char* name, bool initResult) : _name(name), _initResult(initResult) {}
    // Recording the destructor shows that the manager owns what it is given, since the test itself
    // never deletes an extension.
    ~RecordingExtension() override { gExtensionCalls.push_back(std::string("delete ") + _name); }
    const char* getName() override { return _name; }
    bool init() override {
        gExtensionCalls.push_back(std::string("init ") + _name);
        return _initResult;
    }
    void release() override { gExtensionCalls.push_back(std::string("release ") + _name); }
    void handleContextReset() override { gExtensionCalls.push_back(std::string("reset ") + _name); }

private:
    const char* _name;
    bool _initResult;
};

TEST_F(ModulesTest, ExtensionRegistry) {
    gExtensionCalls.clear();
    {
        ExtensionManager manager;
        EXPECT_TRUE(manager.installExtension(new RecordingExtension("Terrain", true)));
        // A failed init() makes the install return false, but the extension stays registered. It
        // can still be found, is told about context resets and is released like the others.
        EXPECT_FALSE(manager.installExtension(new RecordingExtension("Pyro", false)));
        EXPECT_TRUE(manager.checkExtension("Terrain"));
        EXPECT_TRUE(manager.checkExtension("Pyro"));
        EXPECT_FALSE(manager.checkExtension("terrain"));
        EXPECT_EQ(manager.getExtension("Nothing"), nullptr);
        ASSERT_NE(manager.getExtension("Pyro"), nullptr);
        EXPECT_STREQ(manager.getExtension("Pyro")->getName(), "Pyro");
        manager.handleContextReset();
    }
    // The inner scope has ended, so the manager's destructor has run. It releases and deletes one
    // extension before it turns to the next, in the order of installation and not in reverse.
    const std::vector<std::string> expected = {"init Terrain",    "init Pyro",      "reset Terrain", "reset Pyro",
                                               "release Terrain", "delete Terrain", "release Pyro",  "delete Pyro"};
    EXPECT_EQ(gExtensionCalls, expected);
}

}  // namespace
