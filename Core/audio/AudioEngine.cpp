/*
 * Drives two independent outputs: sound effects go through an OpenAL context, music goes as JNI
 * calls to a Java helper object, and either can be missing while the other works. A played sound
 * takes its data from the buffer cache, gets an OpenAL source and waits in the current source list
 * until update() starts it and later drops it. A null mContext turns the OpenAL work into no-ops,
 * and a null mAudioHelper does the same for music. Construction looks up Java, then the context,
 * then EFX; destruction releases OpenAL objects while the context is still current.
 */
#include "Core/audio/AudioEngine.h"

#include "Core/audio/SoundBuffer.h"
#include "Core/audio/SoundSource.h"
#include "Core/diagnostics/Logger.h"
#include "platform/android/JniBridge.h"

#include <AL/alext.h>

#include <cfloat>
#include <cstdint>

namespace Orvo {

namespace {

// JNI wants the class name with slashes, not dots. The return type in the getInstance signature
// names the same class, so both must change together.
const char* const kAudioHelperClass = "com/utils/AudioHelper";
// Below this sound volume nothing is started.
const float kAudibleVolume = 0.01f;

}  // namespace

// mMaxDistance has no default in the class, so both constructors set it here. A failed open still
// goes through start(), which then leaves mContext null.
cAudioEngine::cAudioEngine() : cSingleton<cAudioEngine>(this), mMaxDistance(FLT_MAX) {
    initJava();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: no audio device, sound is off");
    start(device, nullptr);
}

// The engine takes ownership of the device passed in: the destructor closes it, so the caller must
// not.
cAudioEngine::cAudioEngine(ALCdevice* device, const ALCint* contextAttributes)
    : cSingleton<cAudioEngine>(this), mMaxDistance(FLT_MAX) {
    initJava();
    if (!device) cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: no audio device, sound is off");
    start(device, contextAttributes);
}

// Needs mDevice before the context and the context before EFX. If the context cannot be made or
// made current, mContext ends up null but mDevice stays open until the destructor closes it.
void cAudioEngine::start(ALCdevice* device, const ALCint* contextAttributes) {
    mDevice = device;
    if (mDevice) {
        mContext = alcCreateContext(mDevice, contextAttributes);
        if (!mContext || !alcMakeContextCurrent(mContext)) {
            cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: no audio context, sound is off");
            if (mContext) alcDestroyContext(mContext);
            mContext = nullptr;
        }
    }
    // The distance model is state of the current context, so it can only be set once
    // alcMakeContextCurrent has succeeded.
    if (mContext) alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    mSoundVolume = 1.0f;
    mReferenceDistance = 1.0f;
    mMaxDistance = FLT_MAX;
    mMusicVolume = 1.0f;
    mReverbEffect = 0;
    mReverbSlot = 0;
    if (mContext) initEFX();
}

// Must run with the context current, since alGetProcAddress is called here. mEFXAvailable becomes
// true only when all nine entry points were found, so code that checks it may call any of them
// without a null test.
void cAudioEngine::initEFX() {
    if (!alcIsExtensionPresent(mDevice, "ALC_EXT_EFX")) return;
    mGenEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
    mDeleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
    mIsEffect = reinterpret_cast<LPALISEFFECT>(alGetProcAddress("alIsEffect"));
    mEffecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
    mEffectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
    mGenAuxiliaryEffectSlots =
        reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    mDeleteAuxiliaryEffectSlots =
        reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
    mAuxiliaryEffectSloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
    mAuxiliaryEffectSlotf = reinterpret_cast<LPALAUXILIARYEFFECTSLOTF>(alGetProcAddress("alAuxiliaryEffectSlotf"));
    mEFXAvailable = mGenEffects && mDeleteEffects && mIsEffect && mEffecti && mEffectf && mGenAuxiliaryEffectSlots &&
                    mDeleteAuxiliaryEffectSlots && mAuxiliaryEffectSloti && mAuxiliaryEffectSlotf;
    // One slot is made for the engine's whole life. The effect that goes into it is created later,
    // by the first setReverb call with properties.
    if (mEFXAvailable) mGenAuxiliaryEffectSlots(1, &mReverbSlot);
}

void cAudioEngine::initJava() {
    JNIEnv* env = JniBridge_getJNIEnv();
    if (!env) {
        cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: no JNI environment: no music");
        return;
    }
    jclass cls = JniBridge::findClass(env, kAudioHelperClass);
    if (!cls) {
        cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: %s not found: no music", kAudioHelperClass);
        return;
    }
    jmethodID getInstance = env->GetStaticMethodID(cls, "getInstance", "()Lcom/utils/AudioHelper;");
    // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed until it
    // is cleared. The id is then null, which is tested before the call below.
    JniBridge::clearException(env, "AudioHelper.getInstance lookup");
    // The id printed as an int, as on a 32-bit phone (the value is only a trace).
    cLogger::logDebug("apk", "inst = %d\n", static_cast<int>(reinterpret_cast<intptr_t>(getInstance)));

    struct Lookup {
        jmethodID* id;
        const char* name;
        const char* signature;
    };
    // Each row points at the member that receives the id, so one loop fills them all. The
    // signature must match the Java method exactly: (FF)V takes two floats and returns nothing.
    const Lookup lookups[] = {
        {&mMusicSetDataSource, "MusicSetDataSource", "(Ljava/lang/String;Z)V"},
        {&mMusicStart, "MusicStart", "()V"},
        {&mMusicVolumeMethod, "MusicVolume", "(FF)V"},
        {&mMusicStop, "MusicStop", "()V"},
        {&mMusicPause, "MusicPause", "()V"},
        {&mSetMaxVolume, "SetMaxVolume", "()V"},
        {&mGetLowLatencySampleRate, "getLowLatencySampleRate", "()I"},
        {&mGetLowLatencyFramesPerBuffer, "getLowLatencyFramesPerBuffer", "()I"},
    };
    for (const Lookup& l : lookups) {
        *l.id = env->GetMethodID(cls, l.name, l.signature);
        // A missing method gives a null id and disables only the operation that uses it; the loop
        // goes on with the others.
        if (JniBridge::clearException(env, l.name) || !*l.id) {
            *l.id = nullptr;
            cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: AudioHelper.%s not found", l.name);
        }
    }

    jobject instance = nullptr;
    if (getInstance) {
        instance = env->CallStaticObjectMethod(cls, getInstance);
        // An exception makes the returned object unusable, so it is dropped and treated like a
        // null instance.
        if (JniBridge::clearException(env, "AudioHelper.getInstance") && instance) {
            env->DeleteLocalRef(instance);
            instance = nullptr;
        }
    }
    env->DeleteLocalRef(cls);
    if (!instance) {
        // Music stays inert.
        cLogger::logDebug("soundlib", "no this");
        return;
    }
    // A local reference does not outlive this native call or its thread's frame, so the object is
    // kept through a global one. That also keeps its class loaded, which the stored method ids
    // depend on after cls is released.
    mAudioHelper = env->NewGlobalRef(instance);
    env->DeleteLocalRef(instance);
    if (!mAudioHelper) return;

    // Both numbers are only logged; a missing or throwing method shows as 0.
    jint sampleRate = 0, framesPerBuffer = 0;
    if (mGetLowLatencySampleRate) {
        sampleRate = env->CallIntMethod(mAudioHelper, mGetLowLatencySampleRate);
        if (JniBridge::clearException(env, "AudioHelper.getLowLatencySampleRate")) sampleRate = 0;
    }
    if (mGetLowLatencyFramesPerBuffer) {
        framesPerBuffer = env->CallIntMethod(mAudioHelper, mGetLowLatencyFramesPerBuffer);
        if (JniBridge::clearException(env, "AudioHelper.getLowLatencyFramesPerBuffer")) framesPerBuffer = 0;
    }
    cLogger::logInternal(eLogSeverity::ImportantInfo, "AudioEngine sampleRate:%d framesPerBuffer:%d",
                         static_cast<int>(sampleRate), static_cast<int>(framesPerBuffer));
}

cAudioEngine::~cAudioEngine() {
    // Has to come before the global reference is deleted, because the stop call goes through
    // mAudioHelper.
    stopMusic();
    if (mAudioHelper) {
        if (JNIEnv* env = JniBridge_getJNIEnv()) env->DeleteGlobalRef(mAudioHelper);
        mAudioHelper = nullptr;
    }
    // Sources and buffers that somebody still holds outlive the context:
    // their OpenAL objects go now, while it is current.
    for (auto& list : mSources) {
        for (auto& source : list) source->detach();
    }
    // Buffers go after the sources are detached: OpenAL refuses to delete a buffer that a source
    // still uses.
    for (auto& entry : mBuffers) entry.second->unload();
    mBuffers.clear();
    mSources[0].clear();
    mSources[1].clear();
    if (mContext) {
        for (ALuint id : mBufferIDs) alDeleteBuffers(1, &id);
        for (ALuint id : mSourceIDs) alDeleteSources(1, &id);
        if (mEFXAvailable) {
            if (mReverbEffect) mDeleteEffects(1, &mReverbEffect);
            if (mReverbSlot) mDeleteAuxiliaryEffectSlots(1, &mReverbSlot);
        }
        // The context is made non-current before it is destroyed, and the device is closed last,
        // since OpenAL will not close a device that still has contexts.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mContext);
        mContext = nullptr;
    }
    mBufferIDs.clear();
    mSourceIDs.clear();
    if (mDevice) alcCloseDevice(mDevice);
    mDevice = nullptr;
}

// --- sounds ---

cSoundBuffer* cAudioEngine::loadBuffer(const char* fileName) {
    if (!fileName) return nullptr;
    auto found = mBuffers.find(fileName);
    if (found != mBuffers.end()) return found->second.get();
    shared_ptr<cSoundBuffer> buffer(new cSoundBuffer(fileName));
    if (mContext) buffer->load();  // a silent engine decodes nothing
    // The buffer is cached even if loading failed or was skipped, so a missing file is not
    // searched for again on each call; the empty buffer is returned until it is released from the
    // cache.
    mBuffers[fileName] = buffer;
    return buffer.get();
}

// Starting is left to update(), so the source returned here is not yet playing. The plain pointer
// stays good only until an update finds the sound finished, unless the caller holds a counted
// reference.
cSoundSource* cAudioEngine::playSound(cSoundBuffer* buffer, unsigned flags) {
    if (!mContext || !buffer) return nullptr;
    // Clears any older error, so that the check below reports on alGenSources alone.
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR || id == 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cAudioEngine: no OpenAL source left for %s",
                             buffer->getFileName().c_str());
        return nullptr;
    }
    cSoundSource* source = new cSoundSource(this, buffer, id, flags);
    source->mStartPending = true;
    mSources[mCurrentList].push_back(shared_ptr<cSoundSource>(source));
    return source;
}

