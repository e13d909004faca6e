/*
 * Runs the game in-process for tests, one fixed-length frame at a time, and logs what each frame
 * did so that two runs can be compared. start() builds the window context, the engine and the game
 * data, then registers a state whose entry makes the world. step() lets the script act, feeds
 * inputs and queued touches, runs one engine frame and appends a record and its hash.
 * Repeatability rests on seeding the platform's random generator in start() and counting its draws
 * after each frame. stop() tears everything down in dependency order and also cleans up after a
 * start() that failed part way.
 */
#include "support/scriptedrun/ScriptedRun.h"

#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "Core/loop/TaskManager.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/RunClasses.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WordGame.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppEvent.h"
#include "gui/Widget.h"
#include "host/egl/EglContext.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/ContentSet.h"
#include "tools/content/RunContent.h"

#include <cstdlib>
#include <cstring>
#include <stdlib.h>

using namespace Orvo;

namespace scriptedrun {

namespace {

// The content set, written once per process and removed at its exit.
struct sContentDir {
    // Empty means the set could not be made; start() then fails with `error` as the reason.
    std::string root;
    std::string error;
    sContentDir() {
        // A writable array, because mkdtemp puts the real name over the six X in place.
        char dir[] = "/tmp/orvo_scriptedrun_XXXXXX";
        if (!mkdtemp(dir)) {
            error = "no scratch directory";
            return;
        }
        root = dir;
        if (!orvocontent::writeContentSet(root, error)) root.clear();
    }
    ~sContentDir() {
        if (root.empty()) return;
        const std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0) return;
    }
};

// Made at the first call and kept until exit, so a failed attempt is remembered too: later starts
// report the same error and do not try again.
sContentDir& contentDir() {
    static sContentDir dir;
    return dir;
}

// The run's game state: makes the world and calls setup when it is entered,
// forwards each frame, deletes the world when it is left.
class cRunState : public IBaseState {
public:
    // `onCreated` comes before setup(), so the observers it attaches also hear the state changes
    // and sounds of setup itself.
    void onEnter(const char*, const char*) override {
        world = makeWorld ? makeWorld() : new cGameWorldVrenn();
        if (onCreated) onCreated(world);
        world->setup();
    }
    void update(float dt) override {
        if (world) world->update(dt);
    }
    // The state owns the world even when `makeWorld` supplied it. The null afterwards is what
    // makes update() and cScriptedRun::world() see that there is none.
    void onExit(const char*) override {
        delete world;
        world = nullptr;
    }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

