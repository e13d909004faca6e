// The application's start-up creates the rating and device services, and game
// controllers switch the device's power saving: the real cApplication over an
// EGL context and the Java stand-ins in an in-process JVM.
#include "game/shell/app/Application.h"
#include "host/egl/EglContext.h"
#include "platform/android/jni/AppDirector.h"
#include "support/Jvm.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using testsupport::Jvm;

namespace {

void addController(int id) {
    Jvm::callStaticVoid(standins::kCls, "addController", "(II)V", static_cast<jint>(id), static_cast<jint>(1));
}
int64_t gNow = 1700000000;
int64_t testNow() { return gNow; }

int downloads() {
    const std::string calls = Jvm::callStaticString("com/utils/HttpGet", "calls", "()Ljava/lang/String;");
    int n = 0;
    for (size_t at = calls.find("download:"); at != std::string::npos; at = calls.find("download:", at + 1)) ++n;
    return n;
}

void removeController(int id) {
    Jvm::callStaticVoid(standins::kCls, "removeController", "(I)V", static_cast<jint>(id));
}

}  // namespace

class StartupServicesTest : public testsupport::JvmTest {};

TEST_F(StartupServicesTest, RatingLinkAndPowerSaveFollowTheControllers) {
    standins::reset();
    Jvm::callStaticVoid("com/utils/HttpGet", "configure", "()V");
    // A first start: the Java side's files hold no config store.
    std::remove("filehelper-data/config.dat");
    std::remove("filehelper-data/config.datB");
    cApplication::msNow = &testNow;
    hostegl::EglContext context;
    ASSERT_TRUE(context.create(64, 64)) << context.error();
    AppDirector* director = AppDirector::sharedDirector();  // makes the controller dispatcher
    cApplication::msPackageName = "org.example.traffic";
    cApplication* app = new cApplication();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_EQ(standins::count("AppRater.appLaunched:market://details?id=org.example.traffic"), 1)
        << standins::callsOf("AppRater");
    // No controller at start-up: power saving on.
    EXPECT_EQ(standins::callsOf("DeviceAndSystem"), "DeviceAndSystem.getInstance\nDeviceAndSystem.SetAutoPowerSave:true");

    struct Step {
        const char* what;
        int type;  // 16 connect, 17 disconnect
        int id;
        const char* expected;
    } steps[] = {
        {"first connect", 16, 7, "DeviceAndSystem.SetAutoPowerSave:false"},
        {"second connect", 16, 8, "DeviceAndSystem.SetAutoPowerSave:false"},
        {"one of two leaves", 17, 7, "DeviceAndSystem.SetAutoPowerSave:false"},
        {"the last leaves", 17, 8, "DeviceAndSystem.SetAutoPowerSave:true"},
    };
    for (const Step& s : steps) {
        standins::clearCalls();
        if (s.type == 16) {
            addController(s.id);
        } else {
            removeController(s.id);
        }
        director->queueEvent(AppEvent::make(s.type, s.id, 1));
        director->queueEvent(AppEvent::make(19));
        EXPECT_TRUE(app->step(0.016f));
        EXPECT_EQ(director->getQueuedEventCount(), 0u) << s.what;
        EXPECT_EQ(standins::callsOf("DeviceAndSystem"), s.expected) << s.what;
    }
    // Other input leaves the power saving alone.
    standins::clearCalls();
    director->queueEvent(AppEvent::make(19));
    app->step(0.016f);
    EXPECT_EQ(standins::callsOf("DeviceAndSystem"), "");

    // The start-up polled the news; a return within the day does not, one a day later does.
    const std::string calls = Jvm::callStaticString("com/utils/HttpGet", "calls", "()Ljava/lang/String;");
    EXPECT_NE(calls.find("download:0:" + cApplication::msNewsEndpoint + "main.php?platform=googleplay"),
              std::string::npos)
        << calls;
    EXPECT_EQ(downloads(), 1);
    app->applicationDidEnterBackground();
    gNow += 3600;
    app->applicationWillEnterForeground();
    EXPECT_EQ(downloads(), 1);
    app->step(0.016f);
    app->applicationDidEnterBackground();
    gNow += 86400;
    app->applicationWillEnterForeground();
    EXPECT_EQ(downloads(), 2);
    app->step(0.016f);
    delete app;
    context.destroy();
}
