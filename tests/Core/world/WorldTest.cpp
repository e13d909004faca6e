// The game world without a renderer: frame and physics timing, the actor life
// cycle (add, release, purge, destruction), children, references, events and
// the class registry; the physics step as a late frame task of a threaded engine.
#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/loop/TaskManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "renderer/api/Heron3D.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

std::vector<std::string> gEvents;

// An actor that records what the world does with it.
class cProbe : public cActor {
public:
    explicit cProbe(std::string name = "probe") : name(std::move(name)) { ++alive; }
    ~cProbe() override { --alive; }
    void update(float dt) override {
        updates.push_back(dt);
        if (onUpdate) onUpdate();
    }
    void physicsUpdate(float dt) override { steps.push_back(dt); }
    void create(cGameWorld* world) override {
        cActor::create(world);
        ++creates;
        gEvents.push_back("create " + name);
    }
    void destroy() override {
        ++destroys;
        gEvents.push_back("destroy " + name);
    }

    std::string name;
    std::vector<float> updates, steps;
    int creates = 0, destroys = 0;
    std::function<void()> onUpdate;
    static int alive;
};
int cProbe::alive = 0;

class cCountingWorld : public cGameWorld {
public:
    void physicsUpdate(float dt) override {
        steps.push_back(dt);
        threadIds.push_back(cTaskManager::getSingleton() ? cTaskManager::getSingleton()->getThreadID() : -1);
    }
    std::vector<float> steps;
    std::vector<int> threadIds;
};

}  // namespace

TEST(GameWorld, FixedStepsConsumeTheGatheredTime) {
    cCountingWorld world;
    EXPECT_NE(world.getPhysicsWorld(), nullptr);
    EXPECT_TRUE(world.getPhysicsWorld()->isInitialised());
    EXPECT_NEAR(world.getPhysicsWorld()->getGravity().y(), -9.81f, 1e-6f);
    EXPECT_NE(world.getRenderWorld(), nullptr);
    cProbe* probe = new cProbe();
    world.addActor(probe);

    world.update(0.025f);  // two steps, 0.005 s left
    EXPECT_EQ(world.steps.size(), 2u);
    EXPECT_EQ(probe->steps, (std::vector<float>{0.01f, 0.01f}));
    EXPECT_NEAR(world.getPhysicsTime(), 0.005f, 1e-6f);
    EXPECT_EQ(probe->updates, std::vector<float>{0.025f});

    cCountingWorld exact;
    exact.update(0.01f);  // exactly one step's worth: none until more time arrives
    EXPECT_TRUE(exact.steps.empty());
    exact.update(0.001f);
    EXPECT_EQ(exact.steps.size(), 1u);
}

TEST(GameWorld, LongFramesAreClampedAndTheTimeScaleApplies) {
    cCountingWorld world;
    cProbe* probe = new cProbe();
    world.addActor(probe);
    struct Tick : cWeakPtrBase {
        std::vector<float> seen;
        void call(float dt) { seen.push_back(dt); }
    } tick;
    world.getEventQueue().schedule(fastdelegate::MakeDelegate(&tick, &Tick::call), &tick, 0.0f, false);
    world.update(0.5f);
    EXPECT_EQ(probe->updates, std::vector<float>{0.1f});
    EXPECT_EQ(tick.seen, std::vector<float>{0.1f});
    EXPECT_GE(world.steps.size(), 9u);
    EXPECT_LE(world.steps.size(), 10u);
    EXPECT_LE(world.getPhysicsTime(), 0.0100001f);

    cCountingWorld slow;
    cProbe* p2 = new cProbe();
    slow.addActor(p2);
    slow.setTimeScale(0.5f);
    slow.update(0.025f);
    EXPECT_EQ(p2->updates, std::vector<float>{0.0125f});
    EXPECT_EQ(slow.steps, (std::vector<float>{0.005f, 0.005f}));  // half the step, the full 0.01 consumed
    EXPECT_NEAR(slow.getPhysicsTime(), 0.005f, 1e-6f);
}

TEST(GameWorld, AVariableStepTakesAllTheTimeAtOnce) {
    cCountingWorld world;
    world.setFixedPhysicsStep(false);
    world.setTimeScale(0.5f);  // not applied to a variable step
    world.update(0.037f);
    EXPECT_EQ(world.steps, std::vector<float>{0.037f});
    EXPECT_EQ(world.getPhysicsTime(), 0.0f);
}

