// The end-of-run screens' pictures: the pause button, the revive panel and its
// buttons, the results buttons. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

namespace orvocontent {

void addReviveContent(FileMap& files);

}  // namespace orvocontent
