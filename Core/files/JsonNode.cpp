/*
 * Turns relaxed JSON text into a tree of nodes linked by parent, first child and next sibling, and
 * reads values back out of it. The parser runs one loop over the text without recursion and writes
 * zero bytes into it, so node names and values are pointers into that same buffer. Nodes come from
 * a block allocator, so a tree lives only as long as both its allocator and its text. Numbers stay
 * text until an accessor converts them. cJsonText keeps a copy of the text, the allocator and the
 * last error together, and each new parse drops the previous tree.
 */
#include "Core/files/JsonNode.h"

#include "Core/files/JsonEscape.h"

#include "Core/diagnostics/Logger.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// ---------------------------------------------------------------------------
// block_allocator

namespace {
// Must stay a power of two, because sizes are rounded up with a mask: 13 bytes become (13 + 7) &
// ~7 = 16.
const std::size_t kAlign = 8;
}

// No memory is taken until the first _malloc.
block_allocator::block_allocator(std::size_t blockSize) : m_blockSize(blockSize), m_newest(nullptr) {}

block_allocator::~block_allocator() { _free(); }

// Bump allocation: a request takes the next bytes of the newest block, and single requests are
// never given back. Space left at the end of an older block is not used again.
void* block_allocator::_malloc(std::size_t size) {
    const std::size_t header = (sizeof(block) + kAlign - 1) & ~(kAlign - 1);
    // Keeps both the rounding and the later size + header from wrapping around to a small number.
    if (size > SIZE_MAX - header - kAlign) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "block_allocator: request of %zu bytes is too large",
                                   size);
        return nullptr;
    }
    size = (size + kAlign - 1) & ~(kAlign - 1);
    // `used` counts the header and never exceeds `size`, so this subtraction cannot wrap.
    if (!m_newest || m_newest->size - m_newest->used < size) {
        // A request too big for a normal block gets a block of exactly its own size. That block
        // becomes the newest and is already full, so the next request of nonzero size opens
        // another.
        std::size_t bytes = size + header > m_blockSize ? size + header : m_blockSize;
        block* b = static_cast<block*>(std::malloc(bytes));
        if (!b) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "block_allocator: out of memory (%zu bytes)",
                                       bytes);
            return nullptr;
        }
        b->size = bytes;
        b->used = header;
        b->self = b;
        b->previous = m_newest;
        m_newest = b;
    }
    char* p = reinterpret_cast<char*>(m_newest) + m_newest->used;
    m_newest->used += size;
    return p;
}

// Blocks stay where they are and only change owner, so pointers into them remain valid but now
// depend on the other allocator's lifetime.
void block_allocator::swap(block_allocator& other) {
    std::swap(m_blockSize, other.m_blockSize);
    std::swap(m_newest, other.m_newest);
}

void block_allocator::_free() {
    block* b = m_newest;
    while (b) {
        // The link lives inside the block, so it has to be read before the block is freed.
        block* previous = b->previous;
        std::free(b->self);
        b = previous;
    }
    // Leaves the allocator empty and reusable, and makes a second call, such as the one from the
    // destructor, do nothing.
    m_newest = nullptr;
}

// ---------------------------------------------------------------------------
// nodes

json_value* json_alloc(block_allocator* allocator) {
    if (!allocator) return nullptr;
    void* p = allocator->_malloc(sizeof(json_value));
    if (!p) return nullptr;
    // Zeroing matters beyond tidiness: json_append relies on a null last_child in a new container
    // and a null next_sibling in a new child.
    std::memset(p, 0, sizeof(json_value));
    return static_cast<json_value*>(p);
}

// last_child makes appending constant time and keeps source order. The child must be fresh, since
// its own next_sibling is not reset here.
void json_append(json_value* parent, json_value* child) {
    child->parent = parent;
    if (parent->last_child) {
        parent->last_child->next_sibling = child;
    } else {
        parent->first_child = child;
    }
    parent->last_child = child;
}

