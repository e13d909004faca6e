// Arbitrary bytes as a multi-label's text and settings: the markup pass and
// the line breaking over a font whose widths (zero included) come from the
// input, then a draw that reads every vertex it is handed. Checked: one colour
// per plain character, lines that are never empty and add up to the laid-out
// count, all of the text laid out without a line limit, a content size that
// is finite and never negative.
#include "fuzz/gui/GuiFuzzSupport.h"
#include "gui/resources/Font.h"
#include "gui/widgets/Label.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Orvo;

namespace {

class FuzzFont : public cFont {
public:
    FuzzFont() : cFont(eGuiResourceType::BMFont, "fuzz.fnt") { mLoaded = true; }
    bool load(void*, unsigned) override { return true; }
    bool unload() override { return true; }
    int getWidth(const char* text, unsigned count) const override {
        int w = 0;
        for (unsigned i = 0; i < count && text[i]; ++i) w += widths[static_cast<unsigned char>(text[i])];
        return w;
    }
    int getHeight() const override { return height; }
    int getRowSpacing() const override { return rowSpacing; }
    void processString(const char* text, sFontVertex* v, unsigned vertexCount) const override {
        float x = 0;
        for (unsigned k = 0; k < vertexCount / 4; ++k) {
            const float w = static_cast<float>(widths[static_cast<unsigned char>(text[k])]);
            v[4 * k] = {x, 0, 0, 0};
            v[4 * k + 1] = {x + w, 0, 1, 0};
            v[4 * k + 2] = {x, 1, 0, 1};
            v[4 * k + 3] = {x + w, 1, 1, 1};
            x += w;
        }
    }
    cImage* getImage() const override { return nullptr; }

    int widths[256] = {};
    int height = 0;
    int rowSpacing = 0;
};

class ReadingRenderer : public guifuzz::NullRenderer {
public:
    void draw(eGuiPrimitive::Enum, const void* vertices, unsigned count, int format) override {
        const size_t stride = (format & eGuiVertexFormat::Color) ? 20 : 16;
        const volatile uint8_t* p = static_cast<const uint8_t*>(vertices);
        for (size_t i = 0; i < count * stride; ++i) sum += p[i];
    }
    unsigned sum = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::manager(nullptr);
    if (size < 8) return 0;
    static FuzzFont* font = [] {
        FuzzFont* f = new FuzzFont();
        f->addRef();
        return f;
    }();
    const float maxWidth = static_cast<float>(data[0]) * 2 - 20;  // negative widths too
    const uint32_t maxLines = data[1] % 8;
    const int align = data[2] % 4;  // 3 is no alignment the label knows
    font->height = data[3] % 64;
    font->rowSpacing = static_cast<int8_t>(data[4]) / 8;
    const float opacity = static_cast<float>(data[5]) / 100.0f;  // up to 2.55
    for (int c = 0; c < 256; ++c) font->widths[c] = (c * (data[6] | 1) + data[7]) % 41;
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);

    shared_ptr<cMultiLabel> label = new cMultiLabel();
    label->setOpacity(opacity);
    label->setFont(font);
    label->setMaxLineCount(maxLines);
    label->setAlignment(static_cast<eMultiLabelAlign::Enum>(align));
    label->setMaxWidthIsContentWidth((data[2] & 0x10) != 0);
    label->setMaxWidth(maxWidth);
    label->setLocalizedText(text.c_str());

    check(label->getCharacterColors().size() == label->getPlainText().size());
    int64_t total = 0;
    for (int32_t n : label->getLineLengths()) {
        check(n >= 1);
        total += n;
    }
    check(total == label->getLaidOutCount());
    check(label->getLaidOutCount() <= static_cast<int32_t>(label->getPlainText().size()));
    if (maxLines == 0) check(label->getLaidOutCount() == static_cast<int32_t>(label->getPlainText().size()));
    if (maxLines != 0) check(label->getLineLengths().size() <= maxLines);
    const sGuiVec2 content = label->getContentSize();
    check(std::isfinite(content.x) && std::isfinite(content.y) && content.x >= 0);

    ReadingRenderer renderer;
    label->draw(&renderer);
    label->setColor(sGuiColor3f(0.5f, 2, -1));  // baked again at the next draw
    label->draw(&renderer);
    check(label->getQuads().size() >= static_cast<size_t>(label->getLaidOutCount()) * 4);
    label = nullptr;
    cWidget::deleteUnreferencedWidgets();
    return 0;
}
