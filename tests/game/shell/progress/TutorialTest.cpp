// The tutorial's machine by its actions, the crash gift, the overlay and its
// touches through the GUI manager (swallowed, passed through the hole,
// the overlay taking itself out in its own handler), its blob and the
// widgets it holds.
#include "DailyFixture.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Tutorial.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/AppDirector.h"

#include <gtest/gtest.h>

using namespace Orvo;
using namespace dailytest;

namespace {

class TutorialTest : public DailyFixture {
protected:
    // Builds from the outside in: images and the save hook first, then the screen, the kit and
    // last the tutorial. TearDown takes the tutorial and the kit down in the opposite order.
    void SetUp() override {
        DailyFixture::SetUp();
        // Installed before the tutorial exists, so that saves counts every call it makes through
        // the hook. Nothing is written by such a call.
        cTutorial::setSaveFunction(&countSave);
        saves = 0;
        // Known image sizes make the overlay's geometry checkable: the hole's scale times the
        // gradient's width of 256 gives its width in GUI units.
        image(cTutorial::kDarkImage, 16, 16);
        image(cTutorial::kGradientImage, 256, 256);
        image(cTutorial::kHandImage, 40, 40);
        // With its anchor in the middle at (200, 300), a 100 x 50 button covers x 150 to 250 and y
        // 275 to 325. The hole test works from these numbers.
        image("images/button.png", 100, 50);
        // The height of 640 is also the one that tap() uses to turn y around.
        screen = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
        root->addChild(screen, 5);
        prize = new cButton("images/button.png");
        prize->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
        prize->setPosition(sGuiVec2(200, 300));
        prize->mOnPressed.addNonManagedHandler(cEvent<cButton*>::Handler(&onPrizePressed));
        screen->addChild(prize, cWidget::kAutoZ);
        presses = 0;
        kit.reset(new cGuiGeneral());
        AppDirector::sharedDirector();  // the tutorial schedules its update only with the director
        tutorial.reset(new cTutorial());
        tutorial->init();
        // Fixed here, so that the test of the targetless overlay can stop just short of the delay
        // and then go just past it.
        tutorial->mTapLabelDelay = 2.5f;
    }
    void TearDown() override {
        tutorial.reset();
        kit.reset();
        // The hook is static and outlives the test, so countSave must not stay installed for
        // whoever runs next.
        cTutorial::setSaveFunction(&noSave);
        DailyFixture::TearDown();
    }
    static void countSave() { ++saves; }
    static void noSave() {}
    // Counts the presses that really reach the button, apart from what the tutorial makes of the
    // same tap.
    static void onPrizePressed(cButton*) { ++presses; }
    // A tap (begin and end) at GUI point (x, y) through the GUI manager (touches count from the top).
    void tap(float x, float y) {
        // GUI y counts from the bottom: a tap at y 300 is sent as 640 - 300 = 340. Begin and end
        // carry the same point, and callers read the outcome right after tap(), with no frame in
        // between.
        sGuiEvent begin = touch(eGuiEventType::TouchBegin, x, 640 - y);
        manager->pushEvent(begin);
        sGuiEvent end = touch(eGuiEventType::TouchEnd, x, 640 - y);
        manager->pushEvent(end);
    }
    // The tutorial's scheduled updates and the GUI's frames for `seconds`.
    void run(float seconds) {
        // The margin of 1e-4 absorbs the rounding of the repeated sum: run(2.4f) makes 24 steps
        // even when 24 tenths add up to slightly less than 2.4.
        for (float t = 0; t < seconds - 1e-4f; t += 0.1f) {
            tutorial->update(0.1f);
            manager->update(0.1f);
        }
    }
    // To the crash step, as the menus and the run report it.
    void toCrashPhase() {
        // Works only on a machine that is not running, because a running one keeps its phase. The
        // assertion leaves just this helper, so the calling test carries on after a failure.
        tutorial->TutorialStart(eTutorialPhases::Crash);
        ASSERT_EQ(tutorial->getPhase(), eTutorialPhases::Crash);
    }

