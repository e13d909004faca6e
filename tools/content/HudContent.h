// The run HUD's content beside its pictures (which the screens' table makes):
// the jump ramp the run places itself (model and trigger physics) and the
// near-miss sound. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

namespace orvocontent {

void addHudContent(FileMap& files);

}  // namespace orvocontent
