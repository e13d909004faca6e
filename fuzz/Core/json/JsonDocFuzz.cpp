// The renderer-files reader on arbitrary bytes: no crash, no read outside the
// buffer, every accessor answers on every value of what was parsed.
#include "Core/files/JsonDoc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
unsigned long visit(JsonValue v) {
    // Nesting is bounded by the reader (32 levels), so recursion is fine here.
    unsigned long sum = static_cast<unsigned long>(v.getTag());
    sum += std::strlen(v.toString()) + (v.toBool(false) ? 1 : 0) + (v.isNull() ? 1 : 0);
    if (v.toFloat(0) == 1.0f) ++sum;
    for (JsonNode* n = v.toNode(); n; n = n->next) {
        if (n->key) sum += std::strlen(n->key) + (v.child(n->key).isNull() ? 0 : 1);
        if (n->id) sum += std::strlen(n->id);
        sum += visit(n->value);
    }
    return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    char* text = static_cast<char*>(std::malloc(size ? size : 1));  // exactly `size` bytes, no terminator
    if (size) std::memcpy(text, data, size);
    {
        JsonDoc doc;
        JsonValue root = doc.parse(text, static_cast<int>(size));
        if (root.isNull() && (!doc.getErrorText() || doc.getErrorLine() < 1)) std::abort();
        if (!root.isNull() && root.getTag() != eJsonTag::Object) std::abort();
        (void)visit(root);
    }
    std::free(text);
    return 0;
}
