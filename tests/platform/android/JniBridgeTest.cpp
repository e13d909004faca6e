/*
 * Runs the bridge against a real Java VM, with the fixture supplying the main thread's
 * environment. The tests cover which threads get an environment, method lookup and its failures,
 * clearing of exceptions and string conversion. Log checks open a LogCapture before the call under
 * test and then search the captured lines by message and tag.
 */
#include "platform/android/JniBridge.h"
#include "platform/android/JniCompat.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::Jvm;

class JniBridgeTest : public testsupport::JvmTest {};

TEST_F(JniBridgeTest, HandsOutTheMainThreadsEnvironmentAndTheVm) {
    EXPECT_EQ(JniBridge::getJavaVM(), Jvm::vm());
    EXPECT_EQ(JniBridge_getJavaVM(), Jvm::vm());
    EXPECT_EQ(JniBridge::getJNIEnv(), env);
    EXPECT_EQ(JniBridge_getJNIEnv(), env);
}

TEST_F(JniBridgeTest, NeverAttachesAThreadOfItsOwn) {
    // Both results start at values the test must not end with, so a thread body that failed to set
    // them would show.
    JNIEnv* seen = reinterpret_cast<JNIEnv*>(1);
    jint afterwards = JNI_OK;
    testsupport::LogCapture log;
    std::thread t([&] {
        seen = JniBridge::getJNIEnv();
        JNIEnv* e = nullptr;
        // Attachment belongs to a thread, so the question is put to the VM on this same thread,
        // after the bridge call that might have attached it.
        afterwards = Jvm::vm()->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4);
    });
    t.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(afterwards, JNI_EDETACHED);
    auto lines = hostlog::find("Failed to get the environment using GetEnv()", "JniBridge");
    ASSERT_EQ(lines.size(), 1u) << log.dump();
    EXPECT_EQ(lines[0].prio, 3);
}

TEST_F(JniBridgeTest, AThreadTheVmKnowsGetsItsEnvironment) {
    JavaVM* vm = Jvm::vm();
    JNIEnv* attached = nullptr;
    JNIEnv* seen = nullptr;
    std::thread t([&] {
        // A failed ASSERT leaves only this lambda; seen then stays null and the check after the
        // join fails too.
        ASSERT_EQ(JniCompat::attachCurrentThread(vm, &attached), JNI_OK);
        seen = JniBridge::getJNIEnv();
        // A thread attached to the VM has to detach before it ends.
        vm->DetachCurrentThread();
    });
    t.join();
    // Needed beside the comparison, which two null pointers would also pass.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(seen, attached);
}

TEST_F(JniBridgeTest, FindsStaticAndInstanceMethods) {
    JniMethodRef ref;
    ASSERT_TRUE(JniBridge::getStaticMethodInfo(ref, "java/lang/Integer", "parseInt", "(Ljava/lang/String;)I"));
    EXPECT_EQ(ref.env, env);
    jstring s = env->NewStringUTF("1234");
    // Calling through the returned triple proves that class and method belong together, not merely
    // that they are set.
    EXPECT_EQ(ref.env->CallStaticIntMethod(ref.classID, ref.methodID, s), 1234);
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(s);
    // The lookup hands back the class as a local reference, which the caller deletes.
    env->DeleteLocalRef(ref.classID);

    JniMethodRef inst;
    ASSERT_TRUE(JniBridge::getMethodInfo(inst, "java/lang/String", "length", "()I"));
    EXPECT_NE(inst.methodID, nullptr);
    env->DeleteLocalRef(inst.classID);
}

