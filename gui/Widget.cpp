/*
 * Implements the node of the widget tree. Parents hold counted references to their children,
 * sorted by z order, and children point back with a plain mParent; drawing and events walk that
 * list in opposite directions. A widget whose count reaches 0 is not deleted at once but put on a
 * static list, from which it is either revived when referenced again or deleted by
 * deleteUnreferencedWidgets. Actions and schedules run as delegates in the manager's cEventQueue,
 * so the destructor has to take them out. Transform setters mark the cached matrices stale, and
 * the next getter rebuilds them.
 */
#include "gui/Widget.h"

#include "Core/diagnostics/Logger.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/Font.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Orvo {

using fastdelegate::MakeDelegate;

cClassInfo* cWidget::mClassInfo = nullptr;
shared_ptr<cFont> cWidget::msFont;
shared_ptr<cGuiMaterial> cWidget::msMaterial;
// Plain pointers, not references: widgets whose count reached 0 wait here. mPendingDeletion guards
// against a second entry.
std::vector<cWidget*> cWidget::mUnreferencedWidgets;
// Number of the latest outermost event walk; a widget whose mAskedInWalk equals it has already
// been asked. The depth tells nested calls from the outermost one, and the event pointer tells the
// walk's own event from another one sent meanwhile.
uint32_t cWidget::msEventWalk = 0;
int cWidget::msEventWalkDepth = 0;
const sGuiEvent* cWidget::msEventWalkEvent = nullptr;

namespace {

cEventQueue* guiQueue() {
    // Callers have to allow for null: without a manager there is no queue, and widgets can still
    // be destroyed then.
    cGuiManager* m = cGuiManager::getSingleton();
    return m ? &m->getQueue() : nullptr;
}

// T(position) R(-rotation) S(scale) T(-anchor).
sGuiTransform buildTransform(const sGuiVec2& position, float rotation, float sx, float sy, const sGuiVec2& anchor) {
    // The rightmost factor applies first, so the anchor ends up exactly at the position. With
    // position (100, 50), scale 2 and anchor (10, 5), the local point (10, 5) maps to (100, 50)
    // and the local origin to (80, 40).
    sGuiTransform t = sGuiTransform::translation(position.x, position.y);
    // Negated, so a positive rotation turns clockwise in a y-up space. The tests here and below
    // only leave out factors that would be the identity.
    if (rotation != 0) t *= sGuiTransform::rotation(-rotation);
    if (sx != 1 || sy != 1) t *= sGuiTransform::scale(sx, sy);
    if (anchor.x != 0 || anchor.y != 0) t *= sGuiTransform::translation(-anchor.x, -anchor.y);
    return t;
}

bool takesEvents(const cWidget* w) {
    // A hidden or inactive widget takes its whole subtree out of event handling, since askChild
    // stops before descending into it. Drawing looks at Visible alone.
    const uint32_t both = eWidgetFlags::Visible | eWidgetFlags::Active;
    return (w->getFlags() & both) == both;
}

}  // namespace

// Installed as an event handler, it reports each event as handled, which ends the walk at that
// widget.
bool WidgetEventHandler_ReturnTrue(cWidget*, sGuiEvent&) { return true; }

cWidget::cWidget() {
    // The widget's first record is made now and held, so that it can be
    // brought back if the count reaches 0 and the widget is referenced again.
    weak_ptr_ref* r = getWeakRef();
    r->addRef();
    mWeakRecords.push_back(r);
}

cWidget::~cWidget() {
    // deleteUnreferencedWidgets clears the flag before its delete, so this search is for a widget
    // destroyed in another way while it waits. Its pointer would otherwise dangle in the list.
    if (mPendingDeletion) {
        auto it = std::find(mUnreferencedWidgets.begin(), mUnreferencedWidgets.end(), this);
        if (it != mUnreferencedWidgets.end()) mUnreferencedWidgets.erase(it);
        mPendingDeletion = false;
    }
    // Stop and release the actions.
    if (mUpdaterScheduled) unscheduleUpdater();
    // Children can outlive this widget when others hold them, so their back pointers are cleared
    // before the references go.
    for (const shared_ptr<cWidget>& c : mChildren) {
        if (c) c->mParent = nullptr;
    }
    // Both lists are emptied into locals and released at the very end, so code that runs while an
    // action or a child is released finds no children, no actions and only dead weak records here.
    std::vector<shared_ptr<cWidget>> children;
    children.swap(mChildren);
    std::vector<shared_ptr<cGuiAction>> actions;
    actions.swap(mActions);
    if (cEventQueue* q = guiQueue()) {
        for (auto& s : mSchedules) q->unSchedule(s.first);
    }
    mHandlerOwner = nullptr;
    mHandler = EventHandler();
    mMaterial = nullptr;
    killWeakRecords();
    // Gives back the addRef taken for each record in the constructor and in revive.
    for (weak_ptr_ref* r : mWeakRecords) r->release();
    mWeakRecords.clear();
    actions.clear();
    children.clear();
}

