// The renderer: turns one camera's view of the scene into GPU work by running the camera's pipeline
// stage by stage, with the geometry and light passes, shadow maps, material binding and the engine
// uniforms every shader receives; it also owns the GPU objects of its own (default colour shader,
// primitive shapes, overlay buffers, shadow target, neutral shadow texture) and rebuilds them after a
// loss of the GL context. One instance, Modules::_renderer, on the GL thread.
#pragma once

#include "renderer/math/Frustum.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"
#include "renderer/shader/ShaderCombination.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

class CameraNode;
class LightNode;

// The draw function of one node type: draws render-queue items first to last (both inclusive).
typedef void (*RenderFunc)(uint32_t firstItem, uint32_t lastItem, const std::string& shaderContext,
                           const std::string& theClass, bool debugView, const Frustum* frust1, const Frustum* frust2,
                           RenderingOrder::List order);
typedef void (*RenderFuncRelease)();

struct RenderFuncListItem {
    int nodeType;
    RenderFunc drawFunc;
    RenderFuncRelease freeFunc;  // may be null
};

// A render-target buffer that the pipeline binds to a shader sampler by name.
struct PipeSamplerBinding {
    char sampler[64];       // zero-terminated, at most 63 characters
    uint32_t renderBuffer;  // device render buffer
    uint32_t bufIndex;      // colour buffer 0 to 3, or 32 for the depth buffer
};

struct OverlayBatch {
    SmartResPtr<MaterialResource> material;
    uint32_t firstVertex, vertexCount;
    float color[4];
    int flags;  // stored, not read when drawing
};

class Renderer {
public:
    static const uint32_t MaxOverlayVertices = 2048;  // four floats each: x, y, u, v
    static const uint32_t QuadIndexCount = MaxOverlayVertices / 4 * 6;
    // Sampler state of the shadow lookups: bilinear, clamped on all axes, depth comparison.
    static const uint32_t ShadowSamplerState = 0xD40;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- Set-up and GPU objects ---
    // Device, layouts, default shader, shadow target, neutral shadow texture, overlay and primitive
    // buffers; false when the device or the default shader fails.
    bool init();
    void initStates();
    void registerRenderFunc(int nodeType, RenderFunc rf, RenderFuncRelease rl);
    bool createShaderComb(const char* vertexShader, const char* fragmentShader, ShaderCombination& sc);
    void releaseShaderComb(ShaderCombination& sc);
    void setShaderComb(ShaderCombination* sc);
    bool createShadowRB(uint32_t width, uint32_t height);
    void releaseShadowRB();
    uint32_t createDefaultDeviceResources();
    void createPrimitives();
    // After the device has forgotten its GL names: every GPU object of the renderer made anew.
    void handleContextReset();
    uint8_t* useScratchBuf(uint32_t minSize);

    // --- Shapes (drawn with the bound shader) ---
    void drawAABB(const Vec3f& bbMin, const Vec3f& bbMax);
    void drawSphere(const Vec3f& pos, float radius);
    void drawCone(float height, float radius, const Matrix4f& transMat);

    // --- Overlays ---
    // Queues `vertexCount` vertices (x, y, u, v) as quads; dropped when the queue would exceed 2,048
    // vertices or the count is not positive.
    void showOverlays(const float* verts, int vertCount, const float* colorRGBA, MaterialResource* material, int flags);
    void drawOverlays(const std::string& shaderContext);
    void clearOverlays();

    // --- The frame ---
    void render(CameraNode* camNode);
    void finishRendering();
    void finalizeFrame();
    void renderDebugView();

    void drawRenderables(const std::string& shaderContext, const std::string& theClass, bool debugView,
                         const Frustum* frust1, const Frustum* frust2, RenderingOrder::List order, int occSet);
    void drawLightGeometry(const std::string& shaderContext, const std::string& theClass, bool noShadows,
                           RenderingOrder::List order, int occSet);
    // The one-light forward pass (the name is spelled with three o's).
    void doForwardLightLooop2(const std::vector<PipeCmdParam>& params, int occSet);
    void drawLightShapes(const std::string& shaderContext, bool noShadows, int occSet);

    bool setMaterial(MaterialResource* material, MaterialResource* modelMaterial, const std::string& shaderContext);
    void commitGeneralUniforms();
    void setupViewMatrices(const Matrix4f& viewMat, const Matrix4f& projMat);
    void bindPipeBuffer(uint32_t rbObj, const std::string& sampler, uint32_t bufIndex);
    void clear(bool depth, bool buf0, bool buf1, bool buf2, bool buf3, float r, float g, float b, float a);
    void drawFSQuad(Resource* matRes, const std::string& shaderContext);

    // --- Shadow maps ---
    void updateShadowMap(bool restore);
    void setupShadowMap(bool noShadows);
    // The crop of the light's projection to the casters inside the slice; with no caster there (or
    // none inside the slice's bounds) the identity, and `noCasters` (when given) is set.
    Matrix4f calcCropMatrix(const Frustum& frustSlice, const Vec3f& lightPos, const Matrix4f& lightViewProjMat,
                            bool* noCasters = nullptr);

    // --- Fields (draw functions and extensions read them directly) ---
    std::vector<RenderFuncListItem> drawFuncTable;
    Matrix4f viewMat, viewMatInv, projMat, viewProjMat, viewProjMatInv;
    std::vector<PipeSamplerBinding> pipeBindings;
    std::vector<OverlayBatch> overlayList;
    float* overlayVertices;
    uint32_t overlayBuffer;
    uint32_t shadowTarget;
    uint32_t frameCounter;
    uint32_t neutralShadowTex;
    uint32_t quadIndices;
    MaterialResource* stageMaterial;
    CameraNode* activeCamera;
    LightNode* activeLight;
    ShaderCombination* activeShader;
    RenderTarget* activeTarget;
    uint32_t shaderStamp;
    uint32_t maxAnisoBits;
    float shadowMapSizeValue;
    float splitDistances[5];
    Matrix4f shadowMatrices[4];
    uint32_t posOnlyLayout, overlayLayout;
    ShaderCombination colorShader;
    int colorShaderColorLoc;
    uint32_t cubeVB, cubeIB, sphereVB, sphereIB, coneVB, coneIB, fsTriVB;

private:
    void runCommand(const PipelineCommand& command);
    void switchTarget(RenderTarget* target);
    void bindCameraOutput();
    void setLightScissor(LightNode& light);
    void drawPrimitive(uint32_t vb, uint32_t ib, uint32_t numIndices, uint32_t numVerts, const Matrix4f& world);
    bool createNeutralShadowTex();
    bool createDefaultShader();
    void beginGPUTimer(int stat);
    void endGPUTimer(int stat);

    h3dBgfx::sFrustumList _frustums;
    std::vector<MaterialResource*> _materialList;
    // Set while the last target switch named a target whose render buffer could not be made: what
    // would draw into it is skipped.
    bool _targetUnavailable = false;
    uint32_t _sphereIndexCount = 0, _sphereVertexCount = 0;
};

// Renderer::createShadowRB at a new size for the engine option; installed while the renderer lives.
bool recreateShadowTarget(int size);

}  // namespace Heron3D
