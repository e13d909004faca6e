/*
 * Runs the game's hub screen, a 3D garage scene behind a GUI layer, both made on entry and dropped
 * on exit. Button presses are told apart by widget tag, and dialogs report to one closed handler
 * that switches on the answer. Each update polls the cloud save, the news count and the reward
 * countdown, then redraws what has changed. The layer stays null when there is no GUI root, so
 * code reaching for it after buildLayer checks it first. The garage is entered through a loading
 * window, the other screens by a direct state change.
 */
#include "game/shell/states/MenuState.h"

#include "Core/diagnostics/Logger.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GameActions.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/MainMenuScene.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/ShellJni.h"
#include "platform/android/jni/services/AdNetworks.h"

#include <cstdio>
#include <cstdlib>

using namespace Orvo;

// Quit goes through this pointer and checks it for null, so a null value still runs the background
// step but leaves the process alive.
cGSMenu::Terminate cGSMenu::msTerminate = &terminateProcessJNI;

namespace {

const char* const kSmallFont = "fonts/font_small.fnt";

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

// The loading window's delegates carry neither an argument nor an object, so the target state's
// name is fixed in a plain function.
void changeToCollections() { changeGameState("collections"); }
void changeToGame() { changeGameState("game"); }

void gameLoadingFinished() {
    if (cGSGame* game = findGameState<cGSGame>("game")) game->onLoadingFinished();
}

}  // namespace

// Covers a menu destroyed while still entered. After onExit both pointers are null and nothing
// happens here.
cGSMenu::~cGSMenu() {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    deleteScene();
}

// Clearing the pointer makes repeated calls harmless, which onLoadingDeinit relies on: it calls
// this and then onExit, which calls it again.
void cGSMenu::deleteScene() {
    delete mScene;
    mScene = nullptr;
}

// The order counts: the layer must exist before the tutorial can point at its buttons and before
// the panel anchor and reward timer read its safe area. buildLayer overwrites mLayer, so the
// previous layer has to be detached by then, as onExit does.
void cGSMenu::onEnter(const char*, const char*) {
    cUserData* user = cUserData::getSingleton();
    if (user) user->mSelectedTheme = -1;
    deleteScene();
    mScene = new cGameWorldMainMenu();
    mScene->setup();
    mCloudPrompt = 0;
    if (cAnnouncer* announcer = cAnnouncer::getSingleton()) announcer->setParams(4.0f, 2.0f);
    buildLayer();
    // The daily reward and the tutorial exclude each other: a player still in the tutorial gets no
    // reward window, and updateRewardTimer likewise shows no timer until it is finished.
    if (hooks::isTutorialFinished()) {
        hooks::showDailyRewardIfNeeded();
    } else if (mLayer) {
        hooks::tutorialStart();
        hooks::tutorialPointAt(0, mLayer->getChildByTag(eTag::Play));
        hooks::tutorialPointAt(13, mLayer->getChildByTag(eTag::CarSelection));
    }
    // The anchor is measured from the bottom of the safe area: a safe height of 640 gives 390.
    if (mLayer) hooks::setWordGamePanelAnchor(0.0f, mLayer->getSafeMax().y - mLayer->getSafeMin().y - 250.0f);
    if (user) {
        cCollections* collections = cCollections::getSingleton();
        cCollection* collection = collections ? collections->getCollectionOfCar(user->mSelectedCar) : nullptr;
        // Asks for the collection holding the selected car. The value is -1 when there is no
        // collections object or the car belongs to no collection.
        user->mGarageCollectionRequest = collection ? collection->mID : -1;
    }
    hooks::uploadAchievements();
    hooks::uploadLeaderboards();
    // Countdowns are clamped to 0 or more, so -1 can't match a real one and the first
    // updateRewardTimer call is sure to write the label.
    mRewardCountdownShown = -1;
    mRewardTierShown = -1;
    updateRewardTimer();
}

// Needs a non-null mLayer. The anchor (ax, ay) names the point of the image that lands on (x, y),
// with y growing upwards: (1, 0) pins the bottom right corner, (0, 0) the bottom left. The tag is
// what onButtonPressed switches on, so a new button needs a case there.
cButton* cGSMenu::addButton(int32_t tag, const char* image, float x, float y, float ax, float ay) {
    cButtonNormal* button = new cButtonNormal(image, text(""));
    button->setAnchorPoint(sGuiVec2(ax, ay));
    button->setPosition(sGuiVec2(x, y));
    button->mOnPressed.addHandler(this, &cGSMenu::onButtonPressed);
    mLayer->addChild(button, 0, tag);
    return button;
}

