// orvo_host: drives the library on Linux as the Android side will.
// For now it runs the engine on a small scene of its own, headless on an EGL
// context: the engine object in threaded mode with all its singletons, a state
// that owns a game world, coloured boxes dropped one after another onto the
// ground (physics in fixed steps as a late frame task on the workers), a sun with
// a shadow, and a camera slowly circling the scene, rendered where the GUI's 3D
// viewport will render it. The scene's content is written from code into
// <out>/data first. It writes PNG frames and a log into the --out directory.
//
//   orvo_host --out <dir> [--frames N] [--every K]
#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/engine/EngineStartup.h"
#include "Core/loop/TaskManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/SceneContent.h"

#include <GLES2/gl2.h>
#include <host/log_capture.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

const int kWidth = 640, kHeight = 360;
const float kFrameTime = 1.0f / 60.0f;

// The demo's own log: printed and kept for the log file.
struct DemoLog {
    std::vector<std::string> lines;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buf[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof(buf), format, ap);
        va_end(ap);
        lines.emplace_back(buf);
        std::printf("%s\n", buf);
    }
};
DemoLog gLog;
float gClock = 0.0f;  // simulated seconds at the end of the running frame

// Stands where the GUI's 3D viewport will: renders the scene's camera in the GUI draw.
class Viewport : public IEngineGui {
public:
    void update(float) override {}
    void draw() override {
        if (camera) camera->render();
    }
    cRenderNodeCamera* camera = nullptr;
};

// The state that shows the scene: it makes its world on entering and deletes it on leaving.
class DropState : public IBaseState {
public:
    DropState(const orvocontent::SceneFiles& files, Viewport& viewport) : mFiles(files), mViewport(viewport) {}

    void onEnter(const char* previous, const char*) override {
        gLog.add("%6.3f s  drop: enter (from %s)", gClock, previous);
        mWorld = new cGameWorld();
        cActorMesh* ground = addMesh(mFiles.groundModel, mFiles.groundPhysics, vec3(0, -0.5f, 0), quat());
        gLog.add("%6.3f s  drop: ground with %d triangles", gClock, ground->getTriangleCount());

        mSun = new cRenderNodeLight(mWorld->getRenderWorld(), cRenderResMaterial());
        matrix4 m;
        matrix4SetLookAtTransform(m, -8, 22, -10, 0, 0, 0, 0, 0, -1);
        mSun->setTransformMatrix(m.m);
        mSun->setFov(0.0f);
        mSun->setColor(1.0f, 0.97f, 0.9f);
        mSun->setAttenuation(0, 100);
        mSun->setShadowParams(1, 30.0f, 0.002f, false);

        cRenderResPipeline pipeline(mFiles.pipeline.c_str());
        pipeline.loadFromFile();
        mCamera = new cRenderNodeCamera(mWorld->getRenderWorld(), pipeline, 14);
        mCamera->setProjection(50, 1, 0.5f, 200, 0, 0);
        mViewport.camera = mCamera;
        cGameEngine::getSingleton()->getFirstQueue().schedule(MakeDelegate(this, &DropState::drop), this, 0.4f, false);
    }
    void update(float dt) override {
        mTime += dt;
        matrix4 view;
        matrix4SetObjectViewTransform(view, 0, 1, 0, 16, 20.0f + 12.0f * mTime, 28);
        mCamera->setViewTransform(view);
        mWorld->update(dt);
    }
    void onExit(const char* next) override {
        gLog.add("%6.3f s  drop: exit (to %s), %zu actors, %d dropped, %d released", gClock, next,
                 mWorld->getActors().size(), mDropped, mReleased);
        mViewport.camera = nullptr;
        delete mWorld;  // its actors, nodes and bodies go with it
        mWorld = nullptr;
    }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

