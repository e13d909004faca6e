// Arbitrary bytes as an engine-sound description (".snd"): its layers read and
// mixed over a sweep of rpm and throttle, without an audio engine.
#include "game/gameplay/vehicles/EngineSound.h"

#include <host/log_capture.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cEngineSoundSim sim;
    if (!sim.createWithMemory(bytes, static_cast<unsigned>(length), "fuzz.snd")) return 0;
    for (int i = 0; i < 12; ++i) {
        const float rpm = 500.0f * static_cast<float>(i);
        sim.update(1.0f / 60, rpm, (i & 1) ? 1.0f : 0.0f, Orvo::vec3(0, 0, 0));
        for (size_t l = 0; l < sim.getLayerCount(); ++l) {
            const sEngineSoundLayer* layer = sim.getLayer(l);
            const float pitch = layer->pitchFor(rpm);
            // A layer without a usable natural rpm keeps pitch 1: never a division by zero.
            if (!(layer->naturalRpm > 0.0f) && pitch != 1.0f) std::abort();
        }
    }
    sim.pause();
    sim.update(0.1f, 3000.0f, 1.0f, Orvo::vec3(0, 0, 0));
    sim.resume();
    if (sim.getOnLevel() < 0.0f || sim.getOnLevel() > 1.0f || sim.getOffLevel() < 0.0f || sim.getOffLevel() > 1.0f)
        std::abort();
    return 0;
}
