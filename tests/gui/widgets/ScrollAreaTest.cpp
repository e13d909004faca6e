// The scroll area on a fixed clock over the recording renderer: the dead zone
// before a drag, the release moved far away from the children, inertia, the
// snap grid after a flick, the limits, and the clip box.
#include "Core/ClassManager.h"
#include "gui/GuiManager.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ScrollArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Orvo;
using namespace guitest;

namespace {

const float kDt = 1.0f / 64;  // exact in binary

// Remembers every touch it is shown, and takes none.
class TouchProbe : public cWidget {
public:
    bool handleEvent(sGuiEvent& e) override {
        if (e.isTouch()) seen.push_back({e.type, e.getTouchPosition()});
        return false;
    }
    struct Seen {
        int type;
        sGuiVec2 at;
    };
    std::vector<Seen> seen;
};

class ScissorRenderer : public RecordingGuiRenderer {
public:
    void setScissor(const sGuiRectanglei* rect) override {
        RecordingGuiRenderer::setScissor(rect);
        if (rect) boxes.push_back(*rect);
    }
    std::vector<sGuiRectanglei> boxes;
};

class ScrollAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui.reset(new cGuiManager());
        renderer = new ScissorRenderer();
        gui->setRenderer(renderer);
        gui->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
        root = new cWidget();
        gui->setRootWidget(root);
        // A 200 x 100 window at (100, 100) onto 1000 x 100 of content.
        area = new cScrollArea(sGuiVec2(200, 100));
        area->setPosition(sGuiVec2(100, 100));
        area->setVirtualContentSize(sGuiVec2(1000, 100), true);
        root->addChild(area, 0);
        button = new cButton();
        button->setAnchorPoint(sGuiVec2(0, 0));
        button->setPosition(sGuiVec2(10, 10));
        button->setContentSize(sGuiVec2(80, 80));
        button->mOnPressed.addNonManagedHandler(fastdelegate::MakeDelegate(this, &ScrollAreaTest::onPressed));
        area->addChild(button, 0);
        probe = new TouchProbe();
        area->addChild(probe, 1);  // the last child: asked first
    }
    void TearDown() override {
        gui.reset();
        cWidget::deleteUnreferencedWidgets();
    }
    void onPressed(cButton*) { ++presses; }
    // At GUI point (x, y): the platform's y runs down from the top.
    void touch(int type, float x, float y, int slot = 0) {
        sGuiEvent e;
        e.type = type;
        e.setInt(1, slot);
        e.setTouchPosition(sGuiVec2(x, 640 - y));
        gui->pushEvent(e);
    }
    void updates(int n) {
        for (int i = 0; i < n; ++i) gui->update(kDt);
    }
    // A finger from (x, 150) moving dx per frame for n frames, then lifted.
    void flick(float x, float dx, int n) {
        touch(eGuiEventType::TouchBegin, x, 150);
        for (int i = 1; i <= n; ++i) {
            updates(1);
            touch(eGuiEventType::TouchMove, x + dx * i, 150);
        }
        updates(1);
        touch(eGuiEventType::TouchEnd, x + dx * n, 150);
    }

    std::unique_ptr<cGuiManager> gui;
    ScissorRenderer* renderer = nullptr;
    cWidget* root = nullptr;
    cScrollArea* area = nullptr;
    cButton* button = nullptr;
    TouchProbe* probe = nullptr;
    int presses = 0;
};

}  // namespace

TEST_F(ScrollAreaTest, AFingerInsideTheDeadZonePressesTheChildAndOnePastItScrolls) {
    EXPECT_EQ(area->getVirtualPositionMax().x, 800.0f);
    EXPECT_STREQ(area->getClassName(), "cScrollArea");
    EXPECT_NE(cClassManager::getClassInfo("cSlider"), nullptr) << "the manager registers the slider too";
    const struct {
        float move;
        int presses;
        float scrolled;
        bool releasedFarAway;
    } cases[] = {{25, 1, 0, false}, {30, 1, 0, false}, {31, 0, 31, true}};
    for (const auto& c : cases) {
        area->_setVirtualPosition(sGuiVec2(0, 0));
        presses = 0;
        probe->seen.clear();
        touch(eGuiEventType::TouchBegin, 150, 150);
        touch(eGuiEventType::TouchMove, 150 - c.move, 150);
        touch(eGuiEventType::TouchEnd, 150 - c.move, 150);
        EXPECT_EQ(presses, c.presses) << c.move;
        EXPECT_FLOAT_EQ(area->getVirtualPosition().x, c.scrolled) << c.move;
        ASSERT_EQ(probe->seen.size(), 3u) << "the children see every touch";
        const sGuiVec2 end = probe->seen.back().at;
        if (c.releasedFarAway) {
            EXPECT_EQ(end.x, -1000000.0f);
            EXPECT_EQ(end.y, -1000000.0f);
        } else {
            EXPECT_EQ(end.x, 150 - c.move) << c.move;
        }
        EXPECT_FALSE(area->isDragging());
    }
    // The children shift by the virtual position: the anchor is position / visible size.
    EXPECT_FLOAT_EQ(area->getAnchorPoint().x, 31.0f / 200);
    // A touch outside the frame is not captured.
    touch(eGuiEventType::TouchBegin, 50, 150);
    touch(eGuiEventType::TouchMove, 0, 150);
    EXPECT_FLOAT_EQ(area->getVirtualPosition().x, 31.0f);
}

