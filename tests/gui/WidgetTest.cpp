// Widget tree: z order, refusals, event routing, drawing order, hit-test
// transforms and their caches, deferred deletion during walks, widgets
// referenced again after their count reached 0, properties and schedules.
#include "gui/Widget.h"

#include "gui/GuiManager.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;
using guitest::RecordingGuiRenderer;

namespace {

// A widget that writes its name into a shared log when asked for an event or
// drawn, and can run a hook when asked.
class Probe : public cWidget {
public:
    Probe(const std::string& name, std::vector<std::string>* log) : mName(name), mLog(log) {}
    // A probe's death is seen only through this counter. It belongs to the fixture, so every probe
    // made by probe() has to be destroyed before the fixture's members are.
    ~Probe() override {
        if (deleted) ++*deleted;
    }

    // The name is logged before the hook runs, so the entry is there even when the hook changes
    // the tree. The answer is read after the hook, so a probe that removes itself in its hook must
    // still exist at that point; deferred deletion provides for that.
    bool handleEvent(sGuiEvent&) override {
        mLog->push_back(mName);
        if (hook) hook();
        return answer;
    }
    // The "draw " prefix keeps drawing entries apart from event entries in the shared log. The
    // matrix is copied at the moment of drawing because the renderer's stack moves on afterwards.
    void draw(cGuiRenderer* r) override {
        mLog->push_back("draw " + mName);
        if (RecordingGuiRenderer* rec = dynamic_cast<RecordingGuiRenderer*>(r)) drawnAt = rec->modelview();
    }
    // Logs the flags as they stand during the call, which lets a test tell whether the
    // announcement comes before or after the change.
    void onStateChanged(int bits, bool on) override {
        mLog->push_back("state " + std::to_string(bits) + (on ? " on" : " off") + " flags " +
                        std::to_string(getFlags()));
    }

    // A member event handler, bound to some owner.
    bool boundHandler(cWidget*, sGuiEvent&) {
        mLog->push_back("bound " + mName);
        return true;
    }
    // Ignores the elapsed time and counts calls only. Scheduled with an interval of 0, it is
    // called once per manager update.
    void tick(float) { ++ticks; }

    std::string mName;
    std::vector<std::string>* mLog;
    std::function<void()> hook;
    bool answer = false;
    int ticks = 0;
    // Null unless the probe was made by the fixture's probe(); the destructor then counts nothing.
    int* deleted = nullptr;
    sGuiTransform drawnAt;
};

// Exists only as a type that no child has, for the typed tag lookup that must fail.
class OtherWidget : public cWidget {};

// Gives each test a real manager with a recording renderer and a probe as root. Because the root
// is a probe too, it adds "root" to the log whenever an event gets that far, and some tests filter
// that entry out.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(new cGuiManager());
        renderer = new RecordingGuiRenderer();
        manager->setRenderer(renderer);
        manager->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
        root = probe("root");
        manager->setRootWidget(root);
    }
    // The order matters. Dropping the manager releases the tree, which only lists the widgets for
    // deletion; the static call then deletes them while log and deletions still exist. The list is
    // not tied to one manager, so the count must be 0 or widgets would carry over into the next
    // test.
    void TearDown() override {
        manager.reset();
        cWidget::deleteUnreferencedWidgets();
        EXPECT_EQ(cWidget::getUnreferencedWidgetCount(), 0u);
    }

    // The new probe has no reference yet. The caller has to add it to a parent or put it in a
    // shared_ptr, otherwise nothing ever releases it.
    Probe* probe(const std::string& name) {
        Probe* p = new Probe(name, &log);
        p->deleted = &deletions;
        return p;
    }
    // The event is routed before pushEvent returns, so tests read the log right after this call.
    // Only the type is set, since the probes do not look at the event's position.
    void touch() {
        sGuiEvent e;
        e.type = eGuiEventType::TouchBegin;
        manager->pushEvent(e);
    }
    // Lists the children in their stored order, which is the z order. Each child must be a Probe,
    // because static_cast checks nothing.
    std::vector<std::string> names(const cWidget* parent) {
        std::vector<std::string> out;
        for (const auto& c : parent->getChildren()) out.push_back(static_cast<const Probe*>(c.get())->mName);
        return out;
    }

    std::unique_ptr<cGuiManager> manager;
    RecordingGuiRenderer* renderer = nullptr;
    Probe* root = nullptr;
    std::vector<std::string> log;
    int deletions = 0;
};

