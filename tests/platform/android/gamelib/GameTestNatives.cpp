// Natives of the test build (class org.orvo.host.GameTest): a stepped clock
// for the director, the test scene, a reset of the process-wide statics and
// read-outs of the shell and the application for the JVM tests and the host.
#include "Core/audio/AudioEngine.h"
#include "Core/files/Config.h"
#include "Core/loop/TaskManager.h"
#include "TestScene.h"
#include "Core/GameEngine.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/app/Application.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WallClock.h"
#include "game/shell/progress/WordGame.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/OptionsState.h"
#include "gui/widgets/Button.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/widgets/DockLayout.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "platform/android/JniBridge.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "platform/android/jni/MotionManager.h"
#include "platform/android/jni/ShellJni.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderRoot.h"
#include "game/shell/progress/SoundData.h"
#include "tests/support/scriptedrun/RunDriver.h"

#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t gClock = 0;
uint64_t gStep = 0;
long gSeed = 0;
int64_t gWallClock = 0;

long fixedSeed() { return gSeed; }
int64_t fixedWallClock() { return gWallClock; }

std::string gEditTextResults;

void recordEditText(const char* text, void*) {
    gEditTextResults += text ? text : "(null)";
    gEditTextResults += '\n';
}

uint64_t steppedClock(void*, bool advance) {
    if (advance) gClock += gStep;
    return gClock;
}

std::string configFloat(Orvo::cConfig* c, const char* key) {
    float v = 0.0f;
    if (!c || !c->getFloat(key, &v)) return "none";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
    return buf;
}

std::string configInt(Orvo::cConfig* c, const char* key) {
    int v = 0;
    if (!c || !c->getInt(key, &v)) return "none";
    return std::to_string(v);
}

std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
    return buf;
}

// Records the events the GUI asks it; never takes one.
class GuiEventRecorder : public Orvo::cWidget {
public:
    bool handleEvent(Orvo::sGuiEvent& e) override {
        if (!mText.empty()) mText += ' ';
        mText += std::to_string(e.type) + ":" + std::to_string(static_cast<int32_t>(e.word[0]));
        return false;
    }
    std::string take() {
        std::string s;
        s.swap(mText);
        return s;
    }

private:
    std::string mText;
};

GuiEventRecorder* gGuiRecorder = nullptr;

// The five positions of one control layout, "x,y/x,y/..." in button order
// (left, right, accelerator, brake, horn).
std::string controlLayout(const cUserData* user, eControlScheme::Enum scheme) {
    std::string s;
    for (int b = 0; b < eControlButtons::Count; ++b) {
        const Orvo::vec2 p = user->getControlButtonPosition(scheme, static_cast<eControlButtons::Enum>(b));
        if (b) s += '/';
        s += fmt(p.x) + "," + fmt(p.y);
    }
    return s;
}

// The options screen as the player sees it: which of its two screens shows,
// the texts of the two switches, the marked control button and, in the
// layout editor, where the five driving sprites stand (button order as above).
std::string optionsScreen() {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    const char* top = engine ? engine->getStateManager().getState() : nullptr;
    cGSOptions* options =
        top && std::string(top) == "options"
            ? dynamic_cast<cGSOptions*>(engine->getStateManager().getCurrentStateClass())
            : nullptr;
    Orvo::cDockLayout* layer = options ? options->getLayer() : nullptr;
    if (!layer) return " optScreen=none";
    auto buttonText = [&](int32_t tag) {
        auto* b = dynamic_cast<Orvo::cButton*>(layer->getChildByTag(tag));
        return std::string(b && b->getText() ? b->getText() : "none");
    };
    if (layer->getTag() != cGSOptions::eTag::Editor) {
        const Orvo::cButton* marked = options->getMarkedControlButton();
        return " optScreen=options optSpeed=" + buttonText(cGSOptions::eTag::SpeedUnit) +
               " optAuto=" + buttonText(cGSOptions::eTag::AutoAccelerate) +
               " optMarked=" + (marked ? std::to_string(marked->getTag()) : std::string("none"));
    }
    static const int32_t kSprites[eControlButtons::Count] = {cGSOptions::eTag::LeftArrow, cGSOptions::eTag::RightArrow,
                                                              cGSOptions::eTag::Accelerator, cGSOptions::eTag::Brake,
                                                              cGSOptions::eTag::Horn};
    std::string s = " optScreen=editor editor=";
    for (int b = 0; b < eControlButtons::Count; ++b) {
        if (b) s += '/';
        const Orvo::cWidget* sprite = layer->getChildByTag(kSprites[b]);
        s += sprite ? fmt(sprite->getPosition().x) + "," + fmt(sprite->getPosition().y) : std::string("none");
    }
    return s;
}

