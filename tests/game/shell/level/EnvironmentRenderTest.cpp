// Environment set-up on a GLES2 context (Mesa): the sun light and the uniforms
// and samplers of the three shared materials, read back from the materials.
#include "LevelFixture.h"

#include "Core/world/GameWorld.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/Node.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"

#include <cstring>

using namespace Orvo;

namespace {

// These samplers must be declared here, because the tests read the textures back by these names.
// The post-bloom material is written empty, as only a uniform is read from it.
const char* const kGlobalMaterial =
    "<Material>\n  <Sampler name=\"reflectionMap\"/>\n  <Sampler name=\"vignetteMap\"/>\n</Material>\n";
const char* const kFinalMaterial = "<Material>\n  <Sampler name=\"vignetteMap\"/>\n</Material>\n";

// One uniform as four floats. Expected values spell out the components a setting does not use as
// 0, so those are compared as well.
struct F4 {
    float a, b, c, d;
};

// Adds a GL context, a render root and a game world to the level project. Each test parses or
// fills a preset, runs its setup on the world's render world and compares what the materials then
// hold.
class EnvironmentSetup : public leveltest::LevelProject {
protected:
    // The context comes first, since h3dInit needs a current one. The materials are written after
    // the base SetUp, which makes the scratch directory, and their directory becomes a resource
    // path before any test looks one up by name.
    void SetUp() override {
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        LevelProject::SetUp();
        leveltest::writeText(scratch + "/materials/renderWorldGlobal.material", kGlobalMaterial);
        leveltest::writeText(scratch + "/materials/postBloom.material", "<Material/>\n");
        leveltest::writeText(scratch + "/materials/postFinal.material", kFinalMaterial);
        renderRoot = new cRenderRoot(nullptr);
        ASSERT_TRUE(h3dInit(nullptr));
        renderRoot->addResourcePath(eRenderResourceType::Material, scratch + "/materials/");
        world = new cGameWorld();
    }
    // Undoes SetUp backwards: the world goes before the render root, both before h3dRelease, and
    // the context last, so that renderer objects are freed while GL is still there.
    void TearDown() override {
        delete world;
        delete renderRoot;
        h3dRelease();
        LevelProject::TearDown();
        context.destroy();
    }
    // Opens the material by name and reads one uniform. The -9 fill matches no expected value, so
    // a uniform that cannot be read also fails the comparison instead of passing as 0.
    static F4 uniform(const char* material, const char* name) {
        F4 v{-9, -9, -9, -9};
        cRenderResMaterial m(material);
        EXPECT_TRUE(m.getUniform(name, &v.a, &v.b, &v.c, &v.d)) << material << " " << name;
        return v;
    }
    // The tolerance absorbs float rounding, such as a cosine of 90 degrees that comes out near
    // 4e-8 and not exactly 0.
    static void expectNear(const F4& v, const F4& e, const char* what) {
        EXPECT_NEAR(v.a, e.a, 1e-4f) << what;
        EXPECT_NEAR(v.b, e.b, 1e-4f) << what;
        EXPECT_NEAR(v.c, e.c, 1e-4f) << what;
        EXPECT_NEAR(v.d, e.d, 1e-4f) << what;
    }

