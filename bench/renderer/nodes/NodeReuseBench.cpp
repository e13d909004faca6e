// A traffic car's render node over one spawn and release: made new (cRenderNodeModel) and deleted,
// beside taken from its render world's kept nodes and released back to them. Between the two, both
// do what a car does to its node: place it, give it a material of its own with one uniform, list its
// sub-meshes, show its brake lamps, hide its shadow and swap its body's material for the wreck's,
// then read its box. The box car model (eleven sub-meshes) comes from the content generators in a
// package, on a tiny GLES2 context. Counters: heap allocations per spawn (operator new); the ratio
// of the two times is printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "Core/files/FileManager.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/ContentSet.h"
#include "tools/content/ModelsContent.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<unsigned long long> gAllocations{0};

}  // namespace

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace Orvo;

const char* kCar = "models/bench/car.h3d";

struct sStage {
    hostegl::EglContext context;
    std::string scratch;
    cFileManager* files = nullptr;
    cRenderRoot* root = nullptr;
    shared_ptr<cRenderWorld> world;
    cRenderResModel car;
    bool ready = false;

    sStage() {
        if (!context.create(32, 32)) {
            std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
            return;
        }
        char dir[] = "/tmp/orvo_node_reuse_XXXXXX";
        if (!mkdtemp(dir)) return;
        scratch = dir;
        orvocontent::FileMap content;
        orvocontent::addBoxModel(content, orvocontent::carModel(kCar, {0.8f, 0.1f, 0.1f}, 4.0f));
        std::vector<unsigned char> package;
        std::string error;
        if (!orvocontent::packContentSet(content, package, error) ||
            !orvocontent::writeFile(scratch + "/data.opk", std::string(package.begin(), package.end()))) {
            std::fprintf(stderr, "no package: %s\n", error.c_str());
            return;
        }
        files = new cFileManager();
        files->loadPackage((scratch + "/data.opk").c_str(), ePackageMode::Memory);
        root = new cRenderRoot(nullptr);
        world = new cRenderWorld();
        car = cRenderResModel(kCar, 0);
        car.loadWithGeometry();
        ready = car.isLoaded();
    }
    ~sStage() {
        car = cRenderResModel();
        world = nullptr;
        delete root;
        h3dRelease();
        delete files;
        context.destroy();
        if (!scratch.empty()) std::system(("rm -rf '" + scratch + "'").c_str());
    }
};

sStage& stage() {
    static sStage s;
    return s;
}

// What a traffic car does to its node from its spawn to its wreck.
// With `kept`, the car's material is the node's own; without, a new nameless one as before nodes were kept.
void liveALife(cRenderNodeModel* node, bool kept, cRenderResMaterial& own, std::vector<int>& meshes, int spawn) {
    node->setTransform(1.5f, 0.0f, -40.0f - float(spawn % 100), 0, 0, 0, 1, 1, 1, 1);
    own = kept ? node->takeOwnMaterial() : cRenderResMaterial("", 0);
    node->setMaterial(own);
    own.setUniform("sunIntensity", 1.0f, 0, 0, 0, true);
    node->getSubMeshIDs(node->getHandle(), false, meshes);
    int body = 0, wreck = 0;
    for (int mesh : meshes) {
        const char* name = node->getMeshName(mesh);
        if (std::strncmp(name, "brake", 5) == 0) node->setMeshFlags(mesh, 0, true);
        if (std::strcmp(name, "soft_shadow") == 0) node->setMeshFlags(mesh, 15, true);
        if (std::strcmp(name, "body") == 0) body = mesh;
        if (std::strcmp(name, "body_") == 0) wreck = mesh;
    }
    const cRenderResMaterial paint(node->getMeshMaterialID(body)), burnt(node->getMeshMaterialID(wreck));
    node->setMeshMaterial(body, burnt);
    node->setMeshMaterial(wreck, paint);
    float box[6];
    node->getWorldAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    benchmark::DoNotOptimize(box);
}

template <class Spawn>
void runSpawns(benchmark::State& state, Spawn spawn) {
    sStage& s = stage();
    if (!s.ready) {
        state.SkipWithError("no stage");
        return;
    }
    std::vector<int> meshes;
    meshes.reserve(16);
    // Warm-up: the renderer's tables and the world's room, as after a run's first cars.
    for (int i = 0; i < 8; ++i) spawn(s, meshes, i);
    unsigned long long spawns = 0;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) spawn(s, meshes, int(spawns++));
    state.counters["allocs_per_spawn"] = spawns ? double(gAllocations.load() - before) / double(spawns) : 0.0;
}

void BM_NewNodePerSpawn(benchmark::State& state) {
    runSpawns(state, [](sStage& s, std::vector<int>& meshes, int i) {
        cRenderNodeModel* node = new cRenderNodeModel(s.world.get(), s.car);
        cRenderResMaterial own;
        liveALife(node, false, own, meshes, i);
        delete node;
        own = cRenderResMaterial();
        stage().root->releaseUnusedResources();
    });
}
BENCHMARK(BM_NewNodePerSpawn);

void BM_KeptNodePerSpawn(benchmark::State& state) {
    runSpawns(state, [](sStage& s, std::vector<int>& meshes, int i) {
        cRenderNodeModel* node = s.world->takeModelNode(s.car);
        cRenderResMaterial own;
        liveALife(node, true, own, meshes, i);
        own = cRenderResMaterial();
        s.world->releaseModelNode(node);
        stage().root->releaseUnusedResources();
    });
}
BENCHMARK(BM_KeptNodePerSpawn);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 5, true);
    int count = int(args.size());
    return benchratio::runAndReport(count, args.data(),
                                    {{"a kept node over a new node per spawn", "BM_KeptNodePerSpawn",
                                      "BM_NewNodePerSpawn"}});
}
