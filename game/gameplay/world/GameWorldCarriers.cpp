// The run's carriers: the trailer truck and the helicopter that a carrier
// request brings (updateHeli asks, the next traffic spawn within the traffic's
// limit makes it), driven while they exist, released when they fall 10 m
// behind or run 60 m ahead of the player; the hit rules of their contacts;
// their sounds.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"

#include <cmath>

using namespace Orvo;

namespace {

const char* const kTrailerModel = "models/trailer_car/trailer_truck.h3d";
const char* const kTrailerPhysics = "models/trailer_car/trailer_truck.xml";
const char* const kHelicopterModel = "models/helicpter/heli.h3d";
const char* const kHelicopterPhysics = "models/helicpter/heli.xml";
// A carrier starts at this share of its top speed.
const float kCarrierStartSpeed = 0.6f;
// A finished carrier drives off this much faster than the player car can (m/s).
const float kCarrierDriveOff = 15.0f;
// A finished trailer behind the player car keeps this share of the car's speed.
const float kTrailerBehindSpeed = 0.95f;
// Carriers leave the road this far behind or ahead of the player (m).
const float kCarrierBehind = 10.0f;
const float kCarrierAhead = 60.0f;
// A trailer carries only a car that reaches it within this much of its x (m).
const float kTrailerReach = 0.5f;
const int kRideBonus = 5;
const int kTrailerHitBonus = 2;

void mission(int32_t type) {
    if (cMissionData* missions = cMissionData::getSingleton()) {
        missions->updateMission(type, 1, eUpdateMissionType::Increase);
    }
}

void achievement(int32_t type) {
    if (cAchievements* achievements = cAchievements::getSingleton()) {
        achievements->updateAchievements(type, 1, eUpdateAchievementType::Increase);
    }
}

bool noTrafficSwitch() {
    const cUserData* user = cUserData::getSingleton();
    return user && user->mNoTraffic;
}

// Places a new carrier on the road; the world's list holds it from here on.
template <class T>
T* placeCarrier(cGameWorldVrenn* world, const char* model, const char* physics, float distance, int lane,
                float topSpeed) {
    T* carrier = new T();
    const shared_ptr<cActor> hold(carrier);  // goes with this hold when the world refuses it
    carrier->setRenderModelFilename(model);
    carrier->setPhysicsFilename(physics);
    if (const cUserData* user = cUserData::getSingleton()) carrier->setControlMethod(user->mControlMethod);
    // The same sway as the traffic's.
    const float jitter = static_cast<float>(RunRandom::drawMod(10) - 5) / 25.0f;
    carrier->setPosition(vec3(cGameWorldVrenn::getTrafficLaneX(lane) + jitter, 0.0f, -distance));
    carrier->setSplinePos(distance);
    carrier->setRoadDistance(distance);
    carrier->setTopSpeed(topSpeed);
    carrier->setSpeed(kCarrierStartSpeed * topSpeed);
    if (!world->addActor(carrier)) return nullptr;
    return carrier;
}

}  // namespace

void cGameWorldVrenn::createTrailer(float distance, int lane, float topSpeed) {
    if (mTrailer) return;
    mTrailer = placeCarrier<cActorTrailerTruck>(this, kTrailerModel, kTrailerPhysics, distance, lane, topSpeed);
}

void cGameWorldVrenn::createHelicopter(float distance, int lane, float topSpeed) {
    if (mHelicopter) return;
    mHelicopter =
        placeCarrier<cActorHelicopter>(this, kHelicopterModel, kHelicopterPhysics, distance, lane, topSpeed);
}

void cGameWorldVrenn::removeTrailer() {
    if (!mTrailer) return;
    releaseActor(mTrailer);
    mTrailer = nullptr;
}

void cGameWorldVrenn::removeHelicopter() {
    if (!mHelicopter) return;
    releaseActor(mHelicopter);
    mHelicopter = nullptr;
}

bool cGameWorldVrenn::spawnRequestedCarrier(float distance, int lane) {
    if (hasCarrier()) return false;
    if (mTrailerRequested) {
        createTrailer(distance, lane, kCarrierTopSpeed);
        mTrailerRequested = 0;
        return true;
    }
    if (mHelicopterRequested) {
        createHelicopter(distance, lane, kCarrierTopSpeed);
        mHelicopterRequested = 0;
        return true;
    }
    return false;
}

