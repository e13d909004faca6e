// Fonts on known metrics: a hand-written bitmap font (widths with kerning
// against the next byte, index lookups without kerning, quads, missing glyphs,
// bytes above 127, bad files) and its companion sheet merged into the page;
// the fixed font cut from the generated grid and from small hand-made ones.
#include "gui/gles2/GuiGLFixture.h"
#include "support/LogCapture.h"

#include <cstring>
#include <vector>

using namespace Orvo;

namespace {

// Glyphs A (65), V (86), byte 200 and the space; pairs A-V -2, V-A -1 (listed
// between A's records), A-200 -3 and V with the terminator -1.
const char* const kHandFont = R"(<?xml version="1.0"?>
<font>
  <common lineHeight="20" base="16" pages="1" packed="0"/>
  <pages><page id="0" file="page.png"/></pages>
  <chars count="4">
    <char id="65" x="0" y="0" width="10" height="12" xoffset="1" yoffset="4" xadvance="11"/>
    <char id="86" x="10" y="0" width="10" height="12" xoffset="0" yoffset="4" xadvance="10"/>
    <char id="200" x="20" y="0" width="8" height="8" xoffset="0" yoffset="8" xadvance="9"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5"/>
  </chars>
  <kernings count="4">
    <kerning first="65" second="86" amount="-2"/>
    <kerning first="86" second="65" amount="-1"/>
    <kerning first="65" second="200" amount="-3"/>
    <kerning first="86" second="0" amount="-1"/>
  </kernings>
</font>
)";

class FontTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        root = guitest::scratchDir("fonts");
        usePrefixes(root);
    }
    // A registered, buffered image of solid colour (no file behind it).
    cImage* registerImage(const char* name, int w, int h, uint8_t value) {
        cImage* img = static_cast<cImage*>(gui->addResource(eGuiResourceType::Image, name));
        img->setBuffered(true);
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, value);
        EXPECT_TRUE(img->load(px.data(), 0, static_cast<unsigned>(w), static_cast<unsigned>(h), eImageFormat::RGBA8));
        return img;
    }
    cBMFont* loadFont(const char* name, const std::string& xml) {
        guitest::writeBytes(root + name, xml);
        return static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::BMFont, name, false));
    }
    std::string root;
};

TEST_F(FontTest, WidthsKernAgainstTheNextByteAndMissingGlyphsTakeTheBase) {
    registerImage("hand/page.png", 64, 64, 0xFF);
    cBMFont* font = loadFont("hand/a.fnt", kHandFont);
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getHeight(), 20);
    EXPECT_EQ(font->getBase(), 16);
    EXPECT_EQ(font->getRowSpacing(), 0);
    ASSERT_NE(font->getImage(), nullptr);
    EXPECT_EQ(font->getImage()->getName(), "hand/page.png");

    struct Case {
        const char* text;
        unsigned count;
        int width;
    };
    const Case cases[] = {
        {"A", 1, 11},
        {"AV", 2, 11 - 2 + 10 - 1},  // V kerns against the terminator too
        {"AV", 1, 9},                // the byte after the count still kerns
        {"VA", 2, 10 - 1 + 11},
        {"AA", 2, 22},               // V-A lies inside A's range but belongs to V
        {"A\xC8", 2, 11 - 3 + 9},    // a byte above 127 is a character of its own
        {"B", 1, 16},                // no glyph: the base
        {"A B", 3, 11 + 5 + 16},
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(font->getWidth(c.text, c.count), c.width) << c.text << "/" << c.count;
    EXPECT_EQ(font->getKerning('A', 'V'), -2);
    EXPECT_EQ(font->getKerning('V', 'A'), -1);
    EXPECT_EQ(font->getKerning('A', 'A'), 0);
    EXPECT_EQ(font->getKerning('A', 200), -3);
    EXPECT_EQ(font->getKerning('A', 200 - 65536), -3);  // seconds compare as 16-bit values
    EXPECT_EQ(font->getKerning('B', 'A'), 0);
}

