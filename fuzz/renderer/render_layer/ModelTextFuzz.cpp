// Arbitrary model file bytes through the render root's text preparation, as its
// loader runs it: the path macros (for a path chosen by the first byte), the cut of
// the embedded "<Materials>" block with the load of each material under the model's
// name, then the model reader over the result; also the resource-name check.
#include "renderer/scene/SceneFuzzSupport.h"

#include "renderer/render_layer/RenderRoot.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Heron3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scenefuzz::init();
    static const char* const kPaths[4] = {"models/cars/car1.h3d", "car1.h3d", "a.b/c.lod.h3d", "x/y.h3d"};
    static const char* const kModels[4] = {"models/cars/car1", "car1", "a.b/c", "x/y"};
    const int which = size > 0 ? data[0] & 3 : 0;

    // As the loader hands it over: the file's bytes and a NUL, counted in the size.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    char* out = nullptr;
    unsigned int outSize = 0;
    Orvo::cRenderRoot::processPathMacro(kPaths[which], text.data(), static_cast<unsigned int>(text.size()), out,
                                        outSize);
    if (outSize > 0 && out[0] == '<') Orvo::cRenderRoot::processEmbeddedMaterials(kModels[which], out, outSize);

    ResourceManager& rm = Modules::resMan();
    Resource* model = rm.resolveResHandle(rm.addResource(ResourceTypes::Model, "models/fuzz_text.h3d", 0, false));
    model->load(outSize > 0 ? out : nullptr, static_cast<int>(outSize));
    model->unload();
    delete[] out;

    Orvo::cRenderRoot::isSafeResourceName(std::string(reinterpret_cast<const char*>(data), size));
    Modules::getError();
    scenefuzz::endRun();
    return 0;
}
