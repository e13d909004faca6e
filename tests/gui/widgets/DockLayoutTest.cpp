// Dock layouts over real window shapes and every fit mode: scale, position,
// the window's and the safe area's corners in the layout's space and the
// content size; window changes followed without being asked; zero base sizes
// and windows without room refused, keeping the last placement.
#include "gui/widgets/DockLayout.h"

#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Orvo;

namespace {

// Gives the tests one call for resizing the window; the manager it resizes and the root that holds
// the layouts come from WidgetFixture.
class DockLayoutTest : public widgettest::WidgetFixture {
protected:
    // Insets are per side, so ix is taken off both left and right: width 2400 with ix 80 leaves a
    // safe width of 2240. Layouts already alive are placed again by this call alone.
    void window(float w, float h, float ix = 0, float iy = 0) {
        manager->setWindow(sGuiVec2(w, h), sGuiVec2(ix, iy), eGuiViewportOrientation::Orientation0, 160);
    }
};

// The width scale of a 1280 wide window over a 960 wide base.
float third() { return 4.0f / 3; }

// Compares each axis on its own with an absolute tolerance, so eps must suit the unit: pixels, or
// layout units after division by the scale.
void expectNear(const sGuiVec2& got, const sGuiVec2& want, float eps, const char* what) {
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
}

TEST_F(DockLayoutTest, FitModesOverWindowShapes) {
    // One window, one mode and the placement expected from them; scale is expected on both axes.
    struct Case {
        float w, h, ix, iy;
        int mode;
        float scale;
        sGuiVec2 position;
    };
    // Width scales for base 960: 1280 / 960 and 640 / 960.
    const float third = 4.0f / 3, twoThirds = 2.0f / 3;
    // Base 960 by 640. Modes 0, 1 and 7 start from position (7, 9) and scale 2.
    const Case cases[] = {
        {960, 640, 0, 0, 0, 1, {7, 9}},
        {960, 640, 0, 0, 1, 1, {7, 9}},
        {960, 640, 0, 0, 2, 1, {0, 0}},
        {960, 640, 0, 0, 3, 1, {0, 0}},
        {960, 640, 0, 0, 4, 1, {0, 0}},
        {960, 640, 0, 0, 5, 1, {0, 0}},
        {960, 640, 0, 0, 7, 2, {7, 9}},
        {1280, 720, 0, 0, 0, 1, {7, 9}},
        {1280, 720, 0, 0, 2, 1.125f, {0, 0}},
        {1280, 720, 0, 0, 3, third, {0, 0}},
        {1280, 720, 0, 0, 4, 1.125f, {100, 0}},
        {1280, 720, 0, 0, 5, third, {0, (720 - 640 * third) / 2}},
        {1280, 720, 0, 0, 7, 2, {7, 9}},
        {2400, 1080, 80, 0, 1, 1, {7, 9}},
        {2400, 1080, 80, 0, 2, 1.6875f, {80, 0}},
        {2400, 1080, 80, 0, 3, 2240.0f / 960, {80, 0}},
        {2400, 1080, 80, 0, 4, 1.6875f, {390, 0}},
        {2400, 1080, 80, 0, 5, 2240.0f / 960, {80, (1080 - 640 * 2240.0f / 960) / 2}},
        {2400, 1080, 80, 24, 5, 2240.0f / 960, {80, 24 + (1080 - 640 * 2240.0f / 960) / 2}},
        {2400, 1080, 80, 0, 7, 2, {7, 9}},
        {640, 960, 0, 0, 2, 1.5f, {0, 0}},
        {640, 960, 0, 0, 3, twoThirds, {0, 0}},
        {640, 960, 0, 0, 4, twoThirds, {0, (960 - 640 * twoThirds) / 2}},
        {640, 960, 0, 0, 5, twoThirds, {0, (960 - 640 * twoThirds) / 2}},
        {640, 960, 0, 0, 7, 2, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.w)) + "x" + std::to_string(static_cast<int>(c.h)) + " insets " +
                     std::to_string(static_cast<int>(c.ix)) + "," + std::to_string(static_cast<int>(c.iy)) +
                     " mode " + std::to_string(c.mode));
        window(c.w, c.h, c.ix, c.iy);
        // Built with mode None, so the placement checked below comes from the later switch of
        // mode.
        cDockLayout* d = new cDockLayout(eDockLayout::None, sGuiVec2(960, 640), true);
        root->addChild(d, 0);
        // Set before the mode so that it shows what a mode leaves alone: 0 and 1 reset the scale
        // to 1 but keep the position, 7 keeps both, and 2 to 5 overwrite both.
        d->setPosition(sGuiVec2(7, 9));
        d->setScale(2);
        d->setModeInt(c.mode);
        EXPECT_EQ(d->getModeInt(), c.mode);
        EXPECT_NEAR(d->getScaleXY().x, c.scale, 1e-4f);
        EXPECT_NEAR(d->getScaleXY().y, c.scale, 1e-4f);
        // For 2400 by 1080 with inset 80, mode 4 takes the smaller scale 1080 / 640 = 1.6875; the
        // base is then 1620 wide, and x = 80 + (2240 - 1620) / 2 = 390.
        expectNear(d->getPosition(), c.position, 1e-3f, "position");
        EXPECT_EQ(d->getAnchorPoint(), sGuiVec2(0, 0));
        // The corners in the layout's space are those of the real screen.
        expectNear(d->convertToWorldSpace(d->getWindowMin()), sGuiVec2(0, 0), 1e-2f, "window min");
        // Holds in unfitted modes too, because the corners must undo whatever position and scale
        // the layout has: in mode 7 the minimum x is (0 - 7) / 2 = -3.5, and -3.5 * 2 + 7 = 0.
        expectNear(d->convertToWorldSpace(d->getWindowMax()), sGuiVec2(c.w, c.h), 1e-2f, "window max");
        expectNear(d->convertToWorldSpace(d->getSafeMin()), sGuiVec2(c.ix, c.iy), 1e-2f, "safe min");
        expectNear(d->convertToWorldSpace(d->getSafeMax()), sGuiVec2(c.w - c.ix, c.h - c.iy), 1e-2f, "safe max");
        // The content size is the safe area in layout units, not the base size.
        expectNear(d->getContentSize(), d->getSafeMax() - d->getSafeMin(), 1e-4f, "content size");
        if (c.mode >= 2 && c.mode <= 5) {
            // The base area fits the safe area across the fitted side.
            const sGuiVec2 safe = d->getSafeMax() - d->getSafeMin();
            // Both fit the width, 2240 / (2240 / 960) = 960; they differ only in that 5 also
            // centres vertically.
            if (c.mode == 3 || c.mode == 5) {
                EXPECT_NEAR(safe.x, 960, 0.5f);
            }
            if (c.mode == 2) {
                // The height is the fitted side even in a tall window: 960 / 1.5 = 640.
                EXPECT_NEAR(safe.y, 640, 0.5f);
            }
            if (c.mode == 4) {
                // The smaller scale keeps the whole base visible, so neither side may fall below
                // it, and one side matches it: 640 by 960 gives a safe area of 960 by 1440.
                EXPECT_TRUE(safe.x >= 959.5f && safe.y >= 639.5f);
                EXPECT_LT(std::min(std::fabs(safe.x - 960), std::fabs(safe.y - 640)), 0.5f);
            }
        }
        // Detached so that the next case starts without this layout under the root.
        d->removeFromParent();
    }
}

