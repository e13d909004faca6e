// The vehicle simulation from its file and on the ground: creates, what the
// file sets, the three suspension rays, steering, pedals, drag, the engine
// torque lookup, closed-loop runs, set-ups that must not divide by zero, and
// random input.
#include "Core/vehicles/VehicleSim.h"
#include "VehicleFixtures.h"
#include "VehicleScene.h"

#include <functional>
#include <memory>
#include <random>

using namespace Orvo;
using namespace vehicletest;

namespace {

// Creates simulated cars from generated XML and checks them in two ways. Some tests call one stage
// directly, such as updateWheel, updateSteering or lookupTorque, on a car that has never been
// stepped, and compare it with a hand-worked value. Others use run, which lets the test set the
// pedals, steps the world and then updates the car, and look at the motion that results. sound is
// the common check that no state has become infinite or NaN. Cars are locals, so they go before
// the world does.
class VehicleSimTest : public VehicleScene {
protected:
    std::unique_ptr<BulletVehicleSim> make(const std::string& xml, const btTransform& start = at(0, 1.0f, 0),
                                           bool expectCreated = true) {
        std::string path = write("sim" + std::to_string(mFileCount++) + ".xml", xml);
        std::unique_ptr<BulletVehicleSim> car(new BulletVehicleSim(mWorld.get()));
        EXPECT_EQ(car->create(path.c_str(), mWorld.get(), start), expectCreated);
        return car;
    }
    // The callback sees the state left by the previous update, and its input is used by the update
    // of the same step. An ASSERT inside a callback leaves only that call, so the run carries on
    // after a failure.
    void run(BulletVehicleSim& car, float seconds, const std::function<void(int)>& each = nullptr) {
        const int steps = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            if (each) each(i);
            step();
            car.update(kStep);
        }
    }
    static float suspensionSum(const BulletVehicleSim& car) {
        float sum = 0;
        for (const BulletWheelSim* w : car.getWheels()) sum += w->mSuspensionForce;
        return sum;
    }
    // Column 2 of the basis is the car's own z axis in world space, so the result is negative when
    // the car rolls backwards.
    static float forwardSpeed(const BulletVehicleSim& car) {
        return car.getLinearVelocity().dot(car.getMatrixNow().getBasis().getColumn(2));
    }
    // One bad value anywhere makes this false. Wheel state is checked as well as the body, since a
    // NaN in a slip or spin may show there before it reaches the chassis.
    static bool sound(const BulletVehicleSim& car) {
        if (!finite(car.getMatrixNow().getOrigin()) || !finite(car.getLinearVelocity())) return false;
        BulletVehicleSim& c = const_cast<BulletVehicleSim&>(car);
        if (!std::isfinite(c.getEngine().getAngvel()) || !std::isfinite(c.mDriveShaftSpeed)) return false;
        for (const BulletWheelSim* w : car.getWheels()) {
            if (!std::isfinite(w->mAngularVelocity) || !std::isfinite(w->mSuspensionForce) || !finite(w->mTyreForce) ||
                !std::isfinite(w->mSlipRatio) || !std::isfinite(w->mSlipAngle))
                return false;
        }
        return true;
    }
    int mFileCount = 0;
};

}  // namespace

TEST_F(VehicleSimTest, FailedCreatesAndAnInertVehicle) {
    // In order: no file, an empty file, the root of the other vehicle model, a file without a
    // chassis, and a chassis whose one shape has an unknown type.
    const char* cases[] = {nullptr, "", "<VEHICLE/>", "<VEHICLESIM><WHEELS/></VEHICLESIM>",
                           R"(<VEHICLESIM><CHASSIS><SHAPE type="cone"/></CHASSIS></VEHICLESIM>)"};
    for (const char* xml : cases) {
        std::string path = mDir + "/none.xml";
        if (xml) path = write("failed.xml", xml);
        BulletVehicleSim car(mWorld.get());
        EXPECT_FALSE(car.create(path.c_str(), mWorld.get(), at(0, 1, 0))) << (xml ? xml : "missing");
        EXPECT_EQ(car.getChassis(), nullptr);
        // Input to a vehicle without a chassis or engine parts must be harmless in update and
        // reset.
        car.mThrottle = 1;
        car.setSteerAxis(1);
        car.update(kStep);
        car.reset();
        EXPECT_EQ(car.getWheelsOnGround(), 0);
        EXPECT_FLOAT_EQ(car.getSpeed(), 0.0f);
        EXPECT_EQ(car.getSize(), btVector3(0, 0, 0));
    }
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml());
    std::string path = write("again.xml", simCarXml());
    EXPECT_FALSE(car->create(path.c_str(), mWorld.get(), at(5, 1, 0)));
    EXPECT_TRUE(mLog.contains("BulletVehicleSim: vehicle exists already"));
    // The refused create must leave the first car's four wheels as they were.
    EXPECT_EQ(car->getNumWheels(), 4u);
}

