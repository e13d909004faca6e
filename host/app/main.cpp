// orvo_host: drives the library on Linux as the Android side will.
// For now it runs the engine core's frame loop on a small scene of its own:
// a stack of states (splash, menu, game), the game's particle step split into
// frame tasks on the workers, scheduled calls and work handed over from
// another thread. It prints the frames with their timings and writes a short
// log into the --out directory.
//
//   orvo_host --out <dir> [--frames N]
#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/loop/TaskManager.h"

#include <host/log_capture.h>

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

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

// A state that reports its notifications.
class DemoState : public IBaseState {
public:
    explicit DemoState(const char* name) : mName(name) {}
    void onEnter(const char* previous, const char* parameter) override {
        gLog.add("%6.3f s  %s: enter (from %s%s%s)", gClock, mName, previous, *parameter ? ", parameter " : "",
                 parameter);
    }
    void update(float) override {}
    void onExit(const char* next) override { gLog.add("%6.3f s  %s: exit (to %s)", gClock, mName, next); }
    void onOverride(const char* pushed) override { gLog.add("%6.3f s  %s: covered by %s", gClock, mName, pushed); }
    void onResume(const char* name) override { gLog.add("%6.3f s  %s: resumed (%s left)", gClock, mName, name); }
    const char* name() const { return mName; }

private:
    const char* mName;
};

// Particles under gravity bouncing on the ground, stepped in chunks on the
// workers (early tasks); a late task then measures their energy.
struct Particles {
    static const int kCount = 200000;
    static const int kChunks = 16;
    std::vector<float> y, vy;
    float dt = 0.0f;
    double energy = 0.0;
    std::mutex threadsMutex;
    std::set<int> threads;  // thread numbers that ran a task

    Particles() : y(kCount), vy(kCount, 0.0f) {
        for (int i = 0; i < kCount; ++i) y[i] = 1.0f + static_cast<float>(i % 100) * 0.1f;
    }
    void noteThread() {
        const int id = cTaskManager::mSingleton->getThreadID();
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.insert(id);
    }
};

struct Chunk {
    Particles* p = nullptr;
    int begin = 0, end = 0;
    void step() {
        for (int i = begin; i < end; ++i) {
            p->vy[i] -= 9.81f * p->dt;
            p->y[i] += p->vy[i] * p->dt;
            if (p->y[i] < 0.0f) {
                p->y[i] = -p->y[i];
                p->vy[i] = -p->vy[i] * 0.8f;
            }
        }
        p->noteThread();
    }
};

class GameState : public DemoState {
public:
    GameState() : DemoState("game") {
        const int per = Particles::kCount / Particles::kChunks;
        for (int c = 0; c < Particles::kChunks; ++c) {
            mChunks[c].p = &mParticles;
            mChunks[c].begin = c * per;
            mChunks[c].end = c == Particles::kChunks - 1 ? Particles::kCount : (c + 1) * per;
        }
    }
    // The world's step, registered anew every frame as the engine wants it.
    void update(float dt) override {
        mParticles.dt = dt;
        cGameEngine* engine = cGameEngine::mSingleton;
        for (Chunk& c : mChunks) engine->registerTask(eGameEngineTask::Early, this, MakeDelegate(&c, &Chunk::step));
        engine->registerTask(eGameEngineTask::Late, this, MakeDelegate(this, &GameState::measure));
        ++mSteps;
    }
    void measure() {
        double e = 0.0;
        for (int i = 0; i < Particles::kCount; ++i) {
            e += 9.81 * mParticles.y[i] + 0.5 * mParticles.vy[i] * mParticles.vy[i];
        }
        mParticles.energy = e / Particles::kCount;
        mParticles.noteThread();
    }
    int steps() const { return mSteps; }
    double energy() const { return mParticles.energy; }
    std::set<int> threads() {
        std::lock_guard<std::mutex> lock(mParticles.threadsMutex);
        return mParticles.threads;
    }

private:
    Particles mParticles;
    Chunk mChunks[Particles::kChunks];
    int mSteps = 0;
};

