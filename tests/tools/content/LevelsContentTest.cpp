// The generated level project read back by the game's own readers: every
// template, prefab, segment, levels list and environment preset gives the
// table it was written from, every file they name is part of the set, and the
// set packs to the same bytes every time.
#include "Core/files/JsonNode.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"
#include "tools/content/ContentSet.h"
#include "tools/content/EnvironmentsContent.h"
#include "tools/content/LevelsContent.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using namespace orvocontent;

namespace {

// Builds the content set once for the whole suite and shares it through a static pointer, while
// each test gets a fresh project filled from that set. Tests read the set and must not change it,
// or later tests would see the change.
class LevelContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files = new FileMap();
        std::string error;
        ASSERT_TRUE(buildContentSet(*files, error)) << error;
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }
    void SetUp() override {
        // The two packages are filled from memory just below, so the project's path does not lead
        // to the generated files. Nodes are loaded before prefabs, whose entries refer to node
        // templates by ID.
        project.reset(new cResourceProject("memory/"));
        const std::string& nodes = file("tracks/nodes.json");
        const std::string& prefabs = file("tracks/prefabs.json");
        ASSERT_TRUE(project->getNodesPackage()->loadFromMemory(nodes.data(), static_cast<unsigned>(nodes.size())));
        ASSERT_TRUE(
            project->getPrefabsPackage()->loadFromMemory(prefabs.data(), static_cast<unsigned>(prefabs.size())));
    }
    // A missing path records a failure and the test goes on with an empty string. EXPECT is needed
    // here because the ASSERT macros return without a value and do not compile in a function that
    // returns one. The reference stays valid until the suite is torn down.
    static const std::string& file(const std::string& path) {
        static const std::string none;
        auto it = files->find(path);
        EXPECT_NE(it, files->end()) << path;
        return it == files->end() ? none : it->second;
    }
    // The quiet counterpart of file(): it records nothing, so the caller decides what a missing
    // path means.
    static bool has(const std::string& path) { return files->count(path) != 0; }

    static FileMap* files;
    std::unique_ptr<cResourceProject> project;
};
FileMap* LevelContent::files = nullptr;

// Walks the table and looks each template up by name. With the equal counts checked first, a
// template the table does not know also shows up.
TEST_F(LevelContent, NodeTemplatesReadBackAsTheirTable) {
    // Actor classes that must each be used by at least one template. The set gathered in the loop
    // holds a class once however many templates share it, hence the count of exactly 1 at the end.
    const std::set<std::string> streamed = {"cActorGroundObject", "cActorEnvObject",     "cActorSpawnPoint",
                                            "cActorTrigger",      "cActorAIStopper",     "cActorRotatingObject",
                                            "cActorRoadObstacle", "cActorRoadBlockSpawnPoint", "cActorLightBarrier",
                                            "cActorLightTrigger"};
    std::set<std::string> classes;
    const std::vector<sTemplateTable> tables = nodeTemplateTables();
    EXPECT_EQ(project->getNodesPackage()->getTemplates().size(), tables.size());
    for (const sTemplateTable& t : tables) {
        cNodeTemplate* read = project->getNodeTemplate(t.name);
        ASSERT_NE(read, nullptr) << t.name;
        EXPECT_STREQ(project->getNodesPackage()->getGroupName(read->getGroupID()), t.group);
        // Any type other than "mesh" is expected to read back as an actor. Mesh rows leave the
        // loop early, as class and properties belong to actor templates.
        if (std::string(t.type) == "mesh") {
            ASSERT_EQ(read->getType(), eNodeTemplateType::Mesh) << t.name;
            const std::string& model = static_cast<cNodeTemplate_Mesh*>(read)->mRenderModelFilename;
            EXPECT_EQ(model, t.model);
            EXPECT_TRUE(has(model)) << model;
            continue;
        }
        ASSERT_EQ(read->getType(), eNodeTemplateType::Actor) << t.name;
        const cNodeTemplate_Actor* actor = static_cast<cNodeTemplate_Actor*>(read);
        EXPECT_EQ(actor->mClassName, t.className);
        classes.insert(actor->mClassName);
        // The properties are compared by position, so their order has to survive the writing and
        // reading, and the sizes must agree before the indexing below.
        ASSERT_EQ(actor->mProperties.size(), t.properties.size()) << t.name;
        for (size_t i = 0; i < t.properties.size(); ++i) {
            EXPECT_EQ(actor->mProperties[i].name, t.properties[i].first) << t.name;
            EXPECT_EQ(actor->mProperties[i].value, t.properties[i].second) << t.name;
            // Every property with "Filename" anywhere in its name is taken to hold a path, and
            // that path must be part of the set.
            if (t.properties[i].first.find("Filename") != std::string::npos) {
                EXPECT_TRUE(has(t.properties[i].second)) << t.properties[i].second;
            }
        }
    }
    ASSERT_NE(project->getNodeTemplate("checker"), nullptr);
    EXPECT_EQ(project->getNodeTemplate("checker")->getType(), eNodeTemplateType::Mesh);
    for (const std::string& c : streamed) EXPECT_EQ(classes.count(c), 1u) << c;
}