TEST_F(FontTest, StringIndexAddsAdvancesWithoutKerning) {
    registerImage("hand/page.png", 64, 64, 0xFF);
    cBMFont* font = loadFont("hand/a.fnt", kHandFont);
    ASSERT_TRUE(font);
    // Advances of "AVA": 11, 21, 32 (with kerning the widths would be 9, 18, 29).
    struct Case {
        int x, index, baseIndex;  // the font's own lookup, then the interface's (by kerned widths)
    };
    const Case cases[] = {{-1, 0, 0}, {0, 0, 1}, {10, 0, 2}, {11, 1, 2}, {20, 1, 3}, {21, 2, 3}, {31, 2, 3},
                          {32, 3, 3}, {100, 3, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(font->getStringIndexAt("AVA", c.x), c.index) << c.x;
        EXPECT_EQ(font->cFont::getStringIndexAt("AVA", c.x), c.baseIndex) << c.x;
    }
}

TEST_F(FontTest, APageNameTakenByAnotherTypeGivesNoImage) {
    ASSERT_TRUE(gui->addResource(eGuiResourceType::BMFont, "hand/page.png"));
    testsupport::LogCapture log;
    cBMFont* font = loadFont("hand/a.fnt", kHandFont);
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getImage(), nullptr);  // never a font cast to an image
    EXPECT_TRUE(log.contains("Resource(hand/page.png) is not of the expected type")) << log.dump();
    std::vector<sFontVertex> v(4, sFontVertex{9, 9, 9, 9});
    font->processString("A", v.data(), 4);
    EXPECT_EQ(v[3].x, 0);
    EXPECT_EQ(font->getWidth("A", 1), 11);
}

TEST_F(FontTest, QuadsOfKnownGlyphs) {
    registerImage("hand/page.png", 64, 32, 0xFF);
    cBMFont* font = loadFont("hand/a.fnt", kHandFont);
    ASSERT_TRUE(font);
    std::vector<sFontVertex> v(5 * 4, sFontVertex{9, 9, 9, 9});
    font->processString("AVB\xC8 ", v.data(), 5 * 4);
    const float u = 1.0f / 64, t = 1.0f / 32;
    struct Case {
        int vertex;
        sFontVertex expected;
    };
    const Case cases[] = {
        // A at pen 0: x 1..11, y = 20 - (4 + 12) = 4 .. 16; v from the bottom (12) to the top (0).
        {0, {1, 4, 0, 12 * t}},
        {1, {11, 4, 10 * u, 12 * t}},
        {2, {1, 16, 0, 0}},
        {3, {11, 16, 10 * u, 0}},
        // V at pen 11 - 2 = 9.
        {4, {9, 4, 10 * u, 12 * t}},
        {7, {19, 16, 20 * u, 0}},
        // B has no glyph: zeros, and the pen moves by the base (9 + 10 + 16 = 35).
        {8, {0, 0, 0, 0}},
        {11, {0, 0, 0, 0}},
        // Byte 200 at 35: 8 by 8, y = 20 - 16 = 4.
        {12, {35, 4, 20 * u, 8 * t}},
        {15, {43, 12, 28 * u, 0}},
        // The space has a glyph of no size at 44.
        {16, {44, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        const sFontVertex& got = v[static_cast<size_t>(c.vertex)];
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.vertex;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.vertex;
        EXPECT_FLOAT_EQ(got.u, c.expected.u) << c.vertex;
        EXPECT_FLOAT_EQ(got.v, c.expected.v) << c.vertex;
    }
    // Quads past the text's end are zero; a font without an image gives zeros only.
    std::vector<sFontVertex> longer(3 * 4, sFontVertex{9, 9, 9, 9});
    font->processString("A", longer.data(), 3 * 4);
    EXPECT_EQ(longer[4].x, 0);
    EXPECT_EQ(longer[11].v, 0);
    cBMFont empty("none.fnt");
    empty.processString("A", longer.data(), 4);
    EXPECT_EQ(longer[1].x, 0);
}

TEST_F(FontTest, BadFilesAreBoundedRefusedOrKeptInside) {
    registerImage("hand/page.png", 64, 64, 0xFF);
    testsupport::LogCapture log;
    const std::string xml = R"(<font><common lineHeight="10" base="8" pages="2" packed="1"/>
        <pages><page file="page.png"/></pages>
        <chars count="1000">
          <char id="70000" x="1" width="3" xadvance="3"/>
          <char id="-5" x="1" width="3" xadvance="3"/>
          <char id="66" x="2" width="4" height="4" xadvance="6"/>
        </chars>
        <kernings count="99999"><kerning first="66" second="66" amount="1"/>
          <kerning first="-70000" second="66" amount="7"/></kernings></font>)";
    cBMFont* font = loadFont("hand/bad.fnt", xml);
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_TRUE(log.contains("Invalid char id:70000 in hand/bad.fnt")) << log.dump();
    EXPECT_TRUE(log.contains("Invalid char id:-5 in hand/bad.fnt")) << log.dump();
    EXPECT_TRUE(log.contains("Unsupported BMFont"));
    EXPECT_EQ(font->getGlyphs().size(), 3u);  // the elements present, not the count
    EXPECT_EQ(font->getKernings().size(), 2u);
    EXPECT_EQ(font->getWidth("B", 1), 6);
    EXPECT_EQ(font->getWidth("BB", 2), 6 + 1 + 6);
    EXPECT_EQ(font->getGlyph(65535), nullptr);

    // Numbers past any font's needs are kept to a million, so sums stay in range.
    const std::string huge = R"(<font><common lineHeight="2147483647" base="-2147483648"/><pages><page file="page.png"/></pages>
        <chars count="1"><char id="67" x="2147483647" y="-9999999999" width="2147483647" height="2147483647"
          yoffset="2147483647" xadvance="2147483647"/></chars></font>)";
    cBMFont* big = loadFont("hand/huge.fnt", huge);
    ASSERT_TRUE(big && big->isLoaded());
    EXPECT_EQ(big->getGlyph('C')->xAdvance, 1 << 20);
    EXPECT_EQ(big->getGlyph('C')->y, -(1 << 20));
    const std::string many(5000, 'C');
    EXPECT_EQ(big->getWidth(many.c_str(), 5000), 2147483647);  // clamped, not wrapped
    std::vector<sFontVertex> quad(4);
    big->processString("C", quad.data(), 4);
    EXPECT_FLOAT_EQ(quad[1].x, static_cast<float>(1 << 20));

    // Page names from the file may not lead out of the data.
    for (const char* file : {"../../etc/passwd.png", "x/../../y.png", ".."}) {
        testsupport::LogCapture nameLog;
        const std::string bad = std::string("<font><common lineHeight=\"10\" base=\"8\"/><pages><page file=\"") + file +
                                "\"/></pages></font>";
        cBMFont* f = loadFont("hand/unsafe.fnt", bad);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->getImage(), nullptr) << file;
        EXPECT_TRUE(nameLog.contains("Invalid resource name:")) << file << nameLog.dump();
        gui->findResource(eGuiResourceType::BMFont, "hand/unsafe.fnt")->unload();
        gui->releaseUnusedResources();
    }

    // Not XML: false, no message; neither root: an empty font.
    testsupport::LogCapture rawLog;
    cBMFont raw("raw.fnt");
    EXPECT_FALSE(raw.load(const_cast<char*>("<font"), 5));
    EXPECT_FALSE(raw.load(nullptr, 0));
    EXPECT_TRUE(raw.load(const_cast<char*>("<other/>"), 8));
    EXPECT_FALSE(raw.load(const_cast<char*>("<other/>"), 8));
    EXPECT_TRUE(rawLog.contains("resoure already loaded"));
}