// Reads hexadecimal digits from the half-open range [first, last) and stops at the first other
// character: "1Fg" gives 31, an empty range 0. Beyond eight digits only the low 32 bits remain.
unsigned int hatoui(const char* first, const char* last) {
    unsigned int value = 0;
    for (; first < last; ++first) {
        char c = *first;
        unsigned int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

// ---------------------------------------------------------------------------
// parser

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool endsNumber(char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '}' || c == ']';
}

const char* const kUnexpected = "Unexpected character";
const char* const kMismatch = "Mismatch closing brace/bracket";
const char* const kOutOfMemory = "Out of memory";

// Holds the state of a single parse. The line counter, root and pending name are not reset, so
// each text needs a new parser.
class cGameJsonParser {
public:
    cGameJsonParser(block_allocator* allocator) : mAllocator(allocator) {}

    json_value* parse(char* source, unsigned length);

    char* mErrorPos = nullptr;
    const char* mErrorDesc = nullptr;
    int mErrorLine = 0;

private:
    // Returns null so that parse can fail and return in one statement; endToken and parseString
    // ignore the result and return false instead.
    json_value* fail(char* at, const char* desc) {
        mErrorPos = at;
        mErrorDesc = desc;
        mErrorLine = mLine;
        return nullptr;
    }
    void skipBlanks(char*& it) {
        while (isBlank(*it)) {
            if (*it == '\n') ++mLine;
            ++it;
        }
    }
    // A value node with the pending name, appended to the current container.
    json_value* addValue(int type, char* text) {
        json_value* v = json_alloc(mAllocator);
        if (!v) return nullptr;
        v->type = type;
        v->text = text;
        v->name = mName;
        // Clearing the name makes the next token of an object count as a name again.
        mName = nullptr;
        json_append(mTop, v);
        return v;
    }
    // Ends a number or word at `it`: a closing bracket there closes the
    // container; the character is overwritten with a zero byte and skipped.
    bool endToken(char*& it) {
        char c = *it;
        // Nothing to overwrite or skip: the zero byte already ends the token, and the main loop
        // must still see it.
        if (!c) return true;  // the end of the text
        if (c == '}' || c == ']') {
            if (!closes(c)) {
                fail(it, kMismatch);
                return false;
            }
            mTop = mTop->parent;
        } else if (c == '\n') {
            ++mLine;
        }
        *it++ = 0;
        return true;
    }
    bool closes(char bracket) const {
        // Also false when no container is open, so callers may follow mTop->parent after a true
        // result.
        return mTop && mTop->type == (bracket == '}' ? eJsonType::Object : eJsonType::Array);
    }
    bool parseString(char*& it, char*& text);

    block_allocator* mAllocator;
    json_value* mTop = nullptr;  // the current container
    // Stays set after the root is closed, which is how a second root is recognised.
    json_value* mRoot = nullptr;
    char* mName = nullptr;  // the pending member name
    int mLine = 1;
};

// Decodes the quoted string at `it` in place; leaves `it` after the closing quote.
bool cGameJsonParser::parseString(char*& it, char*& text) {
    char* first = it;
    char* p = it + 1;
    char* out = p;
    text = p;
    for (;;) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall under the
        // control character test.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            *out = 0;
            it = p + 1;
            return true;
        }
        // Line breaks are rejected here too, so a quoted string never needs to advance mLine.
        if (c < 0x20) {  // also the end of the text
            fail(first, "Control characters not allowed in strings");
            return false;
        }
        if (c != '\\') {
            *out++ = static_cast<char>(c);
            ++p;
            continue;
        }
        const int used = Orvo::json::decodeEscape(p, out);
        if (used == 0) {
            fail(first, "Unrecognized escape sequence");
            return false;
        }
        // The negative result also tells which digit was bad, but only its sign is used: the error
        // position is the backslash, whereas an unknown escape is reported at the opening quote.
        if (used < 0) {
            fail(p, "Bad unicode codepoint");
            return false;
        }
        p += used;
    }
}

