// The carriers in live runs: a trailer reached from behind carries the car,
// eases it onto its bed, sets it down from 9 s and lets it go at 10 s; the
// helicopter drops at 9.5 s, pulls the camera in and stops its rotor loop when
// it goes; a carrier nobody reaches gives up at 15 s; the hit rules that name a
// carrier; the carrier requests taken by the traffic spawner; the coin magnet.
#include "game/gameplay/hud/HudFixture.h"

#include "Core/audio/SoundSource.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/ClassManager.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/shell/progress/SoundData.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <AL/al.h>

#include <cmath>
#include <cstring>

using namespace hudtest;
using namespace scriptedrun;

namespace {

const float kDt = 1.0f / 60.0f;

// Reaches the trailer's released flag (legal through a member pointer of the derived class).
struct TrailerPeek : cActorTrailerTruck {
    static bool cActorTrailerTruck::*released() { return &TrailerPeek::mReleased; }
};

class cCarrierWorld : public cTestWorld {
public:
    using cGameWorldVrenn::mCameraDepthOffset;
    using cGameWorldVrenn::mNextPlane;
};

// A run past loading with progress (missions of the three carrier types), with
// or without random traffic.
class cCarrierRun : public runfixture::cRunFixture {
public:
    bool start(bool traffic, bool freeRide, std::string* error) {
        sConfig config;
        config.noTraffic = !traffic;
        config.freeRide = freeRide;
        config.progress = true;
        config.missionsXml = missionsXml(eMissionTypes::TrailerRides, eMissionTypes::HelicopterRides,
                                         eMissionTypes::TrailerHits);
        config.makeWorld = [] { return new cCarrierWorld(); };
        if (!startRun(config, 3, error)) return false;
        return isRunning();
    }
    cCarrierWorld* world() { return static_cast<cCarrierWorld*>(run.world()); }
    // A carrier of the kind `gap` metres ahead of the player car, `dx` off its x.
    cActorCarrier* place(bool helicopter, float gap, float dx) {
        cCarrierWorld* w = world();
        const float d = w->getPlayerDistance() + gap;
        const int lane = w->getPlayerTrafficLane();
        cActorCarrier* carrier = nullptr;
        if (helicopter) {
            w->createHelicopter(d, lane, cGameWorldVrenn::kCarrierTopSpeed);
            carrier = w->mHelicopter;
        } else {
            w->createTrailer(d, lane, cGameWorldVrenn::kCarrierTopSpeed);
            carrier = w->mTrailer;
        }
        if (carrier) carrier->setPosition(Orvo::vec3(player()->getPosition().x + dx, 0.0f, -d));
        return carrier;
    }
    // A traffic car standing at that road distance in the outer lane away from the player.
    cActorVehicleAI* placeCarWithin(float distance) {
        cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
        if (!car) return nullptr;
        const int lane = player()->getPosition().x > 0.0f ? 0 : 3;
        car->setLane(lane);
        car->setPosition(Orvo::vec3(cGameWorldVrenn::getTrafficLaneX(lane), 0.0f, -distance));
        car->setSplinePos(distance);
        if (!world()->addActor(car)) return nullptr;
        car->setMoving(false);
        return car;
    }
    // Steps until the condition holds (at most `frames`); true when it did.
    template <class F>
    bool stepUntil(F condition, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            run.step();
        }
        return condition();
    }
};

int meshFlags(cActorCarrier* carrier) {
    Orvo::cRenderNodeModel* node = carrier->getRenderNode();
    return node && carrier->getArrowMesh() != -1 ? h3dGetNodeFlags(carrier->getArrowMesh()) : -1;
}

int hitSounds(cCarrierRun& r) {
    int n = 0;
    for (const char* f : {"sounds/impact/hit0.wav", "sounds/impact/hit1.wav", "sounds/impact/hit2.wav",
                          "sounds/impact/hit3.wav"}) {
        n += r.sounds(-1, f);
    }
    return n;
}

}  // namespace

