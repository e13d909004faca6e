// Achievements (reports, the announcement pace, saved finished ones, the
// collections, uploads), leaderboards (bests, the current board, uploads) and
// the reward queue (claims, texts).
#include "MissionsFixture.h"
#include "game/shell/progress/Announcer.h"
#include "support/LogCapture.h"
#include "tools/content/ProgressContent.h"

#include <gtest/gtest.h>

#include <set>

using namespace Orvo;
using namespace progresstest;

namespace {

const char* const kStoreKey = "AchievementsKey0123456789";

class ProgressionTest : public ::testing::Test {
protected:
    void SetUp() override { config.reset(new cConfig("config.dat", kStoreKey)); }
    void TearDown() override {
        // Goes before the config, which stays alive while the cloud save is being destroyed.
        // Deleting null does nothing, so tests in which none was made pass through here as well.
        delete cCloudSave::getSingleton();
        config.reset();
    }
    // Held from SetUp to TearDown and not touched by the tests themselves; each test starts with a
    // fresh one.
    std::unique_ptr<cConfig> config;
};

TEST_F(ProgressionTest, AchievementsReadTheFileUntilAnEntryWithoutAnId) {
    // The first two entries are complete, the third has an id for another platform only, and the
    // fourth is good but comes too late: reading stops at the third and keeps what it has.
    const char* xml = R"(<Achievements>
      <Achievement name="First one" type="1" targetValue="100" oneRound="1"><GooglePlay id="a1"/></Achievement>
      <Achievement name="second" type="2" targetValue="3"><Other id="x"/><GooglePlay id="a2"/></Achievement>
      <Achievement name="No id" type="3" targetValue="3"><Apple id="a3"/></Achievement>
      <Achievement name="after" type="4" targetValue="3"><GooglePlay id="a4"/></Achievement>
    </Achievements>)";
    testsupport::LogCapture log;
    cAchievements a;
    // Stopping early does not count as failure; the result is true as long as the text could be
    // read.
    ASSERT_TRUE(a.initWithMemory(xml, static_cast<unsigned>(std::strlen(xml)), "achievements.xml"));
    ASSERT_EQ(a.getAchievements().size(), 2u);
    // Names are turned into capitals on reading.
    EXPECT_EQ(a.getAchievements()[0]->mName, "FIRST ONE");
    EXPECT_TRUE(a.getAchievements()[0]->isOneRound());
    EXPECT_EQ(a.getAchievements()[0]->mTarget, 100);
    // The id comes from the GooglePlay element, although another element stands before it in this
    // entry.
    EXPECT_EQ(a.getAchievementByID("a2")->mType, 2);
    EXPECT_EQ(a.getAchievementByID("a4"), nullptr);
    EXPECT_TRUE(log.contains("Error, \"No id\" achievement has no id!")) << log.dump();
    a.addAchievement(a.getAchievements()[0]);  // listed already
    EXPECT_EQ(a.getAchievements().size(), 2u);

    // The generated file: every entry has one of our ids, all distinct.
    const std::string generated = orvocontent::achievementsXml();
    cAchievements g;
    g.initWithMemory(generated.data(), static_cast<unsigned>(generated.size()), "etc/achievements.xml");
    EXPECT_EQ(g.getAchievements().size(), orvocontent::achievementTables().size());
    std::set<std::string> ids;
    // insert() gives false in second for an id that is already in the set, so a repeated id fails
    // and is named in the message.
    for (const cAchievement* e : g.getAchievements()) EXPECT_TRUE(ids.insert(e->mId).second) << e->mId;
}

