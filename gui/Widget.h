// The node of the retained 2D GUI: a tree of counted children ordered by z,
// each with a 2D transform, a content size, colour and opacity, flags, a tag,
// an optional bound event handler and its running actions. The GUI manager
// draws the tree from its root and passes input events down it. A widget whose
// last reference goes is deleted at the next GUI update, not at once, so
// handlers may drop widgets while the tree is walked.
#pragma once

#include "Core/ClassManager.h"
#include "Core/Event.h"
#include "Core/FastDelegate.h"
#include "Core/SmartPtr.h"
#include "Core/diagnostics/Validation.h"
#include "Core/object/Property.h"
#include "gui/GuiEvent.h"
#include "gui/GuiValues.h"
#include "gui/actions/GuiAction.h"

#include <climits>
#include <cstring>
#include <cstdint>
#include <vector>

namespace Orvo {

class cFont;
class cGuiMaterial;
class cGuiRenderer;

struct eWidgetFlags {
    enum Enum : uint32_t {
        Visible = 0x1,         // drawn and, for children, given events
        Active = 0x2,          // takes events (with Visible)
        Focusable = 0x4,
        Focused = 0x8,
        NodeToParentStale = 0x10,
        ParentToNodeStale = 0x20,
        Layout = 0x40,         // set by dock layouts, 3D viewports and the focus cursor
        NoAutoZ = 0x80,        // not counted by addChild's automatic z
        Default = 0x33,
    };
};

class cWidget : public cObject {
public:
    typedef fastdelegate::FastDelegate2<cWidget*, sGuiEvent&, bool> EventHandler;
    typedef cProperty_typed<float, ePropertyType::Float, float> FloatProperty;
    typedef cProperty_typed<bool, ePropertyType::Bool, bool> BoolProperty;

    // addChild's automatic z: one above the largest z of the children.
    static const int32_t kAutoZ = INT_MAX;

    cWidget();
    ~cWidget() override;
    cWidget(const cWidget&) = delete;
    cWidget& operator=(const cWidget&) = delete;

    // Count 0: queued for deleteUnreferencedWidgets instead of deleted.
    void deleteThis() override;
    cClassInfo* getClass() const override { return mClassInfo; }
    virtual void draw(cGuiRenderer* renderer);
    virtual void drawHier(cGuiRenderer* renderer);
    virtual bool handleEvent(sGuiEvent& event);
    virtual bool handleEventHier(sGuiEvent& event);
    // Called with the bits about to change, before the flags change.
    virtual void onStateChanged(int bits, bool on);

    // --- Plain state ---
    void setVisible(bool v) { setFlagBits(eWidgetFlags::Visible, v); }
    void setActive(bool v) { setFlagBits(eWidgetFlags::Active, v); }
    bool getVisible() const { return (mFlags & eWidgetFlags::Visible) != 0; }
    bool getActive() const { return (mFlags & eWidgetFlags::Active) != 0; }
    void setColor(const sGuiColor3f& c) { mColor = c; }
    sGuiColor3f getColor() const { return mColor; }
    void setOpacity(float o) { mOpacity = o; }
    float getOpacity() const { return mOpacity; }
    uint32_t getFlags() const { return mFlags; }
    void setFlags(uint32_t flags) { mFlags = flags; }
    int32_t getTag() const { return mTag; }
    void setTag(int32_t tag) {
        mTag = tag;
        if (mParent) mParent->childrenChanged();
    }
    // Changes whenever a child joins, leaves, moves or takes another tag, and differs
    // from any other widget's: a lookup kept beside the children knows when to look again.
    uint32_t getChildrenSerial() const { return mChildrenSerial; }
    int32_t getZOrder() const { return mZOrder; }
    cWidget* getParent() const { return mParent; }
    const std::vector<shared_ptr<cWidget>>& getChildren() const { return mChildren; }

    // --- Transform (each setter marks both caches stale) ---
    void setPosition(const sGuiVec2& p);
    sGuiVec2 getPosition() const { return mPosition; }
    void setRotation(float r);  // radians, positive turns clockwise on screen
    float getRotation() const { return mRotation; }
    void setScale(float s);
    float getScale() const;  // scale x; logs when x and y differ
    void setScaleX(float s);
    void setScaleY(float s);
    void setScaleXY(const sGuiVec2& s);
    sGuiVec2 getScaleXY() const { return sGuiVec2(mScaleX, mScaleY); }
    void setAnchorPoint(const sGuiVec2& a);
    sGuiVec2 getAnchorPoint() const { return mAnchorPoint; }
    sGuiVec2 getAnchorPointInPoints() const { return mAnchorInPoints; }
    void setContentSize(const sGuiVec2& s);
    sGuiVec2 getContentSize() const { return mContentSize; }

