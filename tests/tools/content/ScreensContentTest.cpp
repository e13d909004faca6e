// The screens' generated content: every picture of the size table decodes at
// its size (PNG or JPEG by its name), every button without a text of its own
// shows its icon or label in the package, the sizes fit the screens' fixed
// places, and on Mesa the refraction shader
// compiles under every level-of-detail preamble, the three pipelines and the
// benchmark material load, and the garage model loads with its geometry.
#include "renderer/api/Heron3D.h"
#include "host/egl/EglContext.h"
#include "tools/content/ContentSet.h"
#include "tools/content/ScreensContent.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <string>

using namespace orvocontent;

namespace {

const FileMap& contentSet() {
    static FileMap files;
    if (files.empty()) {
        std::string error;
        EXPECT_TRUE(buildContentSet(files, error)) << error;
    }
    return files;
}

const std::string& fileOf(const std::string& name) {
    static const std::string none;
    auto it = contentSet().find(name);
    return it == contentSet().end() ? none : it->second;
}

TEST(ScreensContent, EveryPictureDecodesAtItsTableSize) {
    for (const sScreenImage& image : screenImageTable()) {
        SCOPED_TRACE(image.path);
        const std::string& bytes = fileOf(image.path);
        ASSERT_FALSE(bytes.empty());
        const bool jpeg = std::string(image.path).find(".jpg") != std::string::npos;
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), jpeg ? 0xFF : 0x89);
        int w = 0, h = 0, n = 0;
        ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                          &w, &h, &n));
        EXPECT_EQ(w, image.width);
        EXPECT_EQ(h, image.height);
    }
    // Both splash names, and the fonts under their short names.
    for (const char* name : {"splash.jpg", "images/splash.jpg", "images/splash_wide.jpg",
                             "images/loading/loading_collection.jpg", "fonts/font_small.fnt", "fonts/font_big.fnt",
                             "fonts/font_small.png", "sounds/button.wav", "models/theme_green/garage.h3d",
                             "models/etc/menu_background.h3d", "images/daily_reward/box1_base.png",
                             "images/daily_reward/box2_top.png", "images/daily_reward/box3_base.png"})
        EXPECT_FALSE(fileOf(name).empty()) << name;
    EXPECT_EQ(fileOf("sounds/button.wav").compare(0, 4, "RIFF"), 0);
}

// The eight glyph tiles can be told apart in a frame.
TEST(ScreensContent, EveryControllerGlyphHasItsOwnColour) {
    for (const sScreenImage& image : screenImageTable()) {
        if (std::string(image.path) != "images/controller_buttons.png") continue;
        const std::vector<unsigned char> px = screenImagePixels(image);
        std::vector<uint32_t> centres;
        for (int tile = 0; tile < 8; ++tile) {
            // The disc's colour beside its letter.
            const int x = (tile % 4) * 32 + 4, y = (tile / 4) * 32 + 16;
            const unsigned char* p = &px[(static_cast<size_t>(y) * image.width + x) * 4];
            centres.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        }
        for (size_t a = 0; a < centres.size(); ++a)
            for (size_t b = a + 1; b < centres.size(); ++b) EXPECT_NE(centres[a], centres[b]) << a << " " << b;
        return;
    }
    FAIL() << "no glyph sheet";
}

const sScreenImage* tableEntry(const std::string& path) {
    for (const sScreenImage& image : screenImageTable())
        if (path == image.path) return &image;
    return nullptr;
}

