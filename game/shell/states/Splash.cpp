/*
 * Runs the boot sequence from the first picture to the menu. update() waits for the data package,
 * then for the config, and after that counts updates: without a stored fill rate it runs a
 * benchmark that stores one and restarts the count; with one it sets the level of detail and
 * creates the game's services on the third update. createSingletons() then hands over to two
 * timers, onSplash1End() and onSplash2End(), which bring the second picture and change to "menu".
 * The benchmark's objects live at file scope, while mSplashLayout is shared by the timers and
 * onExit().
 */
#include "game/shell/states/Splash.h"

#include "Core/GameEngine.h"
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/Config.h"
#include "Core/files/FileManager.h"
#include "game/gameplay/world/RunClasses.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/Viewport3D.h"
#include "platform/android/jni/services/AdNetworks.h"
#include "platform/android/jni/services/DeviceServices.h"
#include "platform/android/jni/services/SocialGaming.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"

#include <algorithm>
#include <memory>

using namespace Orvo;

const char* const cGSSplash::kFillRateKey = "ScreenFillPerSec";

namespace {

// The benchmark's data, one set for the program.
float gFrameTimes[cGSSplash::kBenchmarkFrames] = {};
// The camera is deleted by hand, while the viewport is only taken out of the widget tree. The
// camera pointer also serves as the flag behind isBenchmarkShown(), so it must go back to null
// with the scene.
cRenderNodeCamera* gBenchmarkCamera = nullptr;
cViewport3D* gBenchmarkViewport = nullptr;
std::unique_ptr<cRenderResMaterial> gBenchmarkMaterial;

// Frames the splash waits after the first picture's fade starts before the second, and after that before "menu".
const float kSplash1Delay = 1.5f;
const float kSplash2Delay = 3.0f;

float safeWidth(cDockLayout* layout) { return layout->getSafeMax().x - layout->getSafeMin().x; }
float safeHeight(cDockLayout* layout) { return layout->getSafeMax().y - layout->getSafeMin().y; }
// The midpoint of the two corners, not half the size: with safe x from 100 to 1060 the centre is
// 580, while half the width would give 480.
sGuiVec2 safeCentre(cDockLayout* layout) {
    return sGuiVec2((layout->getSafeMin().x + layout->getSafeMax().x) * 0.5f,
                    (layout->getSafeMin().y + layout->getSafeMax().y) * 0.5f);
}

template <class T, class... A>
T* createOnce(A... args) {
    // An existing object wins and the arguments are then ignored. The result does not tell whether
    // the object is new, so services that must load their data right after creation are tested by
    // hand in createSingletons().
    if (T* existing = T::getSingleton()) return existing;
    return new T(args...);
}

}  // namespace

const float* cGSSplash::getFrameTimes() { return gFrameTimes; }
bool cGSSplash::isBenchmarkShown() { return gBenchmarkCamera != nullptr; }

cGSSplash::~cGSSplash() {
    // The state lives as long as the program; a test that deletes it takes the benchmark's scene along.
    if (gBenchmarkViewport) gBenchmarkViewport->removeFromParent();
    gBenchmarkViewport = nullptr;
    delete gBenchmarkCamera;
    gBenchmarkCamera = nullptr;
    gBenchmarkMaterial.reset();
}

void cGSSplash::onEnter(const char*, const char*) {
    mSplashShown = 0;
    // The package is opened in stream mode, and update() polls until it has arrived before it
    // shows a picture.
    if (cFileManager* files = cFileManager::getSingleton()) files->loadPackage("data.opk", ePackageMode::Stream);
}

void cGSSplash::onExit(const char*) {
    if (mSplashLayout) mSplashLayout->removeFromParent();
    mSplashLayout = nullptr;
}