void cWidget::killWeakRecords() {
    // A widget that was revived can have had several records, so marking the current one alone
    // would leave older observers believing it is alive.
    for (weak_ptr_ref* r : mWeakRecords) r->alive = 0;
}

void cWidget::deleteThis() {
    // The count reached 0: every record this widget has had is dead now, as
    // the core made its current one. The widget waits for the next update.
    killWeakRecords();
    if (!mPendingDeletion) {
        mPendingDeletion = true;
        mUnreferencedWidgets.push_back(this);
    }
}

// Brings back a widget that was referenced again: its old weak records become valid once more, so
// observers holding them see the same widget, and its queue calls are registered anew. The callers
// have already taken it off mUnreferencedWidgets.
void cWidget::revive() {
    mPendingDeletion = false;
    // Drop records only this widget still holds (nobody observes them any more).
    for (size_t i = 0; i < mWeakRecords.size();) {
        // A count of 1 is the widget's own hold. After an erase the next record has moved to index
        // i, so i advances only when a record is kept.
        if (mWeakRecords[i]->count <= 1) {
            mWeakRecords[i]->release();
            mWeakRecords.erase(mWeakRecords.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (weak_ptr_ref* r : mWeakRecords) r->alive = 1;
    // The object's current record (made anew if the old one was killed).
    weak_ptr_ref* current = getWeakRef();
    if (std::find(mWeakRecords.begin(), mWeakRecords.end(), current) == mWeakRecords.end()) {
        current->addRef();
        mWeakRecords.push_back(current);
    }
    // Calls dropped while the widget counted as dead are put back once.
    if (cEventQueue* q = guiQueue()) {
        if (mUpdaterScheduled) {
            // Unscheduling first keeps a call that the queue still has from being registered
            // twice.
            q->unSchedule(updaterDelegate());
            q->schedule(updaterDelegate(), this, 0.0f, false);
        }
        for (auto& s : mSchedules) {
            q->unSchedule(s.first);
            q->schedule(s.first, this, s.second, false);
        }
        // The calls above were added afresh, so the pause has to be applied to them again.
        if (mSchedulesPaused) q->pauseSchedules(this);
    }
}

#if ORVO_VALIDATE
// Checks the rules the tree code relies on: drawHier and handleEventHier split the list at z order
// 0 and need it ascending, and the walks up mParent need a chain without a loop. Each comma
// expression stores the reason and then returns false.
bool cWidget::validateChildren(std::string* why) const {
    int32_t lastZ = INT_MIN;
    for (const shared_ptr<cWidget>& c : mChildren) {
        if (!c) return *why = "a null child", false;
        if (c->mParent != this) return *why = "a child names another parent", false;
        if (c->mZOrder < lastZ) return *why = "children out of z order", false;
        lastZ = c->mZOrder;
    }
    for (const cWidget* p = mParent; p; p = p->mParent) {
        if (p == this) return *why = "the widget is its own ancestor", false;
    }
    return true;
}

// A widget listed twice would be deleted twice, and one with a parent would still be in that
// parent's child list.
bool cWidget::validateDeletionList(std::string* why) {
    for (size_t i = 0; i < mUnreferencedWidgets.size(); ++i) {
        const cWidget* w = mUnreferencedWidgets[i];
        if (!w->mPendingDeletion) return *why = "a listed widget is not flagged", false;
        if (w->mParent) return *why = "a listed widget has a parent", false;
        for (size_t j = i + 1; j < mUnreferencedWidgets.size(); ++j) {
            if (mUnreferencedWidgets[j] == w) return *why = "a widget is listed twice", false;
        }
    }
    return true;
}
#endif

// Rescues widgets that gained a reference while waiting, without deleting the others, so their
// weak records and queue calls work again before the next deletion pass.
void cWidget::reviveReferencedWidgets() {
    for (size_t i = 0; i < mUnreferencedWidgets.size();) {
        cWidget* w = mUnreferencedWidgets[i];
        if (w->getRefCount() > 0) {
            mUnreferencedWidgets.erase(mUnreferencedWidgets.begin() + static_cast<std::ptrdiff_t>(i));
            w->revive();
        } else {
            ++i;
        }
    }
}

void cWidget::deleteUnreferencedWidgets() {
    ORVO_CHECK_INVARIANTS("cWidget", validateDeletionList);
    // Deleting a widget can append to the list, so each round works on a swapped-out batch and the
    // loop runs until nothing new arrives. If A alone holds B and B alone holds C, releasing A
    // takes three rounds: A, then B, then C.
    while (!mUnreferencedWidgets.empty()) {
        std::vector<cWidget*> batch;
        batch.swap(mUnreferencedWidgets);
        for (cWidget* w : batch) {
            // Entries stay flagged until their turn, so one released again while
            // an earlier entry is deleted is not listed a second time.
            w->mPendingDeletion = false;
            if (w->getRefCount() == 0) {
                delete w;  // may release (and so list) more widgets
            } else {
                // Referenced again since it was listed, so it is kept.
                w->revive();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing and events

void cWidget::draw(cGuiRenderer*) {}

// Draws the subtree back to front under this widget's transform: children with negative z order,
// the widget itself, then the remaining children. For children at -1, 0 and 2 the order is -1,
// self, 0, 2. The index carries over between the two loops, which works only because the list is
// sorted. Hiding a widget hides its children as well.
void cWidget::drawHier(cGuiRenderer* renderer) {
    if (!(mFlags & eWidgetFlags::Visible) || !renderer) return;
    renderer->pushTransform(eGuiTransform::Modelview);
    transform(renderer);
    size_t i = 0;
    for (; i < mChildren.size() && mChildren[i]->mZOrder < 0; ++i) {
        // The counted copy keeps the child referenced should its own drawing take it out of the
        // list.
        shared_ptr<cWidget> c = mChildren[i];
        c->drawHier(renderer);
    }
    draw(renderer);
    for (; i < mChildren.size(); ++i) {
        shared_ptr<cWidget> c = mChildren[i];
        c->drawHier(renderer);
    }
    renderer->popTransform(eGuiTransform::Modelview);
}

bool cWidget::handleEvent(sGuiEvent&) { return false; }

// A handler set from outside replaces handleEvent entirely, even when it returns false. Once the
// handler's owner has died, the event counts as not handled and does not fall back to handleEvent.
bool cWidget::_handleEvent(sGuiEvent& event) {
    if (!mHandler.empty() || mHandlerOwner.getRef()) {
        if (!mHandlerOwner.get() || mHandler.empty()) return false;  // owner died: not handled
        // Called through a copy, since the handler may replace or clear mHandler while it runs.
        const EventHandler h = mHandler;
        return h(this, event);
    }
    return handleEvent(event);
}

bool cWidget::askChild(cWidget* child, sGuiEvent& event) {
    // The walk goes over a copied list, so the parent test is what drops children removed since
    // the copy was made.
    if (!child || child->mParent != this || !takesEvents(child)) return false;
    // The stamp applies to the walk's own event only. A child moved elsewhere in the tree during
    // the walk is not asked twice, while a different event sent from inside a handler still
    // reaches it.
    if (&event == msEventWalkEvent) {
        if (child->mAskedInWalk == msEventWalk) return false;
        child->mAskedInWalk = msEventWalk;
    }
    return child->handleEventHier(event);
}

// Offers the event front to back, the reverse of drawHier, and stops at the first widget that
// handles it. For children at z order -1, 0 and 2 the order is 2, 0, self, -1. The flags of the
// widget it is called on are not tested here, only those of the children.
bool cWidget::handleEventHier(sGuiEvent& event) {
    // One walk per outermost call; a handler passing this same event on stays in it.
    struct sWalk {
        explicit sWalk(cWidget* w, const sGuiEvent& e) {
            if (msEventWalkDepth++ == 0) {
                ++msEventWalk;
                msEventWalkEvent = &e;
                // The starting widget is stamped as well, so a handler that passes the event to
                // this widget's parent does not get it asked a second time.
                w->mAskedInWalk = msEventWalk;
            }
        }
        ~sWalk() {
            // Runs on each return path. A pointer left behind could match a later event that
            // happens to lie at the same address.
            if (--msEventWalkDepth == 0) msEventWalkEvent = nullptr;
        }
    } walk(this, event);

    // A copy of the list, counted: handlers may add, remove or release
    // widgets. A child taken out meanwhile is not asked; once this widget
    // itself leaves its parent, nothing more below it is asked.
    const std::vector<shared_ptr<cWidget>> children = mChildren;
    cWidget* const parentAtStart = mParent;
    // Members are still read after each handler call, so this reference keeps the count above 0
    // even if a handler drops the last other one.
    shared_ptr<cWidget> self(this);
    auto stillHere = [&]() { return mParent == parentAtStart; };

    size_t firstNonNegative = 0;
    while (firstNonNegative < children.size() && children[firstNonNegative]->mZOrder < 0) ++firstNonNegative;

    for (size_t i = children.size(); i > firstNonNegative; --i) {
        if (askChild(children[i - 1].get(), event)) return true;
        if (!stillHere()) return false;
    }
    if (_handleEvent(event)) return true;
    if (!stillHere()) return false;
    for (size_t i = firstNonNegative; i > 0; --i) {
        if (askChild(children[i - 1].get(), event)) return true;
        if (!stillHere()) return false;
    }
    return false;
}

void cWidget::onStateChanged(int, bool) {}

// onStateChanged hears only of bits that really change, and while mFlags still holds the old
// state. With flags 1 and bits 3 switched on, it is told 2. mFlags is read again afterwards, so
// other bits changed inside the hook are kept.
void cWidget::setStateEnabled(int bits, bool on) {
    const uint32_t b = static_cast<uint32_t>(bits);
    if (on) {
        const uint32_t changing = b & ~mFlags;
        if (changing) onStateChanged(static_cast<int>(changing), true);
        mFlags |= b;
    } else {
        const uint32_t changing = b & mFlags;
        if (changing) onStateChanged(static_cast<int>(changing), false);
        mFlags &= ~b;
    }
}

void cWidget::focus() {
    cGuiManager* m = cGuiManager::getSingleton();
    if (m && m->getFocusHandler()) m->getFocusHandler()->setFocusedWidget(this);
}

void cWidget::setEventHandler(bool (*function)(cWidget*, sGuiEvent&)) {
    if (!function) {
        clearEventHandler();
        return;
    }
    // A plain function has no owner that could die, so a global target takes that place; with a
    // null owner _handleEvent would refuse the event.
    mHandlerOwner = static_cast<cWeakPtrBase*>(&gDummyEventTarget);
    mHandler = EventHandler(function);
}

void cWidget::clearEventHandler() {
    // Both have to be cleared: an owner left without a handler makes _handleEvent return false
    // instead of calling handleEvent.
    mHandlerOwner = nullptr;
    mHandler = EventHandler();
}

// ---------------------------------------------------------------------------
// Transform setters

void cWidget::setPosition(const sGuiVec2& p) {
    mPosition = p;
    markTransformsStale();
}

void cWidget::setRotation(float r) {
    mRotation = r;
    markTransformsStale();
}

void cWidget::setScale(float s) {
    mScaleX = mScaleY = s;
    markTransformsStale();
}

float cWidget::getScale() const {
    // Two different factors have no single value, so this is logged and the x factor returned: 2
    // and 3 give 2.
    if (mScaleX != mScaleY) cLogger::logInternal(eLogSeverity::CodeError, "ScaleX!=ScaleY");
    return mScaleX;
}

void cWidget::setScaleX(float s) {
    mScaleX = s;
    markTransformsStale();
}

void cWidget::setScaleY(float s) {
    mScaleY = s;
    markTransformsStale();
}

void cWidget::setScaleXY(const sGuiVec2& s) {
    mScaleX = s.x;
    mScaleY = s.y;
    markTransformsStale();
}

void cWidget::setAnchorPoint(const sGuiVec2& a) {
    if (a == mAnchorPoint) return;
    mAnchorPoint = a;
    // The anchor point is a fraction of the content size, and its product is kept for the
    // transforms: (0.5, 0.5) of 200 by 100 gives (100, 50). setContentSize redoes it, since either
    // factor can change.
    mAnchorInPoints = sGuiVec2(a.x * mContentSize.x, a.y * mContentSize.y);
    markTransformsStale();
}

void cWidget::setContentSize(const sGuiVec2& s) {
    if (s == mContentSize) return;
    mContentSize = s;
    mAnchorInPoints = sGuiVec2(mAnchorPoint.x * s.x, mAnchorPoint.y * s.y);
    markTransformsStale();
}

// ---------------------------------------------------------------------------
// Tree

bool cWidget::isSelfOrAncestor(const cWidget* w) const {
    for (const cWidget* p = this; p; p = p->mParent) {
        if (p == w) return true;
    }
    return false;
}

uint32_t cWidget::nextChildrenSerial() {
    // fetch_add returns the value before the addition, so the first serial is 1. The counter is
    // shared by all widgets, and relaxed order is enough because only the number itself matters.
    static std::atomic<uint32_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

void cWidget::insertChild(cWidget* child, int32_t z) {
    // Inserts before the first child with a greater z order, so equal ones stay in order of
    // arrival: adding z 1 to 0, 1, 1, 3 puts the child at index 3, and it is drawn after the other
    // two at 1.
    auto it = std::find_if(mChildren.begin(), mChildren.end(),
                           [z](const shared_ptr<cWidget>& c) { return c->mZOrder > z; });
    mChildren.insert(it, shared_ptr<cWidget>(child));
    child->mZOrder = z;
    child->mParent = this;
    childrenChanged();
}

void cWidget::addChild(cWidget* child, int32_t z) {
    if (!child) {
        cLogger::logInternal(eLogSeverity::CodeError, "Argument must be non-nil");
        return;
    }
    // A child has one parent at a time. Moving it takes removeChild first and then addChild, and
    // the revival below covers a count that reached 0 in between.
    if (child->mParent) {
        cLogger::logInternal(eLogSeverity::CodeError, "child already added. It can't be added again");
        return;
    }
    // Hanging a widget below itself would close the parent chain into a loop, and the walks up
    // mParent would never end.
    if (isSelfOrAncestor(child)) {
        cLogger::logInternal(eLogSeverity::CodeError, "A widget cannot be added to itself or to one of its descendants");
        return;
    }
    if (z == kAutoZ) {
        // Starting at 0 means negative z orders do not count: children at -3 and 4 give 5, and a
        // first child gets 1. Children flagged NoAutoZ are left out, and at INT_MAX the value
        // stays there instead of overflowing.
        int32_t top = 0;
        for (const shared_ptr<cWidget>& c : mChildren) {
            if (!(c->mFlags & eWidgetFlags::NoAutoZ)) top = std::max(top, c->mZOrder);
        }
        z = top == INT_MAX ? INT_MAX : top + 1;
    }
    insertChild(child, z);
    ORVO_CHECK_INVARIANTS("cWidget", validateChildren);
    if (child->mPendingDeletion) {
        // Referenced again (typically moved from one parent to another): alive at once.
        auto it = std::find(mUnreferencedWidgets.begin(), mUnreferencedWidgets.end(), child);
        if (it != mUnreferencedWidgets.end()) mUnreferencedWidgets.erase(it);
        child->revive();
    }
}

void cWidget::addChild(cWidget* child, int32_t z, int32_t tag) {
    if (!child) {
        cLogger::logInternal(eLogSeverity::CodeError, "Argument must be non-nil");
        return;
    }
    addChild(child, z);
    if (child->mParent == this) {
        child->mTag = tag;
        childrenChanged();
    }
}

void cWidget::removeChild(cWidget* child) {
    if (!child) return;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i].get() == child) {
            // The reference is moved out of the slot so that it is released only on return. By
            // then the child has no parent and is out of the list, as the deletion list requires
            // of its entries.
            shared_ptr<cWidget> hold = std::move(mChildren[i]);
            mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(i));
            child->mParent = nullptr;
            childrenChanged();
            return;  // releasing `hold` may queue the child for deletion
        }
    }
}

void cWidget::removeChildByTag(int32_t tag) {
    if (tag == -1) cLogger::logInternal(eLogSeverity::CodeError, "Invalid tag");
    if (cWidget* c = getChildByTag(tag)) removeChild(c);
}

void cWidget::removeFromParent() {
    if (mParent) mParent->removeChild(this);
}

void cWidget::removeAllChildren() {
    // As in removeChild, the references are dropped last: they go with the local vector, after the
    // parent pointers are cleared.
    std::vector<shared_ptr<cWidget>> children;
    children.swap(mChildren);
    childrenChanged();
    for (const shared_ptr<cWidget>& c : children) c->mParent = nullptr;
}

// Has an effect even when z is unchanged: the child goes behind its siblings of that z order in
// the list and is drawn last among them. A widget that is not a child here is ignored.
void cWidget::reorderChild(cWidget* child, int32_t z) {
    if (!child) {
        cLogger::logInternal(eLogSeverity::CodeError, "Child must be non-nil");
        return;
    }
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i].get() == child) {
            // Without this reference the erase could drop the last one and send the child to the
            // deletion list.
            shared_ptr<cWidget> hold = mChildren[i];
            mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(i));
            insertChild(child, z);
            ORVO_CHECK_INVARIANTS("cWidget", validateChildren);
            return;
        }
    }
}

