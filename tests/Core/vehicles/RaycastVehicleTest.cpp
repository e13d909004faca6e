// The raycast vehicle from its file and on the ground: failed and repeated
// creates, what the file sets, the grip curve and brakes as tables, and
// closed-loop runs (settling, driving, shifting, braking, reverse, steering,
// ghost mode, many wheels, random input).
#include "Core/vehicles/BulletVehicle.h"
#include "Core/vehicles/BulletWheel.h"
#include "Core/vehicles/CarEngine.h"
#include "Core/vehicles/VehicleFriction.h"
#include "VehicleFixtures.h"
#include "VehicleScene.h"

#include <functional>
#include <memory>
#include <random>

using namespace Orvo;
using namespace vehicletest;

namespace {

// Tests hold their cars in local variables, so each car is destroyed before the fixture and the
// world it belongs to.
class RaycastVehicleTest : public VehicleScene {
protected:
    // Builds a car from XML text through a real file, as create takes a path. The counter gives
    // each car its own file name, so several cars in one test do not overwrite each other's. A
    // failed create is reported with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    std::unique_ptr<BulletVehicle> make(const std::string& xml, const btTransform& start = at(0, 1.0f, 0)) {
        std::string path = write("car" + std::to_string(mFileCount++) + ".xml", xml);
        std::unique_ptr<BulletVehicle> car(new BulletVehicle(mWorld.get()));
        btTransform t = start;
        EXPECT_TRUE(car->create(path.c_str(), t));
        return car;
    }
    // Fixed steps: the world, then the vehicle, as the vehicle's owner does.
    void run(BulletVehicle& car, float seconds, const std::function<void(int)>& each = nullptr) {
        // Adding 0.5 rounds to the nearest step. Without it, 1/60 s times 60 could fall just below
        // 1 and be cut to no step at all, and several tests run exactly one step.
        const int steps = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            // The callback comes before the step, so it sets the input for step i but reads the
            // state that step i - 1 left behind.
            if (each) each(i);
            step();
            car.update(kStep);
        }
    }
    float suspensionSum(const BulletVehicle& car) const {
        float sum = 0.0f;
        for (const BulletWheel* w : car.getWheels()) sum += w->mSuspensionForce;
        return sum;
    }
    int mFileCount = 0;
};

// Reads the filter from the broadphase handle, the copy that Bullet tests pairs with. The body has
// to be in the world, as it has no handle before that.
short groupOf(BulletRigidBody* body) { return body->getBody()->getBroadphaseHandle()->m_collisionFilterGroup; }
short maskOf(BulletRigidBody* body) { return body->getBody()->getBroadphaseHandle()->m_collisionFilterMask; }

}  // namespace

