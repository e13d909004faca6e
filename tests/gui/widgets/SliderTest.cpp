// The slider without GL: keys and controller buttons with auto-repeat on a
// fixed clock, touches along the bar and beside it, guarded zero widths, and
// the quads of its three parts.
#include "gui/GuiManager.h"
#include "gui/widgets/Slider.h"
#include "gui/support/RecordingGuiRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Orvo;
using namespace guitest;

namespace {

// An image of a known texture size.
class SizedImage : public FakeImage {
public:
    SizedImage(int w, int h) : FakeImage("slider.png") {
        mTextureWidth = mWidth = w;
        mTextureHeight = mHeight = h;
    }
};

// Keeps the vertices of every format-10 draw.
class VertexRenderer : public RecordingGuiRenderer {
public:
    struct V {
        float x, y, u, v;
    };
    using RecordingGuiRenderer::draw;
    void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned count, int format) override {
        RecordingGuiRenderer::draw(primitive, vertices, count, format);
        const V* v = static_cast<const V*>(vertices);
        draws.emplace_back(v, v + count);
    }
    std::vector<std::vector<V>> draws;
};

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui.reset(new cGuiManager());
        renderer = new VertexRenderer();
        gui->setRenderer(renderer);
        root = new cWidget();
        gui->setRootWidget(root);
    }
    void TearDown() override {
        gui.reset();
        cWidget::deleteUnreferencedWidgets();
    }
    // A 100 x 20 slider with its lower left corner at (10, 10).
    cSlider* slider(eSliderType::Enum type, float border = 10) {
        auto* s = new cSlider(static_cast<cImage*>(nullptr), sGuiRectangle(0, 0, 100, 20), sGuiRectangle(0, 20, 16, 24),
                              type);
        s->setPosition(sGuiVec2(60, 20));
        s->setBaseBorder(border);
        s->getChangedEvent().addNonManagedHandler(fastdelegate::MakeDelegate(this, &SliderTest::onChanged));
        s->getReleasedEvent().addNonManagedHandler(fastdelegate::MakeDelegate(this, &SliderTest::onReleased));
        root->addChild(s, 0);
        return s;
    }
    void onChanged(cSlider*) { ++changed; }
    void onReleased(cSlider*) { ++released; }
    bool key(int type, int code, cSlider* s) {
        sGuiEvent e;
        e.type = type;
        e.setInt(1, code);
        return s->handleEvent(e);
    }
    bool button(int type, int b, cSlider* s) {
        sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        e.setInt(2, b);
        return s->handleEvent(e);
    }
    // A touch at window x (y inside the bar); the slider's local x is x - 10.
    bool touch(int type, float x, cSlider* s, float y = 30) {
        sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        e.setTouchPosition(sGuiVec2(x, y));
        return s->handleEvent(e);
    }
    void updates(int n, float dt = 0.125f) {
        for (int i = 0; i < n; ++i) gui->update(dt);
    }

    std::unique_ptr<cGuiManager> gui;
    VertexRenderer* renderer = nullptr;
    cWidget* root = nullptr;
    int changed = 0, released = 0;
};

}  // namespace

