// The simulation's power-train and tyre functions on their own: tables,
// polynomials, differential locks, the tyre model's parameters and guards,
// the clutch search and the gearbox's gear changes.
#include "Core/vehicles/DriveTrainSim.h"
#include "Core/vehicles/VehicleSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The same cases go through all three lookups, which take a vector of entries, an array with a
// count and a vector of pointers, so the three have to agree. Between two entries the value is
// interpolated: at 2500 it is 100 + 100 x (2500 - 1000) / 2000 = 175. Before the first and after
// the last entry the end value holds.
TEST(DriveTrainSimFunctions, Tables) {
    std::vector<_LookupEntry> table = {{1000, 100}, {3000, 200}};
    _LookupTorqueTableEntry entries[] = {{1000, 100}, {3000, 200}};
    std::vector<_LookupTorqueTableEntry*> pointers = {&entries[0], &entries[1]};
    const struct {
        float x, y;
    } cases[] = {{2000, 150}, {500, 100}, {1000, 100}, {4000, 200}, {3000, 200}, {2500, 175}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(lookupTable(c.x, table), c.y) << c.x;
        EXPECT_FLOAT_EQ(lookupTorqueTable(c.x, entries, 2), c.y) << c.x;
        EXPECT_FLOAT_EQ(lookupTorqueTable(c.x, pointers), c.y) << c.x;
    }
    // With nothing to look up the answer is 0. A null array gives 0 even when the count says there
    // are two entries.
    std::vector<_LookupEntry> none;
    std::vector<_LookupTorqueTableEntry*> noPointers;
    EXPECT_FLOAT_EQ(lookupTable(5, none), 0.0f);
    EXPECT_FLOAT_EQ(lookupTorqueTable(5, entries, 0), 0.0f);
    EXPECT_FLOAT_EQ(lookupTorqueTable(5, nullptr, 2), 0.0f);
    EXPECT_FLOAT_EQ(lookupTorqueTable(5, noPointers), 0.0f);
    // Comparisons with NaN are false, so a search by ranges may match none of them. Only a finite
    // result is asked for, not a particular one.
    EXPECT_TRUE(std::isfinite(lookupTable(std::nanf(""), table)));
}

