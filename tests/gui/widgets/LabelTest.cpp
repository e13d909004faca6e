// Labels on a font of known metrics: the single line's size and lazily built
// quads; the multi-label's markup (per-character colours as drawn), its line
// breaking, alignment, line limit and the re-bake of colours at draw time.
#include "gui/widgets/Label.h"

#include "Core/ClassManager.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvo;
using widgettest::Draw;

namespace {

using V = cMultiLabel::sVertex;

class LabelTest : public widgettest::WidgetFixture {
protected:
    // The packed colour of each drawn character (its first vertex).
    static std::vector<uint32_t> drawnColors(const Draw& d) {
        std::vector<uint32_t> out;
        for (unsigned i = 0; i < d.count; i += 4) out.push_back(d.vertex<V>(i).color);
        return out;
    }
};

const uint32_t kWhite = cMultiLabel::packColor(255, 255, 255, 255);
const uint32_t kRed = cMultiLabel::packColor(255, 0, 0, 255);
const uint32_t kGreen = cMultiLabel::packColor(0, 255, 0, 255);

TEST_F(LabelTest, ASingleLineIsSizedToEvenNumbersAndBuildsItsQuadsOncePerChange) {
    font->height = 21;
    shared_ptr<cLabel> label = new cLabel(cLocalizedString("AkA", false), font.get());
    EXPECT_EQ(label->getContentSize(), sGuiVec2(30, 20));  // 31 by 21 rounded down to even
    EXPECT_EQ(label->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_FALSE(label->getActive());

    std::vector<Draw> d = drawOnly(label.get());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].primitive, eGuiPrimitive::Quads);
    EXPECT_EQ(d[0].format, eGuiVertexFormat::XY_UV);
    EXPECT_EQ(d[0].count, 12u);
    EXPECT_EQ(d[0].vertex<sFontVertex>(0).x, 0);  // the first character at the left edge
    EXPECT_EQ(renderer->linesStartingWith("setLayerImage"), std::vector<std::string>{"setLayerImage 0 font.png"});
    label->setColor(sGuiColor3f(1, 0.5f, 0));
    label->setOpacity(0.25f);
    drawOnly(label.get());
    EXPECT_EQ(renderer->linesStartingWith("setColor"), std::vector<std::string>{"setColor 1 0.5 0 0.25"});
    EXPECT_EQ(font->builds, 1);  // colour is no change of the quads

    label->setLocalizedText("A");
    EXPECT_EQ(label->getContentSize(), sGuiVec2(10, 20));
    d = drawOnly(label.get());
    EXPECT_EQ(font->builds, 2);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].count, 4u);

    label->setLocalizedText("");
    EXPECT_EQ(label->getContentSize(), sGuiVec2(0, 0));
    EXPECT_TRUE(drawOnly(label.get()).empty());

    // Without any font nothing is drawn and the size stays (0, 0).
    shared_ptr<cLabel> bare = new cLabel(cLocalizedString("AkA", false), static_cast<cFont*>(nullptr));
    EXPECT_EQ(bare->getContentSize(), sGuiVec2(0, 0));
    EXPECT_TRUE(drawOnly(bare.get()).empty());
    // The global font serves a label without its own.
    cWidget::setGlobalFont(font.get());
    bare->setLocalizedText("AA");
    EXPECT_EQ(bare->getContentSize(), sGuiVec2(20, 20));
    EXPECT_EQ(drawOnly(bare.get()).size(), 1u);
    cWidget::setGlobalFont(static_cast<cFont*>(nullptr));
}

TEST_F(LabelTest, MarkupColoursEachCharacterInTheDrawnQuads) {
    struct Case {
        const char* text;
        const char* plain;
        std::vector<uint32_t> colors;  // empty: all white
    };
    const uint32_t w = kWhite, r = kRed;
    const Case cases[] = {
        {"Score: #FF000042#BASE points", "Score: 42 points",
         {w, w, w, w, w, w, w, r, r, w, w, w, w, w, w, w}},
        {"50##", "50#", {}},                   // a doubled '#' at the end is one '#'
        {"a#12345", "a#12345", {}},            // five digits and the end: text
        {"##FF0000x", "x", {r}},               // a doubled '#' before a marker still marks
        {"##BASEx", "x", {w}},
        {"#BAS", "#BAS", {}},
        {"#00ff00g#zz", "g#zz", {kGreen, kGreen, kGreen, kGreen}},  // lower-case digits
        {"#FF00G0x", "#FF00G0x", {}},          // not six hexadecimal digits
        {"#FF0000", "", {}},                   // a marker alone leaves nothing to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shared_ptr<cMultiLabel> label = new cMultiLabel(cLocalizedString(c.text, false), 1000, font.get());
        EXPECT_EQ(label->getPlainText(), c.plain);
        std::vector<uint32_t> expected = c.colors;
        if (expected.empty()) expected.assign(std::string(c.plain).size(), w);
        std::vector<Draw> d = drawOnly(label.get());
        if (expected.empty()) {
            EXPECT_TRUE(d.empty());
            continue;
        }
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].format, eGuiVertexFormat::XY_Color_UV);
        EXPECT_EQ(drawnColors(d[0]), expected);
        // All four corners of a quad carry the character's colour.
        for (unsigned i = 0; i < d[0].count; ++i) EXPECT_EQ(d[0].vertex<V>(i).color, expected[i / 4]) << i;
    }
}

