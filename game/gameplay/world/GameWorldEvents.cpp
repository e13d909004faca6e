// Road events of the run: road blocks activated ahead of the player, the level
// markers (spawn points, triggers, AI stoppers, road-block spawn points)
// released once the player has passed them, the jump ramps before a train
// crossing, and the pattern spawner.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadBlock.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/actors/TrafficPatterns.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/MissionData.h"

using namespace Orvo;

namespace {

bool isLive(const cActor* actor) { return actor && actor->getState() == eActorState::Created; }

// Levels 0 to 3 get a second ramp before a train crossing.
const int kSecondRampLevels = 3;
// The ramps stand this far before a train spawn point (m, towards the player).
const float kRampBefore = 10.0f;

void countPassedSpawnPoint(int type) {
    cMissionData* missions = cMissionData::getSingleton();
    if (!missions) return;
    if (type == cActorSpawnPoint::kTrain) {
        missions->updateMission(eMissionTypes::SpawnPointsKind1, 1, eUpdateMissionType::Increase);
        missions->updateMission(eMissionTypes::SpawnPointsKind1InRun, 1, eUpdateMissionType::Increase);
    } else if (type == cActorSpawnPoint::kTrafficCar) {
        missions->updateMission(eMissionTypes::SpawnPointsKind0, 1, eUpdateMissionType::Increase);
        missions->updateMission(eMissionTypes::SpawnPointsKind0InRun, 1, eUpdateMissionType::Increase);
    }
}

}  // namespace

void cGameWorldVrenn::preloadRoadEvents() { (void)cRoadBlockPrefabs::sharedLoaded(); }

void cGameWorldVrenn::updateRoadObstacles(float) {
    if (mNextRoadBlock > 0.0f && mNextRoadBlock < mRunDistance) {
        const float carZ = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
        // The first live point in the actor list's order at the right distance ahead is activated.
        // The points are among the event actors: the mark may wait many frames, and each of them
        // looks at those alone.
        bool activated = false;
        forEachEventActor([&](cActor* actor) {
            cActorRoadBlockSpawnPoint* point = object_cast<cActorRoadBlockSpawnPoint>(actor);
            if (activated || !isLive(point)) return;
            const float ahead = carZ - point->getPosition().z;
            if (!(ahead > kRoadBlockAheadMin && ahead < kRoadBlockAheadMax)) return;
            point->activate();
            mNextRoadBlock = -1.0f;
            activated = true;
        });
        // Without such a point the mark waits and the test repeats next frame.
    }
    if (mNextRoadBlock < 0.0f) mNextRoadBlock = mRunDistance + 50.0f + static_cast<float>(RunRandom::drawMod(250));
}

void cGameWorldVrenn::findEventActors() {
    const cClassInfo* spawnPoint = cActorSpawnPoint::mClassInfo;
    const cClassInfo* trigger = cActorTrigger::mClassInfo;
    const cClassInfo* stopper = cActorAIStopper::mClassInfo;
    const cClassInfo* roadBlock = cActorRoadBlockSpawnPoint::mClassInfo;
    const cClassInfo* crossing = cActorCrossTraffic::mClassInfo;
    const cClassInfo* letter = cActorLetter::mClassInfo;
    // While no actor left the list since the last search, it only grew at its end: the
    // actors found stay, and only the new ones are looked at.
    size_t from = 0;
    if (mEventActorsFound && mEventActorsRemovals == getActorRemovalSerial() && mEventActorsListed <= mActors.size()) {
        from = mEventActorsListed;
    } else {
        mEventActors.clear();
        mFoundLetters.clear();
    }
    for (size_t i = from; i < mActors.size(); ++i) {
        cActor* actor = mActors[i].get();
        if (!actor) continue;
        // As the scans tell them apart: by class record; a plane reports the mesh
        // actor's class; crossing actors and letters by object_cast while their class is not registered.
        const cClassInfo* info = actor->getClass();
        const bool event = info == spawnPoint || info == trigger || info == stopper || info == roadBlock ||
                           (crossing ? info == crossing : object_cast<cActorCrossTraffic>(actor) != nullptr) ||
                           (info == cActorMesh::mClassInfo && dynamic_cast<cActorPlane*>(actor));
        if (event) {
            mEventActors.push_back(actor);
        } else if (letter ? info == letter : object_cast<cActorLetter>(actor) != nullptr) {
            mFoundLetters.push_back(actor);
        }
    }
    mEventActorsListed = mActors.size();
    mEventActorsSerial = getActorListSerial();
    mEventActorsRemovals = getActorRemovalSerial();
    mEventActorsFound = true;
}

