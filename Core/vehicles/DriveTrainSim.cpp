/*
 * Advances engine, gearbox and wheels by one step and finds the clutch torque that joins them.
 * calculateDriveTrain spreads a trial torque through the differentials, solveWheel turns it into
 * wheel speeds, and calcClutchForce refines it until shaft and engine nearly agree; if that fails,
 * the decoupled speeds stand. The gearbox works beside this: changeGear sets a target gear, which
 * update makes current at its end. The tyre model adds the road torque and free-rolling speed that
 * the wheel solution reads, so it has to run first. The wheels carry the shared state between
 * these steps.
 */
#include "Core/vehicles/DriveTrainSim.h"

#include "Core/vehicles/VehicleFile.h"
#include "Core/vehicles/VehicleSim.h"

#include <algorithm>
#include <cmath>

namespace {

const float kPi = 3.14159265358979f;
// Gears past the engine's shift band give no torque to shift into.
const float kUpShiftRpmLimit = 6850.0f;
// Past this rpm autotransmissionUp accepts a gear that brings no gain in wheel torque, so the
// engine does not stay at its limit.
const float kRedlineRpm = 6781.5f;
const float kDownShiftRpmLimit = 8250.0f;
const float kUpShiftTimer = 0.5f;
const float kDownShiftTimer = 0.75f;
// Seconds of clutch timer that count as a fully open clutch.
const float kClutchTime = 0.32f;
const float kDecoupledClutch = 0.89f;

float signOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

double signOf(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

}  // namespace

// --- free functions ---

float lookupTable(float x, std::vector<_LookupEntry>& table) {
    return Orvo::vehiclefile::lookupPiecewise(
        table.size(), [&table](size_t i) { return table[i].input; }, [&table](size_t i) { return table[i].output; }, x);
}

float lookupTorqueTable(float rpm, _LookupTorqueTableEntry* entries, int count) {
    // Tested before the cast below, which would turn a negative count into a huge size.
    if (!entries || count <= 0) return 0.0f;
    return Orvo::vehiclefile::lookupPiecewise(
        static_cast<size_t>(count), [entries](size_t i) { return entries[i].rpm; },
        [entries](size_t i) { return entries[i].torque; }, rpm);
}

float lookupTorqueTable(float rpm, std::vector<_LookupTorqueTableEntry*>& entries) {
    return Orvo::vehiclefile::lookupPiecewise(
        entries.size(), [&entries](size_t i) { return entries[i]->rpm; },
        [&entries](size_t i) { return entries[i]->torque; }, rpm);
}

// Coefficients are in rising powers, constant first: {1, 2, 3} at x = 2 runs 3, then 2 + 2 * 3 =
// 8, then 1 + 2 * 8 = 17.
float calcHorner(float x, const float* coefficients, int count) {
    if (!coefficients || count <= 0) return 0.0f;
    float result = coefficients[count - 1];
    for (int i = count - 2; i >= 0; --i) result = coefficients[i] + x * result;
    return result;
}

// The limit must not be negative, since the range is -limit to limit.
float clampf(float value, float limit) { return std::min(std::max(value, -limit), limit); }

// One step of a secant search for the clutch torque at which the speed mismatch fx becomes 0. The
// pairs (xa, fa) and (xb, fb) are earlier trials with their mismatches, kept by the caller between
// calls. Returns true when x cannot usefully change any more; otherwise x holds the next trial and
// the caller has to evaluate fx for it.
bool calcClutchForce(float maxForce, float& x, float& xa, float& xb, float direction, float& fa, float& fb, float& fx) {
    // Both kept trials sit at the same torque, as at the start of a search, where both are 0. The
    // new trial replaces one of them so that a slope can be formed.
    if (std::fabs(xb - xa) < 0.01f) {
        if (std::fabs(fx) < std::fabs(fa)) {
            xb = x;
            fb = fx;
        } else {
            xa = x;
            fa = fx;
        }
    } else if (std::fabs(fx) < std::fabs(fb)) {
        xa = xb;
        fa = fb;
        xb = x;
        fb = fx;
    } else if (std::fabs(fx) < std::fabs(fa)) {
        xa = x;
        fa = fx;
    }
    // Equal mismatches give no slope, and the secant below would divide by nearly 0.
    if (std::fabs(fb - fa) < 0.0001f) return true;
    float next;
    if (std::fabs(xb - xa) > 0.01f) {
        // Where the line through both trials crosses 0: mismatches 10 at torque 0 and 4 at torque
        // 60 have slope -0.1, so the next trial is 60 + 40 = 100.
        next = xb - fb / ((fb - fa) / (xb - xa));
    } else {
        next = (xb + xa) * 0.5f;
    }
    // The clutch torque must keep the sign of the initial mismatch, so a trial on the wrong side
    // is mirrored. The clamp comes after it, which keeps the result within the clutch's capacity.
    if (next * direction < 0.0f) next = -next;
    next = clampf(next, maxForce);
    if (std::fabs(x - next) < 0.0001f) return true;
    x = next;
    return false;
}

// --- engine ---

const float cEngineSim::kRpmFactor = 9.549296f;

// Rpm and angular velocity are two forms of one speed. Change them through this setter or
// setAngvel, or the gearbox, which reads rpm in one place and angular velocity in another, sees
// two different engines.
void cEngineSim::setRpm(float rpm) {
    mRpm = rpm;
    mAngularVelocity = rpm / kRpmFactor;
}

void cEngineSim::setAngvel(float angvel) {
    mAngularVelocity = angvel;
    mRpm = angvel * kRpmFactor;
}

void cEngineSim::setIdleRpm(float rpm) {
    mIdleRpm = rpm;
    mIdleAngularVelocity = rpm / kRpmFactor;
}

// The idle speed is a setting, not state, and survives the reset.
void cEngineSim::reset() {
    mAngularVelocity = 0.0f;
    mNextAngularVelocity = 0.0f;
    mRpm = 0.0f;
    mTorque = 0.0f;
    mClutchTorque = 0.0f;
}

// --- gearbox ---

void cGearBoxSim::init(BulletVehicleSim* vehicle, int gears, float reverseRatio, float rearEndRatio) {
    // Sets the reverse ratio only; forward ratios come through setRatio. The current gear is not
    // touched here either: it takes over the target, neutral, at the end of the next update.
    mRatios[kReverseGear] = reverseRatio;
    mGearCount = std::min(std::max(gears, 0), kMaxForwardGears);
    mVehicle = vehicle;
    mRearEndRatio = rearEndRatio;
    mClutch = 0.0f;
    mPreviousGear = 0;
    mTargetGear = 0;
}

void cGearBoxSim::setRatio(int gear, float ratio) {
    if (gear >= 0 && gear <= kReverseGear) mRatios[gear] = ratio;
}

// The clutch value given holds until the next update, which works it out again from the timer.
void cGearBoxSim::clutchSlip(float clutch, float timer) {
    mClutchTimer = timer;
    mClutch = clutch;
}

void cGearBoxSim::updateTransmissionTimers(float dt) {
    mUpShiftTimer = std::max(0.0f, mUpShiftTimer - dt);
    mDownShiftTimer = std::max(0.0f, mDownShiftTimer - dt);
    mClutchTimer = std::max(0.0f, mClutchTimer - dt);
    // The clutch closes linearly as the timer runs down: with 0.16 s left it is 0.5, and at 0 it
    // is fully closed.
    mClutch = mClutchTimer / kClutchTime;
}

void cGearBoxSim::update(float dt) {
    if (!mVehicle) return;
    updateTransmissionTimers(dt);
    // Has to follow the timers, which have just overwritten mClutch. Firm braking opens the
    // clutch, as does coasting below 1.1 times idle rpm, where closed wheels would drag the engine
    // under its idle speed.
    if (mVehicle->mBrake > 0.555f) mClutch = 1.0f;
    cEngineSim& engine = mVehicle->getEngine();
    if (mBrake == 0.0f && mThrottle == 0.0f && engine.getRpm() < 1.1f * engine.getIdleRpm()) mClutch = 1.0f;
    updateTransmission(dt);
    // A gear chosen in this step becomes current only here, so the shift code above sees one gear
    // throughout.
    mCurrentGear = mTargetGear;
}

// Requests a gear. Out-of-range numbers and the gear already targeted are ignored, so repeating a
// request does not restart the timers.
void cGearBoxSim::changeGear(eGearChangeMode::Enum mode, int gear) {
    if (gear < 0 || gear > kReverseGear) return;
    if (gear == mTargetGear) return;
    switch (mode) {
        case eGearChangeMode::Automatic:
            // Out of reverse an automatic change goes to neutral first, whatever gear was asked
            // for.
            if (mCurrentGear == kReverseGear) gear = 0;
            if (gear > mGearCount) return;
            mUpShiftTimer = kUpShiftTimer;
            mDownShiftTimer = kDownShiftTimer;
            break;
        case eGearChangeMode::Down:
            if (mCurrentGear == kReverseGear) return;
            // Down from neutral means reverse, whatever gear was passed; in reverse itself the
            // request is refused above.
            if (mCurrentGear == 0) gear = kReverseGear;
            mUpShiftTimer = kUpShiftTimer;
            mDownShiftTimer = kDownShiftTimer;
            break;
        case eGearChangeMode::Immediate:
            // Clearing the timers lets the automatic shift again at once, while the other modes
            // hold it for 0.5 s up and 0.75 s down.
            mUpShiftTimer = 0.0f;
            mDownShiftTimer = 0.0f;
            break;
        case eGearChangeMode::Delayed:
            mUpShiftTimer = kUpShiftTimer;
            mDownShiftTimer = kDownShiftTimer;
            break;
        default:
            break;
    }
    mPreviousGear = mCurrentGear;
    mTargetGear = gear;
}

// Chooses between reverse, braking, coasting and pulling. The difference of throttle and brake
// decides, so with both pedals down the stronger one wins, and differences from 0 to 0.01 change
// no gear.
void cGearBoxSim::updateTransmission(float dt) {
    const float d = mVehicle->mThrottle - mVehicle->mBrake;
    const float w = std::fabs(mVehicle->getDrivenWheelAngvel());
    const float brake = mVehicle->mBrake;
    if (mCurrentGear == kReverseGear) {
        if (brake > 0.9f && w < 3.0f) {
            mReverseRequest = false;
            changeGear(eGearChangeMode::Immediate, 1);
        } else if (d > 0.01f) {
            evaluateShifting(dt);
        }
        return;
    }
    if (brake > 0.9f && w < 6.0f) {
        // Stopping towards reverse: engaged once the timer has run out.
        if (!mReverseRequest) mReverseTimer = 0.3f;
        mReverseRequest = true;
        if (mReverseTimer < 0.0f) {
            changeGear(eGearChangeMode::Immediate, kReverseGear);
        } else {
            mReverseTimer -= dt;
        }
        return;
    }
    if (d < 0.0f) {
        // While braking only downshifts are considered. Gear 1 stays, as there is no forward gear
        // below it.
        if (mCurrentGear >= 2) {
            // The rpm the engine would have if locked to the shaft, not its present rpm, which can
            // differ while the clutch slips.
            const float rpm = getGearRatio() * mRearEndRatio * mVehicle->mDriveShaftSpeed * cEngineSim::kRpmFactor;
            const float torque = rpm > kUpShiftRpmLimit ? 0.0f : mVehicle->lookupTorque(rpm, 1.0f, dt);
            autotransmissionDown(rpm, torque, 1.0f, dt);
        }
        return;
    }
    if (d <= 0.01f) return;
    if (mCurrentGear == 0 && mUpShiftTimer <= 0.0f) {
        changeGear(eGearChangeMode::Automatic, 1);
    } else {
        evaluateShifting(dt);
    }
}

void cGearBoxSim::evaluateShifting(float dt) {
    const float s = mVehicle->mDriveShaftSpeed * mRearEndRatio * getGearRatio();
    const float engineSpeed = std::fabs(mVehicle->getEngine().getAngvel());
    // With the clutch open the engine need not turn with the wheels.
    if (mClutch >= 0.9f && (engineSpeed + 1.0f) / (std::fabs(s) + 1.0f) - 1.0f >= 0.05f) return;
    const float rpm = s * cEngineSim::kRpmFactor;
    const float torque = rpm > kUpShiftRpmLimit ? 0.0f : mVehicle->lookupTorque(rpm, 1.0f, dt);
    // Spinning wheels look fast without the car being so, and would trigger upshifts. Downshifts
    // are judged regardless. After an upshift the fresh down timer makes the second call return at
    // once.
    if (std::fabs(drivenWheelsSpinning()) < 0.444f) autotransmissionUp(rpm, torque, s, 1.0f, dt);
    autotransmissionDown(rpm, torque, 1.0f, dt);
}

float cGearBoxSim::upShiftFactor(int gear) {
    // Leaving gears 1 to 6 as tuned; 7 (and 8, the last) ask for the clear
    // gain of gear 5.
    static const float kFactors[9] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.2f, 0.0f, 1.2f, 1.2f};
    return gear >= 0 && gear <= kMaxForwardGears ? kFactors[gear] : 1.0f;
}