TEST_F(FontTest, ACompanionSheetIsMergedIntoThePagesLowerRightCorner) {
    // Without a companion the page stays unbuffered.
    cImage* plainPage = static_cast<cImage*>(gui->addResource(eGuiResourceType::Image, "plain/page.png"));
    ASSERT_TRUE(plainPage);
    guitest::writeBytes(root + "plain/page.png", guicontent::encodePng(std::vector<uint8_t>(64 * 64 * 4, 0x22).data(), 64, 64));
    gui->loadResource(plainPage);
    ASSERT_TRUE(plainPage->isLoaded());
    gui->releaseUnusedResources();
    cBMFont* plain = loadFont("plain/a.fnt", kHandFont);
    ASSERT_TRUE(plain && plain->getImage());
    EXPECT_FALSE(plain->getImage()->isBuffered());

    // The companion: 16 by 16 of value 0xEE, an "A" of 4 by 5 at (2, 3).
    registerImage("hand/page.png", 64, 64, 0x11);
    registerImage("hand/extra.png", 16, 16, 0xEE);
    const std::string extra = R"(<font_extra><image file="extra.png"/><common rowSpacing="3"/>
        <chars count="1"><char id="65" x="2" y="3" width="4" height="5" xoffset="1" yoffset="-2" xadvance="6"/></chars>
        </font_extra>)";
    guitest::writeBytes(root + "hand/a.fntx", extra);
    cBMFont* font = loadFont("hand/a.fnt", kHandFont);
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getRowSpacing(), 3);
    const cBMFont::sGlyph* a = font->getGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 48 + 2);
    EXPECT_EQ(a->y, 48 + 3);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->yOffset, -5 + 2);
    EXPECT_EQ(a->xAdvance, 6);
    EXPECT_EQ(font->getGlyphs().size(), 5u);
    EXPECT_EQ(font->getWidth("A", 1), 6);  // the companion glyph has no pairs
    EXPECT_EQ(font->getGlyph('V')->x, 10);  // the own glyphs stay

    cImage* page = font->getImage();
    ASSERT_NE(page->getBuffer(), nullptr);
    const auto at = [&](int x, int y) { return page->getBuffer()[(static_cast<size_t>(y) * 64 + x) * 4]; };
    EXPECT_EQ(at(47, 47), 0x11);
    EXPECT_EQ(at(48, 48), 0xEE);
    EXPECT_EQ(at(63, 63), 0xEE);
    EXPECT_EQ(at(47, 63), 0x11);
    EXPECT_EQ(at(63, 47), 0x11);
    // The texture got the merged pixels too.
    gui->setPathPrefix(eGuiResourceType::Shader, guitest::contentRoot() + "engine/gui-gles20/");
    cGuiShaderGLES20* m = material("default.gmt");
    ASSERT_TRUE(m);
    beginFrame();
    renderer->setShader(m, false);
    drawQuad(0, 0, 64, 64, page);
    // (blended by their own alpha: the corner's red is high, the rest's low)
    EXPECT_GT(pixel(50, 10) & 0xFF, 0xC0u) << std::hex << pixel(50, 10);
    EXPECT_LT(pixel(10, 50) & 0xFF, 0x10u) << std::hex << pixel(10, 50);
}

