// The small values the GUI passes around: a 2D vector and an RGB colour (kept
// with the typed properties, which exchange them too).
#pragma once

#include "Core/object/PropertyValues.h"
