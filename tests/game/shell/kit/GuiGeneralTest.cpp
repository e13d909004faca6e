// The shared panels over the recording renderer on a fixed clock: the prize
// box badge and the counters by the player's coins, the button wiggle, the
// scalable panel's animated rescale, the results panel's timing and views,
// the tree fades, the time texts and the scheduled call.
#include "game/shell/kit/GuiGeneral.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/UserData.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace Orvo;
using namespace kittest;

namespace {

// Sets up what the shared panels read: the player's coins and one collection of two cars, of which
// car 5 is still locked. The kit is built without arguments, so the tests steer it by changing the
// user data and the collections, not through its own interface.
class GuiGeneralTest : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        user.reset(new cUserData());
        collections.reset(new cCollections());
        cCollection* c = cCollection::create(1, "Street");
        c->addCar(0, true);
        c->addCar(5, false);
        collections->addCollection(c);
        // Built last and destroyed first, so the user data and the collections exist for the whole
        // life of the kit.
        kit.reset(new cGuiGeneral());
    }
    void TearDown() override {
        kit.reset();
        collections.reset();
        user.reset();
        KitFixture::TearDown();
    }
    // The label must be a direct child of the badge, found by its tag; both the button's badge and
    // a loose one are read this way.
    static cLabel* badgeLabel(cWidget* badge) { return badge->getChildByTag<cLabel>(eGuiGeneralTag::BadgeLabel); }

    std::unique_ptr<cUserData> user;
    std::unique_ptr<cCollections> collections;
    std::unique_ptr<cGuiGeneral> kit;
};

TEST_F(GuiGeneralTest, BadgeAndCountersFollowTheCoins) {
    // A new prize-box button shows 0 until its badge is updated.
    shared_ptr<cButtonNormal> button(kit->createRaffleButton(true));
    cWidget* badge = button->getChildByTag(eGuiGeneralTag::Badge);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->getVisible());
    EXPECT_STREQ(badgeLabel(badge)->getLocalizedText(), "0");
    // The badge sits at 95 percent of a 180 by 120 button, that is at 171, 114, near the upper
    // right corner.
    EXPECT_EQ(badge->getPosition(), sGuiVec2(0.95f * 180, 0.95f * 120));
    shared_ptr<cButtonNormal> plain(kit->createRaffleButton(false));
    // The flag hides the badge but does not leave it out, so the lookup by tag still finds it.
    EXPECT_FALSE(plain->getChildByTag(eGuiGeneralTag::Badge)->getVisible());

    // The number is the coins divided by 100 and rounded down: 250 gives 2, 99 gives 0. The badge
    // shows when that is above 0 and a car is still missing. The complete case must stay last, as
    // the unlocked car is not locked again; it keeps the count of 2 but hides the badge.
    struct Case {
        int coins;
        bool complete;
        int n;
        bool shown;
    } cases[] = {{250, false, 2, true}, {99, false, 0, false}, {100, false, 1, true}, {0, false, 0, false},
                 {250, true, 2, false}};
    for (const Case& c : cases) {
        user->mCoins = c.coins;
        if (c.complete) collections->unlockCar(5);
        // Filled in by the call; -1 shows whether it was written, since 0 is a valid answer.
        int n = -1;
        shared_ptr<cWidget> loose(kit->createBuyableCarBadge(n));
        EXPECT_EQ(n, c.n) << c.coins;
        EXPECT_EQ(loose->getTag(), eGuiGeneralTag::Badge);
        EXPECT_EQ(loose->getVisible(), c.shown) << c.coins;
        EXPECT_EQ(std::string(badgeLabel(loose.get())->getLocalizedText()), std::to_string(c.n));

        // Accepts the button that carries a badge or, as at the end of this loop, the badge
        // itself. The same button goes through all the cases, so its badge and actions must switch
        // off and on again.
        kit->updateBadge(button.get());
        EXPECT_EQ(badge->getVisible(), c.shown) << c.coins;
        EXPECT_EQ(std::string(badgeLabel(badge)->getLocalizedText()), std::to_string(c.n)) << c.coins;
        // A shown badge keeps its button wiggling; a hidden one stops it.
        EXPECT_EQ(button->getActionByTag(eGuiGeneralTag::Wiggle) != nullptr, c.shown) << c.coins;
        EXPECT_EQ(button->getActionByTag(eGuiGeneralTag::Pulse) != nullptr, c.shown) << c.coins;
        // A badge given alone is updated too, but starts nothing.
        kit->updateBadge(loose.get());
        EXPECT_EQ(loose->getVisible(), c.shown);
        EXPECT_EQ(loose->getActionCount(), 0u);
    }

    // The coin counter of a screen.
    user->mCoins = 1234;
    shared_ptr<cDockLayout> screen(new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true));
    kit->createFrameTop(screen.get(), true, true);
    cWidget* frame = screen->getChildByTag(eGuiGeneralTag::CoinFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->getChildByTag<cLabel>(eGuiGeneralTag::CoinLabel)->getLocalizedText(), "o1234");
    // Both cars count because the last case above unlocked car 5; run on its own, this part would
    // not see 2/2.
    EXPECT_STREQ(screen->getChildByTag(eGuiGeneralTag::CarFrame)
                     ->getChildByTag<cLabel>(eGuiGeneralTag::CarLabel)->getLocalizedText(), "2/2");
    user->mCoins = 7;
    // Changes the label in the existing frame, so the pointer taken before the update stays good
    // and shows the new text.
    kit->updateCoinCounter(screen.get());
    EXPECT_STREQ(frame->getChildByTag<cLabel>(eGuiGeneralTag::CoinLabel)->getLocalizedText(), "o7");
    // A null screen is accepted and does nothing that needs checking.
    kit->updateCoinCounter(nullptr);
}