// A fixed-font grid: separator magenta, each cell `widths[i]` wide and `h` high,
// rows `rowWidth` pixels wide.
std::vector<uint8_t> grid(const std::vector<int>& widths, int h, int rowWidth, int& imageHeight,
                          std::vector<cFixFont::sGlyph>& cells) {
    int x = 1, y = 0;
    cells.clear();
    for (int w : widths) {
        if (x + w + 1 > rowWidth) {
            x = 1;
            y += h + 1;
        }
        cells.push_back(cFixFont::sGlyph{x, y, w, h});
        x += w + 1;
    }
    imageHeight = y + h;
    std::vector<uint8_t> px(static_cast<size_t>(rowWidth) * imageHeight * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = 0;
        px[i + 2] = 255;
        px[i + 3] = 255;
    }
    for (const cFixFont::sGlyph& c : cells)
        for (int py = 0; py < h; ++py)
            for (int pxx = 0; pxx < c.width; ++pxx)
                std::memset(&px[(static_cast<size_t>(c.y + py) * rowWidth + c.x + pxx) * 4], 0x40, 4);
    return px;
}

TEST(FixFontCut, HandMadeGridsCutExactlyAndBadOnesStayInside) {
    std::vector<cFixFont::sGlyph> cells;
    int height = 0;
    const std::vector<uint8_t> px = grid({3, 5, 2, 7, 4}, 6, 14, height, cells);
    cFixFont::sGlyph glyphs[256];
    int32_t glyphHeight = 0;
    const unsigned char chars[] = {'a', 'b', 'c', 'd', 'e'};
    testsupport::LogCapture log;
    ASSERT_TRUE(cFixFont::cutGlyphs(px.data(), 14, height, chars, 5, "g", glyphs, &glyphHeight));
    EXPECT_EQ(glyphHeight, 6);
    for (int i = 0; i < 5; ++i) {
        const cFixFont::sGlyph& g = glyphs[chars[i]];
        EXPECT_EQ(g.x, cells[i].x) << i;
        EXPECT_EQ(g.y, cells[i].y) << i;
        EXPECT_EQ(g.width, cells[i].width) << i;
        EXPECT_EQ(g.height, 6) << i;
    }
    EXPECT_EQ(glyphs['z'].width, 0);
    EXPECT_TRUE(log.lines().empty()) << log.dump();

    // More characters than glyphs: logged, the rest have none, nothing read outside.
    const unsigned char more[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    EXPECT_TRUE(cFixFont::cutGlyphs(px.data(), 14, height, more, 7, "g", glyphs, &glyphHeight));
    EXPECT_TRUE(log.contains("Image g with font is corrupt near character f")) << log.dump();
    EXPECT_EQ(glyphs['g'].width, 0);

    // A top row of nothing but the separator.
    const std::vector<uint8_t> blank(14 * 3 * 4, 0x7F);
    EXPECT_FALSE(cFixFont::cutGlyphs(blank.data(), 14, 3, chars, 5, "blank", glyphs, &glyphHeight));
    EXPECT_TRUE(log.contains("fixfont, invalid image:blank"));
}

TEST_F(FontTest, TheFixedFontCutsTheGeneratedGridExactly) {
    usePrefixes(guitest::contentRoot());
    guicontent::FixFontSheet sheet;
    ASSERT_TRUE(guicontent::makeFixFontSheet(sheet));
    cFixFont* font =
        static_cast<cFixFont*>(gui->loadTypedResource(eGuiResourceType::Font, "fonts/rpgfont.fixfnt", true));
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getHeight(), sheet.glyphHeight);
    EXPECT_EQ(font->getRowSpacing(), 0);
    for (unsigned char c : sheet.chars) {
        const cFixFont::sGlyph& g = font->getGlyph(c);
        EXPECT_EQ(g.x, sheet.cells[c].x) << c;
        EXPECT_EQ(g.y, sheet.cells[c].y) << c;
        EXPECT_EQ(g.width, sheet.cells[c].width) << c;
        EXPECT_EQ(g.height, sheet.glyphHeight) << c;
    }
    ASSERT_TRUE(font->getImage());
    EXPECT_EQ(font->getImage()->getFilterMin(), eImageFilter::Nearest);

    // A character not in the file: the space's width and an empty quad.
    const int space = sheet.cells[' '].width;
    EXPECT_EQ(font->getWidth("\x01", 1), space);
    EXPECT_EQ(font->getWidth("AB", 2), sheet.cells['A'].width + sheet.cells['B'].width);
    std::vector<sFontVertex> v(8);
    font->processString("\x01" "A", v.data(), 8);
    EXPECT_EQ(v[3].x, 0);
    EXPECT_FLOAT_EQ(v[4].x, static_cast<float>(space));
    EXPECT_FLOAT_EQ(v[7].x, static_cast<float>(space + sheet.cells['A'].width));
    EXPECT_FLOAT_EQ(v[7].y, static_cast<float>(sheet.glyphHeight));
    EXPECT_FLOAT_EQ(v[4].u, static_cast<float>(sheet.cells['A'].x) / sheet.width);
    EXPECT_FLOAT_EQ(v[4].v, static_cast<float>(sheet.cells['A'].y + sheet.glyphHeight) / sheet.height);
    const int a = sheet.cells['A'].width;
    EXPECT_EQ(font->getStringIndexAt("AA", a - 1), 0);
    EXPECT_EQ(font->getStringIndexAt("AA", a), 1);
    EXPECT_EQ(font->getStringIndexAt("AA", 2 * a), 2);
}

