// A whole scripted run through the real game in one process with a JVM: the
// boot, the menu, the themes screen picking one way, the loading window, then
// the run driven by touches and keys through the platform's queue (throttle,
// lane changes by keys 3 and 4 and by the arrows out of the traffic's way, with
// no test switch, the pause button and resume, coins, levels, a ramp, passes
// beside each traffic width, the new best's road marker, a carrier and the
// plane, a crash, the revive through the Unity Ads stand-in's video, "GO!", a
// second crash, the results) back to the menu; the
// saved "config.dat" read anew. The whole script is played twice: both plays
// must give the same state log, frame hashes, draws and sound log.
#include "support/GameHarness.h"

#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/LoadingWindow.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/ThemesState.h"
#include "game/shell/progress/WallClock.h"
#include "Core/files/File.h"
#include "platform/android/jni/AppEvent.h"
#include "support/Jvm.h"
#include "support/scriptedrun/RunDriver.h"
#include "support/scriptedrun/ScriptedRun.h"
#include "tests/platform/android/jni/services/StandInsScript.h"
#include "tools/content/GameDataContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <stdlib.h>

using testsupport::Jvm;
typedef cGameWorldVrenn W;

namespace {

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string labelText(Orvo::cWidget* w) {
    const Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(w);
    return label ? label->getLocalizedText() : std::string("<none>");
}

using scriptedrun::sPass;

struct sRunStateChange {
    int frame;
    eRunState::Enum from, to;
    bool operator==(const sRunStateChange& o) const { return frame == o.frame && from == o.from && to == o.to; }
};

// What one play of the script saw.
struct sPlay {
    std::vector<sStateChange> gameStates;
    std::vector<sRunStateChange> runStates;
    std::vector<scriptedrun::sSoundEvent> sounds;
    std::vector<uint64_t> hashes;
    std::vector<int> recordFrames;  // the harness frame of each record
    std::vector<scriptedrun::sFrameRecord> records;
    uint64_t draws = 0;
    bool reseeded = false;
    std::set<std::string> announcements;
    std::vector<std::string> checkpoints;  // HUD texts where the script looked
    int loadedAt = -1;                     // frame of Loading -> Running
    int pausedAt = -1, resumedAt = -1;     // frames of the two presses
    int32_t score = 0, runCoins = 0, crashes = 0, coinsAfter = 0, level = 0, chain = 0;
    float distance = 0.0f, topSpeed = 0.0f;
    int missionProgress = 0, achievementProgress = 0;
    int fireworkBursts = 0;
    std::vector<int> burstFrames;
    int resultsAt = -1;
    int goAt = -1, invulnerableUntil = -1;
    size_t rootChildrenBefore = 0, rootChildrenAfter = 0;
    size_t firstQueueBefore = 0, firstQueueAfter = 0, secondQueueBefore = 0, secondQueueAfter = 0;
    int lanesClearedCars = -1;  // traffic ahead in the wreck's lane and its neighbours right after "GO!"
    int rampJumps = 0;          // jumps from the script's ramp being placed until the car is 10 m past it
    int multiplierRises = 0;    // rises of the HUD's multiplier to X2 and beyond
    int32_t topMultiplier = 0;
    float topSpeedingTime = 0.0f;  // the longest the car drove fast in one go
    int unityShows = 0;
    bool missionsDialog = false;
    std::vector<sPass> passes;
    int rampAt = -1;                           // frame the script placed its ramp
    float rampDistance = -1.0f;                // the player distance it was placed at
    int newBestAt = -1;                        // frame the new best's road marker showed
    float newBestMarkerDz = 0.0f;              // the marker's z then, from the car's
    int planeAt = -1;                          // frame of the plane's fly-by sound
    int trailerAt = -1, helicopterAt = -1;     // frames a carrier came on the road
    int carrierRequestedAt = -1;               // frame the first carrier was asked for
    int carrierFrames = 0;                     // frames that ended with a carrier on the road
    float firstCoinRowAt = -1.0f;              // run distance when the first coin row came
    float levelAt[3] = {-1.0f, -1.0f, -1.0f};  // run distance when each level began
};

int64_t fixedNow() { return 1781510400; }

const int32_t kPresetCoins = 95;
const int32_t kPresetBest = 50;
// The first drive goes no further: the first plane comes 2,000 to 3,249 m into a run.
const float kDriveLimit = 3600.0f;

class ScriptedRun : public testsupport::JvmTest, public cGameHarness {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        standins::reset();
        char dir[] = "/tmp/orvo_scripted_run_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dataDir = dir;
        self() = this;
        cGSGame::msWorldCreated = &ScriptedRun::onWorldCreated;
        // Loading by frames, not by the wall clock: the loading window's per-frame time budget stays off.
        savedBudget = cLoadingWindow::msSetLoadBudget;
        cLoadingWindow::msSetLoadBudget = nullptr;
    }
    void TearDown() override {
        stop();
        cGSGame::msWorldCreated = nullptr;
        cLoadingWindow::msSetLoadBudget = savedBudget;
        self() = nullptr;
        cApplication::msNow = savedNow;
        cWallClock::setSource(nullptr);
        const std::string command = "rm -rf '" + dataDir + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "scratch directory left: " << dataDir;
        JvmTest::TearDown();
    }

    // A fresh store for the Java file helper (the application's config saves there).
    void configureFileHelper(const std::string& dir) {
        jstring d = Jvm::newString(dir);
        jstring a = Jvm::newString(dir + "/assets");
        Jvm::callStaticVoid("com/utils/FileHelper", "configure", "(Ljava/lang/String;Ljava/lang/String;)V", d, a);
        env->DeleteLocalRef(d);
        env->DeleteLocalRef(a);
    }

    cGameWorldVrenn* world() {
        cGSGame* game = state<cGSGame>("game");
        return game ? game->getWorld() : nullptr;
    }

