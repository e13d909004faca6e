// Chunk streams: nested, tagged, length-prefixed chunks (a 32-bit id, a
// 32-bit payload size, the payload) holding little-endian values, strings and
// data blocks padded to 4 bytes. Every saved game object is one such blob.
// cChunkWriter builds a stream in a growing buffer; cChunkReader walks one
// over a memory block it does not own, never reading outside it; cWriter
// only appends bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace Orvo {

// The id of the four bytes a, b, c, d as one little-endian word.
constexpr unsigned makeChunkId(char a, char b, char c, char d) {
    return static_cast<unsigned>(static_cast<unsigned char>(a)) |
           (static_cast<unsigned>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<unsigned>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(d)) << 24);
}

class cChunkWriter {
public:
    static constexpr unsigned kInitialCapacity = 4096;
    static constexpr unsigned kMinGrowth = 1024;

    cChunkWriter();
    ~cChunkWriter();
    cChunkWriter(const cChunkWriter&) = delete;
    cChunkWriter& operator=(const cChunkWriter&) = delete;

    // Appends id and a placeholder size word and opens the chunk.
    void writeChunkBegin(unsigned id);
    // Closes the innermost chunk: its size word becomes the bytes written after it.
    void writeChunkEnd();

    void writeInt32(int value);
    void writeUInt32(unsigned value);
    void writeFloat(float value);
    void writeUInt64(unsigned long long value);  // low word first
    // The bytes, a zero byte, zero padding to a multiple of 4 (null writes "").
    void writeString(const char* text);
    // The bytes, zero padding to a multiple of 4.
    void writeData(const void* data, int size);
    void writeRaw(const void* data, int size);

    // Null and 0 (with a log line) while a chunk is open.
    const void* getData() const;
    unsigned getDataSize() const;
    unsigned getCapacity() const { return mCapacity; }

private:
    void pad(unsigned appended);

    std::vector<unsigned> mOpen;  // offsets of the open chunks' size words
    unsigned char* mBuffer = nullptr;
    unsigned mCapacity = 0;
    unsigned mPosition = 0;
};

class cChunkReader {
public:
    cChunkReader(const void* data, unsigned size);

    // Opens the next chunk of the current range; false (nothing read, no log)
    // without a range, with fewer than 8 bytes left, or when its payload would
    // run past the current range.
    bool readChunkBegin(unsigned* id, unsigned* size);
    // Leaves the current range: the read position jumps to its end.
    void readChunkEnd();

    // 0 (with a log line) when no range is open or the value does not fit.
    int readInt32();
    unsigned readUInt32();
    float readFloat();
    unsigned long long readUInt64();
    // The string inside the block; "" (with a log line) when it has no
    // terminator before the range end, or no range is open. Never null.
    const char* readString();
    // n bytes inside the block, or null.
    const void* readData(int n);
    // Bytes left in the current range (0 without one).
    unsigned getChunkSizeFromPos() const;

private:
    bool need(unsigned n);

    const unsigned char* mData;
    std::vector<uint64_t> mEnds;  // range ends; the whole block at the bottom
    uint64_t mPosition = 0;       // may pass the range end after a padded string
};

// An append-only byte buffer.
class cWriter {
public:
    static constexpr unsigned kGrowth = 4096;

    explicit cWriter(unsigned capacity = 4096);
    void write(const void* data, unsigned length);

    const unsigned char* getData() const { return mData.data(); }
    unsigned getLength() const { return mLength; }
    unsigned getCapacity() const { return static_cast<unsigned>(mData.size()); }

private:
    std::vector<unsigned char> mData;  // its size is the capacity
    unsigned mLength = 0;
};

}  // namespace Orvo
