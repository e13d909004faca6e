// Pick-ups and road events of the run: coin rows from 200 m on, the word
// game's letters, jump ramps, the markers and road events the player has
// passed, and the tutorial actions that triggers ask for.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WordGame.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

namespace {

// Runs the pick-ups along the road by distance: coins, letters, ramps and planes come up when the
// run passes a mark, and coins, letters and ramps are released once they fall behind. Each spawn
// hands its actor to the world through addActor; coins and ramps are also noted in mCoins and
// mJumpers, while letters are found by scanning the world's actors. A hit enters through
// onPickupHit, which passes coins and letters to their collect methods. Because the side lists
// hold plain pointers, an actor has to leave its list in the same step that releases it.
const char* const kCoinSounds[3] = {"sounds/pickup/coinpick1.wav", "sounds/pickup/coinpick2.wav",
                                    "sounds/pickup/coinpick3.wav"};

// A null pointer counts as not live, so the result of a failed cast can be passed straight in.
bool isLive(const cActor* actor) { return actor && actor->getState() == eActorState::Created; }

// The actor as a letter, from its class record alone: the class has no
// subclasses of its own record, so one compare answers what object_cast would
// (the letters' scan looks at every actor every frame). Without a registered
// class, object_cast.
cActorLetter* letterOf(cActor* actor) {
    const cClassInfo* letter = cActorLetter::mClassInfo;
    if (!letter || !actor) return object_cast<cActorLetter>(actor);
    return actor->getClass() == letter ? static_cast<cActorLetter*>(actor) : nullptr;
}

}  // namespace

// ---- coins

void cGameWorldVrenn::preFillPickups() {
    mCoins.reserve(kCoinFleetRoom);
    cSharedName name;
    name.set(cActorCoin::kModel);
    name.set(cActorCoin::kPhysics);
    // Up to 5 coins stand on the road at once, the ones collected wait a frame for the purge, and a
    // plane drops some.
    preFillModelNodes(cActorCoin::kModel, kPreFilledCoinNodes, false);
    // Coin nodes are already filled by now, so without a word game only the letters' part is left
    // out.
    const cWordGame* words = cWordGame::getSingleton();
    if (!words) return;
    if (!words->getPhysicsFile().empty()) name.set(words->getPhysicsFile().c_str());
    // One letter is out at a time.
    std::vector<std::string> meshes;
    const std::string& word = words->getCurrentWord();
    for (size_t i = 0; i < word.size(); ++i) {
        const cLetter* letter = words->getLetter(word.substr(i, 1).c_str());
        if (!letter) continue;
        std::string mesh = letter->mMesh;
        // A letter with "." or nothing as its mesh uses the word game's default one.
        if (mesh == "." || mesh.empty()) mesh = words->getDefaultLetterMesh();
        // Each mesh is filled once even when letters repeat or share the default: a word like
        // LEVEL has five letters but needs three meshes at most.
        if (mesh.empty() || std::find(meshes.begin(), meshes.end(), mesh) != meshes.end()) continue;
        meshes.push_back(mesh);
        name.set(mesh.c_str());
        preFillModelNodes(mesh.c_str(), 1, false);
    }
}

cActorCoin* cGameWorldVrenn::spawnCoin(int lane, float runDistance, float height) {
    // A coin collected or left behind is made a new one for the next row.
    cActorCoin* coin = findSpare(mCoinFleet);
    // A spare coin that refuses to renew is passed over and a new one is made instead.
    if (!coin || !coin->renew()) {
        coin = new cActorCoin();
        if (mCoinFleet.size() < mCoinFleet.capacity()) mCoinFleet.emplace_back(coin);
    }
    coin->nameCoinFiles();
    if (!addActor(coin)) return nullptr;  // the world's list owns it from here
    coin->setPosition(runDistance, lane, height);
    // Only coins the world accepted get here, so a failed addActor leaves nothing behind in
    // mCoins.
    mCoins.push_back(coin);
    return coin;
}