TEST_F(SliderTest, HeldKeyStepsAtOnceThenRunsAtOnePerSecondAfterHalfASecond) {
    cSlider* s = slider(eSliderType::Fill);
    EXPECT_FALSE(key(eGuiEventType::KeyDown, 292, s)) << "not focused";
    EXPECT_EQ(s->getValue(), 0.0f);
    s->setStateEnabled(eWidgetFlags::Focused, true);
    EXPECT_FALSE(key(eGuiEventType::KeyDown, 100, s));

    ASSERT_TRUE(key(eGuiEventType::KeyDown, 292, s));
    EXPECT_NEAR(s->getValue(), 0.01f, 1e-6f);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(released, 1);
    updates(4);  // 0.5 s: not yet
    EXPECT_NEAR(s->getValue(), 0.01f, 1e-6f);
    EXPECT_EQ(changed, 1);
    updates(4);  // 0.5 s more, each past the half second
    EXPECT_NEAR(s->getValue(), 0.51f, 1e-5f);
    EXPECT_EQ(changed, 5);
    updates(8);
    EXPECT_EQ(s->getValue(), 1.0f) << "clamped";

    ASSERT_TRUE(key(eGuiEventType::KeyUp, 292, s));
    EXPECT_EQ(released, 2);
    EXPECT_EQ(s->getRepeatDirection(), 0);
    const int before = changed;
    updates(8);
    EXPECT_EQ(changed, before) << "the repeat ended with the key";

    // Controller button 3 goes down the same way; a key up of another code is not the slider's.
    ASSERT_TRUE(button(eGuiEventType::JoyButtonDown, 3, s));
    EXPECT_NEAR(s->getValue(), 0.99f, 1e-6f);
    EXPECT_FALSE(key(eGuiEventType::KeyUp, 100, s));
    updates(8);
    EXPECT_NEAR(s->getValue(), 0.49f, 1e-5f);
    ASSERT_TRUE(button(eGuiEventType::JoyButtonUp, 3, s));
    updates(4);
    EXPECT_NEAR(s->getValue(), 0.49f, 1e-5f);
}

TEST_F(SliderTest, TypeThreeTouchBesideTheBarStepsAndKeepsGoingWhileHeld) {
    cSlider* s = slider(eSliderType::FillStepper);
    s->setValue(0.5f);
    ASSERT_TRUE(touch(eGuiEventType::TouchBegin, 15, s));  // local 5: left of the inner border at 10
    EXPECT_NEAR(s->getValue(), 0.49f, 1e-6f);
    EXPECT_EQ(s->getRepeatDirection(), -1);
    updates(6);
    EXPECT_NEAR(s->getValue(), 0.49f - 0.25f, 1e-5f);
    // Moves while the repeat runs do not set the value from the touch.
    ASSERT_TRUE(touch(eGuiEventType::TouchMove, 60, s));
    EXPECT_NEAR(s->getValue(), 0.24f, 1e-5f);
    updates(4);
    EXPECT_EQ(s->getValue(), 0.0f) << "clamped";
    ASSERT_TRUE(touch(eGuiEventType::TouchEnd, 60, s));
    EXPECT_EQ(s->getRepeatDirection(), 0);
    EXPECT_FALSE(s->isDragging());
    EXPECT_EQ(released, 1);

    // On the bar the touch sets the value; right of it a repeat goes up.
    ASSERT_TRUE(touch(eGuiEventType::TouchBegin, 60, s));  // local 50: (50 - 10) / 80
    EXPECT_NEAR(s->getValue(), 0.5f, 1e-6f);
    ASSERT_TRUE(touch(eGuiEventType::TouchEnd, 60, s));
    ASSERT_TRUE(touch(eGuiEventType::TouchBegin, 108, s));  // local 98
    EXPECT_NEAR(s->getValue(), 0.51f, 1e-6f);
    EXPECT_EQ(s->getRepeatDirection(), 1);
}

TEST_F(SliderTest, TouchDragsSetTheValueFromTheTouchX) {
    cSlider* s = slider(eSliderType::Knob);
    s->setValue(0.3f);
    // Outside the knob's margins (8 across, 2 up and down): not the slider's.
    EXPECT_FALSE(touch(eGuiEventType::TouchBegin, 1, s));
    EXPECT_FALSE(touch(eGuiEventType::TouchBegin, 60, s, 43));
    EXPECT_FALSE(touch(eGuiEventType::TouchMove, 40, s)) << "no drag runs";
    EXPECT_EQ(changed, 0);

    ASSERT_TRUE(touch(eGuiEventType::TouchBegin, 3, s));  // inside the margin left of the bar
    EXPECT_NEAR(s->getValue(), 0.3f, 1e-6f) << "a begin only clamps";
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(s->isDragging());
    const struct {
        float x, value;
    } moves[] = {{40, 0.25f}, {90, 0.875f}, {200, 1.0f}, {0, 0.0f}, {60, 0.5f}};
    for (const auto& m : moves) {
        ASSERT_TRUE(touch(eGuiEventType::TouchMove, m.x, s));
        EXPECT_NEAR(s->getValue(), m.value, 1e-6f) << m.x;
    }
    EXPECT_EQ(released, 0);
    ASSERT_TRUE(touch(eGuiEventType::TouchCancel, 30, s));
    EXPECT_NEAR(s->getValue(), 0.125f, 1e-6f);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(s->isDragging());
}

