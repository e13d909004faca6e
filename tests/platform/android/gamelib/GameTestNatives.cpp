// Natives of the test build (class org.orvo.host.GameTest): a stepped clock
// for the director, the test scene, a reset of the process-wide statics and
// read-outs of the shell and the application for the JVM tests and the host.
#include "Core/audio/AudioEngine.h"
#include "Core/files/Config.h"
#include "Core/loop/TaskManager.h"
#include "TestScene.h"
#include "Core/GameEngine.h"
#include "game/shell/app/Application.h"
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

#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t gClock = 0;
uint64_t gStep = 0;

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

}  // namespace

extern "C" {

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

JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_seedRandom(JNIEnv*, jclass, jint seed) {
    srand48(static_cast<long>(seed));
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
