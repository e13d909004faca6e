#include "tools/content/HudContent.h"

#include "tools/content/EnvironmentsContent.h"  // pngBytes
#include "tools/content/GameDataContent.h"      // synthWav
#include "tools/content/ScreensContent.h"

namespace orvocontent {

namespace {

// A flat picture with a darker border so each widget's extent shows.
std::string hudPng(int width, int height, unsigned seed) {
    const unsigned char r = static_cast<unsigned char>(60 + (seed * 53) % 160);
    const unsigned char g = static_cast<unsigned char>(60 + (seed * 97) % 160);
    const unsigned char b = static_cast<unsigned char>(60 + (seed * 31) % 160);
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool border = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = border ? r / 2 : r;
            p[1] = border ? g / 2 : g;
            p[2] = border ? b / 2 : b;
            p[3] = 230;
        }
    }
    return pngBytes(width, height, rgba);
}

}  // namespace

const std::vector<sHudImage>& hudImageTable() {
    static const std::vector<sHudImage> table = {
        {"images/HUD/HUD_coin_tag.png", 180, 50},
        {"images/HUD/HUD_tag_right.png", 160, 40},
        {"images/HUD/HUD_tag_left.png", 200, 40},
        {"images/HUD/HUD_hi_speed_icon.png", 48, 48},
        {"images/HUD/HUD_hi_speed_badge.png", 64, 40},
        {"images/HUD/HUD_tag_hi_speed.png", 160, 40},
        {"images/hit_effect.png", 128, 128},
        {"images/general/high_score_badge.png", 80, 80},
    };
    return table;
}

void addHudContent(FileMap& files) {
    unsigned seed = 1;
    for (const sHudImage& image : hudImageTable()) {
        if (files.count(image.path) == 0) files[image.path] = hudPng(image.width, image.height, seed);
        ++seed;
    }
    // The ramp the run places beside train crossings: 2 m wide, 4 m long, a trigger.
    sBoxModel ramp{"models/jumper/jumper.h3d", {{"jumper", {0, 0.3f, 0}, {1.0f, 0.3f, 2.0f}, {0.95f, 0.5f, 0.1f}}}, true};
    addBoxModel(files, ramp);
    files["sounds/nearmiss.wav"] = synthWav(900.0f, 500.0f, 0.35f, 7);
}

}  // namespace orvocontent
