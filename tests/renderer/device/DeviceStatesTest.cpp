// The render device's state cache, vertex layouts and drawing, on Mesa's
// GLES with GL calls counted through the dispatch seam.
#include "GLTestSupport.h"

#include <cstring>

using namespace Heron3D;
using gltest::GLCallCounter;

namespace {

// Checks that a render device passes state to GL when needed and leaves out calls that would
// change nothing. The setters record what is wanted; commitStates or a draw then sends what
// differs from the last state sent. The fixture prepares one vertex layout, one plain colour
// shader and the buffers of one large triangle, and the tests look at counted GL calls, GL's own
// state or pixels. Layouts have to be registered before a shader is created, because the shader
// matches its attributes against the layouts known at that moment.
const char* kPosVS =
    "attribute vec3 vertPos;\n"
    "void main() { gl_Position = vec4(vertPos, 1.0); }\n";
// GLSL ES has no default float precision in fragment shaders, so the declaration has to name one
// or the shader does not compile.
const char* kColorFS =
    "uniform mediump vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";
const char* kPosUvVS =
    "attribute vec3 vertPos;\n"
    "attribute vec2 texCoords0;\n"
    "varying mediump vec2 uv;\n"
    "void main() { uv = texCoords0; gl_Position = vec4(vertPos, 1.0); }\n";
const char* kTexFS =
    "uniform sampler2D tex;\n"
    "varying mediump vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(tex, uv); }\n";

// A triangle that covers the whole target.
const float kFullTriangle[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
// The triangle's corners at -1 and 3 put its long edge on x + y = 2, which just touches the far
// corner of the target at (1, 1). One triangle therefore covers everything.
const uint16_t kTriangleIndices[3] = {0, 1, 2};

class StateCacheTest : public gltest::GLTest {
protected:
    // Runs before each test, so each starts with layout 1, a compiled shader, filled buffers and
    // the window bound with a 64x64 viewport.
    void SetUp() override {
        gltest::GLTest::SetUp();
        ASSERT_TRUE(initDevice());
        VertexLayoutAttrib pos;
        pos.semanticName = "vertPos";
        pos.size = 3;
        // Registered before createShader below. In the opposite order the shader would treat the
        // layout as invalid and each triangle draw would be skipped.
        posLayout = device->registerVertexLayout(1, &pos);
        // Layout numbers start at 1, which is why the tests index a shader's inputLayouts with the
        // number minus 1.
        ASSERT_EQ(posLayout, 1u);
        colorShader = device->createShader(kPosVS, kColorFS);
        ASSERT_NE(colorShader, 0u) << device->getShaderLog();
        vb = device->createVertexBuffer(sizeof(kFullTriangle), kFullTriangle);
        ib = device->createIndexBuffer(sizeof(kTriangleIndices), kTriangleIndices);
        device->beginRendering();
        device->setViewport(0, 0, 64, 64);
    }

    // Everything a draw of the triangle sets, as the renderer sets it before each draw.
    void setTriangleState(uint32_t tex = 0) {
        // The stride is 12 bytes, three floats per vertex, and slot 0 is where the layout takes
        // the positions from.
        device->setVertexBuffer(0, vb, 0, 12);
        device->setIndexBuffer(ib, RDIIndexFormat::IDXFMT_16);
        device->setVertexLayout(posLayout);
        device->setTexture(0, tex, RDISamplerState::FILTER_POINT);
        // Culling and the depth test are off, so neither the winding nor old depth values can hide
        // the triangle.
        device->setCullMode(RDICullMode::RS_CULL_NONE);
        device->setBlendMode(false);
        device->setDepthTest(false);
        device->setDepthMask(false);
        device->setColorWriteMask(true);
    }

    // Draws the triangle in one colour. The shader is bound before its constant is set, because GL
    // writes uniforms to the program in use.
    void drawColored(float r, float g, float b, float a) {
        device->bindShader(colorShader);
        const float color[4] = {r, g, b, a};
        device->setShaderConst(device->getShaderConstLoc(colorShader, "color"), RDIShaderConstType::CONST_FLOAT4,
                               color);
        setTriangleState();
        device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    }

    uint32_t posLayout = 0;
    uint32_t colorShader = 0;
    uint32_t vb = 0;
    uint32_t ib = 0;
};

TEST_F(StateCacheTest, DrawsATriangle) {
    drawColored(1, 0, 1, 1);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(10, 10), hostegl::rgba(255, 0, 255, 255)));
    // A pixel close to the long edge: the centre of pixel 60 lies at 60.5 / 32 - 1 = 0.89, and
    // 0.89 + 0.89 = 1.78 is still below 2, so it is covered.
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(60, 60), hostegl::rgba(255, 0, 255, 255)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StateCacheTest, SecondIdenticalDrawIssuesNoStateCalls) {
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, false);
    device->bindShader(colorShader);
    setTriangleState(tex);
    // This first draw brings GL up to date. It has to come before the counter, or its state calls
    // would be counted.
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);

    GLCallCounter calls;
    setTriangleState(tex);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_EQ(calls.count("glDrawElements"), 1);
    // The single call is the draw itself; setting equal values again must cost nothing.
    EXPECT_EQ(calls.total(), 1) << calls.summary();

    // A changed state costs only its own calls.
    calls.reset();
    setTriangleState(tex);
    // setTriangleState has just switched the depth test off again, but only the value present at
    // the draw matters. The four calls are glEnable, glDepthFunc, glDepthMask and the draw.
    device->setDepthTest(true);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_EQ(calls.count("glEnable"), 1);
    EXPECT_EQ(calls.count("glDepthFunc"), 1);
    EXPECT_EQ(calls.count("glDepthMask"), 1);
    EXPECT_EQ(calls.total(), 4) << calls.summary();
}

