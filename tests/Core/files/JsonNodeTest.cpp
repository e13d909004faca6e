// The game-data dialect: relaxed syntax, in-place decoding, accessors, errors.
#include "Core/files/JsonNode.h"

#include <gtest/gtest.h>

#include "tests/Core/files/JsonCases.h"
#include "tests/support/LogCapture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A document parsed from an exact-size copy of `text` (no terminator after it,
// so a read past the end shows under ASan).
struct Parsed {
    // The text is copied first because json_parse decodes escapes inside the bytes it is given, so
    // it needs writable memory that lives as long as the tree.
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end()) {
        root = json_parse(buffer.data(), static_cast<unsigned>(buffer.size()), &errorPos, &errorDesc, &errorLine,
                          &allocator);
    }
    std::string error() const { return errorDesc ? errorDesc : ""; }
    // Offsets count bytes from the start of the text, and -1 stands for no error position, so it
    // cannot be mistaken for an error at byte 0.
    long errorOffset() const { return errorPos ? errorPos - buffer.data() : -1; }

    // String values of the tree point into this buffer, so it must be neither changed nor freed
    // while root is in use.
    std::vector<char> buffer;
    // Owns the nodes; root and the handles reached from it are valid only while this object lives.
    block_allocator allocator{1024};
    json_node root;
    char* errorPos = nullptr;
    char* errorDesc = nullptr;
    int errorLine = 0;
};

// The tree as text: kinds, names and texts.
std::string dump(json_node n) {
    // Recurses once per nesting level, so use it for shallow trees only. For example, {a 1 b [true
    // null]} becomes {a:i1,b:[btrue,null]}.
    std::string s;
    // Array elements have a null name, which must not reach std::string.
    if (n.name()) s += std::string(n.name()) + ":";
    switch (n.type()) {
        case eJsonType::Object:
        case eJsonType::Array: {
            s += n.type() == eJsonType::Object ? "{" : "[";
            for (json_node c = n.first_child(); c; c = c.next_sibling()) {
                s += dump(c);
                if (c.next_sibling()) s += ",";
            }
            s += n.type() == eJsonType::Object ? "}" : "]";
            return s;
        }
        case eJsonType::String:
            return s + "s'" + n.value_string() + "'";
        case eJsonType::Int:
            // Prints the number's source text, not its converted value, so -0 stays visible as i-0
            // and -3e2 as f-3e2.
            return s + "i" + n.value_string();
        case eJsonType::Float:
            return s + "f" + n.value_string();
        case eJsonType::Bool:
            return s + "b" + n.value_string();
        default:
            return s + "null";
    }
}

TEST(JsonNode, RelaxedSpellingsGiveTheSameTreeAsStandardJson) {
    const char* expected = "{a:i1,b:[btrue,null]}";
    const char* texts[] = {
        "{\"a\": 1, \"b\": [true, null]}", "{a 1 b [true null]}",
        "{a = 1, b = [true, null]}",       "{a:1 b:[true,null]}",
        "{\"a\" 1 \"b\" [true null]}",     "{\n  // a comment\n  a = 1 /* another */ b = [true /* x */ null]\n}",
        "{@\"a\"@ 1 _b_\t= [true null]}",  "{a 1 b [true null]}\n// after the root\n",
        "{a\n=\n1\r\nb [true\nnull]}",
    };
    for (const char* text : texts) {
        Parsed p(text);
        ASSERT_TRUE(p.root) << text << ": " << p.error();
        // Bare names other than "a" are only spelled differently.
        std::string d = dump(p.root);
        // One text spells the second name _b_ to show that underscores belong to bare names; its
        // dump is mapped back to b so that one expected string serves all texts.
        if (d.find("_b_") != std::string::npos) d.replace(d.find("_b_"), 3, "b");
        EXPECT_EQ(d, expected) << text;
    }
}