TEST(Carriers, ATrailerReachedWithinHalfAMetreCarriesTheCarForTenSeconds) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cCarrierWorld* w = r.world();
    cActorPlayerCar* player = r.player();
    const int rides = achievementProgress("CgkIorvoACH008");
    cActorTrailerTruck* trailer = static_cast<cActorTrailerTruck*>(r.place(false, 20.0f, 0.3f));
    ASSERT_NE(trailer, nullptr);
    EXPECT_FLOAT_EQ(trailer->getSpeed(), 0.6f * 12.0f);
    ASSERT_NE(trailer->getArrowMesh(), -1) << "the model's \"arrow\"";
    EXPECT_EQ(meshFlags(trailer), 0);
    EXPECT_GT(trailer->getEngineSoundSim().getLayerCount(), 0u) << "the diesel truck's engine";
    EXPECT_FLOAT_EQ(trailer->getMaxRpm(), 5000.0f);

    // Full throttle into the back of the truck: the physics contact does the rest.
    r.run.setScript(&throttleOnly);
    ASSERT_TRUE(r.stepUntil([&] { return player->isCarried(); }, 600)) << "the car never reached the ramp";
    EXPECT_EQ(trailer->getCarryState(), cActorCarrier::eCarryState::Carrying);
    EXPECT_EQ(trailer->getCarriedCar(), player);
    EXPECT_TRUE(player->getEngineSoundSim().isPaused());
    EXPECT_EQ(missionProgress(eMissionTypes::TrailerRides), 1);
    EXPECT_EQ(achievementProgress("CgkIorvoACH008"), rides + 1);
    EXPECT_EQ(r.sounds(eSound::TruckPickup), 1);
    EXPECT_FLOAT_EQ(trailer->getTopSpeed(), cActorCarrier::kCarrySpeed);
    EXPECT_FALSE(player->areSpeedLinesOn());
    EXPECT_EQ(meshFlags(trailer), cActorVehicle::kHidden);
    EXPECT_NEAR(trailer->getStartOffset().x, -0.3f, 0.05f);
    EXPECT_GT(trailer->getStartOffset().z, 0.0f) << "taken from behind";
    const float carSpeed = player->getSpeed();

    // On the bed after the 1 s ease: the carry offset (0, 0.4, 0.5) from the truck.
    r.run.run(70);
    EXPECT_TRUE(trailer->isEasedIn());
    Orvo::vec3 car = player->getPosition(), truck = trailer->getPosition();
    EXPECT_NEAR(car.x - truck.x, 0.0f, 0.05f);
    EXPECT_NEAR(car.y - truck.y, 0.4f, 0.05f);
    EXPECT_NEAR(car.z - truck.z, 0.5f, 0.05f);
    EXPECT_NEAR(w->getPlayerDistance(), -car.z, 1e-3f) << "the run follows the carried car";
    EXPECT_FLOAT_EQ(player->getSpeed(), carSpeed) << "a carried car keeps its own speed";
    // A second pick-up while carrying changes nothing.
    const float timer = trailer->getCarryTimer();
    trailer->carryCar(player);
    EXPECT_EQ(trailer->getCarryTimer(), timer);
    EXPECT_EQ(trailer->getCarryState(), cActorCarrier::eCarryState::Carrying);

    // The drop starts past 9 s, with 3 s of invulnerability.
    ASSERT_TRUE(r.stepUntil([&] { return trailer->isDropping(); }, 600));
    EXPECT_GT(trailer->getCarryTimer(), 9.0f);
    EXPECT_LE(trailer->getCarryTimer(), 9.0f + kDt + 1e-4f);
    EXPECT_TRUE(player->isInvulnerable());
    EXPECT_FLOAT_EQ(player->getInvulnerableTime(), 3.0f);
    EXPECT_TRUE(player->isCarried());

    // Let go past 10 s, down where it was taken, the truck taking the car's speed.
    const int dropFrame = r.run.frame();
    ASSERT_TRUE(r.stepUntil([&] { return !player->isCarried(); }, 120));
    EXPECT_NEAR(r.run.frame() - dropFrame, 60, 1);
    EXPECT_EQ(trailer->getCarryState(), cActorCarrier::eCarryState::Finished);
    EXPECT_EQ(trailer->getCarriedCar(), nullptr);
    EXPECT_TRUE(trailer->isReleased());
    EXPECT_FALSE(player->getEngineSoundSim().isPaused());
    EXPECT_FLOAT_EQ(trailer->getSpeed(), player->getSpeed());
    EXPECT_TRUE(player->isInvulnerable());
    car = player->getPosition();
    truck = trailer->getPosition();
    EXPECT_NEAR(car.y, 0.0f, 0.05f);
    EXPECT_NEAR(car.x - truck.x, trailer->getStartOffset().x, 0.05f);

    // A trailer carries once; finished and ahead, it drives off.
    r.hit(player, trailer);
    EXPECT_FALSE(player->isCarried());
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    r.run.step();
    if (w->mTrailer && trailer->getPosition().z < player->getPosition().z) {
        EXPECT_FLOAT_EQ(trailer->getTopSpeed(), player->getTopSpeed() + 15.0f);
    }
}