float cGearBoxSim::downShiftFactor(int gear) {
    // Into gears 0 to 5 as tuned; 6 to 8 ask for the gain of gear 5.
    static const float kFactors[9] = {0.0f, 1.0f, 1.0f, 1.0f, 1.1f, 1.2f, 1.2f, 1.2f, 1.2f};
    return gear >= 0 && gear <= kMaxForwardGears ? kFactors[gear] : 1.0f;
}

// Walks up from the current gear, carrying the rpm and torque of each accepted gear into the next
// comparison, and so can skip gears. It stops at the first gear that fails and requests the one
// before it, in a single change.
void cGearBoxSim::autotransmissionUp(float rpm, float torque, float shaftSpeed, float throttle, float dt) {
    if (!mVehicle || mUpShiftTimer > 0.0f) return;
    // Forward gears below the last one only: neutral and reverse have no gear above.
    if (mCurrentGear < 1 || mCurrentGear >= mGearCount) return;
    if (std::fabs(getGearRatio()) <= 0.01f) return;
    const float idle = mVehicle->getEngine().getIdleAngvel() * cEngineSim::kRpmFactor;
    const bool pulling = mVehicle->mThrottle > 0.0f;
    for (int g = mCurrentGear + 1;; ++g) {
        bool acceptable = false;
        float nextRpm = 0.0f, nextTorque = 0.0f;
        // A gear without a ratio is no gear to shift into.
        if (std::fabs(getRatio(g)) > 0.01f) {
            // Road speed is held, so rpm scales with the ratio: 6000 rpm at ratio 2.0 becomes 4500
            // at 1.5. Dividing is allowed because the starting ratio and each accepted one were
            // checked against 0.
            nextRpm = rpm / getRatio(g - 1) * getRatio(g);
            nextTorque = nextRpm < kUpShiftRpmLimit ? mVehicle->lookupTorque(nextRpm, throttle, dt) : 0.0f;
            if (pulling && torque > 0.0f) {
                // Either the wheel torque gains by the gear's factor with the engine above idle,
                // or the engine is past the redline and the next gear gives at least the same
                // engine torque. The second way works even when wheel torque drops.
                acceptable =
                    (nextTorque * getRatio(g) > torque * getRatio(g - 1) * upShiftFactor(g - 1) && nextRpm > idle) ||
                    (rpm > kRedlineRpm && nextTorque >= torque);
            } else {
                acceptable = nextRpm > idle && rpm > kRedlineRpm;
            }
        }
        if (acceptable && g >= mGearCount) {
            changeGear(eGearChangeMode::Automatic, g);
            return;
        }
        if (!acceptable) {
            // Gears before g passed, so the last of them is taken. If the first candidate failed,
            // no change is requested and the timers keep running.
            if (g - 1 != mCurrentGear) changeGear(eGearChangeMode::Automatic, g - 1);
            return;
        }
        rpm = nextRpm;
        torque = nextTorque;
    }
}

