/*
 * Parses a relaxed JSON dialect in place into linked nodes. The text is the inside of an object
 * without outer braces; a member is a key, an optional id and a value, as in "sprite hero = 5",
 * and commas are optional. Strings are terminated and unescaped inside the text and values point
 * at them, so the text must be writable and outlive the tree; nodes come from the allocator and
 * are freed together. JsonDoc ties both together: it clears the previous result, makes sure the
 * text ends in a zero, parses, and keeps the error's position, text and line.
 */
#include "Core/files/JsonDoc.h"

#include "Core/files/JsonEscape.h"

#include "Core/diagnostics/Logger.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------
// JsonValue

JsonValue::JsonValue(double number) { std::memcpy(&mBits, &number, sizeof mBits); }

// Packs a tag and a pointer into the unused bits of a NaN. The mask cuts off address bits above
// the payload, so the allocator and the parser refuse memory that lies beyond it.
JsonValue::JsonValue(eJsonTag::Enum tag, void* payload)
    : mBits(kNaNBits | (uint64_t(tag) << 47) |
            (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(payload)) & kPayloadMask)) {}

// The signed comparison leaves negative numbers, infinities and the plain quiet NaN as numbers.
// Above that the tag is in bits 47 to 50: a high word of 0x7FF98000 shifted right by 15 is 0xFFF3,
// so the tag is 3.
eJsonTag::Enum JsonValue::getTag() const {
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(mBits >> 32));
    const uint32_t low = static_cast<uint32_t>(mBits);
    const int32_t nanHigh = 0x7FF80000;
    if (high > nanHigh || (high == nanHigh && low != 0)) {
        return static_cast<eJsonTag::Enum>((static_cast<uint32_t>(high) >> 15) & 0xF);
    }
    return eJsonTag::Number;
}

// Only the literal true gives true: a number or a string gives false whatever it holds, and the
// default serves null alone.
bool JsonValue::toBool(bool defaultValue) const {
    eJsonTag::Enum tag = getTag();
    if (tag == eJsonTag::Null) return defaultValue;
    return tag == eJsonTag::True;
}

// An empty container has no first node, so null does not tell it from a value that is no
// container.
JsonNode* JsonValue::toNode() const {
    eJsonTag::Enum tag = getTag();
    if (tag != eJsonTag::Array && tag != eJsonTag::Object) return nullptr;
    return static_cast<JsonNode*>(payload());
}

double JsonValue::toNumber() const {
    if (getTag() != eJsonTag::Number) return std::numeric_limits<double>::quiet_NaN();
    double d;
    std::memcpy(&d, &mBits, sizeof d);
    return d;
}

// Null, which child also gives for a missing member, takes the default; a value of another wrong
// type gives NaN instead, so callers can tell the two apart.
float JsonValue::toFloat(float defaultValue) const {
    eJsonTag::Enum tag = getTag();
    if (tag == eJsonTag::Null) return defaultValue;
    if (tag != eJsonTag::Number) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(toNumber());
}

const char* JsonValue::toString() const {
    if (getTag() != eJsonTag::String) return "";
    return static_cast<const char*>(payload());
}

// A linear, case-sensitive search in which the first of duplicate keys wins. Array elements have
// no key and are skipped. A miss gives the null value, on which child can be called again, so
// lookups can be chained without checks.
JsonValue JsonValue::child(const char* name) const {
    if (!name) return JsonValue();
    for (JsonNode* n = toNode(); n; n = n->next) {
        if (n->key && std::strcmp(n->key, name) == 0) return n->value;
    }
    return JsonValue();
}

// ---------------------------------------------------------------------------
// JsonAllocator