void cGameWorldVrenn::updateTrailer(float) {
    cActorTrailerTruck* trailer = mTrailer;
    if (!trailer) return;
    trailer->setThrottle(true);
    cActorPlayerCar* car = mPlayerCar;
    if (car && trailer->getCarryState() == cActorCarrier::eCarryState::Finished) {
        // Behind the car it follows a little slower; ahead of it, it drives off.
        if (trailer->getPosition().z > car->getPosition().z) {
            trailer->setTopSpeed(car->getSpeed() * kTrailerBehindSpeed);
        } else {
            trailer->setTopSpeed(car->getTopSpeed() + kCarrierDriveOff);
        }
    }
    const float d = trailer->getRoadDistance();
    if (d < mPlayerDistance - kCarrierBehind || d > mPlayerDistance + kCarrierAhead) removeTrailer();
}

void cGameWorldVrenn::updateHelicopter(float) {
    cActorHelicopter* helicopter = mHelicopter;
    if (!helicopter) return;
    helicopter->setThrottle(true);
    if (mPlayerCar && helicopter->getCarryState() == cActorCarrier::eCarryState::Finished) {
        helicopter->setTopSpeed(mPlayerCar->getTopSpeed() + kCarrierDriveOff);
    }
    const float d = helicopter->getRoadDistance();
    if (d < mPlayerDistance - kCarrierBehind || d > mPlayerDistance + kCarrierAhead) removeHelicopter();
}

void cGameWorldVrenn::clearCarriers() {
    if (mPlayerCar) mPlayerCar->setCarried(false);
    removeHelicopter();
    removeTrailer();
}

void cGameWorldVrenn::reviveFromCarriers() {
    if (cActorPlayerCar* car = mPlayerCar) {
        car->setMatrix(btTransform(btMatrix3x3::getIdentity(), car->getMatrix().getOrigin()));
        car->updateCarried(0.0f);
        car->setCarried(false);
    }
    removeHelicopter();
    removeTrailer();
}

bool cGameWorldVrenn::isPlayerRiding() const {
    const cActorPlayerCar* car = mPlayerCar;
    if (!car) return false;
    return (mTrailer && mTrailer->getCarriedCar() == car) || (mHelicopter && mHelicopter->getCarriedCar() == car);
}

bool cGameWorldVrenn::isRidingHelicopter() const {
    return mPlayerCar && mPlayerCar->isCarried() && mHelicopter && mHelicopter->getCarriedCar() == mPlayerCar;
}

void cGameWorldVrenn::steerCarriers(float steering) {
    if (mTrailer) {
        mTrailer->setSteering(mTrailer->getCarryState() == cActorCarrier::eCarryState::Carrying ? steering : 0.0f);
    }
    if (mHelicopter) {
        const bool carrying = mHelicopter->getCarryState() == cActorCarrier::eCarryState::Carrying;
        mHelicopter->setSteering(carrying ? steering : 0.0f);
    }
}

void cGameWorldVrenn::pauseCarrierSounds() {
    if (mTrailer) mTrailer->pauseSounds();
    if (mHelicopter) mHelicopter->pauseSounds();
}

void cGameWorldVrenn::resumeCarrierSounds() {
    if (mTrailer) mTrailer->resumeSounds();
    if (mHelicopter) mHelicopter->resumeSounds();
}

cActorVehicle* cGameWorldVrenn::carrierBeforeOrBehind(int lane, float d, int& direction) const {
    const cActorCarrier* carriers[2] = {mTrailer, mHelicopter};
    for (const cActorCarrier* carrier : carriers) {
        if (!carrier || trafficLaneOfPlayerLane(getLaneForX(carrier->getPosition().x)) != lane) continue;
        const float cd = carrier->getRoadDistance();
        if (std::fabs(d - cd) >= 6.0f) continue;
        direction = cd < d ? 1 : -1;
        return mPlayerCar;
    }
    return nullptr;
}

// ---- sounds

cSoundSource* cGameWorldVrenn::playLoopedSound2D(const char* file) {
    if (!file) return nullptr;
    if (mSoundObserver) mSoundObserver(mSoundObserverUser, -1, file);
    cAudioEngine* audio = cAudioEngine::getSingleton();
    return audio ? audio->playSound2D(file, eSoundFlags::Loop) : nullptr;
}

void cGameWorldVrenn::playSoundFile3D(const char* file, const vec3& at) {
    if (!file) return;
    if (mSoundObserver) mSoundObserver(mSoundObserverUser, -1, file);
    cAudioEngine* audio = cAudioEngine::getSingleton();
    cSoundSource* source = audio ? audio->playSound3D(file, 0) : nullptr;
    if (source) source->setPosition(at.x, at.y, at.z);
}

// ---- hit rules

cActorCarrier* cGameWorldVrenn::carrierOf(cActor* actor) const {
    // The world's own two: a contact costs two compares, and a carrier it has let go counts no more.
    if (!actor) return nullptr;
    if (actor == mHelicopter) return mHelicopter;
    if (actor == mTrailer) return mTrailer;
    return nullptr;
}