    // The message boxes on the GUI root, oldest first.
    std::vector<cMessageBox*> boxes() const {
        std::vector<cMessageBox*> out;
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            if (auto* b = dynamic_cast<cMessageBox*>(c.get())) {
                // A box that is closing can still be a child of the root. It counts as gone here,
                // so a test can look for the next box at once.
                if (!b->isClosing()) out.push_back(b);
            }
        }
        return out;
    }
    // Walks the tree depth first and puts a widget's own text before the texts below it. The
    // result follows the order of the children, which is why the expected lists name the title
    // before the message.
    static std::vector<std::string> texts(cWidget* w) {
        std::vector<std::string> out;
        for (const shared_ptr<cWidget>& c : w->getChildren()) {
            if (auto* l = dynamic_cast<cLabel*>(c.get())) out.push_back(l->getLocalizedText());
            if (auto* l = dynamic_cast<cMultiLabel*>(c.get())) out.push_back(l->getLocalizedText());
            for (const std::string& t : texts(c.get())) out.push_back(t);
        }
        return out;
    }

    // Static because the save hook and the press handler are plain functions without a test
    // object. SetUp sets both counters to zero, or one test's counts would run into the next.
    static int saves;
    static int presses;
    std::unique_ptr<cGuiGeneral> kit;
    // Borrowed pointers: the widget tree holds the screen and the button, so both are good only
    // while they hang under the root.
    cDockLayout* screen = nullptr;
    cButton* prize = nullptr;
    // Held by pointer so that a test can destroy it and build another, which is how a restart is
    // played.
    std::unique_ptr<cTutorial> tutorial;
};

int TutorialTest::saves = 0;
int TutorialTest::presses = 0;

// Takes one machine from the welcome phase to its end by direct calls. Each row starts from the
// phase the row before it left, so the order of the rows is part of the test.
TEST_F(TutorialTest, PhasesFollowTheirActions) {
    cWidget* play = new cButton("images/button.png");
    cWidget* theme = new cButton("images/button.png");
    cWidget* mode = new cButton("images/button.png");
    for (cWidget* w : {play, theme, mode}) screen->addChild(w, cWidget::kAutoZ);
    EXPECT_FALSE(tutorial->Tutorial(eTutorialActions::Step, play));  // not active yet
    tutorial->TutorialStart(eTutorialPhases::Welcome);
    tutorial->TutorialStart(eTutorialPhases::Crash);  // a running machine keeps its phase
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::Welcome);

    // acts is the expected return value, and it does not promise a new phase: the crash is
    // accepted at 11 and stays there, and the prize step is accepted at 12 and stays there.
    struct Step {
        int32_t action;
        cWidget* widget;
        bool acts;
        int32_t phaseAfter;
    };
    // The same Tap at phase 11 is refused before the Crash row and accepted after it, since the
    // crash is what brings up the overlay that waits for a tap. Likewise a Step at phase 1 is
    // refused, because only the closed box leads on to 2.
    const Step steps[] = {
        {eTutorialActions::Tap, nullptr, false, 0},  // does not fit: ignored
        {eTutorialActions::Step, play, true, 1},
        {eTutorialActions::Step, theme, false, 1},
        {eTutorialActions::BoxClosed, nullptr, true, 2},  // the hand goes on the remembered play button
        {eTutorialActions::Step, theme, true, 3},
        {eTutorialActions::Step, mode, true, 11},
        {eTutorialActions::Tap, nullptr, false, 11},
        {eTutorialActions::Crash, nullptr, true, 11},
        {eTutorialActions::Tap, nullptr, true, 12},
        {eTutorialActions::Step, prize, true, 12},
        {eTutorialActions::TapHighlighted, nullptr, true, 19},
        {eTutorialActions::Step, nullptr, true, 21},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(tutorial->Tutorial(s.action, s.widget), s.acts) << s.action << " at " << tutorial->getPhase();
        EXPECT_EQ(tutorial->getPhase(), s.phaseAfter);
    }
    // Exactly one child each: a hand stays on its button when the machine moves on, and the
    // refused Step with theme left none behind, or theme would now have two.
    for (cWidget* w : {play, theme, mode}) {
        ASSERT_EQ(w->getChildren().size(), 1u);
        auto* hand = dynamic_cast<cSprite*>(w->getChildren()[0].get());
        ASSERT_NE(hand, nullptr);
        EXPECT_FLOAT_EQ(hand->getScale(), 1.5f);
        EXPECT_EQ(hand->getActionCount(), 1u);
    }
    EXPECT_FALSE(tutorial->hasDarkLayer());
    EXPECT_EQ(saves, 2);  // the crash gift and the prize step
}