cWidget* cWidget::getChildByTag(int32_t tag) const {
    for (const shared_ptr<cWidget>& c : mChildren) {
        if (c->mTag == tag) return c.get();
    }
    return nullptr;
}

cWidget* cWidget::getChildByTagRec(int32_t tag) const {
    // Direct children win over deeper ones, even over those below an earlier sibling; after that
    // the subtrees are searched one by one in list order.
    if (cWidget* c = getChildByTag(tag)) return c;
    for (const shared_ptr<cWidget>& c : mChildren) {
        if (cWidget* r = c->getChildByTagRec(tag)) return r;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Materials and fonts

void cWidget::setMaterial(cGuiMaterial* material) { mMaterial = material; }

void cWidget::setMaterial(const char* name) {
    cGuiManager* m = cGuiManager::getSingleton();
    // The cast below relies on loadTypedResource giving null for a name registered under another
    // type. A null result, also when there is no manager, clears the widget's own material, so the
    // global one applies.
    cGuiResource* r = m ? m->loadTypedResource(eGuiResourceType::Shader, name, true) : nullptr;
    mMaterial = static_cast<cGuiMaterial*>(r);
}

cGuiMaterial* cWidget::getMaterial() const { return mMaterial.get(); }

// The widget's own material comes first, then the one shared by all widgets; null when neither is
// set.
cGuiMaterial* cWidget::_getMaterialToUse() const { return mMaterial ? mMaterial.get() : msMaterial.get(); }

void cWidget::setGlobalMaterial(cGuiMaterial* material) { msMaterial = material; }

void cWidget::setGlobalMaterial(const char* name) {
    cGuiManager* m = cGuiManager::getSingleton();
    cGuiResource* r = m ? m->loadTypedResource(eGuiResourceType::Shader, name, true) : nullptr;
    msMaterial = static_cast<cGuiMaterial*>(r);
}

void cWidget::setGlobalFont(cFont* font) { msFont = font; }

void cWidget::setGlobalFont(const char* name) {
    cGuiManager* m = cGuiManager::getSingleton();
    // The Font type accepts fixed and bitmap fonts alike, so the result is kept as the common
    // cFont.
    cGuiResource* r = m ? m->loadTypedResource(eGuiResourceType::Font, name, true) : nullptr;
    msFont = static_cast<cFont*>(r);
}

cFont* cWidget::getGlobalFont() { return msFont.get(); }

cGuiMaterial* cWidget::getGlobalMaterial() { return msMaterial.get(); }

// ---------------------------------------------------------------------------
// Transforms

sGuiTransform cWidget::getDrawTransform() const {
    return buildTransform(mPosition, mRotation, mScaleX, mScaleY, mAnchorInPoints);
}

const sGuiTransform& cWidget::getNodeToParentTransform() {
    // Rebuilt only when marked stale. Position and anchor are cut to whole units towards zero
    // here, so -2.7 becomes -2, whereas getDrawTransform keeps the fractions and is built on each
    // call.
    if (mFlags & eWidgetFlags::NodeToParentStale) {
        const sGuiVec2 p(std::trunc(mPosition.x), std::trunc(mPosition.y));
        const sGuiVec2 a(std::trunc(mAnchorInPoints.x), std::trunc(mAnchorInPoints.y));
        mNodeToParent = buildTransform(p, mRotation, mScaleX, mScaleY, a);
        mFlags &= ~static_cast<uint32_t>(eWidgetFlags::NodeToParentStale);
    }
    return mNodeToParent;
}

const sGuiTransform& cWidget::getParentToNodeTransform() {
    if (mFlags & eWidgetFlags::ParentToNodeStale) {
        // Going through the getter rebuilds a stale forward matrix first. The two matrices have
        // separate flags, so reading one does not mark the other as current.
        mParentToNode.inverse(getNodeToParentTransform());
        mFlags &= ~static_cast<uint32_t>(eWidgetFlags::ParentToNodeStale);
    }
    return mParentToNode;
}

sGuiTransform cWidget::getNodeToWorldTransform() {
    sGuiTransform t = getNodeToParentTransform();
    // Each ancestor multiplies from the left and so applies after the levels below it. For a node
    // at (10, 5) in a root at (100, 50) with scale 2 and no anchors, the point (1, 1) becomes (11,
    // 6) and then (122, 62).
    for (cWidget* p = mParent; p; p = p->mParent) t.preMul(p->getNodeToParentTransform());
    return t;
}

sGuiTransform cWidget::getWorldToNodeTransform() {
    sGuiTransform inv;
    // The whole product is inverted at once, so the determinant limit applies to the combined
    // scale: 0.1 inside 0.05 gives 0.005, a determinant of 0.000025, and the result is the
    // identity.
    inv.inverse(getNodeToWorldTransform());
    return inv;
}

sGuiVec2 cWidget::convertToNodeSpace(const sGuiVec2& p) { return getWorldToNodeTransform().transform(p); }

sGuiVec2 cWidget::convertToWorldSpace(const sGuiVec2& p) { return getNodeToWorldTransform().transform(p); }

// The AR forms count from the anchor instead of the local origin: with the anchor at (100, 50),
// the node point (120, 60) is returned as (20, 10).
sGuiVec2 cWidget::convertToNodeSpaceAR(const sGuiVec2& p) { return convertToNodeSpace(p) - mAnchorInPoints; }

sGuiVec2 cWidget::convertToWorldSpaceAR(const sGuiVec2& p) { return convertToWorldSpace(p + mAnchorInPoints); }

void cWidget::transform(cGuiRenderer* renderer) {
    if (renderer) renderer->mulTransform(eGuiTransform::Modelview, getDrawTransform());
}

void cWidget::transformAncestors(cGuiRenderer* renderer) {
    if (!renderer) return;
    // The chain is collected upwards but applied from the root down, because mulTransform lets the
    // newest factor apply first. The widget's own transform is not included.
    std::vector<cWidget*> chain;
    for (cWidget* p = mParent; p; p = p->mParent) chain.push_back(p);
    for (size_t i = chain.size(); i > 0; --i) chain[i - 1]->transform(renderer);
}

// ---------------------------------------------------------------------------
// Actions

fastdelegate::FastDelegate1<float, void> cWidget::updaterDelegate() {
    // Built afresh on each use; the same object and method give an equal delegate, which lets
    // unSchedule find the one scheduled earlier.
    return fastdelegate::FastDelegate1<float, void>(this, &cWidget::_updateActions);
}

void cWidget::scheduleUpdater() {
    cEventQueue* q = guiQueue();
    if (!q) {
        cLogger::logInternal(eLogSeverity::CodeError, "cWidget: no GUI manager, actions are not updated");
        return;
    }
    q->schedule(updaterDelegate(), this, 0.0f, false);
    mUpdaterScheduled = true;
    // The call was added after the pause, so the pause is repeated to cover it.
    if (mSchedulesPaused) q->pauseSchedules(this);
}

void cWidget::unscheduleUpdater() {
    if (cEventQueue* q = guiQueue()) q->unSchedule(updaterDelegate());
    mUpdaterScheduled = false;
}

size_t cWidget::getActionCount() const {
    size_t n = 0;
    for (const shared_ptr<cGuiAction>& a : mActions) {
        // Actions stopped during an update pass leave null slots until the pass ends, and these
        // are not counted.
        if (a) ++n;
    }
    return n;
}

void cWidget::runAction(cGuiAction* action) {
    if (!action) {
        cLogger::logInternal(eLogSeverity::CodeError, "Argument must be non-nil");
        return;
    }
    // Keeps the action alive through start, even if start itself stops it. It is already in the
    // list and has its target by then, so such a stop finds it.
    shared_ptr<cGuiAction> hold(action);
    if (!mUpdaterScheduled) scheduleUpdater();
    mActions.push_back(hold);
    action->setTarget(this);
    action->start();
}

void cWidget::stopAction(cGuiAction* action) {
    if (!action) return;
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (mActions[i].get() == action) {
            // Erasing during a pass would shift later actions to lower indices and make
            // _updateActions skip one, so the slot is only emptied.
            if (mUpdatingActions) {
                mActions[i] = nullptr;  // the pass drops it; it does not come back
            } else {
                mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(i));
                if (mActions.empty() && mUpdaterScheduled) unscheduleUpdater();
            }
            return;
        }
    }
}

