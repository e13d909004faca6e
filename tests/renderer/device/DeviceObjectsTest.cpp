// The render device on Mesa's GLES: initialisation and capabilities, the
// rules for drivers we do not have (through the query seam), buffers,
// textures, programs, render targets, read-back and context loss.
#include "GLTestSupport.h"

#include "renderer/ModulesConfig.h"
#include "renderer/RendererUtils.h"
#include "renderer/device/GLExtensions.h"

#include <cstring>

using namespace Heron3D;
using gltest::GLCallCounter;
using gltest::GLQueryOverride;

namespace {

// Checks a render device by calling it directly and comparing what comes back: capability flags,
// handles, byte counters, log messages and pixels. Tests that imitate another driver set up their
// query overrides before initDevice, because versions, extensions and limits are read during
// initialisation. Call counters are created just before the step they measure, so earlier setup
// does not enter the count. A handle of 0 stands for a refused creation, and freed handles are
// given out again. The context-loss test has a fixed order: recreate the context, tell the device,
// then destroy and rebuild the objects.
class DeviceTest : public gltest::GLTest {};

// Pins the capabilities found on the driver the tests run on. NPOT and float textures stay off
// although the driver reports major version 3 or higher, and other tests in this file build on
// these values.
TEST_F(DeviceTest, InitReadsMesaCapabilities) {
    ASSERT_TRUE(initDevice());
    const RenderDeviceCaps& caps = device->getCaps();
    EXPECT_TRUE(caps.depthTexSupported);
    EXPECT_TRUE(caps.dxtSupported);
    EXPECT_TRUE(caps.etc1Supported);
    EXPECT_TRUE(caps.tex3DSupported);
    EXPECT_TRUE(caps.occlusionQuerySupported);
    EXPECT_FALSE(caps.floatTexSupported);
    // This flag being false is what makes the mipmapped 12x16 texture in TextureHandlesAndMemory
    // log its warning.
    EXPECT_FALSE(caps.npotSupported);
    EXPECT_FALSE(caps.timerQuerySupported);
    EXPECT_FALSE(caps.rtMultisampleSupported);
    // With a limit of one colour buffer, RenderTargetRefusals can expect a request for two to
    // return 0.
    EXPECT_EQ(caps.maxColorBuffers, 1u);
    EXPECT_EQ(caps.textureUnits, 16u);
    EXPECT_GE(device->getMaxTextureSize(), 2048);
    EXPECT_EQ(device->getWindowFramebuffer(), 0u);
    EXPECT_GE(glExt::majorVersion, 3);
    EXPECT_TRUE(logged("Initializing GLES2 backend using OpenGL ES driver"));
}

TEST_F(DeviceTest, OldDriversFailInit) {
    GLQueryOverride queries;
    // The version is below the required 2.0, so initialisation has to stop and report why.
    queries.setString(GL_VERSION, "OpenGL ES-CM 1.1");
    queries.setString(GL_EXTENSIONS, "GL_OES_depth_texture");
    EXPECT_FALSE(initDevice());
    // The messages are fetched once and kept, so the four searches below look at the same list.
    const auto messages = logMessages();
    auto has = [&](const std::string& text) {
        // Compares whole messages, so an expected text inside a longer line does not count as a
        // match.
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    EXPECT_TRUE(has("OpenGL 2.0 not available"));
    EXPECT_TRUE(has("Failed to init renderer backend, debug info following"));
    EXPECT_TRUE(has("Supported extensions: 'GL_OES_depth_texture'"));
    EXPECT_TRUE(has("Extension EXT_texture_filter_anisotropic not supported"));
}

TEST_F(DeviceTest, MissingStringsAreNotDereferenced) {
    GLQueryOverride queries;
    // glGetString may return null, for instance on an error, so each of the three strings is
    // replaced by null before the device reads it.
    queries.setString(GL_VERSION, nullptr);
    queries.setString(GL_EXTENSIONS, nullptr);
    queries.setString(GL_RENDERER, nullptr);
    EXPECT_FALSE(initDevice());
    // The extension lookup still has to answer false after the failed initialisation, when there
    // is no list to search.
    EXPECT_FALSE(isExtensionSupported("GL_OES_depth_texture"));
}

TEST_F(DeviceTest, CapabilitiesFollowTheExtensionList) {
    GLQueryOverride queries;
    // The string holds two number pairs, and the version is the first. The expectations of 2 and 0
    // below would fail if the trailing 1.9 were parsed instead.
    queries.setString(GL_VERSION, "OpenGL ES 2.0 build 1.9");
    // GL_OES_depth_texture is a prefix of the first name here, so a plain substring search would
    // report depth textures that are not listed. Names have to be matched as whole words.
    queries.setString(GL_EXTENSIONS,
                      "GL_OES_depth_texture_cube_map GL_EXT_texture_compression_dxt1 GL_ANGLE_texture_compression_dxt3 "
                      "GL_ANGLE_texture_compression_dxt5 GL_IMG_texture_compression_pvrtc GL_EXT_shadow_samplers");
    // Eight differs from the 16 units the driver really reports, so the check below shows that the
    // overridden value was used.
    queries.setInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8);
    ASSERT_TRUE(initDevice());
    const RenderDeviceCaps& caps = device->getCaps();
    EXPECT_FALSE(caps.depthTexSupported);  // only a longer name is listed
    EXPECT_TRUE(caps.dxtSupported);        // the three separate names
    EXPECT_TRUE(caps.pvrtcSupported);
    EXPECT_TRUE(caps.shadowCompareSupported);
    EXPECT_FALSE(caps.etc1Supported);
    EXPECT_FALSE(caps.tex3DSupported);
    EXPECT_EQ(caps.textureUnits, 8u);
    EXPECT_EQ(glExt::majorVersion, 2);
    EXPECT_EQ(glExt::minorVersion, 0);

    // Formats the GPU lacks are refused with their warnings.
    logMessages();
    // Each refused creation returns 0 and logs its own message, so a caller can tell the reason
    // only from the log.
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::DEPTH, false, false, false), 0u);
    EXPECT_TRUE(logged("Depth texture format is unsupported"));
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::ETC1, false, false, false), 0u);
    EXPECT_TRUE(logged("Unsupported texture format: ETC1"));
    EXPECT_EQ(device->createTexture(TextureTypes::Tex3D, 4, 4, 4, TextureFormats::RGBA8, false, false, false), 0u);
    EXPECT_TRUE(logged("3D textures are not supported on the GPU"));
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA16F, false, false, false), 0u);
    EXPECT_TRUE(logged("Unsupported texture formats: RGBA16F and RGBA32F"));
    // The counterpart to the refusals: this compressed format is in the imitated extension list,
    // so a handle is made. No data is uploaded to it here.
    EXPECT_NE(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::PVRTCI_4BPP, false, false, false),
              0u);
    // Without depth textures a render target's depth is a renderbuffer.
    const uint32_t rb = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, true, 1, 0);
    ASSERT_NE(rb, 0u);
    // A renderbuffer cannot be sampled, so there is no depth texture handle to return and the
    // query gives 0. The depth storage itself shows up in depthRenderbuffer.
    EXPECT_EQ(device->getRenderBufferTex(rb, RenderDevice::DepthBufferIndex), 0u);
    EXPECT_NE(device->getRenderBuffer(rb)->depthRenderbuffer, 0u);
}