// Looks through the lower forward gears for a better one. Unlike the upshift it does not stop at a
// gear that fails: a still lower gear may qualify, measured against the best found so far.
void cGearBoxSim::autotransmissionDown(float rpm, float torque, float throttle, float dt) {
    if (!mVehicle || mDownShiftTimer > 0.0f) return;
    if (mCurrentGear < 2 || mCurrentGear > mGearCount) return;
    if (std::fabs(getGearRatio()) <= 0.01f) return;
    const float idle = mVehicle->getEngine().getIdleAngvel() * cEngineSim::kRpmFactor;
    int from = mCurrentGear;
    for (int h = mCurrentGear - 1; h >= 1; --h) {
        if (std::fabs(getRatio(h)) <= 0.01f) continue;
        const float nextRpm = rpm / getRatio(from) * getRatio(h);
        const float nextTorque = nextRpm < kDownShiftRpmLimit ? mVehicle->lookupTorque(nextRpm, throttle, dt) : 0.0f;
        bool good;
        if (throttle > 0.0f && torque >= 0.0f) {
            // The lower gear must multiply torque enough to beat the present one by its factor,
            // and must stay below 4500 rpm so that it does not lead straight back to an upshift.
            good = nextRpm < 4500.0f && nextTorque * getRatio(h) > torque * getRatio(from) * downShiftFactor(h);
        } else {
            good = rpm < idle && nextRpm < 4575.0f;
        }
        if (good) {
            from = h;
            rpm = nextRpm;
            torque = nextTorque;
        }
    }
    if (from != mCurrentGear) changeGear(eGearChangeMode::Down, from);
}

