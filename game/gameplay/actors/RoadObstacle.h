// A static hazard on the lanes: a barrier or a road-work piece (cone, buoy)
// that may flash a light, may be pushed away by a car and may kill the player
// on contact. Segments place them directly and road blocks in groups; the run
// world's hit handlers decide what a contact does. Main thread only.
#pragma once

#include "Core/world/Actor.h"
#include "game/gameplay/actors/RestingNode.h"

#include <btBulletDynamicsCommon.h>

#include <string>
#include <vector>

class alignas(16) cActorRoadObstacle : public cActorRestingMesh {
public:
    cActorRoadObstacle();
    ~cActorRoadObstacle() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // A pending rebuild of the body, the mesh actor's update (skipped while the node
    // shows the resting body already), then the flare's flashing.
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // The mesh actor's creation; the body sleeps in group 16 with mask 23, and
    // rests kinematic until a hit makes the obstacle dynamic.
    void create(Orvo::cGameWorld* world) override;

    // Shows (flags 0) or hides (15) the flare sub-meshes.
    void flareFlash(bool on);
    // Only when it can be pushed and the mode changes: to dynamic the body is
    // rebuilt at the next update; to static the body becomes kinematic.
    void setPhysicsMode(bool dynamic);
    bool isDynamic() const { return mDynamic; }
    bool isRebuildPending() const { return mRebuildPending; }
    // A free body at the kept transform, spinning about x.
    void recreateDynamicBone();
    // Applied to the body; while a rebuild is pending, to the new body once it is made.
    void addForce(const btVector3& force, const btVector3& relativePosition);
    const btVector3& getPendingForce() const { return mPendingForce; }

    bool getIsBarrier() const { return mIsBarrier; }
    void setIsBarrier(bool v) {
        mIsBarrier = v;
        mIsRoadWork = !v;
    }
    bool getIsRoadWork() const { return mIsRoadWork; }
    void setIsRoadWork(bool v) {
        mIsRoadWork = v;
        mIsBarrier = !v;
    }
    const char* getFlareSubmeshName() const { return mFlareName.c_str(); }
    void setFlareSubmeshName(const char* name) { mFlareName.set(name ? name : ""); }
    // N toggles the flare every 1/N s; 0 or less stops the flashing (read back as 0).
    int getFlashPerSecond() const;
    void setFlashPerSecond(int perSecond);
    // Seconds between toggles (0: no flashing).
    void setFlashInterval(float seconds) { mFlashInterval = seconds > 0.0f ? seconds : 0.0f; }
    float getFlashInterval() const { return mFlashInterval; }
    bool getCanBePushed() const { return mCanBePushed; }
    void setCanBePushed(bool v) { mCanBePushed = v; }
    bool getIsLethal() const { return mIsLethal; }
    void setIsLethal(bool v) { mIsLethal = v; }
    bool isFlareOn() const { return mFlareOn; }

    static Orvo::cObject* newInstance();
    // "cActorRoadObstacle" with parent "cActorMesh"; "IsBarrier", "IsRoadWork",
    // "FlareSubmeshName", "FlashPerSecond", "CanBePushed", "IsLethal".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    bool mIsBarrier = false;
    bool mIsRoadWork = true;
    bool mCanBePushed = true;
    bool mIsLethal = true;
    float mFlashTimer = 0.0f;
    bool mFlareOn = true;
    float mFlashInterval = 1.0f;
    Orvo::cSharedName mFlareName;
    // The flare sub-meshes found at the first flash, for the node, handle and
    // name they were looked up with (a flash then allocates nothing): the first
    // few in the actor, any more in a list.
    static constexpr int kInlineFlares = 4;
    int mFlareMeshes[kInlineFlares] = {0, 0, 0, 0};
    int mFlareCount = 0;
    std::vector<int> mMoreFlareMeshes;
    const void* mFlareMeshesNode = nullptr;
    int mFlareMeshesHandle = 0;
    Orvo::cSharedName mFlareMeshesName;
    bool mDynamic = false;
    bool mRebuildPending = false;
    btVector3 mPendingForce = btVector3(0, 0, 0);
    btVector3 mPendingForcePoint = btVector3(0, 0, 0);
};