TEST_F(LabelTest, BaseColourFollowsColourAndOpacityWithAlphaHeldToAByte) {
    struct Case {
        sGuiColor3f color;
        float opacity;
        uint32_t base, marked;  // marked: "#102030"
    };
    const Case cases[] = {
        {sGuiColor3f(1, 0.5f, 0), 0.5f, cMultiLabel::packColor(255, 127, 0, 127),
         cMultiLabel::packColor(0x10, 0x20, 0x30, 127)},
        {sGuiColor3f(2, 1, 1), 1.5f, cMultiLabel::packColor(255, 255, 255, 255),  // would wrap to 126
         cMultiLabel::packColor(0x10, 0x20, 0x30, 255)},
        {sGuiColor3f(-1, 1, 1), -0.2f, cMultiLabel::packColor(0, 255, 255, 0), cMultiLabel::packColor(0x10, 0x20, 0x30, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        shared_ptr<cMultiLabel> label = new cMultiLabel();
        label->setFont(font.get());
        label->setColor(c.color);
        label->setOpacity(c.opacity);
        label->setLocalizedText("A#102030B");
        std::vector<Draw> d = drawOnly(label.get());
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(drawnColors(d[0]), (std::vector<uint32_t>{c.base, c.marked}));
        char line[64];
        std::snprintf(line, sizeof line, "setColor 1 1 1 %g", c.opacity);
        EXPECT_EQ(renderer->linesStartingWith("setColor"), std::vector<std::string>{line});
    }
}

TEST_F(LabelTest, AColourChangeIsBakedAgainAtTheNextDraw) {
    shared_ptr<cMultiLabel> label = new cMultiLabel(cLocalizedString("AB#00FF00C", false), 1000, font.get());
    std::vector<Draw> d = drawOnly(label.get());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(drawnColors(d[0]), (std::vector<uint32_t>{kWhite, kWhite, kGreen}));
    const int builds = font->builds;
    drawOnly(label.get());
    EXPECT_EQ(font->builds, builds);  // nothing changed, nothing rebuilt

    label->setColor(sGuiColor3f(0, 0, 1));
    label->setOpacity(0.5f);
    EXPECT_EQ(label->getCharacterColors()[0], kWhite);  // not before the draw
    d = drawOnly(label.get());
    ASSERT_EQ(d.size(), 1u);
    const uint32_t blue = cMultiLabel::packColor(0, 0, 255, 127);
    EXPECT_EQ(drawnColors(d[0]), (std::vector<uint32_t>{blue, blue, cMultiLabel::packColor(0, 255, 0, 127)}));
    EXPECT_GT(font->builds, builds);
}

TEST_F(LabelTest, LineBreaking) {
    struct Case {
        const char* text;
        float maxWidth;
        uint32_t maxLines;
        std::vector<int32_t> lengths;
        std::vector<float> widths;
        sGuiVec2 size;
    };
    // Letters 10, space 5, W 120; font height 20, row spacing 2.
    const Case cases[] = {
        // Two words that do not fit together: the space stays at the first line's end.
        {"AAAA AAAA", 60, 0, {5, 4}, {40, 40}, {40, 42}},
        {"AAAA   AAAA", 60, 0, {7, 4}, {40, 40}, {40, 42}},
        {"AAAA AAAA", 85, 0, {9}, {85}, {84, 20}},
        // The last space before the word that overflows is the break.
        {"AA BB CC", 55, 0, {6, 2}, {45, 20}, {44, 42}},
        // No space: cut before the first character that does not fit; the
        // line is as wide as what stays on it.
        {"AAAAAAAA", 35, 0, {3, 3, 2}, {30, 30, 20}, {30, 64}},
        // CR LF and LF CR are one break each; two LFs make an empty line.
        {"AA\r\nBB", 100, 0, {4, 2}, {20, 20}, {20, 42}},
        {"AA\n\rBB", 100, 0, {4, 2}, {20, 20}, {20, 42}},
        {"AA\n\nBB", 100, 0, {3, 1, 2}, {20, 0, 20}, {20, 64}},
        {"AA\r\rBB", 100, 0, {4, 2}, {20, 20}, {20, 42}},
        // A character wider than the maximum stays alone on its line.
        {"W", 50, 0, {1}, {120}, {120, 20}},
        {"AWA", 50, 0, {1, 1, 1}, {10, 120, 10}, {120, 64}},
        // Trailing spaces belong to the line and add no width.
        {"AA  ", 100, 0, {4}, {20}, {20, 20}},
        // The line limit: the rest is neither sized nor laid out.
        {"A\nB\nC\nD\nE", 100, 2, {2, 2}, {10, 10}, {10, 42}},
        {"", 100, 0, {}, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " max " + std::to_string(c.maxWidth));
        shared_ptr<cMultiLabel> label = new cMultiLabel(cLocalizedString(c.text, false), c.maxWidth, font.get());
        label->setMaxLineCount(c.maxLines);
        EXPECT_EQ(label->getLineLengths(), c.lengths);
        EXPECT_EQ(label->getLineWidths(), c.widths);
        int32_t laidOut = 0;
        for (int32_t n : c.lengths) laidOut += n;
        EXPECT_EQ(label->getLaidOutCount(), laidOut);
        EXPECT_EQ(label->getContentSize(), c.size);
        std::vector<Draw> d = drawOnly(label.get());
        if (laidOut == 0) {
            EXPECT_TRUE(d.empty());
        } else {
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].count, static_cast<unsigned>(laidOut) * 4);
        }
    }
}

