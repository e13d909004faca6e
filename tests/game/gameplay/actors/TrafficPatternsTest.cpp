// Traffic patterns: the generated "etc/patterns.json", hand-made files with
// bad entries, the grid bounds and the pattern choice.
#include "Core/files/FileManager.h"
#include "game/gameplay/actors/TrafficPatterns.h"
#include "game/gameplay/world/RunRandom.h"
#include "support/LogCapture.h"
#include "tools/content/CarFxContent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

namespace {

// Checks how traffic patterns are parsed from JSON text, stored as grids of cells and picked by
// distance and face lane. Text goes through the load helper into a local cPatterns, and the tests
// then read the resulting cPattern objects back by index or through getPattern. Each list lives
// inside one test, but the singleton pointer and the random draw count are reached through static
// calls, so they are shared beyond it.
bool load(cPatterns& p, const std::string& text) {
    return p.initWithMemory(text.data(), static_cast<unsigned>(text.size()), "etc/patterns.json");
}

TEST(TrafficPatterns, TheGeneratedFileLoadsEveryPattern) {
    cPatterns patterns;
    // Constructing the object is enough to register it as the singleton; nothing has been loaded
    // yet.
    EXPECT_EQ(cPatterns::getSingleton(), &patterns);
    ASSERT_TRUE(load(patterns, orvocontent::patternsJson()));
    ASSERT_EQ(patterns.getCount(), 5u);
    const cPattern* second = patterns.getAt(1);
    int32_t columns = 0, rows = 0;
    second->getSize(columns, rows);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(second->mMinDistance, 500);
    EXPECT_FALSE(second->mFaceLane);
    EXPECT_TRUE(second->mChangeLane);
    EXPECT_EQ(second->mForwardDistance, 8.0f);
    // Cells are addressed column first, then row, so (3, 2) below is the last cell of this 4 by 3
    // grid.
    EXPECT_EQ(second->get(1, 0), 1.0f);
    EXPECT_EQ(second->get(2, 0), 0.0f);
    EXPECT_EQ(second->get(3, 2), 1.0f);
    EXPECT_EQ(patterns.getAt(0)->mForwardDistance, 5.0f);
    EXPECT_FALSE(patterns.getAt(0)->mChangeLane);
    EXPECT_TRUE(patterns.getAt(3)->mFaceLane);
}

TEST(TrafficPatterns, TheFileIsReadThroughTheFileManager) {
    // No call here names the manager; it only has to exist while initWithFile runs.
    Orvo::cFileManager files;
    cPatterns patterns;
    testsupport::LogCapture log;
    EXPECT_FALSE(patterns.initWithFile("etc/none.json"));
    EXPECT_TRUE(log.contains("etc/none.json")) << log.dump();
    EXPECT_EQ(patterns.getCount(), 0u);
}

// Extra rows and entries beyond "size" are dropped; entries missing a required
// key are skipped and the next ones still read; a "size" that is not two
// positive integers within the bound is skipped with a log line.
TEST(TrafficPatterns, BadEntriesAreSkippedAndExtraCellsDropped) {
    const std::string text = "{ p = [\n"
                             " { mindist: 0, facelane: false, size: [2, 2], data: [[1, 2, 3], [4, 5], [6, 7]] },\n"
                             " { mindist: 0, facelane: false, data: [[1]] },\n"
                             " { mindist: 0, size: [1, 1], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [0, 4], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [-2, 4], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [2.5, 4], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [100000, 100000], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [3], data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: 3, data: [[1]] },\n"
                             " { mindist: 0, facelane: false, size: [1, 2, 3], data: [[1]] },\n"
                             " { mindist: 7, facelane: true, size: [1, 3], data: [[9, 8, 7]] }\n"
                             "] }";
    cPatterns patterns;
    testsupport::LogCapture log;
    // Bad entries do not fail the load: two of the eleven survive and the result is still true.
    ASSERT_TRUE(load(patterns, text));
    ASSERT_EQ(patterns.getCount(), 2u);
    const cPattern* a = patterns.getAt(0);
    EXPECT_EQ(a->get(0, 0), 1.0f);
    EXPECT_EQ(a->get(1, 0), 2.0f);
    EXPECT_EQ(a->get(0, 1), 4.0f);
    EXPECT_EQ(a->get(1, 1), 5.0f);
    EXPECT_EQ(a->get(2, 0), 0.0f);  // outside
    EXPECT_EQ(a->get(0, 2), 0.0f);
    EXPECT_EQ(a->get(-1, 0), 0.0f);
    EXPECT_EQ(patterns.getAt(1)->mMinDistance, 7);
    // "size" gives rows before columns, while get takes the column first: [1, 3] is one row of
    // three, so (2, 0) reads the 7 of [9, 8, 7].
    EXPECT_EQ(patterns.getAt(1)->get(2, 0), 7.0f);
    // Nine entries are dropped but seven are logged: those whose "size" is present and bad. The
    // two lacking a required key add no such line.
    EXPECT_EQ(log.count("skipped"), 7u) << log.dump();
}

TEST(TrafficPatterns, FilesWithoutAListGiveNothing) {
    cPatterns patterns;
    EXPECT_FALSE(load(patterns, ""));
    EXPECT_FALSE(load(patterns, "{ p = 3 }"));
    EXPECT_FALSE(load(patterns, "{ p = [ "));
    EXPECT_EQ(patterns.getCount(), 0u);
    EXPECT_EQ(patterns.getPattern(1000, false, -1), nullptr);
    // Clamping an index to the last pattern must not be tried on an empty list, which has no last
    // one.
    EXPECT_EQ(patterns.getPattern(1000, false, 0), nullptr);
}

TEST(TrafficPatterns, GridBoundsAndInit) {
    std::unique_ptr<cPattern> p(cPattern::createWithSize(3, 2));
    ASSERT_NE(p, nullptr);
    p->set(2, 1, 5.0f);
    // Column 3 is one past the end of a 3-column grid; writes outside are ignored.
    p->set(3, 1, 6.0f);
    p->set(0, -1, 6.0f);
    EXPECT_EQ(p->get(2, 1), 5.0f);
    // A second init must neither resize the grid nor clear it, so the 5 written above survives.
    p->init(10, 10);  // has its cells already
    int32_t c = 0, r = 0;
    p->getSize(c, r);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(p->get(2, 1), 5.0f);
    EXPECT_EQ(cPattern::createWithSize(0, 2), nullptr);
    EXPECT_EQ(cPattern::createWithSize(2, cPattern::kMaxSide + 1), nullptr);
    // A default-made pattern has no cells: writes are dropped and reads give 0.
    cPattern empty;
    empty.set(0, 0, 1.0f);
    EXPECT_EQ(empty.get(0, 0), 0.0f);
}

// A random choice only among patterns of that face lane and at most that
// distance; an index picks in file order among all, clamped to the last.
TEST(TrafficPatterns, TheChoiceHonoursFaceLaneAndDistance) {
    cPatterns patterns;
    ASSERT_TRUE(load(patterns, orvocontent::patternsJson()));
    // Fixes the start of the drand48 sequence, so draws taken from it repeat from run to run.
    srand48(5);
    for (int i = 0; i < 200; ++i) {
        // Index -1 asks for a random choice. Pattern 1 has the right face lane but needs a
        // distance of 500, so at 100 it must never turn up.
        const cPattern* p = patterns.getPattern(100, false, -1);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->mFaceLane);
        EXPECT_LE(p->mMinDistance, 100);
    }
    bool sawBoth[2] = {false, false};
    for (int i = 0; i < 200; ++i) {
        const cPattern* p = patterns.getPattern(5000, true, -1);
        ASSERT_TRUE(p->mFaceLane);
        // Slot 0 stands for pattern 3 and slot 1 for any other face-lane pattern, so both being
        // set proves the choice varies.
        sawBoth[p == patterns.getAt(3) ? 0 : 1] = true;
    }
    EXPECT_TRUE(sawBoth[0] && sawBoth[1]);
    const uint64_t draws = RunRandom::getDrawCount();
    EXPECT_EQ(patterns.getPattern(-1, true, 2), patterns.getAt(2));
    // With five patterns loaded, index 7 is clamped to 4.
    EXPECT_EQ(patterns.getPattern(0, false, 7), patterns.getAt(4));
    EXPECT_EQ(RunRandom::getDrawCount(), draws);  // an index draws nothing
    // The distance of -1 that the index ignored above leaves the random choice no candidate, so it
    // returns null.
    EXPECT_EQ(patterns.getPattern(-1, true, -1), nullptr);
}

}  // namespace