TEST_F(DeviceTest, BuffersAndMemoryCounters) {
    ASSERT_TRUE(initDevice());
    const float data[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t vb = device->createVertexBuffer(sizeof(data), data);
    // The last argument asks for a buffer kept in client memory. Its bytes count towards the total
    // like those of the other two.
    const uint32_t client = device->createVertexBuffer(sizeof(data), data, true);
    const uint16_t indices[3] = {0, 1, 2};
    const uint32_t ib = device->createIndexBuffer(sizeof(indices), indices);
    // Two vertex buffers of 6 floats take 24 bytes each and three 16-bit indices take 6, which
    // gives 54 bytes.
    EXPECT_EQ(device->getBufferMemBytes(), static_cast<int>(2 * sizeof(data) + sizeof(indices)));

    // Updates past the end are refused; whole-buffer updates respecify the store.
    {
        GLCallCounter calls;
        // Offset 0 with the full 24 bytes replaces the whole content, so glBufferData is expected.
        device->updateBufferData(vb, 0, sizeof(data), data);
        EXPECT_EQ(calls.count("glBufferData"), 1);
        // Bytes 4 to 11 of 24 are a partial update, which has to keep the rest of the content and
        // so goes through glBufferSubData.
        device->updateBufferData(vb, 4, 8, data);
        EXPECT_EQ(calls.count("glBufferSubData"), 1);
        calls.reset();
        // 20 + 8 = 28 exceeds the 24 bytes of the buffer.
        device->updateBufferData(vb, 20, 8, data);
        // In 32 bits 0xFFFFFFF0 + 32 wraps round to 16, which looks as if it fits into 24 bytes.
        // The range check must not rely on that sum.
        device->updateBufferData(client, 0xFFFFFFF0u, 32, data);
        EXPECT_EQ(calls.total(), 0) << calls.summary();
    }
    device->destroyBuffer(vb);
    device->destroyBuffer(client);
    device->destroyBuffer(ib);
    device->destroyBuffer(ib);  // a second destroy is ignored
    device->destroyBuffer(0);
    // A handle far beyond the slots in use has to be ignored in the same way as 0.
    device->destroyBuffer(0xFFFFFFFFu);
    // Exactly zero also shows that the repeated destroy of ib did not subtract its 6 bytes a
    // second time.
    EXPECT_EQ(device->getBufferMemBytes(), 0);
    // The freed handles come back last in, first out.
    EXPECT_EQ(device->createIndexBuffer(6, indices), ib);
}

TEST_F(DeviceTest, TextureHandlesAndMemory) {
    ASSERT_TRUE(initDevice());
    uint32_t handles[5];
    for (uint32_t& h : handles)
        h = device->createTexture(TextureTypes::Tex2D, 16, 16, 1, TextureFormats::RGBA8, false, false, false);
    // Handles start at 1, since 0 means none, so the fifth texture gets 5.
    EXPECT_EQ(handles[4], 5u);
    // One 16x16 RGBA8 texture takes 16 * 16 * 4 = 1024 bytes.
    EXPECT_EQ(device->getTextureMemBytes(), 5 * 1024);
    // Freed in the order 3, 5, the slots are handed out again as 5, 3 by the next two creations.
    device->destroyTexture(3);
    device->destroyTexture(5);
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, false), 5u);
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, false), 3u);

    // Mipmaps add a third, cube maps six faces.
    const uint32_t mipped =
        device->createTexture(TextureTypes::Tex2D, 16, 16, 1, TextureFormats::RGBA8, true, false, false);
    // The third is an estimate: 1024 / 3 gives 341 after rounding down, while the levels below
    // 16x16 add up to 256 + 64 + 16 + 4 = 340 bytes. Tests on the counter must use the estimate.
    EXPECT_EQ(device->getTextureMem(mipped), 1024u + 341u);
    const uint32_t cube =
        device->createTexture(TextureTypes::TexCube, 8, 8, 1, TextureFormats::RGBA8, false, false, false);
    // One 8x8 face takes 8 * 8 * 4 = 256 bytes.
    EXPECT_EQ(device->getTextureMem(cube), 6u * 256u);
    EXPECT_EQ(device->getTextureMem(0), 0u);

    // sRGB only when asked and engine option 5 is set.
    EXPECT_FALSE(device->getTexture(cube)->srgb);
    // The option is switched on before the next texture is created with true as its last argument.
    // The cube above passed false and was made before the option was set here.
    Modules::config().setOption(EngineOptions::SRGBLinearization, 1);
    const uint32_t srgb =
        device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, true);
    EXPECT_TRUE(device->getTexture(srgb)->srgb);

    // Non-power-of-two with mipmaps warns but is made.
    logMessages();
    // A width of 12 is not a power of two. The message is a warning only, so a valid handle is
    // still expected.
    EXPECT_NE(device->createTexture(TextureTypes::Tex2D, 12, 16, 1, TextureFormats::RGBA8, true, false, false), 0u);
    EXPECT_TRUE(logged("Texture has non-power-of-two dimensions although NPOT is not supported by GPU"));

    // A texture whose bytes the int counters cannot hold is refused before any GL object is made.
    const int memBefore = device->getTextureMemBytes();
    GLCallCounter calls;
    logMessages();
    // 40000 * 40000 * 4 is 6.4 billion bytes, well above the int limit of 2147483647.
    EXPECT_EQ(device->createTexture(TextureTypes::Tex2D, 40000, 40000, 1, TextureFormats::RGBA8, false, false, false),
              0u);
    // One face takes 1073741824 bytes, and even with a third added for mipmaps it still fits an
    // int. Only the factor of six faces goes over the limit, so the size has to be checked after
    // that step and in a wider type.
    EXPECT_EQ(device->createTexture(TextureTypes::TexCube, 16384, 16384, 1, TextureFormats::RGBA8, true, false, false),
              0u);
    EXPECT_TRUE(logged("Invalid texture size 40000x40000x1"));
    EXPECT_EQ(calls.count("glGenTextures"), 0);
    // A refused texture must leave the counter as it was, because there is no handle through which
    // the bytes could be given back.
    EXPECT_EQ(device->getTextureMemBytes(), memBefore);
}

