/*
 * Builds the GUI's content in memory as a map from relative path to bytes: material texts, bitmap
 * fonts with their PNG pages, and a sheet of fixed-height characters. makeGuiFiles drives this: it
 * stores the materials, parses a TrueType file and hands it to makeFont once per recipe, which
 * rasterises the characters, packs them on a page and describes them in XML. writeGuiFiles is the
 * separate step that puts such a map on disk. rasteriseText stands apart from that path: it turns
 * a string into a coverage mask and keeps its own bold face in static state between calls. Glyph
 * pixels carry straight alpha right up to the PNG encoder.
 */
#include "tools/guicontent/GuiContent.h"

#include <stb_truetype.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// Declared by hand so that a PNG can be had in memory instead of in a file. The signature must
// match the library's definition exactly, because C linkage gives the linker no argument types to
// compare.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace guicontent {

namespace {

// Shared by the three materials. The varyings vColor and vTexCoord are the link to the fragment
// programs, so a rename here has to be repeated in each of them.
const char* const kVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec4 aColor;\n"
    "attribute vec2 aTexCoord0;\n"
    "uniform mat4 uTransform;\n"
    "varying vec4 vColor;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_Position = uTransform * aPosition;\n"
    "    vColor = aColor;\n"
    "    vTexCoord = aTexCoord0;\n"
    "}\n";

// Pastes the blend table in unquoted and both programs between @" and "@. Nothing is escaped, so a
// shader text must not contain the closing pair "@ itself.
std::string material(const char* blend, const char* fragment) {
    std::string text = "// GUI material: blending, then the GLSL ES programs as verbatim strings.\n{\n";
    text += "AlphaBlend = ";
    text += blend;
    text += "\nVertexShader = @\"";
    text += kVertexShader;
    text += "\"@\nFragmentShader = @\"";
    text += fragment;
    text += "\"@\n}\n";
    return text;
}

// Four bytes in the order PNG rows want them. Canvas hands its pixel array out as plain bytes, so
// adding or reordering a field here would change every picture.
struct Rgba {
    unsigned char r, g, b, a;
};

// Rows run top first without padding, so pixel (x, y) sits at y * width + x. at() does no range
// check and callers keep inside the size; png() needs at least one pixel, since it takes the
// address of the first.
struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Canvas(int w, int h, Rgba fill = {0, 0, 0, 0}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    std::string png() const { return encodePng(&pixels[0].r, width, height); }
    std::string raw() const {
        return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    }
};

// Straight (not premultiplied) "over" of a colour with coverage `alpha`.
void blendOver(Rgba& dst, Rgba src, float alpha) {
    // The colours are weighted by their share of the resulting alpha and divided by it again,
    // which keeps them straight. White at coverage 0.5 over a clear pixel gives 255 with alpha
    // 128, not a grey; the same white over opaque black gives 128 with alpha 255.
    const float sa = alpha * src.a / 255.0f;
    const float da = dst.a / 255.0f;
    const float oa = sa + da * (1 - sa);
    // Both sides are fully clear here, and the division in mix would be by zero. The destination
    // stays as it was.
    if (oa <= 0) return;
    auto mix = [&](unsigned char s, unsigned char d) {
        return static_cast<unsigned char>(std::lround((s * sa + d * da * (1 - sa)) / oa));
    };
    dst = {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), static_cast<unsigned char>(std::lround(oa * 255))};
}

// A coverage bitmap of one glyph.
struct Bitmap {
    // get() answers 0 outside the bitmap, which lets renderGlyph look at neighbours beyond the
    // edge when it grows an outline or shifts a shadow.
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;
    unsigned char get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return alpha[static_cast<size_t>(y) * width + x];
    }
};

// Plain is white ink only. Outline puts black under and one pixel around the ink; Shadow puts
// black at 60 percent one pixel right and down.
enum class Style { Plain, Outline, Shadow };

// The place x, y on the page is unknown until packGlyphs sets it. A width of 0 marks a character
// without pixels, such as the space, which is neither packed nor drawn but still gets its element
// and advance.
struct Glyph {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xoffset = 0, yoffset = 0, xadvance = 0;
    Canvas image{0, 0};
};

