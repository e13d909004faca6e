#include "game/gameplay/world/GameWorldVrenn.h"

#include "renderer/render_layer/RenderNodePyro.h"

#include "Core/audio/AudioEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/Scenery.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Projectile.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/gameplay/world/SensorContacts.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WordGame.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiEvent.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/actions/GuiAction.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Viewport3D.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/ShellJni.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Orvo;

namespace {

// The run worlds whose setup installed the contact callbacks. Bullet's
// contact-added callback is one global for every physics world of the process,
// so contacts are only queued into a world found in this list.
std::mutex gContactWorldsMutex;
std::vector<cGameWorldVrenn*> gContactWorlds;

bool isContactWorld(const cGameWorld* world) {
    if (!world) return false;
    for (const cGameWorldVrenn* w : gContactWorlds) {
        if (w == world) return true;
    }
    return false;
}

cActor* actorOf(const btCollisionObject* object) {
    return object ? static_cast<cActor*>(object->getUserPointer()) : nullptr;
}

// What a sensor volume's contacts can still do (the hit rules, GameWorldHits.cpp):
// a trigger that has fired fires no more, traffic sets off only the triggers that
// allow it, and an AI stopper stops traffic only, once it is active. A pair of
// which this is false is not tested (the volumes ask again as that changes).
bool sensorContactCounts(const btCollisionObject* sensor, const btCollisionObject* other) {
    cActor* volume = actorOf(sensor);
    if (const cActorTrigger* trigger = object_cast<cActorTrigger>(volume)) {
        if (trigger->isActivated()) return false;
        return trigger->getCanTriggeredByNonPlayer() || !object_cast<cActorVehicleAI>(actorOf(other));
    }
    if (const cActorAIStopper* stopper = object_cast<cActorAIStopper>(volume)) {
        return stopper->isActive() && object_cast<cActorVehicleAI>(actorOf(other));
    }
    return true;
}

// Moves a body along z by dz, keeping its rotation and velocities.
void shiftBody(btRigidBody* body, const btTransform& from, float dz, btDynamicsWorld* dynamics) {
    btTransform t = from;
    t.getOrigin().setZ(t.getOrigin().z() + dz);
    body->setWorldTransform(t);
    body->setInterpolationWorldTransform(t);
    if (body->getMotionState()) body->getMotionState()->setWorldTransform(t);
    if (dynamics && body->getBroadphaseHandle()) dynamics->updateSingleAabb(body);
}

// The screen's dots per inch: -1 without a director (no screen) or a Java side.
int screenDpi() {
    if (!AppDirector::getSingleton()) return -1;
    return AppDevice::getDPI();
}

const float kCameraEye[3] = {0.0f, 4.267f, 4.784f};
const float kCameraHeightTarget = -4.882f;
const float kCameraDepthTarget = -8.511f;
const float kCameraDepthTargetHelicopter = -8.0f;
const float kCameraSmoothing = 5.0f;
// While the run goes on, wrecks (traffic, crossing actors, road obstacles pushed over) whose
// origin lies this far behind the player car are put to rest (m): behind the camera's eye
// (kCameraEye), with room for a wreck's half length, nothing of them is in view, and the car
// only goes forward.
const float kWreckRestBehind = 8.0f;

// The actors whose handleHit reads each step's contact points: the player car (and the
// carriers, made of it), light triggers and projectiles; every other actor's does nothing.
// A projectile has no class record of its own: it reports the mesh actor's.
bool takesContactPoints(cActor* actor) {
    if (!actor) return false;
    if (object_cast<cActorPlayerCar>(actor) || object_cast<cActorLightTrigger>(actor)) return true;
    return actor->getClass() == cActorMesh::mClassInfo && dynamic_cast<cActorProjectile*>(actor) != nullptr;
}

}  // namespace

cGameWorldVrenn* cRunWorldOf::of(cGameWorld* world) const {
    if (world != mWorld) {
        mWorld = world;
        mRun = dynamic_cast<cGameWorldVrenn*>(world);
    }
    return mRun;
}