cSoundSource* cAudioEngine::playSound2D(const char* fileName, unsigned flags) {
    // Clears the Positional bit whatever the caller passed: flags 3 (Loop and Positional) become
    // 1. A null file name gives a null buffer, for which playSound returns null.
    return playSound(loadBuffer(fileName), flags & ~static_cast<unsigned>(eSoundFlags::Positional));
}

cSoundSource* cAudioEngine::playSound3D(const char* fileName, unsigned flags) {
    // Forces the Positional bit on: flags 1 (Loop) become 3.
    return playSound(loadBuffer(fileName), flags | eSoundFlags::Positional);
}

// Moves the sources worth keeping from the current list to the other one, then swaps their roles.
// Nothing is erased from the middle of a vector, and the other list is empty on entry because each
// pass ends by clearing the one it read.
void cAudioEngine::update() {
    std::vector<shared_ptr<cSoundSource>>& current = mSources[mCurrentList];
    std::vector<shared_ptr<cSoundSource>>& next = mSources[1 - mCurrentList];
    const size_t n = current.size();
    for (size_t i = 0; i < n; ++i) {
        shared_ptr<cSoundSource>& source = current[i];
        // With the global volume below kAudibleVolume a pending source is not started here; if it
        // is not playing and nobody else holds it, it is dropped in this same pass.
        if (source->mStartPending && mSoundVolume >= kAudibleVolume) source->play();
        if (source->isPlaying()) {
            next.push_back(source);
            continue;
        }
        // Finished: kept only while somebody else holds it.
        cSoundSource* raw = source.get();
        // The list's own reference counts as one, so 2 or more means an outside holder. This is
        // read before the reset, which may destroy the object; raw is used afterwards only when
        // another holder keeps it alive.
        const bool heldElsewhere = raw->getRefCount() > 1;
        source.reset();
        if (heldElsewhere) next.push_back(shared_ptr<cSoundSource>(raw));
    }
    current.clear();
    mCurrentList = 1 - mCurrentList;
}

