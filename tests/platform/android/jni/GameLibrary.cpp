/*
 * Drives the game library through static Java methods, passing each call's class, method name and
 * JNI signature to Jvm, and turns Java results into C++ values. The tests call load() first, since
 * the other calls reach natives that it binds.
 */
#include "GameLibrary.h"

#include <mutex>
#include <sstream>

namespace gamelib {

using testsupport::Jvm;

void load() {
    static std::once_flag once;
    std::call_once(once, [] {
        JNIEnv* env = Jvm::env();
        ASSERT_NE(env, nullptr);
        jstring name = Jvm::newString("gametest");
        Jvm::callStaticVoid(kGameTest, "loadLibrary", "(Ljava/lang/String;)V", name);
        env->DeleteLocalRef(name);
    });
}

void nativeInit(int width, int height) { Jvm::callStaticVoid(kRenderer, "nativeInit", "(II)V", width, height); }
void nativeRender() { Jvm::callStaticVoid(kRenderer, "nativeRender", "()V"); }
void nativeOnPause() { Jvm::callStaticVoid(kRenderer, "nativeOnPause", "()V"); }
void nativeOnResume() { Jvm::callStaticVoid(kRenderer, "nativeOnResume", "()V"); }

std::vector<int> takeEvents() {
    JNIEnv* env = Jvm::env();
    std::vector<int> out;
    jintArray a = static_cast<jintArray>(Jvm::callStaticObject(kGameTest, "takeEvents", "()[I"));
    if (!a) return out;
    out.resize(static_cast<size_t>(env->GetArrayLength(a)));
    if (!out.empty()) env->GetIntArrayRegion(a, 0, static_cast<jsize>(out.size()), out.data());
    // Native code that never returns to Java gets no automatic release of local references.
    env->DeleteLocalRef(a);
    return out;
}

std::string appState() { return Jvm::callStaticString(kGameTest, "appState", "()Ljava/lang/String;"); }

std::string appValue(const std::string& key) {
    std::istringstream in(appState());
    std::string pair;
    while (in >> pair) {
        // Comparing the "=" too keeps a key from matching a longer one: "width" takes "1280" from
        // "width=1280", but "cfg" does not match "cfgFx=1". Pairs split at whitespace, so a value
        // ends at its first space.
        if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
    }
    return "(missing)";
}

float deltaTime() {
    JNIEnv* env = Jvm::env();
    jclass c = Jvm::findClass(kGameTest);
    if (!c) return -1.0f;
    jmethodID m = env->GetStaticMethodID(c, "deltaTime", "()F");
    const float v = m ? env->CallStaticFloatMethod(c, m) : -1.0f;
    // A failed method lookup also leaves a Java exception pending, so this check covers both the
    // lookup and the call.
    const std::string e = Jvm::takeException();
    EXPECT_EQ(e, "");
    env->DeleteLocalRef(c);
    return v;
}

std::string standInCalls() { return Jvm::callStaticString(kStandIns, "calls", "()Ljava/lang/String;"); }
void clearStandInCalls() { Jvm::callStaticVoid(kStandIns, "clearCalls", "()V"); }

}  // namespace gamelib