    // On: onStateChanged(bits not yet set, true), then set; off: the same for set bits.
    void setStateEnabled(int bits, bool on);
    // Asks the GUI manager's focus handler, when there is one, to focus this widget.
    void focus();
    // The widget's own event handling: the bound handler while its owner lives
    // (false without); the virtual handleEvent without one. Public for walks of
    // their own over the tree (the focus cursor's reachability probe).
    bool _handleEvent(sGuiEvent& event);

    // --- Tree ---
    // Refuses null, a child that has a parent, and this widget or one of its
    // ancestors (a cycle), each with a log line.
    void addChild(cWidget* child, int32_t z);
    void addChild(cWidget* child, int32_t z, int32_t tag);
    void removeChild(cWidget* child);
    void removeChildByTag(int32_t tag);
    void removeFromParent();
    void removeAllChildren();
    // Room for `count` children, so that adding up to that many does not grow
    // the list (removeAllChildren gives the room back).
    void reserveChildren(size_t count) { mChildren.reserve(count); }
    void reorderChild(cWidget* child, int32_t z);
    cWidget* getChildByTag(int32_t tag) const;
    cWidget* getChildByTagRec(int32_t tag) const;
    template <class T>
    T* getChildByTag(int32_t tag) const {
        return dynamic_cast<T*>(getChildByTag(tag));
    }

    // --- Event handler ---
    template <class T>
    void setEventHandler(T* owner, bool (T::*method)(cWidget*, sGuiEvent&)) {
        mHandlerOwner = static_cast<cWeakPtrBase*>(owner);
        mHandler = owner ? EventHandler(owner, method) : EventHandler();
    }
    // A plain function, owned by the never-dying gDummyEventTarget.
    void setEventHandler(bool (*function)(cWidget*, sGuiEvent&));
    void clearEventHandler();

    // --- Materials and fonts ---
    void setMaterial(cGuiMaterial* material);
    void setMaterial(const char* name);  // loads type 4, must load
    cGuiMaterial* getMaterial() const;
    cGuiMaterial* _getMaterialToUse() const;
    static void setGlobalMaterial(cGuiMaterial* material);
    static void setGlobalMaterial(const char* name);
    static void setGlobalFont(cFont* font);
    static void setGlobalFont(const char* name);  // loads type 1, must load
    static cFont* getGlobalFont();
    static cGuiMaterial* getGlobalMaterial();

    // --- Transforms ---
    // The parent-space transform with position and anchor truncated to whole points (cached).
    const sGuiTransform& getNodeToParentTransform();
    const sGuiTransform& getParentToNodeTransform();
    sGuiTransform getNodeToWorldTransform();
    sGuiTransform getWorldToNodeTransform();
    sGuiVec2 convertToNodeSpace(const sGuiVec2& p);
    sGuiVec2 convertToWorldSpace(const sGuiVec2& p);
    sGuiVec2 convertToNodeSpaceAR(const sGuiVec2& p);
    sGuiVec2 convertToWorldSpaceAR(const sGuiVec2& p);
    // The exact draw transform: T(position) R(-rotation) S(scale) T(-anchor in points).
    sGuiTransform getDrawTransform() const;
    // Multiplies the modelview top by the draw transform.
    void transform(cGuiRenderer* renderer);
    // Applies the ancestors' draw transforms, root first.
    void transformAncestors(cGuiRenderer* renderer);

    // --- Actions ---
    void runAction(cGuiAction* action);
    void stopAction(cGuiAction* action);
    void stopActionByTag(int32_t tag);
    void stopAllActions();
    cGuiAction* getActionByTag(int32_t tag) const;
    size_t getActionCount() const;
    // Room for `count` running actions, so that running up to that many does
    // not grow the list (stopAllActions gives the room back).
    void reserveActions(size_t count) { mActions.reserve(count); }
    void _updateActions(float dt);

    // --- Schedules on the GUI manager's queue, with this widget as target ---
    // Repeating calls a widget keeps for itself (they come back if the widget is
    // referenced again after its count reached 0).
    void schedule(const fastdelegate::FastDelegate1<float, void>& call, float interval);
    void unschedule(const fastdelegate::FastDelegate1<float, void>& call);
    void pauseSchedules(bool recursive);
    void resumeSchedules(bool recursive);

