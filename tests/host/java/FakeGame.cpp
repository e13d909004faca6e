// libhostfakegame: a tiny stand-in for the game's library, for testing the
// Java host on its own. It exports the renderer natives and answers as the
// shell does in outline: the loading window hides at the first nativeInit,
// shows again on a second one and hides after a countdown of frames; pause
// and resume change the frame interval. Each frame clears to a colour of its
// own and draws a square where the last touch is.
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdarg>

namespace {

int gWidth = 0, gHeight = 0;
int gCountdown = 0;
bool gInitialised = false;
float gTouchX = -1.0f, gTouchY = -1.0f;
int gBackKeys = 0;

void callStatic(JNIEnv* env, const char* cls, const char* name, const char* sig, ...) {
    jclass c = env->FindClass(cls);
    if (!c) {
        env->ExceptionClear();
        return;
    }
    jmethodID m = env->GetStaticMethodID(c, name, sig);
    if (m) {
        va_list ap;
        va_start(ap, sig);
        env->CallStaticVoidMethodV(c, m, ap);
        va_end(ap);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(c);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM*, void*) { return JNI_VERSION_1_4; }

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeInit(JNIEnv* env, jclass, jint w, jint h) {
    if (gInitialised) {
        jstring text = env->NewStringUTF("Zindle Brask");
        callStatic(env, "org/orvo/shell/ShellActivity", "showLoadingWindow", "(Ljava/lang/String;)V", text);
        env->DeleteLocalRef(text);
        gCountdown = 30;
        return;
    }
    gInitialised = true;
    gWidth = w > h ? w : h;
    gHeight = w > h ? h : w;
    callStatic(env, "org/orvo/shell/ShellActivity", "hideLoadingWindow", "()V");
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeRender(JNIEnv* env, jclass) {
    if (gCountdown > 0) {
        if (--gCountdown == 0) callStatic(env, "org/orvo/shell/ShellActivity", "hideLoadingWindow", "()V");
        return;
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.4f + 0.1f * static_cast<float>(gBackKeys % 3), 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (gTouchX >= 0.0f) {
        glEnable(GL_SCISSOR_TEST);
        // Touches come with the origin at the top left; GL's is at the bottom left.
        glScissor(static_cast<GLint>(gTouchX) - 8, gHeight - static_cast<GLint>(gTouchY) - 8, 16, 16);
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeOnPause(JNIEnv* env, jclass) {
    if (gInitialised) callStatic(env, "org/orvo/shell/ShellRenderer", "setAnimationInterval", "(D)V", 0.25);
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeOnResume(JNIEnv* env, jclass) {
    if (gInitialised) callStatic(env, "org/orvo/shell/ShellRenderer", "setAnimationInterval", "(D)V", 1.0 / 60.0);
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint, jfloat x, jfloat y) {
    gTouchX = x;
    gTouchY = y;
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint, jfloat, jfloat) {
    gTouchX = gTouchY = -1.0f;
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesMove(JNIEnv* env, jclass, jintArray ids,
                                                                           jfloatArray xs, jfloatArray ys) {
    if (!ids || !xs || !ys || env->GetArrayLength(xs) < 1 || env->GetArrayLength(ys) < 1) return;
    env->GetFloatArrayRegion(xs, 0, 1, &gTouchX);
    env->GetFloatArrayRegion(ys, 0, 1, &gTouchY);
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeTouchesCancel(JNIEnv*, jclass, jintArray, jfloatArray,
                                                                             jfloatArray) {
    gTouchX = gTouchY = -1.0f;
}

JNIEXPORT jboolean JNICALL Java_org_orvo_shell_ShellRenderer_nativeKeyDown(JNIEnv*, jclass, jint code) {
    if (code == 4) ++gBackKeys;
    return code == 4 || code == 82 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_orvo_shell_ShellRenderer_nativeKeyUp(JNIEnv*, jclass, jint) { return JNI_FALSE; }

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeInsertText(JNIEnv*, jclass, jstring) {}
JNIEXPORT void JNICALL Java_org_orvo_shell_ShellRenderer_nativeDeleteBackward(JNIEnv*, jclass) {}
JNIEXPORT jstring JNICALL Java_org_orvo_shell_ShellRenderer_nativeGetContentText(JNIEnv* env, jclass) {
    return env->NewStringUTF("");
}

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellAccelerometer_onSensorChanged(JNIEnv*, jclass, jfloat, jfloat, jfloat,
                                                                              jlong) {}
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadButtonDown(JNIEnv*, jclass, jint, jint) {}
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadButtonUp(JNIEnv*, jclass, jint, jint) {}
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadAxisValueChanged(JNIEnv*, jclass, jint, jint,
                                                                                        jfloat) {}
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadConnected(JNIEnv*, jclass, jint, jint) {}
JNIEXPORT void JNICALL Java_com_utils_GameControllerInput_nativeGamepadDisconnected(JNIEnv*, jclass, jint, jint) {}

}  // extern "C"

extern "C" {

// Misbehaves on purpose, for the runner's own test: a JNI call after a call
// into Java without checking for an exception, which -Xcheck:jni reports as
// a warning under this native.
JNIEXPORT void JNICALL Java_org_orvo_host_GameTest_useTestScene(JNIEnv* env, jclass) {
    jclass c = env->FindClass("org/orvo/shell/ShellActivity");
    if (!c) {
        env->ExceptionClear();
        return;
    }
    jmethodID m = env->GetStaticMethodID(c, "getAppVersion", "()Ljava/lang/String;");
    if (!m) {
        env->ExceptionClear();
        env->DeleteLocalRef(c);
        return;
    }
    jobject version = env->CallStaticObjectMethod(c, m);
    if (version) env->GetStringUTFLength(static_cast<jstring>(version));  // no ExceptionCheck before it
    env->DeleteLocalRef(version);
    env->DeleteLocalRef(c);
}

}  // extern "C"
