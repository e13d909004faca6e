/*
 * Builds the content of a short test run in memory: three box models, three road segments and the
 * list that names them, all stored in a map from path to bytes. Each segment starts as a text
 * table, which is parsed and then written to bytes against the shared node and prefab
 * descriptions. The same table of segments feeds the segment files and the levels list, so their
 * paths agree. The list goes in last, once all segments have been written.
 */
#include "tools/content/RunContent.h"

#include "tools/content/ModelsContent.h"
#include "tools/content/SceneContent.h"

namespace orvocontent {

// The header's extern declaration gives this constant external linkage; without that include, a
// const at namespace scope would be local to this unit.
const char* const kRunLevels = "tracks/theme_run/levels.xml";

namespace {


std::vector<sBoxModel> runModels() {
    const Rgb asphalt{0.12f, 0.12f, 0.14f}, line{0.95f, 0.95f, 0.95f}, meadow{0.25f, 0.65f, 0.25f},
        board{0.9f, 0.3f, 0.6f};
    // The pieces are centred on their node, so with the nodes at z = -50 they cover z = 0 down to
    // -100.
    const float h = kRunGroundHalfLength;
    std::vector<sBoxModel> out(3);
    out[0].path = "models/road/road_run.h3d";
    // The asphalt's top lies at y = -0.05 + 0.05 = 0 and the lines rise to 0.002, so their tops
    // stand clear of it.
    out[0].parts = {boxPart("asphalt", 0, -0.05f, 0, 5.0f, 0.05f, h, asphalt),
                    boxPart("line_left", -1.6f, 0.001f, 0, 0.06f, 0.001f, h, line),
                    boxPart("line_middle", 0.05f, 0.001f, 0, 0.06f, 0.001f, h, line),
                    boxPart("line_right", 1.65f, 0.001f, 0, 0.06f, 0.001f, h, line)};
    out[1].path = "models/road/ground_run.h3d";
    out[1].parts = {boxPart("ground", 0, -0.15f, 0, 60.0f, 0.1f, h, meadow)};
    // 4 x 7 x 4: a diagonal of sqrt(16 + 49 + 16) = 9.
    out[2].path = "models/scenery/billboard.h3d";
    out[2].parts = {boxPart("board", 0, 3.5f, 0, 2.0f, 3.5f, 2.0f, board)};
    return out;
}

}  // namespace

std::vector<sRunSegment> runSegments() {
    return {
        {{"theme_run", "tracks/theme_run/open.lvl", 0, 0, R"(
            node road_run 0 0 -50 0 1
            node ground_run 0 0 -50 0 1
            node billboard 14 0 -90 0 1
            node tree -12 0 -30 0 1
            node windmill 25 0 -60 0 1
            node trigger 0 0 -70 0 1
            node spawn_traffic -20 0 -80 -90 1
            link 5 6
            sky -50
        )"},
         ""},
        {{"theme_run", "tracks/theme_run/zones.lvl", 0, 0, R"(
            node road_run 0 0 -50 0 1
            node ground_run 0 0 -50 0 1
            node house -20 0 -40 90 1
            node cactus 12 0 -75 0 1
            node light_trigger 0 0 -85 0 1
            sky -50
        )"},
         "    <NoSparkZones>\n      <Zone start=\"10\" length=\"30\" left=\"1\"/>\n"
         "      <Zone start=\"60\" length=\"20\"/>\n    </NoSparkZones>\n"
         "    <ParticleZones>\n      <Zone start=\"20\" length=\"50\" particle=\"particles/enginesmoke.pyro\"/>\n"
         "    </ParticleZones>\n"},
        {{"theme_run", "tracks/theme_run/late.lvl", 350, 0, R"(
            node road_run 0 0 -50 0 1
            node ground_run 0 0 -50 0 1
            node rails 0 0 -40 0 1
            node tree 13 0 -20 0 1.2
            node light_barrier 0 0 -60 0 1
            node ai_stopper 0 0 -55 0 1
            node coin 0.93 0 -30 0 1
            sky -50
        )"},
         ""},
    };
}

std::string runLevelsXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<Levels>\n";
    for (const sRunSegment& r : runSegments()) {
        const sSegmentText& s = r.segment;
        xml += std::string("  <Segment file=\"") + s.file + "\" mindist=\"" + std::to_string(s.mindist) + "\"";
        if (s.maxdist > 0) xml += " maxdist=\"" + std::to_string(s.maxdist) + "\"";
        // A null zonesXml becomes an empty string, as building a std::string from null is
        // undefined; without zones the element closes itself.
        const std::string zones = r.zonesXml ? r.zonesXml : "";
        xml += zones.empty() ? "/>\n" : ">\n" + zones + "  </Segment>\n";
    }
    return xml + "</Levels>\n";
}

bool addRunContent(FileMap& files, std::string& error) {
    for (const sBoxModel& m : runModels()) addBoxModel(files, m);
    // The run's camera draws through the pipeline of the level of detail; a
    // forward pipeline stands in where the content set has none of its own.
    const Rgb sky{0.45f, 0.65f, 0.95f};
    for (const char* name : {"forward_coloring.pipeline", "forward_bloom.pipeline"}) {
        const std::string path = std::string("engine/heron3d/pipelines/") + name;
        // Only a missing pipeline is filled in, so the content set's own must already be in the
        // map when this is called.
        if (!files.count(path)) files[path] = forwardPipeline(sky);
    }
    const std::string nodes = nodesJson();
    const std::string prefabs = prefabsJson();
    for (const sRunSegment& r : runSegments()) {
        sSegmentTable table;
        std::string bytes;
        // A failed parse skips the writing. The segment's path is put before the message, and
        // files added up to then stay in the map.
        if (!parseSegment(r.segment.table, table, error) || !writeSegment(table, nodes, prefabs, bytes, error)) {
            error = std::string(r.segment.file) + ": " + error;
            return false;
        }
        files[r.segment.file] = bytes;
    }
    files[kRunLevels] = runLevelsXml();
    return true;
}

}  // namespace orvocontent
