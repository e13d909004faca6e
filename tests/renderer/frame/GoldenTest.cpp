// Every golden scene matches its committed PNG within a tolerance: a channel may differ by 8, and at
// most 0.5% of the pixels may go beyond that (rasterisers differ a little along edges). On a failure
// the frame is written next to the test binary as <scene>.actual.png.
#include "renderer/frame/support/GoldenCheck.h"
#include "renderer/frame/support/GoldenScenes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, MatchesTheCommittedFrame) {
    const framefix::GoldenFrame frame = framefix::renderGoldenScene(GetParam());
    ASSERT_TRUE(frame.ok);
    EXPECT_TRUE(
        framefix::matchesGolden(H3D_GOLDEN_DIR, GetParam(), frame.width, frame.height, frame.rgba, "h3d-golden"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest, ::testing::ValuesIn(framefix::goldenSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
