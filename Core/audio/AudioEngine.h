// The audio engine: plays sound effects through OpenAL Soft (buffers cached by
// file name, counted sources kept alive until they stop, a global sound volume,
// a linear clamped distance model, an optional EFX reverb) and hands music to
// the Java side's AudioHelper. Runs silent when no output device can be opened.
#pragma once

#include "Core/Singleton.h"
#include "Core/SmartPtr.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <jni.h>

#include <map>
#include <string>
#include <vector>

namespace Orvo {

class cSoundBuffer;
class cSoundSource;

struct eReverbRoom {
    enum Enum {
        Generic = 0,
    };
};

// Play flags.
struct eSoundFlags {
    enum Enum {
        Loop = 1,
        Positional = 2,  // placed in the world; without it the source is listener-relative
    };
};

class cAudioEngine : public cSingleton<cAudioEngine> {
public:
    // Opens the default output device.
    cAudioEngine();
    // Takes an output device opened by the caller (a loopback device, say),
    // whose context is made with the attributes given (zero-terminated list,
    // may be null). A null device makes the engine silent.
    cAudioEngine(ALCdevice* device, const ALCint* contextAttributes);
    ~cAudioEngine();
    cAudioEngine(const cAudioEngine&) = delete;
    cAudioEngine& operator=(const cAudioEngine&) = delete;

    // The cached buffer of that exact name, or a new one, loaded and cached.
    cSoundBuffer* loadBuffer(const char* fileName);
    // A new source, started at the next update; the engine holds the only
    // reference. Null when the engine is silent or OpenAL has no source left.
    cSoundSource* playSound(cSoundBuffer* buffer, unsigned flags);
    cSoundSource* playSound2D(const char* fileName, unsigned flags);
    cSoundSource* playSound3D(const char* fileName, unsigned flags);

    // Once per frame: starts pending sources, reclaims finished ones.
    void update();

    void setSoundSourceVolume(float volume);
    float getSoundSourceVolume() const { return mSoundVolume; }
    void setSourceAttenuation(float referenceDistance, float maxDistance);
    void setListenerPosition(float x, float y, float z);
    void setListenerVelocity(float x, float y, float z);
    void setListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY, float upZ);

    void setReverb(EFXEAXREVERBPROPERTIES* properties);
    void setReverb(eReverbRoom::Enum room);

    // Frees every buffer that only the cache holds.
    void releaseUnusedBuffers();

    ALuint getSoundBufferID();
    void releaseSoundBufferID(ALuint id);
    ALuint getSoundSourceID();
    void releaseSoundSourceID(ALuint id);

    // Pause and resume the whole output device.
    void handleApplicationPause();
    void handleApplicationResume();

    // Music through the Java side; inert when it could not be reached.
    void playMusic(const char* name, bool loop);
    void pauseMusic();
    void stopMusic();
    void setMusicVolume(float volume);
    float getMusicVolume() const { return mMusicVolume; }
    bool isPlayingExternalMusic() const { return false; }

    bool isSilent() const { return mContext == nullptr; }
    bool hasEFX() const { return mEFXAvailable; }
    ALuint getReverbSlot() const { return mReverbSlot; }
    ALCdevice* getDevice() const { return mDevice; }
    size_t getTrackedSourceCount() const { return mSources[mCurrentList].size(); }
    size_t getCachedBufferCount() const { return mBuffers.size(); }

private:
    friend class cSoundSource;
    void start(ALCdevice* device, const ALCint* contextAttributes);
    void initJava();
    void initEFX();

    ALCcontext* mContext = nullptr;
    ALCdevice* mDevice = nullptr;
    // Every buffer ever asked for; looked up by the caller's text without a copy.
    std::map<std::string, shared_ptr<cSoundBuffer>, std::less<>> mBuffers;
    std::vector<shared_ptr<cSoundSource>> mSources[2];
    int32_t mCurrentList = 0;
    float mSoundVolume = 1.0f;
    float mReferenceDistance = 1.0f;
    float mMaxDistance;
    std::vector<ALuint> mBufferIDs;  // nothing fills them; deleted at destruction
    std::vector<ALuint> mSourceIDs;
    ALuint mReverbEffect = 0;
    ALuint mReverbSlot = 0;
    bool mEFXAvailable = false;
    float mMusicVolume = 1.0f;
    bool mMusicLoops = false;
    std::string mMusicName;

    // EFX entry points.
    LPALGENEFFECTS mGenEffects = nullptr;
    LPALDELETEEFFECTS mDeleteEffects = nullptr;
    LPALISEFFECT mIsEffect = nullptr;
    LPALEFFECTI mEffecti = nullptr;
    LPALEFFECTF mEffectf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS mGenAuxiliaryEffectSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS mDeleteAuxiliaryEffectSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI mAuxiliaryEffectSloti = nullptr;
    LPALAUXILIARYEFFECTSLOTF mAuxiliaryEffectSlotf = nullptr;

    // The Java music player: the instance (global reference) and its methods.
    jobject mAudioHelper = nullptr;
    jmethodID mMusicSetDataSource = nullptr;
    jmethodID mMusicStart = nullptr;
    jmethodID mMusicVolumeMethod = nullptr;
    jmethodID mMusicStop = nullptr;
    jmethodID mMusicPause = nullptr;
    jmethodID mSetMaxVolume = nullptr;
    jmethodID mGetLowLatencySampleRate = nullptr;
    jmethodID mGetLowLatencyFramesPerBuffer = nullptr;
};

}  // namespace Orvo
