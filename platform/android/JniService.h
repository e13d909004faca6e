// The set-up every platform service shares: find its Java class, call the
// class's static getInstance, keep a global reference to the instance, look
// up its instance methods and register the natives it receives. Missing
// pieces are logged and leave the service without a Java side (a null
// getInstance counts as a missing class); no Java exception is left pending.
#pragma once

#include <jni.h>

struct sJniServiceMethod {
    const char* name;
    const char* signature;
};

struct sJniServiceSpec {
    const char* classPath = nullptr;
    // getInstance's signature; null for "()L<classPath>;".
    const char* getInstanceSignature = nullptr;
    const sJniServiceMethod* methods = nullptr;
    int methodCount = 0;
    const JNINativeMethod* natives = nullptr;
    int nativeCount = 0;
    // Logged when the class is missing; null for the bridge's own line only.
    const char* classNotFoundMessage = nullptr;
    // Logged when getInstance answers null (or throws).
    const char* nullInstanceMessage = nullptr;
    // Logged when there is no static getInstance (null: the bridge's line).
    const char* getInstanceMissingMessage = nullptr;
    // printf format with the method's name, logged for a missing instance method (null: the bridge's line).
    const char* methodMissingFormat = nullptr;
    // Logged when RegisterNatives fails.
    const char* registerFailedMessage = nullptr;
    // True: a missing method or a failed registration leaves the service
    // without a Java side too (nothing is kept unless all of it succeeded).
    bool requireAll = false;
    // Where the service's own lines go; null: the Android log, tag "game", debug priority.
    void (*log)(const char* text) = nullptr;
};

struct sJniService {
    jobject instance = nullptr;  // global reference, null without a Java side
    jclass classRef = nullptr;   // global reference to the class, null without a Java side
    bool nativesRegistered = false;
};

namespace JniService {

// Fills `service` and `methodIds` (methodCount entries; a missing method
// stays null and is logged). True when the service has a Java instance.
bool setUp(const sJniServiceSpec& spec, sJniService& service, jmethodID* methodIds);

}  // namespace JniService
