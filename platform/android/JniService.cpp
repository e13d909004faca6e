/*
 * Builds a service's Java side from a table of names and signatures. setUp goes from the class to
 * its static getInstance, then to the instance methods and the native registration, clearing a
 * pending Java exception before the next step. It works on local references throughout and makes
 * the global ones only after the last requireAll check, so the failure exits before that have only
 * locals to release.
 */
#include "platform/android/JniService.h"

#include "platform/android/JniBridge.h"

#include <android/log.h>

#include <cstdio>
#include <string>

namespace {

// A null text is skipped, which lets a spec leave its optional messages unset.
void say(const sJniServiceSpec& spec, const char* text) {
    if (!text) return;
    if (spec.log) {
        spec.log(text);
    } else {
        __android_log_write(ANDROID_LOG_DEBUG, "game", text);
    }
}

}  // namespace

bool JniService::setUp(const sJniServiceSpec& spec, sJniService& service, jmethodID* methodIds) {
    // Cleared before the first possible failure, so a caller that gets false never reads ids or
    // references from an earlier set-up.
    service = sJniService();
    for (int i = 0; i < spec.methodCount; ++i) methodIds[i] = nullptr;
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env || !spec.classPath) return false;
    jclass cls = JniBridge::findClass(env, spec.classPath);
    if (!cls) {
        say(spec, spec.classNotFoundMessage);
        return false;
    }
    // For a classPath of "a/b/C" the default is "()La/b/C;", a method without arguments that
    // returns the class itself.
    const std::string instanceSignature = spec.getInstanceSignature
                                              ? std::string(spec.getInstanceSignature)
                                              : "()L" + std::string(spec.classPath) + ";";
    jmethodID getInstance = env->GetStaticMethodID(cls, "getInstance", instanceSignature.c_str());
    if (JniBridge::clearException(env, "getInstance lookup")) getInstance = nullptr;
    if (!getInstance) {
        if (spec.getInstanceMissingMessage) {
            say(spec, spec.getInstanceMissingMessage);
        } else {
            __android_log_print(ANDROID_LOG_DEBUG, "JniBridge", "Failed to find static method id of %s", "getInstance");
        }
        env->DeleteLocalRef(cls);
        return false;
    }
    jobject instance = env->CallStaticObjectMethod(cls, getInstance);
    // After a throw the returned value means nothing, so it is dropped and the null path below
    // handles both cases.
    if (JniBridge::clearException(env, "getInstance") && instance) {
        env->DeleteLocalRef(instance);
        instance = nullptr;
    }
    if (!instance) {
        // A null instance is no Java side at all, as a missing class is.
        say(spec, spec.nullInstanceMessage);
        env->DeleteLocalRef(cls);
        return false;
    }
    // The loop goes on after a missing method, so one run logs every absent name.
    bool complete = true;
    for (int i = 0; i < spec.methodCount; ++i) {
        methodIds[i] = env->GetMethodID(cls, spec.methods[i].name, spec.methods[i].signature);
        if (JniBridge::clearException(env, spec.methods[i].name)) methodIds[i] = nullptr;
        if (!methodIds[i]) {
            complete = false;
            if (spec.methodMissingFormat) {
                char line[256];
                std::snprintf(line, sizeof(line), spec.methodMissingFormat, spec.methods[i].name);
                say(spec, line);
            } else {
                __android_log_print(ANDROID_LOG_DEBUG, "JniBridge", "Failed to find method id of %s",
                                    spec.methods[i].name);
            }
        }
    }
    // A spec without natives counts as registered; otherwise requireAll would turn it down below.
    bool registered = spec.nativeCount == 0;
    // With requireAll and a method missing, registration is skipped, since the service is about to
    // be given up anyway.
    if (spec.nativeCount > 0 && (complete || !spec.requireAll)) {
        const jint rc = env->RegisterNatives(cls, spec.natives, spec.nativeCount);
        if (JniBridge::clearException(env, "RegisterNatives") || rc != JNI_OK) {
            say(spec, spec.registerFailedMessage ? spec.registerFailedMessage : "RegisterNatives failed");
        } else {
            registered = true;
        }
    }
    // Ids already found are nulled too, so the caller sees all of them or none.
    if (spec.requireAll && (!complete || !registered)) {
        for (int i = 0; i < spec.methodCount; ++i) methodIds[i] = nullptr;
        env->DeleteLocalRef(instance);
        env->DeleteLocalRef(cls);
        return false;
    }
    service.nativesRegistered = registered && spec.nativeCount > 0;
    // Local references end when the native call returns to Java, so the service needs global ones.
    // The one to the class also keeps it loaded, which the method ids depend on.
    service.instance = env->NewGlobalRef(instance);
    service.classRef = static_cast<jclass>(env->NewGlobalRef(cls));
    env->DeleteLocalRef(instance);
    env->DeleteLocalRef(cls);
    return service.instance != nullptr;
}
