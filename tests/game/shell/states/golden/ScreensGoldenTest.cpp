// Every screens golden scene matches its committed PNG within the renderer's
// golden tolerance: a channel may differ by 8, and at most 0.5% of the pixels
// beyond that. On a failure the frame is written beside the test binary as
// <scene>.actual.png. Only orvo-screens-golden writes the committed frames.
#include "golden/ScreensGolden.h"
#include "renderer/frame/support/GoldenCheck.h"

#include <gtest/gtest.h>

namespace {

class ScreensGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreensGoldenTest, MatchesTheCommittedFrame) {
    const screensgolden::Frame frame = screensgolden::renderScene(GetParam());
    ASSERT_TRUE(frame.ok) << frame.error;
    EXPECT_TRUE(framefix::matchesGolden(SCREENS_GOLDEN_DIR, GetParam(), frame.width, frame.height, frame.rgba,
                                        "orvo-screens-golden"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreensGoldenTest, ::testing::ValuesIn(screensgolden::sceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