cGameWorldVrenn::cGameWorldVrenn() {
    // Lists start empty; the last spawn distance is reset by the constructor and
    // the restart only, not by Reset().
    mLastSpawnDistance = 50.0f;
    mControllerConnected = 0;
    if (const cUserData* user = cUserData::getSingleton()) {
        mAutoAccelerate = user->mAutoAccelerate;
        mTwoWay = user->mTwoWay;
        mFreeRide = user->mFreeRide;
    }
    Reset();
    mRunState = eRunState::Loading;
    mRewardedVideoReason = 0;
    mCountdownTimer = 0.0f;

    float width = 0.0f, height = 0.0f;
    if (AppDirector* director = AppDirector::getSingleton()) {
        if (AppGlViewBase* view = director->getOpenGLView()) {
            width = view->getFrameSize().width;
            height = view->getFrameSize().height;
        }
    }
    mViewRatio = computeViewRatio(width, height, static_cast<float>(screenDpi()));
    // An unfinished tutorial picks up at its crash phase.
    if (cTutorial* tutorial = cTutorial::getSingleton()) {
        if (!tutorial->isCompleted()) tutorial->TutorialStart(eTutorialPhases::Crash);
    }
    mFireworkCounter = -1;
    // Lists the frames fill and empty get their room now, not in the middle of the run.
    mNoSparkZones.reserve(kZoneRoom);
    mParticleZones.reserve(kZoneRoom);
    mSpareZoneNames.reserve(kZoneRoom);
    mPendingContacts.reserve(kContactRoom);
    mHandledContacts.reserve(kContactRoom);
    mBonusQueue.reserve(kFlyInRoom);
    mCoinFlyIns.reserve(kFlyInRoom);
    mCoinFlyIns2D.reserve(kFlyInRoom);
    mLetterFlyIns.reserve(kFlyInRoom);
    mTrafficFleet.reserve(kFleetRoom);
    mCoinFleet.reserve(kCoinFleetRoom);
    mTrafficCars.reserve(kFleetRoom);
    mStaticNodes.reserve(kRoadListRoom);
    mLevelObjects.reserve(kRoadListRoom);
    mLightTriggers.reserve(kRoadListRoom);
    mParticleNodes.reset(new cPyroNodeKeeper());
    preCacheAll();
    preFillTrafficNodes();
    makeTrafficFleet();
    preFillLevelNodes();
    preFillParticleNodes();
    // The scene's nodes (a model's meshes and joints each one) at the road's busiest.
    if (cRenderWorld* render = getRenderWorld()) render->reserveNodes(kSceneNodeRoom);
    // Room for the blocks of the bodies and actors the road has out at once (more than a world's
    // room), over what the loading keeps.
    cBulletBlocks::reserveRoom(kBlockRoom);
    // The labels wait for the GUI's update to be deleted: without a GUI there is none to show them in.
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        makePopLabels();
        if (cMissionData* missions = cMissionData::getSingleton()) missions->keepBanners();
        // The widgets' action updaters and the HUD's calls at the run's busiest.
        gui->getQueue().reserve(kGuiScheduleRoom);
    }
    mChainCounter = 1;
    // ---- revive, results and pause: the rewarded video's report
    if (cApplication* app = cApplication::getSingleton()) {
        app->mRewardedVideoFinished.addHandler(this, &cGameWorldVrenn::onRewardedVideoCompleted);
    }
}

float cGameWorldVrenn::computeViewRatio(float widthPixels, float heightPixels, float dpi) {
    // A screen that reports no density (or a zero one) is taken as a phone.
    if (!(dpi > 0.0f)) return 0.06f;
    const float diagonal = std::sqrt(widthPixels * widthPixels + heightPixels * heightPixels) / dpi;
    return diagonal > 700.0f ? 0.03f : 0.06f;
}

cGameWorldVrenn::~cGameWorldVrenn() {
    removeContactCallbacks();
    {
        std::lock_guard<std::mutex> lock(mContactMutex);
        mPendingContacts.clear();
    }
    mHandledContacts.clear();
    if (mViewport) {
        mViewport->clearEventHandler();
        mViewport->removeFromParent();
        mViewport = nullptr;
    }
    delete mCamera;
    mCamera = nullptr;
    // ---- environment, pre-caching and effects
    deleteSpeedLines();
    removeNewBest();
    removeWarningTable();
    // ---- score, HUD and pick-ups
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->clearTutorialWidgets();
    if (cMissionData* missions = cMissionData::getSingleton()) {
        missions->setDockLayout(nullptr);
        missions->dropBanners();
    }
    if (cAnnouncer* announcer = cAnnouncer::getSingleton()) announcer->clearQueue();
    if (mHudLayer) {
        mHudLayer->removeFromParent();
        mHudLayer = nullptr;
    }
    mCoins.clear();
    mJumpers.clear();
    // ---- end of score, HUD and pick-ups
    if (cWidget* layer = mControlLayer.get()) layer->removeFromParent();
    // ---- revive, results and pause
    for (weak_ptr<cWidget>* layer : {&mReviveLayer, &mStartDialog, &mResultsLayer, &mMissionsLayer}) {
        if (cWidget* w = layer->get()) w->removeFromParent();
        *layer = nullptr;
    }
    if (cWidget* pause = getPauseLayer()) pause->removeFromParent();
    mFireworkCounter = -1;
    clearTraffic();
    clearLevel();
    deleteSideBarriers();
    mPlayerCar = nullptr;
    // The kept particle nodes go while the render world lives; an actor's node given back later is deleted.
    mParticleNodes.reset();
    // The actors, the physics world and the render world go with the base.
}

