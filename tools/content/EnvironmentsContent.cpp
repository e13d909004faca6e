/*
 * Produces the lighting environments as JSON, the textures they name and the global materials.
 * Each environment begins as a copy of the same base values and environmentTables changes what
 * differs; addEnvironments then serialises each one and collects its texture names. The textures
 * are drawn from those names afterwards, so a new map name in a table gets an image without
 * further registration, its look chosen by words within the name.
 */
#include "tools/content/EnvironmentsContent.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace orvocontent {

namespace {

// Keeps the low 24 bits and pads to six digits, so a colour without red keeps its leading zeros:
// 0x0000ff gives "0000ff".
std::string hex(unsigned colour) {
    char text[16];
    std::snprintf(text, sizeof(text), "%06x", colour & 0xffffffu);
    return text;
}

// A change here reaches each environment that does not set the field itself, including the ones
// derived from "garage".
sEnvTable base(const std::string& name) {
    sEnvTable e;
    e.name = name;
    e.altitude = 50;
    e.azimuth = 30;
    e.sunColor = 0xfff2d8;
    // The shaders add the sun, the sky's and the ground's ambient and the material's own ambient: an
    // upward face in full sun comes out about as bright as its diffuse colour.
    e.sunIntensity = 0.65f;
    e.backColor = 0x404860;
    e.fog = true;
    e.fogDistance = 400;
    e.fogCurvePow = 1.5f;
    e.fogColor = 0xb8c8e0;
    e.ambientBottom = 0x303028;
    e.ambientTop = 0x405068;
    e.varX = 0.1f;
    e.varZ = 0.05f;
    e.reflectionMap = "env/reflection_default.png";
    e.skydomeMesh = "models/skydome/default.h3d";
    e.bloomThreshold = 0.8f;
    e.bloomOffset = 0.1f;
    e.bloomGreyscale = 0.0f;
    e.skydomeIntensity = 1.0f;
    e.r = 1.0f;
    e.g = 1.0f;
    e.b = 1.0f;
    e.scale = 1.0f;
    e.vignetteMap = "env/vignette.png";
    return e;
}

// The callback through which stb_image_write delivers its output; context is the string passed by
// pngBytes. Appending keeps the bytes whole however many pieces they come in.
void addWriter(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A vertical sky gradient from `top` to `bottom`.
std::string gradientPng(int w, int h, unsigned top, unsigned bottom) {
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        // Runs from 0 in the first row to 1 in the last, so both end colours appear exactly. A
        // single row takes the top colour instead of dividing by zero.
        const float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
            for (int c = 0; c < 3; ++c) {
                // Picks red, green and blue with shifts of 16, 8 and 0.
                const int shift = 16 - 8 * c;
                const float a = static_cast<float>((top >> shift) & 0xff), b = static_cast<float>((bottom >> shift) & 0xff);
                // With 32 rows and red going from 240 to 128, row 10 has t = 10 / 31 and gets 204.
                p[c] = static_cast<unsigned char>(std::lround(a + (b - a) * t));
            }
            p[3] = 255;
        }
    }
    return pngBytes(w, h, px);
}

// White in the middle, darker towards the corners.
std::string vignettePng(int size) {
    std::vector<unsigned char> px(static_cast<size_t>(size * size * 4));
    // The centre lies between the pixels for an even size: 63.5 for 128, so columns 0 and 127 map
    // to -1 and 1. The size must be at least 2, as c is a divisor.
    const float c = 0.5f * static_cast<float>(size - 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) - c) / c, dy = (static_cast<float>(y) - c) / c;
            // Dividing by the root of 2 puts the corners at a distance of about 1.
            const float d = std::sqrt(dx * dx + dy * dy) / 1.4142f;
            // Full white up to 0.6, then a straight fall to 0.4 at the corners. The middle of an
            // edge, at about 0.707, comes out near 214 and a corner at 102.
            const float v = d < 0.6f ? 1.0f : 1.0f - 0.6f * (d - 0.6f) / 0.4f;
            unsigned char* p = &px[static_cast<size_t>((y * size + x) * 4)];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(255.0f * v));
            p[3] = 255;
        }
    }
    return pngBytes(size, size, px);
}

}  // namespace

