// Content of the crossing traffic and the fly-bys: the theme's train (a long
// box whose first sub-mesh "train" has skins in "train_color1" to
// "train_color3"), its physics, its sound "sounds/train.wav", and the plane
// "models/plane/plane.h3d". Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

namespace orvocontent {

// The train as the themes name it ("models/train/train.h3d" and its physics).
sBoxModel trainModel();
// How many "_color" skins the train has.
extern const int kTrainSkinCount;
void addCrossingContent(FileMap& files);

}  // namespace orvocontent
