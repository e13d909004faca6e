// The run's environment, pre-caching and effects in scripted runs on the
// generated content: sparks at the side barrier, the speed lines' fade, the
// new-best marker, the theme's environment, the preload list (present,
// missing and bad) and a run that reads no file once its loading finished.
#include "support/scriptedrun/ScriptedRun.h"

#include "Core/files/FileManager.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"
#include "support/LogCapture.h"
#include "tools/content/PreloadContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace scriptedrun;

namespace {

class cTestWorld : public cGameWorldVrenn {
public:
    using cGameWorldVrenn::mNoSparkZones;
    using cGameWorldVrenn::mParticleZones;
    using cGameWorldVrenn::mSpeedingTime;
};

// The preload file's name for one test, put back afterwards.
class cPreloadFileName {
public:
    explicit cPreloadFileName(const std::string& name) : mOld(cGameWorldVrenn::msPreloadFile) {
        cGameWorldVrenn::msPreloadFile = name;
    }
    ~cPreloadFileName() { cGameWorldVrenn::msPreloadFile = mOld; }

private:
    std::string mOld;
};

sConfig baseConfig() {
    sConfig config;
    config.seed = 3;
    config.noTraffic = true;
    config.loadingFrames = 2;
    config.makeWorld = [] { return new cTestWorld(); };
    return config;
}

cTestWorld* testWorld(cScriptedRun& run) { return static_cast<cTestWorld*>(run.world()); }

void nodePosition(Orvo::cRenderNode* node, float& x, float& y, float& z) {
    const float* relative = nullptr;
    const float* absolute = nullptr;
    node->getTransformMatrices(&relative, &absolute);
    x = relative ? relative[12] : NAN;
    y = relative ? relative[13] : NAN;
    z = relative ? relative[14] : NAN;
}

// ---- sparks

// The car starts in lane 4 (or 1) and steers into the barrier: no sparks while
// it is short of the edge, sparks at its front corner on that side once it is
// pressed against it (unless a no-spark zone covers that side), none once it
// stops steering.
TEST(RunEffects, SparksOnlyWhilePressedAgainstTheBarrier) {
    struct sCase {
        const char* what;
        float startX;  // lane 4 or lane 1
        int zoneSide;  // -1: no zone
        bool sparks;
    };
    const sCase cases[] = {
        {"right barrier", 2.35f, -1, true},
        {"left barrier", -2.35f, -1, true},
        {"a zone of both sides, right", 2.35f, 0, false},
        {"a zone of both sides, left", -2.35f, 0, false},
        {"a zone of the right side, right", 2.35f, 2, false},
        {"a zone of the right side, left", -2.35f, 2, true},
        {"a zone of the left side, right", 2.35f, 1, true},
    };
    for (const sCase& c : cases) {
        cScriptedRun run;
        std::string error;
        ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
        const bool right = c.startX > 0.0f;
        int steerFrom = 1 << 30, steerTo = 1 << 30;
        run.setScript([&](int frame, cScriptedRun&, sInputs& in) {
            in.throttle = true;
            const bool steer = frame >= steerFrom && frame < steerTo;
            in.right = steer && right;
            in.left = steer && !right;
        });
        run.run(300);  // up to speed
        cTestWorld* w = testWorld(run);
        cActorPlayerCar* car = w->getPlayerCar();
        ASSERT_NE(car, nullptr);
        ASSERT_NE(w->getSparkNode(), nullptr) << c.what;
        car->setPosition(Orvo::vec3(c.startX, 0.0f, car->getPosition().z));
        run.run(2);
        EXPECT_FALSE(w->areSparksShown()) << c.what << ": in the lane without steering";
        if (c.zoneSide >= 0) {
            sLevelNoSparkZone zone;
            zone.start = w->getRunDistance() - 10.0f;
            zone.length = 1000.0f;
            zone.side = c.zoneSide;
            w->mNoSparkZones.push_back(zone);
        }
        steerFrom = run.frame();
        steerTo = steerFrom + 60;
        int shortOfEdge = 0, pressed = 0, sparked = 0;
        for (int i = 0; i < 60; ++i) {
            run.step();
            const float x = car->getPosition().x;
            if (std::fabs(x) < 2.5f) {
                ++shortOfEdge;
                EXPECT_FALSE(w->areSparksShown()) << c.what << ": sparks at x " << x;
                continue;
            }
            ++pressed;
            if (!w->areSparksShown()) continue;
            ++sparked;
            float sx, sy, sz;
            nodePosition(w->getSparkNode(), sx, sy, sz);
            // The front corner on the barrier's side.
            EXPECT_EQ(sx > x, right) << c.what;
            EXPECT_LT(sz, car->getPosition().z) << c.what;
            EXPECT_GT(sy, 0.0f) << c.what;
        }
        EXPECT_GT(shortOfEdge, 0) << c.what << ": lane 4 is short of the barrier";
        EXPECT_GT(pressed, 0) << c.what << ": never reached the barrier";
        EXPECT_EQ(sparked, c.sparks ? pressed : 0) << c.what;
        if (c.sparks) {
            // Above 13.9 m/s the scrape shakes the camera.
            EXPECT_GT(car->getSpeed(), 13.9f);
            EXPECT_GT(w->getCameraShake(), 0.0f) << c.what;
        }
        run.run(3);  // steering stopped
        EXPECT_FALSE(w->areSparksShown()) << c.what << ": sparks without steering into the barrier";
    }
}

TEST(RunEffects, AWreckNeverSparks) {
    cScriptedRun run;
    std::string error;
    ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
    run.setScript([](int, cScriptedRun&, sInputs& in) {
        in.throttle = true;
        in.right = true;
    });
    run.run(120);
    cTestWorld* w = testWorld(run);
    ASSERT_TRUE(w->areSparksShown());
    w->PlayerDeath();
    run.run(2);
    EXPECT_FALSE(w->areSparksShown());
    EXPECT_EQ(w->getSpeedLineIntensity(), 0.0f);  // and no speed lines in a crash
}

// ---- speed lines

TEST(RunEffects, SpeedLinesRiseWhileSpeedingAndFadeOutOverOneSecond) {
    cScriptedRun run;
    std::string error;
    ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
    bool braking = false;
    run.setScript([&](int, cScriptedRun&, sInputs& in) {
        in.throttle = !braking;
        in.brake = braking;
    });
    run.run(3);
    cTestWorld* w = testWorld(run);
    ASSERT_NE(w->getSpeedLineNode(), nullptr);
    cActorPlayerCar* car = w->getPlayerCar();
    for (int i = 0; i < 900 && w->mSpeedingTime <= 1.2f; ++i) run.step();
    ASSERT_GT(w->mSpeedingTime, 1.2f) << "the car never sped";
    EXPECT_EQ(w->getSpeedLineIntensity(), 1.0f);
    EXPECT_TRUE(car->areSpeedLinesOn());
    float r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(w->getSpeedLineMaterial().getUniform("diffuseColor", &r, &g, &b, &a));
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(a, 1.0f);
    float lx, ly, lz;
    nodePosition(w->getSpeedLineNode(), lx, ly, lz);
    EXPECT_FLOAT_EQ(lz, -w->getPlayerDistance());

    braking = true;
    int frames = 0;
    for (; frames < 200 && w->mSpeedingTime > 0.0f; ++frames) run.step();
    ASSERT_EQ(w->mSpeedingTime, 0.0f);
    // From the first frame without speeding: 1 s at 1/60 s a frame, the car's lines on until the end.
    int fade = 0;
    while (w->getSpeedLineIntensity() > 0.0f && fade < 120) {
        EXPECT_TRUE(car->areSpeedLinesOn()) << "frame " << fade << " of the fade";
        run.step();
        ++fade;
    }
    EXPECT_NEAR(fade, 59, 1);
    EXPECT_FALSE(car->areSpeedLinesOn());
    ASSERT_TRUE(w->getSpeedLineMaterial().getUniform("diffuseColor", &r, &g, &b, &a));
    EXPECT_EQ(r, 0.0f);
    float t = 0;
    ASSERT_TRUE(w->getSparkMaterial().getUniform("time", &t, &g, &b, &a));
    EXPECT_FLOAT_EQ(t, w->getSpeedLineTime());
}

// ---- zone particles

// Inside a particle zone the car streams its effect while it moves faster than
// a tenth of its top speed; outside the zone, slowed down or wrecked it stops.
TEST(RunEffects, ZoneParticlesStreamInsideTheZoneWhileTheCarMoves) {
    cScriptedRun run;
    std::string error;
    ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
    bool braking = false;
    run.setScript([&](int, cScriptedRun&, sInputs& in) {
        in.throttle = !braking;
        in.brake = braking;
    });
    run.run(60);
    cTestWorld* w = testWorld(run);
    cActorPlayerCar* car = w->getPlayerCar();
    w->mParticleZones.clear();
    run.run(1);
    EXPECT_FALSE(car->areZoneParticlesOn()) << "outside every zone";
    sLevelParticleZone zone;
    zone.start = w->getRunDistance() - 1.0f;
    zone.length = 60.0f;
    zone.particle = "particles/enginesmoke.pyro";
    w->mParticleZones.push_back(zone);
    run.run(1);
    EXPECT_TRUE(car->areZoneParticlesOn()) << "inside the zone at speed";
    EXPECT_NE(car->getZoneParticle(0), nullptr);
    EXPECT_NE(car->getZoneParticle(1), nullptr);
    for (int i = 0; i < 600 && w->getRunDistance() <= zone.start + zone.length; ++i) run.step();
    EXPECT_FALSE(car->areZoneParticlesOn()) << "past the zone";

    // Slowed below a tenth of the top speed within a zone.
    zone.start = w->getRunDistance() - 1.0f;
    zone.length = 1000.0f;
    w->mParticleZones.push_back(zone);
    run.run(1);
    ASSERT_TRUE(car->areZoneParticlesOn());
    car->setSpeed(0.05f * car->getTopSpeed());
    braking = true;
    run.run(1);
    EXPECT_FALSE(car->areZoneParticlesOn()) << "speed " << car->getSpeed();
    braking = false;
    for (int i = 0; i < 120 && !car->areZoneParticlesOn(); ++i) run.step();
    ASSERT_TRUE(car->areZoneParticlesOn());
    w->PlayerDeath();
    run.run(1);
    EXPECT_FALSE(car->areZoneParticlesOn()) << "a wreck";
}

// ---- camera shake

TEST(RunEffects, AShakeDirectionTooShortToNormaliseGivesNoShake) {
    struct sCase {
        float direction[3];
        float amount;
        float expected[3];
    };
    const sCase cases[] = {
        {{0, 0, 0}, 0.5f, {0, 0, 0}},
        {{4e-7f, 4e-7f, 4e-7f}, 0.5f, {0, 0, 0}},  // length 6.9e-7
        {{0, 3, 4}, 0.5f, {0, 0.3f, 0.4f}},
        {{1e-6f, 0, 0}, 2.0f, {2, 0, 0}},
    };
    for (const sCase& c : cases) {
        float out[3] = {9, 9, 9};
        cGameWorldVrenn::shakeOffset(c.direction, c.amount, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(out[i]));
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.direction[0] << " " << i;
        }
    }
}

