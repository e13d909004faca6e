/*
 * Turns the tables of node templates, prefabs and road segments into the files of a level project:
 * two JSON packages, one level file per segment and a levels list per theme. addLevels drives the
 * work. It makes both package texts first, because each segment is parsed into a table and then
 * written through a level whose templates come from those same texts. The first segment that fails
 * ends the run, with its file name put before the message. No resource project may be alive at the
 * start, since the segment writer makes its own.
 */
#include "tools/content/LevelsContent.h"

#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace orvocontent {

namespace {

// Quotes a text for JSON by putting a backslash before each quote or backslash. Other characters
// pass unchanged, so the tables have to keep to plain text without line breaks.
std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string nodesJson() {
    std::ostringstream o;
    o << "{\n";
    const std::vector<sTemplateTable> tables = nodeTemplateTables();
    std::vector<std::string> groups;
    // Groups are listed in the order they first appear. A group's rows may be scattered through
    // the table ("scenery" is), yet each group must become a single JSON object, hence a pass over
    // the whole table per group below.
    for (const sTemplateTable& t : tables) {
        bool seen = false;
        for (const std::string& g : groups) seen = seen || g == t.group;
        if (!seen) groups.push_back(t.group);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        o << "  " << jsonText(groups[g]) << ": {\n";
        bool first = true;
        for (const sTemplateTable& t : tables) {
            if (groups[g] != t.group) continue;
            // The comma goes before every entry but the first of its group, as the last matching
            // row is not known in advance.
            o << (first ? "" : ",\n") << "    " << jsonText(t.name) << ": { \"type\": " << jsonText(t.type);
            first = false;
            // A mesh row gives only its model; className and properties are written for the other
            // types alone.
            if (std::string(t.type) == "mesh") {
                o << ", \"RenderModelFilename\": " << jsonText(t.model);
            } else {
                o << ", \"class\": " << jsonText(t.className);
                for (const auto& p : t.properties) o << ", " << jsonText(p.first) << ": " << jsonText(p.second);
            }
            o << " }";
        }
        o << "\n  }" << (g + 1 < groups.size() ? "," : "") << "\n";
    }
    o << "}\n";
    return o.str();
}

std::string prefabsJson() {
    std::ostringstream o;
    o << "{\n  \"name_prefix\": \"prefabs:\",\n  \"prefabs\": {\n";
    const std::vector<sPrefabTable> tables = prefabTables();
    for (size_t i = 0; i < tables.size(); ++i) {
        const sPrefabTable& t = tables[i];
        o << "    " << jsonText(t.name) << ": [\n";
        // Nodes and links share one JSON array, so both are collected here before the commas
        // between them are set.
        std::vector<std::string> elements;
        for (const sPrefabNodeTable& n : t.nodes) {
            std::ostringstream e;
            e << "      { \"node\": " << jsonText(n.node) << ", \"position\": [" << n.position[0] << ", "
              << n.position[1] << ", " << n.position[2] << "]";
            if (n.yawDegrees != 0.0f) {
                // Half the yaw in radians, as a quaternion about y needs: degrees * pi / 180 / 2.
                // For the crossing's -90 that is -0.785, giving [0, -0.707, 0, 0.707].
                const float half = n.yawDegrees * 3.14159265358979f / 360.0f;
                e << ", \"orientation\": [0, " << std::sin(half) << ", 0, " << std::cos(half) << "]";
            }
            for (const auto& p : n.properties) e << ", " << jsonText(p.first) << ": " << jsonText(p.second);
            e << " }";
            elements.push_back(e.str());
        }
        // The numbers count the prefab's nodes from 0: in "crossing", 0 and 1 link the trigger to
        // spawn_traffic.
        for (const auto& l : t.links) {
            elements.push_back("      { \"source\": " + std::to_string(l.first) + ", \"target\": " +
                               std::to_string(l.second) + " }");
        }
        for (size_t k = 0; k < elements.size(); ++k) o << elements[k] << (k + 1 < elements.size() ? ",\n" : "\n");
        o << "    ]" << (i + 1 < tables.size() ? "," : "") << "\n";
    }
    o << "  }\n}\n";
    return o.str();
}

// Reads the text line by line, splitting at white space. A null text counts as an empty one and
// gives an empty table. On failure `out` keeps what was read before the bad line, so it is of use
// only after true.
bool parseSegment(const char* text, sSegmentTable& out, std::string& error) {
    out = sSegmentTable();
    std::istringstream lines(text ? text : "");
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        if (kind == "node") {
            sSegmentNode n;
            if (!(words >> n.templateName >> n.position[0] >> n.position[1] >> n.position[2] >> n.yawDegrees >>
                  n.scale)) {
                error = "line " + std::to_string(lineNo) + ": node needs a template, x, y, z, yaw and scale";
                return false;
            }
            std::string pair;
            while (words >> pair) {
                // The first '=' splits the pair, so a value may hold further ones, or be empty.
                const size_t eq = pair.find('=');
                if (eq == std::string::npos) {
                    error = "line " + std::to_string(lineNo) + ": property without '=': " + pair;
                    return false;
                }
                std::string value = pair.substr(eq + 1);
                for (char& c : value) {
                    if (c == '_' && value.find_first_not_of("0123456789.-_") == std::string::npos) c = ' ';
                }
                n.properties.push_back(std::make_pair(pair.substr(0, eq), value));
            }
            out.nodes.push_back(n);
        } else if (kind == "link") {
            int a = -1, b = -1;
            // A link may only name nodes listed above it. This check is what lets writeSegment
            // index its nodes without one of its own.
            if (!(words >> a >> b) || a < 0 || b < 0 || a >= static_cast<int>(out.nodes.size()) ||
                b >= static_cast<int>(out.nodes.size())) {
                error = "line " + std::to_string(lineNo) + ": link needs two earlier node numbers";
                return false;
            }
            out.links.push_back(std::make_pair(a, b));
        } else if (kind == "sky") {
            if (!(words >> out.skyOffset)) {
                error = "line " + std::to_string(lineNo) + ": sky needs a z";
                return false;
            }
        } else {
            error = "line " + std::to_string(lineNo) + ": unknown line kind " + kind;
            return false;
        }
    }
    return true;
}

