/*
 * Carries the application from start-up through its frames to pause and resume.
 * applicationDidFinishLaunching makes the engine and the singletons the other methods fetch,
 * starts the config load and enters the splash state; onConfigLoaded applies the stored volumes
 * once the load reports back. Each step then moves the platform's queued events into the GUI and,
 * while mActive is set, lets the engine update and draw. Going to the background clears mActive
 * and saves, coming back sets it again.
 */
#include "game/shell/app/Application.h"

#include "Core/GameEngine.h"
#include "Core/audio/AudioEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/Config.h"
#include "Core/loop/TaskManager.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/GuiManager.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "gui/widgets/DockLayout.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "platform/android/jni/ShellJni.h"
#include "platform/android/jni/services/DeviceServices.h"
#include "renderer/extensions/pyro/Heron3DPyro.h"
#include "renderer/render_layer/RenderRoot.h"

#include <cstdlib>
#include <ctime>

using namespace Orvo;

// Each name is both the argument for msStateFactory and the key the state is registered under, so
// a renamed state must change in the factory too, and "splash" also in the start-up code.
const char* const cApplication::kStateNames[10] = {"splash", "game",   "menu", "options",     "credits",
                                                   "garage", "themes", "shop", "collections", "viewer"};

// Start-up hands the key to cConfig, so another one has to be set before
// applicationDidFinishLaunching runs.
std::string cApplication::msConfigDigestKey = "Zb7Qm2Lx9Tv4Rk8Wp3Hn6";
std::string cApplication::msPackageName = "org.orvo.shell";
// While this is null, start-up logs all ten names as not built, registers nothing and does not
// change to the splash state.
cApplication::StateFactory cApplication::msStateFactory = nullptr;

namespace {

// Power saving stays on while no game controller is connected.
void updatePowerSave() {
    // The count is read afresh at each call: 0 controllers turn power saving on, 1 or more turn it
    // off. If either singleton is absent the setting stays as it was.
    ControllerDispatcher* controllers = ControllerDispatcher::sharedControllerDispatcher();
    cDeviceAndSystem* device = cDeviceAndSystem::getSingleton();
    if (controllers && device) device->setAutoPowerSave(controllers->getControllerCount() == 0);
}

}  // namespace

// A fixed seed makes lrand48 repeat the same sequence in each run.
long (*cApplication::msStartSeed)() = nullptr;

cApplication::cApplication() : cSingleton<cApplication>(this) {}

cApplication::~cApplication() {
    // The engine deletes the physics-mesh cache it made (flushed) with its other singletons.
    delete cGameEngine::getSingleton();
}

bool cApplication::applicationDidFinishLaunching() {
    AppDirector* director = AppDirector::sharedDirector();
    director->setOpenGLView(AppGlView::sharedOpenGLView());
    // Seeding comes before the engine and the states are made, so numbers drawn during their setup
    // already follow the seed.
    srand48(msStartSeed ? msStartSeed() : static_cast<long>(std::time(nullptr)));
    const AppSize& frame = AppGlView::sharedOpenGLView()->getFrameSize();
    mScreenWidth = static_cast<int32_t>(frame.width);
    mScreenHeight = static_cast<int32_t>(frame.height);
    director->setAccelerometerEnabled(true);

    createGameEngine(mEngineFlags).release();  // never destroyed but by ~cApplication
    new cConfig("config.dat", msConfigDigestKey.c_str());
    new cAppRater("market://details?id=" + msPackageName);
    new cDeviceAndSystem();
    // Has to follow the creation of cDeviceAndSystem, without which the call would change nothing.
    // Later calls come from controller events in step.
    updatePowerSave();
    // The stored values arrive through onConfigLoaded, so the rest of start-up must not count on
    // them. The delegate holds this object, which has to outlive the load.
    cConfig::getSingleton()->loadAsync(fastdelegate::MakeDelegate(this, &cApplication::onConfigLoaded));
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        gui->setResourceLoader(new cGuiResourceLoader_cFile());  // the engine's one is deleted
        gui->setWindow(sGuiVec2(static_cast<float>(mScreenWidth), static_cast<float>(mScreenHeight)),
                       eGuiViewportOrientation::Orientation0, AppDevice::getDPI());
        gui->setRootWidget(new cDockLayout());  // over the window just set
    }
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        root->setWindowSize(static_cast<unsigned>(mScreenWidth), static_cast<unsigned>(mScreenHeight));
    }
    // Needs the render root to exist, since otherwise only the pipeline name and the preamble
    // would be set and the renderer would not hear of them.
    setupLevelOfDetail();
    h3dextPyroUseTexturePointFilter(true);
    updateNews();

    StateManager& states = cGameEngine::getSingleton()->getStateManager();
    bool splashRegistered = false;
    for (const char* name : kStateNames) {
        if (IBaseState* state = msStateFactory ? msStateFactory(name) : nullptr) {
            // A refused registration leaves the flag false, just as a missing splash state does.
            const bool added = states.registerState(name, state);
            if (added && std::string(name) == "splash") splashRegistered = true;
        } else {
            cLogger::logInternal(eLogSeverity::ImportantInfo, "Game state \"%s\" is not built yet", name);
        }
    }
    // Without "splash" the change would name a state that does not exist.
    if (splashRegistered) states.changeState("splash", "", 0.0f, false);
    mActive = true;
    return true;
}

