// Downloads through the Java stand-in com/utils/HttpGet in a real JVM: it
// answers on a Java thread of its own, the results reach their delegates on
// the main thread. Scenarios that depend on the first lookup (a null
// instance, a missing class) run as ctest entries of their own.
#include "Core/network/HttpGet.h"

#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "NetTestUtil.h"
#include "platform/android/JniBridge.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using testsupport::Jvm;

namespace {

const char* const kHttpGet = "com/utils/HttpGet";

// What one callback received. hadData keeps a failed download (null data) apart from an empty
// body, since both leave bytes empty.
struct sDelivery {
    bool hadData = false;
    std::string bytes;
    std::thread::id thread;
};

// Records each delivery. The weak pointer base lets a pending download notice that its receiver
// has been destroyed.
class cReceiver : public cWeakPtrBase {
public:
    void onBody(const void* data, unsigned size) {
        sDelivery d;
        d.hadData = data != nullptr;
        // The bytes are copied with their explicit size, so zero bytes inside a body survive and
        // nothing points into the caller's buffer afterwards.
        if (data) d.bytes.assign(static_cast<const char*>(data), size);
        d.thread = std::this_thread::get_id();
        deliveries.push_back(d);
    }
    // The delegate holds a plain pointer to this object, so callers also pass the receiver to
    // httpGet as the target whose lifetime is watched.
    HttpBodyDelegate delegate() { return HttpBodyDelegate(this, &cReceiver::onBody); }
    std::vector<sDelivery> deliveries;
};

void answer(const std::string& url, const std::string* body) {
    JNIEnv* env = Jvm::env();
    jstring u = Jvm::newString(url);
    jbyteArray b = nullptr;
    if (body) {
        b = env->NewByteArray(static_cast<jsize>(body->size()));
        env->SetByteArrayRegion(b, 0, static_cast<jsize>(body->size()), reinterpret_cast<const jbyte*>(body->data()));
    }
    Jvm::callStaticVoid(kHttpGet, "answer", "(Ljava/lang/String;[B)V", u, b);
    // Local references made on an attached native thread outside a Java call last until it
    // detaches, so they are released by hand.
    if (b) env->DeleteLocalRef(b);
    env->DeleteLocalRef(u);
}

// The recorded calls as standard UTF-8 (the harness's own conversion gives modified UTF-8).
std::string calls() {
    jstring s = static_cast<jstring>(Jvm::callStaticObject(kHttpGet, "calls", "()Ljava/lang/String;"));
    std::string text = JniBridge::jstring2string(s);
    if (s) Jvm::env()->DeleteLocalRef(s);
    return text;
}

class HttpGetJava : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        if (Jvm::findClass(kHttpGet)) Jvm::callStaticVoid(kHttpGet, "configure", "()V");
        engine = new cGameEngine(0);
    }
    void TearDown() override {
        if (Jvm::findClass(kHttpGet)) {
            // Held answers are let go while the engine still exists, because a result that arrives
            // without one is dropped and would leave its slot taken.
            Jvm::callStaticVoid(kHttpGet, "releaseAll", "()V");
            // Every answer delivered, so that no slot stays taken for the next test.
            nettest::pumpUntil([] { return Jvm::callStaticInt(kHttpGet, "heldCount", "()I") == 0; });
        }
        nettest::pumpFrames(30);
        // A null result frees whatever slot is still taken. Receivers local to the test are gone
        // by now, so their delegates are not called.
        for (int i = 0; i < kHttpSlotCount; ++i) callHttpCallback(i, nullptr, 0);
        delete engine;
        testsupport::JvmTest::TearDown();
    }
    cGameEngine* engine = nullptr;
};

}  // namespace