float cGearBoxSim::drivenWheelsSpinning() const {
    if (!mVehicle) return 0.0f;
    int n = 0;
    float ratioSum = 0.0f, slipSum = 0.0f;
    for (const BulletWheelSim* wheel : mVehicle->getWheels()) {
        if (wheel->mDriveRatio == 0.0f || wheel->mLoad <= 0.0f) continue;
        ++n;
        ratioSum += wheel->mDriveRatio;
        slipSum += wheel->mDriveRatio * std::fabs(wheel->mSlipRatio);
    }
    // With no driven wheel on the ground the large value stands for full spin and blocks upshifts.
    if (n == 0) return 1000.0f;
    return ratioSum > 0.0f ? slipSum / ratioSum : 0.0f;
}

void cGearBoxSim::reset() {
    mCurrentGear = 0;
    mPreviousGear = 0;
    mTargetGear = 0;
    mReverseRequest = false;
    mUpShiftTimer = 0.0f;
    mDownShiftTimer = 0.0f;
    mReverseTimer = 0.0f;
    // Clearing the timer is enough to close the clutch, since the next update derives mClutch from
    // it.
    mClutchTimer = 0.0f;
}

// --- differential ---

float Differential::getLock(float speedA, float speedB) {
    switch (mType) {
        case CLOSED:
            return 1.0f;
        case LSD:
            // The lock of a limited-slip differential depends on how far the two speeds are apart,
            // not on which side is faster.
            return lookupTable(std::fabs(speedA - speedB), mLockTable);
        default:
            return 0.0f;
    }
}

// --- drive train ---

void cDriveTrainSim::solveWheel(BulletWheelSim* wheel, float driveTorque, float dt) {
    const float k = dt / wheel->mInertia;
    const float p = k * wheel->mRoadTorque;
    const float q = k * wheel->mBrakeTorque;
    const float d = k * driveTorque;
    // Treats the tyre's change of torque with spin implicitly: a negative steepness makes s larger
    // than 1 and damps the step, so a stiff tyre does not make the spin oscillate at a large dt.
    const float s = 1.0f - wheel->mFunctionSteepness * k;
    const float w = wheel->mAngularVelocity;
    const float minus = w + (p - q + d) / s;
    const float plus = w + (p + q + d) / s;
    float next;
    // From w = 1 with no other torque and s = 1, a brake step q of 0.4 gives minus = 0.6, which is
    // kept. With q = 3, minus is -2 and plus is 4: neither fits its direction, so the wheel stops
    // instead of being thrown into reverse.
    if (minus > 0.0f) {
        next = plus < 0.0f ? 0.0f : minus;
    } else if (plus < 0.0f) {
        next = plus;
    } else {
        next = 0.0f;  // the brake holds the wheel
    }
    wheel->mNextAngularVelocity = next;
    wheel->mFrameAvChange = next - w;
}

