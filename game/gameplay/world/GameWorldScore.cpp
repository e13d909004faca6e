// The run's score: points for each second driven fast, near misses and the
// bonus queue; distances and counts for missions and achievements; the
// announcements at the start of a run and the new-best banner.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Orvo;

namespace {

// The one-second accumulator of the per-second points: one for the program,
// so a new run goes on counting where the last one stopped.
float gScoreAccumulator = 0.0f;
void resetAccumulator() { gScoreAccumulator = 0.0f; }
// The flag exists so that the registration runs during static initialisation, before any run
// starts. Without it RunRandom would not know of this accumulator.
const bool gAccumulatorResetRegistered = RunRandom::addStaticReset(&resetAccumulator);

// Increase adds the value to the mission's count; callers that hold a running total, such as
// seconds or metres so far, must pass Set or the total would be added again on each report.
void mission(int32_t type, int32_t value, eUpdateMissionType::Enum mode = eUpdateMissionType::Increase) {
    if (cMissionData* missions = cMissionData::getSingleton()) missions->updateMission(type, value, mode);
}

void achievement(int32_t type, int32_t value) {
    if (cAchievements* achievements = cAchievements::getSingleton()) {
        achievements->updateAchievements(type, value, eUpdateAchievementType::Increase);
    }
}

int32_t roundToInt(float v) { return static_cast<int32_t>(std::lround(v)); }

// Grows by 0.7 in 0.1 s, shrinks back in 0.1 s, waits 0.2 s and is removed.
cGuiFiniteTimeAction* makePopAndRemove() {
    return new cGuiSequence(GuiLinearBy(0.1f, cWidget::getPropertyScale(), 0.7f),
                            GuiLinearBy(0.1f, cWidget::getPropertyScale(), -0.7f), new cGuiDelay(0.2f),
                            new cGuiRemove(), nullptr);
}

void popAndRemove(cWidget* widget) { widget->runAction(makePopAndRemove()); }

const char* const kPointsFont = "fonts/font_big.fnt";

}  // namespace

// Label i and action i belong together, so the two lists must always grow in step. Room is
// reserved for the full number but only half is made in advance; takePopLabel fills the rest on
// demand without moving the lists. Calling this again adds nothing once half is there.
void cGameWorldVrenn::makePopLabels() {
    mPopLabels.reserve(kPopLabelRoom);
    mPopActions.reserve(kPopLabelRoom);
    while (mPopLabels.size() < kPopLabelRoom / 2) {
        mPopLabels.emplace_back(new cLabel(cLocalizedString("0", false), kPointsFont));
        mPopLabels.back()->reserveActions(1);  // its pop runs without growing the list
        mPopActions.emplace_back(makePopAndRemove());
    }
}

bool cGameWorldVrenn::reuseKeptLabel(cLabel* label, const cGuiFiniteTimeAction* action, const char* text) {
    // A kept label is free only when it hangs nowhere and the lists hold the sole references to it
    // and to its action. A refusal leaves the label untouched, so one that is still on screen does
    // not change its text halfway through its pop.
    if (label->getParent() || label->getRefCount() != 1 || action->getRefCount() != 1) return false;
    if (label->getActionCount() != 0) return false;
    label->setOpacity(1.0f);
    label->setRotation(0.0f);
    label->setColor(sGuiColor3f{1, 1, 1});
    label->setVisible(true);
    // Equal text is left alone, which spares setting it again when the same points come up
    // repeatedly.
    if (std::strcmp(label->getLocalizedText(), text) != 0) label->setLocalizedText(text);
    return true;
}

// Hands out a label together with its matching action. The caller must add the label to a parent
// and run the action before asking for another: only those two steps mark the pair as taken, and
// otherwise the next call would return it again.
cLabel* cGameWorldVrenn::takePopLabel(const char* text, cGuiFiniteTimeAction*& pop) {
    for (size_t i = 0; i < mPopLabels.size(); ++i) {
        cLabel* label = mPopLabels[i].get();
        if (!reuseKeptLabel(label, mPopActions[i].get(), text)) continue;
        // The pop's grow and shrink may leave the scale a rounding off 1.
        label->setScale(1.0f);
        pop = mPopActions[i].get();
        return label;
    }
    cLabel* label = new cLabel(cLocalizedString(text, false), kPointsFont);
    pop = makePopAndRemove();
    // A new pair is kept only while it fits the reserved room. Beyond that the label is handed out
    // just for this one pop and is not reused.
    if (mPopLabels.size() < mPopLabels.capacity()) {
        mPopLabels.emplace_back(label);
        mPopActions.emplace_back(pop);
    }
    return label;
}

float cGameWorldVrenn::getScoreAccumulator() { return gScoreAccumulator; }
void cGameWorldVrenn::resetScoreAccumulator() { resetAccumulator(); }