// The curve is odd in the slip and scales with mu: slip 4 gives 0.7 x 2 = 1.4 and slip -4 gives
// -1.4. It is flat from 3 to 4. At 0.15 it gives 0.05 x mu, more than half of the 0.085 x mu at
// 0.3, so the start is not a single straight line.
TEST(RaycastVehicleFunctions, GripCurveTable) {
    const float mu = 2.0f;
    const struct {
        float slip, grip;
    } cases[] = {
        {0.3f, 0.085f * mu}, {1.5f, 0.35f * mu},  {4.0f, 0.7f * mu},     {-4.0f, -0.7f * mu},
        {0.0f, 0.0f},        {0.15f, mu * 0.05f}, {-0.3f, -0.085f * mu}, {3.0f, 0.7f * mu},
    };
    for (const auto& c : cases) EXPECT_NEAR(gripCurve(mu, c.slip), c.grip, 1e-5f) << c.slip;
    // Zero counts as positive, so sign never returns 0 for it.
    EXPECT_FLOAT_EQ(sign(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(sign(-0.5f), -1.0f);
}

TEST(RaycastVehicleFunctions, BrakeOpposesTheSpinEitherWay) {
    // 280 x dt / 1.2 = 3.89 rad/s at most in one step of 1/60 s.
    const struct {
        float spin, brake, spinAfter, driveTorque;
    } cases[] = {
        {10.0f, 1.0f, 10.0f, -280.0f},   {-10.0f, 1.0f, -10.0f, 280.0f}, {3.0f, 1.0f, 0.0f, 0.0f},
        {-3.0f, 1.0f, 0.0f, 0.0f},       {0.0f, 1.0f, 0.0f, 0.0f},       {-10.0f, 0.5f, -10.0f, 140.0f},
        {-10.0f, 0.0005f, -10.0f, 0.0f},
    };
    for (const auto& c : cases) {
        WheelConstructionInfo info;
        // The wheel has neither of the two objects its constructor takes pointers to; applyBrakes
        // works on its spin and torque alone.
        BulletWheel wheel(info, nullptr, nullptr);
        wheel.mAngularVelocity = c.spin;
        std::vector<BulletWheel*> wheels = {&wheel};
        vehiclefriction::applyBrakes(wheels, c.brake, 280.0f, kStep);
        EXPECT_FLOAT_EQ(wheel.mAngularVelocity, c.spinAfter) << c.spin << " braked " << c.brake;
        EXPECT_FLOAT_EQ(wheel.mDriveTorque, c.driveTorque) << c.spin << " braked " << c.brake;
    }
}

TEST_F(RaycastVehicleTest, FailedCreatesBuildNothingAndLeaveAnInertVehicle) {
    struct Case {
        const char* what;
        const char* xml;  // null: no file at all
        bool logged;
    };
    // An empty file is reported with the same message as a missing one. The last three files can
    // be read but lack something create needs, and they fail without that message. An unknown
    // shape type alone does not make a chassis.
    const Case cases[] = {
        {"missing file", nullptr, true},
        {"empty file", "", true},
        {"no VEHICLE root", "<CAR><CHASSIS/></CAR>", false},
        {"no CHASSIS", "<VEHICLE><WHEELS><WHEEL/></WHEELS></VEHICLE>", false},
        {"no usable shape", R"(<VEHICLE><CHASSIS><SHAPE type="cone" mass="1"/></CHASSIS></VEHICLE>)", false},
    };
    for (const Case& c : cases) {
        // The null case keeps this path, to which nothing is written. The other cases replace it
        // with a file that exists.
        std::string path = mDir + "/none.xml";
        if (c.xml) path = write("failed.xml", c.xml);
        testsupport::LogCapture log;
        BulletVehicle car(mWorld.get());
        btTransform start = at(0, 1, 0);
        EXPECT_FALSE(car.create(path.c_str(), start)) << c.what;
        // The object outlives the failed create, so the calls below have to cope with having no
        // chassis, wheels or engine.
        EXPECT_EQ(car.getChassis(), nullptr) << c.what;
        EXPECT_EQ(log.contains("BulletVehicle create error. File not found: " + path), c.logged) << c.what;

        // Everything still answers, and changes nothing.
        car.setThrottle(1);
        car.setBrake(1);
        car.setSteerAngle(0.3f);
        car.addTorqueToWheels(100);
        car.update(kStep);
        car.reset();
        car.setGhostMode(true);
        car.limitToAxis();
        car.setMatrix(start);
        car.setEngineRunning(false);
        car.tuneSetTorqueMul(2);
        car.setWheelHeightSmoothing(false);
        EXPECT_EQ(car.getSize(), btVector3(0, 0, 0)) << c.what;
        EXPECT_FLOAT_EQ(car.getVehicleSpeed(), 0.0f) << c.what;
        EXPECT_FLOAT_EQ(car.getSignedVehicleSpeed(), 0.0f) << c.what;
        EXPECT_FLOAT_EQ(car.getVehicleWheelSpeed(), 0.0f) << c.what;
        EXPECT_FLOAT_EQ(car.getDrivenWheelAngvel(), 0.0f) << c.what;
        EXPECT_EQ(car.getWheelsOnGround(), 0) << c.what;
        // A wheel that does not exist has radius 1, not 0, so a caller can still divide by it.
        EXPECT_FLOAT_EQ(car.getWheelRadius(0), 1.0f) << c.what;
        EXPECT_FALSE(car.engineRunning()) << c.what;
        EXPECT_TRUE(car.getMatrix().getOrigin().isZero()) << c.what;
        EXPECT_EQ(car.getWheel(0), nullptr) << c.what;
    }
}

TEST_F(RaycastVehicleTest, SecondCreateIsRefused) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    BulletRigidBody* chassis = car->getChassis();
    // The file is a good one, so only the existing vehicle can be the reason for the refusal.
    std::string path = write("again.xml", raycastCarXml());
    testsupport::LogCapture log;
    btTransform start = at(5, 1, 0);
    EXPECT_FALSE(car->create(path.c_str(), start));
    EXPECT_TRUE(log.contains("BulletVehicle create error. Vehicle exists already")) << log.dump();
    // The refusal comes before anything is built: the chassis is the same object, and there are
    // four wheels, not eight.
    EXPECT_EQ(car->getChassis(), chassis);
    EXPECT_EQ(car->getWheels().size(), 4u);
}

TEST_F(RaycastVehicleTest, WhatTheFileSets) {
    // Shape types are accepted in upper or mixed case. The wedge is an unknown type and is skipped
    // together with its 5000 of mass, leaving 1000 + 200 = 1200. The text leaves out many elements
    // on purpose, so that the checks below also cover the defaults.
    const std::string xml = R"(<VEHICLE><CHASSIS>
          <SHAPE type="BOX" mass="1000"><SIZE x="2" y="0.5" z="4"/><POS y="0.2"/></SHAPE>
          <SHAPE type="Sphere" mass="200"><SIZE x="0.5"/></SHAPE>
          <SHAPE type="wedge" mass="5000"/></CHASSIS>
        <WHEELS><WHEEL><RADIUS value="0.4"/><CAMBER min="-0.1" max="0.2"/><STEERED value="2"/></WHEEL>
          <WHEEL><DRIVERATIO value="0"/></WHEEL></WHEELS>
        <FRICTION side="3" forward="2" brakeforce="2.5"><SLIPCURVE><ELEM slip="0" force="0"/>
          <ELEM slip="0.2" force="1"/><ELEM slip="1" force="0.6"/></SLIPCURVE></FRICTION>
        <ENGINE><TORQUETABLE><ELEM rpm="1000" torque="100"/></TORQUETABLE></ENGINE></VEHICLE>)";
    std::unique_ptr<BulletVehicle> car = make(xml, at(0, 3, 0));
    BulletRigidBody* chassis = car->getChassis();
    ASSERT_NE(chassis, nullptr);
    EXPECT_FLOAT_EQ(chassis->getMass(), 1200.0f);  // a compound of box and sphere
    EXPECT_FLOAT_EQ(chassis->getFriction(), 0.8f);
    EXPECT_EQ(chassis->getBody()->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(groupOf(chassis), 2);
    // 27 is 16 + 8 + 2 + 1, so the chassis collides with its own group 2, that is, with other
    // vehicles.
    EXPECT_EQ(maskOf(chassis), 27);
    EXPECT_NEAR(car->getSize().x(), 2.0f, 0.1f);

    ASSERT_EQ(car->getWheels().size(), 2u);
    const BulletWheel* first = car->getWheels()[0];
    EXPECT_FLOAT_EQ(first->mWheelRadius, 0.4f);
    EXPECT_FLOAT_EQ(first->mCamberMin, -0.1f);
    EXPECT_FLOAT_EQ(first->mCamberMax, 0.2f);
    // Values other than 1 count as true as well; the file says 2.
    EXPECT_TRUE(first->mSteered);
    EXPECT_FLOAT_EQ(first->mSuspensionRestLength, 1.0f);  // the record's defaults
    EXPECT_FLOAT_EQ(first->mSuspensionStiffness, 25.0f);
    // The first wheel has no DRIVERATIO and is driven by default. The second sets it to 0 and is
    // not.
    EXPECT_EQ(car->getDrivenWheelCount(), 1);
    EXPECT_FLOAT_EQ(car->getWheelRadius(1), 0.3f);
    // The car has two wheels, so index 2 is past the end and gives the fallback of 1.
    EXPECT_FLOAT_EQ(car->getWheelRadius(2), 1.0f);

    EXPECT_FLOAT_EQ(car->getSideFriction(), 3.0f);
    EXPECT_FLOAT_EQ(car->tuneGetForwardFriction(), 2.0f);
    // The file gives a factor, not a torque: 2.5 x 280 = 700.
    EXPECT_FLOAT_EQ(car->getBrakeTorque(), 700.0f);
    EXPECT_FLOAT_EQ(car->getAirResistance(), 0.5f);  // "air" absent
    EXPECT_FLOAT_EQ(car->getRollingResistance(), 2.5f);
    // Slip 0.1 is halfway between 0 and 0.2, which gives 0.5. Slip 0.6 is halfway between 0.2 and
    // 1, which gives (1 + 0.6) / 2 = 0.8. Past the last element its value holds.
    EXPECT_FLOAT_EQ(car->lookupSlipCurve(0.1f), 0.5f);
    EXPECT_FLOAT_EQ(car->lookupSlipCurve(0.6f), 0.8f);
    EXPECT_FLOAT_EQ(car->lookupSlipCurve(5.0f), 0.6f);

    // The engine element's defaults, and the gearbox's own without GEARBOX.
    const cCarEngine* engine = car->getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->getIdleRpm(), 999.0f);
    EXPECT_FLOAT_EQ(engine->getMaxRpm(), 7000.0f);
    EXPECT_FLOAT_EQ(engine->mFriction, 40.0f);
    EXPECT_FLOAT_EQ(engine->mInertia, 0.18f);
    EXPECT_EQ(engine->getGearCount(), 5);
    EXPECT_FLOAT_EQ(engine->mDiffRatio, 3.6f);
    EXPECT_FLOAT_EQ(engine->mGearboxEffectiveness, 0.86f);
    // The engine reaches the wheels through this pointer; without a vehicle it neither shifts nor
    // drives anything.
    EXPECT_EQ(engine->mVehicle, car.get());

    // With GEARBOX, its children count the gears.
    std::unique_ptr<BulletVehicle> geared = make(raycastCarXml(), at(10, 3, 0));
    EXPECT_EQ(geared->getEngine()->getGearCount(), 6);
    EXPECT_FLOAT_EQ(geared->getEngine()->mDiffRatio, 3.5f);
    EXPECT_FLOAT_EQ(geared->getEngine()->mReverseRatio, -3.0f);
}

