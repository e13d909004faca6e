/*
 * Keeps a 3D scene and a 2D layer in step: the scene decides which collection is current and
 * whether it was picked, and update copies that into the cards, the garage request and the next
 * state. onEnter builds both and onExit takes both down, so the two calls must alternate. mCards
 * and mSelected run in parallel, with the collection index as their common index. The prize-box
 * and video reward message boxes report back through onMessageBoxFinished, which hands the answer
 * to scenekit.
 */
#include "game/shell/states/CollectionsState.h"

#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/scenes/CollectionsScene.h"
#include "game/shell/scenes/SceneKit.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <cstdio>

using namespace Orvo;

const char* const cGSCollections::kCardSelected = "images/collection/collection_card_selected.png";
const char* const cGSCollections::kCardNotSelected = "images/collection/collection_card_not_selected.png";

namespace {

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }
// Key under which onButtonPressed registers the Yes button with the tutorial and update looks it
// up again; both must use the same value.
const int32_t kPrizeYesElement = 5;
// Passed both to the box that announces the reward and to the handler of its answer, so the two
// cannot disagree on the amount.
const int32_t kVideoReward = 15;

}  // namespace

// Covers destruction without a preceding onExit; after onExit both pointers are null and nothing
// is left to do here.
cGSCollections::~cGSCollections() {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    delete mScene;
    mScene = nullptr;
}

void cGSCollections::onEnter(const char*, const char*) {
    // A scene left from an earlier entry is deleted first, since the assignment below would lose
    // the pointer to it.
    delete mScene;
    mScene = new cGameWorldCollections();
    mScene->setup();

    cGuiManager* gui = cGuiManager::getSingleton();
    if (mLayer) mLayer->removeFromParent();
    mLayer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    mLayer->setActive(true);
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(mLayer, 5);
    cGuiGeneral* general = cGuiGeneral::getSingleton();
    if (general) {
        general->createFrameTop(mLayer, true, true);
        general->createFrameBottom(mLayer);
    }
    // The corner buttons and the card row are placed from the safe rectangle rather than from the
    // layer's edges.
    const sGuiVec2 lo = mLayer->getSafeMin(), hi = mLayer->getSafeMax();
    const float w = hi.x - lo.x;
    cButtonNormal* back = new cButtonNormal("images/general/back_button.png", text(""));
    back->setAnchorPoint(sGuiVec2(0, 0));
    back->setPosition(sGuiVec2(lo.x + 20, lo.y + 20));
    back->setKey(279);
    back->setControllerButton(2);
    back->setFlags(back->getFlags() & ~eWidgetFlags::Focusable);
    back->mOnPressed.addHandler(this, &cGSCollections::onButtonPressed);
    mLayer->addChild(back, 1, eTag::Back);
    // The button comes from cGuiGeneral and is null without it, so each later use of prize is
    // guarded.
    cButtonNormal* prize = general ? general->createRaffleButton(true) : nullptr;
    if (prize) {
        const sGuiVec2 size = prize->getContentSize();
        prize->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
        prize->setPosition(sGuiVec2(lo.x + w - 15 - size.x / 2, lo.y + 20 + size.y / 2));
        prize->setKey(120);
        prize->setControllerButton(8);
        prize->setFlags(prize->getFlags() & ~eWidgetFlags::Focusable);
        prize->mOnPressed.addHandler(this, &cGSCollections::onButtonPressed);
        mLayer->addChild(prize, 1, eTag::PrizeBox);
        if (scenekit::coins() > 99) scenekit::wiggleAndPulse(prize);
    }
    cLabel* title = new cLabel(text("COLLECTIONS"), "fonts/font_big.fnt");
    title->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    title->setPosition(sGuiVec2(mLayer->getContentSize().x / 2, mLayer->getContentSize().y * 0.85f));
    mLayer->addChild(title, 1);
    cCollections* collections = cCollections::getSingleton();
    const int n = collections ? collections->getNumCollections() : 0;
    // Cards stand 50 units apart. With four collections and a safe area from 0 to 960, i = 0 gives
    // 480 - 100 + 0 = 380, and the others follow at 430, 480 and 530. All start unselected; the
    // first update swaps in the selected image for the current one.
    for (int i = 0; i < n; ++i) {
        cSprite* card = new cSprite(kCardNotSelected);
        card->setPosition(sGuiVec2(lo.x + w / 2 - 25.0f * n + 50.0f * i, lo.y + 100));
        mLayer->addChild(card, 1);
        mCards.push_back(card);
        mSelected.push_back(false);
    }

    cUserData* user = cUserData::getSingleton();
    if (collections && user) {
        // The request is a collection ID while the scene scrolls by index, hence the lookup. An ID
        // without a collection gives -1 and leaves the scene where its setup put it.
        cCollection* requested = collections->getCollectionByID(user->mGarageCollectionRequest);
        const int index = requested ? collections->getCollectionIdx(requested) : -1;
        if (index >= 0) mScene->scrollTo(index);
    }
    cTutorial* tutorial = cTutorial::getSingleton();
    if (tutorial && prize && tutorial->getPhase() != 2) tutorial->Tutorial(0, prize);
    // Paired with the removeHandler in onExit; without that, a video finishing later would still
    // call into this state.
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.addHandler(this, &cGSCollections::onRewardedVideoCompleted);
}

