// The garage, prize-box, viewer and collections screens' content: the prize
// box model, the collection box with its ribbon, and the new-car, rare and
// logo pictures. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

namespace orvocontent {

void addGarageContent(FileMap& files);

}  // namespace orvocontent