TEST(Carriers, TheHelicopterLiftsTheCarDropsAtNineAndAHalfAndTakesItsRotorAlong) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cCarrierWorld* w = r.world();
    cActorPlayerCar* player = r.player();
    const int rides = achievementProgress("CgkIorvoACH007");
    // Beside the car, a lane over: only the direct contact below picks it up.
    cActorHelicopter* heli =
        static_cast<cActorHelicopter*>(r.place(true, 12.0f, player->getPosition().x > 0.0f ? -1.8f : 1.8f));
    ASSERT_NE(heli, nullptr);
    EXPECT_EQ(r.sounds(-1, "sounds/heli.wav"), 1);
    Orvo::weak_ptr<Orvo::cSoundSource> rotor(heli->getRotorSound());
    ASSERT_TRUE(rotor.get()) << "the rotor loop plays";
    ALint looping = AL_FALSE;
    alGetSourcei(rotor->getSourceID(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_TRUE(rotor->isPlaying());
    btRigidBody* body = heli->getBone() ? heli->getBone()->getBody() : nullptr;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 8);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, 3);

    // One frame: drawn 2.75 m up; each rotor advances the shared angle by 1000 x dt degrees.
    r.run.step();
    const float* rel = nullptr;
    const float* abs = nullptr;
    heli->getRenderNode()->getTransformMatrices(&rel, &abs);
    ASSERT_NE(abs, nullptr);
    EXPECT_NEAR(abs[13], heli->getPosition().y + cActorHelicopter::kFlyHeight, 1e-4f);
    EXPECT_NEAR(heli->getRotorAngle(), 2.0f * 1000.0f * kDt, 1e-3f);
    // The main rotor turned first (about y), the tail rotor then (about x); each stays on its hub.
    int rotors = 0;
    for (int mesh : heli->getRenderNode()->getSubMeshIDs(heli->getRenderNode()->getHandle(), false)) {
        const char* name = heli->getRenderNode()->getMeshName(mesh);
        const bool main = std::strcmp(name, "heli_prop001") == 0;
        if (!main && std::strcmp(name, "heli_prop_2") != 0) continue;
        ++rotors;
        SCOPED_TRACE(name);
        heli->getRenderNode()->getMeshTransformMatrices(mesh, &rel, nullptr);
        ASSERT_NE(rel, nullptr);
        const float angle = (main ? 1.0f : 2.0f) * 1000.0f * kDt * 0.017453292f;
        if (main) {
            EXPECT_NEAR(rel[0], std::cos(angle), 1e-4f);
            EXPECT_NEAR(rel[5], 1.0f, 1e-5f);
            EXPECT_NEAR(rel[13], 2.6f, 1e-5f);
        } else {
            EXPECT_NEAR(rel[0], 1.0f, 1e-5f);
            EXPECT_NEAR(rel[5], std::cos(angle), 1e-4f);
            EXPECT_NEAR(rel[12], 0.3f, 1e-5f);
            EXPECT_NEAR(rel[13], 1.8f, 1e-5f);
            EXPECT_NEAR(rel[14], 3.8f, 1e-5f);
        }
    }
    EXPECT_EQ(rotors, 2);

    r.hit(heli, player);
    ASSERT_TRUE(player->isCarried());
    EXPECT_EQ(heli->getCarriedCar(), player);
    EXPECT_EQ(missionProgress(eMissionTypes::HelicopterRides), 1);
    EXPECT_EQ(achievementProgress("CgkIorvoACH007"), rides + 1);
    EXPECT_EQ(r.sounds(eSound::TruckPickup), 1);
    EXPECT_NEAR(heli->getCarryOffset().y, 2.45f - player->getSize().y, 1e-5f) << "hung below by its height";

    // Under the helicopter the camera comes in to -8.
    r.run.run(120);
    EXPECT_TRUE(w->isRidingHelicopter());
    EXPECT_NEAR(w->mCameraDepthOffset, -8.0f, 1e-3f);
    EXPECT_NEAR(player->getPosition().y - heli->getPosition().y, heli->getCarryOffset().y, 0.05f);

    ASSERT_TRUE(r.stepUntil([&] { return heli->isDropping(); }, 600));
    EXPECT_GT(heli->getCarryTimer(), 9.5f);
    EXPECT_LE(heli->getCarryTimer(), 9.5f + kDt + 1e-4f);
    EXPECT_FLOAT_EQ(player->getInvulnerableTime(), 2.5f);
    const int dropFrame = r.run.frame();
    ASSERT_TRUE(r.stepUntil([&] { return !player->isCarried(); }, 120));
    EXPECT_NEAR(r.run.frame() - dropFrame, 30, 1);
    EXPECT_NEAR(player->getPosition().y, 0.0f, 0.05f) << "down after the 0.5 s ease";
    EXPECT_FLOAT_EQ(heli->getSpeed(), player->getSpeed());

    // Back to the normal depth; then the helicopter goes, and its rotor loop with it.
    r.run.run(120);
    EXPECT_NEAR(w->mCameraDepthOffset, -8.511f, 1e-3f);
    w->removeHelicopter();
    r.run.run(2);
    EXPECT_EQ(w->mHelicopter, nullptr);
    EXPECT_TRUE(!rotor.get() || !rotor->isPlaying());
}

