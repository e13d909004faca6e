// The data package's download mode against the loopback server: the package
// is fetched as "/data.opk" from its host, stays unloaded until the download
// has completed on the main thread, and is then read like any other.
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/Package.h"

#include "Core/GameEngine.h"
#include "LoopbackHttpServer.h"
#include "NetTestUtil.h"
#include "support/LogCapture.h"
#include "tools/package/PackageWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

using namespace Orvo;
using nettest::cLoopbackHttpServer;
using nettest::sHttpAnswer;
using nettest::sHttpRequestSeen;

namespace {

opak::Bytes text(const std::string& s) { return opak::Bytes(s.begin(), s.end()); }

// Builds the smallest package that still shows a folder in a name and both values of the writer's
// last argument. EXPECT_TRUE does not stop the function, so after a failed write the tests go on
// with whatever bytes are in the buffer.
std::string packageBytes() {
    opak::cPackageWriter writer;
    writer.add("a.txt", text("alpha"), false);
    writer.add("dir/b.txt", text(std::string(5000, 'b')), true);
    opak::Bytes out;
    EXPECT_TRUE(writer.write(out));
    return std::string(out.begin(), out.end());
}

// A file that holds no data compares as an empty string, since building a std::string from a null
// pointer is undefined. The size is passed explicitly, so a zero byte in the content would not end
// the comparison early.
std::string contentOf(cFile& f) {
    return f.getData() ? std::string(reinterpret_cast<const char*>(f.getData()), f.getSize()) : std::string();
}

class PackageDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine must exist before a package is made in download mode: pumpUntil reaches its
        // queue through the singleton, and without an engine a package gives up at once, as the
        // PackageDownloadNoEngine test shows.
        engine = new cGameEngine(0);
        valid = packageBytes();
        // The answer is in place before the server starts, so the handler cannot read an empty
        // body.
        setAnswer(valid, 0);
        server.reset(new cLoopbackHttpServer([this](const sHttpRequestSeen& req) {
            sHttpAnswer a;
            // The handler runs on the server's thread while a test may call setAnswer on the main
            // one. The delay is only handed on in the answer, so the lock is not held while the
            // server waits.
            std::lock_guard<std::mutex> lock(mutex);
            a.delayMs = delayMs;
            if (req.uri == "/data.opk") {
                a.body = body;
            } else {
                a.status = 404;
                a.reason = "Not Found";
            }
            return a;
        }));
        ASSERT_TRUE(server->ok());
    }
    void TearDown() override {
        // The handler captures this fixture, so the server goes first, while the mutex and the
        // answer are still there to be read.
        server.reset();
        delete engine;
    }
    // True when nothing is scheduled in the first queue. The tests pair it with requestCount() ==
    // 1, so that an empty queue only counts once the server has seen the request.
    bool settled() { return engine->getFirstQueue().getScheduleCount() == 0; }
    // What "/data.opk" answers from now on, and after how long.
    void setAnswer(const std::string& b, int delay) {
        // Body and delay change under one lock, so a request gets both from the same call and
        // never a new body with an old delay.
        std::lock_guard<std::mutex> lock(mutex);
        body = b;
        delayMs = delay;
    }

    cGameEngine* engine = nullptr;
    std::string valid;  // the package the writer made
    std::mutex mutex;   // the server's thread reads the answer below
    std::string body;
    int delayMs = 0;
    std::unique_ptr<cLoopbackHttpServer> server;
};

}  // namespace

TEST_F(PackageDownload, TheFetchedPackageServesItsEntriesOnceLoaded) {
    testsupport::LogCapture log;
    cPackage package(server->hostAndPort().c_str(), ePackageMode::Download);
    // This holds even if the server has already answered, because no frame has been pumped yet and
    // the completion is processed on the main thread.
    EXPECT_FALSE(package.isLoaded());
    cFile early;
    EXPECT_EQ(package.loadFile(&early, "a.txt"), 0);  // no source yet
    ASSERT_TRUE(nettest::pumpUntil([&] { return package.isLoaded(); }));

    const std::vector<sHttpRequestSeen> seen = server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].uri, "/data.opk");
    EXPECT_EQ(package.getEntries().size(), 2u);
    cFile a, b;
    // The entry was added as "a.txt", so this also checks that lookups ignore case.
    EXPECT_EQ(package.loadFile(&a, "A.TXT"), 1);
    EXPECT_EQ(a.getStatus(), eFileStatus::Loaded);
    EXPECT_EQ(contentOf(a), "alpha");
    EXPECT_EQ(package.loadFile(&b, "dir/b.txt"), 1);
    EXPECT_EQ(contentOf(b), std::string(5000, 'b'));
    // The early loadFile that found no source must not have logged anything either.
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(PackageDownload, TheFileManagerWaitsForTheDownload) {
    setAnswer(valid, 50);
    cFileManager manager;
    // The host carries a scheme here, unlike in the test above, so both forms of the address are
    // covered. The manager is later asked about the package by this same string.
    const std::string host = "http://" + server->hostAndPort();
    manager.loadPackage(host.c_str(), ePackageMode::Download);
    EXPECT_FALSE(manager.isAllPackageLoaded());
    EXPECT_FALSE(manager.isPackageLoaded(host.c_str()));
    ASSERT_TRUE(nettest::pumpUntil([&] { return manager.isAllPackageLoaded(); }));
    shared_ptr<cFile> f = manager.load("dir/b.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getStatus(), eFileStatus::Loaded);
    EXPECT_EQ(contentOf(*f), std::string(5000, 'b'));
}

TEST_F(PackageDownload, FailedDownloadsLeaveALoadedPackageWithoutEntries) {
    struct Case {
        std::string host;
        std::string body;  // what /data.opk answers
        bool logged;
    };
    // The first case never reaches the fixture's server, so its body plays no part. The last keeps
    // the first 30 bytes of a real package, enough to begin like one but not to hold its entries.
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(cLoopbackHttpServer::closedPort()), "", true},  // no connection
        {server->hostAndPort(), "not a package", false},                               // wrong magic
        {server->hostAndPort(), valid.substr(0, 30), true},                            // cut short
    };
    for (const Case& c : cases) {
        // The answer must be set before the package is made, because its construction starts the
        // download.
        setAnswer(c.body, 0);
        testsupport::LogCapture log;
        cPackage package(c.host.c_str(), ePackageMode::Download);
        ASSERT_TRUE(nettest::pumpUntil([&] { return package.isLoaded(); })) << c.host;
        EXPECT_TRUE(package.getEntries().empty());
        cFile f;
        EXPECT_EQ(package.loadFile(&f, "a.txt"), 0);
        // Comparing the two flags fails both when an expected message is missing and when a case
        // that should stay silent logs something.
        EXPECT_EQ(!log.lines().empty(), c.logged) << log.dump();
    }
}

