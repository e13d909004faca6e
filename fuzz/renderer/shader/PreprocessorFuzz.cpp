// Arbitrary shader text through comment removal, the preprocessor and the tokenizer, as the shader
// loader runs them. Neither pass may change the text's length or move a line break.
#include "renderer/shader/Preprocessor.h"
#include "renderer/shader/Tokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void checkSameShape(const std::vector<char>& before, const std::vector<char>& after) {
    if (before.size() != after.size()) abort();
    for (size_t i = 0; i < before.size(); ++i) {
        const bool brk = before[i] == '\n' || before[i] == '\r';
        if (brk != (after[i] == '\n' || after[i] == '\r')) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    text.resize(std::strlen(text.data()) + 1);  // the loader's text ends at the first NUL
    const std::vector<char> original = text;
    if (Heron3D::removeComments(text.data())) checkSameShape(original, text);
    const std::vector<char> uncommented = text;
    const char* error = nullptr;
    const bool ok = Heron3D::preprocess(text.data(), error);
    if (!error || (ok && *error)) abort();
    if (ok) checkSameShape(uncommented, text);
    Heron3D::Tokenizer tok(" \t\n\r{}()<>=,;", text.data());
    int lastLine = tok.getLine();
    while (tok.hasToken()) {
        if (std::strlen(tok.getToken(nullptr)) > size_t(Heron3D::Tokenizer::kMaxTokenLength)) abort();
        if (tok.getLine() < lastLine) abort();
        lastLine = tok.getLine();
    }
    return 0;
}