void cGSMenu::buildLayer() {
    cGuiManager* gui = cGuiManager::getSingleton();
    // With no GUI root the menu runs without a layer; the scene is still updated.
    if (!gui || !gui->getRootWidget()) return;
    mLayer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    gui->getRootWidget()->addChild(mLayer, 5);
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    const float w = hi.x - lo.x, h = hi.y - lo.y;

    cSprite* logo = new cSprite("images/main_menu/mainmenu_zindle_vrenn.png");
    logo->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    logo->setPosition(sGuiVec2(lo.x + w / 2, lo.y + h - 45));
    mLayer->addChild(logo, 0);

    cButton* play = addButton(eTag::Play, "images/main_menu/mainmenu_play_button.png", lo.x + w - 20, lo.y + 20, 1, 0);
    play->setKey(97);
    play->setControllerButton(1);

    // Placed at the origin first because its final position depends on its own size. The centre
    // anchor is kept, so half the size is added back: a button 200 wide is centred 250 from the
    // right safe edge, which leaves its right side 150 from that edge.
    cButton* cars = addButton(eTag::CarSelection, "images/main_menu/mainmenu_car_selection_button.png", 0, 0, 0.5f, 0.5f);
    const sGuiVec2 carsSize = cars->getContentSize();
    cars->setPosition(sGuiVec2(lo.x + w - 150 - carsSize.x / 2, lo.y + 20 + carsSize.y / 2));
    cars->setKey(121);
    cars->setControllerButton(9);

    cButton* settings = addButton(eTag::Settings, "images/main_menu/mainmenu_settings_button.png", lo.x + 20, lo.y + 20, 0, 0);
    settings->setKey(120);
    settings->setControllerButton(8);

    cButton* news = addButton(eTag::News, "images/main_menu/mainmenu_news_button.png", lo.x + 320, lo.y + 20, 0, 0);
    addButton(eTag::Profile, "images/icon_googleplay.png", lo.x + 120, lo.y + 20, 0, 0);
    addButton(eTag::MoreGames, "images/quillmoth_games_icon.png", lo.x + 220, lo.y + 20, 0, 0);

    const sGuiVec2 newsSize = news->getContentSize();
    cSprite* badge = new cSprite("images/car_selection/car_selection_winacar_button_badge.png");
    badge->setPosition(sGuiVec2(newsSize.x - 10, newsSize.y - 10));
    badge->setVisible(false);
    // The badge is a child of the news button and the count a child of the badge, so both move
    // with the button, and update has to look them up in two steps. It stays hidden until update
    // reads a news count other than 0.
    news->addChild(badge, 1, eTag::NewsBadge);
    const sGuiVec2 badgeSize = badge->getContentSize();
    cLabel* count = new cLabel(text(""), kSmallFont);
    count->setPosition(sGuiVec2(badgeSize.x / 2 - 2, badgeSize.y / 2 + 5));
    badge->addChild(count, 1, eTag::NewsBadgeLabel);
    // Starting from 0 makes the badge pop on the first update of a visit whenever there is news.
    mNewsCountShown = 0;

    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
        int buyable = 0;
        if (cWidget* carBadge = general->createBuyableCarBadge(buyable)) {
            carBadge->setPosition(sGuiVec2(carsSize.x * 0.95f, carsSize.y * 0.95f));
            cars->addChild(carBadge, 1);
        }
        general->createCoinCounter(mLayer);
        general->createFrameTop(mLayer, false, true);
        general->createFrameBottom(mLayer);
    }
    mLayer->setEventHandler(this, &cGSMenu::eventHandler);
    play->focus();
}

