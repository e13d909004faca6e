// The relaxed JSON reader of the renderer's files (JSON models and the
// materials embedded in them). A document is a list of members without
// enclosing braces; a member is a key, an optional id and a value:
//
//     Model "car" { geometry = "car.geo"  Mesh body { material = "#paint" } }
//     Materials { paint { Shader = "model.shader"  float4 color = [1, 0, 0, 1] } }
//
// Keys and ids are quoted, verbatim (@"...") or bare strings; "=" and ","
// are optional; "//" and "/* */" are comments; ':' is not allowed.
// Values are single 64-bit words: numbers are plain doubles, every other kind
// hides in the payload of a quiet NaN (tag in bits 47 to 50, a 47-bit pointer
// in bits 0 to 46). The text is parsed in place; nodes come from 4,096-byte
// zones owned by the document. The game's data files use a second dialect
// (Core/files/JsonNode.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of JsonValue.
struct eJsonTag {
    enum Enum {
        Number = 0,
        String = 1,
        Array = 2,
        Object = 3,
        True = 4,
        False = 5,
        Null = 0xF,
    };
};

// Result codes of jsonParse; jsonStrError gives their messages.
struct eJsonError {
    enum Enum {
        Ok = 0,
        BadNumber = 1,
        BadString = 2,
        BadIdentifier = 3,  // never produced by this dialect
        StackOverflow = 4,
        StackUnderflow = 5,
        MismatchBracket = 6,
        UnexpectedCharacter = 7,
        InvalidKey = 8,
        InvalidId = 9,
        BreakingBad = 10,  // the text ended inside a container
        OutOfMemory = 11,  // a zone could not be had, or lies beyond what a value can address
    };
};

struct JsonNode;

class JsonValue {
public:
    // Pointers a value can hold: bits 0 to 46 (all of user space on x86-64 and arm64).
    static const uint64_t kPayloadMask = (uint64_t(1) << 47) - 1;

    // The null value.
    JsonValue() : mBits(kNullBits) {}
    // A number.
    JsonValue(double number);
    // Any other kind; `payload` must fit in 47 bits (see canHold).
    JsonValue(eJsonTag::Enum tag, void* payload);

    static bool canHold(const void* p) { return (reinterpret_cast<uintptr_t>(p) & ~kPayloadMask) == 0; }

    eJsonTag::Enum getTag() const;
    // True for the null value (also what child() gives when nothing matches).
    bool isNull() const { return getTag() == eJsonTag::Null; }
    // `defaultValue` for null; otherwise true only for the true value.
    bool toBool(bool defaultValue) const;
    // The first node of an array or object (null when empty); null for other kinds.
    JsonNode* toNode() const;
    // `defaultValue` for null; a number narrowed to float; NaN for other kinds.
    float toFloat(float defaultValue) const;
    // The number; NaN for other kinds.
    double toNumber() const;
    // The text of a string; "" for other kinds.
    const char* toString() const;
    // The value of the first node of an array or object whose key equals `name`;
    // the null value when none or for other kinds.
    JsonValue child(const char* name) const;

    uint64_t getBits() const { return mBits; }

private:
    static const uint64_t kNaNBits = uint64_t(0x7FF80000) << 32;
    static const uint64_t kNullBits = kNaNBits | (uint64_t(eJsonTag::Null) << 47);

    void* payload() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mBits & kPayloadMask)); }

    uint64_t mBits;
};

// One element of an array or object, in source order.
struct JsonNode {
    JsonValue value;
    JsonNode* next;  // null at the end
    char* key;       // the member's key; null for array elements
    char* id;        // the member's id, or null
};

// Memory for nodes, carved from 4,096-byte zones (a larger request gets a zone
// of its own); deallocate (or the destructor) frees every zone.
class JsonAllocator {
public:
    static constexpr std::size_t kZoneSize = 4096;

    JsonAllocator() = default;
    ~JsonAllocator() { deallocate(); }
    JsonAllocator(const JsonAllocator&) = delete;
    JsonAllocator& operator=(const JsonAllocator&) = delete;

    // `size` bytes rounded up to 8, 8-byte aligned; null when memory runs out or
    // the zone lies beyond what a JsonValue can address.
    void* allocate(unsigned size);
    void deallocate();

private:
    struct Zone {
        Zone* next;
        std::size_t used;  // including this header
    };
    Zone* mHead = nullptr;  // the newest zone, which serves small requests
};

// Parses zero-terminated `text` in place. Returns an eJsonError code; on
// success `*value` is the document (an object). `*endPos` is where parsing
// stopped or failed.
int jsonParse(char* text, char** endPos, JsonValue* value, JsonAllocator& allocator);
// The message of a code: "ok", "bad number", ... "unknown" for other codes.
const char* jsonStrError(int code);

// A parsed document: owns the zones and, when it needed one, a private
// zero-terminated copy of the text. Values taken from it live as long as the
// document and the text it parsed in place.
class JsonDoc {
public:
    JsonDoc() = default;
    ~JsonDoc();
    JsonDoc(const JsonDoc&) = delete;
    JsonDoc& operator=(const JsonDoc&) = delete;

    // Parses `length` bytes. When the last byte is a zero byte, a blank or a
    // control character from tab to carriage return, it is overwritten with a
    // zero byte and the text is parsed in place; otherwise a private copy is
    // parsed. Returns the document (an object; an empty text gives an empty
    // one), or the null value with the error fields set. A new parse drops the
    // results of the previous one.
    JsonValue parse(char* text, int length);
    // The same for zero-terminated text.
    JsonValue parse(char* text);

    // Where the last parse failed (inside the parsed text), its message and
    // its line (1-based); null, null and 0 after a success.
    const char* getErrorPos() const { return mErrorPos; }
    const char* getErrorText() const { return mErrorText; }
    int getErrorLine() const { return mErrorLine; }

private:
    void release();

    JsonAllocator mAllocator;
    char* mCopy = nullptr;
    char* mErrorPos = nullptr;
    const char* mErrorText = nullptr;
    int32_t mErrorLine = 0;
};
