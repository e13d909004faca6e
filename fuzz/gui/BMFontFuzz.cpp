// Arbitrary bytes as a bitmap font: the first byte chooses the root the input
// stands in for (the main document over a known buffered page, or a companion
// sheet merged into a known main font); the font is then measured and turned
// into quads over every byte value. Nothing may read outside the tables or the images.
#include "GuiFuzzSupport.h"

#include "gui/resources/Font.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const char kMainFont[] =
    "<font><common lineHeight=\"20\" base=\"16\" pages=\"1\" packed=\"0\"/><pages><page file=\"page.png\"/></pages>"
    "<chars count=\"2\"><char id=\"65\" x=\"0\" y=\"0\" width=\"10\" height=\"12\" xoffset=\"1\" yoffset=\"4\" "
    "xadvance=\"11\"/><char id=\"86\" x=\"10\" y=\"0\" width=\"10\" height=\"12\" xadvance=\"10\"/></chars>"
    "<kernings count=\"1\"><kerning first=\"65\" second=\"86\" amount=\"-2\"/></kernings></font>";

void registerImage(cGuiManager& gui, const char* name, int w, int h) {
    cImage* img = static_cast<cImage*>(gui.addResource(eGuiResourceType::Image, name));
    if (!img) return;
    img->setBuffered(true);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0x5A);
    img->load(px.data(), 0, static_cast<unsigned>(w), static_cast<unsigned>(h), eImageFormat::RGBA8);
}

void exercise(cBMFont* font) {
    std::string text;
    for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
    const unsigned n = static_cast<unsigned>(text.size());
    volatile int sink = font->getWidth(text.c_str(), n) + font->getStringIndexAt(text.c_str(), 500) +
                        font->cFont::getStringIndexAt("AVAV", 15) + font->getKerning(65, 86) + font->getHeight();
    (void)sink;
    std::vector<sFontVertex> v(static_cast<size_t>(n) * 4);
    font->processString(text.c_str(), v.data(), n * 4);
    font->drawString(cGuiManager::getSingleton()->getRenderer(), text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    guifuzz::MapLoader* files = nullptr;
    cGuiManager& gui = guifuzz::manager(&files);
    files->files.clear();
    const bool companion = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    registerImage(gui, "fz/page.png", 64, 64);
    registerImage(gui, "fz/extra.png", 16, 16);
    if (companion) {
        files->files["fz/a.fntx"] = input;
        files->files["fz/a.fnt"] = kMainFont;
    } else {
        files->files["fz/a.fnt"] = input;
    }
    cGuiResource* r = gui.loadResource(eGuiResourceType::Font, "fz/a.fnt", false);
    if (r && r->getType() == eGuiResourceType::BMFont) {
        exercise(static_cast<cBMFont*>(r));
        if (cGuiResource* extra = gui.findResource(eGuiResourceType::BMFont, "fz/a.fntx"))
            if (extra->getType() == eGuiResourceType::BMFont) exercise(static_cast<cBMFont*>(extra));
    }
    // Drop everything the input registered (the font, page images under any name, the companion).
    gui.releaseUnusedResources();
    return 0;
}