TEST_F(LevelContent, PrefabsReadBackUnderTheirPrefix) {
    for (const sPrefabTable& t : prefabTables()) {
        // The bare name must find nothing. Prefabs answer only to the "prefabs:" prefix, which
        // keeps them apart from node templates.
        EXPECT_EQ(project->getNodeTemplate(t.name), nullptr) << t.name;
        cNodeTemplate* read = project->getNodeTemplate((std::string("prefabs:") + t.name).c_str());
        ASSERT_NE(read, nullptr) << t.name;
        ASSERT_EQ(read->getType(), eNodeTemplateType::Prefab);
        const cNodeTemplate_Prefab* prefab = static_cast<cNodeTemplate_Prefab*>(read);
        ASSERT_EQ(prefab->mNodes.size(), t.nodes.size()) << t.name;
        for (size_t i = 0; i < t.nodes.size(); ++i) {
            // The table names the node's template while the prefab holds an ID, so the name is
            // looked up in the project to compare the two.
            EXPECT_EQ(prefab->mNodes[i].templateID, project->getNodeTemplate(t.nodes[i].node)->getID());
            EXPECT_FLOAT_EQ(prefab->mNodes[i].position.x, t.nodes[i].position[0]);
            EXPECT_FLOAT_EQ(prefab->mNodes[i].position.z, t.nodes[i].position[2]);
            EXPECT_EQ(prefab->mNodes[i].properties.size(), t.nodes[i].properties.size());
        }
        ASSERT_EQ(prefab->mLinks.size(), t.links.size());
        for (size_t i = 0; i < t.links.size(); ++i) {
            // A link is a pair of indexes into the prefab's nodes, source first: a table entry (0,
            // 2) reads back as source 0, target 2.
            EXPECT_EQ(prefab->mLinks[i].source, static_cast<uint32_t>(t.links[i].first));
            EXPECT_EQ(prefab->mLinks[i].target, static_cast<uint32_t>(t.links[i].second));
        }
    }
}