// ---- new-best marker

TEST(RunEffects, TheNewBestMarkerShowsFiveSecondsOnceTheRecordFalls) {
    cScriptedRun run;
    std::string error;
    sConfig config = baseConfig();
    config.progress = true;
    config.best = 40;
    ASSERT_TRUE(run.start(config, &error)) << error;
    run.setScript(&throttleOnly);
    run.run(3);
    cTestWorld* w = testWorld(run);
    Orvo::cRenderNodeModel* marker = w->getNewBestNode();
    ASSERT_NE(marker, nullptr);
    float x, y, z;
    nodePosition(marker, x, y, z);
    EXPECT_FLOAT_EQ(x, -2.5f);
    EXPECT_FLOAT_EQ(z, 100.0f);
    const cUserData* user = cUserData::getSingleton();
    ASSERT_NE(user, nullptr);
    int frames = 0;
    for (; frames < 3000 && !w->wasNewBestShown(); ++frames) run.step();
    ASSERT_TRUE(w->wasNewBestShown()) << "score " << user->mRunScore;
    EXPECT_GT(user->mRunScore, 40);
    // It rides beside the car for 5 s, then stays where it was left.
    run.run(60);
    nodePosition(marker, x, y, z);
    EXPECT_FLOAT_EQ(x, -2.5f);
    EXPECT_FLOAT_EQ(y, 0.1f);
    EXPECT_NEAR(z, w->getPlayerCar()->getPosition().z - 1.0f, 1.0f);
    EXPECT_GT(w->getNewBestTimer(), 3.0f);
    run.run(300);
    EXPECT_EQ(w->getNewBestTimer(), 0.0f);
    float leftAt;
    nodePosition(marker, x, y, leftAt);
    run.run(30);
    nodePosition(marker, x, y, z);
    EXPECT_EQ(z, leftAt);
    // Once a run: beating the record further brings it no more.
    EXPECT_EQ(w->getNewBestTimer(), 0.0f);

    // The restart puts it back at its waiting place, and it may show again.
    w->RestartGame();
    nodePosition(marker, x, y, z);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.1f);
    EXPECT_FLOAT_EQ(z, 100.0f);
    EXPECT_FALSE(w->wasNewBestShown());
}

