/*
 * Builds a small modal window and answers its three buttons. The constructor lays out a dimming
 * sprite, a panel and the panel's children, show() hangs the finished window in the GUI root, and
 * from then on the buttons' events drive it. Each button carries a tag, and onButtonPressed()
 * decides by that tag alone whether to open a games-service screen or to fade the window out.
 */
#include "game/shell/states/ProfileWindow.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/services/SocialGaming.h"

using namespace Orvo;

namespace {

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

}  // namespace

cProfileWindow::cProfileWindow() : cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960, 640), true) {
    // The buttons have their turn first; whatever they leave stops here.
    setEventHandler(&WidgetEventHandler_ReturnTrue);
    cGuiManager* gui = cGuiManager::getSingleton();

    cSprite* dim = new cSprite(gui ? gui->getWhiteImage() : nullptr);
    dim->setScale(1000);
    dim->setColor(sGuiColor3f(1, 1, 1));
    dim->setOpacity(0.5f);
    dim->setPosition(sGuiVec2(160, 240));
    addChild(dim, 0, eTag::Dim);

    cSprite* panel = new cSprite("images/message_box_small.png");
    panel->setPosition(sGuiVec2(480, 320));
    panel->setActive(true);
    addChild(panel, 10);
    mPanel = panel;
    // Title and close button are placed from this size, so they follow the panel: with 400 by 300
    // the title goes to (200, 265) and the close button to (396, 294). The two big buttons have
    // fixed places.
    const sGuiVec2 size = panel->getContentSize();

    cLabel* title = new cLabel(text("GOOGLE PLAY"), "fonts/font_big.fnt");
    title->setPosition(sGuiVec2(size.x / 2, size.y - 35));
    panel->addChild(title, 100);

    struct sButton {
        int32_t tag;
        const char* image;
        sGuiVec2 position;
    };
    const sButton buttons[3] = {
        {eTag::Leaderboards, "images/main_menu/mainmenu_leaderboard_button.png", sGuiVec2(100, 55)},
        {eTag::Achievements, "images/main_menu/mainmenu_achievements_button.png", sGuiVec2(300, 55)},
        {eTag::Close, "images/button_x.png", sGuiVec2(size.x - 4, size.y - 6)},
    };
    for (const sButton& b : buttons) {
        cButtonNormal* button = new cButtonNormal(b.image, text(""));
        button->setPosition(b.position);
        button->mOnPressed.addHandler(this, &cProfileWindow::onButtonPressed);
        if (b.tag == eTag::Close) {
            button->setKey(279);
            button->setControllerButton(2);
            button->setTouchMargins(kCloseMargin, kCloseMargin, kCloseMargin, kCloseMargin);
        }
        panel->addChild(button, 1, b.tag);
    }
}

void cProfileWindow::show() {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(this, kZOrder);
}

void cProfileWindow::onButtonPressed(cButton* button) {
    if (!button) return;
    switch (button->getTag()) {
        case eTag::Leaderboards:
        case eTag::Achievements:
            // The tag doubles as the eSGScreen value, so Leaderboards (0) and Achievements (1)
            // must keep matching that enum. Without the service the press does nothing and the
            // window stays open.
            if (cSocialGaming* games = cSocialGaming::getSingleton()) {
                games->showDashboard(static_cast<eSGScreen::Enum>(button->getTag()));
            }
            break;
        case eTag::Close: FadeOutHier(this, 0.0f, 0.2f, true, true); break;
        default: break;
    }
}
