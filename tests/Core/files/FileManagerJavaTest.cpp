// The file manager with a real JVM and the Java stand-ins: persistent data
// through com/utils/FileHelper, assets through the asset layer.
#include "Core/files/FileManager.h"
#include "Core/files/LowFile.h"
#include "FilesTestUtil.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"
#include "tools/package/PackageWriter.h"

#include <android/asset_manager.h>
#include <android/asset_manager_host.h>
#include <android/asset_manager_jni.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace Orvo;
using filestest::Bytes;
using testsupport::Jvm;

namespace {

// Runs cFileManager against a live JVM whose com/utils/FileHelper can be configured and told to
// fail. The fixture points the helper at two temporary directories, and a test then calls start()
// to build the manager, after any change that construction has to notice. Saved data passes
// through Java into the first directory, where it can be checked on disk. Assets are plain files
// put into the second and read by relative name through the manager, cLowFile or the AAsset calls.
// The last test uses no fixture and expects the helper class to be absent.
const char* const kHelper = "com/utils/FileHelper";

// Both arguments have the same Java type, so swapping them would still match the signature: the
// data directory comes first, the asset root second.
void configureHelper(const std::string& dataDir, const std::string& assetRoot) {
    JNIEnv* env = Jvm::env();
    jstring d = env->NewStringUTF(dataDir.c_str());
    jstring a = env->NewStringUTF(assetRoot.c_str());
    Jvm::callStaticVoid(kHelper, "configure", "(Ljava/lang/String;Ljava/lang/String;)V", d, a);
    // JNI frees local references by itself only on return to Java, so native code that stays in a
    // test deletes them explicitly.
    env->DeleteLocalRef(d);
    env->DeleteLocalRef(a);
}

std::string helperCalls() { return Jvm::callStaticString(kHelper, "calls", "()Ljava/lang/String;"); }

// A null handle, a file without data and a file of size 0 all come back as an empty vector, so
// tests that must tell them apart check the status as well.
Bytes bytesOf(const shared_ptr<cFile>& f) {
    return f && f->getData() ? Bytes(f->getData(), f->getData() + f->getSize()) : Bytes();
}

}  // namespace

class FileManagerJava : public testsupport::JvmTest {
protected:
    void SetUp() override {
        // The manager is deliberately not built here: AHelperWithoutInstanceDegradesToLooseFiles
        // has to change the helper before the constructor asks for its instance.
        testsupport::JvmTest::SetUp();
        configureHelper(data.path(), assets.path());
    }
    void TearDown() override {
        // The manager goes first, while the JVM fixture it was built on is still up. Deleting null
        // is harmless when a test stops before start().
        delete manager;
        // The chunk size belongs to no manager and would outlive the test, so the 1 or 777 set by
        // one test must not reach the next.
        AAssetHost_setReadChunk(0);
        testsupport::JvmTest::TearDown();
    }
    // Overwrites the pointer without deleting the old manager, so a test that starts twice deletes
    // the first one itself, as AssetLayerBasics does.
    void start() { manager = new cFileManager(); }

    filestest::TempDir data, assets;
    cFileManager* manager = nullptr;
};