    // A touch (slot) through the platform's queue at a point of the GUI (y up), delivered at the next step.
    void touch(int32_t type, const Orvo::sGuiVec2& p, uint32_t slot) {
        const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
        AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, slot, bits(p.x), bits(height - p.y)));
    }
    Orvo::sGuiVec2 centreOf(Orvo::cWidget* w) {
        const Orvo::sGuiVec2 size = w->getContentSize();
        return w->convertToWorldSpace(Orvo::sGuiVec2(0.5f * size.x, 0.5f * size.y));
    }
    // Touches the widget of that tag under `parent` at its centre, down and up, then one frame.
    bool tap(Orvo::cWidget* parent, int32_t tag) {
        Orvo::cWidget* w = parent ? parent->getChildByTagRec(tag) : nullptr;
        if (!w) return false;
        const Orvo::sGuiVec2 p = centreOf(w);
        touch(eAppEvent::TouchBegan, p, 3);
        touch(eAppEvent::TouchEnded, p, 3);
        frameStep();
        return true;
    }
    void key(bool down, uint32_t code) {
        AppDirector::sharedDirector()->queueEvent(
            AppEvent::make(down ? eAppEvent::ControllerButtonDown : eAppEvent::ControllerButtonUp, 0, code));
    }
    // A control button's place on the screen.
    Orvo::sGuiVec2 controlPoint(int32_t tag) {
        cGameWorldVrenn* w = world();
        Orvo::cWidget* button = w ? w->getControlButton(tag) : nullptr;
        if (!button || !w->getControlLayer()) return Orvo::sGuiVec2(0.0f, 0.0f);
        return w->getControlLayer()->convertToWorldSpace(button->getPosition());
    }

    // One frame, with the run world's observers attached once it exists and the frame recorded.
    void frameStep() {
        const size_t soundsBefore = play.sounds.size();
        if (world() && world()->getPlayerCar()) speedBefore = world()->getPlayerCar()->getSpeed();
        if (world()) speedingBefore = world()->getSpeedingTime();
        step();
        cGameWorldVrenn* w = world();
        draws.update();
        bool nearMiss = false;
        for (size_t i = soundsBefore; i < play.sounds.size(); ++i) {
            nearMiss |= play.sounds[i].slot == -1 && play.sounds[i].file == "sounds/nearmiss.wav";
            if (play.planeAt < 0 && play.sounds[i].slot == eSound::PlaneFlyBy) play.planeAt = frame;
        }
        if (w) watchRoad(w, nearMiss);
        if (w) {
            const scriptedrun::sFrameRecord record = scriptedrun::recordOf(w, draws.draws());
            play.hashes.push_back(scriptedrun::cScriptedRun::hashRecord(record));
            play.recordFrames.push_back(frame);
            play.records.push_back(record);
            if (cActorPlayerCar* car = w->getPlayerCar()) play.topSpeed = std::max(play.topSpeed, car->getSpeed());
            if (w->getFireworkBursts() > static_cast<int32_t>(play.burstFrames.size())) play.burstFrames.push_back(frame);
            if (play.resultsAt < 0 && w->getResultsLayer()) play.resultsAt = frame;
        }
        if (const cAnnouncer* announcer = cAnnouncer::getSingleton()) {
            for (const sAnnouncement& a : announcer->getQueue()) play.announcements.insert(upper(a.title));
        }
    }
    // The passes, the new best's marker and the carriers, as the frame left them.
    void watchRoad(cGameWorldVrenn* w, bool nearMissSound) {
        cActorPlayerCar* player = w->getPlayerCar();
        passWatch.frame(w, frame, nearMissSound, play.passes);
        if (play.newBestAt < 0 && w->getNewBestTimer() > 0.0f && w->getNewBestNode() && player) {
            play.newBestAt = frame;
            play.newBestMarkerDz = W::getMeshPos(w->getNewBestNode()).z - player->getPosition().z;
        }
        if (play.trailerAt < 0 && w->mTrailer) play.trailerAt = frame;
        if (play.helicopterAt < 0 && w->mHelicopter) play.helicopterAt = frame;
        if (play.carrierRequestedAt < 0 && (w->mTrailerRequested || w->mHelicopterRequested)) {
            play.carrierRequestedAt = frame;
        }
        if (w->mTrailer || w->mHelicopter) ++play.carrierFrames;
        // The badge's multiplier: each rise to X2 and beyond plays slot 10.
        const int32_t shown = w->getShownMultiplier();
        if (shown > shownMultiplier && shown >= 2) ++play.multiplierRises;
        play.topMultiplier = std::max(play.topMultiplier, shown);
        play.topSpeedingTime = std::max(play.topSpeedingTime, w->getSpeedingTime());
        shownMultiplier = shown;
    }
    // The passes beside a traffic car of the narrow (or the wide) kind, near misses or not.
    int passesBeside(bool narrow, bool nearMiss) const {
        int n = 0;
        for (const sPass& p : play.passes) n += p.judged() && p.narrow() == narrow && p.nearMiss == nearMiss ? 1 : 0;
        return n;
    }
    bool sawPasses() const { return passesBeside(false, true) > 0 && passesBeside(true, false) > 0; }
    static ScriptedRun*& self() {
        static ScriptedRun* instance = nullptr;
        return instance;
    }
    static void onWorldCreated(cGameWorldVrenn* w) {
        w->setStateObserver(&ScriptedRun::onRunState, self());
        w->setSoundObserver(&ScriptedRun::onSound, self());
    }
    static void onRunState(void* user, eRunState::Enum from, eRunState::Enum to) {
        ScriptedRun* self = static_cast<ScriptedRun*>(user);
        // Numbered as the harness numbers frames: the one being stepped.
        self->play.runStates.push_back({self->frame + 1, from, to});
    }
    static void onSound(void* user, int slot, const char* file) {
        ScriptedRun* self = static_cast<ScriptedRun*>(user);
        self->play.sounds.push_back({self->frame + 1, slot, file ? std::string(file) : std::string()});
    }
    int sounds(int slot, const char* file = nullptr) const {
        int n = 0;
        for (const scriptedrun::sSoundEvent& e : play.sounds) {
            if (e.slot == slot && (!file || e.file == file)) ++n;
        }
        return n;
    }
    int coinSounds() const {
        int n = 0;
        for (const scriptedrun::sSoundEvent& e : play.sounds) {
            if (e.slot == -1 && e.file.find("coinpick") != std::string::npos) ++n;
        }
        return n;
    }

    // ---- the driver (tests/support/scriptedrun/RunDriver.h): throttle held on its button,
    // steering by keys or by the arrows, out of the traffic's way
    void holdThrottle() { driverFor().holdThrottle(); }
    void steer(scriptedrun::cRunDriver::eSteer want, bool byTouch) { driverFor().steer(want, byTouch); }
    void brake(bool on) { driverFor().brake(on); }
    bool laneBlocked(int lane, float from, float to) { return driverFor().laneBlocked(lane, from, to); }
    void drive(bool byTouch) { driverFor().drive(byTouch); }
    void seekTraffic() { driverFor().seekTraffic(); }
    // The car keeps to the lane it drives in.
    bool driverSettled() { return driverFor().settled(); }
    scriptedrun::cRunDriver& driverFor() {
        driver.setWorld(world());
        driver.setFrame(frame);
        return driver;
    }
    // What lies around the car (for a failure's message).
    std::string describeRoad() {
        cGameWorldVrenn* w = world();
        cActorPlayerCar* car = w->getPlayerCar();
        char line[200];
        std::snprintf(line, sizeof line, "player x %.2f speed %.1f lat %.2f yaw %.3f target %d\n", car->getPosition().x,
                      car->getSpeed(), car->getLateralSpeed(), car->getYaw(), driver.target);
        std::string out = line;
        const float p = w->getPlayerDistance();
        for (const Orvo::shared_ptr<Orvo::cActor>& actor : w->getActors()) {
            if (!actor || !actor->getClass()) continue;
            const float ahead = -actor->getPosition().z - p;
            if (ahead < -15.0f || ahead > 30.0f) continue;
            const std::string& name = actor->getClass()->mName;
            if (name == "cActorPlayerCar") continue;
            const cActorVehicleAI* ai = dynamic_cast<const cActorVehicleAI*>(actor.get());
            std::snprintf(line, sizeof line, "  %s x %.2f ahead %.1f lane %d target %d speed %.1f width %.2f dyn %d\n",
                          name.c_str(), actor->getPosition().x, ahead, ai ? ai->getLane() : -9,
                          ai ? ai->getTargetLane() : -9, ai ? ai->getSpeed() : 0.0f, ai ? ai->getWidth() : 0.0f,
                          ai ? (ai->isDynamic() ? 1 : 0) : -1);
            out += line;
        }
        return out;
    }
    // Traffic cars from 50 m behind to 60 m ahead in a lane and its neighbours.
    int carsAheadInThreeLanes(int lane) {
        cGameWorldVrenn* w = world();
        int n = 0;
        for (cActorVehicleAI* car : w->mTrafficCars) {
            const float ahead = -car->getPosition().z - w->getPlayerDistance();
            if (ahead > -50.0f && ahead < 60.0f && std::abs(car->getLane() - lane) <= 1) ++n;
        }
        return n;
    }
    void checkpoint(const char* what) {
        cGameWorldVrenn* w = world();
        char line[256];
        std::snprintf(line, sizeof line, "%s: %s | %s | %s | %s | %s", what,
                      labelText(w->getHudWidget(W::eHudTag::Coins)).c_str(),
                      labelText(w->getHudWidget(W::eHudTag::Speed)).c_str(),
                      labelText(w->getHudWidget(W::eHudTag::Distance)).c_str(),
                      labelText(w->getHudWidget(W::eHudTag::SpeedingTime)).c_str(), badge().c_str());
        play.checkpoints.push_back(line);
    }
    std::string badge() {
        Orvo::cWidget* b = world()->getHudWidget(W::eHudTag::Badge);
        return b ? labelText(b->getChildByTag(W::eHudTag::Hidden)) : std::string("<none>");
    }
    // Checks the HUD's labels against the run's values now.
    void expectHud() {
        cGameWorldVrenn* w = world();
        char text[64];
        std::snprintf(text, sizeof text, "o%d", cUserData::getSingleton()->mCoins);
        EXPECT_EQ(labelText(w->getHudWidget(W::eHudTag::Coins)), text);
        // The labels were written in the last update, before its physics step moved the car: the
        // speed shown is the car's as of that frame or the one before (braking takes 2.4 a frame off).
        const std::string speed = labelText(w->getHudWidget(W::eHudTag::Speed));
        float shown = -1.0f;
        EXPECT_EQ(std::sscanf(speed.c_str(), "%f KM/H", &shown), 1) << speed;
        EXPECT_NE(speed.find(" KM/H"), std::string::npos) << speed;
        const float now = w->getPlayerCar()->getSpeed() * 3.6f * 1.97934f, before = speedBefore * 3.6f * 1.97934f;
        EXPECT_NEAR(shown, std::abs(shown - now) < std::abs(shown - before) ? now : before, 2.0f);
        // The time driven fast and the badge likewise: as of this frame or the one before
        // (a brake this frame has set the time back to 0).
        char earlier[64];
        std::snprintf(text, sizeof text, "%.0f SEC", w->getSpeedingTime());
        std::snprintf(earlier, sizeof earlier, "%.0f SEC", speedingBefore);
        const std::string seconds = labelText(w->getHudWidget(W::eHudTag::SpeedingTime));
        EXPECT_TRUE(seconds == text || seconds == earlier) << seconds << ", not " << text << " or " << earlier;
        const auto multiplier = [](float time) { return static_cast<int>(std::floor(time / W::kMultiplierStep)) + 1; };
        std::snprintf(text, sizeof text, "X%d", w->getSpeedingScoreBonusMul());
        std::snprintf(earlier, sizeof earlier, "X%d", multiplier(speedingBefore));
        EXPECT_TRUE(badge() == text || badge() == earlier) << badge() << ", not " << text << " or " << earlier;
    }

    static int sumMissionProgress() {
        int n = 0;
        const cMissionData* missions = cMissionData::getSingleton();
        for (int i = 0; missions && i < cMissionData::kSlots; ++i) {
            if (const cMission* m = missions->getMission(i)) n += m->mProgress;
        }
        return n;
    }
    static int sumAchievementProgress() {
        int n = 0;
        if (const cAchievements* a = cAchievements::getSingleton()) {
            for (const cAchievement* each : a->getAchievements()) n += each->mProgress;
        }
        return n;
    }

    // The whole script once; the observations in `play`. Fatal failures return early.
    void playScript(uint32_t seed);

    std::string dataDir;
    int64_t (*savedNow)() = cApplication::msNow;
    cLoadingWindow::BudgetSetter savedBudget = nullptr;
    sPlay play;
    scriptedrun::cDrawCounter draws;
    scriptedrun::cRunDriver driver{[this](int32_t type, const Orvo::sGuiVec2& p, uint32_t slot) { touch(type, p, slot); },
                                   [this](bool down, uint32_t code) { key(down, code); }};
    float speedBefore = 0.0f, speedingBefore = 0.0f;
    int32_t shownMultiplier = 0;
    scriptedrun::cPassWatch passWatch;
};

