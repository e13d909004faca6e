// Regenerates the golden frames of the renderer's tests: renders every golden scene on Mesa and writes
// <dir>/<scene>.png. Run it on purpose after a change that is meant to alter the frames, look at the
// images, and commit them with the change.
//   h3d-golden [output directory] [scene ...]
#include "renderer/frame/support/FrameFixtures.h"
#include "renderer/frame/support/GoldenScenes.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : H3D_GOLDEN_DIR;
    std::vector<std::string> scenes;
    for (int i = 2; i < argc; ++i) scenes.push_back(argv[i]);
    if (scenes.empty()) scenes = framefix::goldenSceneNames();

    int failures = 0;
    for (const std::string& name : scenes) {
        const framefix::GoldenFrame frame = framefix::renderGoldenScene(name);
        const std::string path = dir + "/" + name + ".png";
        if (!frame.ok || !framefix::writePng(path, frame.width, frame.height, frame.rgba)) {
            std::fprintf(stderr, "h3d-golden: %s failed\n", name.c_str());
            ++failures;
            continue;
        }
        std::printf("h3d-golden: wrote %s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