TEST(GameWorld, ReleasedActorsLeaveAtTheNextUpdate) {
    gEvents.clear();
    cGameWorld world;
    shared_ptr<cProbe> a = new cProbe("a");
    cProbe* b = new cProbe("b");
    shared_ptr<cProbe> c = new cProbe("c");
    world.addActor(a.get());
    world.addActor(b);
    world.addActor(c.get());
    EXPECT_EQ(b->getState(), eActorState::Created);
    EXPECT_EQ(b->getWorld(), &world);
    world.update(0.016f);

    const int aliveBefore = cProbe::alive;
    world.releaseActor(b);
    world.releaseActor(b);  // queued once
    world.releaseActor(a.get());
    EXPECT_EQ(world.getReleasedActors().size(), 2u);
    EXPECT_EQ(b->getState(), eActorState::Released);
    EXPECT_EQ(world.getActors().size(), 3u);  // still listed, still updated until the purge
    EXPECT_EQ(b->destroys, 0);
    gEvents.clear();
    c->onUpdate = [&] { EXPECT_EQ(world.getActors().size(), 1u); };  // the purge comes first
    world.update(0.016f);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy b", "destroy a"}));
    EXPECT_EQ(cProbe::alive, aliveBefore - 1);  // b had no other holder
    EXPECT_EQ(a->getState(), eActorState::Purged);
    EXPECT_EQ(a->getWorld(), nullptr);
    ASSERT_EQ(world.getActors().size(), 1u);
    EXPECT_EQ(world.getActors()[0].get(), c.get());
    EXPECT_TRUE(world.getReleasedActors().empty());

    // A purged actor may come back.
    EXPECT_TRUE(world.addActor(a.get()));
    EXPECT_EQ(a->creates, 2);
    EXPECT_EQ(world.getActors().back().get(), a.get());
}

TEST(GameWorld, AnActorIsNeverAddedTwice) {
    testsupport::LogCapture log;
    cGameWorld world, other;
    shared_ptr<cProbe> actor = new cProbe();
    EXPECT_TRUE(world.addActor(actor.get()));
    EXPECT_FALSE(world.addActor(actor.get()));
    EXPECT_FALSE(other.addActor(actor.get()));
    EXPECT_EQ(log.count("Invalid actor state in addActor"), 2u) << log.dump();
    EXPECT_EQ(actor->creates, 1);
    EXPECT_EQ(world.getActors().size(), 1u);
    EXPECT_TRUE(other.getActors().empty());
    EXPECT_EQ(actor->getWorld(), &world);

    // Released but not yet purged: still refused.
    world.releaseActor(actor.get());
    EXPECT_FALSE(other.addActor(actor.get()));
    // An actor that claims a world while new (a broken subclass) is refused by that check.
    cProbe* stray = new cProbe();
    shared_ptr<cProbe> strayRef = stray;
    stray->create(&world);
    EXPECT_FALSE(other.addActor(stray));
    EXPECT_EQ(log.count("Actor is already in a gameworld"), 1u);

    world.update(0.016f);
    EXPECT_TRUE(other.addActor(actor.get()));
    EXPECT_EQ(actor->getWorld(), &other);

    cProbe* fresh = new cProbe();
    shared_ptr<cProbe> freshRef = fresh;
    world.releaseActor(fresh);
    EXPECT_EQ(log.count("Invalid state"), 1u);
    EXPECT_FALSE(world.addActor(nullptr));
}

TEST(GameWorld, ActorsAddedDuringAnUpdateStartNextFrame) {
    cGameWorld world;
    cProbe* first = new cProbe();
    cProbe* late = new cProbe();
    shared_ptr<cProbe> keep = late;
    first->onUpdate = [&] {
        if (late->getState() == eActorState::New) world.addActor(late);
    };
    world.addActor(first);
    world.update(0.02f);
    EXPECT_TRUE(late->updates.empty());
    world.update(0.02f);
    EXPECT_EQ(late->updates.size(), 1u);
}

TEST(GameWorld, DestructionDestroysItsActorsAndLetsGoOfThem) {
    gEvents.clear();
    shared_ptr<cProbe> held = new cProbe("held");
    {
        cGameWorld world;
        world.addActor(held.get());
        world.addActor(new cProbe("own"));
        cProbe* released = new cProbe("released");
        world.addActor(released);
        world.releaseActor(released);
    }
    EXPECT_EQ(gEvents, (std::vector<std::string>{"create held", "create own", "create released", "destroy released",
                                                 "destroy held", "destroy own"}));
    // The holder's actor is out of the dead world: nothing refers to it any more.
    EXPECT_EQ(held->getWorld(), nullptr);
    EXPECT_EQ(held->getState(), eActorState::Purged);
    held->removeFromWorld();  // harmless
    cGameWorld next;
    EXPECT_TRUE(next.addActor(held.get()));
}

