// Render targets, buffers bound to samplers, full-target quads, the eight blend modes, material
// samplers and the overlay queue, on Mesa.
#include "FrameTestSupport.h"

#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ResourceManager.h"

namespace {

using namespace frametest;
using Heron3D::Vec3f;

// Renders small pipelines written as XML and compares single pixels of the window, or texels read
// back from a target, with colours worked out by hand. Shaders are loaded in set-up because the
// materials name them, and the materials in turn are loaded before the pipelines whose quads name
// them. OverlayTest builds on the same fixture, but queues its geometry through h3dShowOverlays()
// and also looks at the renderer's batch list. Clear and fill colours differ from the expected
// ones wherever a missing draw could otherwise pass unnoticed.
class TargetsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        load(H3DResTypes::Shader, "quad.shader", framefix::quadShader());
        load(H3DResTypes::Shader, "flat.shader", framefix::flatShader());
        load(H3DResTypes::Shader, "overlay.shader", framefix::overlayShader());
    }
    // Pipelines find a material by this name, so callers that only draw quads with it can ignore
    // the handle.
    H3DRes material(const std::string& name, const framefix::MaterialDesc& desc) {
        return load(H3DResTypes::Material, name, framefix::materialXml(desc));
    }
    Heron3D::MaterialResource* materialRes(H3DRes h) {
        return static_cast<Heron3D::MaterialResource*>(Heron3D::Modules::resMan().resolveResHandle(h));
    }
};

TEST_F(TargetsTest, ATargetBoundAsABufferIsSampledByAQuad) {
    const H3DRes geo = load(H3DResTypes::Geometry, "box.geo", framefix::boxGeometry(Vec3f(1, 1, 1)));
    const H3DRes blue = material("blue.xml", {"flat.shader", {{"matDiffuseCol", {0, 0, 1, 1}}}});
    framefix::addBody(geo, blue, Heron3D::Matrix4f());
    material("copy.xml", {"quad.shader"});
    const H3DRes pipe = load(H3DResTypes::Pipeline, "rt.xml", R"(<Pipeline>
        <Setup><RenderTarget id="rt" numColBufs="1" depthBuf="true" scale="0.25"/></Setup>
        <CommandQueue>
          <Stage id="Offscreen">
            <SwitchTarget target="rt"/>
            <ClearTarget depthBuf="true" colBuf0="true" col_R="1" col_A="1"/>
            <DrawGeometry context="AMBIENT"/>
          </Stage>
          <Stage id="Present">
            <SwitchTarget target=""/>
            <BindBuffer sampler="buf0" sourceRT="rt" bufIndex="0"/>
            <DrawQuad material="copy.xml" context="COPY"/>
          </Stage>
        </CommandQueue></Pipeline>)");
    // The target is sized relative to these dimensions: a scale of 0.25 on 128 x 96 gives 32 x 24.
    h3dResizePipelineBuffers(pipe, W, H);
    const H3DNode cam = addCamera(pipe);
    // The pipeline does not clear the window itself. Green appears nowhere in the target, so a
    // quad that failed to draw would show up as green.
    fillWindow({0, 1, 0, 1});
    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    // The box in the middle of the target, the target's clear colour around it.
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0, 0, 1, 1}, 2)) << describe(pixel(W / 2, H / 2));
    // Two opposite corners show that the quad covers the whole window and not just its middle.
    EXPECT_TRUE(near(pixel(3, 3), {1, 0, 0, 1}, 2)) << describe(pixel(3, 3));
    EXPECT_TRUE(near(pixel(W - 3, H - 3), {1, 0, 0, 1}, 2)) << describe(pixel(W - 3, H - 3));
}