TEST_F(ProgressionTest, AchievementReportsClampFinishOnceAndOneRoundOnesReset) {
    Progression p;
    cAchievement* over = p.achievements->getAchievementByID("ach_over");  // type 2, target 5
    cAchievement* near = p.achievements->getAchievementByID("ach_near");  // type 11, target 3, one round
    p.achievements->updateAchievements(2, 3, eUpdateAchievementType::Increase);
    // Set writes the value as it is, so 3 goes down to 1. Increase then adds to it: 1 + 50 would
    // be 51 and is held at the target, 5.
    p.achievements->updateAchievements(2, 1, eUpdateAchievementType::Set);  // a set may lower
    EXPECT_EQ(over->mProgress, 1);
    p.achievements->updateAchievements(2, 50, eUpdateAchievementType::Increase);
    EXPECT_EQ(over->mProgress, 5);
    EXPECT_TRUE(over->isFinished());
    p.achievements->updateAchievements(2, 0, eUpdateAchievementType::Set);  // finished: no more reports
    EXPECT_EQ(over->mProgress, 5);
    // Two of three steps, so this one is unfinished and the reset takes it back to 0.
    p.achievements->updateAchievements(11, 2, eUpdateAchievementType::Increase);
    p.achievements->resetOnRoundAchievements();
    EXPECT_EQ(near->mProgress, 0);
    EXPECT_EQ(over->mProgress, 5);  // finished ones are never reset

    cAchievement* zero = cAchievement::create(9, "z", "zero", 0, false);
    p.achievements->addAchievement(zero);
    EXPECT_FALSE(zero->isFinished());  // a target of 0 never finishes
    // Progress divided by a target of 0 is not a number, so the status has to be a plain 0 here.
    EXPECT_EQ(zero->getStatus(), 0.0f);
}

TEST_F(ProgressionTest, TwoFinishedInOneFrameAreAnnouncedHalfASecondApartInListOrder) {
    cAnnouncer announcer;
    Progression p;
    // Reported before the other one although it stands later in the list. The announcements must
    // follow the list and not the order of the reports.
    p.achievements->updateAchievements(4, 10, eUpdateAchievementType::Increase);  // the third
    p.achievements->updateAchievements(2, 5, eUpdateAchievementType::Increase);   // the first
    const float dt = 1.0f / 60;
    std::vector<float> at;
    float t = 0;
    size_t queued = 0;
    // 180 frames of 1/60 second are three seconds, enough for two announcements and for a third
    // one that should not come.
    for (int frame = 0; frame < 180; ++frame) {
        t += dt;
        p.achievements->update(dt);
        // Notes the time at which the queue grew. Two announcements in the same frame would leave
        // a single entry and fail the count after the loop.
        if (announcer.getQueue().size() != queued) {
            queued = announcer.getQueue().size();
            at.push_back(t);
        }
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GT(at[0], 0.5f);
    // The time is counted in whole frames, so the moment can lie up to two frames behind the half
    // second. The lower limit for the gap allows a little for the rounding of the summed floats.
    EXPECT_LE(at[0], 0.5f + 2 * dt);
    EXPECT_GE(at[1] - at[0], 0.5f - 1e-4f);
    EXPECT_LE(at[1] - at[0], 0.5f + 2 * dt);
    EXPECT_EQ(announcer.getQueue()[0].title, "ACHIEVEMENT COMPLETED");
    EXPECT_EQ(announcer.getQueue()[0].text, "OVERTAKER");
    EXPECT_EQ(announcer.getQueue()[1].text, "COLLECTOR");
    EXPECT_TRUE(announcer.getQueue()[1].playSound);
}

TEST_F(ProgressionTest, OneSavedAsFinishedIsNeverAnnouncedAgain) {
    {
        // The inner block ends the first session after it has saved. The second Progression below
        // starts from what was stored.
        Progression p;
        p.achievements->updateAchievements(4, 10, eUpdateAchievementType::Increase);
        p.saveAll();
    }
    // Made after the first session is over, so whatever lands in its queue comes from the second
    // one.
    cAnnouncer announcer;
    Progression p;
    EXPECT_TRUE(p.achievements->getAchievementByID("ach_coins")->isFinished());
    // 100 steps of 0.1 are ten seconds, far more than the half second between announcements, so an
    // empty queue means that nothing is waiting.
    for (int frame = 0; frame < 100; ++frame) p.achievements->update(0.1f);
    EXPECT_TRUE(announcer.getQueue().empty());
    // Finished later in this session: announced once.
    p.achievements->updateAchievements(2, 5, eUpdateAchievementType::Increase);
    for (int frame = 0; frame < 100; ++frame) p.achievements->update(0.1f);
    EXPECT_EQ(announcer.getQueue().size(), 1u);
}

TEST_F(ProgressionTest, CompleteCollectionsCountOnceAndFinishedAchievementsUpload) {
    const char* xml = R"(<Achievements>
      <Achievement name="Street" type="10" targetValue="1"><GooglePlay id="col1"/></Achievement>
      <Achievement name="Specials" type="8" targetValue="2"><GooglePlay id="col2"/></Achievement>
      <Achievement name="Overtaker" type="2" targetValue="5"><GooglePlay id="ach_over"/></Achievement>
    </Achievements>)";
    Game game;
    Progression p(kOnePerDifficulty, xml);
    RecordedUploads uploads;
    p.achievements->updateCollectionAchievements();
    EXPECT_EQ(p.achievements->getAchievementByID("col1")->mProgress, 0);
    game.collections->unlockCar(2);  // collection 1 complete
    p.achievements->updateCollectionAchievements();
    // The repeated call must not count the same finished collection again.
    p.achievements->updateCollectionAchievements();
    EXPECT_EQ(p.achievements->getAchievementByID("col1")->mProgress, 1);
    // The three cars finish this collection together and are one step for col2, not three.
    for (int32_t car : {3, 5, 9}) game.collections->unlockCar(car);  // collection 2
    p.achievements->updateCollectionAchievements();
    EXPECT_EQ(p.achievements->getAchievementByID("col2")->mProgress, 1);
    EXPECT_EQ(cAchievements::collectionAchievementType(9), 21);
    // Past the last collection that has an achievement type, the answer is 0.
    EXPECT_EQ(cAchievements::collectionAchievementType(10), 0);
    p.achievements->uploadToSocialPlatform();
    // col1 alone has reached its target. col2 stands at 1 of 2 and ach_over at 0, so neither is
    // uploaded.
    EXPECT_EQ(uploads.calls, std::vector<std::string>({"unlock col1"}));
}

