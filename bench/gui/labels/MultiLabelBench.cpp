// Multi-label layout of 1,000 generated paragraphs (words, spaces, colour
// markup, a few line breaks) at three maximum widths, beside the baseline of
// the same texts measured as one line by the font. Reports the time per text.
#include "gui/resources/Font.h"
#include "gui/widgets/Label.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Per-byte advances with a kerning look-up against the next byte, as a
// bitmap font measures.
class BenchFont : public cFont {
public:
    BenchFont() : cFont(eGuiResourceType::BMFont, "bench.fnt") {
        for (int c = 0; c < 256; ++c) widths[c] = 6 + (c * 7) % 9;
        widths[static_cast<unsigned char>(' ')] = 5;
        mLoaded = true;
    }
    bool load(void*, unsigned) override { return true; }
    bool unload() override { return true; }
    int getWidth(const char* text, unsigned count) const override {
        int w = 0;
        for (unsigned i = 0; i < count && text[i]; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            w += widths[c] + (c == 'A' && text[i + 1] == 'V' ? -2 : 0);
        }
        return w;
    }
    int getHeight() const override { return 24; }
    int getRowSpacing() const override { return 2; }
    void processString(const char* text, sFontVertex* v, unsigned vertexCount) const override {
        float x = 0;
        for (unsigned k = 0; k < vertexCount / 4; ++k) {
            const float w = static_cast<float>(widths[static_cast<unsigned char>(text[k])]);
            v[4 * k] = {x, 0, 0, 1};
            v[4 * k + 1] = {x + w, 0, 1, 1};
            v[4 * k + 2] = {x, 24, 0, 0};
            v[4 * k + 3] = {x + w, 24, 1, 0};
            x += w;
        }
    }
    cImage* getImage() const override { return nullptr; }
    int widths[256];
};

const std::vector<std::string>& paragraphs() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int p = 0; p < 1000; ++p) {
            std::string t;
            const int words = 20 + static_cast<int>(next() % 60);
            for (int w = 0; w < words; ++w) {
                if (w) t += (next() % 25 == 0) ? "\n" : " ";
                if (next() % 15 == 0) t += "#FFC020";
                const int letters = 2 + static_cast<int>(next() % 8);
                for (int l = 0; l < letters; ++l) t += static_cast<char>('a' + next() % 26);
                if (next() % 15 == 0) t += "#BASE";
            }
            out.push_back(t);
        }
        return out;
    }();
    return texts;
}

void perText(benchmark::State& state) {
    state.counters["per_text"] = benchmark::Counter(static_cast<double>(paragraphs().size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Baseline: each text measured once, as a one-line label sizes itself.
void BM_OneLineWidth(benchmark::State& state) {
    BenchFont* font = new BenchFont();
    shared_ptr<cFont> hold(font);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& t : paragraphs()) sum += font->getWidth(t.c_str(), static_cast<unsigned>(t.size()));
        benchmark::DoNotOptimize(sum);
    }
    perText(state);
}
BENCHMARK(BM_OneLineWidth);

// Markup and line breaking of every text at the maximum width.
void BM_MultiLabelLayout(benchmark::State& state) {
    BenchFont* font = new BenchFont();
    shared_ptr<cFont> hold(font);
    shared_ptr<cMultiLabel> label = new cMultiLabel(cLocalizedString(), static_cast<float>(state.range(0)), font);
    for (auto _ : state) {
        for (const std::string& t : paragraphs()) {
            label->setLocalizedText(t.c_str());
            benchmark::DoNotOptimize(label->getLaidOutCount());
        }
    }
    perText(state);
}
BENCHMARK(BM_MultiLabelLayout)->Arg(120)->Arg(300)->Arg(800);

}  // namespace

BENCHMARK_MAIN();
