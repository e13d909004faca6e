// The two carriers that pick the player car up: the trailer truck, whose ramp
// the player drives onto from behind, and the helicopter, which lifts the car
// with its magnet. The run world sends one down the road every 2000 m, drives
// it like the player car (same driving model, same per-frame update) with an
// arrow lying on the road behind or under it, and calls carryCar when the
// player car reaches it. The carrier then eases the car into its carry place,
// carries it for ten seconds, sets it down with a few seconds of
// invulnerability and lets it go. A carrier nobody reaches gives up after 15 s.
//
// Carry states: 0 waiting for the player, 1 carrying, 2 finished.
#pragma once

#include "Core/SmartPtr.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"

#include <cstdint>

namespace Orvo {
class cSoundSource;
}

// What both carriers share: the carry itself and the arrow on the road.
class cActorCarrier : public cActorPlayerCar {
public:
    struct eCarryState {
        enum Enum : int32_t { Waiting = 0, Carrying = 1, Finished = 2 };
    };
    // A carrier that nobody reaches gives up after this long (s).
    static constexpr float kGiveUpTime = 15.0f;
    // The car is let go this long after the pick-up (s).
    static constexpr float kReleaseTime = 10.0f;
    // The top speed while carrying (m/s).
    static constexpr float kCarrySpeed = 27.8f;

    cActorCarrier();
    ~cActorCarrier() override;

    // The vehicle's creation and the carrier's own set-up; none of the player
    // car's own creation steps (sound slots, animations, effects) run.
    void create(Orvo::cGameWorld* world) override;
    // The player car's update, then the carry.
    void update(float dt) override;
    // The player car's soft shadow, then the arrow.
    void updateSoftShadow(float dt) override;

    // Picks the car up: only while waiting, and with a car.
    void carryCar(cActorPlayerCar* car);

    int32_t getCarryState() const { return mCarryState; }
    // The run world's hit rules put a trailer back to waiting before it carries.
    void setCarryState(int32_t state) { mCarryState = state; }
    float getCarryTimer() const { return mCarryTimer; }
    cActorPlayerCar* getCarriedCar() const { return mCarriedCar.get(); }
    const Orvo::vec3& getStartOffset() const { return mStartOffset; }
    const Orvo::vec3& getCarryOffset() const { return mCarryOffset; }
    float getEase() const { return mEase; }
    bool isEasedIn() const { return mEasedIn != 0; }
    bool isDropping() const { return mDropping; }
    int getArrowMesh() const { return mArrowMesh; }
    // The offset of the car from the carrier for an ease value (0 to 1) and direction.
    Orvo::vec3 carryOffsetAt(float ease, bool dropping) const;
    // b^2 / 2 below b = 1, else 1 - (2 - b)^2 / 2, for b = 2u.
    static float easeCurve(float u);

protected:
    // The kind's own part of create, after the vehicle's creation.
    virtual void setupCarrier() = 0;
    // When the drop begins (s after the pick-up), the invulnerability it gives (s),
    // and how fast the ease runs (per second).
    virtual float dropTime() const = 0;
    virtual float dropInvulnerability() const = 0;
    virtual float easeRate() const = 0;
    // The kind's step at the pick-up (the helicopter hangs the car below by its height).
    virtual void onPickUp(cActorPlayerCar*) {}
    // The kind's step when the carry ends (the trailer marks itself released).
    virtual void onCarryEnded() {}
    // The "arrow" sub-mesh and its material.
    void findArrow();
    void hideArrow();
    void updateCarry(float dt);

    int32_t mCarryState = eCarryState::Waiting;
    float mCarryTimer = 0.0f;
    Orvo::weak_ptr<cActorPlayerCar> mCarriedCar;
    Orvo::vec3 mStartOffset = Orvo::vec3(0.0f, 0.0f, 0.0f);
    Orvo::vec3 mCarryOffset = Orvo::vec3(0.0f, 0.0f, 0.0f);
    float mEase = 0.0f;
    int32_t mEasedIn = 0;
    bool mDropping = false;
    Orvo::cRenderResMaterial mArrowMaterial;
    int32_t mArrowMesh = -1;
};

class cActorTrailerTruck : public cActorCarrier {
public:
    cActorTrailerTruck();

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // One of the four impact sounds, in 3D at the truck.
    void playHitSound3D();
    // Set when its carry ends: a trailer carries once.
    bool isReleased() const { return mReleased; }

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    void setupCarrier() override;
    float dropTime() const override { return 9.0f; }
    float dropInvulnerability() const override { return 3.0f; }
    float easeRate() const override { return 1.0f; }
    void onCarryEnded() override { mReleased = true; }

    bool mReleased = false;
};

class cActorHelicopter : public cActorCarrier {
public:
    struct eHelicopterPart {
        enum Enum : int32_t { Body = 0, MainRotor = 1, TailRotor = 2, Magnet = 3 };
    };
    // The model is drawn this far above the actor's place (m).
    static constexpr float kFlyHeight = 2.75f;
    // Rotor speed, degrees per second.
    static constexpr float kRotorSpeed = 1000.0f;

    cActorHelicopter();
    // Stops the rotor sound while its source lives.
    ~cActorHelicopter() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    void update(float dt) override;
    void destroy() override;
    // The rotor sub-meshes turn, the shared angle advancing once per rotor.
    void updateRotors(float dt);
    float getRotorAngle() const { return mRotorAngle; }
    Orvo::cSoundSource* getRotorSound() const { return mRotorSound.get(); }
    // "heli", "heli_prop001", "heli_prop_2", "rope_magnet"; empty for any other value.
    static const char* getHelicopterPartName(int part);

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    void setupCarrier() override;
    float dropTime() const override { return 9.5f; }
    float dropInvulnerability() const override { return 2.5f; }
    float easeRate() const override { return 2.0f; }
    void onPickUp(cActorPlayerCar* car) override { mCarryOffset.y -= car->getSize().y; }
    void stopRotorSound();

    Orvo::weak_ptr<Orvo::cSoundSource> mRotorSound;
    float mRotorAngle = 0.0f;
};