void cGSCollections::update(float dt) {
    // The scene goes first, so the index and pick flag read below belong to this frame.
    if (mScene) mScene->update(dt);
    if (mPrizeTutorial) {
        mPrizeTutorialTime += dt;
        if (mPrizeTutorialTime > 0.25f) {
            if (cTutorial* tutorial = cTutorial::getSingleton())
                tutorial->Tutorial(0, tutorial->getTutorialWidget(kPrizeYesElement));
            // Dropping the flag makes this one call for each opened question instead of one on
            // every frame.
            mPrizeTutorial = 0;
        }
    }
    if (!mScene || !mLayer) return;
    const int32_t current = mScene->getCurrentIndex();
    cCollections* collections = cCollections::getSingleton();
    if (cWidget* complete = mLayer->getChildByTag(4)) {
        cCollection* collection = collections ? collections->getCollectionByIndex(current) : nullptr;
        const bool done = collection && collection->isCollectionCompleted();
        // Tag 5 marks the fade to opaque and tag 6 the fade to transparent. The opposite fade is
        // stopped first so that two actions do not pull on the opacity together, and the check for
        // the wanted tag keeps a running fade from being restarted on every frame.
        const int32_t want = done ? 5 : 6, other = done ? 6 : 5;
        if (cGuiAction* running = complete->getActionByTag(other)) complete->stopAction(running);
        if (!complete->getActionByTag(want)) {
            cGuiAction* fade = GuiLinearTo(0.1f, cWidget::getPropertyOpacity(), done ? 1.0f : 0.0f);
            fade->setTag(want);
            complete->runAction(fade);
        }
    }
    for (size_t i = 0; i < mCards.size(); ++i) {
        const bool selected = static_cast<int32_t>(i) == current;
        // Cards whose state is unchanged are left alone. When the current index goes from 2 to 3,
        // just those two are rebuilt.
        if (mSelected[i] == selected && mCards[i]) continue;
        mSelected[i] = selected;
        cSprite* old = mCards[i];
        // The image is changed by replacing the whole sprite: the new one takes over the position
        // and the slot in mCards, and the old one leaves the layer.
        cSprite* card = new cSprite(selected ? kCardSelected : kCardNotSelected);
        if (old) {
            card->setPosition(old->getPosition());
            old->removeFromParent();
        }
        mLayer->addChild(card, 1);
        mCards[i] = card;
    }
    if (mScene->getPickFlag()) {
        // Cleared before acting, so one pick leads to one state change.
        mScene->clearPickFlag();
        cCollection* collection = collections ? collections->getCollectionByIndex(current) : nullptr;
        cUserData* user = cUserData::getSingleton();
        if (collection && user) user->mGarageCollectionRequest = collection->mID;
        // The code below still uses mLayer, so the requested change must not run onExit inside
        // this call.
        changeGameState("garage");
    }
    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) general->updateBadge(mLayer->getChildByTag(eTag::PrizeBox));
}