    // Drops the next box; the oldest goes once more than a dozen are about.
    void drop(float) {
        mSeed = mSeed * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<int>(mSeed >> 24) % 9 - 4) * 0.55f;
        const float z = static_cast<float>(static_cast<int>((mSeed >> 16) & 0xFF) % 7 - 3) * 0.5f;
        const quat tilt(vec3(0.3f, 1.0f, 0.2f), 0.37f * static_cast<float>(mDropped));
        const std::string& model = mFiles.boxModels[mDropped % mFiles.boxModels.size()];
        cActorMesh* box = addMesh(model, mFiles.boxPhysics, vec3(x, 6.0f, z), tilt);
        box->wakeUpBone();  // bodies start asleep
        mBoxes.push_back(box);
        ++mDropped;
        gLog.add("%6.3f s  drop: box %d (%s) at (%.2f, 6, %.2f)", gClock, mDropped, model.c_str(), x, z);
        if (mBoxes.size() > 12) {
            cActorMesh* oldest = mBoxes.front();
            mBoxes.pop_front();
            const btVector3 p = oldest->getBone()->getMatrix().getOrigin();
            gLog.add("%6.3f s  drop: released the oldest box, resting at (%.2f, %.2f, %.2f)", gClock, p.x(), p.y(),
                     p.z());
            mWorld->releaseActor(oldest);  // purged at the next world update
            ++mReleased;
        }
    }
    // Where the boxes are now, for the log.
    void report() const {
        int resting = 0;
        float lowest = 1e9f, highest = -1e9f;
        for (cActorMesh* box : mBoxes) {
            const float y = box->getBone()->getMatrix().getOrigin().y();
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            resting += box->boneSleeping() ? 1 : 0;
        }
        gLog.add("%6.3f s  drop: %zu boxes in the air or on the ground (y %.2f to %.2f), %d asleep", gClock,
                 mBoxes.size(), mBoxes.empty() ? 0.0f : lowest, mBoxes.empty() ? 0.0f : highest, resting);
    }

private:
    cActorMesh* addMesh(const std::string& model, const std::string& physics, const vec3& at, const quat& q) {
        cActorMesh* actor = new cActorMesh();
        actor->setRenderModelFilename(model.c_str());
        actor->setPhysicsFilename(physics.c_str());
        actor->setPosition(at);
        actor->setOrientation(q);
        mWorld->addActor(actor);
        return actor;
    }

    const orvocontent::SceneFiles& mFiles;
    Viewport& mViewport;
    cGameWorld* mWorld = nullptr;
    cRenderNodeLight* mSun = nullptr;      // owned by the world's render world
    cRenderNodeCamera* mCamera = nullptr;  // owned by the world's render world
    std::deque<cActorMesh*> mBoxes;
    float mTime = 0.0f;
    uint32_t mSeed = 12345u;
    int mDropped = 0;
    int mReleased = 0;
};

bool makeDirectory(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) partial += path[i];
    }
    return true;
}

