// Contacts between actors turned into the run's rules: soft bumps, wrecked
// traffic, the player's crash and the chain bonus after it, and the wreck's
// update until it comes to rest.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/world/Actor.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/shell/progress/Achievements.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"

#include <cmath>

using namespace Orvo;

namespace {

// Turned into a free body and pushed at its centre (also when it cannot be pushed: then it has no free body).
void pushObstacle(cActorRoadObstacle* obstacle) {
    obstacle->setPhysicsMode(true);
    obstacle->addForce(btVector3(5.0f, 1.0f, 2.0f), btVector3(0, 0, 0));
}

bool noTraffic() {
    const cUserData* user = cUserData::getSingleton();
    return user && user->mNoTraffic;
}

bool noAIHit() {
    const cUserData* user = cUserData::getSingleton();
    return user && user->mNoAIHit;
}

// The vehicle becomes a simulated body and is wrecked.
void wreck(cActorVehicle* vehicle) {
    vehicle->setPhysicsMode(true);
    vehicle->Die(true);
}

btRigidBody* bodyOf(cActorVehicle* vehicle) {
    BulletRigidBody* bone = vehicle ? vehicle->getBone() : nullptr;
    return bone ? bone->getBody() : nullptr;
}

}  // namespace

void cGameWorldVrenn::onActorHit(cActor* a, cActor* b, float*, float*) {
    if (!a || !b) return;
    cActorPlayerCar* player = mPlayerCar;
    const bool paused = mRunState == eRunState::Paused;
    // A carrier's own contacts (GameWorldCarriers.cpp).
    if (!paused && onCarrierContact(a, b)) return;

    // Player contacts.
    if (!paused && player && (a == player || b == player)) {
        cActor* other = a == player ? b : a;
        if (player->isCarried()) return;
        // Ramps, letters and coins (GameWorldPickups.cpp).
        if (onPickupHit(other)) return;
        // The trailer's ramp or the helicopter's magnet (GameWorldCarriers.cpp).
        if (onCarrierPlayerHit(other)) return;
        if (cActorVehicleAI* car = object_cast<cActorVehicleAI>(other)) {
            if (noAIHit()) return;
            if (car->getHitTimer() <= 0.0f) {
                playSoundSlot(eSound::Hit);
                car->setHitTimer(1.0f);
                shakeCamera(0.05f, 0.2f);
            }
            bool soft = std::fabs(car->getSpeed() * 3.6f - player->getSpeed() * 3.6f) < 10.0f &&
                        car->getMyDirection() > 0;
            const float carDistance = -car->getPosition().z;
            const float playerDistance = -player->getPosition().z;
            // Wholly behind or wholly ahead of the traffic car: a hit on its back or front.
            const bool endHit = playerDistance < carDistance - 0.45f * car->getLength() ||
                                playerDistance - 0.5f * player->getLength() > carDistance + 0.45f * car->getLength();
            if (!endHit) soft = soft && std::fabs(player->getLateralSpeed()) <= 2.2f;
            if (car->isShrunk()) soft = true;
            const bool freeRide = mFreeRide != 0;
            if (freeRide || soft) player->CrashSlowDown(false);
            const bool squash = endHit && player->getVehicleID() == 21;
            const bool carWrecked = car->isDynamic();
            bool killed = false;
            if (!carWrecked) {
                if (player->isInvulnerable() || soft || freeRide) {
                    if (squash) {
                        car->shrinkY();
                        return;
                    }
                } else {
                    const bool wasDead = player->isDead();
                    PlayerDeath();
                    killed = !wasDead;
                }
            } else if (squash) {
                return;
            }
            if (!car->isShrunk()) {
                if (!freeRide && mRunState == eRunState::Crashed && !carWrecked && !killed) {
                    afterTouchScore();
                    ++mChainCounter;
                }
                car->setMoving(false);
                wreck(car);
            }
            return;
        }
        if (cActorRoadObstacle* obstacle = object_cast<cActorRoadObstacle>(other)) {
            if (noAIHit()) return;
            if (!obstacle->isDynamic()) {
                if (obstacle->getIsLethal()) {
                    if (mFreeRide || player->isInvulnerable()) {
                        player->CrashSlowDown(false);
                    } else {
                        PlayerDeath();
                        if (cAchievements* achievements = cAchievements::getSingleton()) {
                            achievements->updateAchievements(17, 1, eUpdateAchievementType::Increase);
                        }
                    }
                }
                pushObstacle(obstacle);
            }
            return;
        }
        // Crossing cars and trains (GameWorldCrossing.cpp).
        if (onPlayerCrossingHit(other)) return;
        if (cActorTrigger* trigger = object_cast<cActorTrigger>(other)) {
            // A carrier on the road keeps the trigger's crossing traffic away.
            if (!noTraffic()) trigger->activate(player, false, hasCarrier());
            return;
        }
        return;
    }

    // Two obstacles: one already knocked over takes the other along.
    cActorRoadObstacle* obstacleA = object_cast<cActorRoadObstacle>(a);
    cActorRoadObstacle* obstacleB = object_cast<cActorRoadObstacle>(b);
    if (obstacleA && obstacleB && (obstacleA->isDynamic() || obstacleB->isDynamic())) {
        obstacleA->setPhysicsMode(true);
        obstacleB->setPhysicsMode(true);
    }

    // Traffic touching anything but the player car.
    if (a == player || b == player) return;
    if (cActorVehicleAI* car = object_cast<cActorVehicleAI>(a)) onAiHit(car, b);
    if (cActorVehicleAI* car = object_cast<cActorVehicleAI>(b)) onAiHit(car, a);
}

