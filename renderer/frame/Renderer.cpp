// The frame: pipeline commands, geometry and light passes, material binding and engine uniforms.
#include "renderer/frame/Renderer.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"

#include <cmath>
#include <cstring>

namespace Heron3D {

namespace {

// Runs one camera's frame by walking the pipeline's enabled stages and turning their commands into
// device calls. A first scan of the commands decides which frustums to collect; the light passes
// later find their objects through the frustum index stored in each visible light item. Drawing
// goes through setMaterial, which picks the shader combination, sets the device state and resolves
// textures and uniforms along a list of materials. Engine uniforms follow a stamp that
// setupViewMatrices advances, so matrices and the active light must be set before a material is
// bound. Missing render buffers are tracked by a flag that suppresses drawing until another target
// is chosen.
const float kDegToRad = 0.017453292f;

// Under the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
int roundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }

// The static cast is valid only because the type is checked first. Callers get null for an item
// without a node or with a node of another type and must skip it.
LightNode* lightOf(const h3dBgfx::VisibleLightItem& item) {
    if (item.node == nullptr || item.node->getType() != SceneNodeTypes::Light) return nullptr;
    return static_cast<LightNode*>(item.node);
}

// A combination can exist without a usable GL program, so the device's record is looked up and a
// program name of 0 counts as unbound. setMaterial relies on this to refuse a draw.
bool programBound(const ShaderCombination* sc) {
    if (sc == nullptr || gRDI == nullptr) return false;
    const RDIShader* shader = gRDI->getShader(sc->deviceShader);
    return shader != nullptr && shader->glProgramName != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

void Renderer::render(CameraNode* camNode) {
    activeCamera = camNode;
    if (camNode == nullptr || gRDI == nullptr) return;
    EngineConfig& config = Modules::config();

    const int aniso = config.maxAnisotropy;
    // Rounds the configured anisotropy up to the next step of the sampler state's bit field: 1 or
    // less gives 0, 2 gives 4, 3 or 4 gives 8, 5 to 8 gives 12 and anything higher 16. setMaterial
    // compares these bits with a sampler's own.
    maxAnisoBits = aniso <= 1 ? 0u : aniso == 2 ? 4u : aniso <= 4 ? 8u : aniso <= 8 ? 12u : 16u;

    gRDI->beginRendering();
    gRDI->setViewport(camNode->viewportX, camNode->viewportY, camNode->viewportWidth, camNode->viewportHeight);

    PipelineResource* pipeline = camNode->pipeline;
    // A camera without a pipeline falls back to the debug view, and both ways out of this method
    // still pass through finishRendering to close what beginRendering opened.
    if (config.debugViewMode || pipeline == nullptr) {
        renderDebugView();
        finishRendering();
        return;
    }

    bindCameraOutput();
    activeTarget = nullptr;
    _targetUnavailable = false;

    // Scans the enabled stages before anything is drawn, because culling happens once for the
    // whole frame and must know which passes will ask for it. A pipeline with only quads, for
    // example, adds no frustum and collects no lights.
    bool drawGeometry = false, forwardLights = false, deferredLights = false;
    for (const PipelineStage& stage : pipeline->getStages()) {
        if (!stage.enabled) continue;
        for (const PipelineCommand& command : stage.commandList) {
            switch (command.code) {
                case PipelineCommands::DrawGeometry:
                    drawGeometry = true;
                    break;
                case PipelineCommands::DoForwardLightLoop:
                case PipelineCommands::DoForwardLightLoop2:
                    forwardLights = true;
                    break;
                case PipelineCommands::DoDeferredLightLoop:
                    deferredLights = true;
                    break;
                default:
                    break;
            }
        }
    }

    SceneManager& sceneMan = Modules::sceneMan();
    // Comes before the camera and light frustums are read below, so that culling works on updated
    // nodes.
    sceneMan.updateNodes();

    _frustums.reset();
    // The camera must be added first: DrawGeometry asks for its render queue with the fixed index
    // 0. The light frustums follow and are reached through the index kept in their item.
    if (drawGeometry || forwardLights) _frustums.add(camNode->frustum, -1);
    if (forwardLights || deferredLights) {
        sceneMan.collectLights(camNode->frustum, SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipLightPass);
        for (h3dBgfx::VisibleLightItem& item : Modules::visScene().getVisibleLights()) {
            LightNode* light = lightOf(item);
            if (light == nullptr) continue;
            activeLight = light;
            // Only the forward loops draw scene objects per light, so only they need a frustum for
            // each light. Deferred lights draw their own shape instead and never read this index.
            if (forwardLights) item.frustumIndex = int32_t(_frustums.add(light->frustum, 0));
        }
    }
    sceneMan.collectRenderables(_frustums, camNode->frustum.getOrigin());

    for (const PipelineStage& stage : pipeline->getStages()) {
        if (!stage.enabled) continue;
        // The stage's material stays set for all commands of the stage; setMaterial appends it to
        // its lookup list as the last source of textures and uniforms.
        stageMaterial = stage.materialLink;
        for (const PipelineCommand& command : stage.commandList) runCommand(command);
    }

    finishRendering();
}

// Render buffer 0 stands for the window, which is used when the camera has no output texture.
void Renderer::bindCameraOutput() {
    const TextureResource* output = activeCamera != nullptr ? activeCamera->outputTexture.getPtr() : nullptr;
    gRDI->setRenderBuffer(output != nullptr ? output->getRBObject() : 0);
}

// Makes a pipeline target current, or the camera's own output for null. The bound pipeline buffers
// are dropped first, so a stage has to bind its inputs after it switches target. The viewport
// becomes the whole buffer for a target and the camera's rectangle otherwise. The unavailable flag
// is cleared on each switch, which lets drawing resume after a target that had no buffer.
void Renderer::switchTarget(RenderTarget* target) {
    bindPipeBuffer(0, "", 0);
    activeTarget = target;
    _targetUnavailable = false;
    if (target != nullptr) {
        if (target->renderBuffer == 0) {
            // Its buffer could not be made: drawing into it would land in the window.
            _targetUnavailable = true;
            return;
        }
        int width = 0, height = 0;
        gRDI->getRenderBufferSize(target->renderBuffer, &width, &height);
        gRDI->setViewport(0, 0, width, height);
        gRDI->setRenderBuffer(target->renderBuffer);
    } else {
        gRDI->setViewport(activeCamera->viewportX, activeCamera->viewportY, activeCamera->viewportWidth,
                          activeCamera->viewportHeight);
        bindCameraOutput();
    }
}

// Reads the parameters by position, so each case depends on the order in which the pipeline stored
// them; there is no bounds check here. Commands that write to the current target do nothing while
// it is unavailable, whereas binding buffers and setting uniforms still work.
void Renderer::runCommand(const PipelineCommand& command) {
    const std::vector<PipeCmdParam>& p = command.paramList;
    CameraNode* cam = activeCamera;
    switch (command.code) {
        case PipelineCommands::SwitchTarget:
            switchTarget(p[0].getRenderTarget());
            break;
        case PipelineCommands::BindBuffer: {
            const RenderTarget* source = p[0].getRenderTarget();
            // A target without a buffer has nothing to bind (and buffer 0 would unbind everything).
            if (source != nullptr && source->renderBuffer != 0)
                bindPipeBuffer(source->renderBuffer, p[1].getString(), uint32_t(p[2].getInt()));
            break;
        }
        case PipelineCommands::UnbindBuffers:
            bindPipeBuffer(0, "", 0);
            break;
        case PipelineCommands::ClearTarget:
            if (_targetUnavailable) break;
            clear(p[0].getBool(), p[1].getBool(), p[2].getBool(), p[3].getBool(), p[4].getBool(), p[5].getFloat(),
                  p[6].getFloat(), p[7].getFloat(), p[8].getFloat());
            break;
        case PipelineCommands::DrawGeometry: {
            if (_targetUnavailable) break;
            const RenderingOrder::List order = RenderingOrder::List(p[2].getInt());
            // The queue is rebuilt for this command because flags and sort order differ between
            // passes; drawRenderables then reads whatever queue the scene manager holds. Index 0
            // is the camera's frustum, added in render whenever a DrawGeometry command exists.
            Modules::sceneMan().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, cam->frustum.getOrigin(), order);
            setupViewMatrices(cam->viewMat, cam->projMat);
            drawRenderables(p[0].getString(), p[1].getString(), false, &cam->frustum, nullptr, order, 0);
            break;
        }
        case PipelineCommands::DrawOverlays:
            if (_targetUnavailable) break;
            drawOverlays(p[0].getString());
            break;
        case PipelineCommands::DrawQuad:
            if (_targetUnavailable) break;
            drawFSQuad(p[0].getResource(), p[1].getString());
            break;
        case PipelineCommands::DoForwardLightLoop:
            if (_targetUnavailable) break;
            drawLightGeometry(p[0].getString(), p[1].getString(), p[2].getBool(), RenderingOrder::List(p[3].getInt()),
                              0);
            break;
        case PipelineCommands::DoForwardLightLoop2:
            // Not held back by the unavailable flag, because this pass brings its own target and
            // sets the flag anew itself.
            doForwardLightLooop2(p, 0);
            break;
        case PipelineCommands::DoDeferredLightLoop:
            if (_targetUnavailable) break;
            drawLightShapes(p[0].getString(), p[1].getBool(), 0);
            break;
        case PipelineCommands::SetUniform: {
            Resource* res = p[0].getResource();
            if (res != nullptr && res->getType() == ResourceTypes::Material)
                static_cast<MaterialResource*>(res)->setUniform(p[1].getString(), p[2].getFloat(), p[3].getFloat(),
                                                                p[4].getFloat(), p[5].getFloat(), false);
            break;
        }
        case PipelineCommands::DiscardTarget:
            if (_targetUnavailable) break;
            gRDI->discard(p[1].getBool(), p[0].getBool(), false);
            break;
        default:
            break;
    }
}

// Keeps one binding per sampler name: binding the same name again replaces the buffer and index in
// place, and a buffer of 0 empties the whole list. Nothing reaches the device here; setMaterial
// applies the list when it binds textures.
void Renderer::bindPipeBuffer(uint32_t rbObj, const std::string& sampler, uint32_t bufIndex) {
    if (rbObj == 0) {
        pipeBindings.clear();
        return;
    }
    for (PipeSamplerBinding& binding : pipeBindings) {
        if (std::strcmp(binding.sampler, sampler.c_str()) == 0) {
            binding.renderBuffer = rbObj;
            binding.bufIndex = bufIndex;
            return;
        }
    }
    PipeSamplerBinding binding;
    // The zero fill together with copying at most size - 1 characters keeps the fixed array
    // terminated, which the strcmp calls here and in setMaterial need.
    std::memset(binding.sampler, 0, sizeof(binding.sampler));
    std::strncpy(binding.sampler, sampler.c_str(), sizeof(binding.sampler) - 1);
    binding.renderBuffer = rbObj;
    binding.bufIndex = bufIndex;
    pipeBindings.push_back(binding);
}

void Renderer::clear(bool depth, bool buf0, bool buf1, bool buf2, bool buf3, float r, float g, float b, float a) {
    uint32_t mask = 0;
    if (depth) mask |= RenderDevice::CLR_DEPTH;
    if (buf0) mask |= RenderDevice::CLR_COLOR_RT0;
    if (buf1) mask |= RenderDevice::CLR_COLOR_RT1;
    if (buf2) mask |= RenderDevice::CLR_COLOR_RT2;
    if (buf3) mask |= RenderDevice::CLR_COLOR_RT3;

    gRDI->setBlendMode(false);
    // Depth writes have to be on, since GL ignores a depth clear while the depth mask is off, and
    // the last material may have turned it off.
    gRDI->setDepthMask(true);
    if (gRDI->getCurRenderBuffer() == 0 && activeCamera != nullptr) {
        // Into the window only the camera's viewport is cleared.
        gRDI->setScissorRect(activeCamera->viewportX, activeCamera->viewportY, activeCamera->viewportWidth,
                             activeCamera->viewportHeight);
        gRDI->setScissorTest(true);
    }
    const float color[4] = {r, g, b, a};
    gRDI->clear(mask, color, 1.0f);
    // GL's scissor rectangle limits clears but a viewport does not, which is why the test was used
    // above. It is switched off again so that later draws are not cut.
    gRDI->setScissorTest(false);
}

// Draws one triangle over the screen with the given material. The projection maps 0..1 to the clip
// range -1..1: x = 0 becomes 2 * 0 - 1 = -1, x = 0.5 becomes 0 and x = 1 becomes 1. The matrices
// are set before setMaterial, because that call uploads them. Nothing is drawn for a null or
// non-material resource or when no shader can be bound.
void Renderer::drawFSQuad(Resource* matRes, const std::string& shaderContext) {
    if (matRes == nullptr || matRes->getType() != ResourceTypes::Material || activeCamera == nullptr) return;
    Matrix4f proj;
    proj.x[0] = 2.0f;
    proj.x[5] = 2.0f;
    proj.x[10] = -1.0f;
    proj.x[12] = -1.0f;
    proj.x[13] = -1.0f;
    proj.x[14] = -0.0f;
    setupViewMatrices(activeCamera->viewMat, proj);
    if (!setMaterial(static_cast<MaterialResource*>(matRes), nullptr, shaderContext)) return;
    // The stride of 12 bytes is one position of three floats, matching the position-only layout.
    gRDI->setVertexBuffer(0, fsTriVB, 0, 12);
    gRDI->setIndexBuffer(0, RDIIndexFormat::IDXFMT_16);
    gRDI->setVertexLayout(posOnlyLayout);
    gRDI->draw(RDIPrimType::PRIM_TRILIST, 0, 3);
}

// Splits the scene manager's current queue into runs of equal node type and hands each run to the
// draw function registered for that type. The queue must have been built by updateRenderableQueue
// for this pass. Draw functions such as TerrainNode::renderFunc receive the first and last index,
// both inclusive.
void Renderer::drawRenderables(const std::string& shaderContext, const std::string& theClass, bool debugView,
                               const Frustum* frust1, const Frustum* frust2, RenderingOrder::List order, int occSet) {
    RenderQueue& queue = Modules::sceneMan().getRenderQueue();
    if (queue.empty()) return;
    const EngineConfig& config = Modules::config();
    const bool wireframe = config.wireframeMode && !config.debugViewMode;
    if (wireframe) {
        gRDI->setFillMode(RDIFillMode::RS_FILL_WIREFRAME);
        // Wireframe shows both sides of the triangles. setMaterial leaves the cull mode alone in
        // wireframe, so this setting lasts through the whole queue.
        gRDI->setCullMode(RDICullMode::RS_CULL_NONE);
    }

    uint32_t first = 0;
    // For node types 4, 4, 7 the loop makes two calls, with items 0 to 1 and item 2 alone. A type
    // without a table entry or with a null function is skipped, and the loop still moves on past
    // its run.
    while (first < queue.size()) {
        const int32_t type = queue[first].nodeType;
        uint32_t last = first;
        while (last + 1 < queue.size() && queue[last + 1].nodeType == type) ++last;
        for (const RenderFuncListItem& entry : drawFuncTable) {
            if (entry.nodeType != type) continue;
            if (entry.drawFunc != nullptr)
                entry.drawFunc(first, last, shaderContext, theClass, debugView, frust1, frust2, order);
            break;
        }
        first = last + 1;
    }

    if (wireframe) gRDI->setFillMode(RDIFillMode::RS_FILL_SOLID);
}

// ---------------------------------------------------------------------------
// Light passes
// ---------------------------------------------------------------------------

void Renderer::beginGPUTimer(int stat) {
    // Without time statistics no query is issued at all. The passes call begin and end in pairs,
    // and endGPUTimer makes the same test.
    if (!Modules::config().gatherTimeStats) return;
    GPUTimer* timer = Modules::stats().getGPUTimer(stat);
    if (timer != nullptr) timer->beginQuery(frameCounter);
}

void Renderer::endGPUTimer(int stat) {
    if (!Modules::config().gatherTimeStats) return;
    GPUTimer* timer = Modules::stats().getGPUTimer(stat);
    if (timer != nullptr) timer->endQuery();
}

// Limits drawing to the light's screen rectangle, which calcScreenSpaceAABB gives as fractions of
// the frame buffer. With a width of 1280, x = 0.25 and w = 0.5 become pixels 320 and 640. A
// rectangle covering the full screen leaves the test off. It relies on the caller to turn the test
// off after the light is done.
void Renderer::setLightScissor(LightNode& light) {
    float x = 0.0f, y = 0.0f, w = 1.0f, h = 1.0f;
    light.calcScreenSpaceAABB(activeCamera->projMat * activeCamera->viewMat, x, y, w, h);
    if (x == 0.0f && y == 0.0f && w == 1.0f && h == 1.0f) return;
    const float fbWidth = float(gRDI->getFbWidth()), fbHeight = float(gRDI->getFbHeight());
    gRDI->setScissorRect(roundToInt(x * fbWidth), roundToInt(y * fbHeight), roundToInt(w * fbWidth),
                         roundToInt(h * fbHeight));
    gRDI->setScissorTest(true);
}

// Draws the objects inside each visible light's frustum once per light. For each light the shadow
// map comes first, then the scissor, the queue, the matrices and the draw. Without depth texture
// support all lights are treated as unshadowed.
void Renderer::drawLightGeometry(const std::string& shaderContext, const std::string& theClass, bool noShadows,
                                 RenderingOrder::List order, int occSet) {
    if (!gRDI->getCaps().depthTexSupported) noShadows = true;
    CameraNode* cam = activeCamera;
    beginGPUTimer(EngineStats::ForwardLightsGPUTime);
    for (const h3dBgfx::VisibleLightItem& item : Modules::visScene().getVisibleLights()) {
        LightNode* light = lightOf(item);
        if (light == nullptr) continue;
        activeLight = light;

        if (!noShadows && light->shadowMaps > 0) {
            // The timer is stopped around the shadow map update, so its cost does not count as
            // forward lighting time.
            endGPUTimer(EngineStats::ForwardLightsGPUTime);
            updateShadowMap(true);
            beginGPUTimer(EngineStats::ForwardLightsGPUTime);
            setupShadowMap(false);
        } else {
            setupShadowMap(true);
        }

        setLightScissor(*light);
        if (item.frustumIndex >= 0) {
            Modules::sceneMan().updateRenderableQueue(uint32_t(item.frustumIndex),
                                                      SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipLightPass,
                                                      cam->frustum.getOrigin(), order);
            // Also needed when the camera has not changed: it advances shaderStamp, without which
            // commitGeneralUniforms would take a shader as up to date and keep the previous
            // light's position and colour.
            setupViewMatrices(cam->viewMat, cam->projMat);
            // An empty context in the command means the light's own lighting context. Both
            // frustums are passed, so draw functions can reject parts that lie outside the
            // camera's view or the light's reach.
            drawRenderables(shaderContext.empty() ? light->lightPassContext : shaderContext, theClass, false,
                            &cam->frustum, &light->frustum, order, occSet);
        }
        Modules::stats().incStat(EngineStats::LightPassCount, 1.0f);
        gRDI->setScissorTest(false);
    }
    activeLight = nullptr;
    endGPUTimer(EngineStats::ForwardLightsGPUTime);
}

void Renderer::doForwardLightLooop2(const std::vector<PipeCmdParam>& p, int occSet) {
    // Index 8 is read unconditionally further down, so at least nine parameters are required; a
    // shorter list does nothing.
    if (p.size() < 9) return;
    CameraNode* cam = activeCamera;
    RenderTarget* target = p[1].getRenderTarget();
    if (target != nullptr && target->renderBuffer == 0) {
        // The target's buffer could not be made: the pass would draw into the window.
        activeTarget = target;
        _targetUnavailable = true;
        return;
    }
    const bool noShadows = p[0].getBool() || !gRDI->getCaps().depthTexSupported;

    std::vector<h3dBgfx::VisibleLightItem>& lights = Modules::visScene().getVisibleLights();
    int visible = 0;
    for (const h3dBgfx::VisibleLightItem& item : lights) {
        if (lightOf(item) != nullptr) ++visible;
    }
    // This only logs. The loop below still goes through every visible light.
    if (visible > 1) Modules::log().writeError("doForwardLightLooop2 only supports 1 light now");

    // Switches to the pass's target and clears it, once per pass.
    const auto bindTarget = [this, &p, cam, target]() {
        activeTarget = target;
        _targetUnavailable = false;
        if (target != nullptr) {
            int width = 0, height = 0;
            gRDI->getRenderBufferSize(target->renderBuffer, &width, &height);
            gRDI->setViewport(0, 0, width, height);
            gRDI->setRenderBuffer(target->renderBuffer);
        } else {
            gRDI->setViewport(cam->viewportX, cam->viewportY, cam->viewportWidth, cam->viewportHeight);
            bindCameraOutput();
        }
        if (p[2].getBool() || p[3].getBool())
            clear(p[2].getBool(), p[3].getBool(), false, false, false, p[4].getFloat(), p[5].getFloat(),
                  p[6].getFloat(), p[7].getFloat());
    };

    const int entries = p[8].getInt();
    bool targetBound = false;
    beginGPUTimer(EngineStats::ForwardLightsGPUTime);
    for (const h3dBgfx::VisibleLightItem& item : lights) {
        LightNode* light = lightOf(item);
        if (light == nullptr) continue;
        activeLight = light;

        const bool shadows = !noShadows && light->getParamI(LightNodeParams::ShadowMapCountI) > 0;
        if (shadows) {
            endGPUTimer(EngineStats::ForwardLightsGPUTime);
            updateShadowMap(false);
            beginGPUTimer(EngineStats::ForwardLightsGPUTime);
            setupShadowMap(false);
        } else {
            setupShadowMap(true);
        }
        // The target is bound after the first light's shadow map was updated, and only once, so
        // that its clear cannot wipe what an earlier light has drawn.
        if (!targetBound) {
            bindTarget();
            targetBound = true;
            // Binding a render target unbinds every texture: the shadow map, or the neutral texture of
            // an unshadowed light, is bound again.
            setupShadowMap(!shadows);
        }

        setLightScissor(*light);
        setupViewMatrices(cam->viewMat, cam->projMat);
        for (int k = 0; k < entries; ++k) {
            const size_t base = 8 + 3 * size_t(k);
            if (base + 2 >= p.size()) break;
            const RenderingOrder::List order = RenderingOrder::List(p[base + 2].getInt());
            if (item.frustumIndex < 0) continue;
            Modules::sceneMan().updateRenderableQueue(uint32_t(item.frustumIndex),
                                                      SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipLightPass,
                                                      cam->frustum.getOrigin(), order);
            const std::string& context = p[base].getString();
            drawRenderables(context.empty() ? light->lightPassContext : context, p[base + 1].getString(), false,
                            &cam->frustum, &light->frustum, order, occSet);
        }
        Modules::stats().incStat(EngineStats::LightPassCount, 1.0f);
        gRDI->setScissorTest(false);
    }
    // Without a visible light the target is still switched to and cleared.
    if (!targetBound) bindTarget();
    activeLight = nullptr;
    endGPUTimer(EngineStats::ForwardLightsGPUTime);
}

// Draws each light as a volume, a cone or a sphere, with the light's own material. Consecutive
// lights that share a material skip the full setMaterial and only refresh the engine uniforms.
// Lights without a material or a usable shader draw nothing and are not counted as light passes.
void Renderer::drawLightShapes(const std::string& shaderContext, bool noShadows, int occSet) {
    CameraNode* cam = activeCamera;
    MaterialResource* boundMaterial = nullptr;
    beginGPUTimer(EngineStats::DefLightsGPUTime);
    for (const h3dBgfx::VisibleLightItem& item : Modules::visScene().getVisibleLights()) {
        LightNode* light = lightOf(item);
        if (light == nullptr) continue;
        activeLight = light;

        if (!noShadows && light->shadowMaps > 0) {
            endGPUTimer(EngineStats::DefLightsGPUTime);
            updateShadowMap(true);
            beginGPUTimer(EngineStats::DefLightsGPUTime);
            setupShadowMap(false);
            // Forgetting the material makes the next setMaterial run in full, since shader,
            // textures and state cannot be assumed unchanged after a shadow map update.
            boundMaterial = nullptr;
        } else {
            setupShadowMap(true);
        }
        // Advances shaderStamp for each light, which is what makes commitGeneralUniforms send the
        // new light's values when the material is kept.
        setupViewMatrices(cam->viewMat, cam->projMat);

        MaterialResource* material = light->material;
        if (material == nullptr) continue;
        if (material == boundMaterial) {
            commitGeneralUniforms();
        } else {
            if (!setMaterial(material, nullptr, shaderContext.empty() ? light->lightPassContext : shaderContext)) {
                boundMaterial = nullptr;
                continue;
            }
            boundMaterial = material;
        }

        // Culling front faces draws the far side of the volume, so the light still shows when the
        // camera is inside it. The settings come after setMaterial, which would otherwise replace
        // them with the shader context's own, and are put back after the draw.
        gRDI->setCullMode(RDICullMode::RS_CULL_FRONT);
        gRDI->setDepthTest(false);
        const float r = light->radius[0];
        if (light->fieldOfView < 180.0f) {
            // The cone's base radius follows from its length and half the opening angle: at 90
            // degrees the tangent of 45 degrees is 1, so the base radius equals r. The tangent has
            // no finite value at half of 180 degrees, so lights that wide use the sphere.
            drawCone(r, r * std::tan(light->fieldOfView * 0.5f * kDegToRad), light->getAbsTrans());
        } else {
            drawSphere(light->worldPos, r);
        }
        Modules::stats().incStat(EngineStats::LightPassCount, 1.0f);
        gRDI->setCullMode(RDICullMode::RS_CULL_BACK);
        gRDI->setDepthTest(true);
    }
    activeLight = nullptr;
    endGPUTimer(EngineStats::DefLightsGPUTime);
}

// ---------------------------------------------------------------------------
// Materials and uniforms
// ---------------------------------------------------------------------------

bool Renderer::setMaterial(MaterialResource* material, MaterialResource* modelMaterial,
                           const std::string& shaderContext) {
    // Binds everything a draw needs from a material and returns whether drawing is possible;
    // callers must not draw on false. The order matters: the shader comes first because uniforms
    // go to the bound program, then state, then textures and custom uniforms. A null material is a
    // request to reset the device state and also returns false.
    if (gRDI == nullptr) return false;
    if (material == nullptr) {
        setShaderComb(nullptr);
        gRDI->setBlendMode(false, RDIBlendFunc::BS_BLEND_ZERO, RDIBlendFunc::BS_BLEND_ZERO);
        gRDI->setAlphaToCoverage(false);
        gRDI->setDepthTest(true);
        gRDI->setDepthFunc(RDIDepthFunc::DSS_DEPTHFUNC_LESS_EQUAL);
        gRDI->setDepthMask(true);
        return false;
    }

    ShaderResource* shader = material->getShader();
    if (shader == nullptr) {
        // The active shader is forgotten on failure, so the next call cannot take a stale one as
        // already bound.
        activeShader = nullptr;
        return false;
    }
    ShaderContext* context = shader->getContext(shaderContext, material->getCombMask());
    if (context == nullptr) {
        activeShader = nullptr;
        return false;
    }
    ShaderCombination* sc = shader->getCombination(*context, material->getCombMask());
    if (sc != activeShader) setShaderComb(sc);
    // Checked after setShaderComb, because a combination may be selected and still have no linked
    // program on the device.
    if (activeShader == nullptr || !programBound(activeShader)) {
        activeShader = nullptr;
        return false;
    }

    commitGeneralUniforms();

    const EngineConfig& config = Modules::config();
    gRDI->setDepthMask(context->zWriteEnable);
    if (!config.wireframeMode) gRDI->setCullMode(context->cullMode);
    // The first two factors apply to colour and the last two to alpha. Blend with a source alpha
    // of 0.25 gives 0.25 * source + 0.75 * destination, while AddBlended adds the weighted source
    // colour and keeps the destination alpha.
    switch (context->blendMode) {
        case ShaderBlendModes::Replace:
            gRDI->setBlendMode(false);
            break;
        case ShaderBlendModes::Blend:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA,
                                       RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA);
            break;
        case ShaderBlendModes::Add:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_ONE,
                                       RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_ONE);
            break;
        case ShaderBlendModes::AddBlended:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_ONE,
                                       RDIBlendFunc::BS_BLEND_ZERO, RDIBlendFunc::BS_BLEND_ONE);
            break;
        case ShaderBlendModes::Mult:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_DEST_COLOR, RDIBlendFunc::BS_BLEND_ZERO,
                                       RDIBlendFunc::BS_BLEND_DEST_COLOR, RDIBlendFunc::BS_BLEND_ZERO);
            break;
        case ShaderBlendModes::PremultBlend:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA,
                                       RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA);
            break;
        case ShaderBlendModes::KeepColorSetAlpha:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_ZERO, RDIBlendFunc::BS_BLEND_ONE,
                                       RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_ZERO);
            break;
        case ShaderBlendModes::MulColorWithDestAlphaAndSetAlpha:
            gRDI->setBlendModeSeparate(true, RDIBlendFunc::BS_BLEND_ZERO, RDIBlendFunc::BS_BLEND_DEST_ALPHA,
                                       RDIBlendFunc::BS_BLEND_ONE, RDIBlendFunc::BS_BLEND_ZERO);
            break;
        default:
            break;
    }
    gRDI->setDepthTest(context->zEnable);
    gRDI->setDepthFunc(context->zFunc);
    // Alpha to coverage works on the samples of a multisampled target, so it stays off when the
    // configuration asks for none.
    gRDI->setAlphaToCoverage(config.sampleCount > 0 ? context->alphaToCoverage : false);

    // Where samplers and uniforms are looked up, in order.
    _materialList.clear();
    // The first entry that has a name wins, so the order is the priority: the model's material,
    // the material and its links, the active light's material, then the stage's. The shader's
    // default applies when none has it.
    if (modelMaterial != nullptr) _materialList.push_back(modelMaterial);
    for (MaterialResource* m = material; m != nullptr; m = m->getLink()) {
        // A link chain that comes back (refused by the material, but cheap to be sure of) ends here.
        if (_materialList.size() > 64) break;
        _materialList.push_back(m);
    }
    if (activeLight != nullptr && activeLight->material != nullptr && activeLight->material.getPtr() != material)
        _materialList.push_back(activeLight->material);
    if (stageMaterial != nullptr && stageMaterial != material) _materialList.push_back(stageMaterial);

    const std::vector<ShaderSampler>& samplers = shader->getSamplers();
    // Locations and samplers are parallel lists that share the index. A negative location means
    // this combination does not use the sampler, so the lookup can be skipped.
    for (size_t i = 0; i < samplers.size() && i < activeShader->customSamplerLocs.size(); ++i) {
        if (activeShader->customSamplerLocs[i] < 0) continue;
        const ShaderSampler& sampler = samplers[i];
        if (sampler.texUnit < 0) continue;
        const uint32_t unit = uint32_t(sampler.texUnit);

        uint32_t state = sampler.samplerState;
        if ((state & RDISamplerState::FILTER_TRILINEAR) && !config.trilinearFiltering)
            state &= ~uint32_t(RDISamplerState::FILTER_TRILINEAR);
        // Lowers the sampler's anisotropy to the configured limit and never raises it: with a
        // limit of 8, bits of 16 become 8 and bits of 4 stay.
        if ((state & RDISamplerState::ANISO_MASK) > maxAnisoBits)
            state = (state & ~uint32_t(RDISamplerState::ANISO_MASK)) | maxAnisoBits;

        TextureResource* texture = sampler.defaultTexture;
        int lod = -1;
        bool found = false;
        for (MaterialResource* m : _materialList) {
            for (const MatSampler& ms : m->getSamplers()) {
                if (ms.name != sampler.id) continue;
                // The LOD and the texture are found separately: the first material that sets a LOD
                // supplies it, even if it names no texture and the search goes on to a later one.
                if (ms.minLOD != -1 && lod == -1) lod = ms.minLOD;
                if (ms.texture != nullptr) {
                    if (ms.texture->isLoaded()) texture = ms.texture;
                    // Set even when the texture is not loaded yet: the search ends and the
                    // shader's default texture stands in, rather than a texture from a
                    // lower-priority material.
                    found = true;
                    break;
                }
            }
            if (found) break;
        }

        // A texture of the wrong kind is not bound; the other samplers are still handled.
        if (texture != nullptr && texture->getTexType() == sampler.type) {
            if (texture->getTexType() == TextureTypes::Tex2D) {
                const uint32_t rb = texture->getRBObject();
                if (rb != 0) {
                    if (rb == gRDI->getCurRenderBuffer()) {
                        // Sampling the buffer that is being drawn into is a feedback loop with
                        // undefined results in GL, so the default texture is bound instead.
                        gRDI->setTexture(unit, TextureResource::defTex2DObject, 0);
                    } else {
                        gRDI->setTexture(unit, gRDI->getRenderBufferTex(rb, 0), state);
                    }
                } else {
                    gRDI->setTexture(unit, texture->getTexObject(), state);
                }
            } else {
                gRDI->setTexture(unit, lod > 0 ? texture->getTexObjectLOD(lod) : texture->getTexObject(), state);
            }
        }

        // Runs after the material's texture was bound, so a pipeline buffer with the same sampler
        // name overrides it. It also serves samplers for which no material or default texture
        // exists.
        for (const PipeSamplerBinding& binding : pipeBindings) {
            if (std::strcmp(binding.sampler, sampler.id.c_str()) == 0) {
                gRDI->setTexture(unit, gRDI->getRenderBufferTex(binding.renderBuffer, binding.bufIndex), state);
                break;
            }
        }
    }

    const std::vector<ShaderUniform>& uniforms = shader->getUniforms();
    for (size_t i = 0; i < uniforms.size() && i < activeShader->customUniformLocs.size(); ++i) {
        const int loc = activeShader->customUniformLocs[i];
        if (loc < 0) continue;
        const ShaderUniform& uniform = uniforms[i];
        const float* values = uniform.defaultValues;
        bool found = false;
        for (MaterialResource* m : _materialList) {
            for (const MatUniform& mu : m->getUniforms()) {
                if (mu.name == uniform.id) {
                    values = mu.values;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        // Only single floats and four-component vectors are sent; a uniform of another size is
        // left untouched.
        if (uniform.size == 1) {
            gRDI->setShaderConst(loc, RDIShaderConstType::CONST_FLOAT, values);
        } else if (uniform.size == 4) {
            gRDI->setShaderConst(loc, RDIShaderConstType::CONST_FLOAT4, values);
        }
    }
    return true;
}

// Sends the engine's matrices and the active light's values to the bound program. GL keeps
// uniforms per program, so each combination remembers the stamp of its last upload and is skipped
// while shaderStamp has not moved. A negative location means the shader does not use that uniform.
void Renderer::commitGeneralUniforms() {
    if (activeShader == nullptr || gRDI == nullptr) return;
    ShaderCombination& sc = *activeShader;
    if (sc.lastUpdateStamp == shaderStamp) return;

    if (sc.uni_frameBufSize >= 0) {
        const float size[2] = {float(gRDI->getFbWidth()), float(gRDI->getFbHeight())};
        gRDI->setShaderConst(sc.uni_frameBufSize, RDIShaderConstType::CONST_FLOAT2, size);
    }
    if (sc.uni_viewMat >= 0) gRDI->setShaderConst(sc.uni_viewMat, RDIShaderConstType::CONST_FLOAT44, viewMat.x);
    if (sc.uni_viewMatInv >= 0)
        gRDI->setShaderConst(sc.uni_viewMatInv, RDIShaderConstType::CONST_FLOAT44, viewMatInv.x);
    if (sc.uni_projMat >= 0) gRDI->setShaderConst(sc.uni_projMat, RDIShaderConstType::CONST_FLOAT44, projMat.x);
    if (sc.uni_viewProjMat >= 0)
        gRDI->setShaderConst(sc.uni_viewProjMat, RDIShaderConstType::CONST_FLOAT44, viewProjMat.x);
    if (sc.uni_viewProjMatInv >= 0)
        gRDI->setShaderConst(sc.uni_viewProjMatInv, RDIShaderConstType::CONST_FLOAT44, viewProjMatInv.x);
    if (sc.uni_viewerPos >= 0) {
        // The translation of the inverse view matrix is the viewer's position in world space;
        // matrices are stored by columns, so it sits in elements 12 to 14.
        const float pos[3] = {viewMatInv.x[12], viewMatInv.x[13], viewMatInv.x[14]};
        gRDI->setShaderConst(sc.uni_viewerPos, RDIShaderConstType::CONST_FLOAT3, pos);
    }

    if (activeLight != nullptr) {
        const LightNode& light = *activeLight;
        if (sc.uni_lightPos >= 0) {
            const float pos[4] = {light.worldPos.x, light.worldPos.y, light.worldPos.z, light.radius[1]};
            gRDI->setShaderConst(sc.uni_lightPos, RDIShaderConstType::CONST_FLOAT4, pos);
        }
        if (sc.uni_lightDir >= 0) {
            // The fourth component is the cosine of half the opening angle, which a shader can
            // compare directly with a dot product. For 90 degrees it is about 0.707.
            const float dir[4] = {light.direction.x, light.direction.y, light.direction.z,
                                  std::cos(light.fieldOfView * 0.5f * kDegToRad)};
            gRDI->setShaderConst(sc.uni_lightDir, RDIShaderConstType::CONST_FLOAT4, dir);
        }
        if (sc.uni_lightColor >= 0) {
            const float color[3] = {light.color[0] * light.colorScale, light.color[1] * light.colorScale,
                                    light.color[2] * light.colorScale};
            gRDI->setShaderConst(sc.uni_lightColor, RDIShaderConstType::CONST_FLOAT3, color);
        }
        // The upload starts at the second split distance: a vec4 takes elements 1 to 4, and the
        // distance at index 0 is left out.
        if (sc.uni_shadowSplitDists >= 0)
            gRDI->setShaderConst(sc.uni_shadowSplitDists, RDIShaderConstType::CONST_FLOAT4, &splitDistances[1]);
        if (sc.uni_shadowMats >= 0)
            gRDI->setShaderConst(sc.uni_shadowMats, RDIShaderConstType::CONST_FLOAT44, shadowMatrices[0].x, 4);
        if (sc.uni_shadowMapSize >= 0)
            gRDI->setShaderConst(sc.uni_shadowMapSize, RDIShaderConstType::CONST_FLOAT, &shadowMapSizeValue);
        if (sc.uni_shadowBias >= 0)
            gRDI->setShaderConst(sc.uni_shadowBias, RDIShaderConstType::CONST_FLOAT, &light.shadowBias);
    }
    sc.lastUpdateStamp = shaderStamp;
}

// Stores the matrices for the following draws and derives the inverses and the combined matrix,
// where the view is applied before the projection. Raising shaderStamp marks the uniforms of all
// combinations as outdated, so this must be called after changing the active light and before
// setMaterial or commitGeneralUniforms.
void Renderer::setupViewMatrices(const Matrix4f& view, const Matrix4f& proj) {
    viewMat = view;
    projMat = proj;
    viewMatInv = view.inverted();
    viewProjMat = proj * view;
    viewProjMatInv = viewProjMat.inverted();
    ++shaderStamp;
}

}  // namespace Heron3D
