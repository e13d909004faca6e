// What a run keeps loaded ("etc/preload.json": the shared models and particle
// effects, the models of each theme's environment, the sound aliases), the
// particle shader and material the particle effects draw with, and the car's
// engine-smoke effect. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

// The arrays of "etc/preload.json", each a member name and its strings.
struct sPreloadArray {
    std::string member;
    std::vector<std::string> names;
};
std::vector<sPreloadArray> preloadArrays();
std::string preloadJson();

void addPreloadContent(FileMap& files);

}  // namespace orvocontent