TEST_F(VehicleSimTest, ChassisShapes) {
    sSimSpec two;
    // "Box" with a capital is accepted: the total of 1500 below needs both 1000 and 500.
    two.shapes = R"(<SHAPE type="Box" mass="1000"><SIZE x="1.8" y="0.5" z="4"/></SHAPE>)"
                 R"(<SHAPE type="capsule" mass="500"><SIZE x="0.3" y="1"/><POS y="0.5"/></SHAPE>)";
    std::unique_ptr<BulletVehicleSim> compound = make(simCarXml(two), at(0, 3, 0));
    EXPECT_FLOAT_EQ(compound->getChassis()->getMass(), 1500.0f);
    EXPECT_EQ(compound->getChassis()->getBody()->getCollisionShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    compound.reset();  // each shape, children and compound, goes once

    sSimSpec one;
    one.shapes = R"(<SHAPE type="box" mass="800"><SIZE x="2" y="1" z="4"/><POS x="3" y="3"/></SHAPE>)";
    std::unique_ptr<BulletVehicleSim> single = make(simCarXml(one), at(10, 3, 0));
    BulletRigidBody* chassis = single->getChassis();
    EXPECT_FLOAT_EQ(chassis->getMass(), 800.0f);
    // With the POS applied, the middle of the bounds would be at 13 instead of 10.
    btVector3 min, max;
    chassis->getBody()->getAabb(min, max);
    EXPECT_NEAR((min + max).x() * 0.5f, 10.0f, 0.01f);  // the POS of a lone shape has no effect
    // The bounds may be a little larger than the shape because of collision margins.
    EXPECT_NEAR(single->getSize().z(), 4.0f, 0.1f);
    // Bullet's == on vectors compares the fourth component too, so a stray w would make equal
    // sizes differ.
    EXPECT_FLOAT_EQ(single->getSize().w(), 0.0f);
    const btBroadphaseProxy* proxy = chassis->getBody()->getBroadphaseHandle();
    EXPECT_EQ(proxy->m_collisionFilterGroup, 2);
    // 59 is 32 + 16 + 8 + 2 + 1. It includes the chassis group 2, so by Bullet's default pair rule
    // these cars do collide with each other, unlike the simple vehicle with its 25.
    EXPECT_EQ(proxy->m_collisionFilterMask, 59);
    EXPECT_FLOAT_EQ(chassis->getFriction(), 0.8f);
    // Bullet never puts this chassis to sleep, unlike the simple vehicle's.
    EXPECT_EQ(chassis->getBody()->getActivationState(), DISABLE_DEACTIVATION);
}

TEST_F(VehicleSimTest, WhatTheFileSets) {
    sSimSpec spec;
    spec.engineAttributes = R"(idlerpm="800" inertia="0.3" torquemul="1.5")";
    // Asks for more gears than the box holds and gives a ratio for id 10, beyond both the eight
    // forward gears and the reverse slot.
    spec.gearbox = R"(<GEARBOX gears="12" reverseratio="-3" rearendratio="4"><RATIO id="1" value="3"/>)"
                   R"(<RATIO id="10" value="7"/><RATIO id="8" value="0.5"/></GEARBOX>)";
    spec.engineExtra = R"(<BRAKETORQUE a="1" b="2" c="3" d="4"/>)";
    // Id 99 lies outside the tyre parameters and must not disturb the others.
    spec.wheelExtra = R"(<PACEJKA extrafriction="1.4"><PARAM id="4" val="20"/><PARAM id="99" val="1"/></PACEJKA>)";
    // Covers three readings of a differential: a type alone, a type name in the wrong case with
    // values that still count, and a type other than the default OPEN.
    spec.drivetrain = R"(<DRIVETRAIN clutchforce="900"><DIFFERENTIAL><FRONT type="CLOSED"/>)"
                      R"(<REAR type="lsd" torquemin="-50" torquemax="60"><DRIVE><ENTRY input="0" output="0"/>)"
                      R"(<ENTRY input="5" output="1"/></DRIVE></REAR><CENTER type="AVG"/></DIFFERENTIAL></DRIVETRAIN>)";
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(spec), at(0, 3, 0));
    cEngineSim& engine = car->getEngine();
    EXPECT_FLOAT_EQ(engine.getIdleRpm(), 800.0f);
    // 9.549296 is 60 / (2 pi), from rpm to radians per second: 800 rpm is 83.78.
    EXPECT_NEAR(car->mIdleAngularVelocity, 800.0f / 9.549296f, 1e-3f);
    EXPECT_FLOAT_EQ(engine.getInertia(), 0.3f);
    EXPECT_FLOAT_EQ(engine.mTorqueMultiplier, 1.5f);
    cGearBoxSim& box = car->getGearBox();
    // Twelve gears are cut to eight, which keeps index 9 free for reverse.
    EXPECT_EQ(box.getGearCount(), 8);
    EXPECT_FLOAT_EQ(box.getRatio(1), 3.0f);
    EXPECT_FLOAT_EQ(box.getRatio(8), 0.5f);
    EXPECT_FLOAT_EQ(box.getRatio(9), -3.0f);
    EXPECT_FLOAT_EQ(box.getRearEndRatio(), 4.0f);
    EXPECT_FLOAT_EQ(car->mBrakeTorqueCoefficients[3], 4.0f);
    cDriveTrainSim& train = car->getDriveTrain();
    EXPECT_FLOAT_EQ(train.getClutchForce(), 900.0f);
    EXPECT_EQ(train.mFrontDifferential.mType, Differential::CLOSED);
    EXPECT_FLOAT_EQ(train.mFrontDifferential.mMaxLockingTorque, 0.0f);  // the element is there, the value not
    EXPECT_EQ(train.mRearDifferential.mType, Differential::OPEN);       // names are matched exactly
    EXPECT_FLOAT_EQ(train.mRearDifferential.mMinLockingTorque, -50.0f);
    EXPECT_EQ(train.mRearDifferential.mLockTable.size(), 2u);
    EXPECT_EQ(train.mCenterDifferential.mType, Differential::AVG);

    const BulletWheelSim* wheel = car->getWheel(0);
    EXPECT_FLOAT_EQ(wheel->mBrakeForce, 1500.0f);
    EXPECT_FLOAT_EQ(wheel->mRestLength, 0.4f);
    // The file's 0.03 times 1000, in hundredths: the wheel may move 0.3 either side of its rest
    // length.
    EXPECT_FLOAT_EQ(wheel->mTravel, 30.0f);
    // Neither the inertia nor the handbrake force has an element in this file, so the vehicle
    // supplies both.
    EXPECT_FLOAT_EQ(wheel->mInertia, 5.7f);
    EXPECT_FLOAT_EQ(wheel->mHandBrakeForce, 804.0f);
    EXPECT_FLOAT_EQ(wheel->mTyre.mP[40], 1.4f);
    EXPECT_FLOAT_EQ(wheel->mTyre.getParam(4), 20.0f);
    EXPECT_TRUE(wheel->mSteered);
    EXPECT_FALSE(car->getWheel(2)->mSteered);
    EXPECT_FLOAT_EQ(car->getWheel(0)->getWheelDrivePercent(), 0.0f);
    EXPECT_FLOAT_EQ(car->getWheel(2)->getWheelDrivePercent(), 1.0f);
    // Full lock in radians; the steering test works from this number.
    EXPECT_FLOAT_EQ(car->mMaxSteerAngle, 0.72f);
    EXPECT_FLOAT_EQ(car->mAeroFactor, 1.0f);
    EXPECT_FLOAT_EQ(car->mAirDrag, 1.0f);

    // Without BRAKETORQUE the coefficients are the defaults.
    std::unique_ptr<BulletVehicleSim> plain = make(simCarXml(), at(10, 3, 0));
    EXPECT_FLOAT_EQ(plain->mBrakeTorqueCoefficients[0], 33.0f);
    EXPECT_FLOAT_EQ(plain->mBrakeTorqueCoefficients[3], 0.031f);
}

