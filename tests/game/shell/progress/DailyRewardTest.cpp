// The daily reward over the wall clock: the waits, the countdown's rules
// (the tutorial holds it, a clock set back lengthens it, a long absence makes
// one gift due), where a due gift may show, the gift layer's taps in the
// widget tree, its blob, and the game's format.
#include "DailyFixture.h"

#include "Core/audio/AudioEngine.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Format.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/Tutorial.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "tools/content/GameDataContent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

using namespace Orvo;
using namespace dailytest;

namespace {

// Drives a cDailyReward by moving the fixture's fake clock and calling its per-second check by
// hand, then reads the result from its getters, the widget tree under root, the user's coins and a
// count of saves. Each test starts at noon in the menu state with the tutorial completed and 300
// seconds left, so wait(300) makes a gift due. From there box() and giftLayer() find the widgets
// by tag and press() works them. The clock, the save counter and the touch counter are static,
// because the hooks that use them are plain functions.
class DailyRewardTest : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        // The hook is in place before the reward exists, so each save it makes is counted, and the
        // counter starts again at zero for each test.
        cDailyReward::setSaveFunction(&countSave);
        saves = 0;
        for (const char* name : {"splash", "menu", "shop", "game", "garage"}) {
            ASSERT_TRUE(engine->getStateManager().registerState(name, &idle));
        }
        enter("menu");
        kit.reset(new cGuiGeneral());
        tutorial.reset(new cTutorial());
        // An unfinished tutorial holds the countdown, so without this no gift would come due in
        // the tests.
        tutorial->Skip();  // completed
        reward.reset(new cDailyReward());
        reward->init();
    }
    void TearDown() override {
        // The reward goes first because its destructor takes its check off the engine's queue, and
        // the base TearDown destroys the engine and the config store.
        reward.reset();
        tutorial.reset();
        kit.reset();
        // Puts an empty function in place of the counter, so nothing saved after this test reaches
        // it.
        cDailyReward::setSaveFunction(&cApplication_saveConfig);
        DailyFixture::TearDown();
    }
    static void countSave() { ++saves; }
    static void countTouch(cButton*) { ++touches; }
    static int touches;
    static void cApplication_saveConfig() {}
    void enter(const char* state) {
        // The state manager is updated straight after the change, so the new state is in force
        // before the next check of the reward looks at it.
        engine->getStateManager().changeState(state, "", 0, false);
        engine->getStateManager().update(0.0f);
    }
    // Seconds of wall clock pass, then the per-second check.
    void wait(int64_t seconds) {
        // One check covers the whole step: the countdown moves by the difference between clock
        // readings, not by the 1.0f passed in. So wait(100) takes 100 seconds off, and a negative
        // step acts as a clock set back.
        clockNow() += seconds;
        reward->checkInterv(1.0f);
    }
    cWidget* giftLayer() const { return root->getChildByTag(cDailyReward::kLayerTag); }
    cWidget* box() const {
        cWidget* layer = giftLayer();
        if (!layer) return nullptr;
        // The box has no tag to look for here, so it is recognised as the layer's child that holds
        // the lid.
        for (const shared_ptr<cWidget>& c : layer->getChildren()) {
            if (c->getChildByTag(cDailyReward::kLidTag)) return c.get();
        }
        return nullptr;
    }
    void press(cWidget* w) {
        auto* b = dynamic_cast<cButton*>(w);
        ASSERT_NE(b, nullptr);
        // Raises the event directly, past touch routing and visibility, so even a hidden button
        // can be pressed. The assertion above only leaves press(), not the calling test.
        b->raiseOnPressed();
    }
    // The coins the next gift pays, by the layer's own label once opened.
    static int saves;
    IdleState idle;
    std::unique_ptr<cGuiGeneral> kit;
    std::unique_ptr<cTutorial> tutorial;
    std::unique_ptr<cDailyReward> reward;
};

int DailyRewardTest::saves = 0;
int DailyRewardTest::touches = 0;

