// The prize box's draw on a fixture of three collections: the odds of its
// three pools over 200,000 seeded draws, the cars within each pool close to
// uniform, and the rules for few owned cars, the ninth car, a short pool and
// the two other boxes.
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/scenes/ShopScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Car 0 and cars 1-20 without the special flag, rare cars 21-26; collection = id % 3.
const int kNormalLast = 20, kRareFirst = 21, kRareLast = 26, kCollections = 3;

// Holds a small world of 27 cars, ids 0 to 26, nine in each of the three collections. The shop's
// draw functions are static and are handed neither object, so both must exist before a test calls
// them.
class PrizeDraw : public ::testing::Test {
protected:
    void SetUp() override {
        data = new cGameData();
        std::ostringstream x;
        x << "<Vehicles>";
        for (int id = 0; id <= kRareLast; ++id) {
            x << "<Vehicle id=\"" << id << "\" collection=\"" << id % kCollections << "\" name=\"car" << id
              << "\"><Mesh file=\"m.h3d\"/><CollectionBoxOffset x=\"0\" y=\"0\" z=\"0\" scale=\"1\""
              << (id >= kRareFirst ? " special=\"1\"" : "") << "/></Vehicle>";
        }
        x << "</Vehicles>";
        const std::string xml = x.str();
        ASSERT_TRUE(data->readVehicles(xml.data(), static_cast<unsigned>(xml.size()), "vehicles.xml"));
        collections = new cCollections();
        for (int c = 0; c < kCollections; ++c) collections->addCollection(cCollection::create(c, "c"));
        for (int id = 0; id <= kRareLast; ++id) collections->addCar(id % kCollections, id);
        // Car 0 is owned from the start, so the number of owned cars is one more than a test
        // unlocks itself.
        collections->unlockCar(0);
    }
    // The pointers are not cleared here, so a second call needs a SetUp in between.
    void TearDown() override {
        delete collections;
        delete data;
    }
    bool rare(int32_t id) const { return id >= kRareFirst; }
    bool owned(int32_t id) const { return collections->isCarUnlocked(id); }
    void own(std::initializer_list<int> ids) {
        for (int id : ids) collections->unlockCar(id);
    }

    cGameData* data = nullptr;
    cCollections* collections = nullptr;
};

TEST_F(PrizeDraw, PoolOddsAndCarsWithinAPoolOver200000SeededDraws) {
    own({1, 2, 3});  // N = 4, R = 0 < C = 3; 17 locked plain cars, 6 locked rare ones
    const int32_t minimum = cGameWorldShop::countPrizeMinimum();
    ASSERT_EQ(minimum, 3);
    srand48(20261226);
    const int n = 200000;
    std::map<int, int> pools;
    std::map<int, std::map<int32_t, int>> cars;
    for (int i = 0; i < n; ++i) {
        // The opened box cycles through 0, 1 and 2, and the prize is read from that same slot.
        const sPrizeDraw d = cGameWorldShop::drawPrizes(i % 3, minimum);
        ASSERT_EQ(d.pool, d.firstPool);  // every pool holds at least the minimum
        ++pools[d.firstPool];
        ++cars[d.pool][d.prizes[i % 3]];
    }
    // The three odds add up to 1. The last pool has 20 cars because it holds cars 1-20 whether
    // owned or not.
    const struct {
        ePrizePool::Enum pool;
        double p;
        size_t cars;
    } expected[] = {{ePrizePool::LockedRare, 0.0375, 6}, {ePrizePool::Locked, 0.1125, 17}, {ePrizePool::Any, 0.85, 20}};
    for (const auto& e : expected) {
        // Binomial spread: for the locked rare pool the mean is 200000 * 0.0375 = 7500 and sd
        // about 85, so the count may be off by about 425.
        const double mean = n * e.p, sd = std::sqrt(n * e.p * (1 - e.p));
        EXPECT_NEAR(pools[e.pool], mean, 5 * sd) << "pool " << e.pool;
        // An equal size means that each car of the pool came up at least once and no car from
        // outside it did.
        ASSERT_EQ(cars[e.pool].size(), e.cars) << "pool " << e.pool;
        const double q = 1.0 / static_cast<double>(e.cars);
        // Based on the pool's observed count, not its expected one, so a deviation between pools
        // does not add to the one between cars. With 7500 draws over 6 cars that is 1250 per car,
        // sd about 32.
        const double perCar = pools[e.pool] * q, perSd = std::sqrt(pools[e.pool] * q * (1 - q));
        for (const auto& c : cars[e.pool]) {
            EXPECT_NE(c.first, 0);
            EXPECT_NEAR(c.second, perCar, 5 * perSd) << "pool " << e.pool << " car " << c.first;
            if (e.pool == ePrizePool::LockedRare) {
                EXPECT_TRUE(rare(c.first) && !owned(c.first)) << c.first;
            }
            if (e.pool == ePrizePool::Locked) {
                EXPECT_TRUE(!rare(c.first) && !owned(c.first)) << c.first;
            }
            if (e.pool == ePrizePool::Any) {
                EXPECT_FALSE(rare(c.first)) << c.first;
            }
        }
    }
}

