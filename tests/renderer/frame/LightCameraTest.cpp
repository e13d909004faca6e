// Light and camera nodes through the C API: parameters with their errors and component rules, the
// frustums of each light shape, screen rectangles, projections and view set-up.
#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/frame/support/FrameFixtures.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"
#include "renderer/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace Heron3D;

// Drives light and camera nodes through the C API and checks the results through its getters and
// on the node objects behind the handles. Every test starts from a fresh 64 x 64 renderer with a
// minimal pipeline and a material that is added but not loaded. Parameter calls change a node at
// once, while its frustum and direction follow in updateNodes(), so the tests run that between a
// change and a look at the volume. lastError() takes the pending error away as it reads it, so it
// belongs right after the call it judges.
class LightCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.reset(new framefix::RendererHarness(64, 64));
        ASSERT_TRUE(harness->ok());
        const std::string xml = "<Pipeline/>";
        pipeline = h3dAddResource(H3DResTypes::Pipeline, "p.xml", 0);
        // Nothing here renders, so a pipeline without stages is enough to create cameras.
        h3dLoadResource(pipeline, xml.data(), int(xml.size()));
        material = h3dAddResource(H3DResTypes::Material, "m.xml", 0);
        // Takes away an error that set-up may have left, so the first lastError() of a test speaks
        // only of that test's own calls.
        h3dGetError();
    }
    void TearDown() override { harness.reset(); }

    // The cast is unchecked: the handle must name a living light node, because callers dereference
    // the result directly. The same holds for cameras below.
    LightNode* light(H3DNode n) { return static_cast<LightNode*>(Modules::sceneMan().resolveNodeHandle(n)); }
    CameraNode* camera(H3DNode n) { return static_cast<CameraNode*>(Modules::sceneMan().resolveNodeHandle(n)); }
    // The text is fetched only when an error is pending. Reading also clears the flag, so a second
    // call without a new error gives an empty string.
    std::string lastError() { return h3dGetError() ? Modules::getErrorText() : std::string(); }

    std::unique_ptr<framefix::RendererHarness> harness;
    H3DRes pipeline = 0, material = 0;
};