TEST(GameWorld, ChildrenOfAHeldActorLeaveADeadWorldWithIt) {
    gEvents.clear();
    shared_ptr<cProbe> held = new cProbe("held");
    cProbe* child = new cProbe("child");
    cProbe* grandchild = new cProbe("grandchild");
    held->addActor(child);
    child->addActor(grandchild);
    shared_ptr<cProbe> releasedParent = new cProbe("releasedParent");
    cProbe* releasedChild = new cProbe("releasedChild");
    releasedParent->addActor(releasedChild);
    {
        cGameWorld world;
        world.addActor(held.get());
        world.addActor(releasedParent.get());
        world.releaseActor(releasedParent.get());  // the parent alone: its child stays in the world
    }
    for (cProbe* actor : {child, grandchild, releasedChild}) {
        EXPECT_EQ(actor->destroys, 1) << actor->name;
        EXPECT_EQ(actor->getState(), eActorState::Purged) << actor->name;
        EXPECT_EQ(actor->getWorld(), nullptr) << actor->name;
    }
    child->removeFromWorld();  // no dead world is reached
    cGameWorld next;
    EXPECT_TRUE(next.addActor(held.get()));
    EXPECT_EQ(child->getWorld(), &next);
    EXPECT_EQ(grandchild->creates, 2);
}

TEST(GameWorld, ChildrenFollowTheirParent) {
    testsupport::LogCapture log;
    gEvents.clear();
    cGameWorld world;
    shared_ptr<cProbe> parent = new cProbe("parent");
    cProbe* early = new cProbe("early");
    EXPECT_TRUE(parent->addActor(early));
    EXPECT_EQ(early->getParent(), parent.get());
    EXPECT_EQ(early->getState(), eActorState::New);
    world.addActor(parent.get());
    EXPECT_EQ(early->getState(), eActorState::Created);
    EXPECT_EQ(early->getWorld(), &world);
    cProbe* later = new cProbe("later");
    EXPECT_TRUE(parent->addActor(later));  // the parent is in a world: created at once
    EXPECT_EQ(later->getState(), eActorState::Created);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"create early", "create parent", "create later"}));
    // A child that has a parent (or a world) is refused, or it would be created twice.
    shared_ptr<cProbe> other = new cProbe("other");
    EXPECT_FALSE(other->addActor(later));
    EXPECT_EQ(log.count("cActor::AddActor: actor is already created"), 1u);
    EXPECT_EQ(later->creates, 1);

    parent->removeFromWorld();
    EXPECT_EQ(parent->getState(), eActorState::Released);
    EXPECT_EQ(early->getState(), eActorState::Released);
    world.update(0.01f);
    EXPECT_EQ(early->getState(), eActorState::Purged);
    EXPECT_EQ(early->destroys, 1);
}

TEST(GameWorld, ReferencesAndEvents) {
    cGameWorld::registerClasses();
    cGameWorld world;
    cActor* seven = new cActor();
    seven->setID(7);
    world.addActor(seven);
    cActorRef ref(7);
    EXPECT_EQ(ref.get(&world), seven);
    cActor* twin = new cActor();
    twin->setID(7);
    world.addActor(twin);
    EXPECT_EQ(ref.get(&world), seven);  // cached while it lives
    world.releaseActor(seven);
    world.update(0.01f);
    EXPECT_EQ(ref.get(&world), twin);
    EXPECT_EQ(cActorRef(8).get(&world), nullptr);
    cActorRef copy(ref);
    EXPECT_EQ(copy.get(&world), twin);

    cActorEvent event;
    sActorLink link;
    link.target = cActorRef(7);
    link.property = cActor::mClassInfo->getProperty("Scale");
    link.value = "2.5";
    event.add(link);
    sActorLink once;
    once.target = cActorRef(7);
    once.property = cActor::mClassInfo->getProperty("ID");
    once.once = 1;
    event.add(once);
    sActorLink none;  // no property: ignored
    event.add(none);
    EXPECT_EQ(event.getLinks().size(), 2u);
    event.raise(&world, "9");
    EXPECT_EQ(twin->getScale(), 2.5f);
    EXPECT_EQ(twin->getID(), 9);  // the parameter, as the link has no value
    EXPECT_EQ(event.getLinks().size(), 1u);
}

