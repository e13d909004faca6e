#include "gui/widgets/StandardWidgets.h"

#include "gui/widgets/Label.h"

namespace Orvo {

void RegisterStandardWidgets() {
    cLabel::registerClass();
    cMultiLabel::registerClass();
}

}  // namespace Orvo