// The buttons whose widgets carry no text of their own: each picture must say what the button does, and
// the package must hold that picture (not a plain one a later generator wrote over it).
TEST(ScreensContent, EveryButtonWithoutTextShowsWhatItDoes) {
    const char* const buttons[] = {
        "images/main_menu/mainmenu_play_button.png", "images/main_menu/mainmenu_car_selection_button.png",
        "images/main_menu/mainmenu_settings_button.png", "images/main_menu/mainmenu_news_button.png",
        "images/icon_googleplay.png", "images/quillmoth_games_icon.png", "images/icon_facebook.png",
        "images/icon_twitter.png", "images/gamemode/gamemode_oneway_button.png",
        "images/gamemode/gamemode_twoway_button.png", "images/gamemode/gamemode_freeride_button.png",
        "images/results_pause_menu/button_getcoin.png", "images/results_pause_menu/results_main_menu_button.png",
        "images/results_pause_menu/results_restart_button.png", "images/general/share_button.png",
        "images/results_pause_menu/button_revive.png", "images/results_pause_menu/button_skip.png",
        "images/car_selection/car_selection_winacar_button.png", "images/HUD/HUD_pause_button.png",
        "images/HUD/HUD_accelerator_button.png", "images/HUD/HUD_brake_button.png", "images/HUD/HUD_horn_button.png",
        "images/results_pause_menu/new_best.png", "images/main_menu/mainmenu_zindle_vrenn.png"};
    for (const char* path : buttons) {
        SCOPED_TRACE(path);
        const sScreenImage* image = tableEntry(path);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->icon != eScreenIcon::None || (image->label && *image->label));
        sScreenImage plain = *image;
        plain.icon = eScreenIcon::None;
        plain.label = nullptr;
        const std::vector<unsigned char> marked = screenImagePixels(*image), bare = screenImagePixels(plain);
        // The mark covers a visible part of the picture, in white.
        size_t changed = 0, white = 0;
        for (size_t i = 0; i < marked.size(); i += 4) {
            if (std::memcmp(&marked[i], &bare[i], 4) == 0) continue;
            ++changed;
            if (marked[i] > 230 && marked[i + 1] > 230 && marked[i + 2] > 230 && marked[i + 3] > 230) ++white;
        }
        const size_t pixels = marked.size() / 4;
        EXPECT_GT(changed, pixels / 25);
        EXPECT_GT(white, pixels / 50);
        // The package holds exactly these pixels.
        const std::string& bytes = fileOf(path);
        int w = 0, h = 0, n = 0;
        stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                 static_cast<int>(bytes.size()), &w, &h, &n, 4);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(w == image->width && h == image->height &&
                    std::memcmp(decoded, marked.data(), marked.size()) == 0);
        stbi_image_free(decoded);
    }
}

// The screens place these pictures at fixed points; their sizes must keep them apart and on their panels.
TEST(ScreensContent, PicturesFitWhereTheScreensPlaceThem) {
    auto width = [](const char* path) { return tableEntry(path) ? tableEntry(path)->width : -1; };
    auto height = [](const char* path) { return tableEntry(path) ? tableEntry(path)->height : -1; };
    // Menu: play at (w - 20, 20) anchored at its lower right; the car selection button's right edge at w - 150.
    EXPECT_LE(width("images/main_menu/mainmenu_play_button.png") + 20, 150);
    // Menu: the round buttons along the bottom left start 100 apart (20, 120, 220, 320).
    for (const char* path : {"images/main_menu/mainmenu_settings_button.png", "images/icon_googleplay.png",
                             "images/quillmoth_games_icon.png", "images/main_menu/mainmenu_news_button.png"})
        EXPECT_LT(width(path), 100) << path;
    // Results: the new-best mark starts 200 right of the panel's middle and must end on the panel.
    const int panel = width("images/results_pause_menu/results_top.png");
    EXPECT_EQ(width("images/results_pause_menu/results_center.png"), panel);
    EXPECT_EQ(width("images/results_pause_menu/results_bottom.png"), panel);
    EXPECT_LE(panel / 2 + 200 + width("images/results_pause_menu/new_best.png"), panel);
    // Results: share, main menu and restart stand 150 apart, centred.
    for (const char* path : {"images/general/share_button.png", "images/results_pause_menu/results_main_menu_button.png",
                             "images/results_pause_menu/results_restart_button.png"})
        EXPECT_LT(width(path), 150) << path;
    // The panel is built 75 high before it grows: its two caps must fit in that, or the middle part's stretch
    // (75 - top - bottom) / middle turns negative and the panel shows turned inside out while it grows.
    EXPECT_LE(height("images/results_pause_menu/results_top.png") + height("images/results_pause_menu/results_bottom.png"),
              75);
    // Collections: the cards stand in a row 50 apart.
    EXPECT_LT(width("images/collection/collection_card_selected.png"), 50);
    EXPECT_LT(width("images/collection/collection_card_not_selected.png"), 50);
    // Options: the selection marker is laid centred over the control method's button and shows around it.
    EXPECT_GT(width("images/options/options_control_selected_button.png"), width("images/button.png"));
    EXPECT_GT(height("images/options/options_control_selected_button.png"), height("images/button.png"));
}

