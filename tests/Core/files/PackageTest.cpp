// Data packages: the writer's output read back, and crafted packages whose
// sizes, counts and streams do not hold.
#include "Core/files/FileManager.h"
#include "Core/files/FileSettings.h"
#include "Core/files/Lzma.h"
#include "Core/files/Package.h"
#include "FilesTestUtil.h"
#include "support/LogCapture.h"
#include "tools/package/PackageWriter.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <filesystem>

using namespace Orvo;
using filestest::Bytes;

namespace {

// The crafted packages are masked with the default, so they can be read only while
// fileSettings().packageMask keeps that value.
const uint32_t kMask = sFileSettings::kDefaultPackageMask;

void put32(Bytes& b, uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes props() {
    unsigned char p[5];
    // Level and dictionary size must equal those in pack(). The packed stream does not carry them,
    // so the decoder depends on these five bytes to match.
    opak::lzmaProperties(6, 1u << 16, p);
    return Bytes(p, p + 5);
}

Bytes pack(const Bytes& data) {
    Bytes out;
    EXPECT_TRUE(opak::lzmaPack(data.data(), data.size(), 6, 1u << 16, out));
    return out;
}

// One entry of a crafted table. Flag 0x80 marks stored bytes that begin with a 32-bit unpacked
// size followed by a packed stream; 0 means the bytes are the data itself.
struct RawEntry {
    std::string name;
    Bytes stored;  // as stored, before masking
    uint8_t flags;
};

// A package laid out by hand: table given unpacked (count included), optional
// overrides of the table size word and of the unpacked table size.
Bytes rawPackage(const Bytes& table, const std::vector<Bytes>& stored, int64_t tableSizeWord = -1,
                 int64_t unpackedWord = -1) {
    // Layout: the magic at 0, two zero words at 4, five property bytes at 12, the table size word
    // at 17, the table block at 21, then the stored entries back to back. The block is the
    // unpacked size word followed by the packed table.
    Bytes block;
    // The override is 64 bits wide so that -1 can mean "use the real size" while each 32-bit value
    // stays usable as a wrong one.
    put32(block, unpackedWord >= 0 ? static_cast<uint32_t>(unpackedWord) : static_cast<uint32_t>(table.size()));
    Bytes stream = pack(table);
    block.insert(block.end(), stream.begin(), stream.end());
    Bytes out = {'O', 'P', 'A', 'K'};
    put32(out, 0);
    put32(out, 0);
    Bytes p = props();
    out.insert(out.end(), p.begin(), p.end());
    // Properties, size word, table block and entries are masked one by one. The mask covers only
    // the start of a block, so masking them as one piece would give other bytes than the reader
    // expects.
    opak::maskBlock(out.data() + 12, 5, kMask);
    put32(out, tableSizeWord >= 0 ? static_cast<uint32_t>(tableSizeWord) : static_cast<uint32_t>(block.size()));
    opak::maskBlock(out.data() + 17, 4, kMask);
    opak::maskBlock(block.data(), block.size(), kMask);
    out.insert(out.end(), block.begin(), block.end());
    // Taken by value, so masking does not alter the caller's bytes.
    for (Bytes s : stored) {
        opak::maskBlock(s.data(), s.size(), kMask);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Each record holds the name length, the name, the stored size and the flags. For an entry a with
// the data x that is 4+1+4+1 = 10 bytes, 14 with the count. Offsets are not stored; they follow
// from adding up the sizes, so the data must be laid out in table order.
Bytes tableOf(const std::vector<RawEntry>& entries, int64_t countWord = -1) {
    Bytes t;
    put32(t, countWord >= 0 ? static_cast<uint32_t>(countWord) : static_cast<uint32_t>(entries.size()));
    for (const RawEntry& e : entries) {
        put32(t, static_cast<uint32_t>(e.name.size()));
        t.insert(t.end(), e.name.begin(), e.name.end());
        put32(t, static_cast<uint32_t>(e.stored.size()));
        t.push_back(e.flags);
    }
    return t;
}

Bytes rawPackage(const std::vector<RawEntry>& entries) {
    std::vector<Bytes> stored;
    for (const RawEntry& e : entries) stored.push_back(e.stored);
    // Table and data come from the same list, which keeps sizes and order in step; tests that need
    // them to disagree call the other overload.
    return rawPackage(tableOf(entries), stored);
}

Bytes packedStored(const Bytes& data, uint32_t claimedSize) {
    Bytes s;
    // The claimed size is written unchecked, so a test can let it differ from what the stream
    // really unpacks to.
    put32(s, claimedSize);
    Bytes stream = pack(data);
    s.insert(s.end(), stream.begin(), stream.end());
    return s;
}

Bytes bytesOf(const shared_ptr<cFile>& f) {
    // A null file, a file without data and an empty file all give empty bytes, so check the status
    // where the difference matters.
    return f && f->getData() ? Bytes(f->getData(), f->getData() + f->getSize()) : Bytes();
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override { manager = new cFileManager(); }
    // The settings are global to the process. Putting the defaults back here, which also runs
    // after a failed ASSERT, keeps a changed mask or size cap out of the next test.
    void TearDown() override {
        delete manager;
        fileSettings() = sFileSettings();
    }
    std::string writePackage(const std::string& name, const Bytes& bytes) {
        // A second call with the same name replaces the earlier package.
        filestest::writeFile(dir / name, bytes);
        return dir / name;
    }
    cFileManager* manager = nullptr;
    filestest::TempDir dir;
};

TEST_F(PackageTest, WriterOutputReadsBackInBothModes) {
    // The last field asks for packing. The sizes include empty data, 3 and 7 bytes, which do not
    // fill whole mask words, and data much longer than the masked start.
    const std::vector<opak::sEntry> entries = {
        {"empty.bin", {}, true},
        {"three.txt", text("abc"), true},
        {"seven.bin", filestest::pattern(7), false},
        {"forty.bin", filestest::pattern(40), false},
        {"models/big.h3d", filestest::pattern(200000), true},
        {"text/repeat.txt", text(std::string(100000, 'x') + "end"), true},
        {"stored/empty", {}, false},
    };
    opak::cPackageWriter writer;
    for (const auto& e : entries) writer.add(e);
    Bytes bytes;
    ASSERT_TRUE(writer.write(bytes));
    const std::string path = writePackage("data.opk", bytes);
    for (ePackageMode::Enum mode : {ePackageMode::Stream, ePackageMode::Memory}) {
        testsupport::LogCapture log;
        cPackage package(path.c_str(), mode);
        EXPECT_TRUE(package.isLoaded());
        EXPECT_EQ(package.getEntries().size(), entries.size());
        for (const auto& e : entries) {
            cFile f;
            // The return value says whether the package holds the name; the file's status says
            // whether its data could be served.
            ASSERT_EQ(package.loadFile(&f, e.name.c_str()), 1) << e.name;
            EXPECT_EQ(f.getStatus(), eFileStatus::Loaded) << e.name;
            EXPECT_EQ(Bytes(f.getData(), f.getData() + f.getSize()), e.data) << e.name;
            if (f.getData()) {
                // A zero byte follows the data and is not counted in getSize(). The check above is
                // needed because an empty entry may have no data pointer.
                EXPECT_EQ(f.getData()[f.getSize()], 0);
            }
        }
        cFile none;
        EXPECT_EQ(package.loadFile(&none, "not/there"), 0);
        // A name that is not found leaves the file as it was, so another source can still be
        // asked.
        EXPECT_EQ(none.getStatus(), eFileStatus::NotAttempted);
        EXPECT_TRUE(log.lines().empty()) << log.dump();
    }
    // Packing paid: the compressible entry takes a fraction of its size.
    EXPECT_LT(bytes.size(), 200000u + 40 + 7 + 3 + 20000);
}

TEST_F(PackageTest, TheFileManagerAsksPackagesInOrderBeforeLooseFiles) {
    opak::cPackageWriter first, second;
    first.add("shared.txt", text("first"), true);
    second.add("shared.txt", text("second"), false);
    second.add("only2.txt", text("two"), false);
    Bytes a, b;
    ASSERT_TRUE(first.write(a));
    ASSERT_TRUE(second.write(b));
    manager->loadPackage(writePackage("1.opk", a).c_str(), ePackageMode::Stream);
    manager->loadPackage(writePackage("2.opk", b).c_str(), ePackageMode::Memory);
    EXPECT_TRUE(manager->isAllPackageLoaded());
    EXPECT_TRUE(manager->isPackageLoaded((dir / "1.opk").c_str()));
    EXPECT_FALSE(manager->isPackageLoaded("1.opk"));  // exact names only
    // Both packages hold this name, and the one loaded first answers.
    EXPECT_EQ(bytesOf(manager->load("shared.txt")), text("first"));
    // The first package lacks the name, so the search goes on to the second.
    EXPECT_EQ(bytesOf(manager->load("only2.txt")), text("two"));
    EXPECT_EQ(bytesOf(manager->load("ONLY2.TXT")), text("two"));  // requests are lower-cased
}

TEST_F(PackageTest, NamesAreLookedUpLowerCased) {
    const std::string longName(3000, 'n');
    Bytes pkg =
        rawPackage({{"textures/a.png", text("png"), 0}, {"Upper.txt", text("up"), 0}, {longName, text("L"), 0}});
    cPackage package(writePackage("p.opk", pkg).c_str(), ePackageMode::Stream);
    cFile f;
    EXPECT_EQ(package.loadFile(&f, "Textures/A.PNG"), 1);
    EXPECT_EQ(Bytes(f.getData(), f.getData() + f.getSize()), text("png"));
    cFile g;
    // The request is lower-cased but the names in the table are not, so upper.txt is compared with
    // Upper.txt and fails.
    EXPECT_EQ(package.loadFile(&g, "Upper.txt"), 0);  // stored with capitals: never found
    cFile h;
    EXPECT_EQ(package.loadFile(&h, std::string(3000, 'N').c_str()), 1);  // no fixed name buffer
    EXPECT_EQ(h.getSize(), 1u);
}

TEST_F(PackageTest, ALaterEntryOfTheSameNameWinsAndOffsetsAdvanceByBoth) {
    // The data offsets are 0, 3 and 9. If the replaced entry did not advance the offset, "after"
    // would be read from the wrong place.
    Bytes pkg = rawPackage({{"dup", text("one"), 0}, {"dup", text("second"), 0}, {"after", text("tail"), 0}});
    cPackage package(writePackage("p.opk", pkg).c_str(), ePackageMode::Stream);
    // Both dup records share one name and so count as a single entry.
    ASSERT_EQ(package.getEntries().size(), 2u);
    cFile f, g;
    package.loadFile(&f, "dup");
    package.loadFile(&g, "after");
    EXPECT_EQ(Bytes(f.getData(), f.getData() + f.getSize()), text("second"));
    EXPECT_EQ(Bytes(g.getData(), g.getData() + g.getSize()), text("tail"));
}

TEST_F(PackageTest, MaskingTouchesAtMostFourWords) {
    Bytes seven = filestest::pattern(7), forty = filestest::pattern(40);
    Bytes s = seven, f = forty;
    cPackage::obfuscate(s.data(), s.size(), 0x01020304u);
    cPackage::obfuscate(f.data(), f.size(), 0x01020304u);
    // Seven bytes hold one whole 32-bit word, so bytes 4 to 6 stay as they are. A byte within the
    // word changes only if its mask byte is not zero.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(s[i] != seven[i], i < 4 && ((0x01020304u >> (8 * i)) & 0xff) != 0) << i;
    // From byte 16 on, after four words, the data is left alone.
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(f[i] == forty[i], i >= 16) << i;
    // Applying the same mask again restores the data, so one function serves for both directions.
    cPackage::obfuscate(f.data(), f.size(), 0x01020304u);
    EXPECT_EQ(f, forty);
    // In a written package the stored bytes of an entry carry the mask.
    opak::cPackageWriter w;
    w.add("e", text("ABCDEFGH"), false);
    Bytes pkg;
    ASSERT_TRUE(w.write(pkg));
    // The single entry is stored unpacked and comes last, so its 8 bytes are the last 8 of the
    // package.
    Bytes tail(pkg.end() - 8, pkg.end());
    cPackage::obfuscate(tail.data(), tail.size(), kMask);
    EXPECT_EQ(tail, text("ABCDEFGH"));
}

TEST_F(PackageTest, AnotherMaskSettingReadsOnlyItsOwnPackages) {
    opak::sWriterOptions options;
    options.mask = 0x12345678u;
    opak::cPackageWriter w(options);
    w.add("a", text("abc"), true);
    Bytes pkg;
    ASSERT_TRUE(w.write(pkg));
    const std::string path = writePackage("p.opk", pkg);
    {
        testsupport::LogCapture log;
        cPackage wrongMask(path.c_str(), ePackageMode::Stream);
        // Entries stay empty, but the log is not checked: what a wrongly unmasked header leads to
        // depends on its bytes.
        EXPECT_TRUE(wrongMask.getEntries().empty());
    }
    // Must be set before the package is constructed, because the header and table are unmasked
    // while it loads.
    fileSettings().packageMask = 0x12345678u;
    cPackage rightMask(path.c_str(), ePackageMode::Stream);
    cFile f;
    EXPECT_EQ(rightMask.loadFile(&f, "a"), 1);
    EXPECT_EQ(f.getStatus(), eFileStatus::Loaded);
}

TEST_F(PackageTest, HeadersWithoutEntriesStillCountAsLoaded) {
    Bytes wrongMagic = rawPackage({{"a", text("x"), 0}});
    wrongMagic[0] = 'X';
    // A table size of 4 leaves room for the unpacked size word but for no packed stream.
    Bytes tableSize4 = rawPackage(tableOf({{"a", text("x"), 0}}), {text("x")}, 4);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", wrongMagic},
        {"table size 4", tableSize4},
        {"too short", Bytes({'O', 'P', 'A', 'K', 0, 0})},
        {"empty", Bytes()},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        cPackage package(writePackage("p.opk", c.bytes).c_str(), ePackageMode::Stream);
        // Loaded means that the attempt is over, not that entries were found. isAllPackageLoaded()
        // could otherwise stay false because of one bad file.
        EXPECT_TRUE(package.isLoaded()) << c.name;
        EXPECT_TRUE(package.getEntries().empty()) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name << log.dump();
    }
    cPackage missing((dir / "none.opk").c_str(), ePackageMode::Memory);
    // A file that does not exist ends in the same state, and lookups in it find nothing.
    EXPECT_TRUE(missing.isLoaded());
    cFile f;
    EXPECT_EQ(missing.loadFile(&f, "a"), 0);
}

// Sizes and counts from the file never drive reads or allocations beyond the data.
TEST_F(PackageTest, CraftedTablesAreRefusedWithALogLine) {
    const Bytes goodTable = tableOf({{"a", text("x"), 0}});
    Bytes cutTable = goodTable;
    // Removes the flags byte and the top byte of the stored size, so the only record ends inside a
    // field.
    cutTable.resize(cutTable.size() - 2);
    Bytes hugeName;
    put32(hugeName, 1);
    // The name claims almost 4 GB while a single byte follows.
    put32(hugeName, 0xfffffff0u);
    hugeName.push_back('a');
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"table past the end", rawPackage(goodTable, {text("x")}, 0x7ffffff0), "the table runs past the end"},
        {"unpacked table size over the cap", rawPackage(goodTable, {text("x")}, -1, 0x7fffffff),
         "unpacked table size 2147483647 out of range"},
        {"unpacked table size larger than the stream", rawPackage(goodTable, {text("x")}, -1, 100000),
         "cannot unpack the table"},
        {"count larger than the table", rawPackage(tableOf({{"a", text("x"), 0}}, 0xffffffffu), {text("x")}),
         "the table is cut short"},
        {"entry cut short", rawPackage(cutTable, {text("x")}), "the table is cut short"},
        {"name longer than the table", rawPackage(hugeName, {}), "the table is cut short"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        cPackage package(writePackage("p.opk", c.bytes).c_str(), ePackageMode::Stream);
        EXPECT_TRUE(package.isLoaded()) << c.name;
        EXPECT_TRUE(package.getEntries().empty()) << c.name;
        // The message tells which check refused the table; an empty entry list alone would look
        // the same in all cases.
        EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.dump();
    }
}

TEST_F(PackageTest, AnEntryThatCannotBeServedGivesStatusZeroAndStopsTheSearch) {
    // Lowers the cap to 1,048,576 bytes, so that capped.bin can exceed it by one byte with only a
    // small stream behind it.
    fileSettings().maxUnpackedSize = 1u << 20;
    const Bytes data = filestest::pattern(1000);
    Bytes pkg = rawPackage({
        {"short.bin", packedStored(data, 2000), 0x80},             // the stream ends before 2,000 bytes
        {"corrupt.bin", packedStored(data, 1000), 0x80},           // damaged below
        {"capped.bin", packedStored(data, (1u << 20) + 1), 0x80},  // over the cap
        {"tiny.bin", Bytes({1, 2, 3}), 0x80},                      // packed but under 4 bytes
        {"good.bin", packedStored(data, 1000), 0x80},
        {"past.bin", filestest::pattern(64), 0},  // cut off below
    });
    // Damage the middle of corrupt.bin's stream.
    const size_t corruptOffset = pkg.size() - 64 - packedStored(data, 1000).size() - 3 -
                                 packedStored(data, (1u << 20) + 1).size() - packedStored(data, 1000).size();
    // Starts behind the 4-byte size word and the 16 masked bytes, so the flipped bits damage the
    // packed stream and not the claimed size.
    for (size_t i = 40; i < 60; ++i) pkg[corruptOffset + i] ^= 0x5a;
    // Cuts 10 of the 64 bytes of past.bin, while the table still says 64. This has to come after
    // corruptOffset is worked out, which counts back from the full size.
    pkg.resize(pkg.size() - 10);
    const std::string path = writePackage("p.opk", pkg);
    // Loose files of the same names must not answer.
    for (const char* n : {"short.bin", "corrupt.bin", "capped.bin", "tiny.bin", "past.bin"}) {
        // Written to the working directory under the bare name, where the file manager would find
        // them if it went on after the package failed.
        filestest::writeFile(n, "loose");
    }
    manager->loadPackage(path.c_str(), ePackageMode::Stream);
    const struct {
        const char* name;
        const char* message;  // null: nothing logged
    } cases[] = {
        {"short.bin", "cannot unpack entry short.bin"},
        {"corrupt.bin", "cannot unpack entry corrupt.bin"},
        {"capped.bin", "entry capped.bin: unpacked size 1048577 out of range"},
        {"tiny.bin", nullptr},
        {"past.bin", "entry past.bin runs past the end of the package"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        shared_ptr<cFile> f = manager->load(c.name);
        // Reading "loose" instead would mean that a damaged entry had been replaced unnoticed by a
        // file from disk.
        EXPECT_EQ(f->getStatus(), eFileStatus::Missing) << c.name;
        EXPECT_EQ(f->getSize(), 0u) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.dump();
        }
        std::filesystem::remove(c.name);
    }
    // This entry lies after the damaged ones, so one bad entry does not shift or block the others.
    EXPECT_EQ(bytesOf(manager->load("good.bin")), data);
}

// Without an engine object no download can complete: the package is loaded at once, empty.
// (Downloads themselves are tested with the network tests, against a loopback server.)
TEST_F(PackageTest, DownloadModeIsRefusedWithoutHanging) {
    testsupport::LogCapture log;
    manager->loadPackage("example.com", ePackageMode::Download);
    // Code that waits for all packages would wait for ever if a refused download stayed
    // unfinished.
    EXPECT_TRUE(manager->isAllPackageLoaded());
    EXPECT_TRUE(log.contains("cPackage: cannot download example.com")) << log.dump();
    EXPECT_EQ(manager->load("a")->getStatus(), eFileStatus::Missing);
}

TEST(LzmaDecompress, StopsWhenTheDestinationIsFull) {
    const Bytes data = filestest::pattern(5000);
    const Bytes p = props();
    Bytes stream = pack(data);
    Bytes out(5000);
    // Returns 0 once the destination is full. The stream from pack() needs no end marker, because
    // the caller gives the exact unpacked size.
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size()), out.data(), 5000, p.data(), 5), 0);
    EXPECT_EQ(out, data);
    // A shorter destination is filled with the start of the data.
    Bytes part(1000);
    // Unread input is not an error: 1000 bytes are asked for and the remaining 4000 are left
    // undecoded.
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size()), part.data(), 1000, p.data(), 5), 0);
    EXPECT_EQ(part, Bytes(data.begin(), data.begin() + 1000));
    // A stream with an end marker (what other encoders write) decodes too.
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    // Must match the dictionary size in props(), since the raw encoder writes no header to tell
    // the decoder.
    opt.dict_size = 1u << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Larger than the 5000 bytes of data, to leave room if the pattern does not compress.
    Bytes marked(8000);
    size_t pos = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), marked.data(), &pos, marked.size()),
              LZMA_OK);
    EXPECT_EQ(LzmaDecompress(marked.data(), static_cast<int>(pos), out.data(), 5000, p.data(), 5), 0);
    EXPECT_EQ(out, data);
}

TEST(LzmaDecompress, FailsOnShortStreamsAndBadArguments) {
    const Bytes data = filestest::pattern(5000);
    const Bytes p = props();
    Bytes stream = pack(data);
    Bytes out(6000);
    // The stream yields 5000 bytes and 6000 are wanted; a partly filled destination counts as
    // failure.
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size()), out.data(), 6000, p.data(), 5), -1);
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size() / 2), out.data(), 5000, p.data(), 5), -1);
    Bytes badProps = p;
    // The first property byte is (pb * 5 + lp) * 9 + lc. With the limits 4, 4 and 8 its highest
    // value is 224, so 250 is invalid.
    badProps[0] = 250;  // lc/lp/pb out of range
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size()), out.data(), 5000, badProps.data(), 5), -1);
    EXPECT_EQ(LzmaDecompress(stream.data(), static_cast<int>(stream.size()), out.data(), 5000, p.data(), 4), -1);
    EXPECT_EQ(LzmaDecompress(stream.data(), -1, out.data(), 5000, p.data(), 5), -1);
    // With nothing to produce the call succeeds, even without any input.
    EXPECT_EQ(LzmaDecompress(nullptr, 0, out.data(), 0, p.data(), 5), 0);
}
