#include "Core/audio/SoundBuffer.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvo {

namespace {

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The format fields of a "fmt " chunk: tag, channels, rate, ..., bits per sample.
const uint64_t kFormatFieldsSize = 16;

// The CRC of Ogg pages: polynomial 0x04C11DB7, MSB first, no reflection,
// initial value 0, no final XOR, over the page with its CRC field as zeros.
uint32_t oggCrc(const uint8_t* page, size_t length) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// The length of the prefix of `data` made of whole Ogg pages whose CRC holds:
// a page cut short or damaged ends the stream there, so the decoder never
// sees damaged bytes (it is not safe on them).
size_t wholeOggPages(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 27) {
        const uint8_t* page = data + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) break;
        const size_t segments = page[26];
        if (size - at < 27 + segments) break;
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += page[27 + i];
        if (size - at < length || oggCrc(page, length) != readU32(page + 22)) break;
        at += length;
    }
    return at;
}

// The Vorbis identification header at the start of the first page's data:
// version 0, one or two channels, a sample rate, block sizes 2^6 to 2^13 in
// order, and the framing bit.
bool plausibleVorbisStart(const uint8_t* data, size_t size) {
    if (size < 28) return false;
    const size_t segments = data[26];
    const size_t header = 27 + segments;
    if (segments == 0 || data[27] < 30 || size < header + 30) return false;
    const uint8_t* id = data + header;
    if (id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0 || readU32(id + 7) != 0) return false;
    if (id[11] != 1 && id[11] != 2) return false;
    if (readU32(id + 12) == 0) return false;
    const unsigned small = id[28] & 15, large = id[28] >> 4;
    if (small < 6 || large > 13 || small > large) return false;
    return (id[29] & 1) != 0;
}

// The first three packets of the stream (identification, comments, setup),
// put together from the lacing of whole pages; false when they are not there.
bool vorbisHeaderPackets(const uint8_t* data, size_t size, std::vector<uint8_t> packets[3]) {
    int packet = 0;
    size_t at = 0;
    while (packet < 3 && size - at >= 27) {
        const uint8_t* page = data + at;
        const size_t segments = page[26];
        size_t body = at + 27 + segments;
        for (size_t i = 0; i < segments && packet < 3; ++i) {
            const size_t lace = page[27 + i];
            packets[packet].insert(packets[packet].end(), data + body, data + body + lace);
            body += lace;
            if (lace < 255) ++packet;
        }
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += page[27 + i];
        at += length;
    }
    return packet == 3;
}

// Reads bits least significant first, as Vorbis packs them.
class cBitReader {
public:
    cBitReader(const uint8_t* data, size_t size) : mData(data), mBits(static_cast<uint64_t>(size) * 8) {}
    bool read(unsigned count, uint32_t& value) {
        if (count > 32 || mBits - mAt < count) return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++mAt)
            value |= static_cast<uint32_t>((mData[mAt >> 3] >> (mAt & 7)) & 1) << i;
        return true;
    }
    bool skip(uint64_t count) {
        if (mBits - mAt < count) return false;
        mAt += count;
        return true;
    }

private:
    const uint8_t* mData;
    uint64_t mBits, mAt = 0;
};

unsigned bitLength(uint32_t v) {
    unsigned n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The codebooks of the setup header, read far enough to know what the decoder
// will allocate for them: every size they claim must be carried by the packet
// itself, and all of them together stay within a few megabytes. The decoder
// trusts these sizes (a small damaged header could make it ask for gigabytes).
bool plausibleCodebooks(const std::vector<uint8_t>& setup) {
    if (setup.size() < 8 || setup[0] != 5 || std::memcmp(setup.data() + 1, "vorbis", 6) != 0) return false;
    cBitReader bits(setup.data() + 7, setup.size() - 7);
    uint32_t count = 0;
    if (!bits.read(8, count)) return false;
    uint64_t memory = 0;
    const uint64_t kMostMemory = 32u << 20;
    for (uint32_t book = 0; book <= count; ++book) {
        uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
        if (!bits.read(24, sync) || sync != 0x564342 || !bits.read(16, dimensions) || !bits.read(24, entries) ||
            !bits.read(1, ordered))
            return false;
        if (dimensions == 0 || entries == 0) return false;
        uint32_t v = 0;
        if (!ordered) {
            uint32_t sparse = 0;
            if (!bits.read(1, sparse)) return false;
            for (uint32_t e = 0; e < entries; ++e) {
                uint32_t used = 1;
                if (sparse && !bits.read(1, used)) return false;
                if (used && !bits.read(5, v)) return false;
            }
        } else {
            uint32_t entry = 0;
            if (!bits.read(5, v)) return false;
            while (entry < entries) {
                uint32_t number = 0;
                if (!bits.read(bitLength(entries - entry), number)) return false;
                if (number > entries - entry) return false;
                entry += number;
                if (number == 0 && !bits.skip(1)) return false;  // no progress: it must run out of bits
            }
        }
        uint32_t lookup = 0;
        if (!bits.read(4, lookup) || lookup > 2) return false;
        uint64_t values = 0;
        if (lookup != 0) {
            uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
            if (!bits.read(32, minimum) || !bits.read(32, delta) || !bits.read(4, valueBits) || !bits.read(1, sequence))
                return false;
            if (lookup == 1) {
                // The largest r with r^dimensions <= entries.
                auto fits = [dimensions, entries](uint64_t base) {
                    uint64_t power = 1;
                    for (uint32_t d = 0; d < dimensions; ++d) {
                        power *= base;
                        if (power > entries) return false;
                    }
                    return true;
                };
                uint64_t r = static_cast<uint64_t>(std::floor(std::exp(std::log(double(entries)) / dimensions)));
                while (r > 0 && !fits(r)) --r;
                while (fits(r + 1)) ++r;
                values = r;
            } else {
                values = static_cast<uint64_t>(entries) * dimensions;
            }
            if (!bits.skip(values * (valueBits + 1))) return false;
        }
        // Code words, their sorted copies and the values, expanded to every entry.
        memory += static_cast<uint64_t>(entries) * 16 + static_cast<uint64_t>(entries) * dimensions * 4 + values * 4;
        if (memory > kMostMemory) return false;
    }
    return true;
}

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

bool cSoundBuffer::decode(const void* data, unsigned size, ALenum& format, void*& samples, unsigned& byteCount,
                          unsigned& sampleRate, bool& allocated) {
    return loadWav(data, size, format, samples, byteCount, sampleRate, allocated) ||
           loadVorbis(data, size, format, samples, byteCount, sampleRate, allocated);
}

void cSoundBuffer::upload(const void* data, unsigned size) {
    ALenum format = 0;
    void* samples = nullptr;
    unsigned byteCount = 0, sampleRate = 0;
    bool allocated = false;
    if (!decode(data, size, format, samples, byteCount, sampleRate, allocated)) {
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
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t whole = wholeOggPages(bytes, size);
    if (whole == 0 || !plausibleVorbisStart(bytes, whole)) return false;
    std::vector<uint8_t> headers[3];
    if (!vorbisHeaderPackets(bytes, whole, headers) || !plausibleCodebooks(headers[2])) return false;
    int channels = 0, rate = 0;
    short* decoded = nullptr;
    int perChannel = stb_vorbis_decode_memory(bytes, static_cast<int>(whole), &channels, &rate, &decoded);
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