    // --- Deletion ---
    // Deletes the queued widgets whose count is still 0, until none is queued;
    // the others come back to life.
    static void deleteUnreferencedWidgets();
    // Brings back the queued widgets that are referenced again, so their
    // handlers, actions and schedules run; the others stay queued.
    static void reviveReferencedWidgets();
    static size_t getUnreferencedWidgetCount() { return mUnreferencedWidgets.size(); }
    bool isPendingDeletion() const { return mPendingDeletion; }
#if ORVO_VALIDATE
    // Validation builds: the children name this widget as their parent and
    // stand in ascending z, and this widget is not among its own ancestors.
    bool validateChildren(std::string* why) const;
    // Every listed widget is flagged, listed once and has no parent.
    static bool validateDeletionList(std::string* why);
#endif

    // --- Class and properties ---
    static cObject* newInstance();
    static void registerClass();
    static FloatProperty* getPropertyRotation();
    static cProperty_sGuiVec2* getPropertyPosition();
    static FloatProperty* getPropertyOpacity();
    static FloatProperty* getPropertyScale();
    static BoolProperty* getPropertyVisible();
    static cProperty_sGuiColor3f* getPropertyColor();
    static cProperty_sGuiVec2* getPropertyScaleXY();
    // The property of kind P with that name in cWidget's list, or null.
    template <class P>
    static P* getPropertyStatic(const char* name) {
        if (!mClassInfo) registerClass();
        for (cProperty* p : mClassInfo->mProperties) {
            if (P* typed = dynamic_cast<P*>(p)) {
                if (std::strcmp(p->getName(), name) == 0) return typed;
            }
        }
        return nullptr;
    }

    static cClassInfo* mClassInfo;
    static shared_ptr<cFont> msFont;
    static shared_ptr<cGuiMaterial> msMaterial;
    static std::vector<cWidget*> mUnreferencedWidgets;

protected:
    void setFlagBits(uint32_t bits, bool on) {
        if (on) {
            mFlags |= bits;
        } else {
            mFlags &= ~bits;
        }
    }
    void markTransformsStale() { mFlags |= eWidgetFlags::NodeToParentStale | eWidgetFlags::ParentToNodeStale; }
    // Passes the event to one child's handleEventHier when it takes part: still
    // this widget's child, visible and active, and not asked yet in this walk
    // (a widget moved during a walk is not asked twice). For routings of their own.
    bool askChild(cWidget* child, sGuiEvent& event);

    shared_ptr<cGuiMaterial> mMaterial;
    float mRotation = 0;
    float mScaleX = 1, mScaleY = 1;
    sGuiVec2 mPosition;
    uint32_t mFlags = eWidgetFlags::Default;
    sGuiVec2 mAnchorInPoints;
    sGuiVec2 mAnchorPoint;
    sGuiVec2 mContentSize;
    sGuiTransform mNodeToParent;
    sGuiTransform mParentToNode;
    sGuiColor3f mColor{1, 1, 1};
    float mOpacity = 1;
    weak_ptr<cWeakPtrBase> mHandlerOwner;
    EventHandler mHandler;
    int32_t mZOrder = 0;
    std::vector<shared_ptr<cWidget>> mChildren;
    std::vector<shared_ptr<cGuiAction>> mActions;
    cWidget* mParent = nullptr;
    int32_t mTag = -1;
    uint32_t mChildrenSerial = nextChildrenSerial();
    static uint32_t nextChildrenSerial();
    void childrenChanged() { mChildrenSerial = nextChildrenSerial(); }

private:
    void insertChild(cWidget* child, int32_t z);
    bool isSelfOrAncestor(const cWidget* w) const;
    void revive();
    void killWeakRecords();
    void scheduleUpdater();
    void unscheduleUpdater();
    fastdelegate::FastDelegate1<float, void> updaterDelegate();

    // Every weak record this widget has had, each held, so that one killed when
    // the count reached 0 can live again if the widget is referenced again.
    std::vector<weak_ptr_ref*> mWeakRecords;
    // Repeating calls registered through schedule(), put back on revival.
    std::vector<std::pair<fastdelegate::FastDelegate1<float, void>, float>> mSchedules;
    bool mUpdaterScheduled = false;
    bool mUpdatingActions = false;  // inside _updateActions: stops leave null entries
    bool mSchedulesPaused = false;
    bool mPendingDeletion = false;  // listed in mUnreferencedWidgets
    uint32_t mAskedInWalk = 0;      // the last event walk that asked this widget

    // The event walk under way: one per outermost handleEventHier.
    static uint32_t msEventWalk;
    static int msEventWalkDepth;
    static const sGuiEvent* msEventWalkEvent;
};

// Swallows every event: modal panels bind it.
bool WidgetEventHandler_ReturnTrue(cWidget* widget, sGuiEvent& event);

}  // namespace Orvo
