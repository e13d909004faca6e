// Arbitrary bytes as the "UserData" blob (a cloud copy is outside data), read, merged and written.
#include "game/shell/progress/UserData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = static_cast<unsigned>(length);
    cUserData user;
    user.loadFromBlob(bytes, size);
    user.mergeBlob(bytes, size);
    const std::vector<unsigned char> blob = user.writeBlob();
    cUserData again;
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