void cGSCollections::onExit(const char*) {
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.removeHandler(this, &cGSCollections::onRewardedVideoCompleted);
    delete mScene;
    mScene = nullptr;
    // The tutorial was given the prize and Yes buttons, so it lets go of its widgets before the
    // layer goes.
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->clearTutorialWidgets();
    for (cWidget* w : mExtraWidgets) {
        if (w) w->removeFromParent();
    }
    mExtraWidgets.clear();
    for (cSprite* card : mCards) {
        if (card) card->removeFromParent();
    }
    mCards.clear();
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    // onEnter only appends to mCards and mSelected; entries left here would shift the indices on
    // the next visit.
    mSelected.clear();
}

void cGSCollections::onButtonPressed(cButton* button) {
    if (!button) return;
    const int32_t tag = button->getTag();
    cUserData* user = cUserData::getSingleton();
    if (tag == eTag::Back) {
        changeGameState("menu");
        return;
    }
    // Tags from 10 up carry a collection ID: tag 12 stores 2 as the garage request.
    if (tag >= eTag::Cards) {
        if (user) user->mGarageCollectionRequest = tag - eTag::Cards;
        changeGameState("garage");
        return;
    }
    if (tag != eTag::PrizeBox) return;
    cCollections* collections = cCollections::getSingleton();
    cMessageBox* box = nullptr;
    cButton* focus = nullptr;
    // Tested before the coins, so a player who has everything is not asked to pay for another box.
    if (collections && collections->isAllCollectionComplete()) {
        box = new cMessageBox(text("PRIZE BOX"), text("YOU UNLOCKED ALL THE CARS! NEW CARS ARE COMING SOON!"),
                              eMessageBoxType::Centred, 0.0f);
    } else if (scenekit::coins() >= cGuiGeneral::kPrizeBoxPrice) {
        char body[128];
        std::snprintf(body, sizeof body, "ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o%d? ",
                      cGuiGeneral::kPrizeBoxPrice);
        box = new cMessageBox(text("PRIZE BOX"), text(body), eMessageBoxType::Centred, 0.0f);
        box->addButton(eAnswer::No, text("NO"));
        focus = box->addButton(eAnswer::Yes,
                               new cButtonNormal("images/button_small_green.png", text("YES"), "fonts/font_small.fnt"),
                               97);
        // Registered now because update points the tutorial at this button later, when
        // mPrizeTutorial is set and the delay has run out.
        if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->addTutorialWidget(kPrizeYesElement, focus);
        mPrizeTutorial = 1;
    } else {
        box = new cMessageBox(text("SORRY..."), text("... BUT YOU DON'T HAVE ENOUGH o. :("), eMessageBoxType::Centred,
                              0.0f);
        box->addButton(eAnswer::NotEnoughOk, text("OK"));
        cApplication* app = cApplication::getSingleton();
        // The free-coins button is added when a rewarded video is available; otherwise the box
        // offers just OK.
        if (app && app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false)) {
            box->addButton(eAnswer::GetCoins,
                           new cButtonNormal("images/results_pause_menu/button_getcoin.png", text("")), 97);
            box->freeCoinsLayout();
        }
    }
    box->mOnClosed.addHandler(this, &cGSCollections::onMessageBoxFinished);
    box->show();
    // Focus is set after show, and stays null outside the purchase question.
    if (focus) focus->focus();
}

void cGSCollections::onMessageBoxFinished(cMessageBox* box) {
    if (!box) return;
    // The three codes tell the shared handler which results matter; No and NotEnoughOk are not
    // among them. The box from onRewardedVideoCompleted ends here too and is told apart by
    // VideoReward.
    scenekit::answerPrizeBox(box->getResult(), {eAnswer::Yes, eAnswer::GetCoins, eAnswer::VideoReward}, kVideoReward,
                             mLayer);
}

void cGSCollections::onRewardedVideoCompleted(bool completed) {
    // A video that was not completed brings up no reward box.
    if (!completed) return;
    cMessageBox* box = scenekit::videoRewardBox(kVideoReward, eAnswer::VideoReward);
    box->mOnClosed.addNonManagedHandler(fastdelegate::FastDelegate1<cMessageBox*>(this, &cGSCollections::onMessageBoxFinished));
    box->show();
}
