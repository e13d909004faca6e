// Road blocks: the road-block file's reader, the activation of a road-block
// spawn point in a run (the drawn prefab, the flashing buoys, the coins moved
// out of its section), the run world's choice of the point to activate, and
// the contacts with what a road block places.
#include "tests/game/gameplay/spawnpoints/EventsRun.h"

#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadBlock.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/shell/progress/Achievements.h"
#include "support/LogCapture.h"
#include "tools/content/RoadBlockContent.h"

#include <cmath>
#include <map>
#include <set>

using namespace eventstest;
using Orvo::vec3;

namespace {

struct sEntry {
    std::string name;
    vec3 offset;
    float length;
};

void expectEntries(const std::vector<sRoadBlockPrefab>& got, const std::vector<sEntry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_FLOAT_EQ(got[i].offset.x, want[i].offset.x);
        EXPECT_FLOAT_EQ(got[i].offset.y, want[i].offset.y);
        EXPECT_FLOAT_EQ(got[i].offset.z, want[i].offset.z);
        EXPECT_FLOAT_EQ(got[i].length, want[i].length);
    }
}

// Puts the program's copy of the road-block file back after a test changed it.
struct SharedFileGuard {
    ~SharedFileGuard() { cRoadBlockPrefabs::shared().initWithFile(cRoadBlockPrefabs::kFile); }
};

bool near(const vec3& a, const vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

}  // namespace

TEST(RoadBlockFile, EntriesTheReaderKeeps) {
    struct sCase {
        const char* name;
        std::string text;
        bool loaded;
        std::vector<sEntry> barriers;
        std::vector<sEntry> roadBlocks;
        const char* log;  // a line the reader must log (null: none checked)
    };
    const sCase cases[] = {
        {"the generated file",
         orvocontent::roadBlockPrefabsJson(),
         true,
         {{"roadblock_barrier", vec3(-1.6f, 0, 0), 6}, {"roadblock_barrier", vec3(1.65f, 0, 0), 6}},
         {{"roadblock_small", vec3(0, 0, 0), 8}, {"roadblock_wide", vec3(0, 0, -4), 14}},
         nullptr},
        {"each entry keeps its own length; one without takes the last given before it",
         R"({"roadblocks": [{"name": "a", "offset": [1, 2, 3], "length": 4},
                            {"name": "b", "offset": [0, 0, 0]},
                            {"name": "c", "offset": [0, 0, 0.5], "length": 9.5}]})",
         true,
         {},
         {{"a", vec3(1, 2, 3), 4}, {"b", vec3(0, 0, 0), 4}, {"c", vec3(0, 0, 0.5f), 9.5f}},
         nullptr},
        {"only offsets of exactly three numbers; a missing name is empty",
         R"({"barriers": [{"name": "two", "offset": [1, 2], "length": 3},
                          {"name": "four", "offset": [1, 2, 3, 4]},
                          {"name": "text", "offset": [1, "x", 3]},
                          {"name": "none"},
                          {"name": "ok", "offset": [1, 2, 3]},
                          {"offset": [0, 0, 0]},
                          7]})",
         true,
         {{"ok", vec3(1, 2, 3), 3}, {"", vec3(0, 0, 0), 3}},
         {},
         nullptr},
        {"a list that is not a list", R"({"barriers": {"name": "x"}, "roadblocks": []})", true, {}, {},
         "\"barriers\" is not a list"},
        {"not an object", "[1, 2, 3]", false, {}, {}, "roadblock_prefabs.json"},
        {"not JSON", "{\"barriers\": [", false, {}, {}, "roadblock_prefabs.json"},
        {"empty", "", false, {}, {}, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        cRoadBlockPrefabs file;
        EXPECT_EQ(file.initWithMemory(c.text.data(), static_cast<unsigned>(c.text.size()), "roadblock_prefabs.json"),
                  c.loaded);
        EXPECT_EQ(file.isLoaded(), c.loaded);
        expectEntries(file.getBarriers(), c.barriers);
        expectEntries(file.getRoadBlocks(), c.roadBlocks);
        if (c.log) {
            EXPECT_GE(log.count(c.log), 1u) << log.dump();
        }
    }
    // A huge list is cut at the bound, with a log line.
    std::string big = "{\"roadblocks\": [";
    for (size_t i = 0; i < cRoadBlockPrefabs::kMaxEntries + 10; ++i) big += "{\"offset\": [0, 0, 0]},";
    big += "{}]}";
    testsupport::LogCapture log;
    cRoadBlockPrefabs file;
    EXPECT_TRUE(file.initWithMemory(big.data(), static_cast<unsigned>(big.size()), "big"));
    EXPECT_EQ(file.getRoadBlocks().size(), cRoadBlockPrefabs::kMaxEntries);
    EXPECT_EQ(log.count("the rest are ignored"), 1u) << log.dump();
}

