// The relaxed JSON reader of the game's data files: standard JSON plus
// comments, "=" or ":" (or nothing) after a name, unquoted names, optional
// separators and verbatim strings @"...". It parses a text buffer in place
// (names, strings and numbers point into the buffer, which it modifies) and
// takes its nodes from a block allocator owned by the caller:
//
//     block_allocator allocator(1024);
//     json_node root = json_parse(text, size, &errorPos, &errorDesc, &errorLine, &allocator);
//     for (json_node n = root.first_child(); n; n = n.next_sibling()) ...
//
// The buffer and the allocator must outlive the tree. The renderer's files use
// a second dialect (Core/files/JsonDoc.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Node kinds.
struct eJsonType {
    enum Enum {
        Null = 0,
        Object = 1,
        Array = 2,
        String = 3,
        Int = 4,    // a number without '.', 'e' or 'E'
        Float = 5,  // a number with one of them
        Bool = 6,   // true and false alike
    };
};

// One node of a parsed document.
struct json_value {
    json_value* parent;        // the container holding this node; null for the root
    json_value* next_sibling;  // next node of the same container, in source order
    json_value* first_child;   // first node of an object or array
    json_value* last_child;    // last node of an object or array (for appending)
    char* name;                // member name inside the text buffer, or null
    char* text;                // strings: the decoded text; numbers, true, false, null: the token; else null
    int32_t type;              // eJsonType::Enum
};

// Hands out memory from blocks of a fixed size (larger requests get a block of
// their own); every block is freed together by the destructor. Allocations are
// 8-byte aligned.
class block_allocator {
public:
    explicit block_allocator(std::size_t blockSize);
    ~block_allocator();
    block_allocator(const block_allocator&) = delete;
    block_allocator& operator=(const block_allocator&) = delete;

    // `size` bytes (rounded up to 8), or null when memory runs out.
    void* _malloc(std::size_t size);
    // Exchanges blocks and block size with `other`.
    void swap(block_allocator& other);
    // Frees every block; pointers handed out before become invalid.
    void _free();

private:
    struct block {
        std::size_t size;  // bytes, including this header
        std::size_t used;  // bytes used, including this header
        block* self;       // the block's own address
        block* previous;   // the block made before this one
    };

    std::size_t m_blockSize;
    block* m_newest;
};

// A zeroed node from the allocator (null when memory runs out).
json_value* json_alloc(block_allocator* allocator);
// Links `child` as the last child of `parent`.
void json_append(json_value* parent, json_value* child);

// Parses `length` bytes of `source` in place. Returns the root, or null on an
// error, when the outputs given (each may be null) receive the position where
// the error was found, its description and its line (1-based). An empty text,
// or one holding no root, gives null without an error.
json_value* json_parse(char* source, unsigned length, char** errorPos, char** errorDesc, int* errorLine,
                       block_allocator* allocator);
// The same for zero-terminated text.
json_value* json_parse(char* source, char** errorPos, char** errorDesc, int* errorLine, block_allocator* allocator);

// Value of the hexadecimal digits in [first, last); conversion stops at the
// first character that is not one.
unsigned int hatoui(const char* first, const char* last);

// A one-word handle on a node; every accessor accepts the null handle.
class json_node {
public:
    json_node(json_value* value = nullptr) : m_value(value) {}

    json_value* get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }

    // eJsonType::Enum; Null for no node.
    int type() const { return m_value ? m_value->type : eJsonType::Null; }
    // The member name, null for none.
    const char* name() const { return m_value ? m_value->name : nullptr; }
    json_node first_child() const { return m_value ? m_value->first_child : nullptr; }
    json_node next_sibling() const { return m_value ? m_value->next_sibling : nullptr; }
    // The first child whose name equals `name` exactly.
    json_node child(const char* name) const;
    // The next following sibling whose name equals `name` exactly.
    json_node next_sibling(const char* name) const;

    // String, int, float and bool nodes: their text; "" otherwise.
    const char* value_string() const;
    // String and int nodes: atoi of the text; float nodes: value_float() truncated
    // toward zero (saturated to the int range, NaN gives 0); otherwise 0.
    int value_int() const;
    // String, int and float nodes: strtod of the text narrowed to float; otherwise 0.
    float value_float() const;
    // True only for a bool node whose text begins with "true".
    bool value_bool() const;

private:
    json_value* m_value;
};

// How a game file is usually read: a zero-terminated copy of its bytes parsed in
// place, the nodes from an allocator of its own; the tree lives as long as this
// object (or until the next parse). The caller's bytes are left untouched.
//
//     cJsonText doc;
//     json_node root = doc.parse(data, size);
//     if (!root) { doc.logError(name, "no root object"); return false; }
class cJsonText {
public:
    explicit cJsonText(std::size_t blockSize = 1024);
    cJsonText(const cJsonText&) = delete;
    cJsonText& operator=(const cJsonText&) = delete;

    // Parses `size` bytes of `data`. Returns the root, or the null handle on an
    // error (see errorDesc and errorLine), for no data or a text without a root.
    json_node parse(const void* data, std::size_t size);
    // The same, but the text ends at the first zero byte of the data.
    json_node parseToZero(const void* data, std::size_t size);

    json_node root() const { return mRoot; }
    // The last parse's error, or null when it found none.
    const char* errorDesc() const { return mErrorDesc; }
    // The line (1-based) of the last parse's error, 0 when it found none.
    int errorLine() const { return mErrorLine; }
    // Logs "<name>: <error, or `fallback` when there is none> at line <line>" as an asset error.
    void logError(const char* name, const char* fallback) const;

private:
    json_node run(const void* data, std::size_t size, bool toZero);

    std::vector<char> mText;
    block_allocator mAllocator;
    json_node mRoot;
    char* mErrorDesc = nullptr;
    int mErrorLine = 0;
};
