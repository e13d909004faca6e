// Property actions: move a reflected property of the target widget linearly
// over time. Templates over the property kind P (the float, bool, 2D vector
// and colour properties); descriptors are not owned (they live for the whole
// run). A target that died is left alone: nothing is read or set.
#pragma once

#include "Core/object/Property.h"
#include "gui/GuiValues.h"
#include "gui/Widget.h"
#include "gui/actions/GuiAction.h"

#include <vector>

namespace Orvo {

namespace detail {

inline float guiLerp(float a, float b, float t) { return a + (b - a) * t; }
inline sGuiVec2 guiLerp(const sGuiVec2& a, const sGuiVec2& b, float t) {
    return sGuiVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}
inline sGuiColor3f guiLerp(const sGuiColor3f& a, const sGuiColor3f& b, float t) {
    return sGuiColor3f(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}

inline float guiAddScaled(float v, float delta, float s) { return v + s * delta; }
inline sGuiVec2 guiAddScaled(const sGuiVec2& v, const sGuiVec2& delta, float s) {
    return sGuiVec2(v.x + s * delta.x, v.y + s * delta.y);
}

template <class V>
inline void guiDefaultValue(V& v) { v = V(); }
inline void guiDefaultValue(sGuiColor3f& v) { v = sGuiColor3f(1, 1, 1); }

}  // namespace detail

template <class P>
class cGuiLinearTo : public cGuiFiniteTimeAction {
public:
    typedef typename P::ValueType Value;

    cGuiLinearTo(float duration, const P* property, const Value& end) : cGuiFiniteTimeAction(duration), mProperty(property) {
        detail::guiDefaultValue(mStart);
        detail::guiDefaultValue(mEnd);
        mEnd = end;
    }
    void start() override {
        cGuiFiniteTimeAction::start();
        if (cWidget* w = getTarget()) {
            if (mProperty) mStart = mProperty->getValue(w);
        }
    }
    void update(float t) override {
        cWidget* w = getTarget();
        if (!w || !mProperty) return;
        mProperty->setValue(w, detail::guiLerp(mStart, mEnd, t));
    }
    // What the constructor makes of this property with another duration and end value, for an
    // action run again (a sequence holding it takes the new duration with retime).
    void reset(float duration, const Value& end) {
        mDuration = duration;
        mElapsed = 0;
        detail::guiDefaultValue(mStart);
        mEnd = end;
    }

private:
    const P* mProperty;
    Value mStart;
    Value mEnd;
};

template <class P>
class cGuiLinearBy : public cGuiFiniteTimeAction {
public:
    typedef typename P::ValueType Value;

    cGuiLinearBy(float duration, const P* property, const Value& delta)
        : cGuiFiniteTimeAction(duration), mProperty(property), mDelta(delta) {}
    void start() override {
        cGuiFiniteTimeAction::start();
        mLastProgress = 0;
    }
    // Adds the share of the delta since the last update to the current value,
    // so changes made by others meanwhile add up with it.
    void update(float t) override {
        cWidget* w = getTarget();
        if (!w || !mProperty) return;
        const Value v = mProperty->getValue(w);
        mProperty->setValue(w, detail::guiAddScaled(v, mDelta, t - mLastProgress));
        mLastProgress = t;
    }

private:
    const P* mProperty;
    float mLastProgress = 0;
    Value mDelta;
};

template <class P>
class cGuiLinearFromTo : public cGuiFiniteTimeAction {
public:
    typedef typename P::ValueType Value;

    cGuiLinearFromTo(float duration, const P* property, const Value& from, const Value& to)
        : cGuiFiniteTimeAction(duration), mProperty(property), mFrom(from), mTo(to) {}
    void update(float t) override {
        cWidget* w = getTarget();
        if (!w || !mProperty) return;
        mProperty->setValue(w, detail::guiLerp(mFrom, mTo, t));
    }

private:
    const P* mProperty;
    Value mFrom;
    Value mTo;
};

template <class P>
class cGuiSet : public cGuiFiniteTimeAction {
public:
    typedef typename P::ValueType Value;

    cGuiSet(const P* property, const Value& value) : cGuiFiniteTimeAction(0), mProperty(property), mValue(value) {}
    void update(float) override {
        cWidget* w = getTarget();
        if (!w || !mProperty) return;
        mProperty->setValue(w, mValue);
    }

private:
    const P* mProperty;
    Value mValue;
};

// Like cGuiLinearTo, but the value goes to the target and then to every
// descendant, depth first in list order.
template <class P>
class cGuiRecursiveLinearTo : public cGuiFiniteTimeAction {
public:
    typedef typename P::ValueType Value;

    cGuiRecursiveLinearTo(float duration, const P* property, const Value& end)
        : cGuiFiniteTimeAction(duration), mProperty(property), mEnd(end) {
        detail::guiDefaultValue(mStart);
    }
    void start() override {
        cGuiFiniteTimeAction::start();
        if (cWidget* w = getTarget()) {
            if (mProperty) mStart = mProperty->getValue(w);
        }
    }
    void update(float t) override {
        cWidget* w = getTarget();
        if (!w || !mProperty) return;
        const Value v = detail::guiLerp(mStart, mEnd, t);
        mProperty->setValue(w, v);
        setDescendants(w, v);
    }

private:
    void setDescendants(cWidget* w, const Value& v) {
        // A copy: a setter may change the tree.
        const std::vector<shared_ptr<cWidget>> children = w->getChildren();
        for (const shared_ptr<cWidget>& c : children) {
            mProperty->setValue(c.get(), v);
            setDescendants(c.get(), v);
        }
    }

    const P* mProperty;
    Value mStart;
    Value mEnd;
};

// Factories: a new action with no reference yet, for runAction or a composite.
template <class P>
cGuiLinearTo<P>* GuiLinearTo(float duration, const P* property, const typename P::ValueType& value) {
    return new cGuiLinearTo<P>(duration, property, value);
}
template <class P>
cGuiLinearBy<P>* GuiLinearBy(float duration, const P* property, const typename P::ValueType& delta) {
    return new cGuiLinearBy<P>(duration, property, delta);
}
template <class P>
cGuiLinearFromTo<P>* GuiLinearFromTo(float duration, const P* property, const typename P::ValueType& from,
                                     const typename P::ValueType& to) {
    return new cGuiLinearFromTo<P>(duration, property, from, to);
}
template <class P>
cGuiSet<P>* GuiSet(const P* property, const typename P::ValueType& value) {
    return new cGuiSet<P>(property, value);
}
template <class P>
cGuiRecursiveLinearTo<P>* GuiRecursiveLinearTo(float duration, const P* property, const typename P::ValueType& value) {
    return new cGuiRecursiveLinearTo<P>(duration, property, value);
}

}  // namespace Orvo
