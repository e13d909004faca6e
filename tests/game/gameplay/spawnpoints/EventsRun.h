// A running world of the scripted-run harness for the spawn-point and
// road-block tests: random traffic off, actors made by class name with their
// properties through the registry, a test world whose road-block mark and
// difficulty level a test can set.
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

namespace eventstest {

typedef std::vector<std::pair<const char*, const char*>> tProperties;

class cEventsWorld : public cGameWorldVrenn {
public:
    void setRoadBlockMark(float mark) { mNextRoadBlock = mark; }
    void setDifficultyLevel(int level) { mDifficultyLevel = level; }
};

struct sRunOptions {
    bool freeRide = false;
    int32_t theme = 1;  // the theme with a train
    bool progress = false;
    std::string missionsXml;  // with progress: the missions file's text (empty: the content's)
};

class EventsRun {
public:
    bool start(const sRunOptions& options = sRunOptions()) {
        scriptedrun::sConfig config;
        config.loadingFrames = 1;
        config.freeRide = options.freeRide;
        config.theme = options.theme;
        config.progress = options.progress;
        config.missionsXml = options.missionsXml;
        config.makeWorld = [] { return new cEventsWorld(); };
        std::string error;
        if (!run.start(config, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        run.run(2);
        // Random traffic off in every lane (the user's no-traffic switch would also keep triggers quiet).
        world()->setSpawnEnabledInLane(false, 4);
        world()->clearTraffic();
        return world()->getRunState() == eRunState::Running;
    }
    cEventsWorld* world() { return static_cast<cEventsWorld*>(run.world()); }
    cActorPlayerCar* player() { return run.world()->getPlayerCar(); }
    float playerDistance() { return -player()->getPosition().z; }

    template <class T>
    T* make(const char* className, const Orvo::vec3& position, int id, const tProperties& properties = {},
            const Orvo::quat& orientation = Orvo::quat()) {
        Orvo::cObject* object = Orvo::cClassManager::create(className);
        T* actor = dynamic_cast<T*>(object);
        EXPECT_NE(actor, nullptr) << className;
        if (!actor) return nullptr;
        Orvo::shared_ptr<Orvo::cActor> hold(actor);
        actor->setPosition(position);
        actor->setOrientation(orientation);
        actor->setID(id);
        for (const auto& p : properties) {
            Orvo::cProperty* property = actor->getProperty(p.first);
            EXPECT_NE(property, nullptr) << p.first;
            if (property) property->fromString(actor, p.second);
        }
        EXPECT_TRUE(world()->addActor(actor));
        return actor;
    }
    cActorVehicleAI* placeCar(int lane, float distance, float speed) {
        cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
        if (!car) return nullptr;
        car->setLane(lane);
        car->setPosition(Orvo::vec3(cActorVehicleAI::laneX(lane), 0.0f, -distance));
        car->setSplinePos(distance);
        if (!world()->addActor(car)) return nullptr;
        car->setTopSpeed(speed);
        car->setSpeed(speed);
        return car;
    }
    void hit(Orvo::cActor* a, Orvo::cActor* b) {
        float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
        world()->onActorHit(a, b, point, normal);
    }
    // Live actors of a class.
    template <class T>
    std::vector<T*> live() {
        std::vector<T*> out;
        for (const Orvo::shared_ptr<Orvo::cActor>& a : world()->getActors()) {
            T* t = dynamic_cast<T*>(a.get());
            if (t && t->getState() == Orvo::eActorState::Created) out.push_back(t);
        }
        return out;
    }
    scriptedrun::cScriptedRun run;
};

// The node flags of every sub-mesh whose name contains `part`.
inline std::vector<int> flagsOf(Orvo::cRenderNodeModel* model, const char* part) {
    std::vector<int> flags;
    if (!model) return flags;
    for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
        if (std::strstr(model->getMeshName(mesh), part)) flags.push_back(h3dGetNodeFlags(mesh));
    }
    return flags;
}

inline std::string propertyText(Orvo::cObject* object, const char* name) {
    Orvo::cProperty* property = object->getProperty(name);
    return property ? property->toString(object) : std::string("<none>");
}

}  // namespace eventstest