bool writeSegment(const sSegmentTable& table, const std::string& nodesText, const std::string& prefabsText,
                  std::string& bytes, std::string& error) {
    // A project without files, its packages filled from the texts. It would take the
    // singleton's place from a project that lives already, so there may be none.
    if (cResourceProject::getSingleton()) {
        error = "a resource project is alive: the segment writer makes its own";
        return false;
    }
    std::unique_ptr<cResourceProject> project(new cResourceProject("memory/"));
    if (!project->getNodesPackage()->loadFromMemory(nodesText.data(), static_cast<unsigned>(nodesText.size())) ||
        !project->getPrefabsPackage()->loadFromMemory(prefabsText.data(), static_cast<unsigned>(prefabsText.size()))) {
        error = "the template packages do not parse";
        return false;
    }
    // Declared after the project, so it is destroyed before the project that holds its templates,
    // on the early returns too.
    cLevel level(nullptr, true);
    std::vector<cNode*> nodes;
    for (const sSegmentNode& n : table.nodes) {
        cNodeTemplate* t = project->getNodeTemplate(n.templateName.c_str());
        cNode* node = t ? level.addNode(t->getID()) : nullptr;
        if (!node) {
            error = "no mesh or actor template " + n.templateName;
            return false;
        }
        // The same half angle as in prefabsJson, so a yaw means the same in a segment and in a
        // prefab.
        const float half = n.yawDegrees * 3.14159265358979f / 360.0f;
        node->setPosition(Orvo::vec3(n.position[0], n.position[1], n.position[2]), false);
        node->setOrientation(Orvo::quat(0.0f, std::sin(half), 0.0f, std::cos(half)), false);
        node->setScale(n.scale, false);
        // The cast below holds only for actors. A property on a mesh node is reported, so that a
        // misplaced override does not vanish unnoticed.
        if (node->getType() == eNodeType::Actor) {
            for (const auto& p : n.properties) static_cast<cNode_Actor*>(node)->setProperty(p.first, p.second);
        } else if (!n.properties.empty()) {
            error = "properties on the mesh node " + n.templateName;
            return false;
        }
        // One entry per table node in the table's order, so that the link numbers can be used as
        // indices here.
        nodes.push_back(node);
    }
    for (const auto& l : table.links) level.addNode(new cNode_ScriptLink(nullptr, nodes[l.first], nodes[l.second]));
    level.setSkydomeOffsetZ(table.skyOffset);
    std::vector<unsigned char> out;
    if (!level.saveToMemory(out)) {
        error = "the level writer failed";
        return false;
    }
    // `bytes` is touched only on success.
    bytes.assign(out.begin(), out.end());
    return true;
}

// addLevels takes its themes from the segments' own theme field, not from this list, so a new
// theme has to be entered in both places.
std::vector<std::string> themeNames() { return {"theme_green", "theme_desert"}; }

bool addLevels(FileMap& files, std::string& error) {
    const std::string nodes = nodesJson();
    const std::string prefabs = prefabsJson();
    files["tracks/nodes.json"] = nodes;
    files["tracks/prefabs.json"] = prefabs;
    std::map<std::string, std::string> lists;
    for (const sSegmentText& s : segmentTexts()) {
        sSegmentTable table;
        std::string bytes;
        // Parsing comes first, and writing is skipped if it fails, so `error` holds the message of
        // the step that failed. Files added before a failure stay in the map.
        if (!parseSegment(s.table, table, error) || !writeSegment(table, nodes, prefabs, bytes, error)) {
            error = std::string(s.file) + ": " + error;
            return false;
        }
        files[s.file] = bytes;
        // Created empty at a theme's first segment; its entries then follow the order of
        // segmentTexts.
        std::string& list = lists[s.theme];
        list += std::string("  <Segment file=\"") + s.file + "\" mindist=\"" + std::to_string(s.mindist) + "\"";
        // A maxdist of 0 leaves the attribute out: roadwork.lvl gets mindist="1000"
        // maxdist="6000", crossing.lvl only its mindist.
        if (s.maxdist > 0) list += " maxdist=\"" + std::to_string(s.maxdist) + "\"";
        list += "/>\n";
    }
    for (const auto& l : lists) {
        files["tracks/" + l.first + "/levels.xml"] = "<?xml version=\"1.0\"?>\n<Levels>\n" + l.second + "</Levels>\n";
    }
    return true;
}

}  // namespace orvocontent
