// An environment preset: the sun, fog, ambient light, reflection map, skydome,
// bloom and the final colour pass of a 3D scene. Presets are relaxed-JSON ".env"
// files of the level project, loaded and cached by cResourceProject; setup()
// makes the sun light of a render world and writes the preset into the shared
// materials "renderWorldGlobal.material", "postBloom.material" and
// "postFinal.material". Main thread only.
#pragma once

#include "Core/math/Math.h"

#include <string>

class json_node;

namespace Orvo {
class cRenderNodeLight;
class cRenderWorld;
}  // namespace Orvo

struct sEnvironmentParams {
    sEnvironmentParams();

    // Fills every field from a parsed ".env" root (see the .cpp for the defaults
    // of missing members).
    void load(const json_node& root);
    // Parses a copy of the bytes and loads them; false (fields untouched) when
    // the text does not parse.
    // `error`, when given, receives the parser's message.
    bool loadFromMemory(const void* data, unsigned size, std::string* error = nullptr);
    // Creates the sun light in the render world (the caller owns it) and writes
    // the preset into the three shared materials.
    Orvo::cRenderNodeLight* setup(Orvo::cRenderWorld* renderWorld) const;

    // "ff8000" -> (1, 0.502, 0): hexadecimal digits read as one 0xRRGGBB number;
    // empty text gives black.
    static Orvo::vec3 parseColor(const char* text);
    // The first uniform value of "fogDensity": 1 / distance, 0 for a distance <= 0.
    float getFogDensity() const;

    std::string name;
    float sunAltitude;  // degrees
    float sunAzimuth;   // degrees
    Orvo::vec3 sunColor;
    Orvo::vec3 sunBackColor;
    float fogDistance;
    float fogCurvePow;
    Orvo::vec3 fogColor;
    Orvo::vec3 ambientBottomColor;
    Orvo::vec3 ambientTopColor;
    Orvo::vec2 ambientSideVariance;  // var_x, var_z
    std::string reflectionMap;
    std::string skydomeMesh;
    float bloomThreshold;
    float bloomOffset;
    float bloomGreyscale;
    float skydomeIntensity;
    Orvo::vec3 coloring;
    float coloringScale;
    std::string vignetteMap;
};
