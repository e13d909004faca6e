// The scenes of the golden frames: each renders one small frame through the C API on a fresh renderer.
// The golden test compares them with the PNGs committed in tests/renderer/frame/golden; the tool in
// tools/golden writes those PNGs anew (on purpose only, never from a test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace framefix {

struct GoldenFrame {
    std::string name;  // the PNG is <name>.png
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    bool ok = false;
};

// Every golden scene by name, in a fixed order.
std::vector<std::string> goldenSceneNames();
// Renders one scene on its own renderer and GL context.
GoldenFrame renderGoldenScene(const std::string& name);

}  // namespace framefix
