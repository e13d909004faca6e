// The widget classes of the toolkit, registered with the class registry by
// the GUI manager.
#pragma once

namespace Orvo {

void RegisterStandardWidgets();

}  // namespace Orvo
