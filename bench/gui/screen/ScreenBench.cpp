// A screen of 200 labels (every other one changes its text each frame) and
// 200 sprites moving each frame, updated and drawn through cGuiManager (text
// changes re-bake the label's quads, the widget tree, transforms and the GLES2
// renderer), on Mesa at a 320 x 240 target, beside the same quads drawn through
// the GUI renderer alone (pre-made text quads, one translation per quad run).
// glFinish ends every frame of both; milliseconds per frame and the ratio
// (manager / renderer alone) are printed.
#include "bench/renderer/BenchRatio.h"
#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/resources/Font.h"
#include "gui/resources/Image.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "host/egl/EglContext.h"
#include "tools/guicontent/GuiContent.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Draws one animated screen in two ways, through the widget tree and by direct renderer calls, so
// that their difference is the manager's share of a frame. Screen::setUp builds the widgets and,
// from the same texts and font, the vertex arrays that the direct path draws. Both benchmarks take
// positions from labelPlace and spritePlace and texts from labelText, and both advance the one
// frame counter in the shared Screen. After the timed loop each counts the lit pixels of its last
// frame, as a check that the two pictures agree.
const int kLabels = 200, kSprites = 200;
const int kWidth = 320, kHeight = 240;

// Serves resources from memory by name. A name missing from the map leaves the resource unloaded,
// which setUp detects for the font through isLoaded.
class MemoryLoader : public cGuiResourceLoader {
public:
    void loadResource(cGuiResource* resource) override {
        auto it = files.find(resource->getName());
        if (it == files.end()) return;
        // load wants writable memory; the copy protects the stored bytes and exists only until
        // this call returns.
        std::string copy = it->second;
        resource->load(&copy[0], static_cast<unsigned>(it->second.size()));
    }
    guicontent::Files files;
};

// Eight columns 40 apart fill the 320 pixels, and 200 labels make 25 rows 9 apart: label 199 lands
// at (280, 216), inside the 240 rows.
sGuiVec2 labelPlace(int i) { return sGuiVec2(float((i % 8) * 40), float((i / 8) * 9)); }
// The remainders keep x in 0 to 311 and y in 0 to 231, so an 8 x 8 sprite stays wholly on the
// target. Sprite 10 at frame 5 has x = 385 % 312 = 73 and y = 540 % 232 = 76.
sGuiVec2 spritePlace(int i, int frame) {
    return sGuiVec2(float((i * 37 + frame * 3) % (kWidth - 8)), float((i * 53 + frame * 2) % (kHeight - 8)));
}
// The two texts a label shows: changing labels alternate between them.
std::string labelText(int i, int which) { return (which ? "v" : "#") + std::to_string(1000 + i * 7 + which); }

struct Screen {
    hostegl::EglContext context;
    std::unique_ptr<cFileManager> files;
    cGuiManager* manager = nullptr;
    cGuiRendererGLES20* renderer = nullptr;
    cFont* font = nullptr;
    cImage* image = nullptr;
    cGuiShader* material = nullptr;
    std::vector<cLabel*> labels;
    std::vector<cSprite*> sprites;
    // Per label and text, the quads the label draws.
    std::vector<std::vector<sFontVertex>> quads[2];
    // Shared by both benchmarks and not reset between runs, so a later run goes on from the
    // positions and text phase of the one before.
    int frame = 0;

    bool setUp() {
        // The final 0 keeps a value already set in the environment. The call comes before the
        // context is created because the driver reads the variable as it starts.
        setenv("LP_NUM_THREADS", "0", 0);  // rasterise on this thread, as the other GUI benchmarks do
        if (!context.create(kWidth, kHeight)) {
            std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
            return false;
        }
        files.reset(new cFileManager());
        manager = new cGuiManager();
        renderer = new cGuiRendererGLES20();
        manager->setRenderer(renderer);
        MemoryLoader* loader = new MemoryLoader();
        loader->files = guicontent::makeGuiFiles();
        manager->setResourceLoader(loader);
        manager->setWindow(sGuiVec2(kWidth, kHeight), eGuiViewportOrientation::Orientation0, 160);
        // The material is filled by hand from a string rather than by the loader; the same object
        // becomes the widgets' global material and the one the direct path sets.
        cGuiResource* m = manager->addResource(eGuiResourceType::Shader, "default.gmt");
        std::string text = guicontent::defaultMaterial();
        if (!m || !m->load(&text[0], unsigned(text.size()))) return false;
        material = static_cast<cGuiShader*>(m);
        cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(m));
        font = static_cast<cFont*>(manager->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font_small.fnt", true));
        if (!font || !font->isLoaded()) return false;
        image = static_cast<cImage*>(manager->addResource(eGuiResourceType::Image, "dot.png"));
        // Sets each channel to 0xC0, so the sprites have a non-zero red for litPixels to count.
        std::vector<uint8_t> px(8 * 8 * 4, 0xC0);
        if (!image->load(px.data(), unsigned(px.size()), 8, 8, eImageFormat::RGBA8)) return false;

        cWidget* root = new cWidget();
        manager->setRootWidget(root);
        for (int i = 0; i < kLabels; ++i) {
            for (int t = 0; t < 2; ++t) {
                const std::string s = labelText(i, t);
                // Sized before processString writes into it: four vertices a character. Both texts
                // of a label have five characters, such as #1000 and v1001 for label 0, so each
                // array holds 20 vertices.
                quads[t].emplace_back(s.size() * 4);
                font->processString(s.c_str(), quads[t].back().data(), unsigned(s.size() * 4));
            }
            // Starts with text 0, which the even labels keep; the direct path likewise draws
            // quads[0] for them.
            cLabel* l = new cLabel(cLocalizedString(labelText(i, 0).c_str(), false), font);
            // With the anchor at (0, 0) the position is the quads' own origin, the same point to
            // which the direct path translates.
            l->setAnchorPoint(sGuiVec2(0, 0));
            l->setPosition(labelPlace(i));
            // The second argument runs from 0 to 199 here and from 200 on for the sprites, the
            // order in which the direct path draws.
            root->addChild(l, i);
            labels.push_back(l);
        }
        for (int i = 0; i < kSprites; ++i) {
            cSprite* s = new cSprite(image);
            s->setAnchorPoint(sGuiVec2(0, 0));
            s->setPosition(spritePlace(i, 0));
            root->addChild(s, kLabels + i);
            sprites.push_back(s);
        }
        return true;
    }
};

