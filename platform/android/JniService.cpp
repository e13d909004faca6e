#include "platform/android/JniService.h"

#include "platform/android/JniBridge.h"

#include <android/log.h>

#include <string>

namespace {
const char* const kTag = "game";
}

bool JniService::setUp(const sJniServiceSpec& spec, sJniService& service, jmethodID* methodIds) {
    service = sJniService();
    for (int i = 0; i < spec.methodCount; ++i) methodIds[i] = nullptr;
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env || !spec.classPath) return false;
    jclass cls = JniBridge::findClass(env, spec.classPath);
    if (!cls) {
        if (spec.classNotFoundMessage) __android_log_write(ANDROID_LOG_DEBUG, kTag, spec.classNotFoundMessage);
        return false;
    }
    const std::string instanceSignature = spec.getInstanceSignature
                                              ? std::string(spec.getInstanceSignature)
                                              : "()L" + std::string(spec.classPath) + ";";
    jmethodID getInstance = env->GetStaticMethodID(cls, "getInstance", instanceSignature.c_str());
    if (JniBridge::clearException(env, "getInstance lookup") || !getInstance) {
        __android_log_print(ANDROID_LOG_DEBUG, "JniBridge", "Failed to find static method id of %s", "getInstance");
        env->DeleteLocalRef(cls);
        return false;
    }
    jobject instance = env->CallStaticObjectMethod(cls, getInstance);
    if (JniBridge::clearException(env, "getInstance")) instance = nullptr;
    if (!instance) {
        if (spec.nullInstanceMessage) __android_log_write(ANDROID_LOG_DEBUG, kTag, spec.nullInstanceMessage);
        env->DeleteLocalRef(cls);
        return false;
    }
    for (int i = 0; i < spec.methodCount; ++i) {
        methodIds[i] = env->GetMethodID(cls, spec.methods[i].name, spec.methods[i].signature);
        if (JniBridge::clearException(env, spec.methods[i].name) || !methodIds[i]) {
            methodIds[i] = nullptr;
            __android_log_print(ANDROID_LOG_DEBUG, "JniBridge", "Failed to find method id of %s", spec.methods[i].name);
        }
    }
    service.instance = env->NewGlobalRef(instance);
    service.classRef = static_cast<jclass>(env->NewGlobalRef(cls));
    env->DeleteLocalRef(instance);
    if (spec.nativeCount > 0) {
        const jint rc = env->RegisterNatives(cls, spec.natives, spec.nativeCount);
        if (JniBridge::clearException(env, "RegisterNatives") || rc != JNI_OK) {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "RegisterNatives failed for %s", spec.classPath);
        } else {
            service.nativesRegistered = true;
        }
    }
    env->DeleteLocalRef(cls);
    return service.instance != nullptr;
}