// Activation places the drawn prefab through spawnPrefab at the point + the entry's
// offset, three buoys flashing every 0.5 s on the road before it, and moves the coins
// out of 1.5 lengths of the drawn block around it; once only.
TEST(RoadBlocks, ActivationPlacesTheDrawnBlockBuoysAndClearsCoins) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cGameWorldVrenn* w = r.world();
    const cRoadBlockPrefabs& file = cRoadBlockPrefabs::sharedLoaded();
    ASSERT_TRUE(file.isLoaded());
    std::map<std::string, int> drawn;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("road block " + std::to_string(i));
        const float d = r.playerDistance() + 300.0f + 120.0f * i;
        cActorRoadBlockSpawnPoint* point =
            r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, -d), 500 + i);
        ASSERT_NE(point, nullptr);
        // Coins in the section and one beyond it (run distance = road distance + the shift, 0 here).
        const float shift = w->getRunDistance() - w->getPlayerDistance();
        cActorCoin* inside = w->spawnCoin(1, d + shift, 0.0f);
        cActorCoin* insideToo = w->spawnCoin(2, d + shift + 2.0f, 0.0f);
        cActorCoin* outside = w->spawnCoin(3, d + shift + 60.0f, 0.0f);
        ASSERT_TRUE(inside && insideToo && outside);
        const size_t obstaclesBefore = r.live<cActorRoadObstacle>().size();

        point->activate();
        ASSERT_TRUE(point->isActivated());
        const std::vector<sRoadBlockPrefab>& list = point->getIsBarrier() ? file.getBarriers() : file.getRoadBlocks();
        // Which entry was drawn: the one whose prefab's first obstacle stands at the point + its offset.
        const std::map<std::string, vec3> firstNode = {{"roadblock_barrier", vec3(0, 0, 0)},
                                                       {"roadblock_small", vec3(-1.2f, 0, 0)},
                                                       {"roadblock_wide", vec3(-2.3f, 0, 0)}};
        const sRoadBlockPrefab* pick = nullptr;
        for (const sRoadBlockPrefab& e : list) {
            ASSERT_EQ(firstNode.count(e.name), 1u) << e.name;
            const vec3 expected = point->getPosition() + e.offset + firstNode.at(e.name);
            for (cActorRoadObstacle* o : r.live<cActorRoadObstacle>()) {
                if (near(o->getPosition(), expected) && o->getIsBarrier() == point->getIsBarrier()) pick = &e;
            }
        }
        ASSERT_NE(pick, nullptr);
        ++drawn[pick->name];
        // The cleared section is the drawn block's own length.
        EXPECT_FLOAT_EQ(point->getLength(), pick->length);
        const float from = d + pick->offset.z - 1.5f * pick->length + shift;
        const float to = d + pick->offset.z + 1.5f * pick->length + shift;
        EXPECT_FLOAT_EQ(inside->getRunDistance(), to);
        EXPECT_FLOAT_EQ(insideToo->getRunDistance(), to + 20.0f);
        EXPECT_EQ(insideToo->getLane(), 2);
        EXPECT_FLOAT_EQ(outside->getRunDistance(), d + shift + 60.0f);
        EXPECT_GT(to - from, 0.0f);

        // Three buoys at x = 0, 25, 18 and 11 m before the point, road work, not lethal, flashing at 0.5 s.
        std::vector<cActorRoadObstacle*> buoys;
        for (cActorRoadObstacle* o : r.live<cActorRoadObstacle>()) {
            if (std::string(o->getFlareSubmeshName()) == cActorRoadBlockSpawnPoint::kBuoyFlare &&
                std::fabs(o->getPosition().z - point->getPosition().z) < 30.0f) {
                buoys.push_back(o);
            }
        }
        ASSERT_EQ(buoys.size(), 3u);
        std::set<float> zs;
        for (cActorRoadObstacle* b : buoys) {
            EXPECT_FLOAT_EQ(b->getPosition().x, 0.0f);
            EXPECT_TRUE(b->getIsRoadWork());
            EXPECT_FALSE(b->getIsLethal());
            EXPECT_FLOAT_EQ(b->getFlashInterval(), 0.5f);
            EXPECT_STREQ(b->getRenderModelFilename(), cActorRoadBlockSpawnPoint::kBuoyModel);
            ASSERT_NE(b->getBone(), nullptr);
            EXPECT_NEAR(b->getBone()->getMatrixNow().getOrigin().z(), b->getPosition().z, 1e-3f);
            zs.insert(b->getPosition().z - point->getPosition().z);
        }
        EXPECT_EQ(zs, (std::set<float>{25.0f, 18.0f, 11.0f}));

        // Once only.
        const size_t obstaclesAfter = r.live<cActorRoadObstacle>().size();
        EXPECT_GT(obstaclesAfter, obstaclesBefore + 3);
        point->activate();
        EXPECT_EQ(r.live<cActorRoadObstacle>().size(), obstaclesAfter);
    }
    // Both kinds come up over the draws (even odds).
    EXPECT_GE(drawn.size(), 2u);
}