TEST_F(TargetsTest, PipelineBindingsWinOverMaterialTexturesUntilTheNextSwitch) {
    framefix::solidTexture("green.tex", 4, 4, hostegl::rgba(0, 255, 0, 255));
    // The material brings its own green texture for the sampler that the pipeline binds to the red
    // target, so the colour on screen tells which of the two won.
    material("copy.xml", {"quad.shader", {}, {{"buf0", "green.tex"}}});
    const std::string stages = R"(
          <Stage id="Fill">
            <SwitchTarget target="rt"/>
            <ClearTarget colBuf0="true" col_R="1" col_A="1"/>
          </Stage>
          <Stage id="Bound">
            <SwitchTarget target=""/>
            <BindBuffer sampler="buf0" sourceRT="rt" bufIndex="0"/>
            <DrawQuad material="copy.xml" context="COPY"/>
          </Stage>
          <Stage id="Dropped" enabled="false">
            <BindBuffer sampler="buf0" sourceRT="rt" bufIndex="0"/>
            <SwitchTarget target=""/>
            <DrawQuad material="copy.xml" context="COPY"/>
          </Stage>)";
    const H3DRes pipe = load(H3DResTypes::Pipeline, "bind.xml",
                             "<Pipeline><Setup><RenderTarget id=\"rt\" numColBufs=\"1\" width=\"8\" height=\"8\"/>"
                             "</Setup><CommandQueue>" +
                                 stages + "</CommandQueue></Pipeline>");
    const H3DNode cam = addCamera(pipe);
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {1, 0, 0, 1})) << describe(pixel(W / 2, H / 2));

    // Stages are addressed by their position: Bound goes off and Dropped comes on, while Fill
    // keeps the target red. Dropped binds the buffer before it switches the target, and the switch
    // discards the binding, so the material's green shows. Red would mean that the binding had
    // survived.
    h3dSetResParamI(pipe, H3DPipeRes::StageElem, 1, H3DPipeRes::StageActivationI, 0);
    h3dSetResParamI(pipe, H3DPipeRes::StageElem, 2, H3DPipeRes::StageActivationI, 1);
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0, 1, 0, 1})) << describe(pixel(W / 2, H / 2));
}

TEST_F(TargetsTest, ARenderTargetTextureIsNotSampledWhileItIsDrawnInto) {
    const H3DRes out = framefix::solidTexture("out.tex", 16, 16, 0, H3DResFlags::TexRenderable);
    ASSERT_NE(out, 0);
    material("self.xml", {"quad.shader", {}, {{"buf0", "out.tex"}}});
    const H3DRes pipe = load(H3DResTypes::Pipeline, "self.xml", R"(<Pipeline><CommandQueue><Stage id="s">
          <ClearTarget colBuf0="true" col_G="1" col_A="1"/>
          <DrawQuad material="self.xml" context="COPY"/>
        </Stage></CommandQueue></Pipeline>)");
    const H3DNode cam = addCamera(pipe);
    // The camera now draws into the very texture that the material samples. OpenGL leaves the
    // result of such a feedback loop undefined, so the renderer must put another texture in its
    // place.
    h3dSetNodeParamI(cam, H3DCamera::OutTexResI, out);
    // addCamera() set the viewport to the window's size, so it is brought down to the 16 x 16 of
    // the texture.
    h3dSetNodeParamI(cam, H3DCamera::ViewportWidthI, 16);
    h3dSetNodeParamI(cam, H3DCamera::ViewportHeightI, 16);
    h3dRender(cam);
    uint32_t texels[16 * 16];
    int w = 0, h = 0;
    ASSERT_TRUE(h3dGetTextureRenderTargetData(out, 0, &w, &h, nullptr, texels, sizeof(texels)));
    // Row 8, column 8 is in the middle of the texture. The green clear colour there would mean
    // that no quad was drawn at all.
    EXPECT_EQ(w, 16);
    // The quad sampled the texture class's default 2D object (255, 255, 160, 128) instead of the target.
    EXPECT_EQ(texels[8 * 16 + 8], hostegl::rgba(255, 255, 160, 128)) << describe(texels[8 * 16 + 8]);
}

