// The audio engine over OpenAL Soft: sources tracked until they stop, the
// buffer cache, the sound volume, attenuation, pause and resume on the null
// device, and what is heard, read back from a loopback device.
#include "AudioTestUtil.h"
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundBuffer.h"
#include "Core/audio/SoundSource.h"
#include "Core/files/FileManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace Orvo;
using namespace audiotest;

namespace {

// Gives each test a log capture, a temporary directory with a 0.1 s and a 2 s tone, and a file
// manager. The engine is left to the test, which makes it through startLoopback or directly. The
// helpers state and sourcef query the current OpenAL context, so they need a living engine that is
// not silent.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.reset(new cFileManager());
        write("tone.wav", wav16(Loopback::kRate, 0.1f, 440));
        write("long.wav", wav16(Loopback::kRate, 2.0f, 440));
    }
    void TearDown() override {
        // The engine goes first, while the file manager still exists. The loopback device is
        // closed later, with the fixture's members, and so outlives the engine made on it.
        engine.reset();
        files.reset();
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        writeFile(dir / name, bytes);
        return dir / name;
    }
    std::string path(const std::string& name) const { return dir / name; }
    // An engine on a loopback device: nothing plays until render() mixes.
    void startLoopback() {
        // The device must be open before the engine, whose constructor takes it. A failed ASSERT
        // returns from this helper, not from the test that called it.
        loopback.reset(new Loopback());
        ASSERT_NE(loopback->device, nullptr);
        engine.reset(new cAudioEngine(loopback->device, loopback->attributes()));
        ASSERT_FALSE(engine->isSilent());
    }
    ALint state(cSoundSource* s) const {
        ALint st = 0;
        alGetSourcei(s->getSourceID(), AL_SOURCE_STATE, &st);
        return st;
    }
    float sourcef(cSoundSource* s, ALenum what) const {
        // OpenAL leaves the variable alone when a query fails; -1 is no valid gain or distance, so
        // a failure shows in the comparison.
        ALfloat v = -1;
        alGetSourcef(s->getSourceID(), what, &v);
        return v;
    }

    testsupport::LogCapture log;
    TempDir dir;
    std::unique_ptr<cFileManager> files;
    std::unique_ptr<Loopback> loopback;  // opened by startLoopback
    std::unique_ptr<cAudioEngine> engine;
};

}  // namespace

TEST_F(AudioTest, ASoundStartsAtTheNextUpdateAndGoesOneUpdateAfterItStopped) {
    startLoopback();
    // Held weakly, so the engine's own reference is what keeps the sound alive and the pointer
    // turns null when the engine drops it.
    weak_ptr<cSoundSource> sound = engine->playSound2D(path("tone.wav").c_str(), 0);
    ASSERT_TRUE(sound.get());
    EXPECT_TRUE(sound.get()->isStartPending());
    EXPECT_TRUE(sound.get()->isPlaying());  // pending at an audible volume
    EXPECT_EQ(state(sound.get()), AL_INITIAL);
    engine->update();
    ASSERT_TRUE(sound.get());
    EXPECT_EQ(state(sound.get()), AL_PLAYING);
    EXPECT_EQ(sourcef(sound.get(), AL_GAIN), 1.0f);
    ALint relative = 0;
    alGetSourcei(sound.get()->getSourceID(), AL_SOURCE_RELATIVE, &relative);
    // A relative source is placed from the listener, so moving the listener does not shift a 2D
    // sound.
    EXPECT_EQ(relative, AL_TRUE);

    loopback->render(Loopback::kRate / 5);  // 0.2 s: the 0.1 s tone is over
    // Rendering ends the tone in OpenAL but removes nothing from the engine; the next update does
    // that.
    ASSERT_TRUE(sound.get());
    EXPECT_FALSE(sound.get()->isPlaying());
    engine->update();
    EXPECT_FALSE(sound.get());
    EXPECT_EQ(engine->getTrackedSourceCount(), 0u);
}

TEST_F(AudioTest, AHeldSoundSurvivesAndStillHearsTheVolume) {
    startLoopback();
    shared_ptr<cSoundSource> held = engine->playSound3D(path("tone.wav").c_str(), 0);
    // Starts at 1, so that the expected AL_FALSE can come only from the query.
    ALint relative = 1;
    alGetSourcei(held->getSourceID(), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_FALSE);
    held->setVolume(0.5f);
    engine->update();
    loopback->render(Loopback::kRate / 5);
    // The first update after the end would already drop a sound nobody else holds; the second
    // shows that the hold keeps it tracked for good, not for one round.
    engine->update();
    engine->update();
    EXPECT_EQ(engine->getTrackedSourceCount(), 1u);
    engine->setSoundSourceVolume(0.5f);
    // The source's own volume times the engine's: 0.5 * 0.5 = 0.25. It reaches the source without
    // another update, although the tone has already ended.
    EXPECT_FLOAT_EQ(sourcef(held.get(), AL_GAIN), 0.25f);
    held.reset();
    engine->update();
    EXPECT_EQ(engine->getTrackedSourceCount(), 0u);
}