TEST_F(VehicleSimTest, EngineTorqueLookup) {
    sSimSpec spec;
    spec.torqueTable = R"(<TORQUETABLE><ENTRY rpm="1000" torque="100"/><ENTRY rpm="3000" torque="200"/></TORQUETABLE>)";
    spec.engineAttributes = R"(idlerpm="900" inertia="0.2" torquemul="2")";
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(spec), at(0, 3, 0));
    const float dt = kStep;
    // The braking curve is a polynomial in thousands of rpm. At 1000 rpm the variable is 1, so the
    // value is just the sum of the four coefficients, 35.007.
    const float braking = 33.0f + 1.84f + 0.136f + 0.031f;  // at 1000 rpm
    // The torquemul of 2 doubles each result. Braking opposes the spin, so it changes sign at
    // -1000 rpm and is gone at 0. At 2000 rpm the table gives 150, halfway between 100 and 200.
    // Throttle scales the fuel and its remainder scales the braking, so half throttle gives 75
    // less half the braking.
    const struct {
        float rpm, throttle, torque;
    } cases[] = {
        {1000, 0, -braking * 2},
        {-1000, 0, braking * 2},
        {0, 0, 0},
        {3500, 1, -calcHorner(3.5f, car->mBrakeTorqueCoefficients, 4) * 2},  // past the table: no fuel
        {2000, 1, 150 * 2},
        {2000, 0.5f, (75 - calcHorner(2, car->mBrakeTorqueCoefficients, 4) * 0.5f) * 2},
    };
    for (const auto& c : cases) EXPECT_NEAR(car->lookupTorque(c.rpm, c.throttle, dt), c.torque, 1e-3f) << c.rpm;
    // Engine braking never turns the engine back within a step:
    // 0.2 x 0.5 x 104.72 rad/s / 1 s = 10.47.
    EXPECT_NEAR(car->lookupTorque(1000, 0, 1.0f), -10.472f * 2, 1e-2f);

    sSimSpec free = spec;
    // With no braking at all, full throttle leaves the bare table value, 150 x 2.
    free.engineExtra = R"(<BRAKETORQUE a="0" b="0" c="0" d="0"/>)";
    std::unique_ptr<BulletVehicleSim> unbraked = make(simCarXml(free), at(10, 3, 0));
    EXPECT_FLOAT_EQ(unbraked->lookupTorque(2000, 1, dt), 300.0f);
    spec.torqueTable = "";
    std::unique_ptr<BulletVehicleSim> tableless = make(simCarXml(spec), at(20, 3, 0));
    // Without a table there is no fuel, so full throttle still gives the whole engine braking.
    EXPECT_NEAR(tableless->lookupTorque(1000, 1, dt), -braking * 2, 1e-3f);
}

