// One frame of 500 mesh nodes (one material, two shader contexts so two GPU programs, one geometry)
// into a 32 x 32 window through the pipeline, beside a raw GLES2 loop that issues the same draws with
// the same programs, buffers and uniforms. Both run on Mesa's llvmpipe in the same process; the
// renderer's frame should take at most 1.5 times the raw loop.
#include "bench/renderer/BenchRatio.h"
#include "host/egl/EglContext.h"
#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/SceneManager.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Heron3D;

namespace {

// Draws the same 500 boxes in two passes, once through the renderer's pipeline and once with bare
// GL calls, and compares the times. Both benchmarks share one scene, built on first use. The raw
// one takes its programs, buffers and matrices from that scene, so the renderer must have loaded
// and rendered it beforehand, which the set-up does. The raw loop repeats by hand the states
// written in the shader and pipeline texts below, so a change there has to be carried over to it.
const int kNodes = 500;
const int kSize = 32;

// AMBIENT lays down colour and depth; ADD then adds to the colour without writing depth. With the
// material's red of 0.8, a pixel gets 0.8 x 0.5 = 0.4 from the first pass and 0.2 more from the
// second, 0.6 in all.
const char* kShader = R"([[PARAMETERS]]
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS;
	PixelShader = compile FS_AMBIENT;
}
context ADD
{
	VertexShader = compile VS;
	PixelShader = compile FS_ADD;
	ZWriteEnable = false;
	BlendMode = Add;
}

[[VS]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
void main() {
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
}

[[FS_AMBIENT]]
precision mediump float;
uniform vec4 matDiffuseCol;
void main() {
	gl_FragColor = matDiffuseCol * 0.5;
}

[[FS_ADD]]
precision mediump float;
uniform vec4 matDiffuseCol;
void main() {
	gl_FragColor = matDiffuseCol * 0.25;
}
)";

// The source must be the name under which setUp adds the shader. The four values are repeated as
// the colour of the raw loop.
const char* kMaterial = R"(<Material>
  <Shader source="bench.shader"/>
  <Uniform name="matDiffuseCol" a="0.8" b="0.6" c="0.4" d="1"/>
</Material>)";

// Two DrawGeometry commands over 500 meshes make the 1,000 batches that setUp checks for.
const char* kPipeline = R"(<Pipeline><CommandQueue><Stage id="Frame">
  <ClearTarget depthBuf="true" colBuf0="true" col_A="1"/>
  <DrawGeometry context="AMBIENT"/>
  <DrawGeometry context="ADD"/>
</Stage></CommandQueue></Pipeline>)";

std::string boxBytes() {
    std::vector<Vec3f> pos;
    std::vector<uint32_t> idx;
    // The three low bits of i choose the signs of x, y and z, so corner 5 (binary 101) is (0.2,
    // -0.2, 0.2). The face table below relies on this numbering.
    for (int i = 0; i < 8; ++i) pos.push_back(Vec3f(i & 1 ? 0.2f : -0.2f, i & 2 ? 0.2f : -0.2f, i & 4 ? 0.2f : -0.2f));
    const uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    idx.assign(faces, faces + 36);
    h3dfix::GeometryWriter w;
    w.positions(pos).triangles(idx);
    return w.bytes();
}

// Adds a resource under a name and fills it from memory, so no files are read. The load's result
// is not passed on; setUp judges the scene by its batch count.
H3DRes addLoaded(int type, const char* name, const std::string& data) {
    const H3DRes res = h3dAddResource(type, name, 0);
    h3dLoadResource(res, data.data(), int(data.size()));
    return res;
}

struct Scene {
    hostegl::EglContext context;
    H3DNode camera = 0;
    H3DRes geometry = 0, shader = 0;
    std::vector<H3DNode> meshes;

