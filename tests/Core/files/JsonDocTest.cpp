// The renderer-files dialect: member forms, numbers, verbatim strings,
// errors with their lines, and the NaN-boxed values on a 64-bit build.
#include "Core/files/JsonDoc.h"

#include <gtest/gtest.h>

#include "tests/Core/files/JsonCases.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A document parsed from an exact-size copy of `text`.
struct Parsed {
    // The parser gets the length and no terminator. Strings in the result may point into buffer or
    // into memory held by doc, so values must not be used after their Parsed is gone.
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end()) {
        root = doc.parse(buffer.data(), static_cast<int>(buffer.size()));
    }
    // Null marks failure alone: an empty text still gives an Object without nodes.
    bool ok() const { return !root.isNull(); }
    std::string error() const { return doc.getErrorText() ? doc.getErrorText() : ""; }

    std::vector<char> buffer;
    JsonDoc doc;
    JsonValue root;
};

// Gives 0 for an empty container and also for a value that is none, because toNode() is null for
// both.
int countNodes(JsonValue v) {
    int n = 0;
    for (JsonNode* node = v.toNode(); node; node = node->next) ++n;
    return n;
}

// Lets absent keys and ids be compared and printed; building a std::string from a null pointer
// would be undefined.
std::string text(const char* s) { return s ? s : "(null)"; }

TEST(JsonDoc, MembersHaveAKeyAnOptionalIdAndAValue) {
    Parsed p("Material = \"x\"\nMesh \"body\" { batchStart = 0 }\n");
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_EQ(p.root.getTag(), eJsonTag::Object);
    JsonNode* m = p.root.toNode();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->key, "Material");
    EXPECT_EQ(m->id, nullptr);
    EXPECT_STREQ(m->value.toString(), "x");
    JsonNode* mesh = m->next;
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->key, "Mesh");
    EXPECT_STREQ(mesh->id, "body");
    EXPECT_EQ(mesh->value.getTag(), eJsonTag::Object);
    // The fallback of -1 differs from the expected 0, so a member that was not found cannot pass.
    EXPECT_EQ(mesh->value.child("batchStart").toFloat(-1), 0.0f);
    EXPECT_EQ(mesh->next, nullptr);
}