// Each token either changes the current container mTop or adds a node to it, and the pending name
// in mName goes to the next value or container.
json_value* cGameJsonParser::parse(char* source, unsigned length) {
    if (length == 0) return nullptr;
    // The last character is remembered because the terminator replaces it. In [1,2] the final
    // bracket is lost to the scan, and the check at the end uses `last` to accept the array that
    // is still open.
    const char last = source[length - 1];
    source[length - 1] = 0;  // ends the scan

    char* it = source;
    while (*it) {
        const char c = *it;
        switch (c) {
            case '\n':
                ++mLine;
                ++it;
                // Continues the loop directly, skipping the name check below, which does its own
                // blank skipping after a real token.
                continue;
            case ' ':
            case '\t':
            case '\r':
                ++it;
                continue;

            case '{':
            case '[': {
                json_value* v = json_alloc(mAllocator);
                if (!v) return fail(it, kOutOfMemory);
                v->type = c == '{' ? eJsonType::Object : eJsonType::Array;
                v->name = mName;
                mName = nullptr;
                if (mTop) {
                    json_append(mTop, v);
                } else if (mRoot) {
                    return fail(it, "Second root. Only one root allowed");
                } else {
                    mRoot = v;
                }
                // Nesting is tracked through the parent links alone, so depth costs nodes rather
                // than call stack.
                mTop = v;
                ++it;
                break;
            }

            case '}':
            case ']':
                if (!closes(c)) return fail(it, kMismatch);
                mTop = mTop->parent;
                ++it;
                break;

            case '"':
            case '@': {
                char* text;
                if (c == '@') {
                    // Reading it[1] is fine even for the last character, since a zero byte
                    // follows.
                    if (it[1] != '"') {  // a lone at sign is skipped
                        ++it;
                        break;
                    }
                    if (!mTop) return fail(it, kUnexpected);
                    // Verbatim: up to the first later double quote followed by an at sign.
                    text = it + 2;
                    char* p = text;
                    // Backslashes have no meaning here: @"C:\dir"@ gives C:\dir. A double quote
                    // without an at sign after it belongs to the text.
                    while (*p && !(p[0] == '"' && p[1] == '@')) {
                        if (*p == '\n') ++mLine;
                        ++p;
                    }
                    if (*p) {
                        *p = 0;
                        it = p + 2;
                    } else {
                        it = p;  // unterminated: the string runs to the end of the text
                    }
                } else {
                    if (!mTop) return fail(it, kUnexpected);
                    if (!parseString(it, text)) return nullptr;
                }
                // Inside an object, strings alternate between name and value; in an array each
                // string is a value.
                if (mTop->type == eJsonType::Object && !mName) {
                    mName = text;
                } else if (!addValue(eJsonType::String, text)) {
                    return fail(it, kOutOfMemory);
                }
                break;
            }

            case '-':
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
                if (!mTop) return fail(it, kUnexpected);
                char* first = it;
                int type = eJsonType::Int;
                // Digits are not checked here; the scan only looks for the end of the token and
                // for the characters that make it a Float. Thus 1e3 is a Float and value_int gives
                // 1000, where atoi would stop at 1.
                while (!endsNumber(*it)) {
                    if (*it == '.' || *it == 'e' || *it == 'E') type = eJsonType::Float;
                    ++it;
                }
                // The node must be added before endToken, which may close the container. In
                // {"a":[1,2],"b":3} the 2 is followed by a bracket that moves mTop back to the
                // object, and in the other order 2 would land there.
                if (!addValue(type, first)) return fail(first, kOutOfMemory);
                if (!endToken(it)) return nullptr;
                break;
            }

            case 't':
            case 'f':
            case 'n': {
                if (!mTop) return fail(it, kUnexpected);
                int type;
                std::size_t len;
                if (std::strncmp(it, "true", 4) == 0) {
                    type = eJsonType::Bool;
                    len = 4;
                } else if (std::strncmp(it, "false", 5) == 0) {
                    type = eJsonType::Bool;
                    len = 5;
                } else if (std::strncmp(it, "null", 4) == 0) {
                    type = eJsonType::Null;
                    len = 4;
                } else {
                    return fail(it, "Unknown identifier");
                }
                // The node points at the word itself, which endToken then terminates; value_bool
                // reads it from there.
                if (!addValue(type, it)) return fail(it, kOutOfMemory);
                it += len;
                if (!endToken(it)) return nullptr;
                break;
            }

            case ':':
            case '=':
                // Both separators are optional and interchangeable, and they are accepted only
                // directly inside an object.
                if (!mTop || mTop->type != eJsonType::Object) return fail(it, kUnexpected);
                ++it;
                break;

            case ',':
                // Commas carry no meaning inside a container: [1,,2] has two elements, the first
                // comma being consumed with the number and the second skipped here.
                if (!mTop) return fail(it, kUnexpected);
                ++it;
                break;

            case '/':
                if (it[1] == '/') {
                    it += 2;
                    while (*it && *it != '\n') ++it;  // the line break is scanned next
                } else if (it[1] == '*') {
                    it += 2;
                    // Block comments do not nest, and one without an end runs to the end of the
                    // text.
                    while (*it && !(it[0] == '*' && it[1] == '/')) {
                        if (*it == '\n') ++mLine;
                        ++it;
                    }
                    if (*it) it += 2;
                } else {
                    return fail(it, "Invalid comment?");
                }
                break;

            default:
                return fail(it, kUnexpected);
        }

        // An unquoted member name may follow any token inside an object.
        if (mTop && mTop->type == eJsonType::Object && !mName) {
            skipBlanks(it);
            if (isLetter(*it) || *it == '_') {
                char* first = it;
                while (isLetter(*it) || isDigit(*it) || *it == '_') ++it;
                const char end = *it;
                // The character after the name is about to become its terminator, so it must be
                // one that can be lost: a blank or a separator.
                if (!(isBlank(end) || end == ':' || end == '=')) {
                    return fail(first, "Unexpected character at the end of name");
                }
                if (end == '\n') ++mLine;
                *it++ = 0;
                skipBlanks(it);
                mName = first;
            }
        }
    }

    // All containers are closed, or there never was one. A text of blanks and comments gives null
    // without an error.
    if (!mTop) return mRoot;
    // Only one closing bracket can have been replaced by the terminator, so only the root may
    // still be open, and the replaced character must match its type.
    if (mTop == mRoot &&
        ((mRoot->type == eJsonType::Object && last == '}') || (mRoot->type == eJsonType::Array && last == ']'))) {
        return mRoot;
    }
    return fail(it, "Not all objects/arrays have been properly closed");
}

}  // namespace