TEST_F(AudioTest, BelowAudibleVolumeASoundNeverStartsAndIsDropped) {
    startLoopback();
    engine->setSoundSourceVolume(0.005f);
    // A looping sound would not end by itself once started, so its removal at the first update
    // shows that it never started.
    weak_ptr<cSoundSource> sound = engine->playSound2D(path("tone.wav").c_str(), eSoundFlags::Loop);
    ASSERT_TRUE(sound.get());
    EXPECT_FALSE(sound.get()->isPlaying());
    engine->update();
    EXPECT_FALSE(sound.get());

    // Held elsewhere it stays, still not started.
    shared_ptr<cSoundSource> held = engine->playSound2D(path("tone.wav").c_str(), 0);
    engine->update();
    EXPECT_EQ(engine->getTrackedSourceCount(), 1u);
    // AL_INITIAL is the state of a source that was never played; a finished one would report
    // AL_STOPPED.
    EXPECT_EQ(state(held.get()), AL_INITIAL);
    EXPECT_TRUE(held->isStartPending());
}

TEST_F(AudioTest, EachFileIsDecodedOnce) {
    startLoopback();
    cSoundBuffer* first = engine->loadBuffer(path("tone.wav").c_str());
    ASSERT_NE(first->getBufferID(), 0u);
    std::remove(path("tone.wav").c_str());  // a second decode would now fail
    cSoundSource* a = engine->playSound2D(path("tone.wav").c_str(), 0);
    cSoundSource* b = engine->playSound2D(path("tone.wav").c_str(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getBuffer(), first);
    EXPECT_EQ(b->getBuffer(), first);
    EXPECT_EQ(engine->getCachedBufferCount(), 1u);
    EXPECT_FALSE(log.contains("Sound File not found"));
}

TEST_F(AudioTest, MissingAndUndecodableFiles) {
    startLoopback();
    cSoundBuffer* missing = engine->loadBuffer(path("none.wav").c_str());
    // A failed load still returns a buffer object; the ID 0 marks the failure, so callers test the
    // ID and not the pointer.
    EXPECT_EQ(missing->getBufferID(), 0u);
    EXPECT_EQ(log.count("Sound File not found: " + path("none.wav")), 1u) << log.dump();
    // Cached as failed: no second message, no retry; its sources play nothing.
    write("none.wav", wav16(8000, 0.1f, 440));
    weak_ptr<cSoundSource> silent = engine->playSound2D(path("none.wav").c_str(), 0);
    EXPECT_EQ(log.count("Sound File not found"), 1u);
    ASSERT_TRUE(silent.get());
    engine->update();
    // With no samples to play, the source does not last past its first update.
    EXPECT_FALSE(silent.get());

    // A float WAV is no PCM and no Ogg Vorbis either: an empty buffer, silently.
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtBody(3, 1, 44100, 32));
    putChunk(chunks, "data", Bytes(64, 0));
    write("float.wav", riff(chunks));
    EXPECT_EQ(engine->loadBuffer(path("float.wav").c_str())->getBufferID(), 0u);

    // An Ogg Vorbis file behind a .wav name is decoded as such.
    write("vorbis.wav", readFile(ORVO_TEST_OGG));
    EXPECT_NE(engine->loadBuffer(path("vorbis.wav").c_str())->getBufferID(), 0u);
    // Still the one message for none.wav: float.wav exists, so failing to decode it is not
    // reported as a missing file.
    EXPECT_EQ(log.count("Sound File not found"), 1u);
}