TEST_F(DockLayoutTest, TheCentredFitOfAWideWindowInNumbers) {
    window(1280, 720);
    cDockLayout* d = new cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960, 640), true);
    root->addChild(d, 0);
    EXPECT_TRUE(d->getFlags() & eWidgetFlags::Active);
    EXPECT_TRUE(d->getFlags() & eWidgetFlags::Layout);
    // The mode given to the constructor is applied without a call to setMode: min(1280 / 960, 720
    // / 640) = 1.125.
    EXPECT_FLOAT_EQ(d->getScale(), 1.125f);
    EXPECT_EQ(d->getPosition(), sGuiVec2(100, 0));
    // The left edge lies 100 pixels before the layout's origin: -100 / 1.125 = -88.9. The right
    // one is (1280 - 100) / 1.125 = 1048.9.
    expectNear(d->getWindowMin(), sGuiVec2(-88.9f, 0), 0.05f, "window min");
    expectNear(d->getSafeMin(), sGuiVec2(-88.9f, 0), 0.05f, "safe min");
    expectNear(d->getWindowMax(), sGuiVec2(1048.9f, 640), 0.05f, "window max");
    expectNear(d->getSafeMax(), sGuiVec2(1048.9f, 640), 0.05f, "safe max");
    expectNear(d->getContentSize(), sGuiVec2(1137.8f, 640), 0.05f, "content size");
}