// The path of the table again, but here the presses on the boxes' own buttons move the machine.
// Pressing the welcome box's button does what BoxClosed does in the table.
TEST_F(TutorialTest, TheWelcomeAndInfoBoxesDriveTheMachineAndTheInfoBoxCompletesIt) {
    cButtonNormal* play = new cButtonNormal("images/button.png", cLocalizedString("PLAY", false));
    screen->addChild(play, cWidget::kAutoZ);
    tutorial->TutorialStart(eTutorialPhases::Welcome);
    ASSERT_TRUE(tutorial->Tutorial(eTutorialActions::Step, play));
    std::vector<cMessageBox*> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(texts(shown[0]), (std::vector<std::string>{"WELCOME", "WELCOME TO ZINDLE BRASK!\n HAVE FUN!"}));
    ASSERT_EQ(shown[0]->getButtons().size(), 1u);
    EXPECT_STREQ(shown[0]->getButtons()[0]->getText(), "OK");
    shown[0]->getButtons()[0]->raiseOnPressed();
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::PointSecond);
    EXPECT_FALSE(tutorial->isCompleted());                           // closed with the default "OK" (0), not 8003
    ASSERT_EQ(play->getChildren().size(), 1u);                       // the pointer hand on the remembered play button
    EXPECT_NE(play->getActionByTag(eGuiGeneralTag::Glow), nullptr);  // and its glow
    // boxes() already leaves out a closing box, so the check after these frames also shows that no
    // other box has come up meanwhile.
    guiFrames(0.5f);
    EXPECT_TRUE(boxes().empty());

    // From phase 2 the two steps lead to 3 and 11, the crash stays at 11 and the tap leads to 12.
    // The return values are not looked at; the phase after the loop tells whether all four were
    // accepted.
    for (int32_t action :
         {eTutorialActions::Step, eTutorialActions::Step, eTutorialActions::Crash, eTutorialActions::Tap}) {
        tutorial->Tutorial(action, play);
    }
    ASSERT_EQ(tutorial->getPhase(), eTutorialPhases::PrizeBox);
    tutorial->Tutorial(eTutorialActions::Step, prize);
    tutorial->Tutorial(eTutorialActions::TapHighlighted, nullptr);
    ASSERT_EQ(tutorial->getPhase(), eTutorialPhases::Info);
    ASSERT_TRUE(tutorial->Tutorial(eTutorialActions::Step, nullptr));
    // The machine is at its end while the info box is still open. Completion is a flag of its own,
    // checked after the press on that box's button.
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::None);
    shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(texts(shown[0]), (std::vector<std::string>{"INFO", "YOU CAN OPEN ONE ANY TIME, WHEN YOU HAVE o100."}));
    ASSERT_EQ(shown[0]->getButtons().size(), 1u);
    EXPECT_STREQ(shown[0]->getButtons()[0]->getText(), "OK");
    EXPECT_EQ(shown[0]->getButtons()[0]->getTag(), cTutorial::kInfoOkButton);
    shown[0]->getButtons()[0]->raiseOnPressed();
    EXPECT_TRUE(tutorial->isCompleted());
}

// Round 0 pays, bringing the coins to 150, and asks for one save. Round 1 starts from the stored
// data with mCrashGift set: the coins stay at 150 and no second save is asked for, yet the overlay
// comes up again.
TEST_F(TutorialTest, TheCrashGiftIsPaidOnceAlsoAfterARestart) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        toCrashPhase();
        EXPECT_TRUE(tutorial->Tutorial(eTutorialActions::Crash, nullptr));
        EXPECT_EQ(user->mCoins, 150);
        EXPECT_EQ(tutorial->getOverlayStep(), 3);
        ASSERT_TRUE(tutorial->hasDarkLayer());
        // A restart: the user data and the tutorial come back from the store.
        user->saveToConfig();
        // The save hook only counts, so both blobs have to be written by hand before the objects
        // go.
        tutorial->saveToConfig();
        tutorial.reset();
        // The overlay is a child of the root, not a part of the tutorial object. Taking it off by
        // its tag lets the second round start without one.
        root->removeChildByTag(cTutorial::kLayerTag);
        guiFrames(0.1f);
        user.reset(new cUserData());
        user->loadFromConfig();
        tutorial.reset(new cTutorial());
        tutorial->init();
        tutorial->loadFromConfig();
        EXPECT_TRUE(user->mCrashGift);
    }
    EXPECT_EQ(saves, 1);
}