float cGSSplash::fillRateOf(const float (&frameTimes)[kBenchmarkFrames]) {
    float sorted[kBenchmarkFrames];
    std::copy(frameTimes, frameTimes + kBenchmarkFrames, sorted);
    std::sort(sorted, sorted + kBenchmarkFrames);
    float sum = 0.0f;
    // With 30 samples this keeps positions 5 to 24 of the sorted times, dropping the five shortest
    // and the five longest, so single hitches do not count. The benchmark does not write slot 0,
    // which stays 0 and falls among the dropped ones.
    for (int i = 5; i < 25; ++i) sum += sorted[i];
    // 24 fills in each of the 20 frames kept.
    const float fills = static_cast<float>(kOverlayCount * 20);
    // Twenty kept frames of 0.02 s sum to 0.4 s, and 24 * 20 = 480 fills give 1200 per second. A
    // zero sum answers 0 instead of dividing.
    return sum > 0.0f ? fills / sum : 0.0f;
}

void cGSSplash::update(float dt) {
    if (!mSplashShown) {
        cFileManager* files = cFileManager::getSingleton();
        if (!files || files->isAllPackageLoaded()) {
            ShowSplash();
            mSplashShown = 1;
        }
        return;
    }
    cApplication* app = cApplication::getSingleton();
    // Counting waits for the config, since a rate looked up too early would seem absent and start
    // the benchmark for nothing.
    if (!app || !app->mConfigLoaded) return;
    ++mUpdateCounter;
    cConfig* config = cConfig::getSingleton();
    float fillRate = 0.0f;
    if (config && config->getFloat(kFillRateKey, &fillRate)) {
        const int detail = detailFor(fillRate);
        cLogger::logInternal(eLogSeverity::ImportantInfo, "set detail:%d", detail);
        app->mLevelOfDetail = detail;
        app->setupLevelOfDetail();
        // Equality makes this run once, although later updates still come through this branch.
        // After a benchmark the count starts from 0 again, so it is the third update after the
        // measurement.
        if (mUpdateCounter == 3) createSingletons();
        return;
    }
    runBenchmarkStep(dt);
}

void cGSSplash::runBenchmarkStep(float dt) {
    cRenderRoot* root = cRenderRoot::getSingleton();
    cGuiManager* gui = cGuiManager::getSingleton();
    if (mUpdateCounter == 1) {
        cRenderResPipeline pipeline("benchmark.pipeline");
        gBenchmarkCamera = new cRenderNodeCamera(nullptr, pipeline, 14);
        gBenchmarkViewport = new cViewport3D(gBenchmarkCamera);
        if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(gBenchmarkViewport, 0);
        gBenchmarkMaterial.reset(new cRenderResMaterial("benchmarkOverlay.material"));
        if (root) {
            root->loadResource(*gBenchmarkMaterial);
            static const float kQuad[16] = {0, 0, 0, 0, 0, 1, 0, 1, 2, 1, 1, 1, 2, 0, 1, 0};
            // Queued only in the first update; they stay until clearOverlays(), which is why
            // fillRateOf() can count kOverlayCount fills for each frame.
            for (int i = 0; i < kOverlayCount; ++i) root->showOverlays(kQuad, 4, 1.0f, 1.0f, 0.5f, 1.0f, *gBenchmarkMaterial);
        }
    }
    if (mUpdateCounter >= 1 && mUpdateCounter <= kBenchmarkFrames - 1) {
        gFrameTimes[mUpdateCounter] = dt;
        return;
    }
    // The 30th update: the scene goes, the rate is stored.
    if (gBenchmarkViewport) gBenchmarkViewport->removeFromParent();
    gBenchmarkViewport = nullptr;
    delete gBenchmarkCamera;
    gBenchmarkCamera = nullptr;
    // The overlays were queued with this material, so they are cleared before it is released;
    // likewise the viewport left the tree before its camera was deleted.
    if (root) root->clearOverlays();
    gBenchmarkMaterial.reset();
    const float fillRate = fillRateOf(gFrameTimes);
    cLogger::logInternal(eLogSeverity::ImportantInfo, "benchmark: %.1f fillscreen/sec", static_cast<double>(fillRate));
    if (cConfig* config = cConfig::getSingleton()) config->setFloat(kFillRateKey, fillRate);
    // Back to 0 so that the next update finds the stored rate and starts counting towards
    // createSingletons().
    mUpdateCounter = 0;
}

