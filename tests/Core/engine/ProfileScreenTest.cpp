// The profile screen over profiler nodes of known times, on the recording
// GUI renderer with the generated GUI fonts: the widget tree it builds, its
// labels ("%s %.1f" of the frame under the cursor), dragging the graph, the
// graph's strips, and leaving.
#include "Core/engine/ProfileScreen.h"

#include "Core/diagnostics/Profiler.h"
#include "gui/GuiManager.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "support/FakeClock.h"
#include "tools/guicontent/GuiContent.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Gives each test a GUI with a recording renderer and a profiler ring full of frames whose times
// are known. Time comes from the fake clock, so the expected label texts are exact. The screen
// itself is created but not entered; each test calls onEnter().
class ProfileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui = std::make_unique<cGuiManager>();
        // The GUI manager takes over the renderer and the loader. The raw pointers are kept for
        // inspection and are valid until TearDown() resets gui.
        renderer = new guitest::RecordingGuiRenderer();
        gui->setRenderer(renderer);
        loader = new guitest::CountingGuiResourceLoader();
        loader->files = guicontent::makeGuiFiles();
        gui->setResourceLoader(loader);
        gui->setRootWidget(new cWidget());
        // Frame k: node "update" (k % 7 + 1) ms, node "draw" 0.5 ms; every frame 20 ms.
        timer = std::make_unique<cTimer>();
        // Needs the timer made above: without one, ProfileNodeID() returns -1. The tests take
        // "update" as node 0 and "draw" as node 1, so no other node may be registered earlier in
        // this process.
        const int update = ProfileNodeID("update");
        const int draw = ProfileNodeID("draw");
        // One record of the ring is in progress at any time, so 512 recorded frames leave 511
        // readable ones. The first is overwritten, and readable frame f holds k = f + 1.
        for (int k = 0; k < kProfileFrameRing; ++k) {
            ProfileBegin(update);
            clock.advance((k % 7 + 1) / 1000.0);
            ProfileEnd(update);
            ProfileBegin(draw);
            clock.advance(0.0005);
            ProfileEnd(draw);
            // Fills the frame up to 20 ms: for k = 3 that is 4 + 0.5 + 15.5.
            clock.advance(0.02 - (k % 7 + 1) / 1000.0 - 0.0005);
            ProfileNextFrame();
        }
    }
    // The screen goes first, while the manager and the widgets still exist. Then the root is
    // dropped and the widgets nobody holds are deleted, before the manager itself goes.
    void TearDown() override {
        screen.reset();
        gui->setRootWidget(nullptr);
        cWidget::deleteUnreferencedWidgets();
        gui.reset();
        timer.reset();
    }
    // The label text of screen frame f from the profiler itself.
    static std::string updateLabel(int frame) {
        // Uses the same conversion to milliseconds and the same rounding as the screen. The frame
        // has to be from 0 to 510, since the times are null outside that range and are indexed
        // directly.
        char text[64];
        std::snprintf(text, sizeof text, "update %.1f", ProfileGetNodeTimes(frame, dummyCount())[0] * 1000.0f);
        return text;
    }
    // Gives the count, an output parameter, somewhere to go, so that the call fits into one
    // expression.
    static unsigned& dummyCount() {
        static unsigned n = 0;
        return n;
    }
    std::vector<std::string> labelTexts() const {
        std::vector<std::string> out;
        cWidget* labels = screen->getLayout()->getChildByTag(cGSProfileScreen::kLabelsTag);
        for (const auto& c : labels->getChildren()) {
            if (cLabel* l = dynamic_cast<cLabel*>(c.get())) out.push_back(l->getLocalizedText());
        }
        return out;
    }
    void touch(int type, float x, float y) {
        sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        e.setTouchPosition(sGuiVec2(x, y));
        // Handed straight to the graph and not through the manager, so the check for touches
        // outside the area is the graph's own.
        screen->getGraph()->handleEvent(e);
    }

    // Declared first, so the fake time is in place before SetUp() makes the timer and is the last
    // member to go.
    testsupport::FakeClock clock;
    std::unique_ptr<cTimer> timer;
    std::unique_ptr<cGuiManager> gui;
    guitest::RecordingGuiRenderer* renderer = nullptr;
    guitest::CountingGuiResourceLoader* loader = nullptr;
    // Constructed before SetUp() runs, when no GUI manager exists yet; the tree is built in
    // onEnter().
    std::unique_ptr<cGSProfileScreen> screen = std::make_unique<cGSProfileScreen>();
};

