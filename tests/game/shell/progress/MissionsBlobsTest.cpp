// The "MissionData", "AchievementData", "LeaderboardData" and "RewardData"
// blobs: hand-built bytes load to known values and are written back byte for
// byte; a saved state reloads in a new store and saves again unchanged; a
// table of damaged blobs loads what it can beside the untouched others.
#include "MissionsFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Orvo;
using namespace progresstest;

namespace {

// Checks the saved form of the four progression stores, both as bytes and as loaded state. A test
// puts blobs into the config first and then makes a Progression, whose constructor loads them;
// blobs put later would not be seen by it. The helpers missionsOf, achievementsOf, boardsOf and
// rewardsOf flatten each store into a short string to compare, and saving gives bytes to compare
// with the input. Reopened configs use this same key.
const char* const kStoreKey = "MissionsBlobsKey0123456789";

class MissionsBlobs : public ::testing::Test {
protected:
    void SetUp() override { config.reset(new cConfig("config.dat", kStoreKey)); }
    void TearDown() override {
        // The singleton goes while the config still exists. Deleting a null pointer does nothing,
        // so tests that never made one pass through here too.
        delete cCloudSave::getSingleton();
        config.reset();
    }
    void put(const char* name, const Bytes& b) { config->setBlob(name, b.data(), static_cast<unsigned>(b.size())); }
    void reopen(const Bytes& file) {
        config.reset(new cConfig("config.dat", kStoreKey));
        // The file is given as one copy and the other is left empty. A failed ASSERT ends only
        // this helper, not the calling test.
        ASSERT_TRUE(loadCopies(*config, file, Bytes()));
    }

