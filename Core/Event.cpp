#include "Core/Event.h"

namespace Orvo {

cSmartPtrBase gDummyEventTarget;

}  // namespace Orvo