TEST(GameWorld, RegisteredClassesAndProperties) {
    cGameWorld::registerClasses();
    cGameWorld::registerClasses();  // once per process
    cClassInfo* actor = cClassManager::getClassInfo("cActor");
    cClassInfo* mesh = cClassManager::getClassInfo("cActorMesh");
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->getParentName(), "cActor");
    std::vector<std::string> names;
    for (cProperty* p : mesh->mProperties) names.push_back(p->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "Position", "Orientation", "Scale", "RenderModelFilename",
                                               "PhysicsFilename", "OrientationYPR", "Kinematic", "TriangleCount"}));
    cProperty* triangles = mesh->getProperty("TriangleCount");
    EXPECT_FALSE(triangles->hasSetter());
    EXPECT_EQ(triangles->getAttributes().mDescription, "Info");
    EXPECT_EQ(mesh->getProperty("OrientationYPR")->getFlags(), 6u);

    cObject* made = cClassManager::create("cActorMesh");
    ASSERT_NE(made, nullptr);
    shared_ptr<cObject> hold = made;
    EXPECT_EQ(made->getClass(), cActorMesh::mClassInfo);
    cActorMesh* m = static_cast<cActorMesh*>(made);
    mesh->getProperty("RenderModelFilename")->fromString(m, "models/car.h3d");
    mesh->getProperty("Kinematic")->fromString(m, "true");
    mesh->getProperty("Position")->fromString(m, "1 2 3");  // reaches the mesh actor's override
    EXPECT_STREQ(m->getRenderModelFilename(), "models/car.h3d");
    EXPECT_TRUE(m->getKinematic());
    EXPECT_EQ(m->getPosition(), vec3(1, 2, 3));
    EXPECT_EQ(mesh->getProperty("Scale")->toString(m), PropertyToString(1.0f));
    EXPECT_TRUE(m->boneSleeping());  // no body
    EXPECT_EQ(m->getTriangleCount(), 0);
    EXPECT_EQ(m->getWorldBoundingBoxSize(), vec3());
}

// A name set from any buffer is the table's one string of that text; another text is another
// string, a null name the empty one; names stay where they are as more join.
TEST(SharedName, OneStringPerText) {
    std::string first = "models/shared/one.h3d";
    std::string again = first;
    cSharedName a, b, c, none, empty;
    a.set(first.c_str());
    b.set(again.c_str());
    c.set("models/shared/one.h3e");
    none.set(nullptr);
    empty.set("");
    ASSERT_TRUE(a.isShared() && b.isShared() && c.isShared() && none.isShared());
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_NE(&a.str(), &c.str());
    EXPECT_EQ(c.str(), "models/shared/one.h3e");
    EXPECT_EQ(&none.str(), &empty.str());
    EXPECT_TRUE(none.empty());
    const std::string* kept = &a.str();
    cSharedName more;
    for (int i = 0; i < 40; ++i) more.set(("models/shared/more" + std::to_string(i) + ".h3d").c_str());
    first[0] = 'x';  // the caller's buffer is not the name
    b.set(again.c_str());
    EXPECT_EQ(&b.str(), kept);
    EXPECT_EQ(*kept, "models/shared/one.h3d");
    a = b;
    EXPECT_EQ(&a.str(), kept);
}

// The physics step of a world in a threaded engine runs as a late frame task, and
// not at all for a world that went before the task phase.
TEST(GameWorldThreaded, ThePhysicsStepIsALateFrameTask) {
    std::unique_ptr<cGameEngine> made = createGameEngine(eGameEngineFlags::Threaded);
    cGameEngine& engine = *made;
    h3dRelease();  // no context here: the renderer starts anew elsewhere
    {
        cCountingWorld world;
        struct Order : IEngineGui {
            cCountingWorld* world;
            std::vector<size_t> stepsAtDraw;
            void update(float) override {}
            void draw() override { stepsAtDraw.push_back(world->steps.size()); }
        } gui;
        gui.world = &world;
        engine.setGui(&gui);
        for (int frame = 0; frame < 5; ++frame) {
            engine.beginFrame();
            const size_t before = world.steps.size();
            world.update(0.025f);
            EXPECT_EQ(engine.getRegisteredTaskCount(), 1u);
            EXPECT_EQ(world.steps.size(), before);  // not stepped inline
            engine.updateAndRender(0.025f);
            ASSERT_EQ(gui.stepsAtDraw.size(), static_cast<size_t>(frame + 1));
            EXPECT_GE(gui.stepsAtDraw.back(), before + 2);          // stepped before the draw
            EXPECT_EQ(world.steps.size(), gui.stepsAtDraw.back());  // and not after it
        }
        engine.setGui(nullptr);
    }
    {
        auto doomed = std::make_unique<cCountingWorld>();
        doomed->update(0.05f);
        doomed.reset();  // before the task phase: its step is dropped
        engine.updateAndRender(0.016f);
        EXPECT_EQ(engine.getRegisteredTaskCount(), 0u);
    }
}
