// Material resources: a shader with concrete inputs — the shader flags that pick its combination,
// textures for its samplers, values for its uniforms — and an optional linked material whose samplers
// and uniforms the renderer takes where this one has none. Read from XML files or from JSON members
// embedded in model files; changeable while the game runs.
#pragma once

#include "renderer/resources/Resource.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"

#include <cstdint>
#include <string>
#include <vector>

class JsonValue;

namespace Heron3D {

struct MaterialResData {
    enum List {
        MaterialElem = 400,
        SamplerElem = 401,
        UniformElem = 402,
        MatLinkI = 403,
        MatShaderI = 404,
        SampNameStr = 405,
        SampTexResI = 406,
        UnifNameStr = 407,
        UnifValueF4 = 408,
    };
};

struct MatSampler {
    std::string name;
    SmartResPtr<TextureResource> texture;  // may be null
    int minLOD = -1;                       // first mip level bound for textures with one GPU texture per level
};

struct MatUniform {
    std::string name;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class MaterialResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& name, int flags) { return new MaterialResource(name, flags); }

    MaterialResource(const std::string& name, int flags);
    ~MaterialResource() override;
    MaterialResource& operator=(const MaterialResource&) = delete;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    // An XML material file. Every error leaves the material loaded and empty.
    bool load(const char* data, int size) override;
    // A material given as the members of a JSON object (embedded in a model file).
    bool load(const JsonValue& value);
    bool parse(const JsonValue& value);

    // False for a name without a valid flag number; otherwise true, the flag on or off.
    bool setShaderFlag(const std::string& name, bool on);
    bool setSampler(const std::string& name, TextureResource* texture, int minLOD, bool create);
    bool setUniform(const std::string& name, float a, float b, float c, float d, bool create);
    bool removeSampler(const std::string& name);
    bool removeUniform(const std::string& name);

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    void setElemParamI(int elem, int elemIdx, int param, int value) override;
    float getElemParamF(int elem, int elemIdx, int param, int compIdx) override;
    void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;
    void setElemParamStr(int elem, int elemIdx, int param, const char* value) override;

    ShaderResource* getShader() const { return shader; }
    uint32_t getCombMask() const { return combMask; }
    const std::vector<MatSampler>& getSamplers() const { return samplers; }
    const std::vector<MatUniform>& getUniforms() const { return uniforms; }
    const std::vector<std::string>& getFlagNames() const { return flagNames; }
    MaterialResource* getLink() const { return link; }
    // True when following the links from `candidate` reaches this material (or `candidate` is it).
    bool linkReaches(const MaterialResource* candidate) const;

protected:
    // Uniforms a loaded material has room for beyond its own (the game adds an effect's "time").
    static constexpr size_t kAddedUniformRoom = 2;

    MaterialResource(const MaterialResource& other);
    bool raiseError(const std::string& message, int line = -1);
    TextureResource* addSamplerTexture(const std::string& map, bool mipmaps, bool sRGB);
    void setShader(const std::string& shaderName);

    SmartResPtr<ShaderResource> shader;
    uint32_t combMask;
    std::vector<MatSampler> samplers;
    std::vector<MatUniform> uniforms;
    std::vector<std::string> flagNames;
    SmartResPtr<MaterialResource> link;
};

}  // namespace Heron3D
