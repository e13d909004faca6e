// Config store save and load of 200 keys and 10 blobs of 4 KB, in memory and
// through the file manager and the Java file helper in a real JVM, beside
// baselines of the same bytes: MD5 alone, and the Java write and reads alone.
#include "Core/files/Config.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/MD5.h"
#include "platform/android/JniBridge.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Fills one config store with settings and blobs and times its serializing, parsing, saving and
// loading against simpler work on the same data. All benchmarks share a single Fixture, which
// starts the JVM, points the Java helper at a temporary directory and saves the store twice. main
// builds it before the benchmarks run, so none of that setup is timed. The same key has to be used
// for writing and for parsing the bytes.
const char* const kKey = "BenchKey0123456789abc";

// Creates the JVM, hands it to JniBridge and gives the Java helper the directory for both of its
// paths. Returns false if the JVM does not start, the helper class is not found or configure
// throws.
bool startJvm(const std::string& dir) {
    // The options point into this string, so it must live until JNI_CreateJavaVM returns.
    std::string cp = std::string("-Djava.class.path=") + ORVO_HOST_JAVA_JAR;
    JavaVMOption options[2];
    options[0].optionString = const_cast<char*>(cp.c_str());
    // Makes the JVM use fewer operating system signals.
    options[1].optionString = const_cast<char*>("-Xrs");
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    // An option the JVM does not know makes its creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return false;
    JniBridge::setJavaVM(vm);
    jclass helper = env->FindClass("com/utils/FileHelper");
    if (!helper) return false;
    jmethodID configure = env->GetStaticMethodID(helper, "configure", "(Ljava/lang/String;Ljava/lang/String;)V");
    jstring d = env->NewStringUTF(dir.c_str());
    env->CallStaticVoidMethod(helper, configure, d, d);
    bool ok = !env->ExceptionCheck();
    env->DeleteLocalRef(d);
    env->DeleteLocalRef(helper);
    return ok;
}

// The order of construction matters: the directory, the JVM set up with it, the file manager, then
// the store that saves through them.
struct Fixture {
    std::string dir;
    Orvo::cFileManager* files = nullptr;
    Orvo::cConfig* config = nullptr;
    std::vector<unsigned char> bytes;

    Fixture() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/bench-config-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!startJvm(dir)) {
            std::fprintf(stderr, "bench_files_config: no JVM\n");
            std::abort();
        }
        files = new Orvo::cFileManager();
        config = new Orvo::cConfig("config.dat", kKey);
        for (int i = 0; i < 200; ++i) {
            const std::string key = "Setting" + std::to_string(i);
            // Mixes the three kinds about evenly, 67 floats, 67 ints and 66 strings: Setting3 is
            // 1.5, Setting4 is 148 and Setting5 is "value-5".
            switch (i % 3) {
                case 0:
                    config->setFloat(key.c_str(), 0.5f * i);
                    break;
                case 1:
                    config->setInt(key.c_str(), i * 37);
                    break;
                default:
                    config->setString(key.c_str(), ("value-" + std::to_string(i)).c_str());
                    break;
            }
        }
        std::vector<unsigned char> blob(4096);
        for (int i = 0; i < 10; ++i) {
            // A fixed pattern that differs per blob and wraps at 256: blob 1 starts 31, 38, 45.
            for (size_t j = 0; j < blob.size(); ++j) blob[j] = static_cast<unsigned char>(i * 31 + j * 7);
            config->setBlob(("Blob" + std::to_string(i)).c_str(), blob.data(), static_cast<unsigned>(blob.size()));
        }
        // Taken once and reused, so the parsing, MD5 and raw write benchmarks all work on
        // identical bytes.
        bytes = config->serialize(1);
        config->save();
        config->save();  // both copies exist
    }
    ~Fixture() {
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on the first call and destroyed at normal exit, which removes the directory.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Measures building the bytes in memory only; nothing is written.
void BM_ConfigSerialize(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().config->serialize(5));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(fixture().bytes.size());
}

// Each pass parses a fresh copy into a new cConfig, so no values carry over from the pass before.
// The allocation and the copy are part of the time.
void BM_ConfigProcessFile(benchmark::State& state) {
    const auto& bytes = fixture().bytes;
    for (auto _ : state) {
        Orvo::cFile file;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        file.setData(copy, static_cast<unsigned>(bytes.size()));
        Orvo::cConfig c("config.dat", kKey);
        if (!c.processFile(&file)) std::abort();
    }
}

void BM_Baseline_Md5OfSameBytes(benchmark::State& state) {
    const auto& bytes = fixture().bytes;
    for (auto _ : state) {
        MD5 m;
        m.update(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(m.finalize().hexdigest());
    }
}

// A failed save aborts, so that an early return cannot pass for a fast one.
void BM_ConfigSave(benchmark::State& state) {
    for (auto _ : state) {
        if (!fixture().config->save()) std::abort();
    }
}

void BM_Baseline_JavaWriteSameBytes(benchmark::State& state) {
    const auto& bytes = fixture().bytes;
    for (auto _ : state) {
        // Uses its own file name, so the saved config copies stay as they are for the load
        // benchmarks.
        if (!fixture().files->savePersistentData("raw.dat", bytes.data(), static_cast<unsigned>(bytes.size())))
            std::abort();
    }
}

void BM_ConfigLoad(benchmark::State& state) {
    Orvo::cConfig* c = fixture().config;
    // Receives the result of the load. It is checked right after loadAsync, so the benchmark
    // relies on the callback having run by then; valid starts false, and a first load without a
    // callback aborts.
    struct R {
        bool valid = false;
        void on(bool v) { valid = v; }
    } r;
    for (auto _ : state) {
        c->loadAsync(fastdelegate::MakeDelegate(&r, &R::on));
        if (!r.valid) std::abort();
    }
}

// Reads the two files that the load benchmark is compared with, without parsing them.
void BM_Baseline_JavaReadBothCopies(benchmark::State& state) {
    for (auto _ : state) {
        Orvo::shared_ptr<Orvo::cFile> a = fixture().files->loadPersistentData("config.dat");
        Orvo::shared_ptr<Orvo::cFile> b = fixture().files->loadPersistentData("config.datB");
        benchmark::DoNotOptimize(a.get());
        benchmark::DoNotOptimize(b.get());
    }
}

}  // namespace

BENCHMARK(BM_ConfigSerialize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigProcessFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_Md5OfSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_JavaWriteSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_JavaReadBothCopies)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    hostlog::setEcho(false);
    // Built here so that a missing JVM stops the program at once and no benchmark pays for the
    // setup.
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
