/*
 * Turns throttle into torque on the driven wheels and picks the gear from their speed. Each update
 * looks up torque at the rpm left by the step before, writes drive torque and driveline inertia
 * into the wheels, then takes the engine speed back from the wheels through gear and differential.
 * With a gear ratio of 0 the engine integrates its own speed instead. The shift logic runs last,
 * so a new gear first acts in the next update. setParams has to supply the vehicle before wheels
 * can be driven.
 */
#include "Core/vehicles/CarEngine.h"

#include "Core/diagnostics/Logger.h"
#include "Core/vehicles/BulletVehicle.h"
#include "Core/vehicles/BulletWheel.h"
#include "Core/vehicles/VehicleFile.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
// Converts both ways: 1000 rpm is about 104.7 rad/s.
const float kRpmPerRadPerSec = 9.549579f;
// Seconds for which a shift by changeUp or changeDown blocks the next one in either direction.
const float kShiftHold = 1.5f;
// The 0 in slot 0 is what update recognises as out of gear. With the default count of 5, upshifts
// end at slot 4, ratio 1.3.
const float kDefaultRatios[cCarEngine::kMaxGears] = {0.0f, 2.3f, 1.9f, 1.6f, 1.3f, 1.0f, 0.8f};
}  // namespace

float sqr(float x) { return x * x; }

cCarEngine::cCarEngine() { setDefaults(); }

cCarEngine::~cCarEngine() {
    for (cTorqueTableElem* elem : mTorqueTable) delete elem;
    mTorqueTable.clear();
}

void cCarEngine::setDefaults() {
    std::copy(kDefaultRatios, kDefaultRatios + kMaxGears, mGearRatios);
    mDiffRatio = 3.6f;
    mTorqueMul = 1.0f;
}

void cCarEngine::setParams(BulletVehicle* vehicle, float idleRpm, float maxRpm, float friction, float inertia) {
    mVehicle = vehicle;
    mIdleRpm = idleRpm;
    mMaxRpm = maxRpm;
    mFriction = friction;
    if (inertia > 0.0f) {
        mInertia = inertia;
    } else {
        cLogger::logInternal(eLogSeverity::AssetError, "cCarEngine: engine mass %g is not positive, %g kept",
                             static_cast<double>(inertia), static_cast<double>(mInertia));
    }
}

void cCarEngine::setGearboxParams(std::vector<float> ratios, float diffRatio, float reverseRatio, int gearCount) {
    const size_t n = std::min(ratios.size(), static_cast<size_t>(kMaxGears));
    // A list shorter than the table leaves the later ratios as they were.
    for (size_t i = 0; i < n; ++i) mGearRatios[i] = ratios[i];
    mDiffRatio = diffRatio;
    mReverseRatio = reverseRatio;
    mGearCount = std::min(std::max(gearCount, 0), static_cast<int>(kMaxGears));
}

void cCarEngine::addTorqueTableElem(float rpm, float torque) {
    mTorqueTable.push_back(new cTorqueTableElem(rpm, torque));
}

float cCarEngine::lookupTorque(float rpm) const {
    return vehiclefile::lookupPiecewise(
        mTorqueTable.size(), [this](size_t i) { return mTorqueTable[i]->mRpm; },
        [this](size_t i) { return mTorqueTable[i]->mTorque; }, rpm);
}

float cCarEngine::lookupTorque2() const {
    const float peak = 664.0f;
    const float peakRpm = 4000.0f;
    const float rpm = mRpm;
    if (rpm < 0.0f) return 0.0f;
    float torque;
    if (rpm < peakRpm) {
        // Rising parabola through 0 at 0 rpm: 2000 rpm gives 0.75 * 664 = 498.
        torque = (1.0f - sqr(rpm / peakRpm - 1.0f)) * peak;
    } else {
        // The bracket comes to -1000000, so fall is negative and the curve drops: at 7000 rpm it
        // is 664 - 527 = 137.
        const float fall = 58.5567f / (40000000.0f - 5000.0f * 5000.0f - 4000.0f * 4000.0f);
        torque = peak + fall * sqr(rpm - peakRpm);
        if (torque <= 0.0f) torque = 0.0f;
    }
    // Fades the torque out over about 167 rpm past the maximum.
    if (rpm > mMaxRpm) torque *= std::max(0.0f, 1.0f - (rpm - mMaxRpm) * 0.006f);
    return torque;
}

float cCarEngine::getCurrentTorque() const {
    return lookupTorque(mRpm) * ratioOf(mCurrentGear) * mDiffRatio * mGearboxEffectiveness;
}

float cCarEngine::ratioOf(int gear) const {
    if (gear < 0) return mReverseRatio;
    if (gear >= kMaxGears) return mGearRatios[kMaxGears - 1];
    return mGearRatios[gear];
}

void cCarEngine::setCurrentGear(int gear) { mCurrentGear = std::min(std::max(gear, -1), kMaxGears - 1); }

void cCarEngine::gearUp() {
    if (mCurrentGear < mGearCount - 1 && mCurrentGear < kMaxGears - 1) ++mCurrentGear;
}

void cCarEngine::gearDown() {
    if (mCurrentGear > 0) --mCurrentGear;
}

void cCarEngine::resetToIdle() {
    mCurrentGear = 0;
    mRpm = mIdleRpm;
    mAngularVelocity = mIdleRpm / kRpmPerRadPerSec;
}

float cCarEngine::drivenWheelAngvel() const { return mVehicle ? mVehicle->getDrivenWheelAngvel() : 0.0f; }