// The coin: a gold disc with a darker rim and a light mark, `size` pixels across.
Canvas coin(int size) {
    Canvas c(size, size);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distances are taken from pixel centres, hence the half, so the disc is symmetric for
            // odd and even sizes.
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Coverage falls from 1 to 0 over the outermost pixel, which smooths the edge. With a
            // size of 17 the radius is 8.5, and a pixel centre 8 away from the middle gets 0.5.
            const float cover = std::clamp(r - d, 0.0f, 1.0f);
            if (cover <= 0) continue;
            Rgba colour = d > r * 0.72f ? Rgba{196, 132, 16, 255} : Rgba{255, 206, 48, 255};
            // The mark is a slanted stripe: its middle lies at dx = -0.3 * dy, so it leans to the
            // right at the top, and the second test keeps it within half the radius.
            if (std::fabs(dx + dy * 0.3f) < r * 0.14f && d < r * 0.5f) colour = Rgba{255, 244, 170, 255};
            blendOver(c.at(x, y), colour, cover);
        }
    }
    return c;
}

// With coinOnCompanion the page keeps the font's own letter "o" and the coin goes to a second
// sheet; without it the coin takes the place of "o" on the page itself.
struct FontRecipe {
    const char* name;  // below fonts/basic/
    float pixelHeight;
    Style style;
    bool coinOnCompanion;
};

const FontRecipe kFonts[] = {
    {"font", 24, Style::Plain, true},
    {"font_big", 40, Style::Plain, false},
    {"font_small", 16, Style::Plain, false},
    {"font_small_outline", 16, Style::Outline, false},
    {"font_small_shadow", 16, Style::Shadow, false},
};

// An empty file counts as a failure too, so after a true result the buffer has at least one byte
// to hand to the font parser.
bool readFile(const char* path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

// Renders one character of the TrueType font in a style; the image has a
// margin of `pad` pixels where the style needs it.
Glyph renderGlyph(const stbtt_fontinfo& info, float scale, int ascent, int codepoint, Style style) {
    Glyph g;
    g.id = codepoint;
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, codepoint, &advance, &lsb);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box is in pixels relative to the pen on the base line with y pointing down, so y0 is
    // negative for ink above the line.
    stbtt_GetCodepointBitmapBox(&info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    Bitmap bm;
    bm.width = std::max(0, x1 - x0);
    bm.height = std::max(0, y1 - y0);
    bm.alpha.assign(static_cast<size_t>(bm.width) * bm.height, 0);
    if (bm.width > 0 && bm.height > 0)
        stbtt_MakeCodepointBitmap(&info, bm.alpha.data(), bm.width, bm.height, bm.width, scale, scale, codepoint);
    // The outline reaches one pixel to each side. The shadow gets two on each side, although it
    // falls only to the right and down; the offsets below take the padding back out.
    const int pad = style == Style::Plain ? 0 : style == Style::Outline ? 1 : 2;
    g.xadvance = static_cast<int>(std::lround(advance * scale)) + (style == Style::Plain ? 0 : 1);
    if (bm.width == 0 || bm.height == 0) return g;  // the space: an advance, no pixels
    g.width = bm.width + 2 * pad;
    g.height = bm.height + 2 * pad;
    // The outline's pixel left of the letter sits at the letter's own bearing (the advance's extra
    // pixel is its room), so a text's ink starts at its label's left edge, not one pixel before it.
    g.xoffset = x0 - pad + (style == Style::Outline ? pad : 0);
    // Turns the base line distance into one from the top of the line. The ascent passed in is
    // already in pixels: with 15, y0 = -12 and a padding of 1 the image starts at row 2.
    g.yoffset = ascent + y0 - pad;
    g.image = Canvas(g.width, g.height);
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const int bx = x - pad, by = y - pad;
            if (style == Style::Outline) {
                // The strongest coverage among the pixel and its eight neighbours becomes the
                // black coverage, which widens the letter by one pixel and keeps its soft edge.
                int m = 0;
                for (int oy = -1; oy <= 1; ++oy)
                    for (int ox = -1; ox <= 1; ++ox) m = std::max(m, static_cast<int>(bm.get(bx + ox, by + oy)));
                blendOver(g.image.at(x, y), black, m / 255.0f);
            } else if (style == Style::Shadow) {
                // Reading one pixel up and to the left moves the shadow one pixel down and to the
                // right.
                blendOver(g.image.at(x, y), black, 0.6f * bm.get(bx - 1, by - 1) / 255.0f);
            }
            // White goes on last in each style, so the letter covers the black beneath it and only
            // the rest of the outline or shadow shows.
            blendOver(g.image.at(x, y), white, bm.get(bx, by) / 255.0f);
        }
    }
    return g;
}

