/*
 * Draws a named scene offscreen on an EGL context and hands back its pixels, or a frame with ok
 * false and an error text. All but the viewport scene go through a Gui: its start() opens the
 * context, the GUI manager and a cleared frame, the scene function draws, and finish() closes the
 * frame and reads it back. The viewport scene runs a whole engine instead and tears it down
 * itself. Both take their GUI files from one generated directory, made on first use and shared for
 * the rest of the process. Seeds, step lengths and step counts are fixed, so that a scene repeats
 * from run to run.
 */
#include "golden/support/GuiGoldenScenes.h"

#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/SceneContent.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/gles2/ImageGLES2.h"
#include "gui/resources/Font.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollArea.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Sprite.h"
#include "tests/kits/pyro/PyroWriter.h"
#include "host/egl/EglContext.h"
#include "tools/guicontent/GuiContent.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>

using namespace Orvo;

namespace guigolden {

namespace {

// The default frame size. The widget and viewport scenes are 120 high instead, so code shared by
// scenes has to use Gui::width and Gui::height.
const int kWidth = 160, kHeight = 96;

// Paired by index with the first six names of sceneNames(): renderScene() uses one i for both, so
// entry 3, the outline font, belongs to gui_font_small_outline. Adding or moving a font means
// changing both lists and the loop bound.
const char* const kFonts[] = {"fonts/basic/font.fnt",          "fonts/basic/font_big.fnt",
                              "fonts/basic/font_small.fnt",    "fonts/basic/font_small_outline.fnt",
                              "fonts/basic/font_small_shadow.fnt", "fonts/rpgfont.fixfnt"};

// Passed to draw() as raw memory under eGuiVertexFormat::XY_Color_UV. Position, packed colour and
// texture coordinates must keep this order and stay at 20 bytes with no padding.
struct Vertex {
    float x, y;
    uint32_t rgba;
    float u, v;
};

// The content below a temporary root for the whole run, removed at exit.
struct TempRoot {
    std::string dir;
    // The length test skips an empty name, which is what stays when no directory was made, and
    // even "/tmp/" with its five characters. The error_code overload keeps a failed removal from
    // throwing out of a destructor.
    ~TempRoot() {
        std::error_code ec;
        if (dir.size() > 5) std::filesystem::remove_all(dir, ec);
    }
};

// The content is written by the first call; later calls return the same string. It ends in a slash
// because callers append relative paths to it directly. temp is declared before root so that the
// lambda can store the directory in it.
const std::string& contentRoot() {
    static TempRoot temp;
    static const std::string root = [] {
        char pattern[] = "/tmp/orvo-gui-golden-XXXXXX";
        // mkdtemp replaces the X's in the array itself, so the pattern must be a writable array
        // and not a pointer to a literal. It returns null on failure.
        const char* made = mkdtemp(pattern);
        const std::string dir = std::string(made ? made : "/tmp") + "/";
        // Set only for a directory made here, so the exit clean-up has nothing to delete after the
        // fallback to /tmp.
        if (made) temp.dir = made;
        guicontent::writeGuiFiles(dir, guicontent::makeGuiFiles());
        // A small test card: four colour quarters with a white cross.
        std::vector<uint8_t> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = &px[(static_cast<size_t>(y) * 16 + x) * 4];
                // The cross is two pixels wide because the middle of 16 pixels lies between 7 and
                // 8. Off the cross the four quarters differ: x 3, y 3 gives 230, 40, 30 while x
                // 12, y 12 gives 20, 200, 30, so a flipped or mirrored image shows at once.
                const bool cross = x == 7 || x == 8 || y == 7 || y == 8;
                p[0] = cross ? 255 : (x < 8 ? 230 : 20);
                p[1] = cross ? 255 : (y < 8 ? 40 : 200);
                p[2] = cross ? 255 : (x < 8 && y >= 8 ? 220 : 30);
                p[3] = 255;
            }
        guicontent::writeGuiFiles(dir, {{"images/card.png", guicontent::encodePng(px.data(), 16, 16)}});
        return dir;
    }();
    return root;
}

// Holds what one scene needs. Members are destroyed in reverse order, the manager first, then the
// file manager, and the context last, so the GL context outlives the objects that draw with it.
// Set width and height before start(), which uses them for the context, the window and the frame.
struct Gui {
    hostegl::EglContext context;
    std::unique_ptr<cFileManager> files;
    std::unique_ptr<cGuiManager> gui;
    cGuiRendererGLES20* renderer = nullptr;
    int width = kWidth, height = kHeight;

