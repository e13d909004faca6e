// The standard button over the recording renderer on a fixed clock: the
// controller glyph by binding and controller type and its timing after a
// connect and the last disconnect (a scripted controller query), the pointer
// flash, and touches that end outside.
#include "game/shell/kit/ButtonNormal.h"

#include "gui/widgets/Sprite.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

using namespace Orvo;

namespace {

cButtonNormal::sControllerState gControllers;
cButtonNormal::sControllerState scriptedControllers() { return gControllers; }

struct Counter : cWeakPtrBase {
    int n = 0;
    void on(cButton*) { ++n; }
};

class ButtonNormalTest : public kittest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        gControllers = cButtonNormal::sControllerState();
        cButtonNormal::msControllerQuery = &scriptedControllers;
    }
    void TearDown() override {
        cButtonNormal::msControllerQuery = &cButtonNormal::queryPlatformControllers;
        KitFixture::TearDown();
    }
    cButtonNormal* addButton(int pad) {
        cButtonNormal* b = new cButtonNormal(cLocalizedString("GO", false));
        b->setControllerButton(pad);
        b->setPosition(sGuiVec2(300, 200));
        root->addChild(b, 5);
        return b;
    }
    static cAnimSprite* glyph(cButtonNormal* b) { return b->getChildByTag<cAnimSprite>(cButtonNormal::kGlyphTag); }
    static bool glyphShown(cButtonNormal* b) { return glyph(b) && glyph(b)->getVisible(); }
};

