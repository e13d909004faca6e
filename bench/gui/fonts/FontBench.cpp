// Width and quads of 10,000 texts of 8 to 40 characters in a generated bitmap
// font (font.fnt: kerning pairs, the merged coin), in microseconds per text,
// beside plain loops over a 256-entry table of advances and rectangles (no
// kerning, no lookups of a font) in the same run.
#include "bench/renderer/BenchRatio.h"

#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/resources/Font.h"
#include "host/egl/EglContext.h"
#include "tools/guicontent/GuiContent.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Times the engine font's width and quad calls and pairs each with a plain loop over the same
// strings. One Setup, built on the first call of setup(), owns the GL context, the GUI and the
// texts, so the four benchmarks read identical input. Resource data comes through MemoryLoader,
// which looks names up in a map of generated files and leaves a resource it can't find unloaded.
// Each iteration walks the whole list of texts, and main passes the benchmark names on in pairs.
class MemoryLoader : public cGuiResourceLoader {
public:
    void loadResource(cGuiResource* resource) override {
        auto it = files.find(resource->getName());
        if (it == files.end()) return;
        // load takes a writable pointer, so it gets a copy that lives until this call returns, and
        // the map keeps its bytes unchanged.
        std::string copy = it->second;
        resource->load(&copy[0], static_cast<unsigned>(it->second.size()));
    }
    guicontent::Files files;
};

struct Setup {
    // Declared first so that it is destroyed last: the GUI and the file manager go while the
    // context object still exists.
    hostegl::EglContext context;
    std::unique_ptr<cFileManager> fileManager;
    std::unique_ptr<cGuiManager> gui;
    cBMFont* font = nullptr;
    std::vector<std::string> texts;
    int advances[256] = {0};
    sFontVertex rects[256][4] = {};

    Setup() {
        // A failure stops the constructor here with font null and texts empty; the two font
        // benchmarks test for the null.
        if (!context.create(16, 16)) return;
        fileManager.reset(new cFileManager());
        gui.reset(new cGuiManager());
        gui->setRenderer(new cGuiRendererGLES20());
        MemoryLoader* loader = new MemoryLoader();
        loader->files = guicontent::makeGuiFiles();
        gui->setResourceLoader(loader);
        font = static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font.fnt", true));
        uint32_t seed = 12345;
        const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < 10000; ++i) {
            // A remainder of 0 to 32 gives lengths of 8 to 40; the vertex buffers of the quad
            // benchmarks rely on that maximum.
            std::string t(8 + next() % 33, ' ');
            // Gives codes 32 to 126, printable ASCII. The shift drops the lowest bits, which
            // repeat after few steps in a generator of this kind.
            for (char& c : t) c = static_cast<char>(32 + (next() >> 8) % 95);
            texts.push_back(t);
        }
        for (int c = 0; c < 256; ++c) {
            advances[c] = 7 + c % 5;
            // Bit 0 of k picks the right edge and bit 1 the far one, so k = 0 to 3 gives (0,0),
            // (9,0), (0,12), (9,12).
            for (int k = 0; k < 4; ++k) rects[c][k] = {float(k & 1) * 9, float(k >> 1) * 12, c / 256.0f, k / 4.0f};
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Seconds per text, shown in the unit that suits (0.4 us as 400ns).
void perText(benchmark::State& state) {
    state.counters["per_text"] = benchmark::Counter(static_cast<double>(state.iterations()) * setup().texts.size(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FontWidth(benchmark::State& state) {
    Setup& s = setup();
    if (!s.font) {
        state.SkipWithError("no font");
        return;
    }
    for (auto _ : state) {
        int sum = 0;
        for (const std::string& t : s.texts) sum += s.font->getWidth(t.c_str(), static_cast<unsigned>(t.size()));
        benchmark::DoNotOptimize(sum);
    }
    perText(state);
}

void BM_PlainAdvanceSum(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        int sum = 0;
        for (const std::string& t : s.texts)
            for (unsigned char c : t) sum += s.advances[c];
        benchmark::DoNotOptimize(sum);
    }
    perText(state);
}

void BM_FontQuads(benchmark::State& state) {
    Setup& s = setup();
    if (!s.font) {
        state.SkipWithError("no font");
        return;
    }
    // Room for the longest text, 40 characters of 4 vertices, allocated once outside the timed
    // loop.
    std::vector<sFontVertex> v(40 * 4);
    for (auto _ : state) {
        for (const std::string& t : s.texts) {
            s.font->processString(t.c_str(), v.data(), static_cast<unsigned>(t.size()) * 4);
            benchmark::DoNotOptimize(v.data());
        }
    }
    perText(state);
}

void BM_PlainQuads(benchmark::State& state) {
    Setup& s = setup();
    std::vector<sFontVertex> v(40 * 4);
    for (auto _ : state) {
        for (const std::string& t : s.texts) {
            float pen = 0;
            sFontVertex* out = v.data();
            // Read as unsigned char so that the value is a valid index from 0 to 255 even where
            // char is signed.
            for (unsigned char c : t) {
                for (int k = 0; k < 4; ++k) {
                    out[k] = s.rects[c][k];
                    out[k].x += pen;
                }
                out += 4;
                pen += static_cast<float>(s.advances[c]);
            }
            benchmark::DoNotOptimize(v.data());
        }
    }
    perText(state);
}

BENCHMARK(BM_FontWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAdvanceSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The strings repeat the function names that BENCHMARK registers, so a renamed function must
    // be renamed here too.
    return benchratio::runAndReport(argc, argv,
                                    {{"width of 10,000 texts", "BM_FontWidth", "BM_PlainAdvanceSum"},
                                     {"quads of 10,000 texts", "BM_FontQuads", "BM_PlainQuads"}});
}