// Expects width * height * 4 bytes in rows without padding, hence the stride of width * 4. If the
// encoder fails, the string stays empty, and buildContentSet rejects an empty file.
std::string pngBytes(int width, int height, const std::vector<unsigned char>& rgba) {
    std::string out;
    stbi_write_png_to_func(addWriter, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

std::vector<sEnvTable> environmentTables(const std::vector<std::string>& themes) {
    std::vector<sEnvTable> out;
    out.push_back(base("default"));
    sEnvTable menu = base("mainmenu");
    menu.altitude = 35;
    menu.azimuth = 140;
    menu.fogDistance = 250;
    out.push_back(menu);
    // push_back has stored a copy, so renaming the local one adds a second environment with the
    // same look and leaves "mainmenu" as it was.
    menu.name = "menu";
    out.push_back(menu);
    sEnvTable garage = base("garage");
    garage.altitude = 70;
    garage.fog = false;
    // The skydome entry is still written to the JSON, with an empty file name, whereas switching
    // fog off drops the whole fog object.
    garage.skydomeMesh.clear();
    garage.ambientTop = 0x606878;
    garage.scale = 0.9f;
    out.push_back(garage);
    // Copied from the garage, not from base, so later changes to the garage's values carry over to
    // this one and to "collections".
    sEnvTable raffle = garage;
    raffle.name = "raffle";
    raffle.sunColor = 0xffe0a0;
    raffle.bloomThreshold = 0.6f;
    out.push_back(raffle);
    sEnvTable collections = garage;
    collections.name = "collections";
    collections.ambientBottom = 0x202840;
    out.push_back(collections);
    for (const std::string& t : themes) {
        sEnvTable e = base(t);
        // The theme's name alone decides: one containing "desert" gets the desert look, any other
        // the green one. The word also forms the texture and skydome paths, so a further look
        // needs a matching branch in addEnvironments to get its own gradient.
        const std::string look = t.find("desert") != std::string::npos ? "desert" : "green";
        e.reflectionMap = "env/reflection_" + look + ".png";
        e.skydomeMesh = "models/skydome/" + look + ".h3d";
        // The sun behind the chase camera's shoulder lights the backs of the cars the player follows.
        e.azimuth = 160;
        // The desert sets its own sun, while the green look keeps base's altitude of 50 and
        // intensity of 0.65.
        if (look == "desert") {
            e.altitude = 65;
            e.sunColor = 0xfff0c0;
            e.sunIntensity = 0.75f;
            e.fogColor = 0xe8d0a8;
            e.fogDistance = 600;
            e.ambientTop = 0x605840;
            e.skydomeIntensity = 1.2f;
            e.r = 1.05f;
            e.g = 1.0f;
            e.b = 0.9f;
        } else {
            e.fogColor = 0xa8c8f0;
            e.ambientBottom = 0x284020;
        }
        out.push_back(e);
    }
    return out;
}

std::string environmentJson(const sEnvTable& e) {
    std::ostringstream o;
    o << "{\n";
    o << "  \"sunLight\": { \"altitude\": " << e.altitude << ", \"azimuth\": " << e.azimuth << ", \"color\": \""
      << hex(e.sunColor) << "\", \"colorIntensity\": " << e.sunIntensity << ", \"backColor\": \"" << hex(e.backColor)
      << "\" },\n";
    // The section brings its own trailing comma, so leaving it out keeps the JSON valid. Names are
    // written without escaping and must hold no quotes or backslashes.
    if (e.fog) {
        o << "  \"fog\": { \"distance\": " << e.fogDistance << ", \"curvePow\": " << e.fogCurvePow << ", \"color\": \""
          << hex(e.fogColor) << "\" },\n";
    }
    o << "  \"ambientLight\": { \"bottom_color\": \"" << hex(e.ambientBottom) << "\", \"top_color\": \""
      << hex(e.ambientTop) << "\", \"var_x\": " << e.varX << ", \"var_z\": " << e.varZ << " },\n";
    o << "  \"reflectionMap\": { \"filename\": \"" << e.reflectionMap << "\" },\n";
    o << "  \"skydomeMesh\": { \"filename\": \"" << e.skydomeMesh << "\" },\n";
    o << "  \"postBloom\": { \"threshold\": " << e.bloomThreshold << ", \"offset\": " << e.bloomOffset
      << ", \"greyscale\": " << e.bloomGreyscale << ", \"skydomeIntensity\": " << e.skydomeIntensity << " },\n";
    o << "  \"postFinal\": { \"r\": " << e.r << ", \"g\": " << e.g << ", \"b\": " << e.b << ", \"scale\": " << e.scale
      << ", \"vignette_filename\": \"" << e.vignetteMap << "\" }\n";
    o << "}\n";
    return o.str();
}

void addEnvironments(FileMap& files, const std::vector<std::string>& themes) {
    // A set, because many environments share a map: each texture is encoded once however many
    // tables name it.
    std::set<std::string> maps;
    for (const sEnvTable& e : environmentTables(themes)) {
        // The themes come last in the tables, so a theme called "garage", say, would replace the
        // built-in environment of that name.
        files["tracks/environments/" + e.name + ".env"] = environmentJson(e);
        maps.insert(e.reflectionMap);
        maps.insert(e.vignetteMap);
    }
    for (const std::string& m : maps) {
        const std::string path = "engine/textures/" + m;
        // The tests look for a word anywhere in the name and the first match wins. A name with
        // none of the three words, such as "env/reflection_default.png", takes the neutral
        // gradient at the end.
        if (m.find("vignette") != std::string::npos) {
            files[path] = vignettePng(128);
        } else if (m.find("desert") != std::string::npos) {
            files[path] = gradientPng(64, 32, 0xf0c890, 0x806040);
        } else if (m.find("green") != std::string::npos) {
            files[path] = gradientPng(64, 32, 0x80b0ff, 0x305020);
        } else {
            files[path] = gradientPng(64, 32, 0x90b8f0, 0x404040);
        }
    }
    // The two texture names here are those set in base(). The "default" environment is in the
    // tables even with no themes, so both images exist; renaming them there means changing them
    // here and in postFinal.material.
    files["engine/heron3d/materials/renderWorldGlobal.material"] =
        "<Material>\n"
        "  <Sampler name=\"reflectionMap\" map=\"env/reflection_default.png\"/>\n"
        "  <Sampler name=\"vignetteMap\" map=\"env/vignette.png\"/>\n"
        "  <Uniform name=\"sunDirection\" a=\"0\" b=\"-1\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"sunColor\" a=\"1\" b=\"1\" c=\"1\" d=\"0\"/>\n"
        "  <Uniform name=\"sunBackColor\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"lightAmbientBottom\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"lightAmbientTop\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"lightAmbientSideVariance\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"fogDensity\" a=\"0.01\" b=\"1\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"fogColor\" a=\"1\" b=\"1\" c=\"1\" d=\"0\"/>\n"
        "  <Uniform name=\"bloomSkydomeIntensity\" a=\"1\" b=\"0\" c=\"0\" d=\"0\"/>\n"
        "  <Uniform name=\"coloringPfxParams\" a=\"1\" b=\"1\" c=\"1\" d=\"1\"/>\n"
        "</Material>\n";
    files["engine/heron3d/materials/postBloom.material"] =
        "<Material>\n  <Uniform name=\"bloomParams\" a=\"1\" b=\"0\" c=\"0\" d=\"1\"/>\n</Material>\n";
    files["engine/heron3d/materials/postFinal.material"] =
        "<Material>\n"
        "  <Sampler name=\"vignetteMap\" map=\"env/vignette.png\"/>\n"
        "  <Uniform name=\"coloringPfxParams\" a=\"1\" b=\"1\" c=\"1\" d=\"1\"/>\n"
        "</Material>\n";
}

}  // namespace orvocontent
