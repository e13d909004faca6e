// The GL view: holds the frame size of the surface and turns the platform's
// pointers into touch events on at most five slots.
#pragma once

#include "platform/android/jni/AppGeometry.h"

#include <cstdint>

class AppGlViewBase {
public:
    static constexpr int kMaxTouches = 5;

    AppGlViewBase() = default;
    virtual ~AppGlViewBase() = default;
    AppGlViewBase(const AppGlViewBase&) = delete;
    AppGlViewBase& operator=(const AppGlViewBase&) = delete;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual const AppSize& getFrameSize() const;
    // Sets the frame size and the design size to the same values.
    virtual void setFrameSize(float width, float height);
    virtual const AppSize& getFrameSafeAreaInset() const;
    virtual void setFrameSafeAreaInset(float width, float height);
    virtual void setTouchDelegate(void* delegate);
    virtual void setViewName(const char* name);

    const AppSize& getDesignSize() const { return mDesignSize; }
    const AppRect& getViewPort() const { return mViewPort; }
    float getScaleX() const { return mScaleX; }
    float getScaleY() const { return mScaleY; }
    const char* getViewName() const { return mViewName; }

    // Pointer input: ids are identities only; events carry the slot (0 to 4).
    void handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]);
    // Cancels every pointer that holds a slot, at (0, 0).
    void cancelTouches();

    void handleCharEvent(int code);
    void handleKeyEvent(int key, bool down);
    void handleMouseWheelMoved(int delta);
    void handleMouseButtonPressed(int a, int b, int c);
    void handleMouseButtonReleased(int a, int b, int c);
    void handleMouseMoved(int a, int b);

    // The process-wide slot bookkeeping, for tests: the used-slot mask, the
    // number of mapped pointers, a pointer's slot (-1 when it has none), and a
    // reset to the state at load.
    static unsigned getTouchSlotMask();
    static int getMappedTouchCount();
    static int getTouchSlot(intptr_t id);
    static void resetTouches();

protected:
    void* mTouchDelegate = nullptr;  // kept, never used
    AppSize mFrameSize;
    AppSize mDesignSize;
    AppSize mSafeAreaInset;
    AppRect mViewPort;
    char mViewName[50] = {};
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;

private:
    void handleTouchesEndOrCancel(bool cancel, int count, const intptr_t ids[], const float xs[], const float ys[]);
    float correctX(float x) const { return (x - mViewPort.origin.x) / mScaleX; }
    float correctY(float y) const { return (y - mViewPort.origin.y) / mScaleY; }
};

class AppGlView : public AppGlViewBase {
public:
    // The one Android view (a function-local static, never deleted).
    static AppGlView* sharedOpenGLView();

    void end() override;
    bool isOpenGLReady() override;
    // Nothing: the Java renderer presents the frame when the render call returns.
    void swapBuffers() override {}
    void setIMEKeyboardState(bool open) override;
    // Frame size (width x scale, height x scale), both view scales 1 / scale.
    void setFrameSizeWithScale(float width, float height, float scale);
};
