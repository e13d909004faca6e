// The car the player drives. The run world creates one per run from the
// selected vehicle, gives it throttle, brake and a steering input in -1..1 every
// frame and reads back its position, speed and state. It moves by a kinematic
// lane-driving model of its own (speed law with nitro and gear pauses, yaw
// steering, the road-edge clamp, roll and pitch springs); its body only reports
// contacts. At a crash the world turns it dynamic and calls Die(); a revive
// brings it back with resurrectCar(), a restart with resetCar().
//
// The car also keeps its abilities (a horn that makes traffic move over, nitro,
// ...), each a timed record with a cooldown, given by the world from the
// vehicle data with setAbility().
#pragma once

#include "game/gameplay/vehicles/ActorVehicle.h"
#include "game/gameplay/vehicles/Animations.h"
#include "game/gameplay/vehicles/EngineSound.h"
#include "game/gameplay/vehicles/MeshParticles.h"
#include "game/gameplay/vehicles/Projectile.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cActor;
class cCollisionInfo;
class cRenderNodeModel;
class cRenderNodePyro;
}

// The kinds of ability the car acts on.
struct ePlayerAbilityType {
    enum Enum : int32_t {
        Horn = 1,
        CoinMagnet = 3,
        Nitro = 4,
        EngineSmoke = 5,
    };
};

// One ability of the player car.
struct sPlayerAbility {
    int32_t type = 0;
    float cooldown = 0.0f;      // s
    float cooldownLeft = 0.0f;  // s
    float duration = 0.0f;      // s
    float timeLeft = 0.0f;      // s
    bool passive = false;       // acts every frame; the others act when the special is used
};

class cActorPlayerCar : public cActorVehicle {
public:
    // The speed that coasting and braking hold the car at, m/s.
    static constexpr float kMinimumSpeed = 6.95f;
    // Half the road: the car's x stays within +-kRoadEdge.
    static constexpr float kRoadEdge = 2.5f;
    // Above this speed the car cannot yaw in rate steering, m/s.
    static constexpr float kNoYawSpeed = 44.0f;
    // The pause of acceleration at a gear change, s.
    static constexpr float kGearChangeTime = 0.3f;
    static constexpr int kMaxGears = 5;
    // Gear-change speeds, km/h.
    static const float kGearChangeVelocities[kMaxGears];
    // Engine-sound ratio per gear index 0 to 6.
    static const float kGearRatios[7];
    // Invulnerability after a revive, s.
    static constexpr float kReviveInvulnerability = 3.0f;

    cActorPlayerCar();
    ~cActorPlayerCar() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Roll and pitch springs, once per physics step (inside the step).
    void physicsUpdate(float dt) override;
    void update(float dt) override;
    void handleTriggerHit(Orvo::cActor* other) override;
    // The vehicle's create, the sound slots, the body materials, the special mesh.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;
    // The lane-driving model (kinematic only).
    void simulate(float dt) override;
    // While dynamic: the stored transform becomes the body's.
    void updateMatrix(float dt) override;

    // ---- set by the world around create
    void setVehicleID(int32_t id) { mVehicleID = id; }
    int32_t getVehicleID() const { return mVehicleID; }
    // 0 touch (rate steering), 1 tilt and touch (yaw follows the input).
    void setControlMethod(int32_t method) { mControlMethod = method; }
    int32_t getControlMethod() const { return mControlMethod; }
    // Appends {type, cooldown, cooldown left = cooldown, duration, time left 0, passive}.
    void setAbility(int32_t type, float cooldown, float duration, bool passive);
    const std::vector<sPlayerAbility>& getAbilities() const { return mAbilities; }

    // ---- abilities
    // Cooldowns and times count down; then the passive abilities act.
    void updateAbilityTimers(float dt);
    void usePassiveSpecial();
    // Every non-passive ability: full cooldown, full time.
    void useSpecial();
    // True while any non-passive ability is on cooldown.
    bool isSpecialOnCooldown() const;
    bool hasNitro() const;

    // ---- crash, revive, restart
    // The crash (the world first makes the car dynamic). A second call before a
    // revive or restart does nothing.
    void Die();
    using cActorVehicle::Die;  // the base's Die(bool) does nothing for the player car
    bool isDead() const { return mDead; }
    // After a revive: normal look, invulnerable for 3 s.
    void resurrectCar();
    // At a restart: back to the start values at (x, 0, -5).
    void resetCar();
    // A soft crash: stop, or cap the speed at 0.6 of the top speed.
    void CrashSlowDown(bool stop);
    bool isInvulnerable() const { return mInvulnerable; }
    // Invulnerable (and blinking) for that long: a carrier setting the car down.
    void setInvulnerableFor(float seconds) {
        mInvulnerable = true;
        mInvulnerableTime = seconds;
    }
    float getInvulnerableTime() const { return mInvulnerableTime; }
    bool isDeathParticlesPending() const { return mDeathParticlesPending; }

    // ---- sounds
    void CrashSound();
    void PassBySound(int id);
    void Honk();
    // Both engine-sound players (CarEngineSound.cpp).
    void pauseSounds();
    void resumeSounds();