    std::unique_ptr<cConfig> config;
};

// The state of each blob's class in short.
std::string missionsOf(const Progression& p) {
    std::ostringstream s;
    for (int i = 0; i < 3; ++i) {
        const cMission* m = p.missions->getMission(i);
        // Each slot reads as id:progress and an empty slot as "-", so "7:0 - 9:1" means that the
        // medium slot holds nothing.
        s << (i ? " " : "") << (m ? std::to_string(m->mId) + ":" + std::to_string(m->mProgress) : "-");
    }
    return s.str();
}
std::string achievementsOf(const Progression& p) {
    std::ostringstream s;
    for (const cAchievement* a : p.achievements->getAchievements()) {
        // tellp() is 0 until something is written, so the first entry gets no space before it. A
        // star marks an announced achievement.
        s << (s.tellp() ? " " : "") << a->mProgress << (a->mAnnounced ? "*" : "");
    }
    return s.str();
}
std::string boardsOf(const Progression& p) {
    std::ostringstream s;
    for (const cLeaderboard* b : p.boards->getLeaderboards()) s << (s.tellp() ? " " : "") << b->mBest;
    return s.str();
}
std::string rewardsOf(const Progression& p) {
    std::ostringstream s;
    for (const cReward* r : p.rewards->getRewards()) {
        // Value, type and source, with a trailing c once claimed: 25 coins from a mission read
        // "25/0/2", 8 from a word game "8/0/1".
        s << (s.tellp() ? " " : "") << r->mValue << "/" << r->mType << "/" << r->mSource << (r->mClaimed ? "c" : "");
    }
    return s.str();
}

// A count of 3, then one id and progress pair per slot: 7 at 4, 8 at 0, 9 at 1.
const std::vector<uint32_t> kMissionWords{3, 7, 4, 8, 0, 9, 1};
// A count, then a string id and a progress for each achievement. The last one, 10 of 10, is
// finished.
const std::vector<uint32_t> kAchievementWords =
    cat({{3}, str("ach_over"), {2}, str("ach_near"), {0}, str("ach_coins"), {10}});
// A count of 5, then id and best pairs. "nope" stands for two different boards, so the id alone
// cannot tell them apart and the order of the pairs matters.
const std::vector<uint32_t> kBoardWords = cat({{5}, str("nope"), {100}, str(cLeaderboards::kNormalBoardId), {2000},
                                               str(cLeaderboards::kTwoWayBoardId), {3000},
                                               str(cLeaderboards::kWordGamesBoardId), {4}, str("nope"), {700}});
// A count of 2, then value, type and source for each reward.
const std::vector<uint32_t> kRewardWords{2, 25, 0, 2, 8, 0, 1};

TEST_F(MissionsBlobs, HandBuiltBlobsLoadToKnownValuesAndAreWrittenBackByteForByte) {
    // The writeBlob checks below index this table by position, so its order must stay missions,
    // achievements, boards, rewards.
    const struct {
        const char* name;
        BlobBuilder blob;
        std::function<std::string(const Progression&)> state;
        std::string expected;
    } cases[] = {
        {cMissionData::kBlobName, BlobBuilder().chunk("CMIS", kMissionWords), missionsOf, "7:4 8:0 9:1"},
        // Finished when saved: announced already.
        {cAchievements::kBlobName, BlobBuilder().chunk("ACHS", kAchievementWords), achievementsOf, "2 0 10*"},
        // The second saved "nope" best is the free ride's.
        {cLeaderboards::kBlobName, BlobBuilder().chunk("LBRD", kBoardWords), boardsOf, "100 2000 3000 4 700"},
        {cRewards::kBlobName, BlobBuilder().chunk("RWDT", kRewardWords), rewardsOf, "25/0/2 8/0/1"},
    };
    // All blobs must be in the store before Progression is made, because its constructor loads
    // them.
    for (const auto& c : cases) put(c.name, c.blob.bytes);
    Progression p;
    for (const auto& c : cases) {
        EXPECT_EQ(c.state(p), c.expected) << c.name;
    }
    EXPECT_EQ(p.missions->writeBlob(), cases[0].blob.bytes);
    EXPECT_EQ(p.achievements->writeBlob(), cases[1].blob.bytes);
    EXPECT_EQ(p.boards->writeBlob(), cases[2].blob.bytes);
    EXPECT_EQ(p.rewards->writeBlob(), cases[3].blob.bytes);

    // Claimed rewards are not written.
    p.rewards->claimReward(eRewardSource::WordGame);
    // The word game reward of 8 is gone and the count falls from 2 to 1, so the count covers the
    // written rewards, not the held ones.
    EXPECT_EQ(p.rewards->writeBlob(), BlobBuilder().chunk("RWDT", {1, 25, 0, 2}).bytes);
}

TEST_F(MissionsBlobs, AnEmptySlotIsSavedAsIdMinusOneAndReloadsInItsOwnSlot) {
    const char* noMedium = R"(<MissionsXML><Texts/><Missions>
        <Mission id="7" type="2" targetValue="10" difficulty="easy"/>
        <Mission id="9" type="4" targetValue="2" difficulty="hard"/></Missions></MissionsXML>)";
    Bytes saved;
    {
        Progression p(noMedium);
        p.missions->updateMission(4, 1, eUpdateMissionType::Increase);
        EXPECT_EQ(missionsOf(p), "7:0 - 9:1");
        p.saveAll();
        saved = storedBlob(*config, cMissionData::kBlobName);
        // The count stays 3 and the empty slot is written as id -1 with progress 0. Without that
        // pair, mission 9 would come second and reload into slot 1.
        EXPECT_EQ(saved, BlobBuilder().chunk("CMIS", {3, 7, 0, u(-1), 0, 9, 1}).bytes);
    }
    {
        Progression p(noMedium);
        EXPECT_EQ(missionsOf(p), "7:0 - 9:1");
    }
    // Older blobs wrote a pair per filled slot only; they still load pair by slot.
    const struct {
        // In the last row mission 9 takes slot 0 and 8 is drawn for medium; 9 is then in use, so
        // the hard slot stays empty.
        std::vector<uint32_t> words;
        const char* slots;
    } old[] = {
        {{2, 7, 4, 9, 1}, "7:4 9:1 -"},  // 9 went to slot 1, so no hard mission is left to draw
        {{3, 7, 4, 8, 5}, "7:4 8:5 9:0"},  // the count said 3; slot 2 is drawn again
        {{1, 9, 1}, "9:1 8:0 -"},
    };
    for (const auto& o : old) {
        put(cMissionData::kBlobName, BlobBuilder().chunk("CMIS", o.words).bytes);
        Progression p;
        EXPECT_EQ(missionsOf(p), o.slots);
    }
}

TEST_F(MissionsBlobs, ACountPastTheChunkMakesNoPhantomMissionOfIdZero) {
    // Id 0 is a real mission here. With the usual data, a pair read as zeros would match no
    // mission and the mistake would not show.
    const char* withZero = R"(<MissionsXML><Texts/><Missions>
        <Mission id="7" type="2" targetValue="10" difficulty="easy"/>
        <Mission id="8" type="12" targetValue="30" difficulty="medium"/>
        <Mission id="0" type="4" targetValue="2" difficulty="hard"/></Missions></MissionsXML>)";
    // Three pairs announced, one there: the missing two would read as id 0, progress 0.
    put(cMissionData::kBlobName, BlobBuilder().chunk("CMIS", {3, 7, 4}).bytes);
    testsupport::LogCapture log;
    Progression p(withZero);
    // Slot 1 tells the difference: a phantom pair would have put mission 0 there instead of the
    // drawn 8.
    EXPECT_EQ(missionsOf(p), "7:4 8:0 0:0");
    EXPECT_TRUE(log.contains("a count of 3")) << log.dump();
}

