/*
 * Wraps static Java methods of the shell as plain C++ functions. The Java calls go through
 * callStatic, which finds the method, runs a lambda with it, clears any exception and drops the
 * class reference. Functions with a result prepare a fallback first, so a failed lookup or a
 * throwing method yields that fallback instead of an error. A few answers are cached in file-wide
 * variables whose initial value doubles as "not fetched yet". The edit dialog is the one two-way
 * path: its callback is stored here and called when the result comes back.
 */
#include "platform/android/jni/ShellJni.h"

#include "platform/android/JniBridge.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

// Class names use slashes, the form JNI lookups expect, and must match the Java packages exactly.
const char* const kShellActivityClass = "org/orvo/shell/ShellActivity";
const char* const kShellRendererClass = "org/orvo/shell/ShellRenderer";
const char* const kShellHelperClass = "org/orvo/shell/ShellHelper";
const char* const kShellSurfaceViewClass = "org/orvo/shell/ShellSurfaceView";
const char* const kShellBitmapClass = "org/orvo/shell/ShellBitmap";
const char* const kInputDeviceStateClass = "com/utils/InputDeviceState";

namespace {

const char* const kTag = "game";

// Empty means not fetched, as 0 does for the density and -1 for the DPI.
std::string gAppVersion;
float gDisplayDensity = 0.0f;
std::string gApkExpansionName;
int gDpi = -1;
std::string gApkPath;
// Callback and context form a pair and are replaced together by each edit dialog request.
EditTextCallback gEditTextCallback = nullptr;
void* gEditTextContext = nullptr;

// Looks the static method up, runs `call` with it, checks for a Java
// exception and drops the local class reference. False when the lookup failed.
template <class Call>
bool callStatic(const char* cls, const char* name, const char* signature, Call&& call) {
    JniMethodRef ref;
    // On failure `call` never runs, so whatever the caller prepared as its result stays in place.
    if (!JniBridge::getStaticMethodInfo(ref, cls, name, signature)) return false;
    call(ref);
    // Lambdas that read a result clear the exception themselves before trusting the value; for the
    // others this is the only check.
    JniBridge::clearException(ref.env, name);
    // On a long-running native thread, local references are not released until it returns to Java
    // or detaches, so repeated calls would fill the reference table.
    ref.env->DeleteLocalRef(ref.classID);
    return true;
}

void callVoid(const char* cls, const char* name) {
    callStatic(cls, name, "()V", [](JniMethodRef& r) { r.env->CallStaticVoidMethod(r.classID, r.methodID); });
}

// A static String() method's answer; "" when it failed or answered null.
std::string callString(const char* cls, const char* name) {
    std::string out;
    callStatic(cls, name, "()Ljava/lang/String;", [&](JniMethodRef& r) {
        jstring s = static_cast<jstring>(r.env->CallStaticObjectMethod(r.classID, r.methodID));
        // The returned reference is unusable after an exception, and the exception has to be gone
        // before the string conversion makes JNI calls of its own.
        if (JniBridge::clearException(r.env, name)) s = nullptr;
        out = JniBridge::jstring2string(s);
        if (s) r.env->DeleteLocalRef(s);
    });
    return out;
}

// A Java string for a call argument (null for null), and its release.
struct JavaText {
    JavaText(JNIEnv* e, const char* text) : env(e), s(text ? JniBridge::string2jstring(e, text) : nullptr) {}
    ~JavaText() {
        // This can run while an exception from the Java call is still pending; DeleteLocalRef is
        // one of the few JNI functions allowed then.
        if (s) env->DeleteLocalRef(s);
    }
    // A copy would delete the same local reference twice.
    JavaText(const JavaText&) = delete;
    JavaText& operator=(const JavaText&) = delete;
    JNIEnv* env;
    jstring s;
};

}  // namespace

void showLoadingWindowJNI(const char* text) {
    callStatic(kShellActivityClass, "showLoadingWindow", "(Ljava/lang/String;)V", [&](JniMethodRef& r) {
        // The text lives until the lambda ends, so its reference is valid for the whole Java call.
        JavaText t(r.env, text ? text : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, t.s);
    });
}

void hideLoadingWindowJNI() { callVoid(kShellActivityClass, "hideLoadingWindow"); }

