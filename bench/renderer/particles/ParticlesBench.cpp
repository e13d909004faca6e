// 20 particle nodes of 500 live particles each (one textured, alpha-blended layer) in the renderer,
// on Mesa's llvmpipe at a 64 x 64 target: the simulation (h3dextUpdatePyro on every node) and the
// drawing (h3dRender through a one-pass pipeline: the kit builds its quads and draws them through the
// adaptor), beside a raw GLES2 loop that draws the same 10,000 textured quads, 500 a draw with the
// same blend state and shader, rewriting each draw's vertices from memory as a particle draw must.
// Every iteration is one frame; each runs 7 times, interleaved, and the drawing ratio (renderer / raw,
// of the medians) is printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/extensions/pyro/Heron3DPyro.h"
#include "renderer/math/Math.h"
#include "tests/kits/pyro/PyroWriter.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pf = PyroParticles::PyroFile;

// Times three benchmarks that share one lazily built Scene and its GL context. Each calls scene()
// before its timed loop, so the set-up cost stays out of the figures. The simulation steps the
// same nodes that the drawing renders, and the drawing leaves them where they are. The raw loop
// builds quads once in setUp(), then borrows the scene camera's matrices, so both sides look
// through the same view. main() collects the times by benchmark name and prints the ratio.
const int kEmitters = 20;
// The raw side addresses four vertices per particle with 16-bit indices, so this must not exceed
// 16384.
const int kParticles = 500;
const float kLife = 2.0f;
const float kStep = 1.0f / 60;
const int kSize = 64;

