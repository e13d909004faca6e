// The state tests' fixture over the whole game (support/GameHarness.h).
#pragma once

#include "support/GameHarness.h"

#include <gtest/gtest.h>

class GameFixture : public ::testing::Test, public cGameHarness {
protected:
    // Starts the game: a stored fill rate (a second start) unless `firstStart`.
    void start(bool firstStart = false, int width = 960, int height = 640, const std::string& package = "") {
        std::string error;
        ASSERT_TRUE(launch(firstStart, width, height, package, &error)) << error;
    }
    void TearDown() override { stop(); }
};