TEST_F(TutorialTest, TheTargetlessOverlaySwallowsTouchesUntilTheTapLabel) {
    toCrashPhase();
    tutorial->Tutorial(eTutorialActions::Crash, nullptr);
    cWidget* layer = tutorial->getDarkLayer();
    ASSERT_NE(layer, nullptr);
    // The last child of the root lies on top, so the overlay meets a touch before the screen and
    // its button do.
    EXPECT_EQ(root->getChildren().back().get(), layer);
    auto* label = dynamic_cast<cLabel*>(layer->getChildByTag(cTutorial::kTapLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getLocalizedText(), "TAP TO CONTINUE");
    EXPECT_FALSE(label->getVisible());
    run(2.4f);
    tap(200, 300);  // on the prize button, under the overlay
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(tutorial->hasDarkLayer());
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::Crash);
    // 2.4 + 0.2 = 2.6 seconds, past the delay of 2.5.
    run(0.2f);
    EXPECT_TRUE(label->getVisible());
    EXPECT_TRUE(tutorial->isTapLabelShown());
    // Now the overlay takes the tap as the Tap action. The button still gets nothing, even though
    // this same tap removes the overlay.
    tap(900, 600);  // anywhere
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(tutorial->hasDarkLayer());
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::PrizeBox);
    EXPECT_EQ(tutorial->getOverlayStep(), cTutorial::kNoOverlayStep);
}

// With a target, the overlay leaves a hole over the button. A tap in the hole does two things: it
// presses the button and it counts as TapHighlighted.
TEST_F(TutorialTest, ATapInTheHoleReachesTheButtonAndAdvances) {
    toCrashPhase();
    tutorial->Tutorial(eTutorialActions::Crash, nullptr);
    tutorial->Tutorial(eTutorialActions::Tap, nullptr);
    ASSERT_EQ(tutorial->getPhase(), eTutorialPhases::PrizeBox);
    // The frames let the first overlay go before the prize step puts up the second.
    guiFrames(0.1f);
    ASSERT_TRUE(tutorial->Tutorial(eTutorialActions::Step, prize));
    cWidget* layer = tutorial->getDarkLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(tutorial->getOverlayStep(), 0);
    cWidget* hole = layer->getChildByTag(cTutorial::kHoleTag);
    ASSERT_NE(hole, nullptr);
    // The hole covers the button grown by half its size on each side.
    EXPECT_FLOAT_EQ(hole->getPosition().x, 200 - 50 - 50);
    EXPECT_FLOAT_EQ(hole->getPosition().y, 300 - 25 - 25);
    // The button's width of 100 plus 50 on each side is 200, so the hole runs from x 100 to 300.
    EXPECT_FLOAT_EQ(hole->getScaleXY().x * 256, 200);
    auto* label = dynamic_cast<cLabel*>(layer->getChildByTag(cTutorial::kTapLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getLocalizedText(), "TAP THE HIGHLIGHTED BUTTON TO CONTINUE.");
    EXPECT_TRUE(label->getVisible());  // at once with a target
    // Counted by tag, because the hole and the label are children of the same layer. Four dark
    // pieces leave the hole open between them.
    int dark = 0;
    for (const shared_ptr<cWidget>& c : layer->getChildren()) dark += c->getTag() == cTutorial::kDarkTag ? 1 : 0;
    EXPECT_EQ(dark, 4);

    tap(800, 100);  // on the dark: swallowed, nothing moves on
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::PrizeBox);
    EXPECT_TRUE(tutorial->hasDarkLayer());
    tap(200, 300);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(tutorial->getPhase(), eTutorialPhases::Info);
    EXPECT_FALSE(tutorial->hasDarkLayer());
    EXPECT_EQ(saves, 2);
    run(0.2f);  // the removed overlay is deleted
    tap(200, 300);
    EXPECT_EQ(presses, 2);
}

