// What the widget tests share: a font of known metrics written by hand (per
// byte widths, no kerning, quads that name their character), a renderer that
// also keeps the vertices of every draw, and a GUI over both.
#pragma once

#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/resources/Font.h"
#include "gui/support/RecordingGuiRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace widgettest {

// Letters are 10 wide unless set; the space is 5, 'W' 120, 'k' 11. Quads of
// character k of a string span its advance, with u = k and v = the byte.
class MetricsFont : public Orvo::cFont {
public:
    // Sets mLoaded itself, because load() reads nothing. The table has an entry for each byte
    // value, hence the casts to unsigned char: a plain char may be negative.
    explicit MetricsFont(Orvo::cImage* image) : cFont(Orvo::eGuiResourceType::BMFont, "metrics.fnt"), mImage(image) {
        for (int& w : widths) w = 10;
        widths[static_cast<unsigned char>(' ')] = 5;
        widths[static_cast<unsigned char>('W')] = 120;
        widths[static_cast<unsigned char>('k')] = 11;
        mLoaded = true;
    }
    bool load(void*, unsigned) override { return true; }
    bool unload() override { return true; }
    // Stops at count bytes or at the terminator, whichever comes first. "a k" measures 10 + 5 + 11
    // = 26.
    int getWidth(const char* text, unsigned count) const override {
        int w = 0;
        for (unsigned i = 0; i < count && text[i]; ++i) w += widths[static_cast<unsigned char>(text[i])];
        return w;
    }
    int getHeight() const override { return height; }
    int getRowSpacing() const override { return rowSpacing; }
    // Writes four vertices for each byte and takes the length from vertexCount alone, so text must
    // hold at least vertexCount / 4 bytes. "Wk" with 8 vertices gives quads over x 0 to 120 and
    // 120 to 131, with u 0 and 1 and v 87 and 107.
    void processString(const char* text, Orvo::sFontVertex* v, unsigned vertexCount) const override {
        ++builds;
        float x = 0;
        for (unsigned k = 0; k < vertexCount / 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            const float w = static_cast<float>(widths[c]);
            const float u = static_cast<float>(k), b = static_cast<float>(c);
            const float h = static_cast<float>(height);
            v[4 * k + 0] = {x, 0, u, b};
            v[4 * k + 1] = {x + w, 0, u, b};
            v[4 * k + 2] = {x, h, u, b};
            v[4 * k + 3] = {x + w, h, u, b};
            x += w;
        }
    }
    Orvo::cImage* getImage() const override { return mImage.get(); }

    int widths[256];
    int height = 20;
    int rowSpacing = 2;
    // Counts the calls of processString, so a test can tell whether text was built again; mutable
    // because that method is const.
    mutable int builds = 0;

private:
    Orvo::shared_ptr<Orvo::cImage> mImage;
};

// One draw call as it was sent, with its own copy of the vertices and the transform in force at
// the time.
struct Draw {
    int primitive = 0;
    int format = 0;
    unsigned count = 0;
    std::vector<uint8_t> bytes;
    Orvo::sGuiTransform modelview;

    // V must have the size of the vertices sent, 16 bytes or 20 with colour, and i must be below
    // count. The copy avoids reading the byte buffer through a pointer of another type.
    template <class V>
    V vertex(unsigned i) const {
        V v;
        std::memcpy(&v, bytes.data() + i * sizeof(V), sizeof(V));
        return v;
    }
};

class CapturingRenderer : public guitest::RecordingGuiRenderer {
public:
    // Lets the base class record the call first, then copies the vertices, since the caller's
    // array need not outlive the call.
    void draw(Orvo::eGuiPrimitive::Enum primitive, const void* vertices, unsigned count, int format) override {
        RecordingGuiRenderer::draw(primitive, vertices, count, format);
        Draw d;
        d.primitive = primitive;
        d.format = format;
        d.count = count;
        // The colour adds 4 bytes to a vertex, so 6 coloured vertices take 120 bytes.
        const size_t stride = (format & Orvo::eGuiVertexFormat::Color) ? 20 : 16;
        const uint8_t* p = static_cast<const uint8_t*>(vertices);
        d.bytes.assign(p, p + stride * count);
        d.modelview = modelview();
        draws.push_back(d);
    }
    std::vector<Draw> draws;
};

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(new Orvo::cGuiManager());
        renderer = new CapturingRenderer();
        manager->setRenderer(renderer);
        manager->setWindow(Orvo::sGuiVec2(960, 640), Orvo::eGuiViewportOrientation::Orientation0, 160);
        root = new Orvo::cWidget();
        manager->setRootWidget(root);
        fontImage = image("font.png", 256, 256);
        font = new MetricsFont(fontImage);
    }
    // The font holds an image registered with the manager, so it goes first. Unreferenced widgets
    // are collected last, after the manager has let go of the root.
    void TearDown() override {
        font = nullptr;
        manager.reset();
        Orvo::cWidget::deleteUnreferencedWidgets();
    }
    // A registered image of w by h pixels at scale 1.
    Orvo::cImage* image(const char* name, int w, int h) {
        Orvo::cImage* img = static_cast<Orvo::cImage*>(manager->addResource(Orvo::eGuiResourceType::Image, name));
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0xFF);
        img->load(px.data(), 0, static_cast<unsigned>(w), static_cast<unsigned>(h), Orvo::eImageFormat::RGBA8);
        return img;
    }
    // Draws one widget alone and returns what it sent.
    std::vector<Draw> drawOnly(Orvo::cWidget* w) {
        // Cleared first, so the result holds this widget's draws only. It is returned as a copy,
        // which later drawing does not change. draw() is called directly, without walking the
        // tree.
        renderer->draws.clear();
        renderer->log.clear();
        w->draw(renderer);
        return renderer->draws;
    }

    std::unique_ptr<Orvo::cGuiManager> manager;
    // Neither this nor root is deleted by the fixture; both are handed to the manager in SetUp.
    CapturingRenderer* renderer = nullptr;
    Orvo::cWidget* root = nullptr;
    Orvo::cImage* fontImage = nullptr;
    Orvo::shared_ptr<MetricsFont> font;
};

inline Orvo::sGuiEvent touch(int type, int slot, float x, float y) {
    Orvo::sGuiEvent e;
    e.type = type;
    // Integer 1 carries the touch slot; the position is stored separately.
    e.setInt(1, slot);
    e.setTouchPosition(Orvo::sGuiVec2(x, y));
    return e;
}

inline Orvo::sGuiEvent key(int code) {
    Orvo::sGuiEvent e;
    e.type = Orvo::eGuiEventType::KeyDown;
    e.setInt(1, code);
    return e;
}

inline Orvo::sGuiEvent joyButton(int button) {
    Orvo::sGuiEvent e;
    e.type = Orvo::eGuiEventType::JoyButtonDown;
    e.setInt(1, 0);
    // The button goes in integer 2, unlike the key code, which key() puts in integer 1; here
    // integer 1 is always 0.
    e.setInt(2, button);
    return e;
}

}  // namespace widgettest