TEST_F(AudioTest, AttenuationReachesTrackedAndLaterSources) {
    startLoopback();
    shared_ptr<cSoundSource> before = engine->playSound3D(path("long.wav").c_str(), 0);
    EXPECT_FLOAT_EQ(sourcef(before.get(), AL_REFERENCE_DISTANCE), 1.0f);
    // Set between the two sounds on purpose: the first shows that tracked sources are changed, the
    // second that later ones take the stored distances.
    engine->setSourceAttenuation(5, 100);
    shared_ptr<cSoundSource> after = engine->playSound3D(path("long.wav").c_str(), 0);
    for (cSoundSource* s : {before.get(), after.get()}) {
        EXPECT_FLOAT_EQ(sourcef(s, AL_REFERENCE_DISTANCE), 5.0f);
        EXPECT_FLOAT_EQ(sourcef(s, AL_MAX_DISTANCE), 100.0f);
    }
    ALint model = 0;
    alGetIntegerv(AL_DISTANCE_MODEL, &model);
    // In this model the gain falls linearly between the two distances, here 5 and 100, and stays
    // level outside them. It belongs to the context, so it is not read from a source.
    EXPECT_EQ(model, AL_LINEAR_DISTANCE_CLAMPED);
}

TEST_F(AudioTest, TheSoundVolumeScalesWhatIsHeard) {
    startLoopback();
    // The returned pointer can be dropped, since the engine tracks the sound; looping keeps it
    // sounding through all the renders below.
    engine->playSound2D(path("long.wav").c_str(), eSoundFlags::Loop);
    engine->update();
    float full = Loopback::rms(loopback->render(Loopback::kRate / 4), 0, 2048);
    engine->setSoundSourceVolume(0.5f);
    loopback->render(2048);  // past the gain ramp
    float half = Loopback::rms(loopback->render(Loopback::kRate / 4), 0, 0);
    // Guards the division: with silence on both sides the ratio would be 0 / 0, and with a very
    // faint tone it would mean little.
    ASSERT_GT(full, 0.05f);
    EXPECT_NEAR(half / full, 0.5f, 0.05f);
}

TEST_F(AudioTest, TwoDimensionalSoundsAreCentredAndPositionedOnesPanned) {
    startLoopback();
    shared_ptr<cSoundSource> flat = engine->playSound2D(path("long.wav").c_str(), eSoundFlags::Loop);
    engine->update();
    std::vector<float> centred = loopback->render(Loopback::kRate / 4);
    EXPECT_NEAR(Loopback::rms(centred, 0, 2048), Loopback::rms(centred, 1, 2048), 0.01f);
    // Stopped so that the centred tone does not add the same level to both channels in the next
    // measurement.
    flat->stop();

    engine->setListenerPosition(0, 0, 0);
    // The listener looks along -z with y up, which puts +x on the right-hand side.
    engine->setListenerOrientation(0, 0, -1, 0, 1, 0);
    shared_ptr<cSoundSource> right = engine->playSound3D(path("long.wav").c_str(), eSoundFlags::Loop);
    // Placed before the update that starts it, so the sound is panned from its first mixed sample.
    right->setPosition(3, 0, 0);
    engine->update();
    std::vector<float> panned = loopback->render(Loopback::kRate / 4);
    float left = Loopback::rms(panned, 0, 4096), rightLevel = Loopback::rms(panned, 1, 4096);
    // A loose ratio is enough: the mixer decides how much of a sound at the side still reaches the
    // other ear.
    EXPECT_GT(rightLevel, 2.0f * left) << left << " " << rightLevel;
}

TEST_F(AudioTest, TheReverbSlotAddsATail) {
    startLoopback();
    ASSERT_TRUE(engine->hasEFX());
    ASSERT_NE(engine->getReverbSlot(), 0u);
    EFXEAXREVERBPROPERTIES hall = EFX_REVERB_PRESET_CONCERTHALL;
    engine->setReverb(&hall);
    EXPECT_FALSE(log.contains("OpenAL error")) << log.dump();

    // Plays the short tone once and returns the level heard after it ended. What remains then can
    // only be reverb, so the two calls differ in the tail alone.
    auto tailAfterTone = [this](bool reverb) {
        cSoundSource* s = engine->playSound2D(path("tone.wav").c_str(), 0);
        s->setReverbEnabled(reverb);
        engine->update();
        // A tenth of a second of frames covers the tone and 512 more let its last samples out, so
        // the next quarter second holds no direct sound.
        loopback->render(Loopback::kRate / 10 + 512);  // the 0.1 s tone
        float tail = Loopback::rms(loopback->render(Loopback::kRate / 4), 0, 0);
        // The tone is over and the engine holds the only reference, so this update may delete the
        // source; s must not be used after it.
        engine->update();
        // Without these four seconds the tail of one call would be measured in the next.
        loopback->render(Loopback::kRate * 4);  // let any tail die away
        return tail;
    };
    float dry = tailAfterTone(false);
    float wet = tailAfterTone(true);
    EXPECT_LT(dry, 1e-4f);
    // The fixed part matters when dry is exactly 0: ten times nothing would let the faintest noise
    // pass as a tail.
    EXPECT_GT(wet, 10 * dry + 1e-3f);

    // Without properties the slot holds no effect: no tail any more.
    engine->setReverb(nullptr);
    EXPECT_LT(tailAfterTone(true), 1e-4f);
    engine->setReverb(eReverbRoom::Generic);
    EXPECT_TRUE(log.contains("Not implemented use void setReverb(EFXEAXREVERBPROPERTIES* props)"));
}

