/*
 * Shows recorded profiler times as line graphs with a matching list of labels. onEnter builds the
 * widget tree and copies all recorded frames out of the profiler, so later drawing works on that
 * snapshot. Dragging changes the graph's position, from which the current frame is derived; update
 * notices a new frame and has showActiveNodes rebuild the labels. The screen finds the graph and
 * the label container by tag under mLayout, so both must be added before showActiveNodes runs. A
 * node's index is shared by mNodes, the nodeTimes of each frame and the graph's colour table.
 */
#include "Core/engine/ProfileScreen.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Profiler.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Orvo {

// Null until registerClass has run, and getClass returns it as it is.
cClassInfo* cGraphVisualizer::mClassInfo = nullptr;

const sGuiColor3f cGraphVisualizer::kColors[kColorCount] = {
    {1, 1, 1},       {1, 0, 0},       {0, 1, 0},       {0, 0, 1},         {0, 1, 1},
    {1, 0, 1},       {1, 1, 0},       {0.5f, 0.5f, 0.5f}, {0.5f, 0, 0},   {0, 0.5f, 0},
    {0, 0, 0.5f},    {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0},
};

namespace {

const char* const kFont = "fonts/rpgfont.fixfnt";

// A plain function has no pointer to the screen, so it goes through the global toggle.
void onClosePressed(cButton*) { ProfileScreenToggle(); }

}  // namespace

// ---------------------------------------------------------------------------
// cGraphVisualizer

void cGraphVisualizer::setNodeColor(int node, int colorIndex) {
    // The table grows on demand and gaps are filled with -1: setting node 5 in an empty table
    // gives six entries, with 0 to 4 hidden. A colour outside 0 to 13 is stored as -1, which lets
    // draw index kColors without a further range check.
    if (node < 0) return;
    if (static_cast<size_t>(node) >= mNodeColors.size()) mNodeColors.resize(static_cast<size_t>(node) + 1, -1);
    mNodeColors[static_cast<size_t>(node)] = (colorIndex >= 0 && colorIndex < kColorCount) ? colorIndex : -1;
}

int cGraphVisualizer::getNodeColor(int node) const {
    return (node >= 0 && static_cast<size_t>(node) < mNodeColors.size()) ? mNodeColors[static_cast<size_t>(node)]
                                                                           : -1;
}

void cGraphVisualizer::draw(cGuiRenderer* renderer) {
    if (!renderer) return;
    cGuiManager* gui = cGuiManager::getSingleton();
    renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), false);
    renderer->setLayerImage(0, gui ? gui->getWhiteImage() : nullptr);
    const float w = mContentSize.x, h = mContentSize.y;
    // The largest frame time sets the vertical scale. Starting at one millisecond keeps the
    // division below from dividing by zero when there are no frames or all times are zero.
    float scale = 0.001f;
    for (const sFrame& f : mFrames) scale = std::max(scale, f.frameTime);
    const float cursor = w * 0.75f;
    std::vector<float> vertices;
    for (size_t node = 0; node < mNodeColors.size(); ++node) {
        const int color = mNodeColors[node];
        if (color < 0 || mFrames.empty()) continue;
        vertices.clear();
        for (size_t i = 0; i < mFrames.size(); ++i) {
            const std::vector<float>& times = mFrames[i].nodeTimes;
            // A frame with fewer nodes counts as zero time. It still gets a vertex, because the
            // draw call below passes the number of frames as the vertex count.
            const float t = node < times.size() ? times[node] : 0.0f;
            // With width 800 the cursor is at 600; at position 40, frame 10 lands on 600 - 40 + 40
            // = 600, right on the cursor. With height 480, a time of 8 ms against a scale of 16 ms
            // gives y = 1 + 470 * 0.5 = 236. The two zeros are the texture coordinates.
            vertices.insert(vertices.end(), {cursor - mPosition + kPixelsPerFrame * static_cast<float>(i),
                                             1 + (h - 10) * t / scale, 0, 0});
        }
        const sGuiColor3f& c = kColors[color];
        renderer->setColor(c.r, c.g, c.b, 1);
        renderer->draw(eGuiPrimitive::LineStrip, vertices.data(), static_cast<unsigned>(mFrames.size()),
                       eGuiVertexFormat::XY_UV);
    }
    const float line[8] = {cursor, 0, 0, 0, cursor, h, 0, 0};
    renderer->setColor(1, 1, 1, 1);
    renderer->draw(eGuiPrimitive::Lines, line, 2, eGuiVertexFormat::XY_UV);
}

