// "etc/roadblock_prefabs.json": the road blocks a road-block spawn point draws
// from, naming prefabs of "tracks/prefabs.json". Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>

namespace orvocontent {

std::string roadBlockPrefabsJson();
void addRoadBlockContent(FileMap& files);

}  // namespace orvocontent
