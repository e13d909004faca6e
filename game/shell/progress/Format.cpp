/*
 * Formats into a 512-byte stack buffer and turns to the heap only when the text and its terminator
 * do not fit.
 */
#include "game/shell/progress/Format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string format(const char* text, ...) {
    if (!text) return std::string();
    char small[512];
    va_list args;
    va_start(args, text);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), text, args);
    va_end(args);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) < sizeof(small)) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // Longer than the first buffer: format again into one of the full size.
        std::vector<char> big(static_cast<size_t>(n) + 1);
        if (std::vsnprintf(big.data(), big.size(), text, again) == n) out.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}