TEST_F(DailyRewardTest, TheWaitsGrowThenStayAtEightHours) {
    // The waits after the first, second and later gifts. The 300 seconds before the first gift are
    // checked separately below.
    const int32_t expected[] = {900, 3600, 10800, 28800, 28800, 28800};
    EXPECT_EQ(reward->getRemaining(), 300);
    for (int32_t wait : expected) {
        reward->nextReward();
        EXPECT_EQ(reward->getRemaining(), wait);
        EXPECT_EQ(reward->getReferenceTime(), clockNow());
        EXPECT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()));
    }
    // One save for each of the six nextReward calls.
    EXPECT_EQ(saves, 6);
    // Damaged counts below 0 wait as the first gift.
    EXPECT_EQ(cDailyReward::getInterval(-5), 300);
    EXPECT_EQ(cDailyReward::getInterval(INT_MIN), 300);
    // Counts past the end of the table keep the last wait, so a huge count reads nothing out of
    // range.
    EXPECT_EQ(cDailyReward::getInterval(INT_MAX), 28800);
}

TEST_F(DailyRewardTest, GiftsComeFromTheTable) {
    int tiers[4] = {0, 0, 0, 0};
    for (int i = 0; i < 2000; ++i) {
        reward->generateReward();
        // This has to stop the test before the tier is used as an index: valid tiers are 1 to 3,
        // and another value could write outside the four counters.
        ASSERT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()))
            << reward->getTier() << " " << reward->getCoins();
        ++tiers[reward->getTier()];
    }
    EXPECT_GT(tiers[1], tiers[2]);
    EXPECT_GT(tiers[2], tiers[3]);
    EXPECT_GT(tiers[3], 0);
    // A gift is valid only as a pair: 100 coins is accepted for tier 1 elsewhere in these tests,
    // but not for tier 2 or tier 0.
    EXPECT_FALSE(cDailyReward::isValidGift(1, 75));
    EXPECT_FALSE(cDailyReward::isValidGift(2, 100));
    EXPECT_FALSE(cDailyReward::isValidGift(0, 100));
    EXPECT_TRUE(cDailyReward::isValidGift(3, 500));
}

TEST_F(DailyRewardTest, TheCountdownByTheWallClock) {
    wait(100);
    EXPECT_EQ(reward->getRemaining(), 200);
    // A clock set back: the wait grows by as much.
    wait(-50);
    EXPECT_EQ(reward->getRemaining(), 250);
    EXPECT_EQ(giftLayer(), nullptr);
    // An unfinished tutorial holds it.
    tutorial->ResetTutorial();
    // While the tutorial holds the countdown the reference time still follows the clock. These
    // 1000 seconds are therefore dropped, not charged later: after Skip, 250 - 249 leaves 1.
    wait(1000);
    EXPECT_EQ(reward->getRemaining(), 250);
    EXPECT_EQ(reward->getReferenceTime(), clockNow());
    EXPECT_EQ(giftLayer(), nullptr);
    tutorial->Skip();
    wait(249);
    EXPECT_EQ(reward->getRemaining(), 1);
    EXPECT_EQ(giftLayer(), nullptr);
    wait(1);
    EXPECT_NE(giftLayer(), nullptr);
}

TEST_F(DailyRewardTest, ThirtyDaysAwayMakeOneGiftDueNotSeveral) {
    wait(30 * 86400);
    ASSERT_NE(giftLayer(), nullptr);
    // A second check while the layer is already up must not add another one.
    wait(1);
    EXPECT_EQ(rootChildren(cDailyReward::kLayerTag).size(), 1u);  // not shown twice
    const int32_t coins = reward->getCoins();
    // The box is still closed and the button hidden, yet the raised event pays, so claiming does
    // not depend on opening first.
    press(giftLayer()->getChildByTag(cDailyReward::kClaimButtonTag));
    EXPECT_EQ(user->mCoins, coins);
    EXPECT_EQ(reward->getGiftsTaken(), 1);
    EXPECT_EQ(reward->getRemaining(), 900);
    guiFrames(0.1f);
    wait(1);
    EXPECT_EQ(giftLayer(), nullptr);
    // The new wait starts from the moment of claiming: 900 - 1 = 899. The rest of the thirty days
    // is not carried over, or another gift would be due at once.
    EXPECT_EQ(reward->getRemaining(), 899);
}

