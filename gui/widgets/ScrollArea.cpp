/*
 * Shows a movable part of a larger child area. The scroll position is kept within mMin and mMax
 * and applied as the widget's anchor point, which shifts the children. A drag moves it directly in
 * handleEvent, while the scheduled update measures the finger's speed; after release the same
 * update coasts, slows down and, when gliding, pulls x to its goal. mCapturedPointer decides which
 * of the two is at work: a slot number during a touch, -1 otherwise.
 */
#include "gui/widgets/ScrollArea.h"

#include "gui/GuiRenderer.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {

// How far a finger must move along one axis before a touch becomes a drag.
const float kDeadZone = 30;
const float kReleasedFarAway = -1000000.0f;

float length(const sGuiVec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The velocity slowed by max(10, 2 × its length) × dt, never past standing still.
sGuiVec2 dampen(const sGuiVec2& velocity, float dt) {
    const float len = length(velocity);
    if (len <= 0) return velocity;
    // At length 100 and dt 0.1 the loss is 200 x 0.1 = 20, leaving 80; at length 3 the floor of 10
    // applies and leaves 2. Without that floor the speed would fade but never reach zero.
    const float slower = std::max(0.0f, len - std::max(10.0f, 2 * len) * dt);
    return velocity * (slower / len);
}

// Needs lo <= hi, which both methods that set the range see to.
float clampInto(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

cClassInfo* cScrollArea::mClassInfo = nullptr;

cScrollArea::cScrollArea() { init(); }

cScrollArea::cScrollArea(const sGuiVec2& visibleSize) {
    init();
    setContentSize(visibleSize);
}

cScrollArea::~cScrollArea() = default;

void cScrollArea::init() {
    setAnchorPoint(sGuiVec2(0, 0));
    // Coasting, snapping and the speed measurement all happen in update, so nothing moves after a
    // release without this.
    schedule(fastdelegate::MakeDelegate(this, &cScrollArea::update), 0.0f);
}

void cScrollArea::setVirtualContentSize(const sGuiVec2& size, bool recompute) {
    mVirtualSize = size;
    if (recompute) calculateVirtualPositionMinMax();
}

void cScrollArea::calculateVirtualPositionMinMax() {
    mMin = sGuiVec2(0, 0);
    // Uses the visible size as it is now, so that has to be set first. A virtual width of 500 in a
    // visible 200 scrolls from 0 to 300; content smaller than the view doesn't scroll.
    mMax = sGuiVec2(std::max(0.0f, mVirtualSize.x - mContentSize.x), std::max(0.0f, mVirtualSize.y - mContentSize.y));
}

void cScrollArea::setVirtualPositionMinMax(const sGuiVec2& min, const sGuiVec2& max) {
    mMin = min;
    mMax = sGuiVec2(std::max(max.x, min.x), std::max(max.y, min.y));
}

void cScrollArea::_setVirtualPosition(const sGuiVec2& p) {
    mVirtualPosition = sGuiVec2(clampInto(p.x, mMin.x, mMax.x), clampInto(p.y, mMin.y, mMax.y));
    // The anchor is a fraction of the content size: position 50 in a width of 200 gives 0.25. A
    // size near zero is replaced by 1 to keep the division finite.
    const float w = mContentSize.x < 0.1f ? 1.0f : mContentSize.x;
    const float h = mContentSize.y < 0.1f ? 1.0f : mContentSize.y;
    setAnchorPoint(sGuiVec2(mVirtualPosition.x / w, mVirtualPosition.y / h));
}

void cScrollArea::setVirtualPositionAnimated(const sGuiVec2& p) {
    mTarget = p;
    mGliding = true;
    // dampen takes off about twice the speed per second, so a start at twice the distance coasts
    // roughly that distance.
    mVelocity = (p - mVirtualPosition) * 2;
}

void cScrollArea::setSnapGridOptions(const sGuiVec2& spacing, const sGuiVec2& offset, float speed) {
    mSnapSpacing = spacing;
    mSnapOffset = offset;
    mSnapSpeed = speed;
}

void cScrollArea::update(float dt) {
    if (mCapturedPointer >= 0) {
        // Blends a fifth of the finger's latest speed with four fifths of the previous value,
        // which smooths out uneven moves. The lower bound on dt avoids dividing by zero.
        const float k = 0.2f / std::max(dt, 0.001f);
        mVelocity = (mPreviousPoint - mCurrentPoint) * k + mVelocity * 0.8f;
        mPreviousPoint = mCurrentPoint;
        return;
    }
    mVelocity = dampen(mVelocity, dt);
    _setVirtualPosition(mVirtualPosition + mVelocity * dt);
    if (!mGliding) return;
    float goal = mTarget.x;
    if (mSnapSpacing.x != 0) {
        // Rounds to the nearest grid line. With spacing 100, offset 10 and target 130: floor(1.4 +
        // 0.5) = 1, so the goal is 90. A goal outside the range is held by _setVirtualPosition.
        goal = std::floor((mTarget.x + mSnapOffset.x) / mSnapSpacing.x + 0.5f) * mSnapSpacing.x - mSnapOffset.x;
    }
    const float step = dt * mSnapSpeed;
    float x = mVirtualPosition.x;
    if (x < goal) {
        // Stopping at the goal keeps a large step from jumping past it and swinging back and
        // forth.
        x = std::min(goal, x + step);
    } else if (x > goal) {
        x = std::max(goal, x - step);
    }
    _setVirtualPosition(sGuiVec2(x, mVirtualPosition.y));
}

bool cScrollArea::handleEvent(sGuiEvent& event) {
    if (!event.isTouch()) return false;
    // The scroll position lives in the anchor, so taking the anchor off gives a point relative to
    // the visible corner, which the bounds check needs.
    const sGuiVec2 p = convertToNodeSpace(event.getTouchPosition()) - getAnchorPointInPoints();
    const int32_t slot = event.getTouchSlot();
    switch (event.type) {
    case eGuiEventType::TouchBegin:
        if (p.x < 0 || p.x > mContentSize.x || p.y < 0 || p.y > mContentSize.y) return false;
        mCurrentPoint = mPreviousPoint = mStartPoint = p;
        mVelocity = sGuiVec2(0, 0);
        mCapturedPointer = slot;
        mDragging = false;
        mGliding = false;
        return true;
    case eGuiEventType::TouchMove:
        if (slot != mCapturedPointer) return false;
        // An axis counts only if it has room to scroll, so moving along a fixed axis does not
        // start a drag.
        if (!mDragging && ((std::fabs(mStartPoint.x - p.x) > kDeadZone && std::fabs(mMax.x - mMin.x) > 0.01f) ||
                           (std::fabs(mStartPoint.y - p.y) > kDeadZone && std::fabs(mMax.y - mMin.y) > 0.01f))) {
            mDragging = true;
        }
        if (mDragging) _setVirtualPosition(mVirtualPosition + (mCurrentPoint - p));
        // Updated before the drag starts as well, so the content begins with the latest small move
        // and doesn't jump by the whole dead zone.
        mCurrentPoint = p;
        return false;
    case eGuiEventType::TouchEnd:
    case eGuiEventType::TouchCancel: {
        if (slot != mCapturedPointer) return false;
        mCapturedPointer = -1;
        // A touch that never became a drag keeps its real position, so a child can still take it
        // as a tap.
        if (!mDragging) return false;
        // The children see the release far away: nothing under the finger is pressed.
        event.setTouchPosition(sGuiVec2(kReleasedFarAway, kReleasedFarAway));
        mDragging = false;
        if (mSnapSpacing != sGuiVec2(0, 0)) {
            const float step = 0.05f;
            // Plays the coasting ahead in fixed steps to find where it would stop, so the snap
            // goal is chosen near the natural resting place and not near the point of release.
            sGuiVec2 v = mVelocity;
            sGuiVec2 target = mVirtualPosition;
            // Each step takes at least 0.5 units off the speed: the loop ends.
            while (length(v) > 0.1f) {
                v = dampen(v, step);
                target = target + v * step;
            }
            mTarget = sGuiVec2(clampInto(target.x, mMin.x, mMax.x), clampInto(target.y, mMin.y, mMax.y));
            mGliding = true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool cScrollArea::handleEventHier(sGuiEvent& event) {
    // Runs before the children are asked, since a release that ends a drag has its position
    // changed here and they must see the new one. A true result doesn't keep the event from them.
    const bool own = _handleEvent(event);
    // Every child, whatever its z, from the last to the first; handlers may change the list.
    const std::vector<shared_ptr<cWidget>> children = mChildren;
    // Holds a reference to this area during the loop, in case a handler drops the last other one.
    shared_ptr<cWidget> self(this);
    for (size_t i = children.size(); i > 0; --i) {
        if (askChild(children[i - 1].get(), event)) return true;
    }
    return own;
}

void cScrollArea::drawHier(cGuiRenderer* renderer) {
    if (!(mFlags & eWidgetFlags::Visible) || !renderer) return;
    renderer->pushTransform(eGuiTransform::Modelview);
    const bool clip = mClip && mParent;
    if (clip) {
        // Converted through the parent because this widget's own transform includes the scroll
        // shift, and the clip box must stay still while the content moves.
        const sGuiVec2 a = mParent->convertToWorldSpace(mPosition);
        const sGuiVec2 b = mParent->convertToWorldSpace(mPosition + mContentSize);
        const sGuiRectanglei box(static_cast<int32_t>(std::min(a.x, b.x)), static_cast<int32_t>(std::min(a.y, b.y)),
                                 static_cast<int32_t>(std::fabs(b.x - a.x)), static_cast<int32_t>(std::fabs(b.y - a.y)));
        renderer->setScissor(&box);
    }
    transform(renderer);
    size_t i = 0;
    // i carries on into the second loop: children below z 0 are drawn before the area itself, the
    // others after it. This relies on mChildren being sorted by z.
    for (; i < mChildren.size() && mChildren[i]->getZOrder() < 0; ++i) {
        // The extra reference keeps the child alive if drawing it removes it from the list.
        shared_ptr<cWidget> c = mChildren[i];
        c->drawHier(renderer);
    }
    draw(renderer);
    for (; i < mChildren.size(); ++i) {
        shared_ptr<cWidget> c = mChildren[i];
        c->drawHier(renderer);
    }
    if (clip) renderer->setScissor(nullptr);
    renderer->popTransform(eGuiTransform::Modelview);
}

cObject* cScrollArea::newInstance() { return new cScrollArea(); }

void cScrollArea::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cScrollArea", "cWidget", &cScrollArea::newInstance);
}

}  // namespace Orvo