void cAudioEngine::setSoundSourceVolume(float volume) {
    mSoundVolume = volume;
    // Passes each source its own mVolume again, not the new global value, after mSoundVolume has
    // been updated.
    for (auto& source : mSources[mCurrentList]) source->setVolume(source->mVolume);
}

// The clamped linear model fades from full gain at the reference distance to the lowest at the
// maximum. With a rolloff of 1, distances 1 and 101 give a sound 51 away a gain of 1 - 50/100 =
// 0.5. The values are stored even when the engine is silent.
void cAudioEngine::setSourceAttenuation(float referenceDistance, float maxDistance) {
    mReferenceDistance = referenceDistance;
    mMaxDistance = maxDistance;
    if (!mContext) return;
    for (auto& source : mSources[mCurrentList]) {
        // An id of 0 means the source has no OpenAL object to set.
        if (!source->mSourceID) continue;
        alSourcef(source->mSourceID, AL_REFERENCE_DISTANCE, mReferenceDistance);
        alSourcef(source->mSourceID, AL_MAX_DISTANCE, mMaxDistance);
    }
}

void cAudioEngine::setListenerPosition(float x, float y, float z) {
    if (mContext) alListener3f(AL_POSITION, x, y, z);
}

void cAudioEngine::setListenerVelocity(float x, float y, float z) {
    if (mContext) alListener3f(AL_VELOCITY, x, y, z);
}

