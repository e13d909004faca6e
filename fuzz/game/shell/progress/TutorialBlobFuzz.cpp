// Arbitrary bytes as the "TutorialData" blob: read, written, read again.
#include "game/shell/progress/Tutorial.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

// Passes the input through one object and the blob it writes through a second one. Each object is
// given init before its load, and the second shares no local state with the first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cTutorial tutorial;
    tutorial.init();
    tutorial.loadFromBlob(bytes, static_cast<unsigned>(length));
    const std::vector<unsigned char> blob = tutorial.writeBlob();
    cTutorial again;
    again.init();
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