    // Runs while the manager still exists: the root widget is let go first, then the shared
    // material, and then widgets nobody refers to are deleted. gui is null when start() failed on
    // the context. The cast picks the material overload, since setGlobalMaterial() also takes a
    // name.
    ~Gui() {
        if (gui) gui->setRootWidget(nullptr);
        cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(nullptr));
        cWidget::deleteUnreferencedWidgets();
    }
    // Must succeed before any other method is used. It leaves the renderer inside a begun, cleared
    // frame that finish() ends. On a context failure it returns before anything else is made.
    bool start(std::string& error) {
        if (!context.create(width, height)) {
            error = context.error();
            return false;
        }
        files.reset(new cFileManager());
        gui.reset(new cGuiManager());
        renderer = new cGuiRendererGLES20();
        gui->setRenderer(renderer);
        gui->setResourceLoader(new cGuiResourceLoader_cFile());
        for (int t = 0; t < eGuiResourceType::Count; ++t)
            gui->setPathPrefix(static_cast<eGuiResourceType::Enum>(t), contentRoot());
        // Has to follow the loop, which gives shaders the plain content root like all other types.
        // Material names such as default.gmt are then looked up in this subdirectory.
        gui->setPathPrefix(eGuiResourceType::Shader, contentRoot() + "engine/gui-gles20/");
        gui->setWindow(sGuiVec2(static_cast<float>(width), static_cast<float>(height)),
                       eGuiViewportOrientation::Orientation0, 160);
        renderer->begin(sGuiRectanglei(0, 0, width, height), sGuiVec2(static_cast<float>(width), static_cast<float>(height)),
                        eGuiViewportOrientation::Orientation0);
        renderer->clearScreen(0.12f, 0.14f, 0.2f, 1);
        return true;
    }
    // The cast is unchecked, as the type is asked for by the enum. Callers test the result for
    // null before drawing.
    cGuiShaderGLES20* material(const char* name) {
        return static_cast<cGuiShaderGLES20*>(gui->loadTypedResource(eGuiResourceType::Shader, name, true));
    }
    // Corners go bottom left, bottom right, top left, top right, not round the edge. v falls from
    // uvScale at the bottom to 0 at the top, because y grows upwards here while an image's first
    // row is its top. A uvScale of 3 shows the image three times each way if wrapping is on. A
    // null image draws with the white image, leaving the colour alone.
    void quad(float x, float y, float w, float h, cImage* image, float uvScale = 1, uint32_t colour = 0xFFFFFFFFu) {
        const Vertex v[4] = {{x, y, colour, 0, uvScale},
                             {x + w, y, colour, uvScale, uvScale},
                             {x, y + h, colour, 0, 0},
                             {x + w, y + h, colour, uvScale, 0}};
        renderer->setLayerImage(0, image ? image : gui->getWhiteImage());
        renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_Color_UV);
    }
    // The string is moved by the modelview matrix, not by an argument of drawString(). The push
    // and pop keep that shift from adding up over several calls.
    void text(cFont* font, float x, float y, const char* s) {
        renderer->pushTransform(eGuiTransform::Modelview);
        renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(x, y));
        font->drawString(renderer, s);
        renderer->popTransform(eGuiTransform::Modelview);
    }
    // The last call on a Gui: it ends the frame begun by start() before reading the pixels, so
    // nothing may be drawn after it.
    Frame finish() {
        renderer->end();
        Frame f;
        f.width = width;
        f.height = height;
        f.rgba = context.readPixels(0, 0, width, height);
        f.ok = true;
        return f;
    }
};