void cGameWorldVrenn::setRunState(eRunState::Enum state) {
    const eRunState::Enum from = static_cast<eRunState::Enum>(mRunState);
    mRunState = state;
    if (from != state && mStateObserver) mStateObserver(mStateObserverUser, from, state);
}

void cGameWorldVrenn::setup() {
    // Files the road events read later are read now, not in the middle of the run.
    preloadRoadEvents();
    createCamera();
    setupEnv();
    createWorld();
    createCar();
    if (mPlayerCar) mPlayerCar->pauseSounds();

    if (PhysicsWorld* physics = getPhysicsWorld()) mGroundPlane = physics->createPlane();
    // One Bullet step per frame over the whole frame time (up to 5 sub-steps of
    // 1/60 s), not the base world's 0.01 s loop.
    setFixedPhysicsStep(false);
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) audio->setSourceAttenuation(0.0f, 50.0f);
    installContactCallbacks();
    createSideBarriers();

    // ---- score, HUD and pick-ups: the HUD layer
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) {
            mHudLayer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
            // The HUD's own widgets and the pops, hits and fly-ins a busy moment puts over them.
            mHudLayer->reserveChildren(kHudChildRoom);
            root->addChild(mHudLayer, 5);
        }
    }
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(mHudLayer);
    createGUI();
    // ---- end of score, HUD and pick-ups
    // ---- run controls
    createControllGui();
    checkController();
    // ---- revive, results and pause: the pause button on the HUD
    if (mHudLayer) {
        // In the top left corner, with wide touch margins so a hurried thumb still finds it.
        cButtonNormal* pause = new cButtonNormal("images/HUD/HUD_pause_button.png", cLocalizedString("", false));
        pause->setAnchorPoint(sGuiVec2(0.0f, 1.0f));
        pause->setPosition(sGuiVec2(20.0f, mHudLayer->getContentSize().y - 20.0f));
        pause->setScale(0.65f);
        pause->setKey(279);
        pause->setControllerButton(7);
        pause->setTouchMargins(100.0f, 200.0f, 100.0f, 200.0f);
        pause->mOnPressed.addHandler(this, &cGameWorldVrenn::onButtonPressed);
        mHudLayer->addChild(pause, 0, eRunButton::Pause);
    }
    // ---- environment, pre-caching and effects
    createSpeedLines();
    createNewBest();

    if (AppDirector* director = AppDirector::getSingleton()) {
        director->getPauseEvent().addHandler(this, &cGameWorldVrenn::onPause);
    }
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        sounds->createSoundInstanceWithSoundsByAlias(eSound::Hit, "hit1", "hit2", "hit3", "hit4", nullptr);
        sounds->createSoundInstanceWithSoundsByAlias(eSound::Suspension, "suspension1", "suspension2", "suspension3",
                                                     nullptr);
        sounds->createSoundInstanceWithSoundsByAlias(eSound::Multiplier, "multiplier", nullptr);
        sounds->createSoundInstanceWithSoundsByAlias(eSound::LetterPick, "letterpick", nullptr);
        sounds->createSoundInstanceWithSoundsByAlias(eSound::Jump, "jump", nullptr);
        sounds->createSoundInstanceWithSoundsByAlias(eSound::TruckPickup, "truckpickup", nullptr);
        const eSound::Enum slots[] = {eSound::Hit, eSound::Suspension, eSound::Multiplier, eSound::LetterPick,
                                      eSound::Jump, eSound::TruckPickup};
        for (eSound::Enum id : slots) {
            if (cSoundInstance* slot = sounds->getSoundInstance(id)) slot->cache();
        }
    }
}

void cGameWorldVrenn::installContactCallbacks() {
    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    {
        std::lock_guard<std::mutex> lock(gContactWorldsMutex);
        if (!isContactWorld(this)) gContactWorlds.push_back(this);
        gContactAddedCallback = &cGameWorldVrenn::contactAddedCallback;
    }
    if (dynamics) dynamics->setInternalTickCallback(&cGameWorldVrenn::internalTickCallback, this, false);
    btCollisionDispatcher* dispatcher =
        dynamics ? dynamic_cast<btCollisionDispatcher*>(dynamics->getDispatcher()) : nullptr;
    if (dispatcher && !mSensorContacts) mSensorContacts = new cSensorBoxContacts(dispatcher, &sensorContactCounts);
}