TEST(RunEffects, NoNewBestMarkerInFreeRide) {
    cScriptedRun run;
    std::string error;
    sConfig config = baseConfig();
    config.freeRide = true;
    ASSERT_TRUE(run.start(config, &error)) << error;
    run.run(3);
    EXPECT_EQ(run.world()->getNewBestNode(), nullptr);
    EXPECT_NE(run.world()->getSpeedLineNode(), nullptr);
}

// ---- environment and pre-caching

TEST(RunEffects, TheThemesEnvironmentSetsTheCullingPlanesAndLeavesNoSun) {
    cScriptedRun run;
    std::string error;
    ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
    run.run(1);
    cTestWorld* w = testWorld(run);
    ASSERT_EQ(cGameWorldVrenn::getSelectedEnvironment(), "theme_green");
    // The sun the preset makes, in a scratch render world.
    sEnvironmentParams* params = cResourceProject::getSingleton()->getEnvironmentParams("theme_green");
    ASSERT_NE(params, nullptr);
    Orvo::cRenderWorld scratch;
    Orvo::cRenderNodeLight* sun = params->setup(&scratch);
    const float* absolute = nullptr;
    sun->getTransformMatrices(nullptr, &absolute);
    ASSERT_NE(absolute, nullptr);
    const float dx = absolute[8], dy = absolute[9], dz = absolute[10];
    delete sun;
    EXPECT_FLOAT_EQ(w->getCullingPlaneOffset(0), std::max(0.0f, dx) * 5.0f);
    EXPECT_FLOAT_EQ(w->getCullingPlaneOffset(1), std::max(0.0f, -dx) * 5.0f);
    EXPECT_EQ(w->getCullingPlaneOffset(2), 0.0f);
    EXPECT_FLOAT_EQ(w->getCullingPlaneOffset(3), std::max(0.0f, -dy));
    EXPECT_FLOAT_EQ(w->getCullingPlaneOffset(4), std::max(0.0f, -dz) * 5.0f);
    EXPECT_EQ(w->getCullingPlaneOffset(5), 0.0f);
    EXPECT_GT(w->getCullingPlaneOffset(0) + w->getCullingPlaneOffset(1) + w->getCullingPlaneOffset(4), 0.0f);
    // The sun node itself was deleted again.
    for (Orvo::cRenderNode* node : w->getRenderWorld()->getNodes()) {
        EXPECT_EQ(dynamic_cast<Orvo::cRenderNodeLight*>(node), nullptr);
    }
}

