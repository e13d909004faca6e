// The raycast vehicle's engine on its own: torque lookups, the gear table and
// its clamps, free revving in neutral, and an engine that has no vehicle.
#include "Core/vehicles/CarEngine.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvo;

TEST(CarEngine, TorqueTableLookups) {
    cCarEngine engine;
    EXPECT_FLOAT_EQ(engine.lookupTorque(2000), 0.0f);  // no table
    engine.addTorqueTableElem(1000, 100);
    engine.addTorqueTableElem(3000, 300);
    const struct {
        float rpm, torque;
    } cases[] = {{2000, 200}, {500, 100}, {1000, 100}, {3000, 300}, {5000, 300}, {1500, 150}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(engine.lookupTorque(c.rpm), c.torque) << c.rpm;
}

TEST(CarEngine, BuiltInCurve) {
    const struct {
        float rpm, maxRpm, torque;
    } cases[] = {
        {4000, 7000, 664.0f},
        {2000, 7000, 498.0f},  // (1 - 0.25) x 664
        {0, 7000, 0.0f},
        {-100, 7000, 0.0f},
        {5000, 7000, 664.0f - 58.5567f},  // the parabola falls 58.5567 in 1000 rpm
        {5000, 4900, (664.0f - 58.5567f) * (1.0f - 100 * 0.006f)},
        {5000, 4500, 0.0f},  // the limiter factor stops at 0
        {8000, 9000, 0.0f},  // past the parabola's zero
    };
    for (const auto& c : cases) {
        cCarEngine engine;
        engine.mMaxRpm = c.maxRpm;
        engine.mRpm = c.rpm;
        EXPECT_NEAR(engine.lookupTorque2(), c.torque, 0.01f) << c.rpm << " of " << c.maxRpm;
    }
}

TEST(CarEngine, GearsStayInsideTheTable) {
    cCarEngine engine;
    const struct { int asked, selected; } cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {3, 3}, {6, 6}, {7, 6}, {1000, 6}};
    for (const auto& c : cases) {
        engine.setCurrentGear(c.asked);
        EXPECT_EQ(engine.getCurrentGear(), c.selected) << c.asked;
        engine.SetCurrentGear(c.asked);
        EXPECT_EQ(engine.getCurrentGear(), c.selected) << c.asked;
    }
    // Up stops at the last gear in use, down at neutral.
    engine.setCurrentGear(0);
    for (int i = 0; i < 10; ++i) engine.gearUp();
    EXPECT_EQ(engine.getCurrentGear(), engine.getGearCount() - 1);
    for (int i = 0; i < 10; ++i) engine.gearDown();
    EXPECT_EQ(engine.getCurrentGear(), 0);

    // Ten ratios and a count of twelve: the table and the count hold seven.
    engine.setGearboxParams({0, 4, 3, 2, 1.5f, 1.2f, 1.0f, 0.9f, 0.8f, 0.7f}, 4.0f, -2.5f, 12);
    EXPECT_EQ(engine.getGearCount(), cCarEngine::kMaxGears);
    EXPECT_FLOAT_EQ(engine.mGearRatios[6], 1.0f);
    for (int i = 0; i < 10; ++i) engine.gearUp();
    EXPECT_EQ(engine.getCurrentGear(), 6);
    engine.setGearboxParams({0, 3}, 4.0f, -2.5f, -3);
    EXPECT_EQ(engine.getGearCount(), 0);
    EXPECT_FLOAT_EQ(engine.mGearRatios[2], 3.0f);  // entries past those given stay
}

TEST(CarEngine, WithoutAVehicleNothingShifts) {
    cCarEngine engine;
    engine.addTorqueTableElem(1000, 200);
    engine.setCurrentGear(2);
    engine.autoTransmission(0.1f);
    engine.changeUp(500);
    engine.changeDown(0);
    EXPECT_EQ(engine.getCurrentGear(), 2);
    engine.update(0.1f, 1.0f);  // in gear without wheels: the engine idles
    EXPECT_FLOAT_EQ(engine.getRpm(), engine.getIdleRpm());
    EXPECT_EQ(engine.getCurrentGear(), 2);
}

TEST(CarEngine, RevsFreelyInNeutralAndComesBack) {
    cCarEngine engine;
    engine.setAutoTransmissionEnabled(false);
    engine.addTorqueTableElem(1000, 200);
    engine.addTorqueTableElem(6000, 300);
    engine.mRpm = engine.getIdleRpm();
    const float dt = 1.0f / 60.0f;
    float previous = engine.getRpm();
    for (int i = 0; i < 120; ++i) {
        engine.update(dt, 1.0f);
        EXPECT_GE(engine.getRpm(), previous);
        EXPECT_LE(engine.getRpm(), engine.getMaxRpm());
        previous = engine.getRpm();
    }
    EXPECT_FLOAT_EQ(engine.getRpm(), engine.getMaxRpm());
    // Off the throttle the friction brings it down from the limiter: 25 / 0.17
    // per second from 733 rad/s to idle takes about 4.3 s, not the time the
    // speed past the limiter would take to wind back.
    for (int i = 0; i < 300; ++i) engine.update(dt, 0.0f);
    EXPECT_FLOAT_EQ(engine.getRpm(), engine.getIdleRpm());

    engine.setRunning(false);
    engine.update(dt, 1.0f);
    EXPECT_FLOAT_EQ(engine.getRpm(), 0.0f);
    EXPECT_FLOAT_EQ(engine.getAngularVelocity(), 0.0f);
}

TEST(CarEngine, ZeroInertiaKeepsTheDefault) {
    testsupport::LogCapture log;
    cCarEngine engine;
    engine.setParams(nullptr, 900, 6000, 10, 0.0f);
    EXPECT_FLOAT_EQ(engine.mInertia, 0.17f);
    EXPECT_TRUE(log.contains("cCarEngine: engine mass 0 is not positive")) << log.dump();
    EXPECT_FLOAT_EQ(engine.getIdleRpm(), 900.0f);
    engine.update(1.0f / 60.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(engine.getAngularVelocity()));
}

TEST(CarEngine, SquareAndCurrentTorque) {
    EXPECT_FLOAT_EQ(sqr(-3.0f), 9.0f);
    cCarEngine engine;
    engine.addTorqueTableElem(1000, 100);
    engine.mRpm = 1000;
    engine.setCurrentGear(1);
    EXPECT_NEAR(engine.getCurrentTorque(), 100 * 2.3f * 3.6f * 0.86f, 1e-3f);
    engine.setCurrentGear(-1);
    EXPECT_NEAR(engine.getCurrentTorque(), 100 * -1.2f * 3.6f * 0.86f, 1e-3f);
}
