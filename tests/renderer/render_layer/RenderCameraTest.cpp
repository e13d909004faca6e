// The camera wrapper: projection, relative viewports that follow the window,
// screen projection, pick rays, the camera matrices; and the debug primitives.
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderLayerFixture.h"
#include "renderer/render_layer/RenderPrimitives.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvo;
using rltest::RenderLayerTest;

namespace {

// The target's scale of 1.0 makes its size equal to the size the camera gives the pipeline, which
// targetSize reads back. The only stage just selects the window, as nothing here needs drawing.
const char* const kPipelineWithTarget =
    "<Pipeline><Setup><RenderTarget id=\"BUF\" depthBuf=\"false\" numColBufs=\"1\" format=\"RGBA8\" scale=\"1.0\"/>"
    "</Setup><CommandQueue><Stage id=\"s\"><SwitchTarget target=\"\"/></Stage></CommandQueue></Pipeline>";

class Cameras : public RenderLayerTest {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last, so the world and the pipeline exist
        // only while its set-up stands. TearDown drops both references before calling the base for
        // that reason.
        RenderLayerTest::SetUp();
        world = new cRenderWorld();
        pipeline = cRenderResPipeline("p.pipeline.xml");
        // The length passed counts the terminating zero as well, hence the + 1.
        pipeline.load(kPipelineWithTarget, static_cast<unsigned>(std::strlen(kPipelineWithTarget) + 1));
        ASSERT_TRUE(pipeline.isLoaded());
    }
    void TearDown() override {
        world = nullptr;
        pipeline = cRenderResPipeline();
        RenderLayerTest::TearDown();
    }
    int param(cRenderNodeCamera* c, int p) { return h3dGetNodeParamI(c->getHandle(), p); }
    float paramF(cRenderNodeCamera* c, int p) { return h3dGetNodeParamF(c->getHandle(), p, 0); }
    void targetSize(int& w, int& h) {
        // Starts from -1, so a query that writes nothing can't pass for a real size. The null
        // pointer and the 0 at the end ask for the dimensions without the pixels.
        w = h = -1;
        h3dGetRenderTargetData(pipeline.getHandle(), "BUF", 0, &w, &h, nullptr, nullptr, 0);
    }

    shared_ptr<cRenderWorld> world;
    cRenderResPipeline pipeline;
};

}  // namespace

TEST_F(Cameras, RelativeViewportsFollowTheWindow) {
    root->setWindowSize(960, 640);
    // With flags 14 the viewport is given in fractions of the window; with 0, as in the next test,
    // in pixels.
    cRenderNodeCamera* camera = new cRenderNodeCamera(world.get(), pipeline, 14);
    EXPECT_EQ(param(camera, H3DCamera::ViewportWidthI), 960);
    // On a 960 x 640 window this is x = 0.25 * 960 = 240, y = 320 and a size of 480 x 320, so the
    // aspect is 1.5.
    camera->setViewport(0.25f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(param(camera, H3DCamera::ViewportXI), 240);
    EXPECT_EQ(param(camera, H3DCamera::ViewportYI), 320);
    EXPECT_EQ(param(camera, H3DCamera::ViewportWidthI), 480);
    EXPECT_EQ(param(camera, H3DCamera::ViewportHeightI), 320);
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.5f);
    int w, h;
    // The render target takes the viewport's size, not the window's.
    targetSize(w, h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 320);

    // No call on the camera is needed: the window's size event makes it work out its fractions
    // again. 0.25 * 1280 = 320, and 640 / 360 gives the new aspect.
    root->setWindowSize(1280, 720);
    EXPECT_EQ(param(camera, H3DCamera::ViewportXI), 320);
    EXPECT_EQ(param(camera, H3DCamera::ViewportYI), 360);
    EXPECT_EQ(param(camera, H3DCamera::ViewportWidthI), 640);
    EXPECT_EQ(param(camera, H3DCamera::ViewportHeightI), 360);
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.7777778f);
    targetSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    // With flag 4 the aspect stays the viewport's.
    camera->setProjection(60, 2.5f, 0.5f, 500, 0, 0);
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.7777778f);
    EXPECT_EQ(camera->getFov(), 60.0f);
    // An empty viewport keeps the aspect instead of dividing by zero.
    camera->setViewport(0, 0, 1, 0);
    EXPECT_FLOAT_EQ(camera->getAspect(), 1.7777778f);
    EXPECT_TRUE(std::isfinite(paramF(camera, H3DCamera::RightPlaneF)));

    // Gone from the window's handlers with the camera.
    const size_t handlers = root->windowSizeEvent.getHandlerCount();
    delete camera;
    EXPECT_EQ(root->windowSizeEvent.getHandlerCount(), handlers - 1);
    root->setWindowSize(320, 240);
}