size_t trafficModelCount() {
    size_t n = 0;
    for (const cTrafficVehicleData* t : cGameData::getSingleton()->getTrafficVehicles()) n += !t->mMesh.empty();
    return n;
}

TEST(RunEffects, TheGeneratedPreloadListIsHeldForTheRun) {
    cScriptedRun run;
    std::string error;
    sConfig config = baseConfig();
    config.progress = true;
    config.word = "RACE";
    ASSERT_TRUE(run.start(config, &error)) << error;
    run.run(3);
    const cGameWorldVrenn* w = run.world();
    size_t general = 0, green = 0, aliases = 0;
    for (const orvocontent::sPreloadArray& a : orvocontent::preloadArrays()) {
        if (a.member == "general") general = a.names.size();
        if (a.member == "theme_green") green = a.names.size();
        if (a.member == "sound_aliases") aliases = a.names.size();
    }
    // Traffic, "general", the environment's models, four letters, the particle shader and material.
    EXPECT_EQ(w->getPreloadCache().size(), trafficModelCount() + general + green + 4 + 2);
    EXPECT_EQ(w->getPreloadImageCount(), 6u);
    for (const Orvo::cRenderResource& r : w->getPreloadCache()) {
        EXPECT_FALSE(r.empty());
        EXPECT_TRUE(r.isLoaded()) << r.getName();
    }
    const cSoundInstance* slot = cSoundData::getSingleton()->getSoundInstance(eSound::Preload);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getSounds().size(), aliases);
    EXPECT_EQ(slot->getBuffers().size(), aliases);

    // The game never empties the cache; the call does.
    cGameWorldVrenn* world = run.world();
    world->clearCache();
    EXPECT_TRUE(world->getPreloadCache().empty());
}

