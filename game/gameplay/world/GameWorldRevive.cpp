// After the crash: the revive offer (a rewarded video, then "GO!" and a
// count-down), or the end of the run with the results; the pause panel.
// Layers are held by weak reference and forgotten when removed, so nothing
// reads or removes a layer twice.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/diagnostics/Logger.h"
#include "Core/GameEngine.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <climits>
#include <cstdio>

using namespace Orvo;

// Seconds that updateRevive waits for a report on the revive video before it counts the video as
// failed. The test is strict, so a wait of exactly 60.0 still goes on.
float cGameWorldVrenn::msReviveVideoTimeout = 60.0f;

namespace {

const char* const kFontBig = "fonts/font_big.fnt";
const char* const kFontSmall = "fonts/font_small.fnt";
const float kResultsDelay = 0.25f;

cWidget* guiRoot() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui ? gui->getRootWidget() : nullptr;
}

// Null when there is no GUI manager or root, so a caller must test the result before it stores or
// fills the layer. The three dialogs of the run use z 0 and tag 0 and are found again through
// their weak references; only the pause layer is looked up by its tag.
cDockLayout* addLayer(int32_t z, int32_t tag) {
    cWidget* root = guiRoot();
    if (!root) return nullptr;
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    root->addChild(layer, z, tag);
    return layer;
}

sGuiVec2 sizeOf(const cWidget* widget) {
    sGuiVec2 size = widget ? widget->getContentSize() : sGuiVec2(0, 0);
    // Written as a negated "greater than", so zero, negative and NaN sizes all fall back. One bad
    // side replaces both: 800 by 0 becomes 960 by 640, the design size that addLayer also uses,
    // and the layout sums never start from an empty layer.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) size = sGuiVec2(960.0f, 640.0f);
    return size;
}

void setFocusCursor(bool enabled) {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(enabled);
}

// Removes the layer (if it is still there) and forgets it.
void dropLayer(weak_ptr<cWidget>& layer) {
    // Removal may release the last reference to the widget, so its actions are stopped first and w
    // is not touched afterwards. An empty reference is fine and the call then does nothing.
    if (cWidget* w = layer.get()) {
        w->stopAllActions();
        w->removeFromParent();
    }
    layer = nullptr;
}

}  // namespace

bool cGameWorldVrenn::isReviveVideoAvailable() {
    cApplication* app = cApplication::getSingleton();
    return app && app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, true);
}

void cGameWorldVrenn::showReviveVideo() {
    if (cApplication* app = cApplication::getSingleton()) app->showRewardedVideoAd(eRewardedVideoAd::Either, true);
}

// No member holds the pause layer. Whether it stands under the root is the whole state, and
// showPauseGUI asks the same question before it builds or removes anything.
cWidget* cGameWorldVrenn::getPauseLayer() const {
    cWidget* root = guiRoot();
    return root ? root->getChildByTag(eRunButton::PauseLayer) : nullptr;
}

// Chooses between the offer and the end of the run. ShowRevive sets mReviveOffered, so a second
// crash after a revive goes to endRun while that flag stands. A missing tutorial object counts as
// a completed tutorial.
void cGameWorldVrenn::onCrashSettled() {
    const cTutorial* tutorial = cTutorial::getSingleton();
    const bool tutorialDone = !tutorial || tutorial->isCompleted();
    if (!mReviveOffered && !mFreeRide && tutorialDone && isReviveVideoAvailable()) {
        ShowRevive(true);
    } else {
        endRun(true);
    }
}

void cGameWorldVrenn::endRun(bool delayed) {
    // ShowGameOver tests the same flag, because some paths reach it without passing here, such as
    // a failed video. Whichever method comes first counts the run, and RestartGame clears the flag
    // for the next one.
    if (!mRunEndCounted) {
        mRunEndCounted = 1;
        if (cMissionData* missions = cMissionData::getSingleton()) {
            missions->updateMission(4, 1, eUpdateMissionType::Increase);
        }
    }
    // A completed mission is shown first; its dialog goes on to the results.
    const cMissionData* missions = cMissionData::getSingleton();
    // Asked only after the update above, since ending the run can itself complete a mission. On
    // this path the delay is dropped: the dialog's button leads to ShowGameOver(false).
    if (missions && missions->hasCompletedMissions()) {
        ShowMissionsDialog();
    } else {
        ShowGameOver(delayed);
    }
}