// Shelf packing in id order, one pixel apart; the `reserveW` × `reserveH`
// corner at the lower right stays empty. Returns the page height (a power of two).
int packGlyphs(std::vector<Glyph>& glyphs, int pageWidth, int reserveW, int reserveH) {
    // Each attempt places the glyphs from the start, so positions left by a failed height are
    // overwritten. Only the height grows; a glyph must fit a row by itself, with its width plus
    // two no larger than the page width, because that is not tested again after a wrap.
    for (int height = 64;; height *= 2) {
        int x = 1, y = 1, shelf = 0;
        bool fits = true;
        for (Glyph& g : glyphs) {
            if (g.width == 0) continue;
            // The extra pixel keeps a clear column at the right edge. On a page 256 wide, a glyph
            // of 8 at x = 250 would need 259 and opens a new shelf below the tallest glyph of the
            // current one.
            if (x + g.width + 1 > pageWidth) {
                x = 1;
                y += shelf + 1;
                shelf = 0;
            }
            g.x = x;
            g.y = y;
            x += g.width + 1;
            shelf = std::max(shelf, g.height);
            // A glyph that would touch the reserved corner makes the page taller instead of being
            // moved. With a reserve of 19 on a 256 by 128 page, it may pass column 236 only if it
            // ends at row 108 or above. With a reserve of 0 the ordinary margins already satisfy
            // this test.
            const bool inCorner = g.x + g.width > pageWidth - reserveW - 1 && g.y + g.height > height - reserveH - 1;
            if (g.y + g.height + 1 > height || inCorner) {
                fits = false;
                break;
            }
        }
        if (fits) return height;
    }
}

