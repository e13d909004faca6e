/*
 * Reads a pipeline from XML into render targets and stages of commands, and keeps the GPU buffers
 * behind those targets. Loading goes in a fixed order: the setup fills the target list, then the
 * stages are parsed and their commands take pointers to entries of that list, and the buffers are
 * created last. Command parameters are stored by position, so the order of the push_back calls is
 * the contract with the code that runs them. Resizing and reuploading replace the buffers but
 * leave targets and stages in place. The manager at the end is a separate registry of command
 * types, searched by code or name.
 */
#include "renderer/resources/PipelineResource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/XMLDoc.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Heron3D {

// ---------------------------------------------------------------------------
// Command parameters
// ---------------------------------------------------------------------------

PipeCmdParam::PipeCmdParam(const PipeCmdParam& other)
    : _value(other._value),
      _string(other._string != nullptr ? new std::string(*other._string) : nullptr),
      _resource(other._resource) {}

// The new string is made before the old one is deleted, so a failed allocation leaves _string
// pointing at valid text. Without the self test, assigning an object to itself would only cost a
// needless copy.
PipeCmdParam& PipeCmdParam::operator=(const PipeCmdParam& other) {
    if (this == &other) return *this;
    _value = other._value;
    std::string* copy = other._string != nullptr ? new std::string(*other._string) : nullptr;
    delete _string;
    _string = copy;
    _resource = other._resource;
    return *this;
}

// A parameter without a string gives a shared empty one, so callers get a valid reference and need
// no null test.
const std::string& PipeCmdParam::getString() const {
    static const std::string empty;
    return _string != nullptr ? *_string : empty;
}

// The string is allocated on first use, so parameters that hold just a number or a resource carry
// no string object; later calls reuse it.
void PipeCmdParam::setString(const std::string& text) {
    if (_string == nullptr) {
        _string = new std::string(text);
    } else {
        *_string = text;
    }
}

// ---------------------------------------------------------------------------
// Attribute reading
// ---------------------------------------------------------------------------