TEST_F(LightCameraTest, LightParameters) {
    // A light may do without a material (0), and a null shadow context reads back as an empty
    // string rather than null.
    const H3DNode l = h3dAddLightNode(H3DRootNode, "x", 0, "LIGHTING", nullptr);
    ASSERT_NE(l, 0);
    EXPECT_EQ(h3dGetNodeType(l), H3DNodeTypes::Light);
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::MatResI), 0);
    EXPECT_STREQ(h3dGetNodeParamStr(l, H3DLight::LightingContextStr), "LIGHTING");
    EXPECT_STREQ(h3dGetNodeParamStr(l, H3DLight::ShadowContextStr), "");
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(l, H3DLight::FovF, 0), 90.0f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(l, H3DLight::ShadowSplitLambdaF, 0), 0.5f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(l, H3DLight::ShadowMapBiasF, 0), 0.005f);

    // DecalRadiusF3 and RadiusF work on the same three-component radius. Only component 1 is
    // written here, so the radius becomes (100, 5, 100).
    h3dSetNodeParamF(l, H3DLight::DecalRadiusF3, 1, 5.0f);
    EXPECT_FLOAT_EQ(light(l)->radius[0], 100.0f);
    EXPECT_FLOAT_EQ(light(l)->radius[1], 5.0f);
    EXPECT_FLOAT_EQ(light(l)->radius[2], 100.0f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(l, H3DLight::RadiusF, 2), 100.0f);  // component 0 whatever is asked
    h3dSetNodeParamF(l, H3DLight::DecalRadiusF3, 3, 7.0f);               // ignored, no error
    EXPECT_EQ(lastError(), "");
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(l, H3DLight::DecalRadiusF3, 3)));
    EXPECT_EQ(lastError(), "Invalid param in h3dGetNodeParamF");
    // Component 3 is out of range for the colour too, but here the write reports it, while the
    // decal radius write above passed silently.
    h3dSetNodeParamF(l, H3DLight::ColorF3, 3, 1.0f);
    EXPECT_EQ(lastError(), "Invalid param in h3dSetNodeParamF");
    h3dSetNodeParamF(l, H3DLight::ColorF3, 2, 0.25f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(l, H3DLight::ColorF3, 2), 0.25f);

    // A refused count leaves the stored value alone, so 0 is read back. 4 is accepted, 5 is not.
    h3dSetNodeParamI(l, H3DLight::ShadowMapCountI, 5);
    EXPECT_EQ(lastError(), "Invalid value in h3dSetNodeParamI for H3DLight::ShadowMapCountI");
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::ShadowMapCountI), 0);
    h3dSetNodeParamI(l, H3DLight::ShadowMapCountI, 4);
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::ShadowMapCountI), 4);

    h3dSetNodeParamI(l, H3DLight::MatResI, material);
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::MatResI), material);
    // A handle that resolves to another kind of resource is an error and keeps the old material,
    // in contrast to the unknown handle tried next.
    h3dSetNodeParamI(l, H3DLight::MatResI, pipeline);
    EXPECT_EQ(lastError(), "Invalid handle in h3dSetNodeParamI for H3DLight::MatResI");
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::MatResI), material);
    h3dSetNodeParamI(l, H3DLight::MatResI, 999);  // names nothing: removes
    EXPECT_EQ(h3dGetNodeParamI(l, H3DLight::MatResI), 0);
    EXPECT_EQ(lastError(), "");

    h3dSetNodeParamStr(l, H3DLight::ShadowContextStr, "SHADOWMAP");
    EXPECT_STREQ(h3dGetNodeParamStr(l, H3DLight::ShadowContextStr), "SHADOWMAP");
    EXPECT_EQ(h3dGetNodeParamI(l, 600), INT_MIN);  // a camera parameter goes to the base
    EXPECT_EQ(lastError(), "Invalid param in h3dGetNodeParamI");

    // Only range, field of view and decal changes move the volume.
    Modules::sceneMan().updateNodes();
    // updateNodes() has cleared the dirty flag, so a flag seen from here on comes from the single
    // call before each check.
    h3dSetNodeParamF(l, H3DLight::ColorMultiplierF, 0, 2.0f);
    EXPECT_FALSE(light(l)->isDirty());
    h3dSetNodeParamF(l, H3DLight::FovF, 0, 45.0f);
    EXPECT_TRUE(light(l)->isDirty());
}

