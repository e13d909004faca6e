// The fixture of the frame tests: the renderer on a 128 x 96 window, resources from memory, a camera
// over the whole window and the renderer log's errors.
#pragma once

#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/frame/Renderer.h"
#include "renderer/frame/support/FrameFixtures.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace frametest {

using framefix::Color;

inline uint8_t channel(uint32_t rgba, int c) { return uint8_t((rgba >> (8 * c)) & 0xFF); }

// True when every channel of the pixel is within `tol` of the colour (0..1 floats).
inline bool near(uint32_t pixel, const Color& expected, int tol = 3) {
    for (int c = 0; c < 4; ++c) {
        const int want = int(expected[size_t(c)] * 255.0f + 0.5f);
        if (std::abs(int(channel(pixel, c)) - want) > tol) return false;
    }
    return true;
}

inline std::string describe(uint32_t pixel) {
    return "(" + std::to_string(channel(pixel, 0)) + ", " + std::to_string(channel(pixel, 1)) + ", " +
           std::to_string(channel(pixel, 2)) + ", " + std::to_string(channel(pixel, 3)) + ")";
}

class FrameTest : public ::testing::Test {
protected:
    static const int W = 128, H = 96;

    void SetUp() override {
        harness.reset(new framefix::RendererHarness(W, H));
        ASSERT_TRUE(harness->ok());
        errors();
    }
    void TearDown() override { harness.reset(); }

    H3DRes load(int type, const std::string& name, const std::string& text) {
        store.add(name, text);
        return store.load(type, name);
    }
    // A camera at `eye` looking at `target` over the whole window.
    H3DNode addCamera(H3DRes pipeline, const Heron3D::Vec3f& eye = Heron3D::Vec3f(0, 0, 10),
                      const Heron3D::Vec3f& target = Heron3D::Vec3f(0, 0, 0)) {
        const H3DNode cam = h3dAddCameraNode(H3DRootNode, "camera", pipeline);
        h3dSetNodeTransMat(cam, framefix::lookAt(eye, target).x);
        h3dSetupCameraView(cam, 45.0f, float(W) / float(H), 0.5f, 100.0f);
        h3dSetNodeParamI(cam, H3DCamera::ViewportWidthI, W);
        h3dSetNodeParamI(cam, H3DCamera::ViewportHeightI, H);
        return cam;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        int level = 0;
        for (const char* m = h3dGetMessage(&level, nullptr); m[0] != '\0'; m = h3dGetMessage(&level, nullptr))
            if (level == 1) out.push_back(m);
        return out;
    }
    uint32_t pixel(int x, int y) { return harness->pixel(x, y); }
    // Fills the window with a colour outside the renderer.
    void fillWindow(const Color& c) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    Heron3D::Renderer& renderer() { return Heron3D::Modules::renderer(); }

    std::unique_ptr<framefix::RendererHarness> harness;
    framefix::ResourceStore store;
};

}  // namespace frametest