    hostegl::EglContext context;
    // Raw pointers, because TearDown needs a fixed order of deletion. They start null since gtest
    // runs TearDown even when an ASSERT ends SetUp early, and deleting null does nothing.
    cRenderRoot* renderRoot = nullptr;
    cGameWorld* world = nullptr;
};

// Gives every setting a value of its own where it can, so that a swapped channel or member shows
// up. Colours are bytes over 255: "804020" becomes 128/255, 64/255, 32/255.
TEST_F(EnvironmentSetup, TheMaterialsGetThePreset) {
    sEnvironmentParams p;
    const char text[] = R"({
      sunLight: { altitude: 0, azimuth: 0, color: "ff8000", backColor: "102030" },
      fog: { distance: 200, curvePow: 1.5, color: "804020" },
      ambientLight: { bottom_color: "0000ff", top_color: "ff0000", var_x: 0.1, var_z: 0.2 },
      reflectionMap: { filename: "textures/reflect.png" },
      postBloom: { threshold: 0.7, offset: 0.1, greyscale: 0.3, skydomeIntensity: 2 },
      postFinal: { r: 0.4, g: 0.5, b: 0.6, scale: 0.8, vignette_filename: "textures/vignette.png" }
    })";
    // The length leaves out the terminating zero that sizeof counts.
    ASSERT_TRUE(p.loadFromMemory(text, sizeof(text) - 1));
    cRenderNodeLight* sun = p.setup(world->getRenderWorld());
    ASSERT_NE(sun, nullptr);
    float r = 0, g = 0, b = 0;
    sun->getColor(r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(sun->getFov(), 0.0f);

    const char* global = "renderWorldGlobal.material";
    // The uniform is the negated third column of the sun's matrix: altitude 0 and azimuth 0 give
    // the column (0, 0, 1), hence (0, 0, -1).
    expectNear(uniform(global, "sunDirection"), {0, 0, -1, 0}, "sunDirection");
    expectNear(uniform(global, "sunColor"), {1, 128 / 255.0f, 0, 0}, "sunColor");
    expectNear(uniform(global, "sunBackColor"), {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 0}, "sunBackColor");
    expectNear(uniform(global, "lightAmbientBottom"), {0, 0, 1, 0}, "lightAmbientBottom");
    expectNear(uniform(global, "lightAmbientTop"), {1, 0, 0, 0}, "lightAmbientTop");
    expectNear(uniform(global, "lightAmbientSideVariance"), {0.1f, 0.2f, 0, 0}, "lightAmbientSideVariance");
    // Density is one over the distance, 1 / 200 = 0.005, with the curve power beside it in the
    // second component.
    expectNear(uniform(global, "fogDensity"), {0.005f, 1.5f, 0, 0}, "fogDensity");
    expectNear(uniform(global, "fogColor"), {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 0}, "fogColor");
    expectNear(uniform(global, "bloomSkydomeIntensity"), {2, 0, 0, 0}, "bloomSkydomeIntensity");
    expectNear(uniform(global, "coloringPfxParams"), {0.4f, 0.5f, 0.6f, 0.8f}, "coloringPfxParams");
    // The skydome intensity of 2 goes to two places: the fourth component here and the first of
    // bloomSkydomeIntensity in the global material.
    expectNear(uniform("postBloom.material", "bloomParams"), {0.7f, 0.1f, 0.3f, 2}, "bloomParams");
    expectNear(uniform("postFinal.material", "coloringPfxParams"), {0.4f, 0.5f, 0.6f, 0.8f}, "final colouring");

    const int reflect = h3dFindResource(eRenderResourceType::Texture, "textures/reflect.png");
    const int vignette = h3dFindResource(eRenderResourceType::Texture, "textures/vignette.png");
    // Checked before the samplers, since otherwise a texture that was not found could compare
    // equal to an unset sampler, 0 against 0.
    EXPECT_NE(reflect, 0);
    EXPECT_NE(vignette, 0);
    EXPECT_EQ(cRenderResMaterial(global).getTexture("reflectionMap"), reflect);
    EXPECT_EQ(cRenderResMaterial(global).getTexture("vignetteMap"), vignette);
    EXPECT_EQ(cRenderResMaterial("postFinal.material").getTexture("vignetteMap"), vignette);
    // The caller deletes the light that setup returns, and does so before TearDown deletes the
    // world it was set up in.
    delete sun;
}

