#include "tools/content/CarriersContent.h"

#include "tools/content/CarFxContent.h"

namespace orvocontent {

const char* const kHelicopterRotorSound = "sounds/heli.wav";

void addCarriersContent(FileMap& files) { files[kHelicopterRotorSound] = sineLoopWav(kHelicopterRotorHz, 1); }

}  // namespace orvocontent