TEST_F(DailyRewardTest, ADamagedReferenceTimeCannotOverflowTheCountdown) {
    struct Case {
        uint64_t reference;
        int32_t remaining;
    };
    // The first two references are the lowest and highest signed 64-bit values, so a plain
    // subtraction from the clock would overflow. With reference 0 about 1.78 billion seconds have
    // passed, and taking those from INT_MIN leaves the 32-bit range.
    const Case cases[] = {
        {0x8000000000000000ull, INT_MIN},  // far in the past
        {0x7fffffffffffffffull, INT_MAX},  // far ahead
        {0, INT_MIN},
    };
    for (const Case& c : cases) {
        store(cDailyReward::kBlobName, Blob()
                                           .begin("RWRD")
                                           .u64(c.reference)
                                           .word(static_cast<uint32_t>(c.remaining))
                                           .word(100)
                                           .word(1)
                                           .word(2)
                                           .end()
                                           .bytes);
        // The new reward is built before the old one is destroyed, so two exist for a moment. It
        // reads the stored blob in init().
        reward.reset(new cDailyReward());
        reward->init();
        reward->checkInterv(1.0f);
        if (c.remaining == INT_MAX) {
            EXPECT_GT(reward->getRemaining(), 0);
        } else {
            EXPECT_LE(reward->getRemaining(), 0);
        }
        // Whatever was loaded, one check brings the reference back to the present, so later checks
        // count from a sane time.
        EXPECT_EQ(reward->getReferenceTime(), clockNow());
        // Overdue cases may have put a gift layer on root. It is cleared so that each case starts
        // with an empty tree.
        root->removeAllChildren();
    }
}

TEST_F(DailyRewardTest, ADueGiftWaitsInShopGameAndSplashAndUnderAMissionsPanel) {
    for (const char* state : {"shop", "game", "splash"}) {
        SCOPED_TRACE(state);
        enter(state);
        // The first 400 seconds already exceed the 300 needed, so from here on the gift is kept
        // back by the state alone.
        wait(400);
        EXPECT_EQ(giftLayer(), nullptr);
    }
    enter("garage");
    cWidget* panel = new cWidget();
    // A plain widget will do, because the panel is recognised by its tag among root's children.
    root->addChild(panel, 10, cDailyReward::kMissionsPanelTag);
    wait(1);
    EXPECT_EQ(giftLayer(), nullptr);
    root->removeChildByTag(cDailyReward::kMissionsPanelTag);
    wait(1);
    ASSERT_NE(giftLayer(), nullptr);
    // If the tags were equal, removing the missions panel by tag could take the gift layer with
    // it.
    EXPECT_NE(cDailyReward::kLayerTag, cDailyReward::kMissionsPanelTag);
    // Showing and hiding a missions panel leaves the gift alone.
    panel = new cWidget();
    root->addChild(panel, 10, cDailyReward::kMissionsPanelTag);
    root->removeChildByTag(cDailyReward::kMissionsPanelTag);
    // Removed widgets are deleted in a later GUI update, so a frame is run before looking whether
    // the gift is still there.
    guiFrames(0.1f);
    EXPECT_NE(giftLayer(), nullptr);
}

TEST_F(DailyRewardTest, TheGiftLayerAndItsTaps) {
    image("images/button.png", 100, 50);
    cButton* beneath = new cButton("images/button.png");  // on the screen under the gift
    beneath->setPosition(sGuiVec2(100, 300));
    beneath->mOnTouchDown.addNonManagedHandler(cEvent<cButton*>::Handler(&countTouch));
    root->addChild(beneath, 5);
    wait(300);
    cWidget* layer = giftLayer();
    ASSERT_NE(layer, nullptr);
    // The layer must be root's last child, in front of the button added with order 5, or touches
    // would reach that button first.
    EXPECT_EQ(root->getChildren().back().get(), layer);
    auto* hint = dynamic_cast<cLabel*>(layer->getChildByTag(cDailyReward::kHintLabelTag));
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint->getLocalizedText(), "TAP ON THE BOX TO OPEN");
    auto* claim = dynamic_cast<cButtonNormal*>(layer->getChildByTag(cDailyReward::kClaimButtonTag));
    ASSERT_NE(claim, nullptr);
    EXPECT_STREQ(claim->getText(), "CLAIM PRIZE");
    EXPECT_FALSE(claim->getVisible());
    // The background swallows what reaches it: a button of the screen beneath stays untouched.
    touches = 0;
    for (int type : {eGuiEventType::TouchBegin, eGuiEventType::TouchEnd}) {
        // Touch y runs opposite to widget y on the 640 high screen: the button at 300 is hit at
        // 640 - 300 = 340.
        sGuiEvent e = touch(type, 100, 640 - 300);
        manager->pushEvent(e);
    }
    EXPECT_EQ(touches, 0);

    cWidget* gift = box();
    ASSERT_NE(gift, nullptr);
    EXPECT_GT(gift->getActionCount(), 0u);  // wobbling
    const int32_t coins = reward->getCoins();
    press(gift->getChildByTag(cDailyReward::kLidTag));
    EXPECT_FALSE(hint->getVisible());
    EXPECT_TRUE(claim->getVisible());
    EXPECT_EQ(gift->getRotation(), 0.0f);  // the wobble stopped; the shake and the sounds follow
    auto* label = dynamic_cast<cLabel*>(gift->getChildByTag(cDailyReward::kCoinsLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->getLocalizedText()), format("o%d", coins));
    // Opening the box only shows the amount. Coins are paid by a second tap or the claim button.
    EXPECT_EQ(user->mCoins, 0);
    guiFrames(1.2f);
    EXPECT_EQ(gift->getActionCount(), 0u);
    // Twelve frames of 0.1 seconds have run, enough for the lid to rise 30 from its place at 152,
    // to 182.
    EXPECT_FLOAT_EQ(gift->getChildByTag(cDailyReward::kLidTag)->getPosition().y, 152 + 30);  // the lid went up
    guiFrames(0.8f);
    EXPECT_FLOAT_EQ(label->getOpacity(), 1.0f);
}

