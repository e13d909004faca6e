// The module set's start-up, tear-down and context reset.
#include "renderer/Modules.h"

#include "renderer/ModulesConfig.h"
#include "renderer/ModulesExtensions.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/extensions/pyro/ExtPyro.h"
#include "renderer/extensions/terrain/ExtTerrain.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/AnimationResource.h"
#include "renderer/resources/CodeResource.h"
#include "renderer/resources/DefaultTextures.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ModelResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/SceneDrawHooks.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

namespace Heron3D {

namespace {

// What the mesh draw function reaches of the renderer.
bool hookSetMaterial(MaterialResource* material, MaterialResource* modelMaterial, const std::string& context) {
    return Modules::renderer().setMaterial(material, modelMaterial, context);
}

int hookBindDebugShader() {
    Renderer& renderer = Modules::renderer();
    renderer.setShaderComb(&renderer.colorShader);
    renderer.commitGeneralUniforms();
    return renderer.colorShaderColorLoc;
}

// Reads the renderer's member at each call, so the caller sees the combination that is active at
// that moment.
ShaderCombination* hookActiveShader() { return Modules::renderer().activeShader; }

}  // namespace

// Each module is made only when its pointer is null, so a call after a failed start keeps the
// existing modules and tries the renderer again.
bool Modules::init(void* device) {
    // These three accessors are called for their side effect of making the service; the references
    // they return are not needed here.
    extMan();
    log();
    config();
    if (_sceneManager == nullptr) _sceneManager = new SceneManager();
    if (_visManager == nullptr) _visManager = new h3dBgfx::Scene();
    if (_resourceManager == nullptr) _resourceManager = new ResourceManager();
    if (_pipelineManager == nullptr) _pipelineManager = new PipelineManager();
    if (_renderDevice == nullptr) _renderDevice = new RenderDevice(device);
    // Set before the renderer is constructed and started, so device code that goes through gRDI
    // finds the device from then on.
    gRDI = _renderDevice;
    if (_renderer == nullptr) _renderer = new Renderer();
    stats();

    // On failure nothing below has run: no resource types, draw hooks, extensions or default
    // textures, though gRDI is already set.
    if (!_renderer->init()) return false;

    ResourceManager& rm = *_resourceManager;
    // The two null arguments stand where Geometry and Texture pass their initialization and
    // release functions; the other types registered here have neither.
    rm.registerResType(ResourceTypes::Model, "Model", nullptr, nullptr, ModelResource::factoryFunc);
    rm.registerResType(ResourceTypes::Geometry, "Geometry", GeometryResource::initializationFunc,
                       GeometryResource::releaseFunc, GeometryResource::factoryFunc);
    rm.registerResType(ResourceTypes::Animation, "Animation", nullptr, nullptr, AnimationResource::factoryFunc);
    rm.registerResType(ResourceTypes::Material, "Material", nullptr, nullptr, MaterialResource::factoryFunc);
    rm.registerResType(ResourceTypes::Code, "Code", nullptr, nullptr, CodeResource::factoryFunc);
    rm.registerResType(ResourceTypes::Shader, "Shader", nullptr, nullptr, ShaderResource::factoryFunc);
    rm.registerResType(ResourceTypes::Texture, "Texture", TextureResource::initializationFunc,
                       TextureResource::releaseFunc, TextureResource::factoryFunc);
    rm.registerResType(ResourceTypes::Pipeline, "Pipeline", nullptr, nullptr, PipelineResource::factoryFunc);

    // The hooks are filled before the mesh draw function is registered, so the renderer cannot
    // call it while they are still empty.
    gSceneDrawHooks.setMaterial = &hookSetMaterial;
    gSceneDrawHooks.bindDebugShader = &hookBindDebugShader;
    gSceneDrawHooks.activeShader = &hookActiveShader;
    MeshNode::rendererInit();
    _renderer->registerRenderFunc(SceneNodeTypes::Mesh, &MeshNode::rendererDraw, nullptr);

    installExtensions();
    createDefaultTextures();
    return true;
}

// The manager owns both objects from here on. Terrain comes before pyro, and the manager keeps
// that order for context resets and for the release.
void Modules::installExtensions() {
    extMan().installExtension(new Heron3DTerrain::ExtTerrain());
    extMan().installExtension(new Heron3DPyro::ExtPyro());
}

void Modules::handleContextReset() {
    // The null tests let a reset that comes before init() or after release() pass over the
    // renderer and the extensions.
    if (_renderer != nullptr && gRDI != nullptr) _renderer->handleContextReset();
    GeometryResource::handleContextReset();
    if (_extensionManager != nullptr) _extensionManager->handleContextReset();
    resetDefaultTextures();
}

// The order matters: what was built on top goes first. Extensions, pipelines, scene and resources
// are deleted while the renderer and the device still exist, so their destructors can still reach
// both. The log and the other services go last, because an accessor called from a destructor after
// that would make a new service.
void Modules::release() {
    if (_renderer != nullptr) _renderer->clearOverlays();

    delete _extensionManager;
    // Cleared at once, since releaseServices() below deals with the same pointer again.
    _extensionManager = nullptr;
    delete _pipelineManager;
    _pipelineManager = nullptr;
    delete _sceneManager;
    _sceneManager = nullptr;
    delete _visManager;
    _visManager = nullptr;
    delete _resourceManager;
    _resourceManager = nullptr;
    delete _renderer;
    _renderer = nullptr;
    // Back to default hooks, because the installed functions dereference the renderer that has
    // just been deleted.
    gSceneDrawHooks = SceneDrawHooks();
    delete _renderDevice;
    _renderDevice = nullptr;
    gRDI = nullptr;
    releaseServices();
}

}  // namespace Heron3D
