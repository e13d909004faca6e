// Every GUI golden scene matches its committed PNG within the renderer's
// golden tolerance: a channel may differ by 8, and at most 0.5% of the pixels
// beyond that. On a failure the frame is written beside the test binary as
// <scene>.actual.png. Only orvo-gui-golden writes the committed frames.
#include "golden/support/GuiGoldenScenes.h"
#include "renderer/frame/support/GoldenCheck.h"

#include <gtest/gtest.h>

namespace {

class GuiGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GuiGoldenTest, MatchesTheCommittedFrame) {
    const guigolden::Frame frame = guigolden::renderScene(GetParam());
    ASSERT_TRUE(frame.ok) << frame.error;
    EXPECT_TRUE(
        framefix::matchesGolden(GUI_GOLDEN_DIR, GetParam(), frame.width, frame.height, frame.rgba, "orvo-gui-golden"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, GuiGoldenTest, ::testing::ValuesIn(guigolden::sceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