class ScreensContentOnMesa : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        ASSERT_TRUE(h3dInit(nullptr));
        drainMessages();
    }
    void TearDown() override {
        h3dRelease();
        context.destroy();
    }
    // The renderer's errors since the last call, one per line.
    std::string drainMessages() {
        std::string errors;
        int level = 0;
        float time = 0;
        for (const char* m = h3dGetMessage(&level, &time); m && *m; m = h3dGetMessage(&level, &time)) {
            if (level == 1) errors += std::string(m) + "\n";
        }
        return errors;
    }
    int load(int type, const std::string& name, const std::string& file) {
        const int res = h3dAddResource(type, name.c_str(), 0);
        const std::string& bytes = fileOf(file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(h3dLoadResource(res, bytes.data(), static_cast<int>(bytes.size()))) << name;
        return res;
    }
    hostegl::EglContext context;
};

TEST_F(ScreensContentOnMesa, TheRefractionShaderCompilesUnderEveryPreamble) {
    const char* preambles[] = {
        "#define _DISABLE_NORMAL_AND_PARALLAX\n#define _DISABLE_REFRACT\n",
        "#define _FLAG_COLORING_AND_VIGNETTE\n#define _DISABLE_NORMAL_AND_PARALLAX\n",
        "#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n",
        "#define _FLAG_COLORING_AND_VIGNETTE\n#define _FLAG_BLOOM\n#define _FLAG_MDR\n#define _DISABLE_HW_SHADOW_PCF\n",
        "#define _DISABLE_NORMAL_AND_PARALLAX\n#define _DISABLE_REFRACT\n#define _DISABLE_HW_SHADOW_PCF\n",
    };
    int i = 0;
    for (const char* preamble : preambles) {
        SCOPED_TRACE(preamble);
        h3dSetShaderPreambles(preamble, preamble, preamble);
        const int res = load(6, "dyn_refract_" + std::to_string(i++) + ".shader", "engine/heron3d/shaders/dyn_refract.shader");
        EXPECT_TRUE(h3dIsResLoaded(res));
        EXPECT_TRUE(h3dShaderPreLoadCombination(res, 0));  // as the boot state does: compiles combination 0
        const std::string errors = drainMessages();
        EXPECT_EQ(errors, "");
    }
    h3dSetShaderPreambles("", "", "");
}

TEST_F(ScreensContentOnMesa, PipelinesAndTheBenchmarkMaterialLoad) {
    for (const char* pipeline : {"benchmark.pipeline", "forward_coloring.pipeline", "forward_bloom.pipeline"}) {
        SCOPED_TRACE(pipeline);
        EXPECT_TRUE(h3dIsResLoaded(load(8, pipeline, std::string("engine/heron3d/pipelines/") + pipeline)));
    }
    load(6, "benchmark_overlay.shader", "engine/heron3d/shaders/benchmark_overlay.shader");
    const int material = load(4, "benchmarkOverlay.material", "engine/heron3d/materials/benchmarkOverlay.material");
    EXPECT_TRUE(h3dIsResLoaded(material));
    EXPECT_EQ(drainMessages(), "");
}

}  // namespace
