// The raycast vehicle's engine and automatic gearbox: throttle becomes engine
// torque through a torque table, goes through the selected gear to the driven
// wheels, the engine speed follows the wheels and the gearbox shifts by itself.
// Gear -1 is reverse, 0 neutral, 1 and up the forward gears.
#pragma once

#include <vector>

namespace Orvo {

class BulletVehicle;

float sqr(float x);

class cTorqueTableElem {
public:
    cTorqueTableElem(float rpm, float torque) : mRpm(rpm), mTorque(torque) {}
    float mRpm;
    float mTorque;
};

class cCarEngine {
public:
    static constexpr int kMaxGears = 7;  // entries of the ratio table, neutral first

    cCarEngine();
    ~cCarEngine();
    cCarEngine(const cCarEngine&) = delete;
    cCarEngine& operator=(const cCarEngine&) = delete;

    void setDefaults();
    // An inertia of 0 or less keeps the current one (the engine divides by it).
    void setParams(BulletVehicle* vehicle, float idleRpm, float maxRpm, float friction, float inertia);
    // Ratios (neutral first) and the gear count, both at most kMaxGears.
    void setGearboxParams(std::vector<float> ratios, float diffRatio, float reverseRatio, int gearCount);
    void addTorqueTableElem(float rpm, float torque);

    float lookupTorque(float rpm) const;
    // A built-in curve peaking at 664 at 4000 rpm, at the current rpm.
    float lookupTorque2() const;
    float getCurrentTorque() const;

    // Clamped to the ratio table: -1 to kMaxGears - 1.
    void setCurrentGear(int gear);
    void SetCurrentGear(int gear) { setCurrentGear(gear); }
    int getCurrentGear() const { return mCurrentGear; }
    // Up stops at the last gear in use (gear count - 1); down stops at neutral.
    void gearUp();
    void gearDown();

    void changeUp(float torque);
    void changeDown(float torque);
    // Nothing before setParams has given the engine its vehicle.
    void autoTransmission(float dt);
    void update(float dt, float throttle);

    void setAutoTransmissionEnabled(bool on) { mAutoTransmission = on; }
    bool isRunning() const { return mRunning; }
    void setRunning(bool on) { mRunning = on; }
    void tune_SetTorqueMul(float mul) { mTorqueMul = mul; }
    float tune_GetTorqueMul() const { return mTorqueMul; }

    // The ratio of the current gear: the reverse ratio in gear -1.
    float getGearRatio() const { return ratioOf(mCurrentGear); }
    float getRpm() const { return mRpm; }
    float getAngularVelocity() const { return mAngularVelocity; }
    float getIdleRpm() const { return mIdleRpm; }
    float getMaxRpm() const { return mMaxRpm; }
    int getGearCount() const { return mGearCount; }
    float getUpShiftHold() const { return mUpShiftHold; }
    float getDownShiftHold() const { return mDownShiftHold; }
    // Idle speed: gear 0 and rpm = idle rpm.
    void resetToIdle();

    float mRpm = 0.0f;
    float mAngularVelocity = 0.0f;
    int mCurrentGear = 0;
    BulletVehicle* mVehicle = nullptr;  // not owned
    float mFriction = 25.0f;
    int mGearCount = 5;
    float mGearRatios[kMaxGears];
    float mReverseRatio = -1.2f;
    float mDiffRatio = 3.6f;
    float mIdleRpm = 1000.0f;
    float mMaxRpm = 7000.0f;
    float mInertia = 0.17f;
    float mGearboxEffectiveness = 0.86f;
    bool mAutoTransmission = true;
    float mUpShiftHold = 0.0f;
    float mDownShiftHold = 0.0f;
    bool mRunning = true;
    float mTorqueMul = 1.0f;
    std::vector<cTorqueTableElem*> mTorqueTable;  // owned, in the order added

private:
    float ratioOf(int gear) const;
    float drivenWheelAngvel() const;
};

}  // namespace Orvo