// Coins more than 10 behind are dropped first, in free ride too; then at most one new row is laid,
// and only with a player car at half its top speed or more.
void cGameWorldVrenn::updateCoins(float) {
    const float behind = mRunDistance - 10.0f;
    // The index stays put after an erase, because the next coin has slid into the freed place.
    for (size_t i = 0; i < mCoins.size();) {
        cActorCoin* coin = mCoins[i];
        if (coin->getRunDistance() < behind) {
            releaseActor(coin);
            mCoins.erase(mCoins.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (mFreeRide || !mPlayerCar) return;
    if (mPlayerCar->getSpeed() < 0.5f * mPlayerCar->getTopSpeed()) return;
    if (!(mRunDistance - mLastCoinRow > kCoinRowInterval)) return;
    const int lane = RunRandom::drawMod(kLaneCount);
    spawnCoin(lane, mRunDistance + kCoinAhead, 0.0f);
    mLastCoinRow = mRunDistance;
    // Ten of the hundred values, 0 to 9, turn the single coin into a longer row.
    if (RunRandom::drawMod(100) <= 9) {
        const int k = RunRandom::drawMod(3);
        // k is 0 to 2, so 2 to 4 coins follow the first, 10 apart in the same lane. With k = 1
        // they stand 10, 20 and 30 beyond it, which makes a row of four.
        for (int j = 1; j <= k + 2; ++j) spawnCoin(lane, mRunDistance + kCoinAhead + 10.0f * j, 0.0f);
    }
}

// The section comes in the measure of mPlayerDistance, while coins are placed by mRunDistance, so
// both ends are shifted first. With 500 run and 480 for the player, a section from 600 to 650
// becomes 620 to 670.
void cGameWorldVrenn::removeCoinsInSection(float from, float to) {
    const float shift = mRunDistance - mPlayerDistance;
    from += shift;
    to += shift;
    int k = 0;
    for (cActorCoin* coin : mCoins) {
        const float d = coin->getRunDistance();
        // Coins are moved, not released: those strictly inside go to the section's end and on from
        // there in steps of 20, so with an end of 670 they land at 670, 690 and 710. They keep
        // their lane but come down to height 0.
        if (d > from && d < to) coin->setPosition(to + 20.0f * k++, coin->getLane(), 0.0f);
    }
    k = 0;
    for (size_t i = 0; i < mActors.size(); ++i) {
        cActorLetter* letter = object_cast<cActorLetter>(mActors[i].get());
        if (!isLive(letter)) continue;
        const float d = letter->getRunDistance();
        if (d > from && d < to) letter->setPosition(d + 20.0f * k++, letter->getLaneIndex());
    }
}

void cGameWorldVrenn::CoinMagnet() {
    for (cActorCoin* coin : mCoins) {
        // The reach counts both ways: at 300, coins between 285 and 315 are drawn in. This only
        // sets the flag; the coin is paid for in collectCoin.
        if (std::fabs(coin->getRunDistance() - mRunDistance) < 15.0f) coin->setAttracted(true);
    }
}

void cGameWorldVrenn::collectCoin(cActorCoin* coin, bool countAchievement) {
    if (!coin || coin->isCollected()) return;
    // Marked before anything is paid, so a second hit on the same coin stops at the check above.
    coin->setCollected(true);
    if (cUserData* user = cUserData::getSingleton()) {
        ++user->mCoins;
        ++user->mRunCoins;
    }
    // The position is read here, before the coin is released below.
    animateCoinToCounter(coin->getPosition(), true);
    // This changes mCoins, so collectCoin must not be called from inside a loop over that list.
    mCoins.erase(std::remove(mCoins.begin(), mCoins.end(), coin), mCoins.end());
    releaseActor(coin);
    if (cMissionData* missions = cMissionData::getSingleton()) {
        missions->updateMission(eMissionTypes::Coins, 1, eUpdateMissionType::Increase);
        missions->updateMission(eMissionTypes::CoinsInRun, 1, eUpdateMissionType::Increase);
    }
    // With countAchievement false the coin is still paid and still counts for the missions.
    if (countAchievement) {
        if (cAchievements* achievements = cAchievements::getSingleton()) {
            achievements->updateAchievements(eAchiTypes::Coins, 1, eUpdateAchievementType::Increase);
        }
    }
    playSoundFile2D(kCoinSounds[RunRandom::drawMod(3)], 1.0f);
}

// ---- letters

std::vector<cActorLetter*> cGameWorldVrenn::getLetters() const {
    // Gathered afresh from the world's actors on every call. The pointers own nothing, so use them
    // at once rather than keep them.
    std::vector<cActorLetter*> letters;
    for (const shared_ptr<cActor>& actor : mActors) {
        cActorLetter* letter = object_cast<cActorLetter>(actor.get());
        if (isLive(letter)) letters.push_back(letter);
    }
    return letters;
}

void cGameWorldVrenn::collectLetter(cActorLetter* letter) {
    if (!letter || letter->isCollected()) return;
    const cWordGame* words = cWordGame::getSingleton();
    // Once the word is finished, the letter no longer flies to the counter, but the sound and the
    // collecting stay the same.
    if (!words || !words->isFinished()) animateLetterToCounter(letter->getPosition(), letter->getLetterText(), true);
    playSoundSlot(eSound::LetterPick);
    // The letter is only marked here; updateWordGameLetters releases it on a later pass.
    letter->collect();
    mWordLabelRefresh = 1;
}

void cGameWorldVrenn::updateWordGameLetters(float) {
    if (mFreeRide) return;
    // A negative mNextLetter means that no mark is set. spawnLetter leaves it so after a success,
    // and the next call draws a new one.
    const bool drawMark = mNextLetter < 0.0f;
    if (drawMark) {
        // The letters to go wait for a later frame.
        mNextLetter = mRunDistance + 250.0f + static_cast<float>(RunRandom::drawMod(250));
        return;
    }
    const float behind = mRunDistance - 50.0f;
    forEachLetter([&](cActor* actor) {
        cActorLetter* letter = letterOf(actor);
        if (!isLive(letter)) return;
        if (letter->isCollected() || letter->getRunDistance() < behind) releaseActor(letter);
    });
    if (mRunState == eRunState::Running && mRunDistance > mNextLetter) spawnLetter();
}

void cGameWorldVrenn::spawnLetter() {
    cWordGame* words = cWordGame::getSingleton();
    cLetter* letter = words ? words->getRandomLetterFromCurrentWord() : nullptr;
    // Leaving early keeps mNextLetter as it is, so the spawn is tried again on the next update
    // while the run goes on.
    if (!letter) return;
    cActorLetter* actor = cActorLetter::createWithLetter(letter);
    if (!actor) return;
    actor->setScale(kLetterScale);
    if (!addActor(actor)) return;
    actor->setPosition(mRunDistance + 100.0f, 1 + RunRandom::drawMod(kLaneCount));
    mNextLetter = -1.0f;
}

// ---- road events

void cGameWorldVrenn::updateEvents(float dt) {
    if (dt >= 0.0f) {
        // Never while a carrier is on the road.
        if (mNextPlane > 0.0f && mNextPlane < mRunDistance && !hasCarrier()) {
            // A plane that is due waits for the car to be fast enough: the mark stays until then.
            // In free ride the mark is used up without a plane.
            if (mPlayerCar && mPlayerCar->getSpeed() > 0.5f * mPlayerCar->getTopSpeed()) {
                if (!mFreeRide) spawnPlane();
                mNextPlane = -1.0f;
            }
        }
        // Also catches the -1 set just above, so the new mark is drawn in the same call. At 5000
        // with a draw of 400, the next plane is due from 7400.
        if (mNextPlane < 0.0f) mNextPlane = mRunDistance + 2000.0f + static_cast<float>(RunRandom::drawMod(1250));
    }
    // Finished planes and crossing traffic go; the crossing infos are rebuilt (GameWorldCrossing.cpp).
    updateCrossingEvents(dt);
    // Spawn points, triggers, AI stoppers and road-block spawn points left behind (GameWorldEvents.cpp).
    releasePassedMarkers(dt);
}

// ---- jump ramps

cActorJumper* cGameWorldVrenn::spawnJumper(float z, int lane) {
    cActorJumper* ramp = new cActorJumper();
    ramp->setRenderModelFilename(cActorJumper::kModel);
    ramp->setPhysicsFilename(cActorJumper::kPhysics);
    // z is a place in the scene, not a run distance; updateJumpers compares it with the car's own
    // z.
    ramp->setPosition(vec3(getLaneTableX(lane), 0.0f, z));
    if (!addActor(ramp)) return nullptr;
    mJumpers.push_back(ramp);
    return ramp;
}

void cGameWorldVrenn::updateJumpers() {
    if (!mPlayerCar) return;
    // Ramps left behind have the larger z: with the car at -200 the limit is -190, and a ramp at
    // -185 goes.
    const float limit = mPlayerCar->getPosition().z + 10.0f;
    for (size_t i = mJumpers.size(); i-- > 0;) {
        if (mJumpers[i]->getPosition().z > limit) {
            releaseActor(mJumpers[i]);
            mJumpers.erase(mJumpers.begin() + static_cast<std::ptrdiff_t>(i));
            // At most one ramp goes per call; others that are behind wait for the next calls.
            return;
        }
    }
}

// ---- tutorial

void cGameWorldVrenn::DelayedTutorial(eTutorialActions::Enum action) { mDelayedTutorial.push_back(action); }

void cGameWorldVrenn::RunDelayedTutorialAction() {
    if (mDelayedTutorial.empty()) return;
    const eTutorialActions::Enum action = mDelayedTutorial.front();
    // Taken off the queue before it runs, so it cannot run twice. Without a tutorial it is simply
    // dropped.
    mDelayedTutorial.erase(mDelayedTutorial.begin());
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Tutorial(action, nullptr);
}

// ---- the hit rules of the pick-ups

bool cGameWorldVrenn::onPickupHit(cActor* other) {
    // True means the hit was a pick-up's and has been dealt with, even when nothing happened, as
    // with a used ramp; false leaves the hit to the caller.
    cActorPlayerCar* player = mPlayerCar;
    if (cActorJumper* ramp = object_cast<cActorJumper>(other)) {
        // A ramp throws the car up once. While the car is dynamic nothing happens and the ramp
        // stays armed.
        if (ramp->isArmed() && player && !player->isDynamic()) {
            playSoundSlot(eSound::Jump);
            player->setJumpVelocity(8.0f);
            ramp->setArmed(false);
        }
        return true;
    }
    if (cActorLetter* letter = object_cast<cActorLetter>(other)) {
        collectLetter(letter);
        return true;
    }
    if (cActorCoin* coin = object_cast<cActorCoin>(other)) {
        collectCoin(coin, true);
        return true;
    }
    return false;
}

// Covers coins and ramps only; letters are not in these lists and are left alone.
void cGameWorldVrenn::clearPickups() {
    for (cActorCoin* coin : mCoins) releaseActor(coin);
    mCoins.clear();
    for (cActorJumper* ramp : mJumpers) releaseActor(ramp);
    mJumpers.clear();
}
