// The player car's special features and its shells on the vehicle stage:
// cooldowns, the siren, the tank shell's flight and hit, the bales, the laser's
// sound turns, and shells on the floating origin.
#include "VehicleFixture.h"
#include "game/gameplay/vehicles/Projectile.h"
#include "game/gameplay/world/CollisionInfo.h"
#include "game/shell/progress/GameData.h"
#include "tools/content/CarFxContent.h"

#include <cmath>

namespace {

class CarSpecials : public VehicleFixture {
protected:
    void SetUp() override {
        VehicleFixture::SetUp();
        if (HasFatalFailure()) return;
        orvocontent::FileMap files;
        orvocontent::addCarFxContent(files);  // the bale with its physics
        orvocontent::sBoxModel shell;
        shell.path = "models/etc/tankshell.h3d";
        shell.parts.push_back({"tankshell", {0, 0, 0}, {0.1f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.5f}});
        shell.physics = true;
        shell.mass = 5.0f;
        orvocontent::addBoxModel(files, shell);
        shell.path = "models/effects/laser.h3d";
        shell.physics = false;
        orvocontent::addBoxModel(files, shell);
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/sp.opk", std::string(package.begin(), package.end())));
        fileManager->loadPackage((scratch + "/sp.opk").c_str(), Orvo::ePackageMode::Memory);
        data.reset(new cGameData());
    }
    void TearDown() override {
        world.reset();
        data.reset();
        VehicleFixture::TearDown();
    }
    cActorPlayerCar* carOf(int id) {
        cActorPlayerCar* car = new cActorPlayerCar();
        car->setVehicleID(id);
        car->setRenderModelFilename(kCar);
        car->setPhysicsFilename(kCarPhysics);
        car->setPosition(Orvo::vec3(1, 0, -5));
        EXPECT_TRUE(world->addActor(car));
        car->setAbility(1, 1.5f, 0.5f, false);
        world->setPlayerCar(car);
        return car;
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) steps(1);
    }
    // The use key's feature, with the run's player distance where the car is.
    static void press(cTestRunWorld* w, cActorPlayerCar* car) {
        w->setPlayerDistance(car->getRoadDistance());
        car->UseSpecialCarFeature();
    }
    size_t shells() const {
        size_t n = 0;
        for (const auto& a : world->getActors()) n += dynamic_cast<cActorProjectile*>(a.get()) ? 1 : 0;
        return n;
    }
    std::unique_ptr<cGameData> data;
};

// Twice within the cooldown toggles the siren once; after it the second press turns it off.
TEST_F(CarSpecials, TheSirenTogglesOncePerCooldown) {
    cActorPlayerCar* car = carOf(8);
    run(1.6f);  // the start's cooldown runs out
    ASSERT_FALSE(car->isSpecialOnCooldown());
    car->UseSpecialCarFeature();
    EXPECT_TRUE(car->isSirenOn());
    EXPECT_TRUE(car->isSpecialOnCooldown());
    run(0.5f);
    car->UseSpecialCarFeature();
    EXPECT_TRUE(car->isSirenOn());
    run(1.1f);
    car->UseSpecialCarFeature();
    EXPECT_FALSE(car->isSirenOn());
}

// The dog's bark and the roars wait for no cooldown and start none.
TEST_F(CarSpecials, BarksAndRoarsHaveNoCooldown) {
    for (int id : {15, 5, 28, 35, 21, 3}) {
        cActorPlayerCar* car = carOf(id);
        run(1.6f);
        car->UseSpecialCarFeature();
        car->UseSpecialCarFeature();
        EXPECT_FALSE(car->isSpecialOnCooldown()) << id;
    }
}

