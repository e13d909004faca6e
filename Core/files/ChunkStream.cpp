/*
 * Builds and walks streams of nested chunks in memory, and offers a plain append buffer besides.
 * All typed writes end in writeRaw; a chunk's size is unknown at its start, so writeChunkEnd fills
 * it in later from the offset kept in mOpen. The reader keeps a stack of absolute range ends and
 * checks against the innermost one before it touches data. Begin and end calls must pair up on
 * both sides: the writer withholds its data while a chunk is open, and the reader reaches the next
 * sibling only after closing the current chunk. Integers are put together by shifts, so the byte
 * order of the machine does not matter.
 */
#include "Core/files/ChunkStream.h"

#include "Core/diagnostics/Logger.h"

#include <cstdlib>
#include <cstring>

namespace Orvo {

namespace {

void putLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t getLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Has static storage, so readString can return it without any lifetime concern.
const char kEmptyString[] = "";
const unsigned char kZeros[4] = {0, 0, 0, 0};

}  // namespace

// ---- writer ----

cChunkWriter::cChunkWriter()
    : mBuffer(static_cast<unsigned char*>(std::malloc(kInitialCapacity))), mCapacity(mBuffer ? kInitialCapacity : 0) {}

cChunkWriter::~cChunkWriter() { std::free(mBuffer); }

void cChunkWriter::writeRaw(const void* data, int size) {
    if (size <= 0 || !data) return;
    const unsigned n = static_cast<unsigned>(size);
    // mPosition never exceeds mCapacity, so this subtraction cannot wrap, whereas adding n to the
    // position could.
    if (n > mCapacity - mPosition) {
        // Grows by the larger of n and 1024, so the new bytes always fit. At position 4090 of
        // 4096, writing 10 bytes gives a capacity of 5120, and writing 3000 gives 7096.
        const unsigned capacity = mCapacity + (n > kMinGrowth ? n : kMinGrowth);
        unsigned char* grown = static_cast<unsigned char*>(std::malloc(capacity));
        if (!grown) {
            cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkWriter error: out of memory");
            return;
        }
        // At position 0 there is nothing to keep, and the buffer may be null if the constructor's
        // allocation failed.
        if (mPosition) std::memcpy(grown, mBuffer, mPosition);
        std::free(mBuffer);
        mBuffer = grown;
        mCapacity = capacity;
    }
    std::memcpy(mBuffer + mPosition, data, n);
    mPosition += n;
}

void cChunkWriter::pad(unsigned appended) {
    // Works from the length of the piece just written, not from the position, so alignment holds
    // only if the stream was aligned before it. A 5-byte piece gets 3 zeros.
    const unsigned rest = appended % 4;
    if (rest) writeRaw(kZeros, static_cast<int>(4 - rest));
}

void cChunkWriter::writeChunkBegin(unsigned id) {
    writeUInt32(id);
    // An offset is kept because growth moves the buffer and would invalidate a pointer. It is
    // taken after the id, so it marks the size word.
    mOpen.push_back(mPosition);
    writeUInt32(id);  // placeholder until the chunk ends
}

void cChunkWriter::writeChunkEnd() {
    if (mOpen.empty()) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkWriter error: ChunkBegin/End mismatch");
        return;
    }
    const unsigned sizeWord = mOpen.back();
    mOpen.pop_back();
    // The size leaves out the id and the size word. A chunk at offset 0 holding one integer has
    // its size word at 4 and ends at 12, which gives 12 - 8 = 4. The test keeps the patch inside
    // the bytes really written.
    if (sizeWord + 4 <= mPosition) putLE32(mBuffer + sizeWord, mPosition - (sizeWord + 4));
}

void cChunkWriter::writeInt32(int value) { writeUInt32(static_cast<unsigned>(value)); }

void cChunkWriter::writeUInt32(unsigned value) {
    unsigned char b[4];
    putLE32(b, value);
    writeRaw(b, 4);
}

void cChunkWriter::writeFloat(float value) {
    uint32_t bits;
    // Copies the bit pattern, so the value comes back exactly, NaN payloads aside from any float
    // conversion.
    std::memcpy(&bits, &value, 4);
    writeUInt32(bits);
}

void cChunkWriter::writeUInt64(unsigned long long value) {
    writeUInt32(static_cast<unsigned>(value & 0xffffffffu));
    writeUInt32(static_cast<unsigned>(value >> 32));
}

void cChunkWriter::writeString(const char* text) {
    if (!text) text = kEmptyString;
    // The terminator counts towards the padding: "abc" takes 4 bytes, "abcd" takes 8.
    const size_t n = std::strlen(text) + 1;
    writeRaw(text, static_cast<int>(n));
    pad(static_cast<unsigned>(n));
}

void cChunkWriter::writeData(const void* data, int size) {
    // The size itself is not stored; the reader has to know it or take it from the chunk size.
    if (size <= 0) return;
    writeRaw(data, size);
    pad(static_cast<unsigned>(size));
}

const void* cChunkWriter::getData() const {
    if (!mOpen.empty()) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkWriter error: Unclosed chunk");
        return nullptr;
    }
    return mBuffer;
}