TEST_F(ProgressionTest, LeaderboardsKeepTheBestClearOnMinusOneAndIgnoreNoCurrentBoard) {
    cLeaderboards boards;
    ASSERT_EQ(boards.getLeaderboards().size(), 5u);
    EXPECT_EQ(boards.getLeaderboards()[0]->mName, "Highscore");
    EXPECT_EQ(boards.getLeaderboards()[4]->mPlatformId, "nope");
    // The first and the last board both have this id, and the search returns the first. A board
    // that shares its id is reached by its type instead.
    EXPECT_EQ(boards.getLeaderboardById("nope"), boards.getLeaderboards()[0]);
    // No mode chosen yet.
    boards.updateCurrentLeaderboard(500);
    EXPECT_EQ(boards.getRecordForCurrent(), 0);
    for (const cLeaderboard* b : boards.getLeaderboards()) EXPECT_EQ(b->mBest, 0);
    boards.setCurrentType(eLbType::TwoWay);
    const struct {
        int value, best;
    } reports[] = {{300, 300}, {200, 300}, {301, 301}, {-1, 0}, {50, 50}};
    for (const auto& r : reports) {
        boards.updateCurrentLeaderboard(r.value);
        EXPECT_EQ(boards.getRecordForCurrent(), r.best) << r.value;
        EXPECT_EQ(boards.getRecord(eLbType::TwoWay), r.best);
    }
    EXPECT_EQ(boards.getRecord(eLbType::Normal), 0);
    EXPECT_EQ(boards.getRecord(3), 0);  // no such board

    // A saved best lower than the one in memory does not lower it.
    const Bytes blob = BlobBuilder().chunk("LBRD", cat({{1}, str(cLeaderboards::kTwoWayBoardId), {10}})).bytes;
    boards.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    EXPECT_EQ(boards.getRecord(eLbType::TwoWay), 50);

    RecordedUploads uploads;
    // Goes to the board by its type, so the current board, two-way, is not touched.
    boards.updateLeaderboard(eLbType::FreeRide, 7);
    boards.updateLeaderboard(eLbType::WordGames, boards.getRecord(eLbType::WordGames) + 1);
    boards.uploadToSocialPlatform();
    // Uploads follow the order of the boards, not of the reports: free ride was reported first and
    // comes last. Of the five boards, the two whose best is still 0 are left out.
    EXPECT_EQ(uploads.calls, std::vector<std::string>({std::string("score ") + cLeaderboards::kTwoWayBoardId + " 50 0",
                                                       std::string("score ") + cLeaderboards::kWordGamesBoardId + " 1 0",
                                                       "score nope 7 0"}));
}