TEST_F(VehicleSimTest, ThreeRaysPerWheel) {
    // High above the ground: every ray misses and ends at its full length.
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 10, 0));
    BulletWheelSim* wheel = car->getWheel(0);
    // The mount of wheel 0. Only updateWheel is called here, so the car has not fallen from its
    // height of 10.
    const btVector3 hard = btVector3(0.8f, 10.0f - 0.1f, 1.3f);
    const float length = 0.4f + 0.35f;
    const float h = 0.175f;
    // How much higher the rim is at half a radius from the middle: 0.35 - 0.3031 = 0.0469.
    // Shortening the outer rays by this makes the three ends follow the wheel's round shape.
    const float drop = 0.35f - std::sqrt(0.35f * 0.35f - h * h);
    // Each call casts one ray in turn, so it takes three to fill them all and bring the index back
    // to 0.
    for (int i = 0; i < 3; ++i) wheel->updateWheel(kStep);
    EXPECT_EQ(wheel->mCurrentRay, 0);
    // Ray 0 is behind the axle, ray 1 under it and ray 2 ahead of it.
    const btVector3 ends[3] = {hard + btVector3(0, -(length - drop), -h), hard + btVector3(0, -length, 0),
                               hard + btVector3(0, -(length - drop), h)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((wheel->mRays[i].mContactPoint - ends[i]).length(), 0.0f, 1e-4f) << "ray " << i;
        EXPECT_FALSE(wheel->mRays[i].mInContact);
        // A miss counts as a spring at rest length, for the shortened outer rays too.
        EXPECT_FLOAT_EQ(wheel->mRays[i].mSuspensionLength, 0.4f);
    }
    // For a radius of 0.3 the outer rays are 0.0402 shorter.
    EXPECT_NEAR(0.3f - std::sqrt(0.3f * 0.3f - 0.15f * 0.15f), 0.0402f, 1e-4f);
    EXPECT_FLOAT_EQ(wheel->getSuspensionForce(), 0.0f);
    EXPECT_FLOAT_EQ(wheel->getSuspensionLen(), 0.4f);
    EXPECT_EQ(car->getWheelsOnGround(), 0);
}

TEST_F(VehicleSimTest, WallsAreNoGroundAndTravelBoundsTheLength) {
    // A steep walkable slab under one front wheel.
    btTransform wall = at(0.8f, 0.5f, 1.3f);
    wall.setRotation(btQuaternion(btVector3(1, 0, 0), 60.0f * SIMD_RADS_PER_DEG));
    // The middle ray goes from 1.2 down to 0.45, straight through the slab's centre at 0.5. It
    // does meet the slab, so it is the 60 degree slope that keeps this from being ground.
    addBox(btVector3(1, 0.2f, 3), 0, wall, 16);
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 1.3f, 0));
    BulletWheelSim* wheel = car->getWheel(0);
    for (int i = 0; i < 3; ++i) wheel->updateWheel(kStep);
    for (const sWheelSimRay& ray : wheel->mRays) EXPECT_FALSE(ray.mInContact);

    // A long suspension (rest 6, travel 500) jammed against the ground.
    sSimSpec tall;
    // The outright removal of the travel element below leaves the wheel on its default of 500.
    tall.restLength = 6.0f;
    std::string xml = simCarXml(tall);
    const std::string travel = R"(<SUSPENSIONTRAVEL value="0.03"/>)";
    // Searches again from the start after each removal until no wheel has the element left.
    for (size_t p = xml.find(travel); p != std::string::npos; p = xml.find(travel)) xml.erase(p, travel.size());
    // The mounts are 0.4 above the ground. Less the radius, that leaves 0.05 for the spring, far
    // below the allowed minimum, so the length has to be clamped.
    std::unique_ptr<BulletVehicleSim> stilts = make(xml, at(20, 0.5f, 0));
    BulletWheelSim* w = stilts->getWheel(0);
    for (int i = 0; i < 3; ++i) w->updateWheel(kStep);
    EXPECT_FLOAT_EQ(w->mTravel, 500.0f);
    EXPECT_TRUE(w->mRays[1].mInContact);
    EXPECT_FLOAT_EQ(w->mRays[1].mSuspensionLength, 1.0f);  // rest - 5
    EXPECT_FLOAT_EQ(w->getSuspensionLen(), 1.0f);
}

