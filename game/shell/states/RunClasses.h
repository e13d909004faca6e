// The run's actor classes registered with the class registry, in the order
// level files and node templates expect them; once per process.
#pragma once

void registerRunClasses();
