// Shared set-up of the level tests: a scratch directory holding a level project
// ("tracks/nodes.json", "tracks/prefabs.json", environments), a file manager,
// the registered actor classes and the resource project over that root. Paths
// are absolute, so the working directory never changes.
#pragma once

#include "Core/ClassManager.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/FileManager.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace leveltest {

// Creates each directory on the way: for "/tmp/a/b.txt" it tries "/tmp" and "/tmp/a". The result
// of mkdir is ignored because most of them usually exist, and the file name is never made a
// directory as no slash follows it. An existing file is replaced.
inline void writeText(const std::string& path, const std::string& text) {
    std::string partial;
    for (char c : path) {
        if (c == '/' && !partial.empty()) mkdir(partial.c_str(), 0755);
        partial += c;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The flag is static, so registration runs once per process however many tests call this.
inline void registerLevelClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    Orvo::cGameWorld::registerClasses();
    cLevelComponent::registerClass();
}

// "checker" (a mesh), "tree" (a mesh), "coin" and "cActorTrigger" actors, one prefab.
const char* const kNodesJson = R"({
  "road": {
    "checker": { "type": "mesh", "RenderModelFilename": "models/checker.h3d" },
    "tree": { "type": "mesh", "RenderModelFilename": "models/tree.h3d" }
  },
  "actors": {
    "coin": { "type": "actor", "class": "cActor", "Scale": "2.5" },
    "trigger": { "type": "actor", "class": "cActorTrigger" }
  }
})";

// The set refers to "coin" and "trigger" by name, so a test that replaces the nodes needs to keep
// them or replace this as well.
const char* const kPrefabsJson = R"({
  "name_prefix": "prefabs:",
  "sets": {
    "pair": [ { "node": "coin", "position": [1, 2, 3] }, { "node": "trigger" }, { "source": 1, "target": 0 } ]
  }
})";

class LevelProject : public ::testing::Test {
protected:
    // mkdtemp writes the unique name into its argument, hence the local array and not a literal.
    // The JSON files and the file manager are in place before the project is constructed.
    void SetUp() override {
        registerLevelClasses();
        char dir[] = "/tmp/orvo_level_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        root = scratch + "/tracks/";
        writeText(root + "nodes.json", nodesJson());
        writeText(root + "prefabs.json", prefabsJson());
        files.reset(new Orvo::cFileManager());
        project.reset(new cResourceProject(root));
    }
    // The project goes before the file manager it was created after, and the directory last.
    void TearDown() override {
        project.reset();
        files.reset();
        const std::string command = "rm -rf '" + scratch + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // SetUp calls these two, not the constructor, so an override in a derived fixture takes
    // effect.
    virtual std::string nodesJson() const { return kNodesJson; }
    virtual std::string prefabsJson() const { return kPrefabsJson; }

    // An unknown name gives kNoNodeTemplate instead of dereferencing null.
    uint32_t idOf(const char* name) const {
        cNodeTemplate* t = project->getNodeTemplate(name);
        return t ? t->getID() : kNoNodeTemplate;
    }

    // root ends in a slash and scratch does not, so paths below scratch must add their own.
    std::string scratch, root;
    std::unique_ptr<Orvo::cFileManager> files;
    std::unique_ptr<cResourceProject> project;
};

// A hand-built level file.
class LevelBytes {
public:
    // Writes the header chunk at once, so whatever a test appends follows it. Version and id are
    // parameters so that a test can also build a header with other values.
    explicit LevelBytes(int version = 4, unsigned headerId = Orvo::makeChunkId('L', 'V', 'L', 'H')) {
        w.writeChunkBegin(headerId);
        w.writeInt32(version);
        w.writeChunkEnd();
    }
    Orvo::cChunkWriter w;
    // Returns a copy, which later writes to the writer do not change.
    std::vector<unsigned char> bytes() {
        const unsigned char* d = static_cast<const unsigned char*>(w.getData());
        return std::vector<unsigned char>(d, d + w.getDataSize());
    }
    // One node record; properties are written only when `withPairs`.
    void record(float x, float y, float z, float qx, float qy, float qz, float scale,
                const std::vector<std::pair<std::string, std::string>>& props = {}, bool withPairs = true) {
        // Seven floats come first, then the property count, then a name and a value string per
        // property.
        for (float v : {x, y, z, qx, qy, qz, scale}) w.writeFloat(v);
        w.writeUInt32(static_cast<unsigned>(props.size()));
        // The count is already written, so without the pairs the record announces properties that
        // do not follow it.
        if (!withPairs) return;
        for (const auto& p : props) {
            w.writeString(p.first.c_str());
            w.writeString(p.second.c_str());
        }
    }
};

}  // namespace leveltest
