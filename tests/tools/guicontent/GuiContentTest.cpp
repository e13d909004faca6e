// The GUI content generator: the same bytes on every run, fonts whose XML
// names pages that exist and whose glyphs lie inside them, the coin's
// companion sheet over an empty corner of its page, and a fixed-font grid the
// cutter can read (the separator in the top left, none inside a cell's top row).
#include "tools/guicontent/GuiContent.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <stb_image.h>

#include <memory>

namespace {

// Runs the generator in memory and reads its output back through pugixml and stb_image, without
// touching the disk. Each test asks for its own map from file name to bytes, so the tests share no
// state and can run in any order. Pictures pass through decode(), which stores four bytes a pixel,
// row by row from the top: pixel (x, y) starts at (y * w + x) * 4 and its alpha lies 3 bytes
// further. The tests index pixels by that formula, and rgba stays empty when a picture cannot be
// decoded.
struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

Decoded decode(const std::string& png) {
    // The 4 passed below forces RGBA whatever the file holds; the file's own channel count lands
    // in channels and is ignored.
    Decoded d;
    int channels = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                        &d.w, &d.h, &channels, 4);
    if (px) d.rgba.assign(px, px + static_cast<size_t>(d.w) * d.h * 4);
    stbi_image_free(px);
    return d;
}

TEST(GuiContent, TwoRunsGiveTheSameFiles) {
    std::string error;
    const guicontent::Files a = guicontent::makeGuiFiles(&error);
    ASSERT_TRUE(error.empty()) << error;
    const guicontent::Files b = guicontent::makeGuiFiles();
    // Compares names and contents together, so anything that varies between runs, such as a time
    // stamp or an unstable order, fails here.
    EXPECT_EQ(a, b);
    for (const char* name : {"engine/gui-gles20/default.gmt", "engine/gui-gles20/premul.gmt",
                             "engine/gui-gles20/particle.gmt", "fonts/basic/font.fnt", "fonts/basic/font_big.fnt",
                             "fonts/basic/font_small.fnt", "fonts/basic/font_small_outline.fnt",
                             "fonts/basic/font_small_shadow.fnt", "fonts/basic/font.fntx", "fonts/rpgfont.fixfnt",
                             "fonts/rpgfont.png"})
        EXPECT_EQ(a.count(name), 1u) << name;
    for (const auto& entry : a) EXPECT_EQ(entry.first.find("_2x"), std::string::npos) << entry.first;
}

TEST(GuiContent, FontsNameTheirPagesKernAndKeepTheCoinCornerFree) {
    const guicontent::Files files = guicontent::makeGuiFiles();
    for (const char* base : {"font", "font_big", "font_small", "font_small_outline", "font_small_shadow"}) {
        const std::string dir = "fonts/basic/";
        const std::string& xml = files.at(dir + base + ".fnt");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size())) << base;
        const pugi::xml_node font = doc.child("font");
        // The page name in the XML is relative to the font's folder, so the folder is put in front
        // before the lookup.
        const std::string page = dir + font.child("pages").child("page").attribute("file").as_string();
        ASSERT_EQ(files.count(page), 1u) << page;
        const Decoded image = decode(files.at(page));
        // Zero width means the picture did not decode; going on would compare glyphs with an empty
        // image.
        ASSERT_GT(image.w, 0) << page;
        int chars = 0, kernings = 0;
        bool coin = false;
        for (pugi::xml_node c : font.child("chars").children("char")) {
            ++chars;
            // A glyph may touch the edge: on a page 256 wide, x 240 with width 16 gives 256 and
            // passes.
            EXPECT_LE(c.attribute("x").as_int() + c.attribute("width").as_int(), image.w) << base;
            EXPECT_LE(c.attribute("y").as_int() + c.attribute("height").as_int(), image.h) << base;
            coin |= c.attribute("id").as_int() == 'o';
        }
        EXPECT_TRUE(coin) << base;
        EXPECT_EQ(chars, font.child("chars").attribute("count").as_int()) << base;
        // Starts below any character code, so the first pair passes. Firsts of 65, 65, 86 are
        // accepted, while 65, 86, 65 fails because the 65 pairs are split.
        int lastFirst = -1;
        for (pugi::xml_node k : font.child("kernings").children("kerning")) {
            ++kernings;
            EXPECT_GE(k.attribute("first").as_int(), lastFirst) << base << ": pairs of one first character together";
            lastFirst = k.attribute("first").as_int();
        }
        EXPECT_GT(kernings, 10) << base;

        const auto extra = files.find(dir + base + ".fntx");
        // The companion sheet is optional for a font; those without one are finished here.
        if (extra == files.end()) continue;
        pugi::xml_document extraDoc;
        ASSERT_TRUE(extraDoc.load_buffer(extra->second.data(), extra->second.size()));
        const pugi::xml_node root = extraDoc.child("font_extra");
        const std::string sheetName = dir + root.child("image").attribute("file").as_string();
        ASSERT_EQ(files.count(sheetName), 1u);
        const Decoded sheet = decode(files.at(sheetName));
        // The loops below start at the page size minus the sheet size, so a larger sheet would
        // make them start at negative coordinates.
        ASSERT_LE(sheet.w, image.w);
        ASSERT_LE(sheet.h, image.h);
        // The only character looked at in the companion file must be the same 'o' that the main
        // font was found to hold.
        EXPECT_EQ(root.child("chars").child("char").attribute("id").as_int(), 'o');
        // The corner the sheet is copied over holds no glyph pixels.
        for (int y = image.h - sheet.h; y < image.h; ++y)
            for (int x = image.w - sheet.w; x < image.w; ++x)
                ASSERT_EQ(image.rgba[(static_cast<size_t>(y) * image.w + x) * 4 + 3], 0) << base << " " << x << "," << y;
    }
}

TEST(GuiContent, TheFixedFontGridReadsAsItWasMade) {
    guicontent::FixFontSheet sheet;
    ASSERT_TRUE(guicontent::makeFixFontSheet(sheet));
    // The temporary map lives until the end of this statement, which is long enough because
    // decode() returns its own copy of the pixels.
    const Decoded image = decode(guicontent::makeGuiFiles().at("fonts/rpgfont.png"));
    ASSERT_EQ(image.w, sheet.width);
    ASSERT_EQ(image.h, sheet.height);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size()), sheet.rgba);
    // Packs a pixel with red in the lowest byte, so bytes 1, 2, 3, 4 give 0x04030201 on any host.
    // Alpha is cast first because a large value shifted by 24 does not fit a signed int.
    const auto word = [&](int x, int y) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.w + x) * 4];
        return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    const uint32_t separator = word(0, 0);
    EXPECT_EQ(sheet.chars.size(), 95u);
    for (unsigned char c : sheet.chars) {
        const guicontent::FixFontSheet::Cell& cell = sheet.cells.at(c);
        // Reads one pixel to the left, so no cell may start in column 0.
        EXPECT_EQ(word(cell.x - 1, cell.y), separator) << c;
        // Only the cell's top row is tested; lower rows are free to contain the separator's
        // colour.
        for (int x = cell.x; x < cell.x + cell.width; ++x) EXPECT_NE(word(x, cell.y), separator) << c;
        // A cell ending at the image's right edge has no separator after it. The edge test comes
        // first so that word() is not asked for a pixel beyond the row.
        EXPECT_EQ(cell.x + cell.width == image.w || word(cell.x + cell.width, cell.y) == separator, true) << c;
    }
}

}  // namespace