// A spawn point sends its actors along its own -z axis; placed beside the road, that
// axis must point across it, towards x = 0, in every level file and prefab of the set
// (the dense and run fixtures' levels too).
TEST_F(LevelContent, SpawnPointsSendAcrossTheRoad) {
    // The type is tested before the cast, because only an actor template has a class name to read.
    // A null template counts as no spawn point.
    const auto isSpawnPoint = [](const cNodeTemplate* t) {
        return t && t->getType() == eNodeTemplateType::Actor &&
               static_cast<const cNodeTemplate_Actor*>(t)->mClassName == "cActorSpawnPoint";
    };
    // The x of the local -z axis of a turn (a level's turns are not of unit length).
    const auto headingX = [](const Orvo::quat& q) {
        // The x part of (0, 0, -1) turned by q, divided by the squared length so that a scaled
        // turn gives the same answer. For 90 degrees about y, y = w = 0.7071 gives -2 * 0.5 / 1 =
        // -1; with both doubled it is -2 * 2 / 4 = -1 again.
        return -2.0f * (q.x * q.z + q.w * q.y) / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    };
    size_t seen = 0;
    for (const auto& f : *files) {
        // The length is tested first: for a name shorter than four characters size() - 4 would
        // wrap round and compare would throw.
        if (f.first.size() < 4 || f.first.compare(f.first.size() - 4, 4, ".lvl") != 0) continue;
        cLevel level(nullptr, false);
        ASSERT_TRUE(level.loadFromMemory(f.second.data(), static_cast<unsigned>(f.second.size()))) << f.first;
        for (size_t i = 0; i < level.getNodeCount(); ++i) {
            cNode* n = level.getNodeAt(i);
            if (!isSpawnPoint(n->getTemplate())) continue;
            ++seen;
            const float x = n->getPosition().x;
            // Within 3 units of x = 0 counts as on the road, where there is no clear side to send
            // the actors from.
            ASSERT_GT(std::fabs(x), 3.0f) << f.first << ": a spawn point on the road";
            // The product is negative when the heading points back to x = 0, and 0.9 allows about
            // 25 degrees off straight across. At x = 8 a heading of -1 gives -8, below -7.2, and
            // passes; -0.8 gives -6.4 and fails. At x = -8 the heading must be positive.
            EXPECT_LT(x * headingX(n->getOrientation()), -0.9f * std::fabs(x)) << f.first << " node " << i;
        }
    }
    for (const sPrefabTable& t : prefabTables()) {
        const cNodeTemplate* read = project->getNodeTemplate((std::string("prefabs:") + t.name).c_str());
        ASSERT_NE(read, nullptr) << t.name;
        for (const cNodeTemplate_Prefab::sNode& n : static_cast<const cNodeTemplate_Prefab*>(read)->mNodes) {
            if (!isSpawnPoint(project->getNodeTemplate(n.templateID))) continue;
            ++seen;
            // The same test on the position inside the prefab. A spawn point at x = 0 fails it,
            // since both sides are then zero.
            EXPECT_LT(n.position.x * headingX(n.orientation), -0.9f * std::fabs(n.position.x)) << t.name;
        }
    }
    // Without a minimum the test would pass on a set that has no spawn points at all.
    EXPECT_GE(seen, 8u);
}