TEST_F(TargetsTest, ASamplerWithATextureOfTheWrongKindLeavesTheOthersBound) {
    framefix::solidTexture("green.tex", 4, 4, hostegl::rgba(0, 255, 0, 255));
    // The cube texture comes first on purpose: if binding stopped at the mismatch, the second
    // sampler would not get its green texture.
    material("two.xml", {"quad.shader", {}, {{"first", "$TexCube"}, {"second", "green.tex"}}});
    const H3DRes pipe = load(H3DResTypes::Pipeline, "two.xml", R"(<Pipeline><CommandQueue><Stage id="s">
          <ClearTarget colBuf0="true" col_R="1" col_A="1"/>
          <DrawQuad material="two.xml" context="SECOND"/>
        </Stage></CommandQueue></Pipeline>)");
    h3dRender(addCamera(pipe));
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0, 1, 0, 1})) << describe(pixel(W / 2, H / 2));
}

TEST_F(TargetsTest, BlendModes) {
    // Source (0.6, 0.4, 0.2, 0.5) over destination (0.5, 0.25, 0, 0.25), one stage per mode.
    std::string stages;
    // All stages start disabled and share one target. Each clears it to the destination colour
    // first, so no mode sees the result of another.
    for (int mode = 0; mode < 8; ++mode) {
        const std::string name = "mode" + std::to_string(mode) + ".xml";
        material(name, {"quad.shader", {{"quadColor", {0.6f, 0.4f, 0.2f, 0.5f}}}});
        stages += "<Stage id=\"m" + std::to_string(mode) + "\" enabled=\"false\"><SwitchTarget target=\"rt\"/>" +
                  "<ClearTarget colBuf0=\"true\" col_R=\"0.5\" col_G=\"0.25\" col_B=\"0\" col_A=\"0.25\"/>" +
                  "<DrawQuad material=\"" + name + "\" context=\"" + framefix::kBlendContexts[mode] + "\"/></Stage>";
    }
    const H3DRes pipe = load(H3DResTypes::Pipeline, "blend.xml",
                             "<Pipeline><Setup><RenderTarget id=\"rt\" numColBufs=\"1\" width=\"4\" height=\"4\"/>"
                             "</Setup><CommandQueue>" +
                                 stages + "</CommandQueue></Pipeline>");
    const H3DNode cam = addCamera(pipe);
    // Blend gives 0.6 * 0.5 + 0.5 * (1 - 0.5) = 0.55 in red. Add reaches 1.1 and is clamped to 1.
    // AddBlended scales only the source, 0.6 * 0.5 + 0.5 = 0.8, and keeps the destination alpha.
    // PremultBlend scales only the destination, 0.6 + 0.5 * 0.5 = 0.85. The last mode multiplies
    // the destination colour by its own alpha, 0.5 * 0.25 = 0.125, and takes the source alpha.
    const Color expected[8] = {
        {0.6f, 0.4f, 0.2f, 0.5f},       // Replace
        {0.55f, 0.325f, 0.1f, 0.375f},  // Blend
        {1.0f, 0.65f, 0.2f, 0.75f},     // Add
        {0.8f, 0.45f, 0.1f, 0.25f},     // AddBlended
        {0.3f, 0.1f, 0.0f, 0.125f},     // Mult
        {0.85f, 0.525f, 0.2f, 0.625f},  // PremultBlend
        {0.5f, 0.25f, 0.0f, 0.5f},      // KeepColorSetAlpha
        {0.125f, 0.0625f, 0.0f, 0.5f},  // MulColorWithDestAlphaAndSetAlpha
    };
    for (int mode = 0; mode < 8; ++mode) {
        // Exactly one stage is active per frame. The rows of the expected table must therefore
        // stay in the order of kBlendContexts.
        for (int s = 0; s < 8; ++s)
            h3dSetResParamI(pipe, H3DPipeRes::StageElem, s, H3DPipeRes::StageActivationI, s == mode ? 1 : 0);
        h3dRender(cam);
        uint32_t texels[16];
        ASSERT_TRUE(h3dGetRenderTargetData(pipe, "rt", 0, nullptr, nullptr, nullptr, texels, sizeof(texels)));
        // Texel 5 is row 1, column 1 of the 4 x 4 target. The tolerance of 2 allows for rounding
        // to 8 bits, for example 0.55 * 255 = 140.25.
        EXPECT_TRUE(near(texels[5], expected[mode], 2)) << framefix::kBlendContexts[mode] << " " << describe(texels[5]);
    }
}