void cGameWorldVrenn::removeContactCallbacks() {
    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    if (dynamics && dynamics->getWorldUserInfo() == this) dynamics->setInternalTickCallback(nullptr, nullptr, false);
    delete mSensorContacts;  // gives the dispatcher's box-box slot back
    mSensorContacts = nullptr;
    std::lock_guard<std::mutex> lock(gContactWorldsMutex);
    gContactWorlds.erase(std::remove(gContactWorlds.begin(), gContactWorlds.end(), this), gContactWorlds.end());
    // The callback is global: it goes with the last run world.
    if (gContactWorlds.empty() && gContactAddedCallback == &cGameWorldVrenn::contactAddedCallback) {
        gContactAddedCallback = nullptr;
    }
}

cGameWorldVrenn* cGameWorldVrenn::getContactWorld() {
    std::lock_guard<std::mutex> lock(gContactWorldsMutex);
    if (gContactAddedCallback != &cGameWorldVrenn::contactAddedCallback || gContactWorlds.empty()) return nullptr;
    return gContactWorlds.back();
}

void cGameWorldVrenn::createSideBarriers() {
    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    if (!dynamics) return;
    // Plane n . p = c: x = -3 facing +x, x = +3 facing -x, y = 6 facing down.
    const btVector3 normals[3] = {btVector3(1, 0, 0), btVector3(-1, 0, 0), btVector3(0, -1, 0)};
    const btScalar constants[3] = {-kRoadHalfWidth, -kRoadHalfWidth, -6.0f};
    for (int i = 0; i < 3; ++i) {
        sBarrier& b = mBarriers[i];
        if (b.body) continue;
        b.shape = new btStaticPlaneShape(normals[i], constants[i]);
        b.motion = new btDefaultMotionState(btTransform::getIdentity());
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, b.motion, b.shape, btVector3(0, 0, 0));
        b.body = new btRigidBody(info);
        dynamics->addRigidBody(b.body, ePhysicsGroup::Walkable, -1);
    }
}

void cGameWorldVrenn::deleteSideBarriers() {
    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    for (sBarrier& b : mBarriers) {
        if (b.body && dynamics) dynamics->removeRigidBody(b.body);
        delete b.body;
        delete b.motion;
        delete b.shape;
        b = sBarrier();
    }
}

void cGameWorldVrenn::Reset() {
    mSegmentCounter = -1;
    mFireworkCounter = -1;
    mChainCounter = 1;
    mTrailerRequested = 0;
    mHelicopterRequested = 0;
    mReviveOffered = 0;
    mRunEndCounted = 0;
    mSpeedingTime = 0.0f;
    mShownMultiplier = 0;
    mDifficultyLevel = 0;
    mCameraShake = 0.0f;
    mCameraShakeDecay = 0.0f;
    mRewardedVideoReason = 0;
    mBonusQueue.clear();
    // ---- environment, pre-caching and effects
    mSpeedLineTime = 0.0f;
    mNewBestShown = 0;
    mNewBestTimer = 0.0f;
    mWarningTableTimer = 0.0f;
    // ---- score, HUD and pick-ups
    mCoinFlyIns.clear();
    mCoinFlyIns2D.clear();
    mLetterFlyIns.clear();
    mWarningState = 0;
    mNextPlane = -1.0f;
    mNextRoadBlock = -1.0f;
    mLastCoinRow = 0.0f;
    clearPickups();
    updateEvents(-1.0f);
    mNextLetter = -1.0f;
    mOneLaneMetres = 0.0f;
    mOneLaneLane = -1;
    mWordLabelRefresh = 0;
    // ---- end of score, HUD and pick-ups
    clearTraffic();
    clearLightTriggers();
    mFirstFrameDone = 0;
    mInputLeft = mInputRight = mInputThrottle = mInputBrake = mInputUse = -1;
    mPlayerDistance = 0.0f;
    mNextSegmentStart = 20.0f;
    mRunDistance = 0.0f;
    mMissionDistance = 0.0f;
    resetLaneSpawnValues();
    mCrashSettled = 0;
    mCrashFirstFrame = 1;
    setRunState(eRunState::Running);
    if (mCurrentSegment) {
        mCurrentSegment->cleanDeployment();
        mCurrentSegment = nullptr;
    }
    for (float& t : mLaneSpawnTimers) t = 0.0f;
    if (cUserData* user = cUserData::getSingleton()) user->newSession();
    clearCarriers();
}