TEST_F(TutorialTest, HandBuiltBlobLoadsAndOurWriterGivesTheSameBytes) {
    Blob blob;
    blob.begin("TUTR").word(1).word(14);
    // Each entry is an ID and a flag. Of the 14 IDs from 8 to 21, the multiples of three are
    // marked seen: 9, 12, 15, 18 and 21.
    for (int a = 8; a <= 21; ++a) blob.word(static_cast<uint32_t>(a)).word(a % 3 == 0 ? 1 : 0);
    blob.end();
    // 4 bytes of blob header, 8 of chunk header, 8 for the completed flag and the count, and 14
    // pairs of 8 bytes: 132 in all.
    ASSERT_EQ(blob.bytes.size(), 4u + 8u + 8u + 14u * 8u);
    store(cTutorial::kBlobName, blob.bytes);
    tutorial->loadFromConfig();
    EXPECT_TRUE(tutorial->isCompleted());
    for (int a = 8; a <= 21; ++a) EXPECT_EQ(tutorial->isTutorialSeen(a), a % 3 == 0) << a;
    // Byte equality also fixes the order: the writer has to put the IDs out in ascending order, as
    // the loop above did.
    EXPECT_EQ(tutorial->writeBlob(), blob.bytes);
    tutorial->saveToConfig();
    EXPECT_EQ(stored(cTutorial::kBlobName), blob.bytes);

    // An unfinished tutorial saves, loads into a fresh one and saves again unchanged.
    cTutorial::setSaveFunction(&noSave);
    tutorial.reset(new cTutorial());
    tutorial->init();
    tutorial->TutorialSeen(9, true);
    tutorial->TutorialSeen(40, true);  // not one of ours: ignored
    const Bytes first = tutorial->writeBlob();
    // Replaces the completed blob that the first half left under the same name, so that the load
    // below reads the unfinished one.
    store(cTutorial::kBlobName, first);
    tutorial.reset(new cTutorial());
    tutorial->init();
    tutorial->loadFromConfig();
    EXPECT_FALSE(tutorial->isCompleted());
    EXPECT_TRUE(tutorial->isTutorialSeen(9));
    EXPECT_FALSE(tutorial->isTutorialSeen(40));
    EXPECT_EQ(tutorial->writeBlob(), first);
}

// The count claims 0x7fffffff entries where two follow. Loading has to stop at the end of the
// data, keep the two it found and add no flags beyond the usual 14.
TEST_F(TutorialTest, ASeenCountIsBoundedByTheBytesLeft) {
    const Bytes blob = Blob().begin("TUTR").word(0).word(0x7fffffff).word(9).word(1).word(12).word(1).end().bytes;
    store(cTutorial::kBlobName, blob);
    tutorial->loadFromConfig();
    EXPECT_TRUE(tutorial->isTutorialSeen(9));
    EXPECT_TRUE(tutorial->isTutorialSeen(12));
    int seen = 0;
    for (const auto& s : tutorial->getSeenFlags()) seen += s.second ? 1 : 0;
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(tutorial->getSeenFlags().size(), 14u);
}

TEST_F(TutorialTest, RegisteredWidgetsAreHeldWeakly) {
    cWidget* yes = new cButton("images/button.png");
    screen->addChild(yes, cWidget::kAutoZ);
    tutorial->addTutorialWidget(5, yes);
    tutorial->addTutorialWidget(5, prize);  // the first registration stays
    EXPECT_EQ(tutorial->getTutorialWidget(5), yes);
    EXPECT_EQ(tutorial->getTutorialWidget(3), nullptr);
    // Removal alone need not delete the widget at once, so frames run before the lookup is
    // expected to give null.
    yes->removeFromParent();
    guiFrames(0.1f);
    EXPECT_EQ(tutorial->getTutorialWidget(5), nullptr);  // deleted: missing, not dangling
    // The first registration holds only while its widget lives. Once that is gone, the same ID can
    // be given to another widget.
    tutorial->addTutorialWidget(5, prize);
    EXPECT_EQ(tutorial->getTutorialWidget(5), prize);
    tutorial->clearTutorialWidgets();
    EXPECT_EQ(tutorial->getTutorialWidget(5), nullptr);

    // The remembered widget of a step, too.
    cWidget* play = new cButton("images/button.png");
    screen->addChild(play, cWidget::kAutoZ);
    tutorial->TutorialStart(eTutorialPhases::Welcome);
    tutorial->Tutorial(eTutorialActions::Step, play);
    play->removeFromParent();
    guiFrames(0.1f);
    EXPECT_EQ(tutorial->getRememberedWidget(), nullptr);
    EXPECT_TRUE(tutorial->Tutorial(eTutorialActions::BoxClosed, nullptr));  // no hand where there is no widget
}

TEST_F(TutorialTest, TheDestructorTakesItsUpdateOffTheQueue) {
    ASSERT_TRUE(tutorial->isUpdateScheduled());
    cEventQueue& queue = engine->getFirstQueue();
    // A pass with no time elapsed runs before the count, so whatever it changes in the queue is
    // not put down to the destructor.
    queue.process(0.0f);
    const size_t before = queue.getScheduleCount();
    // The tutorial is destroyed with an overlay up, made after the count was taken. The schedule
    // must still end exactly one lower, so the overlay may leave nothing in the queue either.
    tutorial->createDarkLayer(nullptr, 1, false, false, true, false);
    tutorial.reset();
    queue.process(0.2f);  // a call left behind would reach a freed object
    EXPECT_EQ(queue.getScheduleCount(), before - 1);
}

}  // namespace
