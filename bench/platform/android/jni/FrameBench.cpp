// One frame without a state plus ten input events, through the game's natives
// called from the VM (the JNI transitions a phone pays), beside the very same
// natives of the same loaded library called as plain C++ functions. The
// library is libgame.so, loaded by System.loadLibrary in an in-process VM
// without JNI checks, on a GLES2 context of this thread.
#include "host/egl/EglContext.h"
#include "renderer/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <string>

namespace {

// Times one fixed script, ten input events and then a render, along three routes into the same
// library: a Java driver calling the natives, JNI calls made from C++, and function pointers found
// with dlsym. setUp creates the GL context and the VM, loads the library and fills the globals
// below; it must succeed before a benchmark runs, because each benchmark works through those
// globals. main then hands over to runAndReport, which prints the ratio of each JNI route to the
// plain one. The interleaved benchmark works out its own ratio and publishes it as a counter.
JNIEnv* gEnv = nullptr;
// These are local references. They stay valid for the whole run because this thread never returns
// into Java, which is what would release them.
jclass gRenderer = nullptr, gControllers = nullptr, gDriver = nullptr;
jmethodID gFrames;
jmethodID gRender, gBegin, gEnd, gKeyDown, gButtonDown, gButtonUp, gAxis;

// dlsym yields an untyped address, so nothing checks these signatures against the library; they
// have to agree with the JNI descriptors used in setUp, for example TouchFn with "(IFF)V". The
// jclass parameter is there because the natives are static methods.
typedef void (*VoidFn)(JNIEnv*, jclass);
typedef void (*TouchFn)(JNIEnv*, jclass, jint, jfloat, jfloat);
typedef jboolean (*KeyFn)(JNIEnv*, jclass, jint);
typedef void (*PadFn)(JNIEnv*, jclass, jint, jint);
typedef void (*AxisFn)(JNIEnv*, jclass, jint, jint, jfloat);
VoidFn gRenderFn;
TouchFn gBeginFn, gEndFn;
KeyFn gKeyDownFn;
PadFn gButtonDownFn, gButtonUpFn;
AxisFn gAxisFn;

// Always returns false, so a caller can report and leave in one statement.
bool fail(const char* what) {
    std::fprintf(stderr, "bench_platform_frame: %s\n", what);
    return false;
}

// cp and lib own the text that the options point to, so they must live until JNI_CreateJavaVM
// returns. The JNIEnv stored in gEnv belongs to the calling thread, so the benchmarks must run on
// this thread too.
bool startVm() {
    std::string cp = std::string("-Djava.class.path=") + ORVO_BENCH_CLASSPATH;
    std::string lib = std::string("-Djava.library.path=") + ORVO_BENCH_LIBDIR;
    JavaVMOption options[3];
    options[0].optionString = const_cast<char*>(cp.c_str());
    options[1].optionString = const_cast<char*>(lib.c_str());
    // Makes the VM use fewer operating system signals, leaving those such as the interrupt signal
    // to the process.
    options[2].optionString = const_cast<char*>("-Xrs");
    for (JavaVMOption& o : options) o.extraInfo = nullptr;
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 3;
    args.options = options;
    // An option the VM does not know makes its creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&gEnv), &args) != JNI_OK) return fail("no VM");
    return true;
}

// A failed lookup leaves a NoSuchMethodError pending, and most JNI calls are not allowed in that
// state. It is cleared here, and the caller gets null.
jmethodID method(jclass c, const char* name, const char* sig) {
    jmethodID m = gEnv->GetStaticMethodID(c, name, sig);
    if (!m) gEnv->ExceptionClear();
    return m;
}

template <class F>
bool symbol(void* lib, const char* name, F& out) {
    // F is deduced from the variable passed in, so the cast follows the declared type of that
    // pointer. A missing symbol leaves it null and prints the symbol's name.
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr || fail(name);
}

bool setUp(hostegl::EglContext& context) {
    // The context comes first because the natives called later, nativeInit among them, run on this
    // thread and find it current.
    if (!context.create(320, 180)) return fail("no GL context");
    if (!startVm()) return false;
    jclass gameTest = gEnv->FindClass("org/orvo/host/GameTest");
    jclass files = gEnv->FindClass("com/utils/FileHelper");
    gRenderer = gEnv->FindClass("org/orvo/shell/ShellRenderer");
    gControllers = gEnv->FindClass("com/utils/GameControllerInput");
    if (!gameTest || !files || !gRenderer || !gControllers) return fail("a Java class is missing");
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/orvo_bench_frame_XXXXXX";
    if (!mkdtemp(dir)) return fail("no scratch directory");
    jstring d = gEnv->NewStringUTF(dir);
    gEnv->CallStaticVoidMethod(files, method(files, "configure", "(Ljava/lang/String;Ljava/lang/String;)V"), d, d);
    gEnv->CallStaticVoidMethod(gameTest, method(gameTest, "loadLibrary", "(Ljava/lang/String;)V"),
                               gEnv->NewStringUTF("game"));
    // A void Java call can report failure only through a pending exception, so a load error shows
    // up here.
    if (gEnv->ExceptionCheck()) return fail("libgame.so did not load");
    gEnv->CallStaticVoidMethod(gRenderer, method(gRenderer, "nativeInit", "(II)V"), 180, 320);
    gDriver = gEnv->FindClass("org/orvo/bench/FrameDriver");
    if (!gDriver) return fail("no frame driver class");
    gFrames = method(gDriver, "frames", "(I)V");
    gRender = method(gRenderer, "nativeRender", "()V");
    gBegin = method(gRenderer, "nativeTouchesBegin", "(IFF)V");
    gEnd = method(gRenderer, "nativeTouchesEnd", "(IFF)V");
    gKeyDown = method(gRenderer, "nativeKeyDown", "(I)Z");
    gButtonDown = method(gControllers, "nativeGamepadButtonDown", "(II)V");
    gButtonUp = method(gControllers, "nativeGamepadButtonUp", "(II)V");
    gAxis = method(gControllers, "nativeGamepadAxisValueChanged", "(IIF)V");
    // RTLD_NOLOAD returns a handle only if the library is already in the process. The plain calls
    // therefore reach the same code and the same static data as the VM's calls, never a second
    // copy.
    void* lib = dlopen("libgame.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return fail("libgame.so is not loaded");
    // The chain stops at the first symbol that is missing, so one name is printed.
    return symbol(lib, "Java_org_orvo_shell_ShellRenderer_nativeRender", gRenderFn) &&
           symbol(lib, "Java_org_orvo_shell_ShellRenderer_nativeTouchesBegin", gBeginFn) &&
           symbol(lib, "Java_org_orvo_shell_ShellRenderer_nativeTouchesEnd", gEndFn) &&
           symbol(lib, "Java_org_orvo_shell_ShellRenderer_nativeKeyDown", gKeyDownFn) &&
           symbol(lib, "Java_com_utils_GameControllerInput_nativeGamepadButtonDown", gButtonDownFn) &&
           symbol(lib, "Java_com_utils_GameControllerInput_nativeGamepadButtonUp", gButtonUpFn) &&
           symbol(lib, "Java_com_utils_GameControllerInput_nativeGamepadAxisValueChanged", gAxisFn);
}

// Ten events, then the frame that drains them, played by Java code (compiled
// by the VM once warm), a hundred frames per call into Java.
void BM_Natives_FrameAndTenEvents(benchmark::State& state) {
    // This stands before the timed loop, so it is not measured, but it is repeated whenever the
    // library calls the function again to settle its iteration count.
    gEnv->CallStaticVoidMethod(gDriver, gFrames, 20000);  // warm up: the driver gets compiled
    while (state.KeepRunningBatch(100)) gEnv->CallStaticVoidMethod(gDriver, gFrames, 100);
}
BENCHMARK(BM_Natives_FrameAndTenEvents)->UseRealTime();

// The same through JNI calls from native code (no Java frame around them).
void BM_JniCalls_FrameAndTenEvents(benchmark::State& state) {
    // Here each event pays for its own entry into the VM from C++. The events and their order have
    // to stay the same as in plainFrame, or the ratio would compare different work.
    for (auto _ : state) {
        // The mix of float and double literals makes no difference: C++ promotes a float to double
        // in a variadic call, and JNI converts it back according to the method's signature.
        gEnv->CallStaticVoidMethod(gRenderer, gBegin, 1, 10.0f, 20.0);
        gEnv->CallStaticVoidMethod(gRenderer, gBegin, 2, 30.0f, 40.0);
        gEnv->CallStaticBooleanMethod(gRenderer, gKeyDown, 4);
        gEnv->CallStaticBooleanMethod(gRenderer, gKeyDown, 4);
        gEnv->CallStaticVoidMethod(gControllers, gButtonDown, 0, 96);
        gEnv->CallStaticVoidMethod(gControllers, gButtonUp, 0, 96);
        gEnv->CallStaticVoidMethod(gControllers, gAxis, 0, 1, 0.5);
        gEnv->CallStaticVoidMethod(gControllers, gAxis, 0, 2, -0.5);
        gEnv->CallStaticVoidMethod(gRenderer, gEnd, 1, 10.0, 20.0);
        gEnv->CallStaticVoidMethod(gRenderer, gEnd, 2, 30.0, 40.0);
        gEnv->CallStaticVoidMethod(gRenderer, gRender);
    }
}
BENCHMARK(BM_JniCalls_FrameAndTenEvents)->UseRealTime();

// Plays the script with no VM transition, passing by hand the env and class that the VM would
// supply. These pointers are typed, so the floats arrive as jfloat without promotion.
void plainFrame() {
    gBeginFn(gEnv, gRenderer, 1, 10.0f, 20.0f);
    gBeginFn(gEnv, gRenderer, 2, 30.0f, 40.0f);
    gKeyDownFn(gEnv, gRenderer, 4);
    gKeyDownFn(gEnv, gRenderer, 4);
    gButtonDownFn(gEnv, gControllers, 0, 96);
    gButtonUpFn(gEnv, gControllers, 0, 96);
    gAxisFn(gEnv, gControllers, 0, 1, 0.5f);
    gAxisFn(gEnv, gControllers, 0, 2, -0.5f);
    gEndFn(gEnv, gRenderer, 1, 10.0f, 20.0f);
    gEndFn(gEnv, gRenderer, 2, 30.0f, 40.0f);
    gRenderFn(gEnv, gRenderer);
}

void BM_Plain_FrameAndTenEvents(benchmark::State& state) {
    for (auto _ : state) plainFrame();
}
BENCHMARK(BM_Plain_FrameAndTenEvents)->UseRealTime();

// Both ways in alternating batches, so that both meet the same load of the
// machine (a frame waits for the task workers, whose wake-ups vary): the
// medians of the batches per frame, and their ratio.
void BM_Interleaved_FrameAndTenEvents(benchmark::State& state) {
    // With the 400 iterations set below, each side plays 400 x 50 = 20,000 timed frames.
    const int kBatch = 50;
    gEnv->CallStaticVoidMethod(gDriver, gFrames, 20000);  // warm up: the driver gets compiled
    std::vector<double> java, plain;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gEnv->CallStaticVoidMethod(gDriver, gFrames, kBatch);
        // t1 ends the Java batch and starts the plain one, so the two lie back to back with no gap
        // between them.
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) plainFrame();
        const auto t2 = std::chrono::steady_clock::now();
        // A batch of 5,000,000 ns, for instance, is stored as 100,000 ns per frame.
        java.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
        plain.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
    }
    // Takes its vector by value, so sorting leaves the caller's samples in order. With 400 samples
    // it picks index 200, the upper of the two middle ones; with none it gives 0.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double j = median(java), p = median(plain);
    state.counters["java_ns_per_frame"] = j;
    state.counters["plain_ns_per_frame"] = p;
    state.counters["ratio"] = p > 0 ? j / p : 0.0;
}
// A fixed count skips the library's search for an iteration count and so sets how many samples the
// medians rest on.
BENCHMARK(BM_Interleaved_FrameAndTenEvents)->UseRealTime()->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value already set in the environment.
    setenv("HOSTLOG_QUIET", "1", 0);
    hostegl::EglContext context;
    if (!setUp(context)) return 1;
    return benchratio::runAndReport(
        argc, argv,
        {{"frame and ten events, natives from Java vs plain calls", "BM_Natives_FrameAndTenEvents",
          "BM_Plain_FrameAndTenEvents"},
         {"frame and ten events, JNI calls from native code vs plain calls", "BM_JniCalls_FrameAndTenEvents",
          "BM_Plain_FrameAndTenEvents"}});
}