void cGameWorldVrenn::onLoadingFinished() {
    if (mRunState != eRunState::Loading) return;
    setRunState(eRunState::Running);
    if (mPlayerCar) mPlayerCar->resumeSounds();
}

void cGameWorldVrenn::pauseGame(bool showPanel) {
    if (mRunState != eRunState::Running) return;
    setRunState(eRunState::Paused);
    if (mPlayerCar) mPlayerCar->pauseSounds();
    pauseCarrierSounds();
    if (showPanel) showPauseGUI(true);
}

void cGameWorldVrenn::resumeGame() {
    if (mRunState != eRunState::Paused) return;
    countDown();
    ResetControls();
}

void cGameWorldVrenn::onPause() { pauseGame(true); }

void cGameWorldVrenn::countDown() {
    setRunState(eRunState::CountDown);
    showCountDownLabels();
    mCountdownTimer = 3.0f;
}

void cGameWorldVrenn::ResetControls() {
    mInputLeft = mInputRight = mInputThrottle = mInputBrake = -1;
    mTilt = 0.0f;
}

void cGameWorldVrenn::physicsUpdate(float) {}

void cGameWorldVrenn::setupMaterials() {}

// ---- the frame

void cGameWorldVrenn::update(float dt) {
    processPendingContacts();
    if (mRunState == eRunState::Running && mPlayerDistance > kOriginShift) offsetWorld(kOriginShift);

    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->update(dt);

    mCountdownTimer -= dt;
    if (mCountdownTimer < 0.0f && mRunState == eRunState::CountDown) {
        mCountdownTimer = 0.0f;
        if (mPlayerCar) mPlayerCar->resumeSounds();
        resumeCarrierSounds();
        setRunState(eRunState::Running);
    }
    if (mCountdownTimer < 0.0f) mCountdownTimer = 0.0f;

    updateGUI(dt);
    updateRevive(dt);
    if (cSoundData* sounds = cSoundData::getSingleton()) sounds->update(dt);
    if (mRunState == eRunState::Paused || mRunState == eRunState::CountDown) return;

    if (PhysicsWorld* physics = getPhysicsWorld()) {
        const bool running = mRunState == eRunState::Running && mPlayerCar;
        physics->setRestLine(running ? mPlayerCar->getPosition().z + kWreckRestBehind
                                     : std::numeric_limits<float>::infinity());
    }
    cGameWorld::update(dt);

    if (mRunState == eRunState::CrashSettled || mRunState == eRunState::ReviveOffer) followWreck();

    updateControll(dt);
    updateCar(dt);
    updateAICars(dt);
    updateCamera(dt);
    updateLevelObjects(dt);
    updateLevel(dt);
    updateTrailer(dt);
    updateHelicopter(dt);
    updateScore(dt);
    updateWordGameLetters(dt);

    if (mRunState == eRunState::Running) {
        updateCoins(dt);
        updateJumpers();
        updateLightTriggers();
        animateCoinToCounter(vec3(), false);
        animateLetterToCounter(vec3(), std::string(), false);
        animateCoinToCounter2D(sGuiVec2(), false);
        updateNewBest(dt);
        updateWarningTable(dt);
        updateWordGameLabel();
        updateLightTriggers();
        updateHeli();
        updateRoadObstacles(dt);
        updateMissions(dt);
        updateEvents(dt);
        updateDifficulty();
        RunDelayedTutorialAction();
        claimRunRewards();
    } else if (mRunState == eRunState::Crashed) {
        updateAfterCrash(dt);
    }
    if (mRunState == eRunState::Running || mRunState == eRunState::Crashed) {
        if (cMissionData* missions = cMissionData::getSingleton()) missions->update(dt);
    }
    updateSpeedLines(dt);
    updateZoneParticles();

    if (mCrashSettled) {
        mSpeedingTime = 0.0f;
        mSpeedLineIntensity = 0.0f;
        mCrashSettled = 0;
        ShowHighscore();
        onCrashSettled();
    }
    if (!mFirstFrameDone) {
        if (cTutorial* tutorial = cTutorial::getSingleton()) {
            if (tutorial->getPhase() == eTutorialPhases::None) tutorial->TutorialStart(eTutorialPhases::Crash);
            tutorial->Tutorial(eTutorialActions::Step, nullptr);
        }
        mFirstFrameDone = 1;
        addAnnouncements();
    }
}

void cGameWorldVrenn::followWreck() {
    if (!mPlayerCar) return;
    const float distance = -mPlayerCar->getPosition().z;
    mRunDistance += distance - mPlayerDistance;
    mPlayerDistance = distance;
}

