// The mesh draw function on Mesa: buffers, layout and per-object uniforms reach the GPU, materials
// are bound only when they change, and batches that cannot be drawn are skipped. The renderer's
// frame is played by draw hooks over the device's one-colour shader.
#include "renderer/ModulesStats.h"
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/fixtures/SceneFixture.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"
#include "renderer/scene/SceneDrawHooks.h"
#include "renderer/shader/ShaderCombination.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Heron3D;

namespace {

ShaderCombination gComb;
std::vector<std::string> gMaterialCalls;
std::map<std::string, std::vector<float>> gColors;

void bindComb() {
    gRDI->bindShader(gComb.deviceShader);
    const Matrix4f identity;
    gRDI->setShaderConst(gComb.uni_viewProjMat, RDIShaderConstType::CONST_FLOAT44, identity.x);
}

bool testSetMaterial(MaterialResource* mat, MaterialResource* modelMat, const std::string& context) {
    gMaterialCalls.push_back((mat != nullptr ? mat->getName() : "null") + "/" +
                             (modelMat != nullptr ? modelMat->getName() : "null") + "/" + context);
    if (mat == nullptr || gColors.count(mat->getName()) == 0) return false;
    bindComb();
    gRDI->setShaderConst(gRDI->getShaderConstLoc(gComb.deviceShader, "color"), RDIShaderConstType::CONST_FLOAT4,
                         gColors[mat->getName()].data());
    return true;
}

int testBindDebugShader() {
    bindComb();
    return gRDI->getShaderConstLoc(gComb.deviceShader, "color");
}

ShaderCombination* testActiveShader() { return &gComb; }

class MeshDrawTest : public h3dfix::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        MeshNode::rendererInit();
        ASSERT_NE(MeshNode::getVertexLayout(), 0u);
        ASSERT_TRUE(createShaderComb(gRDI->getDefaultVSCode(), gRDI->getDefaultFSCode(), gComb));
        gSceneDrawHooks.setMaterial = testSetMaterial;
        gSceneDrawHooks.bindDebugShader = testBindDebugShader;
        gSceneDrawHooks.activeShader = testActiveShader;
        gMaterialCalls.clear();
        gColors = {{"red", {1, 0, 0, 1}}, {"green", {0, 1, 0, 1}}};

        h3dfix::GeometryWriter w;  // a quad over the whole clip space, two triangles
        w.positions({Vec3f(-1, -1, 0), Vec3f(1, -1, 0), Vec3f(1, 1, 0), Vec3f(-1, 1, 0)});
        w.triangles({0, 1, 2, 2, 3, 0});
        geo = loadGeometry("quad.geo", w.bytes());
        ASSERT_NE(geo, nullptr);
        frustum.buildBoxFrustum(Matrix4f(), -10, 10, -10, 10, 10, -10);
        gRDI->setViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        gSceneDrawHooks = SceneDrawHooks();
        releaseShaderComb(gComb);
        SceneTest::TearDown();
    }

    // A model with one mesh per entry: material name and batch count.
    ModelNode* addModel(const std::vector<std::pair<std::string, uint32_t>>& meshes) {
        ModelNodeTpl tpl("model", geo);
        for (const auto& m : meshes)
            tpl.children.push_back(new MeshNodeTpl("mesh", material(m.first), 4, 0, m.second, 0, 3));
        return static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
    }
    // Clears to black, collects and draws the queue; returns the RGBA of pixel (x, y).
    std::vector<uint8_t> drawAndRead(bool debugView, const std::string& classFilter = "", int x = 32, int y = 32) {
        const float black[4] = {0, 0, 0, 1};
        gRDI->clear(RenderDevice::CLR_COLOR_RT0 | RenderDevice::CLR_DEPTH, black);
        h3dBgfx::sFrustumList list;
        list.add(frustum, -1);
        sm().collectRenderables(list, Vec3f());
        sm().updateRenderableQueue(0, 0, Vec3f(), RenderingOrder::None);
        const uint32_t count = uint32_t(sm().getRenderQueue().size());
        if (count != 0)
            MeshNode::rendererDraw(0, count - 1, "AMBIENT", classFilter, debugView, &frustum, nullptr,
                                   RenderingOrder::None);
        std::vector<uint8_t> pixel(4);
        h3dGL::gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    GeometryResource* geo = nullptr;
    Frustum frustum;
};

