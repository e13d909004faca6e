// The missions panel and the shared panel's missions list in the widget tree:
// their lines, fillers and ticks, completed lines leaving and new missions
// coming in, the layout held weakly, and the word-game line.
#include "MissionsFixture.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/WordGame.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Orvo;
using namespace progresstest;

namespace {

// Two hard missions, so that a completed one is replaced.
const char* const kTwoHard = R"(<MissionsXML><Texts>
    <Text missionType="2" str="Collect %d coins" statusStrFormat="%d left of %d"/>
    <Text missionType="12" str="Overtake %d cars" statusStrFormat="%d to go"/>
    <Text missionType="4" str="Finish %d runs" statusStrFormat="%d left"/>
    <Text missionType="5" str="Drive %d m" statusStrFormat="%d m left"/></Texts><Missions>
    <Mission id="7" type="2" targetValue="10" difficulty="easy"><Reward type="0" value="5"/></Mission>
    <Mission id="8" type="12" targetValue="30" difficulty="medium"><Reward type="0" value="20"/></Mission>
    <Mission id="9" type="4" targetValue="2" difficulty="hard"><Reward type="0" value="50"/></Mission>
    <Mission id="10" type="5" targetValue="900" difficulty="hard"><Reward type="0" value="60"/></Mission>
    </Missions></MissionsXML>)";

// Slot 0 starts with mission 7, slot 1 with mission 8 and slot 2 with mission 9, while mission 10
// waits in the pool to succeed 9. Missions 7 and 8 have no other mission of their difficulty, so
// completing one of them brings in no new line.
class MissionsPanel : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // These sizes return in the expectations: 727 by 219 is the content size of the panel and
        // of the shared list, and the filler's width of 32 divides the width a filler has to
        // cover.
        image("images/results_pause_menu/results_window.png", 727, 219);
        image("images/results_pause_menu/results_filler.png", 32, 30);
        // Neither object is passed to Progression, so both are built before it and outlive it in
        // TearDown.
        config.reset(new cConfig("config.dat", "PanelKey0123456789"));
        user.reset(new cUserData());
        // The seed makes the number of rerolls in the loop below the same on each run.
        srand48(5);
        progression.reset(new Progression(kTwoHard));
        missions = progression->missions.get();
        // Each round returns the three missions to the pool and draws again until the hard slot
        // holds 9. The types 2, 12, 4 and 5 are distinct, so no slot blocks another and
        // getMission(2) is not null here.
        while (missions->getMission(2)->mId != 9) {  // hard: mission 9 for these tests
            missions->DebugMissionReset();
            missions->refreshMissions();
        }
    }
    void TearDown() override {
        // The raw missions pointer belongs to progression and is dead after this line.
        progression.reset();
        user.reset();
        config.reset();
        WidgetFixture::TearDown();
    }
    // Looks at direct children of root only. The pointers are borrowed, so they hold until the
    // next call that replaces or hides a panel.
    std::vector<cWidget*> panels() const {
        std::vector<cWidget*> out;
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            if (c->getTag() == cMissionData::kPanelTag) out.push_back(c.get());
        }
        return out;
    }
    // Keeps child order, which the tests rely on: entries 0 to 2 are the lines of the slots, and
    // entry 3, if there is one, is the mission coming in.
    static std::vector<cMultiLabel*> lines(const cWidget* panel) {
        std::vector<cMultiLabel*> out;
        for (const shared_ptr<cWidget>& c : panel->getChildren()) {
            if (auto* l = dynamic_cast<cMultiLabel*>(c.get())) out.push_back(l);
        }
        return out;
    }
    static int count(const cWidget* panel, int32_t tag) {
        int n = 0;
        for (const shared_ptr<cWidget>& c : panel->getChildren()) n += c->getTag() == tag ? 1 : 0;
        return n;
    }
    // Time passes in frames of 0.05 s, so 1.6 s is about 32 updates. Rounding in t can add one
    // more frame, so a time checked right at an animation's edge would be fragile.
    void run(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) manager->update(0.05f);
    }

    testsupport::LogCapture log;
    std::unique_ptr<cConfig> config;
    std::unique_ptr<cUserData> user;
    std::unique_ptr<Progression> progression;
    cMissionData* missions = nullptr;
};

