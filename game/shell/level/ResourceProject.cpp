/*
 * Finds level node templates across two packages and reads environment presets on demand.
 * Construction loads both packages, so a lookup by name or id searches only what is already in
 * memory, nodes before prefabs. A preset is read from disk when its name is first asked for, then
 * served from a list the project owns until it is destroyed.
 */
#include "game/shell/level/ResourceProject.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/NodeTemplate.h"

#include <cstdio>

using namespace Orvo;

cResourceProject::cResourceProject(const std::string& root) : cSingleton<cResourceProject>(this), mRoot(root) {
    mNodes = new cNodeTemplatePackage(mRoot + "nodes.json", kNodesFirstID);
    mPrefabs = new cNodeTemplatePackage(mRoot + "prefabs.json", kPrefabsFirstID);
    mNodes->load();
    mPrefabs->load();
}

cResourceProject::~cResourceProject() {
    delete mNodes;
    delete mPrefabs;
    mNodes = nullptr;
    mPrefabs = nullptr;
    for (sEnvironmentParams* p : mEnvironments) delete p;
    mEnvironments.clear();
}

cNodeTemplate* cResourceProject::getNodeTemplate(const char* name) const {
    if (!name) return nullptr;
    cNodeTemplate* t = mNodes ? mNodes->getTemplateByName(name) : nullptr;
    if (!t && mPrefabs) t = mPrefabs->getTemplateByName(name);
    return t;
}

cNodeTemplate* cResourceProject::getNodeTemplate(uint32_t id) const {
    cNodeTemplate* t = mNodes ? mNodes->getTemplateByID(id) : nullptr;
    if (!t && mPrefabs) t = mPrefabs->getTemplateByID(id);
    return t;
}

sEnvironmentParams* cResourceProject::getEnvironmentParams(const char* name) {
    if (!name) return nullptr;
    for (sEnvironmentParams* p : mEnvironments) {
        if (p->name == name) return p;
    }
    char path[256];
    // With the root "tracks/", the name "night" gives "tracks/environments/night.env".
    std::snprintf(path, sizeof(path), "%s%s%s.env", mRoot.c_str(), mEnvironmentsDir.c_str(), name);
    cFileManager* files = cFileManager::getSingleton();
    if (!files) return nullptr;
    shared_ptr<cFile> file = files->load(path);
    if (!file || file->getSize() == 0) return nullptr;
    sEnvironmentParams* params = new sEnvironmentParams();
    std::string error;
    if (!params->loadFromMemory(file->getData(), file->getSize(), &error)) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: %s", path, error.c_str());
        delete params;
        return nullptr;
    }
    params->name = name;
    // Only a preset that parsed gets here, so a name that failed is tried on disk again at the
    // next request. The list holds pointers, so presets already handed out stay valid while it
    // grows.
    mEnvironments.push_back(params);
    return params;
}
