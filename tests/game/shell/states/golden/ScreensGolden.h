// The screens' golden scenes: the whole game started over the generated
// content, driven by fixed frame times and input to a screen, and that frame
// read back: the first splash picture, the main menu over its garage, the
// theme and mode selectors at 960 x 640; the wide splash picture and the
// loading window's bars at 2:1; a run's HUD and the results after its crash at
// both. orvo-screens-golden writes them as PNGs; the
// golden test compares them with the committed ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace screensgolden {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    bool ok = false;
    std::string error;
};

std::vector<std::string> sceneNames();
Frame renderScene(const std::string& name);

}  // namespace screensgolden
