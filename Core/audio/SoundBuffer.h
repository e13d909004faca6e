// One decoded sound: a WAV or Ogg Vorbis file uploaded whole into an OpenAL
// buffer. Buffers are cached by file name by the audio engine.
#pragma once

#include "Core/SmartPtr.h"

#include <AL/al.h>

#include <string>

namespace Orvo {

class cSoundBuffer : public cSmartPtrBase {
public:
    explicit cSoundBuffer(const char* fileName);
    ~cSoundBuffer() override;

    // Reads the file through the file manager, decodes it (WAV, else Ogg
    // Vorbis) and uploads the samples. A missing file logs; an undecodable one
    // leaves the buffer empty, silently.
    void load();
    // Releases the OpenAL buffer; the id is 0 afterwards.
    void unload();

    const std::string& getFileName() const { return mFileName; }
    ALuint getBufferID() const { return mBufferID; }

    // The loader's decoding: WAV, else Ogg Vorbis (allocated tells which kept
    // the samples in `data` and which gave memory to free()).
    static bool decode(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                       unsigned& sampleRate, bool& allocated);
    // PCM WAV: the samples point into `data` (allocated = false).
    static bool loadWav(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                        unsigned& sampleRate, bool& allocated);
    // Ogg Vorbis decoded to 16-bit samples from the C allocator (allocated = true: free() them).
    static bool loadVorbis(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                           unsigned& sampleRate, bool& allocated);

private:
    void upload(const void* data, unsigned size);

    std::string mFileName;
    ALuint mBufferID = 0;
};

}  // namespace Orvo
