// The GUI's content, made from code: the shader materials under
// "engine/gui-gles20/", the bitmap fonts under "fonts/basic/" (rasterised
// from DejaVu Sans with kerning pairs; "o" is the coin symbol, on a companion
// sheet for font.fnt) and the fixed font "fonts/rpgfont.fixfnt" with its grid
// image. Two runs give the same bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace guicontent {

// Every file by its name below the data root. Fonts need the TrueType font;
// without it `error` says why and only the materials are returned.
typedef std::map<std::string, std::string> Files;
Files makeGuiFiles(std::string* error = nullptr);

// The material descriptions alone (no font file needed).
std::string defaultMaterial();
std::string premulMaterial();
std::string particleMaterial();

// The TrueType font the fonts are rasterised from.
const char* trueTypePath();

// An RGBA8 image as PNG bytes (rows top first).
std::string encodePng(const unsigned char* rgba, int width, int height);

// The fixed font's image (the separator colour in the top left pixel) and the
// characters in image order, with every cell's rectangle as cut.
struct FixFontSheet {
    std::string chars;
    int width = 0, height = 0, glyphHeight = 0;
    std::string rgba;  // width × height × 4, top row first
    struct Cell {
        int x, y, width;
    };
    std::map<unsigned char, Cell> cells;
};
bool makeFixFontSheet(FixFontSheet& sheet, std::string* error = nullptr);

// The coverage (0 to 255, rows top first) of one line of text in DejaVu Sans
// Bold at a pixel height, cut to its inked box: the labels drawn into the
// screens' pictures. False (and `error`) without the font.
struct TextMask {
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;
};
bool rasteriseText(const std::string& text, float pixelHeight, TextMask& out, std::string* error = nullptr);
const char* boldTrueTypePath();

// Writes every file below `root` (directories made as needed).
bool writeGuiFiles(const std::string& root, const Files& files, std::string* error = nullptr);

}  // namespace guicontent
