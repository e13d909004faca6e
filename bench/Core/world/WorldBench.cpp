// A game world of 200 box actors with bodies on a ground actor, under a sun with a
// shadow and a camera, run through the threaded engine for 600 frames of 1/60 s
// (world update, physics in fixed 0.01 s steps as a late frame task, render root,
// the camera rendered where the GUI's viewport will) into a 64 x 48 window; beside
// it, in the same process, the same physics stepped alone (PhysicsWorld, the same
// shapes and step schedule) and the same nodes rendered alone (the renderer's C
// API replaying the recorded body transforms). The summary gives the engine's time
// per frame and the world layer's overhead over the sum of the two parts.
#include "bench/renderer/BenchRatio.h"
#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/SceneContent.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const int kBoxes = 200;
const int kFrames = 600;
const float kFrameTime = 1.0f / 60.0f;
const int kWidth = 64, kHeight = 48;

orvocontent::SceneFiles gFiles;

// Milliseconds per frame of each part, the best iteration of each.
double gEngineMs = 0, gPhysicsMs = 0, gRenderMs = 0;

// The body transforms of every frame (column-major, box after box), recorded by the physics run.
std::vector<float> gTrack;

vec3 boxPlace(int i) {
    // 10 x 10 columns, two layers, a little apart so that they fall, hit and settle.
    return vec3(static_cast<float>(i % 10) * 1.4f - 6.3f, 2.0f + static_cast<float>(i / 100) * 1.5f,
                static_cast<float>((i / 10) % 10) * 1.4f - 6.3f);
}

matrix4 sunMatrix() {
    matrix4 m;
    matrix4SetLookAtTransform(m, -6, 20, -12, 0, 0, 0, 0, 0, -1);
    return m;
}

matrix4 cameraMatrix() {
    matrix4 m;
    matrix4SetLookAtTransform(m, 0, 14, 20, 0, 0, 0, 0, 1, 0);
    return m;
}

void noteBest(double& slot, double ms) { slot = slot == 0 ? ms : std::min(slot, ms); }

class cViewport : public IEngineGui {
public:
    void update(float) override {}
    void draw() override { camera->render(); }
    cRenderNodeCamera* camera = nullptr;
};

void BM_EngineWorld_200Actors(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<cGameEngine> engine = createGameEngine(eGameEngineFlags::Threaded);
        engine->setWindowSize(kWidth, kHeight);
        h3dSetOption(H3DOptions::NoShadowCompare, 1.0f);
        h3dSetOption(H3DOptions::ShadowMapSize, 512);
        std::unique_ptr<cGameWorld> world(new cGameWorld());
        cActorMesh* ground = new cActorMesh();
        ground->setRenderModelFilename(gFiles.groundModel.c_str());
        ground->setPhysicsFilename(gFiles.groundPhysics.c_str());
        ground->setPosition(vec3(0, -0.5f, 0));
        world->addActor(ground);
        std::vector<cActorMesh*> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            cActorMesh* box = new cActorMesh();
            box->setRenderModelFilename(gFiles.boxModels[i % gFiles.boxModels.size()].c_str());
            box->setPhysicsFilename(gFiles.boxPhysics.c_str());
            box->setPosition(boxPlace(i));
            world->addActor(box);
            box->wakeUpBone();
            boxes.push_back(box);
        }
        cRenderNodeLight* sun = new cRenderNodeLight(world->getRenderWorld(), cRenderResMaterial());
        sun->setTransformMatrix(sunMatrix().m);
        sun->setFov(0.0f);
        sun->setAttenuation(0, 100);
        sun->setShadowParams(1, 30.0f, 0.002f, false);
        cRenderResPipeline pipeline(gFiles.pipeline.c_str());
        pipeline.loadFromFile();
        cViewport viewport;
        viewport.camera = new cRenderNodeCamera(world->getRenderWorld(), pipeline, 14);
        viewport.camera->setProjection(45, 1, 0.5f, 100, 0, 0);
        viewport.camera->setViewTransform(cameraMatrix());
        engine->setGui(&viewport);
        // The world is updated as a state updates it, inside the frame.
        struct cState : IBaseState {
            cGameWorld* world;
            void onEnter(const char*, const char*) override {}
            void update(float dt) override { world->update(dt); }
            void onExit(const char*) override {}
            void onOverride(const char*) override {}
            void onResume(const char*) override {}
        } play;
        play.world = world.get();
        engine->getStateManager().registerState("play", &play);
        engine->beginFrame();
        engine->updateAndRender(0.0f);  // enters the state and loads every resource
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            engine->beginFrame();
            engine->updateAndRender(kFrameTime);
        }
        engine->beginFrame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        noteBest(gEngineMs, ms / kFrames);
        benchmark::DoNotOptimize(boxes[0]->getBone()->getMatrix());
        engine->setGui(nullptr);
        play.world = nullptr;
        world.reset();
        engine.reset();
        h3dRelease();
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = gEngineMs;
}