void* JsonAllocator::allocate(unsigned size) {
    // Rounded up to a multiple of 8 to keep later blocks aligned: 33 bytes take 40.
    const std::size_t n = (static_cast<std::size_t>(size) + 7) & ~std::size_t(7);
    // The used count starts at the zone's own header, so it is also the offset of the next free
    // byte.
    if (mHead && mHead->used + n <= kZoneSize) {
        char* p = reinterpret_cast<char*>(mHead) + mHead->used;
        mHead->used += n;
        return p;
    }
    // A request too big for a standard zone gets a zone of exactly its size plus the header.
    const std::size_t bytes = n + sizeof(Zone) > kZoneSize ? n + sizeof(Zone) : kZoneSize;
    Zone* zone = static_cast<Zone*>(std::malloc(bytes));
    if (!zone) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "JsonAllocator: out of memory (%zu bytes)", bytes);
        return nullptr;
    }
    // Tests the end of the zone, so that every node in it fits the pointer payload of a value.
    if ((reinterpret_cast<uintptr_t>(zone) + bytes) & ~JsonValue::kPayloadMask) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                   "JsonAllocator: zone at %p lies beyond the 47-bit value payload", (void*)zone);
        std::free(zone);
        return nullptr;
    }
    zone->used = n + sizeof(Zone);
    if (bytes > kZoneSize && mHead) {
        // A large zone goes behind the newest, which keeps serving small requests.
        zone->next = mHead->next;
        mHead->next = zone;
    } else {
        zone->next = mHead;
        mHead = zone;
    }
    return reinterpret_cast<char*>(zone) + sizeof(Zone);
}

// Nodes are never freed one by one; this invalidates every container value built from the
// allocator.
void JsonAllocator::deallocate() {
    while (mHead) {
        Zone* next = mHead->next;
        std::free(mHead);
        mHead = next;
    }
}

// ---------------------------------------------------------------------------
// jsonParse

const char* jsonStrError(int code) {
    // The results are string literals, so JsonDoc can keep the pointer without owning it.
    switch (code) {
        case eJsonError::Ok:
            return "ok";
        case eJsonError::BadNumber:
            return "bad number";
        case eJsonError::BadString:
            return "bad string";
        case eJsonError::BadIdentifier:
            return "bad identifier";
        case eJsonError::StackOverflow:
            return "stack overflow";
        case eJsonError::StackUnderflow:
            return "stack underflow";
        case eJsonError::MismatchBracket:
            return "mismatch bracket";
        case eJsonError::UnexpectedCharacter:
            return "unexpected character";
        case eJsonError::InvalidKey:
            return "invalid key";
        case eJsonError::InvalidId:
            return "invalid id";
        case eJsonError::BreakingBad:
            return "breaking bad";
        case eJsonError::OutOfMemory:
            return "out of memory";
        default:
            return "unknown";
    }
}