TEST_F(RaycastVehicleTest, DroppedCarSettlesOnItsSprings) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    // An ASSERT inside the callback leaves only the callback, so a failure is recorded but the run
    // goes on to its last step.
    run(*car, 3.0f, [&](int i) {
        if (i == 0) return;  // the lengths of the last step
        for (const BulletWheel* w : car->getWheels()) {
            ASSERT_GE(w->mSuspensionLength, w->mMinSuspensionLength);
            ASSERT_LE(w->mSuspensionLength, w->mMaxSuspensionLength);
        }
    });
    EXPECT_EQ(car->getWheelsOnGround(), 4);
    // At rest the springs carry exactly the weight, 1500 x 9.81 = 14715, and the check allows 2
    // percent of that.
    EXPECT_NEAR(suspensionSum(*car), 1500.0f * 9.81f, 0.02f * 1500.0f * 9.81f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.01f);
    // Compressed by about g / (4 x 25) under the weight.
    EXPECT_NEAR(car->getWheels()[0]->mSuspensionLength, 0.4f - 9.81f / 100.0f, 0.01f);
    // With no throttle the automatic has to stay in neutral.
    EXPECT_EQ(car->getEngine()->getCurrentGear(), 0);
}

TEST_F(RaycastVehicleTest, FullThrottleSpeedsUpAndShiftsUpWithHolds) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    run(*car, 2.0f);
    car->setThrottle(1.0f);
    int lastGear = car->getEngine()->getCurrentGear();
    // Far enough back that the first shift passes the check below at whatever step it comes.
    int lastShift = -1000;
    int highest = lastGear;
    run(*car, 8.0f, [&](int i) {
        const int gear = car->getEngine()->getCurrentGear();
        if (gear != lastGear) {
            // Neutral to first is not an automatic shift with a hold.
            if (lastGear > 0) {
                // 89 steps are just under 1.5 s at 60 steps a second, so shifts have to lie about
                // that far apart.
                EXPECT_GE(i - lastShift, 89) << "shift to " << gear << " at step " << i;
            }
            // Neutral to first leaves lastShift alone, so first to second may follow at once.
            // Later changes are each measured from the one before.
            if (lastGear > 0 || gear > 1) lastShift = i;
            lastGear = gear;
        }
        highest = std::max(highest, gear);
        // The gear count includes neutral, so the highest gear is one less than the count.
        ASSERT_LE(gear, car->getEngine()->getGearCount() - 1);
    });
    EXPECT_GE(highest, 3);
    EXPECT_GT(car->getSignedVehicleSpeed(), 25.0f);
    const btVector3 end = car->getMatrixNow().getOrigin();
    // The car drives along +Z, and its sideways drift must stay below 1 percent of the distance
    // covered.
    EXPECT_LT(std::fabs(end.x()), 0.01f * end.z());  // straight on
}

