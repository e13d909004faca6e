/*
 * Drives the game's frames and turns platform input into queued events. Each drawScene measures a
 * frame time, steps the shared application with it, refreshes the optional statistics and swaps
 * the buffers. Accelerometer samples, keys and text do not act at once: they are packed into
 * AppEvent records that wait in the queue for getEvent. Whatever interrupts the frame pace (start,
 * resume) has to read the clock again, or the gap would count as frame time. A separate
 * process-wide countdown covers the frames after a surface is re-created.
 */
#include "platform/android/jni/AppDirector.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Profiler.h"
#include "Core/loop/TaskManager.h"
#include "renderer/render_layer/RenderRoot.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/AppShell.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "platform/android/jni/ShellJni.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The smoothing memory, kept for the process (not per director): the
// previous and the one-before-previous clamped frame times.
float gPreviousDelta = 0.0f;
float gPreviousDelta2 = 0.0f;

// Frames still to skip; 0 or less means that no reset is pending.
int gDeviceResetCountdown = 0;

// Made by the director's init and kept for the process (shared only when its Java class exists).
ControllerDispatcher* gControllerDispatcher = nullptr;

// Seconds per frame while paused, so about 4 frames a second.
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

// Dividing by standard gravity turns m/s² into g: a z of 9.80665 is stored as -1.0. The listener
// gets a pointer to mLast, which the next sample overwrites, so it must copy what it wants to
// keep.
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
    // init is a separate call because it is virtual and would not reach an override from inside
    // the base constructor.
    if (!getSingleton()) (new AppLoopDirector())->init();
    return getSingleton();
}

AppDirector::~AppDirector() { delete mAccelerometer; }

void AppDirector::init() {
    mAccelerometer = new AppAccelerometer();
    if (!gControllerDispatcher) gControllerDispatcher = new ControllerDispatcher();
}

AppAccelerometer* AppDirector::getAccelerometer() { return mAccelerometer; }

// Takes ownership: the old accelerometer is deleted here and the new one by the destructor. The
// comparison keeps a repeated call with the same pointer from deleting the object still in use.
// The old one's listener is not carried over.
void AppDirector::setAccelerometer(AppAccelerometer* accelerometer) {
    if (accelerometer != mAccelerometer) {
        delete mAccelerometer;
        mAccelerometer = accelerometer;
    }
}

float AppDirector::getDeltaTime() { return mDeltaTime; }

// Queues the three axes as float bit patterns, which AppEvent::asFloat turns back; the timestamp
// is not passed on.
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

// Only a clock set through setClock sees `advance`; the engine timer ignores it. `exists` tells a
// missing timer from a clock that really reads 0.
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
    // The request holds for one frame. The clock reading is still stored at the end, so the
    // following frame is measured from this one.
    if (mNextDeltaTimeZero) {
        mNextDeltaTimeZero = false;
    } else if (haveClock) {
        // Signed: a clock that went back gives 0, not a huge unsigned difference.
        const int64_t micros = static_cast<int64_t>(now - mLastFrameTime);
        const float dt = static_cast<float>(static_cast<double>(micros) / 1000000.0);
        mDeltaTime = dt > 0.0f ? dt : 0.0f;
    }
    // Limited before smoothing, so one long stall cannot put more than 0.2 s into the history.
    if (mDeltaTime > kMaxDeltaTime) mDeltaTime = kMaxDeltaTime;
    if (mDeltaTimeSmoothing) {
        const float raw = mDeltaTime;
        // Mean of the last three frames: 0.016, 0.016 and 0.046 give about 0.026. With an empty
        // history a first frame of 0.03 gives about 0.01.
        mDeltaTime = (gPreviousDelta2 + gPreviousDelta + raw) * kSmoothingFactor;
        // The older slot is filled first, or the previous value would be lost. The history keeps
        // the raw time; storing the smoothed one would feed the average back into itself.
        gPreviousDelta2 = gPreviousDelta;
        gPreviousDelta = raw;
    }
    mLastFrameTime = now;
}

void AppDirector::drawScene() {
    calculateDeltaTime();
    if (AppShell* app = AppShell::sharedApplication()) app->step(mDeltaTime);
    if (mStatsLabel) {
        ++mFrames;
        mAccumDt += mDeltaTime;
        // The text is renewed after more than 0.2 s of counted frame time, not on every frame.
        // This also means updateStatsLabel never divides by a zero time or frame count.
        if (mAccumDt > 0.2f) updateStatsLabel();
    }
    // While paused the application is still stepped, but nothing new is presented.
    if (mGlView && !mPaused) mGlView->swapBuffers();
    Orvo::ProfileNextFrame();
}

