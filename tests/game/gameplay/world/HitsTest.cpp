// The rules of a traffic contact with the player car, on two placed cars in a
// run without random traffic; the chain bonus after a crash; the dodge speed;
// the contact callback's owner; the view ratio.
#include "support/RunFixture.h"

#include "Core/physics/PhysicsWorld.h"
#include "gui/GuiEvent.h"
#include "Core/world/Actor.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "tools/content/GameDataContent.h"
#include "tools/content/ModelsContent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptedrun;

namespace {

// Reaches the player car's protected state (legal through a member pointer of the derived class).
struct PlayerPeek : cActorPlayerCar {
    static float cActorVehicle::*lateral() { return &PlayerPeek::mLateralSpeed; }
    static bool cActorPlayerCar::*invulnerable() { return &PlayerPeek::mInvulnerable; }
};

struct sB5Case {
    const char* name;
    float gapKmh;      // player speed minus traffic speed, in the 3.6 scale
    bool oncoming;     // two-way, the traffic car in lane 0
    bool sideHit;      // beside the car, else from behind
    float lateral;     // the player's lateral speed
    bool shrunk;
    bool invulnerable;
    bool freeRide;
    // expected
    bool kills;
    bool slows;
    bool wrecks;
};

class HitRun : public runfixture::cRunFixture {
public:
    bool start(bool twoWay, bool freeRide, std::string* error) {
        sConfig config;
        config.noTraffic = true;
        config.twoWay = twoWay;
        config.freeRide = freeRide;
        if (!startRun(config, 4, error)) return false;
        return isRunning();
    }
};

}  // namespace

TEST(RunHits, TrafficAgainstThePlayerCar) {
    // A difference below 10 in the 3.6 scale and the same direction is a soft bump;
    // a side bump also needs a lateral speed of at most 2.2.
    const sB5Case cases[] = {
        {"gap 9.9 from behind", 9.9f, false, false, 0.0f, false, false, false, false, true, true},
        {"gap 10 from behind", 10.0f, false, false, 0.0f, false, false, false, true, false, true},
        {"oncoming at equal speed", 0.0f, true, false, 0.0f, false, false, false, true, false, true},
        {"side, lateral 2.2", 0.0f, false, true, 2.2f, false, false, false, false, true, true},
        {"side, lateral 2.3", 0.0f, false, true, 2.3f, false, false, false, true, false, true},
        {"shrunk car, gap 30", 30.0f, false, false, 0.0f, true, false, false, false, true, false},
        {"invulnerable, gap 30", 30.0f, false, false, 0.0f, false, true, false, false, false, true},
        {"free ride, gap 30", 30.0f, false, false, 0.0f, false, false, true, false, true, true},
        {"free ride, side 2.3", 0.0f, false, true, 2.3f, false, false, true, false, true, true},
    };
    for (const sB5Case& c : cases) {
        SCOPED_TRACE(c.name);
        HitRun h;
        std::string error;
        ASSERT_TRUE(h.start(c.oncoming, c.freeRide, &error)) << error;
        cActorPlayerCar* player = h.player();
        ASSERT_NE(player, nullptr);
        const float top = player->getTopSpeed();
        const float speed = 0.9f * top;
        player->setSpeed(speed);
        player->*PlayerPeek::lateral() = c.lateral;
        player->*PlayerPeek::invulnerable() = c.invulnerable;
        const float p = -player->getPosition().z;
        const int lane = c.oncoming ? 0 : 2;
        cActorVehicleAI* car = h.placeCar(lane, p, speed - c.gapKmh / 3.6f);
        ASSERT_NE(car, nullptr);
        // Wholly ahead of the player (a hit on its back), or level with it.
        const float distance = c.sideHit ? p : p + 0.5f * player->getLength() + 0.45f * car->getLength() - 0.05f;
        car->setPosition(Orvo::vec3(car->getPosition().x, 0.0f, -distance));
        car->setSplinePos(distance);
        if (c.shrunk) car->shrinkY();
        EXPECT_EQ(car->getMyDirection(), c.oncoming ? -1 : 1);

        h.hit(player, car);
        EXPECT_EQ(h.world()->getRunState() == eRunState::Crashed, c.kills);
        EXPECT_EQ(player->isDead(), c.kills);
        if (c.slows) {
            EXPECT_FLOAT_EQ(player->getSpeed(), 0.6f * top);
        } else if (!c.kills) {
            EXPECT_FLOAT_EQ(player->getSpeed(), speed);
        }
        EXPECT_EQ(car->isDynamic(), c.wrecks);
        EXPECT_FLOAT_EQ(car->getHitTimer(), 1.0f);
        // No chain bonus outside a crash.
        EXPECT_TRUE(h.world()->getBonusQueue().empty());
    }
}