TEST_F(RaycastVehicleTest, BrakingStopsTheCar) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    run(*car, 1.0f);
    car->setThrottle(1.0f);
    run(*car, 3.0f);
    // Without real speed here the stop below would prove nothing, so the test ends at this point
    // if the car is too slow.
    ASSERT_GT(car->getSignedVehicleSpeed(), 10.0f);
    car->setThrottle(0.0f);
    car->setBrake(0.8f);  // below a full brake, which would select reverse
    run(*car, 4.0f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.1f);
    // A gear of -1 would mean that the brake had been taken as a request for reverse.
    EXPECT_GE(car->getEngine()->getCurrentGear(), 0);
    // The wheels have to stop with the body; a wheel left spinning would not show in the ground
    // speed.
    for (const BulletWheel* w : car->getWheels()) EXPECT_NEAR(w->mAngularVelocity, 0.0f, 0.3f);
}

TEST_F(RaycastVehicleTest, ReverseSwapsThePedals) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    run(*car, 2.0f);
    // A full brake at a standstill selects reverse; the brake then drives.
    car->setBrake(1.0f);
    // Exactly one step, since the gear must already change in the first update.
    run(*car, 1.0f / 60.0f);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), -1);
    run(*car, 2.0f);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), -1);
    // Still on the brake pedal alone, which drives the car backwards here, so the signed speed is
    // negative.
    EXPECT_LT(car->getSignedVehicleSpeed(), -4.0f);

    // Kept in reverse, the throttle brakes.
    car->getEngine()->setAutoTransmissionEnabled(false);
    car->setBrake(0.0f);
    car->setThrottle(1.0f);
    const float reversing = car->getSignedVehicleSpeed();
    run(*car, 1.0f);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), -1);
    // Both speeds are negative or near 0, so a rise by 3 means that the car has been slowed in its
    // backward motion.
    EXPECT_GT(car->getSignedVehicleSpeed(), reversing + 3.0f);

    // The automatic leaves reverse on the throttle: neutral, then first, and
    // the car is brought back forwards.
    car->getEngine()->setAutoTransmissionEnabled(true);
    car->setThrottle(0.6f);
    // One step for each change: the automatic passes through neutral and does not jump from -1 to
    // 1.
    run(*car, 1.0f / 60.0f);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), 0);
    run(*car, 1.0f / 60.0f);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), 1);
    run(*car, 4.0f);
    EXPECT_GT(car->getSignedVehicleSpeed(), 0.0f);

    // At a standstill full throttle selects neutral, and the next step gear 1.

    std::unique_ptr<BulletVehicle> parked = make(raycastCarXml(), at(10, 1, 0));
    run(*parked, 2.0f);
    parked->getEngine()->setCurrentGear(-1);
    parked->setThrottle(1.0f);
    // Only the vehicle is updated, not the world, so the gear choice depends on its own update and
    // the car stays where it is.
    parked->update(kStep);
    EXPECT_EQ(parked->getEngine()->getCurrentGear(), 0);
    parked->update(kStep);
    EXPECT_EQ(parked->getEngine()->getCurrentGear(), 1);
}

