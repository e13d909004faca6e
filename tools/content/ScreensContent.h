// The screens' content: the pictures of the boot, menu, themes and loading
// screens, the message box, the buttons and the shared panels (flat colours
// and shapes, sizes from one table), the splash and loading JPEGs, the
// benchmark pipeline and its overlay material, the menu scenes' pipelines,
// the refraction shader, the button click and the garage model. The fonts'
// short names ("fonts/font_small.fnt", ...) are copies of the GUI's fonts
// below "fonts/basic/". Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap, Rgb

#include <string>
#include <vector>

namespace orvocontent {

struct eScreenShape {
    enum Enum {
        Panel,   // filled rectangle with a dark border
        Button,  // rounded rectangle with a light top band
        Disc,    // filled circle
        Arrow,   // left-pointing arrow on a disc
        ArrowRight,  // the same arrow pointing right
        Cross,   // an X on a disc
        Lock,    // padlock: body and shackle
        Bar,     // plain filled rectangle, no border
        Stripes, // diagonal stripes (splash and loading pictures)
    };
};

struct sScreenImage {
    const char* path;
    int width, height;
    Rgb colour;
    eScreenShape::Enum shape;
};

// Every picture by path with its size, colour and shape (the JPEGs among them).
const std::vector<sScreenImage>& screenImageTable();
// The pixels of one picture, RGBA8 rows top first.
std::vector<unsigned char> screenImagePixels(const sScreenImage& image);

// The overlay colour the benchmark material draws with (the overlays' colour times the texture).
std::string benchmarkPipeline();
std::string benchmarkOverlayMaterial();
std::string benchmarkOverlayShader();
// The menu scenes' forward pipelines (clear colour, ambient pass, light loop, overlays).
std::string forwardColoringPipeline();
std::string forwardBloomPipeline();
// A shader that compiles under every preamble the level of detail chooses.
std::string dynRefractShader();

// Adds every file above to `files` (after the GUI's fonts are in, for the font copies).
void addScreensContent(FileMap& files);

}  // namespace orvocontent