TEST_F(PrizeDraw, Rules) {
    struct sCase {
        const char* name;
        std::vector<int> owned;
        ePrizePool::Enum pool;  // of every draw
        // False asks for no particular ownership in a single draw; it only requires that an owned
        // car turns up at least once in the run.
        bool prizeLocked;       // always a car the player did not own
        bool prizeRare;
    };
    const std::vector<sCase> cases = {
        {"three owned cars: a locked plain car", {1, 2}, ePrizePool::Locked, true, false},
        {"nine owned, none rare: a locked rare car", {1, 2, 3, 4, 5, 6, 7, 8}, ePrizePool::LockedRare, true, true},
        // One plain and two rare cars locked: both locked pools hold fewer than the minimum of 3.
        {"short pools fall back to every plain car",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25, 26},
         ePrizePool::Any, false, false},
    };
    // The framework has already run SetUp. Its objects are freed first, since the loop's own SetUp
    // would overwrite the pointers and leak them.
    TearDown();
    for (const sCase& c : cases) {
        SetUp();
        for (int id : c.owned) collections->unlockCar(id);
        // Counted after the unlocks, so that it reflects the cars owned in this case.
        const int32_t minimum = cGameWorldShop::countPrizeMinimum();
        srand48(7);
        bool sawOwned = false;
        for (int i = 0; i < 2000; ++i) {
            const int box = i % 3;
            const sPrizeDraw d = cGameWorldShop::drawPrizes(box, minimum);
            ASSERT_EQ(d.pool, c.pool) << c.name;
            const int32_t p = d.prizes[box];
            // Rules out both car 0 and -1, the value of an unset prize.
            ASSERT_GT(p, 0) << c.name;
            if (c.prizeLocked) {
                EXPECT_FALSE(owned(p)) << c.name << " " << p;
            }
            EXPECT_EQ(rare(p), c.prizeRare) << c.name << " " << p;
            sawOwned = sawOwned || owned(p);
            std::set<int32_t> others;
            for (int s = 0; s < 3; ++s) {
                // A negative slot is a box left without a car, which is allowed here; only filled
                // boxes must be locked and distinct.
                if (s == box || d.prizes[s] < 0) continue;
                EXPECT_NE(d.prizes[s], p) << c.name;
                EXPECT_NE(d.prizes[s], 0) << c.name;
                EXPECT_FALSE(owned(d.prizes[s])) << c.name;
                EXPECT_TRUE(others.insert(d.prizes[s]).second) << c.name << ": the two other boxes agree";
            }
        }
        if (!c.prizeLocked) {
            EXPECT_TRUE(sawOwned) << c.name << ": an owned car comes up";
        }
        TearDown();
    }
    SetUp();  // for the fixture's own TearDown
}

TEST_F(PrizeDraw, NoQualifyingCarLeavesThePrizeUnset) {
    // Only car 0 and locked rare cars: nothing may be given.
    delete collections;
    // The vehicle data still describes all 27 cars, but only cars 0 and 21 are in a collection
    // now, so plain cars 1-20 must not be drawn.
    collections = new cCollections();
    collections->addCollection(cCollection::create(0, "c"));
    collections->addCar(0, 0);
    collections->addCar(0, kRareFirst);
    collections->unlockCar(0);
    srand48(1);
    const sPrizeDraw d = cGameWorldShop::drawPrizes(1, cGameWorldShop::countPrizeMinimum());
    EXPECT_EQ(d.prizes[1], -1);
    EXPECT_EQ(d.count, 0);
    // The other boxes stay unset too, although car 21 is locked and could have filled one.
    EXPECT_EQ(d.prizes[0], -1);
    EXPECT_EQ(d.prizes[2], -1);
}

}  // namespace
