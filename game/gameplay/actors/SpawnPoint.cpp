/*
 * Decides at each update whether an active spawn point sends an actor across the road, and builds
 * that actor from game data, theme or custom model. update() advances the timer, checks the run
 * state and the time window, then calls spawnActor(), which configures a cActorCrossTraffic and
 * hands it to the world. Both work on the same timer, active flag and first-spawn flag:
 * spawnActor() reads the timer to place the actor, so update() resets it only afterwards. create()
 * must have given the point a world before anything is sent.
 */
#include "game/gameplay/actors/SpawnPoint.h"

#include "Core/ClassManager.h"
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/object/Property.h"
#include "Core/world/DebugBox.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;
typedef cProperty_typed<float, ePropertyType::Float, float> cFloatProperty;

const char* const kEditorModel = "models/editor/arrow.h3d";
// Alias for the cached horn slot only; the sound spawnActor() plays for a train is kTrainSound.
const char* const kHornAlias = "trainHorn";

// The theme the run is played on, or null.
cTheme* currentTheme() {
    const cUserData* user = cUserData::getSingleton();
    cThemeData* themes = cThemeData::getSingleton();
    return user && themes ? themes->getThemeByID(user->mSelectedTheme) : nullptr;
}

}  // namespace

cClassInfo* cActorSpawnPoint::mClassInfo = nullptr;

cActorSpawnPoint::cActorSpawnPoint() = default;
cActorSpawnPoint::~cActorSpawnPoint() { destroy(); }

void cActorSpawnPoint::create(cGameWorld* world) {
    cActor::create(world);
    // The box and the arrow exist in editor mode alone, so every later use of them tests for null.
    if (world && world->isEditorMode()) {
        mDebugBox = new cDebugBoxPrimitive(vec3(1.0f, 1.0f, 1.0f), world->getRenderWorld());
        cRenderResModel model(kEditorModel, 0);
        model.loadWithGeometry();
        mEditorModel = new cRenderNodeModel(world->getRenderWorld(), model);
    }
    if (mSpawnType == kTrain) {
        if (cSoundData* sounds = cSoundData::getSingleton()) {
            // Fetched when another train spawn point made it already (its sound is in it once).
            cSoundInstance* horn = sounds->getSoundInstance(eSound::TrainHorn);
            if (!horn) horn = sounds->createSoundInstanceWithSoundsByAlias(eSound::TrainHorn, kHornAlias, nullptr);
            if (horn) horn->cache();
        }
    }
}

// Nulls the pointers after deleting, because the destructor calls this again after an explicit
// destroy().
void cActorSpawnPoint::destroy() {
    delete mEditorModel;
    mEditorModel = nullptr;
    delete mDebugBox;
    mDebugBox = nullptr;
}

// The null test matters: outside editor mode mEditorModel is null, and a null node would otherwise
// match it.
bool cActorSpawnPoint::hasRenderNode(cRenderNode* node) { return node && node == mEditorModel; }

