// Buttons and checkboxes: touch capture (out and back in, cancels, a second
// pointer, margins), keys and controller buttons with and without focus, the
// order of the press events, sizing and text placement; radio groups and the
// checkbox's touch that closes at every end or cancel.
#include "gui/widgets/Button.h"

#include "Core/ClassManager.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvo;
using widgettest::Draw;
using widgettest::joyButton;
using widgettest::key;
using widgettest::touch;

namespace {

// All handlers append to one log, so a test can check the order of different events and not just
// that they were raised.
struct Recorder {
    std::vector<std::string> log;
    void global(cButton*) { log.push_back("global"); }
    void pressed(cButton*) { log.push_back("pressed"); }
    void down(cButton*) { log.push_back("down"); }
    void up(cButton*) { log.push_back("up"); }
    // Reads the state while the handler runs, which shows that the box has changed before the
    // event is raised.
    void changed(cCheckbox* c) { log.push_back(std::string("changed ") + (c->isChecked() ? "on" : "off")); }
};

class ButtonTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // This event is static and shared by all buttons, so it outlives the fixture, while the
        // handler points into this fixture's recorder.
        cButton::mOnPressedGlobal.addNonManagedHandler(cEvent<cButton*>::Handler(&rec, &Recorder::global));
    }
    void TearDown() override {
        // Must happen before `rec` is destroyed; otherwise a press in a later test would call
        // through a dangling pointer.
        cButton::mOnPressedGlobal.removeHandler(&rec, &Recorder::global);
        WidgetFixture::TearDown();
    }
    // A 60 by 40 button whose lower left corner lies at (100, 100).
    cButton* makeButton() {
        cButton* b = new cButton(image("button.png", 60, 40), cLocalizedString(), nullptr);
        // The position is the centre: 130 - 60 / 2 = 100 and 120 - 40 / 2 = 100.
        b->setPosition(sGuiVec2(130, 120));
        root->addChild(b, 0);
        b->mOnPressed.addNonManagedHandler(cEvent<cButton*>::Handler(&rec, &Recorder::pressed));
        b->mOnTouchDown.addNonManagedHandler(cEvent<cButton*>::Handler(&rec, &Recorder::down));
        b->mOnTouchUp.addNonManagedHandler(cEvent<cButton*>::Handler(&rec, &Recorder::up));
        return b;
    }
    Recorder rec;
};

using Log = std::vector<std::string>;

