// The engine sounds heard through OpenAL's loopback device: the generator's
// sine loops are packed into a package, the players run on the audio engine
// over the loopback device, and the mix is read back. A tone's frequency is
// counted from its zero crossings, its level measured with a single-bin DFT.
#include "Core/audio/AudioEngine.h"
#include "Core/audio/AudioTestUtil.h"
#include "Core/audio/SoundSource.h"
#include "Core/files/FileManager.h"
#include "game/gameplay/vehicles/EngineSound.h"
#include "support/LogCapture.h"
#include "tools/content/CarFxContent.h"
#include "tools/content/ContentSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

using namespace Orvo;
using audiotest::Loopback;

namespace {

const int kSkip = 2048;  // frames of gain ramps after a change

// Zero crossings upwards per second in the left channel, after the gain ramps.
float heardFrequency(const std::vector<float>& mix) { return audiotest::heardFrequency(mix, kSkip); }

// The amplitude of the left channel's component at `hz`, from frame kSkip on.
float levelAt(const std::vector<float>& mix, float hz) {
    double re = 0, im = 0;
    const size_t frames = mix.size() / 2;
    for (size_t i = kSkip; i < frames; ++i) {
        const double a = 2.0 * M_PI * hz * static_cast<double>(i) / Loopback::kRate;
        re += mix[i * 2] * std::cos(a);
        im += mix[i * 2] * std::sin(a);
    }
    return static_cast<float>(2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames - kSkip));
}

