// The GUI's golden scenes: each bitmap font and the fixed font, images under
// both filters and repeated, and the three materials blending. Each scene is
// drawn on its own GLES2 context through a fresh GUI manager and renderer over
// the generated content. orvo-gui-golden writes them as PNGs; the golden test
// compares them with the committed ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace guigolden {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    bool ok = false;
    std::string error;
};

std::vector<std::string> sceneNames();
Frame renderScene(const std::string& name);

}  // namespace guigolden
