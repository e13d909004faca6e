/*
 * Pins the bytes the chunk writer produces, how the reader walks them, and how both writers'
 * buffers grow. A chunk is four id bytes, a little-endian payload size and the payload, and chunks
 * may nest. The reader keeps a stack of ranges starting with the whole block: a successful
 * readChunkBegin pushes one, readChunkEnd pops it and jumps to its end, and reads are limited by
 * the innermost. Reader tests take writer output or hand-made arrays, and start a LogCapture just
 * before the calls whose messages they count.
 */
#include "Core/files/ChunkStream.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const unsigned kAchs = makeChunkId('A', 'C', 'H', 'S');
const unsigned kUser = makeChunkId('U', 'S', 'E', 'R');
const unsigned kSkip = makeChunkId('S', 'K', 'I', 'P');

// Close every chunk first: with one open, getData gives null and getDataSize 0, so the result
// would be empty.
std::vector<unsigned char> bytesOf(const cChunkWriter& w) {
    const unsigned char* p = static_cast<const unsigned char*>(w.getData());
    return std::vector<unsigned char>(p, p + w.getDataSize());
}

}  // namespace

TEST(ChunkWriter, AChunkWithOneIntIsTwelveBytes) {
    cChunkWriter w;
    w.writeChunkBegin(kAchs);
    w.writeInt32(-2);
    w.writeChunkEnd();
    // The size word counts the payload only, 4, not the 8 header bytes; -2 is stored in two's
    // complement, low byte first.
    const std::vector<unsigned char> expected = {'A', 'C', 'H', 'S', 4, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(bytesOf(w), expected);
}

TEST(ChunkWriter, StringsAndDataArePaddedByTheirOwnLength) {
    const struct {
        const char* text;
        unsigned bytes;
    } cases[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {nullptr, 4}};
    for (const auto& c : cases) {
        cChunkWriter w;
        w.writeInt32(0);  // the padding does not depend on the position
        w.writeRaw("x", 1);
        w.writeString(c.text);
        // The int and the raw byte take 5 bytes, so "abcd" ends at 5 + 8 = 13; padding by position
        // would end at 12.
        EXPECT_EQ(w.getDataSize(), 5 + c.bytes) << (c.text ? c.text : "(null)");
    }
    cChunkWriter w;
    w.writeData("12345", 5);
    w.writeData("1234", 4);
    // 5 bytes pad to 8 and 4 stay 4; data gets no terminator.
    EXPECT_EQ(w.getDataSize(), 12u);
}

TEST(ChunkWriter, GrowsByTheLargerOfTheAppendAnd1024) {
    std::vector<char> block(4096, 'x');
    cChunkWriter a;
    a.writeRaw(block.data(), 4000);
    // Growth from zero would give 4000, so 4096 is the starting capacity.
    EXPECT_EQ(a.getCapacity(), 4096u);
    a.writeRaw(block.data(), 200);
    // 4200 bytes do not fit, and 200 is below the minimum step: 4096 + 1024 = 5120.
    EXPECT_EQ(a.getCapacity(), 5120u);
    cChunkWriter b;
    b.writeRaw(block.data(), 4096);
    std::vector<char> more(3000, 'y');
    b.writeRaw(more.data(), 3000);
    EXPECT_EQ(b.getCapacity(), 7096u);
    EXPECT_EQ(b.getDataSize(), 7096u);
    // The bytes on both sides of the old end show that growing kept the contents.
    EXPECT_EQ(static_cast<const char*>(b.getData())[4095], 'x');
    EXPECT_EQ(static_cast<const char*>(b.getData())[4096], 'y');
}

TEST(ChunkWriter, MismatchesAreLogged) {
    testsupport::LogCapture log;
    cChunkWriter w;
    w.writeChunkEnd();
    EXPECT_EQ(log.count("cConfigChunkWriter error: ChunkBegin/End mismatch"), 1u);
    w.writeChunkBegin(kUser);
    EXPECT_EQ(w.getData(), nullptr);
    EXPECT_EQ(w.getDataSize(), 0u);
    // getData and getDataSize each log once.
    EXPECT_EQ(log.count("cConfigChunkWriter error: Unclosed chunk"), 2u);
    w.writeChunkEnd();
    // An empty chunk is its header alone, so the stray end above wrote nothing.
    EXPECT_EQ(w.getDataSize(), 8u);
}

TEST(ChunkReader, ReadsNestedChunksAndSkipsWhatItDoesNotKnow) {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kSkip);  // unknown to the reader below
    w.writeString("ignored");
    // Nested in the skipped chunk, so the reader must never stop at it.
    w.writeChunkBegin(kAchs);
    w.writeUInt32(9);
    w.writeChunkEnd();
    w.writeChunkEnd();
    w.writeChunkBegin(kUser);
    w.writeInt32(-7);
    w.writeFloat(2.5f);
    w.writeUInt64(0x0123456789abcdefull);
    w.writeString("name");
    w.writeData("\x01\x02\x03", 3);
    w.writeChunkBegin(kAchs);
    w.writeUInt32(42);
    w.writeUInt32(43);  // a newer writer's extra value
    w.writeChunkEnd();
    w.writeInt32(99);  // trailing value the reader does not read
    w.writeChunkEnd();
    const std::vector<unsigned char> blob = bytesOf(w);

    testsupport::LogCapture log;
    cChunkReader r(blob.data(), static_cast<unsigned>(blob.size()));
    EXPECT_EQ(r.readInt32(), 0);
    unsigned id = 0, size = 0, users = 0;
    while (r.readChunkBegin(&id, &size)) {
        if (id == kUser) {
            ++users;
            EXPECT_EQ(r.readInt32(), -7);
            EXPECT_EQ(r.readFloat(), 2.5f);
            EXPECT_EQ(r.readUInt64(), 0x0123456789abcdefull);
            EXPECT_STREQ(r.readString(), "name");
            // Consumes 4 bytes with the padding; otherwise the nested header would be read one
            // byte early.
            const unsigned char* d = static_cast<const unsigned char*>(r.readData(3));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d[2], 3);
            // Overwrites the loop's id and size, which is harmless because the outer id has
            // already been tested.
            ASSERT_TRUE(r.readChunkBegin(&id, &size));
            EXPECT_EQ(id, kAchs);
            EXPECT_EQ(size, 8u);
            EXPECT_EQ(r.getChunkSizeFromPos(), 8u);
            EXPECT_EQ(r.readUInt32(), 42u);
            r.readChunkEnd();
        }
        // For kSkip this is the only call, and it jumps over the whole payload; for kUser it
        // passes the unread 99.
        r.readChunkEnd();
    }
    EXPECT_EQ(users, 1u);
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST(ChunkReader, RefusesShortHeadersAndOversizedChunksSilently) {
    const unsigned char seven[7] = {'A', 'C', 'H', 'S', 0, 0, 0};
    // Claims 5 payload bytes where 4 remain.
    const unsigned char oversized[12] = {'A', 'C', 'H', 'S', 5, 0, 0, 0, 1, 2, 3, 4};
    testsupport::LogCapture log;
    cChunkReader a(seven, 7);
    EXPECT_FALSE(a.readChunkBegin(nullptr, nullptr));
    cChunkReader b(oversized, 12);
    EXPECT_FALSE(b.readChunkBegin(nullptr, nullptr));
    EXPECT_EQ(b.readUInt32(), makeChunkId('A', 'C', 'H', 'S'));  // nothing was consumed
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST(ChunkReader, AnOverrunLogsReturnsZeroAndDoesNotAdvance) {
    // The payload is an int and two bytes, so NEXT starts at offset 14, unaligned.
    const unsigned char data[] = {'A', 'C', 'H', 'S', 6, 0, 0, 0, 1, 0, 0, 0, 7, 7, 'N', 'E', 'X', 'T', 0, 0, 0, 0};
    cChunkReader r(data, sizeof(data));
    unsigned id, size;
    ASSERT_TRUE(r.readChunkBegin(&id, &size));
    EXPECT_EQ(r.readInt32(), 1);
    testsupport::LogCapture log;
    // Two bytes remain in the chunk though the array goes on, so the chunk is the limit.
    EXPECT_EQ(r.readInt32(), 0);
    EXPECT_EQ(r.readUInt64(), 0u);
    EXPECT_EQ(r.readData(3), nullptr);
    EXPECT_EQ(r.getChunkSizeFromPos(), 2u);
    EXPECT_EQ(log.count("cConfigChunkReader error: buffer overrun"), 3u);
    r.readChunkEnd();
    ASSERT_TRUE(r.readChunkBegin(&id, &size));
    EXPECT_EQ(id, makeChunkId('N', 'E', 'X', 'T'));
}

TEST(ChunkReader, AStringWithoutTerminatorReadsAsEmpty) {
    const unsigned char data[] = {'S', 'T', 'R', 'G', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0xAA};
    cChunkReader r(data, sizeof(data));
    ASSERT_TRUE(r.readChunkBegin(nullptr, nullptr));
    testsupport::LogCapture log;
    const char* s = r.readString();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(log.count("cConfigChunkReader error: string without terminator"), 1u) << log.dump();
    // Four bytes would have sufficed for an int, so the failed string read used up the chunk.
    EXPECT_EQ(r.readInt32(), 0);
    EXPECT_EQ(log.count("buffer overrun"), 1u);
}

TEST(ChunkReader, AStringWhosePaddingPassesTheEndIsReadButLogged) {
    const unsigned char data[] = {'S', 'T', 'R', 'G', 5, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 'X', 'Y', 'Z', 'W'};
    cChunkReader r(data, sizeof(data));
    ASSERT_TRUE(r.readChunkBegin(nullptr, nullptr));
    testsupport::LogCapture log;
    EXPECT_STREQ(r.readString(), "abcd");
    EXPECT_EQ(log.count("chunk read after the end"), 1u);
    EXPECT_EQ(r.readInt32(), 0);
    // The padding went 3 bytes past the end; the remainder must read 0, not wrap around.
    EXPECT_EQ(r.getChunkSizeFromPos(), 0u);
    EXPECT_EQ(log.count("buffer overrun"), 1u);
    r.readChunkEnd();  // still lands on the chunk's end
    EXPECT_EQ(r.getChunkSizeFromPos(), 4u);
}

TEST(ChunkReader, ClosingPastTheWholeBlockLogs) {
    const unsigned char data[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    cChunkReader r(data, 8);
    EXPECT_EQ(r.readInt32(), 1);
    r.readChunkEnd();  // pops the whole-block range
    testsupport::LogCapture log;
    EXPECT_EQ(r.readInt32(), 0);
    EXPECT_STREQ(r.readString(), "");
    r.readChunkEnd();
    EXPECT_FALSE(r.readChunkBegin(nullptr, nullptr));
    EXPECT_EQ(r.getChunkSizeFromPos(), 0u);
    // Five calls give three messages, so some of them fail without logging.
    EXPECT_EQ(log.count("cConfigChunkReader error: no active chunk"), 3u) << log.dump();
}

TEST(Writer, GrowsByAtLeast4096) {
    cWriter w(4096);
    std::vector<char> b(9000, 'z');
    w.write(b.data(), 4000);
    EXPECT_EQ(w.getCapacity(), 4096u);
    w.write(b.data(), 200);
    EXPECT_EQ(w.getCapacity(), 8192u);
    w.write(b.data(), 9000);
    // The length needed, 4200 + 9000, exceeds 8192 + 4096 = 12288, so the capacity becomes exactly
    // that length.
    EXPECT_EQ(w.getCapacity(), 13200u);
    EXPECT_EQ(w.getLength(), 13200u);
}
