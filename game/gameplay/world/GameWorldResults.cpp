// The end of a run around the results panel: the missions dialog that comes
// first when a mission was completed, the results' buttons (prize box, share,
// free coins, the missions view, restart with its one-time control hint), the
// message boxes they open and their answers, and the fireworks of a new best.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/services/DeviceServices.h"

#include <cstdio>

using namespace Orvo;

namespace {

// Leads the player from the end of a run to the next step. The missions dialog and the results are
// built as layers under the GUI root, and their buttons share one press handler. A press that
// needs an answer opens a message box, and nearly all the effects of the answers, such as paying,
// changing state or restarting, come together in onMessageBoxFinished. Coins live in the user data
// and are read and changed through two small helpers. The results panel must already be in its
// layer when the buttons and the fireworks are added, since both look it up by tag.
const char* const kFontSmall = "fonts/font_small.fnt";
const char* const kFireworks = "particles/fireworks.pyro";
// One round of attention() lasts 2.8 seconds, so 1000 of them keep a button moving for about 46
// minutes.
const int32_t kAttentionRepeats = 1000;

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

void setFocusCursor(bool enabled) {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(enabled);
}

bool tutorialFinished() {
    const cTutorial* tutorial = cTutorial::getSingleton();
    // No tutorial counts as a finished one, so the prize box then asks its question instead of
    // opening at once.
    return !tutorial || tutorial->isCompleted();
}

int32_t coins() {
    const cUserData* user = cUserData::getSingleton();
    // Without user data there are no coins to spend.
    return user ? user->mCoins : 0;
}

// A negative amount pays a price. Nothing stops the sum at zero here, so the price has to be
// checked against coins() beforehand, as onPrizeBoxPressed does.
void addCoins(int32_t amount) {
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins += amount;
        user->mRunCoins += amount;
    }
}

void changeState(const char* name) {
    if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getStateManager().changeState(name, "", 0.0f, false);
}

// The wiggle and the pulse of a button that wants attention, from `delay` on.
void attention(cWidget* widget, float delay) {
    const cWidget::FloatProperty* rotation = cWidget::getPropertyRotation();
    const cWidget::FloatProperty* scale = cWidget::getPropertyScale();
    // The turns of 0.2, -0.4 and 0.2 add up to zero, so the widget is back at its own angle after
    // each round and does not drift over the repeats. The nullptr ends the list of actions.
    widget->runAction(new cGuiSequence(
        new cGuiDelay(delay),
        new cGuiRepeat(kAttentionRepeats,
                       new cGuiSequence(GuiLinearBy(0.2f, rotation, 0.2f), GuiLinearBy(0.4f, rotation, -0.4f),
                                        GuiLinearBy(0.2f, rotation, 0.2f), new cGuiDelay(2.0f), nullptr)),
        nullptr));
    // Runs beside the wiggle and keeps in step with it: 0.1 + 0.1 + 2.6 seconds here and 0.2 + 0.4
    // + 0.2 + 2.0 there both make 2.8. A change to one pause needs the same change in the other.
    widget->runAction(new cGuiSequence(
        new cGuiDelay(delay),
        new cGuiRepeat(kAttentionRepeats, new cGuiSequence(GuiLinearBy(0.1f, scale, 0.2f), GuiLinearBy(0.1f, scale, -0.2f),
                                                           new cGuiDelay(2.6f), nullptr)),
        nullptr));
}

sGuiVec2 sizeOf(const cWidget* widget) {
    sGuiVec2 size = widget ? widget->getContentSize() : sGuiVec2(0, 0);
    // One bad side replaces both, so 1280 by 0 becomes 960 by 640. Written with a negated "greater
    // than" so that a NaN is caught as well.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) size = sGuiVec2(960.0f, 640.0f);
    return size;
}

}  // namespace

// ---- seams

bool cGameWorldVrenn::isFreeCoinsVideoAvailable() {
    cApplication* app = cApplication::getSingleton();
    return app && app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false);
}

void cGameWorldVrenn::showFreeCoinsVideo() {
    if (cApplication* app = cApplication::getSingleton()) app->showRewardedVideoAd(eRewardedVideoAd::Either, false);
}

void cGameWorldVrenn::shareScore(const char* message, const char* imageName, const char* link) {
    if (cShare* share = cShare::getSingleton()) share->send(message, imageName, link);
}