TEST(JsonNode, TheRootMayCloseOnTheLastByteOrInTheText) {
    EXPECT_TRUE(Parsed("{\"a\":1}").root);
    EXPECT_TRUE(Parsed("[1,2]").root);
    // Here spaces follow the closing brace, so it is handled as ordinary text and not as the last
    // byte.
    EXPECT_TRUE(Parsed("  {}  ").root);

    Parsed open("{\"a\":1\n");
    EXPECT_FALSE(open.root);
    EXPECT_EQ(open.error(), "Not all objects/arrays have been properly closed");
    // The final brace is not matched against the open array, so this is an unclosed container. In
    // {"a":[1}} the same brace is not the last byte, and the result is a mismatch at offset 7.
    Parsed inner("{\"a\":[1}");  // the last byte only ever closes the root
    EXPECT_FALSE(inner.root);
    EXPECT_EQ(inner.error(), "Not all objects/arrays have been properly closed");
}

TEST(JsonNode, CompactNumbersEndAtTheClosingBracket) {
    // Nothing separates the 5 from the brace, so ending the number's text must not lose the
    // bracket that closes the object.
    Parsed p("{a=5}");
    ASSERT_TRUE(p.root);
    EXPECT_EQ(p.root.child("a").type(), eJsonType::Int);
    EXPECT_EQ(p.root.child("a").value_int(), 5);

    // The name b follows the closing bracket with no separator, and -0 runs straight into the last
    // byte. An exponent alone makes a number a Float; a minus sign does not.
    Parsed q("{a=[1,2.5,-3e2]b=-0}");
    ASSERT_TRUE(q.root) << q.error();
    EXPECT_EQ(dump(q.root), "{a:[i1,f2.5,f-3e2],b:i-0}");
}

TEST(JsonNode, VerbatimStringsKeepQuotesBackslashesAndLineBreaks) {
    // Only a quote followed by @ ends such a string. The quotes around hi therefore stay,
    // backslash and n remain two characters, and an @ right after the opening quote is content.
    Parsed p("{s @\"say \"hi\" \\n\\\\\nnext line\"@ t @\"@first\"@ e @\"\"@}");
    ASSERT_TRUE(p.root) << p.error();
    EXPECT_STREQ(p.root.child("s").value_string(), "say \"hi\" \\n\\\\\nnext line");
    EXPECT_STREQ(p.root.child("t").value_string(), "@first");
    EXPECT_STREQ(p.root.child("e").value_string(), "");
    EXPECT_EQ(p.root.child("s").type(), eJsonType::String);
}

TEST(JsonNode, SurrogatePairsBecomeOneCodePoint) {
    for (const auto& c : json_cases::kSurrogateCases) {
        Parsed p(std::string("[\"") + c.escaped + "\"]");
        ASSERT_TRUE(p.root) << c.escaped << ": " << p.error();
        // The whole string is compared, so two separately encoded surrogate halves would fail
        // here.
        EXPECT_EQ(std::string(p.root.first_child().value_string()), c.utf8) << c.escaped;
    }
}

TEST(JsonNode, EscapesAreDecodedInPlace) {
    Parsed p("[\"\\u00e9\", \"\\u20AC\", \"\\u0041\", \"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]");
    ASSERT_TRUE(p.root) << p.error();
    json_node n = p.root.first_child();
    EXPECT_EQ(std::string(n.value_string()), "\xC3\xA9");
    n = n.next_sibling();
    EXPECT_EQ(std::string(n.value_string()), "\xE2\x82\xAC");
    n = n.next_sibling();
    EXPECT_STREQ(n.value_string(), "A");
    n = n.next_sibling();
    EXPECT_STREQ(n.value_string(), "\"\\/\b\f\n\r\t");
    // Strings point into the caller's buffer.
    EXPECT_GE(n.value_string(), p.buffer.data());
    EXPECT_LT(n.value_string(), p.buffer.data() + p.buffer.size());
}

