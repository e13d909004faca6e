// The library's entry points: JNI_OnLoad and the natives of the shell's Java
// classes and of com/utils/GameControllerInput, found by the VM through their
// exported names. All of them run on the Java renderer thread, the main thread.
#include "Core/diagnostics/Logger.h"
#include "Core/loop/TaskManager.h"
#include "game/shell/app/Application.h"
#include "game/shell/states/GameStates.h"
#include "platform/android/JniBridge.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/ShellJni.h"
#include "platform/android/jni/natives/MyApplication.h"

#include <android/log.h>
#include <jni.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kTag = "game";

// The queue takes no lock: input must come on the renderer thread. Say so
// when it does not (the event is still queued, as the Java side expects).
void checkInputThread(const char* entry) {
    // Thread id 0 counts as the main thread. Until the task manager exists there is no id to
    // compare, so nothing is logged.
    Orvo::cTaskManager* tasks = Orvo::cTaskManager::getSingleton();
    if (tasks && tasks->getThreadID() != 0) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "%s called off the main thread", entry);
    }
}

// The three arrays of a multi-touch call, copied once; the count is the
// shortest array (null arrays give none).
struct TouchArrays {
    // The ids are widened to intptr_t because the view's touch handlers take them so. They are
    // filled last, after the three copies have succeeded, and count() reads only them: a non-zero
    // count means that xs and ys are filled as well.
    std::vector<intptr_t> ids;
    std::vector<float> xs, ys;

    TouchArrays(JNIEnv* env, jintArray jids, jfloatArray jxs, jfloatArray jys) {
        if (!env || !jids || !jxs || !jys) return;
        // Lengths of 3, 2 and 2 give n = 2: the third id is left out, and no region copy below
        // reads past the end of its array.
        const jsize n = std::min({env->GetArrayLength(jids), env->GetArrayLength(jxs), env->GetArrayLength(jys)});
        if (n <= 0) return;
        // A jint has 32 bits while intptr_t may have 64, so the ids cannot be copied straight into
        // the member; they pass through this buffer and are widened one by one.
        std::vector<jint> rawIds(static_cast<size_t>(n));
        xs.resize(static_cast<size_t>(n));
        ys.resize(static_cast<size_t>(n));
        env->GetIntArrayRegion(jids, 0, n, rawIds.data());
        env->GetFloatArrayRegion(jxs, 0, n, xs.data());
        env->GetFloatArrayRegion(jys, 0, n, ys.data());
        // A failed region copy leaves a Java exception pending, which must be cleared before more
        // JNI work. The ids are still empty here, so count() stays 0 and the callers skip the
        // event.
        if (JniBridge::clearException(env, "touch arrays")) {
            xs.clear();
            ys.clear();
            return;
        }
        ids.assign(rawIds.begin(), rawIds.end());
    }
    int count() const { return static_cast<int>(ids.size()); }
};

AppGlView* view() { return AppGlView::sharedOpenGLView(); }

// Packs a controller event into 32-bit words and puts it on the director's queue. Only the axis
// event has a third word; the others leave it 0.
void queueController(int32_t type, uint32_t a, uint32_t b, uint32_t c = 0) {
    AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, a, b, c));
}

}  // namespace