// Starts with a space, so calls can be chained straight after an element's name. The values are
// integers and need no XML escaping.
std::string attr(const char* name, int value) {
    return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

// Used for the page's characters and for the companion's coin. The page number is fixed at 0
// because makeFont puts all glyphs of a font on one page.
std::string charElement(const Glyph& g) {
    return "    <char" + attr("id", g.id) + attr("x", g.x) + attr("y", g.y) + attr("width", g.width) +
           attr("height", g.height) + attr("xoffset", g.xoffset) + attr("yoffset", g.yoffset) +
           attr("xadvance", g.xadvance) + " page=\"0\" chnl=\"15\"/>\n";
}

// Makes one font's files: the page and its description, plus the companion sheet and its
// description where the recipe asks for them. The caller keeps the parsed font and its bytes alive
// throughout.
bool makeFont(const stbtt_fontinfo& info, const FontRecipe& recipe, Files& files) {
    const float scale = stbtt_ScaleForPixelHeight(&info, recipe.pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    // The descent is negative in the font's units, so subtracting it adds the part below the base
    // line.
    const int lineHeight = static_cast<int>(std::lround((ascent - descent + gap) * scale));
    // Seven tenths of the font's height, rounded: 24 gives 17, 40 gives 28 and 16 gives 11.
    const int coinSize = static_cast<int>(std::lround(recipe.pixelHeight * 0.7f));

    std::vector<Glyph> glyphs;
    for (int c = 32; c < 127; ++c) {
        // The coin is the same in each style, without outline or shadow. Its lower edge rests on
        // the base line, and the offset of 1 with an advance of two more than its size leaves a
        // clear pixel on either side.
        if (c == 'o' && !recipe.coinOnCompanion) {
            Glyph g;
            g.id = c;
            g.width = g.height = coinSize;
            g.xoffset = 1;
            g.yoffset = base - coinSize;
            g.xadvance = coinSize + 2;
            g.image = coin(coinSize);
            glyphs.push_back(g);
            continue;
        }
        glyphs.push_back(renderGlyph(info, scale, base, c, recipe.style));
    }
    const int pageWidth = recipe.pixelHeight > 30 ? 512 : 256;
    // The coin plus a clear pixel on each side. It is both the corner kept free on the page and
    // the size of the companion sheet, so the two have to stay equal for the merge to fit.
    const int companionSize = recipe.coinOnCompanion ? coinSize + 2 : 0;
    // Fills in each glyph's place, so it has to run before the copy below and before the elements
    // are written.
    const int pageHeight = packGlyphs(glyphs, pageWidth, companionSize, companionSize);
    Canvas page(pageWidth, pageHeight);
    // A plain copy is enough, because packed glyphs never overlap. Glyphs without pixels have a
    // height of 0 and are passed over.
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) page.at(g.x + x, g.y + y) = g.image.at(x, y);

    // Kerning pairs the font defines among the printable characters, grouped by the first.
    std::string kernings;
    // The count stands in the XML before the pairs, so they are collected first.
    int kerningCount = 0;
    for (int a = 32; a < 127; ++a) {
        for (int b = 32; b < 127; ++b) {
            if ((a == 'o' || b == 'o')) continue;  // the coin keeps no pairs
            // Rounded to whole pixels like the advances. A pair that moves the pen by less than
            // half a pixel becomes 0 and is left out.
            const int k = static_cast<int>(std::lround(stbtt_GetCodepointKernAdvance(&info, a, b) * scale));
            if (k == 0) continue;
            kernings += "    <kerning" + attr("first", a) + attr("second", b) + attr("amount", k) + "/>\n";
            ++kerningCount;
        }
    }

    const std::string dir = "fonts/basic/";
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n";
    xml += std::string("  <info face=\"DejaVu Sans\"") + attr("size", static_cast<int>(recipe.pixelHeight)) +
           " bold=\"0\" italic=\"0\" unicode=\"0\" padding=\"0,0,0,0\" spacing=\"1,1\"/>\n";
    xml += "  <common" + attr("lineHeight", lineHeight) + attr("base", base) + attr("scaleW", pageWidth) +
           attr("scaleH", pageHeight) + attr("pages", 1) + attr("packed", 0) + "/>\n";
    xml += std::string("  <pages>\n    <page id=\"0\" file=\"") + recipe.name + ".png\"/>\n  </pages>\n";
    xml += "  <chars" + attr("count", static_cast<int>(glyphs.size())) + ">\n";
    for (const Glyph& g : glyphs) xml += charElement(g);
    xml += "  </chars>\n  <kernings" + attr("count", kerningCount) + ">\n" + kernings + "  </kernings>\n</font>\n";
    // The XML names its picture without the directory, so both files share one directory and the
    // base name from the recipe.
    files[dir + recipe.name + ".fnt"] = xml;
    files[dir + recipe.name + ".png"] = page.png();

    if (recipe.coinOnCompanion) {
        // The companion sheet: the coin as "o", merged into the page's lower right corner.
        Canvas sheet(companionSize, companionSize);
        const Canvas c = coin(coinSize);
        // The shift by one leaves the clear border around the coin, matching the x and y of 1
        // given to its element below.
        for (int y = 0; y < coinSize; ++y)
            for (int x = 0; x < coinSize; ++x) sheet.at(1 + x, 1 + y) = c.pixels[static_cast<size_t>(y) * coinSize + x];
        Glyph g;
        g.id = 'o';
        g.x = 1;
        g.y = 1;
        g.width = g.height = coinSize;
        g.xoffset = 1;
        // The reader places the glyph's lower edge at -(height) - yoffset above the line's
        // lower edge: this puts it on the base line.
        g.yoffset = -coinSize - (lineHeight - base);
        g.xadvance = coinSize + 2;
        std::string extra = "<?xml version=\"1.0\"?>\n<font_extra>\n";
        extra += std::string("  <image file=\"") + recipe.name + "_extra.png\"/>\n";
        extra += "  <common" + attr("rowSpacing", 2) + "/>\n";
        extra += "  <chars" + attr("count", 1) + ">\n" + charElement(g) + "  </chars>\n</font_extra>\n";
        files[dir + recipe.name + ".fntx"] = extra;
        files[dir + recipe.name + "_extra.png"] = sheet.png();
    }
    return true;
}

}  // namespace