TEST(RoadBlocks, BuoysFlashEveryHalfSecond) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    const float d = r.playerDistance() + 300.0f;
    cActorRoadBlockSpawnPoint* point =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, -d), 600);
    ASSERT_NE(point, nullptr);
    point->activate();
    cActorRoadObstacle* buoy = nullptr;
    for (cActorRoadObstacle* o : r.live<cActorRoadObstacle>()) {
        if (std::string(o->getFlareSubmeshName()) == cActorRoadBlockSpawnPoint::kBuoyFlare) buoy = o;
    }
    ASSERT_NE(buoy, nullptr);
    ASSERT_EQ(flagsOf(buoy->getRenderNode(), cActorRoadBlockSpawnPoint::kBuoyFlare), std::vector<int>{0});
    std::vector<int> toggleFrames;
    bool last = buoy->isFlareOn();
    for (int frame = 1; frame <= 130; ++frame) {
        r.run.step();
        if (buoy->isFlareOn() != last) {
            last = buoy->isFlareOn();
            toggleFrames.push_back(frame);
            EXPECT_EQ(flagsOf(buoy->getRenderNode(), cActorRoadBlockSpawnPoint::kBuoyFlare),
                      std::vector<int>{last ? 0 : 15});
        }
    }
    ASSERT_EQ(toggleFrames.size(), 4u);
    // The timer must exceed 0.5 s: every 30th or 31st frame at 1/60 s, as the float sum falls.
    for (size_t i = 1; i < toggleFrames.size(); ++i) EXPECT_NEAR(toggleFrames[i] - toggleFrames[i - 1], 30.5, 0.5);
}

// The run world activates the first road-block spawn point 50 to 150 m ahead of the car
// once the mark is passed, then draws a new mark; without such a point the mark waits.
TEST(RoadBlocks, TheRunActivatesAPointAheadOncePastTheMark) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    cEventsWorld* w = r.world();
    const float carZ = r.player()->getPosition().z;
    cActorRoadBlockSpawnPoint* tooNear =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ - 50.0f), 700);
    cActorRoadBlockSpawnPoint* tooFar =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ - 150.0f), 701);
    ASSERT_TRUE(tooNear && tooFar);
    w->setRoadBlockMark(w->getRunDistance() - 1.0f);
    w->updateRoadObstacles(1.0f / 60.0f);
    EXPECT_FALSE(tooNear->isActivated());
    EXPECT_FALSE(tooFar->isActivated());
    EXPECT_FLOAT_EQ(w->getNextRoadBlockMark(), w->getRunDistance() - 1.0f);

    cActorRoadBlockSpawnPoint* first =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ - 60.0f), 702);
    cActorRoadBlockSpawnPoint* second =
        r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", vec3(0, 0, carZ - 140.0f), 703);
    ASSERT_TRUE(first && second);
    // A mark not yet reached activates nothing.
    w->setRoadBlockMark(w->getRunDistance() + 5.0f);
    w->updateRoadObstacles(1.0f / 60.0f);
    EXPECT_FALSE(first->isActivated());
    w->setRoadBlockMark(w->getRunDistance() - 1.0f);
    w->updateRoadObstacles(1.0f / 60.0f);
    EXPECT_TRUE(first->isActivated());
    EXPECT_FALSE(second->isActivated());
    const float mark = w->getNextRoadBlockMark();
    EXPECT_GE(mark, w->getRunDistance() + 50.0f);
    EXPECT_LT(mark, w->getRunDistance() + 300.0f);
}