// ---- the run's log: its state changes and sounds, taken by the host after each frame
std::string gRunLog;
int gCoinSounds = 0;

const char* runStateName(int32_t state) {
    static const char* const kNames[] = {"Loading", "Running", "CrashSettled", "Paused", "CountDown", "ReviveOffer",
                                         "Crashed"};
    return state >= 0 && state < 7 ? kNames[state] : "?";
}

void onRunState(void*, eRunState::Enum from, eRunState::Enum to) {
    gRunLog += std::string("state ") + runStateName(from) + ">" + runStateName(to) + "\n";
}

// The scripted drive (test-drive): the driver policy of the scripted runs, its touches and keys
// queued as the platform queues them, and what the road showed while it drove.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
void queueTouch(int32_t type, const Orvo::sGuiVec2& p, uint32_t slot) {
    const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
    AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, slot, floatBits(p.x), floatBits(height - p.y)));
}
void queueKey(bool down, uint32_t code) {
    AppDirector::sharedDirector()->queueEvent(
        AppEvent::make(down ? eAppEvent::ControllerButtonDown : eAppEvent::ControllerButtonUp, 0, code));
}
scriptedrun::cRunDriver gDriver(&queueTouch, &queueKey);
scriptedrun::cPassWatch gPassWatch;
std::vector<scriptedrun::sPass> gPasses;
bool gDriving = false;
int gDriveFrames = 0;
bool gNearMissSound = false;
bool gPlaneSound = false;
bool gNewBestShown = false;
bool gCarrierSeen = false;

void onRunSound(void*, int slot, const char* file) {
    gRunLog += "sound " + std::to_string(slot) + (file ? std::string(" ") + file : std::string()) + "\n";
    if (file && std::string(file).find("coinpick") != std::string::npos) ++gCoinSounds;
    if (file && std::strcmp(file, "sounds/nearmiss.wav") == 0) gNearMissSound = true;
    if (slot == eSound::PlaneFlyBy) gPlaneSound = true;
}

int passesBeside(bool narrow, bool nearMiss) {
    int n = 0;
    for (const scriptedrun::sPass& p : gPasses) n += p.judged() && p.narrow() == narrow && p.nearMiss == nearMiss ? 1 : 0;
    return n;
}

void watchRunWorld(cGameWorldVrenn* world) {
    world->setStateObserver(&onRunState, nullptr);
    world->setSoundObserver(&onRunSound, nullptr);
}

cGameWorldVrenn* runWorld() {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    cGSGame* game = engine ? dynamic_cast<cGSGame*>(engine->getStateManager().getStateClass("game")) : nullptr;
    return game ? game->getWorld() : nullptr;
}

// The last visible widget with that tag in drawing order (every ancestor visible), or null.
Orvo::cWidget* findVisible(Orvo::cWidget* w, int32_t tag) {
    if (!w || !w->getVisible()) return nullptr;
    Orvo::cWidget* found = w->getTag() == tag ? w : nullptr;
    for (const auto& child : w->getChildren()) {
        if (Orvo::cWidget* f = findVisible(child.get(), tag)) found = f;
    }
    return found;
}

void onReloaded(bool) {}

}  // namespace

extern "C" {

// Loading by frames, not by the wall clock: the loading window's per-frame time budget stays off.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_unbudgetedLoading(JNIEnv*, jclass) {
    cLoadingWindow::msSetLoadBudget = nullptr;
}

// Attaches the run log to every run world made from now on.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_trackRun(JNIEnv*, jclass) {
    cGSGame::msWorldCreated = &watchRunWorld;
    if (cGameWorldVrenn* world = runWorld()) watchRunWorld(world);
}

// The scripted drive on or off (off lets go of what it held).
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_drive(JNIEnv*, jclass, jboolean on) {
    gDriving = on == JNI_TRUE;
    if (!gDriving) gDriver.release();
}

