// A GUI on a real GLES2 context: the file manager, the GUI manager with the
// GLES2 renderer and a file loader that counts what it loads, and the
// generated content written once per process below a temporary root (the
// path prefixes point there).
#pragma once

#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/gles2/GuiShaderGLES20.h"
#include "gui/gles2/ImageGLES2.h"
#include "gui/resources/Font.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "host/egl/EglContext.h"
#include "renderer/device/GLDispatch.h"
#include "tools/guicontent/GuiContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guitest {

// The generated content (built once) and the root it is written below.
const guicontent::Files& contentFiles();
const std::string& contentRoot();
// A fresh empty directory below the temporary root, for a test's own files.
std::string scratchDir(const std::string& name);
bool writeBytes(const std::string& path, const std::string& bytes);

// The file loader, remembering the name of every resource it is asked to load.
class CountingFileLoader : public Orvo::cGuiResourceLoader_cFile {
public:
    explicit CountingFileLoader(bool highResolution = false) : cGuiResourceLoader_cFile(highResolution) {}
    void loadResource(Orvo::cGuiResource* resource) override {
        if (resource) loaded.push_back(resource->getName());
        cGuiResourceLoader_cFile::loadResource(resource);
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& s : loaded) n += s == name;
        return n;
    }
    std::vector<std::string> loaded;
};

// A vertex of format 10 and one of format 14.
struct VertexUV {
    float x, y, u, v;
};
struct VertexColorUV {
    float x, y;
    uint32_t rgba;
    float u, v;
};

class GuiGLTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // All prefixes `root`, the material prefix `root` + "engine/gui-gles20/".
    void usePrefixes(const std::string& root);
    Orvo::cGuiShaderGLES20* material(const char* name);
    // begin() over the whole context, cleared to the colour.
    void beginFrame(float r = 0, float g = 0, float b = 0, float a = 1);
    // A format-10 quad of the white image with the current material and colour.
    void drawQuad(float x, float y, float w, float h, Orvo::cImage* image = nullptr);
    uint32_t pixel(int x, int y) const { return context.readPixel(x, y); }
    std::vector<uint8_t> frame() const { return context.readPixels(0, 0, kWidth, kHeight); }

    hostegl::EglContext context;
    Orvo::cFileManager* files = nullptr;
    Orvo::cGuiManager* gui = nullptr;
    Orvo::cGuiRendererGLES20* renderer = nullptr;  // owned by gui
    CountingFileLoader* loader = nullptr;          // owned by gui
};

}  // namespace guitest