TEST_F(RaycastVehicleTest, SteeringLeftAndRightIsSymmetric) {
    struct Result {
        btVector3 position;
        float heading;
    };
    // Runs one car with the given steering: full throttle for 2 s, then 0.2, with the wheels
    // turned from 3 s until the end at 6 s. The car is destroyed on return, so the two runs never
    // share the world, and subtracting the start makes their positions comparable.
    auto drive = [&](float steer, float x) {
        std::unique_ptr<BulletVehicle> car = make(raycastCarXml(), at(x, 0.76f, 0));
        run(*car, 6.0f, [&](int i) {
            car->setThrottle(i < 120 ? 1.0f : 0.2f);
            car->setSteerAngle(i < 180 ? 0.0f : steer);
        });
        const btTransform m = car->getMatrixNow();
        // Column 2 of the basis is the car's forward axis in the world. Its x part is 0 when the
        // car faces +Z and takes the sign of the turn.
        return Result{m.getOrigin() - btVector3(x, 0, 0), m.getBasis().getColumn(2).x()};
    };
    const Result left = drive(0.05f, 0.0f);
    const Result right = drive(-0.05f, 40.0f);
    EXPECT_GT(left.position.x(), 5.0f);  // positive angles turn towards +X
    // Mirrored steering has to give mirrored x and heading but the same z, within a few percent
    // because the two runs start at different places.
    EXPECT_NEAR(left.position.x(), -right.position.x(), 0.03f * left.position.x());
    EXPECT_NEAR(left.position.z(), right.position.z(), 0.01f * left.position.z());
    EXPECT_NEAR(left.heading, -right.heading, 0.03f * left.heading);

    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(), at(-40, 3, 0));
    // No step is run: the angle reaches the wheels at once, limited to 0.75, and only those that
    // are steered.
    car->setSteerAngle(1.5f);
    EXPECT_FLOAT_EQ(car->getWheels()[0]->getSteerAngle(), 0.75f);
    EXPECT_FLOAT_EQ(car->getWheels()[2]->getSteerAngle(), 0.0f);  // not steered
}

