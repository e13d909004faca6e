// WAV files of any content: every sample byte handed out lies inside the file.
#include "Core/audio/SoundBuffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ALenum format = 0;
    void* samples = nullptr;
    unsigned bytes = 0, rate = 0;
    bool allocated = false;
    if (!Orvo::cSoundBuffer::loadWav(data, static_cast<unsigned>(size), format, samples, bytes, rate, allocated))
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(samples);
    if (bytes && (p < data || p + bytes > data + size)) __builtin_trap();
    volatile uint8_t sum = 0;
    for (unsigned i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + p[i]);  // ASan checks each read
    return 0;
}