// Waiting carriers give up 15 s after they came, hide their arrow and take nobody afterwards.
TEST(Carriers, ACarrierNobodyReachesGivesUpAtFifteenSeconds) {
    for (const bool helicopter : {false, true}) {
        SCOPED_TRACE(helicopter ? "helicopter" : "trailer");
        cCarrierRun r;
        std::string error;
        ASSERT_TRUE(r.start(false, false, &error)) << error;
        cActorPlayerCar* player = r.player();
        // Beside the player, a lane over, both driving at the carrier's speed.
        cActorCarrier* carrier = r.place(helicopter, 20.0f, player->getPosition().x > 0.0f ? -1.8f : 1.8f);
        ASSERT_NE(carrier, nullptr);
        EXPECT_EQ(meshFlags(carrier) & 1, 0) << "drawn (the helicopter's nodes are unbounded, 16)";
        r.run.setScript([&](int, cScriptedRun&, sInputs&) { player->setSpeed(carrier->getSpeed()); });
        int frames = 0;
        while (frames < 1000 && carrier->getCarryState() == cActorCarrier::eCarryState::Waiting) {
            r.run.step();
            ++frames;
        }
        EXPECT_EQ(carrier->getCarryState(), cActorCarrier::eCarryState::Finished);
        EXPECT_NEAR(frames, 15 * 60, 1);
        EXPECT_EQ(meshFlags(carrier), cActorVehicle::kHidden);
        EXPECT_EQ(carrier->getCarryTimer(), 0.0f);
        carrier->carryCar(player);
        EXPECT_FALSE(player->isCarried());
        EXPECT_EQ(carrier->getCarryState(), cActorCarrier::eCarryState::Finished);
    }
}

