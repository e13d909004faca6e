// Sound files of any content through the loader's decoding (WAV, else Ogg
// Vorbis through stb_vorbis): WAV samples handed out lie inside the file;
// decoded Vorbis samples are whole 16-bit frames of the format given, every
// byte of them readable, and freed by the caller.
#include "Core/audio/SoundBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ALenum format = 0;
    void* samples = nullptr;
    unsigned bytes = 0, rate = 0;
    bool allocated = false;
    if (!Orvo::cSoundBuffer::decode(data, static_cast<unsigned>(size), format, samples, bytes, rate, allocated))
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(samples);
    unsigned frame = 0;
    switch (format) {
        case AL_FORMAT_MONO8: frame = 1; break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8: frame = 2; break;
        case AL_FORMAT_STEREO16: frame = 4; break;
        default: __builtin_trap();
    }
    if (bytes % frame != 0) __builtin_trap();
    if (allocated) {
        // Vorbis: always 16-bit samples, in memory of their own.
        if (format != AL_FORMAT_MONO16 && format != AL_FORMAT_STEREO16) __builtin_trap();
        if (bytes && !p) __builtin_trap();
    } else if (bytes && (p < data || p + bytes > data + size)) {
        __builtin_trap();
    }
    volatile uint8_t sum = 0;
    for (unsigned i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + p[i]);  // ASan checks each read
    if (allocated) std::free(samples);
    return 0;
}