// The error outputs are written only for a syntax or memory error found by the parser, so callers
// should set them beforehand. The text is modified even on failure, and nodes made before a
// failure stay in the allocator until it is freed.
json_value* json_parse(char* source, unsigned length, char** errorPos, char** errorDesc, int* errorLine,
                       block_allocator* allocator) {
    if (length == 0) return nullptr;
    if (!source || !allocator) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "json_parse: no %s", source ? "allocator" : "text");
        return nullptr;
    }
    cGameJsonParser parser(allocator);
    json_value* root = parser.parse(source, length);
    if (!root && parser.mErrorDesc) {
        if (errorPos) *errorPos = parser.mErrorPos;
        // The message is a string literal behind a non-const pointer: it must not be written to or
        // freed.
        if (errorDesc) *errorDesc = const_cast<char*>(parser.mErrorDesc);
        if (errorLine) *errorLine = parser.mErrorLine;
    }
    return root;
}

json_value* json_parse(char* source, char** errorPos, char** errorDesc, int* errorLine, block_allocator* allocator) {
    if (!source) return nullptr;
    std::size_t length = std::strlen(source);
    // The other overload counts in unsigned, so a longer text would be cut short by the cast.
    if (length > UINT_MAX) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "json_parse: text of %zu bytes is too long", length);
        return nullptr;
    }
    return json_parse(source, static_cast<unsigned>(length), errorPos, errorDesc, errorLine, allocator);
}

// ---------------------------------------------------------------------------
// json_node

