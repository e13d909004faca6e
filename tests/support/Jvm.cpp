/*
 * Runs one Java VM inside the test process and watches what it prints. The first request for the
 * VM starts it, with its print hook pointed at a function that writes the text out and also passes
 * it to a shared, locked warning counter. Static-call helpers look up class and method, make the
 * call and turn Java exceptions into test failures. The fixture wraps each test in a
 * local-reference frame and compares the warning total before and after it.
 */
#include "support/Jvm.h"

#include "platform/android/JniBridge.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#ifndef ORVO_HOST_JAVA_JAR
#define ORVO_HOST_JAVA_JAR ""
#endif

namespace testsupport {

namespace {

// Stays null after a failed start. The once flag is used up by then, so later calls get null again
// and do not retry.
JavaVM* gVm = nullptr;
std::once_flag gStartOnce;

// The VM's output judge, shared by every VM thread; printing a line for
// each warning it counts, so that ctest fails the test on it.
struct VmOutput {
    std::mutex mutex;
    JniWarningCounter counter;

    void feed(const char* text, size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        report(counter.feed(text, n));
    }
    // Returns the total so far, not the number newly found. A half-printed line is judged as if it
    // were complete.
    int settle() {
        std::lock_guard<std::mutex> lock(mutex);
        report(counter.settle());
        return counter.count();
    }
    static void report(int newWarnings) {
        for (int i = 0; i < newWarnings; ++i) {
            std::fprintf(stderr, "testsupport::Jvm: JNI check warning in our native code\n");
        }
        if (newWarnings) std::fflush(stderr);
    }
};

VmOutput& vmOutput() {
    static VmOutput* out = new VmOutput();  // outlives every VM thread
    return *out;
}

// Stands in for vfprintf in the VM. The first formatting pass works on a copy of the arguments
// because it uses them up, and a long text needs a second pass. With n = 1024 the small buffer has
// no room for the terminator, so the text is formatted again into 1025 bytes.
jint JNICALL vmPrint(FILE* stream, const char* format, va_list args) {
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A formatting error goes back to the VM with nothing written or counted.
    if (n < 0) return n;
    std::string big;
    const char* text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        big.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&big[0], big.size(), format, args);
        text = big.c_str();
    }
    FILE* to = stream ? stream : stdout;
    std::fwrite(text, 1, static_cast<size_t>(n), to);
    std::fflush(to);
    vmOutput().feed(text, static_cast<size_t>(n));
    return n;
}

// Reports a warning that was still waiting for its frame when the process ends.
void settleAtExit() { vmOutput().settle(); }

void startVm() {
    std::vector<std::string> opts;
    opts.push_back("-Djava.class.path=" + Jvm::classPath());
    opts.push_back("-Xcheck:jni");
    opts.push_back("-Xrs");  // leave SIGINT/SIGTERM/SIGQUIT to the test process
    opts.push_back("-XX:+UseSerialGC");
    opts.push_back("-XX:TieredStopAtLevel=1");
    opts.push_back("-Xmx256m");
    opts.push_back("-Djava.awt.headless=true");
    if (const char* extra = std::getenv("ORVO_JVM_OPTIONS")) {
        std::istringstream in(extra);
        std::string o;
        while (in >> o) opts.push_back(o);
    }
    // The options point into the strings of opts, so opts must not change from here until the VM
    // is created. The extra slot is for the print hook.
    std::vector<JavaVMOption> options(opts.size() + 1);
    for (size_t i = 0; i < opts.size(); ++i) {
        options[i].optionString = const_cast<char*>(opts[i].c_str());
        options[i].extraInfo = nullptr;
    }
    // The VM's own printing (the JNI checks' warnings among it) goes through vmPrint.
    options.back().optionString = const_cast<char*>("vfprintf");
    options.back().extraInfo = reinterpret_cast<void*>(&vmPrint);
    // Exit handlers run in reverse order, so registering before the VM is created puts this one
    // after any that the creation registers.
    std::atexit(settleAtExit);
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An unknown option, for example a misspelt one in ORVO_JVM_OPTIONS, makes the start fail.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    jint rc = JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        std::fprintf(stderr, "testsupport::Jvm: JNI_CreateJavaVM failed (%d)\n", static_cast<int>(rc));
        gVm = nullptr;
        return;
    }
    JniBridge::setJavaVM(gVm);
}

