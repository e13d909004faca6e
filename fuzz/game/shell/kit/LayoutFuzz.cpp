// Arbitrary bytes as an XML layout file, read every way the loader reads one:
// as a layout (minimal parse), as a file of templates to build one from
// (default parse), and as the global templates, each of which is then built.
// The trees are dropped and the GUI updated, so removals run too.
#include "Core/files/FileManager.h"
#include "fuzz/gui/GuiFuzzSupport.h"
#include "game/shell/kit/GenericNode.h"
#include "gui/GuiManager.h"

#include <host/log_capture.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

std::string gPath;
cGuiManager* gGui = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    gPath = "/tmp/fuzz-layout-" + std::to_string(::getpid()) + ".xml";
    new cFileManager();  // lives as long as the process
    // Images and fonts come from an empty map: named resources stay unloaded.
    gGui = &guifuzz::manager(nullptr);
    gGui->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    if (FILE* f = std::fopen(gPath.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    {
        std::unique_ptr<GenericNode> node(GenericNode::createWithFile(gPath.c_str(), {{"p", "{1,2}"}}));
        if (node) {
            GenericNode::NodeTable table;
            node->GetNamedNodes(table);
            for (const auto& entry : table) (void)node->GetNodePosition(entry.first.c_str(), "a");
        }
        std::unique_ptr<GenericNode> fromFile(GenericNode::createWithFileTemplate(gPath.c_str(), "t", {}));
        GenericNode::AddTemplatesFromFile(gPath.c_str());
        std::vector<std::string> names;
        for (const auto& entry : GenericNode::m_Templates) {
            if (names.size() < 8) names.push_back(entry.first);
        }
        for (const std::string& name : names) {
            std::unique_ptr<GenericNode> built(GenericNode::createWithTemplate(name.c_str(), {}));
        }
        GenericNode::RemoveTemplates();
    }
    gGui->update(0.1f);
    return 0;
}