namespace {

bool equalsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// "true" or "1", ignoring case.
bool isTrueOrOne(const char* value) { return equalsNoCase(value, "true") || std::strcmp(value, "1") == 0; }

// An integer attribute; text that is no number reads as 0, values beyond int32 are clamped.
int readInt(const XMLNode& node, const char* name, const char* defValue) {
    // strtol itself stops at the limits of long, which may be wider than int, so the clamp is
    // needed before the cast: "5000000000" gives 2147483647 and "12px" gives 12.
    const char* text = node.getAttribute(name, defValue);
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Text that is no number reads as 0, but "nan" and "inf" are accepted by strtof, so a caller that
// needs a finite value has to check, as parseSetup does for the scale.
float readFloat(const XMLNode& node, const char* name, const char* defValue) {
    return std::strtof(node.getAttribute(name, defValue), nullptr);
}

// Orders of "DrawGeometry" and of the entries of "DoForwardLightLoop2" (which lack the pivot order).
int drawOrder(const char* value, bool withPivot) {
    // Text that matches no name gives 5, which keeps it apart from the explicit NONE, 0. With
    // withPivot false, "BACK_TO_FRONT_PIVOT" also ends up as 5.
    if (equalsNoCase(value, "FRONT_TO_BACK")) return 1;
    if (equalsNoCase(value, "BACK_TO_FRONT")) return 2;
    if (equalsNoCase(value, "BACK_TO_FRONT_CENTER")) return 3;
    if (withPivot && equalsNoCase(value, "BACK_TO_FRONT_PIVOT")) return 4;
    if (equalsNoCase(value, "NONE")) return 0;
    return 5;
}

// The light loop knows fewer orders than drawOrder: "BACK_TO_FRONT_CENTER" is 3 there and 5 here.
int lightLoopOrder(const char* value) {
    if (equalsNoCase(value, "FRONT_TO_BACK")) return 1;
    if (equalsNoCase(value, "BACK_TO_FRONT")) return 2;
    if (equalsNoCase(value, "NONE")) return 0;
    return 5;
}

// These small builders each make a parameter with one kind of value set, so that parseStage can
// append it in a single expression.
PipeCmdParam stringParam(const std::string& text) {
    PipeCmdParam p;
    p.setString(text);
    return p;
}
PipeCmdParam intParam(int value) {
    PipeCmdParam p;
    p.setInt(value);
    return p;
}
PipeCmdParam floatParam(float value) {
    PipeCmdParam p;
    p.setFloat(value);
    return p;
}
PipeCmdParam boolParam(bool value) {
    PipeCmdParam p;
    p.setBool(value);
    return p;
}
PipeCmdParam targetParam(RenderTarget* target) {
    PipeCmdParam p;
    p.setRenderTarget(target);
    return p;
}

// A material named by a pipeline: added to the resource manager unloaded, so the loader reads it.
PipeCmdParam materialParam(const std::string& name) {
    // Without a resource manager the parameter keeps no resource, and parsing goes on.
    PipeCmdParam p;
    if (Modules::_resourceManager != nullptr) {
        const ResHandle handle = Modules::resMan().addResource(ResourceTypes::Material, name, 0, false);
        p.setResource(Modules::resMan().resolveResHandle(handle));
    }
    return p;
}

// Rounded to the nearest integer, ties to even; false when the size cannot be a render target.
bool scaledSize(float size, float scale, uint32_t& out) {
    // With the default rounding mode 5 * 0.5 = 2.5 gives 2 and 7 * 0.5 = 3.5 gives 4.
    const float value = std::nearbyint(size * scale);
    // Written as a negated comparison so that NaN fails too. The range is tested before the cast,
    // since converting a float that does not fit into uint32_t is undefined; 65536 itself still
    // passes.
    if (!(value >= 0.0f) || value > 65536.0f) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// PipelineResource
// ---------------------------------------------------------------------------

PipelineResource::PipelineResource(const std::string& name, int flags)
    : Resource(ResourceTypes::Pipeline, name, flags), defaultWidth(320), defaultHeight(240) {
    // The default size is set in the constructor and not in initDefault, so a size given by resize
    // survives a release and the next load.
    initDefault();
}

PipelineResource::~PipelineResource() { release(); }

void PipelineResource::initDefault() {}

// The buffers go first, because their handles are stored in the target entries. Stages are dropped
// along with the targets, since their commands point at those entries.
void PipelineResource::release() {
    releaseRenderTargets();
    targetList.clear();
    stageList.clear();
}

// Everything parsed so far is thrown away, so a failed load leaves no half-built pipeline behind.
// It returns false so that callers can report and leave in one statement.
bool PipelineResource::raiseError(const std::string& message) {
    release();
    initDefault();
    Modules::log().writeError("Pipeline resource '%s': %s", _name.c_str(), message.c_str());
    return false;
}

bool PipelineResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;

    XMLDoc doc;
    doc.parseBuffer(data, size);
    if (doc.hasError()) return raiseError("XML parsing error");
    const XMLNode root = doc.getRootNode();
    if (root.isEmpty()) return raiseError("XML parsing error");
    if (std::strcmp(root.getName(), "Pipeline") != 0) return raiseError("Not a pipeline resource file");

    // Setup and CommandQueue are both optional, and the first of each is the one read. parseSetup
    // has already reported its error when it returns false, so nothing is logged here.
    const XMLNode setup = root.getFirstChild("Setup");
    if (!setup.isEmpty() && !parseSetup(setup)) return false;

    const XMLNode queue = root.getFirstChild("CommandQueue");
    if (!queue.isEmpty()) {
        for (XMLNode stageNode = queue.getFirstChild("Stage"); !stageNode.isEmpty();
             stageNode = stageNode.getNextSibling("Stage")) {
            // The stage is added before it is parsed, so parseStage fills it in place and its id
            // can be named in the error message. On an error raiseError removes it with the rest.
            stageList.emplace_back();
            const std::string message = parseStage(stageNode, stageList.back());
            if (!message.empty()) {
                const std::string stageId = stageList.back().id;
                return raiseError("Error in stage '" + stageId + "': " + message);
            }
        }
    }

    // Buffers are made last, so a mistake in the stages costs no GPU memory. A failure here also
    // releases the buffers that were made before it.
    if (!createRenderTargets()) return raiseError("Failed to create render target");
    return true;
}

bool PipelineResource::parseSetup(const XMLNode& setup) {
    for (XMLNode node = setup.getFirstChild("RenderTarget"); !node.isEmpty();
         node = node.getNextSibling("RenderTarget")) {
        const std::string id = node.getAttribute("id");
        // Just "true" turns the depth buffer on; "1" does not, unlike the depthBuf of ClearTarget,
        // which goes through isTrueOrOne.
        const bool depth = equalsNoCase(node.getAttribute("depthBuf"), "true");
        const int numBuffers = readInt(node, "numColBufs", "0");
        const char* formatName = node.getAttribute("format");
        TextureFormats::List format = TextureFormats::Unknown;
        // A missing format means RGBA8, while a misspelled one fails the load.
        if (formatName[0] == '\0' || equalsNoCase(formatName, "RGBA8")) {
            format = TextureFormats::RGBA8;
        } else if (equalsNoCase(formatName, "RGBA16F")) {
            format = TextureFormats::RGBA16F;
        } else if (equalsNoCase(formatName, "RGBA32F")) {
            format = TextureFormats::RGBA32F;
        } else {
            return raiseError("Unknown RenderTarget format");
        }
        const int maxSamples = readInt(node, "maxSamples", "0");
        const int width = readInt(node, "width", "0");
        const int height = readInt(node, "height", "0");
        const float scale = readFloat(node, "scale", "1");
        // Negative counts and sizes would wrap into huge unsigned values.
        if (numBuffers < 0 || maxSamples < 0 || width < 0 || height < 0 || !(scale >= 0.0f) || !std::isfinite(scale))
            return raiseError("Invalid value in RenderTarget '" + id + "'");

        const int option = Modules::config().sampleCount;
        // The file gives an upper bound and the configuration the wish: option 4 with maxSamples 2
        // gives 2, option 4 with maxSamples 0 gives 0. The outer max keeps a negative option from
        // wrapping in the cast.
        const uint32_t samples = uint32_t(std::max(0, std::min(option, maxSamples)));
        // A width or height of 0 is passed on as it is; createRenderTargets puts the default size
        // in its place.
        addRenderTarget(id, depth, uint32_t(numBuffers), format, samples, uint32_t(width), uint32_t(height), scale);
    }
    return true;
}

// Returns an empty string on success and the error text otherwise; load adds the stage's id and
// does the cleanup. The targets must be known by now, because commands look them up by id.
std::string PipelineResource::parseStage(const XMLNode& node, PipelineStage& stage) {
    stage.id = node.getAttribute("id");
    const char* enabled = node.getAttribute("enabled");
    // A stage is on unless it is switched off with "false" or "0"; other text leaves it on.
    stage.enabled = !(equalsNoCase(enabled, "false") || std::strcmp(enabled, "0") == 0);
    const std::string link = node.getAttribute("link");
    if (!link.empty() && Modules::_resourceManager != nullptr) {
        const ResHandle handle = Modules::resMan().addResource(ResourceTypes::Material, link, 0, false);
        stage.materialLink = static_cast<MaterialResource*>(Modules::resMan().resolveResHandle(handle));
    }

    for (XMLNode cmd = node.getFirstChild(); !cmd.isEmpty(); cmd = cmd.getNextSibling()) {
        const char* name = cmd.getName();
        if (std::strcmp(name, "SwitchTarget") == 0) {
            PipelineCommand command(PipelineCommands::SwitchTarget);
            const std::string target = cmd.getAttribute("target");
            RenderTarget* rt = nullptr;
            // An empty target name is allowed and stores a null target; a name that is given but
            // not found is an error.
            if (!target.empty()) {
                rt = findRenderTarget(target);
                if (rt == nullptr) return "Reference to undefined render target in SwitchTarget";
            }
            command.paramList.push_back(targetParam(rt));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "BindBuffer") == 0) {
            PipelineCommand command(PipelineCommands::BindBuffer);
            // The source is required here: findRenderTarget gives null for an empty id, so a
            // missing sourceRT fails as well.
            RenderTarget* rt = findRenderTarget(cmd.getAttribute("sourceRT"));
            if (rt == nullptr) return "Reference to undefined render target in BindBuffer";
            command.paramList.push_back(targetParam(rt));
            command.paramList.push_back(stringParam(cmd.getAttribute("sampler")));
            command.paramList.push_back(intParam(readInt(cmd, "bufIndex", "0")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "UnbindBuffers") == 0) {
            stage.commandList.emplace_back(PipelineCommands::UnbindBuffers);
        } else if (std::strcmp(name, "ClearTarget") == 0) {
            // Positions: 0 is depth, 1 to 4 are the colour buffers, 5 to 8 the clear colour in the
            // order R, G, B, A.
            PipelineCommand command(PipelineCommands::ClearTarget);
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("depthBuf"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf0"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf1"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf2"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf3"))));
            command.paramList.push_back(floatParam(readFloat(cmd, "col_R", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "col_G", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "col_B", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "col_A", "0")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DrawGeometry") == 0 || std::strcmp(name, "DrawRenderable") == 0) {
            // "DrawRenderable" is a second name for the same command; both are stored as
            // DrawGeometry.
            PipelineCommand command(PipelineCommands::DrawGeometry);
            command.paramList.push_back(stringParam(cmd.getAttribute("context")));
            command.paramList.push_back(stringParam(cmd.getAttribute("class")));
            command.paramList.push_back(intParam(drawOrder(cmd.getAttribute("order"), true)));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DrawOverlays") == 0) {
            PipelineCommand command(PipelineCommands::DrawOverlays);
            command.paramList.push_back(stringParam(cmd.getAttribute("context")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DrawQuad") == 0) {
            PipelineCommand command(PipelineCommands::DrawQuad);
            command.paramList.push_back(materialParam(cmd.getAttribute("material")));
            command.paramList.push_back(stringParam(cmd.getAttribute("context")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DoForwardLightLoop") == 0) {
            PipelineCommand command(PipelineCommands::DoForwardLightLoop);
            command.paramList.push_back(stringParam(cmd.getAttribute("context")));
            command.paramList.push_back(stringParam(cmd.getAttribute("class")));
            // Shadows are left out just for "true"; "1" does not count here.
            command.paramList.push_back(boolParam(equalsNoCase(cmd.getAttribute("noShadows"), "true")));
            command.paramList.push_back(intParam(lightLoopOrder(cmd.getAttribute("order"))));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DoForwardLightLoop2") == 0) {
            PipelineCommand command(PipelineCommands::DoForwardLightLoop2);
            const std::string target = cmd.getAttribute("target");
            RenderTarget* rt = nullptr;
            if (!target.empty()) {
                rt = findRenderTarget(target);
                if (rt == nullptr) return "Reference to undefined render target in DoForwardLightLoop2";
            }
            const char* clearColor = cmd.getAttribute("clearColor");
            // Components that are missing from the text stay 0, as sscanf stops at the first one
            // it cannot read: "1 0.5" gives 1, 0.5, 0, 0.
            float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (clearColor[0] != '\0')
                std::sscanf(clearColor, "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]);
            // Positions: 0 is noShadows, 1 the target, 2 clearDepth, 3 whether a clear colour was
            // given, 4 to 7 that colour. The flag at 3 tells an explicit black from no clearing
            // colour at all.
            command.paramList.push_back(boolParam(equalsNoCase(cmd.getAttribute("noShadows"), "true")));
            command.paramList.push_back(targetParam(rt));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("clearDepth"))));
            command.paramList.push_back(boolParam(clearColor[0] != '\0'));
            for (float c : color) command.paramList.push_back(floatParam(c));

            // p[8] holds the entry count and the first entry's context; entry k is p[8 + 3k] to
            // p[10 + 3k].
            int entries = 0;
            // The draws of several DrawMainLight elements run on in one flat list. Two entries
            // fill p[8] to p[13], with their contexts at p[8] and p[11].
            for (XMLNode main = cmd.getFirstChild("DrawMainLight"); !main.isEmpty();
                 main = main.getNextSibling("DrawMainLight")) {
                for (XMLNode draw = main.getFirstChild("DrawRenderable"); !draw.isEmpty();
                     draw = draw.getNextSibling("DrawRenderable")) {
                    command.paramList.push_back(stringParam(draw.getAttribute("context")));
                    command.paramList.push_back(stringParam(draw.getAttribute("class")));
                    command.paramList.push_back(intParam(drawOrder(draw.getAttribute("order"), false)));
                    ++entries;
                }
            }
            // Without entries the list ends at p[7], so an empty parameter is added to give the
            // count of 0 a place.
            if (entries == 0) command.paramList.emplace_back();
            command.paramList[8].setInt(entries);
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DoDeferredLightLoop") == 0) {
            PipelineCommand command(PipelineCommands::DoDeferredLightLoop);
            command.paramList.push_back(stringParam(cmd.getAttribute("context")));
            command.paramList.push_back(boolParam(equalsNoCase(cmd.getAttribute("noShadows"), "true")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "SetUniform") == 0) {
            PipelineCommand command(PipelineCommands::SetUniform);
            // Positions: 0 is the material, 1 the uniform's name, 2 to 5 the values a to d, each 0
            // when absent.
            command.paramList.push_back(materialParam(cmd.getAttribute("material")));
            command.paramList.push_back(stringParam(cmd.getAttribute("uniform")));
            command.paramList.push_back(floatParam(readFloat(cmd, "a", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "b", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "c", "0")));
            command.paramList.push_back(floatParam(readFloat(cmd, "d", "0")));
            stage.commandList.push_back(command);
        } else if (std::strcmp(name, "DiscardTarget") == 0) {
            PipelineCommand command(PipelineCommands::DiscardTarget);
            // The same first five positions as in ClearTarget: depth, then the four colour
            // buffers.
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("depthBuf"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf0"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf1"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf2"))));
            command.paramList.push_back(boolParam(isTrueOrOne(cmd.getAttribute("colBuf3"))));
            stage.commandList.push_back(command);
        } else {
            // An unknown element fails the whole pipeline; it is not skipped.
            return std::string("Invalid Command: ") + name;
        }
    }
    return std::string();
}

void PipelineResource::addRenderTarget(const std::string& id, bool depthBuffer, uint32_t numColBuffers,
                                       TextureFormats::List format, uint32_t samples, uint32_t width, uint32_t height,
                                       float scale) {
    RenderTarget target;
    target.id = id;
    target.colorBufferCount = numColBuffers;
    target.format = format;
    target.width = width;
    target.height = height;
    target.sampleCount = samples;
    target.scale = scale;
    target.depthBuffer = depthBuffer;
    // 0 stands for no buffer; addRenderTarget only records the wish, and createRenderTargets fills
    // the handle in.
    target.renderBuffer = 0;
    targetList.push_back(target);
}

// Call it with no buffers alive, since it overwrites the handles: reupload and resize release
// first. When it stops halfway, the buffers already made keep their handles, and the next
// releaseRenderTargets frees them.
bool PipelineResource::createRenderTargets() {
    for (RenderTarget& target : targetList) {
        uint32_t width = 0, height = 0;
        if (!scaledSize(float(target.width), target.scale, width) ||
            !scaledSize(float(target.height), target.scale, height))
            return false;
        // A size of 0 follows the default size, with the scale applied: width 0 and scale 0.5 with
        // a default of 320 give 160.
        if (width == 0 && !scaledSize(float(defaultWidth), target.scale, width)) return false;
        if (height == 0 && !scaledSize(float(defaultHeight), target.scale, height)) return false;
        // Tested inside the loop, so a pipeline without targets loads even when there is no render
        // device.
        if (gRDI == nullptr) return false;
        // Larger than the GPU's textures: GL would refuse it after allocating.
        const uint32_t maxSize = uint32_t(std::max(gRDI->getMaxTextureSize(), 1));
        if (width > maxSize || height > maxSize) return false;
        target.renderBuffer = gRDI->createRenderBuffer(width, height, target.format, target.depthBuffer,
                                                       target.colorBufferCount, target.sampleCount);
        if (target.renderBuffer == 0) return false;
    }
    return true;
}

void PipelineResource::releaseRenderTargets() {
    for (RenderTarget& target : targetList) {
        if (target.renderBuffer == 0) continue;
        if (gRDI != nullptr) gRDI->destroyRenderBuffer(target.renderBuffer);
        // Clearing the handle makes a second call harmless; it is cleared even when the device is
        // already gone and the buffer cannot be destroyed.
        target.renderBuffer = 0;
    }
}

bool PipelineResource::reupload() {
    releaseRenderTargets();
    return createRenderTargets();
}

// The new size is stored first, because createRenderTargets reads it. Targets with a fixed size
// are made anew too. Entries are changed in place, so the pointers held by commands stay good.
bool PipelineResource::resize(uint32_t width, uint32_t height) {
    defaultWidth = width;
    defaultHeight = height;
    releaseRenderTargets();
    return createRenderTargets();
}

// Ids are compared exactly, with case; when two targets share an id, the first one is found.
RenderTarget* PipelineResource::findRenderTarget(const std::string& id) {
    if (id.empty()) return nullptr;
    for (RenderTarget& target : targetList) {
        if (target.id == id) return &target;
    }
    return nullptr;
}

bool PipelineResource::getRenderTargetData(const std::string& target, int bufIndex, int* width, int* height,
                                           int* compCount, void* dataBuffer, int bufferSize) {
    if (gRDI == nullptr) return false;
    // An empty target name leaves the handle at 0, which reads the window.
    uint32_t renderBuffer = 0;
    if (!target.empty()) {
        const RenderTarget* rt = findRenderTarget(target);
        // A target without a buffer would otherwise read the window.
        if (rt == nullptr || rt->renderBuffer == 0) return false;
        renderBuffer = rt->renderBuffer;
    }
    return gRDI->getRenderBufferData(renderBuffer, bufIndex, width, height, compCount, dataBuffer, bufferSize);
}

int PipelineResource::getElemCount(int elem) {
    if (elem == PipelineResData::StageElem) return int(stageList.size());
    return Resource::getElemCount(elem);
}

int PipelineResource::getElemParamI(int elem, int elemIdx, int param) {
    // The sign is tested before the cast to size_t, where -1 would become a huge index. Requests
    // that do not match go to the base class.
    if (elem == PipelineResData::StageElem && param == PipelineResData::StageActivationI && elemIdx >= 0 &&
        size_t(elemIdx) < stageList.size())
        return stageList[size_t(elemIdx)].enabled ? 1 : 0;
    return Resource::getElemParamI(elem, elemIdx, param);
}

void PipelineResource::setElemParamI(int elem, int elemIdx, int param, int value) {
    if (elem == PipelineResData::StageElem && param == PipelineResData::StageActivationI && elemIdx >= 0 &&
        size_t(elemIdx) < stageList.size()) {
        // Any value other than 0 turns the stage on, and reading it back gives 1.
        stageList[size_t(elemIdx)].enabled = value != 0;
        return;
    }
    Resource::setElemParamI(elem, elemIdx, param, value);
}

// The pointer belongs to the stage's own id and is good until the stages are released, so a caller
// that needs it longer must copy it.
const char* PipelineResource::getElemParamStr(int elem, int elemIdx, int param) {
    if (elem == PipelineResData::StageElem && param == PipelineResData::StageNameStr && elemIdx >= 0 &&
        size_t(elemIdx) < stageList.size())
        return stageList[size_t(elemIdx)].id.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

// ---------------------------------------------------------------------------
// PipelineManager
// ---------------------------------------------------------------------------

void PipelineManager::registerCmdType(int code, const std::string& name, PipeCmdCreateFunc createFunc,
                                      PipeCmdExecuteFunc executeFunc) {
    // Registering a code again replaces its entry, as operator[] finds the existing one or makes a
    // new one.
    CommandRegEntry& entry = _registry[code];
    entry.name = name;
    entry.createFunc = createFunc;
    entry.executeFunc = executeFunc;
}

// The registry is keyed by code, so a search by name goes through the entries one by one and gives
// null for an unknown name.
const CommandRegEntry* PipelineManager::findCommand(const std::string& name) const {
    for (const auto& item : _registry) {
        if (item.second.name == name) return &item.second;
    }
    return nullptr;
}

}  // namespace Heron3D
