// The download slots without a JVM: taking and freeing slots, delivery rules,
// and results posted from other threads reaching the main thread.
#include "Core/network/HttpGet.h"

#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "NetTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;

namespace {

struct sDelivery {
    int slot = -1;
    bool hadData = false;
    std::string bytes;
    std::thread::id thread;
};

// A weakly referable receiver that records what it gets.
class cReceiver : public cWeakPtrBase {
public:
    explicit cReceiver(int tag = 0) : mTag(tag) {}
    void onBody(const void* data, unsigned size) {
        sDelivery d;
        d.slot = mTag;
        d.hadData = data != nullptr;
        if (data) d.bytes.assign(static_cast<const char*>(data), size);
        d.thread = std::this_thread::get_id();
        deliveries.push_back(d);
    }
    HttpBodyDelegate delegate() { return HttpBodyDelegate(this, &cReceiver::onBody); }

    std::vector<sDelivery> deliveries;

private:
    int mTag;
};

class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override { engine = new cGameEngine(0); }
    void TearDown() override {
        // Every slot free again for the next test.
        for (int i = 0; i < kHttpSlotCount; ++i) callHttpCallback(i, nullptr, 0);
        delete engine;
    }
    cGameEngine* engine = nullptr;
};

}  // namespace

TEST_F(HttpGetTest, ThirtyTwoSlotsLowestFirstAndAFreedSlotIsTakenAgain) {
    testsupport::LogCapture log;
    cReceiver r;
    for (int i = 0; i < kHttpSlotCount; ++i) ASSERT_EQ(addHttpCallback(r.delegate(), &r), i);
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), -1);
    EXPECT_FALSE(httpGet("http://news.test/", r.delegate(), &r));
    EXPECT_EQ(log.count("Too many concurrent http get"), 1u) << log.dump();

    callHttpCallback(5, "abc", 3);
    ASSERT_EQ(r.deliveries.size(), 1u);
    EXPECT_EQ(r.deliveries[0].bytes, "abc");
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), 5);
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), -1);
}

TEST_F(HttpGetTest, DeliveryRules) {
    cReceiver r;
    // A failed download, an empty body, a body.
    const int failed = addHttpCallback(r.delegate(), &r);
    const int empty = addHttpCallback(r.delegate(), &r);
    const int full = addHttpCallback(r.delegate(), &r);
    callHttpCallback(failed, nullptr, 0);
    static const char kNothing = 0;
    callHttpCallback(empty, &kNothing, 0);
    callHttpCallback(full, "xyz", 3);
    ASSERT_EQ(r.deliveries.size(), 3u);
    EXPECT_FALSE(r.deliveries[0].hadData);
    EXPECT_TRUE(r.deliveries[1].hadData);
    EXPECT_EQ(r.deliveries[1].bytes, "");
    EXPECT_EQ(r.deliveries[2].bytes, "xyz");

    // A second result for a slot already delivered, and slots out of range, call nothing.
    callHttpCallback(full, "again", 5);
    callHttpCallback(-1, "x", 1);
    callHttpCallback(kHttpSlotCount, "x", 1);
    EXPECT_EQ(r.deliveries.size(), 3u);

    // A target that died: nothing is called, the slot is freed.
    cReceiver* doomed = new cReceiver();
    const int slot = addHttpCallback(doomed->delegate(), doomed);
    delete doomed;
    callHttpCallback(slot, "late", 4);
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), slot);
    callHttpCallback(slot, nullptr, 0);

    // No target: the module's placeholder stands in, so the delegate is called.
    const int untargeted = addHttpCallback(r.delegate(), nullptr);
    callHttpCallback(untargeted, "free", 4);
    ASSERT_EQ(r.deliveries.size(), 5u);
    EXPECT_EQ(r.deliveries[4].bytes, "free");

    // An empty delegate still holds its slot until its result comes.
    const int quiet = addHttpCallback(HttpBodyDelegate(), &r);
    EXPECT_NE(addHttpCallback(r.delegate(), &r), quiet);
}

TEST_F(HttpGetTest, AHandlerMayStartTheNextDownloadInTheSlotItFreed) {
    struct cChain : cWeakPtrBase {
        int next = -2;
        void onBody(const void*, unsigned) { next = addHttpCallback(HttpBodyDelegate(this, &cChain::onBody), this); }
    } chain;
    const int slot = addHttpCallback(HttpBodyDelegate(&chain, &cChain::onBody), &chain);
    callHttpCallback(slot, "1", 1);
    EXPECT_EQ(chain.next, slot);
}

TEST_F(HttpGetTest, WithoutAJavaVMTheSlotIsFreedAndFalseReturned) {
    testsupport::LogCapture log;
    cReceiver r;
    EXPECT_FALSE(httpGet("http://news.test/", r.delegate(), &r));
    EXPECT_TRUE(log.contains("HttpGet: no JNI environment")) << log.dump();
    EXPECT_EQ(addHttpCallback(r.delegate(), &r), 0);
}

TEST_F(HttpGetTest, ResultsPostedFromOtherThreadsArriveOnTheMainThread) {
    const int kThreads = 8;
    const int kRounds = 4;  // each thread answers several slots
    std::vector<std::unique_ptr<cReceiver>> receivers;
    for (int i = 0; i < kThreads * kRounds; ++i) {
        receivers.emplace_back(new cReceiver(i));
        ASSERT_EQ(addHttpCallback(receivers.back()->delegate(), receivers.back().get()), i);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t]() {
            for (int k = 0; k < kRounds; ++k) {
                const int slot = t * kRounds + k;
                // The bytes are copied: the buffer may go right after the call.
                std::string body(1000 + static_cast<size_t>(slot), static_cast<char>('a' + slot % 26));
                if (slot % 5 == 4)
                    postHttpResult(slot, nullptr, 0);
                else
                    postHttpResult(slot, body.data(), static_cast<unsigned>(body.size()));
            }
        });
    }
    size_t delivered = 0;
    auto count = [&]() {
        delivered = 0;
        for (const auto& r : receivers) delivered += r->deliveries.size();
        return delivered == receivers.size();
    };
    ASSERT_TRUE(nettest::pumpUntil(count));
    for (std::thread& t : threads) t.join();
    nettest::pumpFrames(2);
    for (int slot = 0; slot < kThreads * kRounds; ++slot) {
        const cReceiver& r = *receivers[static_cast<size_t>(slot)];
        ASSERT_EQ(r.deliveries.size(), 1u) << slot;
        EXPECT_EQ(r.deliveries[0].thread, std::this_thread::get_id());
        if (slot % 5 == 4) {
            EXPECT_FALSE(r.deliveries[0].hadData);
        } else {
            EXPECT_EQ(r.deliveries[0].bytes,
                      std::string(1000 + static_cast<size_t>(slot), static_cast<char>('a' + slot % 26)));
        }
    }
    // Every slot was freed by its delivery.
    cReceiver last;
    EXPECT_EQ(addHttpCallback(last.delegate(), &last), 0);
}

TEST(HttpGetNoEngine, AResultWithoutAnEngineIsDroppedAndLogged) {
    testsupport::LogCapture log;
    postHttpResult(3, "x", 1);
    EXPECT_TRUE(log.contains("HttpGet: result for slot 3 dropped")) << log.dump();
}
