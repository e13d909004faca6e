// The simple vehicle: files and templates, what the file sets, the slip
// effect, ghost mode, and closed-loop runs driven by wheel torque.
#include "Core/vehicles/BulletSimpleVehicle.h"
#include "Core/vehicles/BulletWheel.h"
#include "VehicleFixtures.h"
#include "VehicleScene.h"

#include <functional>
#include <memory>

using namespace Orvo;
using namespace vehicletest;

namespace {

// Builds engineless cars from generated XML in the physics world of VehicleScene and compares
// their state with worked values. simpleCarXml varies the FRICTION element of the shared car spec,
// and make writes the text to a scratch file and creates a car from it. run then advances time in
// a fixed order: the test's input, a world step, the vehicle update. Cars are locals of a test, so
// they are gone before the fixture's TearDown releases the world they were built in.
std::string simpleCarXml(const std::string& friction = sCarSpec().friction) {
    sCarSpec spec;
    spec.engine = false;
    spec.friction = friction;
    return raycastCarXml(spec);
}

class SimpleVehicleTest : public VehicleScene {
protected:
    // Records a failed create but still returns the car, because a gtest ASSERT cannot be used in
    // a function that returns a value. The counter gives each car its own file, so a second make
    // does not overwrite the first one's XML.
    std::unique_ptr<BulletSimpleVehicle> make(const std::string& xml, const btTransform& start = at(0, 1.0f, 0)) {
        std::string path = write("simple" + std::to_string(mFileCount++) + ".xml", xml);
        std::unique_ptr<BulletSimpleVehicle> car(new BulletSimpleVehicle(mWorld.get()));
        btTransform t = start;
        EXPECT_TRUE(car->create(path.c_str(), t));
        return car;
    }
    void run(BulletSimpleVehicle& car, float seconds, const std::function<void(int)>& each = nullptr) {
        // Rounds to the nearest step: 1.95 s gives 117. Without the 0.5, a product a hair under
        // 117 would be cut to 116.
        const int steps = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            // The default nullptr makes an empty std::function, and calling that would throw.
            if (each) each(i);
            step();
            car.update(kStep);
        }
    }
    int mFileCount = 0;
};

// Reads the filter from the broadphase proxy, the copy Bullet tests pairs with, so the body must
// be in the world.
short groupOf(BulletRigidBody* body) { return body->getBody()->getBroadphaseHandle()->m_collisionFilterGroup; }
short maskOf(BulletRigidBody* body) { return body->getBody()->getBroadphaseHandle()->m_collisionFilterMask; }

}  // namespace

TEST_F(SimpleVehicleTest, FailedCreatesBuildNothingAndLogNothing) {
    const char* cases[] = {nullptr, "", "<VEHICLESIM/>", "<VEHICLE><WHEELS/></VEHICLE>"};
    for (const char* xml : cases) {
        // A null case writes no file, so the path names one that does not exist.
        std::string path = mDir + "/none.xml";
        if (xml) path = write("failed.xml", xml);
        // Counted afresh for each case, since setting up the scene may already have logged lines.
        const size_t before = mLog.lines().size();
        BulletSimpleVehicle car(mWorld.get());
        btTransform start = at(0, 1, 0);
        EXPECT_FALSE(car.create(path.c_str(), start)) << (xml ? xml : "missing");
        EXPECT_EQ(mLog.lines().size(), before) << mLog.dump();
        EXPECT_EQ(car.getChassis(), nullptr);
        // From here on the vehicle has no chassis and no wheels, and each call has to cope with
        // that.
        car.setBrake(1);
        car.addTorqueToWheels(100);
        car.setSteerAngle(0.2f);
        car.slipEffect(1, 1);
        car.update(kStep);
        car.stepWheels(kStep);
        car.simpleUpdateWheels();
        car.reset();
        car.setGhostMode(true);
        car.setMatrix(start);
        EXPECT_EQ(car.getSize(), btVector3(0, 0, 0));
        EXPECT_FLOAT_EQ(car.getSignedVehicleSpeed(), 0.0f);
        // A radius of 1, not 0, is the answer for a wheel that does not exist.
        EXPECT_FLOAT_EQ(car.getWheelRadius(3), 1.0f);
        EXPECT_EQ(car.getWheelsOnGround(), 0);
    }
    // A second create is refused.
    std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml());
    std::string path = write("again.xml", simpleCarXml());
    btTransform start = at(5, 1, 0);
    EXPECT_FALSE(car->create(path.c_str(), start));
    EXPECT_TRUE(mLog.contains("BulletSimpleVehicle: vehicle exists already"));
    // Still four wheels, not eight: the refused create must not add its own to the running car.
    EXPECT_EQ(car->getWheels().size(), 4u);
}