// The tolerance absorbs float rounding, for instance from the sine and cosine of a quarter turn,
// which are not exactly 1 and 0.
void expectNear(const sGuiVec2& got, float x, float y, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
}

using V = std::vector<std::string>;

}  // namespace

TEST_F(WidgetTest, ChildrenSortByZAndAutomaticZSkipsExcludedChildren) {
    root->addChild(probe("first"), 0);
    root->addChild(probe("second"), 1);
    root->addChild(probe("third"), 0);
    // Children of equal z keep the order in which they were added: "third" goes after "first" but
    // before "second", whose z is 1.
    EXPECT_EQ(names(root), (V{"first", "third", "second"}));

    Probe* parent = probe("p");
    root->addChild(parent, 5);
    Probe* auto1 = probe("auto1");
    parent->addChild(auto1, cWidget::kAutoZ);
    EXPECT_EQ(auto1->getZOrder(), 1);  // empty parent
    parent->removeAllChildren();
    parent->addChild(probe("z3"), 3);
    Probe* cursor = probe("cursor");
    // Without this flag the next automatic z would be 10, one above the cursor's 9. With it only
    // z3 counts, so "next" gets 3 + 1 = 4 and stays below the cursor.
    cursor->setFlags(cursor->getFlags() | eWidgetFlags::NoAutoZ);
    parent->addChild(cursor, 9);
    Probe* next = probe("next");
    parent->addChild(next, cWidget::kAutoZ);
    EXPECT_EQ(next->getZOrder(), 4);
    EXPECT_EQ(names(parent), (V{"z3", "next", "cursor"}));

    Probe* negatives = probe("n");
    root->addChild(negatives, 6);
    negatives->addChild(probe("m5"), -5);
    Probe* a = probe("a");
    negatives->addChild(a, cWidget::kAutoZ);
    // The highest z is counted from 0 upwards, so a lone child at -5 gives 1 and not -4.
    EXPECT_EQ(a->getZOrder(), 1);

    // Moves a from 1 to -9, in front of m5 at -5. The child is sorted again without losing its
    // parent.
    negatives->reorderChild(a, -9);
    EXPECT_EQ(names(negatives), (V{"a", "m5"}));
    EXPECT_EQ(a->getParent(), negatives);
}

TEST_F(WidgetTest, AddChildRefusesNullReaddsAndCycles) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    root->addChild(a, 0);
    a->addChild(b, 0);
    testsupport::LogCapture capture;
    root->addChild(nullptr, 0);
    EXPECT_TRUE(capture.contains("Argument must be non-nil"));
    root->addChild(b, 0);  // has a parent
    EXPECT_TRUE(capture.contains("child already added. It can't be added again"));
    // lone never enters the tree, so this shared_ptr is its only reference and releases it at the
    // end of the test.
    shared_ptr<Probe> lone(probe("lone"));
    lone->addChild(lone.get(), 0);  // itself
    // The tree is root, a, b, so this would close a loop. The check for an existing parent cannot
    // catch it, as the root has none; only the walk over the ancestors does.
    b->addChild(root, 0);           // an ancestor (the root has no parent)
    EXPECT_EQ(capture.count("cannot be added to itself or to one of its descendants"), 2u) << capture.dump();
    EXPECT_TRUE(b->getChildren().empty());
    EXPECT_EQ(root->getParent(), nullptr);
    root->reorderChild(nullptr, 1);
    EXPECT_TRUE(capture.contains("Child must be non-nil"));
    manager->draw();  // no cycle to recurse through
}