// Starts at 1 and gains 1 for each full step of fast driving: 2.4 steps give floor(2.4) + 1 = 3.
// There is no upper limit here, so code that awards points takes the smaller of this and
// kMaxMultiplier.
int cGameWorldVrenn::getSpeedingScoreBonusMul() const {
    return static_cast<int>(std::floor(mSpeedingTime / kMultiplierStep)) + 1;
}

void cGameWorldVrenn::playSoundSlot(eSound::Enum slot) {
    // The observer is told before the bank is looked up, so it hears of the request even when
    // there is no sound to play. playSoundFile2D does the same, with -1 in place of the slot.
    if (mSoundObserver) mSoundObserver(mSoundObserverUser, slot, nullptr);
    cSoundData* bank = cSoundData::getSingleton();
    cSoundInstance* instance = bank ? bank->getSoundInstance(slot) : nullptr;
    if (instance) instance->play(false, false, 1.0f);
}

void cGameWorldVrenn::playSoundFile2D(const char* file, float volume) {
    if (!file) return;
    if (mSoundObserver) mSoundObserver(mSoundObserverUser, -1, file);
    cAudioEngine* audio = cAudioEngine::getSingleton();
    if (!audio) return;
    if (cSoundSource* source = audio->playSound2D(file, 0)) source->setVolume(volume);
}

// Called with the frame time, it keeps the fast-driving clock, pays out at most one queued bonus
// and, once a second has gathered, awards the points for driving.
void cGameWorldVrenn::updateScore(float dt) {
    cActorPlayerCar* car = mPlayerCar;
    const float top = car ? car->getTopSpeed() : 0.0f;
    const float speed = car ? car->getSpeed() : 0.0f;
    if (mRunState == eRunState::Running) {
        // Strictly above 80 per cent: with a top speed of 100, a speed of 81 adds time and 80 sets
        // it back to zero. Outside the Running state the time stands still, so bonuses paid during
        // a crash keep the multiplier the player had.
        if (car && speed > 0.8f * top) {
            mSpeedingTime += dt;
        } else {
            mSpeedingTime = 0.0f;
        }
    }
    if (mRunState != eRunState::Running && mRunState != eRunState::Crashed) return;

    const bool freeRide = mFreeRide != 0;
    if (!mBonusQueue.empty()) {
        // One value per call, so three queued bonuses are shown over three frames. Missions and
        // achievements receive the plain value, while addBonusScoreAnim multiplies it for the run
        // score.
        const int value = mBonusQueue.front();
        mBonusQueue.erase(mBonusQueue.begin());
        addBonusScoreAnim(value);
        mission(eMissionTypes::Score, value);
        mission(eMissionTypes::ScoreInRun, value);
        if (!freeRide) achievement(eAchiTypes::Score, value);
    }

    gScoreAccumulator += dt;
    if (gScoreAccumulator < 1.0f) return;
    // Set to zero without keeping the surplus: 1.016 becomes 0, and a single long frame of 2.5 s
    // pays once.
    gScoreAccumulator = 0.0f;

    if (mSpeedingTime > 0.0f) {
        mission(eMissionTypes::SpeedingTime, static_cast<int32_t>(mSpeedingTime), eUpdateMissionType::Set);
    }
    float factor = 0.0f;
    // Three bands. With a top speed of 100, a speed of 40 earns nothing, 60 earns factor 1, and 90
    // earns the capped multiplier.
    if (car && !(speed < 0.5f * top)) {
        factor = speed > 0.8f * top ? static_cast<float>(std::min(getSpeedingScoreBonusMul(), kMaxMultiplier)) : 1.0f;
    }
    const float twoWay = mTwoWay ? 2.0f : 1.0f;
    // Difficulty level 1 with a multiplier of 3 on a two-way road gives 2 * 3 * 2 = 12 points for
    // the second.
    const int32_t points = roundToInt(static_cast<float>(mDifficultyLevel + 1) * factor * twoWay);
    if (cUserData* user = cUserData::getSingleton()) user->mRunScore += points;
    mission(eMissionTypes::Score, points);
    mission(eMissionTypes::ScoreInRun, points);
    if (!freeRide) achievement(eAchiTypes::Score, points);
}

