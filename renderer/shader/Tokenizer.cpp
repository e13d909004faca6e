/*
 * Cuts the text into tokens with one character of progress at a time and no copy of the text. The
 * constructor reads the first token, so a current token is ready before the first query;
 * checkToken, getToken and seekToken test or copy it and then call getNextToken, which overwrites
 * it. The line number moves on in checkLineChange, which callers follow with their own step past
 * the character.
 */
#include "renderer/shader/Tokenizer.h"

#include <strings.h>
#include <cstring>

namespace Heron3D {

namespace {

inline bool inSet(char c, const char* set) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

}  // namespace

Tokenizer::Tokenizer(const char* separators_, const char* text, int line_)
    : cursor(text ? text : ""), line(line_), separators(separators_ ? separators_ : ""), atEnd(false) {
    token[0] = '\0';
    prevToken[0] = '\0';
    getNextToken();
}

void Tokenizer::checkLineChange() {
    if (*cursor == '\r' && cursor[1] == '\n') {
        ++cursor;
        ++line;
    } else if (*cursor == '\r' || *cursor == '\n') {
        ++line;
    }
}

void Tokenizer::skip(const char* chars) {
    while (inSet(*cursor, chars)) {
        checkLineChange();
        ++cursor;
    }
}

bool Tokenizer::seekChar(const char* chars) {
    while (*cursor != '\0' && !inSet(*cursor, chars)) {
        checkLineChange();
        ++cursor;
    }
    return *cursor != '\0';
}

void Tokenizer::getNextToken() {
    skip(" \t\n\r");
    token[0] = '\0';
    // atEnd, not an empty token, marks the end: a quoted "" also gives an empty token, but with
    // atEnd false.
    if (*cursor == '\0') {
        atEnd = true;
        return;
    }
    atEnd = false;
    int n = 0;
    if (*cursor == '"') {
        ++cursor;
        while (*cursor != '\0' && *cursor != '"' && *cursor != '\n' && *cursor != '\r') {
            // Characters past the limit are dropped but still stepped over, so the rest does not
            // become another token.
            if (n < kMaxTokenLength) token[n++] = *cursor;
            ++cursor;
        }
        if (*cursor == '"') {
            ++cursor;
        } else if (*cursor != '\0') {
            checkLineChange();
            ++cursor;
        }
    } else if (inSet(*cursor, separators)) {
        token[n++] = *cursor++;
    } else {
        while (*cursor != '\0' && !inSet(*cursor, separators)) {
            if (n < kMaxTokenLength) token[n++] = *cursor;
            ++cursor;
        }
    }
    token[n] = '\0';
}

bool Tokenizer::checkToken(const char* text, bool peekOnly) {
    if (atEnd || !text || strcasecmp(token, text) != 0) return false;
    if (!peekOnly) getNextToken();
    return true;
}

const char* Tokenizer::getToken(const char* charset) {
    if (charset) {
        for (const char* p = token; *p; ++p)
            if (!std::strchr(charset, *p)) return "";
    }
    // Copied first, because getNextToken overwrites the current token.
    std::memcpy(prevToken, token, sizeof(token));
    getNextToken();
    return prevToken;
}

bool Tokenizer::seekToken(const char* text) {
    while (!atEnd) {
        // Compared before the advance, so a match is consumed too.
        const bool match = text && strcasecmp(token, text) == 0;
        getNextToken();
        if (match) return true;
    }
    return false;
}

}  // namespace Heron3D