TEST_F(FileManagerJava, FindsTheHelperItsMethodsAndTheAssets) {
    // Capturing starts before start() so that messages from the constructor are seen too.
    testsupport::LogCapture log;
    start();
    EXPECT_TRUE(cFileManager::hasPersistentStorage());
    EXPECT_NE(cFileManager::getAssetManager(), nullptr);
    // Comparing the whole text proves that construction fetched the instance once and then the
    // assets once, with no further helper call recorded.
    EXPECT_EQ(helperCalls(), "getInstance\ngetAssets");
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(FileManagerJava, PersistentDataRoundTrips) {
    start();
    Bytes blob = filestest::pattern(5000);
    ASSERT_TRUE(manager->savePersistentData("config.dat", blob.data(), static_cast<unsigned>(blob.size())));
    // Reading the file directly checks the write without relying on loadPersistentData, which
    // could hide an error made in both directions.
    EXPECT_EQ(filestest::readFile(data / "config.dat"), blob);

    shared_ptr<cFile> f = manager->loadPersistentData("config.dat");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getStatus(), eFileStatus::Loaded);
    EXPECT_EQ(bytesOf(f), blob);

    // Replacing, then a name never written, then an empty array.
    ASSERT_TRUE(manager->savePersistentData("config.dat", "xyz", 3));
    // Three bytes replace 5000, so a write that failed to truncate would leave a long tail here.
    EXPECT_EQ(bytesOf(manager->loadPersistentData("config.dat")), Bytes({'x', 'y', 'z'}));
    // The name begins with one that exists, so a lookup that compared only a prefix would wrongly
    // find it.
    EXPECT_EQ(manager->loadPersistentData("config.datB")->getStatus(), eFileStatus::Missing);
    // A null pointer with length 0 is a valid save, yet loading it gives Missing: through this
    // path stored emptiness looks like absence, whereas an empty loose file counts as Loaded.
    ASSERT_TRUE(manager->savePersistentData("empty", nullptr, 0));
    shared_ptr<cFile> empty = manager->loadPersistentData("empty");
    EXPECT_EQ(empty->getStatus(), eFileStatus::Missing);
    EXPECT_EQ(empty->getSize(), 0u);
}

namespace {
struct LoadRecorder {
    int calls = 0;
    cFile* file = nullptr;
    cSmartPtrBase* param = nullptr;
    shared_ptr<cFile> kept;
    void onLoaded(cFile* f, cSmartPtrBase* p) {
        ++calls;
        file = f;
        param = p;
        // Takes a reference on the count the file itself carries, which keeps it alive after the
        // callback; the raw pointer in file does not.
        kept = f;
    }
};
struct Param : cSmartPtrBase {};
}  // namespace

TEST_F(FileManagerJava, AsyncLoadCallsTheHandlerBeforeItReturns) {
    start();
    ASSERT_TRUE(manager->savePersistentData("a", "12", 2));
    LoadRecorder rec;
    shared_ptr<Param> param = new Param();
    manager->loadPersistentDataAsync("a", fastdelegate::MakeDelegate(&rec, &LoadRecorder::onLoaded), param.get());
    // Nothing waits between the call and this check, so a count of 1 shows that the handler ran
    // synchronously and just once.
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.param, param.get());
    ASSERT_TRUE(rec.kept);
    EXPECT_EQ(rec.kept->getRefCount(), 1);  // the handler's own reference is the only one left
    EXPECT_EQ(bytesOf(rec.kept), Bytes({'1', '2'}));
}

TEST_F(FileManagerJava, ManyCallsLeakNoLocalReferences) {
    start();
    // More calls than Android's 512 local references: a leak of one per call
    // shows as a "JNI local refs" warning, which fails the test.
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(manager->savePersistentData("n", &i, sizeof(i)));
        ASSERT_EQ(manager->loadPersistentData("n")->getSize(), sizeof(i));
        // The result is dropped on purpose: this covers the not-found path, which must release its
        // references as well.
        manager->loadPersistentData("missing");
    }
}

TEST_F(FileManagerJava, AJavaExceptionIsClearedAndTheCallDegrades) {
    start();
    // Stored before the helper starts to throw, so that the last check can show that the failed
    // write left the old value in place.
    ASSERT_TRUE(manager->savePersistentData("a", "1", 1));
    testsupport::LogCapture log;
    Jvm::callStaticVoid(kHelper, "setThrowOnRead", "(Z)V", JNI_TRUE);
    Jvm::callStaticVoid(kHelper, "setThrowOnWrite", "(Z)V", JNI_TRUE);
    EXPECT_EQ(manager->loadPersistentData("a")->getStatus(), eFileStatus::Missing);
    // Most JNI calls are not allowed while an exception is pending, so one left behind here would
    // spoil the calls that follow.
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(manager->savePersistentData("a", "2", 1));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("Java exception in readPersistentData: java.lang.IllegalStateException")) << log.dump();
    EXPECT_TRUE(log.contains("Java exception in writePersistentData")) << log.dump();
    EXPECT_TRUE(log.contains("cFileManager: cannot store a")) << log.dump();
    Jvm::callStaticVoid(kHelper, "setThrowOnRead", "(Z)V", JNI_FALSE);
    Jvm::callStaticVoid(kHelper, "setThrowOnWrite", "(Z)V", JNI_FALSE);
    EXPECT_EQ(bytesOf(manager->loadPersistentData("a")), Bytes({'1'}));
}

