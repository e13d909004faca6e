// The C API: engine, resource and resource-kind functions.
#include "renderer/api/Heron3D.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesExtensions.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/api/ApiSupport.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/scene/CameraNode.h"

namespace Heron3D {
namespace api {

// Handed out for null texts and as the string error value. It has static storage, so references
// and c_str() pointers to it stay valid for the whole run.
const std::string emptyString;

namespace {
// Four slots let one call hold several converted arguments at once: h3dSetShaderPreambles uses 0,
// 1 and 2. The pool is shared by the API functions and has no lock, which fits the rule that
// everything runs on the GL thread. Whoever needs a text after the call must copy it, because the
// next use of the same slot overwrites it.
std::string strPool[4];
}

const std::string& safeStr(const char* text, int slot) {
    // Null leaves the slot untouched and yields the shared empty string, so the functions that
    // receive the result need no null check.
    if (text == nullptr) return emptyString;
    // The mask wraps the slot number into 0 to 3, so 5 lands in slot 1 and the index cannot leave
    // the array. Two numbers that are equal modulo 4 share one text.
    std::string& s = strPool[slot & 3];
    s = text;
    return s;
}

}  // namespace api
}  // namespace Heron3D

using namespace Heron3D;
using namespace Heron3D::api;

namespace {

// Says that h3dInit has been tried, not that it worked. Only h3dRelease sets it back, so a failed
// start is not repeated until then.
bool initialized = false;
bool initResult = false;  // what the first h3dInit gave
// Keeps the last fetched message alive, because h3dGetMessage hands out a pointer into its text.
// That pointer holds until the next call that fetches a message.
LogMessage lastMessage;

}  // namespace

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------

const char* h3dGetVersionString() { return Modules::versionString; }

bool h3dCheckExtension(const char* extensionName) {
    return Modules::extMan().checkExtension(safeStr(extensionName, 0));
}

bool h3dGetError() { return Modules::getError(); }

bool h3dInit(void* device) {
    if (initialized) {
        // A renderer that failed to start stays failed: later calls do not report success.
        if (!initResult) return false;
        // The device argument is ignored on this path: the renderer exists already, and only its
        // initial GL states are applied again.
        Modules::renderer().initStates();
        return true;
    }
    // Set before the attempt and whatever its outcome, so that a second call takes the branch
    // above. After a failure that means false again without another Modules::init; to retry,
    // h3dRelease has to come first.
    initialized = true;
    initResult = Modules::init(device);
    return initResult;
}

// Clearing both flags makes the next h3dInit build everything anew, even after a failed start.
void h3dRelease() {
    Modules::release();
    initialized = false;
    initResult = false;
}

// The type argument makes checkNode refuse nodes that are not cameras, which is what makes the
// static_cast below valid. A bad handle raises the error flag, whereas a missing renderer ends the
// call silently.
void h3dRender(H3DNode cameraNode) {
    SceneNode* node = checkNode(cameraNode, "h3dRender", SceneNodeTypes::Camera);
    if (node == nullptr || Modules::_renderer == nullptr) return;
    Modules::renderer().render(static_cast<CameraNode*>(node));
}

void h3dFinalizeFrame() {
    if (Modules::_renderer != nullptr) Modules::renderer().finalizeFrame();
}

void h3dHandleContextReset() { Modules::handleContextReset(); }

const char* h3dGetMessage(int* level, float* time) {
    // With an empty log, level and time keep their old values, so a caller that drains the log
    // must stop on the empty text and not on the level.
    if (!Modules::log().getMessage(lastMessage)) return "";
    if (level != nullptr) *level = lastMessage.level;
    if (time != nullptr) *time = lastMessage.time;
    return lastMessage.text.c_str();
}

float h3dGetOption(int param) { return Modules::config().getOption(EngineOptions::List(param)); }

bool h3dSetOption(int param, float value) { return Modules::config().setOption(EngineOptions::List(param), value); }

float h3dGetStat(int param, bool reset) { return Modules::stats().getStat(param, reset); }

int h3dGetCaps(int param) { return CapsManager::getCap(param); }

