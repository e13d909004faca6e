// The profile screen: the frame profiler's recorded times as one line graph
// per node over the last 511 frames, with a label per node giving its time in
// the frame under the cursor line; dragging the graph moves that frame. A
// state of its own, laid over everything on the GUI root while it is entered.
#pragma once

#include "Core/loop/StateManager.h"
#include "gui/Widget.h"

#include <string>
#include <vector>

namespace Orvo {

class cButton;
class cDockLayout;

// The graphs: node i drawn when it has a colour index; x = width x 0.75 -
// position + 4 x frame, y = 1 + (height - 10) x time / the largest frame time.
class cGraphVisualizer : public cWidget {
public:
    struct sFrame {
        std::vector<float> nodeTimes;  // seconds
        float frameTime = 0;           // seconds
    };
    static constexpr int kPixelsPerFrame = 4;
    static constexpr int kColorCount = 14;
    static const sGuiColor3f kColors[kColorCount];

    cGraphVisualizer() = default;
    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;
    bool handleEvent(sGuiEvent& event) override;

    void setFrames(const std::vector<sFrame>& frames) { mFrames = frames; }
    const std::vector<sFrame>& getFrames() const { return mFrames; }
    // -1 hides the node's graph.
    void setNodeColor(int node, int colorIndex);
    int getNodeColor(int node) const;
    void hideAllGraphs() { mNodeColors.assign(mNodeColors.size(), -1); }
    void setCurrentFrame(int frame) { mPosition = static_cast<float>(frame * kPixelsPerFrame); }
    int getCurrentFrame() const { return static_cast<int>(mPosition / kPixelsPerFrame); }
    float getPosition() const { return mPosition; }
    bool isDragging() const { return mDragging; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

private:
    std::vector<sFrame> mFrames;
    std::vector<int> mNodeColors;
    float mPosition = 0;
    bool mDragging = false;
    sGuiVec2 mLastTouch;
};

class cGSProfileScreen : public IBaseState {
public:
    static constexpr int kCloseTag = 100;
    static constexpr int kLabelsTag = 101;
    static constexpr int kGraphTag = 102;

    cGSProfileScreen() = default;
    ~cGSProfileScreen() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

    cWidget* getLayout() const { return mLayout.get(); }
    cGraphVisualizer* getGraph() const;

private:
    struct sNode {
        std::string name;
        int colorIndex;
    };
    void showActiveNodes();

    shared_ptr<cWidget> mLayout;
    std::vector<sNode> mNodes;
    int mLastFrame = -1;
};

}  // namespace Orvo
