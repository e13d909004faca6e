// The carriers' content that the box models do not give: the helicopter's
// rotor loop ("sounds/heli.wav"). The carrier models (trailer truck with its
// "arrow", helicopter with "arrow", "heli_prop001", "heli_prop_2" and
// "rope_magnet") and their physics come with the level models, the trailer's
// diesel engine (".snd" and its loops) with the car extras. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

namespace orvocontent {

// The rotor loop's path and tone (a sine of whole cycles per second: it loops without a click).
extern const char* const kHelicopterRotorSound;
const int kHelicopterRotorHz = 55;

void addCarriersContent(FileMap& files);

}  // namespace orvocontent