// A begin inside captures the pointer; from then on that slot's events are handled wherever they
// lie, and other slots are refused. Where the touch finishes decides whether it presses, but "up"
// is raised either way and comes last.
TEST_F(ButtonTest, TouchesAreCapturedFromBeginToTheEndOfTheSamePointer) {
    // `handled` is the expected return value of handleEvent for that step.
    struct Step {
        int type, slot;
        float x, y;
        bool handled;
    };
    const int B = eGuiEventType::TouchBegin, E = eGuiEventType::TouchEnd, C = eGuiEventType::TouchCancel,
              M = eGuiEventType::TouchMove;
    struct Case {
        const char* name;
        float leftMargin;
        std::vector<Step> steps;
        Log log;
    };
    // The button covers x 100 to 160 and y 100 to 140, edges included: a begin at x 99 misses and
    // one at (160, 140) hits. A left margin of 20 moves the left edge to 80, so 85 hits and 79
    // misses. A cancel is judged by its place just as an end is, so one inside still presses.
    const Case cases[] = {
        {"out and ended outside", 0, {{B, 0, 110, 110, true}, {M, 0, 50, 50, true}, {E, 0, 50, 50, true}}, {"down", "up"}},
        {"out and back in",
         0,
         {{B, 0, 110, 110, true}, {M, 0, 50, 50, true}, {M, 0, 150, 130, true}, {E, 0, 150, 130, true}},
         {"down", "global", "pressed", "up"}},
        {"cancelled inside", 0, {{B, 0, 110, 110, true}, {C, 0, 120, 120, true}}, {"down", "global", "pressed", "up"}},
        {"cancelled outside", 0, {{B, 0, 110, 110, true}, {C, 0, 10, 10, true}}, {"down", "up"}},
        {"a second pointer's end",
         0,
         {{B, 0, 110, 110, true}, {B, 1, 500, 500, false}, {E, 1, 120, 120, false}, {M, 1, 120, 120, false},
          {E, 0, 120, 120, true}},
         {"down", "global", "pressed", "up"}},
        {"begun outside", 0, {{B, 0, 99, 110, false}, {E, 0, 110, 110, false}}, {}},
        {"inside the left margin", 20, {{B, 0, 85, 110, true}, {E, 0, 85, 110, true}}, {"down", "global", "pressed", "up"}},
        {"past the left margin", 20, {{B, 0, 79, 110, false}}, {}},
        {"on the far corner", 0, {{B, 0, 160, 140, true}, {E, 0, 160, 140, true}}, {"down", "global", "pressed", "up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.log.clear();
        cButton* b = makeButton();
        b->setTouchMargins(c.leftMargin, 0, 0, 0);
        for (const Step& s : c.steps) {
            sGuiEvent e = touch(s.type, s.slot, s.x, s.y);
            EXPECT_EQ(b->handleEvent(e), s.handled) << s.type << " slot " << s.slot;
        }
        EXPECT_EQ(rec.log, c.log);
        // -1 means no captured pointer. This holds for the cases that never captured one as well.
        EXPECT_EQ(b->getCapturedPointer(), -1);
        EXPECT_FALSE(b->isHeld());
        // Leaves root without this button before the next case makes its own; `b` is not used
        // after this.
        b->removeFromParent();
    }
}

// Capture and held are separate states: leaving the button drops held but keeps the capture, which
// is why coming back restores held without a new begin.
TEST_F(ButtonTest, HeldFollowsTheCapturedPointerInAndOut) {
    cButton* b = makeButton();
    sGuiEvent e = touch(eGuiEventType::TouchBegin, 2, 110, 110);
    ASSERT_TRUE(b->handleEvent(e));
    EXPECT_TRUE(b->isHeld());
    EXPECT_EQ(b->getCapturedPointer(), 2);
    // (0, 0) is outside the button, and (101, 101) below is just inside its lower left corner.
    e = touch(eGuiEventType::TouchMove, 2, 0, 0);
    b->handleEvent(e);
    EXPECT_FALSE(b->isHeld());
    e = touch(eGuiEventType::TouchMove, 2, 101, 101);
    b->handleEvent(e);
    EXPECT_TRUE(b->isHeld());
    // A key press releases the capture: the touch's end presses nothing more.
    e = key(321);
    EXPECT_TRUE(b->handleEvent(e));
    EXPECT_EQ(b->getCapturedPointer(), -1);
    EXPECT_FALSE(b->isHeld());
    e = touch(eGuiEventType::TouchEnd, 2, 110, 110);
    // With the capture gone, the end is refused although it lies inside the button.
    EXPECT_FALSE(b->handleEvent(e));
    // There is no "up": a capture released by a key does not raise it.
    EXPECT_EQ(rec.log, (Log{"down", "global", "pressed"}));
}

TEST_F(ButtonTest, KeysAndControllerButtonsPressAndFocusAddTheActivateOnes) {
    struct Case {
        bool focused;
        sGuiEvent event;
        bool pressed;
    };
    // Key 321 and controller button 0 press with or without focus, while key 278 and controller
    // button 1 need focus. The other codes are refused in both states where they are tried.
    const Case cases[] = {
        {false, key(321), true},       {false, key(278), false},       {false, joyButton(0), true},
        {false, joyButton(1), false},  {false, key(97), false},        {true, key(321), true},
        {true, key(278), true},        {true, joyButton(0), true},     {true, joyButton(1), true},
        {true, key(279), false},       {true, joyButton(2), false},
    };
    cButton* b = makeButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event.type) + " " + std::to_string(c.event.getInt(1)) + "/" +
                     std::to_string(c.event.getInt(2)) + (c.focused ? " focused" : ""));
        rec.log.clear();
        // Changes the Focused bit alone, so the other flags carry over from case to case.
        b->setFlags(c.focused ? (b->getFlags() | eWidgetFlags::Focused) : (b->getFlags() & ~eWidgetFlags::Focused));
        // Works on a copy, which leaves the table's event untouched.
        sGuiEvent e = c.event;
        EXPECT_EQ(b->handleEvent(e), c.pressed);
        // Presses by key or controller raise no "down" or "up"; those belong to touches.
        EXPECT_EQ(rec.log, c.pressed ? (Log{"global", "pressed"}) : Log{});
    }
    // The key and the controller button are the button's own.
    b->setKey(97);
    b->setControllerButton(3);
    b->setFlags(b->getFlags() & ~eWidgetFlags::Focused);
    rec.log.clear();
    sGuiEvent e = key(97);
    EXPECT_TRUE(b->handleEvent(e));
    e = joyButton(3);
    EXPECT_TRUE(b->handleEvent(e));
    e = key(321);
    // setKey replaces the default key instead of adding a second one, so 321 no longer presses.
    EXPECT_FALSE(b->handleEvent(e));
    // Two presses with two entries each, "global" and "pressed"; the refused key adds none.
    EXPECT_EQ(rec.log.size(), 4u);
    // Events reach it through the tree as well.
    rec.log.clear();
    e = key(97);
    manager->pushEvent(e);
    // The log is read right after the push, so the event has to be delivered within pushEvent. The
    // button has no focus here, so its own key works through the tree without it.
    EXPECT_EQ(rec.log, (Log{"global", "pressed"}));
}

