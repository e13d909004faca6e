// Every screens golden scene matches its committed PNG within the renderer's
// golden tolerance: a channel may differ by 8, and at most 0.5% of the pixels
// beyond that. On a failure the frame is written beside the test binary as
// <scene>.actual.png. Only orvo-screens-golden writes the committed frames.
#include "golden/ScreensGolden.h"
#include "renderer/frame/support/FrameFixtures.h"

#include <gtest/gtest.h>

namespace {

class ScreensGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreensGoldenTest, MatchesTheCommittedFrame) {
    const screensgolden::Frame frame = screensgolden::renderScene(GetParam());
    ASSERT_TRUE(frame.ok) << frame.error;
    int w = 0, h = 0;
    std::vector<uint8_t> golden;
    ASSERT_TRUE(framefix::readPng(std::string(SCREENS_GOLDEN_DIR) + "/" + GetParam() + ".png", w, h, golden))
        << "missing golden frame; make it with orvo-screens-golden";
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    const framefix::ImageDiff diff = framefix::compareImages(golden, frame.rgba, 8);
    const int allowed = frame.width * frame.height / 200;
    if (diff.differing > allowed) framefix::writePng(GetParam() + ".actual.png", w, h, frame.rgba);
    EXPECT_LE(diff.differing, allowed) << "largest channel difference " << diff.maxDelta;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreensGoldenTest, ::testing::ValuesIn(screensgolden::sceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