void cCarEngine::changeUp(float torque) {
    if (!mVehicle) return;
    const int g = mCurrentGear;
    // Neutral and reverse never shift up; nor does the last gear in use.
    if (g < 1 || std::fabs(ratioOf(g)) <= 0.01f || g >= mGearCount - 1) return;
    const float nextRatio = ratioOf(g + 1);
    // The rpm the engine would have in the next gear at the present wheel speed: 50 rad/s * 1.9 *
    // 3.6 is 342 rad/s, about 3266 rpm.
    const float nextRpm = drivenWheelAngvel() * nextRatio * mDiffRatio * kRpmPerRadPerSec;
    const float nextTorque = nextRpm < mMaxRpm ? lookupTorque(nextRpm) : 0.0f;
    // Compares torque after the gear, not at the engine: 380 at ratio 1.9 (722) beats 300 at 2.3
    // (690), so the shift pays.
    if (torque > 0.0f && mVehicle->getThrottle() > 0.0f && nextTorque * nextRatio > torque * ratioOf(g) &&
        mUpShiftHold < 0.0001f) {
        mCurrentGear = g + 1;
        mUpShiftHold = kShiftHold;
        mDownShiftHold = kShiftHold;
    }
}

void cCarEngine::changeDown(float torque) {
    if (!mVehicle) return;
    const int g = mCurrentGear;
    if (g <= 1) return;
    const float lowerRatio = ratioOf(g - 1);
    const float lowerRpm = drivenWheelAngvel() * lowerRatio * mDiffRatio * kRpmPerRadPerSec;
    const float lowerTorque = lowerRpm < 8000.0f ? lookupTorque(lowerRpm) : 0.0f;
    if (lowerTorque * lowerRatio > torque * ratioOf(g) && mDownShiftHold < 0.0001f) {
        mCurrentGear = g - 1;
        mUpShiftHold = kShiftHold;
        mDownShiftHold = kShiftHold;
    }
}

void cCarEngine::autoTransmission(float dt) {
    if (!mVehicle) return;
    const float speed = mVehicle->getVehicleWheelSpeed();
    const float w = mVehicle->getDrivenWheelAngvel();
    const float throttle = mVehicle->getThrottle();
    const float brake = mVehicle->getBrake();

    // This return and the next skip the countdown at the end, so the hold times stand still in a
    // step that enters or leaves reverse.
    if (brake > 0.9f && (speed < 1.5f || w < -5.0f) && mCurrentGear >= 0) {
        mCurrentGear = -1;
        return;
    }
    if (mCurrentGear < 0 && throttle > 0.9f && (speed < 1.5f || w > 5.0f)) {
        mCurrentGear = 0;
        return;
    }
    const float n = throttle - brake;
    if (n < 0.0f) {
        if (mCurrentGear == 1) {
            if (speed < 1.5f) mCurrentGear = 0;
        } else if (mCurrentGear >= 2) {
            changeDown(mRpm < mMaxRpm ? lookupTorque(mRpm) : 0.0f);
        }
    } else if (n > 0.1f) {
        if (mCurrentGear < 0) {
            mCurrentGear = 0;
        } else if (mCurrentGear == 0) {
            mCurrentGear = 1;
        } else {
            const float torque = lookupTorque(mRpm);
            // An upshift here sets the down hold, so the changeDown that follows cannot undo it
            // with the old gear's torque.
            changeUp(torque);
            changeDown(torque);
        }
    }
    mUpShiftHold = std::max(0.0f, mUpShiftHold - dt);
    mDownShiftHold = std::max(0.0f, mDownShiftHold - dt);
}

void cCarEngine::update(float dt, float throttle) {
    if (!mRunning) {
        mRpm = 0.0f;
        mAngularVelocity = 0.0f;
        return;
    }
    const float r = ratioOf(mCurrentGear);
    const float net = lookupTorque(mRpm) * mTorqueMul * throttle - mFriction;
    if (r == 0.0f) {
        mAngularVelocity += net / mInertia * dt;
    } else {
        const float w = drivenWheelAngvel();
        if (mVehicle) {
            for (BulletWheel* wheel : mVehicle->getWheels()) {
                const float d = wheel->mDriveRatio;
                if (d <= 0.0f) continue;
                // Inertia seen through a gear grows with the square of its ratio: 0.17 at ratio
                // 2.3 becomes about 0.9.
                wheel->mDrivelineInertia = mInertia * r * r * d;
                // Drag against the wheel's own spin, kept in the air too: friction 25, ratio 2.3,
                // share 1 and 10 rad/s give -575.
                const double braking = -static_cast<double>(mFriction) * std::fabs(r) * d * wheel->mAngularVelocity;
                const float b = static_cast<float>(braking);
                // Assigned, not added: torque put here earlier in the step is replaced.
                wheel->mDriveTorque = wheel->mInContact ? net * r * d + b : b;
            }
        }
        mAngularVelocity = w * r * mDiffRatio;
    }
    // The rpm never falls below idle, even with the wheels standing, so the next torque lookup
    // starts from there.
    mRpm = std::min(std::max(mAngularVelocity * kRpmPerRadPerSec, mIdleRpm), mMaxRpm);
    // Out of gear the engine revs on its own: its speed stays inside the
    // clamp, or it would wind up far past the limiter and take as long to
    // come back.
    if (r == 0.0f) mAngularVelocity = mRpm / kRpmPerRadPerSec;
    if (mAutoTransmission) autoTransmission(dt);
}

}  // namespace Orvo
