#include "tools/content/RoadBlockContent.h"

namespace orvocontent {

std::string roadBlockPrefabsJson() {
    // Each block's length is the section around it that is cleared of coins (1.5 lengths each way).
    // The barrier (3 m) stands over the two lanes of one side: -1.6 covers lanes 0 and 1, 1.65 lanes 2 and 3.
    return "{\n"
           "  \"barriers\": [\n"
           "    {\"name\": \"roadblock_barrier\", \"offset\": [-1.6, 0, 0], \"length\": 6},\n"
           "    {\"name\": \"roadblock_barrier\", \"offset\": [1.65, 0, 0], \"length\": 6}\n"
           "  ],\n"
           "  \"roadblocks\": [\n"
           "    {\"name\": \"roadblock_small\", \"offset\": [0, 0, 0], \"length\": 8},\n"
           "    {\"name\": \"roadblock_wide\", \"offset\": [0, 0, -4], \"length\": 14}\n"
           "  ]\n"
           "}\n";
}

void addRoadBlockContent(FileMap& files) { files["etc/roadblock_prefabs.json"] = roadBlockPrefabsJson(); }

}  // namespace orvocontent