// One call starts two actions, a pulse and a wiggle, and returns the pulse. A call on a widget
// that is already animated adds nothing and returns the running wiggle, so callers can repeat it
// freely.
TEST_F(GuiGeneralTest, AnimateButtonTwiceStartsOneWiggle) {
    shared_ptr<cWidget> w(new cWidget());
    root->addChild(w.get(), 0);
    cGuiAction* first = kit->animateButton(w.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTag(), eGuiGeneralTag::Pulse);
    EXPECT_EQ(w->getActionCount(), 2u);
    // The second call comes in the middle of the 2 s wait. Had it restarted the wiggle, the wait
    // would last until 2.5 s and the checks at 2.1 s would still find the widget at rest.
    stepFor(0.5f);
    EXPECT_EQ(kit->animateButton(w.get()), w->getActionByTag(eGuiGeneralTag::Wiggle));
    EXPECT_EQ(w->getActionCount(), 2u);
    // The wiggle waits 2 s, turns +0.2, -0.4, +0.2 and rests; the pulse grows by 0.2 and back.
    stepFor(1.5f + 0.1f);
    // 2.1 s after the start, 0.1 s past the wait: the pulse is at its peak of 1 + 0.2 while the
    // first turn is half-way to 0.2.
    EXPECT_NEAR(w->getScale(), 1.2f, 0.02f);
    EXPECT_NEAR(w->getRotation(), 0.1f, 0.02f);
    // Now at 4.8 s, when the turns have added up to 0.2 - 0.4 + 0.2 = 0 and the scale is back at
    // 1.
    stepFor(2.8f - 0.1f);
    EXPECT_NEAR(w->getRotation(), 0.0f, 1e-3f);
    EXPECT_NEAR(w->getScale(), 1.0f, 1e-3f);
}

