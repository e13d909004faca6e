// The C API's contract: start-up and its result, handle checks with their error texts and error values,
// the error flag, the message queue, the root-only add functions and the resource functions.
#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/device/GLTestSupport.h"  // GLQueryOverride
#include "renderer/frame/Renderer.h"
#include "renderer/frame/support/FrameFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace Heron3D;

// The text of an error outlives its flag, so it is fetched only when the flag was set. Without
// that check, a call that raised nothing would appear to repeat the previous error. Reading the
// flag here also clears it for the next call.
std::string takeError() { return h3dGetError() ? Modules::getErrorText() : std::string("(no error)"); }

// An empty string marks the end of the queue. The search goes on after a hit and so empties the
// queue, which means that a later search in the same test finds only newer messages.
bool logged(const std::string& text) {
    int level = 0;
    bool found = false;
    for (const char* m = h3dGetMessage(&level, nullptr); m[0] != '\0'; m = h3dGetMessage(&level, nullptr))
        if (text == m) found = true;
    return found;
}

TEST(ApiStartTest, InitTwiceBuildsTheModulesOnce) {
    hostegl::EglContext context;
    ASSERT_TRUE(context.create(32, 32));
    ASSERT_TRUE(h3dInit(nullptr));
    // The addresses are kept because a return value of true cannot tell a second start from a
    // rebuild. Handles and pointers held by a caller would not survive a rebuild.
    Renderer* renderer = Modules::_renderer;
    ResourceManager* resources = Modules::_resourceManager;
    EXPECT_TRUE(h3dInit(nullptr));
    EXPECT_EQ(Modules::_renderer, renderer);
    EXPECT_EQ(Modules::_resourceManager, resources);
    EXPECT_STREQ(h3dGetVersionString(), "Heron3D 1.0.0 Beta5");
    // Starts are not counted: one release undoes both calls to h3dInit(). It has to come before
    // context.destroy(), while the GL context still exists.
    h3dRelease();
    EXPECT_EQ(Modules::_renderer, nullptr);
    EXPECT_EQ(gRDI, nullptr);
    // After a release the next call starts afresh.
    EXPECT_TRUE(h3dInit(nullptr));
    h3dRelease();
    context.destroy();
}

TEST(ApiStartTest, AFailedFirstInitIsNotReportedAsSuccessLater) {
    hostegl::EglContext context;
    ASSERT_TRUE(context.create(32, 32));
    {
        // The override lasts only for this block and makes the driver report OpenGL ES 1.1, which
        // the start-up rejects. After the block the real version string is back.
        gltest::GLQueryOverride query;
        query.setString(GL_VERSION, "OpenGL ES 1.1 Mesa");
        EXPECT_FALSE(h3dInit(nullptr));
    }
    // The driver is acceptable again, yet the failure is remembered and every further call returns
    // false. Only h3dRelease() clears that result and allows a new attempt.
    EXPECT_FALSE(h3dInit(nullptr));
    EXPECT_FALSE(h3dInit(nullptr));
    h3dRelease();
    EXPECT_TRUE(h3dInit(nullptr));
    h3dRelease();
    context.destroy();
}

// Each test gets a newly started engine with a loaded pipeline, an unloaded material, a camera and
// a light, the last two directly below the root.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.reset(new framefix::RendererHarness(32, 32));
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // against an engine that did not start.
        ASSERT_TRUE(harness->ok());
        const std::string xml = "<Pipeline/>";
        pipeline = h3dAddResource(H3DResTypes::Pipeline, "p.xml", 0);
        // This load is what leaves the pipeline in its loaded state, and it also writes a log
        // message, which the loop at the end of SetUp() removes.
        h3dLoadResource(pipeline, xml.data(), int(xml.size()));
        material = h3dAddResource(H3DResTypes::Material, "m.xml", 0);
        camera = h3dAddCameraNode(H3DRootNode, "cam", pipeline);
        // Material handle 0 means no material, which is allowed for a light. NodesThroughTheApi
        // reads it back as 0.
        light = h3dAddLightNode(H3DRootNode, "x", 0, "LIGHTING", "SHADOWMAP");
        // Errors and messages from the setup are thrown away, because tests such as
        // MessagesAndTheirOutputs expect to begin with an empty queue and a clear flag.
        h3dGetError();
        while (h3dGetMessage(nullptr, nullptr)[0] != '\0') {
        }
    }
    void TearDown() override { harness.reset(); }

    std::unique_ptr<framefix::RendererHarness> harness;
    // Handle 0 stands for no resource or node, so a handle that SetUp() never reached is an
    // invalid one and not a random number.
    H3DRes pipeline = 0, material = 0;
    H3DNode camera = 0, light = 0;
};