// Each segment read as the game reads it (no world, no editor) gives its table.
TEST_F(LevelContent, SegmentsReadBackAsTheirTables) {
    std::set<std::string> themes;
    for (const sSegmentText& s : segmentTexts()) {
        themes.insert(s.theme);
        sSegmentTable table;
        std::string error;
        // The expected values come from parsing the segment's own table text, so the test compares
        // that source with what the level file gives.
        ASSERT_TRUE(parseSegment(s.table, table, error)) << error;
        const std::string& bytes = file(s.file);
        cLevel level(nullptr, false);
        ASSERT_TRUE(level.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()))) << s.file;
        ASSERT_EQ(level.getNodeCount(), table.nodes.size()) << s.file;
        EXPECT_FLOAT_EQ(level.getSkydomeOffsetZ(), table.skyOffset);
        // The writer groups records by template: match each read node to its table line by id order.
        std::vector<bool> used(table.nodes.size(), false);
        // Maps a node's index in the level to its table line, with -1 for none. The link check
        // further down needs it, as the two orders differ.
        std::vector<int> lineOfNode(level.getNodeCount(), -1);
        for (size_t i = 0; i < level.getNodeCount(); ++i) {
            cNode* n = level.getNodeAt(i);
            for (size_t k = 0; k < table.nodes.size(); ++k) {
                const sSegmentNode& t = table.nodes[k];
                // A line already taken is skipped, so two nodes with the same template and place
                // each need a line of their own.
                if (used[k] || n->getTemplate()->getName() != t.templateName) continue;
                // Only x and z decide the match, and they must be exactly equal. The height is
                // compared after it, so a wrong y is reported as such and not as a node without a
                // line.
                if (n->getPosition().x != t.position[0] || n->getPosition().z != t.position[2]) continue;
                used[k] = true;
                lineOfNode[i] = static_cast<int>(k);
                EXPECT_FLOAT_EQ(n->getPosition().y, t.position[1]);
                EXPECT_FLOAT_EQ(n->getScale(), t.scale);
                const Orvo::quat q = n->getOrientation();
                // Holds for a turn about the y axis alone. atan2 depends only on the ratio of y to
                // w, so the quaternion need not be of unit length: y = w gives 90 degrees.
                const float yaw = 2.0f * std::atan2(q.y, q.w) * 180.0f / 3.14159265f;
                // The same turn: 180 and -180 degrees alike.
                const float turn = std::fmod(yaw - t.yawDegrees + 540.0f, 360.0f) - 180.0f;
                // Adding 540 before the remainder and taking 180 off after it brings the
                // difference to around zero. A yaw of -180 against 180 gives -360 + 540 = 180,
                // then 180 - 180 = 0.
                EXPECT_NEAR(turn, 0.0f, 1e-3f) << s.file << " line " << k;
                if (n->getType() == eNodeType::Actor) {
                    for (const auto& p : t.properties) {
                        EXPECT_EQ(static_cast<cNode_Actor*>(n)->getPropertyValue(p.first, "?"), p.second);
                    }
                }
                break;
            }
            EXPECT_NE(lineOfNode[i], -1) << s.file << " node " << i;
        }
        size_t links = 0;
        for (size_t i = 0; i < level.getNodeCount(); ++i) {
            cNode* n = level.getNodeAt(i);
            if (n->getType() != eNodeType::Actor) continue;
            for (int32_t id : static_cast<cNode_Actor*>(n)->getLinkedNodeIDs()) {
                ++links;
                const std::pair<int, int> link(lineOfNode[i], lineOfNode[static_cast<size_t>(id - 1)]);
                EXPECT_NE(std::find(table.links.begin(), table.links.end(), link), table.links.end()) << s.file;
            }
        }
        // The loop finds links the table lacks; the count finds table links the level lost.
        EXPECT_EQ(links, table.links.size()) << s.file;
        const float length = 320.0f;
        for (const sSegmentNode& t : table.nodes) {
            // A segment runs from z = 0 towards negative z, and nodes may lie on either end but
            // not beyond.
            EXPECT_LE(t.position[2], 0.0f);
            EXPECT_GE(t.position[2], -length);
        }
    }
    // Each theme's levels list names its segments with their windows, one starting at 0 without maximum.
    for (const std::string& theme : themes) {
        pugi::xml_document doc;
        const std::string& text = file("tracks/" + theme + "/levels.xml");
        ASSERT_TRUE(doc.load_buffer(text.data(), text.size())) << theme;
        size_t count = 0;
        bool open = false;
        for (pugi::xml_node seg : doc.child("Levels").children("Segment")) {
            EXPECT_TRUE(has(seg.attribute("file").value())) << seg.attribute("file").value();
            // A segment is open when its maxdist attribute is absent, which pugixml reports as a
            // false attribute; one written as 0 would not count here.
            open = open || (seg.attribute("mindist").as_int() == 0 && !seg.attribute("maxdist"));
            for (const sSegmentText& s : segmentTexts()) {
                if (std::string(s.file) != seg.attribute("file").value()) continue;
                ++count;
                EXPECT_EQ(seg.attribute("mindist").as_int(), s.mindist);
                // as_int gives 0 for an absent attribute, so an open segment's row must hold a
                // maxdist of 0.
                EXPECT_EQ(seg.attribute("maxdist").as_int(), s.maxdist);
            }
        }
        EXPECT_TRUE(open) << theme;
        EXPECT_GE(count, 2u) << theme;
    }
}

