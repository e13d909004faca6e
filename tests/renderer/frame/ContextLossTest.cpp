// A simulated loss of the GL context (the context destroyed and made anew): after
// h3dHandleContextReset and h3dReuploadResource on every resource the frame is the same, and the
// renderer's own objects (shadow target, neutral shadow texture, colour shader, overlay and shape
// buffers, default textures, the geometry module's empty default buffers) work again.
#include "FrameTestSupport.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/ResourceManager.h"

namespace {

using namespace frametest;

class ContextLossTest : public FrameTest {
protected:
    std::vector<uint8_t> renderScene(framefix::ShadowScene& scene) {
        scene.render();
        return harness->readWindow();
    }
    void addOverlay() {
        const H3DRes mat = h3dFindResource(H3DResTypes::Material, "overlay.material.xml");
        const float q[16] = {0.1f, 0.1f, 0, 0, 0.1f, 0.3f, 0, 1, 0.4f, 0.3f, 1, 1, 0.4f, 0.1f, 1, 0};
        h3dShowOverlays(q, 4, 1, 1, 0, 0.75f, mat, 0);
    }
};

TEST_F(ContextLossTest, TheFrameIsTheSameAfterResetAndReupload) {
    framefix::ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, true, false));
    addOverlay();
    const std::vector<uint8_t> before = renderScene(scene);

    const H3DRes white = h3dFindResource(H3DResTypes::Texture, "$Tex2D");
    ASSERT_TRUE(harness->loseContext());
    scene.store.reuploadAll();
    EXPECT_EQ(h3dFindResource(H3DResTypes::Texture, "$Tex2D"), white);
    const std::vector<uint8_t> after = renderScene(scene);
    EXPECT_TRUE(errors().empty());

    const framefix::ImageDiff diff = framefix::compareImages(before, after, 2);
    EXPECT_TRUE(diff.sizeMatch);
    EXPECT_EQ(diff.differing, 0) << "max delta " << diff.maxDelta;
    // And the shadow is really there, not lost along with the old context.
    int sx = 0, sy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(scene.projectGround(0.3f, 1.6f, sx, sy));
    ASSERT_TRUE(scene.projectGround(-3.0f, 1.6f, lx, ly));
    EXPECT_LT(int(channel(pixel(sx, sy), 1)) + 40, int(channel(pixel(lx, ly), 1)));
}

TEST_F(ContextLossTest, NeutralShadowTextureAndColourShaderAreMadeAnew) {
    framefix::ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, false, false));
    const std::vector<uint8_t> lit = renderScene(scene);
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    const std::vector<uint8_t> debug = renderScene(scene);
    h3dSetOption(H3DOptions::DebugViewMode, 0);

    ASSERT_TRUE(harness->loseContext());
    scene.store.reuploadAll();
    EXPECT_NE(renderer().neutralShadowTex, 0u);
    EXPECT_NE(renderer().colorShader.deviceShader, 0u);
    // Unshadowed lighting samples the neutral texture: still the farthest depth, so lit evenly.
    EXPECT_EQ(framefix::compareImages(lit, renderScene(scene), 2).differing, 0);
    // The debug view draws with the default colour shader.
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    EXPECT_EQ(framefix::compareImages(debug, renderScene(scene), 2).differing, 0);
    h3dSetOption(H3DOptions::DebugViewMode, 0);
}

// The geometry module's empty default buffers stand in for the streams of every
// geometry without data: they are made again, and such geometries use the new ones.
TEST_F(ContextLossTest, TheDefaultEmptyGeometryBuffersAreMadeAnew) {
    using Heron3D::GeometryResource;
    framefix::ShadowScene scene;
    ASSERT_TRUE(scene.build(W, H, false, false));
    const std::vector<uint8_t> before = renderScene(scene);
    const H3DRes empty = h3dAddResource(H3DResTypes::Geometry, "never-loaded.geo", 0);
    ASSERT_NE(empty, 0);
    auto* geo = static_cast<GeometryResource*>(Heron3D::Modules::resMan().resolveResHandle(empty));
    ASSERT_NE(geo, nullptr);
    ASSERT_EQ(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer());

    ASSERT_TRUE(harness->loseContext());
    const uint32_t buffers[2] = {GeometryResource::getDefaultVertBuffer(), GeometryResource::getDefaultIndexBuffer()};
    for (uint32_t buf : buffers) {
        const Heron3D::RDIBuffer* record = Heron3D::gRDI->getBuffer(buf);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->glName, 0u);
        EXPECT_EQ(glIsBuffer(record->glName), GL_TRUE);  // a buffer of the new context
        EXPECT_EQ(record->size, 0u);
    }
    EXPECT_EQ(geo->getIndexBuf(), GeometryResource::getDefaultIndexBuffer());
    EXPECT_EQ(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer());
    EXPECT_EQ(geo->getTanVBuf(), GeometryResource::getDefaultVertBuffer());
    EXPECT_EQ(geo->getStaticVBuf(), GeometryResource::getDefaultVertBuffer());

    scene.store.reuploadAll();
    EXPECT_EQ(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer());  // still no data of its own
    EXPECT_EQ(framefix::compareImages(before, renderScene(scene), 2).differing, 0);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