TEST_F(Cameras, PixelViewportsAreTruncated) {
    cRenderNodeCamera* camera = new cRenderNodeCamera(world.get(), pipeline, 0);
    camera->setViewport(10.7f, 20.2f, 300.9f, 200.5f);
    EXPECT_EQ(param(camera, H3DCamera::ViewportXI), 10);
    EXPECT_EQ(param(camera, H3DCamera::ViewportYI), 20);
    EXPECT_EQ(param(camera, H3DCamera::ViewportWidthI), 300);
    EXPECT_EQ(param(camera, H3DCamera::ViewportHeightI), 200);
    // Without flag 4 the viewport leaves the aspect alone: 300 x 200 would be 1.5, but 4/3 stays.
    EXPECT_FLOAT_EQ(camera->getAspect(), 4.0f / 3.0f);
    camera->setProjection(90, 2.0f, 1, 100, 0.5f, 0);
    // a = tan(45 deg) * 1, d = a * 2: the shifted frustum.
    EXPECT_NEAR(paramF(camera, H3DCamera::LeftPlaneF), -1.0f, 1e-5f);
    // The shift of 0.5 counts in half widths. The half width is 2, so both sides move by 1: left
    // from -2 to -1 and right from 2 to 3. The vertical shift is 0, so the top stays at 1.
    EXPECT_NEAR(paramF(camera, H3DCamera::RightPlaneF), 3.0f, 1e-5f);
    EXPECT_NEAR(paramF(camera, H3DCamera::TopPlaneF), 1.0f, 1e-5f);
    EXPECT_EQ(paramF(camera, H3DCamera::FarPlaneF), 100.0f);
}

TEST_F(Cameras, ProjectionAndRays) {
    root->setWindowSize(200, 100);
    cRenderNodeCamera* camera = new cRenderNodeCamera(world.get(), pipeline, 14);
    camera->setProjection(60, 1, 1, 101, 0, 0);
    matrix4 view;
    // The matrix is the camera's own placement, with the eye at (0, 2, 10), not the inverse that a
    // view matrix would be. The window of 200 x 100 gives an aspect of 2.
    matrix4SetLookAtTransform(view, 0, 2, 10, 0, 2, 0, 0, 1, 0);
    camera->setViewTransform(view);
    float sx = -1, sy = -1;
    // Screen positions run from 0 to 1, so a point on the view axis lands at 0.5, 0.5 at whatever
    // depth.
    EXPECT_TRUE(camera->project(0, 2, -30, &sx, &sy));
    EXPECT_NEAR(sx, 0.5f, 1e-5f);
    EXPECT_NEAR(sy, 0.5f, 1e-5f);
    EXPECT_TRUE(camera->project(1, 2, 0, &sx, &sy));
    EXPECT_GT(sx, 0.5f);
    // A point in the camera's own plane has w = 0: true, and no division.
    EXPECT_TRUE(camera->project(3, 2, 10, &sx, &sy));
    EXPECT_EQ(sx, 0.0f);
    EXPECT_EQ(sy, 0.0f);

    float o[3], d[3];
    // The ray starts at the eye, and its direction is not of unit length: it spans the depth from
    // near 1 to far 101.
    camera->pickRay(0.5f, 0.5f, &o[0], &o[1], &o[2], &d[0], &d[1], &d[2]);
    EXPECT_NEAR(o[0], 0, 1e-4f);
    EXPECT_NEAR(o[1], 2, 1e-4f);
    EXPECT_NEAR(o[2], 10, 1e-4f);
    EXPECT_NEAR(d[0], 0, 1e-3f);
    EXPECT_NEAR(d[2], -100, 1e-2f);  // far - near along the view axis
    // The ray through a projected point passes the point.
    camera->project(1.5f, 3, -4, &sx, &sy);
    camera->pickRay(sx, sy, &o[0], &o[1], &o[2], &d[0], &d[1], &d[2]);
    // Finds where the ray crosses the plane z = -4; x and y there must be those of the point that
    // was projected. This ties project and pickRay together as inverses.
    const float t = (-4 - o[2]) / d[2];
    EXPECT_NEAR(o[0] + t * d[0], 1.5f, 1e-3f);
    EXPECT_NEAR(o[1] + t * d[1], 3.0f, 1e-3f);

    const vec3 eye = camera->getEyePos();
    EXPECT_EQ(eye.z, 10.0f);
    // getEyeDir returns the camera's z axis, which points away from what the camera sees. Callers
    // that want the viewing direction have to negate it.
    EXPECT_NEAR(camera->getEyeDir().z, 1.0f, 1e-6f);  // the camera looks along -z
    EXPECT_FALSE(camera->frustumTest(0, 0, 1, 1));
    EXPECT_EQ(camera->getFrustumTestResult(0), nullptr);
    // Reading the error also clears it, so nothing raised by the calls above carries over to later
    // checks.
    h3dGetError();
    // frustumTest must leave the camera's planes as they were. The half width is tan(30°) * aspect
    // 2 * near 1 = 1.155.
    EXPECT_NEAR(paramF(camera, H3DCamera::LeftPlaneF), -std::tan(30 * 0.017453292f) * 2, 1e-4f);  // restored
    root->setWindowSize(320, 240);
}