TEST_F(WidgetTest, TagsFindDirectChildrenFirstThenSubtrees) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    root->addChild(a, 0, 1);
    root->addChild(b, 0, 2);
    Probe* deepA = probe("deepA");
    // Tag 7 is given to a grandchild under a and to another under b, so the result of the
    // recursive lookup shows which subtree is searched first.
    a->addChild(deepA, 0, 7);
    Probe* directB = probe("directB");
    b->addChild(directB, 0, 7);
    Probe* deeper = probe("deeper");
    deepA->addChild(deeper, 0, 3);
    EXPECT_EQ(root->getChildByTag(2), b);
    // The plain lookup stops at direct children, and tag 7 exists only one level further down.
    EXPECT_EQ(root->getChildByTag(7), nullptr);
    EXPECT_EQ(root->getChildByTagRec(7), deepA);  // a's subtree before b's
    EXPECT_EQ(root->getChildByTagRec(3), deeper);
    EXPECT_EQ(root->getChildByTag<Probe>(1), a);
    EXPECT_EQ(root->getChildByTag<OtherWidget>(1), nullptr);  // a Probe, not an OtherWidget
    testsupport::LogCapture capture;
    root->removeChildByTag(-1);
    EXPECT_TRUE(capture.contains("Invalid tag"));
    EXPECT_EQ(root->getChildren().size(), 2u);
    root->removeChildByTag(1);
    EXPECT_EQ(names(root), (V{"b"}));
    // Nobody holds a any more, but it can still be read: a removed widget stays in memory until
    // the next update.
    EXPECT_EQ(a->getParent(), nullptr);
}

// A lookup kept beside a widget's children knows from the serial when to look again:
// it changes with every change of the children that a tag lookup could see, and a new
// widget never starts with another one's.
TEST_F(WidgetTest, ChildrenSerialChangesWithEveryChangeATagLookupCouldSee) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    std::vector<uint32_t> seen{root->getChildrenSerial(), a->getChildrenSerial(), b->getChildrenSerial()};
    // Runs one change and requires a serial that differs from the one before and from every serial
    // recorded so far, those of a and b included. A lookup that remembers only the number can then
    // never take an old or foreign list for the current one.
    auto changes = [&](const char* what, const std::function<void()>& change) {
        const uint32_t before = root->getChildrenSerial();
        change();
        EXPECT_NE(root->getChildrenSerial(), before) << what;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), root->getChildrenSerial()), 0) << what;
        seen.push_back(root->getChildrenSerial());
    };
    changes("added", [&] { root->addChild(a, 0, 1); });
    changes("added with a tag", [&] { root->addChild(b, 1, 2); });
    // The tag is set on the child, yet it is the parent's serial that has to change, because the
    // parent's lookup by tag now gives another result.
    changes("retagged", [&] { b->setTag(5); });
    changes("reordered", [&] { root->reorderChild(b, -1); });
    // Without an update in this test a is only listed for deletion, which is why it can be added
    // to the root again further down.
    changes("removed", [&] { root->removeChild(a); });
    changes("all removed", [&] { root->removeAllChildren(); });
    // A grandchild's change is its parent's alone.
    root->addChild(a, 0, 1);
    const uint32_t before = root->getChildrenSerial();
    Probe* deep = probe("deep");
    a->addChild(deep, 0, 3);
    deep->setTag(4);
    EXPECT_EQ(root->getChildrenSerial(), before);
    Probe* fresh = probe("fresh");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), fresh->getChildrenSerial()), 0);
    // Gives fresh a reference, so that it is released with the tree in TearDown.
    root->addChild(fresh, 0, 6);
}