void ScriptedRun::playScript(uint32_t seed) {
    play = sPlay();
    driver.reset();
    shownMultiplier = 0;
    passWatch.reset();
    standins::reset();
    // One network has a video: the application's choice of network (a draw) always lands on it.
    standins::answerBoolean("UnityAds.hasCachedRewardedVideoAd", true);
    standins::answerBoolean("ChartBoost.hasCachedRewardedVideoAd", false);
    const std::string dir = dataDir + "/play" + std::to_string(seed);
    configureFileHelper(dir);
    cApplication::msNow = &fixedNow;
    cWallClock::setSource(&fixedNow);
    RunRandom::resetRunStatics();
    std::string error;
    ASSERT_TRUE(launch(false, 960, 640, "", &error)) << error;
    draws.seed(static_cast<long>(seed));

    // The boot (0.05 s frames), the tutorial done, to the menu.
    ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
    cTutorial::getSingleton()->Skip();
    ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
    // The player as the fixture has it.
    cUserData* user = cUserData::getSingleton();
    ASSERT_NE(user, nullptr);
    user->mCoins = kPresetCoins;
    user->mControlMethod = 0;  // touch
    user->mSpeedUnitKmh = 1;
    user->mCrashCount = 0;
    ASSERT_NE(cLeaderboards::getSingleton(), nullptr);
    cLeaderboards::getSingleton()->updateLeaderboard(eLbType::Normal, kPresetBest);
    ASSERT_NE(cWordGame::getSingleton(), nullptr);
    std::string shortest;
    for (const std::string& word : cWordGame::getSingleton()->getWords()) {
        if (shortest.empty() || word.size() < shortest.size()) shortest = word;
    }
    ASSERT_FALSE(shortest.empty());
    cWordGame::getSingleton()->newWord(shortest.c_str());
    ASSERT_NE(cMissionData::getSingleton(), nullptr);
    ASSERT_NE(cAchievements::getSingleton(), nullptr);
    const int missionsBefore = sumMissionProgress();
    const int achievementsBefore = sumAchievementProgress();
    steps(30);
    play.rootChildrenBefore = guiRoot()->getChildren().size();
    play.firstQueueBefore = Orvo::cGameEngine::getSingleton()->getFirstQueue().getScheduleCount();
    play.secondQueueBefore = Orvo::cGameEngine::getSingleton()->getSecondQueue().getScheduleCount();
    log.clear();

    // Play, the first theme, one way: each a touch on its button.
    cGSMenu* menu = state<cGSMenu>("menu");
    ASSERT_TRUE(tap(menu->getLayer(), cGSMenu::eTag::Play));
    ASSERT_TRUE(stepUntil([&] { return current() == "themes"; }, 10));
    steps(20);
    cGSTheme* themes = state<cGSTheme>("themes");
    ASSERT_TRUE(tap(themes->getLayer(), cGSTheme::eTag::FirstTheme));
    ASSERT_EQ(themes->getScreen(), cGSTheme::eScreen::Modes);
    steps(20);
    ASSERT_TRUE(tap(themes->getLayer(), cGSTheme::eTag::OneWay));
    EXPECT_EQ(cLeaderboards::getSingleton()->getCurrentType(), eLbType::Normal);
    for (int i = 0; i < 200 && current() != "game"; ++i) frameStep();
    ASSERT_EQ(current(), "game");
    ASSERT_NE(world(), nullptr);
    for (int i = 0; i < 300 && world()->getRunState() == eRunState::Loading; ++i) frameStep();
    ASSERT_EQ(world()->getRunState(), eRunState::Running);
    ASSERT_FALSE(play.runStates.empty());
    play.loadedAt = play.runStates.front().frame;

    // Drive: throttle, lane changes (keys first, the arrows past 600 m) out of the traffic's
    // way, the pause button 60 frames after loading and resume 45 frames later, a ramp at
    // 450 m; past 1,000 m, and on until the plane has flown by, a carrier has come and a
    // traffic car of each width was passed in the next lane.
    bool rampSpawned = false, sawCoins = false;
    bool at999 = false, atKm = false;
    int frames = 0;
    auto seenEnough = [&] {
        return world()->getRunDistance() >= 1060.0f && play.planeAt >= 0 && (play.trailerAt >= 0 || play.helicopterAt >= 0) &&
               sawPasses();
    };
    for (; frames < 20000 && !seenEnough() && world()->getRunDistance() < kDriveLimit; ++frames) {
        cGameWorldVrenn* w = world();
        ASSERT_NE(w->getRunState(), eRunState::Crashed)
            << "crashed early at " << w->getRunDistance() << " m, frame " << frame << ":\n" << describeRoad();
        const bool running = w->getRunState() == eRunState::Running;
        if (running) {
            holdThrottle();
            drive(w->getRunDistance() > 600.0f);
        }
        if (play.pausedAt < 0 && frame >= play.loadedAt + 60) {
            steer(scriptedrun::cRunDriver::None, false);
            brake(false);
            play.pausedAt = frame + 1;
            ASSERT_TRUE(tap(w->getHudLayer(), W::eRunButton::Pause));
            EXPECT_EQ(w->getRunState(), eRunState::Paused);
            continue;
        }
        if (play.resumedAt < 0 && play.pausedAt >= 0 && frame >= play.pausedAt + 44) {
            ASSERT_NE(w->getPauseLayer(), nullptr);
            play.resumedAt = frame + 1;
            ASSERT_TRUE(tap(w->getPauseLayer(), W::eRunButton::Resume));
            continue;
        }
        if (!rampSpawned && running && w->getRunDistance() > 450.0f && w->getPlayerCar()->getJumpHeight() == 0.0f &&
            driverSettled() && !laneBlocked(w->getPlayerCarLane() - 1, -7.0f, 45.0f)) {
            // A ramp 30 m ahead in the car's lane, while the car drives in it (not across
            // lanes) and it is free; the drive keeps to it.
            driverFor().keepToRamp(w->getPlayerCarLane() - 1, w->getPlayerDistance() + 30.0f);
            rampSpawned = w->spawnJumper(w->getPlayerCar()->getPosition().z - 30.0f, w->getPlayerCarLane()) != nullptr;
            EXPECT_TRUE(rampSpawned);
            play.rampAt = frame + 1;
            play.rampDistance = w->getPlayerDistance() + 30.0f;
            play.rampJumps = -sounds(eSound::Jump);
            checkpoint("ramp");
            expectHud();
        }
        frameStep();
        w = world();
        // The ramp's jumps, counted once the car is past it (however fast it drove there).
        if (play.rampAt >= 0 && play.rampDistance > 0.0f && w->getPlayerDistance() > play.rampDistance + 10.0f) {
            play.rampJumps += sounds(eSound::Jump);
            play.rampDistance = -1.0f;
        }
        if (!sawCoins && !w->getCoins().empty()) {
            sawCoins = true;
            play.firstCoinRowAt = w->getRunDistance();
        }
        const int level = w->getDifficultyLevel();
        if (level >= 0 && level < 3 && play.levelAt[level] < 0.0f) play.levelAt[level] = w->getRunDistance();
        if (!at999 && w->getRunDistance() >= 990.0f) {
            at999 = true;
            const std::string shown = labelText(w->getHudWidget(W::eHudTag::Distance));
            EXPECT_EQ(shown.size(), 5u) << shown;
            EXPECT_EQ(shown.substr(shown.size() - 2), " M") << shown;
            checkpoint("999 m");
        }
        if (!atKm && w->getRunDistance() >= 1002.0f) {
            atKm = true;
            EXPECT_EQ(labelText(w->getHudWidget(W::eHudTag::Distance)), "1.0 KM");
            checkpoint("1 km");
            expectHud();
        }
    }
    ASSERT_GE(world()->getRunDistance(), 1060.0f) << "after " << frames << " frames";
    EXPECT_TRUE(sawCoins);
    EXPECT_TRUE(rampSpawned);
    EXPECT_GE(world()->getDifficultyLevel(), 2) << "levels at 350 and 1000 m";

    // The first crash: into the nearest car ahead.
    brake(false);
    for (int i = 0; i < 3000 && world()->getRunState() == eRunState::Running; ++i) {
        holdThrottle();
        seekTraffic();
        frameStep();
    }
    steer(scriptedrun::cRunDriver::None, false);
    brake(false);
    ASSERT_EQ(world()->getRunState(), eRunState::Crashed);
    for (int i = 0; i < 1200 && world()->getRunState() == eRunState::Crashed; ++i) frameStep();
    ASSERT_EQ(world()->getRunState(), eRunState::ReviveOffer);
    for (int i = 0; i < 20; ++i) frameStep();  // the panel shows after 0.25 s
    ASSERT_NE(world()->getReviveLayer(), nullptr);
    ASSERT_TRUE(tap(world()->getReviveLayer(), W::eRunButton::Revive));
    play.unityShows = standins::count("UnityAds.showRewardedVideoAd");
    EXPECT_TRUE(world()->isWaitingForReviveVideo());
    for (int i = 0; i < 30; ++i) frameStep();
    EXPECT_EQ(world()->getRunState(), eRunState::ReviveOffer);
    // The video plays to its end: the report comes from Java and reaches the run at the next frame.
    Jvm::callStaticVoid("com/utils/UnityAds", "finishVideo", "(Z)V", static_cast<jboolean>(JNI_TRUE));
    EXPECT_EQ(world()->getStartDialog(), nullptr);
    frameStep();
    ASSERT_NE(world()->getStartDialog(), nullptr);
    frameStep();
    play.goAt = frame + 1;
    // The lanes are cleared around the wreck's lane, before the car is put back at x 0.
    const int wreckLane = world()->getPlayerTrafficLane();
    ASSERT_TRUE(tap(world()->getStartDialog(), W::eRunButton::Go));
    play.lanesClearedCars = carsAheadInThreeLanes(wreckLane);
    for (int i = 0; i < 400 && !(world()->getRunState() == eRunState::Running && frame > play.goAt + 2); ++i) frameStep();
    ASSERT_EQ(world()->getRunState(), eRunState::Running);
    // Three seconds invulnerable.
    for (int i = 0; i < 400 && world()->getPlayerCar()->isInvulnerable(); ++i) {
        holdThrottle();
        drive(false);
        frameStep();
    }
    play.invulnerableUntil = frame;
    // The second crash: no offer, the results.
    for (int i = 0; i < 3000 && world()->getRunState() == eRunState::Running; ++i) {
        holdThrottle();
        seekTraffic();
        frameStep();
    }
    steer(scriptedrun::cRunDriver::None, false);
    brake(false);
    ASSERT_EQ(world()->getRunState(), eRunState::Crashed);
    play.runCoins = user->mRunCoins;  // the results hand them over
    // A completed mission shows the missions dialog first; its button goes on to the results.
    for (int i = 0; i < 1200 && !world()->getResultsLayer() && !world()->getMissionsDialog(); ++i) frameStep();
    if (world()->getMissionsDialog()) {
        play.missionsDialog = true;
        EXPECT_EQ(world()->getResultsLayer(), nullptr);
        for (int i = 0; i < 90; ++i) frameStep();  // its button fades in after 1.2 s
        ASSERT_TRUE(tap(world()->getMissionsDialog(), W::eRunButton::MissionsNext));
        for (int i = 0; i < 10 && !world()->getResultsLayer(); ++i) frameStep();
    }
    ASSERT_NE(world()->getResultsLayer(), nullptr);
    EXPECT_EQ(world()->getReviveLayer(), nullptr);
    EXPECT_EQ(world()->getRunState(), eRunState::CrashSettled);
    play.score = user->mRunScore;
    play.distance = world()->getRunDistance();
    play.level = world()->getDifficultyLevel();
    play.chain = world()->getChainCounter();
    // The new best's bursts come at 2.0, 2.6 and 3.2 s.
    for (int i = 0; i < 240; ++i) frameStep();
    play.fireworkBursts = world()->getFireworkBursts();
    ASSERT_TRUE(world()->getResultsLayer()->getVisible());
    ASSERT_TRUE(tap(world()->getResultsLayer(), W::eRunButton::MainMenu));
    for (int i = 0; i < 10 && current() != "menu"; ++i) frameStep();
    ASSERT_EQ(current(), "menu");
    EXPECT_EQ(state<cGSGame>("game")->getWorld(), nullptr);
    play.crashes = user->mCrashCount;
    play.coinsAfter = user->mCoins;
    play.missionProgress = sumMissionProgress() - missionsBefore;
    play.achievementProgress = sumAchievementProgress() - achievementsBefore;
    steps(30);
    play.rootChildrenAfter = guiRoot()->getChildren().size();
    play.firstQueueAfter = Orvo::cGameEngine::getSingleton()->getFirstQueue().getScheduleCount();
    play.secondQueueAfter = Orvo::cGameEngine::getSingleton()->getSecondQueue().getScheduleCount();
    play.gameStates = log;
    play.draws = draws.draws();
    play.reseeded = draws.reseeded();
    stop();
}

