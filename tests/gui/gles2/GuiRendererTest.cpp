// The GLES2 GUI renderer on Mesa, pixels read back: the projection and the
// swapped orientation, formats 10 and 14, quads (also past the index list),
// scissor, the materials' blending, state restored by begin and reset, and GL
// calls made only on change (counted through the dispatch table).
#include "gui/gles2/GuiGLFixture.h"
#include "renderer/device/GLTestSupport.h"
#include "support/LogCapture.h"

#include <vector>

using namespace Orvo;
using guitest::VertexColorUV;
using guitest::VertexUV;
using hostegl::pixelsNear;
using hostegl::rgba;

namespace {

// Adds a ready default material and readers for GL's vertex attribute state, so tests can check
// which arrays a draw bound as well as the pixels it left.
class GuiRendererTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        defaultMaterial = material("default.gmt");
        ASSERT_TRUE(defaultMaterial && defaultMaterial->isValid());
    }
    GLint attrib(int index, GLenum what) {
        GLint value = 0;
        glGetVertexAttribiv(index, what, &value);
        return value;
    }
    // With no buffer bound this is the client address given to the last draw, which lets tests
    // compare it with their own array.
    const void* attribPointer(int index) {
        void* p = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
        return p;
    }
    cGuiShaderGLES20* defaultMaterial = nullptr;
};

TEST_F(GuiRendererTest, ProjectionMapsTheSizeOntoTheViewportAndSwapsAtOrientationThree) {
    renderer->begin(sGuiRectanglei(0, 0, 960, 640), sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0);
    sGuiTransform p = renderer->getTransform(eGuiTransform::Projection);
    EXPECT_FLOAT_EQ(p.transform(sGuiVec2(0, 0)).x, -1);
    EXPECT_FLOAT_EQ(p.transform(sGuiVec2(0, 0)).y, -1);
    EXPECT_FLOAT_EQ(p.transform(sGuiVec2(960, 640)).x, 1);
    EXPECT_FLOAT_EQ(p.transform(sGuiVec2(960, 640)).y, 1);
    GLint vp[4] = {0};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 960);
    EXPECT_EQ(vp[3], 640);

    // The size is handed over as portrait, 640 by 960, and orientation 3 must swap it: the
    // viewport becomes 960 wide and 640 high.
    renderer->begin(sGuiRectanglei(0, 0, 640, 960), sGuiVec2(640, 960), eGuiViewportOrientation::Orientation3);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 960);
    EXPECT_EQ(vp[3], 640);
    p = renderer->getTransform(eGuiTransform::Projection);
    // The scale spreads the clip range of 2 over the swapped size: 2 / 960 across, where an
    // unswapped projection would give 2 / 640.
    EXPECT_FLOAT_EQ(p.a, 2.0f / 960);
    EXPECT_FLOAT_EQ(p.d, 2.0f / 640);
    EXPECT_FLOAT_EQ(renderer->getTransform(eGuiTransform::Modelview).a, 1);
}