TEST_F(ProfileScreenTest, EnteringBuildsTheTreeWithALabelPerNode) {
    screen->onEnter("", "");
    cWidget* layout = screen->getLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getParent(), gui->getRootWidget());
    EXPECT_EQ(layout->getZOrder(), INT_MAX);
    const sGuiVec2 size = layout->getContentSize();

    // The shade, the close button, the label container and the graph, in that order.
    ASSERT_EQ(layout->getChildren().size(), 4u);
    cSprite* shade = dynamic_cast<cSprite*>(layout->getChildren()[0].get());
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->getImage(), gui->getWhiteImage());
    // The shade has no image of its own: it is the shared white image, enlarged and coloured
    // black.
    EXPECT_FLOAT_EQ(shade->getScale(), 1000);
    EXPECT_EQ(shade->getColor(), (sGuiColor3f{0, 0, 0}));
    EXPECT_FLOAT_EQ(shade->getOpacity(), 0.9f);
    cButton* close = layout->getChildByTag<cButton>(cGSProfileScreen::kCloseTag);
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(close->getText(), "Close");
    // Anchor (1, 1) at the full size puts the button's top right corner into that of the layout.
    EXPECT_EQ(close->getAnchorPoint(), sGuiVec2(1, 1));
    EXPECT_EQ(close->getPosition(), size);
    cGraphVisualizer* graph = screen->getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getContentSize(), size);
    EXPECT_EQ(graph->getFrames().size(), 511u);
    // The cursor starts 40 frames before the end of the graph, at frame 471.
    EXPECT_EQ(graph->getCurrentFrame(), 511 - 40);
    EXPECT_EQ(graph->getNodeColor(0), 0);
    EXPECT_EQ(graph->getNodeColor(1), 1);

    // One label per node, for frame 471, top left, each with its colour swatch.
    const std::vector<std::string> want = {updateLabel(471), "draw 0.5"};
    EXPECT_EQ(labelTexts(), want);
    cWidget* labels = layout->getChildByTag(cGSProfileScreen::kLabelsTag);
    for (size_t i = 0; i < labels->getChildren().size(); ++i) {
        cLabel* label = dynamic_cast<cLabel*>(labels->getChildren()[i].get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getAnchorPoint(), sGuiVec2(0, 1));
        // y grows upwards, so the labels go down in steps of 15: the first at size.y - 10, the
        // second at size.y - 25.
        EXPECT_EQ(label->getPosition(), sGuiVec2(12, size.y - 10 - 15 * static_cast<float>(i)));
        ASSERT_NE(label->getFont(), nullptr);
        EXPECT_EQ(label->getFont()->getName(), "fonts/rpgfont.fixfnt");
        ASSERT_EQ(label->getChildren().size(), 1u);
        cSprite* swatch = dynamic_cast<cSprite*>(label->getChildren()[0].get());
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->getPosition(), sGuiVec2(-6, 9));
        // The swatch has the colour at the label's own index, which ties the label to its strip.
        EXPECT_EQ(swatch->getColor(), cGraphVisualizer::kColors[i]);
    }
    // Screen frame 471 is recorded frame k = 472: (472 % 7 + 1) ms.
    EXPECT_EQ(labelTexts()[0], "update 4.0");
}

// Four pixels of movement are one frame, so 100 to 108 leads from frame 471 to 473. The graph
// follows the touch at once, while the labels change at the next update().
TEST_F(ProfileScreenTest, DraggingTheGraphMovesTheFrameAndTheLabelsFollow) {
    screen->onEnter("", "");
    cGraphVisualizer* graph = screen->getGraph();
    touch(eGuiEventType::TouchBegin, 100, 100);
    EXPECT_TRUE(graph->isDragging());
    touch(eGuiEventType::TouchMove, 108, 100);  // 8 pixels: 2 frames
    EXPECT_EQ(graph->getCurrentFrame(), 473);
    EXPECT_EQ(labelTexts()[0], updateLabel(471));  // not yet refreshed
    screen->update(0.016f);
    EXPECT_EQ(labelTexts()[0], updateLabel(473));
    EXPECT_EQ(labelTexts()[0], "update 6.0");  // k = 474

    // Clamped to the first and last frame; the end of the touch stops dragging.
    touch(eGuiEventType::TouchMove, 5000, 100);
    EXPECT_EQ(graph->getCurrentFrame(), 510);
    touch(eGuiEventType::TouchMove, -5000, 100);
    EXPECT_EQ(graph->getCurrentFrame(), 0);
    touch(eGuiEventType::TouchEnd, -5000, 100);
    EXPECT_FALSE(graph->isDragging());
    // The touch has ended, so this move is ignored and the frame stays 0.
    touch(eGuiEventType::TouchMove, 400, 100);
    EXPECT_EQ(graph->getCurrentFrame(), 0);
    screen->update(0.016f);
    // Frame 0 is k = 1, which took 2 ms.
    EXPECT_EQ(labelTexts()[0], updateLabel(0));

    // A touch outside the graph does not start a drag.
    touch(eGuiEventType::TouchBegin, -50, -50);
    EXPECT_FALSE(graph->isDragging());
}

TEST_F(ProfileScreenTest, TheGraphDrawsAStripPerShownNodeAndTheCursorLine) {
    screen->onEnter("", "");
    // Drops what entering the screen recorded, leaving the output of this one draw().
    renderer->log.clear();
    screen->getGraph()->draw(renderer);
    const std::vector<std::string> draws = renderer->linesStartingWith("draw");
    // Two strips of 511, the number of readable frames, then the cursor line with its two ends.
    const std::vector<std::string> want = {"draw 2 511 10", "draw 2 511 10", "draw 1 2 10"};
    EXPECT_EQ(draws, want);
    const std::vector<std::string> colors = renderer->linesStartingWith("setColor ");
    // One colour for each draw. The two lists are filtered and compared separately, so how colours
    // and draws alternate is not checked.
    const std::vector<std::string> wantColors = {"setColor 1 1 1 1", "setColor 1 0 0 1", "setColor 1 1 1 1"};
    EXPECT_EQ(colors, wantColors);
}

TEST_F(ProfileScreenTest, LeavingRemovesTheScreen) {
    screen->onEnter("", "");
    cWidget* root = gui->getRootWidget();
    // Makes sure the screen was attached, as otherwise the empty root below would prove nothing.
    ASSERT_EQ(root->getChildren().size(), 1u);
    screen->onExit("");
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(screen->getLayout(), nullptr);
    // update() has to cope with the layout being gone after onExit().
    screen->update(0.016f);  // nothing to refresh
}

}  // namespace