TEST_F(RaycastVehicleTest, GhostModeChangesOnlyTheChassisFilter) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    run(*car, 2.0f);
    const float height = car->getMatrixNow().getOrigin().y();

    // Another vehicle's body dropped onto the roof lands on it...
    BulletRigidBody* box = addBox(btVector3(0.5f, 0.5f, 0.5f), 50.0f, at(0, 2.0f, 0), 2);
    run(*car, 1.5f);
    EXPECT_GT(box->getMatrixNow().getOrigin().y(), height + 0.4f);

    // ...and falls through it once the chassis is a ghost; the wheels still
    // carry the car on the ground.
    car->setGhostMode(true);
    EXPECT_EQ(groupOf(car->getChassis()), 512);
    // 17 is 16 + 1 and lacks the 2 of the box's group. Bullet needs a match in both directions, so
    // this alone is enough to drop the pair.
    EXPECT_EQ(maskOf(car->getChassis()), 17);
    // Moved back to the first height with its speed cleared, so the second drop starts like the
    // first and only the filter differs.
    box->setMatrixNow(at(0, 2.0f, 0));
    box->setLinearVelocity(btVector3(0, 0, 0));
    run(*car, 1.5f);
    EXPECT_LT(box->getMatrixNow().getOrigin().y(), 0.3f);
    // The wheels find the ground without the chassis filter, so the car must neither sink nor lose
    // contact.
    EXPECT_EQ(car->getWheelsOnGround(), 4);
    EXPECT_NEAR(car->getMatrixNow().getOrigin().y(), height, 0.05f);

    car->setGhostMode(false);
    EXPECT_EQ(groupOf(car->getChassis()), 2);
    // 1051 is 1024 + 27, so this is the mask from create with one more bit set. Leaving ghost mode
    // does not bring back the exact value 27.
    EXPECT_EQ(maskOf(car->getChassis()), 1051);
}

TEST_F(RaycastVehicleTest, WithoutAnEngineTheCarStillRollsAndBrakes) {
    sCarSpec spec;
    spec.engine = false;
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(spec));
    EXPECT_EQ(car->getEngine(), nullptr);
    run(*car, 2.0f, [&](int) { car->setThrottle(1.0f); });
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.01f);  // no engine: the throttle does nothing
    // The torque is given again before every step, as an engine would do.
    run(*car, 2.0f, [&](int) { car->addTorqueToWheels(300.0f); });
    EXPECT_GT(car->getSignedVehicleSpeed(), 3.0f);
    car->setThrottle(0.0f);
    // A full brake selects reverse only through an engine's gearbox. Here it has to stay a brake
    // and hold the car.
    car->setBrake(1.0f);
    run(*car, 3.0f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.1f);
    // reset and the engine getters must also work with a null engine; the torque multiplier then
    // reads 0.
    car->reset();
    EXPECT_FALSE(car->engineRunning());
    EXPECT_FLOAT_EQ(car->tuneGetTorqueMul(), 0.0f);
}

