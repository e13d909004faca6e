// One process: the GL context is lost and made anew on a new thread, as the
// Java side does after its surface went away. The new thread becomes the main
// thread, the loading window shows, frames 1 to 29 skip, frame 30 resets the
// device, hides the window and skips, frame 31 draws the test scene as before.
#include "GameLibrary.h"

#include "host/egl/EglContext.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <thread>

using namespace gamelib;
using testsupport::Jvm;
using testsupport::LogCapture;

namespace {

const int kWidth = 320, kHeight = 180;

int framesDrawn() { return Jvm::callStaticInt(kGameTest, "sceneFramesDrawn", "()I"); }
int threadId() { return Jvm::callStaticInt(kGameTest, "threadId", "()I"); }
int count(const char* key) {
    jstring k = Jvm::newString(key);
    const int n = Jvm::callStaticInt(kStandIns, "count", "(Ljava/lang/String;)I", k);
    Jvm::env()->DeleteLocalRef(k);
    return n;
}

class ContextLoss : public testsupport::JvmTest {};

TEST_F(ContextLoss, ANewContextOnANewThreadResetsTheDeviceAtFrameThirty) {
    LogCapture log;
    load();
    char dir[] = "/tmp/orvo_contextloss_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    jstring data = Jvm::newString(dir);
    Jvm::callStaticVoid("com/utils/FileHelper", "configure", "(Ljava/lang/String;Ljava/lang/String;)V", data, data);

    // --- the first surface, on this thread ---
    hostegl::EglContext first;
    ASSERT_TRUE(first.create(kWidth, kHeight)) << first.error();
    nativeInit(kHeight, kWidth);
    Jvm::callStaticVoid(kGameTest, "useTestScene", "()V");
    Jvm::callStaticVoid(kGameTest, "useSteppedClock", "(J)V", static_cast<jlong>(16667));
    for (int i = 0; i < 3; ++i) nativeRender();
    ASSERT_GE(framesDrawn(), 2) << log.dump();
    const std::vector<uint8_t> before = first.readPixels(0, 0, kWidth, kHeight);
    // The clear colour at the corner, a textured box in the middle: the checker gives it several colours.
    const uint32_t corner = first.readPixel(2, 2);
    std::set<uint32_t> boxColours;
    for (int dy = -20; dy <= 20; dy += 4) {
        for (int dx = -20; dx <= 20; dx += 4) boxColours.insert(first.readPixel(kWidth / 2 + dx, kHeight / 2 + dy));
    }
    EXPECT_EQ(boxColours.count(corner), 0u) << "no box over the clear colour";
    EXPECT_GE(boxColours.size(), 2u) << "the box shows no texture";
    EXPECT_EQ(threadId(), 0);
    first.destroy();  // the surface goes away: every GL object with it

    // --- the new context on a new thread ---
    const size_t offMain = log.count("cApplication::step can be called only on main thread");
    Jvm::callStaticVoid(kStandIns, "clearCalls", "()V");
    std::vector<uint8_t> after;
    std::thread renderer([&] {
        JavaVM* vm = Jvm::vm();
        JNIEnv* e = nullptr;
        ASSERT_EQ(vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr), JNI_OK);
        ASSERT_EQ(e->PushLocalFrame(64), JNI_OK);
        hostegl::EglContext second;
        ASSERT_TRUE(second.create(kWidth, kHeight)) << second.error();
        nativeInit(kHeight, kWidth);
        EXPECT_EQ(threadId(), 0);
        EXPECT_EQ(count("ShellActivity.showLoadingWindow"), 1);
        EXPECT_NE(standInCalls().find("ShellActivity.showLoadingWindow:Zindle Brask"), std::string::npos)
            << standInCalls();
        EXPECT_EQ(appValue("countdown"), "30");
        const int drawn = framesDrawn();
        for (int frame = 1; frame <= 29; ++frame) {
            nativeRender();
            EXPECT_EQ(framesDrawn(), drawn) << "frame " << frame;
        }
        EXPECT_EQ(count("ShellActivity.hideLoadingWindow"), 0);
        nativeRender();  // 30: the device reset, the window hidden, the frame skipped
        EXPECT_EQ(count("ShellActivity.hideLoadingWindow"), 1);
        EXPECT_EQ(framesDrawn(), drawn);
        nativeRender();  // 31
        EXPECT_EQ(framesDrawn(), drawn + 1);
        after = second.readPixels(0, 0, kWidth, kHeight);
        EXPECT_EQ(appValue("width"), std::to_string(kWidth));
        jfloatArray size = static_cast<jfloatArray>(Jvm::callStaticObject(kGameTest, "frameSize", "()[F"));
        float wh[2] = {0, 0};
        e->GetFloatArrayRegion(size, 0, 2, wh);
        EXPECT_EQ(wh[0], static_cast<float>(kWidth));
        EXPECT_EQ(wh[1], static_cast<float>(kHeight));
        second.destroy();
        e->PopLocalFrame(nullptr);
        vm->DetachCurrentThread();
    });
    renderer.join();
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), offMain) << log.dump();
    ASSERT_EQ(after.size(), before.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the scene after the reset differs from the scene before the loss";
    EXPECT_EQ(std::system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

}  // namespace
