// The mission completion banner over the GUI's recording renderer: its pace,
// the mission it picks, its texts and sound, its payment, and its removal.
#include "MissionsFixture.h"
#include "game/shell/progress/SoundData.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Orvo;
using namespace progresstest;

namespace {

// Drives the mission completion banner through its updates and reads the results back from the
// widget tree, the sound slot, the coins and the reward list. Tests complete missions with
// updateMission, then let time pass with update or frame; banners() turns the root's children into
// Banner records. Those records hold raw, non-owning pointers, so they are usable only while the
// tree or the mission data keeps the widgets alive. The last test repeats the announcement with no
// GUI at all.
struct Banner {
    cDockLayout* layer = nullptr;
    cSprite* sprite = nullptr;
    std::vector<cLabel*> labels;
};

class MissionBanner : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The expected positions fit this size: the labels sit at x 200, half the width, and the
        // sprite slides from y 0 to y 100, the full height.
        image(cMissionData::kBannerImage, 400, 100);
        config.reset(new cConfig("config.dat", "BannerKey0123456789"));
        sounds.reset(new cSoundData());
        user.reset(new cUserData());
        progression.reset(new Progression());
        missions = progression->missions.get();
    }
    void TearDown() override {
        // Reverse of SetUp, last made first. The raw pointer missions is invalid from this line
        // on, since progression owns its target.
        progression.reset();
        user.reset();
        sounds.reset();
        config.reset();
        WidgetFixture::TearDown();
    }
    std::vector<Banner> banners() const {
        std::vector<Banner> out;
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            auto* layer = dynamic_cast<cDockLayout*>(c.get());
            // A banner layer is told from other root children by its type and z order. A layer
            // without a sprite is still counted, with a null sprite and no labels, so tests check
            // the sprite before using it.
            if (!layer || layer->getZOrder() != cMissionData::kPanelZOrder) continue;
            Banner b;
            b.layer = layer;
            if (!layer->getChildren().empty()) b.sprite = dynamic_cast<cSprite*>(layer->getChildren()[0].get());
            if (b.sprite) {
                for (const shared_ptr<cWidget>& l : b.sprite->getChildren()) {
                    if (auto* t = dynamic_cast<cLabel*>(l.get())) b.labels.push_back(t);
                }
            }
            out.push_back(b);
        }
        return out;
    }
    std::vector<float> soundDelays() const {
        cSoundInstance* slot = sounds->getSoundInstance(eSound::MissionDone);
        // A missing slot and a slot with no sound played both give an empty list, which is why the
        // first test asserts that the slot exists.
        return slot ? slot->getDelays() : std::vector<float>();
    }
    // A frame of the run: the banner check, then the GUI.
    void frame(float dt) {
        // Missions go first, so a banner added in a frame is already in the tree when that frame's
        // GUI update runs.
        missions->update(dt);
        manager->update(dt);
    }

    testsupport::LogCapture log;
    std::unique_ptr<cConfig> config;
    std::unique_ptr<cSoundData> sounds;
    std::unique_ptr<cUserData> user;
    std::unique_ptr<Progression> progression;
    cMissionData* missions = nullptr;
};

TEST_F(MissionBanner, TheHighestCompletedSlotIsAnnouncedAtOnceThenOneEveryThreeSecondsEachPaidOnce) {
    ASSERT_NE(sounds->getSoundInstance(eSound::MissionDone), nullptr);
    missions->update(0);  // nothing completed: nothing shown
    EXPECT_TRUE(banners().empty());
    // Both missions reach their targets before the next check: 10 of 10 for slot 0 and 2 of 2 for
    // slot 2. The easy one was completed first, so the hard one being shown proves that the slot
    // decides, not the order of completion.
    missions->updateMission(2, 10, eUpdateMissionType::Increase);  // easy, 5 coins
    missions->updateMission(4, 2, eUpdateMissionType::Increase);   // hard, 50 coins
    missions->update(0);
    std::vector<Banner> shown = banners();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].sprite);
    ASSERT_EQ(shown[0].labels.size(), 2u);
    EXPECT_EQ(std::string(shown[0].labels[0]->getLocalizedText()), "MISSION COMPLETED:");
    EXPECT_EQ(std::string(shown[0].labels[1]->getLocalizedText()), " FINISH 2 RUNS  o50");
    EXPECT_EQ(shown[0].labels[0]->getScale(), 0.5f);
    EXPECT_EQ(shown[0].labels[0]->getPosition(), sGuiVec2(200, 55));
    EXPECT_EQ(shown[0].labels[1]->getPosition(), sGuiVec2(200, 45));
    EXPECT_EQ(shown[0].sprite->getPosition(), sGuiVec2(480, 0));
    EXPECT_EQ(soundDelays(), std::vector<float>({0.5f}));
    // Payment comes with the announcement, not with the completion: the easy mission is finished
    // too, but its 5 coins are not here yet.
    EXPECT_EQ(user->mCoins, 50);
    EXPECT_EQ(user->mRunCoins, 50);
    ASSERT_EQ(progression->rewards->getRewards().size(), 1u);
    EXPECT_EQ(progression->rewards->getRewards()[0]->mValue, 50);
    EXPECT_EQ(progression->rewards->getRewards()[0]->mSource, eRewardSource::Mission);

    // The next check comes after 3 s of frames.
    const float dt = 0.1f;
    float t = 0;
    // The first layer stays 3.1 s and the next banner comes at 3 s, so the count goes from 1
    // straight to 2. The limit of 10 keeps a banner that never comes from hanging the test.
    while (banners().size() == 1 && t < 10) {
        frame(dt);
        t += dt;
        // Summed floats may land just beside 1.0, so a window from 0.999 to 1.05 picks the tenth
        // frame alone; 0.9 and 1.1 fall outside it.
        if (t > 1.0f - 1e-3f && t < 1.05f) {
            EXPECT_EQ(shown[0].sprite->getPosition(), sGuiVec2(480, 100));  // slid in
        }
    }
    EXPECT_NEAR(t, 3.0f, dt + 1e-3f);
    ASSERT_EQ(banners().size(), 2u);
    EXPECT_EQ(std::string(banners()[1].labels[1]->getLocalizedText()), " COLLECT 10 COINS  o5");
    EXPECT_EQ(user->mCoins, 55);
    EXPECT_EQ(soundDelays().size(), 2u);

    // Nothing more to announce; every layer leaves the tree 3.1 s after its banner.
    for (int i = 0; i < 80; ++i) frame(dt);
    EXPECT_TRUE(banners().empty());
    EXPECT_EQ(progression->rewards->getRewards().size(), 2u);
    // The refresh moves them out without paying again.
    missions->refreshMissions();
    EXPECT_EQ(user->mCoins, 55);
    EXPECT_EQ(missions->getRewards().size(), 2u);
}

