/*
 * Runs the world, mode and missions screens as one state that swaps a single layer over the
 * background scene. Each screen builder calls newLayer() to drop the old layer and then fills the
 * new one, and its buttons all report to onButtonPressed(), which tells them apart by tag.
 * Questions and purchases go through message boxes whose answers come back to
 * onMessageBoxFinished(). The saved selected theme links these steps: a press on a world stores
 * it, and the unlock boxes and the level loading read it. Picking a mode ends in race(), which
 * leaves for the game state behind a loading window.
 */
#include "game/shell/states/ThemesState.h"

#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/BackgroundScene.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <cstdio>

using namespace Orvo;

namespace {

const char* const kBigFont = "fonts/font_big.fnt";
const char* const kSmallFont = "fonts/font_small.fnt";
const char* const kBackImage = "images/general/back_button.png";

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

// The loading window's delegate takes no arguments and returns nothing, so this wraps the call
// that has both.
void changeToGame() { changeGameState("game"); }

// Looks the game state up when the window finishes rather than earlier; if none of that type is
// registered, nothing is called.
void gameLoadingFinished() {
    if (cGSGame* game = findGameState<cGSGame>("game")) game->onLoadingFinished();
}

// Lowers the balance and the run's coins by the same amount and does not test the balance, so
// callers compare it with the price first. A negative amount pays out: takeCoins(-15) adds 15 to
// both.
void takeCoins(int32_t coins) {
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins -= coins;
        user->mRunCoins -= coins;
    }
}

// Missing user data counts as 0 coins, so a reroll is then refused.
int32_t coins() {
    cUserData* user = cUserData::getSingleton();
    return user ? user->mCoins : 0;
}

// The theme a box is about is not handed to the answer handler; it is found again here by the id
// that onButtonPressed() stored before opening the box.
cTheme* selectedTheme() {
    cThemeData* themes = cThemeData::getSingleton();
    cUserData* user = cUserData::getSingleton();
    return themes && user ? themes->getThemeByID(user->mSelectedTheme) : nullptr;
}

}  // namespace

// onExit() leaves both pointers null, so after a normal exit this does nothing; it matters when
// the state is destroyed while still entered.
cGSTheme::~cGSTheme() {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    delete mScene;
    mScene = nullptr;
}

void cGSTheme::onEnter(const char*, const char*) {
    // A scene left from an earlier entry is deleted first, since the pointer is owned and would
    // otherwise be lost.
    delete mScene;
    mScene = new cGameWorldBackground();
    mScene->setup();
    mHighlighted = 0;
    createThemeSelector();
    hooks::setFocusCursorEnabled(true);
    // Paired with the removal in onExit(), so a finished video reaches this object only between
    // entry and exit.
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.addHandler(this, &cGSTheme::onRewardedVideoCompleted);
}

void cGSTheme::update(float dt) {
    if (mScene) mScene->update(dt);
    if (!mLayer) return;
    // The marker follows the button whose tag is 16 + mHighlighted; a layer lacking either widget
    // is left as it is.
    if (cWidget* marker = mLayer->getChildByTag(eTag::HighlightedTheme)) {
        if (cWidget* button = mLayer->getChildByTag(eTag::FirstTheme + mHighlighted)) {
            marker->setPosition(button->getPosition());
            marker->setVisible(true);
        }
    }
}

void cGSTheme::onExit(const char*) {
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.removeHandler(this, &cGSTheme::onRewardedVideoCompleted);
    // The map holds plain pointers to sprites inside the layer, so it is emptied before the layer
    // goes.
    mLocks.clear();
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    delete mScene;
    mScene = nullptr;
}

// Replaces the current screen with an empty layer carrying the top and bottom frames. Returns
// null, with mLayer null too, when there is no GUI or no root widget; the screen builders stop at
// that point.
cDockLayout* cGSTheme::newLayer(bool withCoins, bool withCars) {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    cGuiManager* gui = cGuiManager::getSingleton();
    if (!gui || !gui->getRootWidget()) return nullptr;
    mLayer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    gui->getRootWidget()->addChild(mLayer, 5);
    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
        general->createFrameTop(mLayer, withCoins, withCars);
        general->createFrameBottom(mLayer);
    }
    return mLayer;
}