// Red goes in the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a. rgba(255, 40, 40, 255) gives 0xFF2828FF. The casts come before the shifts because 255 << 24
// would overflow a signed int.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

Frame fontScene(Gui& g, const char* fontName) {
    cFont* font = static_cast<cFont*>(g.gui->loadTypedResource(eGuiResourceType::Font, fontName, true));
    cGuiShaderGLES20* m = g.material("default.gmt");
    if (!font || !font->isLoaded() || !m) return Frame{0, 0, {}, false, std::string("cannot load ") + fontName};
    g.renderer->setShader(m, false);
    // A font that reports no height still gets separate lines, 12 apart. With 12 the three strings
    // stand at y 82, 70 and 58, well above the tinted line at 2.
    const int line = font->getHeight() > 0 ? font->getHeight() : 12;
    float y = kHeight - line - 2;
    for (const char* s : {"AVAWAY To o123", "Hello, World!", "YOU RECEIVED o50 !"}) {
        g.text(font, 3, y, s);
        y -= line;
    }
    // The colour is not reset afterwards, as this is the last draw and the next scene gets a new
    // renderer.
    g.renderer->setColor(1.0f, 0.8f, 0.2f, 1);
    g.text(font, 3, 2, "{tinted} #42");
    return g.finish();
}

// Draws the same card three times in a row, changing its sampling state between draws. 48 units
// for 16 pixels is a threefold enlargement, which makes the linear and nearest filters easy to
// tell apart.
Frame imagesScene(Gui& g) {
    cGuiShaderGLES20* m = g.material("default.gmt");
    cImage* card = static_cast<cImage*>(g.gui->loadTypedResource(eGuiResourceType::Image, "images/card.png", true));
    if (!m || !card || !card->isLoaded()) return Frame{0, 0, {}, false, "cannot load the card"};
    g.renderer->setShader(m, false);
    g.quad(4, 4, 48, 48, card);  // linear, the class default
    card->setFilter(eImageFilter::Nearest, eImageFilter::Nearest);
    g.quad(56, 4, 48, 48, card);
    card->setWrap(true, true);
    g.quad(108, 4, 48, 48, card, 3);  // repeated three times
    // Puts the card back to linear and clamped, so the turned copy below has smooth edges and does
    // not repeat.
    card->setFilter(eImageFilter::Linear, eImageFilter::Linear);
    card->setWrap(false, false);
    // Rotated and scaled through the modelview stack; scissored to a band.
    g.renderer->pushTransform(eGuiTransform::Modelview);
    g.renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(80, 74));
    g.renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::rotation(0.4f));
    g.renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::scale(1.5f, 0.75f));
    // Covers y 58 to 92, clear of the row of cards below, which ends at 52.
    const sGuiRectanglei band(0, 58, kWidth, 34);
    g.renderer->setScissor(&band);
    // Centred on the origin, so the card is turned and scaled about its own middle before the
    // translation puts it at 80, 74.
    g.quad(-16, -16, 32, 32, card);
    g.renderer->setScissor(nullptr);
    g.renderer->popTransform(eGuiTransform::Modelview);
    return g.finish();
}

