/*
 * Turns platform input into events on the director's queue. A pointer that goes down takes the
 * lowest free slot, its moves look that slot up, and its end or cancel reports the slot and then
 * frees it. The id map and the slot mask behind this belong to the process, not to a view, and
 * must change together. Touch positions pass through the view port origin and view scales before
 * they are queued, while key and mouse values go in unconverted.
 */
#include "platform/android/jni/AppGlView.h"

#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/ShellJni.h"

#include <cstring>
#include <map>

namespace {

// Pointer id -> slot, and the used slots, one set for the process.
std::map<intptr_t, int>& touchMap() {
    // Built on first use, so it exists even if called during static initialisation.
    static std::map<intptr_t, int> map;
    return map;
}
// Bit n is set while slot n is held; slots 0 and 2 in use give 5.
unsigned gTouchMask = 0;

void queue(int32_t type, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0) {
    AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, w1, w2, w3));
}

}  // namespace

const AppSize& AppGlViewBase::getFrameSize() const { return mFrameSize; }

void AppGlViewBase::setFrameSize(float width, float height) {
    mFrameSize = AppSize(width, height);
    mDesignSize = mFrameSize;
}

const AppSize& AppGlViewBase::getFrameSafeAreaInset() const { return mSafeAreaInset; }

void AppGlViewBase::setFrameSafeAreaInset(float width, float height) { mSafeAreaInset = AppSize(width, height); }

void AppGlViewBase::setTouchDelegate(void* delegate) { mTouchDelegate = delegate; }

void AppGlViewBase::setViewName(const char* name) {
    // At most 49 bytes are kept, and a null name becomes an empty one.
    std::strncpy(mViewName, name ? name : "", sizeof(mViewName) - 1);
    // strncpy writes no terminator when the name fills its limit, so the last byte is set here.
    mViewName[sizeof(mViewName) - 1] = 0;
}

void AppGlViewBase::handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    auto& map = touchMap();
    for (int i = 0; i < count; ++i) {
        // A repeated begin must not take a second slot, since the map could remember only one of
        // them.
        if (map.count(ids[i])) continue;  // already down
        // With slots 0 and 2 held, the scan stops at 1, so a freed slot is reused before higher
        // ones.
        int slot = 0;
        while (slot < kMaxTouches && (gTouchMask & (1u << slot))) ++slot;
        // The id is not mapped either, so its later moves and its end are dropped by their
        // lookups, even if a slot frees up meanwhile.
        if (slot == kMaxTouches) continue;  // no free slot: this pointer stays silent
        gTouchMask |= 1u << slot;
        map[ids[i]] = slot;
        queue(eAppEvent::TouchBegan, AppEvent::bits(slot), AppEvent::bits(correctX(xs[i])),
              AppEvent::bits(correctY(ys[i])));
    }
}

void AppGlViewBase::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    auto& map = touchMap();
    for (int i = 0; i < count; ++i) {
        auto it = map.find(ids[i]);
        if (it == map.end()) continue;
        queue(eAppEvent::TouchMoved, AppEvent::bits(it->second), AppEvent::bits(correctX(xs[i])),
              AppEvent::bits(correctY(ys[i])));
    }
}

void AppGlViewBase::handleTouchesEndOrCancel(bool cancel, int count, const intptr_t ids[], const float xs[],
                                             const float ys[]) {
    auto& map = touchMap();
    for (int i = 0; i < count; ++i) {
        auto it = map.find(ids[i]);
        if (it == map.end()) continue;
        const int slot = it->second;
        queue(cancel ? eAppEvent::TouchCancelled : eAppEvent::TouchEnded, AppEvent::bits(slot),
              AppEvent::bits(correctX(xs[i])), AppEvent::bits(correctY(ys[i])));
        // Both records have to go: a bit left set would block the slot for later pointers, and an
        // id left mapped would share its slot with the next one. The erase comes last because it
        // invalidates the iterator.
        gTouchMask &= ~(1u << slot);
        map.erase(it);
    }
}

void AppGlViewBase::handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouchesEndOrCancel(false, count, ids, xs, ys);
}

void AppGlViewBase::handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouchesEndOrCancel(true, count, ids, xs, ys);
}

void AppGlViewBase::cancelTouches() {
    auto& map = touchMap();
    for (const auto& entry : map) {
        // These zeros are queued as they are, without the view port and scale correction.
        queue(eAppEvent::TouchCancelled, AppEvent::bits(entry.second), AppEvent::bits(0.0f), AppEvent::bits(0.0f));
        gTouchMask &= ~(1u << entry.second);
    }
    // Cleared after the loop, because erasing entries inside it would invalidate the iterator.
    map.clear();
}

void AppGlViewBase::handleCharEvent(int code) { queue(eAppEvent::Char, AppEvent::bits(code)); }

void AppGlViewBase::handleKeyEvent(int key, bool down) {
    queue(down ? eAppEvent::KeyDown : eAppEvent::KeyUp, AppEvent::bits(key), 0);  // three modifier bytes, all 0
}

void AppGlViewBase::handleMouseWheelMoved(int delta) { queue(eAppEvent::MouseWheel, AppEvent::bits(delta)); }

void AppGlViewBase::handleMouseButtonPressed(int a, int b, int c) {
    // The third argument travels first in the event, followed by the first and second.
    queue(eAppEvent::MousePressed, AppEvent::bits(c), AppEvent::bits(a), AppEvent::bits(b));
}

void AppGlViewBase::handleMouseButtonReleased(int a, int b, int c) {
    queue(eAppEvent::MouseReleased, AppEvent::bits(c), AppEvent::bits(a), AppEvent::bits(b));
}

void AppGlViewBase::handleMouseMoved(int a, int b) {
    queue(eAppEvent::MouseMoved, AppEvent::bits(a), AppEvent::bits(b));
}

unsigned AppGlViewBase::getTouchSlotMask() { return gTouchMask; }

int AppGlViewBase::getMappedTouchCount() { return static_cast<int>(touchMap().size()); }

int AppGlViewBase::getTouchSlot(intptr_t id) {
    auto it = touchMap().find(id);
    return it == touchMap().end() ? -1 : it->second;
}

void AppGlViewBase::resetTouches() {
    // Unlike cancelTouches, this queues nothing, so receivers are not told about pointers that
    // were down.
    touchMap().clear();
    gTouchMask = 0;
}

AppGlView* AppGlView::sharedOpenGLView() {
    static AppGlView view;
    return &view;
}

void AppGlView::end() { terminateProcessJNI(); }

bool AppGlView::isOpenGLReady() { return mFrameSize.width != 0.0f && mFrameSize.height != 0.0f; }

void AppGlView::setIMEKeyboardState(bool open) { setKeyboardStateJNI(open); }

void AppGlView::setFrameSizeWithScale(float width, float height, float scale) {
    setFrameSize(width * scale, height * scale);
    // Touch correction divides by these scales. For 480 x 320 and scale 2 the frame is 960 x 640
    // and both scales are 0.5, so a touch at x = 100 becomes 200 with the view port origin at 0.
    mScaleX = mScaleY = 1.0f / scale;
}
