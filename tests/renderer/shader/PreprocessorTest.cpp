/*
 * Runs shader text through the preprocessor and compares what is left with tables of expected
 * results. The preprocessor works in place: it overwrites directives and inactive sections with
 * spaces, so offsets and line numbers stay those of the input. run() checks this on each
 * successful input, then reduces the text to a short string such as "one|end", or to "error: " and
 * the message, which lets one helper serve all three tests.
 */
#include "renderer/shader/Preprocessor.h"

#include <gtest/gtest.h>

#include <string>

using namespace Heron3D;

namespace {

// Runs the preprocessor; returns the text lines that stayed (trimmed, joined by '|'), or "error: ...".
std::string run(const std::string& in) {
    std::string s = in;
    // Starts as null to show that the preprocessor sets it on both outcomes: to an empty string on
    // success, to the message on failure.
    const char* err = nullptr;
    const bool ok = preprocess(&s[0], err);
    EXPECT_NE(err, nullptr);
    if (!ok) return std::string("error: ") + err;
    EXPECT_STREQ(err, "");
    EXPECT_EQ(s.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const bool brk = in[i] == '\n' || in[i] == '\r';
        EXPECT_EQ(s[i] == in[i] || s[i] == ' ', true) << "changed character at " << i;
        if (brk) {
            EXPECT_EQ(s[i], in[i]) << "line break lost at " << i;
        }
    }
    std::string kept, line;
    // Goes one step past the end so that a last line without a break is added too. The empty line
    // inside a \r\n pair is dropped, like any blank one.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n' || s[i] == '\r') {
            const size_t a = line.find_first_not_of(' ');
            if (a != std::string::npos) {
                if (!kept.empty()) kept += '|';
                kept += line.substr(a, line.find_last_not_of(' ') - a + 1);
            }
            line.clear();
        } else {
            line += s[i];
        }
    }
    return kept;
}

}  // namespace

// Some rules differ from a C preprocessor: directive words ignore case, a define inside an
// inactive block still counts, and a space after the hash makes the line plain text, so "# define
// X" defines nothing. && binds tighter than ||: with only A defined, A || B && C is true, while (A
// || B) && C is false.
TEST(Preprocessor, ConditionalSections) {
    const struct {
        const char* what;
        const char* in;
        const char* kept;
    } cases[] = {
        {"ifdef of a defined name, else", "#define _F01_\n#ifdef _F01_\none\n#else\ntwo\n#endif\nend", "one|end"},
        {"ifdef of an undefined name", "#ifdef _F01_\none\n#else\ntwo\n#endif", "two"},
        {"ifndef", "#ifndef X\nno x\n#endif\n#define X\n#ifndef X\nhidden\n#endif", "no x"},
        {"flag 1 and not flag 2, only 1", "#define _F01_\n#if defined(_F01_) && !defined(_F02_)\nkept\n#endif", "kept"},
        {"flag 1 and not flag 2, both",
         "#define _F01_\n#define _F02_\n#if defined(_F01_) && !defined(_F02_)\nkept\n#endif", ""},
        {"|| then && groups as a || (b && c)", "#define A\n#if defined(A) || defined(B) && defined(C)\nkept\n#endif",
         "kept"},
        {"parentheses regroup", "#define A\n#if (defined(A) || defined(B)) && defined(C)\nkept\n#endif", ""},
        {"not of a group", "#define B\n#if !(defined(A) || defined(B))\nx\n#else\ny\n#endif", "y"},
        {"open parenthesis at the end is allowed", "#define A\n#if (defined(A)\nkept\n#endif", "kept"},
        {"elif chain takes the first true branch",
         "#define B\n#define C\n#if defined(A)\na\n#elif defined(B)\nb\n#elif defined(C)\nc\n#else\nd\n#endif", "b"},
        {"else after a taken elif", "#define B\n#if defined(A)\na\n#elif defined(B)\nb\n#else\nd\n#endif", "b"},
        {"capitals", "#DEFINE X\n#IfDef X\nyes\n#ELSE\nno\n#ENDIF", "yes"},
        {"nested block inside an inactive one", "#ifdef A\n#ifndef B\ninner\n#endif\nouter\n#endif\nafter", "after"},
        {"define inside an inactive block still defines", "#ifdef A\n#define B\n#endif\n#ifdef B\nb\n#endif", "b"},
        {"undef", "#define A\n#undef A\n#undef NEVER\n#ifdef A\na\n#endif", ""},
        {"carriage returns", "#define A\r\n#ifdef A\r\nkept\r\n#else\rno\r#endif\r\n", "kept"},
        {"text lines with hashes stay", "# define X\n#version 100\n#ifdef X\nno\n#endif", "# define X|#version 100"},
        {"no directives", "context A { }", "context A { }"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.in), c.kept) << c.what;
}

// A define takes a name and no value. After an #else neither a second #else nor an #elif may
// follow, and an #endif closes only the innermost block, so the last input ends with its outer #if
// open.
TEST(Preprocessor, Errors) {
    const struct {
        const char* in;
        const char* error;
    } cases[] = {
        {"#define", "#define expecting name"},
        {"#define (", "#define expecting name"},
        {"#define A 1", "invalid #define syntax"},
        {"#undef", "#undef expecting name"},
        {"#undef A B", "invalid #undef syntax"},
        {"#ifdef\n#endif", "#ifdef expecting name"},
        {"#ifdef A B\n#endif", "invalid #ifdef syntax"},
        {"#ifndef !\n#endif", "#ifndef expecting name"},
        {"#ifndef A )\n#endif", "invalid #ifndef syntax"},
        {"#else", "unexpected #else"},
        {"#ifdef A\n#else\n#else\n#endif", "unexpected #else"},
        {"#ifdef A\n#else x\n#endif", "invalid #else syntax"},
        {"#endif", "unexpected #endif"},
        {"#ifdef A\n#endif A", "invalid #endif syntax"},
        {"#elif defined(A)", "unexpected #elif"},
        {"#ifdef A\n#else\n#elif defined(A)\n#endif", "unexpected #elif"},
        {"#ifdef A\n#elif A\n#endif", "invalid #elif syntax"},
        {"#ifdef A\ntext", "unexpected end of block"},
        {"#if defined(A) && defined(B)\n#ifdef C\n#endif", "unexpected end of block"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.in), std::string("error: ") + c.error) << c.in;
}

// All of these share one message. A group left open after a complete operand is accepted in the
// first test, but a lone "(" and an unclosed defined( are not; nor are a double ! and a bare name.
TEST(Preprocessor, BadIfExpressions) {
    for (const char* expr : {"", "A", "defined A", "defined(A", "defined()", "defined(A))", ")",
                             "defined(A) & defined(B)", "defined(A) | defined(B)", "!!defined(A)",
                             "defined(A) defined(B)", "&& defined(A)", "defined(A) ||", "(", "defined(-)"}) {
        // The #endif closes the block, so the error can only come from the expression.
        EXPECT_EQ(run(std::string("#if ") + expr + "\n#endif"), "error: invalid #if syntax") << expr;
    }
}
