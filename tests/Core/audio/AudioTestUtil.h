// Helpers of the audio tests: WAV files written on the fly, a scratch
// directory, and a loopback output device whose mix the tests read back.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

typedef std::vector<uint8_t> Bytes;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A "fmt " chunk body of 16 bytes.
inline Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<uint16_t>(channels * bits / 8));
    put16(b, bits);
    return b;
}

// A chunk header with any declared size, then the body as it is.
inline void putChunk(Bytes& b, const char* id, const Bytes& body, uint32_t declaredSize) {
    putId(b, id);
    put32(b, declaredSize);
    b.insert(b.end(), body.begin(), body.end());
}
// A chunk as a RIFF writer puts it: an odd body is followed by a pad byte.
inline void putChunk(Bytes& b, const char* id, const Bytes& body) {
    putChunk(b, id, body, static_cast<uint32_t>(body.size()));
    if (body.size() % 2) b.push_back(0);
}

inline Bytes riff(const Bytes& chunks) {
    Bytes b;
    putId(b, "RIFF");
    put32(b, static_cast<uint32_t>(4 + chunks.size()));
    putId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// 16-bit samples of a sine at `hz` (amplitude 0.5), or silence for hz = 0.
inline Bytes pcm16(uint32_t rate, float seconds, float hz, int channels = 1) {
    Bytes b;
    int frames = static_cast<int>(rate * seconds);
    for (int i = 0; i < frames; ++i) {
        float s = hz > 0 ? 0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate)) : 0;
        for (int c = 0; c < channels; ++c) put16(b, static_cast<uint16_t>(static_cast<int16_t>(s * 32767)));
    }
    return b;
}

inline Bytes wav16(uint32_t rate, float seconds, float hz, int channels = 1) {
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtBody(1, static_cast<uint16_t>(channels), rate, 16));
    putChunk(chunks, "data", pcm16(rate, seconds, hz, channels));
    return riff(chunks);
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline Bytes readFile(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return b;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::current_path() / "tmp-audio-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) mPath = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// A loopback device mixing stereo float samples at 44.1 kHz when asked to.
class Loopback {
public:
    static constexpr int kRate = 44100;

    Loopback() {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        mRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open && mRender) device = open(nullptr);
    }
    // The device goes to the engine, which closes it.
    ALCdevice* device = nullptr;
    const ALCint* attributes() const { return mAttributes; }

    // Mixes `frames` frames; interleaved left, right.
    std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        if (device) mRender(device, out.data(), frames);
        return out;
    }

    // Root mean square of one channel (0 left, 1 right) over frames [first, end).
    static float rms(const std::vector<float>& mix, int channel, size_t first = 0) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = first * 2 + static_cast<size_t>(channel); i < mix.size(); i += 2, ++n) sum += mix[i] * mix[i];
        return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
    }

private:
    LPALCRENDERSAMPLESSOFT mRender = nullptr;
    const ALCint mAttributes[7] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kRate, 0};
};

// Zero crossings upwards per second in the left channel of a loopback mix, from frame `skip` on
// (the frames before it hold the gain ramps after a change).
inline float heardFrequency(const std::vector<float>& mix, int skip) {
    int crossings = 0;
    const size_t frames = mix.size() / 2;
    const size_t first = static_cast<size_t>(skip) + 1;
    if (frames <= first) return 0.0f;
    for (size_t i = first; i < frames; ++i) {
        if (mix[(i - 1) * 2] < 0.0f && mix[i * 2] >= 0.0f) ++crossings;
    }
    return static_cast<float>(crossings) * Loopback::kRate / static_cast<float>(frames - first);
}

}  // namespace audiotest