// Each row makes one faulty call and pairs it with the exact error text. A handle of the wrong
// kind counts as invalid just like an unknown one: a light passed to h3dRender() and a material
// passed to h3dShaderPreLoadCombination() both report it.
TEST_F(ApiTest, BadHandlesReportTheFunctionAndReturnTheErrorValue) {
    // These numbers are far above the few handles that SetUp() creates, so they refer to nothing.
    const H3DRes badRes = 9999;
    const H3DNode badNode = 9999;
    // These give the calls valid places to write to, so that the handle is the only thing wrong
    // with them.
    float f[16];
    int i = 0;
    struct Case {
        std::string text;
        // Functions without a result use the comma operator to yield true, so for those rows only
        // the error text is tested. The error value differs by function: 0, -1, INT_MIN, NaN, null
        // or an empty string. Parameter reads use INT_MIN and NaN because 0 can be a real value,
        // such as the material of a light that has none.
        std::function<bool()> call;  // true when the error value came back
    } cases[] = {
        {"Invalid node handle in h3dRender", [&] { return h3dRender(0), true; }},
        {"Invalid node handle in h3dRender", [&] { return h3dRender(light), true; }},
        {"Invalid resource handle in h3dGetResType", [&] { return h3dGetResType(badRes) == 0; }},
        {"Invalid resource handle in h3dGetResName", [&] { return std::string(h3dGetResName(-1)).empty(); }},
        {"Invalid resource handle in h3dRemoveResource", [&] { return h3dRemoveResource(badRes) == -1; }},
        {"Invalid resource handle in h3dIsResLoaded", [&] { return !h3dIsResLoaded(0); }},
        {"Invalid resource handle in h3dLoadResource", [&] { return !h3dLoadResource(badRes, "x", 1); }},
        {"Invalid resource handle in h3dReuploadResource", [&] { return h3dReuploadResource(0); }},
        {"Invalid resource handle in h3dGetResElemCount", [&] { return h3dGetResElemCount(badRes, 900) == 0; }},
        {"Invalid resource handle in h3dFindResElem", [&] { return h3dFindResElem(badRes, 900, 901, "a") == -1; }},
        {"Invalid resource handle in h3dGetResParamI", [&] { return h3dGetResParamI(badRes, 0, 0, 0) == INT_MIN; }},
        {"Invalid resource handle in h3dGetResParamF", [&] { return std::isnan(h3dGetResParamF(badRes, 0, 0, 0, 0)); }},
        {"Invalid resource handle in h3dGetResParamStr",
         [&] { return std::string(h3dGetResParamStr(badRes, 0, 0, 0)).empty(); }},
        {"Invalid resource handle in h3dMapResStream",
         [&] { return h3dMapResStream(badRes, 0, 0, 0, true, false) == nullptr; }},
        {"Invalid resource handle in h3dCloneResource", [&] { return h3dCloneResource(badRes, "c") == 0; }},
        {"Invalid resource handle in h3dShaderPreLoadCombination",
         [&] { return !h3dShaderPreLoadCombination(material, 1); }},
        {"Invalid resource handle in h3dSetMaterialUniform",
         [&] { return !h3dSetMaterialUniform(pipeline, "u", 1, 2, 3, 4, true); }},
        {"Invalid resource handle in h3dSetMaterialSampler",
         [&] { return !h3dSetMaterialSampler(material, "s", 0, -1, true); }},
        {"Invalid resource handle in h3dSetMaterialShaderFlag",
         [&] { return !h3dSetMaterialShaderFlag(badRes, "_F01_X", true); }},
        {"Invalid resource handle in h3dResizePipelineBuffers",
         [&] { return h3dResizePipelineBuffers(material, 8, 8), true; }},
        {"Invalid resource handle in h3dGetTextureRenderTargetData",
         [&] { return !h3dGetTextureRenderTargetData(pipeline, 0, &i, &i, &i, f, 4); }},
        {"Invalid resource handle in h3dGetRenderTargetData",
         [&] { return !h3dGetRenderTargetData(material, "", 0, &i, &i, &i, f, 4); }},
        {"Invalid resource handle in h3dShowOverlays", [&] { return h3dShowOverlays(f, 4, 1, 1, 1, 1, 0, 0), true; }},
        {"Invalid node handle in h3dGetNodeType", [&] { return h3dGetNodeType(H3DRootNode) == 0; }},
        {"Invalid node handle in h3dGetNodeParamI", [&] { return h3dGetNodeParamI(badNode, 500) == INT_MIN; }},
        {"Invalid node handle in h3dGetNodeParamF", [&] { return std::isnan(h3dGetNodeParamF(badNode, 501, 0)); }},
        {"Invalid node handle in h3dGetNodeParamStr",
         [&] { return std::string(h3dGetNodeParamStr(badNode, 509)).empty(); }},
        {"Invalid node handle in h3dGetNodeFlags", [&] { return h3dGetNodeFlags(0) == 0; }},
        {"Invalid node handle in h3dCheckNodeTransFlag", [&] { return !h3dCheckNodeTransFlag(badNode, true); }},
        {"Invalid node handle in h3dGetNodeParent", [&] { return h3dGetNodeParent(badNode) == 0; }},
        {"Invalid node handle in h3dGetNodeChild", [&] { return h3dGetNodeChild(badNode, 0) == 0; }},
        {"Invalid node handle in h3dCheckNodeVisibility",
         [&] { return h3dCheckNodeVisibility(light, light, false) == -1; }},
        {"Invalid node handle in h3dSetupCameraView", [&] { return h3dSetupCameraView(light, 45, 1, 1, 2), true; }},
        {"Invalid node handle in h3dGetCameraProjMat", [&] { return h3dGetCameraProjMat(badNode, f), true; }},
        {"Invalid node handle in h3dUpdateModel", [&] { return h3dUpdateModel(camera, 1), true; }},
        {"Invalid node handle in h3dSetModelMorpher", [&] { return !h3dSetModelMorpher(light, "m", 1); }},
        {"Invalid node handle in h3dAddMeshNode", [&] { return h3dAddMeshNode(0, "m", material, 0, 0, 3, 0, 2) == 0; }},
        {"Invalid resource handle in h3dAddMeshNode",
         [&] { return h3dAddMeshNode(light, "m", pipeline, 0, 0, 3, 0, 2) == 0; }},
        {"Invalid node handle in h3dAddJointNode", [&] { return h3dAddJointNode(badNode, "j", 0) == 0; }},
        {"Invalid resource handle in h3dAddModelNode", [&] { return h3dAddModelNode(1, "m", material) == 0; }},
        {"Invalid resource handle in h3dAddLightNode", [&] { return h3dAddLightNode(1, "l", pipeline, "", "") == 0; }},
        {"Invalid handle, only RootHandle is allowedh3dAddModel", [&] { return h3dAddModel(2, 1) == 0; }},
        {"Invalid handle, only RootHandle is allowedh3dAddModelNode", [&] { return h3dAddModelNode(0, "m", 1) == 0; }},
        {"Invalid handle, only RootHandle is allowedh3dAddLightNode",
         [&] { return h3dAddLightNode(light, "l", 0, "", "") == 0; }},
        {"Invalid pointer in h3dSetNodeTransMat", [&] { return h3dSetNodeTransMat(light, nullptr), true; }},
        {"Invalid pointer in h3dGetCameraProjMat", [&] { return h3dGetCameraProjMat(camera, nullptr), true; }},
        {"h3dFrustumTest not implemented", [&] { return h3dFrustumTest(1, 2, 3) == 0; }},
        {"h3dGetFrustumTestResult not implemented", [&] { return h3dGetFrustumTestResult() == 0; }},
    };
    // The order inside the loop matters: the call raises the error, takeError() reads and clears
    // it, and the last check proves that it is gone. A flag left set would be blamed on the next
    // row.
    for (const Case& k : cases) {
        EXPECT_TRUE(k.call()) << k.text;
        EXPECT_EQ(takeError(), k.text);
        EXPECT_FALSE(h3dGetError()) << k.text;  // the read cleared the flag
    }
    // The wrong node kind for the model functions is the node handle error of that function, too.
    h3dSetupModelAnimStage(light, 0, 0, 0, "", false);
    EXPECT_EQ(takeError(), "Invalid node handle in h3dSetupModelAnimStage");
}

