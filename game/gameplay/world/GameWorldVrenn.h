// The world of one run: the road streaming in ahead of the player, the traffic,
// the player car, the chase camera and the crash. The "game" state creates it,
// calls setup() at once, forwards every frame to update() and the loading
// window's finished event to onLoadingFinished(), and deletes it when it is left.
//
// Physics contacts are recorded inside the physics step (which may run on a
// worker) into a mutex-guarded list and handled on the main thread at the start
// of the next update(). The road runs along -z: a road distance d is z = -d.
// The player distance is shifted back by 5000 m (floating origin) whenever the
// player passes 5000 m; the run distance is never shifted.
//
// The file is shared: the sections marked for the road segments and for the
// traffic are implemented in GameWorldLevel.cpp and GameWorldTraffic.cpp.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/math/Math.h"
#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/CollisionInfo.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/Tutorial.h"
#include "gui/GuiValues.h"
#include "gui/resources/Image.h"  // the preload cache holds images
#include "renderer/render_layer/RenderResource.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Orvo {
class cActor;
class cPyroNodeKeeper;
class cRenderNodePyro;
class cDockLayout;
class cRenderNodeCamera;
class cRenderNodeModel;
class cViewport3D;
class cButton;
class cSoundSource;
class cWidget;
class cGuiFiniteTimeAction;
class cLabel;
struct sGuiEvent;
}  // namespace Orvo

class cActorPlayerCar;
class cActorVehicle;
class cActorVehicleAI;
class cTrafficVehicleData;
class cActorEnvObject;
class cActorCoin;
class cActorLetter;
class cActorJumper;
class cActorLightTrigger;
class cMessageBox;
class cActorCarrier;
class cActorTrailerTruck;
class cActorHelicopter;
class cSensorBoxContacts;

struct eRunState {
    enum Enum : int32_t {
        Loading = 0,
        Running = 1,
        CrashSettled = 2,
        Paused = 3,
        CountDown = 4,
        ReviveOffer = 5,
        Crashed = 6,
    };
};

// A contact recorded inside the physics step, handled at the next update.
struct sPendingContact {
    enum eKind : int32_t {
        Added = 0,  // Bullet's contact-added callback: goes to onActorHit
        Tick = 1,   // a manifold point after a sub-step: goes to a's handleHit
    };
    int32_t kind = Added;
    Orvo::weak_ptr<Orvo::cActor> a;
    Orvo::weak_ptr<Orvo::cActor> b;
    uint8_t hasB = 0;  // b was an actor (tick records may have none: the ground, a barrier)
    Orvo::vec3 pointOnA;
    Orvo::vec3 normalOnB;
    Orvo::cCollisionInfo info;  // tick records: the point as Bullet had it, impulse / step time
};

class cGameWorldVrenn : public Orvo::cGameWorld {
public:
    // Below this forward speed (|vz|, m/s) a wreck has come to rest.
    static constexpr float kCrashSettleSpeed = 1.0f;
    // The floating origin moves the world back by this much.
    static constexpr float kOriginShift = 5000.0f;

    cGameWorldVrenn();
    ~cGameWorldVrenn() override;

    // ---- frame and GUI (the game state calls these)
    void update(float dt) override;
    void physicsUpdate(float dt) override;
    void onActorHit(Orvo::cActor* a, Orvo::cActor* b, float* pointOnA, float* normalOnB) override;
    void setupMaterials() override;
    // Camera, road, car, ground plane, side barriers, contact callbacks.
    virtual void setup();
    // Every GUI event that reaches the run's viewport; always true.
    virtual bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    // The loading window has finished: the run starts.
    void onLoadingFinished();

    // ---- run control
    // Running -> Paused (nothing in other states).
    void pauseGame(bool showPanel);
    // Paused -> CountDown (nothing in other states).
    void resumeGame();
    // The platform paused the application.
    void onPause();
    // CountDown for 3 s, then Running.
    void countDown();
    // Back to the run's start values (state Running).
    void Reset();
    // The floating origin: everything moves +x along z, the player distance falls by x.
    void offsetWorld(float x);

