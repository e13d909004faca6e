/*
 * Plays engine sounds in two ways: a mix of looping recordings weighted by rpm and throttle, and a
 * single loop whose pitch follows the rpm. The layered player reads its layers from XML, starts
 * one silent loop per layer, and on each update works out all weights before it sets volumes,
 * because the volumes depend on their sum. Pausing silences the sources and makes update return
 * early until resume is called. Both players hold their sources themselves and stop them when they
 * are replaced or destroyed.
 */
#include "game/gameplay/vehicles/EngineSound.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

using namespace Orvo;

namespace {

// A looping 3D source for the file, held by the caller, silent until updated.
shared_ptr<cSoundSource> startLoop(const std::string& file) {
    cAudioEngine* audio = cAudioEngine::getSingleton();
    if (!audio || file.empty()) return shared_ptr<cSoundSource>();
    shared_ptr<cSoundSource> source(audio->playSound3D(file.c_str(), eSoundFlags::Loop));
    if (source) {
        // Paused and at volume 0, so nothing is heard before the owner has set position, pitch and
        // volume.
        source->pause();
        source->setVolume(0.0f);
    }
    return source;
}

// Any text other than "on" or "off", including a misspelling, counts as both.
int32_t typeOf(const char* text) {
    if (std::strcmp(text, "on") == 0) return eEngineSoundType::On;
    if (std::strcmp(text, "off") == 0) return eEngineSoundType::Off;
    return eEngineSoundType::Both;
}

}  // namespace

// ---- sEngineSoundLayer

float sEngineSoundLayer::pitchFor(float rpm) const { return naturalRpm > 0.0f ? rpm / naturalRpm : 1.0f; }

// ---- cEngineSoundSim

cEngineSoundSim::cEngineSoundSim() = default;

cEngineSoundSim::~cEngineSoundSim() { destroy(); }

bool cEngineSoundSim::readLayers(const void* data, unsigned size, const char* name,
                                 std::vector<std::unique_ptr<sEngineSoundLayer>>& layers) {
    // Cleared before any check, so a failed read leaves no layers from an earlier file.
    layers.clear();
    const char* label = name ? name : "";
    if (!data || size == 0) return false;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(data, size);
    if (!parsed) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: %s at offset %ld", label, parsed.description(),
                             static_cast<long>(parsed.offset));
        return false;
    }
    pugi::xml_node root = doc.child("ENGINESOUND");
    if (!root) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no ENGINESOUND element", label);
        return false;
    }
    for (pugi::xml_node e = root.child("SOUND"); e; e = e.next_sibling("SOUND")) {
        std::unique_ptr<sEngineSoundLayer> layer(new sEngineSoundLayer());
        layer->minRpm = e.attribute("minrpm").as_float(0.0f);
        layer->maxRpm = e.attribute("maxrpm").as_float(0.0f);
        layer->naturalRpm = e.attribute("naturalrpm").as_float(0.0f);
        pugi::xml_attribute start = e.attribute("fullvolrpmstart");
        pugi::xml_attribute end = e.attribute("fullvolrpmend");
        // Without the full-volume attributes the range equals the layer's limits, so it cuts in
        // and out at full weight instead of fading.
        layer->fullVolumeStartRpm = start ? start.as_float() : layer->minRpm;
        layer->fullVolumeEndRpm = end ? end.as_float() : layer->maxRpm;
        layer->type = typeOf(e.attribute("type").as_string("both"));
        layer->soundFile = e.attribute("soundfile").as_string("");
        // Written as a negation so that a value that is not a number is reported too. The layer is
        // kept in any case.
        if (!(layer->naturalRpm > 0.0f)) {
            // Pitch is rpm over this value: without it the recording keeps its own pitch.
            cLogger::logInternal(eLogSeverity::AssetError,
                                 "%s: warning: sound \"%s\" has no positive naturalrpm; it plays at pitch 1", label,
                                 layer->soundFile.c_str());
        }
        layers.push_back(std::move(layer));
    }
    // A document without SOUND elements still reads successfully; createWithMemory then reports
    // false because the list is empty.
    return true;
}

bool cEngineSoundSim::create(const char* file) {
    // Done before loading, so a missing file leaves the player empty and not on its old sound.
    destroy();
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> loaded = files && file ? files->load(file) : shared_ptr<cFile>();
    if (!loaded || !loaded->isLoaded() || !loaded->getData() || loaded->getSize() == 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "Engine sound not found:%s", file ? file : "");
        return false;
    }
    return createWithMemory(loaded->getData(), loaded->getSize(), file);
}

bool cEngineSoundSim::createWithMemory(const void* data, unsigned size, const char* name) {
    destroy();
    if (!readLayers(data, size, name, mLayers)) return false;
    for (auto& layer : mLayers) layer->source = startLoop(layer->soundFile);
    mWeights.assign(mLayers.size(), 0.0f);
    // Success means that layers were read; a layer whose sound could not be started still counts.
    return !mLayers.empty();
}