TEST_F(LightCameraTest, LightVolumesByShape) {
    const H3DNode l = h3dAddLightNode(H3DRootNode, "x", material, "", "");
    h3dSetNodeTransform(l, 10, 0, 0, 0, 0, 0, 1, 1, 1);
    h3dSetNodeParamF(l, H3DLight::RadiusF, 0, 5.0f);
    // A sphere of radius 0 is a point, so it lies in the light's volume exactly when it is not
    // culled. The update comes first because a parameter call only marks the light dirty and
    // leaves the old frustum in place.
    const auto inside = [&](float x, float y, float z) {
        Modules::sceneMan().updateNodes();
        return !light(l)->frustum.cullSphere(Vec3f(x, y, z), 0.0f);
    };
    // A point light (field of view 0 or 180 and more) is a box of half size r.x.
    for (float fov : {0.0f, 180.0f, 200.0f}) {
        // With the light at x = 10 and radius 5 the box spans x from 5 to 15 and y and z from -5
        // to 5. The point (14.9, 4.9, 4.9) is about 8.5 away from the light, so a sphere of radius
        // 5 would miss it.
        h3dSetNodeParamF(l, H3DLight::FovF, 0, fov);
        EXPECT_TRUE(inside(14.9f, 4.9f, 4.9f)) << fov;
        EXPECT_TRUE(inside(10.0f, 0.0f, -4.9f)) << fov;
        EXPECT_FALSE(inside(15.1f, 0.0f, 0.0f)) << fov;
    }
    // A spot light is a cone along -z.
    h3dSetNodeParamF(l, H3DLight::FovF, 0, 60.0f);
    // 60 degrees is the full opening angle: at depth 2 the half width is 2 * tan(30) = 1.15, so an
    // offset of 3 is outside. Were it the half angle, the width would be 3.46 and the point
    // inside.
    EXPECT_TRUE(inside(10.0f, 0.0f, -4.0f));
    EXPECT_FALSE(inside(10.0f, 0.0f, 1.0f));
    EXPECT_FALSE(inside(13.0f, 0.0f, -2.0f));
    // A decal with radius (2, 3, 4) is the box (-2, -3, -4) to (2, 0, 4) around its origin.
    h3dSetNodeParamI(l, H3DLight::DecalI, 1);
    h3dSetNodeParamF(l, H3DLight::DecalRadiusF3, 0, 2.0f);
    h3dSetNodeParamF(l, H3DLight::DecalRadiusF3, 1, 3.0f);
    h3dSetNodeParamF(l, H3DLight::DecalRadiusF3, 2, 4.0f);
    // In world space the box spans x 8 to 12, y -3 to 0 and z -4 to 4. The point at z = 3.9 lies
    // behind the origin, where the spot cone above did not reach, so the field of view no longer
    // shapes the volume.
    EXPECT_TRUE(inside(11.9f, -2.9f, 3.9f));
    EXPECT_TRUE(inside(8.1f, -0.1f, -3.9f));
    EXPECT_FALSE(inside(10.0f, 0.1f, 0.0f));
    EXPECT_FALSE(inside(10.0f, -3.1f, 0.0f));
    EXPECT_FALSE(inside(12.1f, -1.0f, 0.0f));

    // The direction is the local -z axis in the world, the view matrix the inverse transform.
    h3dSetNodeTransform(l, 0, 0, 0, 0, 90, 0, 1, 1, 1);
    Modules::sceneMan().updateNodes();
    // A turn of 90 degrees about y carries the local -z axis onto world -x.
    EXPECT_NEAR(light(l)->direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(light(l)->direction.z, 0.0f, 1e-5f);
}

TEST_F(LightCameraTest, ScreenRectangles) {
    const H3DNode cam = h3dAddCameraNode(H3DRootNode, "c", pipeline);
    h3dSetupCameraView(cam, 90.0f, 1.0f, 1.0f, 100.0f);
    const H3DNode l = h3dAddLightNode(H3DRootNode, "x", 0, "", "");
    Modules::sceneMan().updateNodes();
    // Fills four floats: left, bottom, width and height as fractions of the screen. The nodes are
    // updated before the matrices are read, otherwise the view matrix and the light's volume could
    // be those of the previous placement.
    const auto rect = [&](float out[4]) {
        Modules::sceneMan().updateNodes();
        const Matrix4f m = camera(cam)->projMat * camera(cam)->viewMat;
        light(l)->calcScreenSpaceAABB(m, out[0], out[1], out[2], out[3]);
    };
    float r[4];
    // A point light of radius 1 at depth 10 in the middle of the view: a small centred square.
    h3dSetNodeParamF(l, H3DLight::FovF, 0, 0.0f);
    h3dSetNodeParamF(l, H3DLight::RadiusF, 0, 1.0f);
    h3dSetNodeTransform(l, 0, 0, -10, 0, 0, 0, 1, 1, 1);
    rect(r);
    // At 90 degrees the half width of the view equals the depth. The front face of the light's box
    // is at depth 9, which puts the left edge near 0.5 - 0.5 / 9 = 0.444.
    EXPECT_GT(r[0], 0.4f);
    EXPECT_LT(r[0], 0.5f);
    EXPECT_NEAR(r[0] + r[2] * 0.5f, 0.5f, 1e-4f);
    EXPECT_NEAR(r[2], r[3], 1e-4f);
    // Off to the right: clamped to the screen.
    h3dSetNodeTransform(l, 10, 0, -10, 0, 0, 0, 1, 1, 1);
    // At x = 10 and depth 10 the light's centre sits right on the screen edge, so half of its box
    // would reach past 1.
    rect(r);
    EXPECT_FLOAT_EQ(r[0] + r[2], 1.0f);
    // A spot light behind the camera: the whole screen.
    h3dSetNodeParamF(l, H3DLight::FovF, 0, 60.0f);
    h3dSetNodeParamF(l, H3DLight::RadiusF, 0, 5.0f);
    h3dSetNodeTransform(l, 0, 0, 10, 0, 0, 0, 1, 1, 1);
    // The cone runs from z = 10 to z = 5, wholly behind a camera at z = 0 that looks along -z. The
    // answer is then the full screen, not an empty rectangle.
    rect(r);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_EQ(r[2], 1.0f);
    EXPECT_EQ(r[3], 1.0f);
}

TEST_F(LightCameraTest, CameraParameters) {
    EXPECT_EQ(h3dAddCameraNode(H3DRootNode, "c", 0), 0);
    EXPECT_EQ(lastError(), "Invalid resource handle in h3dAddCameraNode");
    EXPECT_EQ(h3dAddCameraNode(H3DRootNode, "c", material), 0);
    // The pipeline is valid this time, so the parent is what fails: a camera is accepted under the
    // root node, and handle 2 is not the root.
    EXPECT_EQ(h3dAddCameraNode(2, "c", pipeline), 0);
    EXPECT_EQ(lastError(), "Invalid handle, only RootHandle is allowedh3dAddCameraNode");

    const H3DNode cam = h3dAddCameraNode(H3DRootNode, "c", pipeline);
    ASSERT_NE(cam, 0);
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::PipeResI), pipeline);
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::ViewportWidthI), 320);
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::ViewportHeightI), 240);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(cam, H3DCamera::NearPlaneF, 0), 0.1f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(cam, H3DCamera::FarPlaneF, 0), 1000.0f);

    // Unlike a light's material, a camera's pipeline cannot be taken away: 0 is refused just like
    // a wrong kind of resource, and the old pipeline stays.
    h3dSetNodeParamI(cam, H3DCamera::PipeResI, 0);
    EXPECT_EQ(lastError(), "Invalid handle in h3dSetNodeParamI for H3DCamera::PipeResI");
    h3dSetNodeParamI(cam, H3DCamera::PipeResI, material);
    EXPECT_EQ(lastError(), "Invalid handle in h3dSetNodeParamI for H3DCamera::PipeResI");
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::PipeResI), pipeline);

    const H3DRes tex2D = h3dCreateTexture("rt", 16, 16, H3DFormats::TEX_RGBA8, H3DResFlags::TexRenderable);
    const H3DRes cube = h3dAddResource(H3DResTypes::Texture, "$TexCube", 0);
    // The output has to be a 2D texture, so the cube is refused and the output stays 0. Setting 0
    // later detaches the texture without an error.
    h3dSetNodeParamI(cam, H3DCamera::OutTexResI, cube);
    EXPECT_EQ(lastError(), "Invalid 2D texture resource in h3dSetNodeParamI for H3DCamera::OutTexResI");
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::OutTexResI), 0);
    h3dSetNodeParamI(cam, H3DCamera::OutTexResI, tex2D);
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::OutTexResI), tex2D);
    h3dSetNodeParamI(cam, H3DCamera::OutTexResI, 0);
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::OutTexResI), 0);
    EXPECT_EQ(lastError(), "");

    Modules::sceneMan().updateNodes();
    h3dSetNodeParamI(cam, H3DCamera::ViewportXI, 5);  // viewports do not move the frustum
    EXPECT_FALSE(camera(cam)->isDirty());
    h3dSetNodeParamI(cam, H3DCamera::OrthoI, 2);  // only 1 switches orthographic on
    EXPECT_EQ(h3dGetNodeParamI(cam, H3DCamera::OrthoI), 0);
    // Writing the parameter marks the camera dirty although it is not orthographic afterwards.
    EXPECT_TRUE(camera(cam)->isDirty());
    Modules::sceneMan().updateNodes();
    h3dSetNodeParamF(cam, H3DCamera::PlaneOffsetsF, 6, 3.0f);  // stores nothing, still marks dirty
    EXPECT_TRUE(camera(cam)->isDirty());
    for (float offset : camera(cam)->planeOffsets) EXPECT_EQ(offset, 0.0f);
    // The offsets have indices 0 to 5, one for each frustum plane. Index 6 is passed over in
    // silence on a write but gives NaN and an error on a read.
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(cam, H3DCamera::PlaneOffsetsF, 6)));
    EXPECT_EQ(lastError(), "Invalid param in h3dGetNodeParamF");
    EXPECT_EQ(h3dGetNodeParamI(cam, 613), INT_MIN);
}

