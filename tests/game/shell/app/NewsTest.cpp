// The news poll over the HttpGet stand-in in its loopback fetch mode, against
// a server of the test's own on 127.0.0.1, with the device stand-in for the
// news page (in-process JVM) and a clock of the test's own.
#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "Core/files/Config.h"
#include "Core/network/HttpGet.h"
#include "LoopbackHttpServer.h"
#include "NetTestUtil.h"
#include "game/shell/app/Application.h"
#include "platform/android/jni/services/DeviceServices.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

using testsupport::Jvm;

namespace {

const char* const kHttpGet = "com/utils/HttpGet";
// In seconds. The store keeps the time in 32 bits, and the latest time used here, two days and a
// second later, still fits.
int64_t gNow = 1700000000;
int64_t testNow() { return gNow; }

// What the news server answers next.
std::mutex gReplyMutex;
// Written by reply() and copied by the server's handler, both under gReplyMutex, so a request
// never sees a half-written answer.
nettest::sHttpAnswer gReply;

void reply(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(gReplyMutex);
    // Starts from an empty answer so that no field of the previous one is left over.
    gReply = nettest::sHttpAnswer();
    gReply.status = status;
    gReply.reason = status == 200 ? "OK" : "Not Found";
    gReply.body = body;
}

// Reads the stored time as four bytes, lowest first, or gives -1 if the blob is missing or too
// short. The bytes 00 F1 53 65 give 0x6553F100, which is 1700000000. The top byte is made unsigned
// before its shift, since from 128 up it would not fit an int.
int32_t storedTime(Orvo::cConfig& config) {
    void* data = nullptr;
    unsigned size = 0;
    if (!config.getBlob("NewsLastUpdateTime", &data, &size) || size < 4) return -1;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The download's slot is free again once its answer was handled.
bool answered() {
    Orvo::cSmartPtrBase probe;
    // The probe gets slot 0 only if no download holds it, so this is also true at once when
    // nothing was sent.
    const int slot = Orvo::addHttpCallback(Orvo::HttpBodyDelegate(), &probe);
    // Calling the probe's own slot frees it again; otherwise each try of pumpUntil would use up
    // another one.
    Orvo::callHttpCallback(slot, nullptr, 0);
    return slot == 0;
}

std::string downloads() { return Jvm::callStaticString(kHttpGet, "calls", "()Ljava/lang/String;"); }

// Runs the real poll against a local server, with clock, endpoint and page host replaced through
// the application's static members. These outlive a test, so SetUp sets them again each time.
class NewsTest : public testsupport::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        standins::reset();
        Jvm::callStaticVoid(kHttpGet, "configure", "()V");
        Jvm::callStaticVoid(kHttpGet, "setFetchLoopback", "(Z)V", JNI_TRUE);
        reply(200, "{\"id\": 1}");
        server.reset(new nettest::cLoopbackHttpServer([](const nettest::sHttpRequestSeen&) {
            std::lock_guard<std::mutex> lock(gReplyMutex);
            return gReply;
        }));
        ASSERT_TRUE(server->ok());
        // A store left by an aborted run could bring in an old news number or request time.
        std::remove(kFile);
        cApplication::msNow = &testNow;
        cApplication::msNewsEndpoint = "http://" + server->hostAndPort() + "/";
        cApplication::msNewsPageHost = "https://pages.example/";
        new Orvo::cGameEngine(0);  // the application deletes it
        config = new Orvo::cConfig(kFile, "test-digest-key-012345");
        app = new cApplication();
        device = new cDeviceAndSystem();
        // Comes last, so that calls made while the objects were built do not appear in a test's
        // call list.
        standins::clearCalls();
    }
    void TearDown() override {
        // Lets a download still under way finish first, so that its answer does not arrive after
        // the objects it needs are deleted.
        nettest::pumpUntil(answered);
        delete device;
        delete config;
        delete app;
        server.reset();
        std::remove(kFile);
        JvmTest::TearDown();
    }
    // Polls the news and waits until its answer, if any, was handled.
    void poll() {
        cApplication::updateNews();
        // Also passes when the day limit held the request back, so callers must check the server's
        // request count themselves.
        ASSERT_TRUE(nettest::pumpUntil(answered));
    }