TEST_F(DailyRewardTest, TheSecondTapOnTheOpenBoxPaysLikeClaimPrize) {
    for (bool secondTap : {true, false}) {
        SCOPED_TRACE(secondTap ? "second tap" : "claim prize");
        // Waits out whatever is left: 300 seconds in the first pass and 900 in the second, since
        // one gift has been taken by then.
        wait(reward->getRemaining());
        ASSERT_NE(giftLayer(), nullptr);
        const int32_t coins = reward->getCoins();
        const int32_t before = user->mCoins;
        const int32_t taken = reward->getGiftsTaken();
        // The first tap, here on the base and not the lid, only opens the box.
        press(box()->getChildByTag(cDailyReward::kBaseTag));
        if (secondTap) {
            press(box()->getChildByTag(cDailyReward::kLidTag));
        } else {
            press(giftLayer()->getChildByTag(cDailyReward::kClaimButtonTag));
        }
        EXPECT_EQ(giftLayer(), nullptr);
        EXPECT_EQ(user->mCoins, before + coins);
        EXPECT_EQ(user->mRunCoins, before + coins);
        EXPECT_EQ(reward->getGiftsTaken(), taken + 1);
        EXPECT_EQ(reward->getRemaining(), cDailyReward::getInterval(taken + 1));
        guiFrames(0.1f);  // the removed layer goes
    }
    // One save per gift paid. The opening taps save nothing.
    EXPECT_EQ(saves, 2);
}

TEST_F(DailyRewardTest, APressAfterTheGiftIsTakenPaysNothingAndSkipsNoWait) {
    wait(300);
    // Both buttons are looked up now, because the layer leaves root when the gift is taken. No GUI
    // frame may run before the last press, or these pointers would dangle.
    cWidget* claim = giftLayer()->getChildByTag(cDailyReward::kClaimButtonTag);
    cWidget* lid = box()->getChildByTag(cDailyReward::kLidTag);
    press(lid);
    press(claim);
    const int32_t coins = user->mCoins;
    EXPECT_GT(coins, 0);
    // The removed layer's buttons live until the next GUI update.
    press(claim);
    press(lid);
    EXPECT_EQ(user->mCoins, coins);
    EXPECT_EQ(reward->getGiftsTaken(), 1);
    // A second payment would have counted two gifts and set the wait to 3600.
    EXPECT_EQ(reward->getRemaining(), 900);
    EXPECT_EQ(saves, 1);
}

