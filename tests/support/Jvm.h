// A real JVM inside the test process, for code that calls Java through JNI.
//
// One JVM per process (HotSpot cannot start a second one): it starts on first
// use with -Xcheck:jni, the class path from the environment variable
// ORVO_JVM_CLASSPATH (the build's stand-in jar when unset) and any extra
// options from ORVO_JVM_OPTIONS (blank-separated), and is handed to
// JniBridge as JNI_OnLoad would on a phone. Register such tests with
// orvo_jvm_test (JvmTests.cmake): it fails a test whose output shows a JNI
// check warning, a fatal JVM error or more than 512 live local references.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace testsupport {

class Jvm {
public:
    // The VM (started on the first call), or null when it could not start.
    static JavaVM* vm();
    // The calling thread's environment; null on a thread the VM does not know.
    static JNIEnv* env();
    // The class path the VM was (or will be) started with.
    static std::string classPath();

    // FindClass; null (exception cleared) when missing. A local reference.
    static jclass findClass(const char* name);
    // The pending Java exception as text (and cleared), "" when none.
    static std::string takeException();

    static jstring newString(const std::string& text);
    static std::string toString(jstring s);

    // Static calls for scripting stand-ins. A missing class or method, or an
    // exception thrown by the call, is a test failure (ADD_FAILURE) and gives
    // the neutral value.
    static void callStaticVoid(const char* cls, const char* name, const char* sig, ...);
    static jint callStaticInt(const char* cls, const char* name, const char* sig, ...);
    static jboolean callStaticBoolean(const char* cls, const char* name, const char* sig, ...);
    // A local reference (the caller deletes it); for strings see callStaticString.
    static jobject callStaticObject(const char* cls, const char* name, const char* sig, ...);
    static std::string callStaticString(const char* cls, const char* name, const char* sig, ...);
};

// Base fixture: makes sure the VM runs, gives each test a local-reference
// frame of its own, and fails a test that leaves a Java exception pending.
class JvmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    JNIEnv* env = nullptr;
};

}  // namespace testsupport
