// The task pool's validator (validation builds only): it passes on pools in every state a frame
// leaves them in, names each kind of corruption, and a corrupt pool stops the next wait.
#include "Core/loop/TaskManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Orvo {

// The validation tests' hook into the pool.
struct TaskManagerProbe {
    struct sState {
        std::vector<cTask> pool;
        std::vector<uint32_t> freeList;
        std::vector<uint64_t> runnableBits;
        std::vector<std::pair<int32_t, int32_t>> priorityCounts;
    };
    static sState save(cTaskManager& tm) { return {tm.mPool, tm.mFreeList, tm.mRunnableBits, tm.mPriorityCounts}; }
    static void restore(cTaskManager& tm, const sState& s) {
        tm.mPool = s.pool;
        tm.mFreeList = s.freeList;
        tm.mRunnableBits = s.runnableBits;
        tm.mPriorityCounts = s.priorityCounts;
    }
    static cTask& task(cTaskManager& tm, unsigned handle) { return tm.mPool[cTaskManager::slotOf(handle)]; }
    static uint32_t slot(unsigned handle) { return cTaskManager::slotOf(handle); }
    static std::vector<uint32_t>& freeList(cTaskManager& tm) { return tm.mFreeList; }
    static std::vector<uint64_t>& runnableBits(cTaskManager& tm) { return tm.mRunnableBits; }
    static std::vector<std::pair<int32_t, int32_t>>& priorityCounts(cTaskManager& tm) { return tm.mPriorityCounts; }
};

}  // namespace Orvo

using namespace Orvo;
using fastdelegate::FastDelegate0;

namespace {

int gRuns = 0;
void countRun() { ++gRuns; }

// No workers: the pool changes only when the test waits.
class TaskManagerValidate : public ::testing::Test {
protected:
    void SetUp() override {
        gRuns = 0;
        // A parent in its adding phase holds a child with a waiting body and a child ordered after
        // that one; a lone task waits at priority 0; a closed task leaves a free slot.
        parent = tm.beginAdd(FastDelegate0<void>(), 0, 0);
        first = tm.add(FastDelegate0<void>(&countRun), parent, 0);
        second = tm.add(FastDelegate0<void>(&countRun), parent, first);
        lone = tm.add(FastDelegate0<void>(&countRun), 0, 0);
        const unsigned done = tm.add(FastDelegate0<void>(&countRun), 0, 0);
        tm.wait(done);  // runs only that one
        ASSERT_EQ(gRuns, 1);
        ASSERT_EQ(TaskManagerProbe::freeList(tm).size(), 1u);
    }

    cTaskManager tm{0};
    unsigned parent = 0, first = 0, second = 0, lone = 0;
};

TEST_F(TaskManagerValidate, HealthyPoolsPassInEveryState) {
    std::string why;
    EXPECT_TRUE(tm.validate(&why)) << why;
    tm.finishAdd(parent);
    EXPECT_TRUE(tm.validate(&why)) << why;
    tm.wait(parent);  // checks the pool itself before it returns
    EXPECT_EQ(gRuns, 3);
    EXPECT_TRUE(tm.validate(&why)) << why;
    tm.wait(lone);
    EXPECT_EQ(gRuns, 4);
    EXPECT_TRUE(tm.validate(&why)) << why;
    // Every slot is free again and is handed out again.
    EXPECT_NE(tm.add(FastDelegate0<void>(&countRun), 0, 0), 0u);
    EXPECT_TRUE(tm.validate(&why)) << why;
}

TEST_F(TaskManagerValidate, EachCorruptionIsNamed) {
    using P = TaskManagerProbe;
    const struct {
        const char* name;
        std::function<void(cTaskManager&)> corrupt;
        const char* expected;
    } cases[] = {
        {"free slot listed twice", [](cTaskManager& m) { P::freeList(m).push_back(P::freeList(m).back()); },
         "twice on the free list"},
        {"closed slot lost from the free list", [](cTaskManager& m) { P::freeList(m).clear(); },
         "closed but not on the free list"},
        {"open slot on the free list", [this](cTaskManager& m) { P::freeList(m).push_back(P::slot(lone)); },
         "open but on the free list"},
        {"waiting body without its bit",
         [this](cTaskManager& m) { P::runnableBits(m)[P::slot(lone) >> 6] &= ~(uint64_t(1) << (P::slot(lone) & 63)); },
         "runnable bit"},
        {"bit past the pool", [](cTaskManager& m) { P::runnableBits(m).back() |= uint64_t(1) << 63; }, "past the pool"},
        {"priority count off by one", [](cTaskManager& m) { P::priorityCounts(m).front().second += 1; },
         "runnable tasks"},
        {"priority counts out of order", [](cTaskManager& m) { P::priorityCounts(m).push_back(std::make_pair(5, 1)); },
         "falling order"},
        {"parent's open count lost a child", [this](cTaskManager& m) { P::task(m, parent).openCount -= 2; },
         "open children"},
        {"open count above its units", [this](cTaskManager& m) { P::task(m, lone).openCount += 2; }, "open count"},
        {"child below a stale parent handle", [this](cTaskManager& m) { P::task(m, first).parent += 1u << 16; },
         "closed parent"},
    };
    const TaskManagerProbe::sState healthy = TaskManagerProbe::save(tm);
    for (const auto& c : cases) {
        c.corrupt(tm);
        std::string why;
        EXPECT_FALSE(tm.validate(&why)) << c.name;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
        TaskManagerProbe::restore(tm, healthy);
        EXPECT_TRUE(tm.validate(&why)) << c.name << " (restored): " << why;
    }
}

TEST_F(TaskManagerValidate, ACorruptPoolStopsTheNextWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TaskManagerProbe::freeList(tm).push_back(TaskManagerProbe::freeList(tm).back());
            tm.wait(lone);
        },
        "cTaskManager: broken invariant: slot [0-9]+ is twice on the free list");
}

}  // namespace
