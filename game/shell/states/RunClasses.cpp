#include "game/shell/states/RunClasses.h"

// The actor classes of the run (cActorEnvObject, cActorGroundObject,
// cActorSpawnPoint, cActorTrigger, cActorAIStopper, cActorRotatingObject,
// cActorRoadObstacle, cActorRoadBlockSpawnPoint, cActorLightBarrier,
// cActorVehicle, cActorVehicleAI, cActorPlayerCar, cActorTrailerTruck,
// cActorCoin, cActorLetter, cActorCrossTraffic, cActorHelicopter,
// cActorJumper, cActorLightTrigger) are not in this build yet: nothing to register.
void registerRunClasses() {}