TEST_F(Cameras, PickingThroughTheScreen) {
    write("models/box.h3d", orvocontent::modelXml("models/box.geo", 36, 24, {1.0f, 0.5f, 0.0f}));
    write("models/box.geo", orvocontent::boxGeometry(0.5f, 0.5f, 0.5f));
    cRenderResModel box("models/box.h3d");
    box.loadWithGeometry();
    cRenderNodeModel* target = new cRenderNodeModel(world.get(), box);
    target->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    cRenderNodeCamera* camera = new cRenderNodeCamera(world.get(), pipeline, 14);
    matrix4 view;
    matrix4SetLookAtTransform(view, 0, 0, 10, 0, 0, 0, 0, 1, 0);
    camera->setViewTransform(view);
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(camera->pickNode(0.5f, 0.5f, &x, &y, &z), target);
    // The hit is on the face turned to the camera: the box reaches from -0.5 to 0.5 and the eye is
    // at z = 10.
    EXPECT_NEAR(z, 0.5f, 1e-3f);
    // A ray near the window's corner passes the box, and the result is null.
    EXPECT_EQ(camera->pickNode(0.02f, 0.98f, &x, &y, &z), nullptr);
    cRenderNodeCamera loose(0);  // no world: no picking
    EXPECT_EQ(loose.pickNode(0.5f, 0.5f, nullptr, nullptr, nullptr), nullptr);
    h3dGetError();
}

TEST_F(Cameras, AWrapperOfAnExistingCameraKeepsItsFrustum) {
    const int node = h3dAddCameraNode(H3DRootNode, "raw", pipeline.getHandle());
    h3dSetupCameraView(node, 50.0f, 2.0f, 0.5f, 200.0f);
    // Taken before the wrapper exists, to compare with afterwards: tan(25°) * 0.5 = 0.233.
    const float top = h3dGetNodeParamF(node, H3DCamera::TopPlaneF, 0);
    {
        cRenderNodeCamera wrapper(node);
        EXPECT_EQ(wrapper.getFlags(), 6u);
        // A camera node stores planes, not an angle, so the wrapper has to work the field of view
        // back from top and near: 2 * atan(0.233 / 0.5) = 50°. That is why this check has a
        // tolerance and near and far are compared exactly.
        EXPECT_NEAR(wrapper.getFov(), 50.0f, 1e-3f);
        EXPECT_EQ(wrapper.getNear(), 0.5f);
        EXPECT_EQ(wrapper.getFar(), 200.0f);
        // The viewport is the window (320 x 240), so only the aspect follows it.
        EXPECT_NEAR(h3dGetNodeParamF(node, H3DCamera::TopPlaneF, 0), top, 1e-5f);
        // The aspect of 2 set on the raw node gives way to the window's 4/3. The sides change with
        // it, while the top plane stays.
        EXPECT_FLOAT_EQ(wrapper.getAspect(), 320.0f / 240.0f);
    }
    // The inner block has ended, so the wrapper is already destroyed here and the node must still
    // be there.
    EXPECT_NE(h3dGetNodeType(node), 0);  // not the wrapper's to remove
    h3dRemoveNode(node);
}

TEST(CameraMatrices, LookAtAndOrbit) {
    matrix4 m;
    // The result places the camera in the world: elements 12 to 14 are the eye, and 8 to 10 its z
    // axis, pointing from the target back to the eye.
    matrix4SetLookAtTransform(m, 0, 0, 5, 0, 0, 0, 0, 1, 0);
    EXPECT_NEAR(m[0], 1, 1e-6f);
    EXPECT_NEAR(m[5], 1, 1e-6f);
    EXPECT_NEAR(m[10], 1, 1e-6f);
    EXPECT_EQ(m[14], 5.0f);
    EXPECT_EQ(m[15], 1.0f);
    // Orbiting at distance 10 with no angles puts the eye on +z of the target.
    matrix4SetObjectViewTransform(m, 1, 2, 3, 10, 0, 0);
    EXPECT_NEAR(m[12], 1, 1e-5f);
    EXPECT_NEAR(m[13], 2, 1e-5f);
    EXPECT_NEAR(m[14], 13, 1e-5f);
    // Yaw 90: the eye goes round to -x of the target, still looking at it.
    matrix4SetObjectViewTransform(m, 0, 0, 0, 10, 90, 0);
    EXPECT_NEAR(m[12], -10, 1e-4f);
    EXPECT_NEAR(m[14], 0, 1e-4f);
    EXPECT_NEAR(m[8], -1, 1e-5f);  // +z axis points away from the target
    // Pitch 30 raises the eye.
    matrix4SetObjectViewTransform(m, 0, 0, 0, 10, 0, 30);
    // The height is 10 * sin(30°) = 5.
    EXPECT_NEAR(m[13], 5, 1e-4f);
}