TEST(JsonNode, AccessorsConvertTheText) {
    Parsed p("{f 2.9 g -2.9 s \"12abc\" i 3 a [1] n null t true x false big 1e30 small -1e30}");
    ASSERT_TRUE(p.root) << p.error();
    json_node r = p.root;
    // Conversion cuts towards zero and does not round: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(r.child("f").value_int(), 2);
    EXPECT_EQ(r.child("g").value_int(), -2);
    // A string converts by its leading digits and the rest is ignored, so "12abc" gives 12.
    EXPECT_EQ(r.child("s").value_int(), 12);
    EXPECT_FLOAT_EQ(r.child("s").value_float(), 12.0f);
    EXPECT_FLOAT_EQ(r.child("i").value_float(), 3.0f);
    EXPECT_STREQ(r.child("a").value_string(), "");
    EXPECT_EQ(r.child("a").value_int(), 0);
    EXPECT_STREQ(r.child("n").value_string(), "");
    EXPECT_EQ(r.child("n").type(), eJsonType::Null);
    EXPECT_TRUE(r.child("t").value_bool());
    EXPECT_FALSE(r.child("x").value_bool());
    EXPECT_EQ(r.child("x").type(), eJsonType::Bool);
    EXPECT_STREQ(r.child("t").value_string(), "true");
    // A non-zero number does not count as true; the integer 3 reads as false.
    EXPECT_FALSE(r.child("i").value_bool());
    // Floats beyond the int range saturate instead of overflowing.
    EXPECT_EQ(r.child("big").value_int(), 2147483647);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before it
    // is negated.
    EXPECT_EQ(r.child("small").value_int(), -2147483647 - 1);

    // The null handle answers every accessor.
    json_node none = r.child("missing");
    // Lookups can be chained without a check at each step, because a missing name yields a handle
    // that answers with null, empty, zero or false.
    EXPECT_FALSE(none);
    EXPECT_EQ(none.name(), nullptr);
    EXPECT_FALSE(none.first_child());
    EXPECT_FALSE(none.next_sibling());
    EXPECT_FALSE(none.child("a"));
    EXPECT_STREQ(none.value_string(), "");
    EXPECT_EQ(none.value_int(), 0);
    EXPECT_EQ(none.value_float(), 0.0f);
    EXPECT_FALSE(none.value_bool());
}

TEST(JsonNode, ChildAndNextSiblingMatchNamesExactly) {
    // Repeated names are all kept in source order: child finds the first, and next_sibling with a
    // name finds the next one after the current node.
    Parsed p("{a 1 A 2 a 3 [4] ab 5}");
    ASSERT_TRUE(p.root) << p.error();
    json_node a = p.root.child("a");
    EXPECT_EQ(a.value_int(), 1);
    EXPECT_EQ(p.root.child("A").value_int(), 2);
    EXPECT_EQ(a.next_sibling("a").value_int(), 3);
    EXPECT_FALSE(a.next_sibling("a").next_sibling("a"));
    EXPECT_EQ(a.next_sibling("a").next_sibling().type(), eJsonType::Array);  // a value without a name
    EXPECT_EQ(a.next_sibling("a").next_sibling().name(), nullptr);
    // The earlier entry named a must not match as a prefix of ab.
    EXPECT_EQ(p.root.child("ab").value_int(), 5);
}

TEST(JsonNode, ErrorsGiveDescriptionPositionAndLine) {
    const struct {
        const char* text;
        const char* desc;
        long offset;
        int line;
    } cases[] = {
        {"{abc- 1}", "Unexpected character at the end of name", 1, 1},
        {"{\"a\":\"x\\qy\"}", "Unrecognized escape sequence", 5, 1},
        {"{\"a\":\"\\u12G4\"}", "Bad unicode codepoint", 6, 1},
        // A bad escape after a high surrogate is reported at that escape.
        {"{\"a\":\"\\uD83D\\u12G4\"}", "Bad unicode codepoint", 12, 1},
        {"{\"a\":\"x\ty\"}", "Control characters not allowed in strings", 5, 1},
        {"{\"a\":\"open}", "Control characters not allowed in strings", 5, 1},
        {"{\"a\":[}  }", "Mismatch closing brace/bracket", 6, 1},
        {"{\"a\":[1}}", "Mismatch closing brace/bracket", 7, 1},
        {"}}", "Mismatch closing brace/bracket", 0, 1},
        {"{} {}", "Second root. Only one root allowed", 3, 1},
        {"[tru]", "Unknown identifier", 1, 1},
        {"[1 / 2]", "Invalid comment?", 3, 1},
        {"[1 : 2]", "Unexpected character", 3, 1},
        {"\"abc\" ", "Unexpected character", 0, 1},
        {"5 ", "Unexpected character", 0, 1},
        {"{a 1 \x01}", "Unexpected character", 5, 1},
        {"{a 1 #}", "Unexpected character", 5, 1},
        // Lines: \n escapes decode to real line feeds but do not count.
        {"{\n\"a\":\"x\\ny\",\n b: tru }", "Unknown identifier", 18, 3},
        // A line feed right after a number, a word or a name still counts.
        {"{\na 1\nb true\nc\n2\n d- }", "Unexpected character at the end of name", 18, 6},
        {"\n\n{a ?}", "Unexpected character", 5, 3},
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        // The root is null even if a complete one was already read, as in {} {}.
        EXPECT_FALSE(p.root) << c.text;
        EXPECT_EQ(p.error(), c.desc) << c.text;
        EXPECT_EQ(p.errorOffset(), c.offset) << c.text;
        EXPECT_EQ(p.errorLine, c.line) << c.text;
    }
}