TEST_F(SimpleVehicleTest, WhatTheFileSets) {
    struct Case {
        const char* what;
        std::string friction;
        float side, forward, rolling, air, brakeTorque;
    };
    // A missing element and a missing attribute differ for side: without FRICTION it is 4, with
    // FRICTION but no side it is 0. Rolling and air keep 2.5 and 0.5 either way. A brakeforce of 2
    // doubles the brake torque from 280 to 560.
    const Case cases[] = {
        {"no FRICTION", "", 4, 4, 2.5f, 0.5f, 280},
        {"no side", R"(<FRICTION forward="3"/>)", 0, 3, 2.5f, 0.5f, 280},
        {"everything", R"(<FRICTION side="2" forward="3" rolling="0.1" air="0.9" brakeforce="2"/>)", 2, 3, 0.1f, 0.9f,
         560},
    };
    float x = 0;
    for (const Case& c : cases) {
        std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml(c.friction), at(x += 10, 3, 0));
        EXPECT_FLOAT_EQ(car->getSideFriction(), c.side) << c.what;
        EXPECT_FLOAT_EQ(car->getForwardFriction(), c.forward) << c.what;
        EXPECT_FLOAT_EQ(car->getRollingResistance(), c.rolling) << c.what;
        EXPECT_FLOAT_EQ(car->getAirResistance(), c.air) << c.what;
        EXPECT_FLOAT_EQ(car->getBrakeTorque(), c.brakeTorque) << c.what;
    }
    std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml(), at(-10, 3, 0));
    BulletRigidBody* chassis = car->getChassis();
    EXPECT_FLOAT_EQ(chassis->getFriction(), 1.8f);
    EXPECT_EQ(groupOf(chassis), 2);
    // 25 is 16 + 8 + 1. Bit 2, the chassis's own group, is not in it, so by Bullet's default pair
    // rule two such chassis do not collide with each other.
    EXPECT_EQ(maskOf(chassis), 25);
    // The chassis has to be able to fall asleep; the driving test below waits for it.
    EXPECT_NE(chassis->getBody()->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(car->getWheels().size(), 4u);
    EXPECT_FLOAT_EQ(car->getWheelRadius(0), 0.35f);
}

TEST_F(SimpleVehicleTest, TemplatesBuildManyVehicles) {
    cSimpleVehicleTemplate vehicleTemplate;
    const std::string path = write("template.xml", simpleCarXml());
    vehicleTemplate.load(path.c_str());
    EXPECT_EQ(vehicleTemplate.getName(), path);
    std::unique_ptr<BulletSimpleVehicle> first(new BulletSimpleVehicle(mWorld.get()));
    std::unique_ptr<BulletSimpleVehicle> second(new BulletSimpleVehicle(mWorld.get()));
    btTransform a = at(0, 1, 0), b = at(5, 1, 0);
    EXPECT_TRUE(first->create(&vehicleTemplate, a));
    EXPECT_TRUE(second->create(&vehicleTemplate, b));
    EXPECT_EQ(second->getWheels().size(), 4u);
    // Two bodies from one template: it supplies the data, and each vehicle builds its own chassis.
    EXPECT_NE(first->getChassis(), second->getChassis());

    // A missing file leaves a template as it was.
    vehicleTemplate.load((mDir + "/missing.xml").c_str());
    EXPECT_EQ(vehicleTemplate.getName(), path);
    std::unique_ptr<BulletSimpleVehicle> third(new BulletSimpleVehicle(mWorld.get()));
    btTransform c = at(10, 1, 0);
    // Shows that the contents survived the failed load, not just the name.
    EXPECT_TRUE(third->create(&vehicleTemplate, c));

    cSimpleVehicleTemplate empty;
    empty.load((mDir + "/missing.xml").c_str());
    EXPECT_EQ(empty.getName(), "");
    BulletSimpleVehicle none(mWorld.get());
    EXPECT_FALSE(none.create(&empty, a));
    // The cast picks the template overload; a bare nullptr would fit the path overload too.
    EXPECT_FALSE(none.create(static_cast<cSimpleVehicleTemplate*>(nullptr), a));
    EXPECT_EQ(none.getChassis(), nullptr);

    // A damaged file is reported; the template keeps what parsed.
    cSimpleVehicleTemplate damaged;
    damaged.load(write("damaged.xml", "<VEHICLE><CHASSIS>").c_str());
    EXPECT_TRUE(mLog.contains("BulletSimpleVehicle: " + mDir + "/damaged.xml")) << mLog.dump();
}

