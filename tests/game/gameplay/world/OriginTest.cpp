// The floating origin over a whole run: the world is moved back in the frame
// the player passes 5000 m, twice in 12 km (five times in 26 km, past 256
// segment draws); run distance and every gap stay continuous and every actor
// goes along with its node and its body, wrecks too.
#include "support/scriptedrun/ScriptedRun.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/world/Actor.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace scriptedrun;

namespace {

float nodeZ(Orvo::cActorMesh* mesh) {
    Orvo::cRenderNodeModel* node = mesh->getRenderNode();
    if (!node) return NAN;
    const float* relative = nullptr;
    const float* absolute = nullptr;
    node->getTransformMatrices(&relative, &absolute);
    return absolute ? absolute[14] : NAN;
}

float bodyZ(Orvo::cActorMesh* mesh) {
    Orvo::BulletRigidBody* bone = mesh->getBone();
    btRigidBody* body = bone ? bone->getBody() : nullptr;
    return body ? body->getWorldTransform().getOrigin().z() : NAN;
}

}  // namespace

TEST(RunOrigin, TwiceIn12KilometresWithEverythingAlong) {
    cScriptedRun run;
    std::string error;
    sConfig config;
    config.seed = 5;
    config.noAIHit = true;  // the fixture's switch: the run goes the whole way
    config.loadingFrames = 2;
    ASSERT_TRUE(run.start(config, &error)) << error;
    // No carrier comes (they would carry the car or end the run at a trailer's side).
    run.setScript([](int, cScriptedRun&, sInputs& inputs) {
        inputs.throttle = true;
        if (cUserData* user = cUserData::getSingleton()) user->mCarrierDistance = 0.0f;
    });
    run.run(3);
    cGameWorldVrenn* w = run.world();
    // Four times the car's top speed: 12 km in a third of the frames (the road
    // streams a 100 m segment in 75 frames at this speed, the traffic spawns ahead).
    cActorPlayerCar* player = w->getPlayerCar();
    ASSERT_NE(player, nullptr);
    player->setTopSpeed(4.0f * player->getTopSpeed());
    player->setSpeed(player->getTopSpeed());
    int shifts = 0;
    int wrecksAtShift = 0;
    bool blasted = false;
    int shiftsIn12Km = -1;
    // On to 26 km: more than 256 segment draws, so the actor ids' segment byte wraps.
    while (w->getRunDistance() < 26000.0f && run.frame() < 60000) {
        if (shiftsIn12Km < 0 && w->getRunDistance() >= 12000.0f) shiftsIn12Km = shifts;
        const float p0 = w->getPlayerDistance();
        const float r0 = w->getRunDistance();
        const float next0 = w->mNextSegmentStart;
        std::map<const cActorVehicleAI*, float> gaps;
        for (const cActorVehicleAI* car : w->mTrafficCars) gaps[car] = -car->getPosition().z - p0;
        // Shortly before the shift, wreck the cars around the player: their bodies must come along.
        if (!blasted && p0 > 4990.0f) {
            w->blastCars();
            blasted = true;
        }
        run.step();
        const float p1 = w->getPlayerDistance();
        if (p1 > p0 - 1000.0f) continue;
        ++shifts;
        blasted = false;
        SCOPED_TRACE("shift " + std::to_string(shifts) + " at frame " + std::to_string(run.frame() - 1));
        // Passed 5000 m in the previous frame, moved back by 5000 m in this one.
        EXPECT_GT(p0, cGameWorldVrenn::kOriginShift);
        const float step = w->getRunDistance() - r0;
        EXPECT_GT(step, 0.0f);
        EXPECT_LT(step, 2.0f);
        EXPECT_NEAR(p1, p0 - cGameWorldVrenn::kOriginShift + step, 0.01f);
        const float moved = w->mNextSegmentStart - next0;
        EXPECT_TRUE(std::fabs(moved - 5000.0f) < 1e-3f || std::fabs(moved - 5000.0f + 100.0f) < 1e-3f) << moved;
        for (const cActorVehicleAI* car : w->mTrafficCars) {
            auto it = gaps.find(car);
            if (it == gaps.end()) continue;  // placed in this frame
            const float gap = -car->getPosition().z - p1;
            // One frame of the speed difference (the player drives at four times its speed here).
            EXPECT_LT(std::fabs(gap - it->second), 3.0f) << "gap " << it->second << " -> " << gap;
            // The spline distance follows the road distance.
            if (!car->isDynamic()) {
                EXPECT_NEAR(car->getSplinePos(), -car->getPosition().z, 0.5f);
            }
        }
        // Every actor, its node and its body are near the player, none 5000 m behind.
        const float playerZ = w->getPlayerCar()->getPosition().z;
        for (const Orvo::shared_ptr<Orvo::cActor>& actor : w->getActors()) {
            EXPECT_LT(std::fabs(actor->getPosition().z - playerZ), 500.0f) << actor->getClassName();
            Orvo::cActorMesh* mesh = dynamic_cast<Orvo::cActorMesh*>(actor.get());
            if (!mesh) continue;
            const float n = nodeZ(mesh);
            const float b = bodyZ(mesh);
            if (!std::isnan(n)) {
                EXPECT_LT(std::fabs(n - playerZ), 500.0f) << actor->getClassName() << " node";
            }
            if (!std::isnan(b)) {
                EXPECT_LT(std::fabs(b - playerZ), 500.0f) << actor->getClassName() << " body";
            }
            const cActorVehicle* vehicle = dynamic_cast<const cActorVehicle*>(mesh);
            if (vehicle && vehicle->isDynamic() && vehicle != w->getPlayerCar()) ++wrecksAtShift;
        }
    }
    EXPECT_EQ(shiftsIn12Km, 2);
    EXPECT_EQ(shifts, 5);
    EXPECT_GE(w->getRunDistance(), 26000.0f);
    EXPECT_GT(w->mSegmentCounter, 256);
    EXPECT_GT(wrecksAtShift, 0) << "no wreck went through a shift";
    EXPECT_EQ(w->getRunState(), eRunState::Running);
}