void cGameWorldVrenn::followPlayerCar() {
    if (!mPlayerCar) return;
    const float distance = mPlayerCar->getRoadDistance();
    mRunDistance += distance - mPlayerDistance;
    mPlayerDistance = distance;
}

// ---- floating origin

void cGameWorldVrenn::offsetWorld(float x) {
    mPlayerDistance -= x;
    mLastSpawnDistance -= x;
    mNextSegmentStart += x;

    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    const vec3 shift(0.0f, 0.0f, x);
    // Released actors still in the list move too: they stay in the world until the purge.
    for (size_t i = 0; i < mActors.size(); ++i) {
        cActor* actor = mActors[i].get();
        if (cActorVehicle* vehicle = dynamic_cast<cActorVehicle*>(actor)) {
            // A vehicle's setPosition moves its body (dynamic or not).
            vehicle->setPosition(vehicle->getPosition() + shift);
            vehicle->offset(-x);
            continue;
        }
        cActorMesh* mesh = dynamic_cast<cActorMesh*>(actor);
        BulletRigidBody* bone = mesh ? mesh->getBone() : nullptr;
        btRigidBody* body = bone ? bone->getBody() : nullptr;
        if (!body) {
            actor->setPosition(actor->getPosition() + shift);
            continue;
        }
        // The body's own pose wins over the actor's: a dynamic body (a wreck, a
        // spinning object) has moved since the actor's position was set, and
        // setPosition alone would put it back there, or leave it behind.
        const btTransform before = body->getWorldTransform();
        actor->setPosition(actor->getPosition() + shift);
        shiftBody(body, before, x, dynamics);
    }
    offsetLevel(x);
    resetNewBest();
}

// ---- contacts

void cGameWorldVrenn::queueContact(const sPendingContact& contact) {
    std::lock_guard<std::mutex> lock(mContactMutex);
    mPendingContacts.push_back(contact);
}

size_t cGameWorldVrenn::getPendingContactCount() const {
    std::lock_guard<std::mutex> lock(mContactMutex);
    return mPendingContacts.size();
}

bool cGameWorldVrenn::contactAddedCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int,
                                           int, const btCollisionObjectWrapper* colObj1Wrap, int partId1,
                                           int index1) {
    // Smooths the normals of internal triangle-mesh edges; this must happen inside the step.
    btAdjustInternalEdgeContacts(cp, colObj1Wrap, colObj0Wrap, partId1, index1);
    cActor* a = actorOf(colObj0Wrap ? colObj0Wrap->getCollisionObject() : nullptr);
    cActor* b = actorOf(colObj1Wrap ? colObj1Wrap->getCollisionObject() : nullptr);
    if (!a || !b) return true;  // the rules ignore a contact with no actor on one side
    // A light trigger's contacts are read through its handleHit, each step's
    // points (handlePhysicsContacts); no hit rule takes them, nor a contact with
    // the ground or the scenery.
    if (object_cast<cActorLightTrigger>(a) || object_cast<cActorLightTrigger>(b)) return true;
    if (object_cast<cActorEnvObject>(a) || object_cast<cActorEnvObject>(b)) return true;
    cGameWorld* world = b->getWorld();
    if (!world) world = a->getWorld();
    cGameWorldVrenn* run = nullptr;
    {
        std::lock_guard<std::mutex> lock(gContactWorldsMutex);
        // Another scene's contact (a menu world stepping while a run lives) is not the run's.
        if (isContactWorld(world)) run = static_cast<cGameWorldVrenn*>(world);
    }
    if (!run) return true;
    sPendingContact contact;
    contact.kind = sPendingContact::Added;
    contact.a = a;
    contact.b = b;
    contact.hasB = 1;
    const btVector3& p = cp.getPositionWorldOnA();
    contact.pointOnA = vec3(p.x(), p.y(), p.z());
    contact.normalOnB = vec3(cp.m_normalWorldOnB.x(), cp.m_normalWorldOnB.y(), cp.m_normalWorldOnB.z());
    run->queueContact(contact);
    return true;
}

void cGameWorldVrenn::internalTickCallback(btDynamicsWorld* world, btScalar timeStep) {
    if (!world) return;
    cGameWorldVrenn* run = static_cast<cGameWorldVrenn*>(world->getWorldUserInfo());
    {
        std::lock_guard<std::mutex> lock(gContactWorldsMutex);
        if (!isContactWorld(run)) return;
    }
    run->handlePhysicsContacts(timeStep);
}

