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

// Reads the four hexadecimal digits at p[2..5] of a \uXXXX escape into `cp`.
// Returns 0, or -i when p[i] is not a hexadecimal digit.
inline int readHex4(const char* p, unsigned& cp) {
    cp = 0;
    for (int i = 2; i < 6; ++i) {
        const int h = hexDigitValue(p[i]);
        if (h < 0) return -i;
        cp = cp * 16 + static_cast<unsigned>(h);
    }
    return 0;
}

// Writes code point `cp` as UTF-8 (1 to 4 bytes).
inline void writeUtf8(unsigned cp, char*& out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr unsigned kReplacementChar = 0xFFFD;

// Decodes the escape sequence at `p` (p[0] is the backslash) into `out`, which
// advances by the bytes written. \uXXXX becomes UTF-8; a high surrogate
// followed at once by a \u escape of a low surrogate is one code point above
// U+FFFF (four bytes, 12 source characters), and a surrogate without its
// partner becomes U+FFFD, so the result is always valid UTF-8. Returns the
// number of source characters used (2, 6 or 12), 0 for an unknown escape, or
// -i when p[i] should have been a hexadecimal digit of \uXXXX. Decoding never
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
            const int bad = readHex4(p, cp);
            if (bad < 0) return bad;
            if (cp >= 0xD800 && cp <= 0xDBFF && p[6] == '\\' && p[7] == 'u') {
                // A bad digit in the next escape is reported when that escape
                // is decoded on its own.
                unsigned low = 0;
                if (readHex4(p + 6, low) == 0 && low >= 0xDC00 && low <= 0xDFFF) {
                    writeUtf8(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00), out);
                    return 12;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacementChar;
            writeUtf8(cp, out);
            return 6;
        }
        default:
            return 0;
    }
}

}  // namespace json
}  // namespace Orvo