// A file that cannot be opened yields an empty string here, with no message.
std::string shipped(const char* name) {
    std::ifstream in(std::string(H3D_EXT_SHADERS) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string effectFile() {
    using L = pf::eLayerCurve;
    // The rate follows from the wanted count: 500 / 2 s = 250 particles a second, which keeps 500
    // alive once the first ones start to die.
    pf::sLayer l = pyrotest::MakeLayer("smoke", kParticles / kLife, kLife, 12.0f, 40.0f);
    l.hasShape = true;
    // Must match the id given to the puff shape below.
    l.shapeId = 1;
    l.blendSource = 4, l.blendDest = 5;  // alpha blending
    l.curves[L::Spread] = pyrotest::Const(25);
    l.curves[L::Spin] = pyrotest::Const(30);
    l.curves[L::WidthOverLife] = pyrotest::Keys({{0, 0.5f}, {1, 1.5f}});
    // Sharing the curve scales height and width alike over a particle's life.
    l.curves[L::HeightOverLife] = l.curves[L::WidthOverLife];
    pf::sFile f = pyrotest::MakeFile({pyrotest::MakeEmitter("Smoke", 0, false, {l})},
                                     {pyrotest::MakeShape("puff", 1, {pyrotest::MakePng(16, 16, 0xC0C0C080)})});
    const std::vector<uint8_t> bytes = pyrotest::WritePyro(f);
    // Built from a byte range, so zero bytes inside the effect survive; add() passes the length
    // along with the data.
    return std::string(bytes.begin(), bytes.end());
}

struct Scene {
    hostegl::EglContext context;
    H3DNode camera = 0;
    std::vector<H3DNode> nodes;

    // A failed load is only printed; the handle is returned all the same and set-up goes on.
    H3DRes add(int type, const char* name, const std::string& data) {
        const H3DRes res = h3dAddResource(type, name, 0);
        if (!h3dLoadResource(res, data.data(), int(data.size()))) std::fprintf(stderr, "cannot load %s\n", name);
        return res;
    }

    bool setUp() {
        // Rasterise on this thread, as the device benchmark does: worker hand-offs would swamp the draws.
        setenv("LP_NUM_THREADS", "0", 0);
        if (!context.create(kSize, kSize)) {
            std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
            return false;
        }
        // Needs the GL context created above.
        if (!h3dInit(nullptr)) return false;
        add(H3DResTypes::Shader, "pyro_particle.shader", shipped("pyro_particle.shader"));
        // Finds its shader by resource name, so the name in the XML must equal the one added just
        // before.
        const H3DRes material = add(H3DResTypes::Material, "particle.material.xml",
                                    "<Material><Shader source=\"pyro_particle.shader\"/></Material>");
        const H3DRes pipeline = add(H3DResTypes::Pipeline, "particles.pipeline.xml",
                                    "<Pipeline><CommandQueue><Stage id=\"Main\"><SwitchTarget target=\"\"/>"
                                    "<ClearTarget depthBuf=\"true\" colBuf0=\"true\"/>"
                                    "<DrawGeometry context=\"TRANSLUCENT\" class=\"\"/>"
                                    "</Stage></CommandQueue></Pipeline>");
        const H3DRes effect = add(H3DResTypes::ParticleEffect, "smoke.pyro", effectFile());
        // The shader's code sections are resources of their own: load whatever is still waiting.
        for (H3DRes r = h3dQueryUnloadedResource(0); r != 0; r = h3dQueryUnloadedResource(0))
            h3dLoadResource(r, nullptr, 0);

        camera = h3dAddCameraNode(H3DRootNode, "camera", pipeline);
        // At distance 14 with a 60 degree view, the plane z = 0 shows about 8.1 units either side
        // of the centre, so the whole grid of emitters fits.
        h3dSetNodeTransform(camera, 0, 2, 14, 0, 0, 0, 1, 1, 1);
        h3dSetupCameraView(camera, 60.0f, 1.0f, 0.5f, 100.0f);
        h3dSetNodeParamI(camera, H3DCamera::ViewportWidthI, kSize);
        h3dSetNodeParamI(camera, H3DCamera::ViewportHeightI, kSize);
        for (int i = 0; i < kEmitters; ++i) {
            const H3DNode node = h3dextAddPyroNode(H3DRootNode, "smoke", effect, "Smoke", material);
            // Five columns two units apart and four rows one unit apart: node 7 is column 2, row
            // 1, so it stands at x = 0, y = -0.5. RawQuads::setUp() repeats this formula and must
            // change with it.
            h3dSetNodeTransform(node, float(i % 5) * 2.0f - 4.0f, float(i / 5) - 1.5f, 0, 0, 0, 0, 1, 1, 1);
            nodes.push_back(node);
        }
        // Into the steady state: 500 live particles each.
        for (int f = 0; f < int(1.5f * kLife / kStep); ++f)
            for (H3DNode n : nodes) h3dextUpdatePyro(n, kStep);
        // Drawn outside the timed loops. Its triangles stay in the renderer's counter, so the
        // first drawing run finds one frame more than its own iterations.
        h3dRender(camera);
        return nodes.back() != 0;
    }
};

// Built by whichever benchmark runs first and kept until the process ends. A failed set-up ends
// the program, so callers need no check.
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

// Window pixels that the last frame drew on (the clear colour is black): both sides must draw alike.
int litPixels() {
    // Four bytes a pixel; a row is 256 bytes, which suits GL's default pack alignment without
    // padding.
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int lit = 0;
    // Alpha is left out: a pixel of (0, 0, 0, 255) counts as unlit.
    for (size_t i = 0; i < px.size(); i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) != 0 ? 1 : 0;
    return lit;
}

void BM_ParticleSimulation(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        for (H3DNode n : s.nodes) h3dextUpdatePyro(n, kStep);
    // The configured total, 10,000, not a measured count.
    state.counters["quads"] = double(kEmitters * kParticles);
}
BENCHMARK(BM_ParticleSimulation)->Unit(benchmark::kMicrosecond);

void BM_ParticleDrawing(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        h3dRender(s.camera);
        // Waits for the rasterising to end, so its cost falls inside the iteration;
        // RawQuads::frame() ends the same way.
        glFinish();
    }
    // Passing true clears the counter as it is read, so the next run does not add to this one's
    // triangles.
    state.counters["tris"] = double(h3dGetStat(H3DStats::TriCount, true)) / double(state.iterations() + 1);
    state.counters["lit"] = double(litPixels());
}
BENCHMARK(BM_ParticleDrawing)->Unit(benchmark::kMicrosecond);

// The baseline: the same quads as plain GLES2.
struct RawQuads {
    GLuint program = 0, texture = 0, indexBuffer = 0;
    GLint viewProj = -1, sampler = -1;
    GLint attribPos = -1, attribColor = -1, attribUV = -1;
    std::vector<uint8_t> source;    // every emitter's quads, as the kit writes them (28-byte vertices)
    std::vector<uint8_t> vertices;  // what one draw reads (client memory)

    static GLuint compile(GLenum type, const char* text) {
        const GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        return sh;
    }

    void setUp() {
        scene();  // the same context, after the renderer's set-up
        const char* vs =
            "uniform mat4 viewProjMat;\nattribute vec4 vertPos;\nattribute vec4 color0;\nattribute vec2 texCoords0;\n"
            "varying vec4 vColor;\nvarying vec2 vTexCoords;\nvoid main() {\n\tvColor = color0;\n\tvTexCoords = "
            "texCoords0;\n\tgl_Position = viewProjMat * vec4(vertPos.xyz, 1.0);\n}\n";
        const char* fs =
            "precision mediump float;\nuniform sampler2D albedoMap;\nvarying vec4 vColor;\nvarying vec2 vTexCoords;\n"
            "void main() {\n\tgl_FragColor = texture2D(albedoMap, vTexCoords) * vColor;\n}\n";
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(program);
        viewProj = glGetUniformLocation(program, "viewProjMat");
        sampler = glGetUniformLocation(program, "albedoMap");
        attribPos = glGetAttribLocation(program, "vertPos");
        attribColor = glGetAttribLocation(program, "color0");
        attribUV = glGetAttribLocation(program, "texCoords0");

        std::vector<uint8_t> texels(16 * 16 * 4, 0xC0);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The minifying filter set next reads mipmaps; without the full chain the texture would be
        // incomplete and sample as black.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        std::vector<uint16_t> indices(kParticles * 6);
        for (int q = 0; q < kParticles; ++q) {
            // Each quad is two triangles over its own four vertices: quad 1 gives 4, 5, 6 and 6,
            // 7, 4. The last quad ends at vertex 1999.
            const uint16_t v = uint16_t(q * 4);
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v};
            std::memcpy(&indices[size_t(q) * 6], quad, sizeof(quad));
        }
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizei(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        // Quads of the same size spread over the same part of the view.
        source.resize(size_t(kEmitters) * kParticles * 4 * 28);
        // A fixed seed gives the same quads in every run, which keeps the lit count repeatable.
        uint32_t seed = 12345;
        auto rnd = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, which a float holds exactly, so the result lies in [0, 1)
            // and never rounds up to 1.
            return float(seed >> 8) / 16777216.0f;
        };
        for (int e = 0; e < kEmitters; ++e)
            for (int q = 0; q < kParticles; ++q) {
                // The scene's grid plus a random offset: emitter 7 spreads over x from 0 to 0.6
                // and y from -0.5 to 0.3.
                const float cx = float(e % 5) * 2.0f - 4.0f + rnd() * 0.6f, cy = float(e / 5) - 1.5f + rnd() * 0.8f;
                // Half the side. Quads are 0.05 to 0.14 units wide, roughly 0.2 to 0.55 pixels in
                // this view, so vertex work weighs heavily against fill.
                const float h = 0.025f + rnd() * 0.045f;
                const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k) {
                    // Vertices lie by emitter, quad, then corner: emitter 1, quad 2, corner 3 is
                    // vertex 2011, at byte 56308.
                    uint8_t* v = &source[((size_t(e) * kParticles + q) * 4 + k) * 28];
                    const float p[4] = {cx + corners[k][0], cy + corners[k][1], 0, 1};
                    const uint8_t c[4] = {255, 255, 255, 128};
                    std::memcpy(v, p, 16);
                    // Position takes bytes 0 to 15, colour 16 to 19 and texture coordinates 20 to
                    // 27; the attribute pointers in frame() rely on these offsets.
                    std::memcpy(v + 16, c, 4);
                    std::memcpy(v + 20, uv[k], 8);
                }
            }
        // One emitter's share, 56,000 bytes. frame() copies exactly this size per draw.
        vertices.resize(size_t(kParticles) * 4 * 28);
    }

    // Sets every state it depends on, because the renderer uses the same context and may have left
    // other values.
    void frame(const float* viewProjMat) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kSize, kSize);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        // Depth writes must be on here, or glClear would leave the depth buffer untouched.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(viewProj, 1, GL_FALSE, viewProjMat);
        glUniform1i(sampler, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_BLEND);
        // The alpha factors keep the target's alpha at its cleared 0, so only colour shows that a
        // pixel was drawn.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glEnable(GL_DEPTH_TEST);
        // Off for the blended quads, so that none hides a later one by depth.
        glDepthMask(GL_FALSE);
        // With no array buffer bound, the pointers below are read as client memory addresses
        // rather than buffer offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glEnableVertexAttribArray(GLuint(attribPos));
        glEnableVertexAttribArray(GLuint(attribColor));
        glEnableVertexAttribArray(GLuint(attribUV));
        const uint8_t* base = vertices.data();
        glVertexAttribPointer(GLuint(attribPos), 4, GL_FLOAT, GL_FALSE, 28, base);
        glVertexAttribPointer(GLuint(attribColor), 4, GL_UNSIGNED_BYTE, GL_TRUE, 28, base + 16);
        glVertexAttribPointer(GLuint(attribUV), 2, GL_FLOAT, GL_FALSE, 28, base + 20);
        for (int e = 0; e < kEmitters; ++e) {
            // GL has taken client vertices by the time glDrawElements returns, so one block can be
            // refilled for each draw while the attribute pointers stay put.
            std::memcpy(vertices.data(), &source[size_t(e) * kParticles * 4 * 28], vertices.size());
            glDrawElements(GL_TRIANGLES, kParticles * 6, GL_UNSIGNED_SHORT, nullptr);
        }
        // Leaves no attribute array pointing at this memory for the renderer's next draw.
        glDisableVertexAttribArray(GLuint(attribPos));
        glDisableVertexAttribArray(GLuint(attribColor));
        glDisableVertexAttribArray(GLuint(attribUV));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glFinish();
    }
};

