// The config store's file format, checking and reading, and MD5 (no Java side needed).
#include "Core/files/Config.h"
#include "Core/files/File.h"
#include "Core/files/FileSettings.h"
#include "Core/files/MD5.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace Orvo;
typedef std::vector<unsigned char> Bytes;

namespace {

// seal() and the stores must use the same key, or the digest check fails.
const char* const kKey = "TestKey0123456789abcd";

// Low byte first whatever the host's byte order: 21 becomes 15 00 00 00 in hex.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Pass zero = false for the four-letter tags, which have no terminator, and for text left
// unterminated on purpose.
void putText(Bytes& b, const std::string& s, bool zero = true) {
    b.insert(b.end(), s.begin(), s.end());
    if (zero) b.push_back(0);
}

// Body plus the digest trailer, as the store writes it.
Bytes seal(Bytes body, const std::string& key = kKey) {
    // The digest covers key, body and suffix in this order; changing the order gives a different
    // digest.
    MD5 m;
    m.update(key.data(), key.size());
    m.update(body.data(), body.size());
    // Read from the shared settings at each call, so a test that changes the suffix must restore
    // it before others seal.
    const std::string& suffix = fileSettings().digestSuffix;
    m.update(suffix.data(), suffix.size());
    const std::string hex = m.finalize().hexdigest();
    // The trailer is the digest as 32 hex characters, not its 16 raw bytes.
    body.insert(body.end(), hex.begin(), hex.end());
    return body;
}

// The 8 bytes before the first record: the magic and the save counter.
Bytes header(uint32_t counter) {
    Bytes b = {'2', 'C', 'F', 'G'};
    put32(b, counter);
    return b;
}

// A cFile holding a copy of the bytes.
struct FileOf {
    explicit FileOf(const Bytes& b) {
        // The extra byte keeps the allocation from being zero-sized for an empty input; the size
        // passed to setData leaves it out. The buffer is handed to the file, so nothing here frees
        // it.
        unsigned char* p = static_cast<unsigned char*>(std::malloc(b.size() + 1));
        if (!b.empty()) std::memcpy(p, b.data(), b.size());
        file.setData(p, static_cast<unsigned>(b.size()));
        // No loader runs in these tests, so the loaded state is set by hand.
        file.setStatus(eFileStatus::Loaded);
    }
    cFile file;
};

}  // namespace