TEST_F(ApiTest, ResourceReferencesAndLookups) {
    const H3DRes tex = h3dAddResource(H3DResTypes::Texture, "t.png", 0);
    // Adding a known name of the same type creates nothing new. It returns the existing handle and
    // adds a reference, so the texture now has two.
    EXPECT_EQ(h3dAddResource(H3DResTypes::Texture, "T.PNG", 0), tex);  // names ignore letter case
    EXPECT_EQ(h3dFindResource(H3DResTypes::Texture, "t.PNG"), tex);
    EXPECT_EQ(h3dAddResource(77, "x", 0), 0);
    // The result is the number of references left: 2 becomes 1, then 0. The third call stays at 0
    // and does not return the error value -1, so the handle is still valid with no references.
    EXPECT_EQ(h3dRemoveResource(tex), 1);
    EXPECT_EQ(h3dRemoveResource(tex), 0);
    EXPECT_EQ(h3dRemoveResource(tex), 0);
    // The count goes from 0 to 1 and back to 0. Had the extra removal above pushed it to -1, this
    // removal would not end at 0.
    h3dAddResourceRef(tex);
    EXPECT_EQ(h3dRemoveResource(tex), 0);

    // The walk starts with handle 0, passes each result back in and ends when 0 is returned. At
    // this point the pipeline from SetUp() is the only one, since p2.xml is added further down.
    int walked = 0;
    for (H3DRes r = h3dGetNextResource(H3DResTypes::Pipeline, 0); r != 0;
         r = h3dGetNextResource(H3DResTypes::Pipeline, r)) {
        EXPECT_EQ(h3dGetResType(r), H3DResTypes::Pipeline);
        ++walked;
    }
    EXPECT_EQ(walked, 1);

    EXPECT_NE(h3dCreateTexture("made", 4, 4, H3DFormats::TEX_RGBA8, 0), 0);
    // Creating a texture needs an unused name, and names are shared by resources of different
    // types. The call fails with 0 and a log message, whereas h3dAddResource() quietly returns an
    // existing resource of the same type.
    EXPECT_EQ(h3dCreateTexture("m.xml", 4, 4, H3DFormats::TEX_RGBA8, 0), 0);  // a material's name
    EXPECT_TRUE(logged("Failed to add resource in h3dCreateTexture; maybe the name is already in use?"));

    const std::string xml = "<Pipeline/>";
    const H3DRes p2 = h3dAddResource(H3DResTypes::Pipeline, "p2.xml", 0);
    EXPECT_TRUE(h3dLoadResource(p2, xml.data(), int(xml.size())));
    // A loaded resource refuses a second load, even with identical data, so false does not always
    // mean that the data was bad.
    EXPECT_FALSE(h3dLoadResource(p2, xml.data(), int(xml.size())));  // loaded once
}

