// GUI actions on a fixed frame time: the finite step, sequences that finish
// several children in one update, repeats, repeat forever, instant actions,
// property actions (also on a dead target) and the widget's action pass
// (stops from inside it, actions added during it, a remove ending a sequence).
#include "gui/actions/GuiAction.h"

#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

using V = std::vector<std::string>;

// Logs its starts and its progress.
class Rec : public cGuiFiniteTimeAction {
public:
    // Keeps the name as a bare pointer, so it must outlive the action; the tests pass string
    // literals. The log must outlive it as well.
    Rec(const char* name, float duration, V* log) : cGuiFiniteTimeAction(duration), mName(name), mLog(log) {}
    // One entry per start, so repeats can be counted from the log.
    void start() override {
        cGuiFiniteTimeAction::start();
        mLog->push_back(std::string("start ") + mName);
    }
    // t is progress from 0 to 1, not seconds: half a second into a one second action logs "0.50".
    void update(float t) override {
        char line[64];
        std::snprintf(line, sizeof line, "%s %.2f", mName, t);
        mLog->push_back(line);
    }

private:
    const char* mName;
    V* mLog;
};

class Counted : public cWidget {
public:
    explicit Counted(int* deleted) : mDeleted(deleted) {}
    ~Counted() override { ++*mDeleted; }
    // Keeps the widget it was called with, which is null when the action's target no longer
    // exists.
    void notified(cWidget* w) {
        ++notifications;
        lastTarget = w;
    }
    int* mDeleted;
    int notifications = 0;
    cWidget* lastTarget = nullptr;
};

class GuiActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(new cGuiManager());
        manager->setRenderer(new guitest::RecordingGuiRenderer());
        root = new Counted(&deleted);
        manager->setRootWidget(root);
        w = new Counted(&deleted);
        root->addChild(w, 0);
    }
    // Widgets count their deletion through a pointer to the fixture's member, so the released ones
    // are deleted here, while that member still exists.
    void TearDown() override {
        manager.reset();
        cWidget::deleteUnreferencedWidgets();
    }
    // The widget that receives the call is fixed here, while the action's own target is set by
    // whoever runs it. The two may differ, and the listener test relies on that.
    cGuiNotification* notify(Counted* target) {
        return new cGuiNotification(cGuiNotification::Handler(target, &Counted::notified));
    }

    std::unique_ptr<cGuiManager> manager;
    Counted* root = nullptr;
    Counted* w = nullptr;
    int deleted = 0;
    V log;
};

}  // namespace

TEST_F(GuiActionTest, LinearToOpacityInTwoSteps) {
    w->setOpacity(0.2f);
    w->runAction(GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 1.0f));
    manager->update(0.25f);
    // Half of the 0.5 s has passed: 0.2 + 0.5 * (1.0 - 0.2) = 0.6.
    EXPECT_NEAR(w->getOpacity(), 0.6f, 1e-6f);
    EXPECT_EQ(w->getActionCount(), 1u);
    manager->update(0.25f);
    EXPECT_FLOAT_EQ(w->getOpacity(), 1.0f);
    EXPECT_EQ(w->getActionCount(), 0u);  // finished and dropped in that pass
    EXPECT_EQ(manager->getQueue().getScheduleCount(), 1u);  // the updater's record goes at the next processing
    manager->update(0.25f);
    EXPECT_EQ(manager->getQueue().getScheduleCount(), 0u);
}

TEST_F(GuiActionTest, SequenceFinishesSeveralChildrenInOneUpdate) {
    w->setOpacity(0);
    // The typed null pointer marks the end of the list of actions.
    w->runAction(new cGuiSequence(new cGuiDelay(1.0f), notify(w), GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 1.0f),
                                  static_cast<cGuiFiniteTimeAction*>(nullptr)));
    // The delay uses 1.0 s and the notification none, so 0.2 s are left over for the fade. They
    // must be passed on, or the opacity would still be 0 after this update.
    manager->update(1.2f);
    EXPECT_EQ(w->notifications, 1);
    EXPECT_EQ(w->lastTarget, w);
    EXPECT_NEAR(w->getOpacity(), 0.2f, 1e-5f);  // the fade started in the same update
    manager->update(0.8f);
    EXPECT_FLOAT_EQ(w->getOpacity(), 1.0f);
    EXPECT_EQ(w->notifications, 1);
    EXPECT_EQ(w->getActionCount(), 0u);
}