extern "C" {

// The VM calls this while it loads the library, before the renderer natives can run. The VM
// pointer is stored first because JniBridge needs it to find the JNIEnv of a thread later on. The
// returned number tells the VM which JNI version the library expects.
JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    __android_log_write(ANDROID_LOG_DEBUG, kTag, "JNI_OnLoad");
    JniBridge::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

// Does the one-time start on the first call and only restores the GL side on later ones. The start
// runs in a fixed order: the view, the shell, the state factory, the game's application, then
// run().
JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeInit(JNIEnv*, jobject, jint width, jint height) {
    __android_log_write(ANDROID_LOG_DEBUG, kTag, "nativeInit");
    AppDirector* director = AppDirector::sharedDirector();
    // The view is set further down during the first call, so finding one here means that the game
    // already runs. Going on would make a second shell and a second cApplication.
    if (director->getOpenGLView()) {
        // The Java side made the GL context anew: every GL object is gone.
        handleSurfaceRecreated();
        return;
    }
    hideLoadingWindowJNI();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    AppGlView* glView = AppGlView::sharedOpenGLView();
    // A surface reported as 1080 by 1920 is stored as 1920 by 1080; one that is already wider than
    // high keeps its numbers.
    glView->setFrameSize(std::max(w, h), std::min(w, h));  // always landscape
    director->setOpenGLView(glView);
    director->setDeltaTimeSmoothing(true);
    // The pointer is not kept here: run() below and the pause and resume natives reach the shell
    // through sharedApplication().
    new MyApplication();
    // Set before the cApplication is made, so the factory is in place whenever the application
    // first asks for a state.
    cApplication::msStateFactory = &createGameState;
    // Owned through its singleton: ~MyApplication deletes it, so nothing else may.
    cApplication* app = new cApplication();
    app->mLevelOfDetail = 0;
    // Comes last because the shell forwards its callbacks to the cApplication; without one,
    // applicationDidFinishLaunching() would report false.
    AppShell::sharedApplication()->run();
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeRender(JNIEnv*, jobject) {
    AppDirector::sharedDirector()->mainLoop();
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeOnPause(JNIEnv*, jobject) {
    // A pause can come before nativeInit has made the shell; there is nothing to tell then.
    if (AppShell* app = AppShell::sharedApplication()) app->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeOnResume(JNIEnv*, jobject) {
    // Without a view the first nativeInit has not run yet, so this resume belongs to the launch
    // and there is no game to bring back.
    if (!AppDirector::sharedDirector()->getOpenGLView()) return;
    if (AppShell* app = AppShell::sharedApplication()) app->applicationWillEnterForeground();
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesBegin(JNIEnv*, jobject, jint id, jfloat x,
                                                                          jfloat y) {
    checkInputThread("nativeTouchesBegin");
    // A single touch comes as plain values, while the view takes arrays. The id gets an array of
    // one, and the addresses of the parameters x and y serve as the other two, so the count must
    // be 1.
    const intptr_t ids[1] = {id};
    view()->handleTouchesBegin(1, ids, &x, &y);
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesEnd(JNIEnv*, jobject, jint id, jfloat x,
                                                                        jfloat y) {
    checkInputThread("nativeTouchesEnd");
    const intptr_t ids[1] = {id};
    view()->handleTouchesEnd(1, ids, &x, &y);
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesMove(JNIEnv* env, jobject, jintArray ids,
                                                                         jfloatArray xs, jfloatArray ys) {
    checkInputThread("nativeTouchesMove");
    TouchArrays a(env, ids, xs, ys);
    // Null, empty or unreadable arrays give a count of 0, and the view is not called at all.
    if (a.count() > 0) view()->handleTouchesMove(a.count(), a.ids.data(), a.xs.data(), a.ys.data());
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesCancel(JNIEnv* env, jobject, jintArray ids,
                                                                           jfloatArray xs, jfloatArray ys) {
    checkInputThread("nativeTouchesCancel");
    TouchArrays a(env, ids, xs, ys);
    if (a.count() > 0) view()->handleTouchesCancel(a.count(), a.ids.data(), a.xs.data(), a.ys.data());
}

// The result tells Java whether the key was taken. Back and menu give JNI_TRUE; another key, such
// as volume up (24), gives JNI_FALSE and is left to the Java side.
JNIEXPORT jboolean JNICALL Java_org_orvo_shell_ShellRenderer_nativeKeyDown(JNIEnv*, jobject, jint keyCode) {
    checkInputThread("nativeKeyDown");
    switch (keyCode) {
        case 4:  // back
            AppDirector::sharedDirector()->dispatchKeypadMSG(1);
            return JNI_TRUE;
        case 82:  // menu: handled, nothing queued
            AppDirector::sharedDirector()->dispatchKeypadMSG(2);
            return JNI_TRUE;
        default:
            return JNI_FALSE;
    }
}

// Releases are left to Java: back and menu have already been dispatched on the press.
JNIEXPORT jboolean JNICALL Java_org_orvo_shell_ShellRenderer_nativeKeyUp(JNIEnv*, jobject, jint) { return JNI_FALSE; }

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeInsertText(JNIEnv*, jobject, jstring text) {
    checkInputThread("nativeInsertText");
    if (!text) return;
    // Standard UTF-8 through UTF-16: the VM's own form would split a
    // supplementary character into two 3-byte halves.
    const std::string utf8 = JniBridge::jstring2string(text);
    // The size counts bytes, not characters: a single "é" in its composed form is passed with a
    // size of 2.
    AppDirector::sharedDirector()->dispatchInsertText(utf8.data(), utf8.size());
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeDeleteBackward(JNIEnv*, jobject) {
    checkInputThread("nativeDeleteBackward");
    AppDirector::sharedDirector()->dispatchDeleteBackward();
}

// Null goes back when the thread has no JNIEnv or when making the string fails. In the second case
// the exception is cleared, so Java sees only the null and no throw.
JNIEXPORT jstring JNICALL Java_org_orvo_shell_ShellRenderer_nativeGetContentText(JNIEnv*, jobject) {
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env) return nullptr;
    jstring s = env->NewStringUTF("");
    if (JniBridge::clearException(env, "nativeGetContentText")) return nullptr;
    return s;
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellAccelerometer_onSensorChanged(JNIEnv*, jobject, jfloat x, jfloat y,
                                                                            jfloat z, jlong timestamp) {
    checkInputThread("onSensorChanged");
    // A reading that arrives while the director has no accelerometer object is dropped.
    if (AppAccelerometer* a = AppDirector::sharedDirector()->getAccelerometer()) {
        a->update(x, y, z, static_cast<int64_t>(timestamp));
    }
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellHelper_nativeSetApkPath(JNIEnv*, jobject, jstring path) {
    // Converted to a std::string first, since the Java reference is valid only until this native
    // returns while getApkPath() may be asked much later.
    setApkPath(JniBridge::jstring2string(path));
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellHelper_nativeSetEditTextDialogResult(JNIEnv* env, jobject,
                                                                                   jbyteArray text) {
    // Null or empty: the callback hears "".
    const jsize n = (env && text) ? env->GetArrayLength(text) : 0;
    if (n <= 0) {
        setEditTextDialogResult("");
        return;
    }
    // A Java byte array has no terminator but the callback takes a C string, so one zero byte is
    // added: 5 bytes of text need a buffer of 6. A zero byte inside the text would end it early
    // for the callback.
    std::vector<char> buffer(static_cast<size_t>(n) + 1, 0);
    env->GetByteArrayRegion(text, 0, n, reinterpret_cast<jbyte*>(buffer.data()));
    // After a failed copy the buffer shrinks to its terminator. The callback is still called, so
    // whoever opened the dialog gets an answer.
    if (JniBridge::clearException(env, "nativeSetEditTextDialogResult")) buffer.assign(1, 0);
    setEditTextDialogResult(buffer.data());
}

JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadButtonDown(JNIEnv*, jobject, jint controller,
                                                                                jint button) {
    checkInputThread("nativeGamepadButtonDown");
    queueController(eAppEvent::ControllerButtonDown, AppEvent::bits(controller), AppEvent::bits(button));
}

JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadButtonUp(JNIEnv*, jobject, jint controller,
                                                                              jint button) {
    checkInputThread("nativeGamepadButtonUp");
    queueController(eAppEvent::ControllerButtonUp, AppEvent::bits(controller), AppEvent::bits(button));
}

// The value's 32-bit word is queued as it arrives.
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadAxisValueChanged(JNIEnv*, jobject,
                                                                                      jint controller, jint axis,
                                                                                      jfloat value) {
    checkInputThread("nativeGamepadAxisValueChanged");
    // An axis value of 1.0 travels as the word 0x3F800000, not as the integer 1, so the receiver
    // has to turn the word back into a float.
    queueController(eAppEvent::ControllerAxis, AppEvent::bits(controller), AppEvent::bits(axis), AppEvent::bits(value));
}

JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadConnected(JNIEnv*, jobject, jint a, jint b) {
    checkInputThread("nativeGamepadConnected");
    queueController(eAppEvent::ControllerConnected, AppEvent::bits(a), AppEvent::bits(b));
}

JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadDisconnected(JNIEnv*, jobject, jint a,
                                                                                  jint b) {
    checkInputThread("nativeGamepadDisconnected");
    queueController(eAppEvent::ControllerDisconnected, AppEvent::bits(a), AppEvent::bits(b));
}

}  // extern "C"