TEST_F(FileManagerJava, AHelperWithoutInstanceDegradesToLooseFiles) {
    // Must come before start(), since the constructor is what asks for the instance.
    Jvm::callStaticVoid(kHelper, "setInstanceIsNull", "(Z)V", JNI_TRUE);
    testsupport::LogCapture log;
    start();
    EXPECT_FALSE(cFileManager::hasPersistentStorage());
    EXPECT_EQ(cFileManager::getAssetManager(), nullptr);
    EXPECT_TRUE(log.contains("FileHelper.getInstance gave no instance")) << log.dump();
    EXPECT_EQ(manager->loadPersistentData("config.dat")->getStatus(), eFileStatus::Missing);
    EXPECT_FALSE(manager->savePersistentData("config.dat", "x", 1));
    filestest::writeFile(data / "loose", "abc");
    EXPECT_EQ(manager->load((data / "loose").c_str())->getSize(), 3u);
}

TEST_F(FileManagerJava, AssetsComeBeforeTheFileSystemAndAreReadWhole) {
    // An asset far larger than one read delivers.
    Bytes big = filestest::pattern(123457);
    filestest::writeFile(assets / "models/car.h3d", big);
    start();
    shared_ptr<cFile> f = manager->load("models/car.h3d");
    EXPECT_EQ(f->getStatus(), eFileStatus::Loaded);
    EXPECT_EQ(bytesOf(f), big);

    // With one byte per read, the 3001 bytes arrive whole only if the loader keeps reading until
    // it has them.
    AAssetHost_setReadChunk(1);
    Bytes small = filestest::pattern(3001, 7);
    filestest::writeFile(assets / "a.txt", small);
    EXPECT_EQ(bytesOf(manager->load("a.txt")), small);

    // A loose file of the same relative name loses against the asset.
    std::filesystem::create_directories("models");
    filestest::writeFile("models/car.h3d", "loose");
    EXPECT_EQ(bytesOf(manager->load("models/car.h3d")), big);
    // This directory lies in the working directory, outside the TempDirs, so it is removed by
    // hand. The check above is an EXPECT, so a mismatch there does not skip this.
    std::filesystem::remove_all("models");
    // Asset names are case-sensitive; a missing asset falls back to the file system.
    EXPECT_EQ(manager->load("Models/car.h3d")->getStatus(), eFileStatus::Missing);
    filestest::writeFile(data / "x.bin", "xyz");
    EXPECT_EQ(bytesOf(manager->load((data / "x.bin").c_str())), Bytes({'x', 'y', 'z'}));
}

TEST_F(FileManagerJava, AnAssetThatEndsEarlyIsNoSuccess) {
    filestest::writeFile(assets / "t.bin", filestest::pattern(10000));
    start();
    cLowFile f("t.bin");
    ASSERT_TRUE(f.IsValid());
    // The size is taken while the file still has 10000 bytes; the later read asks for that many
    // and finds 6000.
    EXPECT_EQ(f.GetSize(), 10000);
    // The file shrinks after opening, as a damaged asset would end early.
    std::filesystem::resize_file(assets / "t.bin", 6000);
    std::vector<unsigned char> buf(10000);
    EXPECT_FALSE(f.Read(buf.data(), 10000));
    EXPECT_TRUE(f.Seek(100));
    EXPECT_EQ(f.Tell(), 100);
    // A failed read does not spoil the handle: from 100, 5000 bytes end at 5100, inside the 6000
    // that remain.
    EXPECT_TRUE(f.Read(buf.data(), 5000));
    // Past the 10000 bytes of the asset, so the seek fails; a memory file would clamp it to its
    // end instead.
    EXPECT_FALSE(f.Seek(20000));
}

