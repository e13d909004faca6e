// The level project: the two template packages ("nodes.json", then
// "prefabs.json", below the project root) and the cache of environment presets
// ("environments/<name>.env" below the root). One instance, made by the boot
// state with the root "tracks/", reached through getSingleton().
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

class cNodeTemplate;
class cNodeTemplatePackage;
struct sEnvironmentParams;

class cResourceProject : public cSingleton<cResourceProject> {
public:
    static constexpr uint32_t kNodesFirstID = 1;
    static constexpr uint32_t kPrefabsFirstID = 0x10000001u;

    // Becomes the singleton and loads the nodes package, then the prefabs package.
    explicit cResourceProject(const std::string& root);
    ~cResourceProject();

    // The nodes package's template, else the prefabs package's, else null.
    cNodeTemplate* getNodeTemplate(const char* name) const;
    cNodeTemplate* getNodeTemplate(uint32_t id) const;
    // The cached preset, or the one read now from its file (null, and not
    // cached, when the file is missing or does not parse).
    sEnvironmentParams* getEnvironmentParams(const char* name);

    const std::string& getRoot() const { return mRoot; }
    cNodeTemplatePackage* getNodesPackage() const { return mNodes; }
    cNodeTemplatePackage* getPrefabsPackage() const { return mPrefabs; }

private:
    std::string mRoot;
    cNodeTemplatePackage* mNodes = nullptr;    // owned
    cNodeTemplatePackage* mPrefabs = nullptr;  // owned
    std::string mEnvironmentsDir = "environments/";
    std::vector<sEnvironmentParams*> mEnvironments;  // owned, in loading order
};