TEST_F(RaycastVehicleTest, WheelsPastTheEighthGripLikeTheOthers) {
    sCarSpec spec;
    // Five pairs make ten wheels, so indexes 8 and 9 lie past the eighth wheel.
    spec.wheelPairs = 5;
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(spec));
    ASSERT_EQ(car->getWheels().size(), 10u);
    run(*car, 2.0f);
    EXPECT_EQ(car->getWheelsOnGround(), 10);
    // The body gets its speed directly while the wheels are still at rest, so only grip on the
    // ground can make them turn. The 0.1 s that follow are six steps.
    car->getChassis()->setLinearVelocity(btVector3(0, 0, 5));
    run(*car, 0.1f);
    // The last wheels roll with the car like the first ones.
    EXPECT_GT(car->getWheels()[0]->mAngularVelocity, 5.0f);
    EXPECT_NEAR(car->getWheels()[9]->mAngularVelocity, car->getWheels()[0]->mAngularVelocity, 0.5f);
    EXPECT_NEAR(car->getWheels()[9]->mFreeRollingAngularVelocity, car->getWheels()[0]->mFreeRollingAngularVelocity,
                0.5f);
    run(*car, 1.0f);
    EXPECT_TRUE(finite(car->getMatrixNow().getOrigin()));
}

TEST_F(RaycastVehicleTest, EngineGivesWheelsOffTheGroundOnlyItsBraking) {
    // Twenty units up, out of reach of the wheels' rays.
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(), at(0, 20, 0));
    cCarEngine* engine = car->getEngine();
    // The automatic could change the gear, and the expected torques below hold for first gear
    // only.
    engine->setAutoTransmissionEnabled(false);
    engine->setCurrentGear(1);
    engine->mRpm = 3000;
    // The order matters: this call settles the contact state of the wheels, then the spin is set
    // by hand, and then the engine alone is updated. Another wheel update in between could change
    // the 20 rad/s.
    car->updateWheels(kStep);
    for (BulletWheel* w : car->getWheels()) w->mAngularVelocity = 20.0f;
    engine->update(kStep, 1.0f);
    for (const BulletWheel* w : car->getWheels()) {
        ASSERT_FALSE(w->mInContact);
        // A wheel without a drive ratio must get nothing from the engine, not even its braking.
        if (w->mDriveRatio <= 0.0f) {
            EXPECT_FLOAT_EQ(w->mDriveTorque, 0.0f);
            continue;
        }
        // Full throttle is on, yet a wheel in the air gets only the engine's friction, scaled by
        // first gear's ratio of 3 and the spin: -60 times the friction. The differential ratio
        // does not enter here.
        EXPECT_FLOAT_EQ(w->mDriveTorque, -engine->mFriction * 3.0f * 20.0f);
        // Inertia seen through a gear grows with the square of the ratio, 3 x 3 = 9.
        EXPECT_FLOAT_EQ(w->mDrivelineInertia, engine->mInertia * 9.0f);
    }
    // The engine follows the driven wheels through the gear and differential.
    EXPECT_FLOAT_EQ(engine->getAngularVelocity(), 20.0f * 3.0f * 3.5f);
}

TEST_F(RaycastVehicleTest, LimitToAxisKeepsOnlyTheRoll) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(), at(0, 3, 0));
    // All three angles differ from zero, so a part that limitToAxis failed to remove would show.
    btTransform t(btQuaternion(0.4f, 0.3f, 0.2f), btVector3(2.5f, 3.0f, 7.0f));  // yaw, pitch, roll
    car->setMatrix(t);
    car->limitToAxis();
    const btTransform limited = car->getMatrixNow();
    EXPECT_FLOAT_EQ(limited.getOrigin().x(), 0.0f);
    EXPECT_FLOAT_EQ(limited.getOrigin().z(), 7.0f);
    const btMatrix3x3& m = t.getBasis();
    // What counts as roll here is the turn about the X axis. In a pure X rotation these two
    // elements are its sine and cosine, so atan2 gives the angle with its sign.
    const float roll = std::atan2(m[2][1], m[2][2]);
    const btVector3 axis = limited.getRotation().getAxis();
    // Angle and axis can both change sign and still describe the same rotation, so only the size
    // of the axis part is compared.
    EXPECT_NEAR(std::fabs(axis.x()), 1.0f, 1e-4f);
    EXPECT_NEAR(limited.getBasis()[2][1], std::sin(roll), 1e-5f);
    EXPECT_NEAR(limited.getBasis()[2][2], std::cos(roll), 1e-5f);
}