// A lethal obstacle of a road block kills (achievement 17 counts), a buoy does not; both
// are pushed with (5, 1, 2); a barrier that cannot be pushed stays put; in free ride a
// lethal one slows the car.
TEST(RoadBlocks, ContactsWithWhatARoadBlockPlaces) {
    struct sCase {
        const char* name;
        const char* prefab;  // null: the road block's own buoy
        bool freeRide;
        bool kills;
        bool pushed;
    };
    const sCase cases[] = {
        {"a lethal buoy of a prefab", "roadblock_small", false, true, true},
        {"a road block's buoy", nullptr, false, false, true},
        {"a barrier that cannot be pushed", "roadblock_barrier", false, true, false},
        {"a lethal buoy in free ride", "roadblock_small", true, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventsRun r;
        sRunOptions options;
        options.freeRide = c.freeRide;
        options.progress = true;
        ASSERT_TRUE(r.start(options));
        cGameWorldVrenn* w = r.world();
        const float d = r.playerDistance() + 200.0f;
        const vec3 at(0.93f, 0, -d);
        cActorRoadObstacle* obstacle = nullptr;
        if (c.prefab) {
            const size_t before = r.live<cActorRoadObstacle>().size();
            w->spawnPrefab(c.prefab, at);
            const std::vector<cActorRoadObstacle*> placed = r.live<cActorRoadObstacle>();
            ASSERT_GT(placed.size(), before);
            obstacle = placed.back();
        } else {
            cActorRoadBlockSpawnPoint* point =
                r.make<cActorRoadBlockSpawnPoint>("cActorRoadBlockSpawnPoint", at, 800);
            point->activate();
            for (cActorRoadObstacle* o : r.live<cActorRoadObstacle>()) {
                if (std::string(o->getFlareSubmeshName()) == cActorRoadBlockSpawnPoint::kBuoyFlare) obstacle = o;
            }
        }
        ASSERT_NE(obstacle, nullptr);
        ASSERT_NE(obstacle->getBone(), nullptr);
        cAchievements* achievements = cAchievements::getSingleton();
        ASSERT_NE(achievements, nullptr);
        cAchievement* roadBlocked = nullptr;
        for (cAchievement* a : achievements->getAchievements()) {
            if (a->mType == eAchiTypes::ObstacleDeaths) roadBlocked = a;
        }
        ASSERT_NE(roadBlocked, nullptr);
        const int32_t progress = roadBlocked->mProgress;
        cActorPlayerCar* player = r.player();
        player->setSpeed(0.9f * player->getTopSpeed());
        const float speed = player->getSpeed();
        const btVector3 start = obstacle->getBone()->getMatrixNow().getOrigin();

        r.hit(player, obstacle);
        EXPECT_EQ(w->getRunState() == eRunState::Crashed, c.kills);
        EXPECT_EQ(roadBlocked->mProgress, progress + (c.kills ? 1 : 0));
        if (c.freeRide) {
            EXPECT_LT(player->getSpeed(), speed);
        }
        EXPECT_EQ(obstacle->isDynamic(), c.pushed);
        if (c.pushed) {
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().x(), 5.0f);
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().y(), 1.0f);
            EXPECT_FLOAT_EQ(obstacle->getPendingForce().z(), 2.0f);
        }
        r.run.run(20);
        ASSERT_NE(obstacle->getBone(), nullptr);
        const btVector3 now = obstacle->getBone()->getMatrixNow().getOrigin();
        if (c.pushed) {
            EXPECT_GT((now - start).length(), 0.01f);
        } else {
            EXPECT_FLOAT_EQ(now.x(), start.x());
            EXPECT_FLOAT_EQ(now.z(), start.z());
        }
    }
}

// A missing road-block file: the activation draws barrier or not and places nothing.
TEST(RoadBlocks, WithoutTheFileNothingIsPlaced) {
    EventsRun r;
    ASSERT_TRUE(r.start());
    SharedFileGuard restore;
    testsupport::LogCapture log;
    cRoadBlockPrefabs::shared().initWithFile("etc/no_such_roadblocks.json");
    EXPECT_GE(log.count("File not found:etc/no_such_roadblocks.json"), 1u) << log.dump();
    ASSERT_FALSE(cRoadBlockPrefabs::shared().isLoaded());
    // The program's copy is read again on first use; with a file without candidates nothing is placed either.
    const std::string empty = R"({"barriers": [], "roadblocks": [{"name": "x"}]})";
    cRoadBlockPrefabs::shared().initWithMemory(empty.data(), static_cast<unsigned>(empty.size()), "empty");
    const size_t before = r.live<cActorRoadObstacle>().size();
    cActorRoadBlockSpawnPoint* point = r.make<cActorRoadBlockSpawnPoint>(
        "cActorRoadBlockSpawnPoint", vec3(0, 0, -r.playerDistance() - 300.0f), 900);
    ASSERT_NE(point, nullptr);
    point->activate();
    EXPECT_TRUE(point->isActivated());
    EXPECT_EQ(r.live<cActorRoadObstacle>().size(), before);
}
