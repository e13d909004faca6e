/*
 * Turns an environment preset from JSON into plain fields and then into render state.
 * loadFromMemory parses the bytes and hands the root to load, which fills the fields without
 * touching the renderer. setup reads those fields later, builds the sun light first and takes the
 * sun direction from that light's matrix, then writes uniforms and textures into three materials
 * found by file name. Because these materials are shared, the values of the latest setup call
 * replace those of an earlier one.
 */
#include "game/shell/level/EnvironmentParams.h"

#include "Core/files/JsonNode.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Orvo;

namespace {

const float kDegToRad = 3.14159265358979f / 180.0f;
const int kReflectionTextureFlags = 256;
const int kVignetteTextureFlags = 4;

float number(const json_node& object, const char* member) { return object.child(member).value_float(); }

vec3 colour(const json_node& object, const char* member) {
    return sEnvironmentParams::parseColor(object.child(member).value_string());
}

// The colour times the intensity member, when that member is present.
vec3 intensityColour(const json_node& object, const char* member, const char* intensity) {
    vec3 c = colour(object, member);
    json_node i = object.child(intensity);
    // An absent intensity leaves the colour as it is, while an intensity of 0 turns it black. The
    // product is not clamped: "ff8000" with intensity 2 gives about (2, 1.004, 0).
    if (i) c *= i.value_float();
    return c;
}

cRenderResMaterial loadedMaterial(const char* name) {
    cRenderResMaterial material(name);
    // Loads from file only when the material is not loaded yet, so repeated setup calls do not
    // read it again.
    if (!material.empty() && !material.isLoaded()) material.loadFromFile();
    return material;
}

}  // namespace

// These values describe a preset that was never loaded. After load only the fog defaults can
// survive, and only when the root has no "fog" object.
sEnvironmentParams::sEnvironmentParams()
    : sunAltitude(90.0f),
      sunAzimuth(0.0f),
      sunColor(0, 0, 0),
      sunBackColor(0, 0, 0),
      fogDistance(100.0f),
      fogCurvePow(1.0f),
      fogColor(1, 1, 1),
      ambientBottomColor(0, 0, 0),
      ambientTopColor(0, 0, 0),
      ambientSideVariance(0, 0),
      bloomThreshold(1.0f),
      bloomOffset(0.0f),
      bloomGreyscale(0.0f),
      skydomeIntensity(1.0f),
      coloring(0, 0, 0),
      coloringScale(1.0f) {}

vec3 sEnvironmentParams::parseColor(const char* text) {
    if (!text || !*text) return vec3(0, 0, 0);
    const unsigned value = hatoui(text, text + std::strlen(text));
    // For "ff8000" the shifts give 255, 128 and 0, and 128 / 255 is about 0.502. The masks drop
    // everything above the low 24 bits.
    return vec3(static_cast<float>((value >> 16) & 0xff) / 255.0f, static_cast<float>((value >> 8) & 0xff) / 255.0f,
                static_cast<float>(value & 0xff) / 255.0f);
}

float sEnvironmentParams::getFogDensity() const {
    // A "fog" object without "distance" reads 0: no fog rather than an infinite density.
    if (!(fogDistance > 0.0f)) return 0.0f;
    // A distance of 100 gives 0.01. The negated test above also catches NaN, which a plain "<= 0"
    // would let through.
    return 1.0f / fogDistance;
}

void sEnvironmentParams::load(const json_node& root) {
    // Every member but the fog's and the two intensities is read whether present
    // or not: a missing number is 0 and a missing text empty.
    const json_node sun = root.child("sunLight");
    sunAltitude = number(sun, "altitude");
    sunAzimuth = number(sun, "azimuth");
    sunColor = intensityColour(sun, "color", "colorIntensity");
    sunBackColor = intensityColour(sun, "backColor", "backColorIntensity");

    const json_node fog = root.child("fog");
    // Without a "fog" object the three fields keep what they held, which on a reused object is the
    // fog of the previous load.
    if (fog) {
        fogDistance = number(fog, "distance");
        fogCurvePow = number(fog, "curvePow");
        fogColor = colour(fog, "color");
    }

    const json_node ambient = root.child("ambientLight");
    ambientBottomColor = colour(ambient, "bottom_color");
    ambientTopColor = colour(ambient, "top_color");
    ambientSideVariance = vec2(number(ambient, "var_x"), number(ambient, "var_z"));

    // The text members are copied into std::string fields, so they outlive the parsed document
    // that loadFromMemory drops on return.
    reflectionMap = root.child("reflectionMap").child("filename").value_string();
    skydomeMesh = root.child("skydomeMesh").child("filename").value_string();

    const json_node bloom = root.child("postBloom");
    bloomThreshold = number(bloom, "threshold");
    bloomOffset = number(bloom, "offset");
    bloomGreyscale = number(bloom, "greyscale");
    skydomeIntensity = number(bloom, "skydomeIntensity");

    const json_node post = root.child("postFinal");
    coloring = vec3(number(post, "r"), number(post, "g"), number(post, "b"));
    coloringScale = number(post, "scale");
    vignetteMap = post.child("vignette_filename").value_string();
}