    // ---- carriers
    void setCarried(bool carried) { mCarried = carried; }
    bool isCarried() const { return mCarried; }
    // Takes the stored transform as the car's pose.
    void updateCarried(float dt);
    void setControlsLocked(bool locked) { mControlsLocked = locked; }
    bool areControlsLocked() const { return mControlsLocked; }
    void setHoverMode(int32_t mode) { mHoverMode = mode; }

    // ---- state
    int32_t getGear() const { return mGear; }
    float getGearChangeTimer() const { return mGearChangeTimer; }
    void checkGearChange(float dt);
    int getSpecialMesh() const { return mSpecialMesh; }
    bool isSirenOn() const { return mSirenOn; }
    // The third column of the stored basis.
    Orvo::vec3 getFwdVec() const;
    // The road lane (1-4) of an x: the midpoints between the lane centres.
    static int laneForX(float x);
    // Auto-drive's choice in player lane `lane` (1-4) with the free metres ahead
    // in traffic lanes 0-3: steering, and throttle or brake switched on (a side
    // beyond lanes 1 and 4 has 0 m free). Inputs not switched on are left alone.
    static void decideAutoDrive(int lane, const float free[4], float& steering, bool& throttle, bool& brake);

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    // The body materials (normal and wreck) and the special mesh.
    void readModel() override;
    void calcSprings(float dt);
    void autoDrive();
    // The first sub-mesh's (and the ufo top's) material: normal or wreck.
    void applyBodyMaterials(bool wreck);
    void setSpecialMeshVisible(bool visible);

    std::vector<sPlayerAbility> mAbilities;
    Orvo::cRenderNodePyro* mEngineSmoke = nullptr;  // owned
    bool mControlsLocked = false;
    int32_t mHoverMode = 0;
    int32_t mVehicleID = -1;
    bool mInvulnerable = false;
    float mInvulnerableTime = 0.0f;
    Orvo::cRenderResMaterial mBodyMaterial;
    Orvo::cRenderResMaterial mWreckBodyMaterial;
    Orvo::cRenderResMaterial mTopMaterial;
    Orvo::cRenderResMaterial mWreckTopMaterial;
    bool mDeathParticlesPending = false;
    bool mDead = false;
    int32_t mControlMethod = 1;
    int32_t mGear = 1;
    float mGearChangeTimer = 0.0f;
    bool mCarried = false;
    float mSpecialTime = 0.0f;
    bool mHasSpecialMesh = false;
    int32_t mSpecialMesh = -1;
    float mSpecialEffectTime = 0.0f;
    float mHoverOffset = 0.0f;
    bool mSirenOn = false;

    // ---- engine sound (CarEngineSound.cpp)
public:
    // The players for the vehicle's sound type; nothing without vehicle data or
    // without the has-engine-sound flag.
    void createEngineSound();
    // rpm from the speed (times the gear's ratio for the layered player); load
    // while the throttle is on and no gear change runs.
    void updateEngineSound(float dt);
    static float engineRpm(float speed, float maxRpm);
    const cEngineSoundSim& getEngineSoundSim() const { return mEngineSoundSim; }
    const cEngineSoundBasic& getEngineSoundBasic() const { return mEngineSoundBasic; }
    bool usesEngineSoundSim() const { return mUseEngineSoundSim; }
    float getMaxRpm() const { return mMaxRpm; }
    void setHasEngineSound(bool on) { mHasEngineSound = on; }

protected:
    cEngineSoundSim mEngineSoundSim;
    cEngineSoundBasic mEngineSoundBasic;
    bool mHasEngineSound = true;
    float mMaxRpm = 6500.0f;
    bool mUseEngineSoundSim = true;
    int32_t mEngineSoundType = 0;  // the vehicle data's sound type