TEST_F(VehicleSimTest, SteeringAxisAndAckermann) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 3, 0));
    // Values outside -1 to 1 are cut to the range.
    car->setSteerAxis(2.0f);
    EXPECT_FLOAT_EQ(car->mSteerAxis, 1.0f);
    car->setSteerAxis(-0.5f);
    EXPECT_FLOAT_EQ(car->mAppliedSteerAxis, -0.5f);
    car->updateSteering(kStep);
    const float left = car->getWheel(0)->getSteerAngle();   // x = +0.8
    const float right = car->getWheel(1)->getSteerAngle();  // x = -0.8
    // Half axis is half of 0.72, so 0.36 rad, and the turning radius is 2 / tan 0.36 = 5.31. The
    // wheel on the inside of the turn sees 4.51 and turns by 0.417, the outer one sees 6.11 and
    // turns by 0.316.
    const float r = 2.0f / std::tan(-0.36f);
    EXPECT_NEAR(left, -std::atan2(2.0f, -r - 0.8f), 1e-4f);
    EXPECT_NEAR(right, -std::atan2(2.0f, -r + 0.8f), 1e-4f);
    EXPECT_FLOAT_EQ(car->getWheel(2)->getSteerAngle(), 0.0f);  // not steered
    // The other way round the two wheels swap their angles.
    car->setSteerAxis(0.5f);
    car->updateSteering(kStep);
    EXPECT_NEAR(car->getWheel(1)->getSteerAngle(), -left, 1e-4f);
    EXPECT_NEAR(car->getWheel(0)->getSteerAngle(), -right, 1e-4f);
    // So small an axis counts as centred. The angle is exactly 0, and the division by the tangent
    // of almost nothing is avoided.
    car->setSteerAxis(0.0005f);
    car->updateSteering(kStep);
    EXPECT_FLOAT_EQ(car->getWheel(0)->getSteerAngle(), 0.0f);
}

TEST_F(VehicleSimTest, ReverseSwapsThePedalsForTheStepOnly) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml());
    run(*car, 2.0f);
    // Gear 9 is reverse. Current and target are set together so that no shift is pending during
    // the step.
    car->getGearBox().mCurrentGear = car->getGearBox().mTargetGear = 9;
    car->mThrottle = 0.3f;
    car->mBrake = -0.6f;
    // Rounds to exactly one step, the span in which the pedals are swapped and put back.
    run(*car, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(car->mThrottle, 0.3f);
    EXPECT_FLOAT_EQ(car->mBrake, -0.6f);
    EXPECT_FLOAT_EQ(car->getGearBox().mBrake, -0.6f);  // the gearbox saw the driver's pedals
}

TEST_F(VehicleSimTest, AirDragIsLinearInSpeed) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 10, 0));
    btRigidBody* body = car->getChassis()->getBody();
    for (float speed : {5.0f, 20.0f}) {
        // Forces add up until cleared, and no world step runs here to clear them.
        body->clearForces();
        car->getChassis()->setLinearVelocity(btVector3(0, 0, speed));
        car->handleAeroDynamics(kStep);
        // About -83.3 at speed 5 and -333.3 at 20: four times the speed, four times the force. The
        // step length is a factor of the force.
        EXPECT_NEAR(body->getTotalForce().z(), -kStep * 1.0f * 1000.0f * speed, 1e-2f);
    }
    body->clearForces();
    // A standing car has no direction of travel, and the drag must come out as zero, not NaN.
    car->getChassis()->setLinearVelocity(btVector3(0, 0, 0));
    car->handleAeroDynamics(kStep);
    EXPECT_TRUE(body->getTotalForce().isZero());
}

TEST_F(VehicleSimTest, PerWheelAccessorsAreRangeChecked) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 3, 0));
    // Below the range, one past the last of the four wheels, and far beyond. Setters must do
    // nothing and getters return zero, false or null.
    for (int bad : {-1, 4, 1000}) {
        car->setWheelLockingTorque(bad, 1);
        car->setWheelDrivenNow(bad, true);
        car->setWheelDrivePercent(bad, 1);
        EXPECT_FLOAT_EQ(car->getWheelLockingTorque(bad), 0.0f);
        EXPECT_FLOAT_EQ(car->getWheelDiffTorque(bad), 0.0f);
        EXPECT_FLOAT_EQ(car->getWheelFunctionSteepness(bad), 0.0f);
        EXPECT_FALSE(car->getWheelDrivenNextFrame(bad));
        EXPECT_FLOAT_EQ(car->getWheelAngvel(bad), 0.0f);
        EXPECT_EQ(car->getWheel(bad), nullptr);
    }
    // Wheel 3 is the last valid index, so the check must not shut it out.
    car->setWheelCenterDiffTorque(3, 12.5f);
    EXPECT_FLOAT_EQ(car->getWheelCenterDiffTorque(3), 12.5f);
    car->setWheelDrivenNextFrame(1, true);
    EXPECT_TRUE(car->getWheelDrivenNextFrame(1));
}

