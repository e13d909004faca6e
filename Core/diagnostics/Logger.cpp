/*
 * Formats log messages on the stack and hands them to the Android log, and supplies the clock
 * readings for timing. The logging calls are static and use no member, so they need no cLogger
 * object. logInternal() filters by severity and then goes through write(), while logDebug() goes
 * straight to the system log. getPC() takes its stamp from the installed clock if there is one,
 * and getPCDifference() turns two stamps into seconds.
 */
#include "Core/diagnostics/Logger.h"

#include <android/log.h>

#include <atomic>
#include <cstdarg>
#include <ctime>

namespace Orvo {

cLogger::cLogger() : cSingleton<cLogger>(this), mFile(std::fopen("Engine.log", "w")) {}

cLogger::~cLogger() {
    // The file is null when it could not be opened, and fclose must not get null.
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
}

void cLogger::logInternal(eLogSeverity::Enum severity, const char* format, ...) {
    // Tested before formatting, so a dropped message costs little: CodeWarning (16) shares no bit
    // with 0x64, CodeError (32) does.
    if (!(static_cast<unsigned>(severity) & kSystemLogMask)) return;
    if (!format) return;
    char buffer[kMessageBufferSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, ap);
    va_end(ap);
    // Negative means a formatting error; a message that is merely too long returns its full length
    // and is sent cut.
    if (n < 0) {
        write(severity, "Error Log message is too long...");
        return;
    }
    write(severity, buffer);  // vsnprintf already cut it to 4,095 characters
}

void cLogger::logDebug(const char* tag, const char* format, ...) {
    if (!tag || !format) return;
    char buffer[kMessageBufferSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, ap);
    va_end(ap);
    __android_log_write(ANDROID_LOG_DEBUG, tag, n < 0 ? "Error Log message is too long..." : buffer);
}

void cLogger::write(eLogSeverity::Enum, const char* text) {
    __android_log_write(ANDROID_LOG_INFO, "game", text);
}

void cLogger::dialog(eLogSeverity::Enum, const char*) {}

const char* cLogger::getSeverityName(eLogSeverity::Enum severity) {
    switch (severity) {
        case eLogSeverity::AssetInfo: return "AssetInfo";
        case eLogSeverity::AssetWarning: return "AssetWarning";
        case eLogSeverity::AssetError: return "AssetError";
        case eLogSeverity::CodeInfo: return "CodeInfo";
        case eLogSeverity::CodeWarning: return "CodeWarning";
        case eLogSeverity::CodeError: return "CodeError";
        case eLogSeverity::ImportantInfo: return "ImportantInfo";
    }
    return "Unkown";
}

cTimer::cTimer() : cSingleton<cTimer>(this) {}
cTimer::~cTimer() {}

int32_t cTimer::getUnixTime() { return static_cast<int32_t>(std::time(nullptr)); }

namespace {
// Atomic so that one thread can swap the clock while another takes a stamp; the release store and
// acquire load also make visible what the setter wrote beforehand.
std::atomic<cTimer::ClockFunction> gClock{nullptr};
}  // namespace

void cTimer::setClock(ClockFunction clock) { gClock.store(clock, std::memory_order_release); }

unsigned long long cTimer::getPC() {
    if (ClockFunction clock = gClock.load(std::memory_order_acquire)) return clock();
    // A monotonic clock: a wall clock set back between two stamps would make
    // the unsigned difference huge.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 500,000,999 ns give 2,500,000: the division drops the remainder.
    return static_cast<unsigned long long>(ts.tv_sec) * 1000000ull +
           static_cast<unsigned long long>(ts.tv_nsec / 1000);
}

double cTimer::getPCDifference(unsigned long long first, unsigned long long second) {
    // `second` must be the later stamp, as the subtraction is unsigned; 1,000,000 to 1,016,000
    // gives 0.016.
    return static_cast<double>(second - first) / 1000000.0;
}

}  // namespace Orvo