// The first loop sets pitch and position and collects the weights, the second turns them into
// volumes. Sources are started and paused here according to how loud they are.
void cEngineSoundSim::update(float dt, float rpm, float load, const vec3& position) {
    if (mPaused) return;
    mThrottle = load > 0.0f;
    // The throttle levels move by at most this much per update, so pressing or releasing the pedal
    // crossfades the on and off layers instead of switching them.
    const float step = kThrottleFadeRate * dt;
    if (mThrottle) {
        mOnLevel = std::min(1.0f, mOnLevel + step);
        mOffLevel = std::max(0.0f, mOffLevel - step);
    } else {
        mOnLevel = std::max(0.0f, mOnLevel - step);
        mOffLevel = std::min(1.0f, mOffLevel + step);
    }

    mWeights.resize(mLayers.size());
    float sum = 0.0f;
    for (size_t i = 0; i < mLayers.size(); ++i) {
        sEngineSoundLayer& l = *mLayers[i];
        float w = 1.0f;
        if (rpm < l.minRpm) {
            w = 0.0f;
        } else if (rpm < l.fullVolumeStartRpm && l.minRpm < l.fullVolumeStartRpm) {
            // Rises linearly: with minRpm 1000 and full volume from 2000, 1500 rpm gives 0.5. The
            // second condition above keeps the divisor above zero.
            w = (rpm - l.minRpm) / (l.fullVolumeStartRpm - l.minRpm);
        }
        if (rpm > l.maxRpm) {
            w = 0.0f;
        } else if (rpm > l.fullVolumeEndRpm && l.maxRpm > l.fullVolumeEndRpm) {
            // Falls the same way: with full volume up to 4000 and maxRpm 5000, 4250 rpm leaves
            // 0.75. It multiplies, so overlapping fades combine.
            w *= 1.0f - (rpm - l.fullVolumeEndRpm) / (l.maxRpm - l.fullVolumeEndRpm);
        }
        if (l.type == eEngineSoundType::On) {
            w *= mOnLevel;
        } else if (l.type == eEngineSoundType::Off) {
            w *= mOffLevel;
        } else {
            // Layers of type both stay audible throughout: full weight with the throttle released,
            // half once it has been held long enough for mOffLevel to reach 0.
            w *= 0.5f + 0.5f * mOffLevel;
        }
        if (l.source) {
            l.source->setPosition(position.x, position.y, position.z);
            l.source->setPitch(l.pitchFor(rpm));
        }
        mWeights[i] = w;
        sum += w;
    }

    // Dividing a lone layer's weight by the sum would always give 1 and cancel its fades, so it
    // uses its own weight.
    const bool single = mLayers.size() == 1 && mLayers[0]->type == eEngineSoundType::Both;
    for (size_t i = 0; i < mLayers.size(); ++i) {
        sEngineSoundLayer& l = *mLayers[i];
        float share = 0.0f;
        // A sum of 0, when no layer covers the rpm, leaves each share at 0 and avoids the
        // division.
        if (sum != 0.0f) share = single ? mWeights[i] : mWeights[i] / sum;
        const float volume = share * (l.type == eEngineSoundType::Off ? 1.0f : kThrottleLayerVolume) * kMixVolume;
        // A layer without a source was still counted in the sum, so the others don't grow louder
        // to fill its place.
        if (!l.source) continue;
        l.source->setVolume(volume);
        const bool playing = l.source->isPlaying();
        // Inaudible layers are paused instead of looping at almost no volume, and are started
        // again once they rise above the limit.
        if (volume < kAudibleVolume) {
            if (playing) l.source->pause();
        } else if (!playing) {
            l.source->play();
        }
    }
}

void cEngineSoundSim::pause() {
    // The sources are touched only on the first of several pause calls.
    if (!mPaused) {
        for (auto& layer : mLayers) {
            if (!layer->source) continue;
            layer->source->setVolume(0.0f);
            layer->source->pause();
        }
    }
    mPaused = true;
}

// Only lifts the block; the next update sets the volumes and restarts the layers that are loud
// enough.
void cEngineSoundSim::resume() { mPaused = false; }

void cEngineSoundSim::destroy() {
    for (auto& layer : mLayers) {
        // The sources loop and would not end by themselves, so they are stopped before the
        // references go.
        if (layer->source) layer->source->stop();
    }
    mLayers.clear();
    mWeights.clear();
}

// ---- cEngineSoundBasic

cEngineSoundBasic::cEngineSoundBasic() = default;

cEngineSoundBasic::~cEngineSoundBasic() {
    if (mSource) mSource->stop();
}

// Linear in rpm: 0 gives 0.5 and 6500 gives 1.49.
float cEngineSoundBasic::pitchFor(float rpm) { return rpm * 0.99f / 6500.0f + 0.5f; }

bool cEngineSoundBasic::setSound(const char* file) {
    if (mSource) mSource->stop();
    // A null name becomes an empty one, for which startLoop returns no source. A new loop is
    // paused at first; update doesn't start it, resume does.
    mSource = startLoop(file ? file : "");
    return static_cast<bool>(mSource);
}

void cEngineSoundBasic::update(float dt, float rpm, const vec3& position, float volume) {
    (void)dt;
    // While paused the volume must stay at 0, so nothing is passed on to the source.
    if (mPaused || !mSource) return;
    mSource->setPosition(position.x, position.y, position.z);
    mSource->setVolume(volume);
    mSource->setPitch(pitchFor(rpm));
}

void cEngineSoundBasic::pause() {
    if (!mPaused && mSource) {
        mSource->setVolume(0.0f);
        mSource->pause();
    }
    mPaused = true;
}

void cEngineSoundBasic::resume() {
    mPaused = false;
    // The volume may still be 0 from the pause; the next update raises it.
    if (mSource) mSource->play();
}