void cDriveTrainSim::calculateDifferential(int wheelA, int wheelB, float dt) {
    if (!mVehicle) return;
    const std::vector<BulletWheelSim*>& wheels = mVehicle->getWheels();
    const int n = static_cast<int>(wheels.size());
    if (wheelA < 0 || wheelB < 0 || wheelA >= n || wheelB >= n) return;
    BulletWheelSim* a = wheels[wheelA];
    BulletWheelSim* b = wheels[wheelB];
    // Index 0 marks the front axle, so callers must pass the front pair as (0, 1); any other pair
    // uses the rear differential.
    Differential& diff = wheelA == 0 ? mFrontDifferential : mRearDifferential;

    // Each wheel's road torque bounds its own term, and each wheel's brake
    // sign follows its own spin, so that the axle behaves the same whichever
    // wheel is A.
    const float mA =
        clampf(a->mRoadTorque + (a->mNextAngularVelocity - a->mAngularVelocity) * 0.5f * a->mFunctionSteepness,
               std::fabs(a->mRoadTorque));
    const float mB =
        clampf(b->mRoadTorque + (b->mNextAngularVelocity - b->mAngularVelocity) * 0.5f * b->mFunctionSteepness,
               std::fabs(b->mRoadTorque));
    const float wA = a->mAngularVelocity, nA = a->mNextAngularVelocity;
    const float wB = b->mAngularVelocity, nB = b->mNextAngularVelocity;
    float sA;
    if (wA * nA < 0.0f) {
        sA = (std::fabs(nA) - std::fabs(wA)) / (std::fabs(nA) + std::fabs(wA));
    } else {
        sA = -signOf(wA);
    }
    const float sB = wB * nB > 0.0f ? -signOf(wB) : 0.0f;
    const float u = (sA * a->mBrakeTorque + mA - (mB + sB * b->mBrakeTorque)) * 0.25f;

    const float lock = diff.getLock(nA, nB);
    float locking = 0.0f;
    if (lock > 0.001f) {
        const float x = dt / ((a->mInertia + b->mInertia) * 0.5f);
        const float kA = -x * a->mFunctionSteepness;
        const float kB = -x * b->mFunctionSteepness;
        const float xA = x / (kA + 1.0f);
        const float xB = x / (kB + 1.0f);
        // The speed each wheel would reach with its tyre pulling it towards free rolling, a
        // weighted mean: 10 rad/s with a free speed of 12 and kA = 1 gives 11.
        const float phiA = (wA + kA * a->mFreeRollingSpeed) / (kA + 1.0f);
        const float phiB = (wB + kB * b->mFreeRollingSpeed) / (kB + 1.0f);
        // The torque that would bring both wheels to one speed, from the gap between their
        // predicted speeds divided by their joint response, then scaled by the lock and held
        // within the differential's limits.
        locking = ((phiB - phiA - a->mCenterDiffTorque * (xA - xB)) / (xA + xB) - u) * lock;
        locking = std::min(std::max(locking, diff.mMinLockingTorque), diff.mMaxLockingTorque);
    }
    // The new value mirrors the old one about u, so the mean of the two is u. The result therefore
    // depends on the value left by the preceding call, and repeating the call is not harmless.
    a->mDiffTorque = 2.0f * u - a->mDiffTorque;
    b->mDiffTorque = -2.0f * u - b->mDiffTorque;
    // Equal and opposite, so locking moves torque across the axle without adding any.
    a->mLockingTorque = locking;
    b->mLockingTorque = -locking;
}

