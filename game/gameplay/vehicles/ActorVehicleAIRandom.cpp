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
    if (spare) {
        // A spare of the same kind takes its names back as they were, without the look-up in the
        // table of names.
        const Orvo::cSharedName model = spare->mRenderModelFile, physics = spare->mPhysicsFile;
        if (spare->renew()) {
            if (model.str() == traffic->mMesh) {
                spare->mRenderModelFile = model;
            } else {
                spare->setRenderModelFilename(traffic->mMesh.c_str());
            }
            if (physics.str() == traffic->mPhysics) {
                spare->mPhysicsFile = physics;
            } else {
                spare->setPhysicsFilename(traffic->mPhysics.c_str());
            }
            return spare;
        }
    }
    cActorVehicleAI* car = new cActorVehicleAI();
    car->setRenderModelFilename(traffic->mMesh.c_str());
    car->setPhysicsFilename(traffic->mPhysics.c_str());
    return car;
}
