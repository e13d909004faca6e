/*
 * Registers the widget classes listed here in one plain sequence; the slider and sprite classes
 * register their cWidget parent themselves, so they need no earlier call for it.
 */
#include "gui/widgets/StandardWidgets.h"

#include "gui/widgets/Button.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollArea.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Sprite.h"

namespace Orvo {

void RegisterStandardWidgets() {
    cButton::registerClass();
    cCheckbox::registerClass();
    cDockLayout::registerClass();
    cLabel::registerClass();
    cMultiLabel::registerClass();
    cSprite::registerClass();
    cAnimSprite::registerClass();

    cParticle2D::registerClass();
    cSlider::registerClass();
    cScrollArea::registerClass();
}

}  // namespace Orvo
