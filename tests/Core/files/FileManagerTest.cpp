// The file manager without a Java side: loose files, paths, low files.
#include "Core/files/FileManager.h"
#include "Core/files/FileWatcher.h"
#include "Core/files/LowFile.h"
#include "FilesTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace Orvo;
using filestest::Bytes;

// Tests the file manager with no Java helper behind it, and the parts beneath it that need none.
// The path functions are static and run over tables of inputs and expected outputs.
// FileManagerLoose builds one manager per test and loads real files from a temporary directory,
// where even a failed load returns an object and the status tells the outcome. cLowFile is tried
// directly on a memory block and on a C file, which differ in how they treat a seek out of range.
// cFileWatcher is checked for its list of handlers.
TEST(FileManagerPaths, CleanPath) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" a\\b\\ ", "a/b"}, {"///", ""},         {"", ""},        {"  x/y", "x/y"},
        {"x y", "x y"},      {"a/b/ \\/", "a/b"}, {"\\a\\", "/a"}, {"\ta ", "\ta"},
    };
    for (const auto& c : cases) EXPECT_EQ(cFileManager::cleanPath(c.in), c.out) << "'" << c.in << "'";
}

TEST(FileManagerPaths, SplitPathIntoDirNameExt) {
    const struct {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"file", "", "file", "untouched"},  {"dir/file.ext", "dir", "file", "ext"}, {"a/b.c.d", "a", "b", "c.d"},
        {"a.b/c", "a.b", "c", "untouched"}, {"a/b/.hidden", "a/b", "", "hidden"},   {"/root.txt", "", "root", "txt"},
        {"dir/", "dir", "", "untouched"},
    };
    for (const auto& c : cases) {
        // The start values show which outputs are written: dir and name are replaced even by an
        // empty result, while ext keeps its old text when the file part has no dot.
        std::string dir = "x", name = "x", ext = "untouched";
        // The path splits at the last slash, then the file part at its first dot: "a/b.c.d" gives
        // "a", "b" and "c.d". A dot in the directory does not count, so "a.b/c" has no extension,
        // and ".hidden" is all extension with an empty name.
        cFileManager::splitPath(c.path, &dir, &name, &ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    cFileManager::splitPath("dir/file.ext", nullptr, nullptr, nullptr);  // every output may be null
}

TEST(FileManagerPaths, SplitPathIntoDirAndFile) {
    std::string dir = "x", file;
    cFileManager::splitPath("a/b/c.txt", &dir, &file);
    EXPECT_EQ(dir, "a/b");
    EXPECT_EQ(file, "c.txt");
    cFileManager::splitPath("c.txt", &dir, &file);
    // The call before left "a/b" in dir, so this shows that a path without a slash clears it.
    EXPECT_EQ(dir, "");
    EXPECT_EQ(file, "c.txt");
    cFileManager::splitPath("c.txt", nullptr, nullptr);
}

class FileManagerLoose : public ::testing::Test {
protected:
    void SetUp() override { manager = new cFileManager(); }
    void TearDown() override { delete manager; }
    cFileManager* manager = nullptr;
    filestest::TempDir dir;
};

TEST_F(FileManagerLoose, LoadsALooseFileWhole) {
    Bytes bytes = filestest::pattern(100000);
    filestest::writeFile(dir / "data/a.bin", bytes);
    // Holds because the fixture keeps a single manager alive at a time.
    EXPECT_EQ(cFileManager::getSingleton(), manager);
    shared_ptr<cFile> f = manager->load((dir / "data/a.bin").c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getStatus(), eFileStatus::Loaded);
    ASSERT_EQ(f->getSize(), bytes.size());
    EXPECT_EQ(0, std::memcmp(f->getData(), bytes.data(), bytes.size()));
    // Index 100000 is valid only because the buffer holds one byte more than getSize() reports, so
    // text can be used as a C string.
    EXPECT_EQ(f->getData()[bytes.size()], 0);  // the terminator past the end
}

TEST_F(FileManagerLoose, MissingFilesDirectoriesAndNullGiveStatusZeroSilently) {
    filestest::writeFile(dir / "sub/x", "x");
    testsupport::LogCapture log;
    // Directories need their own cases because on Linux fopen can open one for reading, so a
    // successful open does not yet mean a file.
    for (const std::string& name : {dir / "nope.txt", dir / "sub", dir.path() + "/sub/"}) {
        shared_ptr<cFile> f = manager->load(name.c_str());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->getStatus(), eFileStatus::Missing) << name;
        EXPECT_EQ(f->getSize(), 0u);
        EXPECT_EQ(f->getData(), nullptr);
    }
    EXPECT_EQ(manager->load(nullptr)->getStatus(), eFileStatus::Missing);
    // A missing file is an ordinary answer here, so callers may probe for optional files without
    // filling the log.
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(FileManagerLoose, AnEmptyFileIsLoadedWithNoBytes) {
    filestest::writeFile(dir / "empty", "");
    shared_ptr<cFile> f = manager->load((dir / "empty").c_str());
    // Status, not size, separates an empty file from a missing one.
    EXPECT_EQ(f->getStatus(), eFileStatus::Loaded);
    EXPECT_EQ(f->getSize(), 0u);
}

TEST_F(FileManagerLoose, WithoutJavaPersistentDataDegrades) {
    testsupport::LogCapture log;
    EXPECT_FALSE(cFileManager::hasPersistentStorage());
    EXPECT_EQ(cFileManager::getAssetManager(), nullptr);
    shared_ptr<cFile> f = manager->loadPersistentData("config.dat");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getStatus(), eFileStatus::Missing);
    EXPECT_FALSE(manager->savePersistentData("config.dat", "abc", 3));
    EXPECT_TRUE(log.contains("cFileManager: no Java file helper to read config.dat")) << log.dump();
    EXPECT_TRUE(log.contains("cFileManager: cannot store config.dat")) << log.dump();
}

