// The run world's count-down labels: "3", "2", "1" and "GO" over the HUD, one a
// second, each with the multiplier sound (slot 10) as it shows.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"

using namespace Orvo;

namespace {

const char* const kCountDownFont = "fonts/font_big.fnt";

// A label's sound: played through the run world whose HUD the label is on. A
// label that outlived its world (or was taken off the HUD) plays nothing.
void playCountDownSound(cWidget* label) {
    cGameWorldVrenn* world = cGameWorldVrenn::getContactWorld();
    if (!label || !world || !world->getHudLayer() || label->getParent() != world->getHudLayer()) return;
    world->playSoundSlot(eSound::Multiplier);
}

}  // namespace

void cGameWorldVrenn::showCountDownLabels() {
    cDockLayout* hud = mHudLayer;
    if (!hud) return;
    sGuiVec2 size = hud->getContentSize();
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) size = sGuiVec2(960.0f, 640.0f);
    const char* const texts[4] = {"3", "2", "1", "GO"};
    for (int i = 0; i < 4; ++i) {
        cLabel* label = new cLabel(cLocalizedString(texts[i], true), kCountDownFont);
        label->setPosition(sGuiVec2(0.5f * size.x, size.y * 2.0f / 3.0f));
        label->setOpacity(0.0f);
        hud->addChild(label, 0);
        const float wait = static_cast<float>(i) + 0.1f;
        label->runAction(new cGuiSequence(
            new cGuiDelay(wait), new cGuiNotification(cGuiNotification::Handler(&playCountDownSound)),
            GuiLinearTo(0.1f, cWidget::getPropertyOpacity(), 1.0f), new cGuiDelay(0.2f),
            GuiLinearTo(0.7f, cWidget::getPropertyOpacity(), 0.0f), nullptr));
        label->runAction(new cGuiSequence(new cGuiDelay(wait), GuiLinearTo(0.1f, cWidget::getPropertyScale(), 1.25f),
                                          new cGuiDelay(0.2f), GuiLinearTo(0.7f, cWidget::getPropertyScale(), 0.5f),
                                          new cGuiRemove(), nullptr));
    }
}
