// A traffic car. It drives along one of the four lanes, follows or brakes for
// the car ahead in its lane (showing its "brake" sub-meshes), now and then
// decides to change lanes (more eagerly at higher difficulty levels, always when
// the player honks), shows its indicator before it slides over, stops for
// crossing traffic and AI stoppers, sways a little and becomes a smoking wreck
// when it is hit. In two-way mode lanes 0 and 1 carry oncoming traffic, and no
// car ever crosses between lanes 1 and 2.
//
// The run world places it (lane, spline position, top speed, sway jitter) and
// answers its questions about its neighbours; in any other world the car drives
// as on an empty road.
#pragma once

#include "game/gameplay/vehicles/ActorVehicle.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cRenderNodePyro;
}
class cTrafficVehicleData;

class cActorVehicleAI : public cActorVehicle {
public:
    static constexpr int kLaneCount = 4;
    // The road's lane table: the two edges around the four lane centres.
    static const float kLaneTable[6];
    // The slowest a car drives unless it is stopping, m/s.
    static constexpr float kMinimumSpeed = 4.0f;
    // Crossing traffic is checked above this speed, and again at it, m/s.
    static constexpr float kCrossingCheckSpeed = 6.95f;
    // Indicator times: honked, and of the car's own will, s.
    static constexpr float kHonkedIndicatorTime = 3.0f;
    static constexpr float kIndicatorTime = 4.0f;
    // The slide starts once this much indicator time is left, s.
    static constexpr float kSlideStartTime = 2.6f;
    static constexpr float kBlinkInterval = 0.2f;
    // Lateral slide speed per lane of difference, m/s.
    static constexpr float kSlideSpeed = 0.5f;

    cActorVehicleAI();
    ~cActorVehicleAI() override;

    // A traffic car of a model drawn from the game data (one draw made and
    // discarded first); null when none can be drawn.
    static cActorVehicleAI* CreateRandomAIVehicle();
    // The two steps of that: the draws alone (the kind, null when none can be
    // drawn), then a new car of the kind (null for none). A spawn that may
    // still drop its car draws first and makes the car only once it is placed.
    static const cTrafficVehicleData* drawRandomTrafficVehicle();
    static cActorVehicleAI* CreateAIVehicle(const cTrafficVehicleData* traffic);
    // The same made of `spare` when it can be renewed (see renew), else a new car.
    static cActorVehicleAI* CreateAIVehicle(const cTrafficVehicleData* traffic, cActorVehicleAI* spare);

    // Makes a car that is in no world (never added, or purged from its last
    // one) exactly what a new car is, so that a spawner can use it again; its
    // strings and lists keep only their room, and weak pointers to the old car
    // see it gone. False, changing nothing, for a car in a world or one that
    // still holds a node, a body or its smoke.
    bool renew();
    // Gives the model lists (sub-meshes, lamps) room for `meshes` sub-meshes each, so that the
    // car takes a model of up to that many without allocating; renew keeps the room. For the
    // cars a spawner keeps (a new car's lists start empty: renew copies one).
    void reserveModelLists(size_t meshes);

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The vehicle's update, then decisions, indicator, brake lamps, wreck, grey-out, hit timer.
    void update(float dt) override;
    // The vehicle's create, then the indicators hidden.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;
    void particleUpdate(float dt) override;
    // The motion of one frame along the lane.
    void simulate(float dt) override;
    // Sets the top speed and the current speed.
    void setTopSpeed(float speed) override;
    void updateMatrix(float dt) override;
    // The first call marks the car dying; the next call with `now` false (its
    // next update) makes the wreck, once.
    void Die(bool now) override;

    // ---- lanes
    static float laneX(int lane);
    int getLane() const { return mLane; }
    void setLane(int lane) { mLane = lane; }
    int getTargetLane() const { return mTargetLane; }
    float getSlidePosition() const { return mSlidePos; }
    // -1 on lanes 0 and 1 in two-way mode (oncoming), else +1.
    int getMyDirection() const;
    // Starts sliding to lane + side (refused outside the road, across the middle in two-way mode,
    // while not moving or slower than 0.1 of the top speed).
    void changeLane(int side);
    void setLaneChangesAllowed(bool allowed) { mLaneChangesAllowed = allowed; }

