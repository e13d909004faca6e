// Arbitrary bytes as a level file, read as the game reads segments and as the
// editor reads them (groups and links as nodes), then written back and read again.
#include "LevelFuzzProject.h"

#include "game/shell/level/Node.h"

#include <host/log_capture.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    levelfuzz::makeProject();  // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool editor : {false, true}) {
        cLevel level(nullptr, editor);
        if (!level.loadFromMemory(data, static_cast<unsigned>(size))) continue;
        for (size_t i = 0; i < level.getNodeCount(); ++i) {
            cNode* n = level.getNodeAt(i);
            Orvo::vec3 c, s;
            n->getWorldBB(c, s);
            if (n->getType() == eNodeType::Actor) (void)static_cast<cNode_Actor*>(n)->getLinkedNodeIDs().size();
        }
        std::vector<unsigned char> saved;
        if (level.saveToMemory(saved)) {
            cLevel again(nullptr, editor);
            again.loadFromMemory(saved.data(), static_cast<unsigned>(saved.size()));
        }
    }
    return 0;
}
