/*
 * Counts wall-clock time down to the next gift, shows a box layer when the wait is over and pays
 * the coins when that layer closes. A periodic check, scheduled by init, drives
 * showRewardIfNeeded; presses on the box and the claim button come back to onButtonPressed, which
 * opens the box or closes the layer. After a successful close, nextReward starts the next wait,
 * prepares the following gift and saves. The layer, box parts and coins label are found by tag in
 * the widget tree, so the tree itself tells whether a gift is showing or open.
 */
#include "game/shell/progress/DailyReward.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GameActions.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/Format.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WallClock.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace Orvo;

namespace {

const unsigned kRWRD = makeChunkId('R', 'W', 'R', 'D');
const int32_t kIntervals[] = {300, 900, 3600, 10800, 28800};
const float kCheckInterval = 1.0f;
const char* const kNoGiftStates[] = {"shop", "game", "splash"};

void saveEverything() { cApplication::saveConfig(); }

// Built in one place so that the destructor unschedules the same object and method that init
// scheduled.
cEventQueue::Call checkCall(cDailyReward* reward) { return cEventQueue::Call(reward, &cDailyReward::checkInterv); }

cGuiFiniteTimeAction* sequence(std::initializer_list<cGuiFiniteTimeAction*> actions) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* a : actions) s->addAction(a);
    return s;
}

// A turn there and back, then a pause.
cGuiFiniteTimeAction* wobble(float pause) {
    // The relative turns add up to zero (0.2 - 0.4 + 0.2), so thousands of repeats do not leave
    // the widget tilted. They take 0.8 s without the pause.
    return sequence({GuiLinearBy(0.2f, cWidget::getPropertyRotation(), 0.2f),
                     GuiLinearBy(0.4f, cWidget::getPropertyRotation(), -0.4f),
                     GuiLinearBy(0.2f, cWidget::getPropertyRotation(), 0.2f), new cGuiDelay(pause)});
}

// A quick swell, then a pause.
cGuiFiniteTimeAction* pulse(float pause) {
    return sequence({GuiLinearBy(0.1f, cWidget::getPropertyScale(), 0.2f),
                     GuiLinearBy(0.1f, cWidget::getPropertyScale(), -0.2f), new cGuiDelay(pause)});
}

cWidget* guiRoot() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui ? gui->getRootWidget() : nullptr;
}

bool inNoGiftState() {
    cGameEngine* engine = cGameEngine::getSingleton();
    const char* state = engine ? engine->getStateManager().getState() : nullptr;
    if (!state) return false;
    for (const char* name : kNoGiftStates) {
        if (std::strcmp(state, name) == 0) return true;
    }
    return false;
}

int32_t clampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// Called after each gift taken; a null function turns that saving off.
cDailyReward::SaveFunction cDailyReward::msSave = &saveEverything;

// Starting values for a player without a saved blob; init overwrites them when there is one.
cDailyReward::cDailyReward() : cSingleton<cDailyReward>(this) {
    mReferenceTime = cWallClock::now();
    mRemaining = kFirstWait;
    mGiftsTaken = 0;
    generateReward();
}

cDailyReward::~cDailyReward() {
    if (mScheduled) {
        if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getFirstQueue().unSchedule(checkCall(this));
    }
}

// Loads before scheduling, so the first check already works with the saved countdown. A second
// call changes nothing.
void cDailyReward::init() {
    if (mInitialised) return;
    mInitialised = true;
    loadFromConfig();
    if (cGameEngine* engine = cGameEngine::getSingleton()) {
        engine->getFirstQueue().scheduleNonManaged(checkCall(this), kCheckInterval, false);
        mScheduled = true;
    } else {
        cLogger::logInternal(eLogSeverity::CodeWarning, "cDailyReward: no engine, the gift check is not scheduled");
    }
}

void cDailyReward::checkInterv(float) { showRewardIfNeeded(); }

int32_t cDailyReward::getInterval(int32_t giftsTaken) {
    // A damaged count below 0 waits as the first gift does.
    const int32_t i = giftsTaken < 0 ? 0 : (giftsTaken > 4 ? 4 : giftsTaken);
    // Counts from 4 up share the last wait. nextReward raises the count first, so the wait after
    // the first gift is 900 and from the fourth gift on 28800.
    return kIntervals[i];
}