cButton* cGSTheme::addButton(cWidget* parent, int32_t tag, const char* image, const char* label, float x, float y,
                             float ax, float ay) {
    // Without a label the button gets an empty text and no font. The position is that of the
    // anchor point, given as fractions of the button's size: 0.5, 0.5 places its centre there and
    // 0, 0 its lower left corner.
    cButtonNormal* button = label ? new cButtonNormal(image, text(label), kSmallFont) : new cButtonNormal(image, text(""));
    button->setAnchorPoint(sGuiVec2(ax, ay));
    button->setPosition(sGuiVec2(x, y));
    // Every button of this state shares the one handler, so a tag must be unique within the layer
    // and known to onButtonPressed().
    button->mOnPressed.addHandler(this, &cGSTheme::onButtonPressed);
    parent->addChild(button, 1, tag);
    return button;
}

void cGSTheme::addBackButton(int32_t tag) {
    // mLayer is used without a test here and in addTitle(), so both may be called only after
    // newLayer() has succeeded.
    const sGuiVec2 lo = mLayer->getSafeMin();
    cButton* back = addButton(mLayer, tag, kBackImage, nullptr, lo.x + 20, lo.y + 20, 0, 0);
    back->setKey(279);
    back->setControllerButton(2);
}

void cGSTheme::addTitle(const char* title) {
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    cLabel* label = new cLabel(text(title), kBigFont);
    label->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    // Centred between the safe edges, with its top 50 below the upper one: a safe area of 0 to 960
    // by 0 to 640 puts the anchor at 480, 590.
    label->setPosition(sGuiVec2((lo.x + hi.x) / 2, hi.y - 50));
    mLayer->addChild(label, 1);
}

void cGSTheme::createThemeSelector() {
    mScreen = eScreen::Themes;
    // The recorded sprites belong to the layer that newLayer() is about to remove, so they are
    // forgotten first.
    mLocks.clear();
    if (!newLayer(true, true)) return;
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    addBackButton(eTag::Back);
    addTitle("SELECT WORLD");
    addButton(mLayer, eTag::Missions, "images/button.png", "MISSIONS", lo.x + w / 2, lo.y + 20, 0.5f, 0.0f);

    cThemeData* themes = cThemeData::getSingleton();
    const int count = themes ? themes->getNumThemes() : 0;
    cButton* first = nullptr;
    for (int i = 0; i < count; ++i) {
        cTheme* theme = themes->getThemeByIndex(i);
        if (!theme) continue;
        // Offsets from the left safe edge: with a width of 960 the indices 0, 1 and 2 stand at
        // 192, 480 and 768.
        const float x = i == 0 ? w / 5 : (i == 1 ? w / 2 : w - w / 5);
        // The tag carries the list index, not the theme's id, and onButtonPressed() turns it back
        // with getThemeByIndex(). Index 2 gets tag 18, also when an earlier index was skipped for
        // having no theme.
        cButton* button =
            addButton(mLayer, eTag::FirstTheme + i, theme->mIcon.c_str(), nullptr, lo.x + x, lo.y + h / 2, 0.5f, 0.5f);
        if (!first) first = button;
        const sGuiVec2 size = button->getContentSize();
        cSprite* plate = new cSprite("images/map_selection/map_selection_name.png");
        plate->setPosition(sGuiVec2(size.x / 2 - 2, size.y * 0.75f));
        button->addChild(plate, 1);
        char name[256];
        // The name goes through a %s format, so a percent sign in it stays plain text, and it is
        // cut at 255 characters.
        std::snprintf(name, sizeof name, "%s", ToUpper(theme->mName).c_str());
        cLabel* label = new cLabel(text(name), kSmallFont);
        label->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
        label->setPosition(sGuiVec2(plate->getContentSize().x / 2, plate->getContentSize().y / 2));
        plate->addChild(label, 1);
        if (theme->mLocked) {
            cSprite* lock = new cSprite("images/lock.png");
            lock->setPosition(sGuiVec2(size.x / 2, size.y / 2));
            button->addChild(lock, 2, eTag::LockBase + theme->mID);
            // Recorded by theme id so that removeLocks() can take this one sprite away after a
            // purchase without rebuilding the screen.
            mLocks[theme->mID] = lock;
        }
    }
    // Stays null when there are no themes; then nothing is focused and the tutorial is not told.
    if (first) {
        first->focus();
        hooks::tutorialAction(0, first);
    }
}

