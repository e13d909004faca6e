// The 3D viewport in an engine on a real GLES2 context: a renderer camera over
// the host scene's content renders where its own viewport says, at the
// viewport widget's place in the GUI's draw order.
#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "gui/gles2/GuiGLFixture.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/widgets/Viewport3D.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "Core/SmartPtr.h"
#include "tools/content/SceneContent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Side of the square window in pixels. Camera viewports are given as fractions of it, so 0.5 means
// x = 32, and the sampled pixels run from 0 to 63.
const int kSize = 64;

// A plain coloured rectangle over its content size.
class cColorQuad : public cWidget {
public:
    cColorQuad(float x, float y, float w, float h, sGuiColor3f c) {
        setPosition(sGuiVec2(x, y));
        setContentSize(sGuiVec2(w, h));
        setColor(c);
    }
    // The vertices run from 0 to the content size in the widget's own space; the position is not
    // read here. They go row by row (top left, top right, bottom left, bottom right), not around
    // the edge, and the four together make one quad.
    void draw(cGuiRenderer* renderer) override {
        const sGuiVec2 s = getContentSize();
        const guitest::VertexUV v[4] = {{0, 0, 0, 1}, {s.x, 0, 1, 1}, {0, s.y, 0, 0}, {s.x, s.y, 1, 0}};
        renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), false);
        renderer->setLayerImage(0, cGuiManager::getSingleton()->getWhiteImage());
        renderer->setColor(mColor.r, mColor.g, mColor.b, 1);
        renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_UV);
    }
};

const uint32_t kBlue = hostegl::rgba(0, 0, 255, 255);
const uint32_t kGreen = hostegl::rgba(0, 255, 0, 255);
const uint32_t kSky = hostegl::rgba(89, 115, 153, 255);  // the scene pipeline's clear colour
const uint32_t kGrey = hostegl::rgba(128, 128, 128, 255);

class Viewport3DTest : public ::testing::Test {
protected:
    // The order matters: the GL context comes first, then the engine and the 3D renderer that use
    // it, then the resource paths, and only then the material, pipeline and model that are looked
    // up through files. A failed ASSERT leaves the function early, yet TearDown still runs, which
    // is why it tests gui and scene before using them.
    void SetUp() override {
        ASSERT_TRUE(context.create(kSize, kSize)) << context.error();
        // Below the working directory (never changed): the models' path macros expand to relative names.
        char dir[] = "tmp-viewport-XXXXXX";
        // mkdtemp writes the final name over the X's, so dir has to be a writable array and not a
        // pointer to a literal.
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The slash is part of the stored name because the paths below are made by plain
        // concatenation.
        scene = std::string(dir) + "/";
        std::string error;
        ASSERT_TRUE(orvocontent::writeScene(scene, files, error)) << error;
        engine = createGameEngine(0);
        ASSERT_TRUE(h3dInit(nullptr));
        cRenderRoot* root = cRenderRoot::getSingleton();
        for (int t = 0; t < cRenderRoot::kResourceTypeCount; ++t) {
            const auto type = static_cast<eRenderResourceType::Enum>(t);
            // A copy of the list, taken before the loop, so that the paths added inside it are
            // neither visited nor able to disturb the iteration.
            const std::vector<std::string> dirs = root->getResourcePaths(type);
            for (const std::string& d : dirs) root->addResourcePath(type, scene + d);
            root->addResourcePath(type, scene);
        }
        root->loadingBudget = -1.0f;
        engine->setWindowSize(kSize, kSize);
        gui = cGuiManager::getSingleton();
        ASSERT_NE(gui, nullptr);
        for (int t = 0; t < eGuiResourceType::Count; ++t)
            gui->setPathPrefix(static_cast<eGuiResourceType::Enum>(t), guitest::contentRoot());
        // Has to follow the loop, which sets the prefix of each type, Shader included, and would
        // otherwise overwrite this one. Both must come before setGlobalMaterial, which finds its
        // file by name.
        gui->setPathPrefix(eGuiResourceType::Shader, guitest::contentRoot() + "engine/gui-gles20/");
        cWidget::setGlobalMaterial("default.gmt");
        ASSERT_NE(cWidget::getGlobalMaterial(), nullptr);

        pipeline = cRenderResPipeline(files.pipeline.c_str());
        pipeline.loadFromFile();
        ASSERT_TRUE(pipeline.isLoaded());
        world = new cRenderWorld();
        cRenderResModel model((scene + files.boxModels[0]).c_str(), 0);
        model.loadWithGeometry();
        box = new cRenderNodeModel(world.get(), model);
        rootWidget = new cWidget();
        gui->setRootWidget(rootWidget);
    }
    // Lets go in roughly the reverse order of SetUp: the widgets that point at cameras, then the
    // world that owns the cameras, then the pipeline, the engine and the 3D renderer. The GL
    // context goes last, so whatever frees GL objects on the way still has one.
    void TearDown() override {
        if (gui) gui->setRootWidget(nullptr);
        // These are plain pointers into the world, so they are forgotten before it is released.
        cameras.clear();
        world = nullptr;
        pipeline = cRenderResPipeline();
        engine.reset();
        h3dRelease();
        context.destroy();
        if (!scene.empty()) {
            // With an error code remove_all does not throw; a folder that cannot be deleted does
            // not fail the test.
            std::error_code ec;
            std::filesystem::remove_all(scene, ec);
        }
    }
    // A camera looking at the box from the front, over a part of the window (fractions).
    cRenderNodeCamera* camera(float x, float y, float w, float h) {
        // Projection and view are the same whatever viewport is asked for, so two cameras with
        // viewports of equal size show the same picture. The two-viewport test depends on this.
        auto* c = new cRenderNodeCamera(world.get(), pipeline, 14);
        c->setProjection(45, 1, 0.5f, 100, 0, 0);
        c->setViewport(x, y, w, h);
        matrix4 m;
        matrix4SetLookAtTransform(m, 0, 1.5f, 4, 0, 0, 0, 0, 1, 0);
        c->setViewTransform(m);
        cameras.push_back(c);
        return c;
    }
    // Draws one whole frame with a fixed time step. Call it after each change to the widgets,
    // since at() reads only what has been drawn.
    void frame() {
        gui->clearScreen();
        engine->beginFrame();
        engine->updateAndRender(1.0f / 60);
    }
    // Coordinates are the GUI's, with y counted from the top: a quad placed at (34, 2) is found at
    // (38, 6).
    uint32_t at(int x, int y) const { return context.readPixel(x, y); }
    // Allows a difference of 3, because colours go through floating point before they become
    // bytes.
    bool near(uint32_t a, uint32_t b) const { return hostegl::pixelsNear(a, b, 3); }