    static constexpr const char* kFile = "news_test.dat";
    std::unique_ptr<nettest::cLoopbackHttpServer> server;
    Orvo::cConfig* config = nullptr;
    cApplication* app = nullptr;
    cDeviceAndSystem* device = nullptr;
};

}  // namespace

// Every row starts from 5, so a result of 5 means that the reply was ignored. The "huge" row is
// valid JSON after its 102400 spaces, so only its size can reject it, and the 404 row shows that a
// failed request's body is not read.
TEST_F(NewsTest, RepliesSetTheNewsNumberAndBadOnesKeepIt) {
    struct Row {
        const char* what;
        int status;
        std::string body;
        int expected;         // with 5 before
        const char* logLine;  // null: none expected
    } rows[] = {
        {"a number", 200, "{\"id\": 7, \"title\": \"Spring cars\"}", 7, nullptr},
        {"a string holding a number", 200, "{\"id\": \"12\"}", 12, nullptr},
        {"a fraction is cut", 200, "{\"id\": 3.9}", 3, nullptr},
        {"beyond the int range", 200, "{\"id\": 99999999999}", 2147483647, nullptr},
        {"not JSON", 200, "<html>maintenance</html>", 5, "News: the reply is not JSON"},
        {"truncated", 200, "{\"id\": 8", 5, "News: the reply is not JSON"},
        {"no id", 200, "{\"title\": \"x\"}", 5, "News: the reply has no \"id\""},
        {"an array, not an object", 200, "[7]", 5, "News: the reply has no \"id\""},
        {"id null", 200, "{\"id\": null}", 5, "News: the reply's \"id\" is not a number"},
        {"id an object", 200, "{\"id\": {\"n\": 1}}", 5, "News: the reply's \"id\" is not a number"},
        {"id a word", 200, "{\"id\": \"seven\"}", 5, "News: the reply's \"id\" is not a number"},
        {"huge", 200, std::string(100 * 1024, ' ') + "{\"id\": 9}", 5, "News: the reply is too large"},
        {"a failed request", 404, "{\"id\": 9}", 5, nullptr},
        {"an empty reply", 200, "", 5, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        config->setInt("NewsID", 5);
        // Without a stored time the day limit does not apply, so each row sends its own request.
        config->removeBlob("NewsLastUpdateTime");
        reply(row.status, row.body);
        testsupport::LogCapture log;
        const size_t before = server->requestCount();
        poll();
        // Exactly one request arrived, so an unchanged number is due to the reply and not to a
        // poll that never asked.
        ASSERT_EQ(server->requestCount(), before + 1);
        EXPECT_EQ(server->requests().back().uri, "/main.php?platform=googleplay");
        EXPECT_EQ(config->getInt("NewsID", -1), row.expected);
        if (row.logLine) {
            EXPECT_EQ(log.count(row.logLine), 1u) << log.dump();
        } else {
            // Counts the common prefix, so any news message at all fails the row.
            EXPECT_EQ(log.count("News:"), 0u) << log.dump();
        }
    }
}

TEST_F(NewsTest, AtMostOneRequestADayWithTheTimeStoredFirst) {
    // The first start asks at once; the time is stored before any answer came.
    Jvm::callStaticVoid(kHttpGet, "setHold", "(Z)V", JNI_TRUE);
    // The download is held back here, so the time read next was stored before any answer could
    // arrive.
    cApplication::updateNews();
    EXPECT_EQ(storedTime(*config), static_cast<int32_t>(gNow));
    EXPECT_EQ(Jvm::callStaticInt(kHttpGet, "heldCount", "()I"), 1);
    // Switched off before the release, so that later downloads are not held as well.
    Jvm::callStaticVoid(kHttpGet, "setHold", "(Z)V", JNI_FALSE);
    Jvm::callStaticVoid(kHttpGet, "releaseAll", "()V");
    ASSERT_TRUE(nettest::pumpUntil(answered));
    EXPECT_EQ(config->getInt("NewsID", -1), 1);
    // Each wait counts from the last request, not from the start. At 86399 seconds nothing is
    // sent, at 86400 a request goes out and moves the stored time, 60 seconds later it is too
    // early, and 2 * 86400 + 1 is 86401 seconds after the second request.
    const int64_t start = gNow;
    struct Step {
        int64_t after;
        bool asks;
    } steps[] = {{3600, false}, {86399, false}, {86400, true}, {86400 + 60, false}, {2 * 86400 + 1, true}};
    reply(404, "");  // failed requests are not retried within the day either
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        gNow = start + s.after;
        const size_t before = server->requestCount();
        poll();
        EXPECT_EQ(server->requestCount(), before + (s.asks ? 1 : 0));
    }
    EXPECT_EQ(storedTime(*config), static_cast<int32_t>(start + 2 * 86400 + 1));
    EXPECT_EQ(config->getInt("NewsID", -1), 1);
    // The clock is a global, so it is put back for the tests that follow.
    gNow = start;
}