void cAudioEngine::setListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY,
                                          float upZ) {
    if (!mContext) return;
    // OpenAL takes one array of six floats, the forward vector first and then the up vector.
    const ALfloat orientation[6] = {forwardX, forwardY, forwardZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
}

// Null properties switch the reverb off by emptying the slot, while the effect object is kept for
// the next call.
void cAudioEngine::setReverb(EFXEAXREVERBPROPERTIES* p) {
    if (!mContext || !mEFXAvailable) return;
    alGetError();
    if (p) {
        if (!mReverbEffect) mGenEffects(1, &mReverbEffect);
        // The type comes first, because the parameters below are valid only on an effect that is
        // already a reverb. This is the standard reverb, so the fields that only the EAX reverb
        // knows are not copied.
        mEffecti(mReverbEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        mEffectf(mReverbEffect, AL_REVERB_DENSITY, p->flDensity);
        mEffectf(mReverbEffect, AL_REVERB_DIFFUSION, p->flDiffusion);
        mEffectf(mReverbEffect, AL_REVERB_GAIN, p->flGain);
        mEffectf(mReverbEffect, AL_REVERB_GAINHF, p->flGainHF);
        mEffectf(mReverbEffect, AL_REVERB_DECAY_TIME, p->flDecayTime);
        mEffectf(mReverbEffect, AL_REVERB_DECAY_HFRATIO, p->flDecayHFRatio);
        mEffectf(mReverbEffect, AL_REVERB_REFLECTIONS_GAIN, p->flReflectionsGain);
        mEffectf(mReverbEffect, AL_REVERB_REFLECTIONS_DELAY, p->flReflectionsDelay);
        mEffectf(mReverbEffect, AL_REVERB_LATE_REVERB_GAIN, p->flLateReverbGain);
        mEffectf(mReverbEffect, AL_REVERB_LATE_REVERB_DELAY, p->flLateReverbDelay);
        mEffectf(mReverbEffect, AL_REVERB_AIR_ABSORPTION_GAINHF, p->flAirAbsorptionGainHF);
        mEffectf(mReverbEffect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p->flRoomRolloffFactor);
        mEffecti(mReverbEffect, AL_REVERB_DECAY_HFLIMIT, p->iDecayHFLimit);
        // The slot copies the effect's parameters when it is attached, so this must follow all the
        // settings; a later change to the effect is not heard until it is attached again.
        mAuxiliaryEffectSloti(mReverbSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(mReverbEffect));
    } else {
        mAuxiliaryEffectSloti(mReverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    }
    // One check covers all the calls above, since OpenAL keeps the first error until it is read. A
    // decay time of 25, for instance, is over the limit of 20 and ends here.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        cLogger::logInternal(eLogSeverity::CodeError, "OpenAL error: %s\n", alGetString(error));
        if (mReverbEffect) mDeleteEffects(1, &mReverbEffect);
        // Zeroing the id makes the next call with properties generate a fresh effect.
        mReverbEffect = 0;
    }
}

void cAudioEngine::setReverb(eReverbRoom::Enum) {
    cLogger::logInternal(eLogSeverity::CodeError, "Not implemented use void setReverb(EFXEAXREVERBPROPERTIES* props)");
}

void cAudioEngine::releaseUnusedBuffers() {
    for (auto it = mBuffers.begin(); it != mBuffers.end();) {
        // A count of 1 is the map's own reference. Erasing it destroys the buffer, which deletes
        // its OpenAL object; plain pointers from loadBuffer are not counted and are left dangling.
        if (it->second->getRefCount() == 1) {
            it = mBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns 0 when the engine is silent or OpenAL gives no name. The name is not recorded in
// mBufferIDs, so the caller has to hand it back to releaseSoundBufferID.
ALuint cAudioEngine::getSoundBufferID() {
    ALuint id = 0;
    if (mContext) alGenBuffers(1, &id);
    return id;
}

void cAudioEngine::releaseSoundBufferID(ALuint id) {
    if (id && mContext) alDeleteBuffers(1, &id);
}

ALuint cAudioEngine::getSoundSourceID() {
    ALuint id = 0;
    if (mContext) alGenSources(1, &id);
    return id;
}

void cAudioEngine::releaseSoundSourceID(ALuint id) {
    if (!id || !mContext) return;
    alSourceStop(id);
    alDeleteSources(1, &id);
}

// Pausing the device halts mixing as a whole, so sources keep their state and position for the
// resume. Music is played on the Java side and needs pauseMusic as well.
void cAudioEngine::handleApplicationPause() {
    if (!mDevice || !alcIsExtensionPresent(mDevice, "ALC_SOFT_pause_device")) return;
    auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(mDevice, "alcDevicePauseSOFT"));
    if (pause) pause(mDevice);
}

void cAudioEngine::handleApplicationResume() {
    if (!mDevice || !alcIsExtensionPresent(mDevice, "ALC_SOFT_pause_device")) return;
    auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(mDevice, "alcDeviceResumeSOFT"));
    if (resume) resume(mDevice);
}

// --- music ---

void cAudioEngine::playMusic(const char* name, bool loop) {
    // The loop argument is ignored on this path, so changing it for the current music takes a
    // stopMusic first.
    if (!name || mMusicName == name) {
        // The same music again: resume it.
        JNIEnv* env = mAudioHelper ? JniBridge_getJNIEnv() : nullptr;
        if (env && mMusicStart) {
            env->CallVoidMethod(mAudioHelper, mMusicStart);
            JniBridge::clearException(env, "AudioHelper.MusicStart");
        }
        return;
    }
    // Must come before the name is stored, because stopMusic clears mMusicName.
    stopMusic();
    mMusicLoops = loop;
    mMusicName = name;
    JNIEnv* env = mAudioHelper ? JniBridge_getJNIEnv() : nullptr;
    if (env && mMusicSetDataSource) {
        jstring jname = env->NewStringUTF(name);
        if (!JniBridge::clearException(env, "NewStringUTF") && jname) {
            env->CallVoidMethod(mAudioHelper, mMusicSetDataSource, jname, static_cast<jboolean>(loop));
            JniBridge::clearException(env, "AudioHelper.MusicSetDataSource");
            // Freed by hand, since a native thread that does not return to Java would otherwise
            // pile up local references.
            env->DeleteLocalRef(jname);
        }
    }
    if (env && mMusicStart) {
        env->CallVoidMethod(mAudioHelper, mMusicStart);
        JniBridge::clearException(env, "AudioHelper.MusicStart");
    }
    // Sends the remembered volume again for the new music, including one set while Java could not
    // be reached.
    setMusicVolume(mMusicVolume);
}

// Leaves mMusicName as it is, so playMusic with the same name, or with null, resumes instead of
// loading again.
void cAudioEngine::pauseMusic() {
    JNIEnv* env = mAudioHelper ? JniBridge_getJNIEnv() : nullptr;
    if (!env || !mMusicPause) return;
    env->CallVoidMethod(mAudioHelper, mMusicPause);
    JniBridge::clearException(env, "AudioHelper.MusicPause");
}

void cAudioEngine::stopMusic() {
    // Forgetting the name makes the next playMusic set the data source again, even for the same
    // music.
    mMusicName.clear();
    JNIEnv* env = mAudioHelper ? JniBridge_getJNIEnv() : nullptr;
    if (!env || !mMusicStop) return;
    env->CallVoidMethod(mAudioHelper, mMusicStop);
    JniBridge::clearException(env, "AudioHelper.MusicStop");
}

void cAudioEngine::setMusicVolume(float volume) {
    mMusicVolume = volume;
    JNIEnv* env = mAudioHelper ? JniBridge_getJNIEnv() : nullptr;
    if (!env || !mMusicVolumeMethod) return;
    // The Java method takes two floats, and both get the same value.
    env->CallVoidMethod(mAudioHelper, mMusicVolumeMethod, static_cast<jfloat>(volume), static_cast<jfloat>(volume));
    JniBridge::clearException(env, "AudioHelper.MusicVolume");
}

}  // namespace Orvo
