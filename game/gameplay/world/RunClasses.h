// Registers the actor classes a run lays out from level files and spawns (the
// engine's world classes, the level component, the vehicles and the scenery),
// each once per process. The start-up calls it before any level is read.
#pragma once

void registerRunActorClasses();
