// One frame on Mesa: the shadow scene (a box casts a shadow; without shadows the ground is lit
// evenly), the debug view, clears, the one-light loop, targets whose buffers could not be made, the
// engine-uniform stamp and split shadow maps.
#include "FrameTestSupport.h"

#include "renderer/ModulesConfig.h"
#include "renderer/device/GLTestSupport.h"  // GLCallCounter
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/LightNode.h"
#include "renderer/scene/SceneManager.h"

#include <cmath>

namespace {

using namespace frametest;
using framefix::ShadowScene;
using Heron3D::Vec3f;

// The lit ground of the shadow scene: ambient (0.05, 0.1, 0.05) plus diffuse (0.3, 0.8, 0.3) x N.L.
Color groundColor(float litFactor) {
    const float ndl = 1.0f / Vec3f(0.3f, -1.0f, 0.6f).length();
    const float k = ndl * (0.25f + 0.75f * litFactor);
    return {0.05f + 0.3f * k, 0.1f + 0.8f * k, 0.05f + 0.3f * k, 1.0f};
}

class ShadowSceneTest : public FrameTest {};

TEST_F(ShadowSceneTest, TheBoxCastsAShadowOnTheGround) {
    ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, true, false));
    scene.render();
    EXPECT_TRUE(errors().empty());

    int sx = 0, sy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(scene.projectGround(0.3f, 1.6f, sx, sy));   // behind the box as the sun sees it
    ASSERT_TRUE(scene.projectGround(-3.0f, 1.6f, lx, ly));  // beside it
    const uint32_t shadowed = pixel(sx, sy), lit = pixel(lx, ly);
    EXPECT_LT(int(channel(shadowed, 1)) + 40, int(channel(lit, 1))) << describe(shadowed) << " " << describe(lit);
    EXPECT_TRUE(near(lit, groundColor(1.0f), 4)) << describe(lit);
    EXPECT_TRUE(near(shadowed, groundColor(0.0f), 4)) << describe(shadowed);
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 1.0f);
}

TEST_F(ShadowSceneTest, WithoutShadowsTheGroundIsLitEvenly) {
    // The neutral shadow texture then stands for the map: it must hold the farthest depth, so that
    // every point of the ground counts as lit.
    ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, false, false));
    scene.render();
    const float points[][2] = {{0.3f, 1.6f}, {-3.0f, 1.6f}, {3.0f, 3.0f}, {-2.0f, 4.0f}, {2.5f, -2.5f}};
    for (const auto& p : points) {
        int x = 0, y = 0;
        ASSERT_TRUE(scene.projectGround(p[0], p[1], x, y));
        EXPECT_TRUE(near(pixel(x, y), groundColor(1.0f), 4)) << p[0] << ", " << p[1] << ": " << describe(pixel(x, y));
    }
}

TEST_F(ShadowSceneTest, HardwareShadowCompare) {
    if (h3dGetCaps(H3DDeviceCaps::ShadowCompareSupported) == 0) GTEST_SKIP() << "no shadow samplers on this GPU";
    ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, true, true));
    scene.render();
    int sx = 0, sy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(scene.projectGround(0.3f, 1.6f, sx, sy));
    ASSERT_TRUE(scene.projectGround(-3.0f, 1.6f, lx, ly));
    EXPECT_LT(int(channel(pixel(sx, sy), 1)) + 40, int(channel(pixel(lx, ly), 1)));
}

TEST_F(ShadowSceneTest, DebugViewReplacesThePipeline) {
    ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, true, false));
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    scene.render();
    h3dSetOption(H3DOptions::DebugViewMode, 0);
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 0.0f);
    // Cleared to black, with wireframe boxes and the light volume drawn over it.
    EXPECT_EQ(pixel(0, H - 1), hostegl::rgba(0, 0, 0, 0));
    int drawn = 0;
    const std::vector<uint8_t> frame = harness->readWindow();
    for (size_t i = 0; i < frame.size(); i += 4) drawn += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(drawn, 20);
}