void AppDirector::updateStatsLabel() {
    // 13 frames in 0.208 s read as 62.5 fps. Frame times are limited to 0.2 s, so the figure does
    // not fall below 5 however slow the frames are.
    const float fps = static_cast<float>(mFrames) / mAccumDt;
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    Orvo::cRenderRoot* root = Orvo::cRenderRoot::getSingleton();
    const float tex2d = gui ? gui->getStat(0) : 0.0f;
    float tex3d = 0.0f, geom3d = 0.0f, tris = 0.0f, calls = 0.0f;
    if (root) {
        tex3d = root->getStat(Orvo::eRenderStat::TextureVMem);
        geom3d = root->getStat(Orvo::eRenderStat::GeometryVMem);
        tris = root->getStat(Orvo::eRenderStat::TriCount);
        calls = root->getStat(Orvo::eRenderStat::BatchCount);
    }
    char text[256];
    // Triangles are shown per frame in units of 1024: 1228800 over 12 frames reads as 100K.
    std::snprintf(text, sizeof(text), "%.1f fps tex2d:%.1fMB tex3d:%.1fMB geom3d:%.1fMB tris3d:%dK call3d:%d",
                  static_cast<double>(fps), static_cast<double>(tex2d), static_cast<double>(tex3d),
                  static_cast<double>(geom3d), static_cast<int>(tris / (static_cast<float>(mFrames) * 1024.0f)),
                  static_cast<int>(calls / static_cast<float>(mFrames)));
    mStatsLabel->setLocalizedText(text);
    if (fps < 28.0f) {
        mStatsLabel->setColor(Orvo::sGuiColor3f(1.0f, 1.0f, 0.2f));
    } else if (fps < 58.0f) {
        mStatsLabel->setColor(Orvo::sGuiColor3f(1.0f, 0.2f, 0.2f));
    } else {
        mStatsLabel->setColor(Orvo::sGuiColor3f(1.0f, 1.0f, 1.0f));
    }
    mFrames = 0;
    mAccumDt = 0.0f;
}

void AppDirector::setDisplayStats(bool show) {
    if (!show) {
        // The label goes with its container, and both pointers are cleared because drawScene takes
        // a non-null label as the sign to count frames.
        if (mStatsContainer) mStatsContainer->removeFromParent();
        mStatsContainer = nullptr;
        mStatsLabel = nullptr;
        mDisplayStats = false;
        return;
    }
    if (mStatsContainer) return;  // shown already
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    Orvo::cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Frame statistics need the GUI's root widget");
        return;
    }
    // Unscaled over the window itself (a zero base size has nothing to divide by).
    mStatsContainer = new Orvo::cDockLayout(Orvo::eDockLayout::Unscaled, gui->getWindowSize(), true);
    mStatsContainer->setStateEnabled(0x80, true);
    root->addChild(mStatsContainer, 100000);
    mStatsLabel = new Orvo::cLabel();
    mStatsLabel->setFont("fonts/rpgfont.fixfnt");
    mStatsLabel->setAnchorPoint(Orvo::sGuiVec2(0, 0));
    mStatsLabel->setPosition(Orvo::sGuiVec2(5, 0));
    mStatsLabel->setOpacity(0.8f);
    mStatsContainer->addChild(mStatsLabel, Orvo::cWidget::kAutoZ);
    // Counting starts afresh, so the first reading covers only frames drawn since the label
    // appeared.
    mFrames = 0;
    mAccumDt = 0.0f;
    mDisplayStats = true;
}

void AppDirector::pause() {
    // A second pause must stop here, or it would save the paused interval as the one to restore.
    if (mPaused) return;
    // Raised before mPaused is set, so listeners still see isPaused() as false.
    mPauseEvent.raiseNow();
    mOldAnimationInterval = mAnimationInterval;
    setAnimationInterval(kPausedInterval);
    mPaused = true;
}

void AppDirector::resume() {
    if (!mPaused) return;
    mResumeEvent.raiseNow();
    setAnimationInterval(mOldAnimationInterval);
    // Moves the starting point to now, so the time spent paused stays out of the next frame.
    // setAnimationInterval does this only when the animation is not stopped.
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
    // The director itself is the listener, so samples come back through didAccelerate into the
    // queue.
    if (mAccelerometer) mAccelerometer->setDelegate(enabled ? this : nullptr);
}

bool AppDirector::dispatchKeypadMSG(int message) {
    // Only message 1 becomes an event, a press of the back key; other values are dropped, yet the
    // answer is true for them too.
    if (message == 1) queueEvent(AppEvent::make(eAppEvent::KeyDown, AppEvent::bits(kAppKeyBack), 0));
    return true;
}

void AppDirector::dispatchInsertText(const char* text, size_t length) {
    if (!text) return;
    // Text travels in pieces of up to 8 bytes, with the byte count in word3: 11 bytes become
    // events of 8 and 3. The cut ignores character borders, so a multi-byte UTF-8 character may
    // span two events and the reader has to join the pieces before decoding.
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
    // A running animation is restarted so that the shell gets the new interval at once. A stopped
    // one only remembers it until startAnimation.
    if (!mInvalid) {
        stopAnimation();
        startAnimation();
    }
}

void AppLoopDirector::stopAnimation() { mInvalid = true; }

void AppLoopDirector::startAnimation() {
    // Read anew so that the time before the start is not measured as part of the first frame.
    mLastFrameTime = readClock(false);
    mInvalid = false;
    if (AppShell* app = AppShell::sharedApplication()) app->setAnimationInterval(mAnimationInterval);
}

void AppLoopDirector::mainLoop() { drawScene(); }

// --- device reset --------------------------------------------------------------

bool handleDeviceReset() {
    // A countdown of 3 returns true for three calls, the third of which also does the reset, and
    // false from the fourth on.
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
    // Done first, since the new surface may come with a different renderer thread.
    if (Orvo::cTaskManager* tasks = Orvo::cTaskManager::getSingleton()) tasks->setCurrentThreadAsMainThread();
    showLoadingWindowJNI("Zindle Brask");
    // Overwrites a countdown still running, so another re-creation starts the full 30 frames
    // again.
    setDeviceResetCountdown(30);
}
