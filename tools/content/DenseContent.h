// The dense-road fixture of the level-actor benchmark: two short segments
// crowded with level actors (flashing road work, light barriers, triggers,
// spawn points sending cars and trains, AI stoppers, light triggers and a
// road-block spawn point), and the same two segments with only their road and
// ground, each in a levels list of its own. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>

namespace orvocontent {

extern const char* const kDenseLevels;  // "tracks/theme_dense/levels.xml"
extern const char* const kPlainLevels;  // "tracks/theme_dense/plain_levels.xml"

bool addDenseContent(FileMap& files, std::string& error);

}  // namespace orvocontent