bool sEnvironmentParams::loadFromMemory(const void* data, unsigned size, std::string* error) {
    if (!data || size == 0) {
        if (error) *error = "empty file";
        return false;
    }
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root) {
        // Gives the parser's description, or "no root object" when it has none, followed by the
        // line number.
        if (error) {
            *error = std::string(doc.errorDesc() ? doc.errorDesc() : "no root object") + " at line " +
                     std::to_string(doc.errorLine());
        }
        return false;
    }
    load(root);
    return true;
}

// Leaves skydomeMesh alone; cLevel::createEnvironment loads that model itself after this call.
cRenderNodeLight* sEnvironmentParams::setup(cRenderWorld* renderWorld) const {
    cRenderResMaterial lightMaterial("");
    cRenderNodeLight* sun = new cRenderNodeLight(renderWorld, lightMaterial);
    sun->setAttenuation(0.0f, 1e20f);
    sun->setFov(0.0f);
    sun->setShadowParams(1, 64.0f, 0.0f, false);
    // The fields hold degrees and the light takes radians, so an altitude of 90 is passed as about
    // 1.5708.
    sun->setTransform(0.0f, 0.0f, 0.0f, sunAltitude * kDegToRad, sunAzimuth * kDegToRad, 0.0f, 1.0f, 1.0f, 1.0f);

    // The same direction without roll: the first two columns rebuilt from the third.
    const float* relative = nullptr;
    const float* absolute = nullptr;
    sun->getTransformMatrices(&relative, &absolute);
    if (relative) {
        float m[16];
        // Works on a copy, so the elements not rebuilt below, the translation among them, go back
        // unchanged.
        std::memcpy(m, relative, sizeof(m));
        const vec3 z(m[8], m[9], m[10]);
        // The helper axis must not be nearly parallel to z, or the cross product below would
        // shrink towards zero. Z serves until the light's axis comes within about 18 degrees of
        // vertical (cosine 0.95); from there X takes over.
        const vec3 a = std::fabs(z.z) >= 0.95f ? vec3(1, 0, 0) : vec3(0, 0, 1);
        const vec3 y(a.y * z.z - a.z * z.y, a.z * z.x - a.x * z.z, a.x * z.y - a.y * z.x);
        const vec3 x(z.y * y.z - z.z * y.y, z.z * y.x - z.x * y.z, z.x * y.y - z.y * y.x);
        m[0] = x.x;
        m[1] = x.y;
        m[2] = x.z;
        m[4] = y.x;
        m[5] = y.y;
        m[6] = y.z;
        sun->setTransformMatrix(m);
    }
    sun->setColor(sunColor.x, sunColor.y, sunColor.z);

    vec3 direction(0, 0, 0);
    // Fetched again because setTransformMatrix has changed the transform since the first call. The
    // shader direction is the negated third column, and stays zero when there is no matrix.
    sun->getTransformMatrices(&relative, &absolute);
    if (absolute) direction = vec3(-absolute[8], -absolute[9], -absolute[10]);

    // The floor of 0.05 also covers a preset without "postBloom", whose intensity reads as 0. The
    // same clamped value goes to the global material and to the fourth component of bloomParams.
    const float intensity = skydomeIntensity > 0.05f ? skydomeIntensity : 0.05f;
    cRenderResTexture reflection(reflectionMap.c_str(), kReflectionTextureFlags);
    cRenderResTexture vignette(vignetteMap.c_str(), kVignetteTextureFlags);

    cRenderResMaterial global = loadedMaterial("renderWorldGlobal.material");
    global.setUniform("sunDirection", direction.x, direction.y, direction.z, 0.0f, true);
    global.setUniform("sunColor", sunColor.x, sunColor.y, sunColor.z, 0.0f, true);
    global.setUniform("sunBackColor", sunBackColor.x, sunBackColor.y, sunBackColor.z, 0.0f, true);
    global.setUniform("lightAmbientBottom", ambientBottomColor.x, ambientBottomColor.y, ambientBottomColor.z, 0.0f,
                      true);
    global.setUniform("lightAmbientTop", ambientTopColor.x, ambientTopColor.y, ambientTopColor.z, 0.0f, true);
    global.setUniform("lightAmbientSideVariance", ambientSideVariance.x, ambientSideVariance.y, 0.0f, 0.0f, true);
    global.setTexture("reflectionMap", reflection, -1, false);
    // Density and curve exponent share one uniform: x is 1 / distance, y is fogCurvePow.
    global.setUniform("fogDensity", getFogDensity(), fogCurvePow, 0.0f, 0.0f, true);
    global.setUniform("fogColor", fogColor.x, fogColor.y, fogColor.z, 0.0f, true);
    global.setUniform("bloomSkydomeIntensity", intensity, 0.0f, 0.0f, 0.0f, true);
    global.setUniform("coloringPfxParams", coloring.x, coloring.y, coloring.z, coloringScale, true);
    global.setTexture("vignetteMap", vignette, -1, false);

    cRenderResMaterial bloom = loadedMaterial("postBloom.material");
    bloom.setUniform("bloomParams", bloomThreshold, bloomOffset, bloomGreyscale, intensity, true);

    cRenderResMaterial finalPass = loadedMaterial("postFinal.material");
    // Repeats the colouring and vignette already written to the global material, so a change to
    // either has to be made in both places.
    finalPass.setUniform("coloringPfxParams", coloring.x, coloring.y, coloring.z, coloringScale, true);
    finalPass.setTexture("vignetteMap", vignette, -1, false);
    return sun;
}