    bool setUp() {
        // Must be set before the context is created, since llvmpipe reads it when it starts. Zero
        // keeps rasterising on the calling thread; a value from the environment wins.
        setenv("LP_NUM_THREADS", "0", 0);
        // The order matters: the renderer's start needs a current GL context.
        if (!context.create(kSize, kSize) || !h3dInit(nullptr)) return false;
        shader = addLoaded(H3DResTypes::Shader, "bench.shader", kShader);
        const H3DRes material = addLoaded(H3DResTypes::Material, "bench.material.xml", kMaterial);
        const H3DRes pipeline = addLoaded(H3DResTypes::Pipeline, "bench.pipeline.xml", kPipeline);
        geometry = addLoaded(H3DResTypes::Geometry, "box.geo", boxBytes());
        for (int i = 0; i < kNodes; ++i) {
            const H3DNode model = h3dAddModelNode(H3DRootNode, "box", geometry);
            // 36 indices over vertices 0 to 7 are exactly what boxBytes writes, so the two must
            // change together.
            const H3DNode mesh = h3dAddMeshNode(model, "box", material, 0, 0, 36, 0, 7);
            // Lays the boxes out in 25 columns and 20 rows: mesh 0 stands at (-12, -10) and mesh
            // 499 at (12, 9). At depth 30 a 60 degree view reaches about 17 units to each side, so
            // no box is outside it and the batch count comes out whole.
            h3dSetNodeTransform(model, float(i % 25) - 12.0f, float(i / 25) - 10.0f, -30.0f, 0, 0, 0, 1, 1, 1);
            meshes.push_back(mesh);
        }
        camera = h3dAddCameraNode(H3DRootNode, "camera", pipeline);
        h3dSetupCameraView(camera, 60.0f, 1.0f, 0.5f, 100.0f);
        h3dSetNodeParamI(camera, H3DCamera::ViewportWidthI, kSize);
        h3dSetNodeParamI(camera, H3DCamera::ViewportHeightI, kSize);
        h3dRender(camera);  // compiles both programs
        // Proves that every mesh was drawn in both contexts; anything but 1,000 batches fails the
        // set-up.
        return h3dGetStat(H3DStats::BatchCount, true) == float(2 * kNodes);
    }
};

// Builds the scene once and never frees it, so the GL context and the handles stay valid until the
// process ends. A failed set-up ends the program, so callers need no check.
Scene& scene() {
    static Scene* s = nullptr;
    if (s == nullptr) {
        s = new Scene();
        if (!s->setUp()) {
            std::fprintf(stderr, "benchmark set-up failed\n");
            std::exit(1);
        }
    }
    return *s;
}

