/*
 * Prepares shader text in place: removeComments blanks comments, and preprocess carries out
 * conditional directives line by line. Text that is dropped is overwritten with spaces and line
 * breaks stay, so the length and line numbers do not change. Defined names live in a plain set
 * without values, open conditionals on a stack of blocks, and #if expressions are evaluated with
 * one stack for operators and one for values. Both functions return false on malformed input, by
 * which time earlier parts of the text have already been changed.
 */
#include "renderer/shader/Preprocessor.h"

#include "renderer/shader/Tokenizer.h"

#include <algorithm>
#include <string>
#include <vector>

#include <strings.h>

namespace Heron3D {

const char* const kIdentifierChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

bool removeComments(char* text) {
    if (!text) return true;
    char* p = text;
    while (*p) {
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n' && *p != '\r') *p++ = ' ';
        } else if (p[0] == '/' && p[1] == '*') {
            *p++ = ' ';
            *p++ = ' ';
            // Both characters of the opener are already behind p, so a slash, star, slash sequence
            // does not close itself: its star cannot count twice.
            for (;;) {
                // Tested before anything is written, so an unclosed comment ends at the terminator
                // and does not run past it.
                if (*p == '\0') return false;
                if (p[0] == '*' && p[1] == '/') {
                    *p++ = ' ';
                    *p++ = ' ';
                    break;
                }
                // Line breaks stay, so that line numbers after the comment still match the file.
                if (*p != '\n' && *p != '\r') *p = ' ';
                ++p;
            }
        } else {
            ++p;
        }
    }
    return true;
}

namespace {

const char* const kSeparators = " \t\n\r()!&|";

// One entry per open conditional, innermost last. Taken stays true once a branch has been kept,
// while active changes from branch to branch.
struct sBlock {
    bool active;    // lines of this block stay
    bool taken;     // a branch of this block has been kept already
    bool elseSeen;  // an #else has been read
};

class cDefines {
public:
    // Names are compared with case, unlike the directives themselves.
    bool has(const std::string& name) const { return std::find(mNames.begin(), mNames.end(), name) != mNames.end(); }
    void add(const std::string& name) {
        if (!has(name)) mNames.push_back(name);
    }
    void remove(const std::string& name) {
        mNames.erase(std::remove(mNames.begin(), mNames.end(), name), mNames.end());
    }

private:
    std::vector<std::string> mNames;
};

// Applies the operator on top of the stack to the values; false when there are too few values.
bool applyTop(std::vector<FunctionStackItem>& ops, std::vector<bool>& values) {
    // The operator stack must not be empty here; pushOperator checks that before each call.
    const char op = ops.back().op;
    ops.pop_back();
    if (op == '!') {
        if (values.empty()) return false;
        values.back() = !values.back();
        return true;
    }
    if (values.size() < 2) return false;
    // The right operand was pushed last, so it comes off first; the result then overwrites the
    // left one.
    const bool b = values.back();
    values.pop_back();
    const bool a = values.back();
    values.back() = op == '&' ? (a && b) : (a || b);
    return true;
}

// Applies the waiting operators that bind at least as tightly as `item`, then pushes it.
bool pushOperator(std::vector<FunctionStackItem>& ops, std::vector<bool>& values, const FunctionStackItem& item) {
    // Parentheses never reach the stack; they only raise the depth stored with each operator, and
    // a deeper operator is applied first. At equal depth the higher precedence wins: in "a && b ||
    // c" the arriving || (1) finds && (2) on top and applies it first. Equal precedence is applied
    // from left to right.
    while (!ops.empty() && (ops.back().depth > item.depth ||
                            (ops.back().depth == item.depth && ops.back().precedence >= item.precedence))) {
        if (!applyTop(ops, values)) return false;
    }
    ops.push_back(item);
    return true;
}

// Evaluates the rest of the line as an #if expression.
bool evaluate(Tokenizer& tok, const cDefines& defines, bool& result) {
    // For "defined(A) && !defined(B)" with only A defined, the values become true, false and the
    // operators &&, !. The end marker applies ! first, giving true, true, and then &&, giving
    // true.
    std::vector<FunctionStackItem> ops;
    std::vector<bool> values;
    int depth = 0;
    while (tok.hasToken()) {
        if (tok.checkToken("(")) {
            ++depth;
        } else if (tok.checkToken(")")) {
            if (depth == 0) return false;
            --depth;
        } else if (tok.checkToken("defined")) {
            if (!tok.checkToken("(")) return false;
            const std::string name = tok.getToken(kIdentifierChars);
            if (name.empty()) return false;
            if (!tok.checkToken(")")) return false;
            values.push_back(defines.has(name));
        } else if (tok.checkToken("!")) {
            if (!pushOperator(ops, values, {'!', depth, 3})) return false;
        } else if (tok.checkToken("&")) {
            // The tokenizer hands out each ampersand as a token of its own, so the operator is
            // read as two; a single one is an error. The same goes for the bar.
            if (!tok.checkToken("&")) return false;
            if (!pushOperator(ops, values, {'&', depth, 2})) return false;
        } else if (tok.checkToken("|")) {
            if (!tok.checkToken("|")) return false;
            if (!pushOperator(ops, values, {'|', depth, 1})) return false;
        } else {
            // Operands exist only in the form defined(NAME), so a bare name or a number makes the
            // expression invalid.
            return false;
        }
    }
    // The end marker applies everything that is left.
    if (!pushOperator(ops, values, {' ', -1, 0})) return false;
    // An empty expression leaves no value, and two operands without an operator between them leave
    // two; both are rejected.
    if (values.size() != 1) return false;
    result = values.back();
    return true;
}

// A line survives only when all the blocks around it are active, so an active inner block does not
// bring back text inside a dropped outer one.
inline bool anyInactive(const std::vector<sBlock>& blocks) {
    for (const sBlock& b : blocks)
        if (!b.active) return true;
    return false;
}

}  // namespace

