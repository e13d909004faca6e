// The random traffic car, apart from the car's logic: it needs the game data,
// the car's logic needs the run world.
#include "game/gameplay/vehicles/ActorVehicleAI.h"

#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/GameData.h"

cActorVehicleAI* cActorVehicleAI::CreateRandomAIVehicle() { return CreateAIVehicle(drawRandomTrafficVehicle()); }

const cTrafficVehicleData* cActorVehicleAI::drawRandomTrafficVehicle() {
    RunRandom::draw();  // drawn and not used
    cGameData* data = cGameData::getSingleton();
    return data ? data->getRandomTrafficVehicle() : nullptr;
}

cActorVehicleAI* cActorVehicleAI::CreateAIVehicle(const cTrafficVehicleData* traffic) {
    return CreateAIVehicle(traffic, nullptr);
}

cActorVehicleAI* cActorVehicleAI::CreateAIVehicle(const cTrafficVehicleData* traffic, cActorVehicleAI* spare) {
    if (!traffic) return nullptr;
    cActorVehicleAI* car = spare && spare->renew() ? spare : new cActorVehicleAI();
    car->setRenderModelFilename(traffic->mMesh.c_str());
    car->setPhysicsFilename(traffic->mPhysics.c_str());
    return car;
}