TEST_F(SimpleVehicleTest, SlipEffectChangesTheSideFrictionForAWhile) {
    std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml(""));
    ASSERT_FLOAT_EQ(car->getSideFriction(), 4.0f);
    car->slipEffect(2.0f, 1.0f);
    // 117 steps of the effect's 120, then 6 more to reach 123. Staying three steps clear of the
    // end keeps rounding in the summed time from deciding the result.
    run(*car, 1.95f);
    EXPECT_FLOAT_EQ(car->getSideFriction(), 1.0f);
    EXPECT_TRUE(car->isSlipEffectActive());
    run(*car, 0.1f);
    EXPECT_FLOAT_EQ(car->getSideFriction(), 4.0f);
    EXPECT_FALSE(car->isSlipEffectActive());

    // A second effect while one runs restarts it and keeps the real friction.
    car->slipEffect(2.0f, 1.0f);
    run(*car, 1.0f);
    // Had this call saved the current friction as the one to restore, the car would end at 1
    // instead of 4.
    car->slipEffect(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(car->getSideFriction(), 0.5f);
    run(*car, 1.05f);
    EXPECT_FLOAT_EQ(car->getSideFriction(), 4.0f);

    // Reset ends the effect at once.
    car->slipEffect(2.0f, 1.0f);
    run(*car, 0.5f);
    car->reset();
    EXPECT_FLOAT_EQ(car->getSideFriction(), 4.0f);
    EXPECT_FALSE(car->isSlipEffectActive());
}

TEST_F(SimpleVehicleTest, DrivesBrakesAndSteersSymmetrically) {
    std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml());
    run(*car, 3.0f);  // settled, and asleep
    EXPECT_EQ(car->getWheelsOnGround(), 4);
    EXPECT_TRUE(car->getChassis()->isSleeping());
    // On its springs: they carry the weight, inside their travel.
    float carried = 0.0f;
    for (const BulletWheel* w : car->getWheels()) {
        carried += w->mSuspensionForce;
        EXPECT_GE(w->mSuspensionLength, w->mMinSuspensionLength);
        EXPECT_LE(w->mSuspensionLength, w->mMaxSuspensionLength);
    }
    // 1500 x 9.81 = 14715, with 2 % or about 294 allowed either way.
    EXPECT_NEAR(carried, 1500.0f * 9.81f, 0.02f * 1500.0f * 9.81f);
    // Torque is added again before each of the 180 steps, whereas the brake below is set once and
    // holds for its whole run.
    run(*car, 3.0f, [&](int) { car->addTorqueToWheels(300.0f); });
    EXPECT_GT(car->getSignedVehicleSpeed(), 10.0f);
    car->setBrake(0.8f);
    run(*car, 4.0f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.1f);

    // Drives a fresh car straight for 180 steps, then steers it for 180 more at lower torque, and
    // returns how far it moved over the ground. At 0.76 the wheel mounts are at 0.66, less than
    // rest length plus radius (0.75), so the wheels touch from the start and the car does not drop
    // first.
    auto drive = [&](float steer, float x) {
        std::unique_ptr<BulletSimpleVehicle> c = make(simpleCarXml(), at(x, 0.76f, 20));
        run(*c, 6.0f, [&](int i) {
            c->addTorqueToWheels(i < 180 ? 200.0f : 50.0f);
            c->setSteerAngle(i < 180 ? 0.0f : steer);
        });
        return c->getMatrixNow().getOrigin() - btVector3(x, 0, 20);
    };
    const btVector3 left = drive(0.05f, 20.0f);
    const btVector3 right = drive(-0.05f, 60.0f);
    EXPECT_GT(left.x(), 5.0f);
    // Mirrored steering must give mirrored paths: x changes sign, z stays the same.
    EXPECT_NEAR(left.x(), -right.x(), 0.02f * left.x());
    EXPECT_NEAR(left.z(), right.z(), 0.01f * left.z());
}

TEST_F(SimpleVehicleTest, GhostChassisMeetsNothingButStandsOnItsWheels) {
    std::unique_ptr<BulletSimpleVehicle> car = make(simpleCarXml());
    run(*car, 2.0f);
    const float height = car->getMatrixNow().getOrigin().y();
    car->setGhostMode(true);
    EXPECT_EQ(groupOf(car->getChassis()), 512);
    EXPECT_EQ(maskOf(car->getChassis()), 0);
    // The box is in group 1, which the normal mask of 25 accepts, and its own mask takes
    // everything. Only the ghost filter lets it fall through.
    BulletRigidBody* box = addBox(btVector3(0.5f, 0.5f, 0.5f), 50.0f, at(0, 2.0f, 0), 1);
    // The car may have gone to sleep while settling; awake, it has to hold itself up during the
    // run.
    car->getChassis()->wake();
    run(*car, 1.5f);
    // At rest on the ground the centre of the 0.5 box is at 0.25; on the roof it would be well
    // above 0.3.
    EXPECT_LT(box->getMatrixNow().getOrigin().y(), 0.3f);  // through the roof, onto the ground
    EXPECT_EQ(car->getWheelsOnGround(), 4);
    EXPECT_NEAR(car->getMatrixNow().getOrigin().y(), height, 0.05f);
    car->setGhostMode(false);
    EXPECT_EQ(groupOf(car->getChassis()), 2);
    EXPECT_EQ(maskOf(car->getChassis()), 25);
}
