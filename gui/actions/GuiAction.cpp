/*
 * Turns frame time into progress and passes it down a tree of timed actions. The outermost
 * action's step adds up the time and calls update with t, the elapsed part of its duration.
 * Sequence and repeat convert t into a child's own progress and call the child's update directly,
 * so the child's elapsed time stays at 0 there, while repeat forever calls its inner action's
 * step. The target must be set before start, because start hands it to the children and may read
 * from it.
 */
#include "gui/actions/GuiAction.h"

#include "gui/Widget.h"

#include <cstdarg>

namespace Orvo {

namespace {

// The share of the parent's duration a child of `duration` takes (0 when the
// parent has no positive duration).
float shareOf(float duration, float total) { return total > 0 ? duration / total : 0.0f; }

// The child's progress within the parent's progress t.
float childProgress(const cGuiFiniteTimeAction& child, float t, float finished, float running) {
    if (t >= 1.0f) return 1.0f;  // the parent's end is every child's end
    // Keeps a zero share out of the division below: a child without duration is done as soon as it
    // is reached.
    if (child.getDuration() == 0 || !(running > 0)) return 1.0f;
    // Children of 1 s and 3 s have shares 0.25 and 0.75, so t = 0.625 gives the second one (0.625
    // - 0.25) / 0.75 = 0.5.
    const float p = (t - finished) / running;
    return p > 1.0f ? 1.0f : p;
}

}  // namespace

bool cGuiFiniteTimeAction::step(float dt) {
    mElapsed += dt;
    float t = 1.0f;
    if (mDuration > 0) {
        t = mElapsed / mDuration;
        // The clamp makes the last value exactly 1, which the equality test below needs to report
        // the end.
        if (t > 1.0f) t = 1.0f;
    }
    update(t);
    return t == 1.0f;
}

// ---------------------------------------------------------------------------
// Sequence

cGuiSequence::cGuiSequence(cGuiFiniteTimeAction* first, ...) {
    va_list args, counting;
    va_start(args, first);
    // The children are counted first, so that the list takes its room once.
    va_copy(counting, args);
    size_t count = 0;
    // The first child is a named parameter and not part of the argument list, so both loops begin
    // with it. The call must end in a null pointer.
    for (cGuiFiniteTimeAction* a = first; a; a = va_arg(counting, cGuiFiniteTimeAction*)) ++count;
    va_end(counting);
    mActions.reserve(count);
    for (cGuiFiniteTimeAction* a = first; a; a = va_arg(args, cGuiFiniteTimeAction*)) addAction(a);
    va_end(args);
}

void cGuiSequence::addAction(cGuiFiniteTimeAction* action) {
    if (!action) return;
    mActions.push_back(action);
    mDuration += action->getDuration();
}

// Belongs before start: shares are taken from this total as each child begins, so a change in mid
// run would mix two scales.
void cGuiSequence::retime() {
    mDuration = 0;
    for (const shared_ptr<cGuiFiniteTimeAction>& action : mActions) mDuration += action->getDuration();
}

void cGuiSequence::startChild(uint32_t index) {
    mActions[index]->setTarget(getTarget());
    mActions[index]->start();
}

void cGuiSequence::start() {
    cGuiFiniteTimeAction::start();
    cWidget* target = getTarget();
    // Only the first child starts here. The others start on their turn, so one that reads its
    // start value sees what the earlier ones left.
    for (auto& a : mActions) a->setTarget(target);
    mFinishedShare = 0;
    mRunningShare = 0;
    mIndex = 0;
    if (!mActions.empty()) {
        mRunningShare = shareOf(mActions[0]->getDuration(), mDuration);
        mActions[0]->start();
    }
}

void cGuiSequence::update(float t) {
    // With children of 1 s, 0 s and 3 s, a first update at t = 0.625 finishes the first two and
    // leaves the third at 0.5.
    while (mIndex < mActions.size()) {
        // A counted hold: the child may end the widget's actions (and so this sequence).
        shared_ptr<cGuiFiniteTimeAction> child = mActions[mIndex];
        const float p = childProgress(*child, t, mFinishedShare, mRunningShare);
        child->update(p);
        if (p < 1.0f && t != 1.0f) return;
        ++mIndex;
        if (mIndex < mActions.size()) {
            startChild(mIndex);
            // Must come before the next line, which overwrites the share of the child that just
            // finished.
            mFinishedShare += mRunningShare;
            mRunningShare = shareOf(mActions[mIndex]->getDuration(), mDuration);
        }
    }
}

// ---------------------------------------------------------------------------
// Repeat

cGuiRepeat::cGuiRepeat(unsigned count, cGuiFiniteTimeAction* inner)
    : cGuiFiniteTimeAction(inner ? inner->getDuration() * static_cast<float>(count) : 0.0f),
      mInner(inner),
      mCount(count) {}

void cGuiRepeat::start() {
    cGuiFiniteTimeAction::start();
    mFinishedShare = 0;
    mRemaining = mCount;
    if (!mInner) return;
    mRunningShare = shareOf(mInner->getDuration(), mDuration);
    mInner->setTarget(getTarget());
    mInner->start();
}

void cGuiRepeat::update(float t) {
    if (!mInner) return;
    shared_ptr<cGuiFiniteTimeAction> inner = mInner;
    // Four runs of 0.5 s have a share of 0.25 each, so a first update at t = 0.6 ends two runs and
    // gives the third (0.6 - 0.5) / 0.25 = 0.4.
    while (mRemaining != 0) {
        const float p = childProgress(*inner, t, mFinishedShare, mRunningShare);
        inner->update(p);
        if (p < 1.0f && t != 1.0f) return;
        --mRemaining;
        if (mRemaining != 0) {
            inner->setTarget(getTarget());
            inner->start();
            mFinishedShare += mRunningShare;
        }
    }
}

// ---------------------------------------------------------------------------
// Repeat forever

cGuiRepeatForever::cGuiRepeatForever(cGuiFiniteTimeAction* inner) : mInner(inner) {}

void cGuiRepeatForever::start() {
    if (!mInner) return;
    mInner->setTarget(getTarget());
    mInner->start();
}

bool cGuiRepeatForever::step(float dt) {
    if (!mInner) return false;
    shared_ptr<cGuiFiniteTimeAction> inner = mInner;
    // At most one inner run ends per step, so an inner action without duration is applied once per
    // step instead of looping here.
    if (inner->step(dt)) {
        inner->setTarget(getTarget());
        inner->start();  // time beyond the inner end is dropped
    }
    return false;
}

// ---------------------------------------------------------------------------
// Instant actions

void cGuiNotification::update(float) {
    if (!mHandler.empty()) mHandler(getTarget());
}

void cGuiRemove::update(float) {
    if (cWidget* target = getTarget()) target->removeFromParent();
}

}  // namespace Orvo