// Before each frame: what the last frame showed (passes, the new best's marker, a carrier), then
// the driver's inputs for this one while driving.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_driveStep(JNIEnv*, jclass) {
    cGameWorldVrenn* world = runWorld();
    if (!world) {
        gPassWatch.reset();
        gNearMissSound = false;
        return;
    }
    ++gDriveFrames;
    gPassWatch.frame(world, gDriveFrames, gNearMissSound, gPasses);
    gNearMissSound = false;
    gNewBestShown |= world->getNewBestTimer() > 0.0f && world->getNewBestNode() != nullptr;
    gCarrierSeen |= world->hasCarrier();
    gDriver.setWorld(world);
    gDriver.setFrame(gDriveFrames);
    if (gDriving && world->getRunState() == eRunState::Running && world->getPlayerCar()) {
        gDriver.holdThrottle();
        gDriver.drive(true);
    }
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_takeRunLog(JNIEnv* env, jclass) {
    std::string s;
    s.swap(gRunLog);
    return JniBridge::string2jstring(env, s.c_str());
}

// The no-AI-hit switch of the user data (traffic touches do nothing while it is on).
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_setNoAIHit(JNIEnv*, jclass, jboolean on) {
    if (cUserData* user = cUserData::getSingleton()) user->mNoAIHit = on == JNI_TRUE ? 1 : 0;
}

// A crawling traffic car straight ahead of the player (in its lane), that far ahead: the crash of a scripted run. False without a run.
JNIEXPORT jboolean JNICALL Java_org_orvo_host_GameTest_trafficAhead(JNIEnv*, jclass, jfloat metres) {
    cGameWorldVrenn* world = runWorld();
    cActorPlayerCar* player = world ? world->getPlayerCar() : nullptr;
    if (!player) return JNI_FALSE;
    cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
    if (!car) return JNI_FALSE;
    const float distance = world->getPlayerDistance() + metres;
    const int lane = world->getPlayerTrafficLane();
    car->setLane(lane);
    car->setLaneChangesAllowed(false);
    // Straight ahead of the car, wherever it is between the lanes.
    car->setPosition(Orvo::vec3(player->getPosition().x, 0.0f, -distance));
    car->setSplinePos(distance);
    // A traffic car as the spawner places one, at a crawl.
    car->setTopSpeed(0.1f);
    if (!world->addActor(car)) return JNI_FALSE;
    world->mTrafficCars.push_back(car);
    car->setMoving(true);
    return JNI_TRUE;
}

// The screen point (pixels, y down) of the centre of the last visible widget with the tag; null without one.
JNIEXPORT jfloatArray JNICALL Java_org_orvo_host_GameTest_widgetCentre(JNIEnv* env, jclass, jint tag) {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    Orvo::cWidget* w = gui ? findVisible(gui->getRootWidget(), tag) : nullptr;
    if (!w) return nullptr;
    const Orvo::sGuiVec2 size = w->getContentSize();
    const Orvo::sGuiVec2 p = w->convertToWorldSpace(Orvo::sGuiVec2(0.5f * size.x, 0.5f * size.y));
    const Orvo::sGuiVec2 window = gui->getWindowSize();
    const AppSize& frame = AppGlView::sharedOpenGLView()->getFrameSize();
    const float sx = window.x > 0.0f ? frame.width / window.x : 1.0f;
    const float sy = window.y > 0.0f ? frame.height / window.y : 1.0f;
    const jfloat v[2] = {p.x * sx, (window.y - p.y) * sy};
    jfloatArray out = env->NewFloatArray(2);
    if (out) env->SetFloatArrayRegion(out, 0, 2, v);
    return out;
}

// The player as a scripted run starts: coins, the one-way best, touch controls, the tutorial done, the word
// game's shortest word.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_presetProgress(JNIEnv*, jclass, jint coins, jint best) {
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins = coins;
        user->mControlMethod = 0;
        user->mCrashCount = 0;
    }
    if (cLeaderboards* boards = cLeaderboards::getSingleton()) boards->updateLeaderboard(eLbType::Normal, best);
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Skip();
    if (cWordGame* words = cWordGame::getSingleton()) {
        std::string shortest;
        for (const std::string& w : words->getWords()) {
            if (shortest.empty() || w.size() < shortest.size()) shortest = w;
        }
        if (!shortest.empty()) words->newWord(shortest.c_str());
    }
    gCoinSounds = 0;
}