// Needs a unit quaternion. No rotation gives (0, 0, 1); a quarter turn about y (y = w = 0.7071)
// gives (1, 0, 0).
vec3 cActorSpawnPoint::getZAxis() const {
    // The third column of the orientation's rotation matrix.
    const quat& q = mOrientation;
    return vec3(2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
}

cGameWorldVrenn* cActorSpawnPoint::runWorld() { return mRun.of(mWorld); }

// Drawn once per update while a send is allowed, so the mean wait is about 17 updates (100 / 6),
// not a fixed time.
bool cActorSpawnPoint::drawSpawnChance() { return (RunRandom::drawMod(100) + 1) % 15 == 0; }

void cActorSpawnPoint::update(float dt) {
    // Counted before the checks below, so time spent inactive or outside a running run still
    // counts towards the spawn times.
    mTimer += dt;
    if (!mWorld) return;
    // A world that is not a run world has no run state and is not held back here. The early return
    // also skips the editor drawing below.
    if (const cGameWorldVrenn* run = runWorld()) {
        const eRunState::Enum state = run->getRunState();
        if (state != eRunState::Running && state != eRunState::Crashed) return;
    }
    // Applied again at each update, so setActive(false) does not last while mActiveOnSpawn is set.
    if (mActiveOnSpawn && !mActive) mActive = true;
    // The first send need not wait for the minimum time; spawnActor() makes up for it by distance.
    // With times 2 and 5, a later send has the random chance at each update after 2 s and is
    // certain at the first update after 5 s. The order of the tests means that a point which is
    // inactive or too early uses up no random number.
    if (mActive && (mFirstSpawnPending || mTimer > mMinSpawnTime) && (drawSpawnChance() || mTimer > mMaxSpawnTime)) {
        spawnActor();
        mTimer = 0.0f;
    }
    // The helpers are render nodes of their own, so they are moved here to follow the point. The
    // arrow takes the actor's scale, the box its own size.
    if (mWorld->isEditorMode()) {
        const vec3 p = mPosition;
        if (mDebugBox && mDebugBox->getRenderNode()) {
            const quat r = mOrientation * quat(mEditorBoxAngles[0], mEditorBoxAngles[1], mEditorBoxAngles[2]);
            const vec3& s = mDebugBox->getSize();
            mDebugBox->getRenderNode()->setTransform(p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z);
        }
        if (mEditorModel) {
            const quat& q = mOrientation;
            mEditorModel->setTransform(p.x, p.y, p.z, q.x, q.y, q.z, q.w, mScale, mScale, mScale);
        }
    }
}

// The timer is left as it is, so the time already waited counts and an actor may go at the next
// update.
void cActorSpawnPoint::activate(float speed) {
    mActive = true;
    if (speed > mVelocity) mVelocity = speed;
}

// The result points into the theme data or at the caller's own string, so `customObject` must
// outlive its use. spawnActor() makes the same choice in its switch; change the two together.
const std::string* cActorSpawnPoint::sentModel(int spawnType, const std::string& customObject) {
    if (spawnType == kCustom) return &customObject;
    if (spawnType != kTrain) return nullptr;
    const cTheme* theme = currentTheme();
    return theme && theme->mHasTrain ? &theme->mTrainModel : nullptr;
}

cActorCrossTraffic* cActorSpawnPoint::spawnActor() {
    if (mActorsLeft <= 0 || !mActive) return nullptr;
    // Counted before the type, world and data checks, so an attempt that ends in null below still
    // uses up one actor and the first-spawn flag.
    --mActorsLeft;
    mFirstSpawnPending = false;
    if (mSpawnType != kTrafficCar && mSpawnType != kTrain && mSpawnType != kCustom) return nullptr;
    if (!mWorld) return nullptr;

    // Sent before the minimum time, the actor starts that much further back
    // along its path, so it reaches the road as if sent at the minimum time.
    const float lead = std::max(0.0f, mMinSpawnTime - mTimer);
    // The names are the game data's own (read, not copied).
    const std::string* model = &mCustomSpawnObject;
    const std::string* physics = nullptr;
    switch (mSpawnType) {
        case kTrafficCar: {
            cGameData* data = cGameData::getSingleton();
            const cTrafficVehicleData* car = data ? data->getRandomTrafficVehicle() : nullptr;
            if (!car) return nullptr;
            model = &car->mMesh;
            physics = &car->mPhysics;
            break;
        }
        case kTrain: {
            const cTheme* theme = currentTheme();
            if (!theme || !theme->mHasTrain) return nullptr;
            model = &theme->mTrainModel;
            physics = &theme->mTrainPhysics;
            break;
        }
        // Only kCustom gets here, as other types were turned away above; it keeps
        // mCustomSpawnObject as model and has no physics file.
        default:
            break;
    }

    cActorCrossTraffic* actor = new cActorCrossTraffic();
    shared_ptr<cActor> hold(actor);  // freed here when the world does not take it
    actor->setOrientation(mOrientation);
    actor->setPosition(mPosition + getZAxis() * (mVelocity * lead));
    actor->setSpeed(mVelocity);
    actor->setLifetime(mActorLifeTime + lead);
    actor->setRoadDistance(mRoadDistance);
    actor->setSpawnType(mSpawnType);
    actor->setRenderModelFilename(model->c_str());
    if (physics && !physics->empty()) actor->setPhysicsFilename(physics->c_str());
    if (mSpawnType == kTrain) {
        // A run world plays the sound itself; elsewhere it goes straight to the audio engine,
        // whose source may be null and needs its volume set separately.
        if (cGameWorldVrenn* run = runWorld()) {
            run->playSoundFile2D(kTrainSound, kTrainVolume);
        } else if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
            if (cSoundSource* source = audio->playSound2D(kTrainSound, 0)) source->setVolume(kTrainVolume);
        }
    }
    // After this the world's reference keeps the actor alive, since `hold` lets go on return. The
    // caller gets a plain pointer that it does not own.
    if (!mWorld->addActor(actor)) return nullptr;
    if (mSpawnType == kTrain) actor->RandomTrainSkin();
    return actor;
}

