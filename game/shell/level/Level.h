// A level: one road segment as laid out in the level editor. A flat list of
// nodes (meshes and actors made from node templates), the links from triggers
// to the actors they start, optional editor groups, an environment and optional
// level components, read and written as a chunk stream whose first chunk is
// "LVLH". The game loads each segment into a level without a world and reads
// its nodes as data; create() shows a level as a whole, as the editor does.
// Main thread only.
#pragma once

#include "Core/ClassManager.h"
#include "Core/SmartPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {
class cChunkReader;
class cChunkWriter;
class cGameWorld;
class cRenderNode;
class cRenderNodeLight;
class cRenderNodeModel;
}  // namespace Orvo

class cLevel;
class cNode;

// A level part carried by level files ("COMP" chunks), created by class name.
class cLevelComponent : public Orvo::cObject {
public:
    cLevelComponent() = default;
    ~cLevelComponent() override = default;
    Orvo::cClassInfo* getClass() const override { return mClassInfo; }

    virtual void readFromFile(Orvo::cChunkReader& reader);
    virtual void saveToFile(Orvo::cChunkWriter& writer);
    virtual void create();
    virtual void destroy(bool releaseAll);
    virtual bool isSingleton();

    cLevel* getLevel() const { return mLevel; }

    static Orvo::cObject* newInstance();
    // Adds "cLevelComponent" with parent "cObject".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    friend class cLevel;
    cLevel* mLevel = nullptr;
};

class cLevel {
public:
    static constexpr int kFileVersion = 4;

    cLevel(Orvo::cGameWorld* world, bool editor);
    ~cLevel();
    cLevel(const cLevel&) = delete;
    cLevel& operator=(const cLevel&) = delete;

    // Loads a level file through the file manager; false, with the level
    // unchanged, when the file is missing, empty or has no complete first chunk.
    bool loadFromFile(const char* path);
    // The same over bytes in memory.
    bool loadFromMemory(const void* data, unsigned size);
    // The level's chunk stream (empty groups are removed first).
    bool saveToMemory(std::vector<unsigned char>& out);
    // The chunk stream written to the file at that path.
    bool saveToFile(const char* path);

    cNode* addNode(uint32_t templateID);
    void addNode(cNode* node);
    void removeNode(cNode* node);
    void removeEmptyGroups();
    void replaceNode(cNode* oldNode, cNode* newNode);
    cNode* getNode(Orvo::cRenderNode* renderNode) const;
    void resetNodes();

    void create();
    void destroy(bool releaseAll);
    void createEnvironment();
    void destroyEnvironment();
    void deleteSunRenderNode();
    void setSkydomeOffsetZ(float z);
    float getSkydomeOffsetZ() const { return mSkydomeOffsetZ; }

    void addComponent(cLevelComponent* component);
    void removeComponent(cLevelComponent* component);
    cLevelComponent* getComponent(const Orvo::cClassInfo* info) const;

    // The id for a node joining the level; the counter moves on.
    int32_t takeNextNodeID() { return mNextNodeID++; }
    int32_t getNextNodeID() const { return mNextNodeID; }
    bool isEditor() const { return mEditor; }
    Orvo::cGameWorld* getWorld() const { return mWorld; }
    const std::vector<Orvo::shared_ptr<cNode>>& getNodes() const { return mNodes; }
    size_t getNodeCount() const { return mNodes.size(); }
    cNode* getNodeAt(size_t index) const { return index < mNodes.size() ? mNodes[index].get() : nullptr; }
    const std::vector<cLevelComponent*>& getComponents() const { return mComponents; }
    const std::string& getEnvironmentName() const { return mEnvironmentName; }
    void setEnvironmentName(const std::string& name) { mEnvironmentName = name; }
    Orvo::cRenderNodeLight* getSun() const { return mSun; }
    Orvo::cRenderNodeModel* getSkydome() const { return mSkydome; }

private:
    void readNodes(Orvo::cChunkReader& reader, int version, std::vector<cNode*>& records);
    void readLinks(Orvo::cChunkReader& reader, const std::vector<cNode*>& records);
    void readGroups(Orvo::cChunkReader& reader, const std::vector<cNode*>& records);
    void readComponent(Orvo::cChunkReader& reader);

    bool mEditor;
    Orvo::cGameWorld* mWorld;  // borrowed, may be null
    int32_t mNextNodeID = 1;
    std::vector<Orvo::shared_ptr<cNode>> mNodes;
    std::vector<cLevelComponent*> mComponents;  // owned (one reference each)
    std::string mEnvironmentName = "default";
    Orvo::cRenderNodeLight* mSun = nullptr;      // owned
    Orvo::cRenderNodeModel* mSkydome = nullptr;  // owned
    float mSkydomeOffsetZ = 0.0f;
};
