/*
 * Checks that the bridge, in a process without a Java VM, answers with null, false or an empty
 * string instead of crashing.
 */
#include "platform/android/JniBridge.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(JniBridgeWithoutVm, GivesNoEnvironmentAndLogsUnderItsTag) {
    testsupport::LogCapture log;
    EXPECT_EQ(JniBridge::getJavaVM(), nullptr);
    EXPECT_EQ(JniBridge::getJNIEnv(), nullptr);
    EXPECT_EQ(JniBridge_getJNIEnv(), nullptr);
    auto lines = hostlog::find("Failed to get the environment using GetEnv()", "JniBridge");
    // The two requests for an environment log one line each; asking for the VM adds none with this
    // message.
    ASSERT_EQ(lines.size(), 2u) << log.dump();
    EXPECT_EQ(lines[0].prio, 3);  // debug
}

TEST(JniBridgeWithoutVm, LookupsFailWithoutCrashing) {
    JniMethodRef ref;
    EXPECT_FALSE(JniBridge::getStaticMethodInfo(ref, "com/utils/FileHelper", "getInstance", "()V"));
    EXPECT_FALSE(JniBridge::getMethodInfo(ref, "com/utils/FileHelper", "getAssets", "()V"));
    EXPECT_EQ(ref.env, nullptr);
    EXPECT_EQ(JniBridge::jstring2string(nullptr), "");
}