// A copy's bytes as the file manager hands them over.
Orvo::shared_ptr<Orvo::cFile> fileOf(const std::vector<char>& bytes) {
    Orvo::shared_ptr<Orvo::cFile> file = new Orvo::cFile();
    void* data = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    file->setData(data, static_cast<unsigned>(bytes.size()));
    file->setStatus(Orvo::eFileStatus::Loaded);
    return file;
}

const char* runStateName(int32_t state) {
    static const char* const kNames[] = {"Loading", "Running", "CrashSettled", "Paused", "CountDown", "ReviveOffer",
                                         "Crashed"};
    return state >= 0 && state < 7 ? kNames[state] : "?";
}

// A play's integers as text, one line each: the game's and the run's state changes, the sounds,
// every frame's integer read-outs (run state, traffic count, segment counter, run score, run coins,
// random draws since the seed) and the end values. Float traces are per compiler; these are not.
std::string traceOf(const sPlay& p) {
    std::string out;
    char line[512];
    for (const sStateChange& c : p.gameStates) {
        std::snprintf(line, sizeof line, "game %d %s>%s\n", c.frame, c.from.c_str(), c.to.c_str());
        out += line;
    }
    for (const sRunStateChange& c : p.runStates) {
        std::snprintf(line, sizeof line, "run %d %s>%s\n", c.frame, runStateName(c.from), runStateName(c.to));
        out += line;
    }
    for (const scriptedrun::sSoundEvent& e : p.sounds) {
        std::snprintf(line, sizeof line, "sound %d %d%s%s\n", e.frame, e.slot, e.file.empty() ? "" : " ",
                      e.file.c_str());
        out += line;
    }
    for (const std::string& c : p.checkpoints) out += "hud " + c + "\n";
    for (const std::string& a : p.announcements) out += "announced " + a + "\n";
    std::snprintf(line, sizeof line,
                  "end score %d runCoins %d coinsAfter %d crashes %d level %d chain %d missions %d achievements %d "
                  "bursts %d draws %llu loadedAt %d pausedAt %d resumedAt %d goAt %d invulnerableUntil %d "
                  "resultsAt %d missionsDialog %d unityShows %d\n",
                  p.score, p.runCoins, p.coinsAfter, p.crashes, p.level, p.chain, p.missionProgress,
                  p.achievementProgress, p.fireworkBursts, static_cast<unsigned long long>(p.draws), p.loadedAt,
                  p.pausedAt, p.resumedAt, p.goAt, p.invulnerableUntil, p.resultsAt, p.missionsDialog ? 1 : 0,
                  p.unityShows);
    out += line;
    out += "# frame state traffic segments score coins draws\n";
    for (size_t i = 0; i < p.records.size(); ++i) {
        const scriptedrun::sFrameRecord& r = p.records[i];
        std::snprintf(line, sizeof line, "frame %d %d %d %d %d %d %llu\n", p.recordFrames[i], r.state,
                      r.trafficCount, r.segmentCounter, r.score, r.coins, static_cast<unsigned long long>(r.draws));
        out += line;
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The trace against the committed one: every build (compiler, optimisation, sanitizers) plays the
// same run. With ORVO_SCRIPTED_RUN_GOLDEN_WRITE=1 the committed file is written anew instead
// (./tools/scripted-run-golden.sh).
void compareWithGolden(const std::string& body, uint32_t seed) {
    const std::string golden = SCRIPTED_RUN_GOLDEN;
    const std::string written = SCRIPTED_RUN_TRACE;
    const std::string trace = "# The scripted run through the game, seed " + std::to_string(seed) +
                              " (written by ./tools/scripted-run-golden.sh)\n" + body;
    EXPECT_TRUE(writeFile(written, trace)) << written;
    const char* update = std::getenv("ORVO_SCRIPTED_RUN_GOLDEN_WRITE");
    if (update && std::strcmp(update, "1") == 0) {
        EXPECT_TRUE(writeFile(golden, trace)) << golden;
        std::printf("wrote %s\n", golden.c_str());
        return;
    }
    std::string text;
    ASSERT_TRUE(readFile(golden, text)) << "no golden trace " << golden << ": write it with ./tools/scripted-run-golden.sh";
    const std::vector<std::string> want = linesOf(text), got = linesOf(trace);
    size_t first = 0;
    while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
    if (first == want.size() && first == got.size()) return;
    size_t differing = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i >= want.size() || i >= got.size() || want[i] != got[i]) ++differing;
    }
    ADD_FAILURE() << "the run differs from the golden trace at line " << first + 1 << " (" << differing << " of "
                  << want.size() << " lines differ)\n  golden:     "
                  << (first < want.size() ? want[first] : std::string("<end>")) << "\n  this build: "
                  << (first < got.size() ? got[first] : std::string("<end>")) << "\n  compare: diff " << golden << " "
                  << written << "\n  a change meant to move the run: ./tools/scripted-run-golden.sh, then check "
                  << "the diff (git diff tests/game/shell/states/golden/scripted_run.trace)";
}

