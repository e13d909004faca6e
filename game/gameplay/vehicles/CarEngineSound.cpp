// The player car's engine sound: the layered player for street cars and
// trucks, the single loop for planes, jets, the UFO and the wheel sound.
#include "game/gameplay/vehicles/ActorPlayerCar.h"

#include "game/shell/progress/GameData.h"

#include <algorithm>

using namespace Orvo;

namespace {

// Sound types of the vehicle data: 0 street, 1 truck, 2 plane, 3 jet, 4 ufo, 5 wheels.
const char* const kBronco = "sounds/engine/Bronco/bronco.snd";
const char* const kDieselTruck = "sounds/engine/DieselTruck/dieseltruck.snd";
const char* const kSingleLoops[] = {"sounds/engine/plane.wav", "sounds/engine/jet.wav", "sounds/engine/ufo.wav",
                                    "sounds/engine/wheels.wav"};

// Gives null when there is no game data singleton, so callers need a single null test.
const cVehicleData* vehicleData(int32_t id) {
    cGameData* data = cGameData::getSingleton();
    return data ? data->getVehicleByID(id) : nullptr;
}

}  // namespace

// The factor 3.6 turns m/s into km/h. Standing still gives 1000 rpm; with maxRpm 5000, 10 m/s
// gives about 3769, and the cap is reached at 52 km/h.
float cActorPlayerCar::engineRpm(float speed, float maxRpm) {
    return std::min(1000.0f + maxRpm * (speed * 3.6f / 65.0f), maxRpm);
}

void cActorPlayerCar::createEngineSound() {
    if (!mHasEngineSound) return;
    const cVehicleData* data = vehicleData(mVehicleID);
    if (!data) return;
    const int32_t type = data->mSoundType;
    mEngineSoundType = type;
    // The single-loop types switch the simulation off here, before the branch below picks the
    // player.
    if (type >= 2 && type <= 5) mUseEngineSoundSim = false;
    if (mUseEngineSoundSim) {
        if (type == 1) mMaxRpm = 5000.0f;
        mEngineSoundSim.create(type == 0 ? kBronco : kDieselTruck);
    } else {
        // The list starts at type 2, so type 2 takes index 0 (plane.wav) and type 5 index 3
        // (wheels.wav).
        mEngineSoundBasic.setSound(kSingleLoops[type - 2]);
    }
}

void cActorPlayerCar::updateEngineSound(float dt) {
    float rpm = engineRpm(mSpeed, mMaxRpm);
    // The load also drops to 0 during a gear change, so the on-throttle layers fade as if the
    // pedal were released.
    const float load = (mThrottle && mGearChangeTimer <= 0.0f) ? 1.0f : 0.0f;
    const vec3 at = getPosition();
    if (mUseEngineSoundSim) {
        // The clamp keeps the table index within 0 to 6 whatever the gear holds.
        const int gear = std::max(0, std::min(6, static_cast<int>(mGear)));
        rpm *= kGearRatios[gear];
        mEngineSoundSim.update(dt, rpm, load, at);
        return;
    }
    const bool wheels = mEngineSoundType == 5;
    // Wheels pass 0 rpm, which cEngineSoundBasic turns into a constant pitch of 0.5.
    mEngineSoundBasic.update(dt, wheels ? 0.0f : rpm, at, wheels ? 0.5f : 0.8f);
}

void cActorPlayerCar::pauseSounds() {
    mEngineSoundSim.pause();
    mEngineSoundBasic.pause();
}

void cActorPlayerCar::resumeSounds() {
    mEngineSoundSim.resume();
    mEngineSoundBasic.resume();
}