void cGSTheme::createModeSelector() {
    mScreen = eScreen::Modes;
    if (!newLayer(true, false)) return;
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    addBackButton(eTag::Back);
    addTitle("SELECT GAMEMODE");
    // The outer buttons are pushed 70 outwards from the quarter points: with a width of 960 the
    // three stand at 170, 480 and 790, evenly 310 apart.
    cButton* oneWay = addButton(mLayer, eTag::OneWay, "images/gamemode/gamemode_oneway_button.png", nullptr,
                                lo.x + w / 4 - 70, lo.y + h / 2, 0.5f, 0.5f);
    oneWay->setKey(120);
    oneWay->setControllerButton(8);
    cButton* twoWay = addButton(mLayer, eTag::TwoWay, "images/gamemode/gamemode_twoway_button.png", nullptr,
                                lo.x + w / 2, lo.y + h / 2, 0.5f, 0.5f);
    twoWay->setKey(121);
    twoWay->setControllerButton(9);
    addButton(mLayer, eTag::FreeRide, "images/gamemode/gamemode_freeride_button.png", nullptr, lo.x + 3 * w / 4 + 70,
              lo.y + h / 2, 0.5f, 0.5f);
    addButton(mLayer, eTag::Missions, "images/button.png", "MISSIONS", lo.x + w / 2, lo.y + 20, 0.5f, 0.0f);
    oneWay->focus();
    hooks::tutorialAction(0, oneWay);
}

void cGSTheme::createMissions() {
    // mScreen is deliberately not set here: it still names the screen that opened the missions,
    // and the MissionsBack button uses it to choose where to return.
    if (!newLayer(true, false)) return;
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    addBackButton(eTag::MissionsBack);
    addButton(mLayer, eTag::Reroll, "images/button_wide.png", "REROLL", lo.x + w / 2, lo.y + h * 0.3f, 0.5f, 0.5f);
    if (cWidget* panel = hooks::showMissionsPanel(false, true, false, true, false)) {
        // Into this screen's layer; the panel's own layer is left empty and goes.
        shared_ptr<cWidget> hold(panel);
        // The local reference keeps the panel alive between leaving its old parent and joining
        // this layer. The hook's hold on it is given up last, once the panel has its new place.
        panel->removeFromParent();
        const sGuiVec2 size = mLayer->getContentSize();
        panel->setPosition(sGuiVec2(lo.x + size.x * 0.5f, lo.y + size.y * 0.65f));
        mLayer->addChild(panel, 1);
        hooks::detachMissionsPanel();
    }
}

// The box comes back unshown, so the caller adds its buttons and then calls show(). The id given
// to the pressed button is what onMessageBoxFinished() reads as the result.
cMessageBox* cGSTheme::newBox(const char* title, const char* body) {
    cMessageBox* box = new cMessageBox(text(title), text(body), eMessageBoxType::Centred, 0.0f);
    box->mOnClosed.addHandler(this, &cGSTheme::onMessageBoxFinished);
    return box;
}