    // ---- effects (CarEffects.cpp)
public:
    // Contact points for the sparks (while dynamic).
    void handleHit(Orvo::cCollisionInfo& info, Orvo::cActor* other) override;
    // Flat under the car, turning with its yaw only; hidden while jumping or carried.
    virtual void updateSoftShadow(float dt);
    void updateSpeedLine(float dt);
    void handleContactPoints(float dt);
    // Shows or hides the spark node when that changes its flags.
    void showSpark(bool shown);
    void updateWarningSign(float dt);
    void updateBrakeLamps(float dt);
    void updateRotatingMeshes(float dt);
    void rotateWheel(float dt);
    void setupSpeedLine();
    void createSpark();
    void createWarningSign();
    void showWarningSign(float time);
    void setBrakeLampVisible(bool visible);
    void hideCar(bool hidden);
    void setMainPartVisibility(bool visible);
    void setOnDeathMeshesVisible(bool visible);
    void invulnerableBlink(float dt);
    void addDeathParticles();
    void removeDeathParticles();
    void startZoneParticleEmitting(const char* effectFile);
    void stopZoneParticle();
    // The run world's switch of the speed lines.
    void setSpeedLinesOn(bool on) { mSpeedLinesOn = on; }
    bool areSpeedLinesOn() const { return mSpeedLinesOn; }
    float getSpeedLineIntensity() const { return mSpeedLineIntensity; }
    int getSpeedLineMesh() const { return mSpeedLineMesh; }
    float getSparkIntensity() const { return mSparkIntensity; }
    Orvo::cRenderNodeModel* getSparkNode() const { return mSparkNode; }
    Orvo::cRenderNodeModel* getWarningSignNode() const { return mWarningNode; }
    float getWarningTimeLeft() const { return mWarningTimeLeft; }
    float getWheelAngle() const { return mWheelAngle; }
    bool isMainPartVisible() const { return mMainPartVisible; }
    Orvo::cRenderNodePyro* getDeathSmoke() const { return mDeathSmoke; }
    bool areZoneParticlesOn() const { return mZoneParticlesOn; }
    Orvo::cRenderNodePyro* getZoneParticle(int side) const { return side ? mZoneRight : mZoneLeft; }

protected:
    // The whole effects step of the frame: sparks, warning sign, death smoke and
    // zone particles follow the car, brake lamps, soft shadow; then the rotating meshes.
    void updateCarEffects(float dt);
    // Sub-mesh lists, speed lines, sparks and the warning sign (create).
    void createCarEffects();
    // The effect nodes go with the car when it leaves the world.
    void destroyCarEffects();
    // Effect state back to the start: at a revival, and with `newRun` also the
    // speed lines, the warning and the spark time (reset).
    void resetCarEffects(bool newRun);
    float mWheelAngle = 0.0f;
    float mWheelRadius = 1.0f;
    int32_t mSpeedLineMesh = -1;
    float mSpeedLineTime = 0.0f;
    float mSpeedLineIntensity = 0.0f;
    bool mSpeedLinesOn = false;
    Orvo::cRenderResMaterial mSpeedLineMaterial;
    std::vector<Orvo::vec3> mContactPoints;
    Orvo::cRenderNodeModel* mSparkNode = nullptr;  // owned
    Orvo::cRenderResMaterial mSparkMaterial;
    float mSparkIntensity = 0.0f;
    float mSparkTime = 0.0f;
    bool mSparkHidden = true;  // the spark node's flags as last set
    Orvo::cRenderNodeModel* mWarningNode = nullptr;  // owned
    bool mWarningHidden = true;  // the warning node's flags as last set
    float mWarningTimeLeft = 0.0f;
    float mWarningScaleY = 1.0f;
    float mWarningScaleX = 1.2f;
    int32_t mWarningPhase = 1;
    float mBlinkTimer = 0.0f;
    bool mMainPartVisible = true;
    Orvo::cRenderNodePyro* mDeathSmoke = nullptr;  // owned
    Orvo::cRenderNodePyro* mZoneLeft = nullptr;    // owned
    Orvo::cRenderNodePyro* mZoneRight = nullptr;   // owned
    bool mZoneParticlesOn = false;
    struct sRotatingSubMesh {
        int mesh;
        int32_t axis;
        float speed;
        float angle;
    };
    std::vector<sRotatingSubMesh> mRotatingMeshes;
    // Sub-mesh lists of the model, found once at create.
    void findEffectMeshes();
    std::vector<int> mAllMeshes;
    std::vector<int> mWheelMeshes;
    std::vector<int> mBrakeMeshes;
    std::vector<int> mDeathHiddenMeshes;
    std::vector<int> mMainPartMeshes;

    // ---- specials, animations, mesh particles (CarSpecials.cpp)
public:
    // The special feature of the vehicle id (siren, shells, laser, bales, barks, roars...).
    void UseSpecialCarFeature();
    // The per-frame animation of the specials (the UFO's hover, the bales).
    void updateCarSpecialEffect(float dt);
    void ufoAnim(float dt);
    void CombineSpecialUpdate(float dt);
    void setSpecialEffectVisibility(bool visible) { setSpecialMeshVisible(visible); }
    cMeshParticleSystem* getMeshParticles() const { return mMeshParticles; }
    cActorAnimation& getAnimation() { return mAnimation; }
    int32_t getBalesLeft() const { return mBalesLeft; }
    float getHoverOffset() const { return mHoverOffset; }
    const std::vector<Orvo::shared_ptr<Orvo::cActor>>& getShots() const { return mShots; }
    // The laser's sound counter (1, 2, 3, 1, ...), one for the whole program.
    static int32_t getLaserCounter();

protected:
    // Create step: the animations of the vehicle data ("drive" playing) and the mesh particles.
    void createSpecials();
    void destroySpecials();
    // A shell of `model` at the car's position + offset, shot from the road distance + ahead.
    cActorProjectile* shoot(const char* model, float scale, const Orvo::vec3& offset, float ahead);
    // Shots more than 10 m behind the car or 100 m ahead of it leave the world.
    void releaseFarShots();
    cActorAnimation mAnimation;
    cMeshParticleSystem* mMeshParticles = nullptr;  // owned
    int32_t mBalesLeft = 0;
    float mBaleTimer = 0.0f;
    float mSpecialAnimTime = 0.0f;
    std::vector<Orvo::shared_ptr<Orvo::cActor>> mShots;
};