std::string cGameWorldVrenn::shareText(int32_t score) {
    char buffer[512];
    // snprintf cuts a longer text to fit the buffer and still ends it properly; the returned
    // string is a copy, so the local buffer may go.
    std::snprintf(buffer, sizeof buffer, "Scored %d on Zindle Brask! I feel awesome!\n", score);
    return buffer;
}

// ---- the missions dialog

void cGameWorldVrenn::ShowMissionsDialog() {
    // A dialog that is already open stays as it is; a second one is not stacked on top.
    if (mMissionsLayer.get()) return;
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) return;
    setFocusCursor(true);
    // An open revive offer is settled first, so the run does not stay in that state beneath the
    // dialog.
    if (mRunState == eRunState::ReviveOffer) setRunState(eRunState::CrashSettled);
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    root->addChild(layer, 0);
    mMissionsLayer = layer;
    setGuiVisibility(false);
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    if (!kit) {
        cLogger::logInternal(eLogSeverity::CodeWarning, "missions dialog: no GUI kit, the results follow");
        // Without the kit the layer would have no button to leave it by, so it is taken down again
        // and the results come at once. The member is cleared before the layer is removed, so it
        // does not point at a layer that is gone.
        mMissionsLayer = nullptr;
        layer->removeFromParent();
        ShowGameOver(false);
        return;
    }
    kit->createFrameBottom(layer);
    kit->createFrameTop(layer, true, false);
    const sGuiVec2 size = sizeOf(layer);
    if (cWidget* panel = kit->createMissionsPanel(eRunButton::MissionsNext)) {
        panel->setPosition(cGuiGeneral::placeBeforeGrowth(panel, sGuiVec2(0.5f * size.x, 0.5f * size.y), 1.0f));
        layer->addChild(panel, 0);
        // The button is looked up through the whole panel by its tag; the cast gives null when the
        // tag is absent or belongs to another kind of widget.
        if (cButton* next = dynamic_cast<cButton*>(panel->getChildByTagRec(eRunButton::MissionsNext))) {
            next->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
            next->focus();
        }
    }
}

// ---- the results' buttons

void cGameWorldVrenn::buildResultsButtons(cDockLayout* layer, const sGuiVec2& size) {
    // The main menu, share and restart buttons work without the kit; the prize box, the missions
    // button and the free coins handlers need it.
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    if (kit) {
        kit->createFrameBottom(layer);
        kit->createFrameTop(layer, true, false);
    }
    struct {
        const char* image;
        int32_t tag;
        float dx;
    } const buttons[] = {{"images/results_pause_menu/results_main_menu_button.png", eRunButton::MainMenu, 0.0f},
                         {"images/general/share_button.png", eRunButton::Share, -150.0f},
                         {"images/results_pause_menu/results_restart_button.png", eRunButton::Restart, 150.0f}};
    const cDailyReward* daily = cDailyReward::getSingleton();
    for (const auto& b : buttons) {
        cButton* button = new cButton(b.image);
        button->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
        // The anchor is the middle of the lower edge, so on a layer 960 wide the buttons centre on
        // 480, 330 and 630, all standing 20 above the bottom.
        button->setPosition(sGuiVec2(0.5f * size.x + b.dx, 20.0f));
        button->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
        layer->addChild(button, 0, b.tag);
        if (b.tag == eRunButton::MainMenu) {
            button->setKey(279);
            button->setControllerButton(2);
            // The badge shows when no waiting time remains for the daily reward.
            if (daily && daily->getRemaining() <= 0) {
                cSprite* badge = new cSprite("images/daily_reward/reward_badge.png");
                const sGuiVec2 buttonSize = button->getContentSize();
                // Placed 8 in from the far corner: on a button of 100 by 90 that is 92, 82. As the
                // button's child it moves along with it.
                badge->setPosition(sGuiVec2(buttonSize.x - 8.0f, buttonSize.y - 8.0f));
                button->addChild(badge, 1);
                attention(badge, 1.0f);
            }
        } else if (b.tag == eRunButton::Restart) {
            button->setKey(97);
            button->setControllerButton(1);
            if (kit) kit->flashButton(button);
            button->focus();
        }
    }
    if (!kit) return;
    cButtonNormal* prize = kit->createRaffleButton(false);
    const sGuiVec2 prizeSize = prize->getContentSize();
    prize->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    // The anchor is the centre, so half the size is added to each margin. For a button of 200 by
    // 80 on a width of 960, the centre is 830, 60, which leaves 30 at the right and 20 below.
    prize->setPosition(sGuiVec2(size.x - 30.0f - 0.5f * prizeSize.x, 20.0f + 0.5f * prizeSize.y));
    prize->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
    layer->addChild(prize, 0, eRunButton::PrizeBox);
    // Hidden when the coins fall short, until updatePrizeBoxButton shows it. During the tutorial
    // it stays visible whatever the coins, because the crash step below is given this button.
    if (coins() < kPrizeBoxPrice && tutorialFinished()) prize->setVisible(false);

    cButtonNormal* missions = new cButtonNormal("images/button.png", text("MISSIONS"), kFontSmall);
    missions->setAnchorPoint(sGuiVec2(0.0f, 0.0f));
    missions->setPosition(sGuiVec2(20.0f, 20.0f));
    missions->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
    layer->addChild(missions, 0, eRunButton::Missions);

    // These two buttons sit inside the results panel, at any depth, and were made with it; here
    // they only get their handler.
    if (cWidget* panel = layer->getChildByTag(eRunButton::ResultsPanel)) {
        for (int32_t tag : {static_cast<int32_t>(eRunButton::FreeCoins), static_cast<int32_t>(eRunButton::FreeCoinsMissions)}) {
            if (cButton* b = dynamic_cast<cButton*>(panel->getChildByTagRec(tag))) {
                b->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
            }
        }
    }
    // Comes after the prize button has its place, handler and parent, since the tutorial is handed
    // the button itself.
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Tutorial(eTutorialActions::Crash, prize);
    kit->updateBadge(prize);
    if (cMissionData* data = cMissionData::getSingleton()) data->clearRewards();
}