TEST_F(StateCacheTest, BlendFunctions) {
    GLCallCounter calls;
    device->setBlendMode(true, RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA);
    // The mask limits the commit to render states, so no shader, buffer or texture is needed for
    // this test.
    device->commitStates(RenderDevice::PM_RENDERSTATES);
    EXPECT_EQ(calls.count("glBlendFunc"), 1);
    EXPECT_EQ(calls.count("glBlendFuncSeparate"), 0);
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    calls.reset();
    // Alpha gets its own factors here, which glBlendFunc cannot express, so the separate call is
    // needed.
    device->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA,
                                 RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_ZERO);
    device->commitStates(RenderDevice::PM_RENDERSTATES);
    EXPECT_EQ(calls.count("glBlendFunc"), 0);
    EXPECT_EQ(calls.count("glBlendFuncSeparate"), 1);
    GLint dstAlpha = -1;
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    // GL_ZERO has the value 0, so dstAlpha starts at -1 to tell a real answer from a query that
    // wrote nothing.
    EXPECT_EQ(dstAlpha, GL_ZERO);

    // Codes 6 and 7 are GL_ZERO.
    device->setBlendMode(true, 6, 7);
    device->commitStates(RenderDevice::PM_RENDERSTATES);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    // The source factor was GL_SRC_ALPHA before, so this also shows that the new codes reached GL.
    EXPECT_EQ(src, GL_ZERO);
}

TEST_F(StateCacheTest, RenderStatesReachGL) {
    device->setCullMode(RDICullMode::RS_CULL_FRONT);
    device->setDepthTest(true);
    device->setDepthFunc(RDIDepthFunc::DSS_DEPTHFUNC_GREATER);
    device->setDepthMask(true);
    device->setAlphaToCoverage(true);
    // Without an argument all pending states are committed, including alpha to coverage.
    device->commitStates();
    GLint value = 0;
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_FRONT);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_GREATER);
    EXPECT_TRUE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    // The getter returns the device's own code for the function, not the GL constant queried
    // above.
    EXPECT_EQ(device->getDepthFunc(), RDIDepthFunc::DSS_DEPTHFUNC_GREATER);

    device->setCullMode(RDICullMode::RS_CULL_NONE);
    device->setDepthFunc(7);  // 5 to 7: always
    device->commitStates();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_ALWAYS);
}

TEST_F(StateCacheTest, ColorMaskAndScissorRestrictTheClear) {
    const float black[4] = {0, 0, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    // Fills the window with a known background, so that pixels left alone by the later clears can
    // be recognised.
    device->clear(RenderDevice::CLR_COLOR_RT0, black);
    device->setScissorTest(true);
    device->setScissorRect(0, 0, 8, 8);
    // No commitStates comes before this, so the clear itself has to apply the pending scissor
    // state.
    device->clear(RenderDevice::CLR_COLOR_RT0, red);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(2, 2), hostegl::rgba(255, 0, 0, 255)));
    // Pixel (30, 30) lies outside the 8x8 scissor rectangle and keeps the black of the first
    // clear.
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(30, 30), hostegl::rgba(0, 0, 0, 255)));

    // The scissor is switched off again so that only the colour mask can stop the green clear.
    device->setScissorTest(false);
    device->setColorWriteMask(false);
    const float green[4] = {0, 1, 0, 1};
    device->clear(RenderDevice::CLR_COLOR_RT0, green);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(30, 30), hostegl::rgba(0, 0, 0, 255)));
}

