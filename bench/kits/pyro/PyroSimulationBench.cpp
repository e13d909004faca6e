// The particle kit's simulation alone: 20 emitters of 500 live particles each
// (one textured layer with colour, size and speed curves, spread, weight and
// wind), updated and written into a null device once per frame. The drawing
// against raw GLES2 is measured with the renderer's device. Time per iteration
// is one frame.
#include "tests/kits/pyro/PyroTestSupport.h"
#include "tests/kits/pyro/PyroWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace pyrotest;
using L = pf::eLayerCurve;

// Measures the particle simulation by itself and then with its vertex output. MakeSmoke describes
// one emitter type, which sScene writes to memory, loads through the library and instantiates
// kEmitters times. The scene's constructor steps the simulation past its start, so the timed loops
// see a steady population. Both benchmarks drive the same frame() and differ only in whether it
// renders.
const int kEmitters = 20;
const float kLife = 2.0f;
const float kRate = 500 / kLife;  // 500 live particles in the steady state
const float kStep = 1.0f / 60;

pf::sFile MakeSmoke() {
    pf::sLayer l = MakeLayer("smoke", kRate, kLife, 0.6f, 2.5f);
    l.hasShape = true;
    // Must equal the id given to MakeShape below, which is how the layer finds its picture.
    l.shapeId = 1;
    l.blendSource = 4, l.blendDest = 5;
    l.curves[L::Spread] = Const(20);
    l.curves[L::SpeedVariation] = Const(0.5f);
    l.curves[L::WidthVariation] = Const(0.2f);
    l.curves[L::Spin] = Const(30);
    l.curves[L::Weight] = Const(-0.4f);
    l.curves[L::AirInfluence] = Const(0.5f);
    l.curves[L::WidthOverLife] = Keys({{0, 0.5f}, {0.3f, 1.2f}, {1, 2}});
    // Copies the width curve, so it has to follow that assignment; the particles then scale evenly
    // in both directions.
    l.curves[L::HeightOverLife] = l.curves[L::WidthOverLife];
    l.curves[L::SpeedOverLife] = Keys({{0, 1}, {1, 0.3f}});
    pf::sColourKey a, b, c;
    // Alpha starts at 0, reaches 0.8 at a fifth of the life and returns to 0 at its end, so
    // particles fade in and out.
    a.time = 0, a.a = 0;
    b.time = 0.2f, b.a = 0.8f;
    c.time = 1, c.r = c.g = c.b = 0.4f, c.a = 0;
    l.colour.keys = {a, b, c};
    pf::sEmitter e = MakeEmitter("smoke", 0, false, {l});
    e.air[0] = 1;
    return MakeFile({e}, {MakeShape("puff", 1, {MakePng(32, 32, 0xFFFFFFFF)})});
}

struct sScene {
    // Members are destroyed in reverse order: emitters, file, library and last the device that the
    // library was given in Init.
    cNullDevice device;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library;
    std::unique_ptr<PyroParticles::IPyroFile> file;
    std::vector<std::unique_ptr<PyroParticles::IPyroParticleEmitter>> emitters;
    float time = 0;

    sScene() {
        library.reset(PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0));
        library->Init(&device, nullptr);
        // Lives only until the constructor returns, so loading and texture creation both happen
        // within it.
        cMemoryFileIO io(WritePyro(MakeSmoke()));
        file.reset(library->LoadPyroFile(&io));
        file->CreateTextures();
        for (int i = 0; i < kEmitters; ++i) {
            // The name must match the one MakeSmoke gives its emitter.
            emitters.emplace_back(file->CreateEmitter("smoke"));
            // Exchanges the Y and Z axes.
            const float rows[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
            emitters.back()->SetDirectionMatrix(rows);
        }
        while (time < 3 * kLife) frame(false);  // into the steady state
    }
    // Advances the clock first, so Move and Prepare get the same new time along with the step that
    // led to it. Starting from 0, the constructor's loop takes about 360 such steps to reach 6
    // seconds, three lifetimes.
    void frame(bool render) {
        time += kStep;
        const float camera[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (size_t i = 0; i < emitters.size(); ++i) {
            PyroParticles::IPyroParticleEmitter& e = *emitters[i];
            e.Move(time, kStep);
            // Spaces the emitters 3 units apart along x, from 0 to 57.
            e.Prepare(time, kStep, 3.0f * static_cast<float>(i), 0, 0, true);
            if (render) {
                e.SetCameraMatrix(camera);
                e.Render();
            }
        }
    }
    int particles() const {
        int n = 0;
        for (const auto& e : emitters) n += e->GetNumParticles();
        return n;
    }
};

void BM_PyroUpdate(benchmark::State& state) {
    // A new scene for each call; its warm-up runs before the timed loop. With 250 births a second
    // and 2 seconds of life, 20 emitters should hold about 10,000 particles.
    sScene scene;
    for (auto _ : state) scene.frame(false);
    state.counters["particles"] = scene.particles();
}
BENCHMARK(BM_PyroUpdate)->Unit(benchmark::kMicrosecond);

void BM_PyroUpdateAndRender(benchmark::State& state) {
    sScene scene;
    for (auto _ : state) scene.frame(true);
    state.counters["particles"] = scene.particles();
    // The warm-up doesn't call Render, so dividing by the iterations gives the quads of one timed
    // frame.
    state.counters["quads/frame"] = benchmark::Counter(static_cast<double>(scene.device.quads) / state.iterations());
}
BENCHMARK(BM_PyroUpdateAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