TEST_F(AudioTest, PauseAndResumeWithTheNullDevice) {
    engine.reset(new cAudioEngine());
    ASSERT_FALSE(engine->isSilent());
    shared_ptr<cSoundSource> music = engine->playSound2D(path("long.wav").c_str(), eSoundFlags::Loop);
    engine->update();
    auto offset = [&music]() {
        ALint samples = 0;
        alGetSourcei(music->getSourceID(), AL_SAMPLE_OFFSET, &samples);
        return samples;
    };
    // The null device mixes on its own thread in real time: wait for it to
    // move the source on, however busy the machine is.
    auto movesOnFrom = [&offset](ALint from) {
        // An upper bound, not a wait: the loop returns as soon as the offset changes, and the 20 s
        // pass in full only when the source stands still.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (offset() == from) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    EXPECT_TRUE(movesOnFrom(0));

    // Pausing stops the mixer before it returns: nothing moves while paused.
    // A witness on a second null device keeps mixing meanwhile: once it has
    // moved on a few times, the engine's mixer would have moved too.
    ALCcontext* engineContext = alcGetCurrentContext();
    ALCdevice* witnessDevice = alcOpenDevice(nullptr);
    ASSERT_NE(witnessDevice, nullptr);
    ALCcontext* witnessContext = alcCreateContext(witnessDevice, nullptr);
    ASSERT_NE(witnessContext, nullptr);
    // OpenAL calls act on the current context, so the witness must be current while its buffer and
    // source are made, and the engine's again before the engine is used.
    ASSERT_TRUE(alcMakeContextCurrent(witnessContext));
    ALuint witnessBuffer = 0, witness = 0;
    const Bytes tone = pcm16(8000, 1.0f, 300);
    alGenBuffers(1, &witnessBuffer);
    alBufferData(witnessBuffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size()), 8000);
    alGenSources(1, &witness);
    alSourcei(witness, AL_BUFFER, static_cast<ALint>(witnessBuffer));
    // Looped, so that the witness keeps moving however long the polling below takes.
    alSourcei(witness, AL_LOOPING, AL_TRUE);
    alSourcePlay(witness);
    ASSERT_TRUE(alcMakeContextCurrent(engineContext));

    engine->handleApplicationPause();
    // Read after the pause call has returned; from here on the value must not change.
    ALint paused = offset();
    ASSERT_TRUE(alcMakeContextCurrent(witnessContext));
    auto witnessOffset = [witness]() {
        ALint samples = 0;
        alGetSourcei(witness, AL_SAMPLE_OFFSET, &samples);
        return samples;
    };
    // Counts changes of the offset, not polls: two reads between the same two mixes give the same
    // value and add nothing. One change could stem from a mix already under way, so four are asked
    // for.
    int moves = 0;
    ALint seen = witnessOffset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (moves < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the condition, not timing
        const ALint now = witnessOffset();
        if (now != seen) ++moves;
        seen = now;
    }
    // The source goes before its buffer, because OpenAL refuses to delete a buffer that a source
    // still uses. Both need the witness context to be current.
    alDeleteSources(1, &witness);
    alDeleteBuffers(1, &witnessBuffer);
    // Switched back first, so that the context destroyed next is not the current one and offset()
    // reads the engine's source again.
    ASSERT_TRUE(alcMakeContextCurrent(engineContext));
    alcDestroyContext(witnessContext);
    alcCloseDevice(witnessDevice);
    // Checked after the clean-up, so that a failure here leaves no second device open. Without the
    // four moves the unchanged offset below would prove nothing.
    ASSERT_EQ(moves, 4) << "the witness device never mixed";
    EXPECT_EQ(offset(), paused);
    EXPECT_TRUE(music->isPlaying());  // the source itself still plays

    // The sound loops, so "moved on" is any other offset.
    engine->handleApplicationResume();
    EXPECT_TRUE(movesOnFrom(paused));
}