TEST_F(LightCameraTest, ProjectionsAndViewSetUp) {
    const H3DNode cam = h3dAddCameraNode(H3DRootNode, "c", pipeline);
    h3dSetupCameraView(cam, 90.0f, 2.0f, 1.0f, 100.0f);
    // The angle is the vertical one: top = near * tan(45) = 1, and the aspect of 2 makes right =
    // 2.
    EXPECT_NEAR(h3dGetNodeParamF(cam, H3DCamera::TopPlaneF, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(h3dGetNodeParamF(cam, H3DCamera::RightPlaneF, 0), 2.0f, 1e-6f);
    EXPECT_NEAR(h3dGetNodeParamF(cam, H3DCamera::LeftPlaneF, 0), -2.0f, 1e-6f);
    EXPECT_NEAR(h3dGetNodeParamF(cam, H3DCamera::BottomPlaneF, 0), -1.0f, 1e-6f);

    float p[16];
    h3dGetCameraProjMat(cam, p);
    // The matrix is stored by columns. With planes at -2, 2, -1, 1 and depths 1 to 100, p[0] = 2 *
    // 1 / 4, p[10] = -(100 + 1) / (100 - 1) and p[14] = -2 * 100 * 1 / 99. p[11] = -1 moves -z
    // into w for the perspective division.
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    EXPECT_NEAR(p[10], -101.0f / 99.0f, 1e-5f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_NEAR(p[14], -200.0f / 99.0f, 1e-5f);
    EXPECT_EQ(p[15], 0.0f);

    h3dSetNodeParamI(cam, H3DCamera::OrthoI, 1);
    // No updateNodes() is needed before this call: the matrix already follows the new mode. The
    // planes are kept, so p[0] is still 2 / 4, while p[15] = 1 and w no longer depends on depth.
    h3dGetCameraProjMat(cam, p);
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[10], -2.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(p[14], -101.0f / 99.0f, 1e-5f);
    EXPECT_EQ(p[15], 1.0f);
    h3dGetCameraProjMat(cam, nullptr);
    EXPECT_EQ(lastError(), "Invalid pointer in h3dGetCameraProjMat");

    // Widening a plane moves it outwards: a point just outside the left plane becomes visible.
    h3dSetNodeParamI(cam, H3DCamera::OrthoI, 0);
    Modules::sceneMan().updateNodes();
    // At depth 10 the view reaches to x = -20, so -22 is 2 units outside and about 0.89 from the
    // slanted plane. The offset of 5 on plane 0, the left one, more than covers that.
    const Vec3f justLeft(-2.2f * 10.0f, 0.0f, -10.0f);
    EXPECT_TRUE(camera(cam)->frustum.cullSphere(justLeft, 0.0f));
    h3dSetNodeParamF(cam, H3DCamera::PlaneOffsetsF, 0, 5.0f);
    Modules::sceneMan().updateNodes();
    EXPECT_FALSE(camera(cam)->frustum.cullSphere(justLeft, 0.0f));
}

}  // namespace