TEST_F(FontTest, TheFixedFontFailsWithoutItsImageOrItsPixels) {
    testsupport::LogCapture log;
    guitest::writeBytes(root + "fix/missing.fixfnt", "ab");
    cGuiResource* missing = gui->loadResource(eGuiResourceType::Font, "fix/missing.fixfnt", false);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_TRUE(log.contains("fixfont, image fix/missing.png did not load")) << log.dump();

    // A registered image without a CPU copy is used unchanged: nothing to cut.
    guitest::writeBytes(root + "fix/unbuffered.png", guicontent::encodePng(std::vector<uint8_t>(8 * 4 * 4, 0x10).data(), 8, 4));
    cGuiResource* image = gui->loadResource(eGuiResourceType::Image, "fix/unbuffered.png", true);
    ASSERT_TRUE(image && image->isLoaded());
    guitest::writeBytes(root + "fix/unbuffered.fixfnt", "ab");
    cGuiResource* unbuffered = gui->loadResource(eGuiResourceType::Font, "fix/unbuffered.fixfnt", false);
    ASSERT_TRUE(unbuffered);
    EXPECT_FALSE(unbuffered->isLoaded());
    EXPECT_TRUE(log.contains("fixfont, image fix/unbuffered.png keeps no pixels")) << log.dump();

    cFixFont none("fix/none.fixfnt");
    EXPECT_FALSE(none.load(nullptr, 0));
    EXPECT_TRUE(log.contains("resource file not found:fix/none.fixfnt"));
}

}  // namespace