TEST_F(StateCacheTest, ShaderAttributeMissingFromTheLayoutSkipsTheDraw) {
    const uint32_t uvShader = device->createShader(kPosUvVS, kTexFS);
    ASSERT_NE(uvShader, 0u) << device->getShaderLog();
    // The layout supplies vertPos but not texCoords0, which this shader also reads. The shader
    // still compiles; it is only marked as unusable with this layout.
    EXPECT_FALSE(device->getShader(uvShader)->inputLayouts[posLayout - 1].valid);
    device->bindShader(uvShader);
    setTriangleState();
    GLCallCounter calls;
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    // The draw is dropped as a whole, since the missing attribute would have no data of its own.
    EXPECT_EQ(calls.count("glDrawElements"), 0);

    // No shader bound: no draw either.
    device->bindShader(0);
    // The buffers and layout are still set from above, so the missing shader is the reason for the
    // skip.
    device->draw(RDIPrimType::PRIM_TRILIST, 0, 3);
    EXPECT_EQ(calls.count("glDrawArrays"), 0);
}

TEST_F(StateCacheTest, LayoutRegisteredAfterAShaderStaysInvalidForIt) {
    VertexLayoutAttrib pos;
    pos.semanticName = "vertPos";
    pos.size = 3;
    // Has the same content as the layout from SetUp, so the only difference is that colorShader
    // already existed when it was registered.
    const uint32_t lateLayout = device->registerVertexLayout(1, &pos);
    ASSERT_EQ(lateLayout, 2u);
    // Shaders are not matched again when a layout is added. Code that registers layouts late has
    // to create its shaders after them.
    EXPECT_FALSE(device->getShader(colorShader)->inputLayouts[lateLayout - 1].valid);

    device->bindShader(colorShader);
    setTriangleState();
    device->setVertexLayout(lateLayout);
    GLCallCounter calls;
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_EQ(calls.count("glDrawElements"), 0);

    // A shader made afterwards knows it.
    const uint32_t newShader = device->createShader(kPosVS, kColorFS);
    EXPECT_TRUE(device->getShader(newShader)->inputLayouts[lateLayout - 1].valid);
    device->bindShader(newShader);
    // Only the shader was changed since the skipped draw. The late layout and the buffers are
    // still set, so this draw goes through.
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_EQ(calls.count("glDrawElements"), 1);
}

TEST_F(StateCacheTest, LayoutLimitsAndRanges) {
    VertexLayoutAttrib pos;
    pos.semanticName = "vertPos";
    pos.size = 3;
    // SetUp already took number 1, so this loop fills the places 2 to 16.
    for (uint32_t i = 2; i <= 16; ++i) EXPECT_EQ(device->registerVertexLayout(1, &pos), i);
    // The seventeenth layout is refused with 0, and the count stays at 16.
    EXPECT_EQ(device->registerVertexLayout(1, &pos), 0u);
    EXPECT_EQ(device->getNumVertexLayouts(), 16u);
}

TEST_F(StateCacheTest, BadLayoutsAndSlotsAreRefused) {
    VertexLayoutAttrib bad;
    bad.semanticName = "vertPos";
    bad.size = 3;
    // Slot 16 is one past the end when slots are counted from 0, and setVertexBuffer refuses the
    // same number below.
    bad.vbSlot = 16;
    EXPECT_EQ(device->registerVertexLayout(1, &bad), 0u);
    bad.vbSlot = 0;
    // A vertex attribute in GL has 1 to 4 components, so 5 cannot be passed on.
    bad.size = 5;
    EXPECT_EQ(device->registerVertexLayout(1, &bad), 0u);
    // The count claims 17 attributes while bad is a single one, so nothing beyond the first may be
    // read.
    EXPECT_EQ(device->registerVertexLayout(17, &bad), 0u);
    // The one remaining layout is the one from SetUp; a refused registration must not use up a
    // number.
    EXPECT_EQ(device->getNumVertexLayouts(), 1u);

    GLCallCounter calls;
    device->setVertexBuffer(16, vb, 0, 12);
    device->setTexture(99, 1, 0);
    EXPECT_EQ(calls.total(), 0);

    // A layout number that was never registered, or a shader handle of -1: no draw.
    device->bindShader(colorShader);
    setTriangleState();
    // Only layout 1 exists, so 9 has no entry to look up in the shader.
    device->setVertexLayout(9);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    // The valid layout is restored first, so that the bad shader handle alone is responsible for
    // the next skip.
    device->setVertexLayout(posLayout);
    device->bindShader(0xFFFFFFFFu);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_EQ(calls.count("glDrawElements"), 0);
}