void cDriveTrainSim::calculateCenterDifferential(float torque, float dt) {
    if (!mVehicle) return;
    const std::vector<BulletWheelSim*>& w = mVehicle->getWheels();
    if (w.size() != 4) return;
    const float bias = mCenterDifferential.mBias;
    // The bias is the front share and must lie strictly between 0 and 1, since both q and 1 / q
    // are used. The weights cA and cB add up to 1: a bias of 0.5 gives 0.5 each, 0.6 gives about
    // 0.69 and 0.31.
    const float q = bias / (1.0f - bias);
    const float cA = q / (q + 1.0f / q);
    const float cB = (1.0f / q) / (q + 1.0f / q);
    const float fr = mVehicle->getGearBox().getGearRatio() * mVehicle->getGearBox().getRearEndRatio();

    const double front = static_cast<double>(w[0]->mRoadTorque) + w[1]->mRoadTorque -
                         w[0]->mBrakeTorque * signOf(static_cast<double>(w[0]->mNextAngularVelocity)) -
                         w[1]->mBrakeTorque * signOf(static_cast<double>(w[1]->mNextAngularVelocity));
    const double rear = static_cast<double>(w[2]->mRoadTorque) + w[3]->mRoadTorque -
                        w[2]->mBrakeTorque * signOf(static_cast<double>(w[2]->mNextAngularVelocity)) -
                        w[3]->mBrakeTorque * signOf(static_cast<double>(w[3]->mNextAngularVelocity));
    const float F = static_cast<float>(front), R = static_cast<float>(rear);
    // The road torque terms cancel between V and W, so together they carry exactly -torque * fr.
    // Callers pass the clutch torque negated, which makes that sum positive for a positive torque
    // and ratio.
    float V = -torque * bias * fr - 0.5f * R * cB + 0.5f * F * cA;
    float W = -torque * (1.0f - bias) * fr - 0.5f * F * cA + 0.5f * R * cB;

    const float lock = mCenterDifferential.getLock((w[0]->mNextAngularVelocity + w[1]->mNextAngularVelocity) * 0.5f,
                                                   (w[2]->mNextAngularVelocity + w[3]->mNextAngularVelocity) * 0.5f);
    if (lock > 0.001f) {
        const float X =
            dt /
            ((2.0f * (w[2]->mInertia + w[3]->mInertia) * (1.0f - bias) + (w[0]->mInertia + w[1]->mInertia) * bias) *
             0.25f);
        float x[4], phi[4];
        for (int i = 0; i < 4; ++i) {
            const float k = -w[i]->mFunctionSteepness * X;
            x[i] = X / (k + 1.0f);
            phi[i] = (w[i]->mAngularVelocity + k * w[i]->mFreeRollingSpeed) / (k + 1.0f);
        }
        const float denominator = ((x[0] + x[1] + x[2] + x[3]) - 0.5f * (F - R)) * lock;
        // A zero denominator leaves the centre open for the step.
        float Z = 0.0f;
        if (denominator != 0.0f) {
            Z = (phi[2] + phi[3] - phi[0] - phi[1] + 0.25f * torque * (x[0] + x[1] - x[2] - x[3])) / denominator;
        }
        Z = std::min(std::max(Z, mCenterDifferential.mMinLockingTorque), mCenterDifferential.mMaxLockingTorque);
        // Locking shifts torque between the axles and keeps their sum.
        V += Z;
        W -= Z;
    }
    // Replaces the shares calculateDriveTrain set from mDrivePercent; each axle's torque is split
    // evenly over its two wheels.
    w[0]->mCenterDiffTorque = V * 0.5f;
    w[1]->mCenterDiffTorque = V * 0.5f;
    w[2]->mCenterDiffTorque = W * 0.5f;
    w[3]->mCenterDiffTorque = W * 0.5f;
}

void cDriveTrainSim::calculateDriveTrain(float dt) {
    mClutchPasses = 0;
    if (!mVehicle) return;
    const std::vector<BulletWheelSim*>& wheels = mVehicle->getWheels();
    const size_t n = wheels.size();
    cEngineSim& engine = mVehicle->getEngine();
    cGearBoxSim& gearbox = mVehicle->getGearBox();
    const float clutchTorque = engine.mClutchTorque;
    const float gearRatio = gearbox.getGearRatio();
    const float rearEnd = gearbox.getRearEndRatio();
    const float fr = gearRatio * rearEnd;
    const float engineTorque = mVehicle->mEngineTorque;
    const float inertia = engine.getInertia();

    // The centre differential takes part only when there are exactly four wheels and each is
    // driven now.
    bool allFourDriven = n == 4;
    for (size_t i = 0; i < n && allFourDriven; ++i) allFourDriven = wheels[i]->mDrivenNow;

    auto differentials = [&](float torque) {
        // The centre split has to come first, because the axle differentials read
        // mCenterDiffTorque when they work out their locking torque.
        if (allFourDriven) calculateCenterDifferential(torque, dt);
        for (size_t j = 0; j + 1 < n; j += 2) {
            if (wheels[j]->mDrivenNow && wheels[j + 1]->mDrivenNow) {
                calculateDifferential(static_cast<int>(j), static_cast<int>(j + 1), dt);
            }
        }
    };

    // Starts from the clutch torque held by the engine, to give the differentials a load to work
    // with before this step's torque is known.
    for (BulletWheelSim* wheel : wheels) {
        wheel->mCenterDiffTorque = wheel->mDrivenNextFrame ? clutchTorque * fr * wheel->mDrivePercent : 0.0f;
    }
    differentials(-clutchTorque);

    // The wheels on their own, the engine on its own.
    float sum = 0.0f;
    for (BulletWheelSim* wheel : wheels) {
        // The centre torque is left out here, so this is the spin without the clutch's drive.
        solveWheel(wheel, wheel->mDiffTorque + wheel->mLockingTorque, dt);
        if (wheel->mDrivenNow) sum += -wheel->mNextAngularVelocity * wheel->mDriveRatioActual;
    }
    // Wheel spin is negated because a wheel rolling forward turns negatively. mDriveRatioSum
    // divides here and in each pass below, so it must not be 0.
    const float decoupledShaft = sum / mVehicle->mDriveRatioSum * rearEnd;
    const float decoupledEngine = engine.getAngvel() + dt * engineTorque / inertia;
    // Positive when the wheels would turn the engine faster than it turns by itself. Its sign
    // fixes the direction of the clutch torque for the whole search.
    const float slip0 = decoupledShaft * gearRatio - decoupledEngine;

    // With the drive not engaged both sides keep their own speeds, and mClutchPasses stays 0.
    if (!mVehicle->isDriveEngaged()) {
        engine.mNextAngularVelocity = decoupledEngine;
        mShaftSpeed = decoupledShaft;
        return;
    }

    // The capacity falls as the clutch opens: 0.9 of mClutchForce when fully closed, 0.4 of it at
    // 0.5.
    const float maxForce = (0.9f - gearbox.getClutch()) * mClutchForce;
    // The passes below overwrite the next speeds, so the decoupled ones are kept for the fallback
    // at the end.
    for (BulletWheelSim* wheel : wheels) {
        if (wheel->mDrivenNextFrame) wheel->mSavedNextAngularVelocity = wheel->mNextAngularVelocity;
    }
    // Begins at the magnitude of the engine's stored clutch torque, which saves passes while
    // driving steadily, with the sign that reduces the present mismatch.
    float x = clampf(std::copysign(std::fabs(clutchTorque), slip0), maxForce);
    float xa = 0.0f, xb = 0.0f, fa = slip0, fb = slip0, fx = 0.0f;
    for (int pass = 1; pass <= kMaxClutchPasses; ++pass) {
        mClutchPasses = pass;
        for (BulletWheelSim* wheel : wheels) {
            // Each pass has to set the shares anew from its own trial, since the centre
            // differential may have replaced those of the pass before.
            wheel->mCenterDiffTorque = wheel->mDrivenNextFrame ? x * fr * wheel->mDrivePercent : 0.0f;
        }
        differentials(-x);
        float shaft = 0.0f;
        for (BulletWheelSim* wheel : wheels) {
            if (!wheel->mDrivenNextFrame) continue;
            solveWheel(wheel, wheel->mCenterDiffTorque + wheel->mDiffTorque + wheel->mLockingTorque, dt);
            shaft += -wheel->mNextAngularVelocity * wheel->mDriveRatioActual;
        }
        mShaftSpeed = shaft / mVehicle->mDriveRatioSum * rearEnd;
        fx = mShaftSpeed * gearRatio - engine.mNextAngularVelocity;
        // The same torque acts on both sides: it speeds the engine up while, through a positive
        // overall ratio, it slows the shaft down, which closes a positive mismatch.
        engine.mNextAngularVelocity = engine.getAngvel() + dt * (engineTorque + x) / inertia;
        if (std::fabs(fx) <= 0.0001f || pass == kMaxClutchPasses) break;
        if (calcClutchForce(maxForce, x, xa, xb, slip0, fa, fb, fx)) break;
    }
    // The clutch made the mismatch no smaller, on either side: the decoupled
    // result stands. The search's residual lags the engine by a pass and can
    // overshoot far past the root; that must not reach the wheels either.
    if (std::fabs(fx) >= std::fabs(slip0)) {
        engine.mNextAngularVelocity = decoupledEngine;
        mShaftSpeed = decoupledShaft;
        for (BulletWheelSim* wheel : wheels) {
            if (wheel->mDrivenNextFrame) wheel->mNextAngularVelocity = wheel->mSavedNextAngularVelocity;
        }
    }
}