TEST_F(ProgressionTest, RewardsClaimBySourceInOrderAndDescribeThemselves) {
    cRewards rewards;
    EXPECT_FALSE(rewards.hasUnClaimedReward());
    EXPECT_EQ(rewards.claimReward(), nullptr);
    rewards.addWordGameReward(eRewardTypes::Coins, 12);
    rewards.addMissionReward(eRewardTypes::Coins, 25);
    rewards.addReward(eRewardTypes::PrizeBoxTicket, eRewardSource::DailyReward, 1);
    // A claim by source takes the oldest open reward of that source, even with others queued
    // before it.
    cReward* mission = rewards.claimReward(eRewardSource::Mission);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->mValue, 25);
    EXPECT_FALSE(rewards.getRewards()[0]->mClaimed);  // the earlier word-game reward waits
    EXPECT_EQ(rewards.claimReward(eRewardSource::Mission), nullptr);
    // Without a source the oldest open reward is taken, here the word-game one; the daily reward
    // is still open after that.
    EXPECT_EQ(rewards.claimReward()->mValue, 12);
    EXPECT_TRUE(rewards.hasUnClaimedReward());
    const struct {
        cReward reward;
        const char* text;
    } texts[] = {
        {cReward(25, 0, 2), "YOU GAINED o 25 FROM A COMPLETED MISSION."},
        {cReward(12, 0, 1), "YOU GAINED o 12 FROM A COMPLETED WORD GAME."},
        {cReward(1, 1, 3), "YOU GAINED FREE PRIZE BOX TICKET 1 FROM DAILY REWARD."},
        {cReward(3, 0, 9), "YOU GAINED o 3 FROM UNKNOWN SOURCE."},
    };
    for (const auto& t : texts) EXPECT_EQ(t.reward.toString(), t.text);
}

TEST_F(ProgressionTest, RewardsPastTheRoomMadeWithTheQueueAreKeptInOrderAsTheFirstOnes) {
    cRewards rewards;
    // Five more than the queue has room for at the start, so the last ones need room made later
    // and must be no different from the first.
    const int n = static_cast<int>(cRewards::kRoom) + 5;
    for (int i = 0; i < n; ++i) {
        // Even places are mission rewards and odd ones word-game rewards, each with the value 100
        // plus its place, so a lost, repeated or swapped entry shows up in the numbers.
        rewards.addReward(i % 2, i % 2 ? eRewardSource::WordGame : eRewardSource::Mission, 100 + i);
    }
    ASSERT_EQ(rewards.getRewards().size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const cReward* r = rewards.getRewards()[static_cast<size_t>(i)];
        EXPECT_EQ(r->mValue, 100 + i);
        EXPECT_EQ(r->mType, i % 2);
        EXPECT_FALSE(r->mClaimed);
    }
    // Claims every mission reward, 100, 102 and so on, across the old and the new room. The
    // word-game rewards in between stay open, so the claim without a source gets the one at place
    // 1, worth 101.
    for (int i = 0; i < n; i += 2) EXPECT_EQ(rewards.claimReward(eRewardSource::Mission)->mValue, 100 + i);
    EXPECT_EQ(rewards.claimReward()->mValue, 101);
}

}  // namespace
