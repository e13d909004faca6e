// A window onto a larger virtual content: dragged with a finger after a dead
// zone of 30 units, it keeps moving with inertia after release, can glide to a
// target and snap to a grid on the x axis, and can clip its children to its
// frame. It sees every touch before its children and moves the release point
// of a drag far away, so a button under a finger that scrolled is not pressed.
#pragma once

#include "gui/Widget.h"

namespace Orvo {

class cScrollArea : public cWidget {
public:
    cScrollArea();
    explicit cScrollArea(const sGuiVec2& visibleSize);
    ~cScrollArea() override;

    cClassInfo* getClass() const override { return mClassInfo; }
    void drawHier(cGuiRenderer* renderer) override;
    bool handleEvent(sGuiEvent& event) override;
    // The area first, then every visible and active child from the last to the first.
    bool handleEventHier(sGuiEvent& event) override;

    // With recompute, the limits become (0, 0) to the part of the size beyond the visible size.
    void setVirtualContentSize(const sGuiVec2& size, bool recompute);
    sGuiVec2 getVirtualContentSize() const { return mVirtualSize; }
    void calculateVirtualPositionMinMax();
    // Each maximum is at least the minimum.
    void setVirtualPositionMinMax(const sGuiVec2& min, const sGuiVec2& max);
    sGuiVec2 getVirtualPositionMin() const { return mMin; }
    sGuiVec2 getVirtualPositionMax() const { return mMax; }
    // Clamped into the limits; the children shift by it.
    void _setVirtualPosition(const sGuiVec2& p);
    sGuiVec2 getVirtualPosition() const { return mVirtualPosition; }
    // Glides there (x only, with the snap grid); a new touch stops the glide.
    void setVirtualPositionAnimated(const sGuiVec2& p);
    void setSnapGridOptions(const sGuiVec2& spacing, const sGuiVec2& offset, float speed);
    void setClip(bool clip) { mClip = clip; }
    bool getClip() const { return mClip; }
    bool isDragging() const { return mDragging; }
    // A finger holds the area (from its touch down to its touch up).
    bool isHeld() const { return mCapturedPointer >= 0; }
    // Ends the inertia and any glide where the area stands.
    void stopMotion() {
        mVelocity = sGuiVec2(0, 0);
        mGliding = false;
    }
    bool isGliding() const { return mGliding; }
    sGuiVec2 getVelocity() const { return mVelocity; }
    sGuiVec2 getTarget() const { return mTarget; }

    // Velocity while a finger is down, inertia and gliding otherwise; every GUI update.
    void update(float dt);

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

    bool mClip = false;  // clip the children to the frame

private:
    void init();
    sGuiVec2 visibleSize() const { return mContentSize; }

    int32_t mCapturedPointer = -1;
    sGuiVec2 mCurrentPoint;
    sGuiVec2 mStartPoint;
    bool mDragging = false;
    sGuiVec2 mPreviousPoint;
    sGuiVec2 mVelocity;
    sGuiVec2 mSnapOffset;
    sGuiVec2 mSnapSpacing;
    float mSnapSpeed = 100;
    sGuiVec2 mVirtualSize;
    sGuiVec2 mVirtualPosition;
    sGuiVec2 mMin, mMax;
    sGuiVec2 mTarget;
    bool mGliding = false;
};

}  // namespace Orvo