void cGameWorldVrenn::ShowRevive(bool delayed) {
    // Tested before any state changes, so a repeated call neither stacks a second offer nor pulls
    // a finished run back into the ReviveOffer state.
    if (mReviveLayer.get() || mResultsLayer.get()) return;
    setFocusCursor(true);
    setRunState(eRunState::ReviveOffer);
    mReviveOffered = 1;
    cDockLayout* layer = addLayer(0, 0);
    if (!layer) return;
    mReviveLayer = layer;
    setGuiVisibility(false);
    const sGuiVec2 size = sizeOf(layer);

    cSprite* panel = new cSprite("images/results_pause_menu/revive_panel.png");
    const sGuiVec2 panelSize = panel->getContentSize();
    cButton* revive = new cButton("images/results_pause_menu/button_revive.png");
    cButton* skip = new cButton("images/results_pause_menu/button_skip.png");
    const float reviveHeight = revive->getContentSize().y, skipHeight = skip->getContentSize().y;
    // The top edge of the panel, with y growing upwards. The stack is centred with the panel
    // counted at three quarters of its height, then lowered by 50. With a 200 high panel, two 60
    // high buttons and a 640 high layer: 290 / 2 + 320 - 50 = 415, which puts the top of the
    // revive button at 205 and that of the skip button at 135.
    const float y = (0.75f * panelSize.y + 10.0f + reviveHeight + 10.0f + skipHeight) / 2.0f + 0.5f * size.y - 50.0f;
    panel->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    panel->setPosition(sGuiVec2(0.5f * size.x, y));
    layer->addChild(panel, 0, eRunButton::RevivePanel);

    cWidget* counter = new cWidget();
    counter->setPosition(sGuiVec2(0.5f * panelSize.x, 0.4f * panelSize.y));
    panel->addChild(counter, 0, eRunButton::ReviveCounter);
    const float e = delayed ? kResultsDelay : 0.0f;
    // Six labels, 5 down to 0, lie on the same spot and take turns by their delays alone. Nothing
    // else counts the seconds: each label removes itself, and updateRevive reads the emptied
    // counter as the end of the offer.
    for (int n = 5; n >= 0; --n) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", n);
        cLabel* label = new cLabel(cLocalizedString(text, false), kFontBig);
        // Only the 5 is opaque from the start; the others would otherwise show through it until
        // their turn.
        if (n != 5) label->setOpacity(0.0f);
        counter->addChild(label, 0);
        // Appear, swell to 1.5 and shrink back. For n = 3 with the 0.25 s delay this starts at
        // 2.25 s and is over at 3.26 s.
        label->runAction(new cGuiSequence(new cGuiDelay(5.0f - n + e),
                                          GuiLinearTo(0.01f, cWidget::getPropertyOpacity(), 1.0f),
                                          GuiLinearTo(0.5f, cWidget::getPropertyScale(), 1.5f),
                                          GuiLinearTo(0.5f, cWidget::getPropertyScale(), 1.0f), nullptr));
        // Runs beside the first sequence and fades the label during its shrinking half. For n = 3
        // with the delay it fades from 2.75 to 3.25 s and removes the label at 3.35 s, after the
        // first sequence has ended. The 0 goes last, at 6.1 s, or 6.35 s when delayed.
        label->runAction(new cGuiSequence(new cGuiDelay(5.0f - n + 0.5f + e),
                                          GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f), new cGuiDelay(0.1f),
                                          new cGuiRemove(), nullptr));
    }

    revive->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    revive->setPosition(sGuiVec2(0.5f * size.x, y - panelSize.y - 10.0f));
    revive->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
    layer->addChild(revive, 0, eRunButton::Revive);
    skip->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    skip->setPosition(sGuiVec2(0.5f * size.x, y - panelSize.y - 10.0f - reviveHeight - 10.0f));
    skip->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
    layer->addChild(skip, 0, eRunButton::Skip);

    if (delayed) {
        // The layer stays hidden for the same 0.25 s that e adds to the labels' delays, so the 5
        // does not lose part of its time before anyone can see it.
        layer->setVisible(false);
        layer->runAction(new cGuiSequence(new cGuiDelay(kResultsDelay),
                                          new cGuiSet<cWidget::BoolProperty>(cWidget::getPropertyVisible(), true), nullptr));
    }
}