TEST_F(DeviceTest, TextureReadBack) {
    ASSERT_TRUE(initDevice());
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 8, 4, 1, TextureFormats::RGBA8, false, false, false);
    std::vector<uint8_t> pixels(8 * 4 * 4);
    // Since 7 is odd, the 128 bytes all take different values modulo 256. A swapped channel, a
    // shifted row or a flipped image would therefore show in the comparison, and 8x4 also tells
    // width from height.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(device->uploadTextureData(tex, 0, 0, pixels.data()));

    std::vector<uint8_t> back(pixels.size(), 0);
    ASSERT_TRUE(device->getTextureData(tex, 0, 0, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, pixels);
    // One byte less than the 128 needed is refused rather than filled in part.
    EXPECT_FALSE(device->getTextureData(tex, 0, 0, back.data(), static_cast<uint32_t>(back.size() - 1)));
    // The second argument selects the slice or cube face, and a 2D texture has only slice 0.
    EXPECT_FALSE(device->getTextureData(tex, 1, 0, back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_FALSE(device->getTextureData(0, 0, 0, back.data(), static_cast<uint32_t>(back.size())));

    // A generated mip level of a uniform texture, and a cube face.
    const uint32_t mipped =
        device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, true, true, false);
    std::vector<uint8_t> grey(4 * 4 * 4, 0x80);
    // Only level 0 is uploaded. The texture was created with automatic mipmaps, so level 1 must
    // have been generated from it.
    ASSERT_TRUE(device->uploadTextureData(mipped, 0, 0, grey.data()));
    std::vector<uint8_t> level1(2 * 2 * 4, 0);
    ASSERT_TRUE(device->getTextureData(mipped, 0, 1, level1.data(), static_cast<uint32_t>(level1.size())));
    // Averaging equal values should give the same value; the tolerance of 1 allows for rounding by
    // the driver.
    for (uint8_t v : level1) EXPECT_NEAR(v, 0x80, 1);

    const uint32_t cube =
        device->createTexture(TextureTypes::TexCube, 2, 2, 1, TextureFormats::RGBA8, false, false, false);
    for (int face = 0; face < 6; ++face) {
        // Each face gets its own value, from 0 to 200, which fits a byte. Face 4 holds 4 * 40 =
        // 160, so reading the wrong face would be noticed.
        std::vector<uint8_t> facePixels(16, static_cast<uint8_t>(face * 40));
        device->uploadTextureData(cube, face, 0, facePixels.data());
    }
    std::vector<uint8_t> face4(16, 0);
    ASSERT_TRUE(device->getTextureData(cube, 4, 0, face4.data(), 16));
    EXPECT_EQ(face4[0], 160);

    // The read-back leaves the window bound.
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
}

TEST_F(DeviceTest, UploadsBeyondTheMaximumSizeAreSkipped) {
    GLQueryOverride queries;
    // The limit is lowered before initDevice so that the device takes 1024 as its maximum.
    queries.setInteger(GL_MAX_TEXTURE_SIZE, 1024);
    ASSERT_TRUE(initDevice());
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 2048, 16, 1, TextureFormats::RGBA8, false, false, false);
    // Creation does not apply the size limit; a handle exists, and the limit takes effect at each
    // upload.
    ASSERT_NE(tex, 0u);
    GLCallCounter calls;
    // Level 0 is 2048 wide, twice the limit. The check uses the size of the uploaded level, so
    // level 1 with 2048 / 2 = 1024 is accepted below.
    device->uploadTextureData(tex, 0, 0, nullptr);
    EXPECT_EQ(calls.count("glTexImage2D"), 0);
    device->uploadTextureData(tex, 0, 1, nullptr);  // 1024 wide fits
    EXPECT_EQ(calls.count("glTexImage2D"), 1);
}