void cGSMenu::update(float dt) {
    cUserData* user = cUserData::getSingleton();
    // The flag is raised before the box is built, so that later frames don't stack a second dialog
    // on the first. Either answer lowers it again in onMessageBoxFinished, after the user data has
    // merged or discarded the save.
    if (user && user->hasUnmergedDataFromCloud() && !mCloudPrompt) {
        mCloudPrompt = 1;
        cMessageBox* box = new cMessageBox(text("CLOUD SAVE FOUND"), text("DO YOU WISH TO MERGE IT\nWITH YOUR SAVE FILE?"),
                                           eMessageBoxType::Centred, 0.0f);
        box->addButton(eAnswer::CloudDiscard, text("NO"));
        cButton* yes = box->addButton(eAnswer::CloudMerge, text("YES"));
        box->mOnClosed.addHandler(this, &cGSMenu::onMessageBoxFinished);
        box->show();
        if (yes) yes->focus();
    }
    if (mLayer) {
        if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
            general->updateCoinCounter(mLayer);
            if (cWidget* cars = mLayer->getChildByTag(eTag::CarSelection)) general->updateBadge(cars);
        }
        const int32_t n = hooks::newsBadge();
        cWidget* news = mLayer->getChildByTag(eTag::News);
        cWidget* badge = news ? news->getChildByTag(eTag::NewsBadge) : nullptr;
        if (badge) {
            badge->setVisible(n != 0);
            if (cLabel* label = badge->getChildByTag<cLabel>(eTag::NewsBadgeLabel)) {
                char buf[16];
                // The badge has room for one digit's worth of count: 12 is shown as 9, and so is a
                // negative count. Only 0 hides it.
                std::snprintf(buf, sizeof buf, "%d", n < 0 || n > 9 ? 9 : n);
                label->setText(text(buf));
            }
            // Only a rise is animated: going from 2 to 3 pops the badge, 3 to 1 just changes the
            // digit. The scale runs from 0 to 1.5 and settles at 1, each leg taking 0.2 seconds;
            // the closing nullptr ends the action list.
            if (n > mNewsCountShown) {
                badge->setScale(0.0f);
                badge->runAction(new cGuiSequence(
                    new cGuiEaseInOut(2.0f, GuiLinearTo(0.2f, cWidget::getPropertyScale(), 1.5f)),
                    new cGuiEaseInOut(2.0f, GuiLinearTo(0.2f, cWidget::getPropertyScale(), 1.0f)), nullptr));
            }
        }
        mNewsCountShown = n;
    }
    if (mScene) mScene->update(dt);
    updateRewardTimer();
}

// Called every frame, but touches the widgets only when the tier or the whole second changes.
void cGSMenu::updateRewardTimer() {
    if (!mLayer || !hooks::isTutorialFinished() || !hooks::hasDailyReward()) return;
    const int32_t tier = hooks::dailyRewardTier();
    // A new tier drops the old box, which makes the lookup below fail and build a fresh one. The
    // label is a child of the layer, not of the box, so it survives this and is reused.
    if (tier != mRewardTierShown) mLayer->removeChildByTag(eTag::TimerBox);
    const sGuiVec2 hi = mLayer->getSafeMax();
    if (!mLayer->getChildByTag(eTag::TimerBox)) {
        mRewardTierShown = tier;
        cSprite* box = new cSprite("images/daily_reward/box_timer.png");
        box->setAnchorPoint(sGuiVec2(1.0f, 0.5f));
        box->setPosition(sGuiVec2(hi.x - 5, hi.y - 150));
        mLayer->addChild(box, 0, eTag::TimerBox);
        // Forces the text to be written again below, even if the second hasn't changed since the
        // box was replaced.
        mRewardCountdownShown = -1;
    }
    int32_t seconds = hooks::dailyRewardRemainingSeconds();
    if (seconds < 0) seconds = 0;
    if (seconds == mRewardCountdownShown) return;
    mRewardCountdownShown = seconds;
    cLabel* label = mLayer->getChildByTag<cLabel>(eTag::TimerLabel);
    if (!label) {
        label = new cLabel(text(""), kSmallFont);
        label->setScale(0.75f);
        label->setPosition(sGuiVec2(hi.x - 65, hi.y - 150));
        mLayer->addChild(label, 1, eTag::TimerLabel);
    }
    label->setText(text(FormatTimeShortSecOnly(static_cast<float>(seconds)).c_str()));
}

bool cGSMenu::eventHandler(cWidget*, sGuiEvent& event) {
    // A key event carries its code in int 1, a pad event its button in int 2, so the two need
    // separate tests.
    const bool back = (event.type == eGuiEventType::KeyDown && event.getInt(1) == 279) ||
                      (event.type == eGuiEventType::JoyButtonDown && event.getInt(2) == 2);
    if (!back) return false;
    cMessageBox* box =
        new cMessageBox(text("EXIT"), text("\nDO YOU REALLY WANT TO QUIT?"), eMessageBoxType::Centred, 50.0f);
    // NO is given 279, the back key's own code, while YES has no key.
    box->addButton(eAnswer::QuitNo, text("NO"), 279);
    box->addButton(eAnswer::Quit, text("YES"));
    box->mOnClosed.addHandler(this, &cGSMenu::onMessageBoxFinished);
    box->show();
    return true;
}

