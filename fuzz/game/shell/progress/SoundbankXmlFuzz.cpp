// Arbitrary bytes as the sound bank ("sounds/soundbank.xml"), its sounds put in slots (no audio engine).
#include "game/shell/progress/SoundData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    cSoundData bank;
    if (bank.initWithMemory(bytes, size, "soundbank.xml")) {
        for (const cSound* s : bank.getSounds()) bank.createSoundInstanceWithSoundsByAlias(eSound::Hit, s->mAlias.c_str(), nullptr);
        if (cSoundInstance* slot = bank.getSoundInstance(eSound::Hit)) slot->play(false, false, 1.0f);
        bank.update(0.1f);
    }
    return 0;
}