TEST_F(GuiRendererTest, QuadsOfFormatTenAndFourteenLandWhereThePixelsSay) {
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    renderer->setColor(1, 0, 0, 1);
    drawQuad(8, 8, 16, 16);  // format 10: the tint on the white image
    // Back to a white tint, so the red set for the first quad cannot change the green carried by
    // the vertices.
    renderer->setColor(1, 1, 1, 1);
    const uint32_t green = rgba(0, 255, 0, 255);
    const VertexColorUV v[4] = {{40, 8, green, 0, 1}, {56, 8, green, 1, 1}, {40, 24, green, 0, 0}, {56, 24, green, 1, 0}};
    renderer->setLayerImage(0, gui->getWhiteImage());
    renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_Color_UV);

    struct Case {
        int x, y;
        uint32_t expected;
    };
    // A quad at 8 with size 16 covers pixels 8 to 23, so (8, 8) and (23, 23) are red while 7 and
    // 24 are already background. The green quad spans 40 to 55 across and stops at the same
    // height, which leaves (48, 30) black.
    const Case cases[] = {
        {16, 16, rgba(255, 0, 0, 255)}, {8, 8, rgba(255, 0, 0, 255)}, {23, 23, rgba(255, 0, 0, 255)},
        {24, 16, rgba(0, 0, 0, 255)},   {7, 16, rgba(0, 0, 0, 255)},  {48, 16, green},
        {48, 30, rgba(0, 0, 0, 255)},   {32, 40, rgba(0, 0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pixelsNear(pixel(c.x, c.y), c.expected)) << c.x << "," << c.y << " " << std::hex << pixel(c.x, c.y);

    // The modelview stack moves what follows; popping brings the old top back.
    renderer->pushTransform(eGuiTransform::Modelview);
    // Moves the quad's range from 8 to 24 up to 40 to 56, so (16, 48) falls inside it.
    renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(0, 32));
    renderer->setColor(0, 0, 1, 1);
    drawQuad(8, 8, 16, 16);
    renderer->popTransform(eGuiTransform::Modelview);
    EXPECT_TRUE(pixelsNear(pixel(16, 48), rgba(0, 0, 255, 255)));
    EXPECT_FLOAT_EQ(renderer->getTransform(eGuiTransform::Modelview).ty, 0);
}

TEST_F(GuiRendererTest, FormatTenBindsPositionAndUvAtStrideSixteenAndTheWhiteColours) {
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    const VertexUV v[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    // The array is handed to GL in place, not copied, so the bound pointer must equal v itself.
    renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_UV);
    EXPECT_EQ(attribPointer(0), static_cast<const void*>(v));
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 16);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
    EXPECT_EQ(attribPointer(3), static_cast<const void*>(reinterpret_cast<const char*>(v) + 8));
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 16);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
    // Format 10 carries no colours, so attribute 2 has to read from an array other than the
    // caller's vertices.
    EXPECT_NE(attribPointer(2), static_cast<const void*>(v));
    // Bits 0, 2 and 3 stand for position, colour and uv: 1 + 4 + 8 = 0xD.
    EXPECT_EQ(renderer->getAttributeMask(), 0xD);

    // Format 14: colour bytes at 8, uv at 12, stride 20; three floats for xyz.
    const VertexColorUV c[4] = {};
    renderer->draw(eGuiPrimitive::Triangles, c, 3, eGuiVertexFormat::XY_Color_UV);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 20);
    EXPECT_EQ(attribPointer(2), static_cast<const void*>(reinterpret_cast<const char*>(c) + 8));
    EXPECT_EQ(attribPointer(3), static_cast<const void*>(reinterpret_cast<const char*>(c) + 12));
    float xyz[9] = {0};
    renderer->draw(eGuiPrimitive::Triangles, xyz, 3, eGuiVertexFormat::PositionXYZ);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 12);
    // The xyz format has no uv, so attribute 3 is switched off and the mask loses bit 3, leaving 1
    // + 4 = 0x5.
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    EXPECT_EQ(renderer->getAttributeMask(), 0x5);
}

// Quads covering the whole frame, all black but the one at `lit`, which is white.
std::vector<VertexUV> quadRun(unsigned quads, unsigned lit, float size) {
    std::vector<VertexUV> v(static_cast<size_t>(quads) * 4, VertexUV{0, 0, 0, 0});
    for (unsigned q = 0; q < quads; ++q) {
        // Size 0 puts the four corners at the origin, so such a quad counts as vertices but leaves
        // no pixels. Whatever shows up was drawn by the quad at lit, wherever it sits in the run.
        const float s = q == lit ? size : 0;  // the others have no area
        VertexUV* p = &v[static_cast<size_t>(q) * 4];
        p[0] = {0, 0, 0, 1};
        p[1] = {s, 0, 1, 1};
        p[2] = {0, s, 0, 0};
        p[3] = {s, s, 1, 0};
    }
    return v;
}

