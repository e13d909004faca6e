// Arbitrary bytes through the pipeline reader, without a GPU (so targets are read but never made):
// a load either gives a pipeline whose every command references only its own targets, or an empty one.
#include "renderer/Modules.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/ResourceManager.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Loads the input as a pipeline, then walks its stages, commands and parameters to check that each
// target a command names is an element of that pipeline's own list. Targets are compared by
// address, so an equal copy elsewhere fails, while null passes as no target. The resource manager
// is set up before the pipeline and deleted after it.
bool ownsTarget(const Heron3D::PipelineResource& pipe, const Heron3D::RenderTarget* target) {
    if (target == nullptr) return true;
    for (const Heron3D::RenderTarget& t : pipe.getRenderTargets())
        if (&t == target) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Heron3D;
    Modules::_resourceManager = new ResourceManager();
    Modules::resMan().registerResType(ResourceTypes::Material, "Material", nullptr, nullptr,
                                      MaterialResource::factoryFunc);
    {
        // The block ends the pipeline's life before the manager is deleted below.
        PipelineResource pipe("fuzz.pipeline.xml", 0);
        pipe.load(reinterpret_cast<const char*>(data), int(size));
        for (const PipelineStage& stage : pipe.getStages()) {
            for (const PipelineCommand& cmd : stage.commandList) {
                for (const PipeCmdParam& p : cmd.paramList) {
                    // Position decides which parameters are read as targets: the first for two
                    // commands, the second for the light loop. Others are never asked for one.
                    const bool targetParam =
                        (cmd.code == PipelineCommands::SwitchTarget && &p == &cmd.paramList[0]) ||
                        (cmd.code == PipelineCommands::BindBuffer && &p == &cmd.paramList[0]) ||
                        (cmd.code == PipelineCommands::DoForwardLightLoop2 && &p == &cmd.paramList[1]);
                    if (targetParam && !ownsTarget(pipe, p.getRenderTarget())) abort();
                }
                if (cmd.code == PipelineCommands::DoForwardLightLoop2) {
                    // Parameter 8 holds the entry count: 0 entries means 9 parameters in all, 1
                    // means 11, 2 means 14.
                    const int entries = cmd.paramList[8].getInt();
                    if (cmd.paramList.size() != (entries == 0 ? 9u : size_t(8 + 3 * entries))) abort();
                }
            }
        }
        // Asked even when the load left no stages, so the lookup of stage 0 has to cope with an
        // empty pipeline.
        pipe.getElemCount(PipelineResData::StageElem);
        pipe.getElemParamStr(PipelineResData::StageElem, 0, PipelineResData::StageNameStr);
    }
    delete Modules::_resourceManager;
    Modules::_resourceManager = nullptr;
    Modules::getError();
    Modules::releaseServices();
    return 0;
}