    hostegl::EglContext context;
    std::string scene;
    orvocontent::SceneFiles files;
    std::unique_ptr<cGameEngine> engine;
    cGuiManager* gui = nullptr;
    cRenderResPipeline pipeline;
    shared_ptr<cRenderWorld> world;
    cRenderNodeModel* box = nullptr;
    std::vector<cRenderNodeCamera*> cameras;  // owned by the world
    cWidget* rootWidget = nullptr;
};

// Child order decides what covers what: blue at 0, the scene at 1, green at 2. The camera takes
// the right half, x from 32 to 64, so blue must survive on the left.
TEST_F(Viewport3DTest, SceneShowsInTheCameraViewportAndLaterWidgetsDrawOverIt) {
    rootWidget->addChild(new cColorQuad(0, 0, kSize, kSize, {0, 0, 1}), 0);
    auto* viewport = new cViewport3D(camera(0.5f, 0, 0.5f, 1));
    rootWidget->addChild(viewport, 1, 7);
    rootWidget->addChild(new cColorQuad(34, 2, 8, 8, {0, 1, 0}), 2);
    EXPECT_EQ(viewport->getClass(), nullptr) << "the manager does not register the viewport";
    EXPECT_STREQ(viewport->getClassName(), "");
    EXPECT_EQ(viewport->getProperty("Position"), nullptr);
    EXPECT_EQ(rootWidget->getChildByTag<cViewport3D>(7), viewport);
    EXPECT_FALSE(viewport->getActive());
    EXPECT_TRUE(viewport->getFlags() & eWidgetFlags::Layout);

    frame();
    EXPECT_TRUE(near(at(8, 32), kBlue)) << std::hex << at(8, 32) << ": the left half is the GUI's";
    EXPECT_TRUE(near(at(60, 60), kSky)) << std::hex << at(60, 60);
    // This pixel and the one at x = 30 stand on either side of the viewport's edge at 0.5 * 64 =
    // 32.
    EXPECT_TRUE(near(at(33, 60), kSky)) << std::hex << at(33, 60);
    EXPECT_TRUE(near(at(30, 60), kBlue)) << std::hex << at(30, 60);
    // The middle column of the right half is 32 + 16 = 48. The box's shade is not fixed here, only
    // that it is neither background.
    const uint32_t centre = at(48, 30);
    EXPECT_FALSE(near(centre, kSky) || near(centre, kBlue)) << std::hex << centre << ": the box is in the middle";
    EXPECT_TRUE(near(at(38, 6), kGreen)) << std::hex << at(38, 6) << ": drawn after the scene";

    // The widget's own place and size do not move the 3D image.
    viewport->setPosition(sGuiVec2(5, 5));
    viewport->setContentSize(sGuiVec2(10, 10));
    frame();
    // Compared exactly, without the tolerance: the same camera drawn again must give the same
    // pixel.
    EXPECT_EQ(at(48, 30), centre);
}