TEST_F(NewsTest, TheBadgeAndTheNewsPage) {
    struct Badge {
        int latest, seen, badge;
    } badges[] = {{7, 2, 3}, {2, 5, 0}, {4, 4, 0}, {5, 3, 2}, {2147483647, -2147483647 - 1, 3}};
    // The badge is latest minus seen, kept within 0 and 3: 7 - 2 = 5 gives 3, and 2 - 5 gives 0.
    // In the last row the difference is 4294967295, which does not fit an int and must still give
    // 3.
    for (const Badge& b : badges) {
        config->setInt("NewsID", b.latest);
        config->setInt("NewsID_LastSeen", b.seen);
        EXPECT_EQ(cApplication::getNewsBadge(), b.badge) << b.latest << " " << b.seen;
    }
    config->removeInt("NewsID");
    config->removeInt("NewsID_LastSeen");
    EXPECT_EQ(cApplication::getNewsBadge(), 0);

    config->setInt("NewsID", 9);
    config->setInt("NewsID_LastSeen", 6);
    standins::answerBoolean("DeviceAndSystem.OpenURL", false);  // the first answer,
    standins::answerBoolean("DeviceAndSystem.OpenURL", true);   // then this one
    // The page did not open, so the news stays unseen and the badge remains 9 - 6 = 3.
    EXPECT_FALSE(cApplication::showNews());
    EXPECT_EQ(config->getInt("NewsID_LastSeen", -1), 6);
    EXPECT_EQ(cApplication::getNewsBadge(), 3);
    // Only a successful opening copies the latest number to the last seen one, which clears the
    // badge.
    EXPECT_TRUE(cApplication::showNews());
    EXPECT_EQ(config->getInt("NewsID_LastSeen", -1), 9);
    EXPECT_EQ(cApplication::getNewsBadge(), 0);
    EXPECT_EQ(standins::callsOf("DeviceAndSystem"),
              "DeviceAndSystem.OpenURL:https://pages.example/news_android.html\n"
              "DeviceAndSystem.OpenURL:https://pages.example/news_android.html");
}

TEST_F(NewsTest, TheStandInFetchesOnlyFromLoopback) {
    // The same server and port, but by name instead of by number, so a request that got through
    // would be counted.
    cApplication::msNewsEndpoint = "http://localhost:" + std::to_string(server->port()) + "/";
    const size_t before = server->requestCount();
    config->setInt("NewsID", 5);
    poll();
    EXPECT_EQ(server->requestCount(), before);  // refused by the stand-in, a failed request here
    EXPECT_EQ(config->getInt("NewsID", -1), 5);
    EXPECT_NE(downloads().find("download:0:http://localhost:"), std::string::npos) << downloads();
}