// A failed lookup leaves a Java exception pending. Taking it here supplies the failure text and
// also leaves the thread fit for further JNI calls.
jclass classOrFail(JNIEnv* env, const char* cls) {
    jclass c = env->FindClass(cls);
    if (!c) {
        std::string e = Jvm::takeException();
        ADD_FAILURE() << "Java class " << cls << " not found: " << e;
    }
    return c;
}

jmethodID staticMethodOrFail(JNIEnv* env, jclass c, const char* cls, const char* name, const char* sig) {
    jmethodID m = env->GetStaticMethodID(c, name, sig);
    if (!m) {
        std::string e = Jvm::takeException();
        ADD_FAILURE() << "Java method " << cls << "." << name << sig << " not found: " << e;
    }
    return m;
}

void failOnException(const char* cls, const char* name) {
    std::string e = Jvm::takeException();
    if (!e.empty()) ADD_FAILURE() << "Java exception from " << cls << "." << name << ": " << e;
}

}  // namespace

bool JniWarningCounter::isOurFrame(const std::string& frame) {
    // The match is anchored at the start and includes "at ", so a frame that merely mentions one
    // of these packages further on is not ours.
    for (const char* prefix : {"at org.orvo.", "at com.utils.", "at com.google.android.gms."}) {
        if (frame.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

// Judges one complete line and returns how many warnings it settles as ours, 0 or 1. A warning
// line only opens a case; if one was already open, that one had no frame and counts now. The next
// non-blank line closes the case: a frame outside our packages gives 0, while our frame or a line
// that is no frame gives 1.
int JniWarningCounter::judge(const std::string& line) {
    if (line.find("WARNING in native method") != std::string::npos) {
        const int found = mPending ? 1 : 0;
        mPending = true;
        return found;
    }
    if (!mPending) return 0;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return 0;  // blank lines wait
    mPending = false;
    const std::string frame = line.substr(first);
    return (frame.compare(0, 3, "at ") != 0 || isOurFrame(frame)) ? 1 : 0;
}

// Text after the last line break stays in mLine until a later call completes it, so a warning
// split between two prints is still recognised.
int JniWarningCounter::feed(const char* text, size_t n) {
    int found = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\n') {
            found += judge(mLine);
            mLine.clear();
        } else {
            mLine += text[i];
        }
    }
    mCount += found;
    return found;
}

int JniWarningCounter::settle() {
    int found = 0;
    // The unfinished line goes first because it may be the very frame that clears the open
    // warning. Only what is still open after it counts as ours.
    if (!mLine.empty()) {
        found += judge(mLine);
        mLine.clear();
    }
    if (mPending) {
        mPending = false;
        ++found;
    }
    mCount += found;
    return found;
}

JavaVM* Jvm::vm() {
    std::call_once(gStartOnce, startVm);
    return gVm;
}

JNIEnv* Jvm::env() {
    JavaVM* v = vm();
    if (!v) return nullptr;
    JNIEnv* e = nullptr;
    if (v->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4) != JNI_OK) return nullptr;
    return e;
}

// Settles first, so a warning whose frame has not been printed yet is counted at once. The total
// never goes down; compare it with an earlier reading.
int Jvm::ourJniWarnings() { return vmOutput().settle(); }

std::string Jvm::classPath() {
    const char* cp = std::getenv("ORVO_JVM_CLASSPATH");
    // A variable that is set but empty still wins over the built-in jar.
    return cp ? std::string(cp) : std::string(ORVO_HOST_JAVA_JAR);
}

jclass Jvm::findClass(const char* name) {
    JNIEnv* e = env();
    if (!e) return nullptr;
    jclass c = e->FindClass(name);
    if (!c) takeException();
    return c;
}

// Clears the exception before anything else, since JNI allows very few calls while one is pending.
// If toString throws or gives null, the text stays "(exception)", so the caller still sees that
// something was thrown.
std::string Jvm::takeException() {
    JNIEnv* e = env();
    if (!e || !e->ExceptionCheck()) return "";
    jthrowable t = e->ExceptionOccurred();
    e->ExceptionClear();
    std::string text = "(exception)";
    jclass thr = e->FindClass("java/lang/Throwable");
    if (thr && t) {
        jmethodID ts = e->GetMethodID(thr, "toString", "()Ljava/lang/String;");
        jstring s = ts ? static_cast<jstring>(e->CallObjectMethod(t, ts)) : nullptr;
        if (e->ExceptionCheck()) e->ExceptionClear();
        if (s) {
            text = toString(s);
            e->DeleteLocalRef(s);
        }
    }
    if (e->ExceptionCheck()) e->ExceptionClear();
    if (thr) e->DeleteLocalRef(thr);
    if (t) e->DeleteLocalRef(t);
    return text;
}