// The player car touching a carrier: the trailer from behind within 0.5 m of its
// x (any approach in free ride), the helicopter unless it is finished.
TEST(Carriers, ThePlayerCarAgainstACarrier) {
    struct sCase {
        const char* name;
        bool helicopter;
        float gap;  // carrier's road distance minus the player's
        float dx;
        bool freeRide;
        bool finished;  // the trailer released, the helicopter in state 2
        bool carried, crashed;
    } const cases[] = {
        {"trailer ahead, 0.45 off", false, 4.0f, 0.45f, false, false, true, false},
        {"trailer ahead, 0.55 off", false, 4.0f, 0.55f, false, false, false, true},
        {"trailer behind, in line", false, -4.0f, 0.0f, false, false, false, true},
        {"free ride, trailer beside", false, 0.0f, 1.5f, true, false, true, false},
        {"released trailer", false, 4.0f, 0.0f, false, true, false, false},
        {"helicopter beside", true, 0.0f, 1.5f, false, false, true, false},
        {"finished helicopter", true, 0.0f, 0.0f, false, true, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cCarrierRun r;
        std::string error;
        ASSERT_TRUE(r.start(false, c.freeRide, &error)) << error;
        cActorPlayerCar* player = r.player();
        cActorCarrier* carrier = r.place(c.helicopter, c.gap, c.dx);
        ASSERT_NE(carrier, nullptr);
        if (c.finished && !c.helicopter) {
            static_cast<cActorTrailerTruck*>(carrier)->*TrailerPeek::released() = true;
        } else if (c.finished) {
            carrier->setCarryState(cActorCarrier::eCarryState::Finished);
        }
        const size_t sounds = r.run.soundLog().size();
        r.hit(player, carrier);
        EXPECT_EQ(player->isCarried(), c.carried);
        EXPECT_EQ(r.world()->getRunState() == eRunState::Crashed, c.crashed);
        EXPECT_EQ(r.sounds(eSound::TruckPickup), c.carried ? 1 : 0);
        if (c.crashed) {
            EXPECT_GE(r.sounds(eSound::Hit), 1);
        }
        if (!c.carried && !c.crashed) {
            EXPECT_EQ(r.run.soundLog().size(), sounds);
        }
        if (c.carried) {
            EXPECT_EQ(r.world()->getBonusQueue().back(), 5);
            // Riding, nothing else the car touches counts: not even the carrier again.
            const int32_t missions = missionProgress(c.helicopter ? 26 : 27);
            r.hit(carrier, player);
            EXPECT_EQ(missionProgress(c.helicopter ? 26 : 27), missions);
        }
    }
}

// Traffic against the carriers: the trailer wrecks a car with its own 3D hit sound,
// slot 9 when it carries the player on its bed (mission 28, bonus 2); the helicopter
// flies over. While riding, the carrier collects the coins it touches.
TEST(Carriers, TrafficAndPickupsAgainstACarrier) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cCarrierWorld* w = r.world();
    cActorPlayerCar* player = r.player();
    cActorCarrier* trailer = r.place(false, 30.0f, 0.0f);
    const float p = w->getPlayerDistance();
    w->createHelicopter(p + 30.0f, player->getPosition().x > 0.0f ? 0 : 3, cGameWorldVrenn::kCarrierTopSpeed);
    cActorHelicopter* heli = w->mHelicopter;
    ASSERT_TRUE(trailer && heli);

    cActorVehicleAI* a = r.placeCarWithin(p + 20.0f);
    cActorVehicleAI* b = r.placeCarWithin(p + 25.0f);
    ASSERT_TRUE(a && b);
    r.hit(a, trailer);
    EXPECT_TRUE(a->isDynamic());
    EXPECT_FLOAT_EQ(a->getHitTimer(), 1.0f);
    EXPECT_EQ(hitSounds(r), 1);
    EXPECT_EQ(r.sounds(eSound::Hit), 0);
    EXPECT_FALSE(trailer->isDynamic());
    EXPECT_NE(w->getCameraShake(), 0.0f);
    r.hit(heli, b);
    EXPECT_FALSE(b->isDynamic());
    EXPECT_FALSE(heli->isDynamic());
    EXPECT_TRUE(w->getBonusQueue().empty());

    // The player on the trailer's bed.
    trailer->carryCar(player);
    r.run.run(70);
    ASSERT_TRUE(trailer->isEasedIn());
    cActorVehicleAI* c = r.placeCarWithin(w->getPlayerDistance() + 20.0f);
    ASSERT_NE(c, nullptr);
    const int hits = missionProgress(eMissionTypes::TrailerHits);
    r.hit(trailer, c);
    EXPECT_TRUE(c->isDynamic());
    EXPECT_EQ(r.sounds(eSound::Hit), 1);
    EXPECT_EQ(hitSounds(r), 1);
    EXPECT_EQ(missionProgress(eMissionTypes::TrailerHits), hits + 1);
    ASSERT_FALSE(w->getBonusQueue().empty());
    EXPECT_EQ(w->getBonusQueue().back(), 2);

    // The steering goes to the carrier that carries, not to the waiting one.
    r.run.setScript([](int, cScriptedRun&, sInputs& inputs) { inputs.right = true; });
    r.run.step();
    EXPECT_FLOAT_EQ(trailer->getSteering(), 1.0f);
    EXPECT_FLOAT_EQ(heli->getSteering(), 0.0f);
    r.run.setScript(nullptr);

    // An obstacle the carrier runs into is knocked over.
    Orvo::cObject* object = Orvo::cClassManager::create("cActorRoadObstacle");
    cActorRoadObstacle* obstacle = dynamic_cast<cActorRoadObstacle*>(object);
    ASSERT_NE(obstacle, nullptr);
    obstacle->setRenderModelFilename("models/road_work/bouy.h3d");
    obstacle->setPhysicsFilename("models/road_work/bouy.xml");
    obstacle->setPosition(Orvo::vec3(cGameWorldVrenn::getTrafficLaneX(0), 0.0f, -(w->getPlayerDistance() + 40.0f)));
    ASSERT_TRUE(w->addActor(obstacle));
    r.hit(obstacle, heli);
    EXPECT_TRUE(obstacle->isDynamic());

    // A coin the trailer touches while the player rides is collected, without the achievement.
    const int coinsBefore = cUserData::getSingleton()->mRunCoins;
    const int achievement = achievementProgress("CgkIorvoACH004");
    cActorCoin* coin = w->spawnCoin(1, w->getRunDistance() + 30.0f, 0.0f);
    ASSERT_NE(coin, nullptr);
    r.hit(coin, trailer);
    EXPECT_EQ(cUserData::getSingleton()->mRunCoins, coinsBefore + 1);
    EXPECT_EQ(achievementProgress("CgkIorvoACH004"), achievement);
    // Not riding the helicopter: its coins stay.
    cActorCoin* other = w->spawnCoin(2, w->getRunDistance() + 30.0f, 0.0f);
    r.hit(heli, other);
    EXPECT_FALSE(other->isCollected());
}