// Repeats the same two shapes for each of three materials, so the columns differ only by how the
// material blends.
Frame blendingScene(Gui& g) {
    cGuiShaderGLES20* plain = g.material("default.gmt");
    cGuiShaderGLES20* premul = g.material("premul.gmt");
    cGuiShaderGLES20* particle = g.material("particle.gmt");
    if (!plain || !premul || !particle) return Frame{0, 0, {}, false, "cannot load the materials"};
    g.renderer->setShader(plain, false);
    // Ten stripes 8 wide at a pitch of 16 fill the 160 units. Each column so covers both grey and
    // the clear colour, and shows how it blends with either.
    for (int i = 0; i < 10; ++i)  // a striped background
        g.quad(static_cast<float>(i * 16), 0, 8, kHeight, nullptr, 1, rgba(90, 90, 90, 255));
    struct Column {
        cGuiShaderGLES20* material;
        float x;
    };
    const Column columns[] = {{plain, 8}, {premul, 60}, {particle, 112}};
    for (const Column& c : columns) {
        g.renderer->setShader(c.material, false);
        // Vertex colours of format 14 with falling alpha, and a tinted quad above.
        const Vertex v[4] = {{c.x, 8, rgba(255, 40, 40, 255), 0, 1},
                             {c.x + 40, 8, rgba(40, 255, 40, 160), 1, 1},
                             {c.x, 48, rgba(40, 40, 255, 96), 0, 0},
                             {c.x + 40, 48, rgba(255, 255, 40, 32), 1, 0}};
        g.renderer->setLayerImage(0, g.gui->getWhiteImage());
        g.renderer->draw(eGuiPrimitive::Quads, v, 4, eGuiVertexFormat::XY_Color_UV);
        g.renderer->setColor(0.3f, 0.6f, 1.0f, 0.5f);
        // Starts at y 40 while the gradient quad ends at 48. In that strip, one translucent quad
        // lies over another.
        g.quad(c.x + 10, 40, 30, 40, nullptr);
        // The renderer's colour outlasts a draw; without this the next column's vertex colours
        // would be tinted blue.
        g.renderer->setColor(1, 1, 1, 1);
    }
    return g.finish();
}

