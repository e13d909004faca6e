// The player car's special features, fired by the use key and chosen by the
// vehicle id, with their per-frame animations; the car's model animations and
// its mesh particles (the combine harvester's bales).
#include "game/gameplay/vehicles/ActorPlayerCar.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"

#include <cmath>

using namespace Orvo;

namespace {

const char* const kShellPhysics = "models/etc/tankshell.xml";
const char* const kLaserSounds[3] = {"sounds/laser/laser1.wav", "sounds/laser/laser2.wav", "sounds/laser/laser3.wav"};

// The laser's sound turn: 1, 2, 3, 1, ... for the whole program; a scripted run starts it over.
int32_t gLaserCounter = 1;
void resetLaserCounter() { gLaserCounter = 1; }
// Initialising this constant is what registers the reset; createSpecials mentions it only so that
// it counts as used.
const bool gLaserReset = RunRandom::addStaticReset(&resetLaserCounter);

// The slot, filled with its variants (and cached) the first time it is asked for.
void fillSlotOnce(eSound::Enum id, const char* a, const char* b = nullptr) {
    // A slot that already exists is left alone, so repeated uses of a feature neither add variants
    // again nor cache twice.
    cSoundData* bank = cSoundData::getSingleton();
    if (!bank || bank->getSoundInstance(id)) return;
    if (cSoundInstance* slot = bank->createSoundInstanceWithSoundsByAlias(id, a, b, nullptr)) slot->cache();
}

void play3D(const char* file, const vec3& at, float volume) {
    cAudioEngine* audio = cAudioEngine::getSingleton();
    // Without an audio engine, or when no source comes back, the sound is skipped silently.
    cSoundSource* source = audio ? audio->playSound3D(file, 0) : nullptr;
    if (!source) return;
    source->setPosition(at.x, at.y, at.z);
    source->setVolume(volume);
}

}  // namespace

// The number of the next laser sound, 1 to 3, not of the last one played.
int32_t cActorPlayerCar::getLaserCounter() { return gLaserCounter; }

// An unknown vehicle still gets an animation object, with an empty file name. The particle system
// is made for each car, but only vehicle 45 registers a mesh type in it.
void cActorPlayerCar::createSpecials() {
    (void)gLaserReset;
    const cGameData* data = cGameData::getSingleton();
    const cVehicleData* vehicle = data ? data->getVehicleByID(mVehicleID) : nullptr;
    mAnimation.setAnimationsFile(vehicle ? vehicle->mAnimations : std::string());
    mAnimation.create(mRenderNode);
    mAnimation.PlayAnimation("drive", false);
    // Deleting the former system first lets this run again without leaking it.
    delete mMeshParticles;
    mMeshParticles = new cMeshParticleSystem(mWorld);
    if (mVehicleID == 45) {
        mMeshParticles->addType(0, "models/effects/combine_bale.h3d", "models/effects/combine_bale.xml", 1.0f);
    }
}

// The pointer is nulled after the delete, so a second call does no harm and CombineSpecialUpdate
// can test it. Clearing mShots drops this car's references without asking the world to release the
// shells.
void cActorPlayerCar::destroySpecials() {
    delete mMeshParticles;
    mMeshParticles = nullptr;
    mShots.clear();
}

// Returns null when there is no world or the world refuses the actor; in both cases nothing is
// added to mShots. The offset is added along the world axes, not turned with the car.
cActorProjectile* cActorPlayerCar::shoot(const char* model, float scale, const vec3& offset, float ahead) {
    if (!mWorld) return nullptr;
    cActorProjectile* shell = cActorProjectile::createWithFile(model, kShellPhysics);
    shell->setScale(scale);
    if (!mWorld->addActor(shell)) return nullptr;
    const vec3 at = getPosition();
    shell->setPosition(vec3(at.x + offset.x, at.y + offset.y, at.z + offset.z));
    cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(mWorld);
    // In a run world the player's distance there is the starting point; in another world the car's
    // own road distance stands in.
    const float distance = run ? run->getPlayerDistance() : mRoadDistance;
    // The shell is launched 25 m/s faster than the car: at 20 m/s it gets 45, so it pulls ahead by
    // 25 m each second while the car keeps its speed.
    shell->Shoot(distance + ahead, mSpeed + 25.0f);
    // The shared reference keeps the shell alive until releaseFarShots or destroySpecials drops
    // it.
    mShots.push_back(shared_ptr<cActor>(shell));
    return shell;
}