TEST_F(AudioTest, WithoutADeviceTheEngineIsSilent) {
    engine.reset(new cAudioEngine(nullptr, nullptr));
    EXPECT_TRUE(engine->isSilent());
    EXPECT_TRUE(log.contains("cAudioEngine: no audio device, sound is off"));
    EXPECT_EQ(engine->playSound2D(path("tone.wav").c_str(), 0), nullptr);
    EXPECT_EQ(engine->playSound3D(path("tone.wav").c_str(), 0), nullptr);
    EXPECT_EQ(engine->playSound(nullptr, 0), nullptr);
    // Loading still returns a buffer object, unlike the play calls, which return null without a
    // device.
    EXPECT_NE(engine->loadBuffer(path("tone.wav").c_str()), nullptr);
    // From here to the end the calls have to get by without an OpenAL context; an ID of 0 stands
    // for none, both as a result and as an argument.
    engine->update();
    engine->setSoundSourceVolume(0.3f);
    engine->setSourceAttenuation(2, 3);
    engine->setListenerPosition(1, 2, 3);
    engine->setReverb(nullptr);
    engine->handleApplicationPause();
    engine->handleApplicationResume();
    engine->releaseUnusedBuffers();
    EXPECT_EQ(engine->getSoundBufferID(), 0u);
    engine->releaseSoundSourceID(0);
}

TEST_F(AudioTest, SourcesAndBuffersHeldPastTheEngineGoInert) {
    startLoopback();
    shared_ptr<cSoundSource> source = engine->playSound2D(path("tone.wav").c_str(), 0);
    shared_ptr<cSoundBuffer> buffer = engine->loadBuffer(path("long.wav").c_str());
    engine->update();
    // The engine goes while the test still holds both objects. It must take their OpenAL IDs back,
    // since the context those belong to goes with it.
    engine.reset();
    EXPECT_EQ(source->getSourceID(), 0u);
    EXPECT_EQ(buffer->getBufferID(), 0u);
    EXPECT_FALSE(source->isPlaying());
    source->setVolume(1);
    source->play();
    // Released with no engine left, so the destructors must not rely on one.
    source.reset();
    buffer.reset();
}

TEST_F(AudioTest, UnusedBuffersAreReleasedOnRequest) {
    startLoopback();
    shared_ptr<cSoundBuffer> kept = engine->loadBuffer(path("tone.wav").c_str());
    // Nobody keeps this result, so only the cache refers to the buffer and the release below may
    // drop it.
    engine->loadBuffer(path("long.wav").c_str());
    EXPECT_EQ(engine->getCachedBufferCount(), 2u);
    engine->releaseUnusedBuffers();
    EXPECT_EQ(engine->getCachedBufferCount(), 1u);
    // The same pointer shows that the held buffer stayed in the cache and was not loaded anew.
    EXPECT_EQ(engine->loadBuffer(path("tone.wav").c_str()), kept.get());

    ALuint id = engine->getSoundSourceID();
    EXPECT_NE(id, 0u);
    engine->releaseSoundSourceID(id);
    // The name is gone from OpenAL itself, so a released source is deleted and not kept for the
    // next request.
    EXPECT_FALSE(alIsSource(id));
}

TEST_F(AudioTest, MusicWithoutAJavaSideIsInert) {
    startLoopback();
    EXPECT_TRUE(log.contains("cAudioEngine: no JNI environment: no music"));
    engine->playMusic("music/menu.ogg", true);
    engine->setMusicVolume(0.4f);
    engine->pauseMusic();
    engine->stopMusic();
    // The volume is remembered even though there is no player to pass it to.
    EXPECT_FLOAT_EQ(engine->getMusicVolume(), 0.4f);
    EXPECT_FALSE(engine->isPlayingExternalMusic());
}

// Meaningful where no output device opens (its own ctest entry sets
// ALSOFT_DRIVERS to a driver that does not exist); skipped elsewhere.
TEST(NoDevice, TheDefaultEngineRunsSilent) {
    // Opens the same default device the engine would ask for, and closes it again before skipping.
    if (ALCdevice* probe = alcOpenDevice(nullptr)) {
        alcCloseDevice(probe);
        GTEST_SKIP() << "an output device opens here";
    }
    testsupport::LogCapture log;
    // Made before the engine and so destroyed after it, the same order as in the fixture.
    cFileManager files;
    cAudioEngine engine;
    EXPECT_TRUE(engine.isSilent());
    EXPECT_TRUE(log.contains("cAudioEngine: no audio device, sound is off"));
    // The null comes from the missing device, not from the missing file: with a device a missing
    // file still gives a source, as MissingAndUndecodableFiles shows.
    EXPECT_EQ(engine.playSound2D("sounds/none.wav", 0), nullptr);
    engine.update();
    engine.handleApplicationPause();
    engine.handleApplicationResume();
}
