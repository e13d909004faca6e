// 1,000 draws with identical state through the device's state cache (every
// state set again before each draw, as the renderer does), beside the same
// draws issued directly with GLES2 calls after setting the state once.
// Both run on Mesa's llvmpipe in the same process, 7 times each, interleaved; the ratio of the
// medians is printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "host/egl/EglContext.h"
#include "renderer/Modules.h"
#include "renderer/device/RenderDevice.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "renderer/device/GLDispatch.h"

using namespace Heron3D;

namespace {

const int kDraws = 1000;
const char* kVS = "attribute vec3 vertPos;\nvoid main() { gl_Position = vec4(vertPos, 1.0); }\n";
const char* kFS = "uniform mediump vec4 color;\nvoid main() { gl_FragColor = color; }\n";
// A triangle smaller than a pixel: the cost is the draw call, not the fill.
const float kTriangle[9] = {0.0f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f, 0.0f, 0.001f, 0.0f};
const uint16_t kIndices[3] = {0, 1, 2};

struct Scene {
    hostegl::EglContext context;
    RenderDevice* device = nullptr;
    uint32_t layout = 0, shader = 0, vb = 0, ib = 0, tex = 0;

    bool setUp() {
        // Rasterise on this thread: llvmpipe's worker hand-offs would swamp what is measured.
        setenv("LP_NUM_THREADS", "0", 0);
        if (!context.create(64, 64)) {
            std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
            return false;
        }
        device = new RenderDevice();
        gRDI = device;
        if (!device->init()) return false;
        VertexLayoutAttrib pos;
        pos.semanticName = "vertPos";
        pos.size = 3;
        layout = device->registerVertexLayout(1, &pos);
        shader = device->createShader(kVS, kFS);
        vb = device->createVertexBuffer(sizeof(kTriangle), kTriangle);
        ib = device->createIndexBuffer(sizeof(kIndices), kIndices);
        tex = device->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, false, false, false);
        device->uploadTextureData(tex, 0, 0, nullptr);
        return shader != 0;
    }
};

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

void BM_DrawsThroughStateCache(benchmark::State& state) {
    Scene& s = scene();
    RenderDevice& dev = *s.device;
    dev.beginRendering();
    dev.setViewport(0, 0, 64, 64);
    dev.bindShader(s.shader);
    const float color[4] = {1, 0, 0, 1};
    dev.setShaderConst(dev.getShaderConstLoc(s.shader, "color"), RDIShaderConstType::CONST_FLOAT4, color);
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            dev.setVertexBuffer(0, s.vb, 0, 12);
            dev.setIndexBuffer(s.ib, RDIIndexFormat::IDXFMT_16);
            dev.setVertexLayout(s.layout);
            dev.setTexture(0, s.tex, RDISamplerState::FILTER_POINT);
            dev.setCullMode(RDICullMode::RS_CULL_NONE);
            dev.setBlendMode(false);
            dev.setDepthTest(false);
            dev.setDepthMask(false);
            dev.drawIndexed(RDIPrimType::PRIM_TRILIST, 0, 3, 0, 3);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_DrawsDirectGLES2(benchmark::State& state) {
    Scene& s = scene();
    RenderDevice& dev = *s.device;
    dev.beginRendering();  // the same starting state, then plain GL
    GLuint program = dev.getShader(s.shader)->glProgramName;
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "color"), 1, 0, 0, 1);
    glViewport(0, 0, 64, 64);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, dev.getTexture(s.tex)->glName);
    // The sampler state the cached path uses (llvmpipe's per-draw cost depends on it).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLint loc = glGetAttribLocation(program, "vertPos");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The device's buffers, by their GL names.
    GLint vbName = 0, ibName = 0;
    dev.setVertexBuffer(0, s.vb, 0, 12);
    dev.setIndexBuffer(s.ib, RDIIndexFormat::IDXFMT_16);
    dev.setVertexLayout(s.layout);
    dev.commitStates();
    glGetVertexAttribiv(static_cast<GLuint>(loc), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &vbName);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibName);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(vbName));
    glVertexAttribPointer(static_cast<GLuint>(loc), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(loc));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(ibName));
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The state cache's own cost: the same loop with the GL draw call replaced
// through the dispatch seam by one that does nothing. Running first, it also
// warms the driver, so that the two real runs below start alike.
void GL_APIENTRY noDraw(GLenum, GLsizei, GLenum, const void*) {}
void BM_StateCacheWithoutGLDraw(benchmark::State& state) {
    h3dGL::gl.DrawElements = &noDraw;
    BM_DrawsThroughStateCache(state);
    h3dGL::gl.DrawElements = h3dGL::direct().DrawElements;
}

}  // namespace

BENCHMARK(BM_StateCacheWithoutGLDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawsDirectGLES2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawsThroughStateCache)->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) {
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 7, true);
    return benchratio::runAndReport(
        static_cast<int>(args.size()), args.data(),
        {{"state cache over direct GLES2 (target at most 1.10)", "BM_DrawsThroughStateCache", "BM_DrawsDirectGLES2"}});
}
