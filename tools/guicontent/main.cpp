// Writes the GUI's content below a data root, loose, and packs the same files
// into <root>/data.opk with the package writer.
//   orvo-gui-content <root> [--no-package]
#include "tools/guicontent/GuiContent.h"
#include "tools/package/PackageWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

// Makes all the content in memory, writes it loose below the root, then builds the package from
// the same map. The order matters: any generation error ends the run before a file is written,
// while a failed package leaves the loose files in place. Bad usage returns 2, other failures 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvo-gui-content <root> [--no-package]\n");
        return 2;
    }
    const std::string root = argv[1];
    // The flag counts only as the second argument; anything else there is ignored and the package
    // is still written.
    const bool package = !(argc > 2 && std::strcmp(argv[2], "--no-package") == 0);
    std::string error;
    const guicontent::Files files = guicontent::makeGuiFiles(&error);
    // Without the font the map still holds the materials, so the error text decides, not an empty
    // map.
    if (!error.empty()) {
        std::fprintf(stderr, "orvo-gui-content: %s\n", error.c_str());
        return 1;
    }
    if (!guicontent::writeGuiFiles(root, files, &error)) {
        std::fprintf(stderr, "orvo-gui-content: %s\n", error.c_str());
        return 1;
    }
    if (package) {
        opak::cPackageWriter writer;
        for (const auto& entry : files)
            writer.add(entry.first, opak::Bytes(entry.second.begin(), entry.second.end()), true);
        if (!writer.writeFile(root + "/data.opk", &error)) {
            std::fprintf(stderr, "orvo-gui-content: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("orvo-gui-content: %zu files below %s%s\n", files.size(), root.c_str(),
                package ? " and data.opk" : "");
    return 0;
}