// Adds a pipeline with one stage that clears to opaque black and then draws the queued overlays,
// so a pixel no overlay covers reads (0, 0, 0, 1).
class OverlayTest : public TargetsTest {
protected:
    void SetUp() override {
        TargetsTest::SetUp();
        overlayMat = material("overlay.xml", {"overlay.shader"});
        pipe = load(H3DResTypes::Pipeline, "ovl.xml", R"(<Pipeline><CommandQueue><Stage id="s">
              <ClearTarget colBuf0="true" col_A="1"/>
              <DrawOverlays context="OVERLAY"/>
            </Stage></CommandQueue></Pipeline>)");
        cam = addCamera(pipe);
    }
    // A quad from (x0, y0) to (x1, y1) in overlay units (x 0..aspect, y 0 at the top .. 1).
    static std::vector<float> quad(float x0, float y0, float x1, float y1) {
        // Four floats per vertex, x, y, u and v, from the top left down and round to the top
        // right. h3dShowOverlays() takes the number of vertices, so one quad counts as 4 and not
        // 16.
        return {x0, y0, 0, 0, x0, y1, 0, 1, x1, y1, 1, 1, x1, y0, 1, 0};
    }
    // This is the renderer's own list, so queued batches can be checked without drawing a frame.
    std::vector<Heron3D::OverlayBatch>& batches() { return renderer().overlayList; }

    H3DRes overlayMat = 0, pipe = 0;
    H3DNode cam = 0;
};

TEST_F(OverlayTest, OverlaysLandWhereTheirCoordinatesSay) {
    const float aspect = float(W) / float(H);
    // The window is 1.333 units wide and 1 high, so the quad covers 64 x 48 pixels.
    const std::vector<float> q = quad(0.0f, 0.0f, aspect * 0.5f, 0.5f);
    h3dShowOverlays(q.data(), 4, 1, 0, 0, 1, overlayMat, 0);
    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    // GL rows count from the bottom: the top-left quarter is red, the rest black.
    EXPECT_TRUE(near(pixel(16, H - 16), {1, 0, 0, 1})) << describe(pixel(16, H - 16));
    // The quad's lower right corner is at pixel (64, 48). The samples at x = 62 and x = 66 lie on
    // either side of its right edge.
    EXPECT_TRUE(near(pixel(W / 2 - 2, H / 2 + 2), {1, 0, 0, 1}));
    EXPECT_TRUE(near(pixel(W / 2 + 2, H / 2 + 2), {0, 0, 0, 1}));
    EXPECT_TRUE(near(pixel(16, 16), {0, 0, 0, 1}));
    // Drawing does not use them up.
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(16, H - 16), {1, 0, 0, 1}));
    h3dClearOverlays();
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(16, H - 16), {0, 0, 0, 1}));
}