// Has to accept exactly what generateReward can produce: a tier or amount added there and not here
// would be replaced on the next load. 130 coins pass for tier 2 but not for tier 1.
bool cDailyReward::isValidGift(int32_t tier, int32_t coins) {
    if (coins % 10 != 0) return false;
    switch (tier) {
        case 1:
            return coins >= 70 && coins <= 100;
        case 2:
            return coins >= 130 && coins <= 200;
        case 3:
            return coins >= 250 && coins <= 500;
        default:
            return false;
    }
}

void cDailyReward::generateReward() {
    // r runs from 0 to 99: 0 to 75 gives tier 1 (76 in 100), 76 to 95 tier 2 (20 in 100), the last
    // four tier 3. Coins go up in tens, so tier 1 yields 70 to 100, tier 2 130 to 200 and tier 3
    // 250 to 500.
    const long r = lrand48() % 100;
    if (r < 76) {
        mTier = 1;
        mCoins = static_cast<int32_t>(70 + 10 * (lrand48() % 4));
    } else if (r < 96) {
        mTier = 2;
        mCoins = static_cast<int32_t>(130 + 10 * (lrand48() % 8));
    } else {
        mTier = 3;
        mCoins = static_cast<int32_t>(250 + 10 * (lrand48() % 26));
    }
}

// Expects the current gift to be paid already, because generateReward overwrites its coins. The
// save comes last so that the new count, wait and gift are in place for it.
void cDailyReward::nextReward() {
    if (mGiftsTaken < INT32_MAX) ++mGiftsTaken;
    mRemaining = getInterval(mGiftsTaken);
    mReferenceTime = cWallClock::now();
    generateReward();
    if (msSave) msSave();
}

void cDailyReward::showRewardIfNeeded() {
    if (!mInitialised) return;
    const int64_t now = cWallClock::now();
    cTutorial* tutorial = cTutorial::getSingleton();
    if (tutorial && !tutorial->isCompleted()) {
        mReferenceTime = now;  // the countdown stands still
        return;
    }
    // In 64 bits: a damaged reference time cannot overflow the difference.
    mRemaining = clampToInt32(cWallClock::difference(mRemaining, cWallClock::difference(now, mReferenceTime)));
    mReferenceTime = now;
    // From here on a finished wait only looks for a good moment: while a state or panel blocks the
    // gift, the remaining time sinks further below 1 and each check tries again.
    if (mRemaining >= 1) return;
    cWidget* root = guiRoot();
    if (!root || inNoGiftState()) return;
    // The wait stays finished while the gift is on screen, so without the layer test every check
    // would stack another layer.
    if (root->getChildByTag(kMissionsPanelTag) || root->getChildByTag(kLayerTag)) return;
    showGift();
}

// Needs an existing GUI root; showRewardIfNeeded has checked it.
void cDailyReward::showGift() {
    cWidget* root = guiRoot();
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    root->addChild(layer, kLayerZOrder, kLayerTag);
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (cSoundInstance* slot = sounds->getSoundInstance(eSound::DailyBonus)) slot->play(false, false, 1.0f);
    }
    const sGuiVec2 size = layer->getContentSize();

    cSprite* background = new cSprite("images/general/background.png");
    background->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    background->setPosition(sGuiVec2(size.x / 2, size.y / 2));
    // Fits the image's height to the layer, and skips the division for an image without height.
    if (background->getContentSize().y > 0) background->setScale(size.y / background->getContentSize().y);
    background->setEventHandler(this, &cDailyReward::EventHandler);
    background->setActive(true);  // sprites take no events unless made active
    layer->addChild(background, cWidget::kAutoZ);

    if (cGuiGeneral* kit = cGuiGeneral::getSingleton()) {
        kit->createFrameBottom(layer);
        kit->createFrameTop(layer, false, false);
    }

    cLabel* title = new cLabel(cLocalizedString("GIFT", false), "fonts/font_big.fnt");
    title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    title->setPosition(sGuiVec2(size.x / 2, size.y - 50));
    layer->addChild(title, cWidget::kAutoZ);

    cButton* claim =
        new cButtonNormal("images/button.png", cLocalizedString("CLAIM PRIZE", false), "fonts/font_small.fnt");
    claim->setTag(kClaimButtonTag);
    claim->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
    claim->setPosition(sGuiVec2(size.x / 2, 20));
    claim->setVisible(false);
    claim->mOnPressed.addHandler(this, &cDailyReward::onButtonPressed);
    layer->addChild(claim, cWidget::kAutoZ);

    cWidget* box = createLootBox(mTier);
    box->setPosition(sGuiVec2(size.x / 2, size.y / 2));
    layer->addChild(box, cWidget::kAutoZ);

    cLabel* hint = new cLabel(cLocalizedString("TAP ON THE BOX TO OPEN", false), "fonts/font_small_shadow.fnt");
    hint->setPosition(sGuiVec2(size.x / 2, 100));
    layer->addChild(hint, cWidget::kAutoZ, kHintLabelTag);
}

