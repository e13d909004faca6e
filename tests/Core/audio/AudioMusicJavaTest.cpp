// The audio engine's music in a real JVM (-Xcheck:jni) against the
// com/utils/AudioHelper stand-in, which records every call.
#include "Core/audio/AudioEngine.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Orvo;
using testsupport::Jvm;

namespace {

// Checks which Java methods the engine's music calls reach, and in what order. The fixture gives
// the helper its sample rate and buffer size before a test builds the engine, because the engine
// reads both during construction. Each test then drives the engine and compares the helper's
// newline-separated record with an exact string, so an extra, missing or reordered call fails.
// Calling configure again empties that record, which lets a test look at later calls alone.
const char* const kHelper = "com/utils/AudioHelper";

std::string helperCalls() { return Jvm::callStaticString(kHelper, "calls", "()Ljava/lang/String;"); }

// Makes the named helper method throw when it is next called. The string's local reference is
// deleted here because no return to Java would release it.
void setThrowing(const char* method) {
    jstring m = Jvm::newString(method);
    Jvm::callStaticVoid(kHelper, "setThrowingMethod", "(Ljava/lang/String;)V", m);
    Jvm::env()->DeleteLocalRef(m);
}

class AudioMusic : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        Jvm::callStaticVoid(kHelper, "configure", "(II)V", static_cast<jint>(44100), static_cast<jint>(256));
    }
    void TearDown() override {
        // The engine's destructor still calls MusicStop through JNI, so it must run before the
        // base fixture's teardown.
        engine.reset();
        testsupport::JvmTest::TearDown();
    }
    // Music needs no output device: a silent engine will do.
    void start() { engine.reset(new cAudioEngine(nullptr, nullptr)); }

    std::unique_ptr<cAudioEngine> engine;
};

}  // namespace

TEST_F(AudioMusic, StartAsksForTheInstanceAndTheLowLatencyFigures) {
    testsupport::LogCapture log;
    start();
    EXPECT_EQ(helperCalls(), "getInstance\ngetLowLatencySampleRate\ngetLowLatencyFramesPerBuffer");
    EXPECT_TRUE(log.contains("AudioEngine sampleRate:44100 framesPerBuffer:256")) << log.dump();
    std::vector<hostlog::Line> inst = hostlog::find("inst = ", "apk");
    ASSERT_EQ(inst.size(), 1u) << log.dump();
    // The system's own text: "inst = " and the id as a decimal number.
    const std::string id = inst[0].text.substr(inst[0].text.find("inst = ") + 7);
    EXPECT_FALSE(id.empty());
    // A minus sign and a line end are accepted as well as digits.
    EXPECT_EQ(id.find_first_not_of("-0123456789\n"), std::string::npos) << inst[0].text;
    EXPECT_FALSE(log.contains("not found")) << log.dump();
}

TEST_F(AudioMusic, PlayPauseStopAndVolume) {
    start();
    // Drops the three calls recorded by start(), so the expected text begins at the first
    // playMusic.
    Jvm::callStaticVoid(kHelper, "configure", "(II)V", static_cast<jint>(0), static_cast<jint>(0));
    engine->playMusic("music/menu.ogg", true);
    engine->playMusic("music/menu.ogg", true);  // the same music: resumed, not set again
    engine->pauseMusic();
    // The volume goes out at once and is also kept: the next new track sends 0.25 again after its
    // MusicStart.
    engine->setMusicVolume(0.25f);
    engine->playMusic("music/race.ogg", false);
    engine->stopMusic();
    // A null name sets no source and stops nothing; only MusicStart is sent.
    engine->playMusic(nullptr, false);
    EXPECT_EQ(helperCalls(),
              "MusicStop\n"
              "MusicSetDataSource:music/menu.ogg,true\nMusicStart\nMusicVolume:1.0,1.0\n"
              "MusicStart\n"
              "MusicPause\n"
              "MusicVolume:0.25,0.25\n"
              "MusicStop\nMusicSetDataSource:music/race.ogg,false\nMusicStart\nMusicVolume:0.25,0.25\n"
              "MusicStop\n"
              "MusicStart");
    EXPECT_FLOAT_EQ(engine->getMusicVolume(), 0.25f);
    EXPECT_FALSE(engine->isPlayingExternalMusic());

    // After a stop the same name starts afresh; destruction stops the music.
    Jvm::callStaticVoid(kHelper, "configure", "(II)V", static_cast<jint>(0), static_cast<jint>(0));
    engine->playMusic("music/race.ogg", false);
    engine.reset();
    EXPECT_EQ(helperCalls(),
              "MusicStop\nMusicSetDataSource:music/race.ogg,false\nMusicStart\nMusicVolume:0.25,0.25\nMusicStop");
}

TEST_F(AudioMusic, ANullInstanceLeavesMusicInert) {
    // Must come before start(), since the engine asks for the instance only while it is
    // constructed.
    Jvm::callStaticVoid(kHelper, "setInstanceIsNull", "(Z)V", JNI_TRUE);
    testsupport::LogCapture log;
    start();
    EXPECT_EQ(hostlog::find("no this", "soundlib").size(), 1u) << log.dump();
    engine->playMusic("music/menu.ogg", true);
    engine->setMusicVolume(0.5f);
    engine->pauseMusic();
    engine->stopMusic();
    engine.reset();
    // Neither the two low-latency queries nor the destructor's MusicStop may follow a null
    // instance.
    EXPECT_EQ(helperCalls(), "getInstance");
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(AudioMusic, JavaExceptionsAreClearedAndTheNextCallsStillGo) {
    start();
    testsupport::LogCapture log;
    setThrowing("MusicStart");
    engine->playMusic("music/menu.ogg", true);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("MusicStart")) << log.dump();
    setThrowing("");
    // Clears the calls made around the exception, leaving only the volume call to compare.
    Jvm::callStaticVoid(kHelper, "configure", "(II)V", static_cast<jint>(0), static_cast<jint>(0));
    engine->setMusicVolume(0.75f);
    EXPECT_EQ(helperCalls(), "MusicVolume:0.75,0.75");
}

TEST_F(AudioMusic, ManyCallsLeakNoLocalReferences) {
    start();
    // A leaked local reference per call would pass Android's 512 and fail the run.
    for (int i = 0; i < 600; ++i) engine->playMusic(i % 2 ? "a.ogg" : "b.ogg", false);
}

// Run with a class path that lacks the helper.
TEST(AudioMusicWithoutHelper, MusicIsInert) {
    // A plain TEST is used because the fixture's SetUp calls the helper class, which is absent
    // here.
    ASSERT_NE(Jvm::vm(), nullptr);
    testsupport::LogCapture log;
    std::unique_ptr<cAudioEngine> engine(new cAudioEngine(nullptr, nullptr));
    EXPECT_TRUE(log.contains("cAudioEngine: com/utils/AudioHelper not found: no music")) << log.dump();
    engine->playMusic("music/menu.ogg", true);
    engine->setMusicVolume(0.5f);
    engine.reset();
    // A failed class lookup leaves a Java exception pending, so the engine has to clear it.
    EXPECT_FALSE(Jvm::env()->ExceptionCheck());
}
