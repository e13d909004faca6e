/*
 * Fills the file map with single-colour, slightly translucent pictures for the pause, crash,
 * revive, results and share controls. A path that is already in the map keeps its picture, so
 * content with its own artwork for one of these can be added before or after this.
 */
#include "tools/content/ReviveContent.h"

#include "tools/content/EnvironmentsContent.h"  // pngBytes

#include <vector>

namespace orvocontent {

void addReviveContent(FileMap& files) {
    struct {
        const char* path;
        int width, height;
        unsigned char r, g, b;
    } const images[] = {
        {"images/HUD/HUD_pause_button.png", 80, 80, 200, 200, 200},
        {"images/HUD/HUD_crash_time.png", 200, 60, 200, 60, 60},
        {"images/results_pause_menu/revive_panel.png", 400, 220, 40, 70, 140},
        {"images/results_pause_menu/button_revive.png", 240, 80, 60, 180, 60},
        {"images/results_pause_menu/button_skip.png", 160, 50, 150, 150, 150},
        {"images/results_pause_menu/results_main_menu_button.png", 120, 100, 90, 90, 200},
        {"images/results_pause_menu/results_restart_button.png", 120, 100, 90, 200, 90},
        {"images/general/share_button.png", 100, 100, 200, 160, 40},
    };
    for (const auto& image : images) {
        if (files.count(image.path) != 0) continue;
        // Four bytes per pixel, so the length is a multiple of four and the loop's i + 3 stays
        // inside.
        std::vector<unsigned char> rgba(static_cast<size_t>(image.width) * image.height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = image.r;
            rgba[i + 1] = image.g;
            rgba[i + 2] = image.b;
            rgba[i + 3] = 230;
        }
        files[image.path] = pngBytes(image.width, image.height, rgba);
    }
}

}  // namespace orvocontent