// Update step 5: once the coins reach a prize box, the results' prize-box button shows and wants attention.
void cGameWorldVrenn::updatePrizeBoxButton() {
    cWidget* layer = mResultsLayer.get();
    if (!layer || coins() < kPrizeBoxPrice) return;
    cWidget* prize = layer->getChildByTag(eRunButton::PrizeBox);
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    if (!prize || !kit) return;
    // The badge's text is rebuilt only when the count changes.
    const int count = cGuiGeneral::prizeBoxCount();
    // Nothing is done while the button is showing the right count, which makes this cheap to call
    // on every update. When the count goes from 1 to 2, or the button is still hidden, it is
    // shown, animated and given a new badge.
    if (prize->getVisible() && count == mShownPrizeBoxes) return;
    mShownPrizeBoxes = count;
    prize->setVisible(true);
    kit->animateButton(prize);
    kit->updateBadge(prize);
}

void cGameWorldVrenn::toggleResultsView(cButton* button) {
    cWidget* layer = mResultsLayer.get();
    if (cGuiGeneral* kit = cGuiGeneral::getSingleton()) {
        if (layer) kit->changeResultsView(layer->getChildByTag(eRunButton::ResultsPanel));
    }
    // The label is the only record kept here of which view is open, and it names the one the next
    // press leads to. It is compared with the exact word given in buildResultsButtons, so change
    // both together.
    if (button) button->setLocalizedText(std::string(button->getText()) == "MISSIONS" ? "RESULTS" : "MISSIONS");
}

void cGameWorldVrenn::onPrizeBoxPressed() {
    const cCollections* collections = cCollections::getSingleton();
    cMessageBox* box = nullptr;
    cButton* focus = nullptr;
    // The order of the cases matters: a complete collection is told so even when coins are short,
    // and both later cases can rely on having enough coins.
    if (collections && collections->isAllCollectionComplete()) {
        box = new cMessageBox(text("PRIZE BOX"), text("YOU UNLOCKED ALL THE CARS! WAIT FOR AN UPDATE TO GET MORE!"),
                              eMessageBoxType::Centred, 0.0f);
    } else if (coins() < kPrizeBoxPrice) {
        box = new cMessageBox(text("PRIZE BOX"), text("SORRY, BUT YOU DON'T HAVE ENOUGH o TO OPEN A PRIZE BOX. :("),
                              eMessageBoxType::Centred, 0.0f);
    } else if (tutorialFinished()) {
        char question[128];
        std::snprintf(question, sizeof question, "ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o%d?", kPrizeBoxPrice);
        box = new cMessageBox(text("PRIZE BOX"), text(question), eMessageBoxType::Centred, 0.0f);
        box->addButton(eRunAnswer::PrizeBoxNo, text("NO"));
        focus = box->addButton(eRunAnswer::PrizeBoxYes,
                               new cButtonNormal("images/button_small_green.png", text("YES"), kFontSmall),
                               cMessageBox::kKeepKey);
    } else {
        // The first prize box, in the tutorial: no question.
        addCoins(-kPrizeBoxPrice);
        changeState("shop");
        return;
    }
    // The question takes no coins itself; the price is paid in onMessageBoxFinished, and only for
    // the YES answer.
    box->mOnClosed.addHandler(this, &cGameWorldVrenn::onMessageBoxFinished);
    box->show();
    // Focus is set after the box is shown, and only the question has a button to put it on.
    if (focus) focus->focus();
}

