// The one place that keeps the Java VM: hands out the calling thread's JNI
// environment (only threads the VM already knows get one; the library never
// attaches a thread of its own), finds classes and method ids, and converts
// Java strings. Its own messages go to the Android log, tag "JniBridge",
// debug priority.
#pragma once

#include <jni.h>

#include <string>

// The result of a method lookup.
struct JniMethodRef {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // local reference: the caller deletes it after the call
    jmethodID methodID = nullptr;
};

class JniBridge {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's environment (JNI 1.4), or null when the VM gives none.
    static JNIEnv* getJNIEnv();

    // Fill ref with environment, class and static (instance) method id; on any
    // failure log, leave no Java exception pending, release the class and return false.
    static bool getStaticMethodInfo(JniMethodRef& ref, const char* classPath, const char* methodName,
                                    const char* signature);
    static bool getMethodInfo(JniMethodRef& ref, const char* classPath, const char* methodName, const char* signature);

    // The string's text as standard UTF-8 (converted from UTF-16, so
    // supplementary characters come out as 4-byte sequences); "" for null.
    static std::string jstring2string(jstring jstr);
    // A new local Java string of the UTF-8 text (decoded to UTF-16, so 4-byte
    // sequences become surrogate pairs; malformed bytes become U+FFFD); null
    // without an environment or when the VM cannot make it.
    static jstring string2jstring(JNIEnv* env, const char* utf8);

    // FindClass with the failure logged ("Failed to find class of %s") and the
    // pending exception cleared; a local reference or null.
    static jclass findClass(JNIEnv* env, const char* classPath);

    // When a Java exception is pending: logs it with `what` (the call that
    // raised it), clears it and returns true. Callers run it after every call into Java.
    static bool clearException(JNIEnv* env, const char* what);
};

extern "C" {
JNIEnv* JniBridge_getJNIEnv();
JavaVM* JniBridge_getJavaVM();
}
