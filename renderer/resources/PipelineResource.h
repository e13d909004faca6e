// Pipeline resources: how a camera's frame is rendered. An XML file names the render targets (made on
// the GPU at load, re-made on resize and after a context loss) and the stages of commands that the
// renderer runs in order; stages can be switched on and off and targets read back through the C API.
#pragma once

#include "renderer/device/RenderDevice.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/Resource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Heron3D {

class XMLNode;

struct PipelineResData {
    enum List {
        StageElem = 900,
        StageNameStr = 901,
        StageActivationI = 902,
    };
};

// The command codes of a stage's command list.
struct PipelineCommands {
    enum List {
        SwitchTarget = 0,
        BindBuffer = 1,
        UnbindBuffers = 2,
        ClearTarget = 3,
        DrawGeometry = 4,  // also "DrawRenderable"
        DrawOverlays = 5,
        DrawQuad = 6,
        DoForwardLightLoop = 7,
        DoForwardLightLoop2 = 8,
        DoDeferredLightLoop = 9,
        SetUniform = 10,
        DiscardTarget = 11,
    };
};

struct RenderTarget {
    std::string id;
    uint32_t colorBufferCount = 0;
    TextureFormats::List format = TextureFormats::RGBA8;
    uint32_t width = 0, height = 0;  // 0: from the pipeline's base size
    uint32_t sampleCount = 0;
    float scale = 1.0f;
    bool depthBuffer = false;
    uint32_t renderBuffer = 0;  // device render buffer, 0 while none
};

// One parameter of a command: a number (float, int or bool) or a render target, an owned string and a
// resource, each of which may be unused.
class PipeCmdParam {
public:
    PipeCmdParam() { _value.target = nullptr; }
    PipeCmdParam(const PipeCmdParam& other);
    PipeCmdParam& operator=(const PipeCmdParam& other);
    ~PipeCmdParam() { delete _string; }

    float getFloat() const { return _value.f; }
    int getInt() const { return _value.i; }
    bool getBool() const { return _value.b; }
    RenderTarget* getRenderTarget() const { return _value.target; }
    // "" when the parameter has no string.
    const std::string& getString() const;
    bool hasString() const { return _string != nullptr; }
    Resource* getResource() const { return _resource; }

    void setFloat(float f) {
        _value.target = nullptr;
        _value.f = f;
    }
    void setInt(int i) {
        _value.target = nullptr;
        _value.i = i;
    }
    void setBool(bool b) {
        _value.target = nullptr;
        _value.b = b;
    }
    void setRenderTarget(RenderTarget* target) { _value.target = target; }
    void setString(const std::string& text);
    void setResource(Resource* resource) { _resource = resource; }

private:
    union {
        float f;
        int i;
        bool b;
        RenderTarget* target;  // points into the pipeline's target list, which is complete before any stage
    } _value;
    std::string* _string = nullptr;
    PResource _resource;
};

struct PipelineCommand {
    int code = 0;
    std::vector<PipeCmdParam> paramList;

    explicit PipelineCommand(int code = 0) : code(code) {}
};

struct PipelineStage {
    std::string id;
    SmartResPtr<MaterialResource> materialLink;  // may be null
    std::vector<PipelineCommand> commandList;
    bool enabled = true;
};

class PipelineResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& name, int flags) { return new PipelineResource(name, flags); }

    PipelineResource(const std::string& name, int flags);
    ~PipelineResource() override;
    PipelineResource(const PipelineResource&) = delete;
    PipelineResource& operator=(const PipelineResource&) = delete;

    void initDefault() override;
    void release() override;
    // A pipeline XML file; every error logs "Pipeline resource '<name>': <message>" and leaves the
    // pipeline loaded and empty.
    bool load(const char* data, int size) override;
    // After a context loss: destroys and re-creates every render buffer; false when one cannot be made.
    bool reupload() override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    void setElemParamI(int elem, int elemIdx, int param, int value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;

    // New base size, then all render buffers made anew; false when one cannot be made (the targets
    // after it stay without a buffer until the next successful resize or re-upload).
    bool resize(uint32_t width, uint32_t height);
    // The first target with this id; null for "" and unknown ids.
    RenderTarget* findRenderTarget(const std::string& id);
    // Pixels of a target's buffer ("" reads the window); false for unknown ids and targets without a
    // render buffer.
    bool getRenderTargetData(const std::string& target, int bufIndex, int* width, int* height, int* compCount,
                             void* dataBuffer, int bufferSize);

    void addRenderTarget(const std::string& id, bool depthBuffer, uint32_t numColBuffers, TextureFormats::List format,
                         uint32_t samples, uint32_t width, uint32_t height, float scale);
    bool createRenderTargets();
    void releaseRenderTargets();

    const std::vector<RenderTarget>& getRenderTargets() const { return targetList; }
    const std::vector<PipelineStage>& getStages() const { return stageList; }
    uint32_t getDefaultWidth() const { return defaultWidth; }
    uint32_t getDefaultHeight() const { return defaultHeight; }

protected:
    bool raiseError(const std::string& message);
    bool parseSetup(const XMLNode& setup);
    // "" when the stage was read; otherwise the message.
    std::string parseStage(const XMLNode& node, PipelineStage& stage);

    std::vector<RenderTarget> targetList;
    std::vector<PipelineStage> stageList;
    uint32_t defaultWidth, defaultHeight;
};

// A registry of command kinds by code. Nothing registers any: the pipeline reader knows its commands.
typedef PipelineCommand* (*PipeCmdCreateFunc)(const XMLNode& node);
typedef void (*PipeCmdExecuteFunc)(const PipelineCommand& command);

struct CommandRegEntry {
    std::string name;
    PipeCmdCreateFunc createFunc = nullptr;
    PipeCmdExecuteFunc executeFunc = nullptr;
};

class PipelineManager {
public:
    // Inserts or overwrites the entry of `code`.
    void registerCmdType(int code, const std::string& name, PipeCmdCreateFunc createFunc,
                         PipeCmdExecuteFunc executeFunc);
    // The first entry in code order with this name; null when none.
    const CommandRegEntry* findCommand(const std::string& name) const;

private:
    std::map<int, CommandRegEntry> _registry;
};

}  // namespace Heron3D
