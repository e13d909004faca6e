// Regenerates the screens' golden frames: starts the whole game on Mesa for each
// screens golden scene and writes <dir>/<scene>.png. Run it on purpose after a
// change meant to alter the frames, look at the images, and commit them with it.
//   orvo-screens-golden [output directory] [scene ...]
#include "golden/ScreensGolden.h"
#include "renderer/frame/support/FrameFixtures.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : SCREENS_GOLDEN_DIR;
    std::vector<std::string> scenes;
    for (int i = 2; i < argc; ++i) scenes.push_back(argv[i]);
    if (scenes.empty()) scenes = screensgolden::sceneNames();
    int failures = 0;
    for (const std::string& name : scenes) {
        const screensgolden::Frame frame = screensgolden::renderScene(name);
        const std::string path = dir + "/" + name + ".png";
        if (!frame.ok || !framefix::writePng(path, frame.width, frame.height, frame.rgba)) {
            std::fprintf(stderr, "orvo-screens-golden: %s failed %s\n", name.c_str(), frame.error.c_str());
            ++failures;
            continue;
        }
        std::printf("orvo-screens-golden: wrote %s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