// --- tyre model ---

cPacejka::cPacejka() {
    static const float kDefaults[kParams] = {
        1.3f, 0.0f,    1.3f,   10.0f,   23.35f, 0.0f,    0.0f,    0.0f, 0.0f, 0.0f,  // 0-9
        0.0f, 6650.0f, 1.001f, 0.0009f, 1.0f,   2063.0f, 3765.0f, 0.0f, 0.0f, 0.0f,  // 10-19
        0.0f, 1.0f,    1.0f,   1.0f,    0.0f,   0.0f,    10.0f,   0.0f, 0.1f, 0.0f,  // 20-29
        0.5f, 0.0f,    0.0f,   2000.0f, 0.0f,   0.0f,    1.0f,    1.0f, 1.0f, 1.0f,  // 30-39
        1.0f,                                                                        // 40
    };
    std::copy(kDefaults, kDefaults + kParams, mP);
}

float cPacejka::getParam(int id) const { return id >= 0 && id <= 36 ? mP[id] : 0.0f; }

// An id outside 0 to 37 is ignored without notice. Slot 37 is also written by setMultipliers, so
// the later call wins.
void cPacejka::setParam(int id, float value) {
    if (id >= 0 && id <= 37) mP[id] = value;
}

void cPacejka::setMultipliers(float c, float friction, float rolling) {
    mP[37] = c;
    mP[38] = friction;
    mP[39] = rolling;
}

// Limits x to about max, mixing a hard cap with a smooth arctangent curve; blend 0 is all cap, 1
// all curve. The curve starts with slope 1 and nears max slowly: x = 1, max = 1, blend 0.5 gives
// 0.5 + 0.32 = 0.82.
float cPacejka::calculateEffectiveLoad(float x, float max, float blend) {
    const float linear = (1.0f - blend) * std::min(x, max);
    if (max == 0.0f) return linear;  // no saturating part to blend in
    return linear + blend * max * (2.0f / kPi) * std::atan((kPi / 2.0f) * x / max);
}

