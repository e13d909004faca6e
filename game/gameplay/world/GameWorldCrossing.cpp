// Crossing traffic and plane fly-bys in the run: the planes' start and end,
// the crossing actors' end and the crossing zones the traffic stops for, and
// the rules of a contact with a crossing actor.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/world/Actor.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/UserData.h"

using namespace Orvo;

namespace {

const char* const kTrainHitSounds[4] = {"sounds/impact/hit0.wav", "sounds/impact/hit1.wav", "sounds/impact/hit2.wav",
                                        "sounds/impact/hit3.wav"};

void achievement(int32_t type) {
    if (cAchievements* achievements = cAchievements::getSingleton()) {
        achievements->updateAchievements(type, 1, eUpdateAchievementType::Increase);
    }
}

// The actor as a crossing actor, from its class record alone: the class has no
// subclasses of its own record, so one compare answers what object_cast would
// (this runs for every actor every frame). Without a registered class, object_cast.
cActorCrossTraffic* crossingOf(cActor* actor, const cClassInfo* info) {
    const cClassInfo* crossing = cActorCrossTraffic::mClassInfo;
    if (!crossing) return object_cast<cActorCrossTraffic>(actor);
    return info == crossing ? static_cast<cActorCrossTraffic*>(actor) : nullptr;
}

// A crossing car is wrecked; a train never is.
void wreckCrossing(cActorCrossTraffic* crossing) {
    crossing->setPhysicsMode(true);
    crossing->Die(true);
}

}  // namespace

void cGameWorldVrenn::spawnPlane() { cActorPlane::createPlane(this); }

void cGameWorldVrenn::updateCrossingEvents(float dt) {
    mCrossTrafficInfos.clear();
    const float p = mPlayerDistance;
    forEachEventActor([&](cActor* actor) {
        if (!actor || actor->getState() != eActorState::Created) return;
        // The plane is no registered class: it reports the mesh actor's class,
        // which rules out every other actor before the (slow) dynamic_cast.
        const cClassInfo* cls = actor->getClass();
        cActorPlane* plane = cls == cActorMesh::mClassInfo ? dynamic_cast<cActorPlane*>(actor) : nullptr;
        if (plane) {
            if (dt < 0.0f || plane->isDone()) releaseActor(plane);
            return;
        }
        cActorCrossTraffic* crossing = crossingOf(actor, cls);
        if (!crossing) return;
        const bool expired = crossing->getLifetime() > 0.0f && crossing->getAge() > crossing->getLifetime();
        if (dt < 0.0f || expired || p - crossing->getRoadDistance() > kCrossingBehind) {
            releaseActor(crossing);
            return;
        }
        const int kind = crossing->getSpawnType();
        if ((kind != cActorCrossTraffic::kTrafficCar && kind != cActorCrossTraffic::kTrain) || crossing->isDynamic()) {
            return;
        }
        sCrossTrafficInfo info;
        info.distance = crossing->getRoadDistance();
        info.centreX = crossing->getPosition().x + (crossing->getLeftExtent() + crossing->getRightExtent()) * 0.5f;
        info.halfWidth = (crossing->getRightExtent() - crossing->getLeftExtent()) * 0.5f;
        info.lateralSpeed = crossing->getSpeed() * crossing->getHeadingX();
        mCrossTrafficInfos.push_back(info);
    });
}

bool cGameWorldVrenn::onPlayerCrossingHit(cActor* other) {
    cActorCrossTraffic* crossing = object_cast<cActorCrossTraffic>(other);
    cActorPlayerCar* player = mPlayerCar;
    if (!crossing || !player) return false;
    const cUserData* user = cUserData::getSingleton();
    if (user && user->mNoAIHit) return true;
    const bool freeRide = mFreeRide != 0;
    const bool alreadyHit = crossing->isDynamic();
    bool killed = false;
    if (!alreadyHit && !player->isCarried()) {
        if (freeRide) {
            player->CrashSlowDown(false);
        } else if (!player->isInvulnerable()) {
            const bool wasWrecked = player->isDynamic();
            PlayerDeath();
            killed = !wasWrecked;
        }
    }
    const int kind = crossing->getSpawnType();
    const bool crashed = mRunState == eRunState::Crashed;
    if (kind == cActorCrossTraffic::kTrain) {
        achievement(15);
        if (killed) crossing->setScored(true);
        // After the crash the wreck may touch the train again and again: it pays once.
        if (!freeRide && crashed && !crossing->isScored() && !killed) {
            afterTouchScore();
            ++mChainCounter;
            crossing->setScored(true);
        }
    } else if (kind == cActorCrossTraffic::kTrafficCar) {
        if (!freeRide && crashed && !alreadyHit && !killed) {
            afterTouchScore();
            ++mChainCounter;
        }
        achievement(16);
        wreckCrossing(crossing);
    }
    return true;
}

bool cGameWorldVrenn::onAiCrossingHit(cActorVehicleAI* car, cActor* other) {
    cActorCrossTraffic* crossing = object_cast<cActorCrossTraffic>(other);
    if (!car || !crossing) return false;
    const bool die = !crossing->isDynamic();
    if (crossing->getSpawnType() == cActorCrossTraffic::kTrafficCar) {
        wreckCrossing(crossing);
    } else if (crossing->getSpawnType() == cActorCrossTraffic::kTrain && car->getHitTimer() <= 0.0f) {
        car->setHitTimer(1.0f);
        shakeCamera(0.0625f, 0.2f);
        const char* file = kTrainHitSounds[RunRandom::drawMod(4)];
        if (mSoundObserver) mSoundObserver(mSoundObserverUser, -1, file);
        if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
            if (cSoundSource* source = audio->playSound3D(file, 0)) {
                const vec3 at = crossing->getPosition();
                source->setPosition(at.x, at.y, at.z);
            }
        }
    }
    return die;
}

void cGameWorldVrenn::offsetCrossing(float x) {
    for (const shared_ptr<cActor>& actor : getActors()) {
        if (cActorCrossTraffic* crossing = object_cast<cActorCrossTraffic>(actor.get())) {
            crossing->setRoadDistance(crossing->getRoadDistance() - x);
        }
    }
}
