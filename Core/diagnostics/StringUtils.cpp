/*
 * Wraps vsnprintf and vsscanf so that callers get a plain count, never a negative error code.
 */
#include "Core/diagnostics/StringUtils.h"

#include <cstdio>

namespace Orvo {
namespace detail {

int formatBounded(char* buffer, std::size_t size, const char* format, va_list args) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!format) return 0;
    int wanted = std::vsnprintf(buffer, size, format, args);
    if (wanted < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf returns the length it wanted: 10 characters into 8 bytes stores 7, so 7 is
    // returned.
    if (static_cast<std::size_t>(wanted) >= size) return static_cast<int>(size - 1);
    return wanted;
}

}  // namespace detail
}  // namespace Orvo

int sscanf_s(const char* text, const char* format, ...) {
    if (!text || !format) return 0;
    va_list args;
    va_start(args, format);
    int assigned = std::vsscanf(text, format, args);
    va_end(args);
    // EOF is negative and becomes 0.
    return assigned < 0 ? 0 : assigned;
}