// Scheduled calls of the demo.
class Director : public cWeakPtrBase {
public:
    int ticks = 0;
    void tick(float elapsed) {
        ++ticks;
        gLog.add("%6.3f s  tick %d after %.3f s", gClock, ticks, elapsed);
    }
    void startGame(float) {
        gLog.add("%6.3f s  menu: starting the game", gClock);
        cGameEngine::mSingleton->getStateManager().pushState("game", "level-1", 0.0f, false);
    }
    void endGame(float) {
        gLog.add("%6.3f s  game: over, back to the menu", gClock);
        cGameEngine::mSingleton->getStateManager().popState(1, 0.0f, false);
    }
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

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s --out <dir> [--frames N]\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    int frames = 150;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames < 1 || frames > 100000) return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (outDir.empty()) return usage(argv[0]);
    if (!makeDirectory(outDir)) {
        std::fprintf(stderr, "orvo_host: cannot create %s\n", outDir.c_str());
        return 1;
    }

    hostlog::setEcho(false);
    hostlog::startCapture();  // the engine's own log lines go into the log file

    const float dt = 1.0f / 60.0f;
    std::vector<double> frameMs;
    int gameSteps = 0;
    double energy = 0.0;
    std::set<int> taskThreads;
    int workers = 0;
    {
        cGameEngine engine(eGameEngineFlags::Threaded);
        workers = cTaskManager::mSingleton->getWorkerCount();
        gLog.add("engine: threaded, %d workers beside the main thread", workers);

        DemoState splash("splash"), menu("menu");
        GameState game;
        StateManager& states = engine.getStateManager();
        states.registerState("splash", &splash);
        states.registerState("menu", &menu);
        states.registerState("game", &game);
        states.changeState("menu", "", 0.5f, false);

        Director director;
        cEventQueue& queue = engine.getFirstQueue();
        queue.schedule(MakeDelegate(&director, &Director::tick), &director, 0.5f, false);
        queue.schedule(MakeDelegate(&director, &Director::startGame), &director, 1.0f, true);
        queue.schedule(MakeDelegate(&director, &Director::endGame), &director, 2.0f, true);

        // A download finishing on a thread of its own hands its result to the main thread.
        std::thread downloader([&queue] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            queue.runOnMainThread([] { gLog.add("%6.3f s  main thread: download result received", gClock); });
        });

        unsigned long long last = cTimer::getPC();
        for (int f = 0; f < frames; ++f) {
            const std::string before = states.getState() ? states.getState() : "";
            gClock = static_cast<float>(f + 1) * dt;
            const unsigned long long start = cTimer::getPC();
            engine.beginFrame();
            engine.updateAndRender(dt);
            const unsigned long long end = cTimer::getPC();
            const double ms = cTimer::getPCDifference(start, end) * 1000.0;
            frameMs.push_back(ms);
            const std::string after = states.getState() ? states.getState() : "";
            if (f % 10 == 0 || before != after || f == frames - 1) {
                std::printf("frame %4d  %-6s  %7.3f ms  (%.3f ms since the last print)\n", f, after.c_str(), ms,
                            cTimer::getPCDifference(last, end) * 1000.0);
                last = end;
            }
            if (f == 0) downloader.join();
        }
        if (downloader.joinable()) downloader.join();
        gameSteps = game.steps();
        energy = game.energy();
        taskThreads = game.threads();
        gLog.add("states: %s on top, %d stacked", states.getState(), states.getStateStackSize());
        gLog.add("scheduled ticks: %d", director.ticks);
    }  // the engine ends every stacked state, then stops its workers

    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : frameMs) sum += v;
    gLog.add("frames: %d, mean %.3f ms, median %.3f ms, max %.3f ms", frames, sum / frames, sorted[sorted.size() / 2],
             sorted.back());
    std::string threadList;
    for (int t : taskThreads) threadList += (threadList.empty() ? "" : " ") + std::to_string(t);
    gLog.add("game: %d particle steps, mean energy %.4f J/kg, tasks ran on threads %s", gameSteps, energy,
             threadList.empty() ? "(none)" : threadList.c_str());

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
    return 0;
}