TEST_F(FrameTest, ClearsOnlyTheViewportOfTheWindowButAWholeTarget) {
    const H3DRes pipe = load(H3DResTypes::Pipeline, "clear.xml", R"(<Pipeline>
        <Setup><RenderTarget id="rt" numColBufs="1" width="16" height="16"/></Setup>
        <CommandQueue><Stage id="s">
          <SwitchTarget target="rt"/>
          <ClearTarget colBuf0="true" col_R="0" col_G="1" col_B="0" col_A="1"/>
          <SwitchTarget target=""/>
          <ClearTarget colBuf0="true" col_R="1" col_G="0" col_B="0" col_A="1"/>
        </Stage></CommandQueue></Pipeline>)");
    const H3DNode cam = addCamera(pipe);
    h3dSetNodeParamI(cam, H3DCamera::ViewportWidthI, 64);
    fillWindow({0.5f, 0.5f, 0.5f, 1.0f});
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(10, 50), {1, 0, 0, 1})) << describe(pixel(10, 50));
    EXPECT_TRUE(near(pixel(100, 50), {0.5f, 0.5f, 0.5f, 1})) << describe(pixel(100, 50));

    std::vector<uint32_t> rt(16 * 16);
    int w = 0, h = 0;
    ASSERT_TRUE(h3dGetRenderTargetData(pipe, "rt", 0, &w, &h, nullptr, rt.data(), int(rt.size() * 4)));
    for (uint32_t p : rt) ASSERT_TRUE(near(p, {0, 1, 0, 1})) << describe(p);
}

class LightLoop2Test : public FrameTest {
protected:
    H3DNode setUpScene(int lights) {
        load(H3DResTypes::Shader, "forward.shader", framefix::forwardShader());
        const H3DRes mat = load(H3DResTypes::Material, "ground.xml",
                                framefix::materialXml({"forward.shader", {{"matDiffuseCol", {1, 1, 1, 1}}}, {}, ""}));
        const H3DRes geo = load(H3DResTypes::Geometry, "ground.geo", framefix::planeGeometry(10.0f));
        framefix::addBody(geo, mat, Heron3D::Matrix4f());
        const H3DRes pipe = load(H3DResTypes::Pipeline, "loop2.xml", R"(<Pipeline><CommandQueue><Stage id="s">
              <DoForwardLightLoop2 noShadows="true" clearDepth="true" clearColor="0 0 1 1">
                <DrawMainLight><DrawRenderable context="LIGHTING"/></DrawMainLight>
              </DoForwardLightLoop2>
            </Stage></CommandQueue></Pipeline>)");
        for (int i = 0; i < lights; ++i) {
            const H3DNode l = h3dAddLightNode(H3DRootNode, "l", 0, "LIGHTING", "SHADOWMAP");
            h3dSetNodeTransMat(l, framefix::lookAt(Vec3f(float(i), 10, 0), Vec3f(float(i), 0, 0), Vec3f(0, 0, -1)).x);
            h3dSetNodeParamF(l, H3DLight::FovF, 0, 0.0f);
            h3dSetNodeParamF(l, H3DLight::ColorF3, 0, 0.25f);
            h3dSetNodeParamF(l, H3DLight::ColorF3, 1, 0.25f);
            h3dSetNodeParamF(l, H3DLight::ColorF3, 2, 0.0f);
        }
        fillWindow({1, 0, 0, 1});
        return addCamera(pipe, Vec3f(0, 8, 8));
    }
};

TEST_F(LightLoop2Test, TwoLightsLogOncePerFrameAndDrawForEach) {
    const H3DNode cam = setUpScene(2);
    for (int frame = 0; frame < 2; ++frame) {
        h3dRender(cam);
        const std::vector<std::string> lines = errors();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "doForwardLightLooop2 only supports 1 light now");
        EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 2.0f);
    }
    // Cleared to blue once, then both lights added: 2 x 0.25 in red and green.
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0.5f, 0.5f, 1, 1}, 4)) << describe(pixel(W / 2, H / 2));
}

TEST_F(LightLoop2Test, AnUnshadowedLightKeepsTheNeutralShadowTextureOnARenderTarget) {
    setUpScene(1);
    const H3DRes pipe = load(H3DResTypes::Pipeline, "loop2rt.xml", R"(<Pipeline>
        <Setup><RenderTarget id="a" numColBufs="1" depthBuf="true" width="8" height="8"/></Setup>
        <CommandQueue><Stage id="s">
          <DoForwardLightLoop2 target="a" noShadows="true" clearDepth="true" clearColor="0 0 0 1">
            <DrawMainLight><DrawRenderable context="LIGHTING"/></DrawMainLight>
          </DoForwardLightLoop2>
        </Stage></CommandQueue></Pipeline>)");
    h3dRender(addCamera(pipe, Vec3f(0, 8, 0.01f)));
    uint32_t texels[64];
    ASSERT_TRUE(h3dGetRenderTargetData(pipe, "a", 0, nullptr, nullptr, nullptr, texels, sizeof(texels)));
    // Straight down onto the ground: N.L = 1, fully lit (0.25 of the light would mean "in shadow").
    EXPECT_TRUE(near(texels[4 * 8 + 4], {0.25f, 0.25f, 0, 1}, 3)) << describe(texels[4 * 8 + 4]);
}

