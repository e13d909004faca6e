// The device, rating and sharing services over the Java stand-ins in an
// in-process JVM. Run once with every class, once per class-path variant
// without one of the three support classes (ORVO_MISSING_CLASS names it).
#include "platform/android/jni/services/DeviceServices.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class DeviceServicesTest : public testsupport::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        standins::reset();
    }
};

// Makes a null pointer comparable and printable, since building a std::string from null is
// undefined. "<null>" also stays distinct from an empty text.
std::string orNull(const char* s) { return s ? s : "<null>"; }

}  // namespace

TEST_F(DeviceServicesTest, ClipboardKeepsTheLastTextThroughNullAnswers) {
    // One object serves all the rows, since the text kept from one row is what the next row is
    // checked against.
    cDeviceAndSystem device;
    struct Case {
        const char* javaAnswer;  // null: Java answers null
        const char* expected;
    } cases[] = {
        {nullptr, "<null>"},  // nothing copied yet
        {"first", "first"},
        {nullptr, "first"},  // the clipboard was emptied: the previous text
        {"second", "second"},
        {"", "<null>"},  // an empty text is kept, and answers null
    };
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        // In the third row Java answers null and the kept "first" comes back. In the last, the
        // empty answer replaces "second", and the result is null rather than the older text.
        standins::answerString("DeviceAndSystem.getClipBoardText", c.javaAnswer);
        EXPECT_EQ(orNull(device.getClipboardText()), c.expected) << orNull(c.javaAnswer);
        standins::reset();
    }
    // Each of the five rows calls the getter once, and each call logs all five steps, even when
    // Java answers null; hence five of each.
    for (int step = 1; step <= 5; ++step) {
        EXPECT_EQ(log.count("cDeviceAndSystem getClipboardText@" + std::to_string(step)), 5u) << log.dump();
    }
}

TEST_F(DeviceServicesTest, DeviceIdIsAskedUntilOneNonNullAnswer) {
    cDeviceAndSystem device;
    // Scripted strings are used up in order, one per call. The null is not cached, so the second
    // call asks again and gets "device-1"; the third is answered from the cache and "device-2" is
    // never fetched.
    standins::answerString("DeviceAndSystem.GetDeviceID", nullptr);
    standins::answerString("DeviceAndSystem.GetDeviceID", "device-1");
    standins::answerString("DeviceAndSystem.GetDeviceID", "device-2");
    EXPECT_EQ(device.getDeviceID(), nullptr);
    EXPECT_EQ(orNull(device.getDeviceID()), "device-1");
    EXPECT_EQ(orNull(device.getDeviceID()), "device-1");
    EXPECT_EQ(standins::count("DeviceAndSystem.GetDeviceID"), 2);
    EXPECT_STREQ(device.getDeviceType(), "Android");
    EXPECT_STREQ(device.getOSName(), "Android");
}

TEST_F(DeviceServicesTest, CallsReachJavaWithTheirArguments) {
    cDeviceAndSystem device;
    cAppRater rater("market://details?id=org.example.game");
    cShare share;
    // The constructor itself reports the launch to Java with the store address, so this is checked
    // before the reset below clears the record.
    EXPECT_EQ(standins::callsOf("AppRater"),
              "AppRater.getInstance\nAppRater.appLaunched:market://details?id=org.example.game");
    standins::reset();

    // One scripted boolean serves both openURL calls: unlike the strings above, it is not used up
    // by the first.
    standins::answerBoolean("DeviceAndSystem.OpenURL", true);
    EXPECT_TRUE(device.openURL("https://example.org/a", false));
    EXPECT_TRUE(device.openURL("https://example.org/a", true));  // the flag changes nothing
    device.setAutoPowerSave(true);
    device.setAutoPowerSave(false);
    standins::answerBoolean("DeviceAndSystem.HasVibrator", true);
    EXPECT_TRUE(device.hasVibrator());
    device.vibrate();
    EXPECT_EQ(standins::callsOf("DeviceAndSystem"),
              "DeviceAndSystem.OpenURL:https://example.org/a\nDeviceAndSystem.OpenURL:https://example.org/a\n"
              "DeviceAndSystem.SetAutoPowerSave:true\nDeviceAndSystem.SetAutoPowerSave:false\n"
              "DeviceAndSystem.HasVibrator\nDeviceAndSystem.Vibrate");

    standins::answerBoolean("AppRater.rateNow", true);
    EXPECT_TRUE(rater.rateNow());
    rater.userEvent();
    EXPECT_EQ(standins::callsOf("AppRater"), "AppRater.rateNow\nAppRater.eventRaise");

    // Answered without a Java call: the list below holds the two sends and nothing else.
    EXPECT_TRUE(share.isAvailable());
    // The four bytes at the end are one supplementary character in standard UTF-8. They must come
    // back unchanged, which JNI's modified UTF-8 would not give. The empty third text leaves the
    // trailing comma in the record.
    share.send("I scored 1234 \xF0\x9F\x9A\x97", "share.jpg", "");
    share.send(nullptr, "screenshot", nullptr);  // null texts go as empty ones
    EXPECT_EQ(standins::callsOf("ShareInterface"),
              "ShareInterface.SendNotification:I scored 1234 \xF0\x9F\x9A\x97,share.jpg,\n"
              "ShareInterface.SendNotification:,screenshot,");
}

