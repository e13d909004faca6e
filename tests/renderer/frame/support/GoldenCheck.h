// The golden tolerance of every golden-frame test: a rendered frame matches its
// committed PNG when no more than 0.5% of its pixels have a channel that
// differs by more than 8 (rasterisers differ a little along edges). On a
// mismatch the frame is written beside the test binary as <name>.actual.png.
#pragma once

#include "renderer/frame/support/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace framefix {

// The frame (RGBA8, bottom row first) against `dir`/`name`.png; `maker` names the tool that
// writes the committed frames (told when the PNG is missing).
inline ::testing::AssertionResult matchesGolden(const std::string& dir, const std::string& name, int width, int height,
                                                const std::vector<uint8_t>& rgba, const char* maker) {
    int w = 0, h = 0;
    std::vector<uint8_t> golden;
    if (!readPng(dir + "/" + name + ".png", w, h, golden)) {
        return ::testing::AssertionFailure() << "missing golden frame; make it with " << maker;
    }
    if (w != width || h != height) {
        return ::testing::AssertionFailure()
               << "golden frame of " << w << " x " << h << ", rendered " << width << " x " << height;
    }
    const ImageDiff diff = compareImages(golden, rgba, 8);
    const int allowed = width * height / 200;
    if (diff.differing <= allowed) return ::testing::AssertionSuccess();
    writePng(name + ".actual.png", w, h, rgba);
    return ::testing::AssertionFailure() << diff.differing << " pixels differ (at most " << allowed
                                         << "); largest channel difference " << diff.maxDelta;
}

}  // namespace framefix