TEST_F(Viewport3DTest, AnInvisibleViewportOrParentRendersNoScene) {
    rootWidget->addChild(new cColorQuad(0, 0, kSize, kSize, {0, 0, 1}), 0);
    auto* holder = new cWidget();
    rootWidget->addChild(holder, 1);
    auto* viewport = new cViewport3D(camera(0, 0, 1, 1));
    holder->addChild(viewport, 0);
    frame();
    // Proves that the scene does render in this set-up; without it the blue checks below could
    // pass for the wrong reason.
    ASSERT_TRUE(near(at(2, 62), kSky)) << std::hex << at(2, 62);

    viewport->setVisible(false);
    frame();
    EXPECT_TRUE(near(at(2, 62), kBlue)) << std::hex << at(2, 62);
    EXPECT_TRUE(near(at(32, 30), kBlue)) << std::hex << at(32, 30);
    // The viewport is shown again before its parent is hidden, so the parent alone accounts for
    // the missing scene.
    viewport->setVisible(true);
    holder->setVisible(false);
    frame();
    EXPECT_TRUE(near(at(32, 30), kBlue)) << std::hex << at(32, 30);

    // Without a camera there is nothing to render.
    holder->setVisible(true);
    // Both widgets are visible again by now, which leaves the missing camera as the only cause.
    viewport->setCamera(nullptr);
    frame();
    EXPECT_TRUE(near(at(32, 30), kBlue)) << std::hex << at(32, 30);
}

TEST_F(Viewport3DTest, RendererFlag2DrawsAGreyPlaceholderInsteadOfTheScene) {
    rootWidget->addChild(new cColorQuad(0, 0, kSize, kSize, {0, 0, 1}), 0);
    rootWidget->addChild(new cViewport3D(camera(0.5f, 0, 0.5f, 1)), 1);
    rootWidget->addChild(new cColorQuad(34, 2, 8, 8, {0, 1, 0}), 2);
    gui->getRenderer()->setFlags(0x2);
    frame();
    // Everywhere, not only in the camera's viewport, and not the scene.
    for (const auto& p : std::vector<std::pair<int, int>>{{8, 32}, {60, 60}, {48, 30}, {0, 0}, {63, 63}}) {
        // The points take in both halves, the place of the box and two opposite corners. Grey at
        // (8, 32) shows that the placeholder covers the blue quad outside the camera's viewport
        // too.
        EXPECT_TRUE(near(at(p.first, p.second), kGrey)) << p.first << "," << p.second << " " << std::hex
                                                        << at(p.first, p.second);
    }
    // The placeholder keeps the viewport's place in the draw order, so the later green quad still
    // lies on top.
    EXPECT_TRUE(near(at(38, 6), kGreen)) << std::hex << at(38, 6);
}

TEST_F(Viewport3DTest, TwoViewportsWithWidgetsBetweenThemInOneFrame) {
    auto* left = new cViewport3D(camera(0, 0, 0.5f, 1));
    rootWidget->addChild(left, 0);
    // Covers x from 24 to 40 and is drawn after the left scene but before the right one, so only
    // its part left of x = 32 may remain.
    rootWidget->addChild(new cColorQuad(24, 40, 16, 8, {0, 1, 0}), 1);  // across both halves
    rootWidget->addChild(new cViewport3D(camera(0.5f, 0, 0.5f, 1)), 2);
    rootWidget->addChild(new cColorQuad(2, 2, 4, 4, {0, 0, 1}), 3);
    rootWidget->addChild(new cColorQuad(58, 2, 4, 4, {0, 0, 1}), 4);
    frame();
    EXPECT_TRUE(near(at(2, 62), kSky)) << std::hex << at(2, 62);
    EXPECT_TRUE(near(at(61, 62), kSky)) << std::hex << at(61, 62);
    // 16 and 48 are the same spot in each half, 32 pixels apart.
    const uint32_t leftBox = at(16, 30), rightBox = at(48, 30);
    EXPECT_FALSE(near(leftBox, kSky)) << std::hex << leftBox;
    EXPECT_TRUE(near(leftBox, rightBox)) << std::hex << leftBox << " " << rightBox << ": the same view twice";
    EXPECT_TRUE(near(at(28, 44), kGreen)) << std::hex << at(28, 44) << ": over the first scene";
    EXPECT_FALSE(near(at(36, 44), kGreen)) << std::hex << at(36, 44) << ": under the second scene";
    // The two small blue quads come after both scenes, so they show that ordinary GUI drawing
    // still works once a scene has been rendered, in either half.
    EXPECT_TRUE(near(at(3, 3), kBlue)) << std::hex << at(3, 3);
    EXPECT_TRUE(near(at(60, 3), kBlue)) << std::hex << at(60, 3);
}

}  // namespace
