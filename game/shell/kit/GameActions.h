// The game's own timed GUI actions beside the toolkit's: two easing wrappers,
// a position shake, a decaying random jitter of a vector property, a
// content-size tween, a number counter for labels, a particle starter and a
// sound trigger. Each runs on a widget like any other action and combines with
// the toolkit's delays, sequences and repeats. Main thread only.
#pragma once

#include "Core/object/Property.h"
#include "gui/GuiValues.h"
#include "gui/Widget.h"
#include "gui/actions/GuiAction.h"

#include <cstdint>
#include <string>

namespace Orvo {

class cLabel;

// Drives its inner action with pow(t, rate).
class cGuiEase : public cGuiFiniteTimeAction {
public:
    cGuiEase(float rate, cGuiFiniteTimeAction* inner);
    void start() override;
    void update(float t) override;

protected:
    shared_ptr<cGuiFiniteTimeAction> mInner;
    float mRate;
};

// Eases in over the first half and out over the second.
class cGuiEaseInOut : public cGuiFiniteTimeAction {
public:
    cGuiEaseInOut(float rate, cGuiFiniteTimeAction* inner);
    void start() override;
    void update(float t) override;

protected:
    shared_ptr<cGuiFiniteTimeAction> mInner;
    float mRate;
};

// Random offsets of the position around where it started; ends on the start.
class cGuiShake : public cGuiFiniteTimeAction {
public:
    cGuiShake(float duration, float amplitude);
    cGuiShake(float duration, const sGuiVec2& amplitude);
    // Remembers the position; the elapsed time is left as it is (used fresh).
    void start() override;
    void update(float t) override;

protected:
    sGuiVec2 mStartPosition;
    float mAmplitudeX, mAmplitudeY;
};

// Animates a widget's content size to a target size.
class cActionSetContentSize : public cGuiFiniteTimeAction {
public:
    cActionSetContentSize() = default;  // inactive
    cActionSetContentSize(float duration, const sGuiVec2& target);
    void start() override;
    void update(float t) override;

protected:
    sGuiVec2 mStartSize, mTargetSize, mSizeChange;
    bool mActive = false;
};

// Counts a label's number from its text up or down to the target value.
class cGuiCounterLabel : public cGuiFiniteTimeAction {
public:
    cGuiCounterLabel(float duration, int32_t target);
    void start() override;
    void update(float t) override;

protected:
    int32_t mStartValue = 0;
    int32_t mTargetValue;
    cLabel* mLabel = nullptr;
    float mSecondsPerUnit = 0;  // 0: nothing to count, the target is shown
};

// Unpauses a 2D particle effect and finishes at its next step.
class cParticle2dStart : public cGuiFiniteTimeAction {
public:
    cParticle2dStart();
    void start() override;
    void update(float t) override;
};

}  // namespace Orvo

// A random jitter of a vector property whose radius shrinks linearly from the
// amplitude to 0, ending exactly on the value it started from.
class cGuiRandomBy : public Orvo::cGuiFiniteTimeAction {
public:
    explicit cGuiRandomBy(float duration) : cGuiFiniteTimeAction(duration) {}
    cGuiRandomBy(float duration, const Orvo::cProperty_sGuiVec2* property, float amplitude);
    void setProperty(const Orvo::cProperty_sGuiVec2* property) { mProperty = property; }
    void setAmplitude(float amplitude) { mAmplitude = amplitude; }
    void start() override;
    void update(float t) override;

protected:
    const Orvo::cProperty_sGuiVec2* mProperty = nullptr;
    float mAmplitude = 0;
    Orvo::sGuiVec2 mStartValue;
};

// Plays a non-positional sound once (duration 0: done at the first step).
class cGuiPlaySoundAction : public Orvo::cGuiFiniteTimeAction {
public:
    cGuiPlaySoundAction(const char* fileName, float volume, float pitch);
    void update(float t) override;

protected:
    std::string mFileName;
    float mVolume, mPitch;
};