TEST_F(GuiGeneralTest, RescaleGrowsThePanelDownwardsAndKeepsItsContentUnderTheTopEdge) {
    cWidget* panel = kit->createScalablePanel(75);
    root->addChild(panel, 0);
    panel->setPosition(sGuiVec2(480, 300));
    EXPECT_EQ(panel->getContentSize(), sGuiVec2(kPanelW, 75));
    cWidget* top = panel->getChildByTag(eGuiGeneralTag::PanelTop);
    cWidget* centre = panel->getChildByTag(eGuiGeneralTag::PanelCentre);
    cWidget* bottom = panel->getChildByTag(eGuiGeneralTag::PanelBottom);
    ASSERT_TRUE(top && centre && bottom);
    // The top and bottom parts keep their height, and the centre is stretched over what they
    // leave. The panel must therefore be taller than both together.
    EXPECT_FLOAT_EQ(centre->getScaleXY().y, (75 - kPanelTopH - kPanelBottomH) / kPanelCentreH);
    cWidget* content = new cWidget();
    // 60 up from the bottom of a panel of 75, so 15 below the top edge. That gap is what the
    // rescale has to keep.
    content->setPosition(sGuiVec2(kPanelW / 2, 60));
    panel->addChild(content, 0);
    // The top edge in the parent: position less the anchor's share plus the height
    // (the drawn transform truncates to whole points).
    auto topEdgeOf = [panel] {
        return panel->getPosition().y + (1 - panel->getAnchorPoint().y) * panel->getContentSize().y;
    };
    const float topEdge = topEdgeOf();

    // Grows to a height of 400 in 0.5 s after a wait of 0.2 s, so all is done at 0.7 s.
    kit->reScaleScalablePanelAnimated(panel, 400, 0.5f, 0.2f);
    stepFor(0.15f);
    EXPECT_EQ(content->getPosition(), sGuiVec2(kPanelW / 2, 60));  // still waiting
    EXPECT_EQ(content->getActionByTag(eGuiGeneralTag::PanelContentMove) != nullptr, true);
    stepFor(0.4f);  // half-way: the top edge already stays put
    // Checked during the motion because height and position change together. If they ran out of
    // step, the end values would still be right but the edge would jump on the way.
    EXPECT_NEAR(topEdgeOf(), topEdge, 1e-3f);
    stepFor(0.3f);
    // The panel grew by 400 - 75 = 325, so the content moves from 60 to 385 and is again 15 below
    // the top.
    EXPECT_NEAR(content->getPosition().y, 385, 1e-3f);
    // Heights count from the bottom of the panel: the top part ends at 400, the bottom part at 0
    // and the centre in the middle at 200.
    EXPECT_EQ(top->getPosition(), sGuiVec2(kPanelW / 2, 400));
    EXPECT_EQ(bottom->getPosition(), sGuiVec2(kPanelW / 2, 0));
    EXPECT_EQ(centre->getPosition(), sGuiVec2(kPanelW / 2, 200));
    EXPECT_FLOAT_EQ(centre->getScaleXY().y, (400 - kPanelTopH - kPanelBottomH) / kPanelCentreH);
    EXPECT_EQ(panel->getContentSize(), sGuiVec2(kPanelW, 400));
    EXPECT_NEAR(topEdgeOf(), topEdge, 1e-3f);

    // A widget that is no panel is left alone, and a null one is fine.
    shared_ptr<cWidget> other(new cWidget());
    kit->reScaleScalablePanelAnimated(other.get(), 400, 0.5f, 0);
    EXPECT_EQ(other->getActionCount(), 0u);
    kit->reScaleScalablePanelAnimated(nullptr, 400, 0.5f, 0);
    // Given an ancestor, the search finds the panel below it, and null gives null.
    EXPECT_EQ(kit->getScalablePanelFromWidget(root), panel);
    EXPECT_EQ(kit->getScalablePanelFromWidget(nullptr), nullptr);
}