namespace {

// Level 0 is the document itself, which leaves 31 for nested containers; one more is a stack
// overflow error.
const int kStackLevels = 32;

// Marks a member written with "=" or a container but no id; recognised by its
// address, so an id spelled "noid" in a document stays an id.
char kNoId[] = "noid";

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// What must follow a quoted string, number or keyword. Slashes, quotes and opening brackets are
// not included, so "1//x" is a bad number while "1 //x" is fine.
inline bool isDelimiter(char c) { return isSpace(c) || c == ',' || c == '=' || c == ']' || c == '}' || c == 0; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isIdentChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// One open container. In an object, key and id show what the next value means: without a key it is
// the key, without an id it is the id, otherwise it completes the member and both are reset. In an
// array both stay null.
struct sLevel {
    JsonNode* head;
    JsonNode* tail;
    char* key;
    char* id;
    bool isObject;
};

// The parse; `*line` receives the line (1-based) of `*endPos`.
int parseDocument(char* s, char** endPos, JsonValue* value, JsonAllocator& allocator, int* line) {
    sLevel stack[kStackLevels];
    int pos = 0;
    stack[0] = sLevel{nullptr, nullptr, nullptr, nullptr, true};
    // True at the start of a container and after a comma or "="; it rejects a leading or doubled
    // separator.
    bool separator = true;
    char* identEnd = nullptr;  // zeroed once the next token no longer needs it
    int lines = 1;
    char* const start = s;

    auto finish = [&](int code, char* at) {
        if (identEnd) *identEnd = 0;
        *endPos = at;
        *line = lines;
        return code;
    };

    for (;;) {
        while (isSpace(*s)) {
            if (*s == '\n') ++lines;
            ++s;
        }
        if (!*s) {
            // A container is still open when the text ends.
            if (pos > 0) return finish(eJsonError::BreakingBad, s);
            if (!JsonValue::canHold(s)) {  // the end of the text, so every string in it
                Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                           "jsonParse: text at %p lies beyond the 47-bit value payload", (void*)s);
                return finish(eJsonError::OutOfMemory, start);
            }
            *value = JsonValue(eJsonTag::Object, stack[0].head);
            return finish(eJsonError::Ok, s);
        }

        char* token = s;
        JsonValue v;
        switch (*s) {
            case '"': {
                char* p = s + 1;
                // The write position never passes the read position, since an escape takes at
                // least as much room as the text it stands for; the string can therefore be
                // decoded over itself.
                char* out = p;
                for (;;) {
                    const unsigned char c = static_cast<unsigned char>(*p);
                    if (c == '"') {
                        *out = 0;
                        ++p;
                        if (!isDelimiter(*p)) return finish(eJsonError::BadString, p);
                        break;
                    }
                    if (c == 0) {  // the text ends inside the string: so does the string
                        *out = 0;
                        break;
                    }
                    if (c < 0x20 || c == 0x7F) return finish(eJsonError::BadString, p);
                    if (c != '\\') {
                        *out++ = static_cast<char>(c);
                        ++p;
                        continue;
                    }
                    // A positive result is the number of input bytes consumed. Otherwise the
                    // escape is bad, and a negative result says how far past the backslash to
                    // report the error.
                    const int used = Orvo::json::decodeEscape(p, out);
                    if (used == 0) return finish(eJsonError::BadString, p + 1);
                    if (used < 0) return finish(eJsonError::BadString, p - used);
                    p += used;
                }
                v = JsonValue(eJsonTag::String, s + 1);
                s = p;
                break;
            }

            // A raw string: backslashes stay as they are and line breaks are allowed, so these
            // must be counted here to keep error lines right.
            case '@': {
                if (s[1] != '"') return finish(eJsonError::BadString, s);
                char* text = s + 2;
                char* p = text;
                while (*p && *p != '"') {
                    if (*p == '\n') ++lines;
                    ++p;
                }
                v = JsonValue(eJsonTag::String, text);
                if (!*p) {  // the text ends inside the string
                    s = p;
                    break;
                }
                *p++ = 0;  // the closing quote
                const char c = *p;
                if (c == 0) {
                    s = p;
                } else if (c == '"') {
                    return finish(eJsonError::BadString, p);
                } else if (isDelimiter(c)) {
                    // The closing quote and one delimiter are consumed; another must follow.
                    if (c == '\n') ++lines;
                    ++p;
                    if (!isDelimiter(*p)) return finish(eJsonError::BadString, p);
                    s = p;
                } else {
                    return finish(eJsonError::BadString, p);
                }
                break;
            }

            case '-':
                // A minus may be followed directly by a point, so "-.5" is a number, whereas ".5"
                // is an unexpected character.
                if (!isDigit(s[1]) && s[1] != '.') return finish(eJsonError::BadNumber, s + 1);
                // fall through
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                char* p = s;
                const bool negative = *p == '-';
                if (negative) ++p;
                // For "12.5e1" the digits give 12, the fraction adds 5 * 0.1 for 12.5, and the
                // exponent multiplies by 10 for 125.
                double number = 0;
                while (isDigit(*p)) number = number * 10 + (*p++ - '0');
                if (*p == '.') {
                    ++p;
                    double weight = 0.1;
                    while (isDigit(*p)) {
                        number += (*p++ - '0') * weight;
                        weight *= 0.1;
                    }
                }
                if (*p == 'e' || *p == 'E') {
                    ++p;
                    bool negativeExponent = false;
                    if (*p == '+') {
                        ++p;
                    } else if (*p == '-') {
                        negativeExponent = true;
                        ++p;
                    }
                    unsigned exponent = 0;
                    while (isDigit(*p)) {
                        // Stops growing at six digits so that it cannot overflow; the remaining
                        // digits are still consumed.
                        if (exponent < 100000) exponent = exponent * 10 + static_cast<unsigned>(*p - '0');
                        ++p;
                    }
                    double base = negativeExponent ? 0.1 : 10;
                    double factor = 1;
                    // Raises the base by repeated squaring, one step per exponent bit: for 5,
                    // binary 101, the factor takes 10 and then 10000, giving 100000.
                    for (; exponent; exponent >>= 1) {
                        if (exponent & 1) factor *= base;
                        base *= base;
                    }
                    number *= factor;
                }
                if (negative) number = -number;
                if (!isDelimiter(*p)) return finish(eJsonError::BadNumber, p);
                v = JsonValue(number);
                s = p;
                break;
            }

            case '{':
            case '[': {
                // The parent keeps its key and id while the container is open; the closing bracket
                // produces the value that uses them.
                sLevel& level = stack[pos];
                // A container where a key belongs can never become a member.
                if (level.isObject && !level.key) return finish(eJsonError::InvalidKey, s);
                if (!level.id) level.id = kNoId;
                if (pos == kStackLevels - 1) return finish(eJsonError::StackOverflow, s);
                stack[++pos] = sLevel{nullptr, nullptr, nullptr, nullptr, *s == '{'};
                separator = true;
                ++s;
                continue;
            }

            case '}':
            case ']': {
                sLevel& level = stack[pos];
                const bool object = *s == '}';
                // Checked before the depth, so a stray "]" at the top level is a mismatch, while a
                // stray "}" gets as far as the underflow error.
                if (level.isObject != object) return finish(eJsonError::MismatchBracket, s);
                // A key is still waiting for its value, as in "{a = }".
                if (object && level.key) return finish(eJsonError::UnexpectedCharacter, s);
                if (pos == 0) return finish(eJsonError::StackUnderflow, s);
                v = JsonValue(object ? eJsonTag::Object : eJsonTag::Array, level.head);
                // Back to the parent first, so that the code after the switch adds the finished
                // container there.
                --pos;
                ++s;
                break;
            }

            case ',':
                // "[1,,2]" fails here, but "[1,]" passes because closing a container does not look
                // at the separator.
                if (separator || stack[pos].key) return finish(eJsonError::UnexpectedCharacter, s);
                separator = true;
                ++s;
                continue;

            case '=':
                if (separator || !stack[pos].key) return finish(eJsonError::UnexpectedCharacter, s);
                // With no id before the "=", the marker fills its place, so that the next token is
                // taken as the value and not as the id.
                if (!stack[pos].id) stack[pos].id = kNoId;
                separator = true;
                ++s;
                continue;

            case '/':
                // Stops before the line break, which the whitespace loop then counts.
                if (s[1] == '/') {
                    s += 2;
                    while (*s && *s != '\n') ++s;
                    continue;
                }
                if (s[1] == '*') {
                    s += 2;
                    while (*s && !(s[0] == '*' && s[1] == '/')) {
                        if (*s == '\n') ++lines;
                        ++s;
                    }
                    // A block comment that is never closed runs to the end of the text without an
                    // error of its own.
                    if (*s) s += 2;
                    continue;
                }
                return finish(eJsonError::UnexpectedCharacter, s);

            default:
                // The delimiter test leaves "trueish" to the identifier branch. An unquoted
                // keyword cannot serve as a key or an id, since its value is not a string.
                if (std::strncmp(s, "true", 4) == 0 && isDelimiter(s[4])) {
                    v = JsonValue(eJsonTag::True, nullptr);
                    s += 4;
                    break;
                }
                if (std::strncmp(s, "false", 5) == 0 && isDelimiter(s[5])) {
                    v = JsonValue(eJsonTag::False, nullptr);
                    s += 5;
                    break;
                }
                if (std::strncmp(s, "null", 4) == 0 && isDelimiter(s[4])) {
                    v = JsonValue();
                    s += 4;
                    break;
                }
                if (isLetter(*s) || *s == '_') {
                    // The character ending an identifier is the next token; it is
                    // zeroed once that no longer matters.
                    if (identEnd) *identEnd = 0;
                    v = JsonValue(eJsonTag::String, s);
                    while (isIdentChar(*s)) ++s;
                    // In "speed=4" the name ends at the "=", which must still be read as a token,
                    // so the terminating zero has to wait. By the next identifier the parser is
                    // past that character; finish handles the last one.
                    identEnd = s;
                    break;
                }
                return finish(eJsonError::UnexpectedCharacter, s);
        }

        // A complete value: an element, a key, an id, or a member's value.
        sLevel& level = stack[pos];
        // Elements and members are appended at the tail, so the list keeps the order of the text.
        if (!level.isObject) {
            JsonNode* node = static_cast<JsonNode*>(allocator.allocate(sizeof(JsonNode)));
            if (!node) return finish(eJsonError::OutOfMemory, token);
            *node = JsonNode{v, nullptr, nullptr, nullptr};
            if (level.tail) {
                level.tail->next = node;
            } else {
                level.head = node;
            }
            level.tail = node;
        } else if (!level.key) {
            if (v.getTag() != eJsonTag::String) return finish(eJsonError::InvalidKey, token);
            level.key = const_cast<char*>(v.toString());
        } else if (!level.id) {
            // Without an "=", the token after a key is its id, so "a 5" fails here while "a = 5"
            // is a member.
            if (v.getTag() != eJsonTag::String) return finish(eJsonError::InvalidId, token);
            level.id = const_cast<char*>(v.toString());
        } else {
            JsonNode* node = static_cast<JsonNode*>(allocator.allocate(sizeof(JsonNode)));
            if (!node) return finish(eJsonError::OutOfMemory, token);
            *node = JsonNode{v, nullptr, level.key, level.id == kNoId ? nullptr : level.id};
            if (level.tail) {
                level.tail->next = node;
            } else {
                level.head = node;
            }
            level.tail = node;
            // Cleared so that the next string starts a new member.
            level.key = nullptr;
            level.id = nullptr;
        }
        separator = false;
    }
}

}  // namespace