void cGSTheme::onButtonPressed(cButton* button) {
    if (!button) return;
    const int32_t tag = button->getTag();
    cUserData* user = cUserData::getSingleton();
    cThemeData* themes = cThemeData::getSingleton();
    switch (tag) {
        case eTag::Back:
            changeGameState("menu");
            return;
        case eTag::MissionsBack:
            if (mScreen == eScreen::Modes) {
                createModeSelector();
            } else {
                createThemeSelector();
            }
            return;
        case eTag::Missions:
            createMissions();
            return;
        case eTag::Reroll: {
            // Nothing is paid yet: answer 0 falls through to the default case of
            // onMessageBoxFinished(), and only eAnswer::Reroll goes on to the balance test.
            cMessageBox* box = newBox("REROLL MISSIONS", "DO YOU WANT TO REROLL YOUR CURRENT MISSIONS FOR o10?");
            box->addButton(0, text("NO"), 279);
            box->addButton(eAnswer::Reroll, text("YES"));
            box->show();
            return;
        }
        case eTag::OneWay:
        case eTag::TwoWay:
        case eTag::FreeRide:
            // One way has no flag of its own; it is the case where both flags are 0. The flags and
            // the leaderboard are set before race() so that the run starts with them in place.
            if (user) {
                user->mTwoWay = tag == eTag::TwoWay ? 1 : 0;
                user->mFreeRide = tag == eTag::FreeRide ? 1 : 0;
            }
            hooks::setLeaderboardType(tag == eTag::OneWay ? 4 : (tag == eTag::TwoWay ? 5 : 6));
            race();
            return;
        case eTag::UnlockCancel:
            return;
        case eTag::PreviousTheme:
            if (mHighlighted > 0) --mHighlighted;
            return;
        case eTag::NextTheme:
            // Together with the case above this keeps the highlight on an existing index: with
            // three themes it stays from 0 to 2 and does not wrap round.
            if (themes && mHighlighted + 1 < themes->getNumThemes()) ++mHighlighted;
            return;
        case eTag::HighlightedTheme:
            if (mLayer) {
                // Acts as a press on the highlighted world's own button. The nested call cannot
                // come back here, because that button's tag is at least 16.
                if (cButton* theme = mLayer->getChildByTag<cButton>(eTag::FirstTheme + mHighlighted))
                    onButtonPressed(theme);
            }
            return;
        default:
            break;
    }
    // Tags from 16 up are theme indices, so tag 17 means index 1. The upper bound keeps any larger
    // tag from being taken for a theme.
    if (tag >= eTag::FirstTheme && themes && tag - eTag::FirstTheme < themes->getNumThemes()) {
        cTheme* theme = themes->getThemeByIndex(tag - eTag::FirstTheme);
        if (!theme || !user) return;
        // Stored before the lock is looked at, because the unlock boxes find the theme being
        // bought through this selection.
        user->mSelectedTheme = theme->mID;
        if (theme->mLocked) {
            createThemeUnlockPanel(theme->mID);
        } else {
            createModeSelector();
        }
    }
}

// Levels are loaded for the stored selection before the window appears. The window then drives the
// rest: its start queues the change to the game state, and its end tells that state that loading
// is over. Both handlers are free functions, so they do not depend on this state, which is left in
// between, and they are attached before show() so that neither signal is missed.
void cGSTheme::race() {
    if (cGameData* data = cGameData::getSingleton()) data->loadLevelsForSelectedTheme();
    cLoadingWindow* window = new cLoadingWindow();
    window->mOnInit.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&changeToGame));
    window->mOnFinished.addNonManagedHandler(fastdelegate::FastDelegate0<void>(&gameLoadingFinished));
    window->show();
}

void cGSTheme::createThemeUnlockPanel(int32_t themeID) {
    cThemeData* themes = cThemeData::getSingleton();
    cTheme* theme = themes ? themes->getThemeByID(themeID) : nullptr;
    if (!theme) return;
    std::string body = "YOU CAN UNLOCK THIS THEME BY\n";
    // A price of 0 or less means the theme is not for sale for coins: the price line and the COINS
    // button are both left out and only CANCEL remains.
    if (theme->mPrice > 0) {
        char line[64];
        std::snprintf(line, sizeof line, "PAYING o %d\n", theme->mPrice);
        body += line;
    }
    cMessageBox* box = newBox("LOCKED THEME", body.c_str());
    cButton* cancel = box->addButton(eAnswer::Cancel, text("CANCEL"));
    if (theme->mPrice > 0) box->addButton(eAnswer::PayCoins, text("COINS"));
    box->show();
    if (cancel) cancel->focus();
}