// Each row checks a single uniform of one preset. With azimuth 90 at altitude 0 the third column
// is (1, 0, 0), so the direction written is (-1, 0, 0).
TEST_F(EnvironmentSetup, EdgeCases) {
    struct Case {
        const char* text;
        const char* material;
        const char* uniform;
        F4 expected;
    } cases[] = {
        // No fog: distance 100, power 1, white.
        {"{}", "renderWorldGlobal.material", "fogDensity", {0.01f, 1, 0, 0}},
        {"{}", "renderWorldGlobal.material", "fogColor", {1, 1, 1, 0}},
        // A fog object without a distance is no fog.
        {"{ fog: { curvePow: 2 } }", "renderWorldGlobal.material", "fogDensity", {0, 2, 0, 0}},
        // No postBloom: skydome intensity 0, both uniforms at least 0.05.
        {"{}", "renderWorldGlobal.material", "bloomSkydomeIntensity", {0.05f, 0, 0, 0}},
        {"{}", "postBloom.material", "bloomParams", {0, 0, 0, 0.05f}},
        // No postFinal: colouring scale 0, not 1.
        {"{}", "postFinal.material", "coloringPfxParams", {0, 0, 0, 0}},
        // Altitude 90 turns the sun's third column to the vertical.
        {"{ sunLight: { altitude: 90 } }", "renderWorldGlobal.material", "sunDirection", {0, 1, 0, 0}},
        {"{ sunLight: { altitude: 0, azimuth: 90 } }", "renderWorldGlobal.material", "sunDirection", {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        sEnvironmentParams p;
        ASSERT_TRUE(p.loadFromMemory(c.text, static_cast<unsigned>(std::strlen(c.text))));
        cRenderNodeLight* sun = p.setup(world->getRenderWorld());
        expectNear(uniform(c.material, c.uniform), c.expected, (std::string(c.text) + " " + c.uniform).c_str());
        // Removed within the pass, so the next preset does not set up its sun beside this one.
        delete sun;
    }
}

// The rebuilt sun matrix has no roll: its first two columns come from the third
// and a reference axis, (0, 0, 1) unless the third column is nearly along z.
TEST_F(EnvironmentSetup, TheSunIsRebuiltWithoutRoll) {
    // In both rows the reference axis is already perpendicular to the third column, so x is the
    // reference itself, and y is x cross the third column: (0, 0, 1) x (0, -1, 0) = (1, 0, 0). The
    // second row needs the other reference because (0, 0, 1) would be parallel to the column and
    // their cross product zero.
    struct Case {
        float altitude, azimuth;
        float x[3], y[3];
    } cases[] = {
        {90, 0, {0, 0, 1}, {1, 0, 0}},   // third column (0, -1, 0): reference (0, 0, 1)
        {0, 0, {1, 0, 0}, {0, -1, 0}},   // third column (0, 0, 1): reference (1, 0, 0)
    };
    for (const Case& c : cases) {
        sEnvironmentParams p;
        // The angles are set directly, without parsing, so the other members keep their
        // construction values.
        p.sunAltitude = c.altitude;
        p.sunAzimuth = c.azimuth;
        cRenderNodeLight* sun = p.setup(world->getRenderWorld());
        const float* rel = nullptr;
        const float* abs = nullptr;
        sun->getTransformMatrices(&rel, &abs);
        ASSERT_NE(rel, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(rel[k], c.x[k], 1e-4f) << c.altitude << " x" << k;
            // The matrix is stored column by column, four floats each, so the second column starts
            // at index 4.
            EXPECT_NEAR(rel[4 + k], c.y[k], 1e-4f) << c.altitude << " y" << k;
        }
        delete sun;
    }
}

// A level created as a whole in a world: the environment by name, its sun, and a
// missing preset logged.
TEST_F(EnvironmentSetup, ALevelCreatesItsEnvironment) {
    // The level gets no environment name before create(), so the preset it finds is the one called
    // "default".
    leveltest::writeText(root + "environments/default.env", "{ sunLight: { altitude: 45 } }");
    cLevel level(world, true);
    level.create();
    EXPECT_NE(level.getSun(), nullptr);
    // The preset names no skydome mesh, so none is created.
    EXPECT_EQ(level.getSkydome(), nullptr);
    level.setEnvironmentName("none");
    // There is no "none.env". The sun of the earlier preset must go all the same, not stay behind
    // as the level's sun.
    level.createEnvironment();
    EXPECT_EQ(level.getSun(), nullptr);
    level.destroy(true);
}

}  // namespace