    // ---- physics contacts
    // Queues a tick record pair for every manifold point (inside the step).
    void handlePhysicsContacts(float step);
    // Bullet's callbacks; installed by setup(), removed by the destructor.
    static bool contactAddedCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int partId0,
                                     int index0, const btCollisionObjectWrapper* colObj1Wrap, int partId1,
                                     int index1);
    static void internalTickCallback(btDynamicsWorld* world, btScalar timeStep);
    // Appends a record (any thread).
    void queueContact(const sPendingContact& contact);
    // Hands the recorded contacts to the rules (main thread, start of update).
    void processPendingContacts();
    size_t getPendingContactCount() const;
    // The run world that currently owns Bullet's global contact-added callback, or null.
    static cGameWorldVrenn* getContactWorld();

    // ---- hits and crash (GameWorldHits.cpp)
    void onAiHit(cActorVehicleAI* car, Orvo::cActor* other);
    void PlayerDeath();
    void afterTouchScore();
    void updateAfterCrash(float dt);
    // Lateral speed an object at road distance `distance` needs to reach x when
    // the player gets there; 0 when the gap or the player's speed is 0.
    float getSpeedNeededForCrash(float distance, float x);
    void blastCars();

    // ---- player car and controls
    void createCar();
    void updateCar(float dt);
    void ResetControls();
    void onUseKeyPressed();

    // ---- camera
    void createCamera();
    void updateCamera(float dt);
    // Other code shakes the camera by writing these.
    void shakeCamera(float amount, float decay) {
        mCameraShake = amount;
        mCameraShakeDecay = decay;
    }

    // ---- state access
    eRunState::Enum getRunState() const { return static_cast<eRunState::Enum>(mRunState); }
    // Every state change goes through here (it is logged for scripted runs).
    void setRunState(eRunState::Enum state);
    cActorPlayerCar* getPlayerCar() const { return mPlayerCar; }
    float getPlayerDistance() const { return mPlayerDistance; }
    float getRunDistance() const { return mRunDistance; }
    int32_t getChainCounter() const { return mChainCounter; }
    int32_t getDifficultyLevel() const { return mDifficultyLevel; }
    float getSpeedingTime() const { return mSpeedingTime; }
    float getViewRatio() const { return mViewRatio; }
    bool isTwoWay() const { return mTwoWay != 0; }
    bool isFreeRide() const { return mFreeRide != 0; }
    bool isControllerConnected() const { return mControllerConnected != 0; }
    const std::vector<int>& getBonusQueue() const { return mBonusQueue; }
    Orvo::cRenderNodeCamera* getCamera() const { return mCamera; }
    float getCameraShake() const { return mCameraShake; }
    float getCountdownTimer() const { return mCountdownTimer; }

    // The view ratio for a screen: 0.03 above a diagonal of 700 units (pixels / dpi),
    // else 0.06; a dpi of 0 or less gives 0.06.
    static float computeViewRatio(float widthPixels, float heightPixels, float dpi);

    // A state change (frame counter not included: the observer numbers frames).
    typedef void (*tStateObserver)(void* user, eRunState::Enum from, eRunState::Enum to);
    void setStateObserver(tStateObserver observer, void* user) {
        mStateObserver = observer;
        mStateObserverUser = user;
    }

    // ---- held inputs (id of the touch, or 1 for a key; -1 free)
    int32_t mInputLeft = -1;
    int32_t mInputRight = -1;
    int32_t mInputThrottle = -1;
    int32_t mInputBrake = -1;
    int32_t mInputUse = -1;
    float mTilt = 0.0f;
    uint8_t mAutoAccelerate = 0;
    uint8_t mControllerConnected = 0;

    // ---- road segments and difficulty (GameWorldLevel.cpp)
    // Lanes: the lane table holds the two road edges and the four lane centres,
    // -2.5, -2.3, -0.85, 0.93, 2.35, 2.5. Traffic lanes are 0-3 (table entry
    // lane + 1); the player's lanes are 1-4 (the same centres). Convert with
    // trafficLaneOfPlayerLane / playerLaneOfTrafficLane, never by hand.
    static constexpr int kLaneCount = 4;
    // The road's side barriers stand at x = -kRoadHalfWidth and +kRoadHalfWidth (m).
    static constexpr float kRoadHalfWidth = 3.0f;
    static constexpr int kDifficultyLevels = 8;
    // Within this distance ahead (m) actor nodes and meshes are laid out; ground objects at kGroundLayoutAhead.
    static constexpr float kLayoutAhead = 80.0f;
    static constexpr float kGroundLayoutAhead = 120.0f;
    // A segment is taken when its start is less than this far ahead (m).
    static constexpr float kSegmentTakeAhead = 120.0f;
    // Entry 0-5 of the lane table (0 outside).
    static float getLaneTableX(int index);
    // Centre of traffic lane 0-3 (clamped).
    static float getTrafficLaneX(int lane);
    static int trafficLaneOfPlayerLane(int playerLane) { return playerLane - 1; }
    static int playerLaneOfTrafficLane(int trafficLane) { return trafficLane + 1; }
    // Run distance at which a difficulty level begins (0, 350, 1000, 2000, 3500, 6000, 8000, 10000).
    static float getDifficultyDistance(int level);
    // Traffic cars ahead allowed at a level (2, 4, 8, 12, 13, 15, 15, 15).
    static int getMaxCarsAhead(int level);
    // The id of an actor laid out from a node of the segment drawn as number
    // `counter`: node id | (counter << 24), with the counter's low 8 bits.
    static uint32_t makeNodeActorID(int32_t nodeID, int32_t counter);

    // The first updateLevel(0).
    void createWorld();
    // One streaming step: take a segment, deploy its zones and the nodes that
    // came near, release level objects left behind, show scenery that became visible.
    void updateLevel(float dt);
    // The actor of an actor node (null for other templates or nodes, and for unregistered classes).
    Orvo::cActor* createObstacleNode(class cNodeTemplate* nodeTemplate, class cNode* node,
                                     const Orvo::vec3& position, const Orvo::quat& orientation, float scale);
    // Lays out the prefab "prefabs:<name>" at a world position; unknown names are ignored.
    void spawnPrefab(const char* name, const Orvo::vec3& position);
    // Level objects: warnings and the once-a-second cleanup (dt < 0: everything).
    void updateLevelObjects(float dt);
    // Each frame while Running.
    void updateDifficulty();
    // The floating origin's part for the road: level objects, static nodes.
    void offsetLevel(float x);
    // Releases every level object and static node, forgets the current
    // segment and empties the zone lists (Reset, restart, destructor).
    void clearLevel();
    // 1-4; the midpoints between the lane centres divide them.
    int getLaneForX(float x) const;
    // Minus the player car's x (0 without a car).
    float getPlayerCarXOffset() const;
    // 1-4 (0 without a car).
    int getPlayerCarLane() const;
    // A no-spark zone of that side (or of both sides) covers the run distance.
    bool isPlayerInNoSparkZone(int side) const;
    // The effect of the first particle zone covering the run distance; false outside all zones.
    bool isPlayerInParticleZone(std::string* effect) const;
    static Orvo::vec3 getMeshPos(Orvo::cRenderNodeModel* node);
    static void offsetRenderNode(Orvo::cRenderNodeModel* node, float dz);
    static float getMeshSplPos(Orvo::cRenderNodeModel* node);
    // The segment's start as a run distance (the zones are kept in run distance).
    float getSegmentStartRunDistance() const;

    float mNextSegmentStart = 20.0f;  // world z of the next segment's start
    cLevelSegmentTemplate* mCurrentSegment = nullptr;
    int32_t mSegmentCounter = -1;     // +1 per draw, also for a draw that found nothing
    // How each node of the current segment is laid out, worked out once per segment
    // from its template (the streaming looks at every node still waiting, each frame).
    struct sNodeLayout {
        float ahead = 0.0f;        // laid out once this close ahead (m); below 0: at once, with nothing made
        bool mesh = false;         // a static mesh, else an actor
        bool levelObject = false;  // an environment or ground object, kept in the level-object list
    };
    std::vector<sNodeLayout> mNodeLayouts;
    const cLevel* mNodeLayoutsOf = nullptr;  // the level mNodeLayouts describes
    // While the player's z stays above this, no node still waiting in the current segment
    // comes near (worked out by the last look at them, for that segment and segment start).
    bool mWaitingNodesFarValid = false;
    float mWaitingNodesFarAbove = 0.0f;
    const cLevelSegmentTemplate* mWaitingNodesOf = nullptr;
    float mWaitingNodesSegmentStart = 0.0f;
    std::vector<sLevelNoSparkZone> mNoSparkZones;     // start in run distance; zones wholly behind are dropped
    std::vector<sLevelParticleZone> mParticleZones;   // likewise
    std::vector<std::string> mSpareZoneNames;         // names of zones left behind, kept for their buffers
    // The room of the road's lists below (at loading): far more than a road has out at once.
    static constexpr size_t kRoadListRoom = 64;
    std::vector<Orvo::cRenderNodeModel*> mStaticNodes;  // owned
    std::vector<cActorEnvObject*> mLevelObjects;      // environment and ground objects, held by the actor list
    float mLevelObjectsTimer = 0.0f;  // the once-a-second cleanup's accumulator
    // Each frame while Running: the last light trigger more than 30 m behind the
    // player car is released (at most one a frame).
    void updateLightTriggers();
    // Releases every light trigger and empties the list (Reset).
    void clearLightTriggers();
    std::vector<cActorLightTrigger*> mLightTriggers;  // laid out from segments, held by the actor list
    // ---- end of road segments and difficulty

    // ---- traffic spawning and lane bookkeeping (GameWorldTraffic.cpp)
    // One crossing-traffic zone (rebuilt each frame from the crossing actors).
    struct sCrossTrafficInfo {
        float distance = 0.0f;      // road distance of the crossing
        float centreX = 0.0f;
        float halfWidth = 0.0f;
        float lateralSpeed = 0.0f;  // signed, m/s
    };
    // Spawned cars are placed at most this far ahead (m); cars further ahead are released.
    static constexpr float kSpawnAheadLimit = 55.0f;
    // Cars more than this far behind the player (m) are released.
    static constexpr float kReleaseBehind = 10.0f;
    // The carrier toggle (which carrier the next request asks for) lives for the program.
    static int32_t getCarrierToggle();
    static void resetCarrierToggle();

    void updateAICars(float dt);
    // Carrier scheduling each frame while Running: requests a carrier every 2000 m from level 1 on.
    void updateHeli();
    // Traffic slows to 0.7 of its top speed (the crash).
    void slowDownAIs();
    void StopAICars(bool stop);
    // Releases every traffic car and zeroes the lane spawn timers (Reset, destructor).
    void clearTraffic();
    // Lane 0-3 of the traffic, or -1 for the player's lane; maxDistance < 0: within 30 m of the player.
    void Horn(int lane, float maxDistance, bool playHorn);
    // Traffic lane 0-3, or 4 for all four; nested disables need as many enables.
    void setSpawnEnabledInLane(bool enable, int lane);
    bool isSpawnEnabledInLane(int lane) const;
    void resetLaneSpawnValues();
    // The vehicle within 6 m in the car's lane (or changing into it); direction
    // +1 when it is behind the car, -1 ahead, 0 when there are both.
    cActorVehicle* isSomebodyBeforeOrBehind(cActorVehicleAI* car, int& direction, float& unused);
    // Whether the traffic lanes beside the car's are taken within 5 m.
    void isSomebodyNextToMe(cActorVehicleAI* car, bool& lowerTaken, bool& higherTaken);
    float getDistanceFromPlayer(cActorVehicleAI* car) const;
    // A crossing zone will cover x when a car at `distance` moving at `speed` gets there.
    bool isCrossingTraficBeforeMe(float distance, float x, float speed) const;
    void startOverTake(cActorVehicleAI* car);
    void overTake(cActorVehicleAI* car);
    // Free road ahead of the player per traffic lane (1000 when nobody is ahead).
    void getLaneDistances(float out[4]) const;
    // Releases the cars of traffic lane `lane` beyond `fromDistance`, then every road obstacle beyond it.
    void clearLane(int lane, float fromDistance);
    // A random lane whose timer exceeds t, -1 when none does.
    int getLaneOlderSpawnedThan(float t);
    // The smallest lane spawn timer.
    float getLastSpawnTime() const;
    // The furthest traffic car's road distance, at least the player's + 25.
    float getFirstAiDistance() const;
    // max(1, 20 x 0.95^level), to the nearest whole number.
    int getSpawnDistance() const;
    // The player's traffic lane 0-3 (from the car's x; lane of x = 0 without a car).
    int getPlayerTrafficLane() const;
    // Kept for tools and tests (the run does not call them): the lane with the
    // largest timer; the furthest car's distance in a lane (all lanes for a
    // negative lane, 0 without a car); clamp((level + 1) x 2, 8, 30); and the
    // signed side (-1 lower, +1 higher) of the one neighbour within 5 m, 0 for
    // none or for neighbours on both sides.
    int getOldestSpawnLane() const;
    float getLanesFurthestCarDist(int lane) const;
    int getCarsNeeded() const;
    void isSomebodyNextToMe(cActorVehicleAI* car, int& side);

    // The local box size of a car model, measured on the first car made of it
    // in this world: a fresh node of one model always measures the same, and
    // measuring brings the whole scene's transforms up to date. False when the
    // file was not measured here yet.
    bool findModelSize(const std::string& file, Orvo::vec3& size) const;
    void keepModelSize(const std::string& file, const Orvo::vec3& size);
    // What the names of a car model's `count` direct sub-meshes say (a byte each, in the node's
    // order), read on the first car made of it in this world: a fresh node of one model always
    // names them alike. Null when not read here yet (or read with another count).
    static constexpr size_t kMaxModelMeshes = 32;
    const uint8_t* findMeshRoles(const std::string& file, size_t count) const;
    // Kept with the model's size (keepModelSize first); more than kMaxModelMeshes are not kept.
    void keepMeshRoles(const std::string& file, const uint8_t* roles, size_t count);

    std::vector<cActorVehicleAI*> mTrafficCars;  // in spawn order, held by the actor list
    struct sCarModel {
        std::string file;
        Orvo::vec3 size;
        uint8_t meshRoles[kMaxModelMeshes] = {};
        size_t meshCount = 0;
        bool rolesKnown = false;
    };
    std::vector<sCarModel> mModelSizes;  // for findModelSize and findMeshRoles
    // A traffic car of the kind (null for none): a car of this world's fleet
    // that is out of the world and held by nobody else, renewed, or else a new
    // one, which joins the fleet while the fleet has room.
    cActorVehicleAI* makeTrafficCar(const cTrafficVehicleData* kind);
    // Fills the render world's kept nodes of every traffic model up to
    // kPreFilledCarNodes (at loading), so that the cars the run places take
    // their nodes without making any.
    // Also finds the most sub-meshes a traffic model has (mMostCarMeshes).
    void preFillTrafficNodes();
    static constexpr size_t kPreFilledCarNodes = 8;
    // Fills the fleet (mTrafficFleet) up to kFleetRoom cars, each with room in its model lists for
    // mMostCarMeshes sub-meshes (at loading, after preFillTrafficNodes), so that placing a car
    // never makes one nor lets its lists grow.
    void makeTrafficFleet();
    size_t mMostCarMeshes = 0;
    // Fills the render world's kept nodes of every model the segments of the loaded levels lay
    // out (their meshes, the models their actors name, the objects their spawn points send) up
    // to the most one segment has of it times the segments out at once, and of the plane, so
    // that streaming the road takes its nodes without making any (at loading).
    void preFillLevelNodes();
    // Fills the render world's kept nodes of the model `file` up to `count` (at most
    // cRenderWorld::kKeptPerModel); with `carMaterial` each gets the material of its own
    // that a traffic car gives its node, with the uniform the car sets there, which the
    // kept node keeps, emptied, for the next car, and the model's size and sub-mesh roles
    // are kept (keepCarModel). Gives the number of direct sub-meshes of a car model's node
    // (0 for another model, or when none could be made).
    size_t preFillModelNodes(const char* file, size_t count, bool carMaterial);
    // Keeps the size and the sub-mesh roles of the car model `file` read from `node`, a node of
    // it as made, as the first car of the model would read them; gives its direct sub-meshes.
    size_t keepCarModel(const char* file, Orvo::cRenderNodeModel* node);
    // Blocks of each small size class kept for the bodies and actors of the run (at loading): the
    // crossing traffic, light triggers and cars out at once at the road's busiest take more than 32
    // bodies' blocks.
    static constexpr size_t kBlockRoom = 48;
    static constexpr size_t kFleetRoom = 64;
    std::vector<Orvo::shared_ptr<cActorVehicleAI>> mTrafficFleet;  // every traffic car made here, up to kFleetRoom
    // An actor of a fleet that the fleet alone holds and that is out of the
    // world (purged, or never added), for the fleet's next spawn; null for none.
    template <class T>
    static bool isSpare(const Orvo::shared_ptr<T>& actor) {
        const int state = actor->getState();
        return actor->getRefCount() == 1 && (state == Orvo::eActorState::Purged || state == Orvo::eActorState::New);
    }
    template <class T>
    static T* findSpare(const std::vector<Orvo::shared_ptr<T>>& fleet) {
        for (const Orvo::shared_ptr<T>& spare : fleet) {
            if (isSpare(spare)) return spare.get();
        }
        return nullptr;
    }
    // The place in the fleet of its spare for a car of the kind: one that was of the kind last
    // (its look-ups and names serve again), else one that was of none, else the first spare;
    // the fleet's size for none.
    size_t findSpareCar(const cTrafficVehicleData* kind) const;
    // The kind each car of the fleet was made of last (null: none yet), by its place.
    const cTrafficVehicleData* mFleetKinds[kFleetRoom] = {};
    float mLastSpawnDistance = 50.0f;
    float mLaneSpawnTimers[4] = {0, 0, 0, 0};
    int32_t mLaneSpawnEnables[4] = {1, 1, 1, 1};
    uint8_t mTrailerRequested = 0;
    uint8_t mHelicopterRequested = 0;
    std::vector<sCrossTrafficInfo> mCrossTrafficInfos;
    // ---- end of traffic spawning and lane bookkeeping


    // ---- score, HUD and pick-ups (GameWorldScore.cpp, GameWorldHud.cpp, GameWorldPickups.cpp)
    // A letter flying to the word label: where it was picked and its character.
    struct sLetterAnim {
        Orvo::vec3 position;
        std::string letter;
    };
    // HUD widget tags.
    struct eHudTag {
        enum Enum : int32_t {
            CoinTag = 21,
            DistanceTag = 22,
            SpeedTag = 23,
            ScoreTag = 24,
            HiSpeedTag = 25,
            HiSpeedIcon = 26,
            Badge = 27,
            Coins = 30,
            Score = 31,
            Speed = 32,
            WordLabel = 35,
            Distance = 36,
            SpeedingTime = 37,
            Hidden = 38,  // also the badge's label, a child of Badge
            WarningFirst = 40,
            WarningLast = 44,
            WarningAction = 60003,
        };
    };
    // Multiplier steps of speeding time (s); the multiplier scales score up to kMaxMultiplier.
    static constexpr float kMultiplierStep = 5.0f;
    static constexpr int kMaxMultiplier = 10;
    // Near miss: at most this lateral gap (m) between the two boxes.
    static constexpr float kNearMissGap = 0.02f;
    // Coin rows every this many metres, placed this far ahead.
    static constexpr float kCoinRowInterval = 200.0f;
    static constexpr float kCoinAhead = 70.0f;
    // The word game's letters stand at this scale (their physics too: pre-cached at it).
    static constexpr float kLetterScale = 0.5f;
    // The word label's place, handed to the word game before the widgets are made (y below the top).
    static constexpr float kWordLabelBelowTop = 250.0f;

    // score
    void updateScore(float dt);
    // Pays one queued bonus: the value times the multiplier (nothing in free ride), with its label.
    void addBonusScoreAnim(int value);
    // floor(speeding time / 5) + 1.
    int getSpeedingScoreBonusMul() const;
    void updateMissions(float dt);
    void addAnnouncements();
    void ShowHighscore();
    // The one-second score accumulator, shared by every run world of the program.
    static float getScoreAccumulator();
    static void resetScoreAccumulator();
    int32_t getShownMultiplier() const { return mShownMultiplier; }
    float getMissionDistance() const { return mMissionDistance; }
    int32_t getOneLaneLane() const { return mOneLaneLane; }
    float getOneLaneMetres() const { return mOneLaneMetres; }

    // HUD
    // The HUD widgets (and the word game's label) on the HUD layer.
    void createGUI();
    void updateGUI(float dt);
    // The multiplier badge's fade (to opacity 0 or 1) and pulse, from actions
    // kept for reuse: one that no widget runs any more runs again.
    void fadeHud(Orvo::cWidget* widget, float opacity);
    void pulseHud(Orvo::cWidget* widget);
    void setGuiVisibility(bool visible);
    Orvo::cDockLayout* getHudLayer() const { return mHudLayer; }
    // A HUD widget by tag (null when missing).
    Orvo::cWidget* getHudWidget(int32_t tag) const;
    // The HUD layer's first child of each tag from kHudCacheFirst to kHudCacheLast,
    // found again only when the layer's children changed (getHudWidget reads it).
    static constexpr int32_t kHudCacheFirst = 21;
    static constexpr int32_t kHudCacheLast = 44;
    mutable Orvo::cWidget* mHudCache[kHudCacheLast - kHudCacheFirst + 1] = {};
    mutable const Orvo::cWidget* mHudCacheLayer = nullptr;
    mutable uint32_t mHudCacheSerial = 0;
    // The texts updateGUI gave the counters (coins, score, speed, distance, speeding
    // time), valid while the HUD layer and its children stay as they were then: an
    // unchanged counter is not looked at again.
    enum eHudCounter { kHudCoins, kHudScore, kHudSpeed, kHudDistance, kHudSpeeding, kHudCounters };
    char mHudShown[kHudCounters][32] = {};
    const Orvo::cWidget* mHudShownLayer = nullptr;
    uint32_t mHudShownSerial = 0;
    void showHudCounter(eHudCounter counter, Orvo::cWidget* widget, const char* text);
    // queue = true appends; false starts the oldest queued fly-in, if any.
    void animateCoinToCounter(const Orvo::vec3& worldPos, bool queue);
    void animateCoinToCounter2D(const Orvo::sGuiVec2& hudPos, bool queue);
    void animateLetterToCounter(const Orvo::vec3& worldPos, const std::string& letter, bool queue);
    void updateWordGameLabel();
    void requestWordLabelRefresh() { mWordLabelRefresh = 1; }
    void activateWarningSign(int kind);
    bool isWarningSignActive() const;
    void stopWarningSigns();
    // A world point in the HUD layer's space (the camera's screen fraction times the layer's size).
    Orvo::sGuiVec2 projectToHud(const Orvo::vec3& worldPos) const;
    size_t getCoinFlyInCount() const { return mCoinFlyIns.size(); }
    size_t getCoinFlyIn2DCount() const { return mCoinFlyIns2D.size(); }
    size_t getLetterFlyInCount() const { return mLetterFlyIns.size(); }

    // pick-ups
    void updateCoins(float dt);
    cActorCoin* spawnCoin(int lane, float runDistance, float height);
    // At loading: the coin list's room, and the render world's kept nodes of
    // the coin (kPreFilledCoinNodes) and of each letter model of the day's word
    // (one each), with their file names shared, so that the pick-ups the run
    // lays out take their nodes and names without making any.
    void preFillPickups();
    static constexpr size_t kPreFilledCoinNodes = 8;
    void removeCoinsInSection(float from, float to);
    void CoinMagnet();
    void updateWordGameLetters(float dt);
    void spawnLetter();
    void spawnPlane();
    // dt < 0 releases every marker regardless of distance.
    void updateEvents(float dt);
    void updateJumpers();
    cActorJumper* spawnJumper(float z, int lane);
    void updateRoadObstacles(float dt);
    void DelayedTutorial(eTutorialActions::Enum action);
    void RunDelayedTutorialAction();
    // Releases every coin, ramp and letter and empties their lists (Reset, destructor).
    void clearPickups();
    // The hit rules of the pick-ups against the player car: a ramp, a letter, a
    // coin. True when the contact was one of them (its handling ends there).
    bool onPickupHit(Orvo::cActor* other);
    // A coin the player car touched: counted, flown to the counter, released.
    void collectCoin(cActorCoin* coin, bool achievement);
    // A letter picked up: flown to the word label, slot 11, reported.
    void collectLetter(cActorLetter* letter);
    const std::vector<cActorCoin*>& getCoins() const { return mCoins; }
    const std::vector<cActorJumper*>& getJumpers() const { return mJumpers; }
    std::vector<cActorLetter*> getLetters() const;
    float getLastCoinRow() const { return mLastCoinRow; }
    float getNextLetterMark() const { return mNextLetter; }
    float getNextPlaneMark() const { return mNextPlane; }
    float getNextRoadBlockMark() const { return mNextRoadBlock; }
    size_t getDelayedTutorialCount() const { return mDelayedTutorial.size(); }

    // sounds: every sound of the run goes through these, and reaches the observer
    // (slot = -1 for a file played by name).
    typedef void (*tSoundObserver)(void* user, int slot, const char* file);
    void setSoundObserver(tSoundObserver observer, void* user) {
        mSoundObserver = observer;
        mSoundObserverUser = user;
    }
    void playSoundSlot(eSound::Enum slot);
    void playSoundFile2D(const char* file, float volume);
    // Claims one mission reward and one word-game reward (once its banner is done) into coin fly-ins.
    void claimRunRewards();
    // ---- end of score, HUD and pick-ups

    // ---- run controls (GameWorldControls.cpp)
    // Control-layer tags: the layer and its button sprites.
    struct eControlTag {
        enum Enum : int32_t {
            Brake = 11,
            BrakeTilt = 12,  // the second brake (auto-accelerate with tilt)
            Throttle = 13,
            Left = 14,
            Right = 15,
            Horn = 16,
            Layer = 60002,
        };
    };
    // A touch presses the nearest button when it is strictly closer than this (layer units).
    static constexpr float kButtonReach = 200.0f;
    // The control layer (z 4 on the GUI root) with the buttons of the control method.
    void createControllGui();
    // The connected flag from the controller dispatcher.
    void checkController();
    // A touch (down or moved) at a control-layer point holds the nearest button's
    // input; true when a button took it. An end frees every input the touch holds.
    bool handleControls(bool down, const Orvo::sGuiVec2& point, int32_t touchId);
    // The tilt from the accelerometer (TILT+TOUCH without a controller), through the shared filter.
    void updateControll(float dt);
    // The captions under the control buttons fade out and go.
    void RemoveControlTutorialtexts();
    void updateDebugButtons(float) {}
    // (fx x parent width, fy x parent height); (0, 0) without widget or parent.
    static Orvo::sGuiVec2 getRelPos(Orvo::cWidget* widget, float fx, float fy);
    Orvo::cWidget* getControlLayer() const { return mControlLayer.get(); }
    Orvo::cWidget* getControlButton(int32_t tag) const;
    // The tilt filter, shared by every run world of the program (joins the reset hook).
    static float getTiltFilter();
    static void resetTiltFilter();
    // ---- end of run controls

    // ---- revive, results and pause (GameWorldRevive.cpp)
    struct eRunButton {
        enum Enum : int32_t {
            MainMenu = 1,
            Restart = 2,
            Pause = 5,
            Resume = 6,
            Revive = 46,
            Skip = 47,
            RevivePanel = 48,
            ReviveCounter = 49,
            ResultsGuard = 50,
            Go = 58,
            PauseLayer = 60001,
            Missions = 3,        // "MISSIONS" / "RESULTS" on the results
            PrizeBox = 7,
            Share = 10,
            ResultsPanel = 54,
            FreeCoins = 55,      // and 56, the results panel's get-coins buttons
            FreeCoinsMissions = 56,
            MissionsNext = 61,   // the missions dialog's button
        };
    };
    // Message-box answers handled by onMessageBoxFinished.
    struct eRunAnswer {
        enum Enum : int32_t {
            PrizeBoxYes = 8,
            PrizeBoxNo = 9,
            FreeCoinsOk = 57,
            ControlHintOk = 60,
        };
    };
    static constexpr int32_t kPrizeBoxPrice = 100;
    static constexpr int32_t kFreeCoinsReward = 15;
    // From this many crashes on the restart shows the control-method hint once.
    static constexpr int32_t kControlHintCrashes = 6;
    // Without a report this long (s of run time) after the revive button, the video counts as failed.
    static float msReviveVideoTimeout;
    // The crash has come to rest: the revive offer, or the end of the run (delayed).
    void onCrashSettled();
    void ShowRevive(bool delayed);
    void ShowStartDialog();
    void ShowGameOver(bool delayed);
    void showPauseGUI(bool show);
    void Revive();
    void RestartGame();
    void onButtonPressed(Orvo::cButton* button);
    void onRewardedVideoCompleted(bool success);
    // The run ends (after the crash, the revive count-down or skip): counted once, then the results.
    void endRun(bool delayed);
    // The rewarded video behind the revive; the application's by default.
    virtual bool isReviveVideoAvailable();
    virtual void showReviveVideo();
    Orvo::cWidget* getReviveLayer() const { return mReviveLayer.get(); }
    Orvo::cWidget* getStartDialog() const { return mStartDialog.get(); }
    Orvo::cWidget* getResultsLayer() const { return mResultsLayer.get(); }
    Orvo::cWidget* getPauseLayer() const;
    bool isWaitingForReviveVideo() const { return mReviveVideoWait >= 0.0f; }
    int32_t getFireworkCounter() const { return mFireworkCounter; }
    int32_t getFireworkBursts() const { return mFireworkBursts; }
    float getResultsDelay() const { return mResultsDelay; }
    // The missions dialog (a mission was completed): its button 61 goes on to the results.
    void ShowMissionsDialog();
    void onMessageBoxFinished(cMessageBox* box);
    Orvo::cWidget* getMissionsDialog() const { return mMissionsLayer.get(); }
    // The rewarded video behind the free coins (not free: it spends the allowance); the application's by default.
    virtual bool isFreeCoinsVideoAvailable();
    virtual void showFreeCoinsVideo();
    // Hands the score's share text to the platform's share sheet.
    virtual void shareScore(const char* message, const char* imageName, const char* link);
    // "Scored %d on Zindle Brask! I feel awesome!\n" with the score, cut to 511 bytes.
    static std::string shareText(int32_t score);
    // ---- end of revive, results and pause

    // ---- environment, pre-caching and effects (GameWorldEffects.cpp)
    // The list of what a run keeps loaded beside the traffic models, "etc/preload.json"
    // (outside data: read by cPreloadList); tests point it elsewhere.
    static std::string msPreloadFile;
    // The environment preset of the selected theme: the world's environment and
    // the camera's culling-plane offsets from the sun's direction; the sun node goes again.
    void setupEnv();
    // Loads and holds for the run everything it may need (the constructor).
    void preCacheAll();
    // Empties the model cache (the game does not call it).
    void clearCache();
    void createSpeedLines();
    void deleteSpeedLines();
    // Speed lines fading with the speeding time, and the sparks at the side barrier.
    void updateSpeedLines(float dt);
    // The particle zone covering the run distance: the car streams its effect while
    // faster than 0.1 of its top speed and not wrecked; elsewhere it stops.
    void updateZoneParticles();
    // The road marker of a new best (not in free ride); an earlier one goes first.
    void createNewBest();
    void removeNewBest();
    // Shows the marker for 5 s beside the car when the score first passes the board's record.
    void updateNewBest(float dt);
    // The marker back to its waiting place when its timer does not run (restart, floating origin).
    void resetNewBest();
    // The warning table: the game never creates it (createWarningTable does nothing).
    void createWarningTable(int kind);
    void removeWarningTable();
    void updateWarningTable(float dt);
    // The camera's shake: the direction normalised times the amount; a direction
    // shorter than 1e-6 gives no shake (0, 0, 0) rather than a blown-up one.
    static void shakeOffset(const float direction[3], float amount, float out[3]);
    // The environment the selected theme names ("" without theme data or theme).
    static std::string getSelectedEnvironment();
    // A particle node of `effect`'s first emitter named "New Emitter" drawn with
    // `material`, for an actor of `world`: what `new cRenderNodePyro` makes, from
    // the run world's kept nodes when `world` is a live run world (see
    // cPyroNodeKeeper), else new. giveParticleNode takes it back (kept by a live
    // run world, else deleted; null does nothing).
    static Orvo::cRenderNodePyro* takeParticleNode(Orvo::cGameWorld* world, const char* effect,
                                                   const char* material);
    static void giveParticleNode(Orvo::cGameWorld* world, Orvo::cRenderNodePyro* node);
    size_t getKeptParticleNodeCount() const;
    // Keeps kPreFilledSmokeNodes smoke nodes made at loading, without moving the emitters' seeds,
    // so that the first cars that die take theirs without making any.
    void preFillParticleNodes();
    static constexpr size_t kPreFilledSmokeNodes = 8;
    float getSpeedLineIntensity() const { return mSpeedLineIntensity; }
    float getSpeedLineTime() const { return mSpeedLineTime; }
    Orvo::cRenderNodeModel* getSpeedLineNode() const { return mSpeedLineNode; }
    Orvo::cRenderNodeModel* getSparkNode() const { return mSparkNode; }
    const Orvo::cRenderResMaterial& getSpeedLineMaterial() const { return mSpeedLineMaterial; }
    const Orvo::cRenderResMaterial& getSparkMaterial() const { return mSparkMaterial; }
    bool areSparksShown() const { return mSparksShown != 0; }
    Orvo::cRenderNodeModel* getNewBestNode() const { return mNewBestNode; }
    bool wasNewBestShown() const { return mNewBestShown != 0; }
    float getNewBestTimer() const { return mNewBestTimer; }
    Orvo::cRenderNodeModel* getWarningTableNode() const { return mWarningTableNode; }
    // The camera's culling-plane offsets that setupEnv gave (planes 0-5).
    float getCullingPlaneOffset(int plane) const { return plane >= 0 && plane < 6 ? mCullingOffsets[plane] : 0.0f; }
    const std::vector<Orvo::cRenderResource>& getPreloadCache() const { return mPreloadCache; }
    size_t getPreloadImageCount() const { return mPreloadImages.size(); }
    // ---- end of environment, pre-caching and effects

    // ---- carriers (GameWorldCarriers.cpp)
    // Carriers start at this top speed (m/s), at 0.6 of it.
    static constexpr float kCarrierTopSpeed = 12.0f;
    // A carrier at that place, with the traffic's sway; nothing when it exists.
    void createTrailer(float distance, int lane, float topSpeed);
    void createHelicopter(float distance, int lane, float topSpeed);
    // Release the carrier and forget it.
    void removeTrailer();
    void removeHelicopter();
    // A spawn's place taken by the requested carrier (trailer first) when
    // neither exists; true when one was made.
    bool spawnRequestedCarrier(float distance, int lane);
    // Each frame: the throttle, the drive-off speed once the carry is over, the
    // release 10 m behind or 60 m ahead of the player.
    void updateTrailer(float dt);
    void updateHelicopter(float dt);
    // Reset: the carried flag cleared, both carriers removed.
    void clearCarriers();
    // Revive: the car upright where it is, no longer carried, both carriers removed.
    void reviveFromCarriers();
    bool hasCarrier() const { return mTrailer || mHelicopter; }
    // The carried car of a carrier is the player car.
    bool isPlayerRiding() const;
    // The player car is carried, by the helicopter.
    bool isRidingHelicopter() const;
    // The steering goes to a carrier that carries; a waiting or finished one drives straight.
    void steerCarriers(float steering);
    void pauseCarrierSounds();
    void resumeCarrierSounds();
    // A looped 2D sound and a one-shot 3D sound, reported to the sound observer.
    Orvo::cSoundSource* playLoopedSound2D(const char* file);
    void playSoundFile3D(const char* file, const Orvo::vec3& at);
    // A traffic car's neighbour question: a carrier in `lane` within 6 m of road
    // distance d stands for the player (the player car is returned), direction
    // +1 when the carrier is behind, -1 ahead; null when none is.
    cActorVehicle* carrierBeforeOrBehind(int lane, float d, int& direction) const;
    // The world's trailer or helicopter that the actor is, or null.
    cActorCarrier* carrierOf(Orvo::cActor* actor) const;
    // The carrier's own contacts (a trigger, a letter or coin while riding, an
    // obstacle); true when the contact's handling stops.
    bool onCarrierContact(Orvo::cActor* a, Orvo::cActor* b);
    // The player car touching a carrier: the ride or the crash; true when other is a carrier.
    bool onCarrierPlayerHit(Orvo::cActor* other);
    // A traffic car touching a carrier: 0 not a carrier, 1 the trailer (the car
    // is wrecked), 2 the helicopter (nothing happens to the car).
    int onAiCarrierHit(cActorVehicleAI* car, Orvo::cActor* other);
    cActorTrailerTruck* mTrailer = nullptr;      // held by the actor list
    cActorHelicopter* mHelicopter = nullptr;     // held by the actor list
    // ---- end of carriers

    // ---- spawn points and road blocks (GameWorldEvents.cpp)
    // Spawn points, triggers and AI stoppers this far behind the player (m) are released.
    static constexpr float kMarkerBehind = 50.0f;
    // Road-block spawn points this far behind the player car (m) are released.
    static constexpr float kRoadBlockBehind = 10.0f;
    // A road block is activated on a road-block spawn point this far ahead of the player car (m, exclusive).
    static constexpr float kRoadBlockAheadMin = 50.0f;
    static constexpr float kRoadBlockAheadMax = 150.0f;
    // The part of updateEvents for the level markers the player has passed:
    // spawn points (counted for missions 22 to 25 when dt > 0), triggers, AI
    // stoppers and road-block spawn points; dt < 0 releases all of them.
    void releasePassedMarkers(float dt);
    // A spawn point laid out from a segment at world z `z`: its road distance,
    // and for a train crossing the jump ramps 10 m before it.
    void onSpawnPointLaidOut(class cActorSpawnPoint* spawnPoint, float z);
    // Places the cars of a pattern from the patterns store (not called by the
    // run): `selector` picks the pattern as cPatterns::getPattern's index does
    // (negative: a random one usable at `distance`, for the oncoming lanes in
    // two-way mode). Column c is traffic lane c, row r lies r x the pattern's
    // forward distance beyond `distance`; a cell above 0 places a car with
    // that top speed. Returns the number of cars placed.
    int spawnPattern(float distance, int selector);
    // The floating origin's part for the spawn points: their road distances fall by x.
    void offsetEvents(float x);
    // Calls visit(actor) for every actor of the list that is a plane, a crossing actor or
    // a level marker (spawn point, trigger, AI stopper, road-block spawn point), in list
    // order, and for every actor added to the list meanwhile: the per-frame event scans
    // look at these alone, and the actor list is searched for them only when it changed.
    template <class Visit>
    void forEachEventActor(Visit visit) {
        visitFound(&cGameWorldVrenn::mEventActors, visit);
    }
    // The same for the letters (found in the same search).
    template <class Visit>
    void forEachLetter(Visit visit) {
        visitFound(&cGameWorldVrenn::mFoundLetters, visit);
    }
    template <class Visit>
    void visitFound(std::vector<Orvo::cActor*> cGameWorldVrenn::*found, Visit visit);
    void findEventActors();
    std::vector<Orvo::cActor*> mEventActors;  // held by the actor list
    std::vector<Orvo::cActor*> mFoundLetters;  // held by the actor list
    size_t mEventActorsListed = 0;             // the actor list's length when they were found
    uint32_t mEventActorsSerial = 0;           // its serial then
    uint32_t mEventActorsRemovals = 0;         // its removal serial then
    bool mEventActorsFound = false;
    // The tutorial actions triggers asked for that are still to be shown, oldest first.
    const std::vector<eTutorialActions::Enum>& getDelayedTutorials() const { return mDelayedTutorial; }
    // Loads what the road events read during a run (the road-block file), once for the program.
    static void preloadRoadEvents();
    // ---- end of spawn points and road blocks

    // ---- crossing traffic and fly-bys (GameWorldCrossing.cpp)
    // Crossing traffic this far behind the player (m) is released.
    static constexpr float kCrossingBehind = 50.0f;
    // The part of updateEvents for planes and crossing traffic: finished planes
    // released; crossing actors past their lifetime or left behind released;
    // the crossing infos rebuilt from the other cars and trains. dt < 0
    // releases every plane and crossing actor.
    void updateCrossingEvents(float dt);
    // The player's contact rules with a crossing actor; false when other is none.
    bool onPlayerCrossingHit(Orvo::cActor* other);
    // A traffic car touched a crossing actor (a crossing car is wrecked, a train
    // shakes and sounds); true when the traffic car dies of it.
    bool onAiCrossingHit(cActorVehicleAI* car, Orvo::cActor* other);
    // The floating origin: crossing actors' road distances fall by x.
    void offsetCrossing(float x);
    const std::vector<sCrossTrafficInfo>& getCrossTrafficInfos() const { return mCrossTrafficInfos; }
    // ---- end of crossing traffic and fly-bys

    // ---- count-down labels (GameWorldCountDown.cpp)
    // "3", "2", "1", "GO" on the HUD layer, one a second from 0.1 s, each with sound slot 10.
    void showCountDownLabels();
    // ---- end of count-down labels