// Built on first use and kept until the process ends. A failed set-up exits with status 1, so
// callers only get a complete screen.
Screen& screen() {
    static Screen* s = nullptr;
    if (s == nullptr) {
        s = new Screen();
        if (!s->setUp()) {
            std::fprintf(stderr, "benchmark set-up failed\n");
            std::exit(1);
        }
    }
    return *s;
}

// Counts pixels whose red byte is not zero. That works because both benchmarks clear to zero
// first; the read comes after the timed loop and so isn't measured.
int litPixels() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] != 0 ? 1 : 0;
    return lit;
}

void perFrameMs(benchmark::State& state) {
    // Seconds per frame, shown with its prefix (4.3 ms as 4.3m).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScreenThroughGuiManager(benchmark::State& state) {
    Screen& s = screen();
    for (auto _ : state) {
        ++s.frame;
        // Alternates between 1 and 0, so the odd labels get a different text on each frame and
        // can't keep their old quads.
        const int which = s.frame & 1;
        for (int i = 1; i < kLabels; i += 2) s.labels[i]->setLocalizedText(labelText(i, which).c_str());
        for (int i = 0; i < kSprites; ++i) s.sprites[i]->setPosition(spritePlace(i, s.frame));
        // Runs after the texts and positions are set and before draw, so the frame shown includes
        // this iteration's changes.
        s.manager->update(1.0f / 60);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        s.manager->draw();
        // Waits for the drawing itself; without it the loop could time little more than the
        // queuing of commands.
        glFinish();
    }
    perFrameMs(state);
    state.counters["lit"] = double(litPixels());
}
BENCHMARK(BM_ScreenThroughGuiManager)->Unit(benchmark::kMillisecond);

// The baseline: the same quads, the same states, through the renderer alone.
void BM_SameQuadsThroughRenderer(benchmark::State& state) {
    Screen& s = screen();
    cGuiRendererGLES20* r = s.renderer;
    for (auto _ : state) {
        ++s.frame;
        const int which = s.frame & 1;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        r->begin(sGuiRectanglei(0, 0, kWidth, kHeight), sGuiVec2(kWidth, kHeight), eGuiViewportOrientation::Orientation0);
        for (int i = 0; i < kLabels; ++i) {
            // Odd labels switch texts and even ones stay on text 0. On frame 3, which is 1: label
            // 5 draws v1036 and label 4 draws #1028.
            const std::vector<sFontVertex>& q = s.quads[(i & 1) ? which : 0][i];
            const sGuiVec2 p = labelPlace(i);
            // Each push is matched by a pop after the draw, so one quad's translation doesn't
            // carry over to the next.
            r->pushTransform(eGuiTransform::Modelview);
            r->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(p.x, p.y));
            r->setShader(s.material, false);
            r->setLayerImage(0, s.font->getImage());
            r->setColor(1, 1, 1, 1);
            r->draw(eGuiPrimitive::Quads, q.data(), unsigned(q.size()), eGuiVertexFormat::XY_UV);
            r->popTransform(eGuiTransform::Modelview);
        }
        const float w = 8, h = 8, u1 = s.image->getUExtent(), v1 = s.image->getVExtent();
        // Four vertices of x, y, u, v in strip order. The far texture coordinates come from the
        // image's extents rather than being taken as 1.
        const float strip[16] = {0, 0, 0, 0, w, 0, u1, 0, 0, h, 0, v1, w, h, u1, v1};
        for (int i = 0; i < kSprites; ++i) {
            const sGuiVec2 p = spritePlace(i, s.frame);
            r->pushTransform(eGuiTransform::Modelview);
            r->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(p.x, p.y));
            r->setShader(s.material, false);
            r->setLayerImage(0, s.image);
            r->setColor(1, 1, 1, 1);
            r->draw(eGuiPrimitive::TriangleStrip, strip, 4, eGuiVertexFormat::XY_UV);
            r->popTransform(eGuiTransform::Modelview);
        }
        // Closes the begin above and must come before glFinish, so that whatever the renderer
        // still does in end is part of the timed frame.
        r->end();
        glFinish();
    }
    perFrameMs(state);
    state.counters["lit"] = double(litPixels());
}
BENCHMARK(BM_SameQuadsThroughRenderer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runAndReport(argc, argv,
                                    {{"200 labels and 200 moving sprites through the GUI manager against the renderer alone",
                                      "BM_ScreenThroughGuiManager", "BM_SameQuadsThroughRenderer"}});
}
