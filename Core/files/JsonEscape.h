// The escape sequences shared by both relaxed JSON dialects.
#pragma once

namespace Orvo {
namespace json {

inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape sequence at `p` (p[0] is the backslash) into `out`, which
// advances by the bytes written (1 to 3: \uXXXX becomes UTF-8). Returns the
// number of source characters used (2 or 6), 0 for an unknown escape, or -i
// when p[i] should have been a hexadecimal digit of \uXXXX. Decoding never
// writes more bytes than it reads, so it works in place.
inline int decodeEscape(const char* p, char*& out) {
    switch (p[1]) {
        case '"':
        case '\\':
        case '/':
            *out++ = p[1];
            return 2;
        case 'b':
            *out++ = '\b';
            return 2;
        case 'f':
            *out++ = '\f';
            return 2;
        case 'n':
            *out++ = '\n';
            return 2;
        case 'r':
            *out++ = '\r';
            return 2;
        case 't':
            *out++ = '\t';
            return 2;
        case 'u': {
            unsigned cp = 0;
            for (int i = 2; i < 6; ++i) {
                const int h = hexDigitValue(p[i]);
                if (h < 0) return -i;
                cp = cp * 16 + static_cast<unsigned>(h);
            }
            if (cp < 0x80) {
                *out++ = static_cast<char>(cp);
            } else if (cp < 0x800) {
                *out++ = static_cast<char>(0xC0 | (cp >> 6));
                *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                *out++ = static_cast<char>(0xE0 | (cp >> 12));
                *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            }
            return 6;
        }
        default:
            return 0;
    }
}

}  // namespace json
}  // namespace Orvo
