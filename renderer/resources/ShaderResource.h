// Shader resources: one text file of sections — PARAMETERS (uniforms and samplers), CONTEXTS (the
// render passes with their fixed states and programs, run through the flag preprocessor once per flag
// combination) and named GLSL code sections. Contexts and GPU programs are built lazily, one context
// list per combination of the flags the CONTEXTS section uses and one GPU program per combination of
// the flags a program's code uses.
#pragma once

#include "renderer/device/RenderDevice.h"
#include "renderer/resources/CodeResource.h"
#include "renderer/resources/Resource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/shader/ShaderCombination.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace Heron3D {

struct ShaderResData {
    enum List {
        SamplerElem = 600,
        UniformElem = 601,
        SampNameStr = 602,
        SampDefTexResI = 603,
        UnifNameStr = 604,
        UnifSizeI = 605,
        UnifDefValueF4 = 606,
    };
};

struct ShaderUniform {
    std::string id;
    float defaultValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t size = 4;  // 1 or 4
};

struct ShaderSampler {
    std::string id;
    TextureTypes::List type = TextureTypes::Tex2D;
    SmartResPtr<TextureResource> defaultTexture;
    int texUnit = -1;
    // Trilinear, 8x anisotropy, repeat in U, V and W.
    uint32_t samplerState = RDISamplerState::FILTER_TRILINEAR | RDISamplerState::ANISO8 | RDISamplerState::ADDR_WRAP;
};

struct ShaderBlendModes {
    enum List {
        Replace = 0,
        Blend,
        Add,
        AddBlended,
        Mult,
        PremultBlend,
        KeepColorSetAlpha,
        MulColorWithDestAlphaAndSetAlpha
    };
};

struct ShaderTestModes {
    enum List { LessEqual = 0, Less, Equal, Greater, GreaterEqual, Always };
};

struct ShaderCullModes {
    enum List { Back = 0, Front, None };
};

struct ShaderContext {
    std::string id;
    int blendMode = ShaderBlendModes::Replace;
    int zFunc = ShaderTestModes::LessEqual;
    int cullMode = ShaderCullModes::Back;
    bool zEnable = true;
    bool zWriteEnable = true;
    bool alphaToCoverage = false;
    int programIndex = -1;  // into the shader's programs
};

struct ShaderContextList {
    uint32_t combMask = 0;  // the requested flags AND the flags the CONTEXTS section uses
    std::vector<ShaderContext> contexts;
};

struct ShaderProgram {
    uint32_t flagMask = 0;  // flags its two code sections and their includes use
    // A deque: combinations handed out stay where they are when more are added.
    std::deque<ShaderCombination> combinations;
    int vertexSection = -1, fragmentSection = -1;  // into the shader's code sections
    bool compiled = false;
};

class ShaderResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& name, int flags) { return new ShaderResource(name, flags); }

    // The mask of a flag name "_Fnn_..." with nn from 01 to 32 (bit nn - 1); 0 for any other name.
    static uint32_t getFlagMask(const std::string& name);
    // The OR of the names' masks.
    static uint32_t calcCombMask(const std::vector<std::string>& flagNames);

    ShaderResource(const std::string& name, int flags);
    ~ShaderResource() override;
    ShaderResource(const ShaderResource&) = delete;
    ShaderResource& operator=(const ShaderResource&) = delete;

    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    // After a context loss: recompiles every combination that existed.
    bool reupload() override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    float getElemParamF(int elem, int elemIdx, int param, int compIdx) override;
    void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;

    // The contexts for a flag mask, compiled on first request; null when not loaded or when compiling
    // them failed (which resets the resource).
    ShaderContextList* getContextList(uint32_t flagMask);
    ShaderContext* getContext(const std::string& name, uint32_t flagMask);
    // The GPU program of a context for a flag mask, compiled on first request (also when that fails, so
    // a broken one is tried once); null while the context's program waits for unloaded code.
    ShaderCombination* getCombination(const ShaderContext& context, uint32_t flagMask);
    // Builds the combinations of a mask now, or as soon as the shader and its code are there.
    void preLoadCombination(uint32_t flagMask);
    void compilePrograms();
    void compileCombination(ShaderProgram& program, ShaderCombination& comb);

    const std::vector<ShaderSampler>& getSamplers() const { return samplers; }
    const std::vector<ShaderUniform>& getUniforms() const { return uniforms; }
    const std::vector<ShaderProgram>& getPrograms() const { return programs; }
    const std::deque<ShaderContextList>& getContextLists() const { return contextLists; }
    const std::set<uint32_t>& getPreloadMasks() const { return preloadMasks; }
    uint32_t getContextFlagsMask() const { return contextFlagsMask; }
    const std::string& getContextsText() const { return contextsText; }
    size_t getCodeSectionCount() const { return codeSections.size(); }
    // Null for an index out of range.
    CodeResource* getCodeSection(int index);
    const CodeResource* getCodeSection(int index) const;

    // Put in front of every vertex program, fragment program and CONTEXTS text.
    static std::string _vertPreamble, _fragPreamble, _ctxPreamble;
    // A code resource put in front of every program; 0 for none.
    static ResHandle _includeCode;

protected:
    bool raiseError(const std::string& message, int line = -1);
    bool parseParametersSection(char* text);
    bool parseContextsSection(char* text, size_t length);
    bool compileContexts(ShaderContextList& list);

    // Context lists stay where they are when more are added.
    std::deque<ShaderContextList> contextLists;
    std::string contextsText;
    uint32_t contextFlagsMask;
    std::vector<ShaderProgram> programs;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::deque<CodeResource> codeSections;  // embedded, not in the resource manager
    std::set<uint32_t> preloadMasks;

    static std::string _tmpCode0, _tmpCode1;

    friend class CodeResource;
};

}  // namespace Heron3D
