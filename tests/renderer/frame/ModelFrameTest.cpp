// Models in the frame: a joint that turns moves the pixels of its skinned mesh (GPU skinning through
// the skinning rows), and a morph target at weight 1 adds its difference while weight 0 restores the
// frame.
#include "FrameTestSupport.h"

#include "renderer/fixtures/H3DWriters.h"

namespace {

using namespace frametest;
using Heron3D::Vec3f;

// Renders a single red quad as part of a model and judges the frame by the pixels under chosen
// world points. The fixture provides a flat shader, a pipeline that clears to opaque black and
// draws the AMBIENT context, and a camera 10 units in front of the origin. A test builds its
// geometry in memory, renders, changes a joint or a morph weight and renders again. isRed() reads
// the window as it stands, so it has to follow the h3dRender() it is about.
class ModelFrameTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        load(H3DResTypes::Shader, "flat.shader", framefix::flatShader());
        pipe = load(H3DResTypes::Pipeline, "flat.xml", R"(<Pipeline><CommandQueue><Stage id="s">
              <ClearTarget depthBuf="true" colBuf0="true" col_A="1"/>
              <DrawGeometry context="AMBIENT"/>
            </Stage></CommandQueue></Pipeline>)");
        cam = addCamera(pipe);
    }
    // An x-y quad facing the camera, corners (x0, y0) and (x1, y1).
    static h3dfix::GeometryWriter quad(float x0, float y0, float x1, float y1) {
        // The corners run counterclockwise as seen from the camera on +z. Vertices 2 and 3 are the
        // upper two, which the morph test relies on.
        h3dfix::GeometryWriter w;
        w.positions({Vec3f(x0, y0, 0), Vec3f(x1, y0, 0), Vec3f(x1, y1, 0), Vec3f(x0, y1, 0)})
            .normals({Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, 1)})
            .triangles({0, 1, 2, 2, 3, 0});
        return w;
    }
    // A failed projection is reported but does not stop the test.
    bool isRed(const Vec3f& p) {
        int x = 0, y = 0;
        EXPECT_TRUE(framefix::projectPoint(cam, p, W, H, x, y));
        return near(pixel(x, y), {1, 0, 0, 1});
    }

    H3DRes pipe = 0;
    H3DNode cam = 0;
};

TEST_F(ModelFrameTest, TurningAJointMovesItsSkinnedPixels) {
    h3dfix::GeometryWriter w = quad(0.5f, -0.25f, 2.5f, 0.25f);
    w.joints.push_back(Heron3D::Matrix4f());
    // All four vertices hang on joint 0 with full weight (255 stands for 1), so the bar turns
    // rigidly with it.
    w.jointIndices({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    w.weights({{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}});
    const H3DRes geo = load(H3DResTypes::Geometry, "bar.geo", w.bytes());
    framefix::MaterialDesc desc("flat.shader", {{"matDiffuseCol", {1, 0, 0, 1}}});
    desc.flags.push_back("_F02_Skinning");
    const H3DRes mat = load(H3DResTypes::Material, "skin.xml", framefix::materialXml(desc));

    const H3DNode model = h3dAddModelNode(H3DRootNode, "skinned", geo);
    const H3DNode joint = h3dAddJointNode(model, "root", 0);
    // The mesh draws 6 indices from index 0 and uses vertices 0 to 3, the last one included.
    ASSERT_NE(h3dAddMeshNode(model, "bar", mat, 0, 0, 6, 0, 3), 0);
    ASSERT_NE(joint, 0);

    h3dRender(cam);
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(isRed(Vec3f(1.5f, 0.0f, 0.0f)));
    EXPECT_FALSE(isRed(Vec3f(0.0f, 1.5f, 0.0f)));

    // A quarter turn about z: the bar now points up. The mesh node itself did not move.
    h3dSetNodeTransform(joint, 0, 0, 0, 0, 0, 90, 1, 1, 1);
    // No h3dUpdateModel() is called here: rendering picks up the joint's new transform by itself.
    h3dRender(cam);
    EXPECT_FALSE(isRed(Vec3f(1.5f, 0.0f, 0.0f)));
    // The turn takes (x, y) to (-y, x), so the bar's middle (1.5, 0) lands on (0, 1.5).
    EXPECT_TRUE(isRed(Vec3f(0.0f, 1.5f, 0.0f)));
}

TEST_F(ModelFrameTest, AMorphTargetAddsItsDifferenceAndWeightZeroRestores) {
    h3dfix::GeometryWriter w = quad(-1.0f, -1.0f, 1.0f, 1.0f);
    // Only the upper vertices are listed. Weight 1 lifts them by 2, so the top edge goes from y =
    // 1 to y = 3 and covers the points at 2 and 2.8.
    w.morph("grow", {2, 3}, {Vec3f(0, 2, 0), Vec3f(0, 2, 0)});
    const H3DRes geo = load(H3DResTypes::Geometry, "morph.geo", w.bytes());
    const H3DRes mat = load(H3DResTypes::Material, "red.xml",
                            framefix::materialXml({"flat.shader", {{"matDiffuseCol", {1, 0, 0, 1}}}}));
    const H3DNode model = h3dAddModelNode(H3DRootNode, "morphed", geo);
    ASSERT_NE(h3dAddMeshNode(model, "quad", mat, 0, 0, 6, 0, 3), 0);

    h3dRender(cam);
    const std::vector<uint8_t> before = harness->readWindow();
    EXPECT_TRUE(isRed(Vec3f(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(isRed(Vec3f(0.0f, 2.0f, 0.0f)));

    EXPECT_TRUE(h3dSetModelMorpher(model, "grow", 1.0f));
    // The new weight has to be worked into the vertices before the frame is drawn.
    h3dUpdateModel(model, H3DModelUpdateFlags::Geometry);
    h3dRender(cam);
    EXPECT_TRUE(isRed(Vec3f(0.0f, 2.0f, 0.0f)));
    EXPECT_TRUE(isRed(Vec3f(0.5f, 2.8f, 0.0f)));

    EXPECT_TRUE(h3dSetModelMorpher(model, "grow", 0.0f));
    h3dUpdateModel(model, H3DModelUpdateFlags::Geometry);
    h3dRender(cam);
    // A tolerance of 0 demands the very same image, so weight 0 must leave no rounding rest in the
    // vertices.
    const framefix::ImageDiff diff = framefix::compareImages(before, harness->readWindow(), 0);
    EXPECT_EQ(diff.differing, 0) << "max delta " << diff.maxDelta;
    EXPECT_FALSE(h3dSetModelMorpher(model, "missing", 1.0f));
}

}  // namespace