TEST_F(OverlayTest, BatchesMergeOnlyWithEqualMaterialFlagsAndColour) {
    const std::vector<float> q = quad(0, 0, 0.1f, 0.1f);
    h3dShowOverlays(q.data(), 4, 1, 0, 0, 1, overlayMat, 0);
    h3dShowOverlays(q.data(), 4, 1, 0, 0, 1, overlayMat, 0);
    ASSERT_EQ(batches().size(), 1u);
    // Two equal calls become one batch of 4 + 4 vertices.
    EXPECT_EQ(batches()[0].vertexCount, 8u);
    h3dShowOverlays(q.data(), 4, 1, 0, 0, 1, overlayMat, 7);
    // The call before differs from the first batch in its flags, this one from the call before in
    // its colour alone. Each difference opens a new batch, and the last starts after 8 + 4 = 12
    // vertices.
    h3dShowOverlays(q.data(), 4, 0, 1, 0, 1, overlayMat, 7);
    ASSERT_EQ(batches().size(), 3u);
    EXPECT_EQ(batches()[2].firstVertex, 12u);

    // Counts that are not positive, and a material handle of the wrong kind, add nothing.
    h3dShowOverlays(q.data(), 0, 1, 1, 1, 1, overlayMat, 0);
    h3dShowOverlays(q.data(), -4, 1, 1, 1, 1, overlayMat, 0);
    // A count of 0 or less is dropped without an error, while the pipeline handle passed as a
    // material below does raise one.
    EXPECT_FALSE(h3dGetError());
    h3dShowOverlays(q.data(), 4, 1, 1, 1, 1, pipe, 0);
    EXPECT_TRUE(h3dGetError());
    EXPECT_EQ(batches().size(), 3u);
}

TEST_F(OverlayTest, AtMost2048VerticesAreQueued) {
    std::vector<float> many;
    for (int i = 0; i < 512; ++i) {
        const std::vector<float> q = quad(0, 0, 0.1f, 0.1f);
        many.insert(many.end(), q.begin(), q.end());
    }
    // 511 quads leave room for exactly one more.
    h3dShowOverlays(many.data(), 2044, 1, 0, 0, 1, overlayMat, 0);
    h3dShowOverlays(many.data(), 8, 1, 0, 0, 1, overlayMat, 0);  // 2,052: the whole call is dropped
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].vertexCount, 2044u);
    // The dropped call left nothing behind, so these vertices still fit and join the first batch.
    h3dShowOverlays(many.data(), 4, 1, 0, 0, 1, overlayMat, 0);  // exactly 2,048 fit
    EXPECT_EQ(batches()[0].vertexCount, 2048u);
    h3dClearOverlays();
    // The limit holds for a single call on an empty queue as well, and the call is dropped whole
    // instead of being cut to 2,048.
    h3dShowOverlays(many.data(), 2049, 1, 0, 0, 1, overlayMat, 0);
    EXPECT_TRUE(batches().empty());
}

TEST_F(OverlayTest, ABatchWhoseMaterialCannotBeBoundIsSkipped) {
    const H3DRes broken = material("broken.xml", {"missing.shader"});  // no shader: cannot be bound
    const float aspect = float(W) / float(H);
    const std::vector<float> left = quad(0, 0, aspect / 3, 1), middle = quad(aspect / 3, 0, 2 * aspect / 3, 1),
                             right = quad(2 * aspect / 3, 0, aspect, 1);
    // Three columns of about 43 pixels each, red, white and green. The white one has the broken
    // material, so its column must stay at the black clear colour.
    h3dShowOverlays(left.data(), 4, 1, 0, 0, 1, overlayMat, 0);
    h3dShowOverlays(middle.data(), 4, 1, 1, 1, 1, broken, 0);
    h3dShowOverlays(right.data(), 4, 0, 1, 0, 1, overlayMat, 0);
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(10, H / 2), {1, 0, 0, 1})) << describe(pixel(10, H / 2));
    EXPECT_TRUE(near(pixel(W / 2, H / 2), {0, 0, 0, 1})) << describe(pixel(W / 2, H / 2));
    // The batch after the skipped one still draws its own vertices in its own place, so a skip
    // neither ends the loop nor shifts the vertex range.
    EXPECT_TRUE(near(pixel(W - 10, H / 2), {0, 1, 0, 1})) << describe(pixel(W - 10, H / 2));
}

}  // namespace