void cApplication::onConfigLoaded(bool loaded) {
    mConfigLoaded = true;
    cConfig* config = cConfig::getSingleton();
    if (!config) return;
    // Without a loaded store the defaults are written and saved at once, so the music starts at
    // 0.5. The fallback of 1.0 further down is for a store that did load but holds no MusicVolume.
    if (!loaded) {
        config->setFloat("FxVolume", 1.0f);
        config->setFloat("MusicVolume", 0.5f);
        config->setInt("ControlMethod", 1);
        config->save();
    }
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        audio->setSoundSourceVolume(config->getFloat("FxVolume", 1.0f));
        audio->setMusicVolume(config->getFloat("MusicVolume", 1.0f));
    }
    mRewardedVideoCounter = config->getInt("rwdAdCounter", 5);
}

bool cApplication::step(float dt) {
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) return true;
    if (cTaskManager* tasks = cTaskManager::getSingleton()) {
        // A call from another thread is only logged; the step still goes on.
        if (tasks->getThreadID() != 0) {
            cLogger::logInternal(eLogSeverity::CodeError, "cApplication::step can be called only on main thread");
        }
    }
    // A true result ends the step before any event is taken, so the queue waits for the next call.
    if (handleDeviceReset()) return true;
    if (mActive) engine->beginFrame();
    AppDirector* director = AppDirector::sharedDirector();
    AppEvent event;
    while (director->getEvent(event)) {
        if (event.type == eAppEvent::None) return false;  // the rest stays queued for the next frame
        if (event.type == eAppEvent::ControllerConnected || event.type == eAppEvent::ControllerDisconnected) {
            // Plugging in or removing a controller changes the count, so the power setting is
            // worked out again.
            updatePowerSave();
        }
        GuiPushEvent(event);  // every event, the controller ones too, also while inactive
    }
    if (mActive) {
        engine->updateAndRender(dt);
    } else if (cGuiManager* gui = cGuiManager::getSingleton()) {
        gui->clearScreen();
    }
    return true;
}

void cApplication::applicationDidEnterBackground() {
    AppDirector::sharedDirector()->pause();
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) audio->handleApplicationPause();
    mActive = false;
    // Android may end a process in the background without another call, so progress is written
    // now.
    saveConfig();
}

void cApplication::applicationWillEnterForeground() {
    AppDirector::sharedDirector()->resume();
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) audio->handleApplicationResume();
    // May run at every return to the foreground, because the news service is asked at most once a
    // day.
    updateNews();
    mActive = true;
}

void cApplication::saveConfig() {
    // Every progress singleton that exists writes its blob, in this order,
    // then the store goes to disk.
    if (cUserData* user = cUserData::getSingleton()) user->saveToConfig();
    if (cMissionData* missions = cMissionData::getSingleton()) missions->saveToConfig();
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->saveToConfig();
    if (cLeaderboards* boards = cLeaderboards::getSingleton()) boards->saveToConfig();
    if (cThemeData* themes = cThemeData::getSingleton()) themes->saveToConfig();
    if (cWordGame* words = cWordGame::getSingleton()) words->saveToConfig();
    if (cDailyReward* daily = cDailyReward::getSingleton()) daily->saveToConfig();
    if (cCollections* collections = cCollections::getSingleton()) collections->saveToConfig();
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->saveToConfig();
    if (cRewards* rewards = cRewards::getSingleton()) rewards->saveToConfig();
    // Has to stay last: a blob written after it would not reach the disk until the next save.
    if (cConfig* config = cConfig::getSingleton()) config->save();
}

// Levels of 0 and below, 1, and 2 and above form three cases. Each assigns the preamble anew, so
// repeated calls do not pile up defines. Level 1 with mDisableHWShadowCompare set, for example,
// gives the forward_coloring pipeline and three defines: the two of its case and the shadow one.
void cApplication::setupLevelOfDetail() {
    if (mLevelOfDetail <= 0) {
        mPipelineFileName = "forward_coloring.pipeline";
        mShaderPreamble = "#define _DISABLE_NORMAL_AND_PARALLAX\n#define _DISABLE_REFRACT\n";
    } else if (mLevelOfDetail == 1) {
        mPipelineFileName = "forward_coloring.pipeline";
        mShaderPreamble = "#define _FLAG_COLORING_AND_VIGNETTE\n#define _DISABLE_NORMAL_AND_PARALLAX\n";
    } else {
        mPipelineFileName = "forward_bloom.pipeline";
        mShaderPreamble = "#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n";
    }
    if (mDisableHWShadowCompare) mShaderPreamble += "#define _DISABLE_HW_SHADOW_PCF\n";
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        root->setShaderPreambles(mShaderPreamble.c_str(), mShaderPreamble.c_str(), mShaderPreamble.c_str());
        root->setOption(eRenderOption::SkipMipLevels, static_cast<float>(mTopMipLevelsToSkip));
        // Follows the same flag as the shadow define above; the shaders and the renderer must
        // agree on how shadows are compared, so change both together.
        root->setOption(eRenderOption::NoShadowCompare, mDisableHWShadowCompare ? 1.0f : 0.0f);
        root->setOption(eRenderOption::FastAnimation, 0.0f);
    }
}
