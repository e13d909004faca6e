/*
 * Joins the captured log lines into one text, each as priority/tag: text.
 */
#include "support/LogCapture.h"

namespace testsupport {

std::string LogCapture::dump() const {
    std::string out;
    for (const hostlog::Line& l : lines()) {
        out += std::to_string(l.prio) + "/" + l.tag + ": " + l.text + "\n";
    }
    return out;
}

}  // namespace testsupport