void cWidget::stopActionByTag(int32_t tag) {
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (mActions[i] && mActions[i]->getTag() == tag) {
            stopAction(mActions[i].get());
            return;
        }
    }
}

void cWidget::stopAllActions() {
    if (mUpdatingActions) {
        for (shared_ptr<cGuiAction>& a : mActions) a = nullptr;
        return;  // the pass unschedules when nothing is left
    }
    if (mUpdaterScheduled) unscheduleUpdater();
    // The actions are released with the local vector, when mActions is already empty, so code run
    // by their release cannot disturb the list.
    std::vector<shared_ptr<cGuiAction>> actions;
    actions.swap(mActions);
}

cGuiAction* cWidget::getActionByTag(int32_t tag) const {
    for (const shared_ptr<cGuiAction>& a : mActions) {
        if (a && a->getTag() == tag) return a.get();
    }
    return nullptr;
}

void cWidget::_updateActions(float dt) {
    // A step may remove this widget from its parent; the reference keeps its count above 0 until
    // the pass is done.
    shared_ptr<cWidget> self(this);
    // A step can lead back into this method. Only the outermost pass removes empty slots, as the
    // indices of the passes around it must stay valid.
    const bool outer = !mUpdatingActions;
    mUpdatingActions = true;
    // By index: actions appended during the pass are stepped in it too.
    for (size_t i = 0; i < mActions.size(); ++i) {
        shared_ptr<cGuiAction> a = mActions[i];
        if (!a) continue;
        const bool finished = a->step(dt);
        // The slot is compared again because the step may have stopped the action or changed the
        // list; only a slot still holding this action is emptied.
        if (finished && i < mActions.size() && mActions[i] == a) mActions[i] = nullptr;
    }
    if (!outer) return;
    mUpdatingActions = false;
    mActions.erase(std::remove(mActions.begin(), mActions.end(), nullptr), mActions.end());
    // With no actions left the updater leaves the queue, and runAction schedules it again when
    // needed.
    if (mActions.empty() && mUpdaterScheduled) unscheduleUpdater();
}