TEST(MD5, Rfc1321TestSuite) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5(c.text), c.hex) << c.text;
        // The same in uneven pieces.
        MD5 m;
        const std::string t = c.text;
        // The pieces are 1, 3, 7, 15, 31 bytes and so on, the last one cut to what is left. The
        // 80-character text splits into those five, 57 bytes, and then 23, so the last piece
        // crosses MD5's 64-byte block boundary.
        for (size_t i = 0, step = 1; i < t.size(); i += step, step = step * 2 + 1) {
            m.update(t.data() + i, std::min(step, t.size() - i));
        }
        EXPECT_EQ(m.hexdigest(), "");  // not finalized yet
        EXPECT_EQ(m.finalize().hexdigest(), c.hex) << c.text;
    }
    // The string constructor finalizes by itself, so hexdigest can follow at once.
    EXPECT_EQ(MD5(std::string(1000000, 'a')).hexdigest(), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(ConfigFormat, TheTwoSettingStoreIs87BytesByteForByte) {
    cConfig config("config.dat", kKey);
    config.setFloat("FxVolume", 1.0f);
    config.setInt("ControlMethod", 1);
    const Bytes bytes = config.serialize(1);

    Bytes expected = header(1);
    putText(expected, "FLOT", false);
    // A record's length includes its tag and the length word: 4 + 4 + 9 for the terminated key + 4
    // for the value = 21.
    put32(expected, 21);
    putText(expected, "FxVolume");
    // The IEEE 754 bits of 1.0f.
    put32(expected, 0x3f800000u);
    putText(expected, "INTR", false);
    put32(expected, 26);
    putText(expected, "ControlMethod");
    put32(expected, 1);
    expected = seal(expected);
    // 8 for the header, 21 and 26 for the records, 32 for the digest.
    ASSERT_EQ(bytes.size(), 87u);
    EXPECT_EQ(bytes, expected);

    FileOf f(bytes);
    cConfig back("config.dat", kKey);
    ASSERT_TRUE(back.processFile(&f.file));
    EXPECT_EQ(back.getSaveCounter(), 1u);
    EXPECT_EQ(back.getFloat("FxVolume", 0.0f), 1.0f);
    EXPECT_EQ(back.getInt("ControlMethod", 0), 1);
    // Writing the loaded store again with the same counter must give the same bytes, so loading
    // neither lost nor added a record.
    EXPECT_EQ(back.serialize(1), bytes);
}

TEST(ConfigFormat, RecordsAreWrittenByTypeThenKey) {
    cConfig config("c", kKey);
    // The values are set in a different order from the expected one, so the output cannot just
    // follow insertion.
    config.setBlob("b", "\x01\x02", 2);
    config.setString("s", "text");
    config.setInt("z", 3);
    config.setInt("a", 4);
    config.setFloat("f", 0.5f);
    const Bytes bytes = config.serialize(7);
    // Floats come first, then ints, strings and blobs, with "a" before "z" among the ints. The
    // string record is 8 + 2 + 5 = 15 bytes. The blob has a size word before its data: 8 + 2 + 4 +
    // 2 = 16, without padding.
    Bytes expected = header(7);
    putText(expected, "FLOT", false), put32(expected, 14), putText(expected, "f"), put32(expected, 0x3f000000u);
    putText(expected, "INTR", false), put32(expected, 14), putText(expected, "a"), put32(expected, 4);
    putText(expected, "INTR", false), put32(expected, 14), putText(expected, "z"), put32(expected, 3);
    putText(expected, "STRG", false), put32(expected, 15), putText(expected, "s"), putText(expected, "text");
    putText(expected, "BLOB", false), put32(expected, 16), putText(expected, "b"), put32(expected, 2);
    expected.push_back(1), expected.push_back(2);
    EXPECT_EQ(bytes, seal(expected));
}

TEST(ConfigFormat, CheckFileTellsWholeCopiesFromDamagedOnes) {
    // The older layout has no counter word, so its records start at offset 4 instead of 8.
    Bytes old = {'O', 'C', 'F', 'G'};
    putText(old, "INTR", false), put32(old, 14), putText(old, "k"), put32(old, 5);
    Bytes badMagic = header(3);
    // Changed before sealing, so the digest matches and only the magic can be refused.
    badMagic[0] = 'X';
    Bytes damaged = seal(header(4));
    // Changed after sealing, so the stored digest no longer matches.
    damaged[2] ^= 1;
    const struct {
        const char* name;
        Bytes bytes;
        bool valid;
        unsigned counter;
    } cases[] = {
        {"2CFG", seal(header(4)), true, 4},
        {"OCFG counts as 0", seal(old), true, 0},
        {"32 bytes, the digest of an empty body", seal(Bytes()), false, 0},
        {"unknown magic", seal(badMagic), false, 0},
        {"wrong digest", damaged, false, 0},
        {"another key", seal(header(4), "OtherKey"), false, 0},
        {"2CFG without its counter word", seal(Bytes({'2', 'C', 'F', 'G', 1})), false, 0},
        {"empty", Bytes(), false, 0},
    };
    cConfig config("c", kKey);
    for (const auto& c : cases) {
        FileOf f(c.bytes);
        // A starting value that no case expects, so a refused file must also have its counter set
        // to 0.
        unsigned counter = 99;
        EXPECT_EQ(config.checkFile(&f.file, &counter), c.valid) << c.name;
        EXPECT_EQ(counter, c.counter) << c.name;
    }
    unsigned counter = 99;
    EXPECT_FALSE(config.checkFile(nullptr, &counter));
    EXPECT_EQ(counter, 0u);
    FileOf ocfg(seal(old));
    ASSERT_TRUE(config.processFile(&ocfg.file));
    EXPECT_EQ(config.getInt("k", 0), 5);
}

TEST(ConfigFormat, TheDigestSuffixIsASetting) {
    cConfig writer("c", kKey);
    writer.setInt("k", 1);
    // Sealed with the default suffix, before the setting changes.
    const Bytes bytes = writer.serialize(1);
    fileSettings().digestSuffix = "another!";
    cConfig reader("c", kKey);
    FileOf f(bytes);
    unsigned counter;
    EXPECT_FALSE(reader.checkFile(&f.file, &counter));
    // The settings are shared by the whole process; without this reset the later tests would run
    // with the changed suffix. The check above is an EXPECT, so a failure there still reaches this
    // line.
    fileSettings() = sFileSettings();
    cConfig defaults("c", nullptr);  // no key: the default key setting
    defaults.setInt("k", 1);
    cConfig keyed("c", sFileSettings::kDefaultDigestKey);
    keyed.setInt("k", 1);
    // The key is part of the digest, so equal bytes mean that a null key and the default key act
    // alike.
    EXPECT_EQ(defaults.serialize(1), keyed.serialize(1));
}

// Keys and values are bounded by their record; a bad record is skipped, a bad
// length ends the reading and keeps what was read.
TEST(ConfigFormat, RecordsAreBoundedByTheirLength) {
    // The whole body is sealed below, bad records included, so the digest passes and only the
    // record parsing is tested.
    Bytes body = header(2);
    putText(body, "INTR", false), put32(body, 14), putText(body, "a"), put32(body, 1);
    // Key without terminator inside its record (the zero that follows belongs to the next record).
    putText(body, "INTR", false), put32(body, 12), putText(body, "abcd", false);
    // Blob whose size runs past its record.
    putText(body, "BLOB", false), put32(body, 16), putText(body, "b"), put32(body, 1000), body.push_back(9),
        body.push_back(9);
    // String without terminator inside its record.
    putText(body, "STRG", false), put32(body, 14), putText(body, "s"), putText(body, "xyzw", false);
    // Float whose value is cut.
    putText(body, "FLOT", false), put32(body, 12), putText(body, "f"), putText(body, "ab", false);
    // Unknown tag: skipped by its length.
    putText(body, "XTRA", false), put32(body, 12), put32(body, 0);
    // Finding "c" later proves that the reader stepped over each bad record by its length.
    putText(body, "INTR", false), put32(body, 14), putText(body, "c"), put32(body, 3);
    // A length below 8 ends the reading.
    putText(body, "INTR", false), put32(body, 4), put32(body, 0);
    // Well formed, but behind the length of 4, which does not even cover a tag and a length word,
    // so it must not be found.
    putText(body, "INTR", false), put32(body, 14), putText(body, "d"), put32(body, 4);

    testsupport::LogCapture log;
    cConfig config("c", kKey);
    FileOf f(seal(body));
    // Bad records do not make the file fail; the call still succeeds with what could be read.
    ASSERT_TRUE(config.processFile(&f.file));
    EXPECT_EQ(config.getSaveCounter(), 2u);
    EXPECT_EQ(config.getInt("a", 0), 1);
    EXPECT_EQ(config.getInt("c", 0), 3);
    EXPECT_FALSE(config.getInt("d", static_cast<int*>(nullptr)));
    EXPECT_FALSE(config.getInt("abcd", static_cast<int*>(nullptr)));
    EXPECT_FALSE(config.getBlob("b", nullptr, nullptr));
    EXPECT_FALSE(config.getString("s", nullptr));
    EXPECT_FALSE(config.getFloat("f", static_cast<float*>(nullptr)));
    // One each for the key, the blob, the string and the float; the unknown tag and the short
    // length do not log this message.
    EXPECT_EQ(log.count("record does not fit its length"), 4u) << log.dump();

    // A record that runs into the digest ends the reading too.
    Bytes intoDigest = header(3);
    putText(intoDigest, "INTR", false), put32(intoDigest, 14), putText(intoDigest, "a"), put32(intoDigest, 1);
    // The record really takes 14 bytes. A length of 40 still fits the file, because 32 digest
    // bytes follow, but it runs 26 bytes into them, so the limit has to be the end of the body.
    putText(intoDigest, "INTR", false), put32(intoDigest, 40), putText(intoDigest, "b"), put32(intoDigest, 2);
    FileOf g(seal(intoDigest));
    cConfig other("c", kKey);
    ASSERT_TRUE(other.processFile(&g.file));
    EXPECT_EQ(other.getInt("a", 0), 1);
    // The default comes back, not the stored 2.
    EXPECT_EQ(other.getInt("b", 0), 0);
}

TEST(ConfigValues, GettersSettersAndRemoval) {
    cConfig config("c", kKey);
    EXPECT_EQ(cConfig::getSingleton(), &config);
    float f = -1.0f;
    EXPECT_FALSE(config.getFloat("x", &f));
    // A missing key leaves the caller's variable as it was.
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(config.getFloat("x", 2.0f), 2.0f);
    config.setFloat("x", 3.0f);
    EXPECT_TRUE(config.getFloat("x", &f));
    EXPECT_EQ(f, 3.0f);
    // A null pointer just asks whether the key exists; the cast picks the overload with an output
    // pointer over the one that takes a default.
    EXPECT_TRUE(config.getFloat("x", static_cast<float*>(nullptr)));
    config.setInt("x", 5);  // the maps are separate
    EXPECT_EQ(config.getInt("x", 0), 5);
    EXPECT_EQ(config.getFloat("x", 0.0f), 3.0f);
    config.setString("s", "hello");
    const char* s = nullptr;
    ASSERT_TRUE(config.getString("s", &s));
    EXPECT_STREQ(s, "hello");

    config.setBlob("b", "first", 5);
    // Shorter than the first blob on purpose: the size must drop from 5 to 3, with the old bytes
    // replaced rather than overwritten in part.
    config.setBlob("b", "2nd", 3);
    void* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(config.getBlob("b", &data, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, "2nd", 3), 0);

    config.removeFloat("x");
    config.removeInt("x");
    config.removeString("s");
    config.removeBlob("b");
    // Removing a key that was never set must be accepted.
    config.removeBlob("never");
    EXPECT_FALSE(config.getFloat("x", static_cast<float*>(nullptr)));
    EXPECT_FALSE(config.getInt("x", static_cast<int*>(nullptr)));
    EXPECT_FALSE(config.getString("s", nullptr));
    EXPECT_FALSE(config.getBlob("b", nullptr, nullptr));
    // Keys are case-sensitive and ordered byte-wise.
    config.setInt("B", 1);
    config.setInt("a", 2);
    config.setInt("\xe9", 3);
    // "B" is set and "b" is not, so a lookup that ignored case would find it.
    EXPECT_FALSE(config.getInt("b", static_cast<int*>(nullptr)));
    config.clear();
    EXPECT_FALSE(config.getInt("B", static_cast<int*>(nullptr)));
    EXPECT_EQ(config.getSaveCounter(), 0u);
}