void cGameWorldVrenn::onFreeCoinsPressed() {
    mRewardedVideoReason = 2;
    if (isFreeCoinsVideoAvailable()) {
        showFreeCoinsVideo();
        // Starting the video pays nothing here; the reward is added in onMessageBoxFinished on the
        // FreeCoinsOk answer.
        return;
    }
    cMessageBox* box =
        new cMessageBox(text("FREE COINS"), text("NO MORE VIDEO ADS :( CHECK BACK LATER!"), eMessageBoxType::Centred, 0.0f);
    box->mOnClosed.addHandler(this, &cGameWorldVrenn::onMessageBoxFinished);
    box->show();
}

void cGameWorldVrenn::onRestartPressed() {
    cUserData* user = cUserData::getSingleton();
    // The hint comes once, when the crash count has reached kControlHintCrashes. In the other
    // cases, and without user data, the run restarts straight away.
    if (!user || user->mCrashCount < kControlHintCrashes || user->mControlHint) {
        RestartGame();
        return;
    }
    // Set before the box is shown, so another press on restart does not open the hint again.
    user->mControlHint = 1;
    cMessageBox* box = new cMessageBox(text("DID YOU KNOW?"), text("YOU CAN CHANGE THE CONTROL METHOD IN THE SETTINGS!"),
                                       eMessageBoxType::Centred, 0.0f);
    cButton* ok = box->addButton(eRunAnswer::ControlHintOk, text("GOT IT!"));
    box->mOnClosed.addHandler(this, &cGameWorldVrenn::onMessageBoxFinished);
    box->show();
    if (ok) ok->focus();
}

// Shared by the boxes opened above, so each answer needs its own value in eRunAnswer; the value
// alone decides what happens.
void cGameWorldVrenn::onMessageBoxFinished(cMessageBox* box) {
    if (!box) return;
    switch (box->getResult()) {
        case eRunAnswer::PrizeBoxYes:
            addCoins(-kPrizeBoxPrice);
            changeState("shop");
            break;
        case eRunAnswer::FreeCoinsOk:
            addCoins(kFreeCoinsReward);
            // The counter is refreshed after the coins are added, so that it can show the new sum.
            if (cGuiGeneral* kit = cGuiGeneral::getSingleton()) {
                kit->updateCoinCounter(dynamic_cast<cDockLayout*>(mResultsLayer.get()));
            }
            break;
        case eRunAnswer::ControlHintOk:
            // Saved before the restart that the hint had held back.
            cApplication::saveConfig();
            RestartGame();
            break;
        // NO and any other result change nothing, and the results stay as they were.
        default:
            break;
    }
}

// ---- fireworks of a new best

void cGameWorldVrenn::addFireworks() {
    cWidget* layer = mResultsLayer.get();
    cWidget* panel = layer ? layer->getChildByTag(eRunButton::ResultsPanel) : nullptr;
    if (!panel) return;
    const float width = panel->getContentSize().x;
    // One burst near each side: on a panel 600 wide they stand at 50 and 550.
    for (float x : {50.0f, width - 50.0f}) {
        cParticle2D* burst = new cParticle2D(kFireworks, nullptr);
        burst->setPosition(sGuiVec2(x, 375.0f));
        burst->setScale(2.0f);
        // No pointer to the burst is kept, so it has to take itself off the panel when it ends.
        burst->setRemoveOnFinish(true);
        burst->setPaused(false);
        panel->addChild(burst, 1);
    }
}
