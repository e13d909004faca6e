// The run world the gameplay tests set their cases in: a run of the
// scripted-run harness started past its loading window (which ends at the
// first frame) and stepped a few frames, with the ways those tests place
// traffic cars and level actors, touch actors through the run world's hit
// handler, switch random traffic off and read what is live and what sounded.
// A test's own fixture derives from it and adds its world class and options.
#pragma once

#include "support/scriptedrun/ScriptedRun.h"

#include "Core/ClassManager.h"
#include "Core/object/Property.h"
#include "Core/world/Actor.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace runfixture {

// Property texts by name, as a level file's node holds them.
typedef std::vector<std::pair<const char*, const char*>> tProperties;

class cRunFixture {
public:
    // Starts the run of `config` with its loading ending at the first frame and steps `frames`
    // frames. False when it does not start, with the reason in `error` (a test failure without one).
    bool startRun(scriptedrun::sConfig config, int frames, std::string* error = nullptr) {
        config.loadingFrames = 1;
        std::string reason;
        if (!run.start(config, &reason)) {
            if (error) {
                *error = reason;
            } else {
                ADD_FAILURE() << reason;
            }
            return false;
        }
        run.run(frames);
        return true;
    }
    bool isRunning() const { return run.world() && run.world()->getRunState() == eRunState::Running; }
    // Random traffic off in every lane and the cars on the road gone (the user's no-traffic
    // switch would also keep triggers from firing).
    void stopRandomTraffic() {
        run.world()->setSpawnEnabledInLane(false, 4);
        run.world()->clearTraffic();
    }

    cGameWorldVrenn* world() const { return run.world(); }
    cActorPlayerCar* player() const { return run.world()->getPlayerCar(); }
    float playerDistance() const { return -player()->getPosition().z; }

    // A traffic car in `lane` at road distance `distance`, driving at `speed`.
    cActorVehicleAI* placeCar(int lane, float distance, float speed) {
        cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
        if (!car) return nullptr;
        car->setLane(lane);
        car->setPosition(Orvo::vec3(cActorVehicleAI::laneX(lane), 0.0f, -distance));
        car->setSplinePos(distance);
        if (!run.world()->addActor(car)) return nullptr;
        car->setTopSpeed(speed);
        car->setSpeed(speed);
        return car;
    }
    // An actor of a registered class made by name with property texts, placed, given an id and
    // added to the world.
    template <class T>
    T* make(const char* className, const Orvo::vec3& position, int id, const tProperties& properties = {},
            const Orvo::quat& orientation = Orvo::quat(), float scale = 1.0f) {
        Orvo::cObject* object = Orvo::cClassManager::create(className);
        T* actor = dynamic_cast<T*>(object);
        EXPECT_NE(actor, nullptr) << className;
        if (!actor) return nullptr;
        Orvo::shared_ptr<Orvo::cActor> hold(actor);
        actor->setPosition(position);
        actor->setOrientation(orientation);
        actor->setScale(scale);
        actor->setID(id);
        for (const auto& p : properties) {
            Orvo::cProperty* property = actor->getProperty(p.first);
            EXPECT_NE(property, nullptr) << p.first;
            if (property) property->fromString(actor, p.second);
        }
        EXPECT_TRUE(run.world()->addActor(actor));
        return actor;
    }
    // The player car's crash, and the frames until its wreck rests (the revive offer or the end
    // of the run); false when it does not within 20 s.
    bool crash() {
        run.world()->PlayerDeath();
        for (int i = 0; i < 1200; ++i) {
            run.step();
            const eRunState::Enum s = run.world()->getRunState();
            if (s == eRunState::ReviveOffer || s == eRunState::CrashSettled) return true;
        }
        return false;
    }
    // A contact of a with b through the run world's hit handler.
    void hit(Orvo::cActor* a, Orvo::cActor* b) {
        float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
        run.world()->onActorHit(a, b, point, normal);
    }
    // The world's live actors of a class.
    template <class T>
    std::vector<T*> live() {
        std::vector<T*> out;
        for (const Orvo::shared_ptr<Orvo::cActor>& a : run.world()->getActors()) {
            T* t = dynamic_cast<T*>(a.get());
            if (t && t->getState() == Orvo::eActorState::Created) out.push_back(t);
        }
        return out;
    }
    // The actor is held by the world and not released.
    bool isLive(Orvo::cActor* actor) {
        for (const auto& held : run.world()->getActors()) {
            if (held.get() == actor) return actor->getState() == Orvo::eActorState::Created;
        }
        return false;
    }
    // Sounds of a slot, or of a file (slot -1), in the run's log.
    int sounds(int slot, const char* file = nullptr) const {
        int n = 0;
        for (const scriptedrun::sSoundEvent& e : run.soundLog()) {
            if (e.slot == slot && (!file || e.file == file)) ++n;
        }
        return n;
    }

    scriptedrun::cScriptedRun run;
};

// A script that holds the throttle and steers toward the nearest intact traffic car ahead.
inline void steerIntoTraffic(scriptedrun::cScriptedRun& run, scriptedrun::sInputs& in) {
    in.throttle = true;
    cGameWorldVrenn* w = run.world();
    cActorPlayerCar* car = w ? w->getPlayerCar() : nullptr;
    if (!car) return;
    const Orvo::vec3 p = car->getPosition();
    const cActorVehicleAI* target = nullptr;
    float best = 1e9f;
    for (const cActorVehicleAI* ai : w->mTrafficCars) {
        const float ahead = p.z - ai->getPosition().z;
        if (ahead > 0.0f && ahead < best && !ai->isDynamic()) {
            best = ahead;
            target = ai;
        }
    }
    if (!target) return;
    const float dx = target->getPosition().x - p.x;
    if (dx < -0.2f) in.left = true;
    if (dx > 0.2f) in.right = true;
}

// The node flags of every sub-mesh whose name contains `part`.
inline std::vector<int> flagsOf(Orvo::cRenderNodeModel* model, const char* part) {
    std::vector<int> flags;
    if (!model) return flags;
    for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
        if (std::strstr(model->getMeshName(mesh), part)) flags.push_back(h3dGetNodeFlags(mesh));
    }
    return flags;
}

// A property's text, "<none>" for a name the object does not have.
inline std::string propertyText(Orvo::cObject* object, const char* name) {
    Orvo::cProperty* property = object->getProperty(name);
    return property ? property->toString(object) : std::string("<none>");
}

}  // namespace runfixture
