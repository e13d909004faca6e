// A headless, deterministic run for tests and benchmarks: the generated content
// set (written once per process) opened as a package, a GLES2 context (Mesa,
// surfaceless), the engine made with its start-up (threaded with a chosen
// number of workers, or unthreaded), the GUI, the game data, the user data and
// the sound bank, the run's actor classes registered, and cGameWorldVrenn built
// by a test state "game" that the state manager enters at the first frame.
// Frames go through the engine's real frame at a fixed frame time, with the
// held inputs taken from a per-frame script. It records the run's state
// changes and a hash of each frame.
#pragma once

#include "game/gameplay/world/GameWorldVrenn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scriptedrun {

struct sConfig {
    long seed = 1;
    // Engine threading: threaded with this many task workers (0: the main
    // thread runs the frame tasks itself); unthreaded when `threaded` is false.
    bool threaded = true;
    int workers = 0;
    float dt = 1.0f / 60.0f;
    // onLoadingFinished is called at the start of this frame.
    int loadingFrames = 10;
    int32_t vehicle = 0;
    int32_t theme = 0;
    // The levels list to stream from (empty: the run fixture's theme).
    std::string levels;
    // Each segment's length after loading (0 keeps the files' lengths).
    float segmentLength = 100.0f;
    // User data as a run reads it.
    bool twoWay = false;
    bool freeRide = false;
    bool noTraffic = false;
    bool noAIHit = false;
    bool autoAccelerate = false;
    int32_t controlMethod = 0;  // 0 touch
    int windowWidth = 64;
    int windowHeight = 64;
    // Progress as a run reads it: missions, achievements, leaderboards, rewards,
    // the word game, the tutorial, the announcer and the GUI kit (results and missions panels) are made when set.
    bool progress = false;
    // The missions file's text (empty: the content's "etc/missions.xml").
    std::string missionsXml;
    // The word game's current word (empty: one is drawn).
    std::string word;
    int32_t coins = 0;
    // The current board's best (the board follows the mode, as the themes screen picks it).
    int32_t best = 0;
    bool tutorialFinished = true;
    bool speedUnitKmh = true;
    // The script's inputs overwrite the held inputs each frame; false leaves them to
    // the platform input queue (drained into the GUI each frame, as the application does).
    bool scriptedInputs = true;
    // Makes the world in place of a plain cGameWorldVrenn (a test's subclass).
    std::function<cGameWorldVrenn*()> makeWorld;
};

// The held inputs of one frame (the script starts each frame from none held).
struct sInputs {
    bool left = false;
    bool right = false;
    bool throttle = false;
    bool brake = false;
    bool use = false;
};

struct sStateChange {
    int frame;
    eRunState::Enum from;
    eRunState::Enum to;
    bool operator==(const sStateChange& o) const { return frame == o.frame && from == o.from && to == o.to; }
};

// One sound the run played: a sound-bank slot, or a file by name (slot -1).
struct sSoundEvent {
    int frame;
    int slot;
    std::string file;
};

class cScriptedRun;
// Called before each frame with its number; may also call the world directly.
typedef std::function<void(int frame, cScriptedRun& run, sInputs& inputs)> tScript;

// What one frame hashes, kept for tests that compare runs field by field.
struct sFrameRecord {
    float x, y, z;
    float speed;
    float runDistance;
    float playerDistance;
    int32_t state;
    int32_t trafficCount;
    int32_t segmentCounter;
    int32_t score;  // the run's score and coins (user data; 0 without it)
    int32_t coins;
    uint64_t draws;  // lrand48 draws since the seed, of every caller
};

// The record of a world as it is now (all zero without one), with a draw count.
sFrameRecord recordOf(const cGameWorldVrenn* world, uint64_t draws);

// Follows the platform's lrand48 generator beside the game to count every draw
// of every caller (the shell and the GUI draw too), without touching the game's code.
class cDrawCounter {
public:
    // Seeds the generator (srand48) and starts counting from 0.
    void seed(long seed);
    // Catches up with the generator's state now; the draws since the seed.
    uint64_t update();
    uint64_t draws() const { return mDraws; }
    // The generator was reseeded by someone else (the count is then a lower bound).
    bool reseeded() const { return mReseeded; }

private:
    uint64_t mState = 0;
    uint64_t mDraws = 0;
    bool mReseeded = false;
};

class cScriptedRun {
public:
    cScriptedRun();
    ~cScriptedRun();
    cScriptedRun(const cScriptedRun&) = delete;
    cScriptedRun& operator=(const cScriptedRun&) = delete;

    // Everything up to the frame loop; false with `error` on a failure.
    bool start(const sConfig& config, std::string* error = nullptr);
    // One frame: the script's inputs, onLoadingFinished at its frame, the
    // engine's beginFrame and updateAndRender, then the record.
    void step();
    // `frames` steps.
    void run(int frames);
    // Tears everything down (also done by the destructor).
    void stop();

    void setScript(const tScript& script) { mScript = script; }
    cGameWorldVrenn* world() const;
    int frame() const { return mFrame; }
    const sConfig& config() const { return mConfig; }

    const std::vector<sStateChange>& stateLog() const { return mStateLog; }
    const std::vector<sSoundEvent>& soundLog() const { return mSoundLog; }
    // The state the world had right after its construction.
    eRunState::Enum initialState() const { return mInitialState; }
    const std::vector<uint64_t>& hashes() const { return mHashes; }
    const std::vector<sFrameRecord>& records() const { return mRecords; }
    // The record and hash of the world as it is now.
    sFrameRecord currentRecord() const;
    static uint64_t hashRecord(const sFrameRecord& record);

    // lrand48 draws since the seed (game, shell and GUI alike); RunRandom counts the gameplay's own.
    uint64_t drawCount() const { return mDraws.draws(); }
    // The generator was reseeded during the run (the draw count is then a lower bound).
    bool reseeded() const { return mDraws.reseeded(); }

    // The directory holding the written content set (data.opk inside).
    static const std::string& contentRoot();

private:
    struct sImpl;
    static void onStateChange(void* user, eRunState::Enum from, eRunState::Enum to);
    static void onSound(void* user, int slot, const char* file);
    void makeProgress(const sConfig& config);

    sConfig mConfig;
    tScript mScript;
    std::unique_ptr<sImpl> mImpl;
    int mFrame = 0;
    std::vector<sStateChange> mStateLog;
    std::vector<sSoundEvent> mSoundLog;
    eRunState::Enum mInitialState = eRunState::Loading;
    std::vector<uint64_t> mHashes;
    std::vector<sFrameRecord> mRecords;
    cDrawCounter mDraws;
};

// Inputs that hold the throttle and nothing else.
inline void throttleOnly(int, cScriptedRun&, sInputs& inputs) { inputs.throttle = true; }

}  // namespace scriptedrun
