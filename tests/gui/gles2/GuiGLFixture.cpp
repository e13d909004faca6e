/*
 * Builds the GUI that the GLES2 tests run against and gives it content on disk. The generated
 * files are made and written below a temporary directory on first use and shared by the whole
 * process, which removes the directory at exit. SetUp creates the context before the managers,
 * hangs renderer and loader on the GUI manager and then points the path prefixes at that content;
 * TearDown goes in reverse. The drawing helpers work through the renderer and therefore need a
 * completed SetUp.
 */
#include "gui/gles2/GuiGLFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace guitest {

namespace {

struct ContentRoot {
    std::string root;
    guicontent::Files files;
    ContentRoot() {
        char pattern[] = "/tmp/orvo-gui-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp";
        std::string error;
        files = guicontent::makeGuiFiles(&error);
        if (!error.empty()) ADD_FAILURE() << error;
        guicontent::writeGuiFiles(root + "/data", files, &error);
    }
    ~ContentRoot() {
        std::error_code ec;
        // The fallback root is the shared /tmp itself, which must not be deleted.
        if (root != "/tmp") std::filesystem::remove_all(root, ec);
    }
};

ContentRoot& content() {
    static ContentRoot c;
    return c;
}

}  // namespace

const guicontent::Files& contentFiles() { return content().files; }

const std::string& contentRoot() {
    static const std::string root = content().root + "/data/";
    return root;
}

std::string scratchDir(const std::string& name) {
    const std::string dir = content().root + "/" + name + "/";
    std::error_code ec;
    // Clears leftovers, so two calls with one name both give an empty directory.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void GuiGLTest::SetUp() {
    ASSERT_TRUE(context.create(kWidth, kHeight)) << context.error();
    files = new Orvo::cFileManager();
    gui = new Orvo::cGuiManager();
    renderer = new Orvo::cGuiRendererGLES20();
    gui->setRenderer(renderer);
    loader = new CountingFileLoader();
    gui->setResourceLoader(loader);
    usePrefixes(contentRoot());
}

void GuiGLTest::TearDown() {
    // The GUI owns renderer and loader, and goes while the context still exists so that GL objects
    // can be released.
    delete gui;
    delete files;
    h3dGL::gl = h3dGL::direct();
    context.destroy();
}

void GuiGLTest::usePrefixes(const std::string& root) {
    for (int t = 0; t < Orvo::eGuiResourceType::Count; ++t)
        gui->setPathPrefix(static_cast<Orvo::eGuiResourceType::Enum>(t), root);
    // Overrides the value set by the loop, so it must come after it.
    gui->setPathPrefix(Orvo::eGuiResourceType::Shader, root + "engine/gui-gles20/");
}

Orvo::cGuiShaderGLES20* GuiGLTest::material(const char* name) {
    return static_cast<Orvo::cGuiShaderGLES20*>(gui->loadTypedResource(Orvo::eGuiResourceType::Shader, name, true));
}

void GuiGLTest::beginFrame(float r, float g, float b, float a) {
    renderer->begin(Orvo::sGuiRectanglei(0, 0, kWidth, kHeight), Orvo::sGuiVec2(kWidth, kHeight),
                    Orvo::eGuiViewportOrientation::Orientation0);
    renderer->clearScreen(r, g, b, a);
}

void GuiGLTest::drawQuad(float x, float y, float w, float h, Orvo::cImage* image) {
    // The corners run in a zigzag, not around the edge.
    const VertexUV v[4] = {{x, y, 0, 1}, {x + w, y, 1, 1}, {x, y + h, 0, 0}, {x + w, y + h, 1, 0}};
    renderer->setLayerImage(0, image ? image : gui->getWhiteImage());
    renderer->draw(Orvo::eGuiPrimitive::Quads, v, 4, Orvo::eGuiVertexFormat::XY_UV);
}

}  // namespace guitest