TEST_F(MissionBanner, KeptBannersShowEachMissionAsAFreshOneWouldAndComeBackOnceOffTheScreen) {
    missions->keepBanners();
    EXPECT_TRUE(banners().empty());  // made, not shown
    // A failed ASSERT leaves only this lambda, not the test. Opacity is checked on the sprite and
    // both labels because a banner that was shown before has faded out.
    const auto expectFresh = [](const Banner& b, const char* text) {
        ASSERT_TRUE(b.sprite);
        ASSERT_EQ(b.labels.size(), 2u);
        EXPECT_EQ(std::string(b.labels[0]->getLocalizedText()), "MISSION COMPLETED:");
        EXPECT_EQ(std::string(b.labels[1]->getLocalizedText()), text);
        EXPECT_EQ(b.labels[0]->getPosition(), sGuiVec2(200, 55));
        EXPECT_EQ(b.labels[1]->getPosition(), sGuiVec2(200, 45));
        EXPECT_EQ(b.sprite->getPosition(), sGuiVec2(480, 0));
        for (const cWidget* w : {static_cast<const cWidget*>(b.sprite), static_cast<const cWidget*>(b.labels[0]),
                                 static_cast<const cWidget*>(b.labels[1])}) {
            EXPECT_EQ(w->getOpacity(), 1.0f);
        }
    };
    const float dt = 0.1f;
    missions->updateMission(2, 10, eUpdateMissionType::Increase);  // easy
    missions->update(0);
    ASSERT_EQ(banners().size(), 1u);
    const Banner first = banners()[0];
    expectFresh(first, " COLLECT 10 COINS  o5");
    // 32 frames are 3.2 s, just past the 3.1 s a layer stays.
    for (int i = 0; i < 32; ++i) frame(dt);
    EXPECT_TRUE(banners().empty());
    EXPECT_EQ(first.sprite->getOpacity(), 0.0f);  // faded out as it left

    // Shown again for another mission: the same widgets, back where a new banner starts.
    missions->updateMission(12, 30, eUpdateMissionType::Increase);  // medium
    missions->updateMission(4, 2, eUpdateMissionType::Increase);    // hard
    missions->update(0);
    ASSERT_EQ(banners().size(), 1u);
    // The same address shows that the widgets were reused, not made again.
    EXPECT_EQ(banners()[0].layer, first.layer);
    expectFresh(banners()[0], " FINISH 2 RUNS  o50");
    // One more while it is on the screen: another kept banner, each with its own text.
    missions->update(0);
    // No time has passed since the hard mission's banner, yet the medium one is shown beside it,
    // which needs a second set of widgets.
    ASSERT_EQ(banners().size(), 2u);
    EXPECT_NE(banners()[1].layer, first.layer);
    expectFresh(banners()[1], " OVERTAKE 30 CARS  o20");
    EXPECT_EQ(std::string(banners()[0].labels[1]->getLocalizedText()), " FINISH 2 RUNS  o50");
    for (int i = 0; i < 10; ++i) frame(dt);
    EXPECT_EQ(banners()[0].sprite->getPosition(), sGuiVec2(480, 100));  // slid in again
    // 5 for easy, 50 for hard and 20 for medium.
    EXPECT_EQ(user->mCoins, 75);

    // Dropped while on the screen: the tree keeps it until it leaves.
    missions->dropBanners();
    ASSERT_EQ(banners().size(), 2u);
    for (int i = 0; i < 32; ++i) frame(dt);
    EXPECT_TRUE(banners().empty());
}

TEST(MissionBannerWithoutGui, TheMissionIsStillAnnouncedAndPaid) {
    testsupport::LogCapture log;
    cConfig config("config.dat", "BannerKey0123456789");
    cUserData user;
    Progression progression;
    progression.missions->updateMission(12, 30, eUpdateMissionType::Increase);
    progression.missions->update(-1);
    EXPECT_EQ(user.mCoins, 20);
    // Slot 1 is the medium mission. Marking it announced must not depend on a banner having been
    // shown.
    EXPECT_TRUE(progression.missions->getMission(1)->mAnnounced);
    EXPECT_TRUE(log.contains("banner")) << log.dump();
}

}  // namespace