unsigned cChunkWriter::getDataSize() const {
    if (!mOpen.empty()) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkWriter error: Unclosed chunk");
        return 0;
    }
    return mPosition;
}

// ---- reader ----

cChunkReader::cChunkReader(const void* data, unsigned size) : mData(static_cast<const unsigned char*>(data)) {
    // Null data gets an empty range, so the range checks fail before mData is used.
    mEnds.push_back(data ? size : 0);
}

bool cChunkReader::readChunkBegin(unsigned* id, unsigned* size) {
    if (mEnds.empty()) return false;
    const uint64_t end = mEnds.back();
    // The position can lie past the end after a padded string or block, so this is tested first;
    // the subtraction would wrap otherwise.
    if (mPosition > end || end - mPosition < 8) return false;
    const unsigned chunkId = getLE32(mData + mPosition);
    const unsigned chunkSize = getLE32(mData + mPosition + 4);
    // Compared with what is left after the 8 header bytes, without an addition that could
    // overflow. Up to here the reader is unchanged, so a failed call leaves it where it was.
    if (chunkSize > end - mPosition - 8) return false;
    mPosition += 8;
    mEnds.push_back(mPosition + chunkSize);
    if (id) *id = chunkId;
    if (size) *size = chunkSize;
    return true;
}

void cChunkReader::readChunkEnd() {
    if (mEnds.empty()) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkReader error: no active chunk");
        return;
    }
    // Skips whatever was not read and also pulls back a position that padding carried past the
    // end. The block's own range can be closed too, after which reads fail.
    mPosition = mEnds.back();
    mEnds.pop_back();
}

bool cChunkReader::need(unsigned n) {
    if (mEnds.empty()) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkReader error: no active chunk");
        return false;
    }
    const uint64_t end = mEnds.back();
    if (mPosition > end || end - mPosition < n) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkReader error: buffer overrun");
        return false;
    }
    return true;
}

int cChunkReader::readInt32() { return static_cast<int>(readUInt32()); }

unsigned cChunkReader::readUInt32() {
    if (!need(4)) return 0;
    const unsigned v = getLE32(mData + mPosition);
    mPosition += 4;
    return v;
}

float cChunkReader::readFloat() {
    const uint32_t bits = readUInt32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

unsigned long long cChunkReader::readUInt64() {
    // Checked as a whole, so a value that does not fit moves the position by nothing instead of by
    // half.
    if (!need(8)) return 0;
    const unsigned long long low = getLE32(mData + mPosition);
    const unsigned long long high = getLE32(mData + mPosition + 4);
    mPosition += 8;
    return low | (high << 32);
}

const char* cChunkReader::readString() {
    // Asking for zero bytes still checks that a range is open and the position is not past its
    // end.
    if (!need(0)) return kEmptyString;  // callers take the text's length at once
    const uint64_t end = mEnds.back();
    const unsigned char* start = mData + mPosition;
    const size_t left = static_cast<size_t>(end - mPosition);
    const void* zero = left ? std::memchr(start, 0, left) : nullptr;
    const uint64_t length = zero ? static_cast<const unsigned char*>(zero) - start : left;
    // Steps over text and terminator, rounded up to 4: lengths 3, 4 and 5 advance by 4, 8 and 8.
    // Without a terminator this always passes the range end, so further reads fail until the chunk
    // is closed.
    mPosition += (length + 4) & ~static_cast<uint64_t>(3);
    if (!zero) {
        // Never hand out text that runs to the end of the block unterminated.
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkReader error: string without terminator");
        return kEmptyString;
    }
    // The terminator was found inside the range and only the padding is cut short, so the text is
    // still returned.
    if (mPosition > end) cLogger::logInternal(eLogSeverity::CodeError, "chunk read after the end");
    return reinterpret_cast<const char*>(start);
}

const void* cChunkReader::readData(int n) {
    if (n < 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfigChunkReader error: buffer overrun");
        return nullptr;
    }
    if (!need(static_cast<unsigned>(n))) return nullptr;
    const unsigned char* p = mData + mPosition;
    // The padding is not checked against the range, so the position may pass the end; the next
    // read then reports it.
    mPosition += (static_cast<uint64_t>(n) + 3) & ~static_cast<uint64_t>(3);
    return p;
}

unsigned cChunkReader::getChunkSizeFromPos() const {
    if (mEnds.empty() || mPosition >= mEnds.back()) return 0;
    return static_cast<unsigned>(mEnds.back() - mPosition);
}

// ---- plain writer ----

cWriter::cWriter(unsigned capacity) : mData(capacity) {}

void cWriter::write(const void* data, unsigned length) {
    if (!length || !data) return;
    // The sum is formed in 64 bits so that it cannot wrap before the comparison.
    const uint64_t needed = static_cast<uint64_t>(mLength) + length;
    if (needed > mData.size()) {
        // Grows by 4096 or straight to the needed size: from 4096 bytes with 4000 used, 200 more
        // give 8192, while 5000 more give 9000.
        uint64_t capacity = mData.size() + static_cast<uint64_t>(kGrowth);
        if (capacity < needed) capacity = needed;
        mData.resize(static_cast<size_t>(capacity));
    }
    std::memcpy(mData.data() + mLength, data, length);
    mLength += length;
}

}  // namespace Orvo