// The window (bottom row first, as GL reads it) as a PNG, top row first.
bool writeFrame(const std::string& path, const std::vector<uint8_t>& rgba) {
    if (rgba.size() != static_cast<size_t>(kWidth) * kHeight * 4) return false;
    std::vector<uint8_t> flipped(rgba.size());
    const size_t row = static_cast<size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&flipped[static_cast<size_t>(y) * row], &rgba[static_cast<size_t>(kHeight - 1 - y) * row], row);
    }
    return stbi_write_png(path.c_str(), kWidth, kHeight, 4, flipped.data(), static_cast<int>(row)) != 0;
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s --out <dir> [--frames N] [--every K]\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    int frames = 360;
    int every = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames < 1 || frames > 100000) return usage(argv[0]);
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            every = std::atoi(argv[++i]);
            if (every < 1) return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (outDir.empty()) return usage(argv[0]);
    if (!makeDirectory(outDir)) {
        std::fprintf(stderr, "orvo_host: cannot create %s\n", outDir.c_str());
        return 1;
    }
    char absolute[PATH_MAX];
    if (!realpath(outDir.c_str(), absolute)) {
        std::fprintf(stderr, "orvo_host: cannot resolve %s\n", outDir.c_str());
        return 1;
    }
    outDir = absolute;

    // The content, written from code, is the data directory the engine runs in.
    const std::string dataDir = outDir + "/data";
    orvocontent::SceneFiles files;
    std::string error;
    if (!makeDirectory(dataDir) || !orvocontent::writeScene(dataDir, files, error)) {
        std::fprintf(stderr, "orvo_host: %s\n", error.empty() ? "cannot write the content" : error.c_str());
        return 1;
    }
    if (chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "orvo_host: cannot enter %s\n", dataDir.c_str());
        return 1;
    }

    hostlog::setEcho(false);
    hostlog::startCapture();  // the engine's own log lines go into the log file

    hostegl::EglContext context;
    if (!context.create(kWidth, kHeight)) {
        std::fprintf(stderr, "orvo_host: no GL context: %s\n", context.error().c_str());
        return 1;
    }
    gLog.add("gl: %s, %dx%d window", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight);

    std::vector<double> frameMs;
    int pngs = 0;
    bool ok = true;
    {
        // The states outlive the engine, which ends them when it goes.
        Viewport viewport;
        DropState drop(files, viewport);
        std::unique_ptr<cGameEngine> made = createGameEngine(eGameEngineFlags::Threaded);
        cGameEngine& engine = *made;
        gLog.add("engine: threaded, %d workers beside the main thread", cTaskManager::getSingleton()->getWorkerCount());
        engine.setWindowSize(kWidth, kHeight);
        h3dSetOption(H3DOptions::NoShadowCompare, 1.0f);  // the shaders compare shadow depths themselves
        h3dSetOption(H3DOptions::ShadowMapSize, 1024);
        engine.setGui(&viewport);
        engine.getStateManager().registerState("drop", &drop);

        for (int f = 0; f < frames; ++f) {
            gClock = static_cast<float>(f + 1) * kFrameTime;
            const unsigned long long start = cTimer::getPC();
            engine.beginFrame();
            engine.updateAndRender(kFrameTime);
            frameMs.push_back(cTimer::getPCDifference(start, cTimer::getPC()) * 1000.0);
            if ((f + 1) % every == 0 || f == frames - 1) {
                char name[64];
                std::snprintf(name, sizeof(name), "/frame_%04d.png", f + 1);
                if (writeFrame(outDir + name, context.readPixels(0, 0, kWidth, kHeight))) {
                    ++pngs;
                    gLog.add("%6.3f s  wrote %s", gClock, name + 1);
                } else {
                    gLog.add("%6.3f s  could not write %s", gClock, name + 1);
                    ok = false;
                }
                drop.report();
            }
            context.swap();
        }
        engine.setGui(nullptr);
    }  // the engine ends the state (deleting its world), then its singletons
    h3dRelease();
    context.destroy();

    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : frameMs) sum += v;
    gLog.add("frames: %d, mean %.3f ms, median %.3f ms, max %.3f ms; %d PNG frames", frames, sum / frames,
             sorted[sorted.size() / 2], sorted.back(), pngs);

    hostlog::stopCapture();
    const std::string path = outDir + "/orvo_host.log";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "orvo_host: cannot write %s\n", path.c_str());
        return 1;
    }
    for (const std::string& l : gLog.lines) std::fprintf(out, "%s\n", l.c_str());
    const std::vector<hostlog::Line> engineLines = hostlog::lines();
    std::fprintf(out, "engine log: %zu line(s)\n", engineLines.size());
    for (const hostlog::Line& l : engineLines) std::fprintf(out, "  %s: %s\n", l.tag.c_str(), l.text.c_str());
    std::fclose(out);
    std::printf("log written to %s\n", path.c_str());
    return ok ? 0 : 1;
}
