// Arbitrary bytes as "etc/wordgame.json": read, then a word drawn and played to its end.
#include "game/shell/progress/WallClock.h"
#include "game/shell/progress/WordGame.h"

#include <host/log_capture.h>

#include <cstdint>

namespace {

// Plays whatever word list the input yields, on a constant clock. The parse result is not checked,
// so the play calls also run after a failed read.
int64_t fixedNow() { return 1781510400; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    cWallClock::setSource(&fixedNow);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cWordGame game;
    game.initWithMemory(bytes, static_cast<unsigned>(length), "wordgame.json");
    game.newWord(nullptr);
    // The cap of 64 letters ends the loop even if the word never finishes.
    for (int i = 0; i < 64 && !game.isFinished(); ++i) game.foundLetter(game.getRandomLetterFromCurrentWord());
    game.getCurrentWordStatus(true);
    for (const std::string& w : game.getWords()) game.newWord(w.c_str());
    return 0;
}
