// The focus cursor over plain buttons in the GUI root, with the controller
// query replaced: the focus comes with a controller, moves by direction only
// to widgets straight that way, follows a modal layer in and out, hands the
// activate button to the focused button, glows and gives the colours back.
#include "game/shell/kit/Cursor.h"

#include "game/shell/kit/ButtonNormal.h"
#include "gui/actions/GuiAction.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace Orvo;

namespace {

int gControllers = 0;

cButtonNormal::sControllerState controllers() {
    cButtonNormal::sControllerState s;
    s.dispatcher = true;
    s.count = gControllers;
    return s;
}

bool swallowEverything(cWidget*, sGuiEvent&) { return true; }

class CursorTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        previousQuery = cButtonNormal::msControllerQuery;
        cButtonNormal::msControllerQuery = &controllers;
        gControllers = 0;
        cursor = new cCursor();
        root->addChild(cursor, cCursor::kZOrder);
        manager->setFocusHandler(cursor);
    }
    void TearDown() override {
        manager->setFocusHandler(nullptr);
        cButtonNormal::msControllerQuery = previousQuery;
        WidgetFixture::TearDown();
    }
    cButton* button(float x, float y, float w = 100, float h = 50, cWidget* parent = nullptr) {
        cButton* b = new cButton();
        b->setAnchorPoint(sGuiVec2(0, 0));
        b->setPosition(sGuiVec2(x, y));
        b->setContentSize(sGuiVec2(w, h));
        (parent ? parent : root)->addChild(b, 1);
        return b;
    }
    void connect(int count) {
        gControllers = count;
        sGuiEvent e;
        e.type = count > 0 ? eGuiEventType::JoyConnected : eGuiEventType::JoyDisconnected;
        EXPECT_FALSE(cursor->handleEvent(e));  // the rest of the GUI sees it too
    }
    void step() { manager->update(1.0f / 60.0f); }
    bool press(int key) {
        sGuiEvent e = widgettest::key(key);
        return cursor->handleEvent(e);
    }

    cButtonNormal::ControllerQuery previousQuery = nullptr;
    cCursor* cursor = nullptr;
};

TEST_F(CursorTest, AControllerBringsTheFocusAndDirectionsMoveItStraightOnly) {
    cButton* left = button(100, 300);
    cButton* right = button(400, 300);
    cButton* upRight = button(700, 500);   // diagonal from `right`
    cButton* level = button(700, 320);     // overlaps `right` vertically
    step();
    EXPECT_FALSE(cursor->getFocusedWidget());  // no controller: idle
    connect(1);
    step();
    ASSERT_EQ(cursor->getFocusedWidget(), left);  // nearest to the last focus point (0, 0)
    EXPECT_TRUE(left->getFlags() & eWidgetFlags::Focused);

    EXPECT_TRUE(press(292));  // right
    EXPECT_EQ(cursor->getFocusedWidget(), right);
    EXPECT_FALSE(left->getFlags() & eWidgetFlags::Focused);
    EXPECT_TRUE(press(293));  // up: nothing above, the event is still taken
    EXPECT_EQ(cursor->getFocusedWidget(), right);
    EXPECT_TRUE(press(292));  // the diagonal one is skipped for the level one
    EXPECT_EQ(cursor->getFocusedWidget(), level);
    EXPECT_TRUE(press(293));
    EXPECT_EQ(cursor->getFocusedWidget(), upRight);
    sGuiEvent pad;
    pad.type = eGuiEventType::JoyButtonDown;
    pad.setInt(2, 3);  // pad left
    EXPECT_TRUE(cursor->handleEvent(pad));
    EXPECT_EQ(cursor->getFocusedWidget(), upRight);  // nothing straight left of it
    EXPECT_TRUE(press(294));
    EXPECT_EQ(cursor->getFocusedWidget(), level);

    // A key that is not navigation goes on to the GUI.
    EXPECT_FALSE(press(97));
    // Disabled, the cursor drops the focus and takes nothing.
    cursor->setEnabled(false);
    EXPECT_FALSE(cursor->getFocusedWidget());
    EXPECT_FALSE(press(292));
    cursor->setEnabled(true);
    step();
    EXPECT_TRUE(cursor->getFocusedWidget());
}

TEST_F(CursorTest, AModalLayerTakesTheFocusAndGivesItBack) {
    cButton* screen = button(100, 100);
    connect(1);
    step();
    ASSERT_EQ(cursor->getFocusedWidget(), screen);

    cWidget* modal = new cWidget();
    modal->setContentSize(sGuiVec2(960, 640));
    modal->setEventHandler(&swallowEverything);
    root->addChild(modal, 1000);
    cButton* ok = button(430, 300, 100, 50, modal);
    EXPECT_FALSE(cursor->canGetEvents(screen));
    step();
    EXPECT_EQ(cursor->getFocusedWidget(), ok);

    modal->removeFromParent();
    step();
    EXPECT_EQ(cursor->getFocusedWidget(), screen);
}

TEST_F(CursorTest, ActivatePressesTheFocusedButton) {
    int presses = 0;
    struct Counter : cWeakPtrBase {
        int* n;
        void onPressed(cButton*) { ++*n; }
    } counter;
    counter.n = &presses;
    cButton* b = button(100, 100);
    b->mOnPressed.addHandler(&counter, &Counter::onPressed);
    EXPECT_FALSE(press(278));  // nothing focused: the event goes on
    connect(1);
    step();
    ASSERT_EQ(cursor->getFocusedWidget(), b);
    EXPECT_TRUE(press(278));
    EXPECT_EQ(presses, 1);
}

TEST_F(CursorTest, TheGlowEndsWithTheControllerAndTheRequestedFocusReturns) {
    cButton* a = button(100, 100);
    cButton* b = button(400, 100);
    cWidget* label = new cWidget();
    b->addChild(label, 0);
    a->setColor(sGuiColor3f(0.2f, 0.4f, 0.6f));
    b->setColor(sGuiColor3f(0.5f, 0.5f, 0.5f));
    label->setColor(sGuiColor3f(0.1f, 0.1f, 0.1f));

    b->focus();  // asked for while no controller is connected: remembered only
    EXPECT_FALSE(cursor->getFocusedWidget());
    connect(1);
    ASSERT_EQ(cursor->getFocusedWidget(), b);
    EXPECT_EQ(b->getColor().r, 1.5f);
    EXPECT_TRUE(b->getActionByTag(cCursor::kGlowTag));
    EXPECT_TRUE(label->getActionByTag(cCursor::kGlowTag));
    for (int i = 0; i < 45; ++i) step();  // 0.75 s into the pulse
    EXPECT_NE(b->getColor().r, 0.5f);

    connect(0);
    EXPECT_FALSE(cursor->getFocusedWidget());
    EXPECT_FALSE(b->getActionByTag(cCursor::kGlowTag));
    EXPECT_FALSE(label->getActionByTag(cCursor::kGlowTag));
    EXPECT_EQ(b->getColor().r, 0.5f);
    EXPECT_EQ(label->getColor().r, 0.1f);
    EXPECT_EQ(a->getColor().g, 0.4f);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(cursor->getFocusedWidget());  // idle without a controller

    connect(1);
    EXPECT_EQ(cursor->getFocusedWidget(), b);
}

}  // namespace