    cGameWorldVrenn* world = nullptr;
    std::function<void(cGameWorldVrenn*)> onCreated;
    std::function<cGameWorldVrenn*()> makeWorld;
};

// The platform's 48-bit generator: x' = (0x5DEECE66D x + 0xB) mod 2^48, seeded
// by srand48 with (seed << 16) | 0x330E.
const uint64_t kLcgMask = (1ull << 48) - 1;

// The product may wrap at 2^64, which does no harm: 2^48 divides 2^64, so the low 48 bits kept by
// the mask are still exact.
uint64_t lcgNext(uint64_t x) { return (0x5DEECE66Dull * x + 0xBull) & kLcgMask; }

// Seed 1 gives 0x1330E. The cast to 32 bits comes first so that a negative long does not spread
// its sign: -1 gives 0xFFFFFFFF330E.
uint64_t seededState(long seed) {
    return ((static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 16) | 0x330Eull) & kLcgMask;
}

// The generator's state now (read through seed48 and put back).
uint64_t currentState() {
    unsigned short probe[3] = {0, 0, 0};
    unsigned short now[3];
    // seed48 returns a pointer to its own static buffer, so the words are copied out before the
    // second call overwrites them.
    const unsigned short* old = seed48(probe);
    now[0] = old[0];
    now[1] = old[1];
    now[2] = old[2];
    // Without this the game would draw on from the all-zero probe state.
    seed48(now);
    // Lowest word first: {0x330E, 1, 0} becomes 0x1330E, the same form seededState gives, so the
    // two can be compared.
    return (static_cast<uint64_t>(now[2]) << 32) | (static_cast<uint64_t>(now[1]) << 16) | now[0];
}

uint64_t fnv(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// What one run owns. Pointers stay null until their object is made, so stop() can delete them all
// after a partial start.
struct cScriptedRun::sImpl {
    hostegl::EglContext context;
    cTaskManager* tasks = nullptr;  // ours: made before the engine, so it takes this one
    cGameEngine* engine = nullptr;
    cWidget* guiRoot = nullptr;
    cResourceProject* project = nullptr;
    cGameData* gameData = nullptr;
    cUserData* userData = nullptr;
    cSoundData* soundData = nullptr;
    cThemeData* themes = nullptr;  // the selected theme: the run's environment, the train of train spawn points
    cMissionData* missions = nullptr;
    cAchievements* achievements = nullptr;
    cLeaderboards* leaderboards = nullptr;
    cRewards* rewards = nullptr;
    cWordGame* wordGame = nullptr;
    cTutorial* tutorial = nullptr;
    cAnnouncer* announcer = nullptr;
    cGuiGeneral* kit = nullptr;  // the results and missions panels
    cRunState state;
    bool contextMade = false;
};

cScriptedRun::cScriptedRun() = default;
cScriptedRun::~cScriptedRun() { stop(); }

// The first call in the process writes the content set; the result is empty if that failed.
const std::string& cScriptedRun::contentRoot() { return contentDir().root; }

// Ends any earlier run first. On false no run is left behind and `error`, when given, holds the
// reason. The world is not there until the engine enters the registered state.
bool cScriptedRun::start(const sConfig& config, std::string* error) {
    stop();
    mConfig = config;
    mFrame = 0;
    mStateLog.clear();
    mSoundLog.clear();
    mSoundLog.reserve(4096);  // the log's growth is not the run's allocation
    mHashes.clear();
    mRecords.clear();
    std::string dummy;
    std::string& why = error ? *error : dummy;

    const sContentDir& content = contentDir();
    if (content.root.empty()) {
        why = "content set: " + content.error;
        return false;
    }
    mImpl.reset(new sImpl());
    sImpl& s = *mImpl;
    // Nothing but the context has been tried yet, so dropping the holder is enough here; later
    // failures go through stop().
    if (!s.context.create(config.windowWidth, config.windowHeight)) {
        why = "EGL: " + s.context.error();
        mImpl.reset();
        return false;
    }
    s.contextMade = true;
    if (config.threaded) s.tasks = new cTaskManager(config.workers);
    // release() hands the engine over to `s`, and stop() deletes it.
    s.engine = createGameEngine(config.threaded ? static_cast<int>(eGameEngineFlags::Threaded) : 0).release();
    s.engine->setWindowSize(static_cast<unsigned>(config.windowWidth), static_cast<unsigned>(config.windowHeight));
    if (cFileManager* files = cFileManager::getSingleton()) {
        files->loadPackage((content.root + "/data.opk").c_str(), ePackageMode::Stream);
    }
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->loadingBudget = -1.0f;
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        s.guiRoot = new cWidget();
        gui->setRootWidget(s.guiRoot);
    }

    registerRunActorClasses();
    s.project = new cResourceProject("tracks/");
    s.userData = new cUserData();
    // The control layouts as loading the config makes them.
    s.userData->resetControlScheme(eControlScheme::Touch);
    s.userData->resetControlScheme(eControlScheme::TiltTouch);
    s.userData->mSelectedCar = config.vehicle;
    s.userData->mSelectedTheme = config.theme;
    s.userData->mTwoWay = config.twoWay ? 1 : 0;
    s.userData->mFreeRide = config.freeRide ? 1 : 0;
    s.userData->mNoTraffic = config.noTraffic ? 1 : 0;
    s.userData->mNoAIHit = config.noAIHit ? 1 : 0;
    s.userData->mAutoAccelerate = config.autoAccelerate ? 1 : 0;
    s.userData->mControlMethod = config.controlMethod;
    s.gameData = new cGameData();
    const std::string levels = config.levels.empty() ? orvocontent::kRunLevels : config.levels;
    // The first file that fails ends the chain, and the later ones are not loaded.
    if (!s.gameData->loadVehicles("vehicles/vehicles.xml") || !s.gameData->loadTraffic("models/traffic.xml") ||
        !s.gameData->loadLevels(levels.c_str())) {
        why = "game data did not load";
        stop();
        return false;
    }
    // After the load, so the files' lengths do not replace this one; zero or less keeps them.
    if (config.segmentLength > 0.0f) {
        for (cLevelSegmentTemplate* segment : s.gameData->getSegments()) segment->mLength = config.segmentLength;
    }
    s.soundData = new cSoundData();
    s.soundData->initWithFile("sounds/soundbank.xml");
    s.themes = new cThemeData();
    s.themes->initWithFile("tracks/themes.xml");
    s.userData->mCoins = config.coins;
    s.userData->mSpeedUnitKmh = config.speedUnitKmh ? 1 : 0;
    // Without progress these objects stay null for the whole run.
    if (config.progress) makeProgress(config);

    // The run's random numbers and program-wide state start from the same point every time.
    RunRandom::resetRunStatics();
    // Seeded after the loading above, so numbers drawn there cannot shift the run's sequence.
    mDraws.seed(config.seed);

    s.state.makeWorld = config.makeWorld;
    // Captures `this`, so the run object must stay where it is until stop().
    s.state.onCreated = [this](cGameWorldVrenn* world) {
        // Read before setup(), so it is the state from which the log's first change starts.
        mInitialState = world->getRunState();
        world->setStateObserver(&cScriptedRun::onStateChange, this);
        world->setSoundObserver(&cScriptedRun::onSound, this);
    };
    StateManager& states = s.engine->getStateManager();
    // The engine keeps the address of a member of `mImpl`, which is why stop() deletes the engine
    // before it resets the holder.
    if (!states.registerState("game", &s.state)) {
        why = "state not registered";
        stop();
        return false;
    }
    return true;
}

// Stamped with the frame being stepped: mFrame goes up only at the end of step(), so a change
// during frame 5 is logged as 5.
void cScriptedRun::onStateChange(void* user, eRunState::Enum from, eRunState::Enum to) {
    cScriptedRun* self = static_cast<cScriptedRun*>(user);
    self->mStateLog.push_back({self->mFrame, from, to});
}

// The name is copied, as the log outlives the call; a null name is logged as an empty string.
void cScriptedRun::onSound(void* user, int slot, const char* file) {
    cScriptedRun* self = static_cast<cScriptedRun*>(user);
    self->mSoundLog.push_back({self->mFrame, slot, file ? std::string(file) : std::string()});
}

// Needs `mImpl` and the user data in place, so start() calls it after both.
void cScriptedRun::makeProgress(const sConfig& config) {
    sImpl& s = *mImpl;
    s.missions = new cMissionData();
    if (config.missionsXml.empty()) {
        s.missions->initWithFile(cMissionData::kFile);
    } else {
        s.missions->initWithMemory(config.missionsXml.data(), static_cast<unsigned>(config.missionsXml.size()),
                                   "missions");
    }
    s.missions->refreshMissions();
    s.achievements = new cAchievements();
    s.achievements->init(cAchievements::kFile);
    s.leaderboards = new cLeaderboards();
    // Free ride wins when both modes are set.
    const int32_t board = config.freeRide ? eLbType::FreeRide : config.twoWay ? eLbType::TwoWay : eLbType::Normal;
    s.leaderboards->setCurrentType(board);
    if (config.best > 0) s.leaderboards->updateLeaderboard(board, config.best);
    s.rewards = new cRewards();
    s.wordGame = new cWordGame();
    s.wordGame->initWithFile("etc/wordgame.json");
    // Null, not an empty string, when the config names no word.
    s.wordGame->newWord(config.word.empty() ? nullptr : config.word.c_str());
    s.tutorial = new cTutorial();
    s.tutorial->init();
    if (config.tutorialFinished) s.tutorial->Skip();
    s.announcer = new cAnnouncer();
    s.kit = new cGuiGeneral();
}

// Null before the state is entered, after it is left and after stop().
cGameWorldVrenn* cScriptedRun::world() const { return mImpl ? mImpl->state.world : nullptr; }

// One frame in fixed order: script, inputs, queued events, engine, draw count, record. Touches the
// script queues are therefore delivered in the same frame. Does nothing without a start().
void cScriptedRun::step() {
    if (!mImpl) return;
    sImpl& s = *mImpl;
    cGameWorldVrenn* w = world();
    if (w) {
        sInputs inputs;
        if (mScript) mScript(mFrame, *this, inputs);
        // Read again, since the script was handed this run and may have changed it.
        w = world();
        if (w && mConfig.scriptedInputs) {
            // 1 is held and -1 is not; cRunDriver likewise takes a throttle of 0 or more as held.
            // With scriptedInputs on, these lines overwrite what touches or keys set earlier.
            w->mInputLeft = inputs.left ? 1 : -1;
            w->mInputRight = inputs.right ? 1 : -1;
            w->mInputThrottle = inputs.throttle ? 1 : -1;
            w->mInputBrake = inputs.brake ? 1 : -1;
            // Only ever set here; when the script does not ask, the world's value is left alone.
            if (inputs.use) w->mInputUse = 1;
        }
        // Equality, so the call comes in one step of a run at most.
        if (w && mFrame == mConfig.loadingFrames) w->onLoadingFinished();
    }
    // The platform's input queue goes to the GUI before the frame, as in the application's frame.
    if (AppDirector* director = AppDirector::getSingleton()) {
        AppEvent event;
        while (director->getEvent(event) && event.type != eAppEvent::None) GuiPushEvent(event);
    }
    s.engine->beginFrame();
    s.engine->updateAndRender(mConfig.dt);
    // Before the record is taken, so the record includes this frame's own draws.
    mDraws.update();
    const sFrameRecord record = currentRecord();
    mRecords.push_back(record);
    mHashes.push_back(hashRecord(record));
    ++mFrame;
}

// The generator and its shadow copy must start from the same state, or update() would never find
// the one from the other.
void cDrawCounter::seed(long seed) {
    srand48(seed);
    mState = seededState(seed);
    mDraws = 0;
    mReseeded = false;
}

// Steps the shadow copy until it meets the generator's real state; the steps taken are the draws
// made. After three draws the loop runs three times. Returns the total since seed(), not the count
// of this call.
uint64_t cDrawCounter::update() {
    const uint64_t now = currentState();
    // A frame draws a few hundred numbers at most; a state not found in a
    // million steps means someone reseeded.
    for (int i = 0; i < 1000000 && mState != now; ++i) {
        mState = lcgNext(mState);
        ++mDraws;
    }
    // Picks up from the new state, so later draws can be followed again; the flag tells that the
    // total is no longer a pure count of draws.
    if (mState != now) {
        mReseeded = true;
        mState = now;
    }
    return mDraws;
}

void cScriptedRun::run(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

// Without a world only `draws` is filled in and the rest stays zero, so frames before the world
// exists still get a comparable record.
sFrameRecord recordOf(const cGameWorldVrenn* w, uint64_t draws) {
    sFrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.draws = draws;
    if (!w) return r;
    if (const cActorPlayerCar* car = w->getPlayerCar()) {
        const vec3 p = car->getPosition();
        r.x = p.x;
        r.y = p.y;
        r.z = p.z;
        r.speed = car->getSpeed();
    }
    r.runDistance = w->getRunDistance();
    r.playerDistance = w->getPlayerDistance();
    r.state = w->getRunState();
    r.trafficCount = static_cast<int32_t>(w->mTrafficCars.size());
    r.segmentCounter = w->mSegmentCounter;
    if (const cUserData* user = cUserData::getSingleton()) {
        r.score = user->mRunScore;
        r.coins = user->mRunCoins;
    }
    return r;
}

sFrameRecord cScriptedRun::currentRecord() const { return recordOf(world(), mDraws.draws()); }

// Hashes the fields in groups, not the struct as a whole, so padding bytes have no part in it. The
// order of fields and groups is part of the value: changing it changes every hash.
uint64_t cScriptedRun::hashRecord(const sFrameRecord& r) {
    uint64_t h = 14695981039346656037ull;
    const float floats[] = {r.x, r.y, r.z, r.speed, r.runDistance, r.playerDistance};
    h = fnv(h, floats, sizeof floats);
    const int32_t ints[] = {r.state, r.trafficCount, r.segmentCounter, r.score, r.coins};
    h = fnv(h, ints, sizeof ints);
    h = fnv(h, &r.draws, sizeof r.draws);
    return h;
}

// May be called at any time and more than once; the second call finds no `mImpl` and returns.
void cScriptedRun::stop() {
    if (!mImpl) return;
    sImpl& s = *mImpl;
    if (s.engine) {
        // Waits for the last frame's tasks, then ends the state (the world goes).
        s.engine->beginFrame();
        s.engine->getStateManager().term();
    }
    // Only now, with the world gone, can the objects it may have used be deleted.
    delete s.kit;
    delete s.announcer;
    delete s.tutorial;
    delete s.wordGame;
    delete s.rewards;
    delete s.leaderboards;
    delete s.achievements;
    delete s.missions;
    delete s.soundData;
    delete s.themes;
    delete s.gameData;
    delete s.userData;
    delete s.project;
    // Detached while the engine still lives, since the GUI manager is reached through its
    // singleton.
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (s.guiRoot) gui->setRootWidget(nullptr);
    }
    // The engine goes before the task manager it runs on, and the graphics context goes after
    // both.
    delete s.engine;
    delete s.tasks;
    if (s.contextMade) s.context.destroy();
    mImpl.reset();
}

}  // namespace scriptedrun
