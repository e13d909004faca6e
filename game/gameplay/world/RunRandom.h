// The run's random numbers and its program-wide state.
//
// Every random draw of the gameplay goes through runRand(), which calls lrand48
// and counts the call, so a scripted run can check how many numbers a run used.
// Seeding is the caller's business (srand48; the application seeds with the
// time at start-up).
//
// Some gameplay values live as long as the process (the carrier toggle, filters,
// smoothing memories). Each of them registers a reset function once, and
// resetRunStatics() puts all of them back to their start values, so that a run
// does not depend on the runs before it in the same process.
#pragma once

#include <cstdint>

namespace RunRandom {

// lrand48(), counted.
long draw();
// draw() % n; 0 for n <= 0 (nothing drawn then).
int drawMod(int n);
// A float in [0, 1) from one draw (its top 24 bits).
float drawUnit();
// A float in [lo, hi).
float drawRange(float lo, float hi);

// Draws made since the process started or since the last resetDrawCount().
uint64_t getDrawCount();
void resetDrawCount();

typedef void (*tResetFunction)();
// Adds a reset function (the same function twice is kept once). Returns true,
// so a file can register from a static initialiser.
bool addStaticReset(tResetFunction reset);
// Runs every registered reset function, in registration order, puts the
// platform layer's frame-time smoothing back to its start and resets the draw
// count.
void resetRunStatics();

}  // namespace RunRandom
