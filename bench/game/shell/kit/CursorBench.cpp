// The focus cursor on a screen of 300 focusable buttons (a 20 by 15 grid):
// one update with a focused widget, and one direction press (the search over
// every focusable widget), beside the baseline of the GUI's own event walk over
// the same tree. A press must stay well under a millisecond.
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/Cursor.h"
#include "gui/GuiEvent.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Button.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Orvo;

namespace {

cButtonNormal::sControllerState oneController() {
    cButtonNormal::sControllerState s;
    s.dispatcher = true;
    s.count = 1;
    return s;
}

struct sGrid {
    static const int kColumns = 20, kRows = 15;
    sGrid() {
        previous = cButtonNormal::msControllerQuery;
        cButtonNormal::msControllerQuery = &oneController;
        manager.reset(new cGuiManager());
        manager->setWindow(sGuiVec2(1920, 1080), eGuiViewportOrientation::Orientation0, 160);
        root = new cWidget();
        manager->setRootWidget(root);
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                cButton* b = new cButton();
                b->setAnchorPoint(sGuiVec2(0, 0));
                b->setPosition(sGuiVec2(10.0f + x * 95.0f, 10.0f + y * 70.0f));
                b->setContentSize(sGuiVec2(80, 50));
                root->addChild(b, 1);
                if (x == kColumns / 2 && y == kRows / 2) middle = b;
            }
        }
        cursor = new cCursor();
        root->addChild(cursor, cCursor::kZOrder);
        manager->setFocusHandler(cursor);
        sGuiEvent connected;
        connected.type = eGuiEventType::JoyConnected;
        cursor->handleEvent(connected);
        cursor->setFocusedWidget(middle);
        cursor->update(1.0f / 60.0f);
    }
    ~sGrid() {
        manager->setFocusHandler(nullptr);
        manager.reset();
        cWidget::deleteUnreferencedWidgets();
        cButtonNormal::msControllerQuery = previous;
    }
    std::unique_ptr<cGuiManager> manager;
    cWidget* root = nullptr;
    cCursor* cursor = nullptr;
    cButton* middle = nullptr;
    cButtonNormal::ControllerQuery previous = nullptr;
};

sGuiEvent keyDown(int code) {
    sGuiEvent e;
    e.type = eGuiEventType::KeyDown;
    e.setInt(1, code);
    return e;
}

void BM_Baseline_GuiEventWalk300(benchmark::State& state) {
    sGrid grid;
    grid.cursor->setEnabled(false);  // the walk alone: nothing takes the key
    sGuiEvent e = keyDown(97);
    for (auto _ : state) {
        bool found = false;
        benchmark::DoNotOptimize(grid.cursor->_callHandleEventHier(grid.root, e, nullptr, found));
    }
}
BENCHMARK(BM_Baseline_GuiEventWalk300)->Unit(benchmark::kMicrosecond);

void BM_CursorUpdate300(benchmark::State& state) {
    sGrid grid;
    for (auto _ : state) grid.cursor->update(1.0f / 60.0f);
    state.counters["focused"] = grid.cursor->getFocusedWidget() == grid.middle ? 1 : 0;
}
BENCHMARK(BM_CursorUpdate300)->Unit(benchmark::kMicrosecond);

void BM_CursorDirectionPress300(benchmark::State& state) {
    sGrid grid;
    int i = 0;
    for (auto _ : state) {
        // Right then left: the focus goes back and forth beside the middle.
        sGuiEvent e = keyDown((i++ & 1) ? 291 : 292);
        benchmark::DoNotOptimize(grid.cursor->handleEvent(e));
    }
    state.counters["moved"] = grid.cursor->getFocusedWidget() != nullptr ? 1 : 0;
}
BENCHMARK(BM_CursorDirectionPress300)->Unit(benchmark::kMicrosecond);

}  // namespace