// A screen of the standard widgets under a dock layout fitting a 160 x 120
// design: labels and a multi-label with a colour marker, a sprite and a tile
// of an animated sprite, a button with text, both checkbox states, a slider,
// a clipped scroll area holding a wider row, and a seeded particle effect
// after a fixed number of fixed steps.
Frame widgetsScene(Gui& g) {
    // Set before the widgets are built and checked below together with the font and the card.
    cWidget::setGlobalMaterial("default.gmt");
    cFont* font = static_cast<cFont*>(g.gui->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font_small.fnt", true));
    cImage* card = static_cast<cImage*>(g.gui->loadTypedResource(eGuiResourceType::Image, "images/card.png", true));
    if (!cWidget::getGlobalMaterial() || !font || !font->isLoaded() || !card || !card->isLoaded())
        return Frame{0, 0, {}, false, "cannot load the widget content"};
    card->setFilter(eImageFilter::Nearest, eImageFilter::Nearest);

    // The design size equals the window, since renderScene() raises the height to 120 for this
    // scene. The layout therefore has nothing to scale, and the positions below are pixels.
    auto* dock = new cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(160, 120), false);
    g.gui->setRootWidget(dock);
    // Anchors a widget at its lower left corner, so x and y name that corner. It returns the
    // widget so that the call fits inside addChild().
    auto at = [](cWidget* w, float x, float y) {
        w->setAnchorPoint(sGuiVec2(0, 0));
        w->setPosition(sGuiVec2(x, y));
        return w;
    };
    // Rises with each child of the dock, so every widget has its own z and the stacking follows
    // the order of the code. A new widget put in between shifts those after it but keeps their
    // order.
    int z = 0;
    auto* title = new cLabel(cLocalizedString("Widgets", false), font);
    title->setColor(sGuiColor3f(1, 0.9f, 0.3f));
    dock->addChild(at(title, 4, 108), z++);
    auto* multi = new cMultiLabel(cLocalizedString("Two #40FF40lines#BASE of text", false), 64, font);
    dock->addChild(at(multi, 4, 60), z++);
    dock->addChild(at(new cSprite(card), 124, 98), z++);
    // 8 x 8 tiles split the 16 x 16 card into four, so index 3 is the last one. At scale 2 it
    // covers 16 units, from 142 to 158, just inside the window.
    auto* tile = new cAnimSprite(card, sGuiVec2(8, 8));
    tile->setTileIndexInt(3);
    tile->setScale(2);
    dock->addChild(at(tile, 142, 98), z++);

    auto* button = new cButton(card, cLocalizedString("OK", false), font);
    button->setContentSize(sGuiVec2(36, 18));
    button->setTextColor(sGuiColor3f(0, 0, 0));
    dock->addChild(at(button, 80, 72), z++);
    // Both checkboxes get the same two card quarters, so any difference between them in the frame
    // comes from setChecked() alone.
    auto* off = new cCheckbox(card, sGuiRectangle(0, 0, 8, 8), sGuiRectangle(8, 8, 8, 8));
    dock->addChild(at(off, 122, 76), z++);
    auto* on = new cCheckbox(card, sGuiRectangle(0, 0, 8, 8), sGuiRectangle(8, 8, 8, 8));
    on->setChecked(true);
    dock->addChild(at(on, 138, 76), z++);

    auto* slider = new cSlider(card, sGuiRectangle(0, 0, 16, 4), sGuiRectangle(8, 8, 4, 4), eSliderType::FillKnob);
    slider->setExtraRect(1, sGuiRectangle(0, 8, 6, 8));
    slider->setBaseBorder(1);
    // Stretches the 16 x 4 base to 64 x 8 units, so from x 84 it reaches to 148.
    slider->setScaleXY(sGuiVec2(4, 2));
    slider->setValue(0.6f);
    dock->addChild(at(slider, 84, 50), z++);

    // A 70 x 40 window onto a row of five cards: the last ones are clipped.
    auto* area = new cScrollArea(sGuiVec2(70, 40));
    area->setVirtualContentSize(sGuiVec2(150, 40), true);
    area->setClip(true);
    dock->addChild(at(area, 4, 4), z++);
    // Each card is 16 x 1.5 = 24 wide, at x 4, 32, 60, 88 and 116. The third runs from 60 to 84
    // and is cut at the window's edge at 70; the last two lie wholly outside and must not show.
    // The row ends at 140, within the virtual width of 150.
    for (int i = 0; i < 5; ++i) {
        auto* s = new cSprite(card);
        s->setScale(1.5f);
        area->addChild(at(s, 4.0f + 28.0f * static_cast<float>(i), 14), i);
    }
    auto* inside = new cLabel(cLocalizedString("scroll", false), font);
    area->addChild(at(inside, 2, 1), 5);

    namespace pf = PyroParticles::PyroFile;
    pf::sLayer layer = pyrotest::MakeLayer("dots", 30, 0.5f, 10, 30);
    // The resource is only registered under this name; its content comes from the bytes passed to
    // load() below, so no such file is written.
    auto* fx = static_cast<cParticle2DFile*>(g.gui->addResource(eGuiResourceType::Particle2D, "golden.pyro"));
    std::vector<uint8_t> bytes = pyrotest::WritePyro(pyrotest::MakeFile({pyrotest::MakeEmitter("Fx", 0, true, {layer})}));
    if (!fx->load(bytes.data(), static_cast<unsigned>(bytes.size())))
        return Frame{0, 0, {}, false, "cannot load the effect"};
    auto* particles = new cParticle2D(fx, nullptr);
    if (!particles->getEmitter()) return Frame{0, 0, {}, false, "the effect has no emitter"};
    // Must come before the first update, or the particles would differ from run to run.
    particles->getEmitter()->SetRandomSeed(11);
    particles->setPosition(sGuiVec2(124, 12));
    dock->addChild(particles, z++);

    // 12 steps of 1/32 s make 0.375 s, less than the 0.5 s a particle lives, so the first ones are
    // still there. 1/32 is exact in binary, so the steps add up without rounding.
    for (int i = 0; i < 12; ++i) g.gui->update(1.0f / 32);
    g.renderer->setShader(g.material("default.gmt"), false);
    // Draws the tree straight into the frame that start() opened.
    dock->drawHier(g.renderer);
    return g.finish();
}