TEST_F(MeshDrawTest, AMeshDrawsItsBatchWithItsMaterialAndWorldMatrix) {
    ModelNode* model = addModel({{"red", 6}});
    gltest::GLCallCounter calls;
    const float batchesBefore = Modules::stats().getStat(EngineStats::BatchCount, true);
    EXPECT_EQ(drawAndRead(false), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(calls.count("glDrawElements"), 1) << calls.summary();
    EXPECT_EQ(gMaterialCalls, (std::vector<std::string>{"red/null/AMBIENT"}));
    EXPECT_EQ(Modules::stats().getStat(EngineStats::BatchCount, false), batchesBefore + 1.0f);
    EXPECT_EQ(Modules::stats().getStat(EngineStats::TriCount, false), 2.0f);

    // The world matrix moves the quad: shifted right by one, the left half of the target stays black.
    model->setTransform(Vec3f(1, 0, 0), Vec3f(), Vec3f(1, 1, 1));
    EXPECT_EQ(drawAndRead(false, "", 16, 32), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(drawAndRead(false, "", 48, 32), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(MeshDrawTest, MaterialsAreBoundOnlyWhenTheyChange) {
    addModel({{"red", 6}, {"red", 6}, {"green", 6}});
    gltest::GLCallCounter calls;
    EXPECT_EQ(drawAndRead(false), (std::vector<uint8_t>{0, 255, 0, 255})) << "the last mesh drawn is green";
    EXPECT_EQ(gMaterialCalls, (std::vector<std::string>{"red/null/AMBIENT", "green/null/AMBIENT"}));
    EXPECT_EQ(calls.count("glDrawElements"), 3);

    // The model material takes part in the comparison.
    gMaterialCalls.clear();
    sm().removeNode(*sm().getTopLevelNodes()[0]);
    ModelNode* model = addModel({{"red", 6}});
    model->setParamI(ModelNodeParams::MatResI, material("paint")->getHandle());
    drawAndRead(false);
    EXPECT_EQ(gMaterialCalls, (std::vector<std::string>{"red/paint/AMBIENT"}));
}

TEST_F(MeshDrawTest, UndrawableMeshesAreSkipped) {
    // A failed material is forgotten (the next mesh tries again), a batch past the indices is skipped.
    addModel({{"broken", 6}, {"broken", 6}, {"red", 12}, {"green", 3}});
    gltest::GLCallCounter calls;
    drawAndRead(false);
    EXPECT_EQ(gMaterialCalls,
              (std::vector<std::string>{"broken/null/AMBIENT", "broken/null/AMBIENT", "green/null/AMBIENT"}));
    EXPECT_EQ(calls.count("glDrawElements"), 1);

    // Without a frustum, or without the frame's hooks, nothing is drawn.
    calls.reset();
    MeshNode::rendererDraw(0, 3, "AMBIENT", "", false, nullptr, nullptr, RenderingOrder::None);
    gSceneDrawHooks.activeShader = nullptr;
    MeshNode::rendererDraw(0, 3, "AMBIENT", "", false, &frustum, nullptr, RenderingOrder::None);
    EXPECT_EQ(calls.count("glDrawElements"), 0);
}

TEST_F(MeshDrawTest, ClassFilterAndDebugView) {
    ModelNode* model = addModel({{"red", 6}});
    sm().updateNodes();
    MeshNode* mesh = model->getMeshList()[0];
    mesh->setParamStr(SceneNodeParams::ClassStr, "car.body");
    EXPECT_EQ(drawAndRead(false, "car"), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(drawAndRead(false, "truck"), (std::vector<uint8_t>{0, 0, 0, 255}));

    // The debug view ignores class and material and colours by LOD level (7 counts as 4).
    gMaterialCalls.clear();
    const struct {
        int lod;
        std::vector<uint8_t> rgba;
    } cases[] = {{0, {128, 191, 255, 255}}, {1, {64, 191, 191, 255}}, {7, {191, 128, 64, 255}}};
    for (const auto& c : cases) {
        mesh->setParamI(MeshNodeParams::LodLevelI, c.lod);
        const std::vector<uint8_t> px = drawAndRead(true, "truck");
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[size_t(k)], c.rgba[size_t(k)], 1) << c.lod << " " << k;
    }
    EXPECT_TRUE(gMaterialCalls.empty());
}

}  // namespace