bool playing(const sEngineSoundLayer* layer) {
    if (!layer || !layer->source) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(layer->source->getSourceID(), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

class EngineSound : public ::testing::Test {
protected:
    void SetUp() override {
        orvocontent::FileMap files;
        orvocontent::addCarFxContent(files);
        // Hand-made descriptions over the generator's loops.
        const std::string a220 = "sounds/engine/Bronco/low_on.wav";   // 220 Hz
        const std::string b330 = "sounds/engine/Bronco/high_on.wav";  // 330 Hz
        files["t/one.snd"] = "<ENGINESOUND><SOUND minrpm=\"1000\" maxrpm=\"9000\" naturalrpm=\"3000\" "
                             "fullvolrpmstart=\"2000\" fullvolrpmend=\"7000\" type=\"both\" soundfile=\"" +
                             a220 + "\"/></ENGINESOUND>";
        files["t/onoff.snd"] = "<ENGINESOUND>"
                               "<SOUND minrpm=\"100\" maxrpm=\"9000\" naturalrpm=\"3000\" type=\"on\" soundfile=\"" +
                               a220 +
                               "\"/>"
                               "<SOUND minrpm=\"100\" maxrpm=\"9000\" naturalrpm=\"3000\" type=\"off\" soundfile=\"" +
                               b330 + "\"/></ENGINESOUND>";
        files["t/nonatural.snd"] = "<ENGINESOUND><SOUND minrpm=\"100\" maxrpm=\"9000\" soundfile=\"" + a220 +
                                   "\"/></ENGINESOUND>";
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        char dir[] = "/tmp/orvo_enginesound_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        const std::string path = mDir + "/data.opk";
        ASSERT_TRUE(orvocontent::writeFile(path, std::string(package.begin(), package.end())));
        fileManager.reset(new cFileManager());
        fileManager->loadPackage(path.c_str(), ePackageMode::Memory);
        loopback.reset(new Loopback());
        ASSERT_NE(loopback->device, nullptr);
        audio.reset(new cAudioEngine(loopback->device, loopback->attributes()));
        ASSERT_FALSE(audio->isSilent());
    }
    void TearDown() override {
        sim.reset();
        basic.reset();
        audio.reset();
        fileManager.reset();
        std::error_code ec;
        if (!mDir.empty()) std::filesystem::remove_all(mDir, ec);
    }
    // A frame of the game: the player, then the audio engine.
    void frame(float dt, float rpm, float load) {
        sim->update(dt, rpm, load, vec3(0, 0, 0));
        audio->update();
    }
    std::vector<float> listen(float seconds = 0.5f) {
        return loopback->render(static_cast<int>(seconds * Loopback::kRate) + kSkip);
    }

    std::string mDir;
    std::unique_ptr<cFileManager> fileManager;
    std::unique_ptr<Loopback> loopback;
    std::unique_ptr<cAudioEngine> audio;
    std::unique_ptr<cEngineSoundSim> sim{new cEngineSoundSim()};
    std::unique_ptr<cEngineSoundBasic> basic{new cEngineSoundBasic()};
};

// The generated descriptions read as written: every layer with its band, type and a recording.
TEST_F(EngineSound, TheGeneratedDescriptionsLoadWithEveryLayer) {
    for (const orvocontent::sEngineSoundTable& t : orvocontent::engineSoundTables()) {
        SCOPED_TRACE(t.path);
        ASSERT_TRUE(sim->create(t.path));
        ASSERT_EQ(sim->getLayerCount(), t.layers.size());
        for (size_t i = 0; i < t.layers.size(); ++i) {
            const sEngineSoundLayer* l = sim->getLayer(i);
            EXPECT_EQ(l->minRpm, t.layers[i].minRpm);
            EXPECT_EQ(l->maxRpm, t.layers[i].maxRpm);
            EXPECT_EQ(l->naturalRpm, t.layers[i].naturalRpm);
            EXPECT_EQ(l->fullVolumeStartRpm, t.layers[i].fullStart);
            EXPECT_EQ(l->fullVolumeEndRpm, t.layers[i].fullEnd);
            const std::string type = t.layers[i].type;
            EXPECT_EQ(l->type, type == "on" ? 0 : type == "off" ? 1 : 2);
            ASSERT_TRUE(l->source);
            EXPECT_FALSE(playing(l));  // paused and silent until the first update
            EXPECT_EQ(l->source->getVolume(), 0.0f);
        }
    }
}

// Missing attributes take their stated values; an unknown type is "both".
TEST(EngineSoundFile, MissingAttributesAndUnknownTypes) {
    const std::string doc = "<ENGINESOUND><SOUND minrpm=\"800\" maxrpm=\"4000\" naturalrpm=\"2000\" type=\"loud\"/>"
                            "<SOUND naturalrpm=\"1000\" type=\"off\"/><OTHER/></ENGINESOUND>";
    std::vector<std::unique_ptr<sEngineSoundLayer>> layers;
    ASSERT_TRUE(cEngineSoundSim::readLayers(doc.data(), static_cast<unsigned>(doc.size()), "t.snd", layers));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->fullVolumeStartRpm, 800.0f);
    EXPECT_EQ(layers[0]->fullVolumeEndRpm, 4000.0f);
    EXPECT_EQ(layers[0]->type, 2);
    EXPECT_TRUE(layers[0]->soundFile.empty());
    EXPECT_EQ(layers[1]->minRpm, 0.0f);
    EXPECT_EQ(layers[1]->maxRpm, 0.0f);
    EXPECT_EQ(layers[1]->type, 1);
    const std::string broken = "<ENGINESOUND><SOUND";
    testsupport::LogCapture log;
    EXPECT_FALSE(cEngineSoundSim::readLayers(broken.data(), static_cast<unsigned>(broken.size()), "b.snd", layers));
    EXPECT_TRUE(layers.empty());
    EXPECT_TRUE(log.contains("b.snd")) << log.dump();
    const std::string other = "<SOUNDS/>";
    EXPECT_FALSE(cEngineSoundSim::readLayers(other.data(), static_cast<unsigned>(other.size()), "o.snd", layers));
}

// The heard frequency is the recording's times rpm / natural rpm, with the rpm
// the car gives: its engine rpm times the ratio of its gear (45, 60, 70 and 85
// km/h are the car's gear changes to gears 2 to 5, ratios 1, 0.8, 0.7, 0.65).
TEST_F(EngineSound, TheHeardFrequencyFollowsRpmTimesGearRatioOverNaturalRpm) {
    ASSERT_TRUE(sim->create("t/one.snd"));
    struct Case {
        float kmh, ratio;
    } cases[] = {{45, 1.0f}, {60, 0.8f}, {70, 0.7f}, {85, 0.65f}};
    for (const Case& c : cases) {
        const float rpm = std::min(1000.0f + 6500.0f * (c.kmh / 65.0f), 6500.0f) * c.ratio;
        SCOPED_TRACE(rpm);
        frame(1.0f / 60, rpm, 1.0f);
        EXPECT_NEAR(heardFrequency(listen()), 220.0f * rpm / 3000.0f, 220.0f * rpm / 3000.0f * 0.02f);
    }
}

// One "both" layer is not normalised: its volume is 0.2 x 0.85 x (0.5 + 0.5 x
// off level) x its rpm weight; the heard level follows.
TEST_F(EngineSound, ASingleBothLayerKeepsItsOwnWeight) {
    ASSERT_TRUE(sim->create("t/one.snd"));
    const sEngineSoundLayer* l = sim->getLayer(0);
    // Full band, throttle off: off level 1.
    frame(0.1f, 3000, 0);
    EXPECT_FLOAT_EQ(l->source->getVolume(), 0.2f * 0.85f);
    const float full = levelAt(listen(), 220);
    // Half way up the fade-in (1000..2000), throttle on for 0.125 s: off level 0.5.
    frame(0.125f, 1500, 1);
    EXPECT_FLOAT_EQ(sim->getOffLevel(), 0.5f);
    const float expected = 0.2f * 0.85f * 0.75f * 0.5f;
    EXPECT_FLOAT_EQ(l->source->getVolume(), expected);
    EXPECT_NEAR(levelAt(listen(), 220.0f * 1500 / 3000) / full, expected / (0.2f * 0.85f), 0.03f);
    // Above the band's end: silent, and paused.
    frame(0.1f, 9500, 1);
    EXPECT_EQ(l->source->getVolume(), 0.0f);
    EXPECT_FALSE(playing(l));
}

// Throttle on and off cross-fade in 0.25 s; the two layers are shared out by
// their weights and heard at those levels; a silent layer pauses.
TEST_F(EngineSound, TheThrottleCrossFadesTheLayersIn025Seconds) {
    ASSERT_TRUE(sim->create("t/onoff.snd"));
    const sEngineSoundLayer* on = sim->getLayer(0);
    const sEngineSoundLayer* off = sim->getLayer(1);
    frame(1.0f / 60, 3000, 0);
    EXPECT_FALSE(playing(on));
    EXPECT_TRUE(playing(off));
    EXPECT_FLOAT_EQ(off->source->getVolume(), 0.2f);
    const float offAlone = levelAt(listen(), 330);
    // Half the fade: both at half weight.
    frame(0.125f, 3000, 1);
    EXPECT_FLOAT_EQ(on->source->getVolume(), 0.5f * 0.85f * 0.2f);
    EXPECT_FLOAT_EQ(off->source->getVolume(), 0.5f * 0.2f);
    std::vector<float> mix = listen();
    EXPECT_NEAR(levelAt(mix, 330) / offAlone, 0.5f, 0.03f);
    EXPECT_NEAR(levelAt(mix, 220) / offAlone, 0.5f * 0.85f, 0.03f);
    // Full throttle held for 0.25 s in all: the on level is 1, the off layer silent and paused.
    for (int i = 0; i < 8; ++i) frame(1.0f / 60, 3000, 1);  // 0.125 + 8/60 > 0.25
    EXPECT_EQ(sim->getOnLevel(), 1.0f);
    EXPECT_EQ(sim->getOffLevel(), 0.0f);
    EXPECT_FALSE(playing(off));
    EXPECT_TRUE(playing(on));
    mix = listen();
    EXPECT_LT(levelAt(mix, 330), offAlone * 0.01f);
    EXPECT_NEAR(levelAt(mix, 220) / offAlone, 0.85f, 0.03f);
}

// The car drops the load to 0 while it changes gear: the "on" layer fades
// (4 per second) and the "off" layer comes up; load back, they return.
TEST_F(EngineSound, AGearChangeDropsTheLoadSoTheOnLayerFades) {
    ASSERT_TRUE(sim->create("t/onoff.snd"));
    const sEngineSoundLayer* on = sim->getLayer(0);
    const sEngineSoundLayer* off = sim->getLayer(1);
    for (int i = 0; i < 30; ++i) frame(1.0f / 60, 4000, 1);
    ASSERT_TRUE(playing(on));
    ASSERT_FALSE(playing(off));
    float last = on->source->getVolume();
    // The gear change: 0.3 s without load.
    for (int i = 0; i < 18; ++i) {
        frame(1.0f / 60, 4000, 0);
        EXPECT_LE(on->source->getVolume(), last);
        last = on->source->getVolume();
    }
    EXPECT_EQ(sim->getOnLevel(), 0.0f);
    EXPECT_FALSE(playing(on));
    EXPECT_TRUE(playing(off));
    for (int i = 0; i < 18; ++i) frame(1.0f / 60, 4200, 1);
    EXPECT_TRUE(playing(on));
    EXPECT_FALSE(playing(off));
}

// Below 0.01 a layer pauses, from 0.01 on it plays; below every minimum all are silent.
TEST_F(EngineSound, TheAudibleThresholdPausesAndStartsTheSources) {
    ASSERT_TRUE(sim->create("t/one.snd"));
    const sEngineSoundLayer* l = sim->getLayer(0);
    // 0.17 x weight: rpm 1050 gives 0.0085, 1070 gives 0.0119.
    frame(0.1f, 1050, 0);
    EXPECT_LT(l->source->getVolume(), 0.01f);
    EXPECT_FALSE(playing(l));
    frame(0.1f, 1070, 0);
    EXPECT_GE(l->source->getVolume(), 0.01f);
    EXPECT_TRUE(playing(l));
    frame(0.1f, 500, 0);
    EXPECT_FALSE(playing(l));
    EXPECT_LT(levelAt(listen(0.25f), 220.0f * 500 / 3000), 1e-4f);
}

// Paused, updates are ignored and the sources stay silent; after resume they
// start at the first update that makes them audible.
TEST_F(EngineSound, APausedPlayerIgnoresUpdatesUntilResumed) {
    ASSERT_TRUE(sim->create("t/one.snd"));
    const sEngineSoundLayer* l = sim->getLayer(0);
    frame(0.1f, 3000, 0);
    ASSERT_TRUE(playing(l));
    sim->pause();
    EXPECT_FALSE(playing(l));
    EXPECT_EQ(l->source->getVolume(), 0.0f);
    frame(0.1f, 3000, 1);
    EXPECT_FALSE(playing(l));
    EXPECT_EQ(sim->getOnLevel(), 0.0f);  // the throttle was not seen
    sim->resume();
    EXPECT_FALSE(playing(l));
    frame(0.1f, 1050, 0);  // still below 0.01
    EXPECT_FALSE(playing(l));
    frame(0.1f, 3000, 0);
    EXPECT_TRUE(playing(l));
    EXPECT_NEAR(heardFrequency(listen()), 220.0f, 4.4f);
}

// A layer without "naturalrpm" plays at pitch 1 (its recording's own tone)
// whatever the rpm, and says so when it is read.
TEST_F(EngineSound, ALayerWithoutNaturalRpmPlaysAtPitchOneWithAWarning) {
    testsupport::LogCapture log;
    ASSERT_TRUE(sim->create("t/nonatural.snd"));
    EXPECT_EQ(log.count("naturalrpm"), 1u) << log.dump();
    EXPECT_TRUE(log.contains("t/nonatural.snd")) << log.dump();
    for (float rpm : {1500.0f, 6000.0f}) {
        frame(0.1f, rpm, 0);
        const float hz = heardFrequency(listen());
        EXPECT_TRUE(std::isfinite(hz));
        EXPECT_NEAR(hz, 220.0f, 4.4f) << rpm;
    }
}

// A missing description leaves the player silent and harmless.
TEST_F(EngineSound, AMissingDescriptionLeavesThePlayerSilent) {
    testsupport::LogCapture log;
    EXPECT_FALSE(sim->create("sounds/engine/none.snd"));
    EXPECT_TRUE(log.contains("sounds/engine/none.snd")) << log.dump();
    EXPECT_EQ(sim->getLayerCount(), 0u);
    frame(0.1f, 3000, 1);
    sim->pause();
    sim->resume();
    EXPECT_EQ(audio->getTrackedSourceCount(), 0u);
    EXPECT_LT(Loopback::rms(listen(0.1f), 0), 1e-6f);
}

// Destroying stops every layer; the audio engine then lets the sources go.
TEST_F(EngineSound, DestroyStopsTheLayers) {
    ASSERT_TRUE(sim->create("sounds/engine/Bronco/bronco.snd"));
    frame(0.1f, 3000, 1);
    EXPECT_EQ(audio->getTrackedSourceCount(), 5u);
    sim.reset();
    audio->update();
    EXPECT_EQ(audio->getTrackedSourceCount(), 0u);
}

// The single-loop player: pitch rpm x 0.99 / 6500 + 0.5, at the volume given;
// pause silences it, resume plays it again.
TEST_F(EngineSound, TheBasicPlayerPitchesItsLoopByRpm) {
    EXPECT_FLOAT_EQ(cEngineSoundBasic::pitchFor(0), 0.5f);
    EXPECT_FLOAT_EQ(cEngineSoundBasic::pitchFor(6500), 1.49f);
    ASSERT_TRUE(basic->setSound("sounds/engine/plane.wav"));  // 140 Hz
    cSoundSource* s = basic->getSource();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->getVolume(), 0.0f);
    basic->resume();
    for (float rpm : {0.0f, 3250.0f, 6500.0f}) {
        basic->update(0.1f, rpm, vec3(0, 0, 0), 0.8f);
        audio->update();
        EXPECT_EQ(s->getVolume(), 0.8f);
        const float expected = 140.0f * cEngineSoundBasic::pitchFor(rpm);
        EXPECT_NEAR(heardFrequency(listen()), expected, expected * 0.02f) << rpm;
    }
    basic->pause();
    EXPECT_EQ(s->getVolume(), 0.0f);
    basic->update(0.1f, 3000, vec3(0, 0, 0), 0.8f);  // ignored while paused
    EXPECT_EQ(s->getVolume(), 0.0f);
    EXPECT_LT(Loopback::rms(listen(0.1f), 0, kSkip), 1e-6f);
    basic->resume();
    EXPECT_TRUE(s->isPlaying());
    // Without a sound, nothing happens.
    cEngineSoundBasic none;
    none.update(0.1f, 3000, vec3(0, 0, 0), 0.8f);
    none.pause();
    none.resume();
    EXPECT_EQ(none.getSource(), nullptr);
}

}  // namespace
