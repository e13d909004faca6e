#include "Core/audio/SoundBuffer.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Orvo {

namespace {

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The format fields of a "fmt " chunk: tag, channels, rate, ..., bits per sample.
const uint64_t kFormatFieldsSize = 16;

}  // namespace

cSoundBuffer::cSoundBuffer(const char* fileName) : mFileName(fileName ? fileName : "") {}

cSoundBuffer::~cSoundBuffer() { unload(); }

void cSoundBuffer::unload() {
    if (mBufferID) alDeleteBuffers(1, &mBufferID);
    mBufferID = 0;
}

void cSoundBuffer::load() {
    unload();
    alGetError();
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file = files ? files->load(mFileName.c_str()) : shared_ptr<cFile>();
    if (!file || !file->isLoaded()) {
        cLogger::logInternal(eLogSeverity::AssetError, "Sound File not found: %s", mFileName.c_str());
        return;
    }
    upload(file->getData(), file->getSize());
}

void cSoundBuffer::upload(const void* data, unsigned size) {
    ALenum format = 0;
    void* samples = nullptr;
    unsigned byteCount = 0, sampleRate = 0;
    bool allocated = false;
    if (!loadWav(data, size, format, samples, byteCount, sampleRate, allocated) &&
        !loadVorbis(data, size, format, samples, byteCount, sampleRate, allocated)) {
        return;  // undecodable: an empty buffer, silently
    }
    alGenBuffers(1, &mBufferID);
    if (alGetError() == AL_NO_ERROR) {
        alBufferData(mBufferID, format, samples, static_cast<ALsizei>(byteCount), static_cast<ALsizei>(sampleRate));
        if (alGetError() != AL_NO_ERROR) unload();
    } else {
        mBufferID = 0;
    }
    if (allocated) std::free(samples);
}

bool cSoundBuffer::loadWav(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                           unsigned& sampleRate, bool& allocated) {
    if (!data || size < 13) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;

    bool haveFormat = false, haveData = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* sampleData = nullptr;
    uint64_t sampleBytes = 0;
    // A chunk of odd size is followed by one pad byte, as RIFF has it, so the
    // next chunk starts on an even offset. Sizes are taken in 64 bits, so a
    // huge one ends the walk instead of wrapping around.
    uint64_t offset = 12;
    while (offset + 8 < size) {
        const uint8_t* chunk = bytes + offset;
        const uint64_t chunkSize = readU32(chunk + 4);
        const uint64_t body = offset + 8;
        const uint64_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < kFormatFieldsSize || available < kFormatFieldsSize) return false;
            const uint8_t* f = bytes + body;
            if (readU16(f) != 1) return false;  // PCM only
            channels = readU16(f + 2);
            rate = readU32(f + 4);
            bits = readU16(f + 14);
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            sampleData = bytes + body;
            sampleBytes = chunkSize < available ? chunkSize : available;  // cut at the end of the file
            haveData = true;
        }
        offset = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat || !haveData) return false;

    // Whole frames only: a file cut inside a frame keeps the frames before.
    const unsigned frameSize = channels * (bits / 8u);
    sampleBytes -= sampleBytes % frameSize;
    if (channels == 1) {
        format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    } else {
        format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    }
    samples = const_cast<uint8_t*>(sampleData);
    byteCount = static_cast<unsigned>(sampleBytes);
    sampleRate = rate;
    allocated = false;
    return true;
}

bool cSoundBuffer::loadVorbis(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                              unsigned& sampleRate, bool& allocated) {
    if (!data || size == 0 || size > static_cast<unsigned>(INT_MAX)) return false;
    int channels = 0, rate = 0;
    short* decoded = nullptr;
    int perChannel = stb_vorbis_decode_memory(static_cast<const unsigned char*>(data), static_cast<int>(size),
                                              &channels, &rate, &decoded);
    if (perChannel < 0 || (channels != 1 && channels != 2) || !decoded) {
        std::free(decoded);
        return false;
    }
    format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    samples = decoded;
    byteCount = static_cast<unsigned>(perChannel) * static_cast<unsigned>(channels) * 2u;
    sampleRate = static_cast<unsigned>(rate);
    allocated = true;
    return true;
}

}  // namespace Orvo
