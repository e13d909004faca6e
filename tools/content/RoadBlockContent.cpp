#include "tools/content/RoadBlockContent.h"

namespace orvocontent {

std::string roadBlockPrefabsJson() {
    // Each block's length is the section around it that is cleared of coins (1.5 lengths each way).
    return "{\n"
           "  \"barriers\": [\n"
           "    {\"name\": \"roadblock_barrier\", \"offset\": [0, 0, 0], \"length\": 6}\n"
           "  ],\n"
           "  \"roadblocks\": [\n"
           "    {\"name\": \"roadblock_small\", \"offset\": [0, 0, 0], \"length\": 8},\n"
           "    {\"name\": \"roadblock_wide\", \"offset\": [0, 0, -4], \"length\": 14}\n"
           "  ]\n"
           "}\n";
}

void addRoadBlockContent(FileMap& files) { files["etc/roadblock_prefabs.json"] = roadBlockPrefabsJson(); }

}  // namespace orvocontent
