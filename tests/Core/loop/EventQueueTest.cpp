/*
 * Tests cEventQueue by scheduling delegates on small owner objects, advancing the queue with
 * process and comparing the calls that were made. Two records show the result: the shared gCalls
 * holds the order across owners, and each owner's elapsed list holds the times it was given. The
 * fixture empties gCalls before each test, so expected lists start from nothing. The last two
 * tests also create a cTaskManager, because the queue's check for the main thread depends on
 * whether one exists.
 */
#include "Core/loop/EventQueue.h"

#include "Core/loop/TaskManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

std::vector<std::string> gCalls;

struct Owner : cWeakPtrBase {
    explicit Owner(std::string n = "") : name(std::move(n)) {}
    std::string name;
    std::vector<float> elapsed;
    // Runs inside the next tick, which lets a test change the queue while process is still going
    // through its records.
    std::function<void()> onCall;
    void tick(float dt) {
        elapsed.push_back(dt);
        gCalls.push_back(name);
        if (onCall) {
            auto once = std::move(onCall);  // one shot
            // A moved-from std::function has an unspecified state, so it is emptied explicitly.
            // Otherwise the next tick might find it set and call it again.
            onCall = nullptr;
            once();
        }
    }
    void tickWith(float dt, cSmartPtrBase* p) {
        elapsed.push_back(dt);
        gCalls.push_back(name + (p ? "+p" : "+null"));
    }
};

struct Param : cSmartPtrBase {
    // Shared by all Param objects and never reset by the fixture, so a test that reads it must set
    // it to 0 first.
    static int deleted;
    ~Param() override { ++deleted; }
};
int Param::deleted = 0;

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

}  // namespace

TEST_F(EventQueueTest, IntervalAccumulatesAndStartsAgainFromZero) {
    cEventQueue q;
    Owner o("o");
    // 0.25, 0.5 and 0.75 are exact binary fractions, so the sums carry no rounding error and the
    // vectors of floats can be compared for equality.
    q.schedule(MakeDelegate(&o, &Owner::tick), &o, 0.5f, false);
    for (int i = 0; i < 6; ++i) q.process(0.25f);
    // 0.5 is not greater than 0.5: the third frame calls with 0.75, then again the sixth.
    EXPECT_EQ(o.elapsed, (std::vector<float>{0.75f, 0.75f}));
}

TEST_F(EventQueueTest, OnceIntervalZeroAndCallsScheduledDuringProcessing) {
    cEventQueue q;
    Owner once("once"), every("every"), late("late");
    q.schedule(MakeDelegate(&once, &Owner::tick), &once, 0.0f, true);
    // Adds a record from inside process. The new record waits for the next frame: late is missing
    // from the first list of calls and comes last in the second.
    every.onCall = [&] { q.schedule(MakeDelegate(&late, &Owner::tick), &late, 0.0f, false); };
    q.schedule(MakeDelegate(&every, &Owner::tick), &every, 0.0f, false);
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"once", "every"}));
    EXPECT_EQ(q.getScheduleCount(), 2u);  // every, late
    q.process(0.2f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"once", "every", "every", "late"}));
    EXPECT_EQ(every.elapsed, (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(EventQueueTest, RemovalMovesTheLastRecordIntoItsPlace) {
    cEventQueue q;
    Owner a("A"), b("B"), c("C"), d("D");
    q.schedule(MakeDelegate(&a, &Owner::tick), &a, 0.0f, false);
    q.schedule(MakeDelegate(&b, &Owner::tick), &b, 0.0f, true);
    q.schedule(MakeDelegate(&c, &Owner::tick), &c, 0.0f, false);
    q.schedule(MakeDelegate(&d, &Owner::tick), &d, 0.0f, false);
    q.process(0.1f);
    // B runs once and is removed from the second place. The last record, D, moves there and is
    // called next, before C. Code that uses the queue must not rely on scheduling order once a
    // record has been removed.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "B", "D", "C"}));
    gCalls.clear();
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "D", "C"}));
}

TEST_F(EventQueueTest, DeadTargetsUnScheduleAndNullTargetsDropUnmade) {
    cEventQueue q;
    Owner a("A"), c("C");
    auto b = std::make_unique<Owner>("B");
    q.schedule(MakeDelegate(&a, &Owner::tick), &a, 0.0f, false);
    q.schedule(MakeDelegate(b.get(), &Owner::tick), b.get(), 0.0f, false);
    // The delegate points to a live object, but the target is null, so this record is dropped
    // without a call.
    q.schedule(MakeDelegate(&c, &Owner::tick), nullptr, 0.0f, false);
    q.schedule(MakeDelegate(&c, &Owner::tick), &c, 0.0f, false);
    q.schedule(MakeDelegate(&c, &Owner::tick), &c, 0.0f, false);
    b.reset();
    // A unschedules C before it is reached: the first live C record is dropped unmade.
    a.onCall = [&] { q.unSchedule(MakeDelegate(&c, &Owner::tick)); };
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "C"}));
    // Five records were scheduled. The one for the deleted B, the one with the null target and one
    // C are gone, which leaves A and the other C. One unSchedule call therefore takes out just one
    // of several equal records.
    EXPECT_EQ(q.getScheduleCount(), 2u);
    q.unSchedule(fastdelegate::FastDelegate1<float, void>());  // matches nothing
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "C", "A", "C"}));
}

