// Text passes over shader files before they are tokenized: comment removal and a line-based
// preprocessor that keeps or blanks lines by #ifdef-style conditions on flag names. Both work in place
// and never change the text's length or its line breaks, so the tokenizer's line numbers still match
// the file.
#pragma once

namespace Heron3D {

// Characters of an identifier (flag names, #define names).
extern const char* const kIdentifierChars;

// An operator of an #if expression.
struct FunctionStackItem {
    char op;         // '!', '&' (&&), '|' (||), or ' ' for the end marker
    int depth;       // parenthesis depth; -1 for the end marker
    int precedence;  // '!' 3, '&&' 2, '||' 1, end marker 0
};

// Blanks "//" comments up to the line break and "/* */" comments, keeping every line break (also those
// inside block comments). False when a block comment is not closed.
bool removeComments(char* text);

// Runs #define, #undef, #ifdef, #ifndef, #if, #elif, #else and #endif (in any letter case) over the
// NUL-terminated text: directive lines and the lines of sections not taken become spaces. On failure
// `errorMsg` names the first error ("unexpected #else", "invalid #if syntax", ...) and the text is
// partly processed; on success it is "".
bool preprocess(char* text, const char*& errorMsg);

}  // namespace Heron3D