TEST_F(SliderTest, ABarWithoutInnerWidthKeepsItsValue) {
    for (float border : {50.0f, 60.0f}) {  // inner width 0 and below
        cSlider* s = slider(eSliderType::FillStepper, border);
        s->setValue(0.4f);
        ASSERT_TRUE(touch(eGuiEventType::TouchBegin, 60, s));
        ASSERT_TRUE(touch(eGuiEventType::TouchMove, 80, s));
        ASSERT_TRUE(touch(eGuiEventType::TouchEnd, 80, s));
        EXPECT_EQ(s->getValue(), 0.4f) << border;
        EXPECT_EQ(s->getRepeatDirection(), 0);
        s->removeFromParent();
    }
    // A bar image without width draws without dividing by it.
    shared_ptr<cImage> image = new SizedImage(128, 64);
    auto* s = new cSlider(image.get(), sGuiRectangle(0, 0, 0, 20), sGuiRectangle(0, 20, 16, 24), eSliderType::FillKnob);
    s->setValue(0.5f);
    renderer->draws.clear();
    s->draw(renderer);
    ASSERT_EQ(renderer->draws.size(), 1u);
    for (const auto& v : renderer->draws[0]) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.u));
    delete s;
}

TEST_F(SliderTest, PartsDrawAsOneQuadListFromTheImage) {
    shared_ptr<cImage> image = new SizedImage(128, 64);
    // Bar 100 x 20 at (0, 0) of the image, fill 100 x 20 at (0, 20), knob 16 x 24 at (100, 0).
    auto* s = new cSlider(image.get(), sGuiRectangle(0, 0, 100, 20), sGuiRectangle(0, 20, 100, 20),
                          eSliderType::FillKnob);
    s->setExtraRect(1, sGuiRectangle(100, 0, 16, 24));
    EXPECT_EQ(s->getContentSize().x, 100.0f);
    EXPECT_EQ(s->getContentSize().y, 24.0f) << "grown to hold the knob";
    s->setBaseBorder(10);
    s->setValue(0.5f);
    s->setOpacity(0.5f);
    s->draw(renderer);
    ASSERT_EQ(renderer->draws.size(), 1u);
    const auto& v = renderer->draws[0];
    ASSERT_EQ(v.size(), 12u);
    // Bar: centred in the content height (a = 2), whole base rectangle.
    EXPECT_FLOAT_EQ(v[0].y, 2);
    EXPECT_FLOAT_EQ(v[3].x, 100);
    EXPECT_FLOAT_EQ(v[3].y, 22);
    EXPECT_FLOAT_EQ(v[0].v, 20.0f / 64);  // the bottom takes y + height
    EXPECT_FLOAT_EQ(v[3].v, 0);
    // Fill: share (10 + 80 * 0.5) / 100 = 0.5 of its width, at a for type 2.
    EXPECT_FLOAT_EQ(v[5].x, 50);
    EXPECT_FLOAT_EQ(v[4].y, 2);
    EXPECT_FLOAT_EQ(v[5].u, 50.0f / 128);
    // Knob centred on the fill's end: x 50 - 8, y (20 - 24) / 2.
    EXPECT_FLOAT_EQ(v[8].x, 42);
    EXPECT_FLOAT_EQ(v[8].y, -2);
    EXPECT_FLOAT_EQ(v[11].x, 58);
    EXPECT_FLOAT_EQ(v[8].u, 100.0f / 128);
    EXPECT_FLOAT_EQ(v[11].u, 116.0f / 128);
    EXPECT_FALSE(renderer->linesStartingWith("setColor").empty());
    delete s;
}
