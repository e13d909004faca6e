/*
 * Turns printf-style calls into time-stamped messages and queues them until getMessage takes them
 * out, oldest first. Messages above the configured level are dropped before any formatting. The
 * others share one text buffer, which cuts longer text to fit.
 */
#include "renderer/ModulesLog.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/RendererUtils.h"

#include <cstdio>

namespace Heron3D {

// Asking for the state the timer is already in does nothing, so a repeated enable does not lose
// running time.
void Timer::setEnabled(bool enabled) {
    if (enabled && !_enabled) {
        _startTime = getTimeMS();
        _enabled = true;
    } else if (!enabled && _enabled) {
        _elapsedTime += getTimeMS() - _startTime;
        _enabled = false;
    }
}

void Timer::reset() {
    _elapsedTime = 0.0;
    if (_enabled) _startTime = getTimeMS();
}

float Timer::getElapsedTimeMS() {
    if (_enabled) {
        const double now = getTimeMS();
        // Moving the start to now keeps time from being counted twice: started at 100, reads at
        // 130 and 150 give 30 and 50.
        _elapsedTime += now - _startTime;
        _startTime = now;
    }
    return static_cast<float>(_elapsedTime);
}

EngineLog::EngineLog() : _maxNumMessages(512) {
    _textBuf[0] = '\0';
    _timer.setEnabled(true);
}

#define H3D_LOG_WRITER(name, level)                        \
    void EngineLog::name(const char* format, ...) {        \
        if (Modules::config().maxLogLevel < level) return; \
        va_list args;                                      \
        va_start(args, format);                            \
        pushMessage(level, format, args);                  \
        va_end(args);                                      \
    }

H3D_LOG_WRITER(writeError, 1)
H3D_LOG_WRITER(writeWarning, 2)
H3D_LOG_WRITER(writeInfo, 3)
H3D_LOG_WRITER(writeDebugInfo, 4)

#undef H3D_LOG_WRITER

void EngineLog::pushMessage(int level, const char* format, va_list args) {
    const float time = _timer.getElapsedTimeMS() / 1000.0f;
    std::vsnprintf(_textBuf, sizeof(_textBuf), format, args);

    // The last place is kept for the notice; a limit of 0 still keeps that one.
    const size_t limit = _maxNumMessages > 0 ? _maxNumMessages : 1;
    const size_t queued = _messages.size();
    // With a limit of 3, two messages are queued, the notice takes the third place and later ones
    // are dropped until getMessage makes room.
    if (queued + 1 < limit) {
        _messages.emplace_back(_textBuf, level, time);
    } else if (queued + 1 == limit) {
        _messages.emplace_back("Message queue is full", 2, time);
    }
}

bool EngineLog::getMessage(LogMessage& message) {
    if (_messages.empty()) return false;
    message = std::move(_messages.front());
    _messages.pop_front();
    return true;
}

}  // namespace Heron3D
