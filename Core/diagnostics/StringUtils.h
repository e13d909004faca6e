// Bounded text formatting and scanning used throughout the engine and the game.
// sprintf_s never writes past its buffer: longer output is cut to N - 1
// characters and always terminated. sscanf_s scans like sscanf.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace Orvo {
namespace detail {
// Formats into `size` bytes (size > 0): the text is cut to size - 1 characters
// and terminated. Returns the number of characters written (0 on a format error,
// which leaves the buffer empty).
int formatBounded(char* buffer, std::size_t size, const char* format, va_list args);
}  // namespace detail
}  // namespace Orvo

// Formats into the caller's fixed-size buffer and returns the number of
// characters written (at most N - 1).
template <std::size_t N>
__attribute__((format(printf, 2, 3))) inline int sprintf_s(char (&buffer)[N], const char* format, ...) {
    static_assert(N > 0, "sprintf_s needs a buffer of at least one byte");
    va_list args;
    va_start(args, format);
    int written = Orvo::detail::formatBounded(buffer, N, format, args);
    va_end(args);
    return written;
}

// Scans `text` like sscanf and returns the number of fields assigned
// (0 when the text ends before the first conversion, or when text is null).
int sscanf_s(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