TEST_F(DeviceTest, NonSquareMipmapsOffOnPowerVRSGX540) {
    GLQueryOverride queries;
    // The renderer name alone triggers the special case, so it can be tested on another GPU.
    queries.setString(GL_RENDERER, "PowerVR SGX 540");
    ASSERT_TRUE(initDevice());
    // Sized for the square texture; the 256x128 one uses the first half.
    std::vector<uint8_t> pixels(256 * 256 * 4, 0xFF);
    const uint32_t wide =
        device->createTexture(TextureTypes::Tex2D, 256, 128, 1, TextureFormats::RGBA8, true, true, false);
    const uint32_t square =
        device->createTexture(TextureTypes::Tex2D, 256, 256, 1, TextureFormats::RGBA8, true, true, false);
    device->uploadTextureData(wide, 0, 0, pixels.data());
    device->uploadTextureData(square, 0, 0, pixels.data());
    // The flags are read after the uploads. For the non-square texture both must be off although
    // both were requested, while the square one keeps its mipmaps.
    EXPECT_FALSE(device->getTexture(wide)->mipmapped);
    EXPECT_FALSE(device->getTexture(wide)->autoMipmaps);
    EXPECT_TRUE(device->getTexture(square)->mipmapped);
}

TEST_F(DeviceTest, RenderTargetClearAndReadBack) {
    ASSERT_TRUE(initDevice());
    const uint32_t rb = device->createRenderBuffer(16, 8, TextureFormats::RGBA8, true, 1, 0);
    ASSERT_NE(rb, 0u);
    EXPECT_NE(device->getRenderBufferTex(rb, 0), 0u);
    EXPECT_NE(device->getRenderBufferTex(rb, RenderDevice::DepthBufferIndex), 0u);
    // The target has one colour buffer, so index 1 names nothing and gives 0.
    EXPECT_EQ(device->getRenderBufferTex(rb, 1), 0u);
    int w = 0, h = 0;
    device->getRenderBufferSize(rb, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);

    device->beginRendering();
    device->setRenderBuffer(rb);
    // Binding a target also switches the framebuffer size the device reports.
    EXPECT_EQ(device->getFbWidth(), 16);
    device->setViewport(0, 0, 16, 8);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device->clear(RenderDevice::CLR_COLOR_RT0 | RenderDevice::CLR_DEPTH, red, 1.0f);

    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    int comps = 0;
    ASSERT_TRUE(device->getRenderBufferData(rb, 0, &w, &h, &comps, pixels.data(), static_cast<int>(pixels.size())));
    EXPECT_EQ(comps, 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // An assertion rather than an expectation, so a bad clear stops at the first wrong pixel
        // instead of reporting all 128.
        ASSERT_TRUE(hostegl::pixelsNear(hostegl::rgba(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]),
                                        hostegl::rgba(255, 0, 0, 255)))
            << "pixel " << i / 4;
    }

    // One byte short: false, but the size is still reported.
    w = h = comps = 0;
    // The sizes were set to 0 first, so the values checked next can only come from this call. A
    // caller can use such a failed call to learn how large its buffer must be.
    EXPECT_FALSE(device->getRenderBufferData(rb, 0, &w, &h, &comps, pixels.data(), 16 * 8 * 4 - 1));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    // Index 2 is neither a colour buffer of this target nor its depth buffer.
    EXPECT_FALSE(device->getRenderBufferData(rb, 2, &w, &h, &comps, pixels.data(), static_cast<int>(pixels.size())));

    // GLES refuses to read depth: reported as a failure, not as data.
    std::vector<float> depth(16 * 8, -1.0f);
    EXPECT_FALSE(device->getRenderBufferData(rb, RenderDevice::DepthBufferIndex, &w, &h, &comps, depth.data(),
                                             static_cast<int>(depth.size() * sizeof(float))));
    EXPECT_EQ(comps, 1);
    // A refused read must not leave a GL error pending, or a later glGetError check would report
    // it in the wrong place.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The window, cleared green.
    device->setRenderBuffer(0);
    device->setViewport(0, 0, 64, 64);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->clear(RenderDevice::CLR_COLOR_RT0, green);
    std::vector<uint8_t> window(64 * 64 * 4, 0);
    // Handle 0 reads from the window, whose size of 64x64 is reported like that of a target.
    ASSERT_TRUE(device->getRenderBufferData(0, 0, &w, &h, &comps, window.data(), static_cast<int>(window.size())));
    EXPECT_EQ(w, 64);
    EXPECT_TRUE(
        hostegl::pixelsNear(hostegl::rgba(window[0], window[1], window[2], window[3]), hostegl::rgba(0, 255, 0, 255)));
    // Reads the opposite corner through the test context instead of the device, which confirms the
    // clear independently of the device's own read-back.
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(63, 63), hostegl::rgba(0, 255, 0, 255)));
    EXPECT_FALSE(device->getRenderBufferData(0, 1, &w, &h, &comps, window.data(), static_cast<int>(window.size())));

    const int texBytes = device->getTextureMemBytes();
    device->destroyRenderBuffer(rb);
    // The colour texture accounts for 16 * 8 * 4 = 512 bytes. The total was taken just before the
    // destroy, so nothing else can affect the difference.
    EXPECT_EQ(device->getTextureMemBytes(), texBytes - 16 * 8 * 4);  // depth textures count 0 bytes
    EXPECT_EQ(device->getRenderBuffer(rb), nullptr);
}