// The tank shell starts 0.95 m ahead at the car's speed + 25 m/s; the first
// traffic car it touches greys, a second one is not touched.
TEST_F(CarSpecials, TheTankShellFliesAheadAndGreysTheFirstCarOnly) {
    cActorPlayerCar* car = carOf(18);
    car->setSpeed(15.0f);
    run(1.6f);
    press(world.get(), car);
    const float from = world->getPlayerDistance();
    ASSERT_EQ(car->getShots().size(), 1u);
    cActorProjectile* shell = static_cast<cActorProjectile*>(car->getShots()[0].get());
    EXPECT_TRUE(shell->isShot());
    EXPECT_FLOAT_EQ(shell->getDistance(), from + 0.95f);
    EXPECT_FLOAT_EQ(shell->getSpeed(), car->getSpeed() + 25.0f);
    EXPECT_FLOAT_EQ(shell->getPosition().z, -(from + 0.95f));
    EXPECT_FLOAT_EQ(shell->getScale(), 5.0f);
    const float start = shell->getDistance();
    steps(6);
    EXPECT_NEAR(shell->getDistance(), start + 6 * kDt * shell->getSpeed(), 1e-3f);
    EXPECT_FLOAT_EQ(shell->getPosition().z, -shell->getDistance());
    cActorVehicleAI* first = addTraffic(2, 30, 10);
    cActorVehicleAI* second = addTraffic(2, 40, 10);
    Orvo::cCollisionInfo info;
    shell->handleHit(info, car);  // not traffic: ignored
    EXPECT_FALSE(shell->isHit());
    shell->handleHit(info, first);
    shell->handleHit(info, second);
    EXPECT_TRUE(shell->isHit());
    EXPECT_NE(h3dGetNodeFlags(shell->getRenderNode()->getHandle()), 0);
    steps(2);
    EXPECT_TRUE(first->isGreyed());
    EXPECT_FALSE(second->isGreyed());
    // It flies on hidden, and leaves the world once 100 m ahead of the car.
    for (int i = 0; i < 600 && !car->getShots().empty(); ++i) steps(1);
    EXPECT_TRUE(car->getShots().empty());
    steps(1);
    EXPECT_EQ(shells(), 0u);
}

// The floating origin moves a shell with the road: its distance shifts with its position.
TEST_F(CarSpecials, AShellKeepsItsPlaceWhenTheOriginShifts) {
    cActorPlayerCar* car = carOf(50);
    run(1.6f);
    press(world.get(), car);
    ASSERT_EQ(car->getShots().size(), 1u);
    cActorProjectile* shell = static_cast<cActorProjectile*>(car->getShots()[0].get());
    steps(3);
    const float before = shell->getDistance();
    shell->setPosition(shell->getPosition() + Orvo::vec3(0, 0, 5000.0f));
    EXPECT_FLOAT_EQ(shell->getDistance(), before - 5000.0f);
    steps(1);
    EXPECT_FLOAT_EQ(shell->getPosition().z, -shell->getDistance());
    EXPECT_NEAR(shell->getDistance(), before - 5000.0f + kDt * shell->getSpeed(), 1e-2f);
}

// With three bales the bales fly 0.1, 0.85 and 1.6 s after the press, each for 3 s.
TEST_F(CarSpecials, TheCombineThrowsThreeBales) {
    cActorPlayerCar* car = carOf(45);
    run(1.6f);
    ASSERT_NE(car->getMeshParticles(), nullptr);
    ASSERT_NE(car->getMeshParticles()->getTypeByID(0), nullptr);
    car->UseSpecialCarFeature();
    std::vector<float> thrown;
    const float step = kDt;
    size_t count = 0;
    for (int i = 1; i <= 120; ++i) {
        car->CombineSpecialUpdate(step);
        if (car->getMeshParticles()->getParticleCount() > count) {
            count = car->getMeshParticles()->getParticleCount();
            thrown.push_back(i * step);
        }
    }
    // Each wait may end a step late (the timer lands a hair above 0), so a step per bale thrown so far.
    ASSERT_EQ(thrown.size(), 3u);
    EXPECT_NEAR(thrown[0], 0.1f, 1.01f * step);
    EXPECT_NEAR(thrown[1], 0.85f, 2.01f * step);
    EXPECT_NEAR(thrown[2], 1.6f, 3.01f * step);
    EXPECT_EQ(car->getBalesLeft(), 0);
    EXPECT_NE(car->getMeshParticles()->getParticle(0)->body, nullptr);
    for (int i = 0; i < 13; ++i) car->getMeshParticles()->update(0.25f);
    EXPECT_EQ(car->getMeshParticles()->getParticleCount(), 0u);
}

// The laser's sounds take turns across presses; the UFO hovers by its formula.
TEST_F(CarSpecials, TheLaserTakesTurnsAndTheUfoHovers) {
    cActorPlayerCar* car = carOf(40);
    RunRandom::resetRunStatics();
    EXPECT_EQ(cActorPlayerCar::getLaserCounter(), 1);
    std::vector<int> turns;
    for (int i = 0; i < 4; ++i) {
        run(1.6f);
        turns.push_back(cActorPlayerCar::getLaserCounter());
        press(world.get(), car);
        EXPECT_FALSE(car->getShots().empty());
    }
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3, 1}));
    car->updateCarSpecialEffect(0.0f);
    const float h = car->getHoverOffset();
    EXPECT_GT(h, 0.05f);
    EXPECT_LT(h, 0.35f);
}

}  // namespace
