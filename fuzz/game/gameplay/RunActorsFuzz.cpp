// Fuzzed actors in a run: each input is a list of actors, each a class of the
// run and (property, value) pairs set from text as a level file would, added to
// a fresh run world that is then updated for a second. Nothing may crash and no
// actor, render node or body may end with a NaN in its transform.
#include "support/scriptedrun/ScriptedRun.h"

#include "Core/ClassManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/Actor.h"
#include "game/gameplay/world/RunRandom.h"
#include "gui/Widget.h"
#include "renderer/render_layer/RenderNode.h"
#include "tools/content/GameDataContent.h"
#include "tools/content/ModelsContent.h"

#include <host/log_capture.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kClasses[] = {"cActorMesh",      "cActorVehicle",       "cActorVehicleAI", "cActorPlayerCar",
                                "cActorEnvObject", "cActorGroundObject", "cActorRotatingObject"};

// Never destroyed: the engine and the GUI it holds must not go down after the
// other statics of the process at exit.
scriptedrun::cScriptedRun* gRun = nullptr;
std::vector<std::string> gNames;  // model and physics names of the content, and a few that do not exist

class cReader {
public:
    cReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool more() const { return mPos < mSize; }
    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    float number() {
        const int16_t v = static_cast<int16_t>(byte() | (byte() << 8));
        return static_cast<float>(v) / 64.0f;
    }
    // A value text: numbers, a content name, or raw characters (never one
    // that reads as a NaN or an infinity: garbage in is not the point).
    std::string value() {
        const uint8_t kind = byte() % 6;
        char buf[96];
        switch (kind) {
            case 0:
            case 1:
            case 2: {
                std::string out;
                for (int i = 0; i <= kind + 1; ++i) {
                    std::snprintf(buf, sizeof buf, "%s%g", i ? " " : "", static_cast<double>(number()));
                    out += buf;
                }
                return out;
            }
            case 3: return gNames[byte() % gNames.size()];
            case 4: {
                std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<int8_t>(byte())));
                return buf;
            }
            default: {
                std::string out;
                const int length = byte() % 24;
                for (int i = 0; i < length; ++i) {
                    const char c = static_cast<char>(byte());
                    if (c == 'n' || c == 'N' || c == 'i' || c == 'I' || c == 'e' || c == 'E' || c == 'x' || c == 'X' ||
                        c == 'p' || c == 'P' || c == 0) {
                        continue;
                    }
                    out += c;
                }
                return out;
            }
        }
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

bool finite(float v) { return std::isfinite(v); }

void check(bool ok, const char* what, const Orvo::cActor* actor) {
    if (ok) return;
    std::fprintf(stderr, "NaN in %s of a %s\n", what, actor->getClassName());
    std::abort();
}

void checkActor(Orvo::cActor* actor) {
    const Orvo::vec3 p = actor->getPosition();
    check(finite(p.x) && finite(p.y) && finite(p.z), "position", actor);
    const Orvo::quat q = actor->getOrientation();
    check(finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w), "orientation", actor);
    Orvo::cActorMesh* mesh = dynamic_cast<Orvo::cActorMesh*>(actor);
    if (!mesh) return;
    if (Orvo::cRenderNodeModel* node = mesh->getRenderNode()) {
        const float* relative = nullptr;
        const float* absolute = nullptr;
        node->getTransformMatrices(&relative, &absolute);
        for (int i = 0; absolute && i < 16; ++i) check(finite(absolute[i]), "render node", actor);
    }
    Orvo::BulletRigidBody* bone = mesh->getBone();
    if (btRigidBody* body = bone ? bone->getBody() : nullptr) {
        const btTransform& t = body->getWorldTransform();
        for (int i = 0; i < 3; ++i) {
            check(finite(t.getOrigin()[i]), "body", actor);
            for (int j = 0; j < 3; ++j) check(finite(t.getBasis()[i][j]), "body", actor);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    gRun = new scriptedrun::cScriptedRun();
    scriptedrun::sConfig config;
    config.threaded = false;
    std::string error;
    if (!gRun->start(config, &error)) {
        std::fprintf(stderr, "fuzz_run_actors: %s\n", error.c_str());
        std::abort();
    }
    for (const orvocontent::sTrafficTable& t : orvocontent::trafficTables()) {
        gNames.push_back(orvocontent::trafficMeshOf(t));
        gNames.push_back(orvocontent::physicsPathOf(orvocontent::trafficMeshOf(t)));
    }
    gNames.push_back(orvocontent::vehicleMeshOf(orvocontent::vehicleTables()[0]));
    gNames.push_back(orvocontent::vehiclePhysicsOf(orvocontent::vehicleTables()[0]));
    gNames.push_back("models/none.h3d");
    gNames.push_back("models/none.xml");
    gNames.push_back("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunRandom::resetRunStatics();
    srand48(1);
    cReader in(data, size);
    cGameWorldVrenn* world = new cGameWorldVrenn();
    world->setup();
    world->onLoadingFinished();
    const int count = 1 + in.byte() % 4;
    for (int k = 0; k < count && in.more(); ++k) {
        const char* name = kClasses[in.byte() % (sizeof kClasses / sizeof kClasses[0])];
        Orvo::cObject* object = Orvo::cClassManager::create(name);
        Orvo::cActor* actor = dynamic_cast<Orvo::cActor*>(object);
        if (!actor) {
            delete object;
            continue;
        }
        const std::vector<Orvo::cProperty*>& properties = actor->getClass()->mProperties;
        const int pairs = in.byte() % 8;
        for (int i = 0; i < pairs && !properties.empty(); ++i) {
            Orvo::cProperty* property = properties[in.byte() % properties.size()];
            const std::string text = in.value();
            property->fromString(actor, text.c_str());
        }
        if (!world->addActor(actor)) delete actor;
    }
    const int frames = 1 + in.byte() % 60;
    for (int f = 0; f < frames; ++f) {
        world->mInputLeft = (f & 8) ? 1 : -1;
        world->mInputThrottle = 1;
        world->update(1.0f / 60.0f);
        for (const Orvo::shared_ptr<Orvo::cActor>& actor : world->getActors()) checkActor(actor.get());
    }
    delete world;
    // What the GUI's next update would do: the viewport the world removed goes.
    Orvo::cWidget::deleteUnreferencedWidgets();
    return 0;
}