void BM_RawGLES2Quads(benchmark::State& state) {
    static RawQuads* raw = nullptr;
    // The library calls this function several times, so the quads and GL objects are made once and
    // reused.
    if (raw == nullptr) {
        raw = new RawQuads();
        raw->setUp();
    }
    // The renderer camera's view-projection.
    float proj[16];
    h3dGetCameraProjMat(scene().camera, proj);
    const float* camera = nullptr;
    h3dGetNodeTransMats(scene().camera, nullptr, &camera);
    // The node matrix places the camera in the world; its inverse is the view, applied before the
    // projection.
    const Heron3D::Matrix4f viewProj = Heron3D::Matrix4f(proj) * Heron3D::Matrix4f(camera).inverted();
    for (auto _ : state) raw->frame(viewProj.x);
    state.counters["lit"] = double(litPixels());
    state.counters["quads"] = double(kEmitters * kParticles);
}
BENCHMARK(BM_RawGLES2Quads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 7, true);
    argc = static_cast<int>(args.size());
    // Points into args, which must therefore outlive the run.
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchratio::TimeReporter reporter;  // microseconds per frame
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry, and its line is then not
    // printed.
    const auto sim = reporter.times.find("BM_ParticleSimulation");
    const auto draw = reporter.times.find("BM_ParticleDrawing");
    const auto raw = reporter.times.find("BM_RawGLES2Quads");
    if (sim != reporter.times.end()) std::printf("simulation: %.0f us per frame\n", sim->second);
    // The test for zero protects the division. A drawing time of 300 us against 200 us raw prints
    // a ratio of 1.50.
    if (draw != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
        std::printf("drawing: %.0f us per frame, raw GLES2 %.0f us: ratio %.2f (processor time %.2f)\n", draw->second,
                    raw->second, draw->second / raw->second,
                    reporter.cpuTimes["BM_ParticleDrawing"] / std::max(1e-9, reporter.cpuTimes["BM_RawGLES2Quads"]));
    benchmark::Shutdown();
    return 0;
}
