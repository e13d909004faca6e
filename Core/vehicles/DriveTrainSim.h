// The power train and tyres of the vehicle simulation: the engine state and
// its torque lookup with engine braking, a ten-ratio gearbox with clutch and
// automatic shifting, open, locked, limited-slip and averaging differentials,
// the implicit drive-train solve with an iterated clutch torque, and a
// Pacejka-style combined-slip tyre model. "rpm" is angular velocity x 9.549296.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

class BulletVehicleSim;
class BulletWheelSim;

struct _LookupEntry {
    float input;
    float output;
};

struct _LookupTorqueTableEntry {
    float rpm;
    float torque;
};

// Piecewise-linear lookups over entries in rising input; 0 for no entries.
float lookupTable(float x, std::vector<_LookupEntry>& table);
float lookupTorqueTable(float rpm, _LookupTorqueTableEntry* entries, int count);
float lookupTorqueTable(float rpm, std::vector<_LookupTorqueTableEntry*>& entries);
// c[0] + x * (c[1] + x * (... + x * c[count - 1])).
float calcHorner(float x, const float* coefficients, int count);
float clampf(float value, float limit);  // to [-limit, limit]
// One step of the secant search for the clutch torque x with residual fx,
// bracketed by (xa, fa) and (xb, fb); x keeps the sign of `direction` and
// stays inside +-maxForce. True when the search has converged.
bool calcClutchForce(float maxForce, float& x, float& xa, float& xb, float direction, float& fa, float& fb, float& fx);

class cEngineSim {
public:
    static const float kRpmFactor;  // rpm per radian per second

    float getRpm() const { return mRpm; }
    // The rpm and the angular velocity are one speed: setting either sets both.
    void setRpm(float rpm);
    void setIdleRpm(float rpm);
    float getAngvel() const { return mAngularVelocity; }
    void setAngvel(float angvel);
    float getInertia() const { return mInertia; }
    bool isRunning() const { return mRunning; }
    float getIdleAngvel() const { return mIdleAngularVelocity; }
    float getIdleRpm() const { return mIdleRpm; }
    void setEngineRunning(bool on) { mRunning = on; }
    void reset();

    float mAngularVelocity = 0.0f;
    float mIdleAngularVelocity = 83.77f;
    float mNextAngularVelocity = 0.0f;
    float mInertia = 0.125f;
    float mTorqueMultiplier = 1.0f;
    bool mRunning = false;
    float mRpm = 0.0f;
    float mIdleRpm = 0.0f;
    float mTorque = 0.0f;
    float mClutchTorque = 0.0f;
};

struct eGearChangeMode {
    enum Enum {
        Automatic = 0,  // delayed shift of the automatic; from reverse to neutral
        Down = 1,       // delayed shift down; from neutral to reverse
        Immediate = 2,  // clears the shift timers
        Delayed = 3,
    };
};

class cGearBoxSim {
public:
    static constexpr int kReverseGear = 9;
    static constexpr int kMaxForwardGears = 8;  // gears 1 to 8 sit below the reverse slot

    // The gear count is clamped to 0..8, the forward gears the ratio table holds.
    void init(BulletVehicleSim* vehicle, int gears, float reverseRatio, float rearEndRatio);
    void setRatio(int gear, float ratio);  // gears 0 to 9; others ignored
    float getRatio(int gear) const { return gear >= 0 && gear <= kReverseGear ? mRatios[gear] : 0.0f; }
    int getCurrentGear() const { return mCurrentGear; }
    int getTargetGear() const { return mTargetGear; }
    int getGearCount() const { return mGearCount; }
    float getGearRatio() const { return getRatio(mCurrentGear); }
    float getRearEndRatio() const { return mRearEndRatio; }
    float getClutch() const { return mClutch; }
    void clutchSlip(float clutch, float timer);
    void update(float dt);
    void updateTransmission(float dt);
    void updateTransmissionTimers(float dt);
    // Gears outside 0..9 are refused.
    void changeGear(eGearChangeMode::Enum mode, int gear);
    void autotransmissionUp(float rpm, float torque, float shaftSpeed, float throttle, float dt);
    // Only in forward gears: never from neutral or reverse.
    void autotransmissionDown(float rpm, float torque, float throttle, float dt);
    float drivenWheelsSpinning() const;
    void reset();

    // Torque gain an up-shift leaving gear k needs, and a down-shift to gear h.
    static float upShiftFactor(int gear);
    static float downShiftFactor(int gear);

    int mCurrentGear = 0;
    int mGearCount = 0;
    float mRatios[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float mRearEndRatio = 0.0f;
    float mClutch = 0.0f;  // 0 engaged, 1 open; from 0.89 the engine is decoupled
    int mPreviousGear = 0;
    int mTargetGear = 0;
    float mUpShiftTimer = 0.0f;
    float mDownShiftTimer = 0.0f;
    float mReverseTimer = 0.0f;
    float mClutchTimer = 0.0f;
    bool mReverseRequest = false;
    float mThrottle = 0.0f;
    float mBrake = 0.0f;
    BulletVehicleSim* mVehicle = nullptr;

private:
    void evaluateShifting(float dt);
};

class Differential {
public:
    enum Type { OPEN = 0, CLOSED = 1, LSD = 2, AVG = 3 };

    Differential() = default;
    Differential(const Differential& other) = default;
    Differential& operator=(const Differential& other) = default;

    float getLock(float speedA, float speedB);

    std::vector<_LookupEntry> mLockTable;  // speed difference -> lock factor
    int mType = OPEN;
    float mMinLockingTorque = -1000000.0f;
    float mMaxLockingTorque = 1000000.0f;
    float mBias = 0.5f;
};

class cDriveTrainSim {
public:
    static constexpr int kMaxClutchPasses = 9;

    void setVehicle(BulletVehicleSim* vehicle) { mVehicle = vehicle; }
    void setClutchForce(float force) { mClutchForce = force; }
    float getClutchForce() const { return mClutchForce; }
    void calculateDriveTrain(float dt);
    void calculateDifferential(int wheelA, int wheelB, float dt);
    void calculateCenterDifferential(float torque, float dt);
    float getShaftSpeed() const { return mShaftSpeed; }
    // Passes the clutch search took in the latest engaged solve (0 when decoupled).
    int getClutchPasses() const { return mClutchPasses; }

    BulletVehicleSim* mVehicle = nullptr;
    float mClutchForce = 500.0f;
    Differential mCenterDifferential;
    Differential mFrontDifferential;
    Differential mRearDifferential;
    float mShaftSpeed = 0.0f;

private:
    void solveWheel(BulletWheelSim* wheel, float driveTorque, float dt);
    int mClutchPasses = 0;
};

class cPacejka {
public:
    static constexpr int kParams = 41;

    cPacejka();
    // Tyre force of a wheel at a load, in the wheel's basis W (wheel space);
    // the last argument is not used.
    void calculate(float load, BulletWheelSim* wheel, const btMatrix3x3& basis,
                   const btVector3& unused = btVector3(0, 0, 0));
    float pacejkaForce(float slip, float load, float velocity, float stiffness);
    static float calculateEffectiveLoad(float x, float max, float blend);
    float getParam(int id) const;        // ids 0 to 36; 0 otherwise
    void setParam(int id, float value);  // ids 0 to 37; others ignored
    void setExtraFriction(float value) { mP[40] = value; }
    void setMultipliers(float c, float friction, float rolling);

    float mP[kParams];
};