// After the crash each traffic car the wreck wrecks pays 20 x the chain counter;
// a wrecked car pays nothing again, and the crash counts once.
TEST(RunHits, ChainBonusAfterTheCrash) {
    HitRun h;
    std::string error;
    ASSERT_TRUE(h.start(false, false, &error)) << error;
    cActorPlayerCar* player = h.player();
    const float p = -player->getPosition().z;
    cActorVehicleAI* first = h.placeCar(2, p, 0.0f);
    cActorVehicleAI* second = h.placeCar(1, p, 0.0f);
    cActorVehicleAI* third = h.placeCar(3, p, 0.0f);
    ASSERT_TRUE(first && second && third);
    const int32_t crashes = cUserData::getSingleton()->mCrashCount;
    h.hit(player, first);  // far too fast: the crash, which pays nothing
    ASSERT_EQ(h.world()->getRunState(), eRunState::Crashed);
    EXPECT_TRUE(h.world()->getBonusQueue().empty());
    EXPECT_EQ(h.world()->getChainCounter(), 1);
    player->setSpeed(20.0f);
    second->setSpeed(0.0f);
    h.hit(second, player);
    h.hit(player, first);  // wrecked already
    h.hit(player, third);
    ASSERT_EQ(h.world()->getBonusQueue().size(), 2u);
    EXPECT_EQ(h.world()->getBonusQueue()[0], 20);
    EXPECT_EQ(h.world()->getBonusQueue()[1], 40);
    EXPECT_EQ(h.world()->getChainCounter(), 3);
    EXPECT_EQ(cUserData::getSingleton()->mCrashCount, crashes + 1);
    EXPECT_EQ(h.world()->getRunState(), eRunState::Crashed);
}

// Two traffic cars that touch both end as wrecks; the player car is not involved.
TEST(RunHits, TrafficAgainstTraffic) {
    HitRun h;
    std::string error;
    ASSERT_TRUE(h.start(false, false, &error)) << error;
    const float p = -h.player()->getPosition().z;
    cActorVehicleAI* a = h.placeCar(2, p + 30.0f, 10.0f);
    cActorVehicleAI* b = h.placeCar(2, p + 34.0f, 5.0f);
    ASSERT_TRUE(a && b);
    h.hit(a, b);
    EXPECT_TRUE(a->isDynamic());
    EXPECT_TRUE(b->isDynamic());
    EXPECT_EQ(h.world()->getRunState(), eRunState::Running);
    EXPECT_FALSE(h.player()->isDead());
}

TEST(RunHits, SpeedNeededForCrash) {
    HitRun h;
    std::string error;
    ASSERT_TRUE(h.start(false, false, &error)) << error;
    cActorPlayerCar* player = h.player();
    const float p = h.world()->getPlayerDistance();
    const float x = player->getPosition().x;
    player->setSpeed(20.0f);
    // 40 m ahead at 20 m/s: 2 s to cover 3 m across.
    EXPECT_FLOAT_EQ(h.world()->getSpeedNeededForCrash(p + 40.0f, x + 3.0f), 1.5f);
    // Gaps are cut to whole metres first.
    EXPECT_FLOAT_EQ(h.world()->getSpeedNeededForCrash(p + 40.5f, x + 3.7f), 1.5f);
    // Level with the player, or a player standing still: nothing to reach (no division by zero).
    EXPECT_EQ(h.world()->getSpeedNeededForCrash(p + 0.4f, x + 3.0f), 0.0f);
    player->setSpeed(0.0f);
    EXPECT_EQ(h.world()->getSpeedNeededForCrash(p + 40.0f, x + 3.0f), 0.0f);
}

// Bullet's contact callback is global: it is the run world's only while that world
// lives, and a contact of another scene is never queued into the run.
TEST(RunContacts, CallbackBelongsToTheLiveRunWorld) {
    EXPECT_EQ(gContactAddedCallback, nullptr);
    {
        HitRun h;
        std::string error;
        ASSERT_TRUE(h.start(false, false, &error)) << error;
        EXPECT_EQ(cGameWorldVrenn::getContactWorld(), h.world());
        EXPECT_EQ(gContactAddedCallback, &cGameWorldVrenn::contactAddedCallback);

        // A menu scene beside the run: two boxes fall onto each other.
        h.world()->pauseGame(false);  // the run's own physics stands still
        h.run.run(1);
        ASSERT_EQ(h.world()->getPendingContactCount(), 0u);
        Orvo::cGameWorld scene;
        const std::string model = orvocontent::trafficMeshOf(orvocontent::trafficTables()[0]);
        Orvo::cActorMesh* boxes[2];
        for (int i = 0; i < 2; ++i) {
            boxes[i] = new Orvo::cActorMesh();
            boxes[i]->setRenderModelFilename(model.c_str());
            boxes[i]->setPhysicsFilename(orvocontent::physicsPathOf(model).c_str());
            boxes[i]->setPosition(Orvo::vec3(0.0f, 1.0f + 0.5f * static_cast<float>(i), 0.0f));
            ASSERT_TRUE(scene.addActor(boxes[i]));
            boxes[i]->wakeUpBone();
        }
        ASSERT_FALSE(boxes[0]->boneSleeping());
        for (int i = 0; i < 30; ++i) scene.getPhysicsWorld()->step(1.0f / 60.0f, 1);
        EXPECT_EQ(h.world()->getPendingContactCount(), 0u);
        h.run.run(1);  // and nothing reaches the rules
        EXPECT_EQ(h.world()->getRunState(), eRunState::Paused);
    }
    // The run world is gone: so is the callback.
    EXPECT_EQ(gContactAddedCallback, nullptr);
    EXPECT_EQ(cGameWorldVrenn::getContactWorld(), nullptr);
}

