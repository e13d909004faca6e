// Arbitrary bytes as the "LeaderboardData" blob, then written back and read again.
#include "game/shell/progress/Leaderboards.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cLeaderboards boards;
    boards.loadFromBlob(bytes, static_cast<unsigned>(length));
    const std::vector<unsigned char> blob = boards.writeBlob();
    cLeaderboards again;
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
