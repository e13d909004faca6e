/*
 * Enters the actor classes of a run into the engine's class manager under their names. The
 * engine's own world classes go first, then each game class passes with its name and its static
 * registerClass through registerOnce, which looks the name up and calls the function only when
 * nothing is found. A class that another path registered earlier is thus left as it is.
 */
#include "game/gameplay/world/RunClasses.h"

#include "Core/ClassManager.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadBlock.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/actors/Scenery.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/shell/level/Level.h"

namespace {

// The name has to match the one registerClass uses; with another spelling the lookup would miss
// and the class would be registered again on each call.
void registerOnce(const char* name, void (*registerClass)()) {
    if (!Orvo::cClassManager::getClassInfo(name)) registerClass();
}

}  // namespace

void registerRunActorClasses() {
    Orvo::cGameWorld::registerClasses();
    // The splash screen's order; every parent comes before its kinds, so each copies its parent's properties.
    registerOnce("cLevelComponent", &cLevelComponent::registerClass);
    registerOnce("cActorEnvObject", &cActorEnvObject::registerClass);
    registerOnce("cActorGroundObject", &cActorGroundObject::registerClass);
    registerOnce("cActorSpawnPoint", &cActorSpawnPoint::registerClass);
    registerOnce("cActorTrigger", &cActorTrigger::registerClass);
    registerOnce("cActorAIStopper", &cActorAIStopper::registerClass);
    registerOnce("cActorRotatingObject", &cActorRotatingObject::registerClass);
    registerOnce("cActorRoadObstacle", &cActorRoadObstacle::registerClass);
    registerOnce("cActorRoadBlockSpawnPoint", &cActorRoadBlockSpawnPoint::registerClass);
    registerOnce("cActorLightBarrier", &cActorLightBarrier::registerClass);
    // A kind moved above its parent would have no parent properties to copy, and as its name is
    // then taken, a later call would not register it anew.
    registerOnce("cActorVehicle", &cActorVehicle::registerClass);
    registerOnce("cActorVehicleAI", &cActorVehicleAI::registerClass);
    registerOnce("cActorPlayerCar", &cActorPlayerCar::registerClass);
    registerOnce("cActorTrailerTruck", &cActorTrailerTruck::registerClass);
    registerOnce("cActorCoin", &cActorCoin::registerClass);
    registerOnce("cActorLetter", &cActorLetter::registerClass);
    registerOnce("cActorCrossTraffic", &cActorCrossTraffic::registerClass);
    registerOnce("cActorHelicopter", &cActorHelicopter::registerClass);
    registerOnce("cActorJumper", &cActorJumper::registerClass);
    registerOnce("cActorLightTrigger", &cActorLightTrigger::registerClass);
}