// The coefficients run from the constant term upwards: at x = 2 the sum is 33 + 3.68 + 0.544 +
// 0.248 = 37.472. The count cuts the polynomial short, so one coefficient leaves the constant 33
// and none leaves 0.
TEST(DriveTrainSimFunctions, HornerAndClamp) {
    const float coefficients[] = {33.0f, 1.84f, 0.136f, 0.031f};
    const struct {
        float x;
        int count;
        float y;
    } cases[] = {{1, 4, 35.007f}, {0, 4, 33.0f}, {2, 4, 37.472f}, {2, 1, 33.0f}, {2, 0, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(calcHorner(c.x, coefficients, c.count), c.y, 1e-4f);
    // The second argument limits both signs, so a limit of 2 means -2 to 2.
    EXPECT_FLOAT_EQ(clampf(5, 2), 2);
    EXPECT_FLOAT_EQ(clampf(-5, 2), -2);
    EXPECT_FLOAT_EQ(clampf(1, 2), 1);
}

TEST(DriveTrainSimFunctions, DifferentialLocks) {
    Differential diff;
    // OPEN gives 0 even with a table, and CLOSED gives 1 without one. LSD reads the table at the
    // size of the speed difference, 5 here, halfway between (0, 0) and (10, 1), hence 0.5. Without
    // a table it does not lock.
    const struct {
        int type;
        bool table;
        float lock;
    } cases[] = {
        {Differential::OPEN, true, 0},   {Differential::CLOSED, false, 1}, {Differential::LSD, false, 0},
        {Differential::LSD, true, 0.5f}, {Differential::AVG, true, 0},
    };
    for (const auto& c : cases) {
        diff.mType = c.type;
        diff.mLockTable.clear();
        if (c.table) diff.mLockTable = {{0, 0}, {10, 1}};
        EXPECT_FLOAT_EQ(diff.getLock(3, -2), c.lock) << c.type;  // |3 - -2| = 5
    }
    // The last case leaves two entries in the table, and the copy has to bring both along.
    Differential copy(diff);
    EXPECT_EQ(copy.mLockTable.size(), 2u);
}

TEST(DriveTrainSimFunctions, TyreParameters) {
    cPacejka tyre;
    EXPECT_FLOAT_EQ(tyre.getParam(0), 1.3f);
    EXPECT_FLOAT_EQ(tyre.getParam(11), 6650.0f);
    EXPECT_FLOAT_EQ(tyre.getParam(33), 2000.0f);
    tyre.setParam(37, 0.5f);  // the C multiplier: set, but not read back
    EXPECT_FLOAT_EQ(tyre.mP[37], 0.5f);
    EXPECT_FLOAT_EQ(tyre.getParam(37), 0.0f);
    // setParam takes index 37 but not 38, so slot 38 keeps its 1 below. Indexes that getParam does
    // not serve read as 0.
    tyre.setParam(38, 9);
    tyre.setParam(-1, 9);
    EXPECT_FLOAT_EQ(tyre.mP[38], 1.0f);
    EXPECT_FLOAT_EQ(tyre.getParam(-1), 0.0f);
    EXPECT_FLOAT_EQ(tyre.getParam(40), 0.0f);
    // Slots 37 to 40 have setters of their own: setExtraFriction writes 40 and setMultipliers
    // writes 37, 38 and 39 in the order of its arguments.
    tyre.setExtraFriction(1.5f);
    EXPECT_FLOAT_EQ(tyre.mP[40], 1.5f);
    tyre.setMultipliers(0.9f, 0.8f, 0.7f);
    EXPECT_FLOAT_EQ(tyre.mP[37], 0.9f);
    EXPECT_FLOAT_EQ(tyre.mP[38], 0.8f);
    EXPECT_FLOAT_EQ(tyre.mP[39], 0.7f);
}

TEST(DriveTrainSimFunctions, TyreForceAndItsZeroDenominators) {
    cPacejka tyre;
    const float force = tyre.pacejkaForce(0.1f, 2000.0f, 10.0f, 20.0f);
    EXPECT_GT(force, 0.0f);
    EXPECT_LT(force, 1.3f * 2000.0f);  // at most the friction times the load
    EXPECT_FLOAT_EQ(tyre.pacejkaForce(0.0f, 2000.0f, 10.0f, 20.0f), 0.0f);

    // Each case sets one parameter of a fresh tyre to 0. The force has to be exactly 0, and a NaN
    // from a division by zero would fail the comparison too.
    struct Case {
        const char* what;
        int id;
        float value;
        float velocity;
    };
    const Case cases[] = {
        {"shape factor 0", 0, 0.0f, 10.0f},
        {"no friction", 2, 0.0f, 10.0f},
        {"speed fall-off 0 at a standstill", 33, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        cPacejka t;
        t.setParam(c.id, c.value);
        EXPECT_FLOAT_EQ(t.pacejkaForce(0.1f, 2000.0f, c.velocity, 20.0f), 0.0f) << c.what;
    }
    // A limit of 0 gives no load instead of a division by zero, and a last argument of 0 returns
    // the load unchanged. With 1 the result levels off at the limit, so a load of 1e9 ends near
    // 6650.
    EXPECT_FLOAT_EQ(cPacejka::calculateEffectiveLoad(3000, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(cPacejka::calculateEffectiveLoad(3000, 0, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(cPacejka::calculateEffectiveLoad(3000, 6650, 0), 3000.0f);
    EXPECT_NEAR(cPacejka::calculateEffectiveLoad(1e9f, 6650, 1), 6650.0f, 1.0f);
}

TEST(DriveTrainSimFunctions, ClutchSearchConvergesInsideItsLimit) {
    // A linear residual: f(x) = 20 - 0.1 x, root at 200.
    struct Case {
        float maxForce, start, root;
    };
    // In the second case the root at 200 lies past the force limit of 150, so the search has to
    // end on the limit, where the residual is still 20 - 15 = 5. The third starts beyond the root
    // and has to come back.
    const Case cases[] = {{1000, 50, 200}, {150, 50, 150}, {1000, 900, 200}};
    for (const Case& c : cases) {
        const float slip0 = 20.0f;
        // fa and fb start as the residual at force 0, which is slip0, to match xa and xb at 0.
        float x = c.start, xa = 0, xb = 0, fa = slip0, fb = slip0, fx = 0;
        int passes = 0;
        for (int pass = 1; pass <= 9; ++pass) {
            passes = pass;
            fx = 20.0f - 0.1f * x;
            // The ninth pass only evaluates the residual and leaves x alone, so x moves at most
            // eight times.
            if (std::fabs(fx) <= 0.0001f || pass == 9) break;
            if (calcClutchForce(c.maxForce, x, xa, xb, slip0, fa, fb, fx)) break;
            ASSERT_LE(std::fabs(x), c.maxForce);
            ASSERT_GE(x, 0.0f);  // the sign of the slip
        }
        EXPECT_LE(passes, 9);
        EXPECT_NEAR(x, c.root, 0.5f) << c.maxForce << " from " << c.start;
    }
}

TEST(DriveTrainSimFunctions, GearChanges) {
    struct Case {
        const char* what;
        int current, target, mode, gear;
        int expectedTarget;
        float up, down;  // the timers after; -1: untouched (still 9)
    };
    // Modes 0 to 3 are automatic, down, immediate and delayed. Gear 0 is neutral and 9 is reverse,
    // so going down from neutral leads to 9, while the automatic leaves 9 for 0 even though gear 1
    // was asked for.
    const Case cases[] = {
        {"automatic up", 1, 1, 0, 2, 2, 0.5f, 0.75f},
        {"automatic from reverse goes to neutral", 9, 9, 0, 1, 0, 0.5f, 0.75f},
        {"automatic past the gear count is refused", 5, 5, 0, 6, 5, -1, -1},
        {"already the target: nothing", 2, 3, 2, 3, 3, -1, -1},
        {"down", 3, 3, 1, 2, 2, 0.5f, 0.75f},
        {"down from neutral is reverse", 0, 0, 1, 1, 9, 0.5f, 0.75f},
        {"down from reverse: nothing", 9, 9, 1, 1, 9, -1, -1},
        {"immediate clears the timers", 0, 0, 2, 9, 9, 0, 0},
        {"delayed", 2, 2, 3, 4, 4, 0.5f, 0.75f},
        {"gears past the table are refused", 2, 2, 2, 10, 2, -1, -1},
        {"negative gears are refused", 2, 2, 2, -1, 2, -1, -1},
    };
    for (const Case& c : cases) {
        cGearBoxSim box;
        // Five gears make the automatic refuse gear 6, while the immediate mode still takes 9,
        // since reverse lies outside the gear count.
        box.init(nullptr, 5, -3, 3.5f);
        box.mCurrentGear = c.current;
        box.mTargetGear = c.target;
        // The 9 marks both timers, so a timer that was left alone can be told from one that was
        // cleared to 0.
        box.mUpShiftTimer = box.mDownShiftTimer = 9;
        box.changeGear(static_cast<eGearChangeMode::Enum>(c.mode), c.gear);
        EXPECT_EQ(box.getTargetGear(), c.expectedTarget) << c.what;
        EXPECT_FLOAT_EQ(box.mUpShiftTimer, c.up < 0 ? 9 : c.up) << c.what;
        EXPECT_FLOAT_EQ(box.mDownShiftTimer, c.down < 0 ? 9 : c.down) << c.what;
        // A change that is accepted stores the gear engaged at that moment, not the old target.
        if (c.expectedTarget != c.target) {
            EXPECT_EQ(box.mPreviousGear, c.current) << c.what;
        }
    }
}

TEST(DriveTrainSimFunctions, GearboxSetUp) {
    cGearBoxSim box;
    box.init(nullptr, 12, -3, 3.5f);
    EXPECT_EQ(box.getGearCount(), 8);  // the table holds gears 1 to 8
    box.init(nullptr, -2, -3, 3.5f);
    EXPECT_EQ(box.getGearCount(), 0);
    // The reverse ratio given to init is kept in slot 9, after the eight forward gears.
    EXPECT_FLOAT_EQ(box.getRatio(9), -3.0f);
    EXPECT_FLOAT_EQ(box.getRearEndRatio(), 3.5f);
    // Writes to slots 10 and -1 are dropped, and slot 10 then reads as 0.
    box.setRatio(10, 5);
    box.setRatio(-1, 5);
    box.setRatio(3, 1.5f);
    EXPECT_FLOAT_EQ(box.getRatio(3), 1.5f);
    EXPECT_FLOAT_EQ(box.getRatio(10), 0.0f);
    box.clutchSlip(0.85f, 0.32f);
    EXPECT_FLOAT_EQ(box.getClutch(), 0.85f);
    // Passing 0.16, half of the 0.32 above, brings the clutch from 0.85 to 0.5. The update that
    // follows has no vehicle and must leave it there.
    box.updateTransmissionTimers(0.16f);
    EXPECT_FLOAT_EQ(box.getClutch(), 0.5f);
    box.update(0.1f);  // nothing without a vehicle
    EXPECT_FLOAT_EQ(box.getClutch(), 0.5f);
    EXPECT_FLOAT_EQ(box.drivenWheelsSpinning(), 0.0f);
    // The factors the tables leave open: 7 and 8 ask for the gain of gear 5.
    EXPECT_FLOAT_EQ(cGearBoxSim::upShiftFactor(5), 1.2f);
    EXPECT_FLOAT_EQ(cGearBoxSim::upShiftFactor(6), 0.0f);
    EXPECT_FLOAT_EQ(cGearBoxSim::upShiftFactor(7), 1.2f);
    EXPECT_FLOAT_EQ(cGearBoxSim::downShiftFactor(4), 1.1f);
    EXPECT_FLOAT_EQ(cGearBoxSim::downShiftFactor(7), 1.2f);
    box.reset();
    EXPECT_EQ(box.getCurrentGear(), 0);
    EXPECT_FLOAT_EQ(box.mUpShiftTimer, 0.0f);
}

// Either setter shows through the other getter, with 60 / (2 pi) rpm to one rad/s: 955 rpm is
// about 100 rad/s, and 50 rad/s is about 477.46 rpm.
TEST(DriveTrainSimFunctions, EngineSpeedIsOneValue) {
    cEngineSim engine;
    engine.setRpm(955);
    EXPECT_NEAR(engine.getAngvel(), 100.0f, 0.01f);
    engine.setAngvel(50);
    EXPECT_NEAR(engine.getRpm(), 477.4648f, 0.01f);
    engine.setIdleRpm(800);
    EXPECT_NEAR(engine.getIdleAngvel(), 83.776f, 0.01f);
    engine.reset();
    EXPECT_FLOAT_EQ(engine.getRpm(), 0.0f);
    EXPECT_FLOAT_EQ(engine.getAngvel(), 0.0f);
}