void cGameWorldVrenn::handlePhysicsContacts(float step) {
    PhysicsWorld* physics = getPhysicsWorld();
    btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
    if (!dynamics || !dynamics->getDispatcher()) return;
    if (step < 1e-6f) step = 0.015f;
    btDispatcher* dispatcher = dynamics->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    std::lock_guard<std::mutex> lock(mContactMutex);
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        cActor* actor0 = actorOf(manifold->getBody0());
        cActor* actor1 = actorOf(manifold->getBody1());
        // Only the actors that read their points get them: any other's handleHit does nothing.
        const bool takes0 = takesContactPoints(actor0), takes1 = takesContactPoints(actor1);
        if (!takes0 && !takes1) continue;
        for (int i = 0; i < points; ++i) {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            for (int side = 0; side < 2; ++side) {
                cActor* first = side == 0 ? actor0 : actor1;
                cActor* second = side == 0 ? actor1 : actor0;
                if (!(side == 0 ? takes0 : takes1)) continue;  // nothing to hand the point to
                mPendingContacts.emplace_back();
                sPendingContact& contact = mPendingContacts.back();
                contact.kind = sPendingContact::Tick;
                contact.a = first;
                contact.b = second;
                contact.hasB = second ? 1 : 0;
                const btVector3& p = point.getPositionWorldOnA();
                contact.pointOnA = vec3(p.x(), p.y(), p.z());
                contact.normalOnB =
                    vec3(point.m_normalWorldOnB.x(), point.m_normalWorldOnB.y(), point.m_normalWorldOnB.z());
                contact.info.mPoint = point;
                contact.info.mImpulse = point.getAppliedImpulse() / step;
            }
        }
    }
}

void cGameWorldVrenn::processPendingContacts() {
    {
        std::lock_guard<std::mutex> lock(mContactMutex);
        mHandledContacts.swap(mPendingContacts);
    }
    for (sPendingContact& contact : mHandledContacts) {
        cActor* a = contact.a.get();
        cActor* b = contact.b.get();
        // A record whose actor has died is dropped.
        if (!a || (contact.hasB && !b)) continue;
        if (contact.kind == sPendingContact::Added) {
            float point[3] = {contact.pointOnA.x, contact.pointOnA.y, contact.pointOnA.z};
            float normal[3] = {contact.normalOnB.x, contact.normalOnB.y, contact.normalOnB.z};
            onActorHit(a, b, point, normal);
        } else {
            a->handleHit(contact.info, b);
        }
    }
    mHandledContacts.clear();
}

// ---- player car and controls

void cGameWorldVrenn::createCar() {
    cUserData* user = cUserData::getSingleton();
    cGameData* data = cGameData::getSingleton();
    cVehicleData* vehicle = (user && data) ? data->getVehicleByID(user->mSelectedCar) : nullptr;
    if (!vehicle) {
        cLogger::logInternal(eLogSeverity::CodeError, "cGameWorldVrenn: no vehicle %d for the player car",
                             user ? user->mSelectedCar : -1);
        return;
    }
    cActorPlayerCar* car = new cActorPlayerCar();
    car->setVehicleID(vehicle->mID);
    car->setRenderModelFilename(vehicle->getChassisMesh().c_str());
    car->setPhysicsFilename(vehicle->getPhysics().c_str());
    float x = 1.0f;
    if (!mTwoWay) x = RunRandom::drawMod(2) == 0 ? 1.0f : -1.0f;
    car->setPosition(vec3(x, 0.0f, -5.0f));
    if (!addActor(car)) return;  // the world's list holds the car from here on
    mPlayerCar = car;
    for (const sExtraAbility& ability : vehicle->mExtraAbilities) {
        car->setAbility(ability.type, ability.cooldown, ability.duration, ability.passive);
    }
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (sounds->createSoundInstanceWithSoundsByAlias(eSound::CoinPickup, "coinpickup1", "coinpickup2",
                                                         "coinpickup3", nullptr)) {
            if (cSoundInstance* slot = sounds->getSoundInstance(eSound::CoinPickup)) slot->cache();
        }
    }
    car->setControlMethod(user->mControlMethod);
}

void cGameWorldVrenn::updateCar(float) {
    cActorPlayerCar* car = mPlayerCar;
    if (!car) return;
    car->setThrottle(false);
    car->setBrake(false);
    car->setSteering(0.0f);
    followPlayerCar();
    if (mRunState == eRunState::Running || mRunState == eRunState::Crashed) {
        if (mInputBrake != -1) car->setBrake(true);
        if (mInputThrottle != -1) car->setThrottle(true);
        if (mAutoAccelerate && mInputBrake == -1) car->setThrottle(true);
    }
    const cUserData* user = cUserData::getSingleton();
    const bool touch = !user || user->mControlMethod == 0;
    if (touch || mControllerConnected) {
        float steering = 0.0f;
        if (mInputLeft != -1) steering = -1.0f;
        if (mInputRight != -1) steering = 1.0f;  // right wins when both are held
        car->setSteering(steering);
        steerCarriers(steering);
    } else {
        car->setSteering(mTilt);
        steerCarriers(mTilt);
    }
    if (mInputUse != -1) {
        onUseKeyPressed();
        mInputUse = -1;
    }
}