void h3dShowOverlays(const float* verts, int vertCount, float colR, float colG, float colB, float colA,
                     H3DRes materialRes, int flags) {
    Resource* res = checkRes(materialRes, "h3dShowOverlays", ResourceTypes::Material);
    if (res == nullptr || Modules::_renderer == nullptr) return;
    const float color[4] = {colR, colG, colB, colA};
    Modules::renderer().showOverlays(verts, vertCount, color, static_cast<MaterialResource*>(res), flags);
}

void h3dClearOverlays() {
    if (Modules::_renderer != nullptr) Modules::renderer().clearOverlays();
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

int h3dGetResType(H3DRes res) {
    // No type is given, so a resource of any kind passes. The 0 for a bad handle equals
    // H3DResTypes::Undefined.
    Resource* r = checkRes(res, "h3dGetResType");
    return r != nullptr ? r->getType() : 0;
}

const char* h3dGetResName(H3DRes res) {
    Resource* r = checkRes(res, "h3dGetResName");
    return r != nullptr ? r->getName().c_str() : emptyString.c_str();
}

H3DRes h3dGetNextResource(int type, H3DRes start) {
    if (Modules::_resourceManager == nullptr) return 0;
    Resource* r = Modules::resMan().getNextResource(type, start);
    // 0 ends the walk: a loop passes each returned handle back in as start until 0 comes.
    return r != nullptr ? r->getHandle() : 0;
}

H3DRes h3dFindResource(int type, const char* name) {
    if (Modules::_resourceManager == nullptr) return 0;
    Resource* r = Modules::resMan().findResource(type, safeStr(name, 0));
    return r != nullptr ? r->getHandle() : 0;
}

H3DRes h3dAddResource(int type, const char* name, int flags) {
    if (Modules::_resourceManager == nullptr) return 0;
    return Modules::resMan().addResource(type, safeStr(name, 0), flags, true);
}

// A non-null result of checkRes also proves that the resource manager exists, since resolveRes
// gives null without one. That is why functions that go through checkRes call resMan() without the
// null test seen in h3dFindResource and h3dAddResource.
void h3dAddResourceRef(H3DRes res) {
    Resource* r = checkRes(res, "h3dAddResourceRef");
    if (r != nullptr) Modules::resMan().addResourceRef(*r);
}

H3DRes h3dCloneResource(H3DRes sourceRes, const char* name) {
    Resource* r = checkRes(sourceRes, "h3dCloneResource");
    if (r == nullptr) return 0;
    return Modules::resMan().cloneResource(*r, safeStr(name, 0));
}

int h3dRemoveResource(H3DRes res) {
    Resource* r = checkRes(res, "h3dRemoveResource");
    if (r == nullptr) return -1;
    return Modules::resMan().removeResource(*r, true);
}

// False covers both an unloaded resource and a bad handle; only the bad handle raises the error
// flag here.
bool h3dIsResLoaded(H3DRes res) {
    Resource* r = checkRes(res, "h3dIsResLoaded");
    return r != nullptr && r->isLoaded();
}

bool h3dLoadResource(H3DRes res, const char* data, int size) {
    Resource* r = checkRes(res, "h3dLoadResource");
    if (r == nullptr) return false;
    // Written before load, so that whatever load logs comes after the name of the resource it
    // concerns.
    Modules::log().writeInfo("Loading resource '%s'", r->getName().c_str());
    return r->load(data, size);
}

void h3dUnloadResource(H3DRes res) {
    Resource* r = checkRes(res, "h3dUnloadResource");
    if (r != nullptr) r->unload();
}

bool h3dReuploadResource(H3DRes res) {
    Resource* r = checkRes(res, "h3dReuploadResource");
    // True although the handle is bad: false asks the caller to load the resource again, which
    // makes no sense for one that does not exist.
    if (r == nullptr) return true;
    return r->reupload();
}

int h3dGetResElemCount(H3DRes res, int elem) {
    Resource* r = checkRes(res, "h3dGetResElemCount");
    return r != nullptr ? r->getElemCount(elem) : 0;
}

int h3dFindResElem(H3DRes res, int elem, int param, const char* value) {
    Resource* r = checkRes(res, "h3dFindResElem");
    if (r == nullptr) return -1;
    return r->findElem(elem, param, safeStr(value, 0).c_str());
}

int h3dGetResParamI(H3DRes res, int elem, int elemIdx, int param) {
    Resource* r = checkRes(res, "h3dGetResParamI");
    return r != nullptr ? r->getElemParamI(elem, elemIdx, param) : kErrorInt;
}

void h3dSetResParamI(H3DRes res, int elem, int elemIdx, int param, int value) {
    Resource* r = checkRes(res, "h3dSetResParamI");
    if (r != nullptr) r->setElemParamI(elem, elemIdx, param, value);
}

// The error value is a quiet NaN, which compares unequal to everything, itself included, so
// callers have to test with isnan and not with ==.
float h3dGetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx) {
    Resource* r = checkRes(res, "h3dGetResParamF");
    return r != nullptr ? r->getElemParamF(elem, elemIdx, param, compIdx) : kErrorFloat;
}

