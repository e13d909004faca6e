// The tokenizer of the shader file language: splits a NUL-terminated text into tokens at a set of
// separator characters, reads double-quoted strings, and counts lines so that parse errors can name one.
#pragma once

namespace Heron3D {

class Tokenizer {
public:
    static constexpr int kMaxTokenLength = 127;

    // Reads the first token at once. `separators` end a token and are tokens by themselves; both texts
    // must outlive the tokenizer. `line` is the number of the text's first line (callers start at 1).
    Tokenizer(const char* separators, const char* text, int line = 1);

    int getLine() const { return line; }
    // False once the text is used up (the current token is then empty).
    bool hasToken() const { return !atEnd; }
    const char* getCurrentToken() const { return token; }
    const char* getPrevToken() const { return prevToken; }

    // Reads the next token into the current one: spaces, tabs and line breaks are skipped; a token
    // that starts with '"' runs to the next '"', line break or end, without the quotes; otherwise a
    // token runs up to the next separator, or is a separator alone. At most 127 characters are kept.
    void getNextToken();

    // True when the current token equals `text` ignoring letter case; it is then consumed unless
    // `peekOnly`.
    bool checkToken(const char* text, bool peekOnly = false);

    // Consumes and returns the current token (it stays valid until the next getToken). With a
    // character set, a token holding any other character gives "" and is not consumed.
    const char* getToken(const char* charset);

    // Consumes tokens up to and including one that equals `text` ignoring case; false at the end.
    bool seekToken(const char* text);

    // Steps over the characters of the set, counting line breaks.
    void skip(const char* chars);
    // Steps up to the first character of the set; false when the end came first.
    bool seekChar(const char* chars);
    // Counts a line break at the cursor: "\r\n" is one (the cursor steps onto the '\n').
    void checkLineChange();

private:
    char token[kMaxTokenLength + 1];      // current token
    char prevToken[kMaxTokenLength + 1];  // the token the last getToken returned
    const char* cursor;                   // read position
    int line;                             // current line number
    const char* separators;
    bool atEnd;  // no token was found before the end of the text
};

}  // namespace Heron3D
