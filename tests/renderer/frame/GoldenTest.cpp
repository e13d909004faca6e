// Every golden scene matches its committed PNG within a tolerance: a channel may differ by 8, and at
// most 0.5% of the pixels may go beyond that (rasterisers differ a little along edges). On a failure
// the frame is written next to the test binary as <scene>.actual.png.
#include "renderer/frame/support/FrameFixtures.h"
#include "renderer/frame/support/GoldenScenes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, MatchesTheCommittedFrame) {
    const framefix::GoldenFrame frame = framefix::renderGoldenScene(GetParam());
    ASSERT_TRUE(frame.ok);
    int w = 0, h = 0;
    std::vector<uint8_t> golden;
    ASSERT_TRUE(framefix::readPng(std::string(H3D_GOLDEN_DIR) + "/" + GetParam() + ".png", w, h, golden))
        << "missing golden frame; make it with h3d-golden";
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    const framefix::ImageDiff diff = framefix::compareImages(golden, frame.rgba, 8);
    const int allowed = frame.width * frame.height / 200;
    if (diff.differing > allowed) framefix::writePng(GetParam() + ".actual.png", w, h, frame.rgba);
    EXPECT_LE(diff.differing, allowed) << "largest channel difference " << diff.maxDelta;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest, ::testing::ValuesIn(framefix::goldenSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