void cGameWorldVrenn::ShowStartDialog() {
    // Reached when the revive video reports success. While this dialog stands, ShowGameOver
    // returns at once, so the results cannot open over a revive that has already been earned.
    if (mStartDialog.get()) return;
    dropLayer(mResultsLayer);
    cDockLayout* layer = addLayer(0, 0);
    if (!layer) return;
    mStartDialog = layer;
    setGuiVisibility(false);
    const sGuiVec2 size = sizeOf(layer);
    cLabel* title = new cLabel(cLocalizedString("REVIVED", true), kFontBig);
    title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    title->setPosition(sGuiVec2(0.5f * size.x, size.y - 40.0f));
    layer->addChild(title, 0);
    cButtonNormal* go = new cButtonNormal("images/button.png", cLocalizedString("GO!", true), kFontSmall);
    go->setPosition(sGuiVec2(0.5f * size.x, 0.5f * size.y));
    go->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
    layer->addChild(go, 0, eRunButton::Go);
}

void cGameWorldVrenn::onRewardedVideoCompleted(bool success) {
    // The reason tells which request the report belongs to: 1 is set by the revive button, 2 leads
    // to the free coins message. With any other value, such as the 0 left by a restart, the report
    // has no effect.
    const int32_t reason = mRewardedVideoReason;
    if (reason == 1) {
        // One report per press: a late report after the time-out finds nothing to do.
        if (mReviveVideoWait < 0.0f) return;
        mReviveVideoWait = -1.0f;
        mRewardedVideoReason = 0;
        if (success) {
            ShowStartDialog();
        } else {
            ShowGameOver(false);
        }
    } else if (reason == 2) {
        // One reward per video: a repeated report finds the reason gone.
        mRewardedVideoReason = 0;
        // A failed video ends here without a message, but the reason is already cleared, so a
        // later success report cannot claim the reward for it.
        if (!success) return;
        char message[64];
        std::snprintf(message, sizeof message, "YOU RECEIVED o%d !", kFreeCoinsReward);
        cMessageBox* box = new cMessageBox(cLocalizedString("CONGRATULATIONS", true), cLocalizedString(message, true),
                                           eMessageBoxType::Centred, 0.0f);
        box->addButton(eRunAnswer::FreeCoinsOk, cLocalizedString("OK", true));
        // This branch only shows the message; what follows from the OK button is left to
        // onMessageBoxFinished.
        box->mOnClosed.addHandler(this, &cGameWorldVrenn::onMessageBoxFinished);
        box->show();
    }
}

void cGameWorldVrenn::Revive() {
    mCoinFlyIns.clear();
    mCoinFlyIns2D.clear();
    mLetterFlyIns.clear();
    mRewardedVideoReason = 0;
    mChainCounter = 1;
    const int lane = getPlayerTrafficLane();
    const float from = mPlayerDistance - 50.0f;
    // Clears the player's lane and its neighbours, beginning 50 units behind the player, so the
    // car does not come back into the traffic it crashed in. At the edge the range test drops the
    // lane that does not exist: a player in lane 0 gets -1 skipped and lanes 0 and 1 cleared.
    for (int l = lane - 1; l <= lane + 1; ++l) {
        if (l >= 0 && l < kLaneCount) clearLane(l, from);
    }
    setRunState(eRunState::Running);
    if (cActorPlayerCar* car = mPlayerCar) {
        car->setMoving(true);
        car->setPhysicsMode(false);
        car->resurrectCar();
        // The run goes along negative z, so a distance of 1200 puts the car at z = -1200. It
        // returns at x = 0, wherever the wreck came to rest.
        car->setPosition(vec3(0.0f, 0.0f, -mPlayerDistance));
    }
    StopAICars(false);
    // With the time at zero getSpeedingScoreBonusMul gives 1 again, so a multiplier earned before
    // the crash is not carried over.
    mSpeedingTime = 0.0f;
    setSpawnEnabledInLane(true, 4);
    updateEvents(-1.0f);
    pauseGame(false);
    resumeGame();
    setGuiVisibility(true);
    reviveFromCarriers();
}

