// Timed GUI actions: small animations a widget steps each frame until they
// finish. The bases (cGuiAction, cGuiFiniteTimeAction), the composites
// (delay, sequence, repeat, repeat forever) and the instant actions
// (notification, remove). Property actions are in GuiPropertyActions.h.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/SmartPtr.h"

#include <cstdint>
#include <vector>

namespace Orvo {

class cWidget;

class cGuiAction : public cSmartPtrBase {
public:
    cGuiAction() = default;
    ~cGuiAction() override = default;
    cGuiAction(const cGuiAction&) = delete;
    cGuiAction& operator=(const cGuiAction&) = delete;

    // Advances by dt seconds; true once the action has finished.
    virtual bool step(float dt) = 0;
    // (Re)starts the action on its target.
    virtual void start() {}

    int32_t getTag() const { return mTag; }
    void setTag(int32_t tag) { mTag = tag; }
    // The live target, or null once it died.
    cWidget* getTarget() const { return mTarget.get(); }
    void setTarget(cWidget* target) { mTarget = target; }

protected:
    int32_t mTag = 0;
    weak_ptr<cWidget> mTarget;
};

// An action over a duration: each step turns the elapsed time into a progress
// t from 0 to 1 (always 1 for a duration of 0) and passes it to update.
class cGuiFiniteTimeAction : public cGuiAction {
public:
    cGuiFiniteTimeAction() = default;
    explicit cGuiFiniteTimeAction(float duration) : mDuration(duration) {}

    bool step(float dt) override;
    void start() override { mElapsed = 0; }
    float getDuration() const { return mDuration; }
    float getElapsed() const { return mElapsed; }
    // Applies progress t (0 to 1).
    virtual void update(float t) = 0;

protected:
    float mDuration = 0;  // seconds
    float mElapsed = 0;   // seconds since start
};

class cGuiDelay : public cGuiFiniteTimeAction {
public:
    explicit cGuiDelay(float duration) : cGuiFiniteTimeAction(duration) {}
    void update(float) override {}
    // What the constructor makes with another duration, for a delay run again (a sequence holding it
    // takes the new duration with retime).
    void reset(float duration) {
        mDuration = duration;
        mElapsed = 0;
    }
};

// Children one after the other; one update may finish several of them.
class cGuiSequence : public cGuiFiniteTimeAction {
public:
    cGuiSequence() = default;
    // The children up to a null one.
    explicit cGuiSequence(cGuiFiniteTimeAction* first, ...);

    // Appends a child (counted) and adds its duration to the sequence's.
    void addAction(cGuiFiniteTimeAction* action);
    // The duration again as the children's, summed in their order as addAction sums them (after a
    // child's duration changed, for a sequence run again).
    void retime();
    void start() override;
    void update(float t) override;

    size_t getActionCount() const { return mActions.size(); }
    uint32_t getRunningIndex() const { return mIndex; }

private:
    void startChild(uint32_t index);

    std::vector<shared_ptr<cGuiFiniteTimeAction>> mActions;
    float mFinishedShare = 0;  // progress taken by the finished children
    float mRunningShare = 0;   // the running child's duration over the sequence's
    uint32_t mIndex = 0;       // the running child
};

// The inner action `count` times in a row.
class cGuiRepeat : public cGuiFiniteTimeAction {
public:
    cGuiRepeat(unsigned count, cGuiFiniteTimeAction* inner);

    void start() override;
    void update(float t) override;

private:
    shared_ptr<cGuiFiniteTimeAction> mInner;
    uint32_t mCount;
    uint32_t mRemaining = 0;
    float mFinishedShare = 0;
    float mRunningShare = 0;
};

// Restarts its inner action whenever it finishes; never finishes itself.
class cGuiRepeatForever : public cGuiAction {
public:
    explicit cGuiRepeatForever(cGuiFiniteTimeAction* inner);

    bool step(float dt) override;
    void start() override;

private:
    shared_ptr<cGuiFiniteTimeAction> mInner;
};

// Calls its delegate with the target (null when the target died), at once.
class cGuiNotification : public cGuiFiniteTimeAction {
public:
    typedef fastdelegate::FastDelegate1<cWidget*, void> Handler;
    explicit cGuiNotification(const Handler& handler) : mHandler(handler) {}
    void update(float t) override;

private:
    Handler mHandler;
};

// Takes the live target out of its parent, at once; it is deleted at the next
// GUI update unless held elsewhere.
class cGuiRemove : public cGuiFiniteTimeAction {
public:
    cGuiRemove() = default;
    void update(float t) override;
};

}  // namespace Orvo