TEST_F(VehicleSimTest, SettlesDrivesShiftsAndBrakes) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml());
    run(*car, 3.0f, [&](int i) {
        // On the first call the car has not been updated yet, so the wheels have no computed
        // length to check.
        if (i == 0) return;
        for (const BulletWheelSim* w : car->getWheels()) {
            // Rest length 0.4 with a travel of 30 hundredths: between 0.1 and 0.7, during the drop
            // as well as afterwards.
            ASSERT_GE(w->getSuspensionLen(), w->mRestLength - w->mTravel * 0.01f);
            ASSERT_LE(w->getSuspensionLen(), w->mRestLength + w->mTravel * 0.01f);
        }
    });
    EXPECT_EQ(car->getWheelsOnGround(), 4);
    // The springs together carry 1000 x 9.81 = 9810, within about 196.
    EXPECT_NEAR(suspensionSum(*car), 1000.0f * 9.81f, 0.02f * 1000.0f * 9.81f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.02f);
    // The tyre load is the spring's: about a quarter of the weight each.
    EXPECT_NEAR(car->getWheel(0)->calcLoad(), 1000.0f * 9.81f / 4.0f, 150.0f);

    int highest = 0, passes = 0, ninth = 0;
    run(*car, 8.0f, [&](int) {
        car->mThrottle = 1.0f;
        highest = std::max(highest, car->getGearBox().getCurrentGear());
        passes = std::max(passes, car->getDriveTrain().getClutchPasses());
        // Counts the steps on which the clutch search used its full allowance. The later check
        // that this happened keeps the limit itself under test, not just the easy steps.
        if (car->getDriveTrain().getClutchPasses() == cDriveTrainSim::kMaxClutchPasses) ++ninth;
        ASSERT_TRUE(sound(*car));
        // The clutch never throws the driven wheels backwards or the engine
        // far past its torque table (forwards is a negative spin here).
        ASSERT_LT(car->getWheelAngvel(2), 0.5f);
        ASSERT_LT(car->getEngine().getRpm(), 7200.0f * 1.1f);
    });
    EXPECT_GT(forwardSpeed(*car), 20.0f);
    EXPECT_GE(highest, 2);
    EXPECT_LE(passes, 9);
    EXPECT_GT(ninth, 0);  // the search did run out, and stopped there
    // With equal drive left and right the car must run straight, so sideways drift over the whole
    // run stays below half a unit.
    EXPECT_LT(std::fabs(car->getMatrixNow().getOrigin().x()), 0.5f);

    car->mThrottle = 0.0f;
    car->mBrake = 0.8f;
    run(*car, 5.0f);
    EXPECT_LT(groundSpeed(car->getLinearVelocity()), 0.1f);
    // The brakes must bring the spin to exactly zero; a brake that overshoots would leave the
    // wheels jittering around it.
    for (const BulletWheelSim* w : car->getWheels()) EXPECT_FLOAT_EQ(w->mAngularVelocity, 0.0f);
}

TEST_F(VehicleSimTest, HardBrakeAtAStandstillEngagesReverse) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml());
    run(*car, 2.0f);
    car->mBrake = 1.0f;
    int engagedAt = -1;
    run(*car, 1.0f, [&](int i) {
        // Remembers only the first step on which gear 9 shows. Index i is read before step i, so
        // it stands for i finished updates.
        if (engagedAt < 0 && car->getGearBox().getCurrentGear() == 9) engagedAt = i;
    });
    // 0.3 s of the reverse timer and a step, give or take a step.
    EXPECT_GE(engagedAt, 18);
    EXPECT_LE(engagedAt, 21);
    run(*car, 2.0f);  // in reverse the brake pedal drives
    EXPECT_LT(forwardSpeed(*car), -3.0f);
    EXPECT_EQ(car->getGearBox().getCurrentGear(), 9);
    // The swapped pedals must not leak out: the driver's brake is still what the test set.
    EXPECT_FLOAT_EQ(car->mBrake, 1.0f);

    // The throttle now brakes, and at a crawl a full throttle selects first.
    car->mBrake = 0.0f;
    car->mThrottle = 1.0f;
    int firstAt = -1;
    run(*car, 4.0f, [&](int i) {
        if (firstAt < 0 && car->getGearBox().getCurrentGear() == 1) firstAt = i;
    });
    // -1 would mean that first gear never came within the 4 s.
    EXPECT_GE(firstAt, 0);
    EXPECT_GT(forwardSpeed(*car), 0.0f);
}