void cGameWorldVrenn::ShowGameOver(bool delayed) {
    // Several paths can ask for the results, so this test keeps the resets, the uploads and the
    // session end below from running again while the results stand.
    if (mResultsLayer.get() || mStartDialog.get()) return;
    if (!mRunEndCounted) {
        mRunEndCounted = 1;
        if (cMissionData* missions = cMissionData::getSingleton()) {
            missions->updateMission(4, 1, eUpdateMissionType::Increase);
        }
    }
    if (cMissionData* missions = cMissionData::getSingleton()) missions->resetOnRoundMissions();
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->resetOnRoundAchievements();
    // Leaves the offer state, so updateRevive no longer looks at the video wait or the count-down
    // once the results are up.
    if (mRunState == eRunState::ReviveOffer) setRunState(eRunState::CrashSettled);

    cUserData* user = cUserData::getSingleton();
    const int32_t score = user ? user->mRunScore : 0;
    cLeaderboards* boards = cLeaderboards::getSingleton();
    const int32_t record = boards ? boards->getRecordForCurrent() : 0;
    // The record must be read before updateCurrentLeaderboard below. With a record of 400 and a
    // score of 500 this is true; read afterwards, the score could be compared with itself.
    // Equalling the record is not a new best, and without leaderboards the record counts as 0.
    const bool newBest = !mFreeRide && record < score;
    cDockLayout* layer = addLayer(0, 0);
    if (!layer) return;
    mResultsLayer = layer;
    const sGuiVec2 size = sizeOf(layer);
    if (cGuiGeneral* kit = cGuiGeneral::getSingleton()) {
        if (cWidget* panel = kit->createResults(score, user ? user->mRunCoins : 0, eRunButton::FreeCoins, newBest,
                                                delayed ? 1.0f : 0.0f)) {
            // Where the grown panel stands: between the top frame and the buttons along the bottom.
            sGuiVec2 place(0.5f * size.x, 0.55f * size.y);
            float scale = 1.0f;
            // The manager needs no null test here: the layer exists, so addLayer has just reached
            // the root through it.
            const sGuiVec2 window = cGuiManager::getSingleton()->getWindowSize();
            // Wide windows get a smaller panel that stands higher. At 1920 by 1080 the limit is
            // 1728, so the scale is 0.85 and a 640 high layer puts the panel at y = 400. At 1024
            // by 768 the limit is 1228.8, and it keeps full size at y = 352.
            if (window.x > 1.6f * window.y) {
                scale = 0.85f;
                place = sGuiVec2(0.5f * size.x, 80.0f + 0.5f * size.y);
            }
            panel->setScale(scale);
            panel->setPosition(cGuiGeneral::placeBeforeGrowth(panel, place, scale));
            layer->addChild(panel, 0, eRunButton::ResultsPanel);
        }
    }
    if (newBest) {
        // Three bursts, the first after 2 s. updateFireworks plays the PrizeBox slot with the
        // first one, so the sound is created and cached here, ahead of its use.
        mFireworkCounter = 3;
        mFireworkTimer = 2.0f;
        mFireworkBursts = 0;
        if (cSoundData* sounds = cSoundData::getSingleton()) {
            if (sounds->createSoundInstanceWithSoundsByAlias(eSound::PrizeBox, "prizebox", nullptr)) {
                if (cSoundInstance* slot = sounds->getSoundInstance(eSound::PrizeBox)) slot->cache();
            }
        }
    }
    if (!mFreeRide && boards) {
        boards->updateCurrentLeaderboard(score);
        boards->uploadToSocialPlatform();
    }
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->uploadToSocialPlatform();
    if (user) user->endSession();
    // Saving follows the leaderboard, the achievements and the end of the session, so it cannot
    // run ahead of their last changes. The MainMenu button keeps the same order.
    cApplication::saveConfig();
    setGuiVisibility(false);

    // An empty widget serving as a clock: it removes itself after 1 s, or 2 s when delayed. As
    // long as a child with the ResultsGuard tag exists, the results have only just opened.
    cWidget* guard = new cWidget();
    layer->addChild(guard, 0, eRunButton::ResultsGuard);
    guard->runAction(new cGuiSequence(new cGuiDelay(delayed ? 2.0f : 1.0f), new cGuiRemove(), nullptr));
    mShownPrizeBoxes = -1;
    buildResultsButtons(layer, size);
    if (delayed) {
        // Unlike the revive layer, which shows itself by an action, this one waits for
        // updateRevive to count mResultsDelay down.
        layer->setVisible(false);
        mResultsDelay = kResultsDelay;
    }
}

