// The shell's Java wrappers through the test library: cached answers asked
// again while empty (or -1), the text dialog's answer, and a missing Java
// class (the entries without ShellHelper or ShellActivity run the same cases).
#include "GameLibrary.h"

#include <gtest/gtest.h>

using namespace gamelib;
using testsupport::Jvm;
using testsupport::LogCapture;

namespace {

int count(const char* key) {
    jstring k = Jvm::newString(key);
    const int n = Jvm::callStaticInt(kStandIns, "count", "(Ljava/lang/String;)I", k);
    Jvm::env()->DeleteLocalRef(k);
    return n;
}
void answerString(const char* key, const char* value) {
    jstring k = Jvm::newString(key), v = Jvm::newString(value);
    Jvm::callStaticVoid(kStandIns, "answerString", "(Ljava/lang/String;Ljava/lang/String;)V", k, v);
    Jvm::env()->DeleteLocalRef(k);
    Jvm::env()->DeleteLocalRef(v);
}
void answerInt(const char* key, int value) {
    jstring k = Jvm::newString(key);
    Jvm::callStaticVoid(kStandIns, "answerInt", "(Ljava/lang/String;I)V", k, value);
    Jvm::env()->DeleteLocalRef(k);
}
std::string appVersion() { return Jvm::callStaticString(kGameTest, "appVersion", "()Ljava/lang/String;"); }
int dpi() { return Jvm::callStaticInt(kGameTest, "dpi", "()I"); }
void dialogResult(jbyteArray bytes) {
    Jvm::callStaticVoid("org/orvo/shell/ShellHelper", "nativeSetEditTextDialogResult", "([B)V", bytes);
}
jbyteArray bytes(const std::string& s) {
    jbyteArray a = Jvm::env()->NewByteArray(static_cast<jsize>(s.size()));
    if (!s.empty()) Jvm::env()->SetByteArrayRegion(a, 0, static_cast<jsize>(s.size()),
                                                   reinterpret_cast<const jbyte*>(s.data()));
    return a;
}

class ShellWrappers : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        load();
        Jvm::callStaticVoid(kGameTest, "resetStatics", "()V");
    }
};

TEST_F(ShellWrappers, AppVersionIsAskedAgainWhileEmpty) {
    Jvm::callStaticVoid(kStandIns, "reset", "()V");
    answerString("ShellActivity.getAppVersion", "");
    answerString("ShellActivity.getAppVersion", "");
    answerString("ShellActivity.getAppVersion", "2.4.1");
    EXPECT_EQ(appVersion(), "");
    EXPECT_EQ(appVersion(), "");
    EXPECT_EQ(appVersion(), "2.4.1");
    EXPECT_EQ(appVersion(), "2.4.1");
    EXPECT_EQ(appVersion(), "2.4.1");
    EXPECT_EQ(count("ShellActivity.getAppVersion"), 3);
}

TEST_F(ShellWrappers, DotsPerInchAreCachedOnceKnown) {
    Jvm::callStaticVoid(kStandIns, "reset", "()V");
    answerInt("ShellHelper.getDPI", 320);
    EXPECT_EQ(dpi(), 320);
    EXPECT_EQ(dpi(), 320);
    EXPECT_EQ(count("ShellHelper.getDPI"), 1);
}

TEST_F(ShellWrappers, EditTextDialogAnswers) {
    Jvm::callStaticVoid(kGameTest, "showEditTextDialog", "()V");
    dialogResult(bytes("hi there"));
    dialogResult(bytes(""));
    dialogResult(nullptr);
    dialogResult(bytes(std::string("a\0b", 3)));  // the text ends at its first NUL
    EXPECT_EQ(Jvm::callStaticString(kGameTest, "editTextResults", "()Ljava/lang/String;"), "hi there\n\n\na\n");
}

// Run without the ShellHelper class: -1 every time, asked (and logged) again each time.
TEST_F(ShellWrappers, WithoutShellHelperTheDotsPerInchAreMinusOneAndRetried) {
    LogCapture log;
    EXPECT_EQ(dpi(), -1);
    EXPECT_EQ(dpi(), -1);
    EXPECT_EQ(log.count("Failed to find class of org/orvo/shell/ShellHelper"), 2u) << log.dump();
}

// Run without the ShellActivity class: an empty version, each lookup logged once.
TEST_F(ShellWrappers, WithoutShellActivityTheVersionIsEmpty) {
    LogCapture log;
    EXPECT_EQ(appVersion(), "");
    EXPECT_EQ(appVersion(), "");
    EXPECT_EQ(log.count("Failed to find class of org/orvo/shell/ShellActivity"), 2u) << log.dump();
}

}  // namespace
