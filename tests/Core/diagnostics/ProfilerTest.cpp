// The frame profiler's nodes and frame ring, and the memory tracker.
// The profiler's state is process-wide: every test works with node names of
// its own and flushes the ring as it needs.
#include "Core/diagnostics/Profiler.h"

#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Memory.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvo;

namespace {

// Fills the whole ring with new frames.
void flushRing() {
    for (int i = 0; i < kProfileFrameRing; ++i) ProfileNextFrame();
}

}  // namespace

TEST(Profiler, NothingIsRecordedWithoutATimer) {
    ASSERT_EQ(cTimer::getSingleton(), nullptr);
    EXPECT_EQ(ProfileNodeID("untimed"), -1);
    const int before = ProfileNodeCount();
    int id = -1;
    testsupport::FakeClock clock;
    {
        cTimer timer;
        id = ProfileNodeID("kept");
        ASSERT_GE(id, 0);
        flushRing();
        ProfileBegin(id);
        clock.advance(0.002);
        ProfileEnd(id);
    }
    // The timer is gone: ending again (long after the start), or changing frames, changes nothing.
    unsigned count = 0;
    clock.advance(0.3);
    ProfileEnd(id);
    ProfileNextFrame();
    ProfilePause();
    {
        cTimer timer;
        ProfileNextFrame();  // completes the frame that holds the measured time
        const float* times = ProfileGetNodeTimes(ProfileGetFrameCount() - 1, count);
        ASSERT_NE(times, nullptr);
        ASSERT_EQ(count, static_cast<unsigned>(id + 1));
        const float t = times[id];
        EXPECT_GE(t, 0.0015f);
        EXPECT_LT(t, 0.25f);  // the 2 ms measured, not the 300 ms after the timer was gone
    }
    EXPECT_EQ(ProfileNodeCount(), before + 1);
}

TEST(Profiler, NodesAreFoundByName) {
    cTimer timer;
    const int a = ProfileNodeID("node a");
    const int b = ProfileNodeID("node b");
    EXPECT_NE(a, b);
    EXPECT_EQ(ProfileNodeID("node a"), a);
    EXPECT_EQ(ProfileNodeID(std::string("node b").c_str()), b);
    EXPECT_STREQ(ProfileNodeName(a), "node a");
    EXPECT_EQ(ProfileNodeName(-1), nullptr);
    EXPECT_EQ(ProfileNodeName(ProfileNodeCount()), nullptr);
    EXPECT_EQ(ProfileNodeID(nullptr), -1);
}

TEST(Profiler, IdsAndFramesOutOfRangeAreIgnored) {
    cTimer timer;
    const int id = ProfileNodeID("ranged");
    flushRing();
    ProfileBegin(-1);
    ProfileEnd(-1);
    ProfileBegin(ProfileNodeCount());
    ProfileEnd(ProfileNodeCount() + 100);
    ProfileNextFrame();
    unsigned count = 7;
    const float* times = ProfileGetNodeTimes(ProfileGetFrameCount() - 1, count);
    ASSERT_NE(times, nullptr);
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(times[i], 0.0f) << i;
    EXPECT_GT(count, static_cast<unsigned>(id));
    for (int frame : {-1, ProfileGetFrameCount(), 100000}) {
        count = 7;
        EXPECT_EQ(ProfileGetNodeTimes(frame, count), nullptr) << frame;
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(ProfileGetFrameTime(frame), 0.0f);
    }
}

TEST(Profiler, TheRingKeepsTheNewestFramesInOrder) {
    testsupport::FakeClock clock;
    cTimer timer;
    const int id = ProfileNodeID("ring");
    EXPECT_EQ(ProfileGetFrameCount(), 511);
    // 600 frames; frame k gets k + 1 measured slices of the node.
    for (int k = 0; k < 600; ++k) {
        for (int s = 0; s <= k % 3; ++s) {
            ProfileBegin(id);
            ProfileEnd(id);
        }
        ProfileNextFrame();
    }
    // Frame 510 is the newest completed one (k = 599), frame 0 the oldest kept (k = 89).
    unsigned count = 0;
    ASSERT_NE(ProfileGetNodeTimes(510, count), nullptr);
    ASSERT_EQ(count, static_cast<unsigned>(ProfileNodeCount()));
    // Mark the newest frames distinctly: a long node time, then two frames.
    ProfileBegin(id);
    clock.advance(0.003);
    ProfileEnd(id);
    ProfileNextFrame();
    ProfileNextFrame();
    const float* newest = ProfileGetNodeTimes(510, count);
    const float* marked = ProfileGetNodeTimes(509, count);
    ASSERT_TRUE(newest && marked);
    EXPECT_LT(newest[id], 0.002f);
    EXPECT_GE(marked[id], 0.0025f);
    EXPECT_GE(ProfileGetFrameTime(509), 0.0025f);
    for (int f = 0; f < 511; ++f) EXPECT_GE(ProfileGetFrameTime(f), 0.0f);
}

TEST(Profiler, WhilePausedTheSameRecordStartsAgain) {
    testsupport::FakeClock clock;
    cTimer timer;
    const int id = ProfileNodeID("paused");
    flushRing();
    ProfileBegin(id);
    clock.advance(0.003);
    ProfileEnd(id);
    ProfileNextFrame();  // frame 510 now holds the measured time
    unsigned count = 0;
    ASSERT_GE(ProfileGetNodeTimes(510, count)[id], 0.0025f);

    ProfilePause();
    for (int i = 0; i < 5; ++i) {
        ProfileBegin(id);
        ProfileEnd(id);
        ProfileNextFrame();
    }
    // Nothing advanced: the measured frame is still the newest completed one.
    EXPECT_GE(ProfileGetNodeTimes(510, count)[id], 0.0025f);
    ProfileResume();
    ProfileNextFrame();
    EXPECT_LT(ProfileGetNodeTimes(510, count)[id], 0.0025f);
    EXPECT_GE(ProfileGetNodeTimes(509, count)[id], 0.0025f);
    ProfileScreenToggle();  // does nothing
}

TEST(MemoryTracker, ASingletonWhoseMarksDoNothing) {
    EXPECT_EQ(cMemory::getSingleton(), nullptr);
    {
        cMemory memory;
        EXPECT_EQ(cMemory::getSingleton(), &memory);
        memory.setMark("menu");
        memory.setMark(nullptr);
        memory.dumpToFile();
        EXPECT_TRUE(memory.getEntries().empty());
    }
    EXPECT_EQ(cMemory::getSingleton(), nullptr);
}