void cGameWorldVrenn::addBonusScoreAnim(int value) {
    if (mFreeRide) return;
    const int points = value * std::min(getSpeedingScoreBonusMul(), kMaxMultiplier);
    if (cUserData* user = cUserData::getSingleton()) user->mRunScore += points;
    cActorPlayerCar* car = mPlayerCar;
    if (!car || !mHudLayer) return;
    // A wrecked car's getPosition is its body's.
    const sGuiVec2 at = projectToHud(car->getPosition());
    char text[16];
    std::snprintf(text, sizeof text, "%d", points);
    // Decides the look: a bonus of 2, or any bonus while the car is a physics wreck, appears on a
    // tilted hit effect; the others use a plain label from the kept ones.
    const bool wrecked = car->isDynamic();
    if (value == 2 || wrecked) {
        cLabel* label = new cLabel(cLocalizedString(text, false), kPointsFont);
        cSprite* effect = new cSprite("images/hit_effect.png");
        effect->setPosition(at);
        // Taking 25 off lets the effect tilt either way, and the rest turns degrees into radians:
        // a draw of 40 gives 15 degrees, about 0.26.
        effect->setRotation(static_cast<float>(RunRandom::drawMod(50) - 25) * 3.14159265f / 180.0f);
        label->setPosition(effect->getContentSize() * 0.5f);
        effect->addChild(label, 0);
        mHudLayer->addChild(effect, 2);
        // The action runs on the effect, so the label inside it grows with it and leaves with it.
        popAndRemove(effect);
    } else {
        cGuiFiniteTimeAction* pop = nullptr;
        cLabel* label = takePopLabel(text, pop);
        label->setPosition(at);
        mHudLayer->addChild(label, 2);
        label->runAction(pop);
    }
}

void cGameWorldVrenn::overTake(cActorVehicleAI* car) {
    if (mRunState != eRunState::Running || !car) return;
    const bool freeRide = mFreeRide != 0;
    mission(eMissionTypes::Overtakes, 1);
    mission(eMissionTypes::OvertakesInRun, 1);
    if (!freeRide) {
        achievement(eAchiTypes::Overtakes, 1);
        achievement(eAchiTypes::Overtakes2, 1);
    }
    cActorPlayerCar* player = mPlayerCar;
    if (!player) return;
    // The free space between the sides of the two cars: the distance of their centres less half of
    // each width. Centres 2.5 apart with widths of 1.8 and 2.0 leave 2.5 - 0.9 - 1.0 = 0.6. A
    // negative gap also passes the test below; a player in the air does not.
    const float gap = std::fabs(car->getPosition().x - player->getPosition().x) - 0.5f * player->getWidth() -
                      0.5f * car->getWidth();
    if (!(gap <= kNearMissGap) || player->getJumpHeight() > 0.0f) return;
    mission(eMissionTypes::NearMisses, 1);
    mission(eMissionTypes::NearMissesInRun, 1);
    if (!freeRide) {
        achievement(eAchiTypes::NearMisses, 1);
        achievement(eAchiTypes::NearMisses2, 1);
    }
    // Up to here the near miss counts for missions even while the player is carried or in a free
    // ride; the sound, the points and the label are for ordinary driving only.
    if (player->isCarried() || freeRide) return;
    playSoundFile2D("sounds/nearmiss.wav", 0.5f);
    const int32_t points = 3 * std::min(getSpeedingScoreBonusMul(), kMaxMultiplier);
    if (cUserData* user = cUserData::getSingleton()) user->mRunScore += points;
    mission(eMissionTypes::Score, points);
    mission(eMissionTypes::ScoreInRun, points);
    achievement(eAchiTypes::Score, points);
    if (!mHudLayer) return;
    const vec3 p = player->getPosition();
    // Places the label on the side where the other car was passed: a smaller x than the player's
    // gives -1, half a car width towards it.
    const float side = car->getPosition().x < p.x ? -1.0f : 1.0f;
    const sGuiVec2 at = projectToHud(vec3(p.x + side * 0.5f * player->getWidth(), p.y, p.z));
    char text[16];
    std::snprintf(text, sizeof text, "%d", points);
    cGuiFiniteTimeAction* pop = nullptr;
    cLabel* label = takePopLabel(text, pop);
    label->setPosition(at);
    mHudLayer->addChild(label, 2);
    label->runAction(pop);
}

void cGameWorldVrenn::updateMissions(float) {
    const float d = mRunDistance - mMissionDistance;
    if (!(d > 1.0f)) return;
    const float whole = std::round(d);
    const int32_t n = static_cast<int32_t>(whole);
    // Moves the mark by the whole metres reported and leaves the rest for the next call. With the
    // mark at 103.0 and the run at 105.4, d is 2.4, 2 metres are reported and the mark becomes
    // 105.0. Rounding up works too: for 1.7 the mark lands 0.3 ahead of the run.
    mMissionDistance = mRunDistance - (d - whole);
    if (cUserData* user = cUserData::getSingleton()) user->mCarrierDistance += d;
    if (mFreeRide) return;
    mission(eMissionTypes::Distance, n);
    mission(eMissionTypes::DistanceInRun, n);
    const int lane = getPlayerCarLane();
    if (mTwoWay && (lane == 1 || lane == 2)) {
        mission(eMissionTypes::Oncoming, n);
        mission(eMissionTypes::OncomingInRun, n);
    }
    achievement(eAchiTypes::Distance, n);
    if (mSpeedingTime > 0.1f) {
        mission(eMissionTypes::Speeding, n);
        mission(eMissionTypes::SpeedingInRun, n);
    }
    // The stretch in one lane grows only while the lane stays the same. A change starts again from
    // zero and drops the metres of this step, so the missions below are told 0 and the count
    // resumes on the next report. They use Set because the stretch is already a total.
    if (lane == mOneLaneLane) {
        mOneLaneMetres += d;
    } else {
        mOneLaneLane = lane;
        mOneLaneMetres = 0.0f;
    }
    const int32_t metres = roundToInt(mOneLaneMetres);
    mission(eMissionTypes::OneLane, metres, eUpdateMissionType::Set);
    mission(eMissionTypes::OneLaneInRun, metres, eUpdateMissionType::Set);
}