TEST_F(ScrollAreaTest, ContentNarrowerThanTheFrameNeverDragsAcross) {
    area->setVirtualContentSize(sGuiVec2(150, 100), true);
    EXPECT_EQ(area->getVirtualPositionMax().x, 0.0f);
    touch(eGuiEventType::TouchBegin, 250, 150);
    touch(eGuiEventType::TouchMove, 120, 150);
    EXPECT_FALSE(area->isDragging());
    touch(eGuiEventType::TouchEnd, 120, 150);
    EXPECT_EQ(area->getVirtualPosition().x, 0.0f);
    EXPECT_EQ(probe->seen.back().at.x, 120.0f);

    // Limits: a maximum below the minimum becomes the minimum.
    area->setVirtualPositionMinMax(sGuiVec2(0, 0), sGuiVec2(-50, 10));
    EXPECT_EQ(area->getVirtualPositionMax(), sGuiVec2(0, 10));
    // A visible size of 0 counts as 1: the anchor is the position itself.
    cScrollArea flat;
    flat.setVirtualPositionMinMax(sGuiVec2(0, 0), sGuiVec2(100, 100));
    flat._setVirtualPosition(sGuiVec2(40, 250));
    EXPECT_EQ(flat.getVirtualPosition(), sGuiVec2(40, 100));
    EXPECT_EQ(flat.getAnchorPoint(), sGuiVec2(40, 100));
}

TEST_F(ScrollAreaTest, AReleasedDragKeepsMovingAndSlowsToAStop) {
    flick(250, -8, 10);  // 80 units left in 10 frames: 512 units per second
    const float atRelease = area->getVirtualPosition().x;
    EXPECT_NEAR(atRelease, 56.0f, 1e-3f);  // the first 24 units stay in the dead zone
    const float speed = area->getVelocity().x;
    EXPECT_GT(speed, 300.0f);
    updates(1);
    EXPECT_GT(area->getVirtualPosition().x, atRelease);
    EXPECT_LT(area->getVelocity().x, speed);
    updates(64 * 5);
    const float settled = area->getVirtualPosition().x;
    EXPECT_GT(settled, atRelease + 50);
    EXPECT_LE(settled, 800.0f);
    EXPECT_LT(std::fabs(area->getVelocity().x), 1.0f);
    updates(64);
    EXPECT_NEAR(area->getVirtualPosition().x, settled, 1.0f);
    EXPECT_FALSE(area->isGliding()) << "no snap grid: no glide";
}

TEST_F(ScrollAreaTest, AFlickWithASnapGridSettlesOnAMultipleInsideTheLimits) {
    area->setVirtualContentSize(sGuiVec2(2000, 100), true);  // maximum 1800
    area->setSnapGridOptions(sGuiVec2(200, 0), sGuiVec2(0, 0), 400);
    const struct {
        float start, dx;
        int frames;
    } flicks[] = {{250, -6, 10}, {250, -20, 8}, {110, 12, 10}, {250, -40, 5}, {250, -40, 5}, {250, -40, 5}};
    for (const auto& f : flicks) {
        flick(f.start, f.dx, f.frames);
        EXPECT_TRUE(area->isGliding());
        const float target = area->getTarget().x;
        EXPECT_GE(target, 0.0f);
        EXPECT_LE(target, 1800.0f);
        updates(64 * 20);
        const float x = area->getVirtualPosition().x;
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1800.0f);
        EXPECT_NEAR(std::fmod(x, 200.0f), 0.0f, 1e-3f) << x;
    }
    EXPECT_EQ(area->getVirtualPosition().x, 1800.0f) << "three long flicks reach the end";

    // A glide to a target with the grid goes to the nearest line; a new touch stops it.
    area->setVirtualPositionAnimated(sGuiVec2(590, 0));
    updates(64 * 10);
    EXPECT_NEAR(area->getVirtualPosition().x, 600.0f, 1e-3f);
    touch(eGuiEventType::TouchBegin, 150, 150);
    EXPECT_FALSE(area->isGliding());
}

TEST_F(ScrollAreaTest, ClippingScissorsTheFrameInWindowPixels) {
    area->mClip = true;
    area->_setVirtualPosition(sGuiVec2(120, 0));
    root->setPosition(sGuiVec2(10, 20));
    root->setScale(2);
    gui->draw();
    ASSERT_EQ(renderer->boxes.size(), 1u);
    const sGuiRectanglei& b = renderer->boxes[0];
    // The parent's images of (100, 100) and (300, 200): the scroll offset does not move the frame.
    EXPECT_EQ(b.x, 210);
    EXPECT_EQ(b.y, 220);
    EXPECT_EQ(b.width, 400);
    EXPECT_EQ(b.height, 200);
    EXPECT_EQ(renderer->linesStartingWith("scissor off").size(), 1u);

    renderer->boxes.clear();
    area->mClip = false;
    gui->draw();
    EXPECT_TRUE(renderer->boxes.empty());
    area->mClip = true;
    area->setVisible(false);
    gui->draw();
    EXPECT_TRUE(renderer->boxes.empty());
}
