// The run HUD's content: the HUD's tag and badge pictures, the hit effect, the
// new-best badge, the jump ramp the run places itself (model and trigger
// physics) and the near-miss sound. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

struct sHudImage {
    const char* path;
    int width, height;
};

// Every HUD picture by path with its size.
const std::vector<sHudImage>& hudImageTable();

void addHudContent(FileMap& files);

}  // namespace orvocontent
