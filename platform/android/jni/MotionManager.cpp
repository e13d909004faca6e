/*
 * Controls the Java motion sensor and reads samples from the native side. Start, stop and the
 * availability query go through JNI, using a service and method ids that the constructor fills.
 * Samples take another path: they are copied from the director's accelerometer, so reading one
 * makes no Java call here.
 */
#include "platform/android/jni/MotionManager.h"

#include "platform/android/JniBridge.h"
#include "platform/android/JniService.h"
#include "platform/android/jni/AppDirector.h"

#include <android/log.h>

namespace {

const char* const kTag = "game";
sJniService gService;
// The order must match kMethods in the constructor, because the same index picks the name and the
// id.
enum { kAvailable, kStart, kStop, kData, kMethodCount };
jmethodID gMethods[kMethodCount] = {};

// The calling thread's environment when the Java side and the method exist.
JNIEnv* envFor(int method) {
    // Callers need just one null check, which covers a missing object, a missing method and a
    // missing environment.
    if (!gService.instance || !gMethods[method]) return nullptr;
    return JniBridge::getJNIEnv();
}

}  // namespace

MotionManager* MotionManager::sharedMotionManager() {
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static MotionManager* manager = new MotionManager();
    return manager;
}

MotionManager::MotionManager() {
    __android_log_write(ANDROID_LOG_INFO, kTag, "MotionManager created");
    static const sJniServiceMethod kMethods[kMethodCount] = {{"isAccelerometerAvailable", "()Z"},
                                                             {"startAccelerometerUpdate", "(F)V"},
                                                             {"stopAccelerometerUpdate", "()V"},
                                                             {"getAccelerationData", "()[F"}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/MotionSensor";
    spec.getInstanceSignature = "()Lcom/utils/MotionSensor;";
    spec.methods = kMethods;
    spec.methodCount = kMethodCount;
    spec.classNotFoundMessage = "com/utils/MotionSensor not found";
    spec.nullInstanceMessage = "com/utils/MotionSensor not initialized in java";
    // The result can be ignored, because envFor checks the instance and the method id before each
    // call.
    JniService::setUp(spec, gService, gMethods);
}

// The instance is looked up in the constructor, so the answer is meaningful only after
// sharedMotionManager has been called once.
bool MotionManager::hasJavaSide() { return gService.instance != nullptr; }

bool MotionManager::isAccelerometerAvailable() {
    JNIEnv* env = envFor(kAvailable);
    if (!env) return false;
    const jboolean v = env->CallBooleanMethod(gService.instance, gMethods[kAvailable]);
    // An exception counts as no accelerometer, and the value in v is not used.
    if (JniBridge::clearException(env, "isAccelerometerAvailable")) return false;
    return v == JNI_TRUE;
}

void MotionManager::startAccelerometerUpdate(float seconds) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "startAccelerometerUpdate - %f", static_cast<double>(seconds));
    JNIEnv* env = envFor(kStart);
    if (!env) return;
    env->CallVoidMethod(gService.instance, gMethods[kStart], static_cast<jfloat>(seconds));
    // A pending exception would make the next ordinary JNI call invalid.
    JniBridge::clearException(env, "startAccelerometerUpdate");
}

void MotionManager::stopAccelerometerUpdate() {
    JNIEnv* env = envFor(kStop);
    if (!env) return;
    env->CallVoidMethod(gService.instance, gMethods[kStop]);
    JniBridge::clearException(env, "stopAccelerometerUpdate");
}

sMotionSample MotionManager::getAccelerationData() {
    sMotionSample out;
    AppAccelerometer* accelerometer = AppDirector::sharedDirector()->getAccelerometer();
    // Without an accelerometer the caller gets the zeros of a fresh sample, which look the same as
    // a real reading of zeros.
    if (!accelerometer) return out;
    const Acceleration& last = accelerometer->getLastSample();
    out.x = last.x;
    out.y = last.y;
    out.z = last.z;
    return out;
}