void cGSSplash::createSingletons() {
    mCreated = true;
    createOnce<cResourceProject>(std::string("tracks/"));
    createOnce<cGuiGeneral>();

    cGameData* data = createOnce<cGameData>();
    cUserData* user = cUserData::getSingleton();
    if (!user) {
        user = new cUserData();
        user->loadFromConfig();
    }
    data->loadVehicles("vehicles/vehicles.xml");
    data->loadTracks("levels/levels.json");
    data->loadTraffic("models/traffic.xml");

    hooks::createDailyReward();
    cCollections* collections = cCollections::getSingleton();
    if (!collections) {
        collections = new cCollections();
        collections->init("etc/collections.xml");
        collections->loadFromConfig();
    }
    hooks::createPatterns();
    hooks::createWordGame();
    hooks::createAchievements();
    hooks::createLeaderboards();

    cSoundData* sounds = cSoundData::getSingleton();
    if (!sounds) {
        sounds = new cSoundData();
        sounds->initWithFile("sounds/soundbank.xml");
    }
    if (cSoundInstance* slot = sounds->createSoundInstanceWithSoundsByAlias(eSound::DailyBonus, "dailybonus", nullptr))
        slot->cache();
    if (cSoundInstance* slot = sounds->createSoundInstanceWithSoundsByAlias(eSound::CoinWin, "coinwin", nullptr))
        slot->cache();

    if (!cThemeData::getSingleton()) {
        cThemeData* themes = new cThemeData();
        themes->initWithFile("tracks/themes.xml");
        themes->loadFromConfig();
    }
    hooks::createMissions();
    hooks::createTutorial();
    hooks::createRewards();
    createOnce<cAnnouncer>();

    // Needs both the loaded user data and the loaded collections. A selected car for which no
    // collection is found falls back to car 0.
    if (!collections->getCollectionOfCar(user->mSelectedCar)) user->mSelectedCar = 0;

    // The level component and the run's actor classes, each once per process.
    registerRunActorClasses();

    cWidget::setGlobalFont("fonts/basic/font.fnt");
    // The event is static, shared by the buttons, so this one handler gives the click sound
    // without each screen adding its own.
    cButton::mOnPressedGlobal.addHandler(this, &cGSSplash::OnButtonPressedGlobal);

    cApplication* app = cApplication::getSingleton();
    // The application's handlers are added only where the network object is created, so going
    // through here again cannot subscribe them twice. The blocks for the next services follow the
    // same rule.
    if (!cChartboost::getSingleton()) {
        cChartboost* chartboost = new cChartboost(nullptr, "0");
        chartboost->cacheMoreApps("Default");
        chartboost->cacheRewardedVideoAd("Default");
        if (app)
            chartboost->getRewardEvent().addNonManagedHandler(
                fastdelegate::MakeDelegate(app, &cApplication::onChartboostVideoAdFinished));
        chartboost->cacheInterstitial("Default");
        chartboost->cacheRewardedVideoAd("Default");
    }
    if (!cUnityAds::getSingleton()) {
        cUnityAds* unity = new cUnityAds("0");
        if (app)
            unity->getFinishEvent().addNonManagedHandler(
                fastdelegate::MakeDelegate(app, &cApplication::onUnityAdsVideoAdFinished));
    }
    if (!cAdmob::getSingleton()) {
        cAdmob* admob = new cAdmob(eAdOrientation::Landscape);
        admob->setInterstitialKey("0");
        admob->cacheInterstitial();
    }
    if (!cSocialGaming::getSingleton()) {
        cSocialGaming* social = new cSocialGaming();
        if (app) {
            social->getDashboardWillAppearEvent().addNonManagedHandler(
                fastdelegate::MakeDelegate(app, &cApplication::onDashboardWillAppear));
            social->getDashboardDidDisappearEvent().addNonManagedHandler(
                fastdelegate::MakeDelegate(app, &cApplication::onDashboardDidDisappear));
            social->getLocalUserChangedEvent().addNonManagedHandler(
                fastdelegate::MakeDelegate(app, &cApplication::onLocalUserChanged));
        }
    }
    createOnce<cShare>();

    preCacheResources();

    if (mSplashLayout) {
        if (cWidget* first = mSplashLayout->getChildByTag(kFirstImageTag)) {
            // The first picture holds for 1.3, fades for 0.4 and then removes itself; the sequence
            // runs its actions in order and the nullptr ends the list.
            first->runAction(new cGuiSequence(new cGuiDelay(1.3f),
                                              GuiLinearTo(0.4f, cWidget::getPropertyOpacity(), 0.0f),
                                              new cGuiRemove(), nullptr));
        }
    }
    if (cGameEngine* engine = cGameEngine::getSingleton())
        engine->getFirstQueue().schedule(fastdelegate::MakeDelegate(this, &cGSSplash::onSplash1End), this,
                                         kSplash1Delay, true);
}

