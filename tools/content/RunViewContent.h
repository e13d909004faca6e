// What the run shows beside the scene itself: the speed-line effects (thin
// streaks that light up additively, dashes rushing towards the viewer, as
// bright as their material's "diffuseColor" says, so an intensity of 0 draws
// nothing) and their shader. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>

namespace orvocontent {

// The streaks' shader: context TRANSLUCENT only (additive, no depth writes),
// parameters "diffuseColor" (the brightness, 0 by default) and "time" (x: s).
std::string speedLinesShader();

// "models/effects/speed_lines_side.h3d": streaks on both sides of the road and
// above it, from beside the car to 25 ahead of it (the node sits at the car's
// distance); "models/effects/speed_lines_car.h3d": streaks close around a car.
void addRunViewContent(FileMap& files);

}  // namespace orvocontent