TEST_F(MissionsPanel, ShowsEachSlotOverTheWindowAndReplacesAPanelShownBefore) {
    // The arguments are type, then amount: type 4 is mission 9 with a target of 2, so this
    // completes slot 2.
    missions->updateMission(4, 2, eUpdateMissionType::Increase);
    // Mission 7 stands at 4 of 10, which its line shows as 6 left.
    missions->updateMission(2, 4, eUpdateMissionType::Increase);
    cWidget* panel = missions->ShowMissionsPanel(false, true, false, false, false);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0]->getZOrder(), cMissionData::kPanelZOrder);
    EXPECT_EQ(missions->getDockLayout(), panels()[0]);
    EXPECT_EQ(panel->getParent(), missions->getPanelContent());
    EXPECT_EQ(panel->getContentSize(), sGuiVec2(727, 219));
    EXPECT_EQ(panel->getPosition(), sGuiVec2(480, 320));
    const std::vector<cMultiLabel*> l = lines(panel);
    ASSERT_EQ(l.size(), 3u);
    // The status format gets what is left first and the target second. The colour code #FFFF80
    // runs straight into the 6, and o5 at the end is the reward.
    EXPECT_EQ(std::string(l[0]->getLocalizedText()), "#FFFFFF COLLECT 10 COINS #FFFF806 LEFT OF 10 #FFFFFFo5");
    // A completed line has no white codes, and (DONE) stands where the reward would be.
    EXPECT_EQ(std::string(l[2]->getLocalizedText()), " FINISH 2 RUNS 0 LEFT #FFFF80(DONE)");
    // The second line lies one step of 30 below the first: 219 - 60 - 30 = 129.
    EXPECT_EQ(l[1]->getPosition(), sGuiVec2(20, 219 - 60 - 30));
    EXPECT_EQ(count(panel, cMissionData::kFillerTag), 2);  // behind lines 0 and 2
    EXPECT_EQ(l[2]->getChildren().size(), 2u);            // glow and tick
    EXPECT_TRUE(l[0]->getChildren().empty());
    bool title = false;
    for (const shared_ptr<cWidget>& c : panel->getChildren()) {
        if (auto* t = dynamic_cast<cLabel*>(c.get())) title = std::string(t->getLocalizedText()) == "MISSIONS";
    }
    EXPECT_TRUE(title);
    // The glow turns and leaves.
    run(1.6f);
    // The child that stays is the tick.
    EXPECT_EQ(l[2]->getChildren().size(), 1u);
    // Bare: no window, no title.
    cWidget* bare = missions->ShowMissionsPanel(false, false, false, false, true);
    // The second show took the first panel away, so panel and the pointers in l are not used from
    // here on.
    EXPECT_EQ(panels().size(), 1u);
    EXPECT_EQ(dynamic_cast<cSprite*>(bare), nullptr);
    EXPECT_EQ(lines(bare).size(), 3u);
    // The status is left out but its colour code stays, so #FFFF80 is followed directly by a space
    // and the white code.
    EXPECT_EQ(std::string(lines(bare)[0]->getLocalizedText()), "#FFFFFF COLLECT 10 COINS #FFFF80 #FFFFFFo5");
}

TEST_F(MissionsPanel, CompletedLinesLeaveAndTheirNewMissionsComeInAndAreSaved) {
    missions->updateMission(4, 2, eUpdateMissionType::Increase);
    cWidget* panel = missions->ShowMissionsPanel(true, true, false, true, false);
    ASSERT_NE(panel, nullptr);
    // Refreshed at once: mission 10 is the new hard one, paid 50 for the completed one (no banner ran).
    EXPECT_EQ(missions->getMission(2)->mId, 10);
    EXPECT_EQ(user->mCoins, 50);
    // Building the panel used up the list of new missions, so a later panel would not bring
    // mission 10 in again.
    EXPECT_TRUE(missions->getNewMissions().empty());
    // The chunk holds the slot count, then an id and a progress for each slot. Mission 10 is
    // already stored in place of 9 although its line is still invisible.
    EXPECT_EQ(storedBlob(*config, cMissionData::kBlobName),
              BlobBuilder().chunk("CMIS", {3, 7, 0, 8, 0, 10, 0}).bytes);
    std::vector<cMultiLabel*> l = lines(panel);
    // The completed line and its successor exist side by side until the animation ends.
    ASSERT_EQ(l.size(), 4u);
    // The shared pointer keeps the line alive after the panel drops it, so its parent and last
    // position can still be read below.
    shared_ptr<cWidget> old = l[2];
    cMultiLabel* fresh = l[3];
    EXPECT_EQ(std::string(fresh->getLocalizedText()), "#FFFFFF- DRIVE 900 M #FFFF80900 M LEFT #FFFFFFo60");
    // The new line waits unseen at the height of the one it replaces.
    EXPECT_EQ(fresh->getOpacity(), 0.0f);
    EXPECT_EQ(fresh->getPosition().y, old->getPosition().y);
    run(2.2f);
    EXPECT_EQ(old->getParent(), nullptr);  // moved out and removed
    // The line starts at x 20 and leaves to the left by more than 400.
    EXPECT_LT(old->getPosition().x, 20.0f - 400.0f);
    run(1.0f);
    EXPECT_EQ(fresh->getOpacity(), 1.0f);
    EXPECT_EQ(lines(panel).size(), 3u);
}