void cGameWorldVrenn::onUseKeyPressed() {
    cActorPlayerCar* car = mPlayerCar;
    if (!car || car->isSpecialOnCooldown()) return;
    const cGameData* data = cGameData::getSingleton();
    const cVehicleData* vehicle = data ? data->getVehicleByID(car->getVehicleID()) : nullptr;
    const bool special = vehicle && vehicle->mSpecial;
    if (!special && car->getVehicleID() != 35) {
        Horn(-1, -1.0f, true);
    } else {
        Horn(-1, -1.0f, false);
        car->UseSpecialCarFeature();
    }
}

// ---- camera

void cGameWorldVrenn::createCamera() {
    if (mCamera) return;
    std::string pipeline = "forward_coloring.pipeline";
    if (const cApplication* app = cApplication::getSingleton()) {
        if (!app->mPipelineFileName.empty()) pipeline = app->mPipelineFileName;
    }
    mCamera = new cRenderNodeCamera(getRenderWorld(), cRenderResPipeline(pipeline.c_str()),
                                    eRenderCameraFlags::RelativeViewport | eRenderCameraFlags::AspectFromViewport |
                                        eRenderCameraFlags::ResizePipelineBuffers);
    mCamera->setProjection(50.0f, 1.5f, 1.0f, 300.0f, 0.0f, 0.0f);
    mCamera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    mCamera->setTransform(0.0f, 2.5f, 2.0f, 0.0f, -1.0f * 3.14159265f / 180.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) return;
    mViewport = new cViewport3D(mCamera);
    root->addChild(mViewport, 0);
    mViewport->setActive(true);
    mViewport->setEventHandler(this, &cGameWorldVrenn::eventHandler);
}

void cGameWorldVrenn::updateCamera(float dt) {
    if (!mCamera || !mPlayerCar) return;
    const vec3 car = mPlayerCar->getPosition();
    float shake[3] = {0.0f, 0.0f, 0.0f};
    if (mCameraShake > 0.0f) {
        float v[3];
        for (float& c : v) c = RunRandom::drawRange(-1.0f, 1.0f);
        shakeOffset(v, mCameraShake, shake);
        mCameraShake -= dt * mCameraShakeDecay;
    }
    // Closer in while the helicopter carries the car.
    const float depthTarget = isRidingHelicopter() ? kCameraDepthTargetHelicopter : kCameraDepthTarget;
    mCameraHeightOffset += (kCameraHeightTarget - mCameraHeightOffset) * kCameraSmoothing * dt;
    mCameraDepthOffset += (depthTarget - mCameraDepthOffset) * kCameraSmoothing * dt;

    const float eyeY = car.y + kCameraEye[1];
    const float eyeZ = car.z + kCameraEye[2];
    matrix4 view;
    matrix4SetLookAtTransform(view, shake[0], eyeY + shake[1], eyeZ + shake[2], 0.0f, eyeY + mCameraHeightOffset,
                              eyeZ + mCameraDepthOffset, 0.0f, 1.0f, 0.0f);
    mCamera->setViewTransform(view);
    mCamera->setProjection(46.0f, 1.5f, 1.0f, 300.0f, 0.0f, 0.0f);
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        audio->setListenerPosition(0.0f, eyeY, eyeZ);
        audio->setListenerOrientation(0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
        audio->setListenerVelocity(0.0f, 0.0f, mPlayerCar->getSpeed());
    }
}

// ---- score, HUD and pick-ups: rewards paid during the run fly to the coin counter.
void cGameWorldVrenn::claimRunRewards() {
    cRewards* rewards = cRewards::getSingleton();
    if (!rewards || !rewards->hasUnClaimedReward()) return;
    if (rewards->claimReward(eRewardSource::Mission)) {
        animateCoinToCounter2D(sGuiVec2(0.5f * (mHudLayer ? mHudLayer->getContentSize().x : 960.0f), 10.0f), true);
    }
    const cWordGame* words = cWordGame::getSingleton();
    if (words && words->isRewardShown() && rewards->claimReward(eRewardSource::WordGame)) {
        const float top = mHudLayer ? mHudLayer->getContentSize().y : 640.0f;
        animateCoinToCounter2D(sGuiVec2(0.0f, top - kWordLabelBelowTop), true);
    }
}
