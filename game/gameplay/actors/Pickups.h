// The pick-ups the run world puts on the lanes itself: spinning coins, spinning
// word-game letters and jump ramps. Each has a kinematic or trigger body, so
// the player car's contacts reach the run world's hit rules, which collect
// coins and letters and launch the car from a ramp. Coins and letters keep
// their place as a run distance (never shifted by the floating origin) and
// work out their world z from the run world they live in. Main thread only.
#pragma once

#include "Core/world/Actor.h"
#include "game/gameplay/actors/RestingNode.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>

class cLetter;

// A coin on one of the four traffic lanes.
class alignas(16) cActorCoin : public Orvo::cActorMesh {
public:
    // The model and physics description the run world gives its coins.
    static const char* const kModel;    // "models/pickups/coin.h3d"
    static const char* const kPhysics;  // "models/pickups/coin.xml"
    // Radians per second of the spin, and metres per second of the drop.
    static constexpr float kSpinSpeed = 4.0f;
    static constexpr float kDropSpeed = 10.0f;

    cActorCoin();
    ~cActorCoin() override = default;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The mesh actor's creation; the body is kinematic, never deactivated, group 1, mask 26.
    void create(Orvo::cGameWorld* world) override;
    // Spins (unless attracted) and drops; the body stays at the resting place without rotation.
    void update(float dt) override;
    // The actor's position and the resting origin.
    void setPosition(const Orvo::vec3& position) override;
    // Stores the run distance, the lane (0-3) and the drop height and puts the
    // coin at (lane centre, 0, z) of the run world's current frame.
    void setPosition(float runDistance, int lane, float dropHeight);
    // Not collected, not attracted, a random spin angle.
    void Reset();
    // Names kModel and kPhysics, as setRenderModelFilename and setPhysicsFilename would, from
    // shared names kept for all coins (no look-up in the table of names).
    void nameCoinFiles();
    // Makes a coin that is in no world (never added, or purged from its last
    // one) exactly what a new coin is, its random spin drawn as a new coin's
    // is, so that the run world can place it again; weak pointers to the old
    // coin see it gone. False, changing nothing, for a coin in a world or one
    // that still holds a node or a body.
    bool renew();

    bool isCollected() const { return mCollected; }
    void setCollected(bool collected) { mCollected = collected; }
    bool isAttracted() const { return mAttracted; }
    void setAttracted(bool attracted) { mAttracted = attracted; }
    float getSpinAngle() const { return mSpinAngle; }
    float getRunDistance() const { return mDistance; }
    int32_t getLane() const { return mLane; }
    float getDropHeight() const { return mDropHeight; }
    const btVector3& getBaseOrigin() const { return mBaseOrigin; }

    static Orvo::cObject* newInstance();
    // "cActorCoin" with parent "cActorMesh".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    // The model the coin showed last, while its file is still the one named then: no look-up
    // by name for a coin made again (the reference keeps the resource, and so its handle).
    Orvo::cRenderResModel renderModel() override;

private:
    void placeModel();

    btMatrix3x3 mBaseBasis;
    btVector3 mBaseOrigin;
    bool mCollected = false;
    float mSpinAngle = 0.0f;
    float mDistance = 0.0f;
    int32_t mLane = 0;
    bool mAttracted = false;
    float mDropHeight = 0.0f;
};

// One letter of the word game's current word, on a lane 1-4.
class alignas(16) cActorLetter : public Orvo::cActorMesh {
public:
    // Radians per second of the spin.
    static constexpr float kSpinSpeed = 1.0f;

    cActorLetter();
    ~cActorLetter() override = default;

    // A new (not yet added) letter actor: the letter's mesh, or the word
    // game's default letter mesh when the letter has none ("."), and the word
    // game's letter physics. Null for a null letter.
    static cActorLetter* createWithLetter(cLetter* letter);

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // As the coin's: kinematic, never deactivated, group 1, mask 26.
    void create(Orvo::cGameWorld* world) override;
    void update(float dt) override;
    void setPosition(const Orvo::vec3& position) override;
    // Stores both and places the letter at (lane table entry laneIndex, 0, z).
    void setPosition(float runDistance, int laneIndex);
    void Reset();
    // The first call marks it collected and reports the letter to the word game; later calls do nothing.
    void collect();

    bool isCollected() const { return mCollected; }
    cLetter* getLetter() const { return mLetter; }
    // The letter's character ("0" when it has none).
    std::string getLetterText() const;
    float getSpinAngle() const { return mSpinAngle; }
    float getRunDistance() const { return mDistance; }
    int32_t getLaneIndex() const { return mLaneIndex; }

    static Orvo::cObject* newInstance();
    // "cActorLetter" with parent "cActorMesh".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    void placeModel();

    btMatrix3x3 mBaseBasis;
    btVector3 mBaseOrigin;
    bool mCollected = false;
    float mSpinAngle = 0.0f;
    int32_t mLaneIndex = 1;
    float mDistance = 0.0f;
    cLetter* mLetter = nullptr;  // borrowed from the word game; null after collecting
};

// A jump ramp: a trigger the player car takes once.
class alignas(16) cActorJumper : public cActorRestingMesh {
public:
    static const char* const kModel;    // "models/jumper/jumper.h3d"
    static const char* const kPhysics;  // "models/jumper/jumper.xml"

    cActorJumper() = default;
    ~cActorJumper() override = default;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The mesh actor's creation; the body gets group 16, mask 18, becomes a
    // trigger, is never deactivated and is woken.
    void create(Orvo::cGameWorld* world) override;

    bool isArmed() const { return mArmed; }
    void setArmed(bool armed) { mArmed = armed; }

    static Orvo::cObject* newInstance();
    // "cActorJumper" with parent "cActorMesh".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    bool mArmed = true;
};