TEST_F(ButtonNormalTest, GlyphTilePerPadBindingAndControllerType) {
    struct Case {
        int pad, type, tile;
    } cases[] = {
        {1, 0, 0}, {2, 0, 1}, {8, 0, 2}, {9, 0, 3},  // other families
        {1, 1, 4}, {2, 1, 5}, {8, 2, 6}, {9, 2, 7},  // types 1 and 2
        {1, 3, 0}, {0, 1, -1}, {3, 0, -1}, {279, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(cButtonNormal::glyphTile(c.pad, c.type), c.tile) << c.pad << "/" << c.type;

    // On screen: the sheet's tile (column, row) of a 4 x 2 grid of 32 x 32 tiles.
    gControllers = {true, 1, 2};
    cButtonNormal* b = addButton(8);
    stepFor(0.6f);
    ASSERT_TRUE(glyphShown(b));
    EXPECT_EQ(glyph(b)->getTileIndex(), sGuiVec2(2, 1));  // tile 6
    EXPECT_EQ(glyph(b)->getTileSize(), sGuiVec2(32, 32));
    EXPECT_EQ(glyph(b)->getPosition(), sGuiVec2(0, b->getContentSize().y / 2));
    gControllers.type = 0;
    stepFor(0.6f);
    EXPECT_EQ(glyph(b)->getTileIndex(), sGuiVec2(2, 0));  // tile 2

    // A button without a pad binding never gets one.
    cButtonNormal* none = addButton(0);
    stepFor(2.0f);
    EXPECT_EQ(none->getChildByTag(cButtonNormal::kGlyphTag), nullptr);
}

TEST_F(ButtonNormalTest, GlyphFollowsConnectsWithinHalfASecond) {
    cButtonNormal* back = addButton(2);
    cButtonNormal* play = addButton(1);
    stepFor(1.0f);
    EXPECT_FALSE(glyphShown(back));  // made, hidden: no controller
    ASSERT_NE(glyph(back), nullptr);

    // Connect just after a check (the worst moment), at several phases.
    for (int phase = 0; phase < 30; phase += 7) {
        for (int i = 0; i < phase; ++i) step();
        gControllers = {true, 1, 0};
        const float connected = time;
        while (!(glyphShown(back) && glyphShown(play)) && time - connected < 2.0f) step();
        EXPECT_LE(time - connected, 0.5f + 1e-4f) << "phase " << phase;
        gControllers = {true, 0, 0};
        const float gone = time;
        while ((glyphShown(back) || glyphShown(play)) && time - gone < 2.0f) step();
        EXPECT_LE(time - gone, 0.5f + 1e-4f) << "phase " << phase;
    }
    // Without a dispatcher there is no controller, whatever it would count.
    gControllers = {false, 3, 0};
    stepFor(1.0f);
    EXPECT_FALSE(glyphShown(back));
}

TEST_F(ButtonNormalTest, ATouchFlashesThePointerWhichFadesAndLeaves) {
    cButtonNormal* b = addButton(0);
    const size_t before = b->getChildren().size();
    const sGuiVec2 p = centreOf(b);
    push(widgettest::touch(eGuiEventType::TouchBegin, 0, p.x, p.y));
    ASSERT_EQ(b->getChildren().size(), before + 1);
    cSprite* flash = dynamic_cast<cSprite*>(b->getChildren().back().get());
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(flash->getImage(), nullptr);
    EXPECT_EQ(flash->getImage()->getName(), cButtonNormal::kPointerImage);
    EXPECT_EQ(flash->getPosition(), sGuiVec2(b->getContentSize().x / 2, b->getContentSize().y / 2));
    EXPECT_TRUE(b->isPressed());
    stepFor(0.15f);
    EXPECT_GT(flash->getOpacity(), 0.2f);
    EXPECT_LT(flash->getOpacity(), 0.8f);
    stepFor(0.2f);
    EXPECT_EQ(b->getChildren().size(), before);
    // A touch outside flashes nothing.
    push(widgettest::touch(eGuiEventType::TouchBegin, 1, p.x + 500, p.y));
    EXPECT_EQ(b->getChildren().size(), before);
}

TEST_F(ButtonNormalTest, AReleaseOutsideGivesTouchUpAndNoPress) {
    cButtonNormal* b = addButton(0);
    Counter presses, downs, ups;
    b->mOnPressed.addHandler(&presses, &Counter::on);
    b->mOnTouchDown.addHandler(&downs, &Counter::on);
    b->mOnTouchUp.addHandler(&ups, &Counter::on);
    const sGuiVec2 p = centreOf(b);
    const float outside = p.x + b->getContentSize().x;

    push(widgettest::touch(eGuiEventType::TouchBegin, 2, p.x, p.y));
    push(widgettest::touch(eGuiEventType::TouchMove, 2, outside, p.y));
    EXPECT_FALSE(b->isPressed());
    push(widgettest::touch(eGuiEventType::TouchEnd, 2, outside, p.y));
    EXPECT_EQ(downs.n, 1);
    EXPECT_EQ(ups.n, 1);
    EXPECT_EQ(presses.n, 0);
    EXPECT_EQ(b->getCapturedPointer(), -1);

    // Back inside before the release: a press.
    push(widgettest::touch(eGuiEventType::TouchBegin, 2, p.x, p.y));
    push(widgettest::touch(eGuiEventType::TouchMove, 2, outside, p.y));
    push(widgettest::touch(eGuiEventType::TouchMove, 2, p.x, p.y));
    EXPECT_TRUE(b->isPressed());
    push(widgettest::touch(eGuiEventType::TouchEnd, 2, p.x, p.y));
    EXPECT_EQ(presses.n, 1);
    EXPECT_EQ(ups.n, 2);

    // Its key and pad bindings press it; 278 and pad 1 only when focused.
    b->setKey(97);
    b->setControllerButton(9);
    push(widgettest::key(97));
    push(widgettest::joyButton(9));
    push(widgettest::key(278));
    push(widgettest::joyButton(1));
    EXPECT_EQ(presses.n, 3);
}

TEST_F(ButtonNormalTest, ADragTolerantButtonLetsTouchesThroughAndCancelsALongDrag) {
    cButtonNormal* b = addButton(0);
    b->setDragTolerant(true);
    Counter presses, downs;
    b->mOnPressed.addHandler(&presses, &Counter::on);
    b->mOnTouchDown.addHandler(&downs, &Counter::on);
    const sGuiVec2 p = centreOf(b);
    sGuiEvent begin = widgettest::touch(eGuiEventType::TouchBegin, 0, p.x, p.y);
    EXPECT_FALSE(b->handleEvent(begin));  // goes on to widgets beneath
    sGuiEvent far = widgettest::touch(eGuiEventType::TouchEnd, 0, p.x + 26, p.y);
    b->setTouchMargins(100, 100, 100, 100);  // still inside, but travelled too far
    EXPECT_FALSE(b->handleEvent(far));
    EXPECT_EQ(presses.n, 0);
    EXPECT_EQ(downs.n, 0);
    EXPECT_TRUE(b->handleEvent(begin) == false);
    sGuiEvent near = widgettest::touch(eGuiEventType::TouchEnd, 0, p.x + 20, p.y - 20);
    EXPECT_TRUE(b->handleEvent(near));
    EXPECT_EQ(presses.n, 1);
}

}  // namespace