TEST_F(ApiTest, MessagesAndTheirOutputs) {
    // The value -7 is one the log would not deliver, so finding it afterwards proves that an empty
    // queue leaves both outputs untouched. Callers must test the returned text before they use the
    // level or the time.
    int level = -7;
    float time = -7.0f;
    EXPECT_STREQ(h3dGetMessage(&level, &time), "");
    EXPECT_EQ(level, -7);
    EXPECT_EQ(time, -7.0f);
    const std::string xml = "<Pipeline/>";
    h3dLoadResource(h3dAddResource(H3DResTypes::Pipeline, "q.xml", 0), xml.data(), int(xml.size()));
    // The load itself writes this message, at level 3. It is the first in the queue because
    // SetUp() emptied it.
    EXPECT_STREQ(h3dGetMessage(&level, &time), "Loading resource 'q.xml'");
    EXPECT_EQ(level, 3);
    EXPECT_GE(time, 0.0f);
}

TEST_F(ApiTest, NodesThroughTheApi) {
    EXPECT_EQ(h3dGetNodeParamI(light, H3DLight::MatResI), 0);  // a light without material
    // The arguments are the position, the rotation in degrees and the scale, three numbers each.
    h3dSetNodeTransform(light, 1, 2, 3, 0, 90, 0, 1, 1, 1);
    float tx = 0, ry = 0, sz = 0;
    // Each output may be null when the caller does not need it. The three that are read come from
    // different groups: x position, y rotation and z scale.
    h3dGetNodeTransform(light, &tx, nullptr, nullptr, nullptr, &ry, nullptr, nullptr, nullptr, &sz);
    EXPECT_FLOAT_EQ(tx, 1.0f);
    EXPECT_NEAR(ry, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sz, 1.0f);
    // Moving the node set its transform flag, and reading the transform did not clear it. The call
    // returns the flag as it was and then resets it when the second argument is true, so the next
    // line gets false.
    EXPECT_TRUE(h3dCheckNodeTransFlag(light, true));
    EXPECT_FALSE(h3dCheckNodeTransFlag(light, false));
    const float* abs = nullptr;
    h3dGetNodeTransMats(light, nullptr, &abs);
    ASSERT_NE(abs, nullptr);
    // The matrix is stored by columns, so elements 12, 13 and 14 hold the translation. Element 13
    // is the y position, set to 2 above.
    EXPECT_FLOAT_EQ(abs[13], 2.0f);

    h3dSetNodeFlags(light, H3DNodeFlags::NoCastShadow, false);
    EXPECT_EQ(h3dGetNodeFlags(light), H3DNodeFlags::NoCastShadow);
    // A null string is stored as an empty one, so reading it back never gives null here.
    h3dSetNodeParamStr(light, H3DNodeParams::ClassStr, nullptr);
    EXPECT_STREQ(h3dGetNodeParamStr(light, H3DNodeParams::ClassStr), "");

    // A model with a mesh and a joint: parents and children.
    const std::string geoBytes = framefix::boxGeometry(Heron3D::Vec3f(1, 1, 1));
    const H3DRes geo = h3dAddResource(H3DResTypes::Geometry, "g", 0);
    ASSERT_TRUE(h3dLoadResource(geo, geoBytes.data(), int(geoBytes.size())));
    const H3DNode model = h3dAddModelNode(H3DRootNode, "model", geo);
    // The range covers the whole box: 36 indices are 12 triangles, two for each of the six faces,
    // and vertices 0 to 23 are four for each face.
    const H3DNode mesh = h3dAddMeshNode(model, "mesh", material, 0, 0, 36, 0, 23);
    const H3DNode joint = h3dAddJointNode(model, "joint", 0);
    ASSERT_NE(joint, 0);
    EXPECT_EQ(h3dGetNodeType(mesh), H3DNodeTypes::Mesh);
    EXPECT_EQ(h3dGetNodeParent(mesh), model);
    EXPECT_EQ(h3dGetNodeParent(joint), model);
    // The root is not reported as a parent. A node directly below it gives 0, which is also what
    // h3dGetNodeParent() returns for a bad handle, so only the error flag tells the two apart.
    EXPECT_EQ(h3dGetNodeParent(model), 0);
    // Children are numbered in the order they were added, meshes and joints together. An index
    // past the end gives 0, which lets a caller walk them without knowing the count.
    EXPECT_EQ(h3dGetNodeChild(model, 0), mesh);
    EXPECT_EQ(h3dGetNodeChild(model, 1), joint);
    EXPECT_EQ(h3dGetNodeChild(model, 2), 0);
    EXPECT_EQ(h3dGetNodeChild(light, 0), 0);
    // Its meshes in one walk: the count whatever the room, a light has none, no node gives -1.
    H3DNode meshes[2] = {0, 0};
    EXPECT_EQ(h3dGetSubMeshes(model, true, meshes, 2), 1);
    EXPECT_EQ(meshes[0], mesh);
    EXPECT_EQ(meshes[1], 0);
    // With null and a room of 0 the call only counts, so a caller can ask for the size first and
    // then provide an array.
    EXPECT_EQ(h3dGetSubMeshes(model, false, nullptr, 0), 1);
    EXPECT_EQ(h3dGetSubMeshes(light, true, meshes, 2), 0);
    EXPECT_EQ(h3dGetSubMeshes(0x7ffffff, true, meshes, 2), -1);
    // Neither the missing children nor the unknown node passed to h3dGetSubMeshes() raised the
    // flag. For that function the -1 is the only sign of a bad handle.
    EXPECT_FALSE(h3dGetError());

    float minY = 0, maxY = 0;
    // The box reaches one unit from its centre in each direction, so at height 5 it spans 4 to 6.
    h3dSetNodeTransform(model, 0, 5, 0, 0, 0, 0, 1, 1, 1);
    h3dGetNodeAABB(model, nullptr, &minY, nullptr, nullptr, &maxY, nullptr);
    EXPECT_FLOAT_EQ(minY, 4.0f);
    EXPECT_FLOAT_EQ(maxY, 6.0f);
    // The ray starts at height 20 and points straight down, so it first meets the top face at
    // height 6. The result names the mesh that was hit, not its model, and asking for a second hit
    // returns false.
    EXPECT_EQ(h3dCastRay(0, 20, 0, 0, -30, 0, 1), 1);
    H3DNode hit = 0;
    float dist = 0, point[3] = {0, 0, 0};
    EXPECT_TRUE(h3dGetCastRayResult(0, &hit, &dist, point));
    EXPECT_EQ(hit, mesh);
    EXPECT_NEAR(point[1], 6.0f, 1e-4f);
    EXPECT_FALSE(h3dGetCastRayResult(1, &hit, &dist, point));

    // The camera at the origin looks down -z; the model is above it.
    EXPECT_EQ(h3dCheckNodeVisibility(model, camera, false), -1);
    // The model is now ten units in front of the camera. A visible node gives 0 and an unseen one
    // -1, so the result must not be used as a plain true or false.
    h3dSetNodeTransform(model, 0, 0, -10, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(h3dCheckNodeVisibility(model, camera, false), 0);

    // Removing a node takes its children with it, so the mesh handle is invalid from here on. The
    // h3dGetError() below also clears the flag that this raises, which the check after
    // h3dAddModel() depends on.
    h3dRemoveNode(model);
    EXPECT_EQ(h3dGetNodeType(mesh), 0);
    EXPECT_TRUE(h3dGetError());

    // The resource exists but has no data yet. Its handle is valid, so h3dAddModel() raises no
    // error and reports the failure through its result of 0 and a log message.
    const H3DRes unloadedModel = h3dAddResource(H3DResTypes::Model, "car.h3d", 0);
    EXPECT_EQ(h3dAddModel(H3DRootNode, unloadedModel), 0);
    EXPECT_FALSE(h3dGetError());
    EXPECT_TRUE(logged("Unloaded Model resource passed to h3dAddModel"));
}

// Matrices read through the API are up to date whatever else in the scene moved since the
// last pass: a read brings the node's own model up to date, the other models stay as they are
// until they are read or drawn, and each then shows its own latest transforms.
TEST_F(ApiTest, MatricesReadAfterMovesShowEachModelsLatestTransforms) {
    const std::string geoBytes = framefix::boxGeometry(Heron3D::Vec3f(1, 1, 1));
    const H3DRes geo = h3dAddResource(H3DResTypes::Geometry, "g", 0);
    ASSERT_TRUE(h3dLoadResource(geo, geoBytes.data(), int(geoBytes.size())));
    // Both models use the same geometry but have their own meshes, so any difference between them
    // comes from their transforms alone.
    H3DNode models[2], meshes[2];
    for (int i = 0; i < 2; ++i) {
        models[i] = h3dAddModelNode(H3DRootNode, i == 0 ? "a" : "b", geo);
        meshes[i] = h3dAddMeshNode(models[i], "mesh", material, 0, 0, 36, 0, 23);
        ASSERT_NE(meshes[i], 0);
        // The mesh sits one unit above its model's origin. Its absolute height therefore shows
        // whether both the model's and the mesh's own transform were applied.
        h3dSetNodeTransform(meshes[i], 0, 1, 0, 0, 0, 0, 1, 1, 1);  // one up in its model
    }
    // A step makes at most one model move and one mesh move, then reads one matrix. The moves add
    // up over the table, so changing or reordering a row alters what later rows must expect.
    struct sStep {
        const char* what;
        int model;       // the model moved to `x`, or -1
        int mesh;        // the mesh moved to `meshY` in its model, or -1
        float x, meshY;
        H3DNode* read;   // the node whose absolute matrix is read (model or mesh of `index`)
        int index;
        float expectX, expectY;
    };
    // Rows 4 and 6 move nothing and read a node whose model changed one row earlier while the
    // other model was read. Row 3 moves a to -2 but reads b at 7, and row 4 must then find a's
    // mesh at -2 and 1. An update that served one model and marked the whole scene as done would
    // fail there.
    const sStep steps[] = {
        {"both models moved, a's mesh read", 0, -1, 3, 0, meshes, 0, 3, 1},
        {"b moved as well, b's mesh read", 1, -1, 7, 0, meshes, 1, 7, 1},
        {"a moved again, b's model read", 0, -1, -2, 0, models, 1, 7, 0},
        {"then a's mesh read", -1, -1, 0, 0, meshes, 0, -2, 1},
        {"b's mesh moved in its model, a's model read", -1, 1, 0, 4, models, 0, -2, 0},
        {"then b's mesh read", -1, -1, 0, 0, meshes, 1, 7, 4},
    };
    // This is the second half of "both models moved": b goes to 5 before the first row moves a to
    // 3. Row 2 then replaces the 5 with 7 before b has been read.
    h3dSetNodeTransform(models[1], 5, 0, 0, 0, 0, 0, 1, 1, 1);
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.model >= 0) h3dSetNodeTransform(models[step.model], step.x, 0, 0, 0, 0, 0, 1, 1, 1);
        if (step.mesh >= 0) h3dSetNodeTransform(meshes[step.mesh], 0, step.meshY, 0, 0, 0, 0, 1, 1, 1);
        // The pointer is fetched anew for each step and starts as null, so a call that delivers
        // nothing is caught and not hidden by the previous step's matrix.
        const float* abs = nullptr;
        h3dGetNodeTransMats(step.read[step.index], nullptr, &abs);
        ASSERT_NE(abs, nullptr);
        EXPECT_FLOAT_EQ(abs[12], step.expectX);
        EXPECT_FLOAT_EQ(abs[13], step.expectY);
    }
    // A box asked for afterwards is the model's where it stands now.
    float minX = 0, maxX = 0;
    // b stands at x = 7 and its box reaches one unit to each side, which gives 6 to 8. Its mesh
    // was moved only upwards, so that does not affect these values.
    h3dGetNodeAABB(models[1], &minX, nullptr, nullptr, &maxX, nullptr, nullptr);
    EXPECT_FLOAT_EQ(minX, 6.0f);
    EXPECT_FLOAT_EQ(maxX, 8.0f);
    EXPECT_FALSE(h3dGetError());
}