// The same bodies on the engine's physics layer, stepped on the world's schedule:
// milliseconds per frame, or 0 without the descriptions. A recording run keeps
// every frame's body transforms in gTrack (its copying is not timed).
double physicsRun(bool record) {
    cFileManager files;          // the descriptions are read through it
    cPhysicsMeshManager meshes;  // the cache's singleton while it lives
    cPhysicsMeshEntry* boxShape = meshes.loadMesh(gFiles.boxPhysics.c_str(), 1.0f);
    cPhysicsMeshEntry* groundShape = meshes.loadMesh(gFiles.groundPhysics.c_str(), 1.0f);
    if (!boxShape || !groundShape) return 0;
    shared_ptr<PhysicsWorld> world(new PhysicsWorld());
    world->init(vec3(0, -9.81f, 0), 10, false, false);
    std::unique_ptr<BulletRigidBody> ground(world->createRigidBody(
        groundShape->mShape, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0))));
    ground->setFriction(groundShape->mFriction);
    ground->setCollisionFiltering(16, 31);
    std::vector<std::unique_ptr<BulletRigidBody>> bodies;
    for (int i = 0; i < kBoxes; ++i) {
        const vec3 p = boxPlace(i);
        bodies.emplace_back(world->createRigidBody(
            boxShape->mShape, btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        bodies.back()->setFriction(boxShape->mFriction);
        bodies.back()->wake();
    }
    std::vector<float> track;
    if (record) track.reserve(static_cast<size_t>(kFrames) * kBoxes * 16);

    double ms = 0;
    auto start = std::chrono::steady_clock::now();
    float time = 0.0f;
    for (int f = 0; f < kFrames; ++f) {
        time += kFrameTime;
        while (time - cGameWorld::kPhysicsStep > 0.0f) {
            world->step(cGameWorld::kPhysicsStep, 1);
            time -= cGameWorld::kPhysicsStep;
        }
        if (record) {
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            for (const auto& body : bodies) {
                btScalar m[16];
                body->getMatrix().getOpenGLMatrix(m);
                track.insert(track.end(), m, m + 16);
            }
            start = std::chrono::steady_clock::now();
        }
    }
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (record) gTrack.swap(track);
    benchmark::DoNotOptimize(bodies[0]->getMatrix());
    bodies.clear();
    ground.reset();
    world = nullptr;
    meshes.flush();
    return ms / kFrames;
}

void BM_PhysicsAlone_200Bodies(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = physicsRun(false);
        if (ms == 0) {
            state.SkipWithError("no physics descriptions");
            break;
        }
        noteBest(gPhysicsMs, ms);
    }
    state.counters["ms_per_frame"] = gPhysicsMs;
}