// The regular face feeds the GUI fonts and the fixed sheet, the bold one feeds rasteriseText. Both
// are absolute system paths, so the content can be built only where these fonts are installed.
const char* trueTypePath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
const char* boldTrueTypePath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

// Treats each byte as one code point, so text beyond ASCII is read as Latin-1 and not as UTF-8. It
// returns false only if the font cannot be loaded; empty text or text of spaces succeeds with an
// empty mask.
bool rasteriseText(const std::string& text, float pixelHeight, TextMask& out, std::string* error) {
    // The font is read once; its bytes never change, so every call gives the same pixels.
    static std::vector<unsigned char> ttf;
    // The parsed font points into ttf, so that buffer must not change once ready is set. A failed
    // load leaves ready false, and the next call tries again.
    static stbtt_fontinfo info;
    static bool ready = false;
    if (!ready) {
        if (!readFile(boldTrueTypePath(), ttf) ||
            !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
            if (error) *error = std::string("cannot read ") + boldTrueTypePath() + " (fonts-dejavu-core)";
            ttf.clear();
            return false;
        }
        ready = true;
    }
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    // The line gap is left out, since a single line is drawn.
    const int lineHeight = static_cast<int>(std::lround((ascent - descent) * scale));
    // Pen positions first (advance plus kerning), then every glyph drawn at its place.
    std::vector<int> pens;
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        pens.push_back(pen);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, c, &advance, &lsb);
        pen += static_cast<int>(std::lround(advance * scale));
        if (i + 1 < text.size())
            pen += static_cast<int>(
                std::lround(stbtt_GetCodepointKernAdvance(&info, c, static_cast<unsigned char>(text[i + 1])) * scale));
    }
    // Two more than the text needs, for a clear pixel on each side; the drawing below starts at 1
    // to match. The lower bound of 1 covers kerning that pulls the pen back.
    const int width = std::max(1, pen + 2), height = std::max(1, lineHeight + 2);
    std::vector<unsigned char> line(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&info, c, scale, scale, &x0, &y0, &x1, &y1);
        const int bw = x1 - x0, bh = y1 - y0;
        if (bw <= 0 || bh <= 0) continue;
        std::vector<unsigned char> glyph(static_cast<size_t>(bw) * bh, 0);
        stbtt_MakeCodepointBitmap(&info, glyph.data(), bw, bh, bw, scale, scale, c);
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                const int px = 1 + pens[i] + x0 + x, py = 1 + base + y0 + y;
                // Ink that reaches past its advance and the margin is cut off here instead of
                // being written outside the buffer.
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                unsigned char& dst = line[static_cast<size_t>(py) * width + px];
                // Kerned neighbours can share pixels, so coverage is added and capped: 200 and 100
                // give 255, where a plain byte sum would wrap to 44.
                dst = static_cast<unsigned char>(std::min(255, dst + glyph[static_cast<size_t>(y) * bw + x]));
            }
        }
    }
    // Cut to the inked box, so callers centre what shows.
    int minX = width, minY = height, maxX = -1, maxY = -1;
    // The bounds are inclusive and start inverted, so maxX stays -1 when no pixel has ink. Columns
    // 3 to 10 give a width of 8.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!line[static_cast<size_t>(y) * width + x]) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    // Reset before the early return, so a caller who reuses a mask does not keep the previous text
    // in it.
    out = TextMask();
    if (maxX < 0) return true;
    out.width = maxX - minX + 1;
    out.height = maxY - minY + 1;
    out.alpha.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.alpha[static_cast<size_t>(y) * out.width + x] = line[static_cast<size_t>(y + minY) * width + x + minX];
    return true;
}

