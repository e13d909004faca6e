// RAII capture of the Android log lines written during a test.
#pragma once

#include <host/log_capture.h>

#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture() { hostlog::startCapture(); }
    ~LogCapture() { hostlog::stopCapture(); }

    std::vector<hostlog::Line> lines() const { return hostlog::lines(); }
    // How many captured lines contain `needle`.
    size_t count(const std::string& needle) const { return hostlog::find(needle).size(); }
    bool contains(const std::string& needle) const { return count(needle) > 0; }
    // Everything captured, one line each, for assertion messages.
    std::string dump() const;
};

}  // namespace testsupport
