// A spawn point beside the road that sends crossing traffic across it: random
// traffic cars at a junction, the theme's train at a level crossing, or a
// custom model. Each actor it sends is a cActorCrossTraffic that takes the
// spawn point's orientation and travels along its own local -z axis at the
// spawned object velocity for the actor lifetime. The spawn point waits until
// a linked trigger (or its own "ActiveOnSpawn") makes it active, then sends up
// to "NumberOfActorsToSpawn" actors at random intervals between the minimum
// and the maximum spawn time. It only sends while the run is running or the
// player has crashed. The run world lays it out from a segment node, sets its
// road distance and releases it once the player has left it behind. Main
// thread only.
#pragma once

#include "Core/world/Actor.h"
#include "game/gameplay/world/RunWorldOf.h"

#include <cstdint>
#include <string>

class cDebugBoxPrimitive;
class cActorCrossTraffic;
class cGameWorldVrenn;

class cActorSpawnPoint : public Orvo::cActor {
public:
    // Spawn types; any other value sends nothing.
    static constexpr int kTrafficCar = 0;
    static constexpr int kTrain = 1;
    static constexpr int kCustom = 4;

    cActorSpawnPoint();
    ~cActorSpawnPoint() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The timer runs always; spawning only in a run that is Running or Crashed.
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // A train spawn point fills and caches the horn's sound slot now, so that
    // the horn starts without delay later.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // Sends one actor (nothing when none is left or the point is not active);
    // returns it, or null when nothing was sent.
    cActorCrossTraffic* spawnActor();
    // Active, and the spawned object velocity raised to `speed` when that is higher.
    void activate(float speed);

    bool isActive() const { return mActive; }
    void setActive(bool active) { mActive = active; }
    bool isFirstSpawnPending() const { return mFirstSpawnPending; }
    float getTimer() const { return mTimer; }
    void setTimer(float seconds) { mTimer = seconds; }
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    // The spawn point's local z axis in world space (the sent actors travel against it).
    Orvo::vec3 getZAxis() const;

    int getSpawnTypeAsInt() const { return mSpawnType; }
    void setSpawnTypeAsInt(int type) { mSpawnType = type; }
    // The actors still to send (a negative count sends nothing).
    int getNumberOfActorsToSpawn() const { return mActorsLeft; }
    void setNumberOfActorsToSpawn(int count) { mActorsLeft = count; }
    float getMinSpawnTime() const { return mMinSpawnTime; }
    void setMinSpawnTime(float seconds) { mMinSpawnTime = seconds; }
    float getMaxSpawnTime() const { return mMaxSpawnTime; }
    void setMaxSpawnTime(float seconds) { mMaxSpawnTime = seconds; }
    float getSpawnedObjectVelocity() const { return mVelocity; }
    void setSpawnedObjectVelocity(float velocity) { mVelocity = velocity; }
    float getActorLifeTime() const { return mActorLifeTime; }
    void setActorLifeTime(float seconds) { mActorLifeTime = seconds; }
    bool getActiveOnSpawn() const { return mActiveOnSpawn; }
    void setActiveOnSpawn(bool active) { mActiveOnSpawn = active; }
    const char* getCustomSpawnObject() const { return mCustomSpawnObject.c_str(); }
    // Cleaned as a path of the package.
    void setCustomSpawnObject(const char* file);

    // A train sent by a spawn point plays this (2D, at kTrainVolume).
    static constexpr const char* kTrainSound = "sounds/train.wav";
    static constexpr float kTrainVolume = 0.8f;

    static Orvo::cObject* newInstance();
    // "cActorSpawnPoint" with parent "cActor": "SpawnTypeAsInt", "NumberOfActorsToSpawn",
    // "MinSpawnTime", "MaxSpawnTime", "SpawnedObjectVelocity", "ActorLifeTime",
    // "ActiveOnSpawn", "CustomSpawnObject".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

    // The model a spawn point of `spawnType` sends that is not a traffic car's: the played
    // theme's train, or `customObject`; null for a type that sends neither, or no train.
    static const std::string* sentModel(int spawnType, const std::string& customObject);

private:
    // One random draw: rand % 100 + 1 is a multiple of 15 (6 chances in 100).
    static bool drawSpawnChance();
    // The world as a run world (null in another world), cast once per world.
    cGameWorldVrenn* runWorld();

    float mEditorBoxAngles[3] = {0, 0, 0};
    int32_t mSpawnType = 5;
    float mMinSpawnTime = 0.0f;
    float mMaxSpawnTime = 0.0f;
    float mTimer = 0.0f;
    int32_t mActorsLeft = 0;
    bool mFirstSpawnPending = true;
    cDebugBoxPrimitive* mDebugBox = nullptr;         // owned, editor mode only
    Orvo::cRenderNodeModel* mEditorModel = nullptr;  // owned, editor mode only
    bool mActive = false;
    float mRoadDistance = 0.0f;
    float mVelocity = 1.0f;
    float mActorLifeTime = 10.0f;
    bool mActiveOnSpawn = false;
    std::string mCustomSpawnObject;
    cRunWorldOf mRun;
};
