// Arbitrary bytes as the template packages: read as "nodes.json", then as
// "prefabs.json" over those templates, then every template looked up.
#include "LevelFuzzProject.h"

#include <host/log_capture.h>

#include <cstdint>

namespace {
// Reloads both packages of one shared project with the same bytes, then looks up templates by name
// and prefab entries by ID. The project is built once at start-up and kept, so an input loads into
// packages that earlier inputs have already used.
cResourceProject* gProject = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    gProject = levelfuzz::makeProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cNodeTemplatePackage* packages[] = {gProject->getNodesPackage(), gProject->getPrefabsPackage()};
    for (cNodeTemplatePackage* p : packages) {
        // The result is ignored, so the walk covers whatever the package holds after a refused
        // load.
        p->loadFromMemory(data, static_cast<unsigned>(size));
        for (cNodeTemplate* t : p->getTemplates()) {
            (void)gProject->getNodeTemplate(t->getName().c_str());
            (void)t->getDefaultScale();
            (void)p->getGroupName(t->getGroupID());
            // The type test must precede the cast, since static_cast does not verify it.
            if (t->getType() == eNodeTemplateType::Prefab) {
                for (const cNodeTemplate_Prefab::sNode& n : static_cast<cNodeTemplate_Prefab*>(t)->mNodes) {
                    (void)gProject->getNodeTemplate(n.templateID);
                }
            }
        }
    }
    return 0;
}
