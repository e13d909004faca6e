// The renderer's set-up and own GPU objects, primitive shapes, overlays, the debug view and the end of
// a frame.
#include "renderer/frame/Renderer.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/RendererUtils.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"

#include <cmath>
#include <cstring>

namespace Heron3D {

namespace {

const float kDegToRad = 0.017453292f;

// The unit cube from (0,0,0) to (1,1,1), with vertices 0 to 3 on the z = 1 face and 4 to 7 on z =
// 0. Its origin is a corner, not the centre, because drawAABB scales by the box size and then
// moves to the box minimum.
const float kCubeVerts[8 * 3] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Two triangles per face, wound counter-clockwise seen from outside; a changed order would break
// face culling.
const uint16_t kCubeIndices[36] = {0, 1, 2, 2, 3, 0, 1, 5, 6, 6, 2, 1, 5, 4, 7, 7, 6, 5,
                                   4, 0, 3, 3, 7, 4, 3, 2, 6, 6, 7, 3, 4, 5, 1, 1, 0, 4};
// Closes the 12-sided base of the cone with 10 triangles over rim vertices 1 to 12. They run the
// opposite way round to the sides so that the base faces away from the apex.
const uint16_t kConeBaseIndices[30] = {10, 6, 2, 10, 8, 6, 10, 9,  8,  8, 7, 6,  6,  4,  2,
                                       6,  5, 4, 4,  3, 2, 2,  12, 10, 2, 1, 12, 12, 11, 10};
// One triangle that covers the whole unit square: the square's far corner (1,1) lies exactly on
// the long edge from (2,0) to (0,2), so there is no inner diagonal as with two triangles.
const float kFsTriVerts[9] = {0, 0, 1, 2, 0, 1, 0, 2, 1};

}  // namespace

// The old target goes first, since createShadowRB overwrites the id without destroying anything.
// When the new size cannot be made, the renderer is therefore left with no shadow target (id 0)
// and the result is false.
bool recreateShadowTarget(int size) {
    if (Modules::_renderer == nullptr) return false;
    Renderer& renderer = Modules::renderer();
    renderer.releaseShadowRB();
    return renderer.createShadowRB(uint32_t(size), uint32_t(size));
}

// Makes no GPU calls; init does that. An id of 0 means "no object", and the destructor and
// releaseShadowRB test for it, so an instance whose init failed early can still be destroyed.
Renderer::Renderer()
    : overlayVertices(nullptr),
      overlayBuffer(0),
      shadowTarget(0),
      frameCounter(1),
      neutralShadowTex(0),
      quadIndices(0),
      stageMaterial(nullptr),
      activeCamera(nullptr),
      activeLight(nullptr),
      activeShader(nullptr),
      activeTarget(nullptr),
      shaderStamp(1),
      maxAnisoBits(0),
      shadowMapSizeValue(0.0f),
      splitDistances{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      posOnlyLayout(0),
      overlayLayout(0),
      colorShaderColorLoc(0),
      cubeVB(0),
      cubeIB(0),
      sphereVB(0),
      sphereIB(0),
      coneVB(0),
      coneIB(0),
      fsTriVB(0) {}

Renderer::~Renderer() {
    // Taken back only while it is still this function, so a hook installed by other code stays in
    // place.
    if (EngineConfig::shadowTargetFunc == &recreateShadowTarget) EngineConfig::shadowTargetFunc = nullptr;
    releaseShadowRB();
    if (gRDI != nullptr) {
        if (neutralShadowTex != 0) gRDI->destroyTexture(neutralShadowTex);
        const uint32_t buffers[9] = {quadIndices, overlayBuffer, cubeVB, cubeIB, sphereVB,
                                     sphereIB,    coneVB,        coneIB, fsTriVB};
        // Zero ids belong to buffers that were never made, for example when init stopped at the
        // default shader.
        for (uint32_t buf : buffers) {
            if (buf != 0) gRDI->destroyBuffer(buf);
        }
    }
    neutralShadowTex = 0;
    releaseShaderComb(colorShader);
    releaseScratchBuf();
    delete[] overlayVertices;
    overlayVertices = nullptr;
    // Runs once per table entry, so a release function registered for two node types is called
    // twice.
    for (const RenderFuncListItem& item : drawFuncTable) {
        if (item.freeFunc != nullptr) item.freeFunc();
    }
    drawFuncTable.clear();
    overlayList.clear();
    pipeBindings.clear();
}

// The device has to come up first, because its caps decide what is created afterwards. A missing
// shadow map or neutral shadow texture does not fail the call; later code finds their ids at 0.
bool Renderer::init() {
    if (gRDI == nullptr || !gRDI->init()) return false;
    EngineLog& log = Modules::log();
    const RenderDeviceCaps& caps = gRDI->getCaps();
    if (!caps.floatTexSupported) log.writeWarning("Renderer: No floating point texture support available");
    if (!caps.npotSupported) log.writeWarning("Renderer: No non-Power-of-two texture support available");
    if (!caps.rtMultisampleSupported) log.writeWarning("Renderer: No multisampling for render targets available");

    VertexLayoutAttrib posOnly[1];
    posOnly[0].semanticName = "vertPos";
    posOnly[0].vbSlot = 0;
    posOnly[0].size = 3;
    posOnly[0].offset = 0;
    posOnlyLayout = gRDI->registerVertexLayout(1, posOnly);

    VertexLayoutAttrib overlay[2];
    overlay[0].semanticName = "vertPos";
    overlay[0].vbSlot = 0;
    overlay[0].size = 2;
    overlay[0].offset = 0;
    overlay[1].semanticName = "texCoords0";
    overlay[1].vbSlot = 0;
    overlay[1].size = 2;
    // Sizes count floats and offsets count bytes: the texture coordinates start after two 4-byte
    // floats. The whole vertex takes 16 bytes, the stride drawOverlays binds.
    overlay[1].offset = 8;
    overlayLayout = gRDI->registerVertexLayout(2, overlay);

    if (!createDefaultShader()) {
        log.writeError("Failed to compile default shaders");
        return false;
    }

    if (gRDI->getCaps().depthTexSupported) {
        const uint32_t size = uint32_t(Modules::config().shadowMapSize);
        if (!createShadowRB(size, size)) {
            log.writeWarning("Failed to create shadow map. disabling depth texture and shadowCompare caps");
            // With the caps cleared, createNeutralShadowTex and createDefaultDeviceResources below
            // skip their depth work instead of trying again.
            gRDI->getCapsRef().depthTexSupported = false;
            gRDI->getCapsRef().shadowCompareSupported = false;
        }
    }
    createNeutralShadowTex();

    overlayList.reserve(64);
    if (overlayVertices == nullptr) overlayVertices = new float[MaxOverlayVertices * 4];
    // drawOverlays uploads the whole array however little is queued, so the unused part needs
    // defined contents too.
    std::memset(overlayVertices, 0, sizeof(float) * MaxOverlayVertices * 4);

    // If the shadow target was made above, this adds only the two overlay buffers, as it creates a
    // target just when the id is 0.
    createDefaultDeviceResources();
    createPrimitives();
    useScratchBuf(4194304);
    gRDI->resetStates();

    Timer* frameTimer = Modules::stats().getTimer(EngineStats::FrameTime);
    // finalizeFrame measures the frame with this timer, so it has to be running before the first
    // frame ends.
    if (frameTimer != nullptr && !frameTimer->isEnabled()) frameTimer->setEnabled(true);
    // Installed last, so a renderer whose init failed never offers itself for a change of shadow
    // map size.
    EngineConfig::shadowTargetFunc = &recreateShadowTarget;
    return true;
}

// Shared by init and handleContextReset. The location of "color" belongs to one linked program, so
// it is looked up again after each compile. The device binding and activeShader are cleared
// together, because setShaderComb trusts activeShader to match what is bound.
bool Renderer::createDefaultShader() {
    if (!createShaderComb(gRDI->getDefaultVSCode(), gRDI->getDefaultFSCode(), colorShader)) return false;
    colorShaderColorLoc = gRDI->getShaderConstLoc(colorShader.deviceShader, "color");
    gRDI->bindShader(0);
    activeShader = nullptr;
    return true;
}

bool Renderer::createNeutralShadowTex() {
    if (!gRDI->getCaps().depthTexSupported) return false;
    neutralShadowTex = gRDI->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::DEPTH, false, false, false);
    if (neutralShadowTex == 0) return false;
    // The farthest depth in the 16-bit form the device uploads depth textures in.
    uint16_t farthest[16];
    // 0xFFFF is depth 1.0 in 16-bit form, and 4 x 4 texels make the 16 entries. No depth from 0 to
    // 1 lies beyond it, so the texture holds no occluder.
    for (uint16_t& texel : farthest) texel = 0xFFFF;
    return gRDI->uploadTextureData(neutralShadowTex, 0, 0, farthest);
}

void Renderer::initStates() {
    if (gRDI != nullptr) gRDI->initStates();
}

// Appends without looking for an earlier entry of the same node type, so a repeated registration
// leaves two entries.
void Renderer::registerRenderFunc(int nodeType, RenderFunc rf, RenderFuncRelease rl) {
    drawFuncTable.push_back(RenderFuncListItem{nodeType, rf, rl});
}

bool Renderer::createShaderComb(const char* vertexShader, const char* fragmentShader, ShaderCombination& sc) {
    return Heron3D::createShaderComb(vertexShader, fragmentShader, sc);
}

void Renderer::releaseShaderComb(ShaderCombination& sc) {
    // Needed because a combination can be compiled again into the same object, as happens to
    // colorShader after a context loss. With the old pointer kept, setShaderComb would see the
    // same address and skip binding the new program.
    if (activeShader == &sc) activeShader = nullptr;
    Heron3D::releaseShaderComb(sc);
}

// Skips the bind when the combination is already active; null binds program 0. Code that calls
// bindShader on the device directly must also update activeShader, as createDefaultShader does.
void Renderer::setShaderComb(ShaderCombination* sc) {
    if (sc == activeShader) return;
    gRDI->bindShader(sc != nullptr ? sc->deviceShader : 0);
    activeShader = sc;
}

// Overwrites the id without destroying the old target, so call releaseShadowRB first. Without
// depth texture support the result is false and the id stays 0.
bool Renderer::createShadowRB(uint32_t width, uint32_t height) {
    shadowTarget = 0;
    if (gRDI != nullptr && gRDI->getCaps().depthTexSupported)
        shadowTarget = gRDI->createRenderBuffer(width, height, TextureFormats::RGBA8, true, 0, 0);
    return shadowTarget != 0;
}

// The id is zeroed afterwards, so a second call destroys nothing.
void Renderer::releaseShadowRB() {
    if (shadowTarget != 0 && gRDI != nullptr) gRDI->destroyRenderBuffer(shadowTarget);
    shadowTarget = 0;
}

// Serves both init and handleContextReset. The shadow target is made only if there is none, but
// the two overlay buffers are always made and their ids overwritten, so a caller that already has
// them must destroy them first.
uint32_t Renderer::createDefaultDeviceResources() {
    if (gRDI->getCaps().depthTexSupported && shadowTarget == 0) {
        const uint32_t size = uint32_t(Modules::config().shadowMapSize);
        if (!createShadowRB(size, size)) {
            Modules::log().writeError("Failed to create shadow map");
            gRDI->getCapsRef().depthTexSupported = false;
            gRDI->getCapsRef().shadowCompareSupported = false;
        }
    }

    std::vector<uint16_t> indices(QuadIndexCount);
    for (uint32_t q = 0; q < MaxOverlayVertices / 4; ++q) {
        // Each quad becomes two triangles sharing a diagonal: q = 1 gives 4, 5, 6 and 6, 7, 4. The
        // largest index is 2,047, well inside 16 bits; a larger MaxOverlayVertices must keep it
        // below 65,536.
        const uint16_t v = uint16_t(q * 4);
        uint16_t* out = &indices[q * 6];
        out[0] = v;
        out[1] = uint16_t(v + 1);
        out[2] = uint16_t(v + 2);
        out[3] = uint16_t(v + 2);
        out[4] = uint16_t(v + 3);
        out[5] = v;
    }
    quadIndices = gRDI->createIndexBuffer(QuadIndexCount * sizeof(uint16_t), indices.data());
    // Created without data; drawOverlays fills it before each use.
    overlayBuffer = gRDI->createVertexBuffer(MaxOverlayVertices * 4 * sizeof(float), nullptr);
    return overlayBuffer;
}

// Overwrites all seven buffer ids, so existing shapes have to be destroyed first, as
// handleContextReset does.
void Renderer::createPrimitives() {
    cubeVB = gRDI->createVertexBuffer(sizeof(kCubeVerts), kCubeVerts);
    cubeIB = gRDI->createIndexBuffer(sizeof(kCubeIndices), kCubeIndices);

    // A unit sphere: an octahedron whose triangles are split in four twice, midpoints pushed outwards.
    std::vector<Vec3f> sphereVerts = {Vec3f(0.0f, 1.0f, 0.0f),      Vec3f(0.0f, -1.0f, 0.0f),
                                      Vec3f(-0.707f, 0.0f, 0.707f), Vec3f(0.707f, 0.0f, 0.707f),
                                      Vec3f(0.707f, 0.0f, -0.707f), Vec3f(-0.707f, 0.0f, -0.707f)};
    std::vector<uint16_t> sphereIdx = {2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 0, 2, 1, 3, 3, 1, 4, 4, 1, 5, 5, 1, 2};
    // Each pass turns one triangle into four: 8, then 32, then 128, which is 384 indices.
    // Midpoints are not shared between neighbours, so every split adds three vertices: 6 + 24 + 96
    // = 126.
    for (int pass = 0; pass < 2; ++pass) {
        // Counted before the loop, so the triangles appended in this pass are not split until the
        // next one.
        const size_t triangles = sphereIdx.size() / 3;
        for (size_t t = 0; t < triangles; ++t) {
            // Copied out because the slots are overwritten below and the insert may move the
            // vector's storage.
            const uint16_t a = sphereIdx[t * 3], b = sphereIdx[t * 3 + 1], c = sphereIdx[t * 3 + 2];
            const uint16_t mab = uint16_t(sphereVerts.size());
            sphereVerts.push_back(((sphereVerts[a] + sphereVerts[b]) * 0.5f).normalized());
            const uint16_t mbc = uint16_t(sphereVerts.size());
            sphereVerts.push_back(((sphereVerts[b] + sphereVerts[c]) * 0.5f).normalized());
            const uint16_t mca = uint16_t(sphereVerts.size());
            sphereVerts.push_back(((sphereVerts[c] + sphereVerts[a]) * 0.5f).normalized());
            const uint16_t extra[9] = {a, mab, mca, mab, b, mbc, mbc, c, mca};
            sphereIdx.insert(sphereIdx.end(), extra, extra + 9);
            // The middle triangle takes the slot of the original, while the three corner triangles
            // were appended above.
            sphereIdx[t * 3] = mab;
            sphereIdx[t * 3 + 1] = mbc;
            sphereIdx[t * 3 + 2] = mca;
        }
    }
    _sphereVertexCount = uint32_t(sphereVerts.size());
    _sphereIndexCount = uint32_t(sphereIdx.size());
    sphereVB = gRDI->createVertexBuffer(uint32_t(sphereVerts.size() * sizeof(Vec3f)), sphereVerts.data());
    sphereIB = gRDI->createIndexBuffer(uint32_t(sphereIdx.size() * sizeof(uint16_t)), sphereIdx.data());

    // Apex at the origin and a rim of radius 1 at z = -1, so the cone opens along the negative z
    // axis. drawCone stretches this shape to its height and radius.
    float coneVerts[13 * 3];
    coneVerts[0] = coneVerts[1] = coneVerts[2] = 0.0f;
    for (int i = 0; i < 12; ++i) {
        const float angle = float(i) * 30.0f * kDegToRad;
        coneVerts[(i + 1) * 3 + 0] = -std::sin(angle);
        coneVerts[(i + 1) * 3 + 1] = std::cos(angle);
        coneVerts[(i + 1) * 3 + 2] = -1.0f;
    }
    uint16_t coneIdx[66];
    for (int i = 0; i < 12; ++i) {
        coneIdx[i * 3] = 0;
        coneIdx[i * 3 + 1] = uint16_t(i + 1);
        // The last side wraps round: i = 11 joins rim vertex 12 back to vertex 1.
        coneIdx[i * 3 + 2] = uint16_t(i == 11 ? 1 : i + 2);
    }
    // The 12 sides fill the first 36 indices and the base the other 30, giving the 66 that
    // drawCone passes.
    std::memcpy(coneIdx + 36, kConeBaseIndices, sizeof(kConeBaseIndices));
    coneVB = gRDI->createVertexBuffer(sizeof(coneVerts), coneVerts);
    coneIB = gRDI->createIndexBuffer(sizeof(coneIdx), coneIdx);

    fsTriVB = gRDI->createVertexBuffer(sizeof(kFsTriVerts), kFsTriVerts);
}

void Renderer::handleContextReset() {
    // The device resets before anything else, since all the calls below go through it.
    gRDI->handleContextReset();
    gRDI->initStates();
    activeShader = nullptr;

    gRDI->destroyBuffer(quadIndices);
    gRDI->destroyBuffer(overlayBuffer);
    quadIndices = overlayBuffer = 0;
    // Has to precede createDefaultDeviceResources, which makes a shadow target only when the id is
    // 0.
    releaseShadowRB();
    createDefaultDeviceResources();

    uint32_t* shapes[7] = {&cubeVB, &cubeIB, &sphereVB, &sphereIB, &coneVB, &coneIB, &fsTriVB};
    for (uint32_t* buf : shapes) {
        gRDI->destroyBuffer(*buf);
        *buf = 0;
    }
    createPrimitives();

    // The neutral shadow texture and the default colour shader were GPU objects of the old context too.
    if (neutralShadowTex != 0) gRDI->destroyTexture(neutralShadowTex);
    neutralShadowTex = 0;
    createNeutralShadowTex();
    releaseShaderComb(colorShader);
    if (!createDefaultShader()) Modules::log().writeError("Failed to compile default shaders");
    gRDI->resetStates();
}

uint8_t* Renderer::useScratchBuf(uint32_t minSize) { return Heron3D::useScratchBuf(minSize); }

// ---------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------

void Renderer::drawPrimitive(uint32_t vb, uint32_t ib, uint32_t numIndices, uint32_t numVerts, const Matrix4f& world) {
    // A negative location means the shader has no such uniform. The caller binds the shader and
    // sets its other uniforms beforehand; only the world matrix is set here.
    if (activeShader != nullptr && activeShader->uni_worldMat >= 0)
        gRDI->setShaderConst(activeShader->uni_worldMat, RDIShaderConstType::CONST_FLOAT44, world.x);
    gRDI->setVertexBuffer(0, vb, 0, 12);
    gRDI->setIndexBuffer(ib, RDIIndexFormat::IDXFMT_16);
    gRDI->setVertexLayout(posOnlyLayout);
    gRDI->drawIndexed(RDIPrimType::PRIM_TRILIST, 0, numIndices, 0, numVerts);
}

void Renderer::drawAABB(const Vec3f& bbMin, const Vec3f& bbMax) {
    const Vec3f size = bbMax - bbMin;
    // Scale first, then move: for a box from (2,0,0) to (5,1,1), the cube corner (1,0,0) becomes
    // (3,0,0) and ends at (5,0,0).
    const Matrix4f world = Matrix4f::TransMat(bbMin.x, bbMin.y, bbMin.z) * Matrix4f::ScaleMat(size.x, size.y, size.z);
    drawPrimitive(cubeVB, cubeIB, 36, 8, world);
}

void Renderer::drawSphere(const Vec3f& pos, float radius) {
    const Matrix4f world = Matrix4f::TransMat(pos.x, pos.y, pos.z) * Matrix4f::ScaleMat(radius, radius, radius);
    drawPrimitive(sphereVB, sphereIB, _sphereIndexCount, _sphereVertexCount, world);
}

void Renderer::drawCone(float height, float radius, const Matrix4f& transMat) {
    // With height 10 and radius 5, the rim vertex (0,1,-1) lands at (0,5,-10) before transMat
    // places it in the world.
    const Matrix4f world = transMat * Matrix4f::ScaleMat(radius, radius, height);
    drawPrimitive(coneVB, coneIB, 66, 13, world);
}

// ---------------------------------------------------------------------------
// Overlays
// ---------------------------------------------------------------------------

void Renderer::showOverlays(const float* verts, int vertCount, const float* colorRGBA, MaterialResource* material,
                            int flags) {
    if (verts == nullptr || vertCount <= 0 || overlayVertices == nullptr) return;
    // Batches lie in the array without gaps, so the end of the last one is the first free vertex.
    const uint32_t used = overlayList.empty() ? 0 : overlayList.back().firstVertex + overlayList.back().vertexCount;
    const uint32_t count = uint32_t(vertCount);
    // A call that does not fit is dropped whole: with 2,040 vertices queued, 12 more would make
    // 2,052, and none of them is taken.
    if (count > MaxOverlayVertices || used + count > MaxOverlayVertices) return;

    std::memcpy(overlayVertices + used * 4, verts, size_t(count) * 4 * sizeof(float));
    const float color[4] = {colorRGBA[0], colorRGBA[1], colorRGBA[2], colorRGBA[3]};
    if (!overlayList.empty()) {
        OverlayBatch& last = overlayList.back();
        // Only the last batch is considered for merging, which keeps the overlays in the order
        // they were queued. The colours are compared byte for byte; a mismatch costs no more than
        // an extra draw call.
        if (last.material.getPtr() == material && last.flags == flags &&
            std::memcmp(last.color, color, sizeof(color)) == 0) {
            last.vertexCount += count;
            return;
        }
    }
    OverlayBatch batch;
    batch.material = material;
    batch.firstVertex = used;
    batch.vertexCount = count;
    std::memcpy(batch.color, color, sizeof(color));
    batch.flags = flags;
    overlayList.push_back(batch);
}

void Renderer::drawOverlays(const std::string& shaderContext) {
    if (overlayList.empty()) return;
    const OverlayBatch& lastBatch = overlayList.back();
    if (lastBatch.firstVertex + lastBatch.vertexCount == 0 || activeCamera == nullptr) return;

    gRDI->updateBufferData(overlayBuffer, 0, MaxOverlayVertices * 4 * sizeof(float), overlayVertices);
    gRDI->setVertexBuffer(0, overlayBuffer, 0, 16);
    gRDI->setIndexBuffer(quadIndices, RDIIndexFormat::IDXFMT_16);

    const float aspect = float(activeCamera->viewportWidth) / float(activeCamera->viewportHeight);
    Matrix4f proj;
    // Maps x from 0 to the aspect ratio and y from 0 to 1, with y pointing down. At 1280 x 800 the
    // aspect is 1.6, so (0,0) goes to the top left (-1,1) and (1.6,1) to the bottom right (1,-1).
    // This replaces the camera's matrices.
    proj.x[0] = 2.0f / aspect;
    proj.x[5] = -2.0f;
    proj.x[10] = -1.0f;
    proj.x[12] = -1.0f;
    proj.x[13] = 1.0f;
    proj.x[14] = -0.0f;
    setupViewMatrices(Matrix4f(), proj);

    MaterialResource* boundMaterial = nullptr;
    bool bound = false;
    for (const OverlayBatch& batch : overlayList) {
        // Neighbouring batches with the same material share one setup. After a failed setMaterial,
        // `bound` stays false, so the batch is skipped and the next one tries again even with the
        // same material.
        if (!bound || batch.material.getPtr() != boundMaterial) {
            boundMaterial = batch.material;
            bound = setMaterial(batch.material, nullptr, shaderContext);
            if (!bound) continue;
            gRDI->setVertexLayout(overlayLayout);
        }
        if (activeShader != nullptr && activeShader->uni_olayColor >= 0)
            gRDI->setShaderConst(activeShader->uni_olayColor, RDIShaderConstType::CONST_FLOAT4, batch.color);
        // Four vertices use six indices: a batch at vertex 8 with 4 vertices draws 6 indices from
        // index 12, which name vertices 8 to 11. This relies on vertices being queued in whole
        // quads.
        gRDI->drawIndexed(RDIPrimType::PRIM_TRILIST, batch.firstVertex * 6 / 4, batch.vertexCount * 6 / 4,
                          batch.firstVertex, batch.vertexCount);
    }
}

// Drawing does not empty the queue, so overlays reappear until this is called. The vertices stay
// in the array but are overwritten, as showOverlays starts at 0 when the list is empty.
void Renderer::clearOverlays() { overlayList.clear(); }

// ---------------------------------------------------------------------------
// Debug view and the end of a frame
// ---------------------------------------------------------------------------

void Renderer::renderDebugView() {
    CameraNode* cam = activeCamera;
    if (cam == nullptr) return;
    SceneManager& sceneMan = Modules::sceneMan();

    gRDI->setRenderBuffer(0);
    setMaterial(nullptr, nullptr, "");
    gRDI->setFillMode(RDIFillMode::RS_FILL_WIREFRAME);
    gRDI->clear(RenderDevice::CLR_COLOR_RT0 | RenderDevice::CLR_DEPTH, nullptr, 1.0f);

    sceneMan.updateRenderableQueue(cam->frustum, nullptr, RenderingOrder::None, SceneNodeFlags::SkipDraw);
    setupViewMatrices(cam->viewMat, cam->projMat);
    drawRenderables("", "", true, &cam->frustum, nullptr, RenderingOrder::None, -1);

    // Wireframe is still on here, and without culling the edges on the far side of each box are
    // drawn too.
    gRDI->setCullMode(RDICullMode::RS_CULL_NONE);
    setMaterial(nullptr, nullptr, "");
    // Uniforms go to the bound program, so the shader is bound before the general uniforms and the
    // colours are set.
    setShaderComb(&colorShader);
    commitGeneralUniforms();
    const Matrix4f identity;
    if (colorShader.uni_worldMat >= 0)
        gRDI->setShaderConst(colorShader.uni_worldMat, RDIShaderConstType::CONST_FLOAT44, identity.x);
    const float gray[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    gRDI->setShaderConst(colorShaderColorLoc, RDIShaderConstType::CONST_FLOAT4, gray);
    // A copy: drawing must not depend on the queue staying as it is.
    const RenderQueue queue = sceneMan.getRenderQueue();
    for (const RenderQueueItem& item : queue) {
        const BoundingBox box = item.sceneNode->getBBox();
        drawAABB(box.min, box.max);
    }

    // Additive blending: each layer adds a quarter of full yellow, so overlapping lights look
    // brighter and their drawing order does not matter.
    gRDI->setBlendMode(true, RDIBlendFunc::BS_BLEND_SRC_ALPHA, RDIBlendFunc::BS_BLEND_ONE);
    gRDI->setFillMode(RDIFillMode::RS_FILL_SOLID);
    // Dropping the front faces leaves the far side of each volume, so a light still shows when the
    // camera is inside it.
    gRDI->setCullMode(RDICullMode::RS_CULL_FRONT);
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 0.25f};
    gRDI->setShaderConst(colorShaderColorLoc, RDIShaderConstType::CONST_FLOAT4, yellow);
    for (const h3dBgfx::VisibleLightItem& item : Modules::visScene().getVisibleLights()) {
        if (item.node == nullptr || item.node->getType() != SceneNodeTypes::Light) continue;
        const LightNode& light = *static_cast<const LightNode*>(item.node);
        const float r = light.radius[0];
        // The base radius comes from half the opening angle: 90 degrees and r = 10 give tan 45 = 1
        // and a base radius of 10. At 180 degrees the tangent has no finite value, so wide lights
        // are drawn as spheres.
        if (light.fieldOfView < 180.0f) {
            drawCone(r, r * std::tan(light.fieldOfView * 0.5f * kDegToRad), light.getAbsTrans());
        } else {
            drawSphere(light.worldPos, r);
        }
    }

    // Puts back-face culling and opaque drawing back for whatever is drawn next; solid fill was
    // already restored above.
    gRDI->setCullMode(RDICullMode::RS_CULL_BACK);
    gRDI->setBlendMode(false);
}

void Renderer::finishRendering() {
    gRDI->setRenderBuffer(0);
    setMaterial(nullptr, nullptr, "");
    gRDI->resetStates();
    gRDI->finishRendering();
}

void Renderer::finalizeFrame() {
    ++frameCounter;
    StatManager& stats = Modules::stats();
    stats.getStat(EngineStats::FrameTime, true);
    Timer* timer = stats.getTimer(EngineStats::FrameTime);
    if (timer == nullptr) return;
    // Adds the time since the last start (while running) and restarts the clock.
    const float elapsed = timer->getElapsedTimeMS();
    stats.incStat(EngineStats::FrameTime, elapsed);
    timer->reset();
}

}  // namespace Heron3D