void h3dSetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx, float value) {
    Resource* r = checkRes(res, "h3dSetResParamF");
    if (r != nullptr) r->setElemParamF(elem, elemIdx, param, compIdx, value);
}

const char* h3dGetResParamStr(H3DRes res, int elem, int elemIdx, int param) {
    Resource* r = checkRes(res, "h3dGetResParamStr");
    return r != nullptr ? r->getElemParamStr(elem, elemIdx, param) : emptyString.c_str();
}

void h3dSetResParamStr(H3DRes res, int elem, int elemIdx, int param, const char* value) {
    Resource* r = checkRes(res, "h3dSetResParamStr");
    if (r != nullptr) r->setElemParamStr(elem, elemIdx, param, safeStr(value, 0).c_str());
}

// The mapping is ended by h3dUnmapResStream, which passes on no element or stream, so the resource
// itself has to remember what it has mapped.
void* h3dMapResStream(H3DRes res, int elem, int elemIdx, int stream, bool read, bool write) {
    Resource* r = checkRes(res, "h3dMapResStream");
    return r != nullptr ? r->mapStream(elem, elemIdx, stream, read, write) : nullptr;
}

void h3dUnmapResStream(H3DRes res) {
    Resource* r = checkRes(res, "h3dUnmapResStream");
    if (r != nullptr) r->unmapStream();
}

H3DRes h3dQueryUnloadedResource(int index) {
    if (Modules::_resourceManager == nullptr) return 0;
    return Modules::resMan().queryUnloadedResource(index);
}

void h3dReleaseUnusedResources(int type) {
    if (Modules::_resourceManager != nullptr) Modules::resMan().releaseUnusedResources(type);
}

// ---------------------------------------------------------------------------
// Resource kinds
// ---------------------------------------------------------------------------

H3DRes h3dCreateTexture(const char* name, int width, int height, int fmt, int flags) {
    if (Modules::_resourceManager == nullptr) return 0;
    // Negative sizes become 0 before the cast, because uint32_t(-1) would ask for 4294967295
    // pixels.
    TextureResource* tex = new TextureResource(safeStr(name, 0), uint32_t(width < 0 ? 0 : width),
                                               uint32_t(height < 0 ? 0 : height), 1, TextureFormats::List(fmt), flags);
    // A non-zero handle means that the manager has taken the texture. With 0 it was not added, so
    // this function still owns it and has to delete it.
    const ResHandle handle = Modules::resMan().addNonExistingResource(*tex, true);
    if (handle == 0) {
        Modules::log().writeDebugInfo("Failed to add resource in h3dCreateTexture; maybe the name is already in use?");
        delete tex;
    }
    return handle;
}

// Each text gets a slot of its own, so none overwrites another in the pool. The preambles are
// static members, so they are set for the shader class as a whole and not for one resource. Null
// sets an empty preamble.
void h3dSetShaderPreambles(const char* vertPreamble, const char* fragPreamble, const char* ctxPreamble) {
    ShaderResource::_vertPreamble = safeStr(vertPreamble, 0);
    ShaderResource::_fragPreamble = safeStr(fragPreamble, 1);
    ShaderResource::_ctxPreamble = safeStr(ctxPreamble, 2);
}

void h3dSetShaderIncludeCode(H3DRes codeRes) { ShaderResource::_includeCode = codeRes; }

