// Regenerates the GUI's golden frames: renders every GUI golden scene on Mesa and writes
// <dir>/<scene>.png. Run it on purpose after a change meant to alter the frames, look at the
// images, and commit them with the change.
//   orvo-gui-golden [output directory] [scene ...]
#include "golden/support/GuiGoldenScenes.h"
#include "renderer/frame/support/FrameFixtures.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : GUI_GOLDEN_DIR;
    std::vector<std::string> scenes;
    for (int i = 2; i < argc; ++i) scenes.push_back(argv[i]);
    if (scenes.empty()) scenes = guigolden::sceneNames();
    int failures = 0;
    for (const std::string& name : scenes) {
        const guigolden::Frame frame = guigolden::renderScene(name);
        const std::string path = dir + "/" + name + ".png";
        if (!frame.ok || !framefix::writePng(path, frame.width, frame.height, frame.rgba)) {
            std::fprintf(stderr, "orvo-gui-golden: %s failed %s\n", name.c_str(), frame.error.c_str());
            ++failures;
            continue;
        }
        std::printf("orvo-gui-golden: wrote %s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
