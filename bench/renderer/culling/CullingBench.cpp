// Culling 10,000 renderables against one camera and four light frustums in the visibility scene's
// single pass, beside a plain loop that tests each box against each frustum with Frustum::cullBox.
// The counter "per_renderable" is the time per renderable; the ratio is printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "renderer/scene/SceneNode.h"
#include "renderer/scene/VisibilityScene.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Heron3D;

namespace {

const int kRenderables = 10000;

struct World {
    std::vector<std::unique_ptr<SceneNode>> nodes;
    std::vector<BoundingBox> boxes;
    std::vector<Frustum> frustums;  // camera first, then four lights
    h3dBgfx::Scene scene;
    h3dBgfx::sFrustumList list;

    World() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> xy(-300.0f, 300.0f), z(-600.0f, 100.0f), size(0.5f, 4.0f);
        for (int i = 0; i < kRenderables; ++i) {
            BoundingBox b;
            b.min = Vec3f(xy(rng), xy(rng) * 0.2f, z(rng));
            b.max = b.min + Vec3f(size(rng), size(rng), size(rng));
            boxes.push_back(b);
            nodes.emplace_back(new SceneNode(SceneNodeTypes::Mesh));
            scene.updateRenderableNode(scene.addRenderableNode(nodes.back().get()), b);
        }
        Frustum camera;
        camera.buildViewFrustum(Matrix4f(), 60.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        frustums.push_back(camera);
        // Two spot lights and two point-light boxes along the road ahead.
        const Vec3f spots[2] = {Vec3f(-10, 8, -40), Vec3f(12, 8, -120)};
        for (const Vec3f& p : spots) {
            Matrix4f m = Matrix4f::RotMat(-0.8f, 0.0f, 0.0f);
            m.translate(p.x, p.y, p.z);
            Frustum spot;
            spot.buildViewFrustum(m, 70.0f, 1.0f, 0.1f, 60.0f);
            frustums.push_back(spot);
        }
        const Vec3f points[2] = {Vec3f(0, 2, -20), Vec3f(-30, 2, -200)};
        for (const Vec3f& p : points) {
            Frustum box;
            box.buildBoxFrustum(Matrix4f::TransMat(p.x, p.y, p.z), -25, 25, -25, 25, 25, -25);
            frustums.push_back(box);
        }
        for (size_t i = 0; i < frustums.size(); ++i) list.add(frustums[i], i == 0 ? -1 : 0);
    }
};

World& world() {
    static World w;
    return w;
}

void setCounters(benchmark::State& state) {
    state.counters["per_renderable"] =
        benchmark::Counter(kRenderables, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Baseline: every box against every frustum, as a renderer without the visibility scene would cull
// once per pass.
void BM_PlainLoopEveryFrustum(benchmark::State& state) {
    World& w = world();
    std::vector<uint32_t> masks(w.boxes.size());
    for (auto _ : state) {
        size_t visible = 0;
        for (size_t i = 0; i < w.boxes.size(); ++i) {
            uint32_t mask = 0;
            for (size_t j = 0; j < w.frustums.size(); ++j)
                if (!w.frustums[j].cullBox(w.boxes[i])) mask |= 1u << j;
            masks[i] = mask;
            visible += mask != 0;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(visible);
    }
    setCounters(state);
}
BENCHMARK(BM_PlainLoopEveryFrustum);

// The visibility scene's pass: light frustums tested only on what the camera sees.
void BM_VisibilitySceneOnePass(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.scene.collectRenderables(w.list, Vec3f());
        benchmark::DoNotOptimize(w.scene.getVisibleRenderables().data());
    }
    state.counters["visible"] = double(w.scene.getVisibleRenderables().size());
    setCounters(state);
}
BENCHMARK(BM_VisibilitySceneOnePass);

// The same pass with every frustum independent (no parent), to separate the hierarchy's share.
void BM_VisibilitySceneNoHierarchy(benchmark::State& state) {
    World& w = world();
    h3dBgfx::sFrustumList flat;
    for (const Frustum& f : w.frustums) flat.add(f, -1);
    for (auto _ : state) {
        w.scene.collectRenderables(flat, Vec3f());
        benchmark::DoNotOptimize(w.scene.getVisibleRenderables().data());
    }
    setCounters(state);
}
BENCHMARK(BM_VisibilitySceneNoHierarchy);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runAndReport(
        argc, argv, {{"one pass over the plain loop", "BM_VisibilitySceneOnePass", "BM_PlainLoopEveryFrustum"}});
}
