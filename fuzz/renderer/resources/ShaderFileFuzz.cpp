// Arbitrary shader files through the section splitter, the PARAMETERS and CONTEXTS readers and the
// embedded code sections, then context lists and combinations for a few flag masks. Whatever the
// text, the resource stays loaded and what it hands out is consistent.
#include "FuzzResources.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Heron3D;

namespace {

// Empty data leave the resource unloaded (the base warning); anything else loads it.
void checkConsistent(ShaderResource& shader, bool hadData) {
    if (shader.isLoaded() != hadData) abort();
    for (const ShaderSampler& s : shader.getSamplers())
        if (s.texUnit < 0 || s.texUnit > 11) abort();
    for (const ShaderProgram& p : shader.getPrograms()) {
        if (shader.getCodeSection(p.vertexSection) == nullptr || shader.getCodeSection(p.fragmentSection) == nullptr)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    fuzzres::Resources resources;
    ShaderResource* shader = resources.add<ShaderResource>(ResourceTypes::Shader, "fuzz.shader");
    shader->preLoadCombination(0x10);
    shader->load(reinterpret_cast<const char*>(data), int(size));
    checkConsistent(*shader, size > 0);

    uint32_t derived = 0;
    for (size_t i = 0; i < size && i < 4; ++i) derived |= uint32_t(data[i]) << (8 * i);
    for (uint32_t mask : {0u, 0xFFFFFFFFu, derived}) {
        ShaderContextList* list = shader->getContextList(mask);
        checkConsistent(*shader, size > 0);
        if (list == nullptr) continue;
        if ((list->combMask & ~shader->getContextFlagsMask()) != 0) abort();
        for (size_t i = 0; i < list->contexts.size(); ++i) {
            const ShaderContext& context = list->contexts[i];
            if (context.programIndex < 0 || size_t(context.programIndex) >= shader->getPrograms().size()) abort();
            ShaderCombination* comb = shader->getCombination(context, mask);
            if (comb != nullptr && comb->deviceShader != 0) abort();  // there is no device
        }
        shader->preLoadCombination(mask);
        checkConsistent(*shader, size > 0);
    }
    shader->reupload();
    checkConsistent(*shader, size > 0);
    shader->unload();

    // The same bytes as a code resource that includes itself and others.
    CodeResource* code = resources.add<CodeResource>(ResourceTypes::Code, "fuzz.glsl");
    code->load(reinterpret_cast<const char*>(data), int(size));
    uint32_t flags = 0;
    code->tryLinking(&flags);
    code->assembleCode();
    return 0;
}