TEST_F(ApiTest, OptionsStatsAndCaps) {
    EXPECT_TRUE(std::isnan(h3dGetOption(99)));
    EXPECT_TRUE(h3dGetError());
    EXPECT_FALSE(h3dSetOption(0, 1));
    EXPECT_TRUE(h3dSetOption(H3DOptions::MaxAnisotropy, 8));
    EXPECT_EQ(h3dGetOption(H3DOptions::MaxAnisotropy), 8.0f);
    // There is a real device here, so the change re-creates the shadow target. The size is then
    // read from the buffer itself, because the stored option alone would not prove that the target
    // was rebuilt.
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 256));
    EXPECT_EQ(h3dGetOption(H3DOptions::ShadowMapSize), 256.0f);
    int w = 0, h = 0;
    gRDI->getRenderBufferSize(Modules::renderer().shadowTarget, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h3dGetCaps(H3DDeviceCaps::DepthTexSupported), 1);
    EXPECT_EQ(h3dGetCaps(13), 0);
    // As with the options, a number that names no statistic gives NaN, since 0 is an ordinary
    // result for a counter.
    EXPECT_TRUE(std::isnan(h3dGetStat(5, false)));
    // Both extensions are installed by h3dInit; names are compared exactly.
    EXPECT_TRUE(h3dCheckExtension("Terrain"));
    EXPECT_TRUE(h3dCheckExtension("Pyro"));
    EXPECT_FALSE(h3dCheckExtension("terrain"));
}

}  // namespace
