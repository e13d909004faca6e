/*
 * Checks the tokenizer and the comment remover that runs ahead of it. The tokenizer tests mostly
 * collect tokens through one helper, which drains a text into pairs of token and line number, and
 * then compare texts and lines. The remover is tested on mutable strings because it edits its
 * buffer in place. The last test chains the two, showing that blanking comments leaves the line
 * numbers of later tokens intact.
 */
#include "renderer/shader/Preprocessor.h"
#include "renderer/shader/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Heron3D;

namespace {

const char* const kSeps = " \t\n\r{}()<>=,;";

struct Tok {
    std::string text;
    int line;
};

std::vector<Tok> allTokens(const char* text, const char* seps = kSeps) {
    Tokenizer t(seps, text);
    std::vector<Tok> out;
    while (t.hasToken()) {
        // The line belongs to the token about to be read. getToken moves on to the next token, so
        // asking afterwards would give that one's line.
        const int line = t.getLine();
        out.push_back({t.getToken(nullptr), line});
    }
    return out;
}

}  // namespace

TEST(Tokenizer, SeparatorsAreTokensAndLineBreaksOfEveryKindCount) {
    const auto toks = allTokens("float4 a={1,2};\r\nb\rc\n\nd");
    const std::vector<std::string> texts = {"float4", "a", "=", "{", "1", ",", "2", "}", ";", "b", "c", "d"};
    // Fatal on a mismatch, since the loop and the fixed indices below would otherwise read past
    // the end.
    ASSERT_EQ(toks.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(toks[i].text, texts[i]) << i;
    EXPECT_EQ(toks[8].line, 1);
    EXPECT_EQ(toks[9].line, 2);   // "\r\n" is one line
    EXPECT_EQ(toks[10].line, 3);  // a lone "\r"
    EXPECT_EQ(toks[11].line, 5);  // "\n\n"
}

TEST(Tokenizer, QuotedTokens) {
    auto toks = allTokens("Texture = \"maps/a b.tga\";");
    ASSERT_EQ(toks.size(), 4u);
    EXPECT_EQ(toks[2].text, "maps/a b.tga");
    EXPECT_EQ(toks[3].text, ";");

    // A quote ended by a line break: the break is consumed and counted.
    toks = allTokens("\"open\nnext");
    ASSERT_EQ(toks.size(), 2u);
    EXPECT_EQ(toks[0].text, "open");
    EXPECT_EQ(toks[1].text, "next");
    EXPECT_EQ(toks[1].line, 2);

    // No closing quote at the end of the text: the rest of the text.
    toks = allTokens("x \"rest of it");
    ASSERT_EQ(toks.size(), 2u);
    EXPECT_EQ(toks[1].text, "rest of it");
}

TEST(Tokenizer, LongTokensAreCutTo127Characters) {
    const std::string text = std::string(200, 'x') + " y";
    const auto toks = allTokens(text.c_str());
    ASSERT_EQ(toks.size(), 2u);
    // The other 73 of the 200 characters are dropped: they do not come back as a second token, so
    // "y" follows directly.
    EXPECT_EQ(toks[0].text, std::string(127, 'x'));
    EXPECT_EQ(toks[1].text, "y");
}

TEST(Tokenizer, CheckGetAndSeek) {
    Tokenizer t(kSeps, "CONTEXT main <a = 1; b> { ZWriteEnable = 12x; }");
    EXPECT_TRUE(t.checkToken("context", true));  // any letter case, peek leaves it
    EXPECT_TRUE(t.checkToken("Context"));
    EXPECT_FALSE(t.checkToken("{"));
    EXPECT_STREQ(t.getToken(kIdentifierChars), "main");
    EXPECT_TRUE(t.checkToken("<"));
    EXPECT_TRUE(t.seekToken(">"));
    EXPECT_TRUE(t.checkToken("{"));
    EXPECT_STREQ(t.getToken(kIdentifierChars), "ZWriteEnable");
    EXPECT_TRUE(t.checkToken("="));
    EXPECT_STREQ(t.getToken("+-0123456789"), "");  // "12x" has a letter: refused, not consumed
    EXPECT_STREQ(t.getCurrentToken(), "12x");
    EXPECT_STREQ(t.getToken(nullptr), "12x");
    EXPECT_STREQ(t.getPrevToken(), "12x");
    // A failed seek uses up the rest of the text, after which getToken gives an empty string, not
    // null.
    EXPECT_FALSE(t.seekToken("never"));
    EXPECT_FALSE(t.hasToken());
    EXPECT_STREQ(t.getToken(nullptr), "");
}

TEST(Tokenizer, SkipAndSeekCharCountLines) {
    Tokenizer t("", "");
    EXPECT_FALSE(t.hasToken());
    const char* text = "a\r\nb\nc;";
    Tokenizer u(";", text);  // the first token runs up to ';' across the line breaks
    EXPECT_STREQ(u.getCurrentToken(), "a\r\nb\nc");
    Tokenizer v("", "  \n\n  x");
    // Leading blanks are passed over even with no separators given, and their two line breaks move
    // the count from 1 to 3 before anything is read.
    EXPECT_EQ(v.getLine(), 3);
}

TEST(RemoveComments, BlanksCommentsAndKeepsLineBreaks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a // note\nb", "a        \nb"},
        {"a /* x */ // y\nb", "a             \nb"},
        {"x/**/y", "x    y"},
        {"a /* one\r\ntwo\nthree */ b", "a       \r\n   \n         b"},
        {"/* a */* b", "       * b"},
        {"a / b * c", "a / b * c"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_TRUE(removeComments(&s[0])) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
    std::string open = "a /* never closed\nb";
    // An unclosed block comment is reported through the return value; the buffer's content is not
    // checked here.
    EXPECT_FALSE(removeComments(&open[0]));
}

TEST(RemoveComments, TokensAfterABlockCommentKeepTheirFileLines) {
    std::string s = "first /* spans\nthree\nlines */ second\nthird";
    ASSERT_TRUE(removeComments(&s[0]));
    const auto toks = allTokens(s.c_str());
    ASSERT_EQ(toks.size(), 3u);
    EXPECT_EQ(toks[1].text, "second");
    EXPECT_EQ(toks[1].line, 3);
    EXPECT_EQ(toks[2].line, 4);
}
