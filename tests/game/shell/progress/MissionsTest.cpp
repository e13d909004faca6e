// Missions without a screen: seeded draws, small pools, reports, refreshes
// and their payments, one-run resets, display texts, and the generated
// missions file.
#include "MissionsFixture.h"
#include "support/LogCapture.h"
#include "tools/content/ProgressContent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

using namespace Orvo;
using namespace progresstest;

namespace {

const char* const kStoreKey = "MissionsKey0123456789";

// The flags keep the order of getMissionStr. The result is copied into a string before the local
// buffer goes away.
std::string textOf(const cMission* m, bool withStatus, bool dash, bool coloured, bool done) {
    char text[cMission::kMissionStrRoom];
    return m->getMissionStr(text, sizeof text, withStatus, dash, coloured, done);
}

// The fixture makes the surroundings but no missions: a test calls make() or builds its own
// cMissionData first. Config, user data and rewards are not passed to it, yet refreshes pay into
// them, so they have to exist before it.
class Missions : public ::testing::Test {
protected:
    void SetUp() override {
        config.reset(new cConfig("config.dat", kStoreKey));
        user.reset(new cUserData());
        rewards.reset(new cRewards());
    }
    void TearDown() override {
        // Missions go first, in reverse order of creation, while the objects they pay into and
        // save to still exist.
        missions.reset();
        rewards.reset();
        user.reset();
        config.reset();
    }
    // Missions over an XML text of Mission lines (texts for types 1 to 6 given).
    void make(const std::string& missionLines) {
        xml = "<MissionsXML><Texts>";
        // Each text's status reads what is left, a slash and the target. A mission of a type above
        // 6 loads but has no text, which DisplayTexts uses.
        for (int t = 1; t <= 6; ++t) {
            xml += "<Text missionType=\"" + std::to_string(t) + "\" str=\"type " + std::to_string(t) +
                   " to %d\" statusStrFormat=\"%d/%d\"/>";
        }
        xml += "</Texts><Missions>" + missionLines + "</Missions></MissionsXML>";
        // A second make() in one test starts over with empty slots and a full pool, and mission
        // pointers taken before it are dead.
        missions.reset(new cMissionData());
        // A failed ASSERT here leaves only make(), and the calling test runs on.
        ASSERT_TRUE(missions->initWithMemory(xml.data(), static_cast<unsigned>(xml.size()), "missions.xml"));
    }
    // A null difficulty leaves the attribute out and a reward of 0 leaves the Reward element out,
    // so the missing cases can be built too.
    static std::string mission(int id, int type, const char* difficulty, int target = 10, int reward = 0,
                               bool oneRound = false) {
        std::ostringstream s;
        s << "<Mission id=\"" << id << "\" type=\"" << type << "\" targetValue=\"" << target << "\" oneRound=\""
          << (oneRound ? 1 : 0) << "\"";
        if (difficulty) s << " difficulty=\"" << difficulty << "\"";
        s << ">";
        if (reward) s << "<Reward type=\"0\" value=\"" << reward << "\"/>";
        s << "</Mission>";
        return s.str();
    }
    // Gives the ids in slot order easy, medium, hard, with -1 for an empty slot.
    std::vector<int> slotIds() const {
        std::vector<int> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(missions->getMission(i) ? missions->getMission(i)->mId : -1);
        return ids;
    }
    // Takes three pairs of id and progress, six values in all, and puts the slot count 3 in front.
    // An id of -1 stands for an empty slot, and u() carries negative values into the unsigned
    // words.
    void loadSlots(std::initializer_list<int32_t> idsAndProgress) {
        BlobBuilder b;
        std::vector<uint32_t> words{3};
        for (int32_t v : idsAndProgress) words.push_back(u(v));
        b.chunk("CMIS", words);
        missions->loadFromBlob(b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
    }

    std::unique_ptr<cConfig> config;
    std::unique_ptr<cUserData> user;
    std::unique_ptr<cRewards> rewards;
    std::unique_ptr<cMissionData> missions;
    std::string xml;
};

TEST_F(Missions, TheFileGivesMissionsTextsAndRewards) {
    make(mission(1, 2, "EaSy", 40, 15, true) + "<!-- between -->" + mission(2, 3, "hard") + mission(3, 4, "expert") +
         mission(4, 5, nullptr));
    // Loading fills no slot, so the pool still has the four missions. The comment between two of
    // them is skipped, and "EaSy" is matched without regard to case.
    ASSERT_EQ(missions->getPool().size(), 4u);
    const cMission* m = missions->getMissionById(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mType, 2);
    EXPECT_EQ(m->mTarget, 40);
    EXPECT_TRUE(m->mOneRun);
    EXPECT_EQ(m->mDifficulty, eMissionDifficulty::Easy);
    ASSERT_TRUE(m->mReward);
    EXPECT_EQ(m->mReward->mValue, 15);
    EXPECT_EQ(missions->getMissionById(2)->mDifficulty, eMissionDifficulty::Hard);
    EXPECT_FALSE(missions->getMissionById(2)->mReward);
    // An unknown or missing difficulty is medium.
    EXPECT_EQ(missions->getMissionById(3)->mDifficulty, eMissionDifficulty::Medium);
    EXPECT_EQ(missions->getMissionById(4)->mDifficulty, eMissionDifficulty::Medium);
    EXPECT_EQ(missions->getTexts().size(), 6u);
    EXPECT_EQ(missions->getMissiontextForType(3)->mText, "type 3 to %d");
    // A type without a text gives null, so callers have to check.
    EXPECT_EQ(missions->getMissiontextForType(9), nullptr);
}

TEST_F(Missions, ASeedFixesTheDrawsAndNoTwoSlotsShareAType) {
    // Four missions of distinct types per difficulty: the draws are lrand48 modulo 4, in slot order.
    std::string lines;
    const char* names[] = {"easy", "medium", "hard"};
    for (int d = 0; d < 3; ++d) {
        // Ids are 0 to 3, 10 to 13 and 20 to 23, with types 1 to 4 for easy, 2 to 5 for medium and
        // 3 to 6 for hard. For example, id 21 has type 1 + (2 + 1) % 6 = 4, which easy 3 and
        // medium 12 have too, so later draws must avoid types already taken.
        for (int k = 0; k < 4; ++k) lines += mission(10 * d + k, 1 + ((d + k) % 6), names[d]);
    }
    // Distinct within a difficulty, shared across: type 2 is easy 1, medium 0 and hard 5 (absent).
    std::set<std::vector<int>> seen;
    for (long seed = 1; seed <= 40; ++seed) {
        make(lines);
        srand48(seed);
        missions->refreshMissions();
        const std::vector<int> got = slotIds();
        // The first round took missions out of the pool, so the same seed repeats the draw only
        // over a rebuilt one.
        make(lines);
        srand48(seed);
        missions->refreshMissions();
        EXPECT_EQ(slotIds(), got) << seed;
        seen.insert(got);
        std::set<int> types;
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(missions->getMission(i), nullptr) << seed;
            // The difficulty's value doubles as the slot index: 0 easy, 1 medium, 2 hard.
            EXPECT_EQ(missions->getMission(i)->mDifficulty, i);
            types.insert(missions->getMission(i)->mType);
        }
        EXPECT_EQ(types.size(), 3u) << seed;
        // The easy draw is the first lrand48 modulo the four easy missions.
        srand48(seed);
        // This can be predicted because no type is taken yet at the first draw and the easy ids 0
        // to 3 equal their places among the easy missions.
        EXPECT_EQ(got[0], static_cast<int>(lrand48() % 4)) << seed;
        // The drawn missions left the pool.
        EXPECT_EQ(missions->getPool().size(), 9u);
        EXPECT_EQ(missions->getNewMissions().size(), 3u);
    }
    // Forty seeds must give more than five different sets, which a draw that ignores the random
    // numbers would not.
    EXPECT_GT(seen.size(), 5u);
}

TEST_F(Missions, SmallPools) {
    // A refresh fills the empty slots in the order easy, medium, hard, and a type in any slot is
    // barred from the others. In the fourth case easy takes mission 1 of type 5, medium must pass
    // over mission 2 of the same type and takes 3, and hard has no candidate.
    const struct {
        const char* what;
        std::string lines;
        std::vector<int32_t> loaded;  // slot pairs loaded first (empty: none)
        std::vector<int> slots;       // after a refresh, -1 empty
    } cases[] = {
        {"an empty pool gives empty slots", "", {}, {-1, -1, -1}},
        {"no mission of a difficulty leaves its slot empty", mission(1, 1, "easy") + mission(2, 2, "hard"), {}, {1, -1, 2}},
        {"an easy mission of the medium slot's type leaves easy empty", mission(1, 5, "easy") + mission(2, 5, "medium"),
         {-1, 0, 2, 0, -1, 0}, {-1, 2, -1}},
        {"a candidate of a free type is found among taken ones",
         mission(1, 5, "easy") + mission(2, 5, "medium") + mission(3, 6, "medium"), {}, {1, 3, -1}},
        {"the same type twice in one difficulty", mission(1, 4, "hard") + mission(2, 4, "hard") + mission(3, 4, "easy"),
         {}, {3, -1, -1}},
    };
    for (const auto& c : cases) {
        make(c.lines);
        // The pairs are loaded before the refresh, so in the third case medium already holds type
        // 5 when easy is drawn and mission 1 cannot be used.
        if (!c.loaded.empty()) {
            BlobBuilder b;
            std::vector<uint32_t> words{3};
            for (int32_t v : c.loaded) words.push_back(u(v));
            b.chunk("CMIS", words);
            missions->loadFromBlob(b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
        }
        // No expected slot has more than one mission that fits it, so the results do not depend on
        // this seed.
        srand48(3);
        missions->refreshMissions();
        EXPECT_EQ(slotIds(), c.slots) << c.what;
    }
    make(mission(1, 1, "easy"));
    // Asking for a difficulty the pool lacks gives null, although an easy mission is there.
    EXPECT_EQ(missions->getRandomMission(eMissionDifficulty::Hard), nullptr);
    std::unique_ptr<cMission> drawn(missions->getRandomMission(eMissionDifficulty::Easy));  // the caller's now
    EXPECT_NE(drawn, nullptr);
    EXPECT_EQ(missions->getRandomMission(eMissionDifficulty::Easy), nullptr);  // taken out of the pool
    missions->refreshMissions();
    // The empty draws are in the new-missions list too.
    EXPECT_EQ(missions->getNewMissions(), std::vector<cMission*>({nullptr, nullptr, nullptr}));
}

TEST_F(Missions, ARerollReturnsAllThreeBeforeDrawing) {
    // With one mission per difficulty, the second refresh can fill the slots only if the reset
    // gave back all three.
    make(mission(1, 1, "easy", 10, 5) + mission(2, 2, "medium") + mission(3, 3, "hard"));
    missions->refreshMissions();
    ASSERT_EQ(slotIds(), std::vector<int>({1, 2, 3}));
    // Progress and the announced flag are set so that the checks at the end show both cleared on
    // the way through the pool.
    missions->updateMission(1, 4, eUpdateMissionType::Increase);
    missions->getMission(0)->mAnnounced = true;
    missions->DebugMissionReset();
    // The reset empties the slots and draws nothing itself; that takes a refresh.
    EXPECT_EQ(slotIds(), std::vector<int>({-1, -1, -1}));
    EXPECT_EQ(missions->getPool().size(), 3u);
    missions->refreshMissions();
    EXPECT_EQ(slotIds(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(missions->getMission(0)->mProgress, 0);
    EXPECT_FALSE(missions->getMission(0)->mAnnounced);
}

TEST_F(Missions, ReportsClampAtTheTargetAndStopAfterCompletion) {
    make(mission(1, 1, "easy", 10) + mission(2, 2, "medium", 100) + mission(3, 1, "hard", 10));
    missions->refreshMissions();
    ASSERT_EQ(slotIds(), std::vector<int>({1, 2, -1}));  // type 1 is taken by easy
    cMission* easy = missions->getMission(0);
    cMission* medium = missions->getMission(1);
    // The rows run in order on the same two missions, so each expectation builds on the row
    // before. Easy goes to 4, is set back to 2, and 2 + 50 stops at its target of 10. Medium at 70
    // gets the largest int, where a plain sum would overflow, and must end at 100. Type 7 is in no
    // slot and changes nothing.
    const struct {
        int type, value;
        eUpdateMissionType::Enum mode;
        int easyAfter, mediumAfter;
    } steps[] = {
        {1, 4, eUpdateMissionType::Increase, 4, 0},
        {1, 2, eUpdateMissionType::Set, 2, 0},         // a set may lower
        {2, 70, eUpdateMissionType::Set, 2, 70},
        {1, 50, eUpdateMissionType::Increase, 10, 70},  // stops at the target
        {1, 3, eUpdateMissionType::Set, 10, 70},        // completed: no more reports
        {2, 2147483647, eUpdateMissionType::Increase, 10, 100},
        {7, 5, eUpdateMissionType::Increase, 10, 100},
    };
    for (const auto& s : steps) {
        missions->updateMission(s.type, s.value, s.mode);
        EXPECT_EQ(easy->mProgress, s.easyAfter) << s.type << " " << s.value;
        EXPECT_EQ(medium->mProgress, s.mediumAfter) << s.type << " " << s.value;
    }
    EXPECT_TRUE(missions->hasCompletedMissions());
    // On a completed mission increase() still returns true and leaves the progress at the target.
    EXPECT_TRUE(easy->increase(1));
    EXPECT_EQ(easy->mProgress, 10);
}

TEST_F(Missions, FreeRideRunsStillCount) {
    make(mission(1, eMissionTypes::Overtakes, "easy", 10));
    missions->refreshMissions();
    // The report below must count just as it would without this flag.
    user->mFreeRide = 1;
    missions->updateMission(eMissionTypes::Overtakes, 3, eUpdateMissionType::Increase);
    EXPECT_EQ(missions->getMission(0)->mProgress, 3);
}

TEST_F(Missions, OneRunMissionsLoseUnfinishedProgressAtTheRunsEnd) {
    make(mission(1, 1, "easy", 10, 0, true) + mission(2, 2, "medium", 10, 0, true) + mission(3, 3, "hard", 10));
    missions->refreshMissions();
    missions->updateMission(1, 4, eUpdateMissionType::Increase);
    missions->updateMission(2, 10, eUpdateMissionType::Increase);
    missions->updateMission(3, 4, eUpdateMissionType::Increase);
    // The three slots cover the cases: one-run at 4 of 10, one-run at its target, and a mission
    // that is not one-run at 4 of 10.
    missions->resetOnRoundMissions();
    EXPECT_EQ(missions->getMission(0)->mProgress, 0);
    EXPECT_EQ(missions->getMission(1)->mProgress, 10);  // finished
    EXPECT_EQ(missions->getMission(2)->mProgress, 4);   // not one-run
    // Loaded with progress, a one-run mission starts again.
    make(mission(1, 1, "easy", 10, 0, true) + mission(3, 3, "hard", 10));
    // Both missions are stored with a progress of 4, and only the one that is not one-run keeps
    // it.
    loadSlots({1, 4, -1, 0, 3, 4});
    EXPECT_EQ(missions->getMission(0)->mProgress, 0);
    EXPECT_EQ(missions->getMission(2)->mProgress, 4);
    // A damaged progress below 0 loads as 0.
    loadSlots({-1, 0, -1, 0, 3, -40});
    EXPECT_EQ(missions->getMission(2)->mProgress, 0);
    // Had -40 been kept, the line would read 50/10 left.
    EXPECT_EQ(textOf(missions->getMission(2), true, false, false, false), " TYPE 3 TO 10 10/10 o0");
}

TEST_F(Missions, ARefreshPaysACompletedMissionNoBannerAnnouncedOnceButNotAfterLoading) {
    make(mission(1, 4, "easy", 1, 30) + mission(2, 2, "medium", 5, 40) + mission(3, 3, "hard", 5, 50) +
         mission(4, 5, "easy", 1, 7));
    // Saved completed: the refresh of the load moves it out unpaid.
    BlobBuilder b;
    // Mission 1 is stored with progress 1 at a target of 1, so it is complete when loaded.
    // Missions 2 and 3 stand at 0.
    b.chunk("CMIS", {3, 1, 1, 2, 0, 3, 0});
    config->setBlob(cMissionData::kBlobName, b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
    // Loading also refreshes, which is why slot 0 holds mission 4 below without a refresh in the
    // test.
    missions->loadFromConfig();
    EXPECT_EQ(missions->getCompleted().size(), 1u);
    // The reward of 30 is kept in the missions' own list, while neither the coins nor the
    // claimable rewards change.
    EXPECT_EQ(missions->getRewards().size(), 1u);  // pending
    EXPECT_EQ(user->mCoins, 0);
    EXPECT_FALSE(rewards->hasUnClaimedReward());
    EXPECT_EQ(missions->getMission(0)->mId, 4);

    // Completed after the crash settled (no banner): the next refresh pays once.
    missions->updateMission(2, 5, eUpdateMissionType::Increase);
    // Mission 2 leaves its slot here and its 40 is paid. No other medium mission exists, so slot 1
    // stays empty.
    missions->refreshMissions();
    EXPECT_EQ(user->mCoins, 40);
    // The payment counts for the run's coins as well as for the total.
    EXPECT_EQ(user->mRunCoins, 40);
    // Claiming takes the reward out, which the check for unclaimed rewards after the next refresh
    // relies on.
    cReward* r = rewards->claimReward(eRewardSource::Mission);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mValue, 40);
    // The paid mission is no longer in a slot, so a second refresh finds nothing to pay.
    missions->refreshMissions();
    EXPECT_EQ(user->mCoins, 40);
    EXPECT_FALSE(rewards->hasUnClaimedReward());

    // One the banner announced (and paid) is not paid again by the refresh.
    missions->updateMission(3, 5, eUpdateMissionType::Increase);
    // The test sets the flag in the banner's place. It pays nothing, so the coins stay at 40 and
    // show that the refresh left out the 50.
    missions->getMission(2)->mAnnounced = true;
    missions->refreshMissions();
    EXPECT_EQ(user->mCoins, 40);
    // Missions 1, 2 and 3 are all in the list, whether the refresh paid them or not.
    EXPECT_EQ(missions->getRewards().size(), 3u);
}

TEST_F(Missions, DisplayTexts) {
    // Mission 3 has type 9, which the texts of make() do not cover.
    make(mission(1, 1, "easy", 25, 15) + mission(2, 2, "medium", 8) + mission(3, 9, "hard", 3, 4));
    missions->refreshMissions();
    // Progress 5 of 25 gives the 20/25 in the rows below, as the status shows what is left.
    missions->updateMission(1, 5, eUpdateMissionType::Increase);
    const cMission* easy = missions->getMission(0);
    // The flags are in the order of textOf. Without a status its two surrounding spaces remain,
    // and without a dash the text starts with a space. A done line shows (DONE) instead of the
    // reward and drops both white codes, even when coloured.
    const struct {
        bool status, dash, coloured, done;
        const char* text;
    } cases[] = {
        {false, false, false, false, " TYPE 1 TO 25  o15"},
        {true, true, false, false, "- TYPE 1 TO 25 20/25 o15"},
        {true, true, true, false, "#FFFFFF- TYPE 1 TO 25 #FFFF8020/25 #FFFFFFo15"},
        {true, false, true, true, " TYPE 1 TO 25 20/25 #FFFF80(DONE)"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(easy, c.status, c.dash, c.coloured, c.done), c.text);
    // A mission without a reward shows o0.
    EXPECT_EQ(textOf(missions->getMission(1), false, false, false, false), " TYPE 2 TO 8  o0");
    EXPECT_EQ(textOf(missions->getMission(2), true, true, true, false), "!!Unknown");

    // A text of the file is never a printf format: only %d and %% are filled.
    const std::string odd = "<MissionsXML><Texts><Text missionType=\"1\" str=\"%s %n %d%% %x %d\" "
                            "statusStrFormat=\"%d %d %d\"/></Texts><Missions>" +
                            mission(1, 1, "easy", 6) + "</Missions></MissionsXML>";
    // The pointer easy belongs to the object replaced here and is not used again.
    missions.reset(new cMissionData());
    ASSERT_TRUE(missions->initWithMemory(odd.data(), static_cast<unsigned>(odd.size()), "odd.xml"));
    missions->refreshMissions();
    // The first %d gets the target 6, and the second has no value left and becomes 0. The status
    // gets 6 left, the target 6 and then 0. Unknown codes stay as text and are upper-cased with
    // the rest.
    EXPECT_EQ(textOf(missions->getMission(0), true, false, false, false), " %S %N 6% %X 0 6 6 0 o0");

    // A text longer than its room is cut and stays terminated, the bytes past the room untouched.
    char small[10];
    // The fill makes a write past the room visible: the call is told 8 of the 10 bytes.
    std::memset(small, '@', sizeof small);
    // A room of 8 holds seven characters and the terminator.
    EXPECT_STREQ(missions->getMission(0)->getMissionStr(small, 8, false, false, false, false), " %S %N ");
    EXPECT_EQ(small[8], '@');
    const std::string longer = "<MissionsXML><Texts><Text missionType=\"1\" str=\"" + std::string(400, 'a') +
                               "\" statusStrFormat=\"%d\"/></Texts><Missions>" + mission(1, 1, "easy", 6) +
                               "</Missions></MissionsXML>";
    missions.reset(new cMissionData());
    ASSERT_TRUE(missions->initWithMemory(longer.data(), static_cast<unsigned>(longer.size()), "long.xml"));
    missions->refreshMissions();
    // The room includes the terminator and the prefix "#FFFFFF- " takes 9 characters, so
    // kMissionStrRoom - 10 letters fit. The status and the reward are cut off entirely.
    EXPECT_EQ(textOf(missions->getMission(0), true, true, true, false),
              "#FFFFFF- " + std::string(cMission::kMissionStrRoom - 10, 'A'));
}

TEST_F(Missions, AMissingFileLeavesEverythingEmptyAndKeepsTheSavedBlob) {
    testsupport::LogCapture log;
    BlobBuilder b;
    // The saved slots carry real progress, such as 4 for mission 7, so an overwrite would lose
    // something.
    b.chunk("CMIS", {3, 7, 4, 8, 1, 9, 0});
    config->setBlob(cMissionData::kBlobName, b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
    missions.reset(new cMissionData());
    EXPECT_FALSE(missions->initWithFile("etc/missions.xml"));
    // A document with another root element is refused, and so is one whose root is not closed.
    EXPECT_FALSE(missions->initWithMemory("<Other/>", 8, "other.xml"));
    EXPECT_FALSE(missions->initWithMemory("<MissionsXML>", 13, "cut.xml"));
    missions->loadFromConfig();
    missions->refreshMissions();
    EXPECT_EQ(slotIds(), std::vector<int>({-1, -1, -1}));
    // The slots are empty because no missions were loaded, so saving them would wipe the player's
    // progress. The stored bytes must stay the same and the log must say so.
    missions->saveToConfig();
    EXPECT_EQ(storedBlob(*config, cMissionData::kBlobName), b.bytes);
    EXPECT_TRUE(log.contains("kept")) << log.dump();
}

TEST_F(Missions, TheGeneratedFileFillsEverySlotWithDistinctTypesAndATextForEach) {
    const std::string generated = orvocontent::missionsXml();
    missions.reset(new cMissionData());
    ASSERT_TRUE(missions->initWithMemory(generated.data(), static_cast<unsigned>(generated.size()), "etc/missions.xml"));
    // Indexed by the difficulty's value, 0 to 2.
    int perDifficulty[3] = {0, 0, 0};
    std::set<int> ids;
    for (const cMission* m : missions->getPool()) {
        ++perDifficulty[m->mDifficulty];
        // insert() reports false in second when the id is already there, so a duplicate id fails
        // here with its number.
        EXPECT_TRUE(ids.insert(m->mId).second) << m->mId;
        EXPECT_NE(missions->getMissiontextForType(m->mType), nullptr) << m->mType;
        ASSERT_TRUE(m->mReward) << m->mId;
        EXPECT_GT(m->mReward->mValue, 0);
        EXPECT_GT(m->mTarget, 0);
    }
    // Two per difficulty leave at least one mission to follow a completed one.
    for (int n : perDifficulty) EXPECT_GE(n, 2);
    for (int d = 0; d < 3; ++d) {
        std::set<int> types;
        int count = 0;
        for (const cMission* m : missions->getPool()) {
            if (m->mDifficulty != d) continue;
            types.insert(m->mType);
            ++count;
        }
        // The set is smaller than the count as soon as two missions of one difficulty share a
        // type.
        EXPECT_EQ(static_cast<int>(types.size()), count) << d;
    }
    for (long seed = 1; seed <= 20; ++seed) {
        // Fixed seeds keep the twenty draws the same on each run, so a failure can be repeated.
        srand48(seed);
        missions->refreshMissions();
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(missions->getMission(i), nullptr);
            // "!!Unknown" is what a mission without a text shows, so its absence proves that the
            // drawn type has one.
            EXPECT_EQ(textOf(missions->getMission(i), false, false, false, false).find("Unknown"), std::string::npos);
        }
        // Puts the three missions back so that the next seed draws from the full pool.
        missions->DebugMissionReset();
    }
    // The pictures and the sound the banner and the panels name come with it.
    orvocontent::FileMap files;
    orvocontent::addProgressContent(files);
    for (const char* name : {cMissionData::kBannerImage, "images/results_pause_menu/results_window.png",
                             "images/results_pause_menu/results_filler.png", "images/light.png", "images/tick.png"}) {
        // Stops the test at a missing name before the entry is read on the next line.
        ASSERT_TRUE(files.count(name)) << name;
        // Compares the first four bytes with the start of the PNG signature. The picture itself is
        // not decoded.
        EXPECT_EQ(files[name].compare(0, 4, "\x89PNG"), 0) << name;
    }
    ASSERT_TRUE(files.count("sounds/whoosh.wav"));
    // A WAV file starts with RIFF, and nothing past that is checked.
    EXPECT_EQ(files["sounds/whoosh.wav"].compare(0, 4, "RIFF"), 0);
}

}  // namespace
