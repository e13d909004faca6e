// Cases shared by the tests of both relaxed JSON readers.
#pragma once

namespace json_cases {

// \u escapes of UTF-16 surrogates: a pair is one code point above U+FFFF in
// four UTF-8 bytes; a half without its partner becomes U+FFFD.
struct sSurrogateCase {
    const char* escaped;
    const char* utf8;
};

const sSurrogateCase kSurrogateCases[] = {
    {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
    {"\\ud800\\udc00", "\xF0\x90\x80\x80"},
    {"\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
    {"a\\uD83D\\uDE00b", "a\xF0\x9F\x98\x80" "b"},
    {"\\uD83D", "\xEF\xBF\xBD"},
    {"\\uD83Dx", "\xEF\xBF\xBDx"},
    {"\\uDE00", "\xEF\xBF\xBD"},
    {"\\uDE00\\uD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\\uD83D\\u0041", "\xEF\xBF\xBD" "A"},
    {"\\uD83D\\n", "\xEF\xBF\xBD\n"},
    {"\\uD83D\\uD83D\\uDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"\\uFFFF\\uE000", "\xEF\xBF\xBF\xEE\x80\x80"},  // no surrogates: three bytes each
};

}  // namespace json_cases