// Past 2000 m from level 1 on a carrier is requested, the trailer first, and the
// next spawn that finds no carrier makes it in place of a traffic car; the
// helicopter's request waits while the trailer lives.
// Traffic asks about a carrier as about the player; Reset removes the carriers.
TEST(Carriers, TheSpawnerMakesTheRequestedCarrier) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(true, false, &error)) << error;
    cCarrierWorld* w = r.world();
    r.run.setScript(&throttleOnly);
    // Whichever carrier comes next: as the scheduler draws it (the first is the trailer).
    auto requestCarrier = [&] {
        cUserData::getSingleton()->mCarrierDistance = 2001.0f;
        w->mDifficultyLevel = 1;
        r.run.step();
        EXPECT_EQ(cUserData::getSingleton()->mCarrierDistance, 0.0f);
    };
    ASSERT_EQ(cGameWorldVrenn::getCarrierToggle(), 0);
    requestCarrier();
    EXPECT_TRUE(w->mTrailerRequested || w->mTrailer);
    EXPECT_EQ(w->mHelicopterRequested, 0);
    ASSERT_TRUE(r.stepUntil([&] { return w->mTrailer != nullptr; }, 600));
    cActorTrailerTruck* trailer = w->mTrailer;
    EXPECT_EQ(w->mTrailerRequested, 0);
    const float p = w->getPlayerDistance();
    EXPECT_GE(trailer->getRoadDistance(), p + 25.0f);
    EXPECT_LE(trailer->getRoadDistance(), p + 25.0f + 20.0f + 5.0f);
    EXPECT_FLOAT_EQ(trailer->getTopSpeed(), 12.0f);
    const int lane = w->getLaneForX(trailer->getPosition().x);
    EXPECT_LE(std::fabs(trailer->getPosition().x - cGameWorldVrenn::getLaneTableX(lane)), 0.2f + 1e-4f)
        << "a lane centre with the traffic's sway";
    requestCarrier();
    EXPECT_EQ(w->mHelicopterRequested, 1);
    r.run.run(120);
    EXPECT_EQ(w->mHelicopter, nullptr);
    EXPECT_EQ(w->mHelicopterRequested, 1);
    // The pause holds the truck's engine too, until the count-down is over.
    ASSERT_EQ(w->mTrailer, trailer) << "still on the road";
    w->pauseGame(false);
    EXPECT_TRUE(trailer->getEngineSoundSim().isPaused());
    w->resumeGame();
    r.stepUntil([&] { return w->getRunState() == eRunState::Running; }, 300);
    EXPECT_FALSE(trailer->getEngineSoundSim().isPaused());

    // A traffic car 4 m behind the truck in its lane sees the player ahead.
    {
        cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
        ASSERT_NE(car, nullptr);
        const int trafficLane = cGameWorldVrenn::trafficLaneOfPlayerLane(w->getLaneForX(trailer->getPosition().x));
        car->setLane(trafficLane);
        car->setSplinePos(trailer->getRoadDistance() - 4.0f);
        car->setPosition(Orvo::vec3(cGameWorldVrenn::getTrafficLaneX(trafficLane), 0.0f, -car->getSplinePos()));
        ASSERT_TRUE(w->addActor(car));
        int direction = 0;
        float unused = 1.0f;
        EXPECT_EQ(w->isSomebodyBeforeOrBehind(car, direction, unused), w->getPlayerCar());
        EXPECT_EQ(direction, -1);
    }

    w->Reset();
    EXPECT_EQ(w->mTrailer, nullptr);
    EXPECT_EQ(w->mHelicopter, nullptr);
    EXPECT_EQ(w->mTrailerRequested, 0);
    EXPECT_EQ(w->mHelicopterRequested, 0);
    EXPECT_FALSE(r.player()->isCarried());
}

