/*
 * Animates widgets over time: the eases reshape the progress of a wrapped action, the tweens and
 * jitters capture a starting value in start() and compute from it in update(), and two others fire
 * an effect. The target has to be set and start() called before update(), since the captured
 * values are read from the target. As changes count from the captured value and not the current
 * one, nothing drifts between steps.
 */
#include "game/shell/kit/GameActions.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "gui/Widget.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A uniform number in [0, 1) from the game's 48-bit generator.
float random01() { return static_cast<float>(static_cast<double>(lrand48()) * (1.0 / 2147483648.0)); }
float rangeRand(float a, float b) { return a + random01() * (b - a); }

}  // namespace

namespace Orvo {

// ---------------------------------------------------------------------------
// Easing

cGuiEase::cGuiEase(float rate, cGuiFiniteTimeAction* inner)
    : cGuiFiniteTimeAction(inner ? inner->getDuration() : 0), mInner(inner), mRate(rate) {}

void cGuiEase::start() {
    // The inner action is driven from here alone, so it has to be given the target before its own
    // start(), which may read the widget's current state.
    if (mInner) mInner->setTarget(getTarget());
    cGuiFiniteTimeAction::start();
    if (mInner) mInner->start();
}

void cGuiEase::update(float t) {
    // With a rate of 2, half the time gives the inner action a quarter of its way (0.5 becomes
    // 0.25); a rate below 1 starts fast instead. 0 and 1 map to themselves for a positive rate, so
    // the ends stay exact.
    if (mInner) mInner->update(std::pow(t, mRate));
}

cGuiEaseInOut::cGuiEaseInOut(float rate, cGuiFiniteTimeAction* inner)
    : cGuiFiniteTimeAction(inner ? inner->getDuration() : 0), mInner(inner), mRate(rate) {}

void cGuiEaseInOut::start() {
    if (mInner) mInner->setTarget(getTarget());
    cGuiFiniteTimeAction::start();
    if (mInner) mInner->start();
}

void cGuiEaseInOut::update(float t) {
    if (!mInner) return;
    // The two halves meet at 0.5: at rate 2, t = 0.25 gives u = 0.5 and 0.125, t = 0.5 gives 0.5,
    // and t = 0.75 gives u = 1.5 and 1 - 0.5 * 0.25 = 0.875.
    const float u = 2.0f * t;
    if (u < 1.0f) {
        mInner->update(0.5f * std::pow(u, mRate));
    } else {
        mInner->update(1.0f - 0.5f * std::pow(2.0f - u, mRate));
    }
}

// ---------------------------------------------------------------------------
// Shake

cGuiShake::cGuiShake(float duration, float amplitude)
    : cGuiFiniteTimeAction(duration), mAmplitudeX(amplitude), mAmplitudeY(amplitude) {}

cGuiShake::cGuiShake(float duration, const sGuiVec2& amplitude)
    : cGuiFiniteTimeAction(duration), mAmplitudeX(amplitude.x), mAmplitudeY(amplitude.y) {}

void cGuiShake::start() {
    if (cWidget* w = getTarget()) mStartPosition = w->getPosition();
}

void cGuiShake::update(float t) {
    cWidget* w = getTarget();
    if (!w) return;
    w->setPosition(sGuiVec2(mStartPosition.x + rangeRand(-mAmplitudeX, mAmplitudeX),
                            mStartPosition.y + rangeRand(-mAmplitudeY, mAmplitudeY)));
    // The end of its time, run alone (elapsed) or inside a sequence (progress).
    if (mElapsed >= mDuration || t >= 1.0f) w->setPosition(mStartPosition);
}

// ---------------------------------------------------------------------------
// Content size

cActionSetContentSize::cActionSetContentSize(float duration, const sGuiVec2& target)
    : cGuiFiniteTimeAction(duration), mTargetSize(target), mActive(true) {}

void cActionSetContentSize::start() {
    cGuiFiniteTimeAction::start();
    if (cWidget* w = getTarget()) mStartSize = w->getContentSize();
    mSizeChange = sGuiVec2(mTargetSize.x - mStartSize.x, mTargetSize.y - mStartSize.y);
}

void cActionSetContentSize::update(float t) {
    if (!mActive) return;
    cWidget* w = getTarget();
    if (!w) return;
    // At the end the target itself is set, free of the rounding of start plus change. Before that,
    // going from 100 to 300 at t = 0.25 gives 150.
    if (t >= 1.0f) {
        w->setContentSize(mTargetSize);
    } else {
        w->setContentSize(sGuiVec2(mStartSize.x + t * mSizeChange.x, mStartSize.y + t * mSizeChange.y));
    }
}

// ---------------------------------------------------------------------------
// Counter label

cGuiCounterLabel::cGuiCounterLabel(float duration, int32_t target)
    : cGuiFiniteTimeAction(duration), mTargetValue(target) {}

void cGuiCounterLabel::start() {
    cGuiFiniteTimeAction::start();
    mLabel = dynamic_cast<cLabel*>(getTarget());
    if (!mLabel) {
        mElapsed = mDuration;  // nothing to count: done at the next step
        return;
    }
    mStartValue = std::atoi(mLabel->getLocalizedText());
    // The difference is taken in 64 bits, since two 32-bit values can lie further apart than 32
    // bits hold. From 20 to 50 in 3 seconds makes 30 units of 0.1 seconds.
    const long long units = std::llabs(static_cast<long long>(mTargetValue) - mStartValue);
    // Equal values (or no time to count in) have nothing to count: the target
    // is shown at once rather than dividing by zero units.
    mSecondsPerUnit = (units > 0 && mDuration > 0) ? mDuration / static_cast<float>(units) : 0.0f;
}

void cGuiCounterLabel::update(float t) {
    // mLabel is a plain pointer: it is used only while the action's target is still that same
    // widget.
    if (!mLabel || getTarget() != mLabel) return;
    // Inside a sequence only the progress moves; run alone, the elapsed time.
    const float elapsed = std::max(mElapsed, t * mDuration);
    int32_t shown = mTargetValue;
    if (mSecondsPerUnit > 0 && elapsed < mDuration && t < 1.0f) {
        const long long counted = std::llround(elapsed / mSecondsPerUnit);
        // Towards the target, whichever way it lies.
        shown = mTargetValue >= mStartValue ? static_cast<int32_t>(mStartValue + counted)
                                            : static_cast<int32_t>(mStartValue - counted);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", shown);
    mLabel->setLocalizedText(text);
}

// ---------------------------------------------------------------------------
// Particle start

cParticle2dStart::cParticle2dStart() : cGuiFiniteTimeAction(100.0f) {}

void cParticle2dStart::start() {
    cGuiFiniteTimeAction::start();
    if (cParticle2D* p = dynamic_cast<cParticle2D*>(getTarget())) p->setPaused(false);
}

void cParticle2dStart::update(float) { mElapsed = mDuration; }

}  // namespace Orvo

// ---------------------------------------------------------------------------
// Random jitter

cGuiRandomBy::cGuiRandomBy(float duration, const Orvo::cProperty_sGuiVec2* property, float amplitude)
    : cGuiFiniteTimeAction(duration), mProperty(property), mAmplitude(amplitude) {}

void cGuiRandomBy::start() {
    cGuiFiniteTimeAction::start();
    Orvo::cWidget* w = getTarget();
    if (w && mProperty) mStartValue = mProperty->getValue(w);
}

void cGuiRandomBy::update(float t) {
    Orvo::cWidget* w = getTarget();
    if (!w || !mProperty) return;
    // The offset is drawn from a square of side 2r, and a point outside the circle of radius r is
    // pulled back onto it: with an amplitude of 10 at t = 0.5, r is 5 and (4, 4), 5.66 long,
    // becomes about (3.54, 3.54). At t = 1 r is 0 and the starting value comes back unchanged.
    const float r = (1.0f - t) * mAmplitude;
    float dx = random01() * 2.0f * r - r;
    float dy = random01() * 2.0f * r - r;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > r) {
        const float k = length > 0 ? r / length : 0.0f;
        dx *= k;
        dy *= k;
    }
    mProperty->setValue(w, Orvo::sGuiVec2(mStartValue.x + dx, mStartValue.y + dy));
}

// ---------------------------------------------------------------------------
// Sound trigger

cGuiPlaySoundAction::cGuiPlaySoundAction(const char* fileName, float volume, float pitch)
    : cGuiFiniteTimeAction(0), mFileName(fileName ? fileName : ""), mVolume(volume), mPitch(pitch) {}

void cGuiPlaySoundAction::update(float) {
    if (mFileName.empty()) return;
    Orvo::cAudioEngine* audio = Orvo::cAudioEngine::getSingleton();
    if (!audio) return;
    // A sound that gets no source is skipped quietly, as are an empty name and a missing audio
    // engine.
    if (Orvo::cSoundSource* source = audio->playSound2D(mFileName.c_str(), 0)) {
        source->setVolume(mVolume);
        source->setPitch(mPitch);
    }
}