TEST_F(GuiActionTest, SequenceAndRepeatProgressTable) {
    // In the second case the 0.5 s step that ends a leaves nothing over, yet b starts at once and
    // is updated with 0. The next 1.5 s take b to 0.75, and the last 0.5 s end b and also run c,
    // whose zero duration takes it straight to 1.
    struct Case {
        const char* what;
        std::vector<float> steps;
        V want;
        bool finished;
    } cases[] = {
        {"one big step",
         {10},
         {"start a", "a 1.00", "start b", "b 1.00", "start c", "c 1.00"},
         true},
        {"step by step",
         {0.5f, 0.5f, 1.5f, 0.5f},
         {"start a", "a 0.50", "a 1.00", "start b", "b 0.00", "b 0.75", "b 1.00", "start c", "c 1.00"},
         true},
        {"zero step on zero-duration child", {0, 1, 2}, {"start a", "a 0.00", "a 1.00", "start b", "b 0.00", "b 1.00", "start c", "c 1.00"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // No widget runs this sequence, so the test holds the reference and does by hand what a
        // widget would: set the target, start, then step.
        shared_ptr<cGuiSequence> s(new cGuiSequence());
        s->addAction(new Rec("a", 1, &log));
        s->addAction(new Rec("b", 2, &log));
        s->addAction(new Rec("c", 0, &log));
        EXPECT_FLOAT_EQ(s->getDuration(), 3.0f);
        s->setTarget(w);
        s->start();
        bool finished = false;
        // Keeps the answer of the last step only, which is the one the table describes.
        for (float dt : c.steps) finished = s->step(dt);
        EXPECT_EQ(log, c.want);
        EXPECT_EQ(finished, c.finished);
    }
}

TEST_F(GuiActionTest, RepeatRunsItsInnerActionCountTimes) {
    // A step of 0.5 s is exactly one round of the inner action, while 10 s must get through all
    // three rounds in a single step.
    for (float dt : {0.5f, 10.0f}) {
        SCOPED_TRACE(dt);
        log.clear();
        shared_ptr<cGuiRepeat> r(new cGuiRepeat(3, new Rec("a", 0.5f, &log)));
        EXPECT_FLOAT_EQ(r->getDuration(), 1.5f);
        r->setTarget(w);
        r->start();
        // The limit of ten keeps a repeat that never finishes from hanging the test.
        int steps = 0;
        while (!r->step(dt) && steps < 10) ++steps;
        int starts = 0;
        for (const std::string& l : log) starts += l == "start a";
        EXPECT_EQ(starts, 3);
        EXPECT_EQ(log.back(), "a 1.00");
    }
}

TEST_F(GuiActionTest, RepeatForeverStaysUntilStopped) {
    cGuiRepeatForever* forever = new cGuiRepeatForever(new Rec("a", 0.5f, &log));
    forever->setTag(9);
    w->runAction(forever);
    for (int i = 0; i < 7; ++i) manager->update(0.3f);
    EXPECT_EQ(w->getActionCount(), 1u);
    EXPECT_EQ(w->getActionByTag(9), forever);
    int starts = 0;
    for (const std::string& l : log) starts += l == "start a";
    // Seven steps of 0.3 s: the inner action ends at every second step and
    // starts again from 0 (the 0.1 s beyond its end is dropped).
    EXPECT_EQ(starts, 4);
    w->stopActionByTag(9);
    EXPECT_EQ(w->getActionCount(), 0u);
    EXPECT_EQ(w->getActionByTag(9), nullptr);
    // A stopped action would show itself by adding lines, so an unchanged size after another
    // update proves that it no longer steps.
    const size_t lines = log.size();
    manager->update(0.3f);
    EXPECT_EQ(log.size(), lines);
}

TEST_F(GuiActionTest, ZeroDurationActionsFireOnceOnTheirFirstStep) {
    Counted* victim = new Counted(&deleted);
    root->addChild(victim, 0);
    w->setVisible(true);
    w->runAction(notify(w));
    w->runAction(GuiSet(cWidget::getPropertyVisible(), false));
    w->runAction(GuiSet(cWidget::getPropertyOpacity(), 0.5f));
    victim->runAction(new cGuiRemove());
    // Even with no time passed, actions without duration have to run and finish, since their end
    // is already reached.
    manager->update(0);  // a step of 0
    EXPECT_EQ(w->notifications, 1);
    EXPECT_FALSE(w->getVisible());
    EXPECT_FLOAT_EQ(w->getOpacity(), 0.5f);
    EXPECT_EQ(w->getActionCount(), 0u);
    EXPECT_EQ(deleted, 1);  // the removed widget went in that update
    manager->update(1);
    EXPECT_EQ(w->notifications, 1);
}

TEST_F(GuiActionTest, RemoveEndingASequenceFreesTheWidgetInThatUpdate) {
    Counted* panel = new Counted(&deleted);
    root->addChild(panel, 0);
    // The child has no other owner, so it has to go together with the panel.
    panel->addChild(new Counted(&deleted), 0);
    panel->runAction(new cGuiSequence(GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f), new cGuiRemove(),
                                      static_cast<cGuiFiniteTimeAction*>(nullptr)));
    manager->update(0.3f);
    EXPECT_EQ(deleted, 0);
    // The total is now 0.6 s, past the fade's 0.5 s, so the remove runs in this update. The widget
    // running the sequence is released from inside its own action pass, and its deletion has to
    // wait until that pass is over.
    manager->update(0.3f);
    EXPECT_EQ(deleted, 2);  // the panel and its child
    EXPECT_EQ(root->getChildren().size(), 1u);
}

TEST_F(GuiActionTest, LinearByAddsUpWithOtherChanges) {
    w->setPosition(sGuiVec2(0, 0));
    w->runAction(GuiLinearBy(1.0f, cWidget::getPropertyPosition(), sGuiVec2(10, 0)));
    w->runAction(GuiLinearFromTo(1.0f, cWidget::getPropertyRotation(), 0.0f, 2.0f));
    w->runAction(GuiLinearBy(1.0f, cWidget::getPropertyPosition(), sGuiVec2(0, 4)));
    for (int i = 0; i < 4; ++i) {
        manager->update(0.25f);
        // LinearBy must add only the progress made since its last step. The four shifts of 1 then
        // survive: x = 10 + 4 = 14. If it set start plus progress instead, it would overwrite
        // them.
        w->setPosition(w->getPosition() + sGuiVec2(1, 0));  // some other change each frame
    }
    EXPECT_NEAR(w->getPosition().x, 14.0f, 1e-4f);
    EXPECT_NEAR(w->getPosition().y, 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(w->getRotation(), 2.0f);
}

TEST_F(GuiActionTest, RecursiveLinearToReachesEveryDescendant) {
    Counted* a = new Counted(&deleted);
    Counted* b = new Counted(&deleted);
    Counted* aa = new Counted(&deleted);
    w->addChild(a, 0);
    w->addChild(b, 0);
    a->addChild(aa, 0);
    w->setOpacity(1);
    aa->setOpacity(0.9f);  // not its own start: the target's value goes everywhere
    // The value is computed once from w, which goes from 1 to 0, and written to the whole subtree.
    // At half time aa has 0.5 and not 0.45, half of its own 0.9. The root lies above w and is left
    // alone.
    w->runAction(GuiRecursiveLinearTo(1.0f, cWidget::getPropertyOpacity(), 0.0f));
    manager->update(0.5f);
    for (cWidget* x : {static_cast<cWidget*>(w), static_cast<cWidget*>(a), static_cast<cWidget*>(b),
                       static_cast<cWidget*>(aa)}) {
        EXPECT_FLOAT_EQ(x->getOpacity(), 0.5f);
    }
    EXPECT_FLOAT_EQ(root->getOpacity(), 1.0f);
}

TEST_F(GuiActionTest, ColourLinearToAndDeadTargets) {
    w->setColor(sGuiColor3f(0, 0, 0));
    w->runAction(GuiLinearTo(1.0f, cWidget::getPropertyColor(), sGuiColor3f(1, 0.5f, 0)));
    manager->update(0.5f);
    EXPECT_EQ(w->getColor(), sGuiColor3f(0.5f, 0.25f, 0));

    // Actions kept by the test outlive their target: they set nothing, and a
    // notification is told the target is gone.
    shared_ptr<cGuiFiniteTimeAction> set(GuiSet(cWidget::getPropertyOpacity(), 0.1f));
    shared_ptr<cGuiFiniteTimeAction> by(GuiLinearBy(1.0f, cWidget::getPropertyPosition(), sGuiVec2(1, 1)));
    shared_ptr<cGuiFiniteTimeAction> to(GuiRecursiveLinearTo(1.0f, cWidget::getPropertyOpacity(), 0.0f));
    Counted* listener = new Counted(&deleted);
    root->addChild(listener, 0);
    shared_ptr<cGuiFiniteTimeAction> note(notify(listener));
    // Setting a target does not keep it alive: w is deleted below although four actions still
    // point at it.
    for (auto* a : {&set, &by, &to, &note}) (*a)->setTarget(w);
    w->removeFromParent();
    manager->update(0);
    // Everything after this is about a dead target, so going on with w still alive would prove
    // nothing. The plain pointer w must not be used from here on.
    ASSERT_EQ(deleted, 1);
    for (auto* a : {&set, &by, &to, &note}) {
        (*a)->start();
        (*a)->step(0.5f);
    }
    // The notification still fires because its receiver is the listener, which is alive; only the
    // target it passes on is null.
    EXPECT_EQ(listener->notifications, 1);
    EXPECT_EQ(listener->lastTarget, nullptr);
}

TEST_F(GuiActionTest, StopsDuringThePassStayStopped) {
    cGuiRepeatForever* spinner = new cGuiRepeatForever(new Rec("spin", 1.0f, &log));
    Counted* self = w;
    // A notification that stops the spinner from inside the pass, after the spinner stepped.
    w->runAction(spinner);
    // Added after the spinner, so it steps after it in the same pass and removes an entry the pass
    // has already gone by.
    w->runAction(new cGuiNotification(cGuiNotification::Handler([](cWidget* target) {
        target->stopAction(target->getActionByTag(5));
    })));
    // The tag is set after runAction but before the first update, in time for the lookup inside
    // the notification.
    spinner->setTag(5);
    manager->update(0.1f);
    // Both are gone after one pass: the spinner was stopped and the notification ended by itself.
    EXPECT_EQ(self->getActionCount(), 0u);
    const size_t lines = log.size();
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(log.size(), lines);  // the spinner never steps again

    // stopAllActions from inside the pass, then a new action run from it too:
    // only the new one stays, and it is stepped in the same pass.
    w->runAction(new cGuiRepeatForever(new Rec("old", 1.0f, &log)));
    w->runAction(new cGuiNotification(cGuiNotification::Handler([](cWidget* target) {
        target->stopAllActions();
        // The delay writes nothing to the log, so an empty log after the next update shows that
        // "old" is no longer stepped.
        target->runAction(new cGuiRepeatForever(new cGuiDelay(1.0f)));
    })));
    manager->update(0.1f);
    EXPECT_EQ(w->getActionCount(), 1u);
    log.clear();
    manager->update(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(w->getActionCount(), 1u);
    w->stopAllActions();
    EXPECT_EQ(w->getActionCount(), 0u);
}

TEST_F(GuiActionTest, NullActionsAndAWidgetDyingWithActions) {
    testsupport::LogCapture capture;
    w->runAction(nullptr);
    EXPECT_TRUE(capture.contains("Argument must be non-nil"));
    EXPECT_EQ(w->getActionCount(), 0u);
    // Never ends by itself, so only the widget's deletion can get rid of it.
    w->runAction(new cGuiRepeatForever(GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 0.0f)));
    w->removeFromParent();
    manager->update(0.1f);  // deleted with its running action
    EXPECT_EQ(deleted, 1);
    manager->update(0.1f);
    // The updater's record outlives the widget until the queue is processed again, which is why a
    // second update comes before this check.
    EXPECT_EQ(manager->getQueue().getScheduleCount(), 0u);
}