bool cGraphVisualizer::handleEvent(sGuiEvent& event) {
    if (event.type == eGuiEventType::TouchBegin) {
        const sGuiVec2 local = convertToNodeSpace(event.getTouchPosition());
        // A drag can start only inside the widget, but once started it goes on when the touch
        // leaves it.
        if (local.x >= 0 && local.y >= 0 && local.x <= mContentSize.x && local.y <= mContentSize.y) {
            mDragging = true;
            mLastTouch = event.getTouchPosition();
        }
    } else if (event.type == eGuiEventType::TouchMove && mDragging) {
        const sGuiVec2 p = event.getTouchPosition();
        // The last frame is the furthest the cursor may go: 511 frames give 4 * 510 = 2040.
        // Without frames the limit is 0, not negative.
        const float limit = static_cast<float>(kPixelsPerFrame * std::max<int>(0, static_cast<int>(mFrames.size()) - 1));
        // Only differences between touches count, so the raw touch coordinates serve here without
        // conversion to node space. Four units of movement change the current frame by one.
        mPosition = std::min(std::max(mPosition + (p.x - mLastTouch.x), 0.0f), limit);
        mLastTouch = p;
    } else if (event.type != eGuiEventType::TouchMove) {
        // Any event other than a touch begin or move ends the drag. A move without a drag fails
        // both tests above and changes nothing.
        mDragging = false;
    }
    return cWidget::handleEvent(event);
}

cObject* cGraphVisualizer::newInstance() { return new cGraphVisualizer(); }

void cGraphVisualizer::registerClass() {
    mClassInfo = cClassManager::addClass("cGraphVisualizer", "cWidget", &cGraphVisualizer::newInstance);
}

// ---------------------------------------------------------------------------
// cGSProfileScreen

cGSProfileScreen::~cGSProfileScreen() {
    // Covers a screen destroyed while still entered; after onExit the pointer is already null.
    if (mLayout) mLayout->removeFromParent();
}

cGraphVisualizer* cGSProfileScreen::getGraph() const {
    return mLayout ? mLayout->getChildByTag<cGraphVisualizer>(kGraphTag) : nullptr;
}

void cGSProfileScreen::onEnter(const char*, const char*) {
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) return;
    // Entering twice without an exit would otherwise leave the earlier layout on the root.
    if (mLayout) mLayout->removeFromParent();
    cDockLayout* layout = new cDockLayout();
    mLayout = layout;
    // Over everything: addChild would take INT_MAX as "one above the others".
    root->addChild(layout, 0);
    root->reorderChild(layout, INT_MAX);
    layout->setEventHandler(&WidgetEventHandler_ReturnTrue);
    const sGuiVec2 size = layout->getContentSize();

    cSprite* shade = new cSprite(gui->getWhiteImage());
    shade->setScale(1000);
    shade->setColor(sGuiColor3f{0, 0, 0});
    shade->setOpacity(0.9f);
    layout->addChild(shade, cWidget::kAutoZ);

    cButton* close = new cButton(static_cast<cImage*>(nullptr), cLocalizedString("Close", true), static_cast<cFont*>(nullptr));
    close->setTag(kCloseTag);
    close->setAnchorPoint(sGuiVec2(1, 1));
    close->setPosition(size);
    close->mOnPressed.addNonManagedHandler(cEvent<cButton*>::Handler(&onClosePressed));
    layout->addChild(close, cWidget::kAutoZ, kCloseTag);

    layout->addChild(new cWidget(), cWidget::kAutoZ, kLabelsTag);

    mNodes.clear();
    const int nodes = ProfileNodeCount();
    for (int i = 0; i < nodes; ++i) {
        const char* name = ProfileNodeName(i);
        // The first 14 nodes take the colour of their own index. Later ones get -1, which leaves
        // them without label and graph, but they stay in the list so that indices keep matching
        // nodeTimes.
        mNodes.push_back(sNode{name ? name : "", i < cGraphVisualizer::kColorCount ? i : -1});
    }

    cGraphVisualizer* graph = new cGraphVisualizer();
    graph->setContentSize(size);
    const int frames = ProfileGetFrameCount();
    // A negative count must not reach the cast, where it would become a huge size.
    std::vector<cGraphVisualizer::sFrame> recorded(static_cast<size_t>(std::max(frames, 0)));
    for (int f = 0; f < frames; ++f) {
        unsigned count = 0;
        const float* times = ProfileGetNodeTimes(f, count);
        if (times) recorded[static_cast<size_t>(f)].nodeTimes.assign(times, times + count);
        recorded[static_cast<size_t>(f)].frameTime = ProfileGetFrameTime(f);
    }
    graph->setFrames(recorded);
    // Starts 40 frames before the end: with 511 frames this is frame 471, and the newest one is
    // drawn 39 * 4 = 156 units right of the cursor. Shorter recordings start at frame 0.
    graph->setCurrentFrame(std::max(frames - 40, 0));
    layout->addChild(graph, cWidget::kAutoZ, kGraphTag);

    showActiveNodes();
}

