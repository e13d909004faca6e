// The main menu's frame on Mesa at 960 x 640: the whole game started over the
// generated content and stepped into the menu, then one application frame
// (state update, the garage scene behind the GUI's 3D viewport, the menu's
// widgets over it) beside its two parts alone: the same scene updated and
// rendered through its camera, and the same widget tree updated and drawn
// with the viewport hidden, and both parts one after the other. glFinish ends
// every frame. Printed: milliseconds per frame and the frame's cost over the
// sum of its parts.
#include "bench/renderer/BenchRatio.h"
#include "game/shell/states/MainMenuScene.h"
#include "game/shell/states/MenuState.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/GameHarness.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const float kDt = 1.0f / 60.0f;

cGameHarness& game() {
    static cGameHarness* g = nullptr;
    if (!g) {
        setenv("LP_NUM_THREADS", "0", 0);  // rasterise on this thread, as the GUI benchmarks do
        g = new cGameHarness();
        std::string error;
        if (!g->launch(false, 960, 640, "", &error) ||
            !g->stepUntil([] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f)) {
            std::fprintf(stderr, "menu benchmark: no game: %s\n", error.c_str());
            std::exit(1);
        }
        cTutorial::getSingleton()->Skip();
        if (!g->stepUntil([] { return game().current() == "menu"; }, 200, 0.05f)) {
            std::fprintf(stderr, "menu benchmark: no menu\n");
            std::exit(1);
        }
        g->steps(30);
    }
    return *g;
}

cGameWorldMainMenu* scene() { return game().state<cGSMenu>("menu")->getScene(); }

void perFrameMs(benchmark::State& state) {
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void renderScene() {
    scene()->update(kDt);
    scene()->getCamera()->render();
    if (Orvo::cRenderRoot* root = Orvo::cRenderRoot::getSingleton()) root->update();
}

void drawWidgets() {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    scene()->getViewport()->setVisible(false);
    gui->update(kDt);
    gui->draw();
    scene()->getViewport()->setVisible(true);
}

void BM_MenuFrame(benchmark::State& state) {
    cGameHarness& g = game();
    for (auto _ : state) {
        g.app->step(kDt);
        glFinish();
    }
    perFrameMs(state);
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond);

void BM_SceneAlone(benchmark::State& state) {
    game();
    for (auto _ : state) {
        renderScene();
        glFinish();
    }
    perFrameMs(state);
}
BENCHMARK(BM_SceneAlone)->Unit(benchmark::kMillisecond);

void BM_WidgetsAlone(benchmark::State& state) {
    game();
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawWidgets();
        glFinish();
    }
    perFrameMs(state);
}
BENCHMARK(BM_WidgetsAlone)->Unit(benchmark::kMillisecond);

// The baseline of the frame: its two parts, each on its own, one after the other.
void BM_SceneThenWidgets(benchmark::State& state) {
    game();
    for (auto _ : state) {
        renderScene();
        glFinish();
        drawWidgets();
        glFinish();
    }
    perFrameMs(state);
}
BENCHMARK(BM_SceneThenWidgets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int status = benchratio::runAndReport(
        argc, argv,
        {{"the main menu's frame against its scene and its widgets drawn apart", "BM_MenuFrame", "BM_SceneThenWidgets"},
         {"the scene's share of its parts", "BM_SceneAlone", "BM_SceneThenWidgets"}});
    // The game's singletons and the renderer go before the process ends.
    game().stop();
    return status;
}
