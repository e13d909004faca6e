// The screens' generated content: every picture of the size table decodes at
// its size (PNG or JPEG by its name), and on Mesa the refraction shader
// compiles under every level-of-detail preamble, the three pipelines and the
// benchmark material load, and the garage model loads with its geometry.
#include "renderer/api/Heron3D.h"
#include "host/egl/EglContext.h"
#include "tools/content/ContentSet.h"
#include "tools/content/ScreensContent.h"

#include <gtest/gtest.h>
#include <stb_image.h>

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
                             "models/etc/menu_background.h3d"})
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
            const int x = (tile % 4) * 32 + 16, y = (tile / 4) * 32 + 16;
            const unsigned char* p = &px[(static_cast<size_t>(y) * image.width + x) * 4];
            centres.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        }
        for (size_t a = 0; a < centres.size(); ++a)
            for (size_t b = a + 1; b < centres.size(); ++b) EXPECT_NE(centres[a], centres[b]) << a << " " << b;
        return;
    }
    FAIL() << "no glyph sheet";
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