TEST_F(DailyRewardTest, HandBuiltBlobLoadsAndOurWriterGivesTheSameBytes) {
    // Wider than 32 bits, so both halves matter: the low word 0x3456789a is stored first, then
    // 0x12. The other fields all differ, so two swapped fields would show.
    const int64_t ref = 0x123456789aLL;
    const Bytes blob =
        Blob().begin("RWRD").u64(static_cast<uint64_t>(ref)).word(1234).word(180).word(2).word(3).end().bytes;
    // The leading word, then the four-letter id with its size, then six words of content: 36
    // bytes.
    ASSERT_EQ(blob.size(), 4u + 8u + 24u);
    store(cDailyReward::kBlobName, blob);
    reward.reset(new cDailyReward());
    reward->init();
    EXPECT_EQ(reward->getReferenceTime(), ref);
    EXPECT_EQ(reward->getRemaining(), 1234);
    EXPECT_EQ(reward->getCoins(), 180);
    EXPECT_EQ(reward->getTier(), 2);
    EXPECT_EQ(reward->getGiftsTaken(), 3);
    EXPECT_EQ(reward->writeBlob(), blob);
    reward->saveToConfig();
    EXPECT_EQ(stored(cDailyReward::kBlobName), blob);
}

TEST_F(DailyRewardTest, AGiftTheGameCannotGivePreparesANewOne) {
    struct Case {
        int32_t tier, coins;
    };
    // The first three have a tier outside 1 to 3. The others have a real tier with an amount that
    // tier does not pay.
    const Case cases[] = {{0, 100}, {4, 300}, {-1, 70}, {1, 120}, {3, 510}, {2, 135}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tier << " " << c.coins);
        store(cDailyReward::kBlobName, Blob()
                                           .begin("RWRD")
                                           .u64(5)
                                           .word(10)
                                           .word(static_cast<uint32_t>(c.coins))
                                           .word(static_cast<uint32_t>(c.tier))
                                           .word(0xffffffff)
                                           .end()
                                           .bytes);
        reward.reset(new cDailyReward());
        reward->init();
        EXPECT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()));
        EXPECT_EQ(reward->getRemaining(), 10);  // the rest as saved
        EXPECT_EQ(reward->getGiftsTaken(), -1);
        // The saved count was -1, so this makes it 0 and the wait is that of a first gift, 300
        // seconds.
        reward->nextReward();
        EXPECT_EQ(reward->getRemaining(), 300);
    }
}

TEST_F(DailyRewardTest, TheDestructorTakesItsCheckOffTheQueue) {
    cEventQueue& queue = engine->getFirstQueue();
    // Lets the queue settle first, so that the count taken next already includes the reward's own
    // check.
    queue.process(0.0f);
    const size_t before = queue.getScheduleCount();
    reward.reset();
    queue.process(1.5f);  // a call left behind would reach a freed object
    EXPECT_EQ(queue.getScheduleCount(), before - 1);
}

TEST_F(DailyRewardTest, TheGiftLayerPlaysTheDailyBonusSlot) {
    cAudioEngine* audio = cAudioEngine::getSingleton();
    ASSERT_NE(audio, nullptr);
    ASSERT_FALSE(audio->isSilent());  // OpenAL's null device
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir = "daily-sounds-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/bonus.wav", std::ios::binary) << orvocontent::synthWav(523, 1046, 0.5f, 3);
    cSoundData bank;
    const std::string xml =
        "<Soundbank><Sound alias=\"dailybonus\" file=\"" + dir + "/bonus.wav\" volume=\"0.8\"/></Soundbank>";
    ASSERT_TRUE(bank.initWithMemory(xml.data(), static_cast<unsigned>(xml.size()), "soundbank.xml"));
    cSoundInstance* slot = bank.createSoundInstanceWithSoundsByAlias(eSound::DailyBonus, "dailybonus", nullptr);
    slot->cache();
    // Stops one second short of the gift. The slot has no source until it plays, so a null source
    // shows that nothing sounded early.
    wait(299);
    EXPECT_EQ(slot->getSource(), nullptr);
    wait(1);
    ASSERT_NE(giftLayer(), nullptr);
    ASSERT_NE(slot->getSource(), nullptr);
    EXPECT_EQ(slot->getCurrentSound()->mAlias, "dailybonus");
    std::filesystem::remove_all(dir);
}

TEST(GameFormat, KeepsLongTextsWhole) {
    // Long enough to overrun a small fixed buffer, so a cut text would show up as a difference.
    const std::string longText(700, 'x');
    EXPECT_EQ(format("%s!", longText.c_str()), longText + "!");
    EXPECT_EQ(format("o%d", 250), "o250");
    EXPECT_EQ(format("%s", ""), "");
    EXPECT_EQ(format(nullptr), "");
}

}  // namespace