// Base and lid are both buttons with the same handler, so a tap on either counts as a tap on the
// box. The tier picks the images: tier 2 uses box2_base.png and box2_top.png.
cWidget* cDailyReward::createLootBox(int32_t tier) {
    cWidget* box = new cWidget();
    box->setContentSize(sGuiVec2(128, 152));
    box->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    box->setScale(1.25f);

    cButton* base = new cButton(format("images/daily_reward/box%d_base.png", tier).c_str());
    base->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
    base->setPosition(sGuiVec2(64, 0));
    base->mOnPressed.addHandler(this, &cDailyReward::onButtonPressed);
    box->addChild(base, cWidget::kAutoZ, kBaseTag);

    cButton* lid = new cButton(format("images/daily_reward/box%d_top.png", tier).c_str());
    lid->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    lid->setPosition(sGuiVec2(64, 152));
    lid->mOnPressed.addHandler(this, &cDailyReward::onButtonPressed);
    box->addChild(lid, cWidget::kAutoZ, kLidTag);

    // Both cycles last 2.8 s (0.8 + 2.0 and 0.2 + 2.6), so each swell keeps starting together with
    // a turn; change the pauses as a pair.
    box->runAction(new cGuiRepeat(10000, wobble(2.0f)));
    box->runAction(new cGuiRepeat(10000, pulse(2.6f)));
    return box;
}

void cDailyReward::openRewardBox(cWidget* box) {
    if (!box) return;
    cWidget* root = guiRoot();
    cWidget* layer = root ? root->getChildByTag(kLayerTag) : nullptr;
    if (layer) {
        if (cWidget* hint = layer->getChildByTag(kHintLabelTag)) hint->setVisible(false);
        if (cWidget* claim = layer->getChildByTag(kClaimButtonTag)) claim->setVisible(true);
    }
    box->stopAllActions();
    box->setRotation(0.0f);

    cWidget* lid = box->getChildByTag(kLidTag);
    const sGuiVec2 lidPos = lid ? lid->getPosition() : sGuiVec2(64, 152);
    cLabel* coins = new cLabel(cLocalizedString(format("o%d", mCoins).c_str(), true), "fonts/font_small_shadow.fnt");
    coins->setPosition(sGuiVec2(lidPos.x, lidPos.y - 2 * coins->getContentSize().y));
    coins->setScale(0.05f);
    coins->setOpacity(0.0f);
    // This label also marks the box as open: onButtonPressed looks for its tag to tell the first
    // tap from the second.
    box->addChild(coins, cWidget::kAutoZ, kCoinsLabelTag);

    cParticle2D* fireworks = new cParticle2D("particles/fireworks.pyro", nullptr);
    fireworks->setPosition(coins->getPosition());
    fireworks->setScale(2.0f);
    fireworks->setPaused(true);
    fireworks->runAction(sequence({new cGuiDelay(0.5f), new cParticle2dStart()}));
    box->addChild(fireworks, cWidget::kAutoZ);

    if (lid)
        lid->runAction(
            sequence({new cGuiDelay(0.5f), GuiLinearBy(0.25f, cWidget::getPropertyPosition(), sGuiVec2(0, 30))}));
    box->runAction(sequence({new cGuiDelay(0.5f), new cGuiShake(0.5f, 2.5f)}));
    box->runAction(sequence({new cGuiDelay(0.5f), new cGuiPlaySoundAction("sounds/boxopen.wav", 0.7f, 1.0f),
                             new cGuiDelay(0.5f), new cGuiPlaySoundAction("sounds/coinwin.wav", 0.7f, 1.0f)}));
    // Growth ends at 0.65 + 0.25 + 0.25 = 1.15 s. The relative swells below start at 1.25 s, so
    // they work from the settled scale of 1.5.
    coins->runAction(sequence({new cGuiDelay(0.65f), GuiLinearTo(0.25f, cWidget::getPropertyScale(), 2.0f),
                               GuiLinearTo(0.25f, cWidget::getPropertyScale(), 1.5f)}));
    coins->runAction(sequence({new cGuiDelay(0.65f), GuiLinearTo(0.25f, cWidget::getPropertyOpacity(), 1.0f)}));
    coins->runAction(sequence({new cGuiDelay(1.25f), new cGuiRepeat(10000, wobble(1.0f))}));
    coins->runAction(sequence({new cGuiDelay(1.25f), new cGuiRepeat(10000, pulse(1.6f))}));
}