void cGameWorldVrenn::onAiHit(cActorVehicleAI* car, cActor* other) {
    if (!car || car->isDynamic()) return;
    // A crossing car is wrecked by it, a train wrecks it (GameWorldCrossing.cpp).
    bool die = onAiCrossingHit(car, other);
    // The trailer wrecks the car, the helicopter flies over it (GameWorldCarriers.cpp).
    if (const int carrier = onAiCarrierHit(car, other)) {
        die = carrier == 1;
    } else if (cActorVehicle* vehicle = object_cast<cActorVehicle>(other)) {
        if (!vehicle->isDynamic()) {
            wreck(vehicle);
            die = true;
        }
    }
    if (cActorTrigger* trigger = object_cast<cActorTrigger>(other)) {
        if (trigger->getCanTriggeredByNonPlayer()) trigger->activate(car, false, false);
    }
    if (cActorAIStopper* stopper = object_cast<cActorAIStopper>(other)) {
        const int direction = car->getMyDirection();
        const bool forCar = stopper->getForFaceLane() ? direction < 0 : direction > 0;
        const float gap = std::fabs(-car->getPosition().z - stopper->getRoadDistance());
        const int lane = trafficLaneOfPlayerLane(getLaneForX(stopper->getPosition().x));
        if (stopper->isActive() && forCar && gap < 5.0f && lane == car->getLane()) {
            car->setForcedStop(car->isForcedStop() || car->getTargetLane() == -1);
        }
    }
    if (cActorRoadObstacle* obstacle = object_cast<cActorRoadObstacle>(other)) {
        pushObstacle(obstacle);
        if (obstacle->getIsLethal()) die = true;
    }
    if (die) wreck(car);
}

void cGameWorldVrenn::PlayerDeath() {
    if (mRunState == eRunState::Running) {
        setRunState(eRunState::Crashed);
        mCrashFirstFrame = 1;
        slowDownAIs();
    }
    cActorPlayerCar* car = mPlayerCar;
    if (!car) return;
    car->setMoving(false);
    car->CrashSound();
    car->setPhysicsMode(true);
    // The car counts the crash once: a second contact of the wreck does not die again.
    car->Die();
}

void cGameWorldVrenn::afterTouchScore() {
    mBonusQueue.push_back(20 * mChainCounter);
    if (btRigidBody* body = bodyOf(mPlayerCar)) {
        body->activate(true);
        body->setLinearVelocity(btVector3(body->getLinearVelocity().x(), 8.0f, -15.0f));
    }
}

void cGameWorldVrenn::updateAfterCrash(float dt) {
    // The crash-time sprite and the steering hints come with the HUD.
    mCrashFirstFrame = 0;
    cActorPlayerCar* car = mPlayerCar;
    btRigidBody* body = bodyOf(car);
    if (body && std::fabs(body->getLinearVelocity().z()) < kCrashSettleSpeed) {
        setRunState(eRunState::CrashSettled);
        mCrashSettled = 1;
    }
    if (!body) return;
    const btVector3 centre(0, 0, 0);
    if (mInputLeft != -1) {
        body->activate(true);
        body->applyImpulse(btVector3(-1000.0f * dt, 0, 0), centre);
    }
    if (mInputRight != -1) {
        body->activate(true);
        body->applyImpulse(btVector3(1000.0f * dt, 0, 0), centre);
    }
    if (mTilt < -0.05f) {
        body->activate(true);
        body->applyImpulse(btVector3(-2000.0f * dt, 0, 0), centre);
        btVector3 v = body->getLinearVelocity();
        if (v.x() < -2.5f) body->setLinearVelocity(btVector3(-2.5f, v.y(), v.z()));
    } else if (mTilt > 0.05f) {
        body->activate(true);
        body->applyImpulse(btVector3(2000.0f * dt, 0, 0), centre);
        btVector3 v = body->getLinearVelocity();
        if (v.x() > 2.5f) body->setLinearVelocity(btVector3(2.5f, v.y(), v.z()));
    }
}

float cGameWorldVrenn::getSpeedNeededForCrash(float distance, float x) {
    cActorPlayerCar* car = mPlayerCar;
    if (!car) return 0.0f;
    const float lateral = std::trunc(std::fabs(x - car->getPosition().x));
    const float gap = std::trunc(std::fabs(distance - mPlayerDistance));
    const float speed = car->getSpeed();
    // A car already there, or one that does not move, leaves nothing to reach.
    if (gap == 0.0f || speed == 0.0f) return 0.0f;
    const float time = gap / speed;
    float needed = lateral / time;
    if (car->hasNitro()) needed *= 0.5f;
    return needed;
}

void cGameWorldVrenn::blastCars() {
    for (cActorVehicleAI* car : mTrafficCars) {
        if (!car || car->isDynamic()) continue;
        if (std::fabs(-car->getPosition().z - mPlayerDistance) < 50.0f) wreck(car);
    }
}
