// Arbitrary bytes as the "WordGameData" blob over a word game with letters,
// on a fixed clock: read, written, read again.
#include "game/shell/progress/WallClock.h"
#include "game/shell/progress/WordGame.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Gives a two-letter, two-word game the input as its saved state, plays one letter, and loads the
// written blob into a second game. Both games read this same word list before their blob, so saved
// state meets the same words and letters each time.
const char* const kWords = R"({ "letters": [ {"letter": "A", "mesh": "a.h3d"}, {"letter": "B", "mesh": "b.h3d"} ],
  "words": ["ABBA", "BAA"] })";

// A constant time keeps the calendar out of the results.
int64_t fixedNow() { return 1781510400; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    cWallClock::setSource(&fixedNow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cWordGame game;
    game.initWithMemory(kWords, static_cast<unsigned>(std::strlen(kWords)), "words.json");
    game.loadFromBlob(bytes, static_cast<unsigned>(length));
    game.initIfNeeded();
    // The letter is drawn from the current word, so initIfNeeded runs first.
    game.foundLetter(game.getRandomLetterFromCurrentWord());
    const std::vector<unsigned char> blob = game.writeBlob();
    cWordGame again;
    again.initWithMemory(kWords, static_cast<unsigned>(std::strlen(kWords)), "words.json");
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