// The saved store of a play read anew from the file helper's directory: the newest whole copy of "config.dat".
bool loadSaved(const std::string& dir, Orvo::cConfig& config) {
    std::vector<std::vector<char>> copies;
    for (const char* name : {"config.dat", "config.datB"}) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        if (in) copies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int chosen = -1;
    unsigned best = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
        unsigned counter = 0;
        if (config.checkFile(fileOf(copies[i]).get(), &counter) && counter >= best) {
            best = counter;
            chosen = static_cast<int>(i);
        }
    }
    return chosen >= 0 && config.processFile(fileOf(copies[static_cast<size_t>(chosen)]).get());
}

}  // namespace

// The seed picks the run; the road's spawn points, ramps and crossing traffic draw numbers
// too, so the seed was searched for a run that meets the script (3: only the script's own
// ramp jump, and no mission completed before the results, whose dialog would come first).
const uint32_t kPlaySeed = 3;

// ORVO_SCRIPTED_RUN_SEED=n plays the script once on another seed, with its own checks but
// neither the golden trace nor the second play: a change that moves the run should leave the
// driver meeting everything the checks ask for on other runs too.
TEST_F(ScriptedRun, AWholeRunThroughTheGameTwiceAlike) {
    const char* otherSeed = std::getenv("ORVO_SCRIPTED_RUN_SEED");
    const uint32_t seed = otherSeed ? static_cast<uint32_t>(std::strtoul(otherSeed, nullptr, 10)) : kPlaySeed;
    playScript(seed);
    if (HasFatalFailure()) return;
    const sPlay first = play;

    // The state walk: themes, game, then back to the menu by the results' button.
    ASSERT_GE(first.gameStates.size(), 3u);
    EXPECT_EQ(first.gameStates.front().to, "themes");
    EXPECT_EQ(first.gameStates[first.gameStates.size() - 2].to, "game");
    EXPECT_EQ(first.gameStates.back().from, "game");
    EXPECT_EQ(first.gameStates.back().to, "menu");

    // The run's states, in order.
    std::vector<eRunState::Enum> walk;
    for (const sRunStateChange& c : first.runStates) walk.push_back(c.to);
    const std::vector<eRunState::Enum> expected = {
        eRunState::Running,                                                                // loading ends
        eRunState::Paused,       eRunState::CountDown,   eRunState::Running,              // pause, resume
        eRunState::Crashed,      eRunState::CrashSettled, eRunState::ReviveOffer,          // the first crash
        eRunState::Running,      eRunState::Paused,      eRunState::CountDown, eRunState::Running,  // GO!
        eRunState::Crashed,      eRunState::CrashSettled};                                // the second crash
    EXPECT_EQ(walk, expected);
    if (walk == expected) {
        EXPECT_EQ(first.runStates[1].frame, first.pausedAt);
        EXPECT_EQ(first.runStates[2].frame, first.resumedAt);
        // The count-down lasts 3 s.
        EXPECT_NEAR(first.runStates[3].frame - first.runStates[2].frame, 180, 2);
        EXPECT_NEAR(first.runStates[10].frame - first.runStates[9].frame, 180, 2);
        EXPECT_EQ(first.runStates[7].frame, first.goAt);
        // Invulnerable for 3 s once the run drives again.
        EXPECT_NEAR(first.invulnerableUntil - first.runStates[10].frame, 180, 4);
    }
    EXPECT_EQ(first.lanesClearedCars, 0) << "the wreck's lane and both neighbours are cleared ahead";
    EXPECT_EQ(first.unityShows, 1);

    // End values.
    EXPECT_GT(first.score, kPresetBest);
    EXPECT_GT(first.runCoins, 0);
    EXPECT_GE(first.distance, 1060.0f);
    EXPECT_GE(first.level, 2);
    // Coins from 200 m on; the levels at 350 and 1,000 m (a frame's distance late at most).
    EXPECT_GE(first.firstCoinRowAt, 200.0f);
    EXPECT_LT(first.firstCoinRowAt, 260.0f);
    EXPECT_GE(first.levelAt[1], 350.0f);
    EXPECT_LT(first.levelAt[1], 351.0f);
    EXPECT_GE(first.levelAt[2], 1000.0f);
    EXPECT_LT(first.levelAt[2], 1001.0f);
    EXPECT_GT(first.topSpeed, 15.0f);
    EXPECT_GE(first.chain, 1);
    EXPECT_EQ(first.crashes, 2);
    // Coins: the preset, those picked, and the rewards paid (missions, word game) on top.
    EXPECT_GE(first.coinsAfter, kPresetCoins + first.runCoins);
    std::printf("coins: %d preset + %d picked + %d rewards\n", kPresetCoins, first.runCoins,
                first.coinsAfter - kPresetCoins - first.runCoins);
    EXPECT_GT(first.missionProgress + first.achievementProgress, 0);
    EXPECT_EQ(first.fireworkBursts, 3) << "a new best";
    if (first.burstFrames.size() == 3u) {
        EXPECT_NEAR(first.burstFrames[0] - first.resultsAt, 120, 1);
        EXPECT_NEAR(first.burstFrames[1] - first.resultsAt, 156, 1);
        EXPECT_NEAR(first.burstFrames[2] - first.resultsAt, 192, 1);
    }
    EXPECT_FALSE(first.reseeded);

    // Sounds: the count-down labels and multiplier rises, hits, the ramp, coins, a near miss, the fireworks.
    // Slot 10: four count-down labels in each of the two count-downs, and every rise of the multiplier.
    int rises = 0;
    for (const scriptedrun::sSoundEvent& e : play.sounds) {
        if (e.slot != eSound::Multiplier) continue;
        const bool inCountDown = (e.frame > first.runStates[2].frame && e.frame <= first.runStates[3].frame + 10) ||
                                 (e.frame > first.runStates[9].frame && e.frame <= first.runStates[10].frame + 10);
        if (!inCountDown) ++rises;
    }
    EXPECT_EQ(sounds(eSound::Multiplier) - rises, 8);
    EXPECT_EQ(rises, first.multiplierRises) << "one per rise of the multiplier";
    // The badge's multiplier follows the time driven fast in one go: one more every 5 s.
    EXPECT_GE(first.topSpeedingTime, W::kMultiplierStep) << "the car drove fast for 5 s and more";
    EXPECT_EQ(first.topMultiplier,
              std::min(W::kMaxMultiplier, static_cast<int>(std::floor(first.topSpeedingTime / W::kMultiplierStep)) + 1))
        << "after " << first.topSpeedingTime << " s driven fast";
    EXPECT_GE(sounds(eSound::Hit), 2);
    EXPECT_EQ(first.rampDistance, -1.0f) << "the car drove past the script's ramp";
    EXPECT_EQ(first.rampJumps, 1) << "the script's ramp";
    EXPECT_GE(sounds(eSound::Jump), 1);
    // A coin picked on the road plays one of the three "coinpick" files (others come from rewards).
    EXPECT_GE(coinSounds(), 1);
    EXPECT_LE(coinSounds(), first.runCoins);
    for (const scriptedrun::sSoundEvent& e : first.sounds) {
        if (e.file.find("coinpick") == std::string::npos) continue;
        EXPECT_TRUE(e.file == "sounds/pickup/coinpick1.wav" || e.file == "sounds/pickup/coinpick2.wav" ||
                    e.file == "sounds/pickup/coinpick3.wav")
            << e.file;
    }
    EXPECT_GE(sounds(-1, "sounds/nearmiss.wav"), 1);

    // Passes in the next lane: beside a wide car one is a near miss, beside a narrow one
    // one is not; and every pass alone in its frame follows the rule on the boxes' gap
    // (the gap is read after the frame, so a few centimetres of lateral motion apart).
    EXPECT_GE(passesBeside(false, true), 1) << "a near miss beside a wide car";
    EXPECT_GE(passesBeside(true, false), 1) << "no near miss beside a narrow car";
    int nearMissPasses = 0;
    for (const sPass& p : first.passes) {
        nearMissPasses += p.nearMiss && p.passesInFrame == 1 ? 1 : 0;
        if (p.passesInFrame != 1 || p.inAir || p.wrecked) continue;
        if (p.gap < -0.06f) {
            EXPECT_TRUE(p.nearMiss) << "frame " << p.frame << " gap " << p.gap;
        }
        if (p.gap > 0.1f) {
            EXPECT_FALSE(p.nearMiss) << "frame " << p.frame << " gap " << p.gap;
        }
    }
    EXPECT_GE(nearMissPasses, 1);
    // The new best's marker lies on the road beside the car; the plane flew by; a carrier came.
    EXPECT_GT(first.newBestAt, first.loadedAt);
    EXPECT_NEAR(first.newBestMarkerDz, -1.0f, 0.5f);
    EXPECT_GT(first.planeAt, first.loadedAt) << "a plane 2,000 to 3,249 m into the run";
    // Every 2,000 m a carrier is asked for; the next spawn within the traffic's reach brings it, and it
    // stays on the road until the car rides it, leaves it 10 m behind or it runs 60 m ahead.
    EXPECT_GT(first.carrierRequestedAt, first.loadedAt) << "a carrier asked for after 2,000 m";
    const int carrierAt = first.trailerAt >= 0 ? first.trailerAt : first.helicopterAt;
    EXPECT_GT(carrierAt, first.carrierRequestedAt) << "the carrier that was asked for";
    EXPECT_LT(carrierAt, first.carrierRequestedAt + 600) << "within 10 s of the request";
    EXPECT_GE(first.carrierFrames, 60) << "on the road for a second or more";
    EXPECT_EQ(sounds(eSound::PrizeBox), 1) << "with the first burst";
    EXPECT_GE(sounds(eSound::LetterPick), 1);
    for (const char* title : {"BEAT YOUR HIGHSCORE!", "WORDGAME", "ALMOST THERE!"}) {
        EXPECT_EQ(first.announcements.count(title), 1u) << title;
    }

    // Once the world is gone, the GUI and the scheduled calls are as before the run.
    EXPECT_EQ(first.rootChildrenAfter, first.rootChildrenBefore);
    EXPECT_EQ(first.firstQueueAfter, first.firstQueueBefore);
    EXPECT_EQ(first.secondQueueAfter, first.secondQueueBefore);

    // The saved store, read anew: the coins with the run's and its rewards, two crashes, the new best.
    {
        Orvo::cConfig saved("config.dat", cApplication::msConfigDigestKey.c_str());
        ASSERT_TRUE(loadSaved(dataDir + "/play" + std::to_string(seed), saved));
        void* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(saved.getBlob(cUserData::kBlobName, &data, &size));
        cUserData reread;
        reread.loadFromBlob(data, size);
        EXPECT_EQ(reread.mCoins, first.coinsAfter);
        EXPECT_EQ(reread.mCrashCount, 2);
        cLeaderboards boards;
        boards.loadFromConfig();
        EXPECT_EQ(boards.getRecord(eLbType::Normal), first.score);
    }

    for (const std::string& line : first.checkpoints) std::printf("%s\n", line.c_str());
    for (const std::string& a : first.announcements) std::printf("announced: %s\n", a.c_str());
    std::printf("sounds: multiplier %d hit %d letter %d jump %d coins %d nearmiss %d prizebox %d\n",
                sounds(eSound::Multiplier), sounds(eSound::Hit), sounds(eSound::LetterPick), sounds(eSound::Jump),
                coinSounds(), sounds(-1, "sounds/nearmiss.wav"), sounds(eSound::PrizeBox));
    std::printf("missions dialog: %s\n", first.missionsDialog ? "shown" : "none");
    std::printf("multiplier: %d rises, up to X%d\n", first.multiplierRises, first.topMultiplier);
    std::printf("passes %zu: wide near miss %d, wide none %d, narrow near miss %d, narrow none %d (next lane)\n",
                first.passes.size(), passesBeside(false, true), passesBeside(false, false), passesBeside(true, true),
                passesBeside(true, false));
    std::printf("new best marker at frame %d, plane at %d, carrier asked for at %d, trailer at %d, helicopter at %d, "
                "%d frames with a carrier\n",
                first.newBestAt, first.planeAt, first.carrierRequestedAt, first.trailerAt, first.helicopterAt,
                first.carrierFrames);
    std::printf("end: score %d distance %.1f level %d top %.1f chain %d missions +%d achievements +%d draws %llu\n",
                first.score, first.distance, first.level, first.topSpeed, first.chain, first.missionProgress,
                first.achievementProgress, static_cast<unsigned long long>(first.draws));

    if (otherSeed) return;
    compareWithGolden(traceOf(first), kPlaySeed);

    // The same script again: the same run, frame for frame.
    playScript(kPlaySeed);
    if (HasFatalFailure()) return;
    EXPECT_EQ(play.loadedAt, first.loadedAt);
    EXPECT_EQ(play.runStates, first.runStates);
    EXPECT_EQ(play.gameStates, first.gameStates);
    EXPECT_EQ(play.hashes, first.hashes);
    EXPECT_EQ(play.draws, first.draws);
    auto soundLines = [](const sPlay& p) {
        std::vector<std::string> lines;
        for (const scriptedrun::sSoundEvent& e : p.sounds) {
            lines.push_back(std::to_string(e.frame) + " " + std::to_string(e.slot) + " " + e.file);
        }
        return lines;
    };
    EXPECT_EQ(soundLines(play), soundLines(first));
    EXPECT_EQ(play.checkpoints, first.checkpoints);
    EXPECT_EQ(play.score, first.score);
    EXPECT_EQ(play.missionsDialog, first.missionsDialog);
}
