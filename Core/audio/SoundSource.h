// One playing sound: a counted OpenAL source over a sound buffer, 2D
// (listener-relative) or 3D. The audio engine keeps it alive until it stops
// and nobody else holds it.
#pragma once

#include "Core/SmartPtr.h"

#include <AL/al.h>

namespace Orvo {

class cSoundBuffer;
class cAudioEngine;

class cSoundSource : public cSmartPtrBase {
public:
    ~cSoundSource() override;

    // Each clears the pending start, then plays, stops or pauses.
    void play();
    void stop();
    void pause();
    // True while a start is pending at an audible volume, else whether OpenAL plays it.
    bool isPlaying() const;
    // Own volume; the gain is own volume times the engine's sound volume.
    void setVolume(float volume);
    float getVolume() const { return mVolume; }
    void setPosition(float x, float y, float z);
    void setPitch(float pitch);
    // Routes the first auxiliary send to the engine's reverb slot, or to none.
    void setReverbEnabled(bool enabled);

    bool isStartPending() const { return mStartPending; }
    ALuint getSourceID() const { return mSourceID; }
    cSoundBuffer* getBuffer() const { return mBuffer.get(); }

private:
    friend class cAudioEngine;
    cSoundSource(cAudioEngine* engine, cSoundBuffer* buffer, ALuint sourceID, unsigned flags);
    // The engine goes away first: the OpenAL source and the buffer go now.
    void detach();
    void applyGain();

    bool mStartPending = false;
    ALuint mSourceID = 0;
    shared_ptr<cSoundBuffer> mBuffer;
    float mVolume = 1.0f;
    cAudioEngine* mEngine;  // null once detached
};

}  // namespace Orvo