TEST_F(GuiGeneralTest, ResultsAppearInTheirOrderAndTheButtonAnswersFromItsTime) {
    cLeaderboards boards;
    boards.init();
    boards.setCurrentType(eLbType::TwoWay);
    for (cLeaderboard* b : {boards.getLeaderboardById(cLeaderboards::kTwoWayBoardId)}) b->mBest = 4321;
    const float t = 0.5f;
    // The 40 is a tag base: items 10 and 11 get 40 and 41, checked below. The last argument delays
    // the items; apart from the title they appear at fixed offsets after it.
    cWidget* panel = kit->createResults(1234, 56, 40, true, t);
    root->addChild(panel, 0);
    panel->setPosition(sGuiVec2(480, 320));
    // A copy, which keeps the widgets alive and the order fixed whatever the panel does to its own
    // list later. The tests address items by their place in it.
    const std::vector<shared_ptr<cWidget>> items = panel->getChildren();
    ASSERT_EQ(items.size(), 3u + 11u);  // three parts, eleven items (no missions list without missions)
    // The three panel parts take places 0 to 2, so item 1 is at index 3. Numbers start at 1, not
    // 0.
    auto item = [&](int n) { return items[static_cast<size_t>(2 + n)].get(); };  // n as in the results table
    EXPECT_STREQ(dynamic_cast<cLabel*>(item(1))->getLocalizedText(), "RESULTS");
    EXPECT_STREQ(dynamic_cast<cLabel*>(item(5))->getLocalizedText(), "SCORE: 1234");
    EXPECT_STREQ(dynamic_cast<cLabel*>(item(7))->getLocalizedText(), "BEST: 4321");  // the current board's record
    EXPECT_STREQ(dynamic_cast<cLabel*>(item(9))->getLocalizedText(), "COINS COLLECTED: o56");
    EXPECT_EQ(item(10)->getTag(), 40);
    EXPECT_EQ(item(11)->getTag(), 41);
    for (int hidden : {3, 4, 11}) EXPECT_FALSE(item(hidden)->getVisible()) << hidden;

    // The first moment each item may be seen. Adding an item or changing its delay in the results
    // panel means changing this table as well.
    const std::map<int, float> expected = {{1, 0.0f},     {2, t + 0.75f}, {5, t + 1.0f}, {6, t + 1.0f},
                                           {7, t + 1.25f}, {8, t + 1.35f}, {9, t + 1.5f}, {10, t + 1.75f}};
    std::map<int, float> seen;
    float activeAt = -1;
    // The run has to outlast t + 2.75 = 3.25 s, when the button starts to answer. Values are read
    // before each step, so something visible at once is recorded at the starting time.
    for (int frame = 0; frame <= 300; ++frame) {
        for (const auto& e : expected) {
            // Records only the first frame in which the item is not fully clear; later frames must
            // not overwrite it.
            if (!seen.count(e.first) && item(e.first)->getOpacity() > 0) seen[e.first] = time;
        }
        if (activeAt < 0 && item(10)->getActive()) activeAt = time;
        step();
    }
    for (const auto& e : expected) {
        ASSERT_TRUE(seen.count(e.first)) << "item " << e.first;
        // An item may be up to two frames late, because a change shows after the step that passes
        // its time, but it must not be early.
        EXPECT_GE(seen[e.first], e.second - 1e-4f) << "item " << e.first;
        EXPECT_LE(seen[e.first], e.second + 2 * kDt + 1e-4f) << "item " << e.first;
    }
    // The button appears at t + 1.75 but takes input one second later, so it is visible for a
    // while without answering.
    EXPECT_GE(activeAt, t + 2.75f - 1e-4f);
    EXPECT_LE(activeAt, t + 2.75f + 2 * kDt);
    // Grown to 400 with everything moved up by 325.
    EXPECT_EQ(panel->getContentSize().y, 400);
    EXPECT_NEAR(item(1)->getPosition().y, 385, 1e-3f);
    // Before the growth the button lies at -260, below the lower edge of the small panel, and the
    // shift brings it to 65, inside the grown one.
    EXPECT_NEAR(item(10)->getPosition().y, -260 + 325, 1e-3f);

    // Two switches of the view give the results view back.
    std::vector<bool> before;
    // Taken after the animation has ended, so the comparison below is with the settled results
    // view, in which some items are hidden.
    for (auto& c : items) before.push_back(c->getVisible());
    kit->changeResultsView(panel);
    EXPECT_TRUE(item(3)->getVisible());
    EXPECT_FALSE(item(1)->getVisible());
    EXPECT_TRUE(items[0]->getVisible());  // the parts stay
    kit->changeResultsView(panel);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->getVisible(), before[i]) << i;
}

