// The renderer's engine log: a bounded queue of messages of four levels
// (1 error, 2 warning, 3 information, 4 debug information) that the render
// root drains each frame, and the statistics timer it takes its time from.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>

namespace Heron3D {

// A stop-watch on the millisecond clock; counts only while enabled.
class Timer {
public:
    Timer() = default;

    // Enabling starts the clock; disabling adds the running time to the elapsed time.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Elapsed = 0; when enabled, start = now.
    void reset();
    // When enabled, adds now - start to the elapsed time and restarts; returns the elapsed time.
    float getElapsedTimeMS();

private:
    double _startTime = 0.0;
    double _elapsedTime = 0.0;
    bool _enabled = false;
};

struct LogMessage {
    std::string text;
    int level = 0;
    float time = 0.0f;  // seconds since the log was created

    LogMessage() = default;
    LogMessage(const std::string& text, int level, float time) : text(text), level(level), time(time) {}
};

class EngineLog {
public:
    static constexpr int kTextBufferSize = 2048;

    EngineLog();

    void writeError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeDebugInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Moves the oldest message into `message`; false when the queue is empty.
    bool getMessage(LogMessage& message);

    uint32_t getMaxNumMessages() const { return _maxNumMessages; }
    void setMaxNumMessages(uint32_t maxNumMessages) { _maxNumMessages = maxNumMessages; }
    size_t getNumQueuedMessages() const { return _messages.size(); }

private:
    void pushMessage(int level, const char* format, va_list args);

    Timer _timer;
    char _textBuf[kTextBufferSize];
    uint32_t _maxNumMessages;
    std::deque<LogMessage> _messages;
};

}  // namespace Heron3D