TEST_F(ButtonTest, TextWiderThanTheImageSetsAnEvenSizeAndIsCentredOnIt) {
    // 101 units of text (9 letters and a k), font height 20, on a 60 by 40 image.
    shared_ptr<cButton> b = new cButton(image("button.png", 60, 40), cLocalizedString("AAAAAAAAAk", false), font.get());
    EXPECT_EQ(b->getTextWidth(), 101);
    // The text's 101 exceeds the image's 60 and is rounded down to the even 100. The height stays
    // at the image's 40, since the font's 20 is smaller.
    EXPECT_EQ(b->getContentSize(), sGuiVec2(100, 40));
    EXPECT_EQ(b->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_TRUE(b->getFlags() & eWidgetFlags::Focusable);
    b->setTextColor(sGuiColor3f(1, 0, 0));
    b->setOpacity(0.5f);
    std::vector<Draw> d = drawOnly(b.get());
    // The image is drawn first and the text over it, as one call each.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].primitive, eGuiPrimitive::TriangleStrip);
    EXPECT_EQ(d[0].vertex<sFontVertex>(3).x, 60);  // the image at its own size
    EXPECT_EQ(d[1].primitive, eGuiPrimitive::Quads);
    // Ten characters with four vertices each.
    EXPECT_EQ(d[1].count, 40u);
    EXPECT_EQ(d[1].modelview.tx, -1);  // floor((100 - 101) / 2): centred on the rounded width
    // (40 - 20) / 2 centres the line vertically.
    EXPECT_EQ(d[1].modelview.ty, 10);
    // Opacity becomes the alpha of both draws, and the text colour leaves the image white. As the
    // prefix matches setColor2 too, the exact list also shows that no such call was logged.
    EXPECT_EQ(renderer->linesStartingWith("setColor"), (Log{"setColor 1 1 1 0.5", "setColor 1 0 0 0.5"}));
    EXPECT_EQ(renderer->modelviewDepth(), 1u);  // pushed and popped

    b->setTextOffset(sGuiVec2(3, -4));
    d = drawOnly(b.get());
    // The offset is added to the centred place: -1 + 3 = 2, and 10 - 4 = 6 below.
    EXPECT_EQ(d[1].modelview.tx, 2);
    EXPECT_EQ(d[1].modelview.ty, 6);
    const int builds = font->builds;
    b->setLocalizedText("A");
    // The size is worked out anew from the short text, so it falls back to the image's own and
    // does not keep the earlier 100.
    EXPECT_EQ(b->getContentSize(), sGuiVec2(60, 40));
    d = drawOnly(b.get());
    // Changing the text costs exactly one rebuild, counted over the change and the draw together.
    EXPECT_EQ(font->builds, builds + 1);
    EXPECT_EQ(d[1].count, 4u);

    // A rectangle of the image: its size, and its part of the texture.
    shared_ptr<cButton> part = new cButton(image("sheet.png", 60, 40), cLocalizedString(), nullptr);
    part->setImageRectangle(sGuiRectangle(10, 20, 30, 10));
    EXPECT_EQ(part->getContentSize(), sGuiVec2(30, 10));
    d = drawOnly(part.get());
    ASSERT_EQ(d.size(), 1u);
    // Vertices 0 and 3 are opposite corners of the strip. The rectangle's y runs down the image,
    // so the lower edge takes v = (20 + 10) / 40 and the upper edge 20 / 40, while u runs from 10
    // / 60 to (10 + 30) / 60.
    const sFontVertex first = d[0].vertex<sFontVertex>(0), last = d[0].vertex<sFontVertex>(3);
    EXPECT_FLOAT_EQ(first.u, 10.0f / 60);
    EXPECT_FLOAT_EQ(first.v, 30.0f / 40);
    EXPECT_FLOAT_EQ(last.x, 30);
    EXPECT_FLOAT_EQ(last.y, 10);
    EXPECT_FLOAT_EQ(last.u, 40.0f / 60);
    EXPECT_FLOAT_EQ(last.v, 20.0f / 40);

    // Neither image nor font: size (0, 0), pressed only by its key.
    shared_ptr<cButton> bare = new cButton();
    EXPECT_EQ(bare->getContentSize(), sGuiVec2(0, 0));
    EXPECT_TRUE(drawOnly(bare.get()).empty());
    // Class and property are looked up by string, so a changed name is caught here and not by the
    // compiler.
    ASSERT_NE(cClassManager::getClassInfo("cButton"), nullptr);
    EXPECT_NE(bare->getProperty("TextOffset"), nullptr);
}

class CheckboxTest : public widgettest::WidgetFixture {
protected:
    // A 32 by 32 box whose lower left corner lies at (0, 0) of its parent.
    cCheckbox* makeBox(cWidget* parent, int group) {
        // The left half of the 64 by 32 image is the unchecked look and the right half the checked
        // one.
        cCheckbox* c = new cCheckbox(image("box.png", 64, 32), sGuiRectangle(0, 0, 32, 32), sGuiRectangle(32, 0, 32, 32));
        c->setGroup(group);
        c->setPosition(sGuiVec2(16, 16));
        parent->addChild(c, 0);
        c->mOnChanged.addNonManagedHandler(cEvent<cCheckbox*>::Handler(&rec, &Recorder::changed));
        return c;
    }
    // Returns what the end gave; the begin's result is dropped. Events go straight to the given
    // box, so boxes lying on the same spot do not get in each other's way.
    bool tap(cCheckbox* c, float bx, float by, float ex, float ey) {
        sGuiEvent b = touch(eGuiEventType::TouchBegin, 0, bx, by);
        c->handleEvent(b);
        sGuiEvent e = touch(eGuiEventType::TouchEnd, 0, ex, ey);
        return c->handleEvent(e);
    }
    Recorder rec;
};

TEST_F(CheckboxTest, ARadioGroupKeepsOneCheckedAmongSiblings) {
    cCheckbox* a = makeBox(root, 5);
    cCheckbox* b = makeBox(root, 5);
    cCheckbox* c = makeBox(root, 5);
    // Group 0 means no group.
    cCheckbox* free = makeBox(root, 0);
    cWidget* elsewhere = new cWidget();
    root->addChild(elsewhere, 0);
    cCheckbox* cousin = makeBox(elsewhere, 5);
    // These two are checked first, so that they would be seen to lose their check if the group
    // rule reached too far.
    free->setChecked(true);
    cousin->setChecked(true);
    a->setChecked(true);
    b->setChecked(true);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(c->isChecked());
    EXPECT_TRUE(free->isChecked());
    EXPECT_TRUE(cousin->isChecked());  // another parent's box is no sibling
    EXPECT_TRUE(rec.log.empty());      // setChecked raises nothing

    EXPECT_TRUE(tap(c, 10, 10, 20, 20));
    EXPECT_TRUE(c->isChecked());
    EXPECT_FALSE(b->isChecked());
    // Touching the checked radio keeps it checked and still raises.
    EXPECT_TRUE(tap(c, 10, 10, 20, 20));
    EXPECT_TRUE(c->isChecked());
    // Both lines come from the two taps on `c`. Unchecking `b` through the group raised nothing,
    // or there would be a "changed off".
    EXPECT_EQ(rec.log, (Log{"changed on", "changed on"}));
    // A box without a group flips.
    EXPECT_TRUE(tap(free, 1, 1, 31, 31));
    EXPECT_FALSE(free->isChecked());
}

TEST_F(CheckboxTest, EveryEndOrCancelClosesTheTouch) {
    cCheckbox* box = makeBox(root, 0);
    EXPECT_TRUE(tap(box, 10, 10, 10, 10));
    EXPECT_TRUE(tap(box, 10, 10, 10, 10));  // twice in a row toggles twice
    // Two toggles bring the box back to unchecked. Had the first touch stayed open, the second tap
    // might not have counted.
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isTouchStarted());

    struct Case {
        const char* name;
        int closing;      // how the first touch ends
        float closeX;
    };
    // The box is 32 wide, so x = 10 is inside and x = 100 outside.
    const Case cases[] = {{"ended inside", eGuiEventType::TouchEnd, 10},
                          {"ended outside", eGuiEventType::TouchEnd, 100},
                          {"cancelled inside", eGuiEventType::TouchCancel, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.log.clear();
        // The state carries over between cases, so the result is compared with this value and not
        // with a fixed one.
        const bool before = box->isChecked();
        sGuiEvent b = touch(eGuiEventType::TouchBegin, 0, 10, 10);
        EXPECT_TRUE(box->handleEvent(b));
        sGuiEvent e = touch(c.closing, 0, c.closeX, 10);
        box->handleEvent(e);
        EXPECT_FALSE(box->isTouchStarted());
        const bool afterFirst = box->isChecked();
        // A touch begun elsewhere and ended inside toggles nothing.
        sGuiEvent other = touch(eGuiEventType::TouchBegin, 0, 100, 100);
        EXPECT_FALSE(box->handleEvent(other));
        sGuiEvent end = touch(eGuiEventType::TouchEnd, 0, 10, 10);
        // Would toggle if the first touch were still open, since the end lies inside the box.
        EXPECT_FALSE(box->handleEvent(end));
        EXPECT_EQ(box->isChecked(), afterFirst);
        // Only an end inside toggles; unlike a button, a checkbox ignores a cancel inside. The box
        // starts unchecked, goes on in the first case and stays on through the other two.
        EXPECT_EQ(afterFirst, c.closing == eGuiEventType::TouchEnd && c.closeX == 10 ? !before : before);
    }
    // Moves are not handled; the activate key toggles only with focus.
    sGuiEvent m = touch(eGuiEventType::TouchMove, 0, 10, 10);
    EXPECT_FALSE(box->handleEvent(m));
    rec.log.clear();
    sGuiEvent k = key(278);
    EXPECT_FALSE(box->handleEvent(k));
    box->setFlags(box->getFlags() | eWidgetFlags::Focused);
    const bool before = box->isChecked();
    EXPECT_TRUE(box->handleEvent(k));
    EXPECT_NE(box->isChecked(), before);
    // One entry for the focused key; the refused move and the key without focus raised nothing.
    EXPECT_EQ(rec.log.size(), 1u);
}

TEST_F(CheckboxTest, TheCheckedRectangleIsDrawnWhenChecked) {
    cCheckbox* box = makeBox(root, 0);
    // The size is that of one rectangle, not of the whole 64 by 32 image.
    EXPECT_EQ(box->getContentSize(), sGuiVec2(32, 32));
    std::vector<Draw> d = drawOnly(box);
    ASSERT_EQ(d.size(), 1u);
    // Unchecked, the texture part ends at 32 / 64.
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(3).u, 0.5f);
    box->setChecked(true);
    d = drawOnly(box);
    ASSERT_EQ(d.size(), 1u);
    // Checked, it starts where the other ended, 32 / 64, and runs to 64 / 64.
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(0).u, 0.5f);
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(0).v, 1);
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(3).u, 1);
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(3).v, 0);
    // The place and size on screen stay the same; the texture part alone moves.
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(3).x, 32);
}

}  // namespace