TEST_F(VehicleSimTest, SteeringLeftAndRightIsSymmetric) {
    // Three seconds straight at full throttle, then three on a light throttle with the given axis.
    // Returns the ground covered and the x part of the forward direction, so the heading is
    // compared as well as the place. An axis of 0.05 is 0.036 rad of lock.
    auto drive = [&](float axis, float x) {
        std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(x, 0.76f, 0));
        run(*car, 6.0f, [&](int i) {
            car->mThrottle = i < 180 ? 1.0f : 0.2f;
            car->setSteerAxis(i < 180 ? 0.0f : axis);
        });
        const btTransform m = car->getMatrixNow();
        return std::make_pair(m.getOrigin() - btVector3(x, 0, 0), m.getBasis().getColumn(2).x());
    };
    const auto left = drive(0.05f, 0.0f);
    const auto right = drive(-0.05f, 40.0f);
    EXPECT_GT(left.first.x(), 5.0f);
    EXPECT_NEAR(left.first.x(), -right.first.x(), 0.02f * left.first.x());
    EXPECT_NEAR(left.first.z(), right.first.z(), 0.01f * left.first.z());
    EXPECT_NEAR(left.second, -right.second, 0.02f * left.second);
}

TEST_F(VehicleSimTest, SetUpsThatMustNotDivideByZero) {
    struct Case {
        const char* what;
        sSimSpec spec;
    };
    // Each block below changes its own fresh spec, so a case differs from the working car only in
    // what it names.
    std::vector<Case> cases;
    {
        sSimSpec s;
        s.engineAttributes = R"(idlerpm="900" inertia="0")";
        cases.push_back({"engine inertia 0", s});
    }
    {
        sSimSpec s;
        // Empty attributes and no DRIVETRAIN at all; centre must stay empty here, as there is no
        // DIFFERENTIAL to put it in.
        s.engineAttributes = "";
        s.drivetrain = "";
        cases.push_back({"no engine values, no drive train", s});
    }
    {
        sSimSpec s;
        // A zero final ratio makes the overall ratio zero in each gear, where engine and wheel
        // speed can no longer be divided by it.
        s.gearbox = R"(<GEARBOX gears="5" reverseratio="-3" rearendratio="0"><RATIO id="1" value="3"/></GEARBOX>)";
        cases.push_back({"rear-end ratio 0", s});
    }
    {
        sSimSpec s;
        // Five gears are announced, but 2, 4 and 5 have no ratio.
        s.gearbox = R"(<GEARBOX gears="5" reverseratio="-3" rearendratio="3.5"><RATIO id="1" value="3"/>)"
                    R"(<RATIO id="3" value="1.5"/></GEARBOX>)";
        cases.push_back({"gears without ratios", s});
    }
    {
        sSimSpec s;
        // No wheel takes drive, so the sum of the drive shares is zero.
        s.driveRatio = 0.0f;
        cases.push_back({"no driven wheel", s});
    }
    {
        sSimSpec s;
        // The fifth wheel has no partner on the other side of an axle.
        s.oddWheel = true;
        cases.push_back({"five wheels", s});
    }
    {
        sSimSpec s;
        // Only the front pair remains, steered and undriven, so the rear axle has no wheels to
        // average over.
        s.wheelPairs = 1;
        cases.push_back({"two wheels", s});
    }
    {
        sSimSpec s;
        // More gears than the box keeps, with a ratio given for id 9, the index that reverse uses.
        s.gearbox = R"(<GEARBOX gears="12" reverseratio="-3" rearendratio="3.5"><RATIO id="1" value="3"/>)"
                    R"(<RATIO id="2" value="2"/><RATIO id="8" value="0.6"/><RATIO id="9" value="-2"/></GEARBOX>)";
        cases.push_back({"twelve gears", s});
    }
    {
        sSimSpec s;
        s.fourWheelDrive = true;
        // The centre locks by a table, from 0.2 at input 0 to 1 at input 10.
        s.centre = R"(<CENTER type="LSD" torquemin="-500" torquemax="500"><DRIVE><ENTRY input="0" output="0.2"/>)"
                   R"(<ENTRY input="10" output="1"/></DRIVE></CENTER>)";
        cases.push_back({"four-wheel drive, limited-slip centre", s});
    }
    {
        sSimSpec s;
        s.fourWheelDrive = true;
        s.centre = R"(<CENTER type="CLOSED" torquemin="-500" torquemax="500"/>)";
        cases.push_back({"four-wheel drive, locked centre", s});
    }
    {
        sSimSpec s;
        s.wheelExtra = R"(<PACEJKA><PARAM id="0" val="0"/><PARAM id="11" val="0"/><PARAM id="33" val="0"/></PACEJKA>)";
        cases.push_back({"tyre parameters 0", s});
    }
    float x = 0;
    for (const Case& c : cases) {
        std::unique_ptr<BulletVehicleSim> car = make(simCarXml(c.spec), at(x += 30, 1.0f, 0));
        // Settles for a second, then adds throttle, steering and finally the brake. The throttle
        // stays down, so the last 19 steps have all three at once.
        run(*car, 3.0f, [&](int i) {
            car->mThrottle = i > 60 ? 1.0f : 0.0f;
            car->setSteerAxis(i > 120 ? 0.3f : 0.0f);
            car->mBrake = i > 160 ? 1.0f : 0.0f;
            ASSERT_TRUE(sound(*car)) << c.what << " at step " << i;
            ASSERT_GE(car->getGearBox().getCurrentGear(), 0) << c.what;
            ASSERT_LE(car->getGearBox().getCurrentGear(), 9) << c.what;
        });
        // The spec's usual inertia of 0.2 passes unchanged, while 0 falls back to the 0.125 the
        // engine already had.
        EXPECT_GE(car->getEngine().getInertia(), 0.125f) << c.what;
    }
    EXPECT_TRUE(mLog.contains("BulletVehicleSim: engine inertia 0 is not positive, 0.125 kept"));
}