void cGameWorldVrenn::showPauseGUI(bool show) {
    cWidget* root = guiRoot();
    if (!root) return;
    setFocusCursor(show);
    // The call can be repeated: showing an open panel or hiding a closed one only sets the focus
    // cursor again.
    cWidget* existing = root->getChildByTag(eRunButton::PauseLayer);
    if (existing && !show) {
        // The mission panel was put up through cMissionData, so it is also taken down through it,
        // before the pause layer goes.
        if (cMissionData* missions = cMissionData::getSingleton()) missions->HideMissionPanel();
        existing->removeAllChildren();
        existing->removeFromParent();
        setGuiVisibility(true);
    } else if (!existing && show) {
        setGuiVisibility(false);
        // The highest z keeps the pause panel above the dialogs at z 0, and the tag is the only
        // way getPauseLayer and the next call can find it.
        cDockLayout* layer = addLayer(INT_MAX, eRunButton::PauseLayer);
        if (!layer) return;
        const sGuiVec2 size = sizeOf(layer);
        if (cGuiGeneral* kit = cGuiGeneral::getSingleton()) {
            kit->createFrameTop(layer, false, false);
            kit->createFrameBottom(layer);
        }
        cLabel* title = new cLabel(cLocalizedString("PAUSE", true), kFontBig);
        title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
        title->setScale(1.5f);
        title->setPosition(sGuiVec2(0.5f * size.x, size.y - 50.0f));
        layer->addChild(title, 0);
        cButton* menu = new cButton("images/results_pause_menu/results_main_menu_button.png");
        // Half of the gap between the two buttons, which meet around the centre by their inner
        // edges. On a 960 wide layer with a 120 wide menu button this is 30: the menu button ends
        // at 450 and the resume button starts at 510.
        const float quarter = 0.25f * menu->getContentSize().x;
        menu->setAnchorPoint(sGuiVec2(1.0f, 0.0f));
        menu->setPosition(sGuiVec2(0.5f * size.x - quarter, 20.0f));
        menu->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
        layer->addChild(menu, 0, eRunButton::MainMenu);
        cButton* resume = new cButton("images/main_menu/mainmenu_play_button.png");
        resume->setAnchorPoint(sGuiVec2(0.0f, 0.0f));
        resume->setPosition(sGuiVec2(0.5f * size.x + quarter, 20.0f));
        resume->setKey(279);
        resume->setControllerButton(2);
        resume->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
        layer->addChild(resume, 0, eRunButton::Resume);
        resume->focus();
        if (cMissionData* missions = cMissionData::getSingleton()) {
            if (cWidget* panel = missions->ShowMissionsPanel(false, true, false, true, false)) {
                panel->setPosition(sGuiVec2(panel->getPosition().x, 0.5f * size.y));
            }
        }
    }
}

void cGameWorldVrenn::RestartGame() {
    setFocusCursor(false);
    if (cMissionData* missions = cMissionData::getSingleton()) missions->HideMissionPanel();
    dropLayer(mMissionsLayer);
    dropLayer(mResultsLayer);
    dropLayer(mStartDialog);
    dropLayer(mReviveLayer);
    // Ends whatever the old run still had pending. At -1 neither clock runs in updateRevive, and
    // with the reason at 0 a video report that arrives during the new run is ignored.
    mReviveVideoWait = -1.0f;
    mResultsDelay = -1.0f;
    mRewardedVideoReason = 0;
    Reset();
    mRunEndCounted = 0;
    mFireworkCounter = -1;
    if (cActorPlayerCar* car = mPlayerCar) {
        car->setPosition(vec3(0.0f, 0.0f, -5.0f));
        car->setPhysicsMode(false);
        car->setTopSpeed(car->getBaseTopSpeed());
        car->resetCar();
        car->setMoving(true);
    }
    clearLevel();
    // Set after the old level is cleared and before the two updates below, so they run with the
    // new run's mark and not with the distance the last run reached.
    mLastSpawnDistance = 50.0f;
    updateLevelObjects(-1.0f);
    updateLevel(0.0f);
    resetNewBest();
    setGuiVisibility(true);
}

