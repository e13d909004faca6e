// The engine's one sink for diagnostics: printf-style messages tagged with a
// severity; AssetError, CodeError and ImportantInfo reach the Android system
// log (tag "game", information priority), everything else is dropped. The few
// debug traces that keep a tag of their own go through it too (logDebug).
// Also the timer: microsecond stamps for short intervals and Unix time.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <cstdio>

namespace Orvo {

struct eLogSeverity {
    // A fixed underlying type: any int is a valid value, so a severity outside
    // the table (named "Unkown") is no undefined behaviour.
    enum Enum : int {
        AssetInfo = 1,
        AssetWarning = 2,
        AssetError = 4,
        CodeInfo = 8,
        CodeWarning = 16,
        CodeError = 32,
        ImportantInfo = 64,
    };
};

class cLogger : public cSingleton<cLogger> {
public:
    // Severities that reach the system log.
    static constexpr unsigned kSystemLogMask = 0x64;
    // Formatting buffer, including the terminating zero.
    static constexpr int kMessageBufferSize = 4096;

    cLogger();
    virtual ~cLogger();

    static void logInternal(eLogSeverity::Enum severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A trace at the system log's debug priority under its own tag, formatted as logInternal
    // formats (cut to 4,095 characters); no severity, so never filtered.
    static void logDebug(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static void write(eLogSeverity::Enum severity, const char* text);
    void dialog(eLogSeverity::Enum severity, const char* text);
    static const char* getSeverityName(eLogSeverity::Enum severity);

private:
    FILE* mFile;  // "Engine.log", created empty; never written
};

class cTimer : public cSingleton<cTimer> {
public:
    cTimer();
    virtual ~cTimer();

    // Whole seconds since the Unix epoch.
    static int32_t getUnixTime();
    // Microseconds from a monotonic clock; only differences are meaningful.
    static unsigned long long getPC();
    // The clock getPC reads (microseconds): the monotonic clock, or one a test
    // drives (null restores the monotonic clock).
    typedef unsigned long long (*ClockFunction)();
    static void setClock(ClockFunction clock);
    // (second - first) in seconds.
    static double getPCDifference(unsigned long long first, unsigned long long second);
};

}  // namespace Orvo