TEST_F(MissionsBlobs, ThePlayersProgressReloadsInANewStoreAndSavesAgainByteForByte) {
    std::vector<Bytes> first;
    Bytes file;
    {
        // Game and Progression live in an inner scope so that they are gone before the store is
        // reopened and a second pair is made.
        Game game;
        Progression p;
        // Three unfinished missions, progress on achievements, bests, unclaimed rewards.
        p.missions->updateMission(2, 3, eUpdateMissionType::Increase);
        // One short of the target of 30, so the mission stays unfinished and its progress has to
        // survive the reload.
        p.missions->updateMission(12, 29, eUpdateMissionType::Increase);
        p.missions->updateMission(4, 1, eUpdateMissionType::Increase);
        p.achievements->updateAchievements(2, 4, eUpdateAchievementType::Increase);
        // This reaches the target of 10, so after the reload the achievement counts as announced,
        // the star in "10*".
        p.achievements->updateAchievements(4, 10, eUpdateAchievementType::Increase);
        p.boards->updateLeaderboard(eLbType::Normal, 1234);
        p.boards->updateLeaderboard(eLbType::FreeRide, 999);
        p.boards->updateLeaderboard(eLbType::Highscore, 5);
        p.rewards->addMissionReward(0, 20);
        p.rewards->addWordGameReward(0, 12);
        game.saveAll();
        p.saveAll();
        for (const char* name : Progression::blobNames()) first.push_back(storedBlob(*config, name));
        // Serialized only after both saves, so the file holds the same blobs that were just
        // collected in first.
        file = config->serialize(1);
    }
    reopen(file);
    Game game;
    Progression p;
    EXPECT_EQ(missionsOf(p), "7:3 8:29 9:1");
    EXPECT_EQ(achievementsOf(p), "4 0 10*");
    // The high score board comes first, then normal, and the free ride last; the two boards
    // between them were never updated.
    EXPECT_EQ(boardsOf(p), "5 1234 0 0 999");
    EXPECT_EQ(rewardsOf(p), "20/0/2 12/0/1");
    game.saveAll();
    p.saveAll();
    int i = 0;
    // blobNames() gives the same order in both runs, so first[i] belongs to the same name.
    for (const char* name : Progression::blobNames()) EXPECT_EQ(storedBlob(*config, name), first[i++]) << name;
}

TEST_F(MissionsBlobs, ClassesWithoutTheirDataFileKeepTheStoredBlobs) {
    put(cMissionData::kBlobName, BlobBuilder().chunk("CMIS", kMissionWords).bytes);
    put(cAchievements::kBlobName, BlobBuilder().chunk("ACHS", kAchievementWords).bytes);
    testsupport::LogCapture log;
    // Null texts skip initWithMemory, so missions and achievements have nothing to match the
    // stored ids against. Saving that state would replace the player's progress with nothing.
    Progression p(nullptr, nullptr);
    p.saveAll();
    EXPECT_EQ(storedBlob(*config, cMissionData::kBlobName), BlobBuilder().chunk("CMIS", kMissionWords).bytes);
    EXPECT_EQ(storedBlob(*config, cAchievements::kBlobName), BlobBuilder().chunk("ACHS", kAchievementWords).bytes);
    // One line for each of the two classes left without data; leaderboards and rewards take no
    // data text.
    EXPECT_EQ(log.count("kept"), 2u) << log.dump();
}