// Does nothing while mDynamic is set. Otherwise it checks the cooldown for the timed vehicles and
// then runs the feature of the vehicle id; the remaining features fire on each call.
void cActorPlayerCar::UseSpecialCarFeature() {
    if (mDynamic) return;
    // The features that wait for their cooldown and start it.
    const bool timed = mVehicleID == 8 || mVehicleID == 18 || mVehicleID == 40 || mVehicleID == 45 ||
                       mVehicleID == 50;
    if (timed) {
        if (isSpecialOnCooldown()) return;
        // The cooldown starts before the feature runs, so it is spent even if shoot then returns
        // null.
        useSpecial();
    }
    switch (mVehicleID) {
        case 5:
            playSound(eSound::Roar);
            break;
        case 8:
            fillSlotOnce(eSound::PoliceSiren, "policesiren");
            playSound(eSound::PoliceSiren);
            // Each use flips the siren state and the mesh follows it, while the sound is played on
            // both the on and the off press.
            mSirenOn = !mSirenOn;
            setSpecialMeshVisible(mSirenOn);
            break;
        case 15:
            fillSlotOnce(eSound::Bark, "bark", "bark2");
            playSound(eSound::Bark);
            break;
        case 18:
            shoot("models/etc/tankshell.h3d", 5.0f, vec3(-0.05f, 0.7f, -0.95f), 0.95f);
            setSpecialMeshVisible(true);
            mSpecialEffectTime = 0.31f;
            mSpecialTime = 0.0f;
            fillSlotOnce(eSound::TankShot, "tankshot");
            playSound(eSound::TankShot);
            break;
        case 28:
            playSound(eSound::Roar);
            setSpecialMeshVisible(true);
            mSpecialEffectTime = 1.0f;
            mSpecialTime = 0.0f;
            break;
        case 35:
            fillSlotOnce(eSound::Meow, "meow");
            playSound(eSound::Meow);
            break;
        case 40:
            shoot("models/effects/laser.h3d", 1.0f, vec3(-0.05f, 0.0f, -0.05f), 0.05f);
            // The counter runs from 1, the array from 0. The sound is played even if no shot could
            // be made.
            play3D(kLaserSounds[gLaserCounter - 1], getPosition(), 0.7f);
            // The remainder wraps the turn: 1 becomes 2, 2 becomes 3, and 3 % 3 + 1 gives 1 again.
            gLaserCounter = gLaserCounter % 3 + 1;
            mSpecialTime = 0.0f;
            break;
        case 45:
            // Only arms the throw; CombineSpecialUpdate does the rest over the next frames. The
            // bales leave at about 0.1, 0.85 and 1.6 s, each rounded up to a frame.
            mBalesLeft = 3;
            mBaleTimer = 0.1f;
            break;
        case 50:
            shoot("models/effects/cannonball.h3d", 1.0f, vec3(-0.05f, 0.7f, -0.05f), 0.05f);
            setSpecialMeshVisible(true);
            mSpecialTime = 0.0f;
            mSpecialEffectTime = 0.6f;
            fillSlotOnce(eSound::TankShot, "tankshot");
            playSound(eSound::TankShot);
            break;
        default:  // 21 and every car without a feature of its own
            Honk();
            break;
    }
}

void cActorPlayerCar::updateCarSpecialEffect(float dt) {
    // The time must advance before the calls below, because ufoAnim reads the sum and ignores its
    // own dt.
    mSpecialAnimTime += dt;
    if (mVehicleID == 40) ufoAnim(dt);
    if (mVehicleID == 45) CombineSpecialUpdate(dt);
}

// Three sine waves around 0.2 make an uneven bob. Their amplitudes add up to 0.11, so the offset
// stays between 0.09 and 0.31.
void cActorPlayerCar::ufoAnim(float) {
    const double t = mSpecialAnimTime;
    mHoverOffset = static_cast<float>(0.05 * std::sin(2.0 * t) + 0.03 * std::sin(6.0 * t) + 0.03 * std::sin(7.0 * t) +
                                      0.2);
}

void cActorPlayerCar::CombineSpecialUpdate(float dt) {
    // A timer at or below zero means that no throw is pending, so setting mBaleTimer is what keeps
    // the series going.
    if (mBalesLeft <= 0 || mBaleTimer <= 0.0f) return;
    mBaleTimer -= dt;
    if (mBaleTimer > 0.0f) return;
    --mBalesLeft;
    // Both numbers are drawn before the particle system is tested, so a bale uses up two draws in
    // either case and the random sequence stays the same.
    const float r1 = static_cast<float>(static_cast<double>(RunRandom::draw()) / 2147483648.0);
    const float r2 = static_cast<float>(static_cast<double>(RunRandom::draw()) / 2147483648.0);
    const vec3 at = getPosition();
    if (mMeshParticles) {
        // A draw scaled to 0.5 gives no sideways speed and 4.5 upwards; r1 from 0 to 1 spans -2 to
        // 2 sideways.
        mMeshParticles->emitParticle(vec3(at.x, at.y + 1.2f, at.z + 0.5f), vec3(4.0f * r1 - 2.0f, 4.0f + r2, -mSpeed),
                                     0, 3.0f);
    }
    play3D("sounds/balethrow.wav", at, 0.7f);
    // The timer is set again only while bales remain; after the last it stays at or below zero and
    // the series ends.
    if (mBalesLeft > 0) mBaleTimer = 0.75f;
}

// Keeps the shells from 10 m behind the car to 100 m ahead of it along the road and releases the
// others. The cast relies on shoot being what fills mShots, with projectiles only.
void cActorPlayerCar::releaseFarShots() {
    for (size_t i = 0; i < mShots.size();) {
        cActorProjectile* shell = static_cast<cActorProjectile*>(mShots[i].get());
        const float d = shell->getDistance() - mRoadDistance;
        if (d < -10.0f || d > 100.0f) {
            // The world lets go first, while the entry in mShots still holds the shell; erasing it
            // drops that reference.
            if (mWorld) mWorld->releaseActor(shell);
            // Erasing moves the next shell to index i, so i advances only in the other branch.
            mShots.erase(mShots.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}