// A passive coin magnet marks every coin within 15 m of road distance each frame.
TEST(Carriers, APassiveCoinMagnetAttractsTheCoinsWithinFifteenMetres) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cCarrierWorld* w = r.world();
    r.player()->setAbility(ePlayerAbilityType::CoinMagnet, 0.0f, 0.0f, true);
    cActorCoin* near = w->spawnCoin(0, w->getRunDistance() + 14.0f, 0.0f);
    cActorCoin* far = w->spawnCoin(3, w->getRunDistance() + 30.0f, 0.0f);
    ASSERT_TRUE(near && far);
    r.run.step();
    EXPECT_TRUE(near->isAttracted());
    EXPECT_FALSE(far->isAttracted());
}

// Both carriers come from the class registry under the player car, in the start-up's order.
TEST(Carriers, RegisteredUnderThePlayerCar) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    auto indexOf = [](const char* name) {
        for (unsigned i = 0; i < Orvo::cClassManager::getNumClasses(); ++i) {
            if (Orvo::cClassManager::getClassInfo(i)->mName == name) return static_cast<int>(i);
        }
        return -1;
    };
    for (const char* name : {"cActorTrailerTruck", "cActorHelicopter"}) {
        SCOPED_TRACE(name);
        Orvo::cClassInfo* info = Orvo::cClassManager::getClassInfo(name);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->mParent, nullptr);
        EXPECT_EQ(info->mParent->mName, "cActorPlayerCar");
        Orvo::cObject* object = Orvo::cClassManager::create(name);
        ASSERT_NE(object, nullptr);
        Orvo::shared_ptr<Orvo::cObject> hold(object);
        EXPECT_NE(dynamic_cast<cActorCarrier*>(object), nullptr);
        EXPECT_EQ(static_cast<cActorCarrier*>(object)->getClass(), info);
    }
    EXPECT_LT(indexOf("cActorPlayerCar"), indexOf("cActorTrailerTruck"));
    EXPECT_LT(indexOf("cActorTrailerTruck"), indexOf("cActorCoin"));
    EXPECT_LT(indexOf("cActorLetter"), indexOf("cActorHelicopter"));
    EXPECT_LT(indexOf("cActorHelicopter"), indexOf("cActorJumper"));
    const char* const parts[] = {"heli", "heli_prop001", "heli_prop_2", "rope_magnet", ""};
    for (int part = 0; part < 5; ++part) EXPECT_STREQ(cActorHelicopter::getHelicopterPartName(part), parts[part]);
    EXPECT_STREQ(cActorHelicopter::getHelicopterPartName(-1), "");
}

