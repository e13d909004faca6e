// orvo-content <output-dir>: writes the game's content set as a loose tree
// (<output-dir>/data/...) and as the package <output-dir>/data.opk.
#include "tools/content/ContentSet.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvo-content <output-dir>\n");
        return 2;
    }
    std::string error;
    if (!orvocontent::writeContentSet(argv[1], error)) {
        std::fprintf(stderr, "orvo-content: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