TEST_F(MissionsBlobs, DamagedBlobsLoadWhatTheyCanAndLeaveTheOthersAlone) {
    struct BlobKind {
        const char* name;
        const char* id;
        std::vector<uint32_t> words;
        bool strings;
        std::function<std::string(const Progression&)> state;
        // The expected states when the whole blob is read, when its last value is lost, and when
        // nothing usable is found.
        std::string full, cut, defaults;
    };
    const BlobKind kinds[] = {
        {cMissionData::kBlobName, "CMIS", kMissionWords, false, missionsOf, "7:4 8:0 9:1", "7:4 8:0 9:0", "7:0 8:0 9:0"},
        {cAchievements::kBlobName, "ACHS", kAchievementWords, true, achievementsOf, "2 0 10*", "2 0 0", "0 0 0"},
        {cLeaderboards::kBlobName, "LBRD", kBoardWords, true, boardsOf, "100 2000 3000 4 700", "100 2000 3000 4 0",
         "0 0 0 0 0"},
        {cRewards::kBlobName, "RWDT", kRewardWords, false, rewardsOf, "25/0/2 8/0/1", "25/0/2", ""},
    };
    for (const BlobKind& s : kinds) {
        const Bytes valid = BlobBuilder().chunk(s.id, s.words).bytes;
        Bytes leadNotZero = valid;
        leadNotZero[0] = 7;
        Bytes cut = valid;
        cut.resize(cut.size() - 2);
        // The size word follows the 4-byte leading word and the 4-byte chunk id, hence byte 8.
        // Shrinking it with the data keeps the chunk inside the blob, so the short last value is
        // tested and not a size past the end.
        cut[8] = static_cast<unsigned char>(cut[8] - 2);  // the chunk's size word
        struct Damage {
            std::string what;
            Bytes blob;
            // Points into the entry of kinds being tested, which outlives the list of damages.
            const std::string* expected;
        };
        std::vector<Damage> damages;
        // Zero to three bytes: too short even for the leading word.
        for (size_t n = 0; n < 4; ++n) damages.push_back({"bytes " + std::to_string(n), Bytes(valid.begin(), valid.begin() + n), &s.defaults});
        damages.push_back({"the leading word only", BlobBuilder().bytes, &s.defaults});
        damages.push_back({"a leading word not 0", leadNotZero, &s.full});
        damages.push_back({"a value cut short", cut, &s.cut});
        damages.push_back({"a chunk size past the end",
                           BlobBuilder().rawChunk(s.id, static_cast<uint32_t>(s.words.size() * 4 + 64), s.words).bytes,
                           &s.defaults});
        // The largest signed 32-bit count with no record behind it: loading has to stop at the end
        // of the data, not run on by the count.
        damages.push_back({"a count of 2^31-1 and nothing after", BlobBuilder().chunk(s.id, {0x7fffffffu}).bytes, &s.defaults});
        if (s.strings) {
            // One entry is announced, and the only word after the count has four nonzero bytes, so
            // the string meets the end of the chunk before any terminator.
            damages.push_back({"a string without its NUL", BlobBuilder().chunk(s.id, cat({{1}, {0x656e6f6eu}})).bytes,
                               &s.defaults});
        }
        // The unknown chunk comes first, so the known one is reached only if its size is used to
        // step over it.
        damages.push_back({"an unknown chunk", BlobBuilder().chunk("XTRA", {1, 2, 3}).chunk(s.id, s.words).bytes, &s.full});

        for (const Damage& d : damages) {
            const std::string what = std::string(s.name) + ", " + d.what;
            // A new store for each damage, so no blob saved in the previous round is left to be
            // loaded.
            config.reset(new cConfig("config.dat", kStoreKey));
            // Every other blob is valid; the user data has its own.
            std::vector<std::pair<const char*, Bytes>> others;
            for (const BlobKind& o : kinds) {
                // Entries are compared by address, which works because both loops go over the same
                // array by reference.
                if (&o != &s) others.push_back({o.name, BlobBuilder().chunk(o.id, o.words).bytes});
            }
            const Bytes userData = BlobBuilder().chunk("COIN", {321}).bytes;
            for (const auto& o : others) put(o.first, o.second);
            put(cUserData::kBlobName, userData);
            put(s.name, d.blob);

            testsupport::LogCapture log;
            Game game;
            Progression p;
            EXPECT_EQ(s.state(p), *d.expected) << what;
            // Each damage must leave at least one log line, even where the full state is still
            // loaded.
            EXPECT_GE(log.lines().size(), 1u) << what;
            EXPECT_EQ(game.user->mCoins, 321) << what;
            for (const BlobKind& o : kinds) {
                if (&o != &s) {
                    // One damaged blob must not stop or change the loading of the other three.
                    EXPECT_EQ(o.state(p), o.full) << what << ": " << o.name;
                }
            }
            game.saveAll();
            p.saveAll();
            // The others must also come out of the save with the same bytes. The damaged blob is
            // left out, since its store may have loaded less than was written.
            for (const auto& o : others) EXPECT_EQ(storedBlob(*config, o.first), o.second) << what << ": " << o.first;
        }
    }
}

}  // namespace