TEST_F(LightLoop2Test, WithoutALightTheTargetIsStillClearedTo) {
    const H3DNode cam = setUpScene(0);
    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 0.0f);
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0, 0, 1, 1})) << describe(pixel(W / 2, H / 2));
}

TEST_F(FrameTest, CommandsOnATargetWithoutBufferAreSkipped) {
    const H3DRes pipe = load(H3DResTypes::Pipeline, "lost.xml", R"(<Pipeline>
        <Setup><RenderTarget id="a" numColBufs="1" depthBuf="true"/></Setup>
        <CommandQueue><Stage id="s">
          <SwitchTarget target="a"/>
          <ClearTarget colBuf0="true" col_R="1" col_A="1"/>
          <DoForwardLightLoop2 target="a" clearColor="0 1 0 1"/>
          <SwitchTarget target=""/>
        </Stage></CommandQueue></Pipeline>)");
    const H3DNode cam = addCamera(pipe);
    h3dRender(cam);
    uint32_t rt[4] = {0, 0, 0, 0};
    int w = 0, h = 0;
    EXPECT_FALSE(h3dGetRenderTargetData(pipe, "a", 0, &w, &h, nullptr, nullptr, 0));
    EXPECT_EQ(w, 320);  // from the base size

    // The GPU cannot make a target this wide: the pipeline's target stays without a buffer, and what
    // would have been drawn into it does not land in the window.
    h3dResizePipelineBuffers(pipe, 100000, 10);
    fillWindow({0.5f, 0.5f, 0.5f, 1.0f});
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(10, 10), {0.5f, 0.5f, 0.5f, 1})) << describe(pixel(10, 10));
    EXPECT_TRUE(near(pixel(W - 1, H - 1), {0.5f, 0.5f, 0.5f, 1}));

    h3dResizePipelineBuffers(pipe, 2, 2);
    h3dRender(cam);
    ASSERT_TRUE(h3dGetRenderTargetData(pipe, "a", 0, &w, &h, nullptr, rt, sizeof(rt)));
    EXPECT_TRUE(near(rt[0], {0, 1, 0, 1})) << describe(rt[0]);
}

TEST_F(FrameTest, EngineUniformsAreWrittenOnlyAfterTheViewChanged) {
    load(H3DResTypes::Shader, "forward.shader", framefix::forwardShader());
    const H3DRes mat = load(H3DResTypes::Material, "m.xml", framefix::materialXml({"forward.shader", {}, {}, ""}));
    Heron3D::MaterialResource* material =
        static_cast<Heron3D::MaterialResource*>(Heron3D::Modules::resMan().resolveResHandle(mat));
    ASSERT_TRUE(renderer().setMaterial(material, nullptr, "AMBIENT"));
    gltest::GLCallCounter counter;
    renderer().commitGeneralUniforms();
    EXPECT_EQ(counter.total(), 0) << counter.summary();
    renderer().setupViewMatrices(Heron3D::Matrix4f::TransMat(1, 2, 3), Heron3D::Matrix4f());
    renderer().commitGeneralUniforms();
    EXPECT_EQ(counter.count("glUniformMatrix4fv"), 1);  // viewProjMat is the only engine matrix it uses
    counter.reset();
    renderer().commitGeneralUniforms();
    EXPECT_EQ(counter.total(), 0);
    renderer().setMaterial(nullptr, nullptr, "");
}

