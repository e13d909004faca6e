#include "platform/android/jni/AppDirector.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Profiler.h"
#include "Core/loop/TaskManager.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/AppShell.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "platform/android/jni/ShellJni.h"

#include <cstdlib>
#include <cstring>

namespace {

// The smoothing memory, kept for the process (not per director): the
// previous and the one-before-previous clamped frame times.
float gPreviousDelta = 0.0f;
float gPreviousDelta2 = 0.0f;

int gDeviceResetCountdown = 0;

// Made by the director's init and kept for the process (shared only when its Java class exists).
ControllerDispatcher* gControllerDispatcher = nullptr;

const double kPausedInterval = 0.25;
const float kMaxDeltaTime = 0.2f;
const float kSmoothingFactor = 0.33333f;
const float kStandardGravity = 9.80665f;

}  // namespace

// --- accelerometer -----------------------------------------------------------

void AppAccelerometer::setDelegate(AccelerationListener* listener) {
    mListener = listener;
    if (listener) {
        enableAccelerometerJNI();
    } else {
        disableAccelerometerJNI();
    }
}

void AppAccelerometer::setAccelerometerInterval(float seconds) { setAccelerometerIntervalJNI(seconds); }

void AppAccelerometer::update(float x, float y, float z, int64_t timestamp) {
    if (!mListener) return;
    const double g = static_cast<double>(kStandardGravity);
    mLast.x = -(static_cast<double>(x) / g);
    mLast.y = -(static_cast<double>(y) / g);
    mLast.z = -(static_cast<double>(z) / g);
    mLast.timestamp = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(timestamp)));
    mListener->didAccelerate(&mLast);
}

// --- director ----------------------------------------------------------------

AppDirector* AppDirector::sharedDirector() {
    if (!getSingleton()) (new AppLoopDirector())->init();
    return getSingleton();
}

AppDirector::~AppDirector() { delete mAccelerometer; }

void AppDirector::init() {
    mAccelerometer = new AppAccelerometer();
    if (!gControllerDispatcher) gControllerDispatcher = new ControllerDispatcher();
}

AppAccelerometer* AppDirector::getAccelerometer() { return mAccelerometer; }

void AppDirector::setAccelerometer(AppAccelerometer* accelerometer) {
    if (accelerometer != mAccelerometer) {
        delete mAccelerometer;
        mAccelerometer = accelerometer;
    }
}

float AppDirector::getDeltaTime() { return mDeltaTime; }

void AppDirector::didAccelerate(Acceleration* a) {
    if (!a) return;
    queueEvent(AppEvent::make(eAppEvent::Acceleration, AppEvent::bits(static_cast<float>(a->x)),
                              AppEvent::bits(static_cast<float>(a->y)), AppEvent::bits(static_cast<float>(a->z))));
}

void AppDirector::setOpenGLView(AppGlViewBase* view) {
    // The view is not the director's: the shared one is a static object, and
    // deleting the view it replaces would free what it does not own.
    if (view != mGlView) mGlView = view;
}

void AppDirector::setClock(ClockFunction clock, void* user) {
    mClock = clock;
    mClockUser = user;
}

uint64_t AppDirector::readClock(bool advance, bool* exists) const {
    if (mClock) {
        if (exists) *exists = true;
        return mClock(mClockUser, advance);
    }
    const bool timer = Orvo::cTimer::getSingleton() != nullptr;
    if (exists) *exists = timer;
    return timer ? Orvo::cTimer::getPC() : 0;
}

void AppDirector::resetDeltaTimeSmoothing() {
    gPreviousDelta = 0.0f;
    gPreviousDelta2 = 0.0f;
}

void AppDirector::calculateDeltaTime() {
    bool haveClock = false;
    const uint64_t now = readClock(true, &haveClock);
    mDeltaTime = 0.0f;
    if (mNextDeltaTimeZero) {
        mNextDeltaTimeZero = false;
    } else if (haveClock) {
        // Signed: a clock that went back gives 0, not a huge unsigned difference.
        const int64_t micros = static_cast<int64_t>(now - mLastFrameTime);
        const float dt = static_cast<float>(static_cast<double>(micros) / 1000000.0);
        mDeltaTime = dt > 0.0f ? dt : 0.0f;
    }
    if (mDeltaTime > kMaxDeltaTime) mDeltaTime = kMaxDeltaTime;
    if (mDeltaTimeSmoothing) {
        const float raw = mDeltaTime;
        mDeltaTime = (gPreviousDelta2 + gPreviousDelta + raw) * kSmoothingFactor;
        gPreviousDelta2 = gPreviousDelta;
        gPreviousDelta = raw;
    }
    mLastFrameTime = now;
}