// Without the file, and with a file full of wrong kinds and unsafe names, the
// run starts all the same; without it only the traffic models are held.
TEST(RunEffects, TheRunStartsWithoutOrWithABadPreloadList) {
    char dir[] = "/tmp/orvo_preload_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bad = std::string(dir) + "/preload.json";
    {
        std::ofstream out(bad);
        out << "{ general: \"models/pickups/coin.h3d\", theme_green: [ \"/etc/passwd\", \"../../x.h3d\", 5,"
               " \"models/scenery/tree.h3d\" ], sound_aliases: { honk: 1 } }";
    }
    struct sCase {
        const char* what;
        std::string file;
        size_t extra;  // held beside the traffic models
        const char* logged;
    };
    const sCase cases[] = {
        {"no file", "etc/absent_preload.json", 0, "only the traffic models"},
        {"a bad file", bad, 1 + 2, "is not an array"},  // the tree, the shader and the material
    };
    for (const sCase& c : cases) {
        cPreloadFileName name(c.file);
        testsupport::LogCapture log;
        cScriptedRun run;
        std::string error;
        ASSERT_TRUE(run.start(baseConfig(), &error)) << error;
        run.setScript(&throttleOnly);
        run.run(30);
        ASSERT_NE(run.world(), nullptr);
        EXPECT_EQ(run.initialState(), eRunState::Loading) << c.what;
        ASSERT_FALSE(run.stateLog().empty()) << c.what;
        EXPECT_EQ(run.stateLog()[0], (sStateChange{2, eRunState::Loading, eRunState::Running})) << c.what;
        EXPECT_GT(run.world()->getRunDistance(), 1.0f) << c.what;
        EXPECT_EQ(run.world()->getPreloadCache().size(), trafficModelCount() + c.extra) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.dump();
    }
    std::remove(bad.c_str());
    rmdir(dir);
}

// ---- nothing read from storage once the run is going

int gLoadsAfterLoading = 0;
std::string gFirstLate;
bool gLoadingOver = false;

void onLoad(void*, const char* name) {
    if (!gLoadingOver) return;
    if (gLoadsAfterLoading++ == 0) gFirstLate = name;
}

// The road and the traffic alone, and the run as played: every letter of the
// word game (at its own scale) finds its body's description in the cache, the
// second as much as the first.
TEST(RunEffects, FilesLoadedAfterLoadingFinishedNone) {
    for (const bool played : {false, true}) {
        cScriptedRun run;
        std::string error;
        sConfig config;
        config.seed = 17;
        config.noAIHit = true;
        config.progress = played;
        config.loadingFrames = 10;
        ASSERT_TRUE(run.start(config, &error)) << error;
        run.setScript(&throttleOnly);
        Orvo::cFileManager* files = Orvo::cFileManager::getSingleton();
        ASSERT_NE(files, nullptr);
        gLoadsAfterLoading = 0;
        gLoadingOver = false;
        files->setLoadObserver(&onLoad, nullptr);
        run.run(config.loadingFrames);
        gLoadingOver = true;
        // 60 s: the road, traffic, coins and the HUD, and in the played run letters one after another.
        int letters = 0;
        bool letterShown = false;
        for (int frame = 0; frame < 3600; ++frame) {
            run.step();
            bool shown = false;
            for (const Orvo::shared_ptr<Orvo::cActor>& actor : run.world()->getActors()) {
                shown = shown || Orvo::object_cast<cActorLetter>(actor.get()) != nullptr;
            }
            letters += shown && !letterShown;
            letterShown = shown;
        }
        files->setLoadObserver(nullptr, nullptr);
        EXPECT_GT(run.world()->getRunDistance(), 1000.0f) << played;  // past the first coins and the first level
        if (played) {
            EXPECT_GE(letters, 2);
        }
        EXPECT_EQ(gLoadsAfterLoading, 0) << "played " << played << ", the first: " << gFirstLate;
    }
}

}  // namespace
