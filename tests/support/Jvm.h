// A real JVM inside the test process, for code that calls Java through JNI.
//
// One JVM per process (HotSpot cannot start a second one): it starts on first
// use with -Xcheck:jni, the class path from the environment variable
// ORVO_JVM_CLASSPATH (the build's stand-in jar when unset) and any extra
// options from ORVO_JVM_OPTIONS (blank-separated), and is handed to
// JniBridge as JNI_OnLoad would on a phone. Register such tests with
// orvo_jvm_test (JvmTests.cmake): it fails a test whose output shows a JNI
// check warning from one of our natives or from our C++ code (the JDK's own
// natives, whose font code warns whenever Java2D draws text, do not count), a
// fatal JVM error or more than 512 live local references. The VM runs headless.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace testsupport {

// Counts the -Xcheck:jni warnings in the VM's output that are ours: a
// "WARNING in native method" whose native (the first "at" line after it) is
// in one of our packages, or that no Java frame follows at all (the call came
// straight from our C++ code). The JDK's own natives (its font rasteriser
// warns whenever it draws text) do not count.
class JniWarningCounter {
public:
    // Output as printed, in any pieces; returns the warnings it completed.
    int feed(const char* text, size_t n);
    // The end of the output: a warning still waiting for a frame is ours.
    int settle();
    int count() const { return mCount; }
    static bool isOurFrame(const std::string& frame);

private:
    int judge(const std::string& line);
    std::string mLine;
    bool mPending = false;
    int mCount = 0;
};

class Jvm {
public:
    // The VM (started on the first call), or null when it could not start.
    static JavaVM* vm();
    // The calling thread's environment; null on a thread the VM does not know.
    static JNIEnv* env();
    // How many -Xcheck:jni warnings so far came from our natives or straight
    // from our C++ code (each is also printed as "JNI check warning in our native code").
    static int ourJniWarnings();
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
    int warningsBefore = 0;
};

}  // namespace testsupport
