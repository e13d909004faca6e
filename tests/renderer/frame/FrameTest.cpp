#include "renderer/frame/support/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace framefix;

void run(bool shadows, bool hw, const char* out) {
    RendererHarness h(128, 96);
    ASSERT_TRUE(h.ok());
    ShadowScene scene;
    ASSERT_TRUE(scene.build(128, 96, shadows, hw));
    scene.render();
    int level = 0;
    float t = 0;
    for (const char* m = h3dGetMessage(&level, &t); m[0] != 0; m = h3dGetMessage(&level, &t))
        if (level <= 2) std::printf("%d %s\n", level, m);
    writePng(out, 128, 96, h.readWindow());
}
TEST(FrameSmoke, ShadowSceneRenders) { run(true,false,"/tmp/s1.png"); run(false,false,"/tmp/s0.png"); run(true,true,"/tmp/s2.png"); }

}  // namespace
