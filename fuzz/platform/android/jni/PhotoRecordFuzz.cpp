// Arbitrary bytes as a participant's photo record: width, height, a URL and
// the pixel bytes, checked and attached to the avatar list as the main thread
// does; whatever is kept holds exactly width x height x 4 bytes.
#include "platform/android/jni/services/TurnBasedMatch.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    if (length < 9) return 0;
    int32_t w, h;
    std::memcpy(&w, bytes, 4);
    std::memcpy(&h, bytes + 4, 4);
    const size_t urlLength = bytes[8] % 4;  // one of a few URLs, some known, some not
    const std::string url = "u" + std::to_string(urlLength);
    const uint8_t* pixels = bytes + 9;
    const size_t count = length - 9;

    games::sMatch match;
    for (const char* known : {"u0", "u1", "u1"}) {
        games::sParticipant p;
        p.playerId = known;
        p.avatarUrl = known;
        match.participants.push_back(p);
    }
    AvatarPhotos::beginBatch(match, nullptr);
    size_t need = 0;
    const bool fits = AvatarPhotos::checkRecord(w, h, static_cast<int64_t>(count), &need);
    if (fits && (need > count || need != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)) std::abort();
    // The main thread's half, twice: the second is a duplicate or the other waiting entry.
    for (int i = 0; i < 2; ++i) {
        AvatarPhotos::onDownloaded(url, w, h, std::vector<uint8_t>(pixels, pixels + count));
    }
    AvatarPhotos::onFailed(url);
    if (AvatarPhotos::pending() < 0) std::abort();
    for (const AvatarPhotos::sEntry& e : AvatarPhotos::entries()) {
        if (e.photo && e.photo->pixels.size() != static_cast<size_t>(e.photo->width) * e.photo->height * 4) {
            std::abort();
        }
    }
    AvatarPhotos::clear();
    return 0;
}