void cGSSplash::preCacheResources() {
    cRenderResShader shader("dyn_refract.shader");
    shader.preloadCombination(0);
}

void cGSSplash::OnButtonPressedGlobal(cButton*) {
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        if (cSoundSource* source = audio->playSound2D("sounds/button.wav", 0)) source->setVolume(0.4f);
    }
}

void cGSSplash::ShowSplash() {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (!gui || !gui->getRootWidget()) return;
    cWidget::setGlobalMaterial("default.gmt");
    cDockLayout* layout = new cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960.0f, 640.0f), true);
    gui->getRootWidget()->addChild(layout, 100);
    mSplashLayout = layout;

    cSprite* backdrop = new cSprite(gui->getWhiteImage());
    backdrop->setScale(1000.0f);
    backdrop->setColor(sGuiColor3f(0.0f, 0.0f, 0.0f));
    backdrop->setPosition(sGuiVec2(0.0f, 0.0f));
    layout->addChild(backdrop, -1, kBackdropTag);

    cSprite* first = new cSprite("splash.jpg");
    // The smaller ratio keeps the whole picture visible: a safe area of 1136 by 480 gives
    // min(1.18, 0.75) = 0.75, so a 960 by 640 picture shows at 720 by 480.
    first->setScale(std::min(safeWidth(layout) / 960.0f, safeHeight(layout) / 640.0f));
    first->setPosition(safeCentre(layout));
    layout->addChild(first, 0, kFirstImageTag);

    hooks::createFocusCursor(gui);
    mUpdateCounter = 0;
}

void cGSSplash::onSplash1End(float) {
    cGuiManager* gui = cGuiManager::getSingleton();
    cDockLayout* layout = static_cast<cDockLayout*>(mSplashLayout);
    if (!gui || !layout) return;
    const sGuiVec2& window = gui->getWindowSize();
    // 1136 by 640 (1.775) counts as wide, 960 by 640 (1.5) does not. The height test comes first,
    // so a window of zero height causes no division and takes the narrow picture.
    const bool wide = window.y > 0.0f && window.x / window.y > 1.55f;
    const float base = wide ? 1136.0f : 960.0f;
    cSprite* second = new cSprite(wide ? "images/splash_wide.jpg" : "images/splash.jpg");
    second->setPosition(safeCentre(layout));
    second->setScale(std::min(safeWidth(layout) / base, safeHeight(layout) / 640.0f));
    second->setOpacity(0.0f);
    second->runAction(GuiLinearTo(0.4f, cWidget::getPropertyOpacity(), 1.0f));
    layout->addChild(second, 0);
    if (cGameEngine* engine = cGameEngine::getSingleton())
        engine->getFirstQueue().schedule(fastdelegate::MakeDelegate(this, &cGSSplash::onSplash2End), this,
                                         kSplash2Delay, true);
}

void cGSSplash::onSplash2End(float) {
    changeGameState("menu");
    // The fade's own removal may already have taken the first picture away. The pointer is tested
    // after the state change, since onExit() clears it.
    if (mSplashLayout) mSplashLayout->removeChildByTag(kFirstImageTag);
}
