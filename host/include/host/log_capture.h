// Test access to the host's Android log layer: every line written through
// __android_log_write/print/vprint is recorded in order while capturing.
#pragma once

#include <string>
#include <vector>

namespace hostlog {

struct Line {
    int prio;
    std::string tag;
    std::string text;
};

// Starts recording (and clears what was recorded before).
void startCapture();
// Stops recording; the lines stay readable.
void stopCapture();
// A copy of the lines recorded so far.
std::vector<Line> lines();
// Lines whose text contains `needle` (and, when given, whose tag equals `tag`).
std::vector<Line> find(const std::string& needle, const char* tag = nullptr);
// When false (the default is true, or HOSTLOG_QUIET=1 makes it false) lines are not echoed to stderr.
void setEcho(bool echo);

}  // namespace hostlog