TEST_F(StateCacheTest, LongAttributeNamesMatch) {
    // The name has 41 characters. It has to be compared in full with the attribute name that the
    // driver reports for the shader.
    const std::string name = "aVertexPositionAttributeWithAVeryLongName";
    VertexLayoutAttrib attrib;
    attrib.semanticName = name;
    attrib.size = 3;
    const uint32_t layout = device->registerVertexLayout(1, &attrib);
    const std::string vs = "attribute vec3 " + name + ";\nvoid main() { gl_Position = vec4(" + name + ", 1.0); }\n";
    const uint32_t shader = device->createShader(vs.c_str(), kColorFS);
    ASSERT_NE(shader, 0u) << device->getShaderLog();
    EXPECT_TRUE(device->getShader(shader)->inputLayouts[layout - 1].valid);

    device->bindShader(shader);
    const float color[4] = {0, 1, 1, 1};
    device->setShaderConst(device->getShaderConstLoc(shader, "color"), RDIShaderConstType::CONST_FLOAT4, color);
    setTriangleState();
    // setTriangleState selects posLayout, so the layout under test has to be set after it.
    device->setVertexLayout(layout);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(32, 32), hostegl::rgba(0, 255, 255, 255)));
}

TEST_F(StateCacheTest, ClientMemoryVertexBuffer) {
    // The last argument keeps the vertices in client memory, so GL reads them from there at draw
    // time instead of from a buffer object.
    const uint32_t clientVb = device->createVertexBuffer(sizeof(kFullTriangle), kFullTriangle, true);
    device->bindShader(colorShader);
    const float color[4] = {1, 1, 0, 1};
    device->setShaderConst(device->getShaderConstLoc(colorShader, "color"), RDIShaderConstType::CONST_FLOAT4, color);
    setTriangleState();
    // Replaces the buffer that setTriangleState has just put in slot 0; the call has to follow it.
    device->setVertexBuffer(0, clientVb, 0, 12);
    device->draw(RDIPrimType::PRIM_TRILIST, 0, 3);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(20, 20), hostegl::rgba(255, 255, 0, 255)));
}

TEST_F(StateCacheTest, TextureOnTwoUnitsWithDifferentSamplers) {
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, false);
    GLCallCounter calls;
    device->setTexture(0, tex, RDISamplerState::FILTER_POINT);
    device->setTexture(1, tex, RDISamplerState::ADDR_WRAP);
    device->commitStates();
    const int first = calls.count("glTexParameteri");
    // In GLES 2 the sampler parameters belong to the texture, not to the unit. Both units
    // therefore write to the same object, with at least four parameters for each state.
    EXPECT_GE(first, 8);  // both states applied
    // Unit 1 was applied last, so its state is the one the texture now holds.
    EXPECT_EQ(device->getTexture(tex)->appliedSamplerState, static_cast<uint32_t>(RDISamplerState::ADDR_WRAP));

    // Unit 0 again: its state differs from the last applied one and is rewritten.
    calls.reset();
    // Emptying unit 0 and committing makes the next setTexture a real change, so the texture's
    // state is compared again.
    device->setTexture(0, 0, 0);
    device->commitStates();
    device->setTexture(0, tex, RDISamplerState::FILTER_POINT);
    device->commitStates();
    EXPECT_GE(calls.count("glTexParameteri"), 4);
    GLint filter = 0;
    // Changes the active unit without the device knowing, so it comes after the last device call
    // of the test.
    glActiveTexture(GL_TEXTURE0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(StateCacheTest, TexturedDraw) {
    VertexLayoutAttrib attribs[2];
    attribs[0].semanticName = "vertPos";
    attribs[0].size = 3;
    attribs[1].semanticName = "texCoords0";
    attribs[1].size = 2;
    // The coordinates come from a second buffer, so this draw also covers attributes spread over
    // two slots.
    attribs[1].vbSlot = 1;
    const uint32_t layout = device->registerVertexLayout(2, attribs);
    const uint32_t shader = device->createShader(kPosUvVS, kTexFS);
    ASSERT_TRUE(device->getShader(shader)->inputLayouts[layout - 1].valid);
    // Each vertex has the same coordinate and each texel the same colour, so the expected pixel
    // does not depend on interpolation or filtering.
    const float uvs[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t uvBuf = device->createVertexBuffer(sizeof(uvs), uvs);
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 2, 2, 1, TextureFormats::RGBA8, false, false, false);
    const uint8_t texels[16] = {10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255};
    device->uploadTextureData(tex, 0, 0, texels);

    device->bindShader(shader);
    // Points the sampler at unit 0, where setTriangleState places the texture.
    device->setShaderSampler(device->getShaderSamplerLoc(shader, "tex"), 0);
    setTriangleState(tex);
    device->setVertexLayout(layout);
    // The stride is 8 bytes, two floats per coordinate.
    device->setVertexBuffer(1, uvBuf, 0, 8);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(32, 32), hostegl::rgba(10, 200, 30, 255)));
}

