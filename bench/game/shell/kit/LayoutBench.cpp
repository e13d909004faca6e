// A 500-element layout (50 panels of 9 buttons and labels) built from XML
// beside the same tree built in code, the baseline. Target: at most twice it.
#include "Core/files/FileManager.h"
#include "game/shell/kit/GenericNode.h"
#include "gui/GuiManager.h"
#include "game/shell/kit/ButtonNormal.h"
#include "gui/resources/Image.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Orvo;

namespace {

// Times creating and tearing down one widget tree in two ways, by direct calls and from an XML
// file, and reports both in microseconds. A world object, built before each timed loop, holds the
// GUI and file managers and writes the XML that the second benchmark reads. Both loops release the
// tree and sweep unreferenced widgets inside the timing. The tree is described twice, so a change
// to its shape must go into the XML text and the hand-written builder alike.
const int kPanels = 50, kPerPanel = 9;  // 50 + 450 elements

struct sLayoutWorld {
    sLayoutWorld() {
        manager.reset(new cGuiManager());
        manager->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
        files.reset(new cFileManager());
        // The process id in the name keeps two runs at the same time from overwriting each other's
        // layout.
        path = (std::filesystem::temp_directory_path() / ("orvo-layout-bench-" + std::to_string(::getpid()) + ".xml"))
                   .string();
        std::string xml = "<GenericNode VirtualBaseSize=\"{960,640}\" mode=\"Bottom\">\n";
        char line[256];
        for (int p = 0; p < kPanels; ++p) {
            // Five panels to a row: p = 49 is column 4, row 9, so pos {760,540}.
            std::snprintf(line, sizeof(line), "<Node name=\"panel%d\" pos=\"{%d,%d}\" size=\"{180,120}\" anchor=\"{0,0}\">\n",
                          p, (p % 5) * 190, (p / 5) * 60);
            xml += line;
            for (int c = 0; c < kPerPanel; ++c) {
                // Three buttons to a row within the panel: c = 8 gives pos {120,80} and z 8.
                std::snprintf(line, sizeof(line),
                              "  <Button name=\"b%d_%d\" normalsize=\"{50,30}\" normalcolor=\"0 1 0\" pos=\"{%d,%d}\" z=\"%d\"/>\n",
                              p, c, (c % 3) * 60, (c / 3) * 40, c);
                xml += line;
            }
            xml += "</Node>\n";
        }
        xml += "</GenericNode>\n";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark opens it.
        std::ofstream(path) << xml;
    }
    ~sLayoutWorld() {
        std::filesystem::remove(path);
        files.reset();
        manager.reset();
        cWidget::deleteUnreferencedWidgets();
    }
    std::unique_ptr<cGuiManager> manager;
    std::unique_ptr<cFileManager> files;
    std::string path;
};

// The same tree by hand: a dock layout, named panels and the layout's plain
// buttons (white, sized, coloured) in a table.
cDockLayout* buildInCode(GenericNode::NodeTable& table) {
    cImage* white = cGuiManager::getSingleton()->getWhiteImage();
    cDockLayout* layout = new cDockLayout();
    layout->setMode(eDockLayout::FitWidth);
    layout->setBaseVirtualSize(sGuiVec2(960, 640));
    char name[32];
    for (int p = 0; p < kPanels; ++p) {
        cWidget* panel = new cWidget();
        panel->setAnchorPoint(sGuiVec2(0, 0));
        panel->setPosition(sGuiVec2(static_cast<float>((p % 5) * 190), static_cast<float>((p / 5) * 60)));
        panel->setContentSize(sGuiVec2(180, 120));
        layout->addChild(panel, 0);
        std::snprintf(name, sizeof(name), "panel%d", p);
        table[name].widget = panel;
        for (int c = 0; c < kPerPanel; ++c) {
            cButtonNormal* b = new cButtonNormal(white, cLocalizedString("", true));
            b->setContentSize(sGuiVec2(50, 30));
            b->setColor(sGuiColor3f(0, 1, 0));
            b->setOpacity(1.0f);
            b->setPosition(sGuiVec2(static_cast<float>((c % 3) * 60), static_cast<float>((c / 3) * 40)));
            panel->addChild(b, c);
            std::snprintf(name, sizeof(name), "b%d_%d", p, c);
            table[name].widget = b;
        }
    }
    return layout;
}

void BM_Baseline_Layout500InCode(benchmark::State& state) {
    sLayoutWorld world;
    for (auto _ : state) {
        GenericNode::NodeTable table;
        shared_ptr<cDockLayout> layout(buildInCode(table));
        benchmark::DoNotOptimize(layout.get());
        // Teardown belongs to the measured time here and in the XML benchmark, so the two stay
        // comparable.
        layout = nullptr;
        cWidget::deleteUnreferencedWidgets();
    }
}
BENCHMARK(BM_Baseline_Layout500InCode)->Unit(benchmark::kMicrosecond);

void BM_Layout500FromXml(benchmark::State& state) {
    sLayoutWorld world;
    for (auto _ : state) {
        shared_ptr<GenericNode> node(GenericNode::createWithFile(world.path.c_str(), GenericNode::Params()));
        // b49_8 is the last button written to the XML, so finding it shows that the build got to
        // the end of the file.
        if (!node || !node->GetNode("b49_8")) {
            state.SkipWithError("the layout did not build");
            // SkipWithError does not leave a range-for loop by itself, so the break is needed.
            break;
        }
        node = nullptr;
        cWidget::deleteUnreferencedWidgets();
    }
}
BENCHMARK(BM_Layout500FromXml)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
