// Traffic in whole scripted runs: a car closing on a slower one in its lane
// brakes to its speed with the "brake" sub-meshes shown and never runs into it;
// the player's horn makes the car ahead indicate for 3 s and slide over 0.4 s
// later; in two-way mode no car ever crosses the middle.
#include "support/scriptedrun/ScriptedRun.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

using namespace scriptedrun;

namespace {

const int kLoadingFrames = 10;

bool brakeLampsShown(const cActorVehicleAI* car) {
    Orvo::cRenderNodeModel* node = car->getRenderNode();
    bool any = false;
    for (int mesh : node->getSubMeshIDs(node->getHandle(), false)) {
        if (!std::strstr(node->getMeshName(mesh), "brake")) continue;
        any = true;
        if (h3dGetNodeFlags(mesh) != 0) return false;
    }
    return any;
}

bool steady(const cActorVehicleAI* car) {
    return car->getTargetLane() == -1 && !car->isDynamic() && car->isMoving() && !car->isDying();
}

// Another car (or the player) within `reach` of `car`'s distance in its lane, on the given side.
bool someoneNear(cGameWorldVrenn* w, const cActorVehicleAI* car, const cActorVehicleAI* except, float reach) {
    const float d = car->getSplinePos();
    for (const cActorVehicleAI* o : w->mTrafficCars) {
        if (o == car || o == except) continue;
        if (o->getLane() != car->getLane() && o->getTargetLane() != car->getLane()) continue;
        if (std::fabs(o->getSplinePos() - d) < reach) return true;
    }
    cActorPlayerCar* player = w->getPlayerCar();
    if (player && w->getPlayerCarLane() - 1 == car->getLane() &&
        std::fabs(w->getPlayerDistance() - d) < reach) {
        return true;
    }
    return false;
}

// Forgets the entries of cars that left the run (their addresses may come back as new cars).
template <typename T>
void forgetReleased(std::map<const cActorVehicleAI*, T>& entries, const std::vector<cActorVehicleAI*>& live) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (std::find(live.begin(), live.end(), it->first) == live.end()) {
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

TEST(TrafficRun, AFollowerBrakesToItsSlowerLeaderWithItsBrakeLampsOn) {
    // Runs of a few seeds until enough cars came close behind slower ones: how
    // often that happens follows every random draw of the run (traffic, pick-ups,
    // the sound bank's variants), so no single seed is kept for it.
    int checked = 0;
    for (long seed = 17; seed <= 60 && checked <= 30; ++seed) {
        cScriptedRun run;
        sConfig config;
        config.seed = seed;
        config.loadingFrames = kLoadingFrames;
        config.noAIHit = true;
        std::string error;
        ASSERT_TRUE(run.start(config, &error)) << error;
        run.setScript(throttleOnly);
        // Cars placed this frame have not looked ahead yet.
        std::map<const cActorVehicleAI*, int> firstSeen;
        // Two minutes: past 1000 m, where up to 8 cars drive ahead.
        for (int frame = 0; frame < 7200; ++frame) {
            run.step();
            cGameWorldVrenn* w = run.world();
            forgetReleased(firstSeen, w->mTrafficCars);
            for (const cActorVehicleAI* a : w->mTrafficCars) firstSeen.insert(std::make_pair(a, frame));
            for (const cActorVehicleAI* a : w->mTrafficCars) {
                if (!steady(a) || a->getMyDirection() < 0 || firstSeen[a] == frame) continue;
                for (const cActorVehicleAI* b : w->mTrafficCars) {
                    if (a == b || !steady(b) || b->getLane() != a->getLane() || firstSeen[b] == frame) continue;
                    // Within 6 m at a's update: the gap changes by less than 0.5 m per frame.
                    const float gap = b->getSplinePos() - a->getSplinePos();
                    if (gap <= 0.0f || gap >= 5.5f) continue;
                    // A single car ahead within reach and nobody else around: a plain follow.
                    if (someoneNear(w, a, b, 6.5f)) continue;
                    ++checked;
                    ASSERT_TRUE(a->isStopping()) << "frame " << frame << " lane " << a->getLane() << " a " << a->getSplinePos()
                                                 << " at " << a->getSpeed() << ", b " << b->getSplinePos() << " at "
                                                 << b->getSpeed() << ", player " << w->getPlayerDistance() << " lane "
                                                 << w->getPlayerCarLane() << " state " << w->getRunState();
                    ASSERT_TRUE(brakeLampsShown(a)) << "frame " << frame;
                    if (!b->isStopping() && !b->getBrake()) {
                        ASSERT_LE(a->getSpeed(), b->getSpeed()) << "frame " << frame;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 30) << "the runs must bring cars close behind slower ones";
}

TEST(TrafficRun, TheHornMakesTheCarAheadIndicateAndSlideOverFourTenthsLater) {
    cScriptedRun run;
    sConfig config;
    config.seed = 5;
    config.loadingFrames = kLoadingFrames;
    config.noAIHit = true;
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    // Honk every half second once the horn's first cooldown has passed.
    run.setScript([](int frame, cScriptedRun&, sInputs& in) {
        in.throttle = true;
        in.use = frame > kLoadingFrames + 120 && frame % 30 == 0;
    });
    struct sWatch {
        int start = -1;
        int slide = -1;
        int fromLane = -1;
        int toLane = -1;
    };
    std::map<const cActorVehicleAI*, sWatch> watched;
    std::map<const cActorVehicleAI*, int> direction;
    std::vector<sWatch> done;
    for (int frame = 0; frame < 1800; ++frame) {
        run.step();
        cGameWorldVrenn* w = run.world();
        for (auto it = watched.begin(); it != watched.end();) {
            const std::vector<cActorVehicleAI*>& live = w->mTrafficCars;
            if (std::find(live.begin(), live.end(), it->first) == live.end()) {
                done.push_back(it->second);
                it = watched.erase(it);
            } else {
                ++it;
            }
        }
        forgetReleased(direction, w->mTrafficCars);
        for (const cActorVehicleAI* car : w->mTrafficCars) {
            const int dir = car->getIndicatorDirection();
            const int before = direction.count(car) ? direction[car] : 0;
            direction[car] = dir;
            // A fresh 3 s indicator: the horn's.
            if (before == 0 && dir != 0 && std::fabs(car->getIndicatorTime() - (3.0f - config.dt)) < 1e-4f) {
                if (watched.count(car)) done.push_back(watched[car]);
                sWatch watch;
                watch.start = frame;
                watch.fromLane = car->getLane();
                watched[car] = watch;
            }
            auto it = watched.find(car);
            if (it == watched.end()) continue;
            if (it->second.slide < 0 && car->getTargetLane() != -1) {
                it->second.slide = frame;
                it->second.toLane = car->getTargetLane();
            }
        }
    }
    for (const auto& entry : watched) done.push_back(entry.second);
    int slides = 0;
    for (const sWatch& watch : done) {
        if (watch.slide < 0) continue;  // cancelled by a car beside, or released
        ++slides;
        // The indicator's first frame counts: 0.4 s after it came on.
        EXPECT_NEAR((watch.slide - watch.start + 1) * config.dt, 0.4f, 1.01f * config.dt);
        EXPECT_EQ(std::abs(watch.toLane - watch.fromLane), 1);
    }
    EXPECT_GT(slides, 2) << "honked cars: " << done.size();
}

TEST(TrafficRun, InTwoWayNoCarCrossesTheMiddle) {
    cScriptedRun run;
    sConfig config;
    config.seed = 3;
    config.loadingFrames = kLoadingFrames;
    config.twoWay = true;
    config.noAIHit = true;
    std::string error;
    ASSERT_TRUE(run.start(config, &error)) << error;
    // Weave across the road and honk, so that cars on both sides are asked to move over.
    run.setScript([](int frame, cScriptedRun&, sInputs& in) {
        in.throttle = true;
        in.use = frame > kLoadingFrames + 120 && frame % 10 == 0;
        // Lane 4 for a while, then lane 1, and so on.
        if ((frame / 600) % 2 == 0) {
            in.right = true;
        } else {
            in.left = true;
        }
    });
    std::map<const cActorVehicleAI*, bool> oncoming;
    int changes = 0;
    std::map<const cActorVehicleAI*, int> lanes;
    for (int frame = 0; frame < 7200; ++frame) {
        run.step();
        cGameWorldVrenn* w = run.world();
        forgetReleased(oncoming, w->mTrafficCars);
        forgetReleased(lanes, w->mTrafficCars);
        for (const cActorVehicleAI* car : w->mTrafficCars) {
            const bool near = car->getLane() <= 1;
            auto it = oncoming.find(car);
            if (it == oncoming.end()) {
                oncoming[car] = near;
                lanes[car] = car->getLane();
                continue;
            }
            ASSERT_EQ(near, it->second) << "frame " << frame << ": lane " << car->getLane();
            if (car->getTargetLane() != -1) {
                ASSERT_EQ(car->getTargetLane() <= 1, it->second) << "frame " << frame;
            }
            ASSERT_EQ(car->getMyDirection(), near ? -1 : 1);
            if (lanes[car] != car->getLane()) {
                ++changes;
                lanes[car] = car->getLane();
            }
        }
    }
    EXPECT_GT(changes, 5) << "the run must see lane changes";
}