TEST_F(WidgetTest, RoutingOrderAndFlagsTable) {
    const uint32_t vis = eWidgetFlags::Visible, act = eWidgetFlags::Active;
    struct Case {
        const char* what;
        uint32_t flags[4];  // children of z -1, 0, 0, 2
        int answering;      // index of the child that returns true, 4 the parent, -1 none
        V want;
    } cases[] = {
        {"all take part", {vis | act, vis | act, vis | act, vis | act}, -1, {"d", "c", "b", "p", "a"}},
        {"first answer wins", {vis | act, vis | act, vis | act, vis | act}, 2, {"d", "c"}},
        {"parent answers", {vis | act, vis | act, vis | act, vis | act}, 4, {"d", "c", "b", "p"}},
        {"invisible, inactive and neither", {vis, act, 0, vis | act}, -1, {"d", "p"}},
        {"focus bits do not matter", {vis | act | 0xC, vis | act | 0x80, vis | act, vis | act | 0x40}, -1,
         {"d", "c", "b", "p", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root->removeAllChildren();
        // Deletes the widgets of the previous case, which removeAllChildren only released.
        manager->update(0);
        Probe* p = probe("p");
        root->addChild(p, 0);
        const char* childNames[] = {"a", "b", "c", "d"};
        const int32_t zs[] = {-1, 0, 0, 2};
        Probe* kids[4];
        for (int i = 0; i < 4; ++i) {
            kids[i] = probe(childNames[i]);
            // Replaces the whole flag word. In the fourth case a is only visible, b only active
            // and c neither, so d alone is asked among the children: a child needs both bits.
            kids[i]->setFlags(c.flags[i]);
            p->addChild(kids[i], zs[i]);
        }
        if (c.answering >= 0 && c.answering < 4) kids[c.answering]->answer = true;
        if (c.answering == 4) p->answer = true;
        log.clear();
        touch();
        std::vector<std::string> asked;
        // The root is asked last whenever nobody answered. Its entry is dropped so that the table
        // lists only p and its children: those with z 0 and above from the top down, then p, then
        // those below 0.
        for (const std::string& l : log) {
            if (l != "root") asked.push_back(l);
        }
        EXPECT_EQ(asked, c.want);
    }
    // The root's own flags are not tested: it is always asked.
    root->removeAllChildren();
    root->setFlags(0);
    log.clear();
    touch();
    EXPECT_EQ(log, (V{"root"}));
}

TEST_F(WidgetTest, BoundHandlersRunWhileTheirOwnerLives) {
    Probe* w = probe("w");
    root->addChild(w, 0);
    // The owner stays outside the tree, so this shared_ptr holds its only reference and the test
    // decides when it dies.
    shared_ptr<Probe> owner(probe("owner"));
    w->setEventHandler(owner.get(), &Probe::boundHandler);
    log.clear();
    touch();
    EXPECT_EQ(log, (V{"bound owner"}));  // the virtual handler is not asked

    owner = nullptr;  // deferred: the owner is dead for weak pointers at once
    log.clear();
    touch();
    EXPECT_EQ(log, (V{"root"}));  // not handled, and the virtual one is not asked either
    manager->update(0);

    w->setEventHandler(&WidgetEventHandler_ReturnTrue);
    log.clear();
    touch();
    EXPECT_TRUE(log.empty());  // swallowed before the root
    // Goes back to the virtual handler. w answers false, so the event travels on to the root.
    w->clearEventHandler();
    log.clear();
    touch();
    EXPECT_EQ(log, (V{"w", "root"}));
}

TEST_F(WidgetTest, DrawOrderTransformsAndVisibility) {
    Probe* p = probe("p");
    p->setPosition(sGuiVec2(100, 50));
    root->addChild(p, 0);
    Probe* below = probe("below");
    Probe* above = probe("above");
    Probe* hidden = probe("hidden");
    Probe* inactive = probe("inactive");
    hidden->setVisible(false);
    // Active matters for events only. This probe is still drawn, while the invisible one is
    // skipped.
    inactive->setActive(false);
    // The half point shows whether drawing truncates: 100 + 10.5 has to arrive as 110.5.
    above->setPosition(sGuiVec2(10.5f, 0));
    p->addChild(above, 1);
    p->addChild(below, -1);
    p->addChild(hidden, 0);
    p->addChild(inactive, 0);
    log.clear();
    manager->draw();
    // Children with negative z are drawn before their parent and the rest after it in rising z,
    // the reverse of the order in which events are offered.
    EXPECT_EQ(log, (V{"draw root", "draw below", "draw p", "draw inactive", "draw above"}));
    EXPECT_FLOAT_EQ(above->drawnAt.tx, 110.5f);  // exact values when drawing
    EXPECT_FLOAT_EQ(above->drawnAt.ty, 50.0f);
    EXPECT_EQ(renderer->modelviewDepth(), 1u);  // every push popped
}

TEST_F(WidgetTest, HitTestsUnderTransformedParentsTable) {
    const float quarter = static_cast<float>(M_PI / 2);
    struct Case {
        const char* what;
        sGuiVec2 parentPos;
        float parentRot;
        sGuiVec2 parentScale;
        sGuiVec2 parentSize, parentAnchor;
        sGuiVec2 childPos;
        sGuiVec2 world;  // a window point
        sGuiVec2 want;   // in the child's space
    } cases[] = {
        {"moved", {100, 50}, 0, {1, 1}, {0, 0}, {0, 0}, {10, 0}, {115, 52}, {5, 2}},
        // Positive rotation turns clockwise: the parent's x axis points down the window.
        {"rotated", {100, 50}, quarter, {1, 1}, {0, 0}, {0, 0}, {10, 0}, {100, 40}, {0, 0}},
        {"rotated, off the origin", {100, 50}, quarter, {1, 1}, {0, 0}, {0, 0}, {10, 0}, {103, 40}, {0, 3}},
        {"scaled", {100, 50}, 0, {2, 3}, {0, 0}, {0, 0}, {10, 10}, {130, 86}, {5, 2}},
        // Anchored at its centre: the parent's lower left corner lies at position - (20, 10).
        {"anchored", {100, 50}, 0, {1, 1}, {40, 20}, {0.5f, 0.5f}, {0, 0}, {80, 40}, {0, 0}},
        {"all of it", {200, 100}, quarter, {2, 2}, {40, 20}, {0.5f, 0.5f}, {5, 0}, {180, 130}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root->removeAllChildren();
        Probe* p = probe("p");
        p->setPosition(c.parentPos);
        p->setRotation(c.parentRot);
        p->setScaleXY(c.parentScale);
        p->setContentSize(c.parentSize);
        p->setAnchorPoint(c.parentAnchor);
        Probe* child = probe("child");
        child->setPosition(c.childPos);
        root->addChild(p, 0);
        p->addChild(child, 0);
        // Both directions are checked with the same pair of points, so each row also shows that
        // the two conversions undo each other. For "all of it": the child's origin is (5, 0) in
        // the parent, minus the anchor (20, 10) gives (-15, -10), doubled (-30, -20), turned
        // clockwise (-20, 30), and plus (200, 100) gives (180, 130).
        expectNear(child->convertToNodeSpace(c.world), c.want.x, c.want.y);
        expectNear(child->convertToWorldSpace(c.want), c.world.x, c.world.y);
    }
    manager->update(0);
}

TEST_F(WidgetTest, HitTestCacheTruncatesAndRefreshesAfterSetters) {
    Probe* w = probe("w");
    root->addChild(w, 0);
    w->setContentSize(sGuiVec2(3.9f, 10));
    w->setAnchorPoint(sGuiVec2(1, 0));
    w->setPosition(sGuiVec2(10.7f, 5.2f));
    EXPECT_FLOAT_EQ(w->getAnchorPointInPoints().x, 3.9f);
    // Drawing uses the exact values: the content's corner at 10.7 - 3.9.
    EXPECT_NEAR(w->getDrawTransform().tx, 6.8f, 1e-5f);
    EXPECT_NEAR(w->getDrawTransform().ty, 5.2f, 1e-5f);
    // Hit tests use (10, 5) and (3, 0).
    EXPECT_FLOAT_EQ(w->getNodeToParentTransform().tx, 7.0f);
    EXPECT_FLOAT_EQ(w->getNodeToParentTransform().ty, 5.0f);
    expectNear(w->convertToNodeSpace(sGuiVec2(7, 5)), 0, 0);
    // The node space result is (0, 0), but the anchor taken off it is the exact 3.9, not the
    // truncated 3.
    expectNear(w->convertToNodeSpaceAR(sGuiVec2(7, 5)), -3.9f, 0);
    expectNear(w->convertToWorldSpaceAR(sGuiVec2(0, 0)), 10.9f, 5);  // (0 + 3.9) + 7, truncated transform

    // The steps build on each other: the second still has the scale of the first, and the third
    // has both the scale and the new size. Reordering them changes the expected numbers.
    struct Step {
        const char* what;
        std::function<void()> change;
        sGuiVec2 world, want;
    } steps[] = {
        // Truncated: 10 + 2 (x - 3) = 11.
        {"scale", [&] { w->setScaleXY(sGuiVec2(2, 2)); }, {11, 5}, {3.5f, 0}},
        // The anchor in points becomes (8, 0): 10 + 2 (x - 8) = 0.
        {"content size", [&] { w->setContentSize(sGuiVec2(8, 10)); }, {0, 5}, {3, 0}},
        {"anchor", [&] { w->setAnchorPoint(sGuiVec2(0, 0)); }, {12, 7}, {1, 1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w->getParentToNodeTransform();  // fill the caches first
        // With the caches filled just before, a setter that failed to mark them stale would leave
        // the old transform in use and the next check would fail.
        s.change();
        expectNear(w->convertToNodeSpace(s.world), s.want.x, s.want.y);
    }
    // The conversion just above rebuilt the transform, so the stale bit has to be cleared again.
    EXPECT_EQ(w->getFlags() & eWidgetFlags::NodeToParentStale, 0u);
}

TEST_F(WidgetTest, StateChangesAreAnnouncedBeforeTheFlagsChange) {
    Probe* w = probe("w");
    root->addChild(w, 0);
    log.clear();
    w->setStateEnabled(eWidgetFlags::Focused | eWidgetFlags::Visible, true);  // Visible is set already
    w->setStateEnabled(eWidgetFlags::Focused, true);                          // nothing new
    w->setStateEnabled(eWidgetFlags::Focused | eWidgetFlags::Focusable, false);
    // Only bits that really change are announced: 8 is Focused, while Visible was set already and
    // Focusable was not set at all. Flags 51 in the first entry lack the 8 and flags 59 in the
    // second still contain it, so both calls come before the change. The second request changes
    // nothing and logs nothing.
    EXPECT_EQ(log, (V{"state 8 on flags 51", "state 8 off flags 59"}));
    EXPECT_EQ(w->getFlags(), 0x33u);
}

TEST_F(WidgetTest, HandlersChangingTheTreeMidWalk) {
    // Children of p: a, b, c, d (z 0), asked d, c, b, a.
    struct Case {
        const char* what;
        const char* actor;  // whose handler changes the tree
        int change;         // 0 removes itself, 1 removes sibling b, 2 removes the parent, 3 adds a child to p,
                            // 4 removes every child of p, 5 moves itself under a
        V want;
    } cases[] = {
        {"removes itself", "c", 0, {"d", "c", "b", "a", "p"}},
        {"removes a sibling not asked yet", "c", 1, {"d", "c", "a", "p"}},
        {"removes the parent", "c", 2, {"d", "c"}},
        {"adds a child", "d", 3, {"d", "c", "b", "a", "p"}},
        {"removes all", "d", 4, {"d", "p"}},
        {"moves itself under a widget asked later", "d", 5, {"d", "c", "b", "a", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root->removeAllChildren();
        manager->update(0);
        const int before = deletions;
        Probe* p = probe("p");
        root->addChild(p, 0);
        Probe* kids[4];
        const char* kidNames[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            kids[i] = probe(kidNames[i]);
            p->addChild(kids[i], 0);
        }
        // The table names only c and d as actors, so anything that is not c means d.
        Probe* actor = c.actor[0] == 'c' ? kids[2] : kids[3];
        Probe* b = kids[1];
        switch (c.change) {
            case 0: actor->hook = [actor] { actor->removeFromParent(); }; break;
            case 1: actor->hook = [b] { b->removeFromParent(); }; break;
            // With p gone from the tree the walk ends at once: neither the remaining children b
            // and a nor p itself are asked.
            case 2: actor->hook = [p] { p->removeFromParent(); }; break;
            // The new child would sort above all others, but a walk that has begun does not pick
            // it up.
            case 3: actor->hook = [this, p] { p->addChild(probe("new"), 5); }; break;
            // The other children are skipped, but p is still in the tree and is asked after them.
            case 4: actor->hook = [p] { p->removeAllChildren(); }; break;
            case 5: {
                Probe* a = kids[0];
                // Between the two calls d has no reference and is listed for deletion, then a
                // takes it up again. Although a is walked later with d below it, d is asked only
                // once.
                actor->hook = [actor, a] {
                    actor->removeFromParent();
                    a->addChild(actor, 0);
                };
                break;
            }
        }
        log.clear();
        touch();
        std::vector<std::string> asked;
        for (const std::string& l : log) {
            if (l != "root") asked.push_back(l);
        }
        EXPECT_EQ(asked, c.want);
        EXPECT_EQ(deletions, before);  // nobody deleted during the walk
        manager->update(0);            // the removed ones go now
    }
    root->removeAllChildren();
    manager->update(0);
}

TEST_F(WidgetTest, DeferredDeletionListsOnceAndSparesWidgetsReferencedAgain) {
    Probe* w = probe("w");
    root->addChild(w, 0);
    // The count is kept in the widget itself, so a shared_ptr made from a plain pointer joins the
    // reference the root already holds instead of starting a second count.
    shared_ptr<cWidget> hold(w);
    root->removeChild(w);
    hold = nullptr;  // count 0: listed, not deleted
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(cWidget::getUnreferencedWidgetCount(), 1u);
    hold = w;       // referenced again
    hold = nullptr;  // and released again: still listed once
    EXPECT_EQ(cWidget::getUnreferencedWidgetCount(), 1u);
    manager->update(0);
    EXPECT_EQ(deletions, 1);

    Probe* v = probe("v");
    root->addChild(v, 0);
    root->removeChild(v);
    hold = v;  // referenced again before the update
    manager->update(0);
    EXPECT_EQ(deletions, 1);
    // The update found v in use, so it dropped it from the list instead of deleting it. The next
    // release has to list it anew.
    EXPECT_FALSE(v->isPendingDeletion());
    hold = nullptr;
    manager->update(0);
    EXPECT_EQ(deletions, 2);

    // Deleting a parent releases its children in the same update.
    Probe* parent = probe("parent");
    parent->addChild(probe("c1"), 0);
    parent->addChild(probe("c2"), 0);
    root->addChild(parent, 0);
    parent->removeFromParent();
    manager->update(0);
    // Two deletions from before, plus the parent and its two children. The children reach count 0
    // only while the parent is being destroyed, so the processing must also handle entries added
    // as it runs.
    EXPECT_EQ(deletions, 5);
}

TEST_F(WidgetTest, WidgetReferencedAgainKeepsItsActionsSchedulesAndHandlers) {
    // Three ways back: moved to another parent at once, held by game code
    // before the update, and moved by a notification during the update.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        root->removeAllChildren();
        manager->update(0);
        Probe* home = probe("home");
        Probe* other = probe("other");
        root->addChild(home, 0);
        root->addChild(other, 1);
        Probe* w = probe("w");
        home->addChild(w, 0);
        w->setOpacity(0);
        w->runAction(GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 1.0f));
        // Together with the fade and the button's handler this covers three things that depend on
        // w being alive. None may be lost when the count touches 0 and rises again.
        w->schedule(fastdelegate::FastDelegate1<float, void>(w, &Probe::tick), 0);
        Probe* button = probe("button");
        w->addChild(button, 0);
        button->setEventHandler(w, &Probe::boundHandler);  // a handler aimed at w
        manager->update(0.25f);
        EXPECT_NEAR(w->getOpacity(), 0.25f, 1e-5f);

        shared_ptr<cWidget> gameHold;
        if (way == 0) {
            w->removeFromParent();  // count 0 for a moment
            other->addChild(w, 0);
        } else if (way == 1) {
            w->removeFromParent();
            gameHold = w;
        } else {
            // The move happens inside the queue's processing.
            other->runAction(new cGuiNotification(cGuiNotification::Handler([](cWidget* o) {
                // Finds w by position: home has z 0 and so comes first under the root, and w is
                // its only child. The notification's target o is the new parent.
                cWidget* moved = o->getParent()->getChildren()[0]->getChildren()[0].get();
                moved->removeFromParent();
                o->addChild(moved, 0);
            })));
        }
        manager->update(0.25f);
        manager->update(0.25f);
        // Lower bounds only, so the test does not depend on where in the queue's processing the
        // move takes place.
        EXPECT_GE(w->ticks, 2);
        EXPECT_GT(w->getOpacity(), 0.5f);
        // In way 1 game code holds w outside the tree, so no touch can reach its button.
        if (way != 1) {
            log.clear();
            touch();
            EXPECT_EQ(log, (V{"bound w"}));
        }
        // Brings the total to 1.25 s, past the fade's one second, so the action must have ended
        // and been dropped.
        manager->update(0.5f);
        EXPECT_FLOAT_EQ(w->getOpacity(), 1.0f);
        EXPECT_EQ(w->getActionCount(), 0u);
        gameHold = nullptr;
    }
    root->removeAllChildren();
    manager->update(0);
}

TEST_F(WidgetTest, SchedulesPauseAndResumeRecursively) {
    Probe* p = probe("p");
    Probe* c = probe("c");
    root->addChild(p, 0);
    p->addChild(c, 0);
    p->schedule(fastdelegate::FastDelegate1<float, void>(p, &Probe::tick), 0);
    c->schedule(fastdelegate::FastDelegate1<float, void>(c, &Probe::tick), 0);
    manager->update(0.1f);
    p->pauseSchedules(true);
    manager->update(0.1f);
    EXPECT_EQ(p->ticks, 1);
    EXPECT_EQ(c->ticks, 1);
    // Resumes p alone. c was paused through its parent but has to be resumed by itself, so its
    // count stays at 1.
    p->resumeSchedules(false);
    manager->update(0.1f);
    EXPECT_EQ(p->ticks, 2);
    EXPECT_EQ(c->ticks, 1);
    // The delegate is built anew and still matches the scheduled one, because object and method
    // are compared. Callers need not keep the original.
    p->unschedule(fastdelegate::FastDelegate1<float, void>(p, &Probe::tick));
    c->resumeSchedules(false);
    manager->update(0.1f);
    EXPECT_EQ(p->ticks, 2);
    EXPECT_EQ(c->ticks, 2);
}

TEST_F(WidgetTest, PropertiesAreRegisteredWithTheirKinds) {
    cClassInfo* info = cClassManager::getClassInfo("cWidget");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->getParentName(), "cObject");
    struct Case {
        const char* name;
        ePropertyType::Enum kind;
    } cases[] = {{"Position", ePropertyType::Float2}, {"AnchorPoint", ePropertyType::Float2},
                 {"Rotation", ePropertyType::Float},  {"Scale", ePropertyType::Float},
                 {"ScaleXY", ePropertyType::Float2},  {"Opacity", ePropertyType::Float},
                 {"Color", ePropertyType::Float3},    {"Visible", ePropertyType::Bool},
                 {"Active", ePropertyType::Bool}};
    for (const Case& c : cases) {
        cProperty* p = info->getProperty(c.name);
        // Ends the test here if a property is missing, since the next line goes through the
        // pointer.
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->getType(), c.kind) << c.name;
    }
    Probe* w = probe("w");
    root->addChild(w, 0);
    info->getProperty("Position")->fromString(w, "12 34");
    EXPECT_EQ(w->getPosition(), sGuiVec2(12, 34));
    cWidget::getPropertyScaleXY()->setValue(w, sGuiVec2(2, 3));
    testsupport::LogCapture capture;
    // A single scale cannot express (2, 3). The getter returns the x value and logs the mismatch.
    EXPECT_FLOAT_EQ(cWidget::getPropertyScale()->getValue(w), 2.0f);
    EXPECT_TRUE(capture.contains("ScaleX!=ScaleY"));
    cWidget::getPropertyColor()->setValue(w, sGuiColor3f(0.5f, 0.25f, 1));
    EXPECT_EQ(w->getColor(), sGuiColor3f(0.5f, 0.25f, 1));
    cWidget::getPropertyVisible()->setValue(w, false);
    EXPECT_FALSE(w->getVisible());
    // The static getters must hand out the registered objects themselves, so that access by name
    // and access from code work on the same property.
    EXPECT_EQ(cWidget::getPropertyRotation(), info->getProperty("Rotation"));
    EXPECT_EQ(cWidget::getPropertyPosition(), info->getProperty("Position"));
    cObject* made = cClassManager::create("cWidget");
    ASSERT_NE(made, nullptr);
    // The root takes the reference, so TearDown deletes the object. It is a plain cWidget and no
    // Probe, so names(root) must not be called after this.
    root->addChild(static_cast<cWidget*>(made), 0);
}