// The same nodes through the renderer's C API, placed from the recorded bodies.
void BM_RenderAlone_200Nodes(benchmark::State& state) {
    if (gTrack.empty()) {
        state.SkipWithError("no recorded physics");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The render root only loads the files; everything below is the plain C API.
        std::unique_ptr<cFileManager> files(new cFileManager());
        std::unique_ptr<cRenderRoot> root(new cRenderRoot(nullptr));
        root->addResourcePath(eRenderResourceType::Shader, "engine/heron3d/shaders/");
        root->addResourcePath(eRenderResourceType::Pipeline, "engine/heron3d/pipelines/");
        h3dSetOption(H3DOptions::NoShadowCompare, 1.0f);
        h3dSetOption(H3DOptions::ShadowMapSize, 512);
        std::vector<int> models;
        for (const std::string& name : gFiles.boxModels) models.push_back(h3dAddResource(1, name.c_str(), 0));
        const int groundModel = h3dAddResource(1, gFiles.groundModel.c_str(), 0);
        const int pipeline = h3dAddResource(8, gFiles.pipeline.c_str(), 0);
        root->update();
        const int groundNode = h3dAddModel(H3DRootNode, groundModel);
        h3dSetNodeTransform(groundNode, 0, -0.5f, 0, 0, 0, 0, 1, 1, 1);
        std::vector<int> nodes;
        for (int i = 0; i < kBoxes; ++i) nodes.push_back(h3dAddModel(H3DRootNode, models[i % models.size()]));
        const int sun = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "SHADOWMAP");
        h3dSetNodeTransMat(sun, sunMatrix().m);
        h3dSetNodeParamF(sun, H3DLight::FovF, 0, 0.0f);
        h3dSetNodeParamF(sun, H3DLight::RadiusF, 0, 100.0f);
        h3dSetNodeParamI(sun, H3DLight::ShadowMapCountI, 1);
        h3dSetNodeParamF(sun, H3DLight::ShadowSplitLambdaF, 0, 30.0f);
        h3dSetNodeParamF(sun, H3DLight::ShadowMapBiasF, 0, 0.002f);
        const int camera = h3dAddCameraNode(H3DRootNode, "", pipeline);
        h3dSetNodeTransMat(camera, cameraMatrix().m);
        h3dSetupCameraView(camera, 45, float(kWidth) / float(kHeight), 0.5f, 100);
        h3dSetNodeParamI(camera, H3DCamera::ViewportWidthI, kWidth);
        h3dSetNodeParamI(camera, H3DCamera::ViewportHeightI, kHeight);
        h3dResizePipelineBuffers(pipeline, kWidth, kHeight);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            const float* frame = &gTrack[static_cast<size_t>(f) * kBoxes * 16];
            for (int i = 0; i < kBoxes; ++i) h3dSetNodeTransMat(nodes[i], frame + 16 * i);
            h3dRender(camera);
            h3dFinalizeFrame();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        noteBest(gRenderMs, ms / kFrames);
        for (int n : nodes) h3dRemoveNode(n);
        h3dRemoveNode(groundNode);
        h3dRemoveNode(sun);
        h3dRemoveNode(camera);
        root.reset();
        files.reset();
        h3dRelease();
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = gRenderMs;
}

// Each part runs in several repetitions, interleaved at random with the other
// parts' (the recording physics run comes before them all), and keeps its best.
BENCHMARK(BM_PhysicsAlone_200Bodies)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RenderAlone_200Nodes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineWorld_200Actors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 0);  // the engine's audio engine runs silent
    hostlog::setEcho(false);
    hostegl::EglContext context;
    if (!context.create(kWidth, kHeight)) {
        std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
        return 1;
    }
    char dir[] = "/tmp/orvo_world_bench_XXXXXX";
    std::string error;
    if (!mkdtemp(dir) || chdir(dir) != 0 || !orvocontent::writeScene(".", gFiles, error)) {
        std::fprintf(stderr, "cannot write the scene's content %s\n", error.c_str());
        return 1;
    }
    if (physicsRun(true) == 0) {
        std::fprintf(stderr, "no physics descriptions\n");
        return 1;
    }
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 4, false);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gEngineMs > 0 && gPhysicsMs > 0 && gRenderMs > 0) {
        const double parts = gPhysicsMs + gRenderMs;
        std::printf(
            "engine world of %d actors: %.3f ms per frame; physics alone %.3f ms + rendering alone %.3f ms = %.3f ms; "
            "overhead of the world and render layer %.3f ms per frame (%.1f%%)\n",
            kBoxes, gEngineMs, gPhysicsMs, gRenderMs, parts, gEngineMs - parts, 100.0 * (gEngineMs - parts) / parts);
    }
    context.destroy();
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    return 0;
}
