// Scripting and reading the Java stand-ins' shared record from C++.
#pragma once

#include "platform/android/JniBridge.h"
#include "support/Jvm.h"

#include <string>

namespace standins {

// The Java class, in JNI's slash form, that the helpers below call. They need a running JVM.
inline const char* const kCls = "org/orvo/standins/StandIns";

inline void reset() { testsupport::Jvm::callStaticVoid(kCls, "reset", "()V"); }
inline void clearCalls() { testsupport::Jvm::callStaticVoid(kCls, "clearCalls", "()V"); }
inline std::string callsOf(const char* cls) {
    jstring name = testsupport::Jvm::newString(cls);
    jobject calls = testsupport::Jvm::callStaticObject(kCls, "callsOf", "(Ljava/lang/String;)Ljava/lang/String;", name);
    // Standard UTF-8 (the JVM's own conversion gives modified UTF-8).
    std::string out = JniBridge::jstring2string(static_cast<jstring>(calls));
    // The text has already been copied into a C++ string, so both Java references can go.
    testsupport::Jvm::env()->DeleteLocalRef(name);
    if (calls) testsupport::Jvm::env()->DeleteLocalRef(calls);
    return out;
}
// The key may name just the method, as in UnityAds.showRewardedVideoAd, or add the argument after
// a colon, as in ChartBoost.showRewardedVideoAd:Default.
inline int count(const char* key) {
    jstring k = testsupport::Jvm::newString(key);
    const int n = testsupport::Jvm::callStaticInt(kCls, "count", "(Ljava/lang/String;)I", k);
    testsupport::Jvm::env()->DeleteLocalRef(k);
    return n;
}
inline void answerBoolean(const char* key, bool value) {
    jstring k = testsupport::Jvm::newString(key);
    testsupport::Jvm::callStaticVoid(kCls, "answerBoolean", "(Ljava/lang/String;Z)V", k,
                                     static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE));
    testsupport::Jvm::env()->DeleteLocalRef(k);
}
inline void answerInt(const char* key, int value) {
    jstring k = testsupport::Jvm::newString(key);
    testsupport::Jvm::callStaticVoid(kCls, "answerInt", "(Ljava/lang/String;I)V", k, static_cast<jint>(value));
    testsupport::Jvm::env()->DeleteLocalRef(k);
}
// A null `value` scripts a null answer.
inline void answerString(const char* key, const char* value) {
    JNIEnv* env = testsupport::Jvm::env();
    jstring k = testsupport::Jvm::newString(key);
    // A Java string is made only for a real value, which is why its release below is conditional
    // too.
    jstring v = value ? testsupport::Jvm::newString(value) : nullptr;
    testsupport::Jvm::callStaticVoid(kCls, "answerString", "(Ljava/lang/String;Ljava/lang/String;)V", k, v);
    env->DeleteLocalRef(k);
    if (v) env->DeleteLocalRef(v);
}
// Takes the bare class name, without a method. Call it before creating the wrapper, which fetches
// the instance in its constructor.
inline void setNullInstance(const char* cls, bool isNull) {
    jstring k = testsupport::Jvm::newString(cls);
    testsupport::Jvm::callStaticVoid(kCls, "setNullInstance", "(Ljava/lang/String;Z)V", k,
                                     static_cast<jboolean>(isNull ? JNI_TRUE : JNI_FALSE));
    testsupport::Jvm::env()->DeleteLocalRef(k);
}

}  // namespace standins