// Null or empty text clears the name without going through cleanPath().
void cActorSpawnPoint::setCustomSpawnObject(const char* file) {
    mCustomSpawnObject = file && *file ? cFileManager::cleanPath(file) : std::string();
}

cObject* cActorSpawnPoint::newInstance() { return new cActorSpawnPoint(); }

void cActorSpawnPoint::registerClass() {
    mClassInfo = cClassManager::addClass("cActorSpawnPoint", "cActor", &cActorSpawnPoint::newInstance);
    // No object exists at registration. The null pointers only give MakeDelegate the class type,
    // const for getters and non-const for setters, and are not dereferenced here.
    const cActorSpawnPoint* const r = nullptr;
    cActorSpawnPoint* const w = nullptr;
    // The setter stores any number; a value outside the three types, such as the default 5, makes
    // spawnActor() return null.
    mClassInfo->addProperty(new cIntProperty(
        "SpawnTypeAsInt", 0, "Group:SpawnPoint;Desc:0 traffic car, 1 the theme's train, 4 the custom object",
        MakeDelegate(r, &cActorSpawnPoint::getSpawnTypeAsInt), MakeDelegate(w, &cActorSpawnPoint::setSpawnTypeAsInt)));
    // Tied to the counter that spawnActor() lowers, so reading it during a run gives the actors
    // left, not the number first set.
    mClassInfo->addProperty(new cIntProperty("NumberOfActorsToSpawn", 0, "Group:SpawnPoint;Desc:Actors sent in its life",
                                             MakeDelegate(r, &cActorSpawnPoint::getNumberOfActorsToSpawn),
                                             MakeDelegate(w, &cActorSpawnPoint::setNumberOfActorsToSpawn)));
    mClassInfo->addProperty(new cFloatProperty("MinSpawnTime", 0, "Group:SpawnPoint;Desc:Least time between spawns (s)",
                                               MakeDelegate(r, &cActorSpawnPoint::getMinSpawnTime),
                                               MakeDelegate(w, &cActorSpawnPoint::setMinSpawnTime)));
    mClassInfo->addProperty(new cFloatProperty("MaxSpawnTime", 0,
                                               "Group:SpawnPoint;Desc:Time after which a spawn is certain (s)",
                                               MakeDelegate(r, &cActorSpawnPoint::getMaxSpawnTime),
                                               MakeDelegate(w, &cActorSpawnPoint::setMaxSpawnTime)));
    mClassInfo->addProperty(new cFloatProperty("SpawnedObjectVelocity", 0, "Group:SpawnPoint;Desc:Speed of the sent actors",
                                               MakeDelegate(r, &cActorSpawnPoint::getSpawnedObjectVelocity),
                                               MakeDelegate(w, &cActorSpawnPoint::setSpawnedObjectVelocity)));
    mClassInfo->addProperty(new cFloatProperty("ActorLifeTime", 0, "Group:SpawnPoint;Desc:Lifetime of the sent actors (s)",
                                               MakeDelegate(r, &cActorSpawnPoint::getActorLifeTime),
                                               MakeDelegate(w, &cActorSpawnPoint::setActorLifeTime)));
    mClassInfo->addProperty(new cBoolProperty("ActiveOnSpawn", 0, "Group:SpawnPoint;Desc:Active without a trigger",
                                              MakeDelegate(r, &cActorSpawnPoint::getActiveOnSpawn),
                                              MakeDelegate(w, &cActorSpawnPoint::setActiveOnSpawn)));
    mClassInfo->addProperty(new cProperty_string("CustomSpawnObject", 0, "Group:SpawnPoint;Desc:Model of type 4",
                                                 MakeDelegate(r, &cActorSpawnPoint::getCustomSpawnObject),
                                                 MakeDelegate(w, &cActorSpawnPoint::setCustomSpawnObject)));
}
