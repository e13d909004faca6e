// Environment presets read from ".env" text: defaults of missing objects and
// members, colours and intensities, the fog density, and the project's cache.
#include "LevelFixture.h"

#include "game/shell/level/EnvironmentParams.h"
#include "support/LogCapture.h"

#include <cstring>

namespace {

// Uses EXPECT because a gtest ASSERT can only stand in a function returning void. After a failed
// load the caller still gets the params and goes on comparing.
sEnvironmentParams parse(const char* text) {
    sEnvironmentParams p;
    EXPECT_TRUE(p.loadFromMemory(text, static_cast<unsigned>(std::strlen(text)))) << text;
    return p;
}

// The digits form one number whose lowest byte is blue. Reading stops at the first character that
// is not a hex digit, so "12zz" is 0x12 and gives blue 18/255 with no red or green. Empty and null
// text are black.
TEST(EnvironmentParams, ColoursAreHexadecimalRgb) {
    struct Case {
        const char* text;
        float r, g, b;
    } cases[] = {{"ff8000", 1, 128 / 255.0f, 0}, {"", 0, 0, 0}, {"0000ff", 0, 0, 1}, {"FFffFF", 1, 1, 1},
                 {"12zz", 0, 0, 0x12 / 255.0f}, {nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        const Orvo::vec3 v = sEnvironmentParams::parseColor(c.text);
        EXPECT_NEAR(v.x, c.r, 1e-5f) << (c.text ? c.text : "null");
        EXPECT_NEAR(v.y, c.g, 1e-5f) << (c.text ? c.text : "null");
        EXPECT_NEAR(v.z, c.b, 1e-5f) << (c.text ? c.text : "null");
    }
}

// Fog alone keeps its construction values when its object is missing. Once the object is there,
// its missing members read 0 too: a fog with only "00ff00" has curve 0. A distance of 50 gives
// density 1 / 50 = 0.02, a negative one gives 0, and a quoted "45" counts as a number.
TEST(EnvironmentParams, MissingObjectsAndMembers) {
    struct Case {
        const char* text;
        float fogDensity, fogCurve, fogRed, skydomeIntensity, coloringScale, altitude, threshold;
    } cases[] = {
        // Construction values only for the fog; everything else reads 0.
        {"{}", 0.01f, 1, 1, 0, 0, 0, 0},
        {"{ fog: { distance: 50, curvePow: 2, color: \"ff0000\" } }", 0.02f, 2, 1, 0, 0, 0, 0},
        // A fog object without a distance: no fog, not an infinite density.
        {"{ fog: { color: \"00ff00\" } }", 0, 0, 0, 0, 0, 0, 0},
        {"{ fog: { distance: -5 } }", 0, 0, 0, 0, 0, 0, 0},
        {"{ postBloom: { threshold: 0.8, skydomeIntensity: 1.5 }, postFinal: { scale: 1 } }", 0.01f, 1, 1, 1.5f, 1,
         0, 0.8f},
        {"{ sunLight: { altitude: \"45\", azimuth: 30 } }", 0.01f, 1, 1, 0, 0, 45, 0},
    };
    for (const Case& c : cases) {
        const sEnvironmentParams p = parse(c.text);
        EXPECT_NEAR(p.getFogDensity(), c.fogDensity, 1e-6f) << c.text;
        EXPECT_FLOAT_EQ(p.fogCurvePow, c.fogCurve) << c.text;
        EXPECT_FLOAT_EQ(p.fogColor.x, c.fogRed) << c.text;
        EXPECT_FLOAT_EQ(p.skydomeIntensity, c.skydomeIntensity) << c.text;
        EXPECT_FLOAT_EQ(p.coloringScale, c.coloringScale) << c.text;
        EXPECT_FLOAT_EQ(p.sunAltitude, c.altitude) << c.text;
        EXPECT_FLOAT_EQ(p.bloomThreshold, c.threshold) << c.text;
    }
    // Params that were never loaded differ from those loaded from "{}": altitude is 90 here but 0
    // there, so loading overwrites these members even when their objects are missing.
    const sEnvironmentParams fresh;
    EXPECT_FLOAT_EQ(fresh.sunAltitude, 90.0f);
    EXPECT_FLOAT_EQ(fresh.coloringScale, 1.0f);
    EXPECT_FLOAT_EQ(fresh.skydomeIntensity, 1.0f);
}

// A missing intensity must leave the colour as it is. Read as 0 like other missing members, it
// would turn the back colour black.
TEST(EnvironmentParams, IntensitiesScaleOnlyWhenPresent) {
    const sEnvironmentParams p = parse(R"({
      sunLight: { color: "ff8000", colorIntensity: 2, backColor: "808080" },
      ambientLight: { bottom_color: "010203", top_color: "ffffff", var_x: 0.25, var_z: "0.5" },
      reflectionMap: { filename: "textures/reflection.png" },
      skydomeMesh: { filename: "models/sky.h3d" },
      postFinal: { r: 0.1, g: 0.2, b: 0.3, scale: 0.9, vignette_filename: "textures/vignette.png" }
    })");
    // ff with intensity 2 gives 1 * 2 = 2; the product is not clamped to 1.
    EXPECT_FLOAT_EQ(p.sunColor.x, 2.0f);
    EXPECT_NEAR(p.sunColor.y, 2.0f * 128 / 255.0f, 1e-5f);
    EXPECT_NEAR(p.sunBackColor.x, 128 / 255.0f, 1e-5f);
    EXPECT_NEAR(p.ambientBottomColor.z, 3 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.ambientSideVariance.x, 0.25f);
    // var_z lands in the second component of the pair, here from a quoted number.
    EXPECT_FLOAT_EQ(p.ambientSideVariance.y, 0.5f);
    EXPECT_EQ(p.reflectionMap, "textures/reflection.png");
    EXPECT_EQ(p.skydomeMesh, "models/sky.h3d");
    EXPECT_EQ(p.vignetteMap, "textures/vignette.png");
    EXPECT_FLOAT_EQ(p.coloring.z, 0.3f);
    EXPECT_FLOAT_EQ(p.coloringScale, 0.9f);
}

// A suite of its own, because gtest does not allow TEST and TEST_F under one suite name.
class EnvironmentFiles : public leveltest::LevelProject {};

// A preset that loaded comes back as the same pointer. A failure is not remembered: "night" is
// null at first and is found once its file exists.
TEST_F(EnvironmentFiles, PresetsAreCachedByNameAndFailuresRetried) {
    leveltest::writeText(root + "environments/day.env", "{ fog: { distance: 40 } }");
    leveltest::writeText(root + "environments/broken.env", "{ fog: { distance: ");
    sEnvironmentParams* day = project->getEnvironmentParams("day");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->name, "day");
    EXPECT_FLOAT_EQ(day->fogDistance, 40.0f);
    EXPECT_EQ(project->getEnvironmentParams("day"), day);
    EXPECT_EQ(project->getEnvironmentParams("night"), nullptr);
    // Starts after the lookup of "night", so it holds only what the broken preset logs. The check
    // wants the file's path and leaves the wording after it open.
    testsupport::LogCapture log;
    EXPECT_EQ(project->getEnvironmentParams("broken"), nullptr);
    EXPECT_TRUE(log.contains("environments/broken.env: ")) << log.dump();
    leveltest::writeText(root + "environments/night.env", "{}");
    EXPECT_NE(project->getEnvironmentParams("night"), nullptr);
}

}  // namespace
