#include "tools/content/DenseContent.h"

#include "tools/content/LevelsContent.h"

#include <sstream>

namespace orvocontent {

const char* const kDenseLevels = "tracks/theme_dense/levels.xml";
const char* const kPlainLevels = "tracks/theme_dense/plain_levels.xml";

namespace {

// The road and the ground of a 100 m segment (nodes 0 and 1).
const char* const kRoad =
    "node road_run 0 0 -50 0 1\n"
    "node ground_run 0 0 -50 0 1\n";

// The actors of a dense segment, placed as a level designer places them; `side`
// mirrors the crossings across the road. Node numbers start at 2, after the road
// and the ground. Traffic keeps to its lanes (x = -2.3, -0.85, 0.93, 2.35) between
// the side barriers at x = +-3; the crossings cross the road at z = -35 (cars)
// and -65 (the train, with its ramps in the lanes 10 m before it), and the road
// block takes z = -65 to -97.
std::string denseNodes(float side) {
    std::ostringstream t;
    // 10 flashing buoys in a row on the centre line, midway between the two
    // middle lanes and clear of the cars in them, over the segment's first 30 m (2-11).
    for (int i = 0; i < 10; ++i) t << "node bouy 0 0 " << -2 - 3 * i << " 0 1\n";
    // 4 light barriers beside the road (12-15).
    for (int i = 0; i < 4; ++i) t << "node light_barrier " << side * (i % 2 ? 12 : -12) << " 0 " << -20 - 20 * i << " 0 1\n";
    // 4 triggers across the road (16-19).
    for (int i = 0; i < 4; ++i) t << "node trigger 0 0 " << -10 - 22 * i << " 0 1\n";
    // Crossing cars and a train (20, 21), from the left side.
    t << "node spawn_traffic " << side * -20 << " 0 -35 " << side * -90 << " 1\n";
    t << "node spawn_train " << side * -30 << " 0 -65 " << side * -90 << " 1\n";
    // 2 AI stoppers (22, 23).
    t << "node ai_stopper 0 0 -45 0 1\nnode ai_stopper 0 0 -70 0 1\n";
    // 4 light triggers (24-27), one after another: two 20 m stretches in shade
    // (under a bridge, say), each followed by a 4 m box that takes the cars out of it.
    for (float shade : {-18.0f, -62.0f}) {
        t << "node light_trigger 0 0 " << shade << " 0 1 ScaleMod=10_6_20 Type=0\n";
        t << "node light_trigger 0 0 " << shade - 13.0f << " 0 1 ScaleMod=10_6_4 Type=1\n";
    }
    // A road-block spawn point (28).
    t << "node roadblock_spawn 0 0 -92 0 1\n";
    // Each trigger starts a barrier and one of the spawn points or stoppers.
    t << "link 16 12\nlink 16 20\nlink 17 13\nlink 17 22\nlink 18 14\nlink 18 21\nlink 19 15\nlink 19 23\n";
    return t.str();
}

struct sDenseSegment {
    const char* file;
    float side;
    bool dense;
};

const sDenseSegment kSegments[] = {
    {"tracks/theme_dense/dense_left.lvl", 1.0f, true},
    {"tracks/theme_dense/dense_right.lvl", -1.0f, true},
    {"tracks/theme_dense/plain_left.lvl", 1.0f, false},
    {"tracks/theme_dense/plain_right.lvl", -1.0f, false},
};

}  // namespace

bool addDenseContent(FileMap& files, std::string& error) {
    const std::string nodes = nodesJson();
    const std::string prefabs = prefabsJson();
    std::string dense = "<?xml version=\"1.0\"?>\n<Levels>\n";
    std::string plain = dense;
    for (const sDenseSegment& s : kSegments) {
        const std::string text = std::string(kRoad) + (s.dense ? denseNodes(s.side) : std::string()) + "sky -50\n";
        sSegmentTable table;
        std::string bytes;
        if (!parseSegment(text.c_str(), table, error) || !writeSegment(table, nodes, prefabs, bytes, error)) {
            error = std::string(s.file) + ": " + error;
            return false;
        }
        files[s.file] = bytes;
        (s.dense ? dense : plain) += std::string("  <Segment file=\"") + s.file + "\" mindist=\"0\"/>\n";
    }
    files[kDenseLevels] = dense + "</Levels>\n";
    files[kPlainLevels] = plain + "</Levels>\n";
    return true;
}

}  // namespace orvocontent
