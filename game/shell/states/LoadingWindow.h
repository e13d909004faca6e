// The full-screen layer that covers the heavy state changes: it swallows all
// input, fades its picture in, raises its deinit event at its first update
// (0.4 s after show), its init event at the fifth (after releasing unused GUI
// resources and setting the render root's load budget to 0.1 s) and its
// finished event once the renderer has nothing left to load; then it fades
// and removes itself 0.5 s later. Created with new, owned by the widget tree
// from show() on. Main thread only.
#pragma once

#include "Core/Event.h"
#include "gui/widgets/DockLayout.h"

#include <cstdint>

class cLoadingWindow : public Orvo::cDockLayout {
public:
    static constexpr int32_t kZOrder = 100001;
    static constexpr float kBaseWidth = 1136.0f;
    static constexpr float kBaseHeight = 640.0f;
    static constexpr float kFirstUpdateInterval = 0.4f;
    static constexpr float kFadeInTime = 0.3f;
    static constexpr float kFadeOutDelay = 0.1f;
    static constexpr float kFadeOutTime = 0.3f;
    static constexpr float kRemoveDelay = 0.5f;
    static constexpr float kLoadBudget = 0.1f;  // seconds of loading per frame while shown
    static const char* const kTopImage;         // "images/loading/loading_top.png"
    static const char* const kBottomImage;      // "images/loading/loading_bottom.png"
    static const char* const kIndicatorImage;   // "images/loading/loading_indicator.png"
    static const char* const kDefaultImage;     // "images/loading/loading_collection.jpg"
    enum eTag : int32_t { TopTag = 1, BottomTag = 2, PictureTag = 3, LeftBarTag = 4, RightBarTag = 5, IndicatorTag = 6 };

    // The empty layout (mode 2 over 1136 x 640); the events have no handlers.
    cLoadingWindow();
    ~cLoadingWindow() override = default;

    // Builds the picture, goes on top of the GUI and schedules update.
    void show();
    // The scheduled step (the creator never calls it).
    void update(float dt);

    int32_t getUpdateCount() const { return mUpdateCounter; }
    bool isFinished() const { return mFinished != 0; }

    Orvo::cEvent<void> mOnDeinit;
    Orvo::cEvent<void> mOnInit;
    Orvo::cEvent<void> mOnFinished;

    // Whether the renderer still has resources to load, and the setter of its
    // per-frame load budget (-1: no budget); by default the render root's,
    // nothing without one. Replaceable for tests.
    typedef bool (*PendingQuery)();
    typedef void (*BudgetSetter)(float seconds);
    static PendingQuery msHasUnloadedResource;
    static BudgetSetter msSetLoadBudget;
    static bool renderRootHasUnloadedResource();
    static void setRenderRootLoadBudget(float seconds);

private:
    int32_t mUpdateCounter = 0;
    uint8_t mFinished = 0;
};