bool cGameWorldVrenn::onCarrierContact(cActor* a, cActor* b) {
    // The helicopter first, then the trailer; b before a.
    if (!hasCarrier()) return false;
    cActorCarrier* carrier = nullptr;
    cActor* other = nullptr;
    cActorCarrier* ca = carrierOf(a);
    cActorCarrier* cb = carrierOf(b);
    if (cb && cb == mHelicopter) {
        carrier = cb;
        other = a;
    } else if (ca && ca == mHelicopter) {
        carrier = ca;
        other = b;
    } else if (cb) {
        carrier = cb;
        other = a;
    } else if (ca) {
        carrier = ca;
        other = b;
    }
    if (!carrier || !other) return false;
    const bool riding = mPlayerCar && carrier->getCarriedCar() == mPlayerCar;
    if (cActorTrigger* trigger = object_cast<cActorTrigger>(other)) {
        if (noTrafficSwitch()) return true;
        trigger->activate(mPlayerCar, false, hasCarrier());
        return false;
    }
    if (cActorLetter* letter = object_cast<cActorLetter>(other)) {
        if (riding) collectLetter(letter);
        return false;
    }
    // A crossing car that the trailer runs into is wrecked and pays a little; the helicopter flies over it.
    if (cActorCrossTraffic* crossing = object_cast<cActorCrossTraffic>(other)) {
        if (!object_cast<cActorHelicopter>(carrier) && !crossing->isDynamic() &&
            crossing->getSpawnType() == cActorCrossTraffic::kTrafficCar) {
            crossing->setPhysicsMode(true);
            crossing->Die(true);
            mBonusQueue.push_back(2);
        }
        return false;
    }
    if (cActorCoin* coin = object_cast<cActorCoin>(other)) {
        if (riding) collectCoin(coin, false);
        return false;
    }
    if (cActorRoadObstacle* obstacle = object_cast<cActorRoadObstacle>(other)) {
        obstacle->setPhysicsMode(true);
        return false;
    }
    return false;
}

bool cGameWorldVrenn::onCarrierPlayerHit(cActor* other) {
    cActorPlayerCar* player = mPlayerCar;
    if (!player || !other) return false;
    if (mTrailer && other == mTrailer) {
        cActorTrailerTruck* trailer = mTrailer;
        if (trailer->isReleased() || player->isCarried() || player->isDynamic()) return true;
        const vec3 truck = trailer->getPosition();
        const vec3 car = player->getPosition();
        // Reached from behind, on the ramp: truck ahead (smaller z) and nearly the same x.
        const bool onRamp = truck.z < car.z && std::fabs(truck.x - car.x) < kTrailerReach;
        if (onRamp || mFreeRide) {
            trailer->setCarryState(cActorCarrier::eCarryState::Waiting);
            trailer->carryCar(player);
            playSoundSlot(eSound::TruckPickup);
            mission(eMissionTypes::TrailerRides);
            achievement(eAchiTypes::TrailerRides);
            mBonusQueue.push_back(kRideBonus);
        } else if (mRunState == eRunState::Running) {
            playSoundSlot(eSound::Hit);
            PlayerDeath();
        }
        return true;
    }
    if (mHelicopter && other == mHelicopter) {
        cActorHelicopter* helicopter = mHelicopter;
        if (helicopter->getCarryState() == cActorCarrier::eCarryState::Finished || player->isCarried()) return true;
        helicopter->carryCar(player);
        playSoundSlot(eSound::TruckPickup);
        mission(eMissionTypes::HelicopterRides);
        achievement(eAchiTypes::HelicopterRides);
        mBonusQueue.push_back(kRideBonus);
        return true;
    }
    return false;
}

int cGameWorldVrenn::onAiCarrierHit(cActorVehicleAI* car, cActor* other) {
    if (!other) return 0;
    // The helicopter flies over the traffic: nothing happens to the car.
    if (mHelicopter && other == mHelicopter) return 2;
    if (!mTrailer || other != mTrailer) return 0;
    cActorTrailerTruck* trailer = mTrailer;
    if (car->getHitTimer() <= 0.0f) {
        car->setHitTimer(1.0f);
        shakeCamera(0.05f, 0.2f);
        const bool riding = mPlayerCar && trailer->getCarriedCar() == mPlayerCar;
        if (riding && trailer->isEasedIn()) {
            playSoundSlot(eSound::Hit);
        } else {
            trailer->playHitSound3D();
        }
    }
    if (mPlayerCar && trailer->getCarriedCar() == mPlayerCar && !car->isDynamic()) {
        mission(eMissionTypes::TrailerHits);
        mBonusQueue.push_back(kTrailerHitBonus);
    }
    return 1;
}