void cGameWorldVrenn::releasePassedMarkers(float dt) {
    const bool everything = dt < 0.0f;
    const float p = mPlayerDistance;
    const float carZ = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
    // The marker classes have no kinds of their own: their class records tell them apart.
    const cClassInfo* spawnPoint = cActorSpawnPoint::mClassInfo;
    const cClassInfo* trigger = cActorTrigger::mClassInfo;
    const cClassInfo* stopper = cActorAIStopper::mClassInfo;
    const cClassInfo* roadBlock = cActorRoadBlockSpawnPoint::mClassInfo;
    forEachEventActor([&](cActor* actor) {
        if (!isLive(actor)) return;
        const cClassInfo* info = actor->getClass();
        if (info == spawnPoint) {
            cActorSpawnPoint* point = static_cast<cActorSpawnPoint*>(actor);
            if (!everything && !(p - point->getRoadDistance() > kMarkerBehind)) return;
            if (dt > 0.0f) countPassedSpawnPoint(point->getSpawnTypeAsInt());
            point->setActive(false);
            point->removeFromWorld();
        } else if (info == trigger) {
            if (everything || p - static_cast<cActorTrigger*>(actor)->getRoadDistance() > kMarkerBehind) {
                actor->removeFromWorld();
            }
        } else if (info == stopper) {
            if (everything || p - static_cast<cActorAIStopper*>(actor)->getRoadDistance() > kMarkerBehind) {
                actor->removeFromWorld();
            }
        } else if (info == roadBlock) {
            if (everything || actor->getPosition().z > carZ + kRoadBlockBehind) actor->removeFromWorld();
        }
    });
}

void cGameWorldVrenn::offsetEvents(float x) {
    for (size_t i = 0; i < mActors.size(); ++i) {
        if (cActorSpawnPoint* point = object_cast<cActorSpawnPoint>(mActors[i].get())) {
            point->setRoadDistance(point->getRoadDistance() - x);
        }
    }
}

void cGameWorldVrenn::onSpawnPointLaidOut(cActorSpawnPoint* spawnPoint, float z) {
    if (!spawnPoint) return;
    spawnPoint->setRoadDistance(-z);
    if (spawnPoint->getSpawnTypeAsInt() != cActorSpawnPoint::kTrain) return;
    const float rampZ = z + kRampBefore;
    const int first = 1 + RunRandom::drawMod(kLaneCount);
    spawnJumper(rampZ, first);
    if (mDifficultyLevel <= kSecondRampLevels) {
        const int second = 1 + RunRandom::drawMod(kLaneCount);
        if (second != first) spawnJumper(rampZ, second);
    }
}

int cGameWorldVrenn::spawnPattern(float distance, int selector) {
    const cPatterns* patterns = cPatterns::getSingleton();
    const cPattern* pattern = patterns ? patterns->getPattern(distance, isTwoWay(), selector) : nullptr;
    if (!pattern) return 0;
    int32_t columns = 0, rows = 0;
    pattern->getSize(columns, rows);
    int placed = 0;
    for (int32_t row = 0; row < rows; ++row) {
        const float at = distance + static_cast<float>(row) * pattern->mForwardDistance;
        for (int32_t lane = 0; lane < columns && lane < kLaneCount; ++lane) {
            const float topSpeed = pattern->get(lane, row);
            if (!(topSpeed > 0.0f)) continue;
            cActorVehicleAI* car = makeTrafficCar(cActorVehicleAI::drawRandomTrafficVehicle());
            if (!car) continue;
            const shared_ptr<cActorVehicleAI> hold(car);
            car->setPosition(vec3(getTrafficLaneX(lane), 0.0f, -at));
            car->setSplinePos(at);
            car->setLane(lane);
            car->setTopSpeed(topSpeed);
            if (!addActor(car)) continue;
            mTrafficCars.push_back(car);
            car->setMoving(true);
            ++placed;
        }
    }
    return placed;
}