protected:
    void createSideBarriers();
    void deleteSideBarriers();
    // Also the sensor volumes' own box test in the physics world's dispatcher (SensorContacts.h).
    void installContactCallbacks();
    void removeContactCallbacks();
    cSensorBoxContacts* mSensorContacts = nullptr;  // owned, from installContactCallbacks on
    // Player distance from the car's road distance; the run distance grows by the change.
    void followPlayerCar();
    // The same from a wreck's position (CrashSettled, ReviveOffer).
    void followWreck();

    // run
    int32_t mRunState = eRunState::Loading;
    float mPlayerDistance = 0.0f;
    float mRunDistance = 0.0f;
    float mMissionDistance = 0.0f;
    int32_t mDifficultyLevel = 0;
    float mSpeedingTime = 0.0f;
    int32_t mShownMultiplier = 0;
    // The HUD's reused actions: fades to 0 and to 1, pulses (a pool each).
    std::vector<Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction>> mHudActions[3];
    // The points labels of near misses and bonuses, each with its pop (grow,
    // shrink, wait, remove), made with the world: one whose pop has ended (off
    // the HUD, held here alone) is used again.
    static constexpr size_t kPopLabelRoom = 8;
    std::vector<Orvo::shared_ptr<Orvo::cLabel>> mPopLabels;
    std::vector<Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction>> mPopActions;
    // A label of `text` in the big font, off the HUD, and its pop: a kept one
    // reset to what a new label is (scale 1, opacity 1, no turn, white,
    // visible), else a new one (kept while there is room).
    Orvo::cLabel* takePopLabel(const char* text, Orvo::cGuiFiniteTimeAction*& pop);
    // Readies a kept label and its action for another use with a new label's look and `text`;
    // false, changing nothing, while either is still in use (on the HUD, held elsewhere, running).
    static bool reuseKeptLabel(Orvo::cLabel* label, const Orvo::cGuiFiniteTimeAction* action, const char* text);
    // Half the room's labels and pops, made with the world rather than at the run's first near misses.
    void makePopLabels();
    // The fly-in labels of picked coins and letters in the outline font, each with its flight (a
    // move to its counter, then its removal; mFlyInMoves are the moves inside the flights): one
    // whose flight has ended (off the HUD, held here alone) flies again. Half the room is made
    // with the HUD.
    static constexpr size_t kFlyInLabelRoom = 16;
    std::vector<Orvo::shared_ptr<Orvo::cLabel>> mFlyInLabels;
    std::vector<Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction>> mFlyInFlights;
    std::vector<Orvo::cGuiFiniteTimeAction*> mFlyInMoves;
    // Flies a label of `text` at `scale` from `from` to `to` at the HUD diagonal's pace (times
    // `slowdown`) at z, then takes it off: a kept label reset to a new one's look, else a new one
    // (kept while there is room). Nothing without the HUD layer.
    void flyInLabel(const char* text, float scale, const Orvo::sGuiVec2& from, const Orvo::sGuiVec2& to,
                    float slowdown, int32_t z);
    void makeFlyInLabels();
    size_t getFlyInLabelCount() const { return mFlyInLabels.size(); }
    int32_t mChainCounter = 1;
    uint8_t mFirstFrameDone = 0;
    uint8_t mCrashSettled = 0;
    uint8_t mReviveOffered = 0;
    uint8_t mRunEndCounted = 0;
    uint8_t mTwoWay = 0;
    uint8_t mFreeRide = 0;
    uint8_t mCrashFirstFrame = 1;  // updateAfterCrash has not run in this crash yet
    float mCountdownTimer = 0.0f;
    std::vector<int> mBonusQueue;

    // actors
    cActorPlayerCar* mPlayerCar = nullptr;  // held by the world's actor list

    // 3D
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cViewport3D* mViewport = nullptr;      // held by the GUI root
    float mCameraHeightOffset = 0.0f;
    float mCameraDepthOffset = 0.0f;
    float mCameraShake = 0.0f;
    float mCameraShakeDecay = 0.0f;
    struct sBarrier {
        btCollisionShape* shape = nullptr;
        btRigidBody* body = nullptr;
        btDefaultMotionState* motion = nullptr;
    };
    sBarrier mBarriers[3];
    btRigidBody* mGroundPlane = nullptr;  // owned by the physics world

    // misc
    float mViewRatio = 0.06f;
    int32_t mRewardedVideoReason = 0;
    int32_t mFireworkCounter = -1;

    // contacts
    mutable std::mutex mContactMutex;
    // Room made at construction: contact points of one step, zones of the road near the car.
    static constexpr size_t kContactRoom = 1024;  // a few hundred points at most in a step
    static constexpr size_t kZoneRoom = 16;
    // Bonuses and fly-ins queued at once.
    static constexpr size_t kFlyInRoom = 16;
    // The HUD layer's children, and the GUI's scheduled calls (the widgets' action updaters among
    // them), at the run's busiest.
    static constexpr size_t kHudChildRoom = 64;
    static constexpr size_t kGuiScheduleRoom = 64;
    static constexpr int kSceneNodeRoom = 2048;
    std::vector<sPendingContact> mPendingContacts;  // filled inside the step
    std::vector<sPendingContact> mHandledContacts;  // swapped in at update, kept for its capacity


    // ---- score, HUD and pick-ups: state (GameWorldScore.cpp, GameWorldHud.cpp, GameWorldPickups.cpp)
    Orvo::cDockLayout* mHudLayer = nullptr;  // held by the GUI root
    std::vector<Orvo::vec3> mCoinFlyIns;
    std::vector<Orvo::sGuiVec2> mCoinFlyIns2D;
    std::vector<sLetterAnim> mLetterFlyIns;
    int32_t mOneLaneLane = -1;
    float mOneLaneMetres = 0.0f;
    int32_t mWarningState = 0;
    uint8_t mWordLabelRefresh = 0;
    std::vector<cActorCoin*> mCoins;      // held by the actor list
    static constexpr size_t kCoinFleetRoom = 64;
    std::vector<Orvo::shared_ptr<cActorCoin>> mCoinFleet;  // every coin made here, up to kCoinFleetRoom (findSpare)
    std::vector<cActorJumper*> mJumpers;  // held by the actor list
    std::vector<eTutorialActions::Enum> mDelayedTutorial;
    float mLastCoinRow = 0.0f;
    float mNextLetter = -1.0f;
    float mNextPlane = -1.0f;
    float mNextRoadBlock = -1.0f;
    tSoundObserver mSoundObserver = nullptr;
    void* mSoundObserverUser = nullptr;
    // ---- end of score, HUD and pick-ups: state

    // ---- run controls: state (GameWorldControls.cpp)
    Orvo::weak_ptr<Orvo::cWidget> mControlLayer;  // held by the GUI root
    // ---- end of run controls: state

    // ---- revive, results and pause: state (GameWorldRevive.cpp)
    void updateRevive(float dt);
    void updateFireworks(float dt);
    Orvo::weak_ptr<Orvo::cWidget> mReviveLayer;   // held by the GUI root
    Orvo::weak_ptr<Orvo::cWidget> mStartDialog;   // held by the GUI root
    Orvo::weak_ptr<Orvo::cWidget> mResultsLayer;  // held by the GUI root
    float mReviveVideoWait = -1.0f;  // run time since the revive button; -1 when not waiting
    float mResultsDelay = -1.0f;     // a delayed results layer shows when this reaches 0
    float mFireworkTimer = 0.0f;     // to the next burst while the counter runs
    int32_t mFireworkBursts = 0;
    Orvo::weak_ptr<Orvo::cWidget> mMissionsLayer;  // held by the GUI root
    int32_t mShownPrizeBoxes = -1;  // the prize-box count the results' badge shows
    void addFireworks();
    void buildResultsButtons(Orvo::cDockLayout* layer, const Orvo::sGuiVec2& size);
    void updatePrizeBoxButton();
    void onPrizeBoxPressed();
    void onFreeCoinsPressed();
    void onRestartPressed();
    void toggleResultsView(Orvo::cButton* button);
    // ---- end of revive, results and pause: state

    // ---- environment, pre-caching and effects: state (GameWorldEffects.cpp)
    float mSpeedLineIntensity = 0.0f;  // 0-1
    float mSpeedLineTime = 0.0f;       // the materials' "time", s
    Orvo::cRenderNodeModel* mSpeedLineNode = nullptr;  // owned
    Orvo::cRenderNodeModel* mSparkNode = nullptr;      // owned
    Orvo::cRenderResMaterial mSpeedLineMaterial;
    Orvo::cRenderResMaterial mSparkMaterial;
    uint8_t mSparksShown = 0;
    Orvo::cRenderNodeModel* mNewBestNode = nullptr;  // owned
    uint8_t mNewBestShown = 0;  // the marker was shown in this run
    float mNewBestTimer = 0.0f;
    Orvo::cRenderNodeModel* mWarningTableNode = nullptr;  // owned; never made by the game
    float mWarningTableTimer = 0.0f;
    float mCullingOffsets[6] = {0, 0, 0, 0, 0, 0};
    std::vector<Orvo::cRenderResource> mPreloadCache;         // models, effects, the particle shader
    std::vector<Orvo::shared_ptr<Orvo::cImage>> mPreloadImages;  // the HUD's crash and revive pictures
    std::vector<Orvo::shared_ptr<Orvo::cSmartPtrBase>> mPreloadHeld;  // the bonus font, sounds played by name
    Orvo::cRenderResModel mCarSpeedLinesModel;  // kept loaded with the speed lines
    // The wreck smoke and zone particles given back by the actors, for the next ones.
    std::unique_ptr<Orvo::cPyroNodeKeeper> mParticleNodes;
    // ---- end of environment, pre-caching and effects: state

    tStateObserver mStateObserver = nullptr;
    void* mStateObserverUser = nullptr;
};

template <class Visit>
void cGameWorldVrenn::visitFound(std::vector<Orvo::cActor*> cGameWorldVrenn::*found, Visit visit) {
    if (!mEventActorsFound || mEventActorsSerial != getActorListSerial()) findEventActors();
    // Entries stay valid while the actor list is not purged; actors added by a visit come after them.
    const std::vector<Orvo::cActor*>& actors = this->*found;
    const size_t listed = mEventActorsListed;
    for (size_t k = 0; k < actors.size(); ++k) visit(actors[k]);
    for (size_t i = listed; i < mActors.size(); ++i) visit(mActors[i].get());
}
