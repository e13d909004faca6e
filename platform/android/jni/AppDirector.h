// The frame director: measures the frame time, runs one frame of the shared
// application, keeps the input event queue and the accelerometer, and pauses
// and resumes the frame pace. One instance for the process, never destroyed;
// everything here runs on the main thread (the Java renderer thread).
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"
#include "platform/android/jni/AppEvent.h"

#include <cstdint>
#include <deque>

class AppGlViewBase;
class AppAccelerometer;

namespace Orvo {
class cDockLayout;
class cLabel;
}  // namespace Orvo

// An accelerometer sample: x, y, z in g (sign inverted against the Android
// sensor) and the Java side's timestamp.
struct Acceleration {
    double x = 0.0, y = 0.0, z = 0.0;
    double timestamp = 0.0;
};

class AccelerationListener {
public:
    virtual ~AccelerationListener() = default;
    virtual void didAccelerate(Acceleration* acceleration) = 0;
};

class AppAccelerometer {
public:
    // A listener turns the Java accelerometer on, null turns it off.
    void setDelegate(AccelerationListener* listener);
    AccelerationListener* getDelegate() const { return mListener; }
    void setAccelerometerInterval(float seconds);
    // Only with a listener: stores the sample in g, negated, and passes it on.
    void update(float x, float y, float z, int64_t timestamp);
    const Acceleration& getLastSample() const { return mLast; }

private:
    AccelerationListener* mListener = nullptr;
    Acceleration mLast;
};

class AppDirector : public cSingleton<AppDirector>, public AccelerationListener {
public:
    // The microsecond clock the frame time is measured with (the engine timer
    // when none is set): `advance` is true for the one read per frame.
    typedef uint64_t (*ClockFunction)(void* user, bool advance);

    // The director, created and initialised on the first call (never destroyed).
    static AppDirector* sharedDirector();
    AppDirector(const AppDirector&) = delete;
    AppDirector& operator=(const AppDirector&) = delete;

    void didAccelerate(Acceleration* acceleration) override;
    ~AppDirector() override;
    virtual void init();
    virtual void setAnimationInterval(double seconds) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;
    virtual AppAccelerometer* getAccelerometer();
    virtual void setAccelerometer(AppAccelerometer* accelerometer);
    virtual float getDeltaTime();

    // Keeps the view; the director owns none (the shared view is a static).
    void setOpenGLView(AppGlViewBase* view);
    AppGlViewBase* getOpenGLView() const { return mGlView; }
    void setDeltaTimeSmoothing(bool on) { mDeltaTimeSmoothing = on; }
    void setNextDeltaTimeZero(bool on) { mNextDeltaTimeZero = on; }
    bool isPaused() const { return mPaused; }
    double getAnimationInterval() const { return mAnimationInterval; }
    void pause();
    void resume();
    void onGraphicsDeviceReset();
    // The application goes to the background, then the process ends with status 0.
    void end();
    void setAccelerometerEnabled(bool enabled);
    // Shows (true) or removes (false) the frame statistics over every screen:
    // a layout at z 100000 under the GUI's root holding one label.
    void setDisplayStats(bool show);
    bool isDisplayStats() const { return mDisplayStats; }
    Orvo::cLabel* getStatsLabel() const { return mStatsLabel; }
    Orvo::cDockLayout* getStatsContainer() const { return mStatsContainer; }
    // One frame: frame time, the application's step, the swap, the profiler mark.
    void drawScene();
    void calculateDeltaTime();

    Orvo::cEvent<void>& getPauseEvent() { return mPauseEvent; }
    Orvo::cEvent<void>& getResumeEvent() { return mResumeEvent; }

    // The input queue: producers append, the frame drains.
    void queueEvent(const AppEvent& event) { mEventQueue.push_back(event); }
    // The oldest event into `out` (removed); false, `out` untouched, when empty.
    bool getEvent(AppEvent& out) {
        if (mEventQueue.empty()) return false;
        out = mEventQueue.front();
        mEventQueue.pop_front();
        return true;
    }
    size_t getQueuedEventCount() const { return mEventQueue.size(); }
    void clearEvents() { mEventQueue.clear(); }

    bool dispatchKeypadMSG(int message);
    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(void* info);
    void dispatchKeyboardWillHide(void* info);

    // Replaces the clock (null: the engine timer again).
    void setClock(ClockFunction clock, void* user);
    // The process-wide smoothing memory back to its state at load.
    static void resetDeltaTimeSmoothing();

protected:
    AppDirector() : cSingleton<AppDirector>(this) {}
    // The clock's microsecond count; `exists` false (and 0) without a timer.
    uint64_t readClock(bool advance, bool* exists = nullptr) const;
    // The statistics text and colour from the frames counted, then the counters from 0.
    void updateStatsLabel();

    AppAccelerometer* mAccelerometer = nullptr;
    float mDeltaTime = 0.0f;
    AppGlViewBase* mGlView = nullptr;
    double mAnimationInterval = 1.0 / 60.0;
    double mOldAnimationInterval = 1.0 / 60.0;
    bool mDisplayStats = false;
    Orvo::cDockLayout* mStatsContainer = nullptr;
    Orvo::cLabel* mStatsLabel = nullptr;
    uint32_t mFrames = 0;
    float mAccumDt = 0.0f;
    uint64_t mLastFrameTime = 0;
    bool mPaused = false;
    Orvo::cEvent<void> mPauseEvent;
    Orvo::cEvent<void> mResumeEvent;
    bool mNextDeltaTimeZero = false;
    bool mDeltaTimeSmoothing = false;
    std::deque<AppEvent> mEventQueue;
    ClockFunction mClock = nullptr;
    void* mClockUser = nullptr;
};

class AppLoopDirector : public AppDirector {
public:
    void setAnimationInterval(double seconds) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;
    bool isInvalid() const { return mInvalid; }

private:
    friend class AppDirector;
    AppLoopDirector() = default;
    bool mInvalid = false;
};

// The process-wide device-reset countdown after a re-creation of the GL context.
// True while frames are to be skipped; the frame that brings it to 0 resets
// the graphics device and hides the Java loading window.
bool handleDeviceReset();
void setDeviceResetCountdown(int frames);
int getDeviceResetCountdown();

// A re-created GL surface: the calling thread becomes the main thread, the
// Java loading window shows and the countdown starts at 30 frames.
void handleSurfaceRecreated();