TEST_F(DeviceTest, RenderTargetRefusals) {
    ASSERT_TRUE(initDevice());
    EXPECT_EQ(device->createRenderBuffer(8, 8, TextureFormats::RGBA16F, false, 1, 0), 0u);
    // Two colour buffers exceed the reported maximum of 1. Unlike an excessive sample count, which
    // is lowered, this refuses the whole target.
    EXPECT_EQ(device->createRenderBuffer(8, 8, TextureFormats::RGBA8, false, 2, 0), 0u);
    logMessages();
    // No multisampling here: the sample count falls to 0 with a warning.
    const uint32_t rb = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, false, 1, 8);
    ASSERT_NE(rb, 0u);
    EXPECT_EQ(device->getRenderBuffer(rb)->samples, 0u);
    EXPECT_TRUE(logged("GPU does not support desired multisampling quality for render target"));
    // A depth-only target (the shadow map's form).
    const uint32_t shadow = device->createRenderBuffer(32, 32, TextureFormats::RGBA8, true, 0, 0);
    ASSERT_NE(shadow, 0u);
    EXPECT_NE(device->getRenderBufferTex(shadow, RenderDevice::DepthBufferIndex), 0u);
}

TEST_F(DeviceTest, ShaderCompileErrorsAreKept) {
    ASSERT_TRUE(initDevice());
    EXPECT_EQ(device->createShader("this is not glsl", device->getDefaultFSCode()), 0u);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the log
    // starts with this heading.
    EXPECT_EQ(device->getShaderLog().rfind("[Vertex Shader]\n", 0), 0u);
    // The log has to be longer than its heading, which shows that the compiler's message follows
    // it.
    EXPECT_GT(device->getShaderLog().size(), std::strlen("[Vertex Shader]\n"));
    // The vertex shader is valid here, so the error must be reported under the fragment heading
    // and must replace the earlier log.
    EXPECT_EQ(device->createShader(device->getDefaultVSCode(), "void main() { undefined(); }"), 0u);
    EXPECT_EQ(device->getShaderLog().rfind("[Fragment Shader]\n", 0), 0u);

    const uint32_t shader = device->createShader(device->getDefaultVSCode(), device->getDefaultFSCode());
    ASSERT_NE(shader, 0u);
    EXPECT_GE(device->getShaderConstLoc(shader, "color"), 0);
    EXPECT_GE(device->getShaderConstLoc(shader, "worldMat"), 0);
    // -1 is the result for an unknown name and equally for a bad shader handle, so callers need to
    // test for negative values; 0 is a valid location.
    EXPECT_EQ(device->getShaderConstLoc(shader, "nothing"), -1);
    EXPECT_EQ(device->getShaderConstLoc(0, "color"), -1);
    EXPECT_EQ(device->getShaderConstLoc(0xFFFFFFFFu, "color"), -1);
    device->destroyShader(shader);
    EXPECT_EQ(device->getShader(shader), nullptr);
}