// A 3D viewport in an engine over the host scene's content: a camera on the
// box over the right two thirds of the window, with a card sprite under it and
// a label and a card drawn over the scene after it, on a plain background.
Frame viewportScene() {
    const int w = 160, h = 120;
    // Lets OpenAL Soft start without a sound device. The 0 keeps a value that is already set, and
    // the call must come before the engine is created.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Made before the engine and destroyed after it, as h3dInit() and the renderer need a GL
    // context.
    hostegl::EglContext context;
    if (!context.create(w, h)) return Frame{0, 0, {}, false, context.error()};
    // Below the working directory: the models' path macros expand to relative names.
    char dir[] = "tmp-gui-golden-XXXXXX";
    if (!mkdtemp(dir)) return Frame{0, 0, {}, false, "cannot make the scene directory"};
    // Removes the scene directory on every return below, the failed ones included.
    TempRoot cleanup;
    cleanup.dir = dir;
    const std::string scene = std::string(dir) + "/";
    orvocontent::SceneFiles files;
    std::string error;
    if (!orvocontent::writeScene(scene, files, error)) return Frame{0, 0, {}, false, error};

    Frame f;
    {
        std::unique_ptr<cGameEngine> engine = createGameEngine(0);
        if (!h3dInit(nullptr)) return Frame{0, 0, {}, false, "h3dInit failed"};
        {
            // This inner block ends the life of the local model and pipeline before the engine is
            // reset further down.
            cRenderRoot* root = cRenderRoot::getSingleton();
            for (int t = 0; t < cRenderRoot::kResourceTypeCount; ++t) {
                const auto type = static_cast<eRenderResourceType::Enum>(t);
                // Each search path gets a counterpart below the scene directory, and the directory
                // itself is added last, so generated resources can be found by their usual names.
                for (const std::string& d : root->getResourcePaths(type)) root->addResourcePath(type, scene + d);
                root->addResourcePath(type, scene);
            }
            root->loadingBudget = -1.0f;
            engine->setWindowSize(w, h);
            // The manager here is the engine's own, not one from a Gui, so it needs the same
            // prefixes again, with the shader prefix after the loop as in Gui::start().
            cGuiManager* gui = cGuiManager::getSingleton();
            for (int t = 0; t < eGuiResourceType::Count; ++t)
                gui->setPathPrefix(static_cast<eGuiResourceType::Enum>(t), contentRoot());
            gui->setPathPrefix(eGuiResourceType::Shader, contentRoot() + "engine/gui-gles20/");
            cWidget::setGlobalMaterial("default.gmt");
            cFont* font =
                static_cast<cFont*>(gui->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font.fnt", true));
            cImage* card =
                static_cast<cImage*>(gui->loadTypedResource(eGuiResourceType::Image, "images/card.png", true));

            cRenderResPipeline pipeline(files.pipeline.c_str());
            pipeline.loadFromFile();
            shared_ptr<cRenderWorld> world = new cRenderWorld();
            cRenderResModel model((scene + files.boxModels[0]).c_str(), 0);
            model.loadWithGeometry();
            // The pointer is not kept: the node is made for the world and is reached through it.
            // The same holds for the camera, whose pointer is kept only to set it up and pass it
            // to the viewport widget.
            new cRenderNodeModel(world.get(), model);
            auto* camera = new cRenderNodeCamera(world.get(), pipeline, 14);
            camera->setProjection(45, 4.0f / 3, 0.5f, 100, 0, 0);
            // Fractions of the window: the view starts at x 160 / 3, about 53, is about 107 wide
            // and takes the full height.
            camera->setViewport(1.0f / 3, 0, 2.0f / 3, 1);
            matrix4 m;
            matrix4SetLookAtTransform(m, 1.5f, 1.5f, 4, 0, 0, 0, 0, 1, 0);
            camera->setViewTransform(m);

            if (!cWidget::getGlobalMaterial() || !font || !font->isLoaded() || !card || !card->isLoaded() ||
                !pipeline.isLoaded()) {
                // Sets the error without returning, so that the clean-up after the branch still
                // runs.
                f.error = "cannot load the viewport content";
            } else {
                cWidget* rootWidget = new cWidget();
                gui->setRootWidget(rootWidget);
                cImage* white = gui->getWhiteImage();
                auto* back = new cSprite(white);
                back->setAnchorPoint(sGuiVec2(0, 0));
                // Stretches the white image to the whole window whatever its own size: an image 4
                // wide would get a factor of 40.
                back->setScaleXY(sGuiVec2(static_cast<float>(w) / static_cast<float>(white->getWidth()),
                                          static_cast<float>(h) / static_cast<float>(white->getHeight())));
                back->setColor(sGuiColor3f(0.15f, 0.1f, 0.25f));
                rootWidget->addChild(back, -1);
                auto* under = new cSprite(card);
                under->setScale(4);
                under->setPosition(sGuiVec2(56, 60));  // half under the scene
                rootWidget->addChild(under, 0);
                // Its z of 1 is the point of the scene: the backdrop at -1 and the card at 0 must
                // end up under the 3D view, the label at 2 and the card at 3 over it.
                rootWidget->addChild(new cViewport3D(camera), 1);
                auto* label = new cLabel(cLocalizedString("3D view", false), font);
                label->setColor(sGuiColor3f(1, 1, 0.2f));
                label->setPosition(sGuiVec2(106, 108));
                rootWidget->addChild(label, 2);
                auto* over = new cSprite(card);
                over->setScale(2);
                over->setPosition(sGuiVec2(140, 20));
                rootWidget->addChild(over, 3);

                gui->clearScreen();
                engine->beginFrame();
                engine->updateAndRender(1.0f / 60);
                f.width = w;
                f.height = h;
                // Read while the engine and its widgets still exist, and before the context is
                // destroyed.
                f.rgba = context.readPixels(0, 0, w, h);
                f.ok = true;
                gui->setRootWidget(nullptr);
            }
            // The same order as in ~Gui: the root widget is already gone, then the material, then
            // the unreferenced widgets.
            cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(nullptr));
            cWidget::deleteUnreferencedWidgets();
            // The world and the pipeline are let go by hand while the engine is still alive. The
            // engine follows, then h3dRelease(), and the context last.
            world = nullptr;
            pipeline = cRenderResPipeline();
        }
        engine.reset();
        h3dRelease();
    }
    context.destroy();
    return f;
}

}  // namespace

// The first six must stay in the order of kFonts. Each name also becomes a test name and the name
// of its PNG, so it has to be unique and use only letters, digits and underscores. A new name
// needs a branch in renderScene().
std::vector<std::string> sceneNames() {
    return {"gui_font",       "gui_font_big",          "gui_font_small", "gui_font_small_outline",
            "gui_font_small_shadow", "gui_fixfont", "gui_images",     "gui_blending",
            "gui_widgets",    "gui_viewport"};
}

Frame renderScene(const std::string& name) {
    // Handled before a Gui exists, because this scene creates its own context, engine and GUI
    // manager.
    if (name == "gui_viewport") return viewportScene();
    Gui g;
    // Must precede start(), which sizes the context and the window from it.
    if (name == "gui_widgets") g.height = 120;
    Frame failed;
    if (!g.start(failed.error)) return failed;
    const std::vector<std::string> names = sceneNames();
    for (size_t i = 0; i < 6; ++i)
        if (name == names[i]) return fontScene(g, kFonts[i]);
    if (name == "gui_images") return imagesScene(g);
    if (name == "gui_blending") return blendingScene(g);
    if (name == "gui_widgets") return widgetsScene(g);
    failed.error = "no scene " + name;
    return failed;
}

}  // namespace guigolden