// One handler serves the buttons of the revive offer, the start dialog and the pause panel, and
// tells them apart by the tag given in addChild. A button added without a known tag does nothing.
void cGameWorldVrenn::onButtonPressed(cButton* button) {
    if (!button) return;
    switch (button->getTag()) {
        case eRunButton::Pause:
            pauseGame(true);
            break;
        case eRunButton::Resume:
            showPauseGUI(false);
            resumeGame();
            break;
        case eRunButton::Revive:
        case eRunButton::RevivePanel:
            // A second press may arrive after the first has dropped the layer; it must not start
            // another video. Skip is guarded in the same way.
            if (!mReviveLayer.get()) break;
            mRewardedVideoReason = 1;
            if (mPlayerCar) mPlayerCar->setPosition(vec3(0.0f, 0.0f, -mPlayerDistance));
            dropLayer(mReviveLayer);
            // Starts the time-out clock. Both this and the reason must be set before the
            // availability test, because onRewardedVideoCompleted ignores a report when the wait
            // is negative or the reason is 0, and the run would then never reach its results.
            mReviveVideoWait = 0.0f;
            // No video at the press is a failed video: the results follow at once.
            if (!isReviveVideoAvailable()) {
                onRewardedVideoCompleted(false);
                break;
            }
            showReviveVideo();
            break;
        case eRunButton::Skip:
            if (!mReviveLayer.get()) break;
            dropLayer(mReviveLayer);
            endRun(false);
            break;
        case eRunButton::Go:
            dropLayer(mStartDialog);
            Revive();
            break;
        case eRunButton::Restart:
            onRestartPressed();
            break;
        case eRunButton::Missions:
            toggleResultsView(button);
            break;
        case eRunButton::PrizeBox:
            onPrizeBoxPressed();
            break;
        case eRunButton::Share:
            if (const cUserData* user = cUserData::getSingleton()) {
                shareScore(shareText(user->mRunScore).c_str(), "share.jpg", "");
            }
            break;
        case eRunButton::FreeCoins:
        case eRunButton::FreeCoinsMissions:
            onFreeCoinsPressed();
            break;
        case eRunButton::MissionsNext:
            if (!mMissionsLayer.get()) break;
            // Forgotten before the results open, so a second press stops at the test above.
            dropLayer(mMissionsLayer);
            ShowGameOver(false);
            break;
        case eRunButton::MainMenu: {
            // Resets, uploads and the save all come before the change of state, which has to stay
            // last: it ends the run world this method belongs to, and no member is used after it.
            if (cMissionData* missions = cMissionData::getSingleton()) {
                missions->resetOnRoundMissions();
                missions->refreshMissions();
            }
            if (cAchievements* achievements = cAchievements::getSingleton()) {
                achievements->resetOnRoundAchievements();
                achievements->uploadToSocialPlatform();
            }
            if (cLeaderboards* boards = cLeaderboards::getSingleton()) boards->uploadToSocialPlatform();
            if (cMissionData* missions = cMissionData::getSingleton()) missions->clearRewards();
            if (cUserData* user = cUserData::getSingleton()) user->endSession();
            cApplication::saveConfig();
            // Straight to the menu, without a loading window; leaving the state deletes the run world.
            if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getStateManager().changeState("menu", "", 0.0f, false);
            break;
        }
        default:
            break;
    }
}

void cGameWorldVrenn::updateRevive(float dt) {
    if (mRunState == eRunState::ReviveOffer) {
        // A wait of zero or more means a video is pending. It is tested first because the revive
        // layer has been dropped by then, and the two branches never run in the same call.
        if (mReviveVideoWait >= 0.0f) {
            mReviveVideoWait += dt;
            if (mReviveVideoWait > msReviveVideoTimeout) {
                cLogger::logInternal(eLogSeverity::CodeWarning, "revive video: no report in %.0f s, counted as failed",
                                     static_cast<double>(msReviveVideoTimeout));
                onRewardedVideoCompleted(false);
            }
        } else if (cWidget* layer = mReviveLayer.get()) {
            cWidget* counter = layer->getChildByTagRec(eRunButton::ReviveCounter);
            // An empty counter means that the last label has removed itself and no button was
            // pressed, so the offer lapses as if skipped. A counter that cannot be found does not
            // end the offer.
            if (counter && counter->getChildren().empty()) {
                dropLayer(mReviveLayer);
                endRun(false);
            }
        }
    }
    // Negative means off, which is why the clock is set back to -1 and not left at zero. From 0.25
    // with steps of 0.016 the layer appears on the 16th call.
    if (mResultsDelay >= 0.0f) {
        mResultsDelay -= dt;
        if (mResultsDelay <= 0.0f) {
            mResultsDelay = -1.0f;
            if (cWidget* layer = mResultsLayer.get()) layer->setVisible(true);
        }
    }
    updatePrizeBoxButton();
    updateFireworks(dt);
}

void cGameWorldVrenn::updateFireworks(float dt) {
    if (mFireworkCounter <= 0) return;
    mFireworkTimer -= dt;
    if (mFireworkTimer > 0.0f) return;
    if (mFireworkCounter == 3) playSoundSlot(eSound::PrizeBox);
    --mFireworkCounter;
    ++mFireworkBursts;
    addFireworks();
    // Added to the timer, not assigned, so a late frame does not shift the later bursts: a timer
    // at -0.01 becomes 0.59. After the 2 s start the bursts come at about 2.0, 2.6 and 3.2 s, and
    // then the counter is 0 and the method returns at its first line.
    mFireworkTimer += 0.6f;
}