TEST_F(MissionsPanel, TheLayoutAndContentAreHeldWeakly) {
    missions->ShowMissionsPanel(false, true, false, false, false);
    ASSERT_NE(missions->getDockLayout(), nullptr);
    root->removeChildByTag(cMissionData::kPanelTag);  // taken away by someone else
    run(0.1f);
    EXPECT_EQ(missions->getDockLayout(), nullptr);
    EXPECT_EQ(missions->getPanelContent(), nullptr);
    // With no panel left this has nothing to hide, and the test passes by getting through the
    // call.
    missions->HideMissionPanel();
    // A screen's layout given and deleted.
    cDockLayout* screen = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    // root takes over the raw pointer and is the sole owner of the layout.
    root->addChild(screen, 5);
    missions->setDockLayout(screen);
    EXPECT_EQ(missions->getDockLayout(), screen);
    // Giving the layout to missions did not keep it alive, so the getter turns null instead of
    // dangling.
    root->removeChild(screen);
    run(0.1f);
    EXPECT_EQ(missions->getDockLayout(), nullptr);
    // A new panel hides the layer of the old one: setDockLayout removes the shown panel.
    missions->ShowMissionsPanel(false, true, false, false, false);
    missions->setDockLayout(nullptr);
    EXPECT_TRUE(panels().empty());
}

TEST_F(MissionsPanel, AWordGameInProgressGetsItsLine) {
    const char* json = R"({ letters = [ { letter = "P" mesh = "p.h3d" } { letter = "A" mesh = "a.h3d" } ]
                            words = [ "PA" ] })";
    // The panel is not told about this object. It finds it by itself, so words has to live until
    // the last panel is built.
    cWordGame words;
    ASSERT_TRUE(words.initWithMemory(json, static_cast<unsigned>(std::strlen(json)), "wordgame.json"));
    words.newWord("PA");
    ASSERT_FALSE(words.isFinished());
    cWidget* panel = missions->ShowMissionsPanel(false, true, false, true, false);
    bool label = false;
    for (const shared_ptr<cWidget>& c : panel->getChildren()) {
        if (auto* t = dynamic_cast<cLabel*>(c.get())) {
            if (std::string(t->getLocalizedText()) == "WORD GAME:") {
                label = true;
                // The label's x is 727 / 2 - 10 = 353.5.
                EXPECT_EQ(t->getPosition(), sGuiVec2(727 / 2.0f - 10, 20));
            }
        }
    }
    EXPECT_TRUE(label);
    // The word game is still in progress, so it is the fourth argument alone that drops the line.
    cWidget* without = missions->ShowMissionsPanel(false, true, false, false, false);
    for (const shared_ptr<cWidget>& c : without->getChildren()) {
        if (auto* t = dynamic_cast<cLabel*>(c.get())) {
            EXPECT_NE(std::string(t->getLocalizedText()), "WORD GAME:");
        }
    }
}

