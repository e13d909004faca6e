// 32 one-shot sounds started and reclaimed per frame on the null output
// device, through the audio engine and, as the baseline, on OpenAL directly.
// Frames are paced at 60 per second (the wait is not timed), so the sounds of
// one frame have finished when the next frame reclaims them, as in the game.
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundBuffer.h"
#include "Core/audio/SoundSource.h"
#include "Core/files/FileManager.h"

#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes a short WAV file, then times frames that start 32 sounds and clear away the finished
// ones, once through cAudioEngine and once on bare OpenAL sources. Both benchmarks load the file
// before their first frame and pass the frame to runPaced, which reports the time of the frame
// alone and then sleeps. The WAV file has to exist before either benchmark runs, so main writes it
// first and removes it at the end.
const int kSoundsPerFrame = 32;
// One sixtieth of a second: 1,000,000 / 60 is about 16,667 microseconds, over eight times the
// length of the click.
const std::chrono::microseconds kFrame(16667);
const char* const kSoundFile = "/tmp/orvo-bench-click.wav";

// 2 ms of a 16-bit mono click at 44.1 kHz.
void writeClick() {
    // 88 / 44100 s is just under 2 ms, and gives 176 bytes of samples.
    const unsigned frames = 88, rate = 44100;
    FILE* f = std::fopen(kSoundFile, "wb");
    if (!f) return;
    // Both helpers write in the host's byte order; WAV fields are little-endian, so the host must
    // be too.
    auto u32 = [f](unsigned v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](unsigned short v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // 36 is what follows this field besides the samples: 4 for WAVE, 8 + 16 for the format chunk,
    // 8 for the data header. Here 36 + 176 = 212.
    u32(36 + frames * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // A 16-byte format chunk: PCM, one channel, rate, bytes per second, 2 bytes per frame, 16
    // bits. The comma operator runs the writes from left to right.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f);
    u32(frames * 2);
    // A rising ramp; the last sample is 87 * 300 = 26100, which still fits a signed 16-bit sample.
    for (unsigned i = 0; i < frames; ++i) u16(static_cast<unsigned short>(i * 300));
    std::fclose(f);
}

// Reports each frame's time by hand, so a benchmark that uses it must be registered with
// UseManualTime.
template <class Frame>
void runPaced(benchmark::State& state, Frame frame) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Sleeps until a point counted from the frame's start, so the frame's own time is part of
        // the period; a frame that overruns does not sleep.
        std::this_thread::sleep_until(start + kFrame);
    }
}

void BM_AudioEngine_32OneShotsPerFrame(benchmark::State& state) {
    Orvo::cFileManager files;
    Orvo::cAudioEngine engine;
    if (engine.isSilent()) {
        state.SkipWithError("no null output device");
        return;
    }
    engine.loadBuffer(kSoundFile);
    size_t dropped = 0;
    runPaced(state, [&]() {
        for (int i = 0; i < kSoundsPerFrame; ++i) {
            if (!engine.playSound2D(kSoundFile, 0)) ++dropped;
        }
        engine.update();
    });
    state.counters["live_sources"] = static_cast<double>(engine.getTrackedSourceCount());
    state.counters["refused"] = static_cast<double>(dropped);
}
// 300 frames at 60 per second take about 5 seconds of real time.
BENCHMARK(BM_AudioEngine_32OneShotsPerFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The baseline: the same work written against OpenAL alone.
void BM_OpenAL_32OneShotsPerFrame(benchmark::State& state) {
    Orvo::cFileManager files;
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context) {
        state.SkipWithError("no null output device");
        if (device) alcCloseDevice(device);
        return;
    }
    alcMakeContextCurrent(context);
    ALuint buffer = 0;
    {
        // The block keeps the file alive until alBufferData has copied the samples.
        Orvo::shared_ptr<Orvo::cFile> file = files.load(kSoundFile);
        ALenum format;
        void* samples;
        unsigned bytes, rate;
        bool allocated;
        Orvo::cSoundBuffer::loadWav(file->getData(), file->getSize(), format, samples, bytes, rate, allocated);
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format, samples, static_cast<ALsizei>(bytes), static_cast<ALsizei>(rate));
    }
    std::vector<ALuint> live, next;
    runPaced(state, [&]() {
        for (int i = 0; i < kSoundsPerFrame; ++i) {
            ALuint s = 0;
            alGenSources(1, &s);
            // The settings the engine gives every source.
            alSourcei(s, AL_LOOPING, AL_FALSE);
            // With the position at the origin, a listener-relative source sits at the listener, so
            // distance plays no part.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcef(s, AL_MIN_GAIN, 0.0f);
            alSourcef(s, AL_MAX_GAIN, 1.0f);
            alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(s, AL_MAX_DISTANCE, 3.402823e38f);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSourcef(s, AL_PITCH, 1.0f);
            alSourcef(s, AL_GAIN, 1.0f);
            // Leaves auxiliary send 0 without an effect slot or filter.
            alSource3i(s, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
            alSourcePlay(s);
            live.push_back(s);
        }
        next.clear();
        // The previous frame's 32 sources have stopped and are deleted here, while the 32 just
        // started are still playing and are kept. So up to 64 exist at once and 32 remain.
        for (ALuint s : live) {
            ALint st = 0;
            alGetSourcei(s, AL_SOURCE_STATE, &st);
            if (st == AL_PLAYING) {
                next.push_back(s);
            } else {
                alDeleteSources(1, &s);
            }
        }
        // Swapping lets both vectors keep their storage from frame to frame.
        live.swap(next);
    });
    state.counters["live_sources"] = static_cast<double>(live.size());
    // Sources go before the buffer, since OpenAL refuses to delete a buffer still attached to a
    // source. The context is then released and destroyed before its device is closed.
    for (ALuint s : live) alDeleteSources(1, &s);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenAL_32OneShotsPerFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a driver already chosen in the environment. This has to come before a
    // device is opened.
    setenv("ALSOFT_DRIVERS", "null", 0);  // no sound card here
    writeClick();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kSoundFile);
    return 0;
}