void cGSMenu::onMessageBoxFinished(cMessageBox* box) {
    if (!box) return;
    cUserData* user = cUserData::getSingleton();
    switch (box->getResult()) {
        case eAnswer::Quit:
            // The background step has to come first, since nothing after msTerminate can be
            // counted on to run.
            if (cApplication* app = cApplication::getSingleton()) app->applicationDidEnterBackground();
            if (msTerminate) msTerminate();
            break;
        case eAnswer::CloudDiscard:
            if (user) user->discardDataFromCloud();
            mCloudPrompt = 0;
            break;
        case eAnswer::CloudMerge:
            if (user) user->mergeDataFromCloud();
            mCloudPrompt = 0;
            break;
        // QuitNo lands here: closing the box is all it needs.
        default:
            break;
    }
}

void cGSMenu::onButtonPressed(cButton* button) {
    if (!button) return;
    switch (button->getTag()) {
        case eTag::Play:
            // The missions panel is detached before each of the moves away from the menu, while
            // the layer still exists; onExit removes that layer.
            hooks::detachMissionsPanel();
            changeGameState("themes");
            break;
        case eTag::Settings:
            hooks::detachMissionsPanel();
            changeGameState("options");
            break;
        case eTag::CarSelection:
            hooks::detachMissionsPanel();
            garage();
            break;
        case eTag::Profile:
            hooks::openProfileWindow();
            break;
        case eTag::MoreGames:
            if (cChartboost* chartboost = cChartboost::getSingleton()) chartboost->showMoreApps("Default");
            break;
        case eTag::News:
            hooks::showNews();
            break;
        case eTag::GiftCoins: {
            if (cUserData* user = cUserData::getSingleton()) {
                user->mCoins += 1000;
                user->mRunCoins += 1000;
            }
            cMessageBox* box = new cMessageBox(text("YAAAAY!!"), text("YOU GOT o 1000!"), eMessageBoxType::Centred, 0.0f);
            box->show();
            break;
        }
        case eTag::Wander:
            if (mLayer) {
                const float w = mLayer->getSafeMax().x - mLayer->getSafeMin().x;
                const float h = mLayer->getSafeMax().y - mLayer->getSafeMin().y;
                // The span leaves a margin: a 960 by 640 safe area gives x from 100 to 859 and y
                // from 100 to 539. A span of 0 or less skips the modulo, which would otherwise
                // divide by zero, and uses 100.
                const long rw = static_cast<long>(w) - 200, rh = static_cast<long>(h) - 200;
                const float x = 100.0f + static_cast<float>(rw > 0 ? lrand48() % rw : 0);
                const float y = 100.0f + static_cast<float>(rh > 0 ? lrand48() % rh : 0);
                button->setPosition(sGuiVec2(x, y));
                if (cWidget* gift = mLayer->getChildByTag(eTag::GiftCoins)) {
                    // The fade starts only when the gift has no action running, so repeated
                    // presses don't pile up fades.
                    if (!gift->getActionCount()) gift->runAction(GuiLinearTo(10.0f, cWidget::getPropertyOpacity(), 1.0f));
                }
            }
            break;
        default:
            break;
    }
}

// The layer is detached, not deleted, while the scene is owned here and deleted. May run more than
// once for one visit, as after onLoadingDeinit; the null pointers make the second run do nothing.
void cGSMenu::onExit(const char*) {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    deleteScene();
}

void cGSMenu::onLoadingFinished() { hooks::setFocusCursorEnabled(true); }

void cGSMenu::garage() {
    // The collections screen is not in every build: without it the menu stays as it is.
    if (!findGameStateClass("collections")) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::ImportantInfo, "cGSMenu: no \"collections\" state to go to");
        return;
    }
    // The window's init event switches the state and its deinit event tears this menu down, so
    // neither happens directly in this call.
    cLoadingWindow* window = new cLoadingWindow();
    window->mOnDeinit.addHandler(this, &cGSMenu::onLoadingDeinit);
    window->mOnInit.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&changeToCollections));
    // The collections state's loading-finished step does nothing.
    window->show();
}

void cGSMenu::onLoadingDeinit() {
    deleteScene();
    onExit("");
}

void cGSMenu::race() {
    cLoadingWindow* window = new cLoadingWindow();
    window->mOnDeinit.addHandler(this, &cGSMenu::onLoadingDeinit);
    window->mOnInit.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&changeToGame));
    window->mOnFinished.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&gameLoadingFinished));
    window->show();
}