TEST_F(RenderLayerTest, DebugPrimitives) {
    cRenderResModel cube = cRenderPrimitives::cube();
    ASSERT_TRUE(cube.isLoaded());
    EXPECT_STREQ(cube.getName(), "wire_cube_model");
    cRenderResGeometry geometry = cube.getGeometry();
    EXPECT_STREQ(geometry.getName(), "wire_cube_geom");
    EXPECT_EQ(geometry.getVertexCount(), 8);
    // Drawn as lines, a cube has 8 corners and 12 edges with two ends each, so 24 indices.
    EXPECT_EQ(geometry.getIndexCount(), 24);
    // Built once: the second call finds the loaded model.
    EXPECT_EQ(cRenderPrimitives::cube().getHandle(), cube.getHandle());
    // The mesh's name and material can be read only from a node, so the model is put into the
    // scene for a moment and removed again.
    const int node = h3dAddModel(H3DRootNode, cube.getHandle());
    const int mesh = h3dGetNodeChild(node, 0);
    EXPECT_STREQ(h3dGetNodeParamStr(mesh, H3DNodeParams::NameStr), "wire_cube");
    EXPECT_STREQ(h3dGetResName(h3dGetNodeParamI(mesh, H3DMesh::MatResI)), "wire.material");
    h3dRemoveNode(node);

    cRenderResModel prism = cRenderPrimitives::prism();
    ASSERT_TRUE(prism.isLoaded());
    EXPECT_EQ(prism.getGeometry().getVertexCount(), 12);
    EXPECT_EQ(prism.getGeometry().getIndexCount(), 60);

    float m[16];
    // Stretches the prism between two points. Its local z axis becomes the way from the first to
    // the second, (0, 0, 10), its x and y axes get the length of the radius 2, and the last column
    // is the first point. Local z = 0 thus lands on the first point and z = 1 on the second.
    cRenderPrimitives::transformPrism(vec3(0, 0, 0), vec3(0, 0, 10), 2, m);
    const float expected[16] = {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;

    // A physics mesh from packed positions and from a wider vertex layout: the same model.
    float packed[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    // Every fourth float is filler that a stride of 16 bytes must step over. Read as a coordinate,
    // a 9 would push the bounds out and the comparison with the packed mesh below would fail.
    float wide[16] = {0, 0, 0, 9, 1, 0, 0, 9, 1, 0, 1, 9, 0, 0, 1, 9};
    unsigned int indices[6] = {0, 2, 1, 0, 3, 2};
    cRenderResModel a = cRenderPrimitives::physicsMesh("floor_a", packed, 12, 4, indices, 6);
    cRenderResModel b = cRenderPrimitives::physicsMesh("floor_b", wide, 16, 4, indices, 6);
    ASSERT_TRUE(a.isLoaded());
    ASSERT_TRUE(b.isLoaded());
    EXPECT_STREQ(a.getGeometry().getName(), "floor_a_geom");
    EXPECT_EQ(b.getGeometry().getVertexCount(), 4);
    float minA[3], maxA[3], minB[3], maxB[3];
    const int na = h3dAddModel(H3DRootNode, a.getHandle()), nb = h3dAddModel(H3DRootNode, b.getHandle());
    h3dGetNodeAABB(na, &minA[0], &minA[1], &minA[2], &maxA[0], &maxA[1], &maxA[2]);
    h3dGetNodeAABB(nb, &minB[0], &minB[1], &minB[2], &maxB[0], &maxB[1], &maxB[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(minA[i], minB[i]);
        EXPECT_EQ(maxA[i], maxB[i]);
    }
    EXPECT_EQ(maxA[2], 1.0f);
    const int mesh2 = h3dGetNodeChild(na, 0);
    EXPECT_STREQ(h3dGetResName(h3dGetNodeParamI(mesh2, H3DMesh::MatResI)), "debug_physics.material");
    // The end of the vertex range is the last index used, not one past it: 3 for four vertices.
    EXPECT_EQ(h3dGetNodeParamI(mesh2, H3DMesh::VertREndI), 3);
    h3dRemoveNode(na);
    h3dRemoveNode(nb);
}
