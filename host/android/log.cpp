// Host stand-in for Android's liblog: priority, tag and text to stderr,
// safe from any thread, with an in-memory capture for tests.
#include <android/log.h>

#include <host/log_capture.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct LogState {
    std::mutex mutex;
    bool capturing = false;
    bool echo = true;
    std::vector<hostlog::Line> lines;
    // The environment is read once, when the state is first used. Only the exact value "1"
    // silences stderr, and setEcho can override it later.
    LogState() {
        const char* quiet = std::getenv("HOSTLOG_QUIET");
        if (quiet && std::strcmp(quiet, "1") == 0) echo = false;
    }
};

LogState& state() {
    static LogState* s = new LogState();  // never destroyed: logging may happen during exit
    return *s;
}

char prioLetter(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        default: return '?';
    }
}

}  // namespace

// The formatted variants end up here too. One lock covers capture and echo, so both see concurrent
// messages in the same order; either can be on without the other. Null tags and texts become empty
// strings, because building a std::string from null is undefined.
extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    if (!tag) tag = "";
    if (!text) text = "";
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capturing) s.lines.push_back(hostlog::Line{prio, tag, text});
    if (s.echo) {
        std::fprintf(stderr, "%c/%s: %s\n", prioLetter(prio), tag, text);
    }
    return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    char buf[1024];  // liblog's own limit for formatted messages
    buf[0] = 0;
    // Longer messages are cut to 1023 characters plus the terminator; a null format logs an empty
    // text.
    if (fmt) std::vsnprintf(buf, sizeof(buf), fmt, ap);
    return __android_log_write(prio, tag, buf);
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return r;
}

namespace hostlog {

// Starting again discards what an earlier capture collected.
void startCapture() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
    s.capturing = true;
}

// The collected lines stay available to lines() and find() until the next startCapture.
void stopCapture() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = false;
}

// Returns a copy made under the lock, so callers can walk it while other threads keep logging.
std::vector<Line> lines() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lines;
}

// Searches the snapshot from lines() and takes no lock itself: the mutex is not recursive, so
// holding it across that call would deadlock. A null tag accepts every tag; otherwise the tag must
// match exactly, while the needle may occur anywhere in the text.
std::vector<Line> find(const std::string& needle, const char* tag) {
    std::vector<Line> out;
    for (const Line& l : lines()) {
        if (tag && l.tag != tag) continue;
        if (l.text.find(needle) != std::string::npos) out.push_back(l);
    }
    return out;
}

void setEcho(bool echo) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.echo = echo;
}

}  // namespace hostlog