void AppDirector::drawScene() {
    calculateDeltaTime();
    if (AppShell* app = AppShell::sharedApplication()) app->step(mDeltaTime);
    // The statistics overlay needs the GUI's label; without one nothing is counted.
    if (mStatsLabel) {
        ++mFrames;
        mAccumDt += mDeltaTime;
    }
    if (mGlView && !mPaused) mGlView->swapBuffers();
    Orvo::ProfileNextFrame();
}

void AppDirector::pause() {
    if (mPaused) return;
    mPauseEvent.raiseNow();
    mOldAnimationInterval = mAnimationInterval;
    setAnimationInterval(kPausedInterval);
    mPaused = true;
}

void AppDirector::resume() {
    if (!mPaused) return;
    mResumeEvent.raiseNow();
    setAnimationInterval(mOldAnimationInterval);
    mLastFrameTime = readClock(false);
    mPaused = false;
    mDeltaTime = 0.0f;
}

void AppDirector::onGraphicsDeviceReset() {
    if (Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton()) engine->resetGraphicsDevice();
}

void AppDirector::end() {
    if (AppShell* app = AppShell::sharedApplication()) app->applicationDidEnterBackground();
    std::exit(0);
}

void AppDirector::setAccelerometerEnabled(bool enabled) {
    if (mAccelerometer) mAccelerometer->setDelegate(enabled ? this : nullptr);
}

bool AppDirector::dispatchKeypadMSG(int message) {
    if (message == 1) queueEvent(AppEvent::make(eAppEvent::KeyDown, AppEvent::bits(kAppKeyBack), 0));
    return true;
}

void AppDirector::dispatchInsertText(const char* text, size_t length) {
    if (!text) return;
    for (size_t at = 0; at < length; at += 8) {
        const size_t n = length - at < 8 ? length - at : 8;
        unsigned char piece[8] = {};
        std::memcpy(piece, text + at, n);
        uint32_t lo, hi;
        std::memcpy(&lo, piece, 4);
        std::memcpy(&hi, piece + 4, 4);
        queueEvent(AppEvent::make(eAppEvent::Text, lo, hi, static_cast<uint32_t>(n)));
    }
}

void AppDirector::dispatchDeleteBackward() { queueEvent(AppEvent::make(eAppEvent::DeleteBackward)); }

void AppDirector::dispatchKeyboardWillShow(void*) { queueEvent(AppEvent::make(eAppEvent::KeyboardWillShow)); }

void AppDirector::dispatchKeyboardWillHide(void*) { queueEvent(AppEvent::make(eAppEvent::KeyboardWillHide)); }

// --- loop director -----------------------------------------------------------

void AppLoopDirector::setAnimationInterval(double seconds) {
    mAnimationInterval = seconds;
    if (!mInvalid) {
        stopAnimation();
        startAnimation();
    }
}

void AppLoopDirector::stopAnimation() { mInvalid = true; }

void AppLoopDirector::startAnimation() {
    mLastFrameTime = readClock(false);
    mInvalid = false;
    if (AppShell* app = AppShell::sharedApplication()) app->setAnimationInterval(mAnimationInterval);
}

void AppLoopDirector::mainLoop() { drawScene(); }

// --- device reset --------------------------------------------------------------

bool handleDeviceReset() {
    if (gDeviceResetCountdown <= 0) return false;
    --gDeviceResetCountdown;
    if (gDeviceResetCountdown == 0) {
        AppDirector::sharedDirector()->onGraphicsDeviceReset();
        hideLoadingWindowJNI();
    }
    return true;
}

void setDeviceResetCountdown(int frames) { gDeviceResetCountdown = frames; }

int getDeviceResetCountdown() { return gDeviceResetCountdown; }

void handleSurfaceRecreated() {
    if (Orvo::cTaskManager* tasks = Orvo::cTaskManager::getSingleton()) tasks->setCurrentThreadAsMainThread();
    showLoadingWindowJNI("Zindle Brask");
    setDeviceResetCountdown(30);
}