// Blends with straight alpha, the form in which blendOver leaves the font pages' pixels. The
// vertex colour and uColor both multiply the texture.
std::string defaultMaterial() {
    return material("{ enabled = true, src = \"src_alpha\", dst = \"one_minus_src_alpha\" }",
                    "precision mediump float;\n"
                    "uniform sampler2D uSampler0;\n"
                    "uniform vec4 uColor;\n"
                    "varying vec4 vColor;\n"
                    "varying vec2 vTexCoord;\n"
                    "void main() {\n"
                    "    gl_FragColor = texture2D(uSampler0, vTexCoord) * vColor * uColor;\n"
                    "}\n");
}

// The source factor is one, so the colour must arrive already multiplied by its alpha. A tint of
// alpha 0.5 therefore halves the texture's colour as well as its alpha, and fades it evenly.
std::string premulMaterial() {
    // Textures with premultiplied alpha: the tint is premultiplied as well.
    return material("{ enabled = true, src = \"one\", dst = \"one_minus_src_alpha\" }",
                    "precision mediump float;\n"
                    "uniform sampler2D uSampler0;\n"
                    "uniform vec4 uColor;\n"
                    "varying vec4 vColor;\n"
                    "varying vec2 vTexCoord;\n"
                    "void main() {\n"
                    "    vec4 tint = vColor * uColor;\n"
                    "    gl_FragColor = texture2D(uSampler0, vTexCoord) * vec4(tint.rgb * tint.a, tint.a);\n"
                    "}\n");
}

// The destination factor of one keeps what is behind and adds to it, so black adds nothing and
// alpha sets how much light is added.
std::string particleMaterial() {
    // Additive, for glowing particles.
    return material("{ enabled = true, src = \"src_alpha\", dst = \"one\" }",
                    "precision mediump float;\n"
                    "uniform sampler2D uSampler0;\n"
                    "uniform vec4 uColor;\n"
                    "varying vec4 vColor;\n"
                    "varying vec2 vTexCoord;\n"
                    "void main() {\n"
                    "    gl_FragColor = texture2D(uSampler0, vTexCoord) * vColor * uColor;\n"
                    "}\n");
}

// Expects tightly packed RGBA rows, top first, and returns an empty string if the encoder gives
// nothing. The encoder's buffer comes from malloc, so it is copied and released with free; the
// explicit length matters because PNG data contains zero bytes.
std::string encodePng(const unsigned char* rgba, int width, int height) {
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba, width * 4, width, height, 4, &length);
    if (!png) return std::string();
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<size_t>(length));
    std::free(png);
    return bytes;
}