TEST_F(HttpGetJava, ABodyAFailureAndAnEmptyBodyReachTheMainThread) {
    // The explicit length of 10 keeps the zero byte and what follows it; without it the string
    // would end after "news".
    const std::string body = std::string("news\0bytes", 10);
    const std::string empty;
    answer("http://news.test/today", &body);
    answer("http://news.test/empty", &empty);
    cReceiver ok, failed, nothing;
    testsupport::LogCapture log;
    ASSERT_TRUE(httpGet("http://news.test/today", ok.delegate(), &ok));
    ASSERT_TRUE(httpGet("http://news.test/missing", failed.delegate(), &failed));
    ASSERT_TRUE(httpGet("http://news.test/empty", nothing.delegate(), &nothing));
    // The answers come from another thread, so the test waits for the total of three and assumes
    // no order between them.
    ASSERT_TRUE(nettest::pumpUntil(
        [&] { return ok.deliveries.size() + failed.deliveries.size() + nothing.deliveries.size() == 3; }));
    // Slots are numbered in call order, and the three downloads share one getInstance call. The
    // URL without a registered answer is still requested and ends as a failure.
    EXPECT_EQ(calls(),
              "getInstance\ndownload:0:http://news.test/today\ndownload:1:http://news.test/missing\n"
              "download:2:http://news.test/empty");
    ASSERT_EQ(ok.deliveries.size(), 1u);
    EXPECT_EQ(ok.deliveries[0].bytes, body);
    EXPECT_EQ(ok.deliveries[0].thread, std::this_thread::get_id());
    ASSERT_EQ(failed.deliveries.size(), 1u);
    EXPECT_FALSE(failed.deliveries[0].hadData);
    ASSERT_EQ(nothing.deliveries.size(), 1u);
    EXPECT_TRUE(nothing.deliveries[0].hadData);
    EXPECT_EQ(nothing.deliveries[0].bytes, "");
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(HttpGetJava, ThirtyThirdPendingDownloadIsRefusedUntilOneIsDelivered) {
    // With answers held back, no slot is freed behind the test's back while all 32 are being
    // filled.
    Jvm::callStaticVoid(kHttpGet, "setHold", "(Z)V", JNI_TRUE);
    cReceiver r;
    testsupport::LogCapture log;
    for (int i = 0; i < kHttpSlotCount; ++i) {
        ASSERT_TRUE(httpGet(("http://x.test/" + std::to_string(i)).c_str(), r.delegate(), &r)) << i;
    }
    EXPECT_FALSE(httpGet("http://x.test/late", r.delegate(), &r));
    EXPECT_EQ(log.count("Too many concurrent http get"), 1u) << log.dump();

    // Slot 7 lies in the middle of the range, so seeing 7 in the next download proves that the
    // freed slot was reused.
    ASSERT_TRUE(Jvm::callStaticBoolean(kHttpGet, "release", "(I)Z", 7));
    ASSERT_TRUE(nettest::pumpUntil([&] { return r.deliveries.size() == 1; }));
    ASSERT_TRUE(httpGet("http://x.test/late", r.delegate(), &r));
    const std::string c = calls();
    // Takes the text after the last line break, which is the latest call; with no break at all,
    // npos + 1 wraps to 0 and the whole text is used.
    EXPECT_EQ(c.substr(c.rfind('\n') + 1), "download:7:http://x.test/late");

    Jvm::callStaticVoid(kHttpGet, "releaseAll", "()V");
    // The first 32 downloads plus the late one make 33; the refused attempt delivers nothing.
    ASSERT_TRUE(nettest::pumpUntil([&] { return r.deliveries.size() == 33; }));
    for (const sDelivery& d : r.deliveries) EXPECT_EQ(d.thread, std::this_thread::get_id());
}

TEST_F(HttpGetJava, ADeadTargetGetsNothingAndItsSlotIsFreed) {
    Jvm::callStaticVoid(kHttpGet, "setHold", "(Z)V", JNI_TRUE);
    const std::string body = "b";
    answer("http://x.test/b", &body);
    cReceiver* doomed = new cReceiver();
    ASSERT_TRUE(httpGet("http://x.test/b", doomed->delegate(), doomed));
    // The receiver dies while its answer is held, leaving the delegate with a dangling pointer;
    // only the weak target keeps it from being called.
    delete doomed;
    Jvm::callStaticVoid(kHttpGet, "releaseAll", "()V");
    cReceiver probe;
    // Once the result has come the slot is free again: the next download takes slot 0.
    ASSERT_TRUE(nettest::pumpUntil([&] {
        // Taking a slot yields the lowest free one, so it is 1 while the old download still holds
        // 0. Each attempt gives its slot back at once and discards the resulting delivery,
        // otherwise repeated polling would use up the slots.
        const int slot = addHttpCallback(probe.delegate(), &probe);
        callHttpCallback(slot, nullptr, 0);
        probe.deliveries.clear();
        return slot == 0;
    }));
}

TEST_F(HttpGetJava, TheUrlCrossesAsUtf16) {
    cReceiver r;
    // Supplementary characters travel as surrogate pairs, malformed bytes as U+FFFD.
    ASSERT_TRUE(httpGet("http://x.test/\xC3\xA9\xF0\x9F\x9A\x97?\xFF", r.delegate(), &r));
    ASSERT_TRUE(nettest::pumpUntil([&] { return r.deliveries.size() == 1; }));
    const std::string c = calls();
    // The four-byte character comes back unchanged, while the lone byte FF returns as EF BF BD,
    // the UTF-8 form of U+FFFD.
    EXPECT_EQ(c.substr(c.rfind('\n') + 1), "download:0:http://x.test/\xC3\xA9\xF0\x9F\x9A\x97?\xEF\xBF\xBD");
}

// Run alone (its own ctest entry): the first lookup finds a null instance.
TEST_F(HttpGetJava, FirstUseNullInstanceFreesTheSlotAndIsRetried) {
    Jvm::callStaticVoid(kHttpGet, "setInstanceIsNull", "(Z)V", JNI_TRUE);
    cReceiver r;
    testsupport::LogCapture log;
    EXPECT_FALSE(httpGet("http://x.test/a", r.delegate(), &r));
    EXPECT_TRUE(log.contains("HttpGet: getInstance returned null")) << log.dump();
    // Getting slot 0 shows that the failed call released it. The slot is then freed again and the
    // delivery cleared, so that the later wait for one delivery counts only the real download.
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), 0);
    callHttpCallback(0, nullptr, 0);
    r.deliveries.clear();

    Jvm::callStaticVoid(kHttpGet, "setInstanceIsNull", "(Z)V", JNI_FALSE);
    ASSERT_TRUE(httpGet("http://x.test/a", r.delegate(), &r));
    ASSERT_TRUE(nettest::pumpUntil([&] { return r.deliveries.size() == 1; }));
    // The second getInstance shows that a null instance is not remembered; the failed attempt
    // never reached download.
    EXPECT_EQ(calls(), "getInstance\ngetInstance\ndownload:0:http://x.test/a");
}

// Run with a class path without the stand-ins.
TEST(HttpGetWithoutClass, EveryCallLogsFreesItsSlotAndReturnsFalse) {
    // A running JVM must be present, so that the failures below come from the missing class and
    // not from a missing environment.
    ASSERT_NE(Jvm::vm(), nullptr);
    cGameEngine engine(0);
    cReceiver r;
    testsupport::LogCapture log;
    EXPECT_FALSE(httpGet("http://x.test/a", r.delegate(), &r));
    EXPECT_FALSE(httpGet("http://x.test/b", r.delegate(), &r));
    // One message per call: the second attempt looks the class up again and reports it too.
    EXPECT_EQ(log.count("HttpGet class  not found"), 2u) << log.dump();
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), 0);
    callHttpCallback(0, nullptr, 0);
    // A failed class lookup raises a Java exception; it must not stay pending, since most JNI
    // calls are not allowed until it is cleared.
    EXPECT_EQ(Jvm::takeException(), "");
}