bool h3dShaderPreLoadCombination(H3DRes shaderRes, int flagMask) {
    Resource* r = checkRes(shaderRes, "h3dShaderPreLoadCombination", ResourceTypes::Shader);
    if (r == nullptr) return false;
    // No result of the preload is passed on: the true below means only that the handle named a
    // shader.
    static_cast<ShaderResource*>(r)->preLoadCombination(uint32_t(flagMask));
    return true;
}

bool h3dSetMaterialUniform(H3DRes materialRes, const char* name, float a, float b, float c, float d, bool add) {
    Resource* r = checkRes(materialRes, "h3dSetMaterialUniform", ResourceTypes::Material);
    if (r == nullptr) return false;
    // False has two meanings for the caller: a bad handle, which also raises the error flag above,
    // or a refusal by setUniform itself.
    return static_cast<MaterialResource*>(r)->setUniform(safeStr(name, 0), a, b, c, d, add);
}

bool h3dSetMaterialSampler(H3DRes materialRes, const char* name, H3DRes textureRes, int minLOD, bool add) {
    Resource* mat = checkRes(materialRes, "h3dSetMaterialSampler", ResourceTypes::Material);
    if (mat == nullptr) return false;
    // Both handles are checked before the material is touched, so a bad texture leaves its
    // samplers as they were. The report names the function, not which of the two handles was
    // wrong.
    Resource* tex = checkRes(textureRes, "h3dSetMaterialSampler", ResourceTypes::Texture);
    if (tex == nullptr) return false;
    return static_cast<MaterialResource*>(mat)->setSampler(safeStr(name, 0), static_cast<TextureResource*>(tex), minLOD,
                                                           add);
}

bool h3dSetMaterialShaderFlag(H3DRes materialRes, const char* flagName, bool on) {
    Resource* r = checkRes(materialRes, "h3dSetMaterialShaderFlag", ResourceTypes::Material);
    if (r == nullptr) return false;
    return static_cast<MaterialResource*>(r)->setShaderFlag(safeStr(flagName, 0), on);
}

void h3dResizePipelineBuffers(H3DRes pipeRes, int width, int height) {
    Resource* r = checkRes(pipeRes, "h3dResizePipelineBuffers", ResourceTypes::Pipeline);
    if (r == nullptr) return;
    // Clamped as in h3dCreateTexture: a width of -1 arrives as 0 and not as 4294967295.
    static_cast<PipelineResource*>(r)->resize(uint32_t(width < 0 ? 0 : width), uint32_t(height < 0 ? 0 : height));
}

bool h3dGetTextureRenderTargetData(H3DRes texRes, int bufIndex, int* width, int* height, int* compCount,
                                   void* dataBuffer, int bufferSize) {
    Resource* r = checkRes(texRes, "h3dGetTextureRenderTargetData", ResourceTypes::Texture);
    if (r == nullptr || gRDI == nullptr) return false;
    const uint32_t rb = static_cast<TextureResource*>(r)->getRBObject();
    // 0 means that the texture has no render buffer. It must not be passed on, because
    // getRenderBufferData takes 0 as the window, as h3dGetRenderTargetData uses it, and the caller
    // would get window pixels instead of a failure.
    if (rb == 0) return false;
    return gRDI->getRenderBufferData(rb, bufIndex, width, height, compCount, dataBuffer, bufferSize);
}

bool h3dGetRenderTargetData(H3DRes pipelineRes, const char* targetName, int bufIndex, int* width, int* height,
                            int* compCount, void* dataBuffer, int bufferSize) {
    // Handled before checkRes, which would report 0 as an invalid handle. targetName plays no part
    // on this path, and gRDI is tested because the device is reached here without going through a
    // resource.
    if (pipelineRes == 0) {
        if (gRDI == nullptr) return false;
        return gRDI->getRenderBufferData(0, bufIndex, width, height, compCount, dataBuffer, bufferSize);
    }
    Resource* r = checkRes(pipelineRes, "h3dGetRenderTargetData", ResourceTypes::Pipeline);
    if (r == nullptr) return false;
    return static_cast<PipelineResource*>(r)->getRenderTargetData(safeStr(targetName, 0), bufIndex, width, height,
                                                                  compCount, dataBuffer, bufferSize);
}