// ---------------------------------------------------------------------------
// Schedules

void cWidget::schedule(const fastdelegate::FastDelegate1<float, void>& call, float interval) {
    cEventQueue* q = guiQueue();
    if (!q || call.empty()) return;
    q->schedule(call, this, interval, false);
    // The widget's own record of the call, which revive uses to register it again and the
    // destructor to take it out of the queue.
    mSchedules.emplace_back(call, interval);
    if (mSchedulesPaused) q->pauseSchedules(this);
}

void cWidget::unschedule(const fastdelegate::FastDelegate1<float, void>& call) {
    for (size_t i = 0; i < mSchedules.size(); ++i) {
        if (mSchedules[i].first.IsEqual(call)) {
            mSchedules.erase(mSchedules.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (cEventQueue* q = guiQueue()) q->unSchedule(call);
}

void cWidget::pauseSchedules(bool recursive) {
    // The flag outlasts this call: schedule, scheduleUpdater and revive read it, so calls added
    // while paused start out paused too.
    mSchedulesPaused = true;
    if (cEventQueue* q = guiQueue()) q->pauseSchedules(this);
    if (recursive) {
        for (const shared_ptr<cWidget>& c : mChildren) c->pauseSchedules(true);
    }
}

void cWidget::resumeSchedules(bool recursive) {
    mSchedulesPaused = false;
    if (cEventQueue* q = guiQueue()) q->resumeSchedules(this);
    if (recursive) {
        for (const shared_ptr<cWidget>& c : mChildren) c->resumeSchedules(true);
    }
}

// ---------------------------------------------------------------------------
// Class and properties

cObject* cWidget::newInstance() { return new cWidget(); }

void cWidget::registerClass() {
    if (mClassInfo) return;  // once per process, whatever number of managers
    mClassInfo = cClassManager::addClass("cWidget", "cObject", &cWidget::newInstance);
    // Typed null pointers: they only tell MakeDelegate the class, const for the getters and
    // non-const for the setters. No widget is bound to the properties here.
    const cWidget* const r = nullptr;
    cWidget* const w = nullptr;
    mClassInfo->addProperty(new cProperty_sGuiVec2("Position", 0, "Group:Appearance;Desc:2D Position",
                                                   MakeDelegate(r, &cWidget::getPosition),
                                                   MakeDelegate(w, &cWidget::setPosition)));
    mClassInfo->addProperty(new cProperty_sGuiVec2("AnchorPoint", 0, "Group:Appearance;Desc:AnchorPoint",
                                                   MakeDelegate(r, &cWidget::getAnchorPoint),
                                                   MakeDelegate(w, &cWidget::setAnchorPoint)));
    mClassInfo->addProperty(new FloatProperty("Rotation", 0, "Group:Appearance;Desc:Rotation (in radians",
                                              MakeDelegate(r, &cWidget::getRotation),
                                              MakeDelegate(w, &cWidget::setRotation)));
    mClassInfo->addProperty(new FloatProperty("Scale", 0, "Group:Appearance;Desc:Uniform scale",
                                              MakeDelegate(r, &cWidget::getScale), MakeDelegate(w, &cWidget::setScale)));
    mClassInfo->addProperty(new cProperty_sGuiVec2("ScaleXY", 0, "Group:Appearance;Desc:scale",
                                                   MakeDelegate(r, &cWidget::getScaleXY),
                                                   MakeDelegate(w, &cWidget::setScaleXY)));
    mClassInfo->addProperty(new FloatProperty("Opacity", 0, "Group:Appearance;Desc:Opacity multiplier",
                                              MakeDelegate(r, &cWidget::getOpacity),
                                              MakeDelegate(w, &cWidget::setOpacity)));
    mClassInfo->addProperty(new cProperty_sGuiColor3f("Color", 0, "Group:Appearance;Desc:Color multiplier",
                                                      MakeDelegate(r, &cWidget::getColor),
                                                      MakeDelegate(w, &cWidget::setColor)));
    mClassInfo->addProperty(new BoolProperty("Visible", 0, "Group:Appearance;Desc:Visibility",
                                             MakeDelegate(r, &cWidget::getVisible),
                                             MakeDelegate(w, &cWidget::setVisible)));
    mClassInfo->addProperty(new BoolProperty("Active", 0, "Group:Appearance;Desc:Active",
                                             MakeDelegate(r, &cWidget::getActive), MakeDelegate(w, &cWidget::setActive)));
}

cWidget::FloatProperty* cWidget::getPropertyRotation() {
    // The lookup runs once and its result is kept for the process, so registerClass has to come
    // before the first call. The string must match the name registered there; the getters below
    // work the same way.
    static FloatProperty* p = getPropertyStatic<FloatProperty>("Rotation");
    return p;
}

cProperty_sGuiVec2* cWidget::getPropertyPosition() {
    static cProperty_sGuiVec2* p = getPropertyStatic<cProperty_sGuiVec2>("Position");
    return p;
}

cWidget::FloatProperty* cWidget::getPropertyOpacity() {
    static FloatProperty* p = getPropertyStatic<FloatProperty>("Opacity");
    return p;
}

cWidget::FloatProperty* cWidget::getPropertyScale() {
    static FloatProperty* p = getPropertyStatic<FloatProperty>("Scale");
    return p;
}

cWidget::BoolProperty* cWidget::getPropertyVisible() {
    static BoolProperty* p = getPropertyStatic<BoolProperty>("Visible");
    return p;
}

cProperty_sGuiColor3f* cWidget::getPropertyColor() {
    static cProperty_sGuiColor3f* p = getPropertyStatic<cProperty_sGuiColor3f>("Color");
    return p;
}

cProperty_sGuiVec2* cWidget::getPropertyScaleXY() {
    static cProperty_sGuiVec2* p = getPropertyStatic<cProperty_sGuiVec2>("ScaleXY");
    return p;
}

}  // namespace Orvo