std::string getAppVersionJNI() {
    // An empty answer is not remembered: after a failure the next call asks Java again.
    if (gAppVersion.empty()) {
        gAppVersion = callString(kShellActivityClass, "getAppVersion");
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "getAppVersion:%s", gAppVersion.c_str());
    }
    return gAppVersion;
}

float getDisplayDensityJNI() {
    if (gDisplayDensity == 0.0f) {
        callStatic(kShellActivityClass, "getDisplayDensity", "()F", [](JniMethodRef& r) {
            const jfloat d = r.env->CallStaticFloatMethod(r.classID, r.methodID);
            // A failed call leaves the 0, so the density is requested again next time.
            if (!JniBridge::clearException(r.env, "getDisplayDensity")) gDisplayDensity = d;
        });
    }
    return gDisplayDensity;
}

std::string getApkExpansionFilenameJNI() {
    // Where Java answers with an empty name, every call repeats the lookup, because empty also
    // means not fetched.
    if (gApkExpansionName.empty()) {
        gApkExpansionName = callString(kShellActivityClass, "getApkExpansionFilename");
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "getApkExpansionFilenameJNI:%s", gApkExpansionName.c_str());
    }
    return gApkExpansionName;
}

int getDPIJNI() {
    // This function asks Java each time and reports failure as -1; AppDevice::getDPI adds the
    // cache.
    int dpi = -1;
    callStatic(kShellHelperClass, "getDPI", "()I", [&](JniMethodRef& r) {
        const jint v = r.env->CallStaticIntMethod(r.classID, r.methodID);
        if (!JniBridge::clearException(r.env, "getDPI")) dpi = v;
    });
    return dpi;
}

int AppDevice::getDPI() {
    // Since -1 is both the failure value and the empty cache, a failed query is retried on the
    // next call.
    if (gDpi == -1) gDpi = getDPIJNI();
    return gDpi;
}

void terminateProcessJNI() { callVoid(kShellHelperClass, "terminateProcess"); }

std::string getCurrentLanguageJNI() { return callString(kShellHelperClass, "getCurrentLanguage"); }

void enableAccelerometerJNI() { callVoid(kShellHelperClass, "enableAccelerometer"); }

void disableAccelerometerJNI() { callVoid(kShellHelperClass, "disableAccelerometer"); }

void setAccelerometerIntervalJNI(float seconds) {
    callStatic(kShellHelperClass, "setAccelerometerInterval", "(F)V",
               [&](JniMethodRef& r) { r.env->CallStaticVoidMethod(r.classID, r.methodID, static_cast<jfloat>(seconds)); });
}

void setAnimationIntervalJNI(double seconds) {
    callStatic(kShellRendererClass, "setAnimationInterval", "(D)V",
               [&](JniMethodRef& r) { r.env->CallStaticVoidMethod(r.classID, r.methodID, static_cast<jdouble>(seconds)); });
}

void showDialogJNI(const char* title, const char* message) {
    // A null message means no dialog at all, whereas a null title just becomes empty.
    if (!message) return;
    callStatic(kShellHelperClass, "showDialog", "(Ljava/lang/String;Ljava/lang/String;)V", [&](JniMethodRef& r) {
        JavaText t(r.env, title ? title : ""), m(r.env, message);
        r.env->CallStaticVoidMethod(r.classID, r.methodID, t.s, m.s);
    });
}

void showEditTextDialogJNI(const char* title, const char* message, int inputMode, int inputFlag, int returnType,
                           int maxLength, EditTextCallback callback, void* context) {
    // Stored before Java is called, so a result that arrives during the call already finds them.
    // They are also replaced when a null message stops the dialog, so the previous callback is
    // lost either way.
    gEditTextCallback = callback;
    gEditTextContext = context;
    if (!message) return;
    callStatic(kShellHelperClass, "showEditTextDialog", "(Ljava/lang/String;Ljava/lang/String;IIII)V",
               [&](JniMethodRef& r) {
                   JavaText t(r.env, title ? title : ""), m(r.env, message);
                   r.env->CallStaticVoidMethod(r.classID, r.methodID, t.s, m.s, static_cast<jint>(inputMode),
                                               static_cast<jint>(inputFlag), static_cast<jint>(returnType),
                                               static_cast<jint>(maxLength));
               });
}

void setEditTextDialogResult(const char* text) {
    // The callback stays registered afterwards, so another result would reach it again. It
    // receives the caller's text pointer, not a copy, and must copy what it wants to keep.
    if (gEditTextCallback) gEditTextCallback(text ? text : "", gEditTextContext);
}