// Every failing lookup logs once under "JniBridge" at debug priority and
// leaves no Java exception pending (-Xcheck:jni would warn at the next call).
TEST_F(JniBridgeTest, FailedLookupsLogAndLeaveNoExceptionPending) {
    // The cases cover a missing class, a missing name, a name with the wrong signature and, with
    // valueOf, a static method looked up as an instance method.
    const struct {
        bool isStatic;
        const char* cls;
        const char* method;
        const char* sig;
        const char* message;
    } cases[] = {
        {true, "com/utils/NoSuchHelper", "getInstance", "()V", "Failed to find class of com/utils/NoSuchHelper"},
        {false, "com/utils/NoSuchHelper", "run", "()V", "Failed to find class of com/utils/NoSuchHelper"},
        {true, "java/lang/Integer", "noSuchMethod", "()V", "Failed to find static method id of noSuchMethod"},
        {true, "java/lang/Integer", "parseInt", "(I)I", "Failed to find static method id of parseInt"},
        {false, "java/lang/String", "noSuchMethod", "()V", "Failed to find method id of noSuchMethod"},
        {false, "java/lang/String", "valueOf", "(I)Ljava/lang/String;", "Failed to find method id of valueOf"},
    };
    for (const auto& c : cases) {
        // A new capture and a new reference for each case, so the counts below belong to one
        // lookup.
        testsupport::LogCapture log;
        JniMethodRef ref;
        bool found = c.isStatic ? JniBridge::getStaticMethodInfo(ref, c.cls, c.method, c.sig)
                                : JniBridge::getMethodInfo(ref, c.cls, c.method, c.sig);
        EXPECT_FALSE(found) << c.message;
        EXPECT_EQ(ref.classID, nullptr);
        EXPECT_FALSE(env->ExceptionCheck()) << c.message;
        auto lines = hostlog::find(c.message, "JniBridge");
        ASSERT_EQ(lines.size(), 1u) << log.dump();
        EXPECT_EQ(lines[0].prio, 3);
        // Counts lines of any text, so a second message about the same failure would be caught.
        EXPECT_EQ(log.lines().size(), 1u) << log.dump();
    }
}

TEST_F(JniBridgeTest, ClearExceptionLogsTheThrowableAndClearsIt) {
    EXPECT_FALSE(JniBridge::clearException(env, "nothing"));
    jclass cls = env->FindClass("java/lang/IllegalStateException");
    ASSERT_NE(cls, nullptr);
    env->ThrowNew(cls, "boom");
    // Deleting a local reference is one of the few JNI calls allowed while an exception is
    // pending.
    env->DeleteLocalRef(cls);
    testsupport::LogCapture log;
    EXPECT_TRUE(JniBridge::clearException(env, "someCall"));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(hostlog::find("Java exception in someCall: java.lang.IllegalStateException: boom", "JniBridge").size(),
              1u)
        << log.dump();
}

TEST_F(JniBridgeTest, Jstring2stringGivesStandardUtf8) {
    // The pair D83D DE00 stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0 9F 98 80
    // in UTF-8. The lone surrogate becomes U+FFFD, the bytes EF BF BD.
    const struct {
        std::vector<jchar> utf16;
        std::string utf8;
    } cases[] = {
        {{}, ""},
        {{'a', 'b', 'c'}, "abc"},
        {{0x00E9}, "\xC3\xA9"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{'a', 0xD83D, 0xDE00, 'b'},
         "a\xF0\x9F\x98\x80"
         "b"},                                         // a supplementary character: 4 bytes, not 6
        {{'x', 0x0000, 'y'}, std::string("x\0y", 3)},  // NUL stays one byte (not C0 80)
        {{0xD800, 'z'}, "\xEF\xBF\xBDz"},              // a lone surrogate
    };
    for (const auto& c : cases) {
        // NewString takes UTF-16 units and a length, so the zero and the lone surrogate reach the
        // Java string unchanged.
        jstring s = env->NewString(c.utf16.data(), static_cast<jsize>(c.utf16.size()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(JniBridge::jstring2string(s), c.utf8);
        env->DeleteLocalRef(s);
    }
    EXPECT_EQ(JniBridge::jstring2string(nullptr), "");
}

TEST_F(JniBridgeTest, NativeMethodShimKeepsNameAndSignature) {
    // The function pointer can be null because the entry is only inspected, not registered.
    JNINativeMethod m = JniCompat::nativeMethod("nativeRender", "()V", nullptr);
    EXPECT_STREQ(m.name, "nativeRender");
    EXPECT_STREQ(m.signature, "()V");
}