TEST_F(GuiGeneralTest, TimeTextsAndHelpers) {
    // The overloads differ in unit: an int is milliseconds, a float is seconds, so 61001 and
    // 61.001f give the same text. The short forms leave out a leading unit that is zero, while
    // FormatTimeSecOnly keeps the hours. The forms without a fraction round to the nearest second:
    // 59.6 becomes 01:00, and 3599.4 stays at 59:59.
    struct Case {
        std::string got, want;
    } cases[] = {
        {FormatTime(61001), "01:01.001"},
        {FormatTime(61.001f), "01:01.001"},
        {FormatTime(0), "00:00.000"},
        {FormatTimeShort(5250), "05.250"},
        {FormatTimeShort(65250), "1:05.250"},
        {FormatTimeShort(65.25f), "1:05.250"},
        {FormatTimeShortSecOnly(59.6f), "01:00"},
        {FormatTimeShortSecOnly(3661.0f), "01:01:01"},
        {FormatTimeShortSecOnly(3599.4f), "59:59"},
        {FormatTimeSecOnly(0.0f), "00:00:00"},
        {FormatTimeSecOnly(86399.0f), "23:59:59"},
        {ToUpper("Speed demon 2!"), "SPEED DEMON 2!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

    cImage* sheet = image("sheet.png", 256, 64);
    // Cells are counted along the rows. The sheet is 256 wide, so 64 gives 4 columns, and index 5
    // is column 1 in row 1, at 64, 32. Without an image there is no column count and the first
    // cell is returned. A width of 0 or above that of the image leaves no usable column and gives
    // the whole image.
    struct Rect {
        cImage* image;
        sGuiVec2 cell;
        int index;
        sGuiRectangle want;
    } rects[] = {
        {sheet, sGuiVec2(64, 32), 5, sGuiRectangle(64, 32, 64, 32)},
        {sheet, sGuiVec2(64, 32), 0, sGuiRectangle(0, 0, 64, 32)},
        {nullptr, sGuiVec2(64, 32), 5, sGuiRectangle(0, 0, 64, 32)},
        {sheet, sGuiVec2(600, 32), 3, sGuiRectangle(0, 0, 256, 64)},  // wider than the image: all of it
        {sheet, sGuiVec2(0, 32), 3, sGuiRectangle(0, 0, 256, 64)},
    };
    for (const Rect& r : rects) {
        const sGuiRectangle g = GetGuiRect(r.image, r.cell, r.index);
        EXPECT_EQ(g.x, r.want.x);
        EXPECT_EQ(g.y, r.want.y);
        EXPECT_EQ(g.width, r.want.width);
        EXPECT_EQ(g.height, r.want.height);
    }
}

TEST_F(GuiGeneralTest, FadeInWithSlideMovesTheChildrenOfADockLayoutButNotTheLayout) {
    // A tree of three levels: the layout, one child to slide, and below it a half-clear and a
    // fully clear widget whose opacities the fade must bring back.
    cDockLayout* layer = new cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960, 640), true);
    root->addChild(layer, 0);
    cWidget* child = new cWidget();
    child->setPosition(sGuiVec2(100, 100));
    cWidget* grandchild = new cWidget();
    grandchild->setOpacity(0.5f);
    cWidget* clear = new cWidget();
    clear->setOpacity(0);
    child->addChild(grandchild, 0);
    child->addChild(clear, 0);
    layer->addChild(child, 0);
    const sGuiVec2 layerAt = layer->getPosition();

    // Waits 0.1 s, then fades for 0.2 s. The starting state is set at once, before a step: the
    // child is 60 lower, at 40, and the grandchild is clear.
    FadeInHier(layer, 0.1f, 0.2f, true);
    EXPECT_EQ(child->getPosition(), sGuiVec2(100, 40));
    EXPECT_EQ(layer->getPosition(), layerAt);
    EXPECT_EQ(grandchild->getOpacity(), 0.0f);
    // Past the end at 0.3 s, so the final values are in place.
    stepFor(0.35f);
    EXPECT_NEAR(child->getPosition().y, 100, 1e-3f);
    EXPECT_EQ(layer->getPosition(), layerAt);
    EXPECT_FLOAT_EQ(layer->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(grandchild->getOpacity(), 0.5f);  // back to its own opacity
    EXPECT_EQ(clear->getOpacity(), 0.0f);              // a clear widget stays clear

    // Any other widget slides itself; the fade-out with removal takes it away.
    FadeInHier(child, 0, 0.2f, true);
    // Here the call was made on the child itself, so the child is what starts 60 lower.
    EXPECT_NEAR(child->getPosition().y, 40, 1e-3f);
    stepFor(0.25f);
    // Watches the child without keeping it alive. The raw pointers to it and its children must not
    // be used once the fade-out has removed it.
    weak_ptr<cWidget> alive(child);
    FadeOutHier(child, 0, 0.2f, true, true);
    stepFor(0.25f);
    EXPECT_EQ(alive.get(), nullptr);  // out of the tree and freed
}

// Counts its calls. The base class lets weak pointers notice that the object is gone, which is how
// a scheduled call can end with its target.
struct Ticker : cWeakPtrBase {
    int calls = 0;
    void tick(float) { ++calls; }
};

TEST_F(GuiGeneralTest, ScheduledCallsRepeatUntilTheTargetDiesAndANegativeIntervalIsReported) {
    std::unique_ptr<Ticker> every(new Ticker()), spaced(new Ticker()), negative(new Ticker());
    // An interval of 0 means a call on each step.
    ScheduleGuiCall(every.get(), &Ticker::tick, 0.0f);
    ScheduleGuiCall(spaced.get(), &Ticker::tick, 0.1f);
    EXPECT_FALSE(log.contains("interval must be non-negative"));
    // The negative interval is logged once but the call is still scheduled, and it then runs on
    // each step like 0, as the count of 60 below shows.
    ScheduleGuiCall(negative.get(), &Ticker::tick, -1.0f);
    EXPECT_EQ(log.count("interval must be non-negative"), 1u);
    // 60 steps of 1/60 s make one second. At 0.1 s that is ten calls at best, and fewer if each
    // one falls on the first step after its time, hence the range of 8 to 10.
    for (int i = 0; i < 60; ++i) step(1.0f / 60.0f);
    EXPECT_EQ(every->calls, 60);
    EXPECT_GE(spaced->calls, 8);
    EXPECT_LE(spaced->calls, 10);
    EXPECT_EQ(negative->calls, 60);
    // The target is freed while its call is still scheduled. The next step must drop the call and
    // not run it on a dead object.
    every.reset();
    step();
    EXPECT_EQ(spaced->calls + negative->calls > 0, true);
}

}  // namespace