TEST_F(LabelTest, LinesAreAlignedInsideTheMaximumWidthAndStackedDownwards) {
    struct Case {
        eMultiLabelAlign::Enum align;
        float firstX, secondX;
    };
    // Lines "AAAAk" (51) and "AA" (20) in a width of 200.
    const Case cases[] = {{eMultiLabelAlign::Left, 0, 0},
                          {eMultiLabelAlign::Center, 74, 90},
                          {eMultiLabelAlign::Right, 149, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        shared_ptr<cMultiLabel> label = new cMultiLabel(cLocalizedString("AAAAk\nAA", false), 200, font.get());
        label->setAlignment(c.align);
        std::vector<Draw> d = drawOnly(label.get());
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(d[0].count, 32u);
        EXPECT_EQ(d[0].vertex<V>(0).x, c.firstX);
        EXPECT_EQ(d[0].vertex<V>(0).y, 22);  // one step (20 + 2) above the last line
        EXPECT_EQ(d[0].vertex<V>(6 * 4).x, c.secondX);
        EXPECT_EQ(d[0].vertex<V>(6 * 4).y, 0);
        EXPECT_EQ(d[0].vertex<V>(6 * 4 + 3).y, 20);
        // Texture coordinates come from the font per line: the second line starts again at its character 0.
        EXPECT_EQ(d[0].vertex<V>(6 * 4).u, 0);
        EXPECT_EQ(d[0].vertex<V>(6 * 4).v, 'A');
    }
    shared_ptr<cMultiLabel> wide = new cMultiLabel(cLocalizedString("AA", false), 200, font.get());
    wide->setMaxWidthIsContentWidth(true);
    EXPECT_EQ(wide->getContentSize(), sGuiVec2(200, 20));
    wide->setMaxWidth(-5);
    EXPECT_EQ(wide->getMaxWidth(), 0);
    EXPECT_EQ(wide->getLineLengths(), (std::vector<int32_t>{1, 1}));  // one character a line
}

TEST_F(LabelTest, LabelClassesAreRegisteredWithTheirProperties) {
    shared_ptr<cObject> made = cClassManager::create("cMultiLabel");
    cMultiLabel* label = dynamic_cast<cMultiLabel*>(made.get());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getClassName(), "cMultiLabel");
    cProperty* maxWidth = label->getProperty("MaxWidth");
    ASSERT_NE(maxWidth, nullptr);
    maxWidth->fromString(label, "240");
    EXPECT_EQ(label->getMaxWidth(), 240);
    ASSERT_NE(label->getProperty("Position"), nullptr);  // the widget's own come first
    ASSERT_NE(label->getProperty("MaxWidthIsContentWidth"), nullptr);
    cProperty* text = label->getProperty("LocalizedText");
    ASSERT_NE(text, nullptr);
    text->fromString(label, "#FF0000hi");
    EXPECT_EQ(label->getPlainText(), "hi");

    shared_ptr<cObject> single = cClassManager::create("cLabel");
    ASSERT_NE(dynamic_cast<cLabel*>(single.get()), nullptr);
    EXPECT_NE(single->getProperty("FontFilename"), nullptr);
}

}  // namespace