TEST_F(DeviceTest, ContextResetForgetsNamesAndFreesTargetTextures) {
    ASSERT_TRUE(initDevice());
    const uint32_t tex =
        device->createTexture(TextureTypes::Tex2D, 16, 16, 1, TextureFormats::RGBA8, false, false, false);
    const float data[9] = {};
    const uint32_t vb = device->createVertexBuffer(sizeof(data), data);
    const uint32_t clientVb = device->createVertexBuffer(sizeof(data), data, true);
    const uint32_t shader = device->createShader(device->getDefaultVSCode(), device->getDefaultFSCode());
    const uint32_t rb = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, true, 1, 0);
    ASSERT_NE(rb, 0u);
    // At this point the count is 16 * 16 * 4 = 1024 bytes for tex plus 8 * 8 * 4 = 256 for the
    // colour texture of the target.
    const int textureBytes = device->getTextureMemBytes();
    const int bufferBytes = device->getBufferMemBytes();

    // The old context and its objects are gone once this returns, so the device has to be told
    // before it is used again.
    ASSERT_TRUE(context.recreate()) << context.error();
    {
        GLCallCounter calls;
        device->handleContextReset();
        // The stored names belong to the lost context. Deleting them now could hit unrelated
        // objects that have the same names in the new one.
        EXPECT_EQ(calls.total(), 0) << calls.summary();
    }
    // The entry behind the handle still exists; only its GL name is cleared. Owners can therefore
    // still destroy their old handles.
    EXPECT_EQ(device->getTexture(tex)->glName, 0u);
    EXPECT_EQ(device->getShader(shader)->glProgramName, 0u);
    EXPECT_EQ(device->getRenderBuffer(rb)->framebuffer, 0u);
    EXPECT_EQ(device->getRenderBufferTex(rb, 0), 0u);
    // The target's own textures are gone with it; the rest keep their bytes.
    EXPECT_EQ(device->getTextureMemBytes(), textureBytes - 8 * 8 * 4);
    EXPECT_EQ(device->getBufferMemBytes(), bufferBytes);

    // Destroying old handles issues no GL call and frees their slots.
    {
        GLCallCounter calls;
        device->destroyTexture(tex);
        device->destroyBuffer(vb);
        device->destroyShader(shader);
        device->destroyRenderBuffer(rb);
        EXPECT_EQ(calls.total(), 0) << calls.summary();
    }
    // The 1024 bytes of tex stayed on the counter through the reset and are taken off by
    // destroyTexture.
    EXPECT_EQ(device->getTextureMemBytes(), 0);
    device->destroyBuffer(clientVb);
    // Each vertex buffer held 9 floats, or 36 bytes. After vb the client buffer's 36 bytes
    // remained, so its destroy brings the counter to 0.
    EXPECT_EQ(device->getBufferMemBytes(), 0);

    // Re-created objects reuse the handles and work in the new context.
    device->beginRendering();
    const uint32_t rb2 = device->createRenderBuffer(8, 8, TextureFormats::RGBA8, true, 1, 0);
    // The slot of the destroyed target was the free one, so the new target receives the same
    // handle.
    EXPECT_EQ(rb2, rb);
    device->setRenderBuffer(rb2);
    device->setViewport(0, 0, 8, 8);
    const float blue[4] = {0, 0, 1, 1};
    device->clear(RenderDevice::CLR_COLOR_RT0, blue);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    int w, h, c;
    ASSERT_TRUE(device->getRenderBufferData(rb2, 0, &w, &h, &c, pixels.data(), static_cast<int>(pixels.size())));
    EXPECT_TRUE(
        hostegl::pixelsNear(hostegl::rgba(pixels[0], pixels[1], pixels[2], pixels[3]), hostegl::rgba(0, 0, 255, 255)));
}

TEST_F(DeviceTest, OcclusionQueries) {
    ASSERT_TRUE(initDevice());
    const uint32_t query = device->createOcclusionQuery();
    ASSERT_NE(query, 0u);
    device->beginQuery(query);
    device->endQuery(query);
    // Nothing is drawn between begin and end, so no sample can have passed.
    EXPECT_EQ(device->getQueryResult(query), 0u);  // nothing drawn
    device->destroyQuery(query);
    device->destroyQuery(0);
}

}  // namespace