TEST_F(VehicleSimTest, AveragingCentreTurnsAllWheelsAlike) {
    sSimSpec spec;
    spec.fourWheelDrive = true;
    spec.centre = R"(<CENTER type="AVG"/>)";
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(spec));
    run(*car, 4.0f, [&](int i) { car->mThrottle = i > 60 ? 1.0f : 0.0f; });
    EXPECT_GT(forwardSpeed(*car), 5.0f);
    // Wheel 0 stands for the rest: an averaging centre leaves a single speed, front and rear, left
    // and right.
    for (const BulletWheelSim* w : car->getWheels()) EXPECT_FLOAT_EQ(w->mAngularVelocity, car->getWheelAngvel(0));
}

TEST_F(VehicleSimTest, ResetPutsTheCarBackToRest) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml());
    run(*car, 4.0f, [&](int) { car->mThrottle = 1.0f; });
    // Disturbs state that driving alone would not, so that reset has more to undo than speed and
    // gear.
    car->getWheel(1)->setEnabled(false);
    car->getWheel(0)->setPacMultipliers(2, 2, 2);
    car->reset();
    EXPECT_TRUE(car->getLinearVelocity().isZero());
    EXPECT_EQ(car->getGearBox().getCurrentGear(), 0);
    EXPECT_FLOAT_EQ(car->getEngine().getAngvel(), 0.0f);
    for (const BulletWheelSim* w : car->getWheels()) {
        EXPECT_FLOAT_EQ(w->mAngularVelocity, 0.0f);
        EXPECT_TRUE(w->mEnabled);
        // Contacts found before the reset must not go on holding the car up.
        for (const sWheelSimRay& ray : w->mRays) EXPECT_FALSE(ray.mInContact);
    }
    // One of the tyre values touched by the multipliers of 2; it must be back at 1.
    EXPECT_FLOAT_EQ(car->getWheel(0)->mTyre.mP[37], 1.0f);
    // The car must still work after a reset, not merely read as zero.
    run(*car, 1.0f);
    EXPECT_EQ(car->getWheelsOnGround(), 4);
}

TEST_F(VehicleSimTest, RandomInputForTwentySecondsStaysSound) {
    std::unique_ptr<BulletVehicleSim> car = make(simCarXml(), at(0, 0.8f, 0));
    // The fixed seed makes a failure repeatable with the same standard library; the standard
    // leaves open how the distribution turns the generator's numbers into floats.
    std::mt19937 random(7051u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int maxPasses = 0;
    run(*car, 20.0f, [&](int i) {
        // New input every 12 steps, or 0.2 s, which makes 100 changes in the 1200 steps. Each
        // setting lasts long enough to take effect and still cuts into shifts and slides.
        if (i % 12 == 0) {
            car->mThrottle = unit(random);
            // Braking in about three of ten draws, and the handbrake in about one of ten, often on
            // top of an open throttle.
            car->mBrake = unit(random) < 0.3f ? unit(random) : 0.0f;
            car->mHandbrake = unit(random) < 0.1f ? 1.0f : 0.0f;
            car->setSteerAxis(unit(random) * 2.0f - 1.0f);
        }
        // Input is set on the first call too, but there is no updated state to check yet.
        if (i == 0) return;
        ASSERT_TRUE(sound(*car)) << "step " << i;
        const int gear = car->getGearBox().getCurrentGear();
        // Neutral and the forward gears, or 9 for reverse; an index between the last gear and 9
        // would be an error.
        ASSERT_TRUE(gear == 9 || (gear >= 0 && gear <= car->getGearBox().getGearCount())) << gear;
        maxPasses = std::max(maxPasses, car->getDriveTrain().getClutchPasses());
        for (const BulletWheelSim* w : car->getWheels()) {
            ASSERT_GE(w->getSuspensionLen(), w->mRestLength - w->mTravel * 0.01f);
            ASSERT_LE(w->getSuspensionLen(), w->mRestLength + w->mTravel * 0.01f);
            ASSERT_TRUE(std::isfinite(w->mVisualSuspensionLength));
            // The wheel's drawn angle is wrapped within one turn, 2 pi, so it does not lose
            // precision on a long drive.
            ASSERT_LT(std::fabs(w->mSpinAngle), 6.2832f);
        }
    });
    EXPECT_LE(maxPasses, 9);
}