TEST_F(EventQueueTest, PausedCallsKeepTheirAccumulatedTime) {
    cEventQueue q;
    Owner o("o"), other("other");
    q.schedule(MakeDelegate(&o, &Owner::tick), &o, 1.0f, false);
    q.scheduleNonManaged(MakeDelegate(&other, &Owner::tick), 0.0f, false);
    q.process(0.75f);
    q.pauseSchedules(&o);
    q.process(5.0f);
    q.process(5.0f);
    EXPECT_TRUE(o.elapsed.empty());
    q.resumeSchedules(&o);
    q.process(0.5f);
    // The sum is 0.75 before the pause plus 0.5 after it, which exceeds the interval of 1.0. The
    // two frames of 5.0 add nothing while the target is paused.
    EXPECT_EQ(o.elapsed, (std::vector<float>{1.25f}));
    EXPECT_EQ(other.elapsed.size(), 4u);  // non-managed, not paused by another target
    // unSchedule is given the delegate alone, so it also finds records that were scheduled without
    // a target.
    q.unSchedule(MakeDelegate(&other, &Owner::tick));
    q.process(0.5f);
    EXPECT_EQ(other.elapsed.size(), 4u);
}

TEST_F(EventQueueTest, ParameterIsPassedAndHeldWhileTheRecordLives) {
    Param::deleted = 0;
    {
        cEventQueue q;
        Owner o("o");
        q.schedule(MakeDelegate(&o, &Owner::tickWith), &o, 0.0f, true, new Param());
        q.scheduleNonManaged(MakeDelegate(&o, &Owner::tickWith), 0.0f, false, nullptr);
        auto* kept = new Param();
        q.scheduleNonManaged(MakeDelegate(&o, &Owner::tickWith), 10.0f, false, kept);
        // The record holds the only counted reference. The raw pointer kept adds none, so it is
        // valid only as long as the record is.
        EXPECT_EQ(kept->getRefCount(), 1);
        q.process(0.1f);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"o+p", "o+null"}));
        EXPECT_EQ(Param::deleted, 1);  // the run-once record is gone
        EXPECT_EQ(kept->getRefCount(), 1);
    }
    EXPECT_EQ(Param::deleted, 2);  // the queue's destructor releases the rest
}

TEST_F(EventQueueTest, MainThreadFunctionsRunAtTheEndOfProcessing) {
    cTaskManager tm(0);
    cEventQueue q;
    Owner o("call");
    o.onCall = [&] {
        // Queued from another thread during the scheduled calls: runs in this processing.
        std::thread t([&] { q.runOnMainThread([] { gCalls.push_back("from thread"); }); });
        // Joining here guarantees that the function is queued before this scheduled call returns,
        // and so before process reaches the queued functions.
        t.join();
    };
    q.schedule(MakeDelegate(&o, &Owner::tick), &o, 0.0f, true);
    q.runOnMainThread([&] {
        gCalls.push_back("queued");
        // Added while the queued functions are already running, so it is left for the next
        // process. A function that queues itself again therefore cannot keep one frame going
        // forever.
        q.runOnMainThread([] { gCalls.push_back("queued by a function"); });
    });
    q.runOnMainThread(std::function<void()>());  // empty: skipped
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"call", "queued", "from thread"}));
    q.process(0.1f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"call", "queued", "from thread", "queued by a function"}));
}

TEST_F(EventQueueTest, OffMainThreadUseIsReportedAndCarriedOut) {
    Owner o("o");
    cEventQueue q;
    {
        // No task manager: every caller counts as the main thread.
        testsupport::LogCapture log;
        std::thread t([&] { q.scheduleNonManaged(MakeDelegate(&o, &Owner::tick), 0.0f, true); });
        t.join();
        EXPECT_EQ(log.count("cEventQueue can be called only on main thread"), 0u);
    }
    cTaskManager tm(0);
    testsupport::LogCapture log;
    std::thread t([&] {
        q.schedule(MakeDelegate(&o, &Owner::tick), &o, 0.0f, true);
        q.process(0.5f);
    });
    t.join();
    // One report comes from schedule and one from process, both called on the other thread.
    EXPECT_EQ(log.count("cEventQueue can be called only on main thread"), 2u);
    // Both run-once records, the one added before the task manager existed and the one added
    // after, are called by the same process with 0.5.
    EXPECT_EQ(o.elapsed, (std::vector<float>{0.5f, 0.5f}));
    // This thread created the task manager and so counts as the main thread: the number of reports
    // stays at 2.
    q.process(0.1f);
    EXPECT_EQ(log.count("cEventQueue can be called only on main thread"), 2u);
}