void cDailyReward::onButtonPressed(cButton* button) {
    if (!button) return;
    const int32_t tag = button->getTag();
    // A gift is taken only with the layer that shows it: a second press that
    // arrives before the removed layer is gone pays nothing and skips no wait.
    if (tag == kClaimButtonTag) {
        if (close()) nextReward();
    } else if (tag == kLidTag || tag == kBaseTag) {
        cWidget* box = button->getParent();
        if (!box) return;
        if (!box->getChildByTag(kCoinsLabelTag)) {
            openRewardBox(box);
        } else {
            // A second tap on an open box claims the gift just as the claim button does.
            box->removeFromParent();
            if (close()) nextReward();
        }
    }
}

// Pays with the removal of the layer and reports whether there was one, so one layer pays once.
// The coins go to both of the user data's coin counters.
bool cDailyReward::close() {
    cWidget* root = guiRoot();
    if (!root || !root->getChildByTag(kLayerTag)) return false;
    root->removeChildByTag(kLayerTag);
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins += mCoins;
        user->mRunCoins += mCoins;
    }
    return true;
}

bool cDailyReward::EventHandler(cWidget*, sGuiEvent&) { return true; }

// The order of the fields has to match loadFromBlob, which reads them back one after another
// without names.
std::vector<unsigned char> cDailyReward::writeBlob() const {
    cChunkWriter writer;
    writer.writeInt32(0);
    writer.writeChunkBegin(kRWRD);
    writer.writeUInt64(static_cast<unsigned long long>(mReferenceTime));
    writer.writeInt32(mRemaining);
    writer.writeInt32(mCoins);
    writer.writeInt32(mTier);
    writer.writeInt32(mGiftsTaken);
    writer.writeChunkEnd();
    return progressblob::bytesOf(writer);
}

void cDailyReward::saveToConfig() { progressblob::storeInConfig(kBlobName, writeBlob()); }

void cDailyReward::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (config && config->getBlob(kBlobName, &data, &size)) loadFromBlob(data, size);
}

void cDailyReward::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kRWRD}, [this](unsigned, cChunkReader& r) {
        mReferenceTime = static_cast<int64_t>(r.readUInt64());
        mRemaining = r.readInt32();
        mCoins = r.readInt32();
        mTier = r.readInt32();
        mGiftsTaken = r.readInt32();
        // Checked after all fields are read: a refused gift is rolled again, while the loaded
        // time, wait and count stay. Tier 1 with 500 coins would be refused.
        if (!isValidGift(mTier, mCoins)) {
            cLogger::logInternal(eLogSeverity::CodeWarning,
                                 "cDailyReward: a saved gift of tier %d with %d coins is "
                                 "not one the game gives; a new one is prepared",
                                 mTier, mCoins);
            generateReward();
        }
    });
}