jstring Jvm::newString(const std::string& text) {
    JNIEnv* e = env();
    return e ? e->NewStringUTF(text.c_str()) : nullptr;
}

std::string Jvm::toString(jstring s) {
    JNIEnv* e = env();
    if (!e || !s) return "";
    const char* c = e->GetStringUTFChars(s, nullptr);
    std::string out = c ? c : "";
    if (c) e->ReleaseStringUTFChars(s, c);
    return out;
}

// The whole body of a typed static call. It relies on the parameters being named cls, name and
// sig, with sig the last one before the variable arguments. The class reference is released on
// each path that obtained it.
#define ORVO_JVM_STATIC_CALL(CALL, NEUTRAL)                 \
    JNIEnv* e = env();                                      \
    if (!e) {                                               \
        ADD_FAILURE() << "no JVM";                          \
        return NEUTRAL;                                     \
    }                                                       \
    jclass c = classOrFail(e, cls);                         \
    if (!c) return NEUTRAL;                                 \
    jmethodID m = staticMethodOrFail(e, c, cls, name, sig); \
    if (!m) {                                               \
        e->DeleteLocalRef(c);                               \
        return NEUTRAL;                                     \
    }                                                       \
    va_list ap;                                             \
    va_start(ap, sig);                                      \
    auto r = e->CALL(c, m, ap);                             \
    va_end(ap);                                             \
    e->DeleteLocalRef(c);                                   \
    failOnException(cls, name);                             \
    return r;

// Written out because the macro stores the call's result, which a void call does not have.
void Jvm::callStaticVoid(const char* cls, const char* name, const char* sig, ...) {
    JNIEnv* e = env();
    if (!e) {
        ADD_FAILURE() << "no JVM";
        return;
    }
    jclass c = classOrFail(e, cls);
    if (!c) return;
    jmethodID m = staticMethodOrFail(e, c, cls, name, sig);
    if (m) {
        va_list ap;
        va_start(ap, sig);
        e->CallStaticVoidMethodV(c, m, ap);
        va_end(ap);
    }
    e->DeleteLocalRef(c);
    failOnException(cls, name);
}

jint Jvm::callStaticInt(const char* cls, const char* name, const char* sig,
                        ...){ORVO_JVM_STATIC_CALL(CallStaticIntMethodV, 0)}

jboolean Jvm::callStaticBoolean(const char* cls, const char* name, const char* sig,
                                ...){ORVO_JVM_STATIC_CALL(CallStaticBooleanMethodV, JNI_FALSE)}

jobject Jvm::callStaticObject(const char* cls, const char* name, const char* sig,
                              ...){ORVO_JVM_STATIC_CALL(CallStaticObjectMethodV, nullptr)}

std::string Jvm::callStaticString(const char* cls, const char* name, const char* sig, ...) {
    JNIEnv* e = env();
    if (!e) {
        ADD_FAILURE() << "no JVM";
        return "";
    }
    jclass c = classOrFail(e, cls);
    if (!c) return "";
    jmethodID m = staticMethodOrFail(e, c, cls, name, sig);
    std::string out;
    if (m) {
        va_list ap;
        va_start(ap, sig);
        jstring s = static_cast<jstring>(e->CallStaticObjectMethodV(c, m, ap));
        va_end(ap);
        // Must come before toString, which makes JNI calls that are not allowed with an exception
        // pending.
        failOnException(cls, name);
        out = toString(s);
        if (s) e->DeleteLocalRef(s);
    }
    e->DeleteLocalRef(c);
    return out;
}

#undef ORVO_JVM_STATIC_CALL

void JvmTest::SetUp() {
    env = Jvm::env();
    ASSERT_NE(env, nullptr) << "the JVM did not start (class path " << Jvm::classPath() << ")";
    ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
    // The baseline for this test: warnings from earlier tests are already in the total and are not
    // charged to this one.
    warningsBefore = Jvm::ourJniWarnings();
}

void JvmTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so env can be null here, with
    // no frame to pop.
    if (!env) return;
    std::string e = Jvm::takeException();
    EXPECT_EQ(e, "") << "a Java exception was left pending";
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(Jvm::ourJniWarnings(), warningsBefore) << "JNI check warnings in our native code (see the output)";
}

}  // namespace testsupport
