// Calls on a service's Java instance: each takes the calling thread's
// environment, makes the call, clears and logs a Java exception, and gives the
// neutral value (false, "" or nothing) without instance, method or environment.
#pragma once

#include "platform/android/JniBridge.h"

#include <jni.h>

#include <string>

namespace ServiceCall {

// The environment when the instance and the method exist, else null.
inline JNIEnv* envFor(jobject instance, jmethodID method) {
    if (!instance || !method) return nullptr;
    return JniBridge::getJNIEnv();
}

// A local string for a NUL-terminated text ("" for null); the caller drops it.
inline jstring text(JNIEnv* env, const char* utf8) { return JniBridge::string2jstring(env, utf8 ? utf8 : ""); }

template <class... A>
void callVoid(jobject instance, jmethodID method, const char* what, A... args) {
    JNIEnv* env = envFor(instance, method);
    if (!env) return;
    env->CallVoidMethod(instance, method, args...);
    JniBridge::clearException(env, what);
}

template <class... A>
bool callBool(jobject instance, jmethodID method, const char* what, A... args) {
    JNIEnv* env = envFor(instance, method);
    if (!env) return false;
    const jboolean v = env->CallBooleanMethod(instance, method, args...);
    if (JniBridge::clearException(env, what)) return false;
    return v == JNI_TRUE;
}

// The string answer; `isNull` tells a null answer (or a failed call) from "".
inline std::string callString(jobject instance, jmethodID method, const char* what, bool& isNull) {
    isNull = true;
    JNIEnv* env = envFor(instance, method);
    if (!env) return std::string();
    jobject s = env->CallObjectMethod(instance, method);
    if (JniBridge::clearException(env, what)) {
        if (s) env->DeleteLocalRef(s);
        return std::string();
    }
    if (!s) return std::string();
    isNull = false;
    std::string out = JniBridge::jstring2string(static_cast<jstring>(s));
    env->DeleteLocalRef(s);
    return out;
}

// Calls with one text argument.
inline void callVoidText(jobject instance, jmethodID method, const char* what, const char* arg) {
    JNIEnv* env = envFor(instance, method);
    if (!env) return;
    jstring s = text(env, arg);
    env->CallVoidMethod(instance, method, s);
    JniBridge::clearException(env, what);
    if (s) env->DeleteLocalRef(s);
}

inline bool callBoolText(jobject instance, jmethodID method, const char* what, const char* arg) {
    JNIEnv* env = envFor(instance, method);
    if (!env) return false;
    jstring s = text(env, arg);
    const jboolean v = env->CallBooleanMethod(instance, method, s);
    const bool failed = JniBridge::clearException(env, what);
    if (s) env->DeleteLocalRef(s);
    return !failed && v == JNI_TRUE;
}

}  // namespace ServiceCall