// Reads the stored config anew (the newest whole copy) and the user data and leaderboards from it:
// "liveCoins=.. liveCrashes=.. liveBest=.. lastScore=.. picked=.. savedCoins=.. savedCrashes=.. savedBest=..".
JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_reloadProgress(JNIEnv* env, jclass) {
    cUserData* user = cUserData::getSingleton();
    cLeaderboards* boards = cLeaderboards::getSingleton();
    Orvo::cConfig* config = Orvo::cConfig::getSingleton();
    if (!user || !boards || !config) return env->NewStringUTF("");
    std::string s = "liveCoins=" + std::to_string(user->mCoins) + " liveCrashes=" + std::to_string(user->mCrashCount) +
                    " liveBest=" + std::to_string(boards->getRecord(eLbType::Normal)) +
                    " lastScore=" + std::to_string(user->mRunScore) + " picked=" + std::to_string(gCoinSounds);
    user->mCoins = -1;
    user->mCrashCount = -1;
    config->loadAsync(Orvo::cConfig::LoadedDelegate(&onReloaded));
    user->loadFromConfig();
    boards->loadFromConfig();
    s += " savedCoins=" + std::to_string(user->mCoins) + " savedCrashes=" + std::to_string(user->mCrashCount) +
         " savedBest=" + std::to_string(boards->getRecord(eLbType::Normal));
    return env->NewStringUTF(s.c_str());
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_recordGuiEvents(JNIEnv*, jclass) {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    if (!gui || gGuiRecorder) return;
    gGuiRecorder = new GuiEventRecorder();
    if (Orvo::cWidget* root = gui->getRootWidget()) {
        root->addChild(gGuiRecorder, 1);
    } else {
        gui->setRootWidget(gGuiRecorder);
    }
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_takeGuiEvents(JNIEnv* env, jclass) {
    return env->NewStringUTF(gGuiRecorder ? gGuiRecorder->take().c_str() : "");
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_useSteppedClock(JNIEnv*, jclass, jlong micros) {
    gStep = static_cast<uint64_t>(micros);
    AppDirector::sharedDirector()->setClock(micros == 0 ? nullptr : steppedClock, nullptr);
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_setClock(JNIEnv*, jclass, jlong micros) {
    gClock = static_cast<uint64_t>(micros);
    AppDirector::sharedDirector()->setClock(steppedClock, nullptr);
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_useTestScene(JNIEnv*, jclass) { gametest::installTestScene(); }

JNIEXPORT jint JNICALL Java_org_orvo_host_GameTest_sceneFramesDrawn(JNIEnv*, jclass) {
    return gametest::sceneFramesDrawn();
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_resetStatics(JNIEnv*, jclass) {
    AppDirector::resetDeltaTimeSmoothing();
    setDeviceResetCountdown(0);
    AppGlViewBase::resetTouches();
    AppDirector::sharedDirector()->clearEvents();
    resetShellJniCaches();
}

JNIEXPORT jintArray JNICALL Java_org_orvo_host_GameTest_takeEvents(JNIEnv* env, jclass) {
    std::vector<jint> words;
    AppEvent e;
    while (AppDirector::sharedDirector()->getEvent(e)) {
        words.push_back(e.type);
        words.push_back(static_cast<jint>(e.word1));
        words.push_back(static_cast<jint>(e.word2));
        words.push_back(static_cast<jint>(e.word3));
    }
    jintArray out = env->NewIntArray(static_cast<jsize>(words.size()));
    if (out && !words.empty()) env->SetIntArrayRegion(out, 0, static_cast<jsize>(words.size()), words.data());
    return out;
}

JNIEXPORT jfloat JNICALL Java_org_orvo_host_GameTest_deltaTime(JNIEnv*, jclass) {
    return AppDirector::sharedDirector()->getDeltaTime();
}

JNIEXPORT jfloatArray JNICALL Java_org_orvo_host_GameTest_frameSize(JNIEnv* env, jclass) {
    const AppSize& s = AppGlView::sharedOpenGLView()->getFrameSize();
    const jfloat v[2] = {s.width, s.height};
    jfloatArray out = env->NewFloatArray(2);
    if (out) env->SetFloatArrayRegion(out, 0, 2, v);
    return out;
}

JNIEXPORT jint JNICALL Java_org_orvo_host_GameTest_threadId(JNIEnv*, jclass) {
    Orvo::cTaskManager* tasks = Orvo::cTaskManager::getSingleton();
    return tasks ? tasks->getThreadID() : -1;
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_appState(JNIEnv* env, jclass) {
    cApplication* app = cApplication::getSingleton();
    Orvo::cConfig* config = Orvo::cConfig::getSingleton();
    Orvo::cAudioEngine* audio = Orvo::cAudioEngine::getSingleton();
    std::string s;
    s += "active=" + std::to_string(app && app->mActive ? 1 : 0);
    s += " paused=" + std::to_string(AppDirector::sharedDirector()->isPaused() ? 1 : 0);
    s += " configLoaded=" + std::to_string(app && app->mConfigLoaded ? 1 : 0);
    s += " musicVolume=" + (audio ? fmt(audio->getMusicVolume()) : std::string("none"));
    s += " fxVolume=" + (audio ? fmt(audio->getSoundSourceVolume()) : std::string("none"));
    s += " cfgFx=" + configFloat(config, "FxVolume");
    s += " cfgMusic=" + configFloat(config, "MusicVolume");
    s += " cfgControl=" + configInt(config, "ControlMethod");
    s += " rwdCounter=" + std::to_string(app ? app->mRewardedVideoCounter : -1);
    s += " width=" + std::to_string(app ? app->mScreenWidth : -1);
    s += " height=" + std::to_string(app ? app->mScreenHeight : -1);
    s += " countdown=" + std::to_string(getDeviceResetCountdown());
    s += " lod=" + std::to_string(app ? app->mLevelOfDetail : -1);
    s += " pipeline=" + (app ? app->mPipelineFileName : std::string("none"));
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    const char* state = engine ? engine->getStateManager().getState() : nullptr;
    s += " state=" + std::string(state && *state ? state : "none");
    s += " fillRate=" + configFloat(config, "ScreenFillPerSec");
    // The boot state's creation step has run once the game data exists.
    s += " created=" + std::to_string(cGameData::getSingleton() ? 1 : 0);
    cUserData* user = cUserData::getSingleton();
    s += " coins=" + (user ? std::to_string(user->mCoins) : std::string("none"));
    // The run: its state (none without a run world) and the crashes counted.
    const cGameWorldVrenn* world = runWorld();
    s += " run=" + std::string(world ? runStateName(world->getRunState()) : "none");
    s += " crashes=" + (user ? std::to_string(user->mCrashCount) : std::string("none"));
    const cActorPlayerCar* car = world ? world->getPlayerCar() : nullptr;
    s += " speed=" + (car ? fmt(car->getSpeed()) : std::string("none"));
    s += " carried=" + (car ? std::to_string(car->isCarried() ? 1 : 0) : std::string("none"));
    s += " invulnerable=" + (car ? std::to_string(car->isInvulnerable() ? 1 : 0) : std::string("none"));
    // What the road showed while the scripted drive watched: passes in the next lane beside a wide car
    // that were near misses and beside a narrow one that were not, the new best's marker, the plane's
    // fly-by, a carrier; roadSeen=1 once all of them came.
    const int nearMissWide = passesBeside(false, true), plainNarrow = passesBeside(true, false);
    s += " nearMissWide=" + std::to_string(nearMissWide) + " plainNarrow=" + std::to_string(plainNarrow);
    s += " newBest=" + std::to_string(gNewBestShown ? 1 : 0) + " plane=" + std::to_string(gPlaneSound ? 1 : 0) +
         " carrier=" + std::to_string(gCarrierSeen ? 1 : 0);
    s += " roadSeen=" +
         std::to_string(nearMissWide > 0 && plainNarrow > 0 && gNewBestShown && gPlaneSound && gCarrierSeen ? 1 : 0);
    // The options the player sets, as the user data holds them.
    s += " kmh=" + (user ? std::to_string(user->mSpeedUnitKmh) : std::string("none"));
    s += " autoAccel=" + (user ? std::to_string(user->mAutoAccelerate) : std::string("none"));
    s += " method=" + (user ? std::to_string(user->mControlMethod) : std::string("none"));
    s += " ctrl0=" + (user ? controlLayout(user, eControlScheme::Touch) : std::string("none"));
    s += " ctrl1=" + (user ? controlLayout(user, eControlScheme::TiltTouch) : std::string("none"));
    s += optionsScreen();
    Orvo::cRenderRoot* root = Orvo::cRenderRoot::getSingleton();
    s += " renderWindow=" + (root ? std::to_string(root->windowWidth) + "x" + std::to_string(root->windowHeight)
                                  : std::string("none"));
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    s += " guiWindow=" + (gui ? std::to_string(static_cast<int>(gui->getWindowSize().x)) + "x" +
                                    std::to_string(static_cast<int>(gui->getWindowSize().y))
                              : std::string("none"));
    s += " guiOrientation=" + std::to_string(gui ? static_cast<int>(gui->getOrientation()) : -1);
    s += " guiDpi=" + std::to_string(gui ? gui->getDpi() : -1);
    s += " guiFileLoader=" +
         std::to_string(gui && dynamic_cast<Orvo::cGuiResourceLoader_cFile*>(gui->getResourceLoader()) ? 1 : 0);
    const Orvo::cDockLayout* dock = gui ? dynamic_cast<const Orvo::cDockLayout*>(gui->getRootWidget()) : nullptr;
    s += " guiRoot=" + (dock ? "dock" + std::to_string(dock->getModeInt()) + ":" +
                                   std::to_string(static_cast<int>(dock->getBaseVirtualSize().x)) + "x" +
                                   std::to_string(static_cast<int>(dock->getBaseVirtualSize().y))
                             : std::string("other"));
    return env->NewStringUTF(s.c_str());
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_stateName(JNIEnv* env, jclass) {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    const char* state = engine ? engine->getStateManager().getState() : nullptr;
    return env->NewStringUTF(state ? state : "");
}

// The wall clock of the progress classes and the application (rewarded-video timer, news) held at
// `seconds` (0: the system clock again), so saved times and the day of the word game repeat.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_useWallClock(JNIEnv*, jclass, jlong seconds) {
    static int64_t (*const systemNow)() = cApplication::msNow;
    gWallClock = static_cast<int64_t>(seconds);
    cWallClock::setSource(seconds == 0 ? nullptr : &fixedWallClock);
    cApplication::msNow = seconds == 0 ? systemNow : &fixedWallClock;
}

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_seedRandom(JNIEnv*, jclass, jint seed) {
    // Now, and again where the application's start-up would seed with the time (a script seeds
    // before the first frame, whose nativeInit starts the application).
    gSeed = static_cast<long>(seed);
    cApplication::msStartSeed = &fixedSeed;
    srand48(gSeed);
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_setupLevelOfDetail(JNIEnv* env, jclass, jint lod,
                                                                         jboolean noShadowCompare) {
    cApplication* app = cApplication::getSingleton();
    if (!app) return env->NewStringUTF("");
    app->mLevelOfDetail = lod;
    app->mDisableHWShadowCompare = noShadowCompare == JNI_TRUE;
    app->setupLevelOfDetail();
    std::string s = app->mPipelineFileName + "|" + app->getShaderPreamble() + "|" + fmt(h3dGetOption(14)) + "|" +
                    fmt(h3dGetOption(15)) + "|" + fmt(h3dGetOption(7));
    return JniBridge::string2jstring(env, s.c_str());
}

JNIEXPORT jdoubleArray JNICALL Java_org_orvo_host_GameTest_accelerationData(JNIEnv* env, jclass) {
    const sMotionSample s = MotionManager::sharedMotionManager()->getAccelerationData();
    const jdouble v[3] = {s.x, s.y, s.z};
    jdoubleArray out = env->NewDoubleArray(3);
    if (out) env->SetDoubleArrayRegion(out, 0, 3, v);
    return out;
}

JNIEXPORT jboolean JNICALL Java_org_orvo_host_GameTest_hasControllerDispatcher(JNIEnv*, jclass) {
    return ControllerDispatcher::sharedControllerDispatcher() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_appVersion(JNIEnv* env, jclass) {
    return JniBridge::string2jstring(env, getAppVersionJNI().c_str());
}

JNIEXPORT jint JNICALL Java_org_orvo_host_GameTest_dpi(JNIEnv*, jclass) { return AppDevice::getDPI(); }

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_showEditTextDialog(JNIEnv*, jclass) {
    showEditTextDialogJNI("Name", "Your name", 0, 0, 0, 16, &recordEditText, nullptr);
}

JNIEXPORT jstring JNICALL Java_org_orvo_host_GameTest_editTextResults(JNIEnv* env, jclass) {
    return JniBridge::string2jstring(env, gEditTextResults.c_str());
}

}  // extern "C"