TEST(JsonNode, EmptyTextOrNoRootGivesNullWithoutError) {
    block_allocator allocator(1024);
    char* pos = nullptr;
    char* desc = nullptr;
    int line = -1;
    // One byte is present but the length passed is 0, so writing even a terminator would change
    // it.
    char empty[1] = {'x'};
    EXPECT_EQ(json_parse(empty, 0, &pos, &desc, &line, &allocator), nullptr);
    EXPECT_EQ(desc, nullptr);
    EXPECT_EQ(empty[0], 'x');  // untouched

    Parsed blank("  \n // only a comment\n");
    // A null root alone does not mean a syntax error; callers have to look at the description too.
    EXPECT_FALSE(blank.root);
    EXPECT_EQ(blank.errorDesc, nullptr);

    // The zero-terminated form.
    char text[] = "{a 1}";
    // This overload takes no length and relies on the zero byte. The text is a char array, not a
    // literal, because parsing may write into it.
    json_node root = json_parse(text, &pos, &desc, &line, &allocator);
    EXPECT_EQ(root.child("a").value_int(), 1);
}

TEST(JsonNode, UnterminatedVerbatimStringRunsToTheEnd) {
    // With no closing quote and @, the string takes the rest of the text except the last byte,
    // which still closes the object.
    Parsed p("{a @\"xyz}");
    ASSERT_TRUE(p.root) << p.error();
    EXPECT_STREQ(p.root.child("a").value_string(), "xyz");
}

TEST(JsonNode, NodesFitA64BitBuildAndStayAligned) {
    EXPECT_EQ(sizeof(json_node), sizeof(void*));  // a one-word handle
    EXPECT_EQ(alignof(json_value), alignof(void*));
    // Room for six full pointers and a 32-bit field: storing pointers in 32 bits would fail this
    // on a 64-bit build.
    EXPECT_GE(sizeof(json_value), 6 * sizeof(void*) + sizeof(int32_t));
    // Enough nodes for many blocks, with names of odd lengths in between.
    std::string text = "[";
    // Gives 500 objects with one child each, 1001 nodes with the root. At 52 bytes or more per
    // node on a 64-bit build, they fill about fifty blocks of 1024 bytes.
    for (int i = 0; i < 500; ++i) text += "{a" + std::to_string(i) + " " + std::to_string(i) + "} ";
    text += "]";
    Parsed p(text);
    ASSERT_TRUE(p.root) << p.error();
    int count = 0;
    for (json_node n = p.root.first_child(); n; n = n.next_sibling()) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(n.get()) % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(n.first_child().get()) % 8, 0u);
        // The values run from 0 to 499, so this also checks that siblings keep their source order
        // across blocks.
        EXPECT_EQ(n.first_child().value_int(), count);
        EXPECT_EQ(n.get()->parent, p.root.get());
        ++count;
    }
    EXPECT_EQ(count, 500);
}

