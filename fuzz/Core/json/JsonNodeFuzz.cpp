// The game-data reader on arbitrary bytes: no crash, no read outside the
// buffer, every accessor answers on every node of what was parsed.
#include "Core/files/JsonNode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    char* text = static_cast<char*>(std::malloc(size ? size : 1));  // exactly `size` bytes, no terminator
    if (size) std::memcpy(text, data, size);
    {
        block_allocator allocator(1024);
        char* errorPos = nullptr;
        char* errorDesc = nullptr;
        int errorLine = 0;
        json_node root = json_parse(text, static_cast<unsigned>(size), &errorPos, &errorDesc, &errorLine, &allocator);
        if (!root && errorDesc) {
            if (errorPos < text || errorPos >= text + size || errorLine < 1) std::abort();
        }
        // Walk the tree without recursion (documents may nest deeply).
        unsigned long sum = 0;
        json_node n = root;
        while (n) {
            sum += std::strlen(n.value_string()) + static_cast<unsigned>(n.value_int()) + (n.value_bool() ? 1 : 0);
            float f = n.value_float();
            if (f == 1.0f) ++sum;
            if (n.name()) sum += std::strlen(n.name()) + (n.child(n.name()) ? 1 : 0);
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling()) n = n.get()->parent;
            if (n) n = n.next_sibling();
        }
        (void)sum;
    }
    std::free(text);
    return 0;
}
