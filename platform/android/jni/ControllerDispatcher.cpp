/*
 * Asks a Java object about game controllers through method ids looked up once. The constructor
 * fills the file-wide service and id table, and registers the dispatcher only if that succeeds;
 * the queries then share one guarded call helper.
 */
#include "platform/android/jni/ControllerDispatcher.h"

#include "platform/android/JniBridge.h"
#include "platform/android/JniService.h"

#include <android/log.h>

namespace {

const char* const kTag = "game";
ControllerDispatcher* gShared = nullptr;
sJniService gService;
// These values index both the name table in the constructor and gMethods, so the two orders must
// match.
enum { kCount, kId, kType, kMethodCount };
jmethodID gMethods[kMethodCount] = {};

int callInt(int method, bool withIndex, int index) {
    // Each failure below also answers 0, so a caller cannot tell it from a real 0.
    if (!gService.instance || !gMethods[method]) return 0;
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env) return 0;
    // The argument list must fit the Java signature: only the "(I)I" methods take an index.
    const jint v = withIndex ? env->CallIntMethod(gService.instance, gMethods[method], static_cast<jint>(index))
                             : env->CallIntMethod(gService.instance, gMethods[method]);
    // After an exception the returned value means nothing, and the exception must be cleared
    // before further JNI calls.
    if (JniBridge::clearException(env, "GameControllerInput")) return 0;
    return v;
}

}  // namespace

ControllerDispatcher::ControllerDispatcher() {
    __android_log_write(ANDROID_LOG_INFO, kTag, "ControllerDispatcher created");
    static const sJniServiceMethod kMethods[kMethodCount] = {
        {"getControllerCountJ", "()I"}, {"getControllerID", "(I)I"}, {"getControllerType", "(I)I"}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/GameControllerInput";
    spec.getInstanceSignature = "()Lcom/utils/GameControllerInput;";
    spec.methods = kMethods;
    spec.methodCount = kMethodCount;
    spec.classNotFoundMessage = "GameControllerInput_class not found";
    // A null instance is no Java side at all: the dispatcher stays unregistered.
    spec.nullInstanceMessage = "ControllerDispatcher not initialized in java";
    if (JniService::setUp(spec, gService, gMethods)) gShared = this;
}

ControllerDispatcher* ControllerDispatcher::sharedControllerDispatcher() { return gShared; }

int ControllerDispatcher::getControllerCount() { return callInt(kCount, false, 0); }

int ControllerDispatcher::getControllerID(int index) { return callInt(kId, true, index); }

int ControllerDispatcher::getControllerType(int index) { return callInt(kType, true, index); }