float cPacejka::pacejkaForce(float slip, float load, float velocity, float stiffness) {
    const float speedDenominator = mP[33] + std::fabs(velocity);
    if (speedDenominator == 0.0f) return 0.0f;
    // Grip fades with speed: with the default mP[33] of 2000, a velocity of 50 leaves 2000 / 2050,
    // about 98 percent.
    const float mu = (mP[2] * mP[40] * mP[38] + load * mP[1]) * mP[33] / speedDenominator;
    const float shapeDenominator = mP[0] * mu;
    if (shapeDenominator == 0.0f) return 0.0f;  // no grip, or no shape
    // Dividing by shape and grip cancels them again near zero slip, where with mP[37] at 1 the
    // force rises as load * stiffness * slip. Grip then sets the peak, not the initial slope.
    const float x = (slip + load * mP[9] + mP[10]) * stiffness / shapeDenominator;
    const float theta = std::atan(x);
    const float e = mP[6] * load * load + mP[7] * load + mP[8];
    const float y = x + e * (theta - x);
    const float force = mu * load * std::sin(mP[0] * mP[37] * std::atan(y));
    // Only a magnitude is returned; the caller gives the force its direction.
    return force < 0.0f ? 0.0f : force;
}

void cPacejka::calculate(float load, BulletWheelSim* wheel, const btMatrix3x3& basis, const btVector3&) {
    const float alpha = wheel->mSlipAngle;
    const float kappa = wheel->mSlipRatio;
    const float sinAlpha = std::sin(alpha);
    int mode;
    float slip;
    // Three cases: no longitudinal slip uses the slip angle alone, a slip ratio of almost exactly
    // 1 uses the ratio alone, and anything else combines the two.
    if (kappa == 0.0f) {
        slip = std::fabs(alpha);
        mode = 0;
    } else if (std::fabs((1.0f - kappa) / kappa) < 0.0001f) {
        slip = std::fabs(kappa);
        mode = 2;
    } else {
        mode = 1;
        const float r = std::sqrt(kappa * kappa + sinAlpha * sinAlpha);
        // Positive slip ratios count for a little more than negative ones: with mP[28] at 0.1 and
        // no side slip, 0.5 becomes about 0.546 and -0.5 about 0.454. The floor leaves at least a
        // tenth of r, so the slip stays positive.
        slip = r + std::max(signOf(kappa) * calculateEffectiveLoad(std::fabs(kappa), 1.0f, 0.5f) * mP[28], -0.9f * r);
    }

    const float effectiveLoad = calculateEffectiveLoad(load, mP[11], mP[14]);
    if (slip <= 0.0f) {
        wheel->mCombinedSlip = slip;
        return;
    }
    const float loadDenominator = load + mP[16];
    // Stiffness is full up to a load of mP[15], then falls: by default a load of 7891 gives 5828 /
    // 11656 = 0.5.
    const float fallOff = loadDenominator != 0.0f ? std::min(1.0f, (mP[15] + mP[16]) / loadDenominator) : 1.0f;
    const float k1 = fallOff * mP[4];
    const float stiffness = std::max(k1, mP[21] - mP[3] * effectiveLoad);
    const float force = pacejkaForce(slip, effectiveLoad, wheel->mLongitudinalVelocity, stiffness);

    float lateral, longitudinal;
    const float combined = kappa * kappa + sinAlpha * sinAlpha;
    if (mode == 1 && combined > 0.00001f) {
        const float length = std::sqrt(combined);
        // The force is split by the direction of the slip, so lateral and longitudinal parts share
        // one grip budget instead of each getting all of it.
        lateral = sinAlpha / length;
        longitudinal = -kappa / length;
    } else if (mode == 0) {
        lateral = signOf(alpha);
        longitudinal = 0.0f;
    } else {
        lateral = sinAlpha;
        longitudinal = std::cos(alpha) * -signOf(kappa);
    }

    wheel->mCombinedSlip = slip;
    const float lateralForce = force * lateral * mP[36];
    const float longitudinalForce = force * longitudinal;
    // This and the road torque are added to, not set, so they build up over calls and need
    // clearing between steps. The minus sign matches the spin convention of the drive train, and
    // the radius must not be 0.
    wheel->mFreeRollingSpeed += -wheel->mLongitudinalVelocity / wheel->mRadius;
    wheel->mRoadTorque += longitudinalForce * wheel->mRadius;
    const float rolling = effectiveLoad * wheel->mLongitudinalVelocity * mP[13] * mP[39];

    // Ground-aligned axes in wheel space. The lateral axis is z x n, so that
    // with the ground below the wheel the side force works against the
    // sideways slip and the longitudinal force against the wheel's slip.
    const btVector3 normalWS = wheel->getGroundNormal();
    // The dot products with the basis columns turn the world normal into the wheel's own axes.
    const btVector3 n(basis.getColumn(0).dot(normalWS), basis.getColumn(1).dot(normalWS),
                      basis.getColumn(2).dot(normalWS));
    btVector3 side = btVector3(0, 0, 1).cross(n);
    // A normal along the wheel's z axis leaves no lateral direction, and normalizing would divide
    // by 0. Only the tyre force is zeroed; the road torque was already added.
    if (side.length2() < SIMD_EPSILON) {
        wheel->mTyreForce.setValue(0, 0, 0);
        return;
    }
    side.normalize();
    btVector3 along = side.cross(n);
    if (along.length2() < SIMD_EPSILON) {
        wheel->mTyreForce.setValue(0, 0, 0);
        return;
    }
    along.normalize();
    // For n = (0, 1, 0) side is (-1, 0, 0) and along is (0, 0, -1), so rolling resistance at a
    // positive velocity pushes towards -z, against the motion.
    wheel->mTyreForce = side * lateralForce + along * (rolling - longitudinalForce);
}