TEST(JsonDoc, EveryMemberFormReadsTheSame) {
    const struct {
        const char* text;
        const char* key;
        const char* id;
        eJsonTag::Enum tag;
    } cases[] = {
        {"k = 1", "k", nullptr, eJsonTag::Number},
        {"k { }", "k", nullptr, eJsonTag::Object},
        {"k [ ]", "k", nullptr, eJsonTag::Array},
        {"k i = 1", "k", "i", eJsonTag::Number},
        {"k i 1", "k", "i", eJsonTag::Number},
        {"k i { }", "k", "i", eJsonTag::Object},
        {"\"k\" \"i\" true", "k", "i", eJsonTag::True},
        {"@\"k\"  @\"i\"  = false", "k", "i", eJsonTag::False},
        {"k=null", "k", nullptr, eJsonTag::Null},
        {"k i=\"v\",", "k", "i", eJsonTag::String},
        {"k noid = 1", "k", "noid", eJsonTag::Number},  // a written "noid" stays an id
        {"/* c */ k // c\n = 1", "k", nullptr, eJsonTag::Number},
    };
    for (const auto& c : cases) {
        // After a key, "=" may be left out before an object or array. With an id it may be left
        // out before a plain value too, but "width 5" fails because the 5 stands where an id is
        // expected.
        Parsed p(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error();
        JsonNode* n = p.root.toNode();
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(text(n->key), text(c.key)) << c.text;
        EXPECT_EQ(text(n->id), text(c.id)) << c.text;
        EXPECT_EQ(n->value.getTag(), c.tag) << c.text;
        // Shows that neither a trailing comma nor a comment creates an extra member.
        EXPECT_EQ(n->next, nullptr) << c.text;
    }
}

TEST(JsonDoc, IdentifierTextsAreCompleteAfterTheParse) {
    // Without blanks, the byte that ends a name is also syntax, such as "=" or "{". A terminator
    // written over it too early would lose that syntax, and one never written would run names
    // together.
    Parsed p("a=b\nc{d=e}");
    ASSERT_TRUE(p.ok()) << p.error();
    JsonNode* a = p.root.toNode();
    EXPECT_STREQ(a->key, "a");
    EXPECT_STREQ(a->value.toString(), "b");
    EXPECT_STREQ(a->next->key, "c");
    EXPECT_STREQ(a->next->value.child("d").toString(), "e");
}

TEST(JsonDoc, SeparatorsAreOptionalAndATrailingCommaIsAccepted) {
    Parsed p("a = [1, 2,] b = [3 4] c [\"x\" y {}]");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(countNodes(p.root.child("a")), 2);
    EXPECT_EQ(countNodes(p.root.child("b")), 2);
    EXPECT_EQ(countNodes(p.root.child("c")), 3);
    // Inside an array, y is a string element and not the key of the {} after it, so the array has
    // three elements and the last carries no key or id.
    JsonNode* third = p.root.child("c").toNode()->next->next;
    EXPECT_EQ(third->value.getTag(), eJsonTag::Object);
    EXPECT_EQ(third->key, nullptr);
    EXPECT_EQ(third->id, nullptr);
}

TEST(JsonDoc, NumbersFollowTheDialect) {
    const struct {
        const char* text;
        double value;
    } good[] = {
        {"v = 1.5e2", 150}, {"v = -.5", -0.5},  {"v = 5.", 5},       {"v = 0", 0},
        {"v = -12", -12},   {"v = 2E+3", 2000}, {"v = 25e-2", 0.25},
    };
    for (const auto& c : good) {
        Parsed p(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error();
        JsonValue v = p.root.child("v");
        EXPECT_EQ(v.getTag(), eJsonTag::Number) << c.text;
        // The comparison allows for rounding, since fractions and exponents need not give the
        // nearest double.
        EXPECT_NEAR(v.toNumber(), c.value, 1e-12) << c.text;
    }
    // An exponent too large for a double gives infinity and is no parse error.
    EXPECT_TRUE(std::isinf(Parsed("v = 1e400").root.child("v").toNumber()));
    EXPECT_EQ(Parsed("v = 0e400").root.child("v").getTag(), eJsonTag::Number);  // 0 * inf: still a number
    // A number starts with a digit or a minus, so ".5" and "+5" are refused at once, although
    // "-.5" is fine. After a minus or digit the parser is committed, and whatever does not fit,
    // such as a second dot or a colon, is a bad number.
    const struct {
        const char* text;
        int code;
    } bad[] = {
        {"v = .5", eJsonError::UnexpectedCharacter}, {"v = +5", eJsonError::UnexpectedCharacter},
        {"v = -x", eJsonError::BadNumber},           {"v = 1.2.3", eJsonError::BadNumber},
        {"v = 12ab", eJsonError::BadNumber},         {"v = 1:", eJsonError::BadNumber},
    };
    for (const auto& c : bad) {
        Parsed p(c.text);
        EXPECT_FALSE(p.ok()) << c.text;
        EXPECT_EQ(p.error(), jsonStrError(c.code)) << c.text;
    }
}

TEST(JsonDoc, ErrorsGiveCodeMessageAndLine) {
    const struct {
        const char* text;
        const char* message;
        long offset;
        int line;
    } cases[] = {
        {"{}", "invalid key", 0, 1},  // the top level is already an object
        {"{\"a\": 1}", "invalid key", 0, 1},
        {"width 5", "invalid id", 6, 1},
        {"a = [, 1]", "unexpected character", 5, 1},
        {"a: 1", "unexpected character", 1, 1},
        {"\"a\": 1", "bad string", 3, 1},  // a string must end at a delimiter
        {"= 1", "unexpected character", 0, 1},
        {"a = = 1", "unexpected character", 4, 1},
        {"a, b = 1", "unexpected character", 1, 1},
        {"a { b }", "unexpected character", 6, 1},
        {"a [ }", "mismatch bracket", 4, 1},
        {"]", "mismatch bracket", 0, 1},
        {"}", "stack underflow", 0, 1},
        {"a = [1", "breaking bad", 6, 1},
        {"a = 1 / 2", "unexpected character", 6, 1},
        {"a = #", "unexpected character", 4, 1},
        {"a = \"x\\qy\"", "bad string", 7, 1},
        {"a = \"\\u12G4\"", "bad string", 9, 1},
        // A bad escape after a high surrogate is reported at its digit.
        {"a = \"\\uD83D\\u12G4\"", "bad string", 15, 1},
        {"a = \"x\ty\"", "bad string", 6, 1},
        {"a = \"x\x7fy\"", "bad string", 6, 1},
        {"a = @x", "bad string", 4, 1},
        {"a = @\"x\"\"", "bad string", 8, 1},
        {"a = @\"x\"y", "bad string", 8, 1},
        {"a = 1\nb = 2\nc : 3", "unexpected character", 14, 3},
        // Identifiers ended by line feeds and \n escapes before the error do not shift the line.
        {"a = \"x\\ny\"\nb = c\nd\n:", "unexpected character", 19, 4},
        {"\na = 1\nb ?", "unexpected character", 9, 3},
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        EXPECT_FALSE(p.ok()) << c.text;
        EXPECT_TRUE(p.root.isNull()) << c.text;
        EXPECT_EQ(p.error(), c.message) << c.text;
        ASSERT_NE(p.doc.getErrorPos(), nullptr) << c.text;
        EXPECT_EQ(p.doc.getErrorLine(), c.line) << c.text;
        // The text ends in a non-blank byte: the document parsed its own copy.
        EXPECT_TRUE(p.doc.getErrorPos() < p.buffer.data() || p.doc.getErrorPos() > p.buffer.data() + p.buffer.size())
            << c.text;
    }
    // Offsets, on text parsed in place (a trailing blank).
    for (const auto& c : cases) {
        // Subtracting pointers works only within one buffer, hence the blank that keeps the parse
        // in place. It does not move the expected offsets: "a = [1" is still reported at 6, where
        // the blank now stands.
        Parsed p(std::string(c.text) + " ");
        EXPECT_EQ(p.doc.getErrorPos() - p.buffer.data(), c.offset) << c.text;
    }
}

TEST(JsonDoc, NestingStopsAtThirtyTwoLevels) {
    auto nested = [](int depth) {
        std::string s = "a = ";
        for (int i = 0; i < depth; ++i) s += "[";
        for (int i = 0; i < depth; ++i) s += "]";
        return s;
    };
    // The top-level object takes one of the 32 levels, which leaves 31 for arrays.
    Parsed ok(nested(31));
    EXPECT_TRUE(ok.ok()) << ok.error();
    Parsed deep(nested(32));
    EXPECT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "stack overflow");
}

TEST(JsonDoc, VerbatimStringsEndAtTheNextQuote) {
    // A backslash has no meaning in this form and a line feed is allowed, so both reach the value
    // unchanged.
    Parsed multi("a = @\"line 1\nline \\2\"  b = 1");
    ASSERT_TRUE(multi.ok()) << multi.error();
    EXPECT_STREQ(multi.root.child("a").toString(), "line 1\nline \\2");
    EXPECT_EQ(multi.root.child("b").toFloat(0), 1.0f);

    // The delimiter after the closing quote is consumed: another must follow.
    Parsed lineBreak("a = @\"x\"\nb = 1");
    EXPECT_EQ(lineBreak.error(), "bad string");
    EXPECT_EQ(lineBreak.doc.getErrorLine(), 2);
    EXPECT_TRUE(Parsed("a = @\"x\"\n\nb = 1").ok());
    // Here the carriage return is the byte consumed and the line feed is the delimiter that must
    // follow.
    EXPECT_TRUE(Parsed("a = @\"x\"\r\nb = 1").ok());
    EXPECT_TRUE(Parsed("a = @\"x\"").ok());
    // The end of the text closes a string that has no closing quote.
    EXPECT_TRUE(Parsed("a = @\"unterminated").ok());
}

TEST(JsonDoc, SurrogatePairsBecomeOneCodePoint) {
    for (const auto& c : json_cases::kSurrogateCases) {
        Parsed p(std::string("a = \"") + c.escaped + "\"");
        ASSERT_TRUE(p.ok()) << c.escaped << ": " << p.error();
        EXPECT_EQ(std::string(p.root.child("a").toString()), c.utf8) << c.escaped;
    }
    // A string that ends inside a pair still decodes the half it has.
    Parsed cut("a = \"\\uD83D");
    // An ordinary string may also end with the text, without its quote.
    ASSERT_TRUE(cut.ok()) << cut.error();
    EXPECT_EQ(std::string(cut.root.child("a").toString()), "\xEF\xBF\xBD");
}

TEST(JsonDoc, StringEscapesAreDecoded) {
    // The three escapes cover the UTF-8 lengths of two, three and one bytes.
    Parsed p("a = \"\\u00e9\\u20ac\\u0041\" b = \"\\\"\\\\\\/\\b\\f\\n\\r\\t\"");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(std::string(p.root.child("a").toString()),
              "\xC3\xA9\xE2\x82\xAC"
              "A");
    EXPECT_STREQ(p.root.child("b").toString(), "\"\\/\b\f\n\r\t");
}

TEST(JsonDoc, AccessorsAnswerEveryKind) {
    Parsed p("n = 2.5 s = \"t\" t = true f = false z = null a = [1] o { k = 1 }");
    ASSERT_TRUE(p.ok()) << p.error();
    JsonValue r = p.root;
    EXPECT_EQ(r.child("n").toFloat(7), 2.5f);
    // A value of the wrong kind gives NaN and not the fallback, which is kept for null and missing
    // members; a caller can so tell a mistake from an omission.
    EXPECT_TRUE(std::isnan(r.child("s").toFloat(7)));
    EXPECT_EQ(r.child("z").toFloat(7), 7.0f);
    EXPECT_EQ(r.child("missing").toFloat(7), 7.0f);
    EXPECT_TRUE(r.child("missing").isNull());
    // A written null and a missing member look the same to isNull().
    EXPECT_TRUE(r.child("z").isNull());
    EXPECT_TRUE(r.child("t").toBool(false));
    EXPECT_FALSE(r.child("f").toBool(true));
    EXPECT_TRUE(r.child("z").toBool(true));
    // toBool follows another rule than toFloat: null takes the fallback, but a number is false
    // even when the fallback is true.
    EXPECT_FALSE(r.child("n").toBool(true));
    EXPECT_EQ(r.child("n").toNode(), nullptr);
    EXPECT_STREQ(r.child("n").toString(), "");
    EXPECT_EQ(r.child("o").child("k").toFloat(0), 1.0f);
    // child() on an array finds nothing, whatever the name.
    EXPECT_TRUE(r.child("a").child("").isNull());
    EXPECT_TRUE(r.child("a").child(nullptr).isNull());
    EXPECT_TRUE(r.child("n").child("n").isNull());
}

TEST(JsonDoc, InPlaceOrPrivateCopy) {
    // A blank last byte: parsed in place, strings point into the caller's text.
    std::vector<char> inPlace{'a', ' ', '=', ' ', 'x', '\n'};
    JsonDoc d1;
    JsonValue v1 = d1.parse(inPlace.data(), static_cast<int>(inPlace.size()));
    const char* s1 = v1.child("a").toString();
    // The x is at offset 4, and getting that very address proves that nothing was copied.
    EXPECT_EQ(s1, inPlace.data() + 4);
    // The trailing blank has been overwritten with the terminator of x, which is why a text parsed
    // in place must be writable and outlive its values.
    EXPECT_EQ(inPlace[5], 0);

    // Any other last byte: the caller's text is left alone.
    std::vector<char> copied{'a', ' ', '=', ' ', 'x'};
    JsonDoc d2;
    JsonValue v2 = d2.parse(copied.data(), static_cast<int>(copied.size()));
    EXPECT_STREQ(v2.child("a").toString(), "x");
    // The address lies outside the five bytes of the caller, so the string belongs to the
    // document.
    EXPECT_TRUE(v2.child("a").toString() < copied.data() || v2.child("a").toString() >= copied.data() + 5);
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "a = x");

    // An empty text is an empty document.
    JsonDoc d3;
    JsonValue v3 = d3.parse(nullptr, 0);
    EXPECT_EQ(v3.getTag(), eJsonTag::Object);
    EXPECT_EQ(v3.toNode(), nullptr);
    char zero[] = "";
    // The same document is parsed a second time, now through the overload that takes no length.
    EXPECT_EQ(d3.parse(zero).getTag(), eJsonTag::Object);
}

