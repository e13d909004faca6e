// One process, one phone start: the library is loaded by the VM, the GL
// surface is created (a real GLES2 context on this thread), and the shell's
// start-up, frames, pause and resume run through the real natives.
#include "GameLibrary.h"

#include "host/egl/EglContext.h"

#include <GLES2/gl2.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace gamelib;
using testsupport::Jvm;
using testsupport::LogCapture;

namespace {

// Position of the first line containing `needle` at or after `from`; npos when none.
size_t find(const std::string& text, const std::string& needle, size_t from = 0) { return text.find(needle, from); }

class FirstStart : public testsupport::JvmTest {};

TEST_F(FirstStart, LoadStartUpFramesPauseAndResume) {
    LogCapture log;
    load();
    EXPECT_EQ(log.count("JNI_OnLoad"), 1u) << log.dump();

    char dir[] = "/tmp/orvo_firststart_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    jstring data = Jvm::newString(dir);
    jstring assets = Jvm::newString(dir);
    Jvm::callStaticVoid("com/utils/FileHelper", "configure", "(Ljava/lang/String;Ljava/lang/String;)V", data, assets);
    clearStandInCalls();
    Jvm::callStaticVoid(kStandIns, "answerInt", "(Ljava/lang/String;I)V", Jvm::newString("ShellHelper.getDPI"), 320);

    hostegl::EglContext context;
    ASSERT_TRUE(context.create(1280, 720)) << context.error();

    // --- first surface: portrait 720 x 1280 ---
    nativeInit(720, 1280);
    jfloatArray size = static_cast<jfloatArray>(Jvm::callStaticObject(kGameTest, "frameSize", "()[F"));
    ASSERT_NE(size, nullptr);
    float wh[2] = {0, 0};
    env->GetFloatArrayRegion(size, 0, 2, wh);
    EXPECT_EQ(wh[0], 1280.0f);
    EXPECT_EQ(wh[1], 720.0f);
    EXPECT_EQ(appValue("width"), "1280");
    EXPECT_EQ(appValue("height"), "720");
    EXPECT_EQ(appValue("active"), "1");
    EXPECT_EQ(appValue("renderWindow"), "1280x720");
    // The GUI: the landscape window (not its 1024 x 768 default), orientation 0,
    // the device's dots per inch and a file loader of the application's own.
    EXPECT_EQ(appValue("guiWindow"), "1280x720");
    EXPECT_EQ(appValue("guiOrientation"), "0");
    EXPECT_EQ(appValue("guiDpi"), "320");
    EXPECT_EQ(appValue("guiFileLoader"), "1");
    EXPECT_EQ(appValue("guiRoot"), "dock0:1280x720");  // a root layout over that window

    // Start-up order: loading window hidden, then the accelerometer, then the
    // engine's files (the config store's load and the first run's save), then
    // the ten states named in order.
    const std::string calls = standInCalls();
    const size_t hide = find(calls, "ShellActivity.hideLoadingWindow");
    const size_t accel = find(calls, "ShellHelper.enableAccelerometer");
    ASSERT_NE(hide, std::string::npos) << calls;
    ASSERT_NE(accel, std::string::npos) << calls;
    EXPECT_LT(hide, accel) << calls;
    EXPECT_EQ(find(calls, "ShellActivity.showLoadingWindow"), std::string::npos) << calls;
    // The GUI asks for the density after the device service's power-saving
    // switch and once only.
    const size_t powerSave = find(calls, "DeviceAndSystem.SetAutoPowerSave");
    const size_t dpi = find(calls, "ShellHelper.getDPI");
    ASSERT_NE(powerSave, std::string::npos) << calls;
    ASSERT_NE(dpi, std::string::npos) << calls;
    EXPECT_LT(powerSave, dpi) << calls;
    EXPECT_EQ(find(calls, "ShellHelper.getDPI", dpi + 1), std::string::npos) << calls;
    const std::string files = Jvm::callStaticString("com/utils/FileHelper", "calls", "()Ljava/lang/String;");
    const size_t read = find(files, "readPersistentData:config.dat");
    const size_t write = find(files, "writePersistentData:config.dat");
    ASSERT_NE(read, std::string::npos) << files;
    ASSERT_NE(write, std::string::npos) << files;
    EXPECT_LT(read, write) << files;
    std::vector<hostlog::Line> lines = log.lines();
    std::vector<std::string> states;
    size_t initLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == "nativeInit" && initLine == lines.size()) initLine = i;
        const std::string& t = lines[i].text;
        const std::string prefix = "Game state \"";
        if (t.compare(0, prefix.size(), prefix) == 0 && t.find("\" is not built yet") != std::string::npos) {
            EXPECT_GT(i, initLine);
            states.push_back(t.substr(prefix.size(), t.find('"', prefix.size()) - prefix.size()));
        }
    }
    // Every state is built: none is reported missing.
    const std::vector<std::string> expected = {};
    EXPECT_EQ(states, expected) << log.dump();

    // First run: the three defaults are stored and saved; the bytes reached the Java file helper.
    EXPECT_EQ(appValue("configLoaded"), "1");
    EXPECT_EQ(appValue("cfgFx"), "1");
    EXPECT_EQ(appValue("cfgMusic"), "0.5");
    EXPECT_EQ(appValue("cfgControl"), "1");
    EXPECT_EQ(appValue("musicVolume"), "0.5");
    EXPECT_EQ(appValue("fxVolume"), "1");
    EXPECT_EQ(appValue("rwdCounter"), "5");
    // The store alternates between the file and its twin: the first save may be either.
    std::string bytes;
    for (const char* name : {"/config.dat", "/config.datB"}) {
        std::ifstream saved(std::string(dir) + name, std::ios::binary);
        bytes += std::string((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes.size(), 16u);
    EXPECT_NE(bytes.find("MusicVolume"), std::string::npos);
    EXPECT_EQ(appValue("lod"), "0");
    EXPECT_EQ(appValue("pipeline"), "forward_coloring.pipeline");

    // --- frames without a state, on the stepped clock ---
    Jvm::callStaticVoid(kGameTest, "recordGuiEvents", "()V");
    Jvm::callStaticVoid(kGameTest, "useSteppedClock", "(J)V", static_cast<jlong>(16000));
    Jvm::callStaticVoid(kGameTest, "setClock", "(J)V", static_cast<jlong>(1000000));
    nativeRender();
    Jvm::callStaticVoid(kGameTest, "resetStatics", "()V");
    nativeRender();
    nativeRender();
    Jvm::callStaticVoid(kGameTest, "setClock", "(J)V", static_cast<jlong>(1048000 + 1000000 - 16000));
    nativeRender();
    EXPECT_EQ(deltaTime(), (0.016f + 0.016f + 0.2f) * 0.33333f);
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), 0u);

    // A frame stepped from another thread the VM knows is logged and still runs.
    std::thread other([] {
        JNIEnv* e = nullptr;
        JavaVM* vm = Jvm::vm();
        ASSERT_EQ(vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr), JNI_OK);
        nativeRender();
        // Input must come on the renderer thread too: said, and still queued.
        Jvm::callStaticVoid(kRenderer, "nativeTouchesBegin", "(IFF)V", 5, 1.0, 2.0);
        vm->DetachCurrentThread();
    });
    other.join();
    EXPECT_EQ(log.count("cApplication::step can be called only on main thread"), 1u);
    EXPECT_EQ(log.count("nativeTouchesBegin called off the main thread"), 1u);
    EXPECT_EQ(takeEvents().size(), 4u);

    // --- pause twice, frames while paused, resume ---
    clearStandInCalls();
    const auto writes = [] {
        const std::string calls = Jvm::callStaticString("com/utils/FileHelper", "calls", "()Ljava/lang/String;");
        size_t n = 0;
        for (size_t at = calls.find("writePersistentData"); at != std::string::npos;
             at = calls.find("writePersistentData", at + 1))
            ++n;
        return n;
    };
    const size_t writesBefore = writes();
    nativeOnPause();
    EXPECT_EQ(writes(), writesBefore + 1) << "the config is saved on pause";
    nativeOnPause();
    EXPECT_EQ(appValue("paused"), "1");
    EXPECT_EQ(appValue("active"), "0");
    std::string pausedCalls = standInCalls();
    EXPECT_NE(find(pausedCalls, "ShellRenderer.setAnimationInterval:0.25"), std::string::npos) << pausedCalls;
    EXPECT_TRUE(Jvm::callStaticBoolean(kRenderer, "nativeKeyDown", "(I)Z", 4));
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(context.readPixel(640, 360), hostegl::rgba(255, 0, 0, 255));
    nativeRender();  // inactive: the queue is drained all the same
    EXPECT_TRUE(takeEvents().empty());
    // The back key reached the GUI as key 279, and the frame only cleared the screen.
    EXPECT_EQ(Jvm::callStaticString(kGameTest, "takeGuiEvents", "()Ljava/lang/String;"), "1:279");
    EXPECT_EQ(context.readPixel(640, 360), hostegl::rgba(0, 0, 0, 0));
    EXPECT_EQ(context.readPixel(0, 0), hostegl::rgba(0, 0, 0, 0));
    clearStandInCalls();
    nativeOnResume();
    EXPECT_EQ(appValue("paused"), "0");
    EXPECT_EQ(appValue("active"), "1");
    EXPECT_EQ(deltaTime(), 0.0f);
    std::string resumedCalls = standInCalls();
    EXPECT_NE(find(resumedCalls, "ShellRenderer.setAnimationInterval:0.01666"), std::string::npos) << resumedCalls;
    Jvm::callStaticVoid(kRenderer, "nativeTouchesBegin", "(IFF)V", 9, 10.0, 20.0);
    Jvm::callStaticVoid(kRenderer, "nativeTouchesEnd", "(IFF)V", 9, 10.0, 20.0);
    nativeRender();
    // Slot 1: the touch begun off the main thread above still holds slot 0.
    EXPECT_EQ(Jvm::callStaticString(kGameTest, "takeGuiEvents", "()Ljava/lang/String;"), "15:1 16:1");

    // --- levels of detail ---
    struct Lod {
        int level;
        bool noShadowCompare;
        const char* expected;
    };
    const Lod lods[] = {
        {0, false, "forward_coloring.pipeline|#define _DISABLE_NORMAL_AND_PARALLAX\n#define _DISABLE_REFRACT\n|0|0|0"},
        {0, true,
         "forward_coloring.pipeline|#define _DISABLE_NORMAL_AND_PARALLAX\n#define _DISABLE_REFRACT\n"
         "#define _DISABLE_HW_SHADOW_PCF\n|0|1|0"},
        {1, false,
         "forward_coloring.pipeline|#define _FLAG_COLORING_AND_VIGNETTE\n#define _DISABLE_NORMAL_AND_PARALLAX\n|0|0|0"},
        {1, true,
         "forward_coloring.pipeline|#define _FLAG_COLORING_AND_VIGNETTE\n#define _DISABLE_NORMAL_AND_PARALLAX\n"
         "#define _DISABLE_HW_SHADOW_PCF\n|0|1|0"},
        {2, false,
         "forward_bloom.pipeline|#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n|0|0|0"},
        {2, true,
         "forward_bloom.pipeline|#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n"
         "#define _DISABLE_HW_SHADOW_PCF\n|0|1|0"},
        {5, false,
         "forward_bloom.pipeline|#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n|0|0|0"},
    };
    for (const Lod& l : lods) {
        const std::string got =
            Jvm::callStaticString(kGameTest, "setupLevelOfDetail", "(IZ)Ljava/lang/String;", l.level,
                                  l.noShadowCompare ? JNI_TRUE : JNI_FALSE);
        EXPECT_EQ(got, l.expected) << "level " << l.level << " shadow flag " << l.noShadowCompare;
    }

    // --- acceleration: the Java accelerometer is on, samples reach the queue and the motion manager ---
    jdoubleArray none = static_cast<jdoubleArray>(Jvm::callStaticObject(kGameTest, "accelerationData", "()[D"));
    double xyz[3] = {1, 1, 1};
    env->GetDoubleArrayRegion(none, 0, 3, xyz);
    EXPECT_EQ(xyz[0], 0.0);
    EXPECT_EQ(xyz[1], 0.0);
    EXPECT_EQ(xyz[2], 0.0);
    Jvm::callStaticVoid("org/orvo/shell/ShellAccelerometer", "onSensorChanged", "(FFFJ)V", 0.0, 9.80665, 0.0,
                        static_cast<jlong>(77));
    jdoubleArray sample = static_cast<jdoubleArray>(Jvm::callStaticObject(kGameTest, "accelerationData", "()[D"));
    env->GetDoubleArrayRegion(sample, 0, 3, xyz);
    EXPECT_DOUBLE_EQ(xyz[1], -1.0);
    const std::vector<int> ev = takeEvents();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0], 18);
    float y;
    std::memcpy(&y, &ev[2], 4);
    EXPECT_FLOAT_EQ(y, -1.0f);

    context.destroy();
    EXPECT_EQ(std::system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

}  // namespace