TEST_F(FileManagerLoose, NoPackagesMeansAllLoaded) {
    // With nothing requested, nothing is outstanding, so the answer is true although no package
    // can be found by name.
    EXPECT_TRUE(manager->isAllPackageLoaded());
    EXPECT_FALSE(manager->isPackageLoaded("data.opk"));
}

TEST(LowFile, MemoryFileReadsSeeksAndRefusesShortReads) {
    unsigned char* block = static_cast<unsigned char*>(std::malloc(10));
    for (int i = 0; i < 10; ++i) block[i] = static_cast<unsigned char>(i);
    // The malloc block is handed over here and the test does not free it.
    cLowFile f(block, 10);
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(f.GetSize(), 10);
    unsigned char buf[8] = {};
    EXPECT_TRUE(f.Read(buf, 7));
    EXPECT_EQ(buf[6], 6);
    EXPECT_EQ(f.Tell(), 7);
    EXPECT_FALSE(f.Read(buf, 4));  // 3 left: nothing copied, cursor stays
    EXPECT_EQ(f.Tell(), 7);
    // A memory file clamps instead of failing: -5 becomes 0 and 50 becomes the end at 10, both
    // with a true result.
    EXPECT_TRUE(f.Seek(-5));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Seek(50));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.Seek(2));
    EXPECT_TRUE(f.Read(buf, 3));
    EXPECT_EQ(buf[0], 2);
}

TEST(LowFile, CFileReadsOnlyWhole) {
    filestest::TempDir dir;
    filestest::writeFile(dir / "f", filestest::pattern(100));
    cLowFile f((dir / "f").c_str());
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(f.GetSize(), 100);
    unsigned char buf[200];
    EXPECT_TRUE(f.Seek(90));
    EXPECT_EQ(f.Tell(), 90);
    EXPECT_FALSE(f.Read(buf, 20));  // only 10 left
    // Unlike the memory file, a C file refuses a negative position.
    EXPECT_FALSE(f.Seek(-1));
    f.Close();
    EXPECT_FALSE(f.IsValid());
    // Open() takes no path: the object keeps the one from its constructor across Close().
    f.Open();
    EXPECT_TRUE(f.IsValid());
    EXPECT_EQ(f.getPath(), dir / "f");
    cLowFile missing((dir / "none").c_str());
    EXPECT_FALSE(missing.IsValid());
    // Reading without an open file must fail cleanly, since the constructor has no way to return
    // an error.
    EXPECT_FALSE(missing.Read(buf, 1));
}

namespace {
struct Handler {
    int calls = 0;
    bool onChange(const char*) {
        ++calls;
        return true;
    }
};
}  // namespace

TEST(FileWatcher, ReportsNothingAndRemovesTheFirstEqualHandler) {
    cFileWatcher w("./");
    Handler a, b;
    w.mChangedFileDelegates.push_back(fastdelegate::MakeDelegate(&a, &Handler::onChange));
    w.mChangedFileDelegates.push_back(fastdelegate::MakeDelegate(&b, &Handler::onChange));
    w.mChangedFileDelegates.push_back(fastdelegate::MakeDelegate(&a, &Handler::onChange));
    EXPECT_FALSE(w.listen());
    EXPECT_FALSE(w.update());
    // This delegate is built anew and matches by object and method. From a, b, a only the first a
    // goes, leaving b, a; the size and the first entry together rule out removing the last a or
    // both.
    w.removeChangedFileDelegate(fastdelegate::MakeDelegate(&a, &Handler::onChange));
    ASSERT_EQ(w.mChangedFileDelegates.size(), 2u);
    EXPECT_TRUE(w.mChangedFileDelegates[0] == fastdelegate::MakeDelegate(&b, &Handler::onChange));
    // Neither listen() nor update() has called a handler.
    EXPECT_EQ(a.calls + b.calls, 0);
}
