// Road blocks. A cActorRoadBlockSpawnPoint in a segment marks where a road
// block may appear; when the run world activates it, it draws a prefab from
// "etc/roadblock_prefabs.json" (a barrier or a road-work block, even odds),
// places it through the run world's spawnPrefab, sets three flashing road-work
// buoys in a row on the road before it and moves the coins and letters out of
// the section around it. It activates once in its life.
//
// cRoadBlockPrefabs is the file, read once for the program (relaxed JSON: the
// root's "barriers" and "roadblocks" arrays of {"name", "offset": [x, y, z],
// "length"}). Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "Core/world/Actor.h"

#include <string>
#include <vector>

// One entry of the road-block file that a road block can be drawn from.
struct sRoadBlockPrefab {
    std::string name;  // prefab name (empty when the entry gives none)
    Orvo::vec3 offset;  // from the spawn point
    float length = 0.0f;
};

class cRoadBlockPrefabs {
public:
    static constexpr const char* kFile = "etc/roadblock_prefabs.json";
    // A list may hold at most this many entries; the rest are ignored (logged).
    static constexpr size_t kMaxEntries = 1024;

    // Replaces the lists with those of the file; false (lists empty) when the
    // file is missing, empty or not an object.
    bool initWithFile(const char* path);
    // The same over bytes; `name` is for the log.
    bool initWithMemory(const void* data, unsigned size, const char* name);
    void clear();
    bool isLoaded() const { return mLoaded; }

    // Only entries whose "offset" is exactly three numbers. Each keeps its own
    // "length"; an entry without one takes the last length given before it in
    // its list (0 when none was).
    const std::vector<sRoadBlockPrefab>& getBarriers() const { return mBarriers; }
    const std::vector<sRoadBlockPrefab>& getRoadBlocks() const { return mRoadBlocks; }

    // The program's copy of kFile, read at the first call that finds the file
    // (the run world asks for it when it is set up, so no file is read during a run).
    static cRoadBlockPrefabs& shared();
    static const cRoadBlockPrefabs& sharedLoaded();

private:
    bool mLoaded = false;
    std::vector<sRoadBlockPrefab> mBarriers;
    std::vector<sRoadBlockPrefab> mRoadBlocks;
};

class cActorRoadBlockSpawnPoint : public Orvo::cActor {
public:
    // The buoys it sets before the block.
    static constexpr const char* kBuoyModel = "models/road_work/bouy_light.h3d";
    static constexpr const char* kBuoyPhysics = "models/road_work/bouy.xml";
    static constexpr const char* kBuoyFlare = "bouy_light_flare";
    static constexpr float kBuoyFlashInterval = 0.5f;
    static constexpr int kBuoyCount = 3;
    // Buoy i stands at the spawn point's z + kBuoyFirst - kBuoyStep x i.
    static constexpr float kBuoyFirst = 25.0f;
    static constexpr float kBuoyStep = 7.0f;

    cActorRoadBlockSpawnPoint();
    ~cActorRoadBlockSpawnPoint() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The editor model follows the actor.
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // In editor mode the model "models/road_work/bouy.h3d".
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // Once in its life: draws barrier or road block, places the drawn prefab,
    // the buoys, and clears the coins around it (the run world calls it).
    void activate();
    bool isActivated() const { return mActivated; }

    // Replaced at activation: setting it has no effect on the draw.
    bool getIsBarrier() const { return mIsBarrier; }
    void setIsBarrier(bool barrier) { mIsBarrier = barrier; }
    // The section length of the drawn entry.
    float getLength() const { return mLength; }

    static Orvo::cObject* newInstance();
    // "cActorRoadBlockSpawnPoint" with parent "cActor"; "IsBarrier".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    Orvo::cRenderNodeModel* mEditorModel = nullptr;  // owned, editor mode only
    bool mActivated = false;
    bool mIsBarrier = false;
    float mLength = 0.0f;
};