// A revive (or a restart) takes the car off its carrier, upright, and removes the carriers.
TEST(Carriers, ReviveAndRestartEndTheRide) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "revive");
        cCarrierRun r;
        std::string error;
        ASSERT_TRUE(r.start(false, false, &error)) << error;
        cCarrierWorld* w = r.world();
        cActorPlayerCar* player = r.player();
        cActorCarrier* heli = r.place(true, 10.0f, 0.0f);
        ASSERT_NE(heli, nullptr);
        heli->carryCar(player);
        r.run.run(40);
        ASSERT_TRUE(player->isCarried());
        if (restart) {
            w->RestartGame();
        } else {
            w->Revive();
        }
        EXPECT_FALSE(player->isCarried());
        EXPECT_EQ(w->mHelicopter, nullptr);
        EXPECT_FALSE(w->hasCarrier());
        const btMatrix3x3& basis = player->getMatrix().getBasis();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(basis[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
        }
        r.run.run(5);  // the released helicopter is purged without touching the car
        EXPECT_FALSE(player->isCarried());
    }
}

// The plane waits while a carrier is on the road, and comes once it has gone.
TEST(Carriers, NoPlaneWhileACarrierIsOnTheRoad) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cCarrierWorld* w = r.world();
    cActorPlayerCar* player = r.player();
    ASSERT_NE(r.place(false, 30.0f, 1.8f), nullptr);
    player->setSpeed(player->getTopSpeed());
    r.run.setScript(&throttleOnly);
    w->mNextPlane = w->getRunDistance() - 1.0f;
    const float mark = w->mNextPlane;
    r.run.run(3);
    EXPECT_EQ(w->mNextPlane, mark) << "the passed mark waits";
    w->removeTrailer();
    r.run.run(1);
    EXPECT_GT(w->mNextPlane, w->getRunDistance() + 1999.0f) << "taken, and the next one drawn";
}

// Through the physics: a car that drives under the helicopter is lifted (the
// helicopter's group 8 meets the cars' group 2).
TEST(Carriers, ACarDrivingUnderTheHelicopterIsLifted) {
    cCarrierRun r;
    std::string error;
    ASSERT_TRUE(r.start(false, false, &error)) << error;
    cActorPlayerCar* player = r.player();
    cActorCarrier* heli = r.place(true, 25.0f, 0.0f);
    ASSERT_NE(heli, nullptr);
    r.run.setScript(&throttleOnly);
    ASSERT_TRUE(r.stepUntil([&] { return player->isCarried(); }, 600)) << "never reached";
    EXPECT_EQ(heli->getCarriedCar(), player);
    EXPECT_EQ(missionProgress(eMissionTypes::HelicopterRides), 1);
}