class SplitShadowTest : public FrameTest {
protected:
    // A camera at the origin looking down -z (near plane 1), a caster box from z = -100 to -90 and a
    // spot light above it.
    H3DNode setUpScene(float fov, int maps) {
        load(H3DResTypes::Shader, "forward.shader", framefix::forwardShader());
        framefix::MaterialDesc desc{"forward.shader", {}, {}, ""};
        desc.flags.push_back("_F01_SplitShadows");
        const H3DRes mat = load(H3DResTypes::Material, "split.xml", framefix::materialXml(desc));
        const H3DRes geo = load(H3DResTypes::Geometry, "box.geo", framefix::boxGeometry(Vec3f(1, 1, 5)));
        framefix::addBody(geo, mat, Heron3D::Matrix4f::TransMat(0, 0, -95));
        const H3DRes pipe = load(H3DResTypes::Pipeline, "split.pipeline.xml", framefix::forwardPipeline(true));
        light = h3dAddLightNode(H3DRootNode, "spot", 0, "LIGHTING", "SHADOWMAP");
        h3dSetNodeTransMat(light, framefix::lookAt(Vec3f(0, 30, -95), Vec3f(0, 0, -95), Vec3f(0, 0, -1)).x);
        h3dSetNodeParamF(light, H3DLight::FovF, 0, fov);
        h3dSetNodeParamF(light, H3DLight::RadiusF, 0, 200.0f);
        h3dSetNodeParamI(light, H3DLight::ShadowMapCountI, maps);
        h3dSetNodeParamF(light, H3DLight::ShadowSplitLambdaF, 0, 0.5f);
        const H3DNode cam = addCamera(pipe, Vec3f(0, 0, 0), Vec3f(0, 0, -1));
        h3dSetupCameraView(cam, 45.0f, float(W) / float(H), 1.0f, 500.0f);
        return cam;
    }
    H3DNode light = 0;
};

TEST_F(SplitShadowTest, SplitsFollowTheLitGeometryAndEmptySlicesAreSkipped) {
    const H3DNode cam = setUpScene(120.0f, 3);
    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    const float* d = renderer().splitDistances;
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_NEAR(d[1], 0.5f * std::pow(100.0f, 1.0f / 3.0f) + 0.5f * 34.0f, 0.01f);
    EXPECT_NEAR(d[2], 0.5f * std::pow(100.0f, 2.0f / 3.0f) + 0.5f * 67.0f, 0.01f);
    EXPECT_NEAR(d[3], 100.0f, 0.01f);
    // The nearer slices hold no caster: they are skipped, and no matrix is left non-finite.
    for (const Heron3D::Matrix4f& m : renderer().shadowMatrices)
        for (float v : m.x) EXPECT_TRUE(std::isfinite(v));

    // The crop itself: a slice without casters reports so (and crops nothing); one with the box crops
    // to it with positive scales.
    const Heron3D::LightNode* spot =
        static_cast<Heron3D::LightNode*>(Heron3D::Modules::sceneMan().resolveNodeHandle(light));
    Heron3D::Matrix4f lightProj;
    lightProj.x[0] = lightProj.x[5] = 0.57735f;  // 120 degrees
    lightProj.x[10] = -201.0f / 199.0f;
    lightProj.x[11] = -1.0f;
    lightProj.x[14] = -400.0f / 199.0f;
    lightProj.x[15] = 0.0f;
    const Heron3D::Matrix4f lightViewProj = lightProj * spot->viewMat;
    Heron3D::Frustum nearSlice, farSlice;
    nearSlice.buildViewFrustum(Heron3D::Matrix4f(), -0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 20.0f);
    farSlice.buildViewFrustum(Heron3D::Matrix4f(), -0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 120.0f);
    bool noCasters = false;
    const Heron3D::Matrix4f none = renderer().calcCropMatrix(nearSlice, spot->worldPos, lightViewProj, &noCasters);
    EXPECT_TRUE(noCasters);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(none.x[i], Heron3D::Matrix4f().x[i]);
    const Heron3D::Matrix4f crop = renderer().calcCropMatrix(farSlice, spot->worldPos, lightViewProj, &noCasters);
    EXPECT_FALSE(noCasters);
    EXPECT_GT(crop.x[0], 1.0f);
    EXPECT_GT(crop.x[5], 1.0f);
    EXPECT_GT(crop.x[10], 0.0f);
}

TEST_F(SplitShadowTest, AFieldOfViewOfZeroWithSplitsDrawsWithoutShadows) {
    // Split mode with field of view 0 would project with an infinite scale: the light is drawn as
    // one without shadows (the neutral texture bound, no map rendered).
    const H3DNode cam = setUpScene(0.0f, 2);
    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(renderer().splitDistances[0], 0.0f);
    EXPECT_EQ(renderer().shadowMapSizeValue, 4.0f);
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 1.0f);
}

}  // namespace
