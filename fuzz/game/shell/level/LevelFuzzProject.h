// A small level project in memory for the level fuzz targets: a mesh
// "checker", actors of registered classes and a prefab.
#pragma once

#include "Core/world/GameWorld.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"

#include <cstring>

namespace levelfuzz {

// Builds a project whose two template packages are filled from JSON literals instead of files.
// Classes are registered first, then the node templates are loaded, then the prefabs that name
// them. The project is allocated here and handed to the caller.
inline cResourceProject* makeProject() {
    static const char nodes[] = R"({
      "road": { "checker": { "type": "mesh", "RenderModelFilename": "models/editor/checker.h3d" },
                "tree": { "type": "mesh", "RenderModelFilename": "models/scenery/tree.h3d" } },
      "actors": { "trigger": { "type": "actor", "class": "cActorTrigger" },
                  "coin": { "type": "actor", "class": "cActor", "Scale": "2" } }
    })";
    static const char prefabs[] = R"({ "name_prefix": "prefabs:",
      "sets": { "pair": [ { "node": "coin" }, { "node": "trigger" }, { "source": 1, "target": 0 } ] } })";
    Orvo::cGameWorld::registerClasses();
    // Registered only when absent, so a second call in one process does not register it twice.
    if (!Orvo::cClassManager::getClassInfo("cLevelComponent")) cLevelComponent::registerClass();
    cResourceProject* project = new cResourceProject("memory/");
    // sizeof counts the literal's terminating zero, so one is subtracted to pass just the JSON
    // text.
    project->getNodesPackage()->loadFromMemory(nodes, sizeof(nodes) - 1);
    project->getPrefabsPackage()->loadFromMemory(prefabs, sizeof(prefabs) - 1);
    return project;
}

}  // namespace levelfuzz
