// The carriers' content that the level models do not give: the helicopter
// ("models/helicpter/heli.h3d" with "arrow", "heli_prop001", "heli_prop_2" and
// "rope_magnet", and its physics) and its rotor loop ("sounds/heli.wav"). The
// trailer truck's model comes with the level models, its diesel engine (".snd"
// and its loops) with the car extras. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <vector>

namespace orvocontent {

extern const char* const kHelicopterModel;
// The rotor loop's path and tone (a sine of whole cycles per second: it loops without a click).
extern const char* const kHelicopterRotorSound;
const int kHelicopterRotorHz = 55;

// The helicopter's parts in place (their centres in model space). The rotors'
// vertices are written about their hubs and each rotor mesh carries its hub as
// its translation, so a turn of the mesh spins the rotor where it is.
std::vector<sBoxPart> helicopterParts();

void addCarriersContent(FileMap& files);

}  // namespace orvocontent
