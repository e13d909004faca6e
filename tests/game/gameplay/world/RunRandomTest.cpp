// The counted draws and the reset of the run's program-wide state.
#include "game/gameplay/world/RunRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
int gResets = 0;
void countReset() { ++gResets; }
}  // namespace

TEST(RunRandom, DrawsAreLrand48Counted) {
    srand48(42);
    // The expected values come straight from lrand48; seeding with 42 again makes the counted
    // draws below replay the same sequence.
    const long a = lrand48(), b = lrand48();
    srand48(42);
    RunRandom::resetDrawCount();
    EXPECT_EQ(RunRandom::draw(), a);
    EXPECT_EQ(RunRandom::drawMod(1000), static_cast<int>(b % 1000));
    EXPECT_EQ(RunRandom::getDrawCount(), 2u);
    // "rand % 0" draws nothing and gives 0.
    EXPECT_EQ(RunRandom::drawMod(0), 0);
    // A negative modulus is treated like 0: result 0, and the count stays at 2.
    EXPECT_EQ(RunRandom::drawMod(-3), 0);
    EXPECT_EQ(RunRandom::getDrawCount(), 2u);
    for (int i = 0; i < 1000; ++i) {
        const float u = RunRandom::drawUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const float r = RunRandom::drawRange(-1.0f, 1.0f);
        ASSERT_GE(r, -1.0f);
        ASSERT_LT(r, 1.0f);
    }
    // Each drawUnit and each drawRange costs exactly one draw: 2 + 1000 * 2 = 2002.
    EXPECT_EQ(RunRandom::getDrawCount(), 2002u);
}

TEST(RunRandom, ResetRunsEachRegisteredFunctionOnce) {
    EXPECT_FALSE(RunRandom::addStaticReset(nullptr));
    EXPECT_TRUE(RunRandom::addStaticReset(&countReset));
    EXPECT_TRUE(RunRandom::addStaticReset(&countReset));  // kept once
    // Makes the count nonzero even when this test runs alone, so the 0 at the end can only come
    // from the reset.
    RunRandom::draw();
    gResets = 0;
    RunRandom::resetRunStatics();
    EXPECT_EQ(gResets, 1);
    EXPECT_EQ(RunRandom::getDrawCount(), 0u);
}