TEST_F(DockLayoutTest, LayoutsFollowTheWindowByThemselvesUntilTheyDie) {
    window(1280, 720);
    // The two differ only in the last argument; with no insets yet, that makes no difference to
    // the first placement.
    cDockLayout* plain = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), false);
    cDockLayout* safe = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    root->addChild(plain, 0);
    root->addChild(safe, 0);
    EXPECT_FLOAT_EQ(plain->getScale(), third());
    window(1280, 720, 40, 0);
    // Both use the insets from the second layout on, the one built without them too.
    for (cDockLayout* d : {plain, safe}) {
        // (1280 - 2 * 40) / 960 = 1.25.
        EXPECT_FLOAT_EQ(d->getScale(), 1.25f);
        EXPECT_EQ(d->getPosition(), sGuiVec2(40, 0));
    }
    window(2400, 1080, 0, 0);
    EXPECT_FLOAT_EQ(safe->getScale(), 2.5f);
    // A default layout takes the window's size as its base.
    cDockLayout* whole = new cDockLayout();
    root->addChild(whole, 0);
    EXPECT_EQ(whole->getBaseVirtualSize(), sGuiVec2(2400, 1080));
    whole->setMode(eDockLayout::FitInsideCentred);
    EXPECT_FLOAT_EQ(whole->getScale(), 1);
    // The base stays at the 2400 by 1080 taken on construction, so half the window gives half the
    // scale; a base that followed the window would stay at 1.
    window(1200, 540);
    EXPECT_FLOAT_EQ(whole->getScale(), 0.5f);

    // Once deleted, a layout is no longer called.
    const size_t handlers = manager->getWindowChangedEvent().getHandlerCount();
    // Detaching comes first, since the next call deletes only widgets that nothing references.
    plain->removeFromParent();
    cWidget::deleteUnreferencedWidgets();
    // Sent after the deletion, so a handler left behind would run on a dead layout.
    window(960, 640);
    EXPECT_LT(manager->getWindowChangedEvent().getHandlerCount(), handlers);
    EXPECT_FLOAT_EQ(safe->getScale(), 1);
}

TEST_F(DockLayoutTest, ZeroBaseSizesAndWindowsWithoutRoomKeepTheLastPlacement) {
    window(1280, 720);
    cDockLayout* d = new cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960, 640), true);
    root->addChild(d, 0);
    const sGuiVec2 content = d->getContentSize();
    // Either side alone is enough for refusal, and NaN and infinity are refused like zero.
    for (const sGuiVec2& bad : {sGuiVec2(0, 640), sGuiVec2(960, 0), sGuiVec2(NAN, 640), sGuiVec2(INFINITY, 1)}) {
        // A fresh capture each round, so a message from an earlier size cannot satisfy the check.
        testsupport::LogCapture log;
        d->setBaseVirtualSize(bad);
        EXPECT_TRUE(log.contains("Base virtual size must be non-zero")) << log.dump();
        EXPECT_EQ(d->getBaseVirtualSize(), sGuiVec2(960, 640));
        EXPECT_FLOAT_EQ(d->getScale(), 1.125f);
        EXPECT_EQ(d->getPosition(), sGuiVec2(100, 0));
        EXPECT_EQ(d->getContentSize(), content);
    }
    {
        testsupport::LogCapture log;
        // With no earlier base to keep, the constructor falls back to the window's size, which
        // makes the width scale 1280 / 1280 = 1.
        cDockLayout* z = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(0, 0), true);
        root->addChild(z, 0);
        EXPECT_TRUE(log.contains("Base virtual size must be non-zero"));
        EXPECT_EQ(z->getBaseVirtualSize(), sGuiVec2(1280, 720));
        EXPECT_FLOAT_EQ(z->getScale(), 1);
    }
    // A window with no room (zero, or insets past its size) leaves the placement.
    for (const sGuiVec2& bad : {sGuiVec2(0, 0), sGuiVec2(1280, 0)}) {
        testsupport::LogCapture log;
        window(bad.x, bad.y);
        EXPECT_FLOAT_EQ(d->getScale(), 1.125f);
        EXPECT_EQ(d->getPosition(), sGuiVec2(100, 0));
    }
    // Insets of 700 on both sides leave 1280 - 1400 = -120 of width.
    window(1280, 720, 700, 0);
    EXPECT_FLOAT_EQ(d->getScale(), 1.125f);
    EXPECT_EQ(d->getPosition(), sGuiVec2(100, 0));
    window(1280, 720);
    EXPECT_FLOAT_EQ(d->getScale(), 1.125f);
}

}  // namespace