std::string getPackageNameJNI() { return callString(kShellHelperClass, "getShellPackageName"); }

std::string getFileDirectoryJNI() { return callString(kShellHelperClass, "getShellWritablePath"); }

bool getBoolForKeyJNI(const char* key, bool defaultValue) {
    // The default is used twice: Java receives it as an argument, and it remains the answer when
    // the lookup or the call fails. The other typed getters follow the same pattern.
    bool out = defaultValue;
    callStatic(kShellHelperClass, "getBoolForKey", "(Ljava/lang/String;Z)Z", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        const jboolean v = r.env->CallStaticBooleanMethod(r.classID, r.methodID, k.s, defaultValue ? JNI_TRUE : JNI_FALSE);
        // Overwritten only after a clean return; otherwise an undefined value could replace the
        // default.
        if (!JniBridge::clearException(r.env, "getBoolForKey")) out = v == JNI_TRUE;
    });
    return out;
}

int getIntegerForKeyJNI(const char* key, int defaultValue) {
    int out = defaultValue;
    // The letters in the signature must agree with the Java method and with the Call...Method
    // variant used: "I" goes with CallStaticIntMethod and jint.
    callStatic(kShellHelperClass, "getIntegerForKey", "(Ljava/lang/String;I)I", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        const jint v = r.env->CallStaticIntMethod(r.classID, r.methodID, k.s, static_cast<jint>(defaultValue));
        if (!JniBridge::clearException(r.env, "getIntegerForKey")) out = v;
    });
    return out;
}

float getFloatForKeyJNI(const char* key, float defaultValue) {
    float out = defaultValue;
    callStatic(kShellHelperClass, "getFloatForKey", "(Ljava/lang/String;F)F", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        const jfloat v = r.env->CallStaticFloatMethod(r.classID, r.methodID, k.s, static_cast<jfloat>(defaultValue));
        if (!JniBridge::clearException(r.env, "getFloatForKey")) out = v;
    });
    return out;
}

double getDoubleForKeyJNI(const char* key, double defaultValue) {
    double out = defaultValue;
    callStatic(kShellHelperClass, "getDoubleForKey", "(Ljava/lang/String;D)D", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        const jdouble v = r.env->CallStaticDoubleMethod(r.classID, r.methodID, k.s, static_cast<jdouble>(defaultValue));
        if (!JniBridge::clearException(r.env, "getDoubleForKey")) out = v;
    });
    return out;
}

std::string getStringForKeyJNI(const char* key, const char* defaultValue) {
    // Constructing a std::string from a null pointer is undefined, so a null default is turned
    // into "".
    std::string out = defaultValue ? defaultValue : "";
    callStatic(kShellHelperClass, "getStringForKey", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
               [&](JniMethodRef& r) {
                   JavaText k(r.env, key ? key : ""), d(r.env, defaultValue ? defaultValue : "");
                   jstring s = static_cast<jstring>(r.env->CallStaticObjectMethod(r.classID, r.methodID, k.s, d.s));
                   if (JniBridge::clearException(r.env, "getStringForKey")) s = nullptr;
                   // A null answer from Java keeps the default, unlike callString, where it gives
                   // "".
                   if (s) {
                       out = JniBridge::jstring2string(s);
                       r.env->DeleteLocalRef(s);
                   }
               });
    return out;
}

void setBoolForKeyJNI(const char* key, bool value) {
    // The setters return nothing, so a failed lookup or a Java exception leaves the value unsaved
    // without the caller knowing.
    callStatic(kShellHelperClass, "setBoolForKey", "(Ljava/lang/String;Z)V", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, k.s, value ? JNI_TRUE : JNI_FALSE);
    });
}

void setIntegerForKeyJNI(const char* key, int value) {
    callStatic(kShellHelperClass, "setIntegerForKey", "(Ljava/lang/String;I)V", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, k.s, static_cast<jint>(value));
    });
}

void setFloatForKeyJNI(const char* key, float value) {
    callStatic(kShellHelperClass, "setFloatForKey", "(Ljava/lang/String;F)V", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, k.s, static_cast<jfloat>(value));
    });
}

void setDoubleForKeyJNI(const char* key, double value) {
    callStatic(kShellHelperClass, "setDoubleForKey", "(Ljava/lang/String;D)V", [&](JniMethodRef& r) {
        JavaText k(r.env, key ? key : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, k.s, static_cast<jdouble>(value));
    });
}