json_node json_node::child(const char* name) const {
    if (!m_value || !name) return nullptr;
    for (json_value* c = m_value->first_child; c; c = c->next_sibling) {
        // Array elements have no name, hence the null test before strcmp.
        if (c->name && std::strcmp(c->name, name) == 0) return c;
    }
    return nullptr;
}

json_node json_node::next_sibling(const char* name) const {
    if (!m_value || !name) return nullptr;
    for (json_value* s = m_value->next_sibling; s; s = s->next_sibling) {
        if (s->name && std::strcmp(s->name, name) == 0) return s;
    }
    return nullptr;
}

// Numbers and booleans come back as written in the source, such as "1e3" or "true".
const char* json_node::value_string() const {
    if (!m_value) return "";
    switch (m_value->type) {
        case eJsonType::String:
        case eJsonType::Int:
        case eJsonType::Float:
        case eJsonType::Bool:
            return m_value->text ? m_value->text : "";
        default:
            return "";
    }
}

int json_node::value_int() const {
    if (!m_value || !m_value->text) return 0;
    switch (m_value->type) {
        case eJsonType::String:
        case eJsonType::Int:
            return std::atoi(m_value->text);
        case eJsonType::Float: {
            // Going through float costs precision above 2^24: 16777217.0 gives 16777216.
            float f = value_float();
            if (std::isnan(f)) return 0;
            // Converting an out-of-range float to int is undefined, so it is clamped. The limit is
            // 2^31 because INT_MAX has no exact float; the next float below, 2147483520, fits.
            if (f >= 2147483648.0f) return INT_MAX;
            if (f <= -2147483648.0f) return INT_MIN;
            return static_cast<int>(f);
        }
        default:
            return 0;
    }
}

float json_node::value_float() const {
    if (!m_value || !m_value->text) return 0.0f;
    switch (m_value->type) {
        case eJsonType::String:
        case eJsonType::Int:
        case eJsonType::Float:
            return static_cast<float>(std::strtod(m_value->text, nullptr));
        default:
            return 0.0f;
    }
}

bool json_node::value_bool() const {
    // Only the bare word counts: the quoted string "true" has type String and gives false.
    return m_value && m_value->type == eJsonType::Bool && m_value->text && std::strncmp(m_value->text, "true", 4) == 0;
}

// ---------------------------------------------------------------------------
// cJsonText

cJsonText::cJsonText(std::size_t blockSize) : mAllocator(blockSize) {}

json_node cJsonText::parse(const void* data, std::size_t size) { return run(data, size, false); }

json_node cJsonText::parseToZero(const void* data, std::size_t size) { return run(data, size, true); }

json_node cJsonText::run(const void* data, std::size_t size, bool toZero) {
    // The old root goes first, since its nodes live in the allocator and point into mText, both of
    // which are emptied next.
    mRoot = json_node();
    mErrorDesc = nullptr;
    mErrorLine = 0;
    mAllocator._free();
    mText.clear();
    if (!data || size == 0) return mRoot;
    if (size > UINT_MAX) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "json_parse: text of %zu bytes is too long", size);
        return mRoot;
    }
    const char* bytes = static_cast<const char*>(data);
    // The parser writes into its text, so it works on a copy; the caller's data stays unchanged
    // and may be released after the call.
    mText.assign(bytes, bytes + size);
    // Gives strlen in the parseToZero path a place to stop when the data holds no zero byte.
    mText.push_back('\0');
    char* errorPos = nullptr;
    // Both ways stop scanning at a zero byte; they differ in the length passed, and so in which
    // byte is taken as the last character.
    mRoot = toZero ? json_parse(mText.data(), &errorPos, &mErrorDesc, &mErrorLine, &mAllocator)
                   : json_parse(mText.data(), static_cast<unsigned>(size), &errorPos, &mErrorDesc, &mErrorLine,
                                &mAllocator);
    return mRoot;
}

// The fallback is used when no message was recorded, for instance after an empty text or one
// without a root; the line is then 0.
void cJsonText::logError(const char* name, const char* fallback) const {
    Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "%s: %s at line %d", name ? name : "",
                               mErrorDesc ? mErrorDesc : (fallback ? fallback : ""), mErrorLine);
}