TEST(JsonNode, BlockAllocatorAlignsAndServesLargeRequests) {
    block_allocator a(64);
    char* small = static_cast<char*>(a._malloc(3));
    char* next = static_cast<char*>(a._malloc(8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 8, 0u);
    // The 3 bytes are rounded up to 8, which keeps the next request aligned.
    EXPECT_EQ(next - small, 8);
    char* large = static_cast<char*>(a._malloc(10000));  // larger than a block: a block of its own
    ASSERT_NE(large, nullptr);
    // Touching the first and last byte makes ASan report a block that is too short.
    large[0] = large[9999] = 1;
    json_value* v = json_alloc(&a);
    ASSERT_NE(v, nullptr);
    // A new node starts out zeroed, so the parser can link it without clearing it first.
    EXPECT_EQ(v->parent, nullptr);
    EXPECT_EQ(v->type, 0);

    block_allocator b(1024);
    // After the swap b holds the memory handed out by a, and both must still be able to allocate.
    b.swap(a);
    a._malloc(16);
    EXPECT_NE(b._malloc(1), nullptr);
    b._free();
    // Freeing an allocator that is already empty must do nothing.
    b._free();
}

TEST(JsonNode, DeepNestingNeedsNoRecursion) {
    // A parser that called itself for each bracket could exhaust the stack at 100,000 levels. The
    // loop below follows first_child for the same reason, where dump would recurse.
    std::string text(100000, '[');
    text += std::string(100000, ']');
    Parsed p(text);
    ASSERT_TRUE(p.root) << p.error();
    int depth = 0;
    for (json_node n = p.root; n; n = n.first_child()) ++depth;
    EXPECT_EQ(depth, 100000);
}

}  // namespace

TEST(JsonText, ParsesACopyAndReportsAndLogsItsErrors) {
    // The tree lives in the object's own copy; the caller's bytes stay as they were.
    const std::string source = "{a \"x\\ty\" b [1 2]}";
    cJsonText doc;
    json_node root = doc.parse(source.data(), source.size());
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.child("a").value_string(), "x\ty");
    EXPECT_EQ(root.child("b").first_child().next_sibling().value_int(), 2);
    // The \t escape was decoded in the copy only; the source still holds the backslash and the t.
    EXPECT_EQ(source, "{a \"x\\ty\" b [1 2]}");
    EXPECT_EQ(doc.errorDesc(), nullptr);

    // An error: description and line; a later good parse clears them.
    const std::string bad = "{\n\na ?}";
    EXPECT_FALSE(doc.parse(bad.data(), bad.size()));
    EXPECT_STREQ(doc.errorDesc(), "Unexpected character");
    EXPECT_EQ(doc.errorLine(), 3);
    {
        testsupport::LogCapture log;
        // The parser's own description goes before the text passed in, which is used only if the
        // last parse left no error.
        doc.logError("etc/x.json", "no root object");
        EXPECT_TRUE(log.contains("etc/x.json: Unexpected character at line 3")) << log.dump();
    }
    EXPECT_TRUE(doc.parse(source.data(), source.size()));
    EXPECT_EQ(doc.errorDesc(), nullptr);
    EXPECT_EQ(doc.errorLine(), 0);

    // No data or no root: null without an error, logged with the fallback.
    EXPECT_FALSE(doc.parse(nullptr, 4));
    const std::string blank = " // nothing\n";
    EXPECT_FALSE(doc.parse(blank.data(), blank.size()));
    EXPECT_EQ(doc.errorDesc(), nullptr);
    {
        testsupport::LogCapture log;
        doc.logError("etc/y.json", "no root object");
        EXPECT_TRUE(log.contains("etc/y.json: no root object at line 0")) << log.dump();
    }

    // The zero-terminated form ignores what follows the zero byte.
    const char withZero[] = {'{', 'a', ' ', '1', '}', '\0', '}', '}'};
    // The size is an upper bound. Parsing stops at the zero at index 5; the two braces after it
    // would otherwise be an error.
    json_node cut = doc.parseToZero(withZero, sizeof withZero);
    EXPECT_EQ(cut.child("a").value_int(), 1);
}
