/*
 * Drives one OpenAL source: the constructor configures the ID it is handed, and later calls act on
 * that ID until detach() deletes it. Gain and reverb slot are read from the engine at the moment
 * of the call, so a changed engine volume is heard only once applyGain() runs again. After
 * detach() the ID is 0 and the engine pointer null, which the methods check before touching
 * OpenAL.
 */
#include "Core/audio/SoundSource.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundBuffer.h"

namespace Orvo {

namespace {
// Compared with the engine's sound volume, not with the source's own.
const float kAudibleVolume = 0.01f;
}  // namespace

cSoundSource::cSoundSource(cAudioEngine* engine, cSoundBuffer* buffer, ALuint sourceID, unsigned flags)
    : mSourceID(sourceID), mBuffer(buffer), mEngine(engine) {
    alSourcei(mSourceID, AL_LOOPING, (flags & eSoundFlags::Loop) ? AL_TRUE : AL_FALSE);
    // Without the Positional flag, positions count from the listener, so the 0, 0, 0 set below
    // lies at the listener.
    alSourcei(mSourceID, AL_SOURCE_RELATIVE, (flags & eSoundFlags::Positional) ? AL_FALSE : AL_TRUE);
    alSourcei(mSourceID, AL_BUFFER, buffer ? static_cast<ALint>(buffer->getBufferID()) : 0);
    alSourcef(mSourceID, AL_MIN_GAIN, 0.0f);
    alSourcef(mSourceID, AL_MAX_GAIN, 1.0f);
    alSourcef(mSourceID, AL_REFERENCE_DISTANCE, engine->mReferenceDistance);
    alSourcef(mSourceID, AL_MAX_DISTANCE, engine->mMaxDistance);
    alSource3f(mSourceID, AL_POSITION, 0, 0, 0);
    alSourcef(mSourceID, AL_PITCH, 1.0f);
    mVolume = 1.0f;
    applyGain();
    setReverbEnabled(false);
    mStartPending = false;
}

cSoundSource::~cSoundSource() { detach(); }

void cSoundSource::detach() {
    if (mSourceID) {
        // The source goes before the buffer reference, since OpenAL refuses to delete a buffer
        // still attached to a source.
        alSourceStop(mSourceID);
        alDeleteSources(1, &mSourceID);
        mSourceID = 0;
    }
    mStartPending = false;
    mBuffer.reset();
    mEngine = nullptr;
}

void cSoundSource::play() {
    mStartPending = false;
    if (mSourceID) alSourcePlay(mSourceID);
}

void cSoundSource::stop() {
    mStartPending = false;
    if (mSourceID) alSourceStop(mSourceID);
}

void cSoundSource::pause() {
    mStartPending = false;
    if (mSourceID) alSourcePause(mSourceID);
}

bool cSoundSource::isPlaying() const {
    // At an engine volume of 0.005 a pending start does not count, and the OpenAL state decides.
    if (mStartPending && mEngine && mEngine->mSoundVolume >= kAudibleVolume) return true;
    if (!mSourceID) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(mSourceID, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void cSoundSource::setVolume(float volume) {
    mVolume = volume;
    applyGain();
}

void cSoundSource::applyGain() {
    // Own volume 0.5 under engine volume 0.5 gives gain 0.25.
    if (mSourceID && mEngine) alSourcef(mSourceID, AL_GAIN, mVolume * mEngine->mSoundVolume);
}

void cSoundSource::setPosition(float x, float y, float z) {
    if (mSourceID) alSource3f(mSourceID, AL_POSITION, x, y, z);
}

void cSoundSource::setPitch(float pitch) {
    if (mSourceID) alSourcef(mSourceID, AL_PITCH, pitch);
}

void cSoundSource::setReverbEnabled(bool enabled) {
    if (!mSourceID || !mEngine || !mEngine->mEFXAvailable) return;
    alSource3i(mSourceID, AL_AUXILIARY_SEND_FILTER,
               enabled ? static_cast<ALint>(mEngine->mReverbSlot) : AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
}

}  // namespace Orvo