TEST_F(GuiRendererTest, WithoutColoursTooManyVerticesUseAWhiteConstantAndLongRunsGoInBatches) {
    testsupport::LogCapture log;
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    // 4,096 vertices: past the white array, so the colour attribute is off and
    // its constant (black unless set) colours the quad.
    std::vector<VertexUV> v = quadRun(1024, 1023, 32);
    renderer->setLayerImage(0, gui->getWhiteImage());
    renderer->draw(eGuiPrimitive::Quads, v.data(), static_cast<unsigned>(v.size()), eGuiVertexFormat::XY_UV);
    EXPECT_TRUE(log.contains("Vertex Count is too high for using dummycolors")) << log.dump();
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    // The constant of a vertex attribute starts out as opaque black in GL, so white here shows
    // that the renderer set it before drawing.
    EXPECT_TRUE(pixelsNear(pixel(16, 16), rgba(255, 255, 255, 255))) << std::hex << pixel(16, 16);

    // 5,000 quads: the index list holds 4,096, the rest goes in a second batch.
    beginFrame();
    gltest::GLCallCounter calls;
    v = quadRun(5000, 4999, 48);
    renderer->draw(eGuiPrimitive::Quads, v.data(), static_cast<unsigned>(v.size()), eGuiVertexFormat::XY_UV);
    // 5,000 quads split into 4,096 and 904, hence two calls.
    EXPECT_EQ(calls.count("glDrawElements"), 2) << calls.summary();
    // Quad 4,999 belongs to the second batch, so its colour proves that the batch starts at the
    // right vertex; starting over at vertex 0 would draw collapsed quads and leave black. Its side
    // of 48 ends before (50, 50).
    EXPECT_TRUE(pixelsNear(pixel(40, 40), rgba(255, 255, 255, 255))) << std::hex << pixel(40, 40);
    EXPECT_TRUE(pixelsNear(pixel(50, 50), rgba(0, 0, 0, 255)));
}