int jsonParse(char* text, char** endPos, JsonValue* value, JsonAllocator& allocator) {
    char* end = nullptr;
    int line = 0;
    if (!text || !value) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "jsonParse: no %s", text ? "result" : "text");
        if (endPos) *endPos = text;
        return eJsonError::UnexpectedCharacter;
    }
    // On an error the value is left untouched, and nodes made so far stay in the allocator until
    // the caller deallocates it.
    int code = parseDocument(text, &end, value, allocator, &line);
    if (endPos) *endPos = end;
    return code;
}

// ---------------------------------------------------------------------------
// JsonDoc

JsonDoc::~JsonDoc() { release(); }

// Ends the life of every container from the last parse, and of its strings too when they were in
// the private copy.
void JsonDoc::release() {
    mAllocator.deallocate();
    std::free(mCopy);
    mCopy = nullptr;
}

// The length excludes the terminator, so text that does not end in whitespace is parsed from a
// copy.
JsonValue JsonDoc::parse(char* text) { return parse(text, text ? static_cast<int>(std::strlen(text)) : 0); }

JsonValue JsonDoc::parse(char* text, int length) {
    release();
    mErrorPos = nullptr;
    mErrorText = nullptr;
    mErrorLine = 0;
    if (length <= 0 || !text) {
        if (length < 0 || (length > 0 && !text)) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "JsonDoc::parse: no text (length %d)", length);
            mErrorText = jsonStrError(eJsonError::UnexpectedCharacter);
            return JsonValue();
        }
        return JsonValue(eJsonTag::Object, nullptr);  // an empty document
    }

    char* parsed = text;
    const char last = text[length - 1];
    // The last byte can be given up as the terminator, so the caller's buffer is parsed directly:
    // "a=1" plus a line break loses only the break. The result then points into that buffer. Any
    // other last character is needed, and the byte after it may not be the caller's, hence the
    // copy.
    if (last == 0 || isSpace(last)) {
        text[length - 1] = 0;
    } else {
        mCopy = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
        if (!mCopy) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "JsonDoc::parse: out of memory (%d bytes)",
                                       length + 1);
            mErrorText = jsonStrError(eJsonError::OutOfMemory);
            return JsonValue();
        }
        std::memcpy(mCopy, text, static_cast<std::size_t>(length));
        mCopy[length] = 0;
        parsed = mCopy;
    }

    JsonValue result;
    char* end = nullptr;
    int line = 0;
    int code = parseDocument(parsed, &end, &result, mAllocator, &line);
    if (code != eJsonError::Ok) {
        // Points into the parsed text, which may be the private copy, so it holds only until the
        // next parse or release.
        mErrorPos = end;
        mErrorText = jsonStrError(code);
        mErrorLine = line;
        return JsonValue();
    }
    return result;
}