void cGameWorldVrenn::addAnnouncements() {
    if (mFreeRide) return;
    cAnnouncer* announcer = cAnnouncer::getSingleton();
    if (!announcer) return;
    char text[256];
    const cLeaderboards* boards = cLeaderboards::getSingleton();
    const int32_t record = boards ? boards->getRecordForCurrent() : 0;
    if (record > 0) {
        std::snprintf(text, sizeof text, "Best score #FFF028%d#FFFFFF", record);
        announcer->addAnnouncement("Beat your highscore!", text, false);
    }
    const cWordGame* words = cWordGame::getSingleton();
    if (words && !words->isFinished()) {
        std::snprintf(text, sizeof text, "Collect the letters of #FFF028'%s'#FFFFFF for a reward!",
                      words->getCurrentWord().c_str());
        announcer->addAnnouncement("Wordgame", text, false);
    }
    const cUserData* user = cUserData::getSingleton();
    // Both limits are excluded, so 81 to 99 coins qualify: 93 coins announce 7 more.
    if (user && user->mCoins > 80 && user->mCoins < 100) {
        std::snprintf(text, sizeof text, "Collect #FFF028%d#FFFFFF more coins to open a prize box!", 100 - user->mCoins);
        announcer->addAnnouncement("Almost there!", text, false);
    }
}

void cGameWorldVrenn::ShowHighscore() {
    const cLeaderboards* boards = cLeaderboards::getSingleton();
    const cUserData* user = cUserData::getSingleton();
    // An equal score is no new best. The method does not remember having shown the banner, so a
    // caller that asks on every frame must keep track itself, or each call adds another one.
    if (!boards || !user || user->mRunScore <= boards->getRecordForCurrent()) return;
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) return;
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    root->addChild(layer, INT_MAX);
    // The layer goes after 3.1 s; the second removal at 4 s finds it gone and does nothing.
    layer->runAction(new cGuiSequence(new cGuiDelay(3.1f), new cGuiRemove(), nullptr));
    layer->runAction(new cGuiSequence(new cGuiDelay(4.0f), new cGuiRemove(), nullptr));

    cSprite* banner = new cSprite("images/HUD/HUD_mission_completed.png");
    banner->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    // Anchored by its top edge at y = 0, the banner starts just below the layer's bottom edge, out
    // of sight.
    banner->setPosition(sGuiVec2(480.0f, 0.0f));
    layer->addChild(banner, 0);
    const sGuiVec2 size = banner->getContentSize();
    cSprite* badge = new cSprite("images/general/high_score_badge.png");
    badge->setAnchorPoint(sGuiVec2(0.0f, 0.5f));
    badge->setPosition(sGuiVec2(0.05f * size.x, 0.5f * size.y));
    banner->addChild(badge, 0);
    cLabel* label = new cLabel(cLocalizedString("CONGRATULATIONS! NEW HIGHSCORE!", true), "fonts/font_small.fnt");
    label->setPosition(size * 0.5f);
    label->setScale(0.5f);
    banner->addChild(label, 1);
    // Slides up by its own height in 0.5 s, stands for 2 s and fades in 0.5 s. That ends at 3.0 s,
    // shortly before the layer is removed at 3.1 s, so the fade is seen to its end.
    banner->runAction(new cGuiSequence(GuiLinearTo(0.5f, cWidget::getPropertyPosition(), sGuiVec2(480.0f, size.y)),
                                       new cGuiDelay(2.0f),
                                       GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f), nullptr));
    // The badge and the label get fades of their own, timed to the banner's: the 2.5 s wait equals
    // its slide of 0.5 s plus its stand of 2 s. A change to the banner's times must be repeated
    // here and in the removal of the layer.
    for (cWidget* w : {static_cast<cWidget*>(badge), static_cast<cWidget*>(label)}) {
        w->runAction(new cGuiSequence(new cGuiDelay(2.5f), GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f),
                                      nullptr));
    }
}