TEST_F(PackageDownload, AnErrorStatusIsNotTakenForThePackage) {
    testsupport::LogCapture log;
    // The lambda takes a copy of its own, so the handler on the other server's thread shares
    // nothing with the fixture and needs no lock.
    const std::string package = valid;
    cLoopbackHttpServer notFound([package](const sHttpRequestSeen&) {
        sHttpAnswer a;
        a.status = 404;
        a.reason = "Not Found";
        a.body = package;  // even a valid package in an error answer is not used
        return a;
    });
    ASSERT_TRUE(notFound.ok());
    cPackage fetched(notFound.hostAndPort().c_str(), ePackageMode::Download);
    ASSERT_TRUE(nettest::pumpUntil([&] { return fetched.isLoaded(); }));
    EXPECT_TRUE(fetched.getEntries().empty());
    EXPECT_TRUE(log.contains("cPackage: cannot download")) << log.dump();
    EXPECT_TRUE(log.contains("status 404")) << log.dump();
}

TEST_F(PackageDownload, APackageDestroyedDuringItsDownloadIsNotTouchedAfterwards) {
    // The delay keeps the request under way while the package is deleted below.
    setAnswer(valid, 100);
    cPackage* package = new cPackage(server->hostAndPort().c_str(), ePackageMode::Download);
    EXPECT_FALSE(package->isLoaded());
    delete package;
    // The completion still comes and finds no package (the sanitizer build sees any use).
    ASSERT_TRUE(nettest::pumpUntil([&] { return server->requestCount() == 1 && settled(); }));
    nettest::pumpFrames(2);
}

TEST_F(PackageDownload, AServerThatDoesNotAnswerInTimeLeavesALoadedPackageWithoutEntries) {
    // The answer needs 400 ms of real time, while the limit is counted in frame time: 0.2 / 0.016
    // is 12.5, so 13 frames of about a millisecond's sleep each normally run out first.
    setAnswer(valid, 400);
    cPackage::setDownloadTimeout(0.2f);  // frame time: about 13 frames of the pump
    testsupport::LogCapture log;
    {
        cPackage package(server->hostAndPort().c_str(), ePackageMode::Download);
        // Put back right after construction, so a failing assertion below cannot leave the short
        // limit to later tests. The test counts on the package having taken its limit when it was
        // made.
        cPackage::setDownloadTimeout(cPackage::kDefaultDownloadTimeout);
        ASSERT_TRUE(nettest::pumpUntil([&] { return package.isLoaded(); }));
        EXPECT_TRUE(package.getEntries().empty());
        EXPECT_TRUE(log.contains("cPackage: the download of " + server->hostAndPort() + " timed out")) << log.dump();
        // The late answer changes nothing.
        ASSERT_TRUE(nettest::pumpUntil([&] { return server->requestCount() == 1 && settled(); }));
        nettest::pumpFrames(2);
        EXPECT_TRUE(package.getEntries().empty());
    }
    // Counted after the package is gone: the timeout is its one message, and neither the late
    // answer nor the destructor adds another.
    EXPECT_EQ(log.count("cPackage:"), 1u) << log.dump();
}

// Uses TEST without the fixture so that no engine exists. No pump is needed, or possible, before
// the checks.
TEST(PackageDownloadNoEngine, WithoutAnEngineThePackageIsLoadedAtOnceWithoutEntries) {
    testsupport::LogCapture log;
    cPackage package("127.0.0.1:1", ePackageMode::Download);
    EXPECT_TRUE(package.isLoaded());
    EXPECT_TRUE(package.getEntries().empty());
    EXPECT_TRUE(log.contains("cPackage: cannot download")) << log.dump();
}

TEST(PackageDownloadSettings, TheTimeOutIsASettingWithADefault) {
    EXPECT_EQ(cPackage::getDownloadTimeout(), cPackage::kDefaultDownloadTimeout);
    cPackage::setDownloadTimeout(-3.0f);
    // A negative limit is raised to 0 instead of being stored.
    EXPECT_EQ(cPackage::getDownloadTimeout(), 0.0f);
    // The setting is static and outlives the test, and the first check above depends on every test
    // restoring it.
    cPackage::setDownloadTimeout(cPackage::kDefaultDownloadTimeout);
}