TEST_F(DeviceServicesTest, ANullInstanceLeavesTheServicesInert) {
    // Set before the services are created, because each asks for its instance in its constructor.
    for (const char* cls : {"DeviceAndSystem", "AppRater", "ShareInterface"}) standins::setNullInstance(cls, true);
    cDeviceAndSystem device;
    cAppRater rater("market://details?id=x");
    cShare share;
    // Java would answer true, so the false results below show that the services never asked it.
    standins::answerBoolean("DeviceAndSystem.OpenURL", true);
    standins::answerBoolean("AppRater.rateNow", true);
    EXPECT_FALSE(device.hasJavaSide());
    EXPECT_FALSE(device.openURL("https://example.org", false));
    EXPECT_FALSE(rater.rateNow());
    share.send("a", "b", "c");
    device.setAutoPowerSave(true);
    EXPECT_EQ(standins::callsOf("DeviceAndSystem"), "DeviceAndSystem.getInstance");
    // The constructor's launch report is skipped as well: without an instance no appLaunched
    // follows getInstance.
    EXPECT_EQ(standins::callsOf("AppRater"), "AppRater.getInstance");
    EXPECT_EQ(standins::callsOf("ShareInterface"), "ShareInterface.getInstance");
}

// Run with the class path that lacks ORVO_MISSING_CLASS.
TEST_F(DeviceServicesTest, WithoutTheClassTheServiceIsInert) {
    const char* missing = std::getenv("ORVO_MISSING_CLASS");
    // Stops the test when the variable is unset, before the null could reach the std::string
    // below.
    ASSERT_NE(missing, nullptr);
    const std::string m = missing;
    // Starts before the constructors, where the failed class lookup is logged.
    testsupport::LogCapture log;
    cDeviceAndSystem device;
    cAppRater rater("market://details?id=x");
    cShare share;
    EXPECT_EQ(device.hasJavaSide(), m != "DeviceAndSystem");
    EXPECT_EQ(rater.hasJavaSide(), m != "AppRater");
    EXPECT_EQ(share.hasJavaSide(), m != "ShareInterface");
    if (m == "DeviceAndSystem") {
        EXPECT_FALSE(device.openURL("https://example.org", false));
        EXPECT_EQ(device.getDeviceID(), nullptr);
        // With no Java answer and no earlier text to fall back on, the result is null.
        EXPECT_EQ(device.getClipboardText(), nullptr);
        EXPECT_TRUE(log.contains("cDeviceAndSystem class not found")) << log.dump();
    } else if (m == "AppRater") {
        EXPECT_FALSE(rater.rateNow());
        EXPECT_TRUE(log.contains("AppRater_class not found")) << log.dump();
    } else {
        // Sending without a Java side must simply return. This branch also takes any unknown name;
        // the class would then be found, and the log check would fail.
        share.send("a", "b", "c");
        EXPECT_TRUE(log.contains("ShareInterface class not found")) << log.dump();
    }
}
