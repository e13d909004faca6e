// Invisible level volumes. A trigger fires once, when the player car (or, when
// allowed, a traffic car) drives into it, and starts what it links to: light
// barriers and AI stoppers, or it switches traffic spawning off or on. An AI
// stopper, once active, makes traffic cars in its lane stop in front of it
// (the run world's traffic rules read it). The run world lays both out from
// segment nodes, sets their road distance and calls them from its hit
// handlers. Main thread only.
#pragma once

#include "Core/world/Actor.h"
#include "game/gameplay/actors/KeptBlockAllocator.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class BulletRigidBody;
}
class cDebugBoxPrimitive;

class cActorTrigger : public Orvo::cActor {
public:
    cActorTrigger();
    ~cActorTrigger() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Also moves the body, keeping its rotation.
    void setPosition(const Orvo::vec3& position) override;
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // The body from "models/editor/checkpoint.xml" at the actor's scale (a static trigger, kinematic when the shape has a mass).
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // Fires once in the trigger's life; see the types below. The activator is
    // the car that touched it; suppressCrossing skips crossing-traffic and train
    // spawn points (a carrier is present).
    void activate(Orvo::cActor* activator, bool crashTimed, bool suppressCrossing);
    bool isActivated() const { return mActivated; }

    int getTriggerType() const { return mTriggerType; }
    void setTriggerType(int type) { mTriggerType = type; }
    bool getCanTriggeredByNonPlayer() const { return mCanTriggeredByNonPlayer; }
    void setCanTriggeredByNonPlayer(bool can) { mCanTriggeredByNonPlayer = can; }
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    // The actor ids it starts, in order (filled before it enters the world).
    void addLink(int32_t actorID) { mLinks.emplace_back(actorID); }
    size_t getLinkCount() const { return mLinks.size(); }
    Orvo::BulletRigidBody* getTriggerBody() const { return mBody; }

    // Types: 0 starts the links, 1 switches spawning off in all lanes, 2 on,
    // 3 ends the life of a crossing actor that sets it off.
    static constexpr int kStartLinks = 0;
    static constexpr int kSpawnOff = 1;
    static constexpr int kSpawnOn = 2;
    static constexpr int kEndCrossing = 3;

    static Orvo::cObject* newInstance();
    // "cActorTrigger" with parent "cActor"; "TriggerType", "CanTriggeredByNonPlayer".
    // Also installs the level's trigger-link handler.
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    Orvo::cRenderNodeModel* mEditorModel = nullptr;  // owned, editor mode only
    cDebugBoxPrimitive* mDebugBox = nullptr;   // owned, editor mode only
    bool mActivated = false;
    int32_t mTriggerType = 0;
    bool mCanTriggeredByNonPlayer = false;
    Orvo::BulletRigidBody* mBody = nullptr;  // owned
    float mRoadDistance = 0.0f;
    // In kept blocks: a trigger is made with each segment that has one.
    std::vector<Orvo::cActorRef, sKeptBlockAllocator<Orvo::cActorRef>> mLinks;
};

class cActorAIStopper : public Orvo::cActor {
public:
    cActorAIStopper();
    ~cActorAIStopper() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Becomes active at the first update when "ActiveOnSpawn" is set.
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // The body from "models/editor/checkpoint_one_lane.xml" (small) or "models/editor/checkpoint.xml".
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // The floating origin: the body moves with the actor (made at creation, it
    // would otherwise stay behind) and the road distance falls by x.
    void shiftOrigin(float x);

    bool isActive() const { return mActive; }
    // Turned on, the stopper's pairs are asked again whether their contacts count
    // (those of an idle stopper do not).
    void setActive(bool active);
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    bool getForFaceLane() const { return mForFaceLane; }
    void setForFaceLane(bool v) { mForFaceLane = v; }
    bool getActiveOnSpawn() const { return mActiveOnSpawn; }
    void setActiveOnSpawn(bool v) { mActiveOnSpawn = v; }
    bool getIsSmall() const { return mIsSmall; }
    void setIsSmall(bool v) { mIsSmall = v; }
    Orvo::BulletRigidBody* getTriggerBody() const { return mBody; }

    static Orvo::cObject* newInstance();
    // "cActorAIStopper" with parent "cActor"; "ForFaceLane", "ActiveOnSpawn", "IsSmall".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    Orvo::cRenderNodeModel* mEditorModel = nullptr;  // owned, editor mode only
    cDebugBoxPrimitive* mDebugBox = nullptr;   // owned, editor mode only
    bool mActive = false;
    Orvo::BulletRigidBody* mBody = nullptr;  // owned
    float mRoadDistance = 0.0f;
    bool mForFaceLane = false;
    bool mIsSmall = false;
    bool mActiveOnSpawn = false;
};