TEST_F(MissionsPanel, TheSharedListTicksCompletedLinesAndSlidesTheNewOnesIn) {
    missions->updateMission(4, 2, eUpdateMissionType::Increase);
    // The parent's width of 500 sets how wide the fillers become, while the list itself keeps the
    // window's 727.
    cWidget* parent = new cWidget();
    parent->setContentSize(sGuiVec2(500, 75));
    root->addChild(parent, 5);
    cWidget* list = missions->GetMissionsNode(1.0f, parent);
    ASSERT_NE(list, nullptr);
    // GetMissionsNode only reads the parent, so the caller has to add the list to it.
    parent->addChild(list, cWidget::kAutoZ);
    EXPECT_EQ(list->getContentSize(), sGuiVec2(727, 219));
    EXPECT_EQ(list->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_EQ(missions->getMission(2)->mId, 10);  // refreshed while building
    std::vector<cMultiLabel*> l = lines(list);
    ASSERT_EQ(l.size(), 4u);
    // Lines are 40 apart here, not 30 as in the panel: 219 - 60 - 40 = 119.
    EXPECT_EQ(l[1]->getPosition(), sGuiVec2(20, 219 - 60 - 40));
    // Held strongly, because the list removes this line before the last checks on it.
    shared_ptr<cWidget> done = l[2];
    cMultiLabel* fresh = l[3];
    // The new line starts 100 to the right of its final x of 20, at the height of the third line.
    EXPECT_EQ(fresh->getPosition(), sGuiVec2(120, 219 - 60 - 80));
    ASSERT_EQ(done->getChildren().size(), 1u);
    // The tick exists from the start but stays hidden until its time comes.
    cWidget* tick = done->getChildren()[0].get();
    EXPECT_FALSE(tick->getVisible());
    for (const shared_ptr<cWidget>& c : list->getChildren()) {
        if (c->getTag() == cMissionData::kFillerTag) {
            // (500 - 46) / 32 = 14.1875, so the 32 wide filler is stretched to 454.
            EXPECT_EQ(c->getScaleXY(), sGuiVec2((500 - 46) / 32.0f, 1.22f));
        }
    }
    run(1.2f);
    EXPECT_EQ(l[0]->getOpacity(), 1.0f);  // faded in after the delay
    run(1.4f);                            // 2.6 s: the tick is up
    EXPECT_TRUE(tick->getVisible());
    run(1.3f);  // 3.9 s: the completed line left at 3.5 s
    EXPECT_EQ(done->getParent(), nullptr);
    // In this list the completed line leaves to the right, by about 100.
    EXPECT_GT(done->getPosition().x, 20.0f + 99.0f);
    run(0.6f);
    EXPECT_LT(fresh->getOpacity(), 1.0f);  // it comes at 4.58 s
    run(0.6f);  // 5.1 s: the new line came in 100 to the left
    EXPECT_EQ(fresh->getOpacity(), 1.0f);
    EXPECT_NEAR(fresh->getPosition().x, 20.0f, 1e-3f);
}

TEST_F(MissionsPanel, TheSharedPanelsCarryTheMissionsList) {
    image("images/results_pause_menu/results_top.png", 500, 40);
    image("images/results_pause_menu/results_center.png", 500, 20);
    image("images/results_pause_menu/results_bottom.png", 500, 30);
    missions->updateMission(4, 2, eUpdateMissionType::Increase);
    cGuiGeneral kit;
    // The missions panel: the list of the shared panel, refreshed as it is built.
    cWidget* panel = kit.createMissionsPanel(50);
    root->addChild(panel, 0);
    cWidget* list = nullptr;
    for (const shared_ptr<cWidget>& c : panel->getChildren()) {
        // The list is recognised by its size and centred anchor, so another child with the same
        // pair would be mistaken for it.
        if (c->getContentSize() == sGuiVec2(727, 219) && c->getAnchorPoint() == sGuiVec2(0.5f, 0.5f)) list = c.get();
    }
    ASSERT_NE(list, nullptr);
    // x is 250 - 25 = 225.
    EXPECT_EQ(list->getPosition(), sGuiVec2(500 / 2.0f - 25, -100));
    EXPECT_EQ(lines(list).size(), 4u);
    EXPECT_EQ(missions->getMission(2)->mId, 10);
    EXPECT_EQ(user->mCoins, 50);

    // The results: the missions view's list, hidden until the view changes, in place of the layer it came from.
    missions->updateMission(2, 10, eUpdateMissionType::Increase);
    cWidget* results = kit.createResults(100, 3, 40, false, 0.5f);
    root->addChild(results, 0);
    // The missions view has to be the last child added to the results.
    cWidget* view = results->getChildren().back().get();
    EXPECT_EQ(view->getContentSize(), sGuiVec2(727, 219));
    EXPECT_FALSE(view->getVisible());
    // x is 250 + 2.5 = 252.5, and the scale below is 465 / 727, about 0.64.
    EXPECT_EQ(view->getPosition(), sGuiVec2(500 / 2.0f + 2.5f, -85));
    EXPECT_FLOAT_EQ(view->getScaleXY().x, (500 - 35) / 727.0f);
    EXPECT_EQ(lines(view).size(), 3u);  // the completed easy line leaves no successor: the easy pool is empty
    // The layer stays under root, but its content is empty because the list was moved into the
    // results.
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_TRUE(missions->getPanelContent()->getChildren().empty());
    kit.changeResultsView(results);
    EXPECT_TRUE(view->getVisible());
    // 50 from mission 9 and 5 from mission 7.
    EXPECT_EQ(user->mCoins, 55);
}

}  // namespace