    // ---- indicator and lamps
    void startIndex(int side, float time);
    void updateIndex(float dt);
    int getIndicatorDirection() const { return mIndicatorDir; }
    float getIndicatorTime() const { return mIndicatorTime; }
    bool isIndicatorLit() const { return mIndicatorLit; }
    // Sub-meshes named with "index" (and "left" or "right" for a side).
    void setIndexVisible(bool visible, int side);
    // Sub-meshes named with "brake".
    void setBrakeLampVisible(bool visible);
    void updateBrakeLamps(float dt);
    bool areBrakeLampsLit() const { return mBrakeLampsLit == 1; }

    // ---- decisions
    void updateAI(float dt);
    bool isHonked() const { return mHonked; }
    void setHonked(bool honked) { mHonked = honked; }
    bool isForcedStop() const { return mForcedStop; }
    void setForcedStop(bool stop) { mForcedStop = stop; }
    bool isStopping() const { return mStopping; }
    bool isCrossingStop() const { return mCrossingStop; }
    float getSwayJitter() const { return mSwayJitter; }
    void setSwayJitter(float jitter) { mSwayJitter = jitter; }
    float getTimeSinceDecision() const { return mTimeSinceDecision; }

    // ---- player relation
    bool isAheadOfPlayer() const { return mAhead; }
    bool isPassed() const { return mPassed; }
    void setPassed(bool passed) { mPassed = passed; }
    bool isOvertakeStarted() const { return mOvertakeStarted; }
    // The run world's own mark for a car left behind (its pass-by sound).
    bool isGoneOutOfScreen() const { return mGoneOutOfScreen; }
    void setGoneOutOfScreen(bool gone) { mGoneOutOfScreen = gone; }

    // ---- hits
    bool isDying() const { return mDying; }
    bool isDead() const { return mDead; }
    float getHitTimer() const { return mHitTimer; }
    void setHitTimer(float t) { mHitTimer = t; }
    void setGreyRequested() { mGreyRequested = true; }
    bool isGreyed() const { return mGreyed; }
    void setGrey();
    Orvo::cRenderNodePyro* getSmokeEmitter() const { return mSmoke; }
    // Clears the honk, the indicator, the stops, the wreck marks and the jump.
    void Reset();

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

    // The smoke of a car that died.
    static constexpr const char* kSmokeEffect = "particles/enginesmoke.pyro";
    static constexpr const char* kSmokeMaterial = "particle.material";

protected:
    // The indicator and brake sub-meshes (the indicators hidden).
    void readModel() override;
    void retakeModel() override;
    // The lamp lists from the sub-meshes' roles; the indicators off, the brake lamps set at the
    // next update.
    void readLampLists();
    void startSmoke();
    void setMeshesVisible(bool visible, const std::vector<int>& meshes);
    bool isTwoWay() const;

    Orvo::cRenderNodePyro* mSmoke = nullptr;  // owned
    int32_t mLane = 0;
    int32_t mTargetLane = -1;
    float mSlidePos = 0.0f;
    bool mHonked = false;
    int32_t mIndicatorDir = 0;
    float mIndicatorTime = 0.0f;
    float mBlinkTimer = 0.0f;
    bool mIndicatorLit = false;
    bool mLaneChangesAllowed = true;
    bool mForcedStop = false;
    bool mStopping = false;
    float mSwayJitter = 0.0f;
    bool mDying = false;
    bool mDead = false;
    float mHitTimer = 0.0f;
    float mTimeSinceDecision = 0.0f;
    bool mAhead = true;
    bool mPassed = false;
    bool mOvertakeStarted = false;
    bool mGoneOutOfScreen = false;
    bool mCrossingStop = false;
    bool mGreyRequested = false;
    bool mGreyed = false;
    int32_t mBrakeLampsLit = -1;  // -1 not yet set
    Orvo::cRenderResMaterial mGreyMaterial;
    // The model's lamp sub-meshes, found once at create: names with "index" (all, and
    // those with "left" or "right") and with "brake".
    std::vector<int> mIndexMeshes;
    std::vector<int> mIndexLeftMeshes;
    std::vector<int> mIndexRightMeshes;
    std::vector<int> mBrakeMeshes;
    // The lamp lists set aside with a parked node (see cActorVehicle::sParkedRead).
    struct sParkedLamps {
        std::vector<int> index, left, right, brake;
        sParkedLamps() = default;
        sParkedLamps(const sParkedLamps&) {}
        sParkedLamps& operator=(const sParkedLamps&) { return *this; }
    };
    sParkedLamps mParkedLamps;
    void swapLampLists(sParkedLamps& other);
};