void setStringForKeyJNI(const char* key, const char* value) {
    callStatic(kShellHelperClass, "setStringForKey", "(Ljava/lang/String;Ljava/lang/String;)V", [&](JniMethodRef& r) {
        // A null value is sent as an empty string; it does not remove the key.
        JavaText k(r.env, key ? key : ""), v(r.env, value ? value : "");
        r.env->CallStaticVoidMethod(r.classID, r.methodID, k.s, v.s);
    });
}

void openKeyboardJNI() { callVoid(kShellSurfaceViewClass, "openIMEKeyboard"); }

void closeKeyboardJNI() { callVoid(kShellSurfaceViewClass, "closeIMEKeyboard"); }

void setKeyboardStateJNI(bool open) {
    if (open) {
        openKeyboardJNI();
    } else {
        closeKeyboardJNI();
    }
}

namespace {
bool callBoolean(const char* cls, const char* name) {
    // False also stands for a missing class or method, so devices without that Java support simply
    // answer no.
    bool out = false;
    callStatic(cls, name, "()Z", [&](JniMethodRef& r) {
        const jboolean v = r.env->CallStaticBooleanMethod(r.classID, r.methodID);
        if (!JniBridge::clearException(r.env, name)) out = v == JNI_TRUE;
    });
    return out;
}
}  // namespace

bool xperiaIsKeypadOpenJNI() { return callBoolean(kInputDeviceStateClass, "xperiaIsKeypadOpen"); }

bool xperiaIsXOkeysSwappedJNI() { return callBoolean(kInputDeviceStateClass, "xperiaIsXOkeysSwapped"); }

int getFontSizeAccordingHeightJni(int height) {
    // A failure gives 0, which callers should not mistake for a usable font size.
    int out = 0;
    callStatic(kShellBitmapClass, "getFontSizeAccordingHeight", "(I)I", [&](JniMethodRef& r) {
        const jint v = r.env->CallStaticIntMethod(r.classID, r.methodID, static_cast<jint>(height));
        if (!JniBridge::clearException(r.env, "getFontSizeAccordingHeight")) out = v;
    });
    return out;
}

std::string getStringWithEllipsisJni(const char* text, float width, float fontSize) {
    // On failure the result is empty, not the original text.
    std::string out;
    callStatic(kShellBitmapClass, "getStringWithEllipsis", "(Ljava/lang/String;FF)Ljava/lang/String;",
               [&](JniMethodRef& r) {
                   JavaText t(r.env, text ? text : "");
                   jstring s = static_cast<jstring>(r.env->CallStaticObjectMethod(
                       r.classID, r.methodID, t.s, static_cast<jfloat>(width), static_cast<jfloat>(fontSize)));
                   if (JniBridge::clearException(r.env, "getStringWithEllipsis")) s = nullptr;
                   // Runs after the exception check, so s is either a valid string or null here.
                   out = JniBridge::jstring2string(s);
                   if (s) r.env->DeleteLocalRef(s);
               });
    return out;
}

// The path is only held for getApkPath; it is not fetched from Java, and resetShellJniCaches
// leaves it alone.
void setApkPath(const std::string& path) { gApkPath = path; }

std::string getApkPath() { return gApkPath; }

void shellDebugLog(const char* format, ...) {
    // Room for 16384 characters and the terminator, taken from the heap to spare small thread
    // stacks. vsnprintf cuts longer output and still terminates it.
    std::vector<char> buffer(16385);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer.data(), buffer.size(), format ? format : "", ap);
    // Every va_start needs its va_end before the function returns.
    va_end(ap);
    __android_log_write(ANDROID_LOG_DEBUG, "shell debug info", buffer.data());
}

// The parameters swap places: the message comes first here, the title first in showDialogJNI. A
// null message therefore shows nothing.
void shellMessageBox(const char* message, const char* title) { showDialogJNI(title, message); }

void shellScriptLog(const char*) {}

void resetShellJniCaches() {
    // Each variable returns to its "not fetched" value, so the next getter asks Java again.
    // Dropping the callback means a late dialog result is ignored.
    gAppVersion.clear();
    gDisplayDensity = 0.0f;
    gApkExpansionName.clear();
    gDpi = -1;
    gEditTextCallback = nullptr;
    gEditTextContext = nullptr;
}