TEST(RunWorld, ViewRatio) {
    struct {
        float w, h, dpi, ratio;
    } cases[] = {
        {1920, 1080, 440, 0.06f},  // a phone: 5 in
        {2048, 1536, 264, 0.06f},  // a tablet: 9.7 in
        {1920, 1080, 0, 0.06f},    // no density: no division
        {1920, 1080, -1, 0.06f},   // the platform reports none
        {1920, 1080, 2, 0.03f},    // a quotient above 700
        {1920, 1080, 3.2f, 0.06f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cGameWorldVrenn::computeViewRatio(c.w, c.h, c.dpi), c.ratio) << c.w << "x" << c.h << " @" << c.dpi;
    }
}

// A queued contact reaches the rules at the next update, before the purge: one of
// whose actors was released meanwhile is still handled; one whose actor is gone is dropped.
TEST(RunContacts, QueuedContactsAndReleasedActors) {
    HitRun h;
    std::string error;
    ASSERT_TRUE(h.start(false, false, &error)) << error;
    cGameWorldVrenn* w = h.world();
    cActorPlayerCar* player = h.player();
    const float p = -player->getPosition().z;
    player->setSpeed(20.0f);

    cActorVehicleAI* gone = h.placeCar(2, p + 30.0f, 0.0f);
    ASSERT_NE(gone, nullptr);
    sPendingContact dropped;
    dropped.a = player;
    dropped.b = gone;
    dropped.hasB = 1;
    w->queueContact(dropped);
    w->releaseActor(gone);
    w->purgeActors();  // the last reference goes: the record's actor is dead
    h.run.run(1);
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    EXPECT_FALSE(player->isDead());

    cActorVehicleAI* released = h.placeCar(2, p + 30.0f, 0.0f);
    ASSERT_NE(released, nullptr);
    sPendingContact handled;
    handled.a = released;
    handled.b = player;
    handled.hasB = 1;
    w->queueContact(handled);
    w->releaseActor(released);  // leaves at the next purge, after the contacts
    EXPECT_GE(w->getPendingContactCount(), 1u);  // with the last step's tick records
    h.run.run(1);
    EXPECT_EQ(w->getRunState(), eRunState::Crashed);
    EXPECT_TRUE(player->isDead());
}

// Key codes 1-4 (the platform maps keys and controller buttons to them) hold
// throttle, brake, left and right while down.
TEST(RunControls, KeysHoldTheInputs) {
    HitRun h;
    std::string error;
    ASSERT_TRUE(h.start(false, false, &error)) << error;
    cGameWorldVrenn* w = h.world();
    int32_t* inputs[] = {&w->mInputThrottle, &w->mInputBrake, &w->mInputLeft, &w->mInputRight};
    for (int code = 1; code <= 4; ++code) {
        Orvo::sGuiEvent down;
        down.type = Orvo::eGuiEventType::JoyButtonDown;
        down.setInt(1, 0);
        down.setInt(2, code);
        EXPECT_TRUE(w->eventHandler(nullptr, down));
        EXPECT_EQ(*inputs[code - 1], 1) << code;
        Orvo::sGuiEvent up = down;
        up.type = Orvo::eGuiEventType::JoyButtonUp;
        EXPECT_TRUE(w->eventHandler(nullptr, up));
        EXPECT_EQ(*inputs[code - 1], -1) << code;
    }
    // Held right steers the car right at the next update (the world is updated
    // directly: the harness would write its script's inputs over the key's).
    Orvo::sGuiEvent right;
    right.type = Orvo::eGuiEventType::JoyButtonDown;
    right.setInt(2, 4);
    w->eventHandler(nullptr, right);
    w->update(1.0f / 60.0f);
    EXPECT_EQ(h.player()->getSteering(), 1.0f);
}