void cGSTheme::onMessageBoxFinished(cMessageBox* box) {
    if (!box) return;
    switch (box->getResult()) {
        case eAnswer::Reroll:
            // Must agree with kRerollPrice: 10 coins are enough, 9 are not.
            if (coins() > 9) {
                rerollMissions();
            } else {
                newBox("SORRY...", "... BUT DO DON'T HAVE ENOUGH o . :(")->show();
            }
            break;
        case eAnswer::PayCoins: {
            cTheme* theme = selectedTheme();
            const int32_t price = theme ? theme->mPrice : 0;
            // Having exactly the price is enough: with 100 coins, a price of 100 goes on to the
            // confirmation and 101 to the refusal.
            if (coins() < price) {
                cMessageBox* sorry = newBox("SORRY...", "... BUT YOU DON'T HAVE ENOUGH o. :(");
                sorry->addButton(eAnswer::NotEnoughOk, text("OK"));
                cApplication* app = cApplication::getSingleton();
                // The free coins button is offered only when a video can be shown at this moment.
                if (app && app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false)) {
                    sorry->addButton(eAnswer::GetCoins,
                                     new cButtonNormal("images/results_pause_menu/button_getcoin.png", text("")),
                                     cMessageBox::kKeepKey);
                    sorry->freeCoinsLayout();
                }
                sorry->show();
            } else {
                char body[128];
                std::snprintf(body, sizeof body, "ARE YOU SURE YOU WANT TO UNLOCK THIS THEME FOR o %d?", price);
                cMessageBox* confirm = newBox("UNLOCK THEME", body);
                confirm->addButton(eAnswer::UnlockNo, text("NO"));
                cButton* yes = confirm->addButton(
                    eAnswer::UnlockYes, new cButtonNormal("images/button_small_green.png", text("YES"), kSmallFont),
                    cMessageBox::kKeepKey);
                confirm->show();
                if (yes) yes->focus();
            }
            break;
        }
        case eAnswer::UnlockYes: {
            cTheme* theme = selectedTheme();
            if (!theme) break;
            // The unlocking must come before removeLocks(), which skips themes that are still
            // locked. The player stays on the world screen and presses the world again to go on to
            // the modes.
            if (cThemeData* themes = cThemeData::getSingleton()) themes->unlockTheme(theme->mID);
            takeCoins(theme->mPrice);
            if (cGuiGeneral* general = cGuiGeneral::getSingleton()) general->updateCoinCounter(mLayer);
            removeLocks();
            break;
        }
        case eAnswer::GetCoins:
            // No coins are given here; they follow when the box opened by
            // onRewardedVideoCompleted() is answered.
            if (cApplication* app = cApplication::getSingleton())
                app->showRewardedVideoAd(eRewardedVideoAd::Either, false);
            break;
        case eAnswer::VideoReward:
            // The minus sign turns the charge into a payment of 15 coins.
            takeCoins(-kVideoReward);
            if (cGuiGeneral* general = cGuiGeneral::getSingleton()) general->updateCoinCounter(mLayer);
            break;
        default:
            break;
    }
}

void cGSTheme::onRewardedVideoCompleted(bool completed) {
    // A video that was not completed earns nothing and shows no box.
    if (!completed) return;
    char body[64];
    std::snprintf(body, sizeof body, "YOU RECEIVED o%d !", kVideoReward);
    cMessageBox* box = newBox("CONGRATULATIONS", body);
    box->addButton(eAnswer::VideoReward, text("OK"));
    box->show();
}

void cGSTheme::rerollMissions() {
    // Relies on the caller having checked the balance. Saving comes after both the payment and the
    // new missions, and the screen is rebuilt last so that it shows the new set.
    takeCoins(kRerollPrice);
    hooks::resetAndRefreshMissions();
    cApplication::saveConfig();
    if (mLayer) createMissions();
}

void cGSTheme::removeLocks() {
    cThemeData* themes = cThemeData::getSingleton();
    if (!themes) return;
    for (auto& entry : mLocks) {
        cTheme* theme = themes->getThemeByID(entry.first);
        // An entry whose sprite is gone stays in the map as null, so a later pass skips it instead
        // of removing it twice.
        if (!theme || theme->mLocked || !entry.second) continue;
        entry.second->removeFromParent();
        entry.second = nullptr;
    }
}