TEST_F(RaycastVehicleTest, ResetPutsTheCarBackToRest) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml());
    // Throttle and steering together leave speed, spin, steering angle, gear and rpm away from
    // rest, so that reset has something to clear.
    run(*car, 3.0f, [&](int) {
        car->setThrottle(1.0f);
        car->setSteerAngle(0.2f);
    });
    const btVector3 position = car->getMatrixNow().getOrigin();
    car->reset();
    EXPECT_TRUE(car->getLinearVelocity().isZero());
    // reset stops the car where it is; it does not take it back to its start.
    EXPECT_EQ(car->getMatrixNow().getOrigin(), position);
    EXPECT_EQ(car->getEngine()->getCurrentGear(), 0);
    EXPECT_FLOAT_EQ(car->getEngine()->getRpm(), car->getEngine()->getIdleRpm());
    for (const BulletWheel* w : car->getWheels()) {
        EXPECT_FLOAT_EQ(w->mAngularVelocity, 0.0f);
        EXPECT_FLOAT_EQ(w->getSteerAngle(), 0.0f);
        // No step is run after reset, so contact stays off until the wheels are updated again, and
        // the springs are at rest length although the car stands on the ground.
        EXPECT_FALSE(w->mInContact);
        EXPECT_FLOAT_EQ(w->mSuspensionLength, w->mSuspensionRestLength);
    }
}

TEST_F(RaycastVehicleTest, RandomInputForTwentySecondsStaysSound) {
    std::unique_ptr<BulletVehicle> car = make(raycastCarXml(), at(0, 0.8f, 0));
    const cCarEngine* engine = car->getEngine();
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Counts steps by gear + 1: reverse is 0, neutral 1 and first 2. Eight places cover the
    // engine's largest table, whose highest gear is 6.
    int gearsSeen[8] = {0};
    run(*car, 20.0f, [&](int i) {
        // New input every 12 steps, 0.2 s, which makes 100 changes in the run. The brake is on in
        // about 30 percent of them, and the steering covers the full range of 0.75 to either side.
        if (i % 12 == 0) {
            car->setThrottle(unit(random));
            car->setBrake(unit(random) < 0.3f ? unit(random) : 0.0f);
            car->setSteerAngle((unit(random) * 2.0f - 1.0f) * 0.75f);
        }
        if (i == 0) return;
        ASSERT_TRUE(finite(car->getMatrixNow().getOrigin()));
        ASSERT_TRUE(finite(car->getLinearVelocity()));
        ASSERT_TRUE(finite(car->getChassis()->getAngularVelocity()));
        // The two gear checks have to come before the count below: a failed ASSERT leaves the
        // callback, so a bad gear never becomes an index.
        ASSERT_GE(engine->getCurrentGear(), -1);
        ASSERT_LE(engine->getCurrentGear(), engine->getGearCount() - 1);
        // The rpm must stay between idle and the limiter through shifts, reverse and hard braking.
        ASSERT_GE(engine->getRpm(), engine->getIdleRpm());
        ASSERT_LE(engine->getRpm(), engine->getMaxRpm());
        ASSERT_TRUE(std::isfinite(engine->getAngularVelocity()));
        gearsSeen[engine->getCurrentGear() + 1]++;
        for (const BulletWheel* w : car->getWheels()) {
            ASSERT_GE(w->mSuspensionLength, w->mMinSuspensionLength);
            ASSERT_LE(w->mSuspensionLength, w->mMaxSuspensionLength);
            ASSERT_TRUE(std::isfinite(w->mAngularVelocity));
            // A finite spin can still run away, so its size is limited too.
            ASSERT_LE(std::fabs(w->mAngularVelocity), 200.0f);
            ASSERT_TRUE(std::isfinite(w->mSuspensionForce));
            ASSERT_TRUE(std::isfinite(w->mSlipRatio));
            ASSERT_TRUE(std::isfinite(w->mRollingAngle));
            ASSERT_LE(std::fabs(w->getSteerAngle()), 0.75f);
        }
    });
    EXPECT_GT(gearsSeen[2], 0);  // it did drive in first
}