TEST_F(LevelContent, EnvironmentsReadBackAsTheirTables) {
    // The order counts: the presets are compared by position, these fixed ones first and then one
    // for each theme.
    const std::vector<std::string> names = {"default", "mainmenu", "menu", "garage", "raffle", "collections"};
    std::vector<std::string> wanted = names;
    for (const std::string& t : themeNames()) wanted.push_back(t);
    const std::vector<sEnvTable> tables = environmentTables(themeNames());
    ASSERT_EQ(tables.size(), wanted.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        const sEnvTable& e = tables[i];
        EXPECT_EQ(e.name, wanted[i]);
        const std::string& text = file("tracks/environments/" + e.name + ".env");
        sEnvironmentParams p;
        ASSERT_TRUE(p.loadFromMemory(text.data(), static_cast<unsigned>(text.size()))) << e.name;
        EXPECT_FLOAT_EQ(p.sunAltitude, e.altitude) << e.name;
        EXPECT_FLOAT_EQ(p.sunAzimuth, e.azimuth) << e.name;
        // Red is bits 16 to 23, scaled by the intensity, so the result may pass 1: 0xff8000 at
        // intensity 2 gives 255 / 255 * 2 = 2.
        EXPECT_NEAR(p.sunColor.x, ((e.sunColor >> 16) & 0xff) / 255.0f * e.sunIntensity, 1e-5f) << e.name;
        // Blue is the lowest byte and is not scaled by the sun's intensity: 0x80 gives 128 / 255,
        // about 0.502.
        EXPECT_NEAR(p.sunBackColor.z, (e.backColor & 0xff) / 255.0f, 1e-5f) << e.name;
        // Without fog the preset must read back as distance 100 and power 1, whatever the row
        // holds in its fog fields.
        EXPECT_FLOAT_EQ(p.fogDistance, e.fog ? e.fogDistance : 100.0f) << e.name;
        EXPECT_FLOAT_EQ(p.fogCurvePow, e.fog ? e.fogCurvePow : 1.0f) << e.name;
        EXPECT_NEAR(p.ambientTopColor.y, ((e.ambientTop >> 8) & 0xff) / 255.0f, 1e-5f) << e.name;
        EXPECT_FLOAT_EQ(p.ambientSideVariance.x, e.varX);
        EXPECT_EQ(p.reflectionMap, e.reflectionMap);
        EXPECT_EQ(p.skydomeMesh, e.skydomeMesh);
        EXPECT_FLOAT_EQ(p.bloomThreshold, e.bloomThreshold);
        EXPECT_FLOAT_EQ(p.skydomeIntensity, e.skydomeIntensity);
        EXPECT_FLOAT_EQ(p.coloring.x, e.r);
        EXPECT_FLOAT_EQ(p.coloringScale, e.scale);
        EXPECT_EQ(p.vignetteMap, e.vignetteMap);
        // The reflection and vignette maps are named relative to the engine's textures directory,
        // while the skydome mesh below carries its full path and may be empty.
        EXPECT_TRUE(has("engine/textures/" + p.reflectionMap)) << p.reflectionMap;
        EXPECT_TRUE(has("engine/textures/" + p.vignetteMap)) << p.vignetteMap;
        if (!p.skydomeMesh.empty()) {
            EXPECT_TRUE(has(p.skydomeMesh)) << p.skydomeMesh;
        }
    }
    for (const char* m : {"renderWorldGlobal", "postBloom", "postFinal"}) {
        EXPECT_TRUE(has(std::string("engine/heron3d/materials/") + m + ".material")) << m;
    }
}

TEST_F(LevelContent, ModelsHaveTheirGeometryAndTheSetPacksTheSameEveryTime) {
    for (const auto& f : *files) {
        const std::string& path = f.first;
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".h3d") == 0) {
            EXPECT_TRUE(has(geometryPathOf(path))) << path;
            // The geometry file being in the set is not enough: the model's text must name that
            // very path in its geometry attribute.
            EXPECT_NE(f.second.find("geometry=\"" + geometryPathOf(path) + "\""), std::string::npos) << path;
        }
    }
    project.reset();  // the segment writer makes a project of its own
    FileMap again;
    std::string error;
    ASSERT_TRUE(buildContentSet(again, error)) << error;
    // Compares the paths and the full contents of both builds, so a build that depends on leftover
    // state or on random values fails before any packing.
    EXPECT_TRUE(again == *files);
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(packContentSet(*files, a, error)) << error;
    ASSERT_TRUE(packContentSet(again, b, error)) << error;
    // Two empty packs would be equal as well, so the comparison below needs this check.
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

}  // namespace