TEST_F(GuiRendererTest, ScissorClipsAndNullTurnsItOff) {
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    const sGuiRectanglei box(8, 8, 16, 16);
    renderer->setScissor(&box);
    // Covers the frame, so whatever stays black was held back by the scissor.
    drawQuad(0, 0, 64, 64);
    EXPECT_TRUE(pixelsNear(pixel(10, 10), rgba(255, 255, 255, 255)));
    EXPECT_TRUE(pixelsNear(pixel(30, 30), rgba(0, 0, 0, 255)));
    EXPECT_TRUE(pixelsNear(pixel(4, 10), rgba(0, 0, 0, 255)));
    renderer->setScissor(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    drawQuad(0, 0, 64, 64);
    EXPECT_TRUE(pixelsNear(pixel(30, 30), rgba(255, 255, 255, 255)));
}

TEST_F(GuiRendererTest, MaterialsBlendAsTheirDescriptionsSay) {
    // Reuses the default material's sources and changes the blending alone. The file has to exist
    // before material() asks for it below, and the sources go into verbatim strings, which keep
    // their line breaks.
    guitest::writeBytes(guitest::contentRoot() + "engine/gui-gles20/test_opaque.gmt",
                        "{ AlphaBlend = { }\nVertexShader = @\"" +
                            cGuiShaderGLES20::parseDescription(guicontent::defaultMaterial().c_str(),
                                                               static_cast<unsigned>(guicontent::defaultMaterial().size()))
                                .vertex +
                            "\"@\nFragmentShader = @\"" +
                            cGuiShaderGLES20::parseDescription(guicontent::defaultMaterial().c_str(),
                                                               static_cast<unsigned>(guicontent::defaultMaterial().size()))
                                .fragment +
                            "\"@\n}");
    struct Case {
        const char* material;
        uint32_t expected;  // half-transparent red over blue
    };
    // Worked for a tint of (1, 0, 0, 0.5) over opaque blue: the default gives red 1 x 0.5 and blue
    // 1 x 0.5, both 128, and alpha 0.5 x 0.5 + 1 x 0.5 = 0.75, or 191. The premultiplied one adds
    // its alpha of 0.5 unscaled and reaches 255. The additive one keeps the blue at 255, and its
    // alpha of 0.25 + 1 is clamped. Without blending the tint replaces the blue.
    const Case cases[] = {
        {"default.gmt", rgba(128, 0, 128, 191)},   // src_alpha, one_minus_src_alpha (alpha too)
        {"premul.gmt", rgba(128, 0, 128, 255)},    // one, one_minus_src_alpha on a premultiplied tint
        {"particle.gmt", rgba(128, 0, 255, 255)},  // src_alpha, one: adds
        {"test_opaque.gmt", rgba(255, 0, 0, 128)}, // "AlphaBlend": {} turns blending off
    };
    for (const Case& c : cases) {
        cGuiShaderGLES20* m = material(c.material);
        ASSERT_TRUE(m && m->isValid()) << c.material;
        beginFrame(0, 0, 1, 1);
        renderer->setShader(m, false);
        renderer->setColor(1, 0, 0, 0.5f);
        drawQuad(0, 0, 64, 64);
        // Half of 255 is 127.5, so a tolerance of 3 absorbs rounding in the blend.
        EXPECT_TRUE(pixelsNear(pixel(32, 32), c.expected, 3)) << c.material << " " << std::hex << pixel(32, 32);
    }
}

TEST_F(GuiRendererTest, TheProgramChangesOnlyWhenTheMaterialDoes) {
    // Loaded before the counter exists, so the calls made while building the program are not
    // counted.
    cGuiShaderGLES20* premul = material("premul.gmt");
    beginFrame();
    gltest::GLCallCounter calls;
    renderer->setShader(defaultMaterial, false);
    renderer->setShader(defaultMaterial, false);
    for (int i = 0; i < 3; ++i) drawQuad(0, 0, 8, 8);
    EXPECT_EQ(calls.count("glUseProgram"), 1) << calls.summary();
    // Attribute arrays were enabled by the first draw only.
    EXPECT_EQ(calls.count("glEnableVertexAttribArray"), 3) << calls.summary();
    renderer->setShader(premul, false);
    drawQuad(0, 0, 8, 8);
    EXPECT_EQ(calls.count("glUseProgram"), 2);
    renderer->setShader(premul, true);  // forced
    EXPECT_EQ(calls.count("glUseProgram"), 3);
    // A draw with another material requested switches by itself.
    renderer->setShader(defaultMaterial, false);
    EXPECT_EQ(calls.count("glUseProgram"), 4);
    EXPECT_EQ(renderer->getCurrentShader(), defaultMaterial);
    // Unchanged since the first draw: a material switch keeps the enabled arrays rather than
    // enabling them again.
    EXPECT_EQ(calls.count("glEnableVertexAttribArray"), 3);
}

TEST_F(GuiRendererTest, FlagOneSetsStateButDrawsNothing) {
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    renderer->setFlags(0x1);
    EXPECT_EQ(renderer->getFlags(), 0x1);
    gltest::GLCallCounter calls;
    drawQuad(0, 0, 64, 64);
    EXPECT_EQ(calls.count("glDrawElements") + calls.count("glDrawArrays"), 0);
    // Pointers are still set, so the flag holds back the draw call itself and does not make the
    // renderer leave early.
    EXPECT_GT(calls.count("glVertexAttribPointer"), 0);
    EXPECT_TRUE(pixelsNear(pixel(32, 32), rgba(0, 0, 0, 255)));
}

TEST_F(GuiRendererTest, BeginAndResetUnbindBuffersAndTheTargetAThreeDSceneLeft) {
    GLuint buffers[2] = {0, 0}, fbo = 0, tex = 0;
    glGenBuffers(2, buffers);
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Leaves both buffer bindings, a framebuffer and two tests switched on. It runs before begin
    // and again before reset, since either one must restore the state by itself.
    const auto dirty = [&] {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Gives the framebuffer a colour attachment, so draws could really land in it if it stayed
        // bound.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    };
    const auto expectClean = [&](const char* when) {
        GLint value = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << when;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << when;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << when;
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << when;
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << when;
    };
    dirty();
    beginFrame();
    expectClean("begin");
    renderer->setShader(defaultMaterial, false);
    drawQuad(0, 0, 32, 32);
    dirty();
    renderer->reset();
    expectClean("reset");
    // The material is forgotten too, which is why it is set again before the next draw.
    EXPECT_EQ(renderer->getCurrentShader(), nullptr);
    // The client arrays are read from memory again, not as offsets into a buffer.
    renderer->setShader(defaultMaterial, false);
    renderer->setColor(0, 1, 0, 1);
    drawQuad(32, 32, 32, 32);
    EXPECT_TRUE(pixelsNear(pixel(48, 48), rgba(0, 255, 0, 255))) << std::hex << pixel(48, 48);
    // Both quads show up in one readback, so drawing went to the context's own framebuffer before
    // and after the reset.
    EXPECT_TRUE(pixelsNear(pixel(16, 16), rgba(255, 255, 255, 255)));
    glDeleteBuffers(2, buffers);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

TEST_F(GuiRendererTest, InvalidateShaderTurnsOffTheArraysItForgets) {
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    drawQuad(0, 0, 8, 8);
    // Without this precondition the checks for disabled arrays below could pass on arrays that
    // were never on.
    ASSERT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    renderer->invalidateShader();
    EXPECT_EQ(renderer->getAttributeMask(), 0);
    EXPECT_EQ(renderer->getCurrentShader(), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attrib(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE) << i;
    // The next draw binds everything again.
    gltest::GLCallCounter calls;
    // No setShader comes in between: the requested material outlives invalidateShader, and the
    // draw makes it current again together with its three arrays.
    drawQuad(0, 0, 8, 8);
    EXPECT_EQ(calls.count("glUseProgram"), 1);
    EXPECT_EQ(calls.count("glEnableVertexAttribArray"), 3);
}

TEST_F(GuiRendererTest, UnsupportedRequestsAreLoggedAndDrawnAsFarAsPossible) {
    testsupport::LogCapture log;
    beginFrame();
    renderer->setShader(defaultMaterial, false);
    const VertexUV v[4] = {{0, 0, 0, 1}, {64, 0, 1, 1}, {0, 64, 0, 0}, {64, 64, 1, 0}};
    // Two triangles over the zigzag corners, 0-1-2 and 3-2-1, sharing the diagonal.
    const unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
    renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_UV, indices, 6);
    EXPECT_TRUE(log.contains("Quads are for nonindexed rendering only"));
    EXPECT_TRUE(pixelsNear(pixel(32, 32), rgba(255, 255, 255, 255)));
    float withTex1[4 * 6] = {0};
    renderer->draw(eGuiPrimitive::Triangles, withTex1, 3, eGuiVertexFormat::XY_UV | eGuiVertexFormat::TexCoord1);
    EXPECT_TRUE(log.contains("Tex1 texcoords not available"));
    // No vertices: nothing is drawn (GL would read address 0).
    {
        gltest::GLCallCounter none;
        // Two ways to have no vertices: a null array with a count of 4, and a real array with a
        // count of 0.
        renderer->draw(eGuiPrimitive::Quads, nullptr, 4, eGuiVertexFormat::XY_UV);
        renderer->draw(eGuiPrimitive::Triangles, v, 0, eGuiVertexFormat::XY_UV);
        EXPECT_EQ(none.count("glDrawElements") + none.count("glDrawArrays"), 0);
    }
    // Without a material nothing is drawn.
    beginFrame();
    renderer->setShader(nullptr, false);
    gltest::GLCallCounter calls;
    drawQuad(0, 0, 64, 64);
    EXPECT_EQ(calls.count("glDrawElements"), 0);
}

}  // namespace