TEST_F(StateCacheTest, DepthClearOnAColourOnlyTargetDoesNothing) {
    const uint32_t rb = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, false, 1, 0);
    ASSERT_NE(rb, 0u);
    device->setRenderBuffer(rb);
    GLCallCounter calls;
    // No colour is needed because the colour flag is not set. With no depth buffer in the target
    // nothing is left to clear, so not even state calls may be issued.
    device->clear(RenderDevice::CLR_DEPTH, nullptr, 1.0f);
    EXPECT_EQ(calls.total(), 0) << calls.summary();
    // With nothing selected to discard, this must not reach GL either.
    device->discard(false, false, false);
    EXPECT_EQ(calls.total(), 0) << calls.summary();
}

TEST_F(StateCacheTest, RenderTargetBindingEmptiesTextureSlots) {
    const uint32_t rb = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, true, 1, 0);
    const uint32_t colorTex = device->getRenderBufferTex(rb, 0);
    device->setTexture(0, colorTex, 0);
    // The commit really binds the colour texture to unit 0; without it the check below would find
    // 0 in any case.
    device->commitStates();
    // Sampling a texture while drawing into it is undefined in GL, so binding the target has to
    // clear the units at once, without waiting for a commit.
    device->setRenderBuffer(rb);
    GLint bound = -1;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    GLint fb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(static_cast<uint32_t>(fb), device->getRenderBuffer(rb)->framebuffer);
    EXPECT_EQ(device->getCurRenderBuffer(), rb);

    // Beginning a frame with the target still bound keeps the window's framebuffer.
    device->beginRendering();
    // The target's framebuffer was bound when the frame began. If the device took the current
    // binding for the window, later drawing to handle 0 would end up in the target.
    EXPECT_EQ(device->getWindowFramebuffer(), 0u);
    EXPECT_EQ(device->getCurRenderBuffer(), 0u);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);
}

TEST_F(StateCacheTest, BuffersWithoutAGLObjectAreNeverDrawnFrom) {
    ASSERT_TRUE(context.recreate()) << context.error();
    device->handleContextReset();
    device->beginRendering();
    // Shaders are lost with the context, but the registered layouts are kept by the device.
    // posLayout therefore works with the new shader without being registered again.
    const uint32_t shader = device->createShader(kPosVS, kColorFS);
    ASSERT_NE(shader, 0u);
    device->bindShader(shader);
    setTriangleState();  // the old vertex and index buffers
    GLCallCounter calls;
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    device->draw(RDIPrimType::PRIM_TRILIST, 0, 3);
    // Without a buffer object GL ES takes the offsets passed to a draw for client memory
    // addresses, so drawing from the emptied buffers would read from near address 0.
    EXPECT_EQ(calls.count("glDrawElements"), 0);
    EXPECT_EQ(calls.count("glDrawArrays"), 0);

    // Rebuilt buffers under the same handles draw again.
    device->destroyBuffer(vb);
    // ib is freed last and so comes back first, which is why the index buffer is created before
    // the vertex buffer below.
    device->destroyBuffer(ib);
    EXPECT_EQ(device->createIndexBuffer(sizeof(kTriangleIndices), kTriangleIndices), ib);
    EXPECT_EQ(device->createVertexBuffer(sizeof(kFullTriangle), kFullTriangle), vb);
    setTriangleState();
    const float color[4] = {0, 0, 1, 1};
    device->setShaderConst(device->getShaderConstLoc(shader, "color"), RDIShaderConstType::CONST_FLOAT4, color);
    device->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
    // The counter has been running since before the skipped draws, so 1 means that only this last
    // draw reached GL.
    EXPECT_EQ(calls.count("glDrawElements"), 1);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(32, 32), hostegl::rgba(0, 0, 255, 255)));
}

TEST_F(StateCacheTest, ResetStatesDisablesArraysAndUnbindsUnits) {
    drawColored(1, 1, 1, 1);
    GLint enabled = 0;
    // The shader's single attribute is at location 0. Its array must be on after the draw, or the
    // check after the reset would prove nothing.
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    // Nothing is committed afterwards, so the reset has to change GL itself and not just the
    // recorded values.
    device->resetStates();
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    GLint elementBuffer = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(elementBuffer, 0);
    // Unbinding the units and arrays must not raise a GL error along the way.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