// Draws the printable ASCII characters into cells of equal height and varying width, set off by
// magenta lines. It loads the font itself, so it can be called without makeGuiFiles.
bool makeFixFontSheet(FixFontSheet& sheet, std::string* error) {
    std::vector<unsigned char> ttf;
    if (!readFile(trueTypePath(), ttf)) {
        if (error) *error = std::string("cannot read ") + trueTypePath();
        return false;
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = "not a TrueType font";
        return false;
    }
    const int glyphHeight = 12;
    const float scale = stbtt_ScaleForPixelHeight(&info, 11);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    const int width = 128;
    const Rgba separator{255, 0, 255, 255};

    sheet.chars.clear();
    // makeGuiFiles stores this string and the picture but no cell rectangles, so the order of the
    // characters is what ties them to the cells. Both must run in the same order.
    for (int c = 32; c < 127; ++c) sheet.chars += static_cast<char>(c);
    // Cells left to right, one separator column before each, rows one separator row apart.
    std::vector<std::pair<int, FixFontSheet::Cell>> cells;
    int x = 1, y = 0;
    for (unsigned char c : sheet.chars) {
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, c, &advance, &lsb);
        // At least two pixels, so a very narrow character still gets a visible cell between its
        // separators.
        const int w = std::max(2, static_cast<int>(std::lround(advance * scale)));
        // Room for a separator column on the right is part of the test: on a width of 128, a cell
        // of 7 at x = 120 still fits and leaves column 127, while one at 121 moves to the next
        // row.
        if (x + w + 1 > width) {
            x = 1;
            y += glyphHeight + 1;
        }
        cells.push_back({c, {x, y, w}});
        x += w + 1;
    }
    const int height = y + glyphHeight;
    // The whole sheet starts in the separator colour and the cells are cut out of it. The lines
    // between them, and the unused end of a row, are what remains.
    Canvas canvas(width, height, separator);
    for (const auto& entry : cells) {
        const FixFontSheet::Cell& cell = entry.second;
        for (int py = 0; py < glyphHeight; ++py)
            for (int px = 0; px < cell.width; ++px) canvas.at(cell.x + px, cell.y + py) = Rgba{0, 0, 0, 0};
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&info, entry.first, scale, scale, &x0, &y0, &x1, &y1);
        const int bw = x1 - x0, bh = y1 - y0;
        if (bw <= 0 || bh <= 0) continue;
        std::vector<unsigned char> alpha(static_cast<size_t>(bw) * bh, 0);
        stbtt_MakeCodepointBitmap(&info, alpha.data(), bw, bh, bw, scale, scale, entry.first);
        for (int py = 0; py < bh; ++py) {
            for (int px = 0; px < bw; ++px) {
                const int cx = x0 + px, cy = base + y0 + py;
                // Rows 0 and glyphHeight - 1 stay clear, so no glyph pixel can look like a separator.
                if (cx < 0 || cx >= cell.width || cy < 1 || cy >= glyphHeight - 1) continue;
                const unsigned char a = alpha[static_cast<size_t>(py) * bw + px];
                // Coverage goes into alpha under full white. Pixels without coverage keep the
                // clear black from the cell's fill.
                if (a) canvas.at(cell.x + cx, cell.y + cy) = Rgba{255, 255, 255, a};
            }
        }
        sheet.cells[static_cast<unsigned char>(entry.first)] = cell;
    }
    // Characters without ink leave the loop above early, so this pass is what gives the space its
    // cell.
    for (const auto& entry : cells) sheet.cells[static_cast<unsigned char>(entry.first)] = entry.second;
    sheet.width = width;
    sheet.height = height;
    sheet.glyphHeight = glyphHeight;
    sheet.rgba = canvas.raw();
    return true;
}

// On a font error the result still holds the three materials, so an incomplete map shows itself
// through the error text and not through an empty result.
Files makeGuiFiles(std::string* error) {
    Files files;
    files["engine/gui-gles20/default.gmt"] = defaultMaterial();
    files["engine/gui-gles20/premul.gmt"] = premulMaterial();
    files["engine/gui-gles20/particle.gmt"] = particleMaterial();

    std::vector<unsigned char> ttf;
    if (!readFile(trueTypePath(), ttf)) {
        if (error) *error = std::string("cannot read ") + trueTypePath() + " (fonts-dejavu-core)";
        return files;
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        if (error) *error = "not a TrueType font";
        return files;
    }
    // The recipes share one parsed font, which points into ttf; both live until the end of this
    // function, while the finished files hold their own bytes.
    for (const FontRecipe& recipe : kFonts) makeFont(info, recipe, files);

    FixFontSheet sheet;
    // If the sheet fails, its two entries are left out and the error is set, but the fonts made
    // before it stay in the map.
    if (makeFixFontSheet(sheet, error)) {
        files["fonts/rpgfont.fixfnt"] = sheet.chars;
        files["fonts/rpgfont.png"] =
            encodePng(reinterpret_cast<const unsigned char*>(sheet.rgba.data()), sheet.width, sheet.height);
    }
    return files;
}

// Existing files are overwritten. The first failure ends the run and leaves the files written
// before it in place.
bool writeGuiFiles(const std::string& root, const Files& files, std::string* error) {
    for (const auto& entry : files) {
        const std::string path = root + "/" + entry.first;
        // Makes each parent directory in turn: "out/fonts/a.png" gives "out", then "out/fonts".
        // The search starts at 1 to skip the leading slash of an absolute root. The result of
        // mkdir is ignored because it also fails for a directory that exists; a directory that is
        // really absent shows when the file cannot be opened.
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        // Binary mode keeps the PNG bytes free of line-end translation on platforms that do it.
        std::ofstream out(path, std::ios::binary);
        out.write(entry.second.data(), static_cast<std::streamsize>(entry.second.size()));
        if (!out) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace guicontent