TEST(JsonDoc, ValuesAreOneWordWithA47BitPayload) {
    EXPECT_EQ(sizeof(JsonValue), 8u);
    // A node is its value plus three pointers without padding, 8 + 24 = 32 bytes on a 64-bit
    // build.
    EXPECT_EQ(sizeof(JsonNode), sizeof(JsonValue) + 3 * sizeof(void*));
    // The default value is null. Bits 62 to 52 are the exponent of a NaN, bit 51 marks it quiet,
    // the four bits 50 to 47 are all ones, and the 47 bits below are zero.
    EXPECT_EQ(JsonValue().getBits(), 0x7FFF800000000000ull);

    // Numbers, including the special ones, stay numbers.
    const double numbers[] = {0.0,
                              -0.0,
                              1.5,
                              -1e300,
                              INFINITY,
                              -INFINITY,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    // NaNs are the critical entries, since boxed values are NaN patterns themselves; a real one,
    // with or without its sign bit, must not be taken for a string or null.
    for (double d : numbers) EXPECT_EQ(JsonValue(d).getTag(), eJsonTag::Number) << d;

    // Pointers from the heap and the stack come back whole (no truncation to 32 bits).
    char onStack[] = "stack";
    char* onHeap = static_cast<char*>(std::malloc(8));
    std::strcpy(onHeap, "heap");
    // Checked before the values are built, because a pointer that does not fit in the payload
    // could not be recovered from them.
    ASSERT_TRUE(JsonValue::canHold(onStack));
    ASSERT_TRUE(JsonValue::canHold(onHeap));
    JsonValue a(eJsonTag::String, onStack);
    JsonValue b(eJsonTag::String, onHeap);
    EXPECT_EQ(a.getTag(), eJsonTag::String);
    EXPECT_EQ(a.toString(), onStack);
    EXPECT_EQ(b.toString(), onHeap);
    std::free(onHeap);
    // Bit 47 is the first above the payload, so this is the lowest address that cannot be held.
    EXPECT_FALSE(JsonValue::canHold(reinterpret_cast<void*>(uintptr_t(1) << 47)));

    const eJsonTag::Enum tags[] = {eJsonTag::String, eJsonTag::Array, eJsonTag::Object,
                                   eJsonTag::True,   eJsonTag::False, eJsonTag::Null};
    for (eJsonTag::Enum t : tags) {
        // The tag has to survive a null payload and a real address alike, so the payload must not
        // spill into the tag bits.
        EXPECT_EQ(JsonValue(t, nullptr).getTag(), t);
        EXPECT_EQ(JsonValue(t, onStack).getTag(), t);
    }
}

TEST(JsonDoc, AllocatorCarvesZonesAndKeepsLargeRequestsApart) {
    JsonAllocator a;
    char* first = static_cast<char*>(a.allocate(5));
    char* second = static_cast<char*>(a.allocate(24));
    // The request for 5 bytes is rounded up to 8, which keeps the next block aligned.
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    char* large = static_cast<char*>(a.allocate(5000));
    ASSERT_NE(large, nullptr);
    // Writing the full 5000 bytes lets a memory checker notice a block that is too small.
    std::memset(large, 1, 5000);
    // The newest ordinary zone still serves small requests.
    char* third = static_cast<char*>(a.allocate(8));
    // The 24 bytes of second end here, so the large request in between took no space from the
    // zone.
    EXPECT_EQ(third - second, 24);
    a.deallocate();
    // deallocate() releases the blocks but leaves the allocator ready for use; the earlier
    // pointers must not be touched any more.
    EXPECT_NE(a.allocate(8), nullptr);
}

TEST(JsonDoc, ManyMembersSpanManyZones) {
    std::string text;
    // At 32 bytes per node, 2000 members need 64000 bytes for nodes alone.
    for (int i = 0; i < 2000; ++i) text += "m" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    Parsed p(text);
    ASSERT_TRUE(p.ok()) << p.error();
    int i = 0;
    // Values are compared with a running index, so a lost, repeated or reordered node shows at
    // once, even where one zone gives way to the next.
    for (JsonNode* n = p.root.toNode(); n; n = n->next, ++i) {
        EXPECT_EQ(n->value.toNumber(), i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(n) % 8, 0u);
    }
    EXPECT_EQ(i, 2000);
    EXPECT_EQ(p.root.child("m1999").toFloat(0), 1999.0f);
}

TEST(JsonDoc, MessagesOfEveryCode) {
    const char* messages[] = {"ok",
                              "bad number",
                              "bad string",
                              "bad identifier",
                              "stack overflow",
                              "stack underflow",
                              "mismatch bracket",
                              "unexpected character",
                              "invalid key",
                              "invalid id",
                              "breaking bad",
                              "out of memory"};
    // The position in the table is the error code, so a code inserted in the middle would shift
    // the messages after it.
    for (int code = 0; code < 12; ++code) EXPECT_STREQ(jsonStrError(code), messages[code]);
    // Codes on either side of the range give a fixed text instead of reading outside the table.
    EXPECT_STREQ(jsonStrError(12), "unknown");
    EXPECT_STREQ(jsonStrError(-1), "unknown");
}

TEST(JsonDoc, JsonParseReportsWhereItStopped) {
    JsonAllocator allocator;
    // A writable array and not a pointer to a literal, because jsonParse changes the text it
    // reads.
    char text[] = "a = 1 b = [2, 3]";
    char* end = nullptr;
    JsonValue v;
    ASSERT_EQ(jsonParse(text, &end, &v, allocator), eJsonError::Ok);
    // On success end stands at the terminator, 16 characters in, so the whole text was used.
    EXPECT_EQ(end, text + std::strlen("a = 1 b = [2, 3]"));
    EXPECT_EQ(countNodes(v), 2);
    char bad[] = "a = 1 b : 2";
    EXPECT_EQ(jsonParse(bad, &end, &v, allocator), eJsonError::UnexpectedCharacter);
    // On failure end points at the offending byte: the colon is at index 8.
    EXPECT_EQ(end, bad + 8);
}

}  // namespace