void BM_RendererFrame500Meshes(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        h3dRender(s.camera);
        h3dFinalizeFrame();
        // Waits for the GL work to complete, so that rasterising is timed in the iteration that
        // caused it.
        glFinish();
    }
    // Items are meshes, not draws: each one is drawn twice per frame.
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_RawGLES2Frame500Draws(benchmark::State& state) {
    Scene& s = scene();
    // The renderer's own GPU objects: its two programs, the geometry's buffers, every mesh's world
    // matrix and the camera's view-projection, issued as plain GL calls.
    const ShaderResource* shader = static_cast<ShaderResource*>(Modules::resMan().resolveResHandle(s.shader));
    std::vector<uint32_t> combs;
    for (const ShaderProgram& program : shader->getPrograms())
        for (const ShaderCombination& comb : program.combinations) combs.push_back(comb.deviceShader);
    // The loop below treats the first program as the opaque pass and the second as the additive
    // one, so both the number and the order of the programs matter.
    if (combs.size() != 2) {
        state.SkipWithError("expected two programs");
        return;
    }
    const GeometryResource* geo = static_cast<GeometryResource*>(Modules::resMan().resolveResHandle(s.geometry));
    std::vector<const float*> worlds;
    for (H3DNode mesh : s.meshes) {
        const float* abs = nullptr;
        h3dGetNodeTransMats(mesh, nullptr, &abs);
        // Keeps the pointer handed out, not a copy of the matrix, so the nodes must stay in place
        // while the loop runs.
        worlds.push_back(abs);
    }
    float proj[16];
    h3dGetCameraProjMat(s.camera, proj);  // the camera sits at the origin: the view is the identity
    const float color[4] = {0.8f, 0.6f, 0.4f, 1.0f};

    // The GL names of the geometry's buffers, read back after the device bound them once.
    GLint posBuffer = 0, indexBuffer = 0;
    gRDI->beginRendering();
    gRDI->bindShader(combs[0]);
    gRDI->setVertexBuffer(0, geo->getPosVBuf(), 0, 12);
    gRDI->setIndexBuffer(geo->getIndexBuf(), RDIIndexFormat::IDXFMT_16);
    gRDI->setVertexLayout(MeshNode::getVertexLayout());
    gRDI->commitStates();
    const GLuint program0 = gRDI->getShader(combs[0])->glProgramName;
    // GL records the vertex buffer per attribute, so the query needs the location of vertPos in
    // the program that was bound.
    glGetVertexAttribiv(GLuint(glGetAttribLocation(program0, "vertPos")), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING,
                        &posBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indexBuffer);
    gRDI->bindShader(0);
    gRDI->resetStates();
    // The type given to glDrawElements must match the width of the stored indices, or they would
    // be misread.
    const GLenum indexType = geo->useShortIndices() ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

    struct Pass {
        GLuint program;
        GLint viewProj, world, color, pos;
    };
    std::vector<Pass> passes;
    // Locations may differ between programs, so each is asked separately. Doing it here keeps the
    // lookups out of the timing.
    for (uint32_t comb : combs) {
        Pass p;
        p.program = gRDI->getShader(comb)->glProgramName;
        p.viewProj = glGetUniformLocation(p.program, "viewProjMat");
        p.world = glGetUniformLocation(p.program, "worldMat");
        p.color = glGetUniformLocation(p.program, "matDiffuseCol");
        p.pos = glGetAttribLocation(p.program, "vertPos");
        passes.push_back(p);
    }

    for (auto _ : state) {
        glViewport(0, 0, kSize, kSize);
        // glClear obeys the depth mask, and the second pass of the previous iteration left it off;
        // without this line the depth buffer would keep its old contents.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // The second pass draws the same triangles at equal depth, which GL_LESS would reject.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        for (size_t k = 0; k < passes.size(); ++k) {
            const Pass& p = passes[k];
            if (k == 0) {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            } else {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
                glDepthMask(GL_FALSE);
            }
            glUseProgram(p.program);
            // Uniform values belong to the program in use, so they are set again after each
            // switch.
            glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, proj);
            glUniform4fv(p.color, 1, color);
            glBindBuffer(GL_ARRAY_BUFFER, GLuint(posBuffer));
            // The pointer call captures the buffer bound at that moment, so the bind must come
            // first. The stride of 12 is three floats of 4 bytes.
            glVertexAttribPointer(GLuint(p.pos), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glEnableVertexAttribArray(GLuint(p.pos));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(indexBuffer));
            for (int i = 0; i < kNodes; ++i) {
                // Only the world matrix changes between draws; two passes of 500 give the same
                // 1,000 draws as the renderer.
                glUniformMatrix4fv(p.world, 1, GL_FALSE, worlds[size_t(i)]);
                glDrawElements(GL_TRIANGLES, 36, indexType, nullptr);
            }
        }
        glFinish();
    }
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    state.SetItemsProcessed(state.iterations() * kNodes);
}

}  // namespace

BENCHMARK(BM_RendererFrame500Meshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLES2Frame500Draws)->Unit(benchmark::kMicrosecond);
// Registered last, so it runs after the raw loop and shows whether the first figure was affected
// by running early. It needs its own name because the reporter keeps one time per name, and this
// run would otherwise replace the first.
BENCHMARK(BM_RendererFrame500Meshes)->Unit(benchmark::kMicrosecond)->Name("BM_RendererFrame500Meshes/again");
int main(int argc, char** argv) {
    return benchratio::runAndReport(argc, argv,
                                    {{"renderer frame over raw GLES2 (target at most 1.5)", "BM_RendererFrame500Meshes",
                                      "BM_RawGLES2Frame500Draws"},
                                     {"again", "BM_RendererFrame500Meshes/again", "BM_RawGLES2Frame500Draws"}});
}
