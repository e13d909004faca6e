// The screens' content: the pictures of the boot, menu, themes and loading
// screens, the message box, the buttons, the HUD and the shared panels
// (coloured shapes with the icon or label that says what each button does,
// sizes from one table), the splash and loading JPEGs, the
// benchmark pipeline and its overlay material, the menu scenes' pipelines,
// the refraction shader, the button click and the garage model. The fonts'
// short names ("fonts/font_small.fnt", ...) are copies of the GUI's fonts
// below "fonts/basic/". Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap, Rgb
#include "tools/content/ScreenIcons.h"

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
        Clear,   // nothing but the marks painted over it
        Frame,   // a rounded border around a clear middle (a marker laid over a button)
        Plate,   // dark rounded plate with a gold rim (the counters)
        PanelTop,     // the parts of the stretching results panel: rounded top with its rim,
        PanelMiddle,  // the rim at the sides only,
        PanelBottom,  // rounded bottom with its rim
        TopStrip,     // the screens' top edge: a dark band with a gold line, clear below
        Wrapped,      // a gift box's part: rounded, with a red ribbon down its middle
    };
};

struct eMarkPlace {
    enum Enum {
        Auto,       // as paintScreenMarks places them
        IconLeft,   // the icon in the left third (a label of the code's own fills the rest)
        LabelTop,   // the label across the top quarter (a title over the code's widgets)
    };
};

struct sScreenImage {
    const char* path;
    int width, height;
    Rgb colour;
    eScreenShape::Enum shape;
    // What the picture says it does (drawn over the shape), and where.
    eScreenIcon::Enum icon = eScreenIcon::None;
    const char* label = nullptr;
    eMarkPlace::Enum place = eMarkPlace::Auto;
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