// The error message points to a string literal, so the caller has nothing to free; it is empty on
// success.
bool preprocess(char* text, const char*& errorMsg) {
    errorMsg = "";
    if (!text) return true;
    cDefines defines;
    std::vector<sBlock> blocks;
    char* p = text;
    while (*p) {
        char* lineEnd = p;
        while (*lineEnd && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        // The copy ends at the line break, which keeps the tokenizer from reading a directive's
        // arguments out of the next line.
        const std::string line(p, lineEnd);
        Tokenizer tok(kSeparators, line.c_str());

        // Kept as a copy because is() goes on comparing it after the tokenizer has moved past the
        // directive.
        const std::string first = tok.getCurrentToken();
        auto is = [&first](const char* name) { return strcasecmp(first.c_str(), name) == 0; };
        const bool directive = is("#define") || is("#undef") || is("#ifdef") || is("#ifndef") || is("#if") ||
                               is("#elif") || is("#else") || is("#endif");
        if (directive) tok.getNextToken();

        if (is("#define") || is("#undef")) {
            const bool define = is("#define");
            const std::string name = tok.getToken(kIdentifierChars);
            if (name.empty()) {
                errorMsg = define ? "#define expecting name" : "#undef expecting name";
                return false;
            }
            // Names carry no value, so "#define A 1" is an error.
            if (tok.hasToken()) {
                errorMsg = define ? "invalid #define syntax" : "invalid #undef syntax";
                return false;
            }
            if (define)
                defines.add(name);
            else
                defines.remove(name);
        } else if (is("#ifdef") || is("#ifndef")) {
            const bool ifdef = is("#ifdef");
            const std::string name = tok.getToken(kIdentifierChars);
            if (name.empty()) {
                errorMsg = ifdef ? "#ifdef expecting name" : "#ifndef expecting name";
                return false;
            }
            if (tok.hasToken()) {
                errorMsg = ifdef ? "invalid #ifdef syntax" : "invalid #ifndef syntax";
                return false;
            }
            // One comparison serves both directives: for #ifndef with an undefined name, false ==
            // false makes the block active.
            const bool active = defines.has(name) == ifdef;
            blocks.push_back({active, active, false});
        } else if (is("#if")) {
            bool result = false;
            if (!evaluate(tok, defines, result)) {
                errorMsg = "invalid #if syntax";
                return false;
            }
            blocks.push_back({result, result, false});
        } else if (is("#elif")) {
            if (blocks.empty() || blocks.back().elseSeen) {
                errorMsg = "unexpected #elif";
                return false;
            }
            // Evaluated even when an earlier branch was kept, so a syntax error in a later #elif
            // is still reported.
            bool result = false;
            if (!evaluate(tok, defines, result)) {
                errorMsg = "invalid #elif syntax";
                return false;
            }
            sBlock& b = blocks.back();
            // The old value of taken is needed here; setting it first would make a branch drop
            // itself. After a false #if, the first true #elif is kept, and a second true one finds
            // taken set and is dropped.
            b.active = result && !b.taken;
            if (result) b.taken = true;
        } else if (is("#else")) {
            if (blocks.empty() || blocks.back().elseSeen) {
                errorMsg = "unexpected #else";
                return false;
            }
            if (tok.hasToken()) {
                errorMsg = "invalid #else syntax";
                return false;
            }
            blocks.back().elseSeen = true;
            blocks.back().active = !blocks.back().taken;
        } else if (is("#endif")) {
            if (blocks.empty()) {
                errorMsg = "unexpected #endif";
                return false;
            }
            if (tok.hasToken()) {
                errorMsg = "invalid #endif syntax";
                return false;
            }
            blocks.pop_back();
        }

        // Directive lines are blanked even in active blocks, so none of these directives remain in
        // the result. The fill stops before the line break.
        if (directive || anyInactive(blocks)) std::fill(p, lineEnd, ' ');
        p = lineEnd;
        while (*p == '\n' || *p == '\r') ++p;
    }
    // A conditional still open at the end of the text is an error, even if all its lines were
    // kept.
    if (!blocks.empty()) {
        errorMsg = "unexpected end of block";
        return false;
    }
    return true;
}

}  // namespace Heron3D
