// Environment presets of the level project ("tracks/environments/<name>.env"),
// the three shared materials they fill (renderWorldGlobal, postBloom,
// postFinal) and their reflection and vignette maps (PNG). Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap, Rgb

#include <string>
#include <vector>

namespace orvocontent {

// One preset as the generator writes it; colours are 0xRRGGBB.
struct sEnvTable {
    std::string name;
    float altitude, azimuth;
    unsigned sunColor;
    float sunIntensity;
    unsigned backColor;
    bool fog;
    float fogDistance, fogCurvePow;
    unsigned fogColor;
    unsigned ambientBottom, ambientTop;
    float varX, varZ;
    std::string reflectionMap;  // texture resource name
    std::string skydomeMesh;    // model file, may be empty
    float bloomThreshold, bloomOffset, bloomGreyscale, skydomeIntensity;
    float r, g, b, scale;
    std::string vignetteMap;
};

// default, mainmenu, menu, garage, raffle, collections, then one per theme.
std::vector<sEnvTable> environmentTables(const std::vector<std::string>& themes);
std::string environmentJson(const sEnvTable& env);

// RGBA8 pixels (top row first) as PNG bytes.
std::string pngBytes(int width, int height, const std::vector<unsigned char>& rgba);

// The presets, the maps they name and the three materials.
void addEnvironments(FileMap& files, const std::vector<std::string>& themes);

}  // namespace orvocontent
