// Engine sounds. cEngineSoundSim mixes looping recordings described by a
// ".snd" file (XML: ENGINESOUND with one SOUND per recording), each made for an
// rpm band and for the throttle on, off or both: the layers cross-fade by rpm
// and by throttle, and each is pitched by rpm over the rpm it was recorded at.
// cEngineSoundBasic plays one looping recording whose pitch follows the rpm
// (planes, jets, the UFO, the wheel sound). Both play as 3D sources through the
// audio engine; without an audio engine (or with a silent one) they stay mute.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvo {
class cSoundSource;
}

struct eEngineSoundType {
    enum Enum : int32_t {
        On = 0,    // plays with the throttle on
        Off = 1,   // plays with the throttle off
        Both = 2,  // plays always
    };
};

// One recording of an engine sound.
struct sEngineSoundLayer {
    float minRpm = 1.0f;
    float maxRpm = 100000.0f;
    float naturalRpm = 6500.0f;  // the rpm at which the recording plays at pitch 1
    float fullVolumeStartRpm = 1.0f;
    float fullVolumeEndRpm = 100000.0f;
    int32_t type = eEngineSoundType::Both;
    Orvo::shared_ptr<Orvo::cSoundSource> source;
    std::string soundFile;  // as the file names it (empty: no sound)

    // rpm / natural rpm; 1 when the natural rpm is not positive (a layer that
    // does not say it), so such a recording plays at its own pitch.
    float pitchFor(float rpm) const;
};

class cEngineSoundSim {
public:
    // Master level of the mix and the share of the layers played with the throttle.
    static constexpr float kMixVolume = 0.2f;
    static constexpr float kThrottleLayerVolume = 0.85f;
    // Throttle cross-fade per second (a full fade takes 0.25 s).
    static constexpr float kThrottleFadeRate = 4.0f;
    // Below this volume a layer's source pauses; at or above it, it plays.
    static constexpr float kAudibleVolume = 0.01f;

    cEngineSoundSim();
    ~cEngineSoundSim();
    cEngineSoundSim(const cEngineSoundSim&) = delete;
    cEngineSoundSim& operator=(const cEngineSoundSim&) = delete;

    // Reads the ".snd" file through the file manager and starts every layer's
    // recording looping, paused and at volume 0. A missing or empty file leaves
    // no layers (the player stays silent); false then. Replaces earlier layers.
    bool create(const char* file);
    // The same from the bytes of a ".snd" document; `name` is for the log.
    bool createWithMemory(const void* data, unsigned size, const char* name);
    // The layers of a ".snd" document, without sounds; a document that does not
    // parse or has no ENGINESOUND root gives none (false, logged with `name`).
    // A layer without a usable "naturalrpm" is kept at pitch 1 with a log line.
    static bool readLayers(const void* data, unsigned size, const char* name,
                           std::vector<std::unique_ptr<sEngineSoundLayer>>& layers);

    // Cross-fades and pitches the layers for this rpm and load (throttle while
    // load > 0) and places them at the position. Nothing while paused.
    void update(float dt, float rpm, float load, const Orvo::vec3& position);
    // Every source silent and paused; updates are ignored until resume.
    void pause();
    // The sources start again at the next update that makes them audible.
    void resume();
    // Stops every source and drops the layers.
    void destroy();

    bool isPaused() const { return mPaused; }
    float getOnLevel() const { return mOnLevel; }
    float getOffLevel() const { return mOffLevel; }
    bool hasThrottle() const { return mThrottle; }
    size_t getLayerCount() const { return mLayers.size(); }
    const sEngineSoundLayer* getLayer(size_t i) const { return i < mLayers.size() ? mLayers[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<sEngineSoundLayer>> mLayers;
    bool mPaused = false;
    float mOffLevel = 1.0f;
    float mOnLevel = 0.0f;
    bool mThrottle = false;
    std::vector<float> mWeights;  // scratch of update, one per layer
};

class cEngineSoundBasic {
public:
    cEngineSoundBasic();
    ~cEngineSoundBasic();
    cEngineSoundBasic(const cEngineSoundBasic&) = delete;
    cEngineSoundBasic& operator=(const cEngineSoundBasic&) = delete;

    // rpm x 0.99 / 6500 + 0.5.
    static float pitchFor(float rpm);

    // Starts the file as a looping 3D sound, paused at volume 0 (replacing any
    // earlier one). False when no source could be made.
    bool setSound(const char* file);
    // Unless paused or without a source: position, volume and the rpm's pitch.
    void update(float dt, float rpm, const Orvo::vec3& position, float volume);
    void pause();
    void resume();

    bool isPaused() const { return mPaused; }
    Orvo::cSoundSource* getSource() const { return mSource.get(); }

private:
    Orvo::shared_ptr<Orvo::cSoundSource> mSource;
    bool mPaused = false;
};