void cGSProfileScreen::showActiveNodes() {
    cGraphVisualizer* graph = getGraph();
    cWidget* labels = mLayout ? mLayout->getChildByTag(kLabelsTag) : nullptr;
    if (!graph || !labels) return;
    cGuiManager* gui = cGuiManager::getSingleton();
    // Labels are rebuilt from nothing and graphs hidden first, so only nodes handled in the loop
    // below remain visible.
    labels->removeAllChildren();
    graph->hideAllGraphs();
    const int frame = graph->getCurrentFrame();
    const float height = mLayout->getContentSize().y;
    const std::vector<cGraphVisualizer::sFrame>& frames = graph->getFrames();
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const sNode& node = mNodes[i];
        if (node.colorIndex < 0) continue;
        float seconds = 0;
        // A frame or node without a recorded time is listed as 0.0.
        if (frame >= 0 && static_cast<size_t>(frame) < frames.size() && i < frames[frame].nodeTimes.size()) {
            seconds = frames[frame].nodeTimes[i];
        }
        char text[256];
        // Seconds become milliseconds. snprintf cuts a long name so that the text always fits the
        // buffer with its terminator.
        std::snprintf(text, sizeof text, "%s %.1f", node.name.c_str(), seconds * 1000.0f);
        cLabel* label = new cLabel(cLocalizedString(text, true), kFont);
        label->setAnchorPoint(sGuiVec2(0, 1));
        // Rows run downwards, 15 units apart: with height 480, node 0 is at 470 and node 2 at 440.
        label->setPosition(sGuiVec2(12, height - 10 - 15 * static_cast<float>(i)));
        cSprite* swatch = new cSprite(gui ? gui->getWhiteImage() : nullptr);
        swatch->setColor(cGraphVisualizer::kColors[node.colorIndex]);
        swatch->setPosition(sGuiVec2(-6, 9));
        label->addChild(swatch, cWidget::kAutoZ);
        labels->addChild(label, cWidget::kAutoZ);
        graph->setNodeColor(static_cast<int>(i), node.colorIndex);
    }
    mLastFrame = frame;
}

void cGSProfileScreen::update(float) {
    cGraphVisualizer* graph = getGraph();
    // Comparing whole frames avoids rebuilding the labels on small drags: positions 1884 to 1887
    // are all frame 471.
    if (graph && graph->getCurrentFrame() != mLastFrame) showActiveNodes();
}

void cGSProfileScreen::onExit(const char*) {
    if (mLayout) mLayout->removeFromParent();
    // With the pointer cleared, getGraph returns null and a later update does nothing.
    mLayout = nullptr;
}

}  // namespace Orvo
