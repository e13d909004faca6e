// The level project's content: "tracks/nodes.json" (a "checker" template and an
// actor template per streamed actor class), "tracks/prefabs.json" (prefix
// "prefabs:"), and the road segments of each theme written by the level's own
// writer (cLevel::saveToMemory on an editor level, links as script-link nodes)
// from the short segment tables in LevelsSegments.cpp, with each theme's
// levels list "tracks/<theme>/levels.xml". Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

// One template of "nodes.json".
struct sTemplateTable {
    const char* group;
    const char* name;
    const char* type;       // "mesh" or "actor"
    const char* model;      // mesh: its model file
    const char* className;  // actor: its class
    std::vector<std::pair<std::string, std::string>> properties;  // actor overrides, in order
};
std::vector<sTemplateTable> nodeTemplateTables();
std::string nodesJson();

struct sPrefabNodeTable {
    const char* node;
    float position[3];
    std::vector<std::pair<std::string, std::string>> properties;
    float yawDegrees = 0.0f;  // about y, as a segment node's
};
struct sPrefabTable {
    const char* name;  // without the "prefabs:" prefix
    std::vector<sPrefabNodeTable> nodes;
    std::vector<std::pair<int, int>> links;
};
std::vector<sPrefabTable> prefabTables();
std::string prefabsJson();

// A segment table: the segment's file and distance window, then one line per
// node ("node <template> <x> <y> <z> <yaw degrees> <scale> [Name=Value ...]"),
// "link <source node> <target node>" (node lines counted from 0) and "sky <z>".
struct sSegmentText {
    const char* theme;
    const char* file;  // "tracks/<theme>/<name>.lvl"
    int mindist, maxdist;
    const char* table;
};
std::vector<sSegmentText> segmentTexts();

// A parsed segment table.
struct sSegmentNode {
    std::string templateName;
    float position[3];
    float yawDegrees;
    float scale;
    std::vector<std::pair<std::string, std::string>> properties;
};
struct sSegmentTable {
    std::vector<sSegmentNode> nodes;
    std::vector<std::pair<int, int>> links;
    float skyOffset = 0.0f;
};
// False, with `error`, on a line it does not understand.
bool parseSegment(const char* text, sSegmentTable& out, std::string& error);

// The level file of a segment table over the templates of the two packages'
// texts; false with `error` when a template is unknown or the writer fails.
// It makes a resource project of its own, so no other may be alive.
bool writeSegment(const sSegmentTable& table, const std::string& nodesText, const std::string& prefabsText,
                  std::string& bytes, std::string& error);

std::vector<std::string> themeNames();  // "theme_green", "theme_desert"

// nodes.json, prefabs.json, every segment and every theme's levels list.
bool addLevels(FileMap& files, std::string& error);

}  // namespace orvocontent