TEST_F(FileManagerJava, AssetLayerBasics) {
    filestest::writeFile(assets / "dir/f.bin", filestest::pattern(10));
    start();
    AAssetManager* mgr = cFileManager::getAssetManager();
    ASSERT_NE(mgr, nullptr);
    // A directory, a trailing or leading slash and dotted parts are all refused, even where the
    // path would resolve to the existing dir/f.bin.
    for (const char* bad : {"dir", "dir/", "/dir/f.bin", "../x", "dir/../dir/f.bin", "", "none"}) {
        EXPECT_EQ(AAssetManager_open(mgr, bad, AASSET_MODE_RANDOM), nullptr) << bad;
    }
    AAsset* a = AAssetManager_open(mgr, "dir/f.bin", AASSET_MODE_RANDOM);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(AAsset_getLength(a), 10);
    unsigned char buf[16];
    EXPECT_EQ(AAsset_read(a, buf, 4), 4);
    EXPECT_EQ(AAsset_getRemainingLength(a), 6);
    // Two before the end of 10 is position 8, so the next read asks for 16 bytes, gets 2, and the
    // one after returns 0 for the end.
    EXPECT_EQ(AAsset_seek(a, -2, SEEK_END), 8);
    EXPECT_EQ(AAsset_read(a, buf, 16), 2);
    EXPECT_EQ(AAsset_read(a, buf, 16), 0);
    EXPECT_EQ(AAsset_seek(a, 11, SEEK_SET), -1);
    EXPECT_EQ(AAsset_seek(a, -1, SEEK_SET), -1);
    EXPECT_EQ(AAsset_seek(a, 3, SEEK_SET), 3);
    EXPECT_EQ(AAsset_seek(a, 2, SEEK_CUR), 5);
    AAsset_close(a);
    // The same Java object gives the same native manager.
    delete manager;
    // Cleared so that TearDown cannot delete the old manager again if start() does not complete.
    manager = nullptr;
    start();
    EXPECT_EQ(cFileManager::getAssetManager(), mgr);
    EXPECT_EQ(AAssetManager_fromJava(env, nullptr), nullptr);
    jstring notAManager = env->NewStringUTF("x");
    // A Java object of the wrong class gives null, just as a null object does.
    EXPECT_EQ(AAssetManager_fromJava(env, notAManager), nullptr);
    env->DeleteLocalRef(notAManager);
}

TEST_F(FileManagerJava, APackageAmongTheAssetsIsReadThroughShortReads) {
    opak::cPackageWriter writer;
    const Bytes packed = filestest::pattern(50000, 3), stored = filestest::pattern(9000, 4);
    // One entry is packed and the other stored, so both ways of reading an entry meet the short
    // reads.
    writer.add("levels/a.lvl", packed, true);
    writer.add("sounds/b.wav", stored, false);
    Bytes pkg;
    ASSERT_TRUE(writer.write(pkg));
    filestest::writeFile(assets / "data.opk", pkg);
    // A request for the 9000 stored bytes needs twelve reads: eleven of 777 give 8547, and the
    // last gives 453.
    AAssetHost_setReadChunk(777);
    start();
    manager->loadPackage("data.opk", ePackageMode::Stream);
    EXPECT_TRUE(manager->isPackageLoaded("data.opk"));
    EXPECT_EQ(bytesOf(manager->load("levels/a.lvl")), packed);
    EXPECT_EQ(bytesOf(manager->load("sounds/b.wav")), stored);
}

// Run by the ctest entry whose class path lacks the stand-ins.
TEST(FileManagerWithoutHelper, NoClassMeansNoAssetsAndNoPersistentData) {
    // Proves that a JVM is running, so the failures below come from the absent class.
    ASSERT_NE(Jvm::env(), nullptr);
    testsupport::LogCapture log;
    filestest::TempDir dir;
    cFileManager manager;
    EXPECT_TRUE(log.contains("Failed to find class of com/utils/FileHelper")) << log.dump();
    EXPECT_TRUE(log.contains("cFileManager: com/utils/FileHelper not found")) << log.dump();
    EXPECT_FALSE(cFileManager::hasPersistentStorage());
    EXPECT_EQ(manager.loadPersistentData("config.dat")->getStatus(), eFileStatus::Missing);
    EXPECT_FALSE(manager.savePersistentData("config.dat", "x", 1));
    filestest::writeFile(dir / "f", "abc");
    EXPECT_EQ(manager.load((dir / "f").c_str())->getSize(), 3u);
    // A failed class lookup leaves a Java exception pending; the manager has to clear it.
    EXPECT_FALSE(Jvm::env()->ExceptionCheck());
}
