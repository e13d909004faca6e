// Damaged "WordGameData", "DailyRewardData" and "TutorialData" blobs, one
// table per blob: each case logs, keeps what could be read, takes defaults for
// the rest, and leaves the other blobs of the same store as they were.
#include "DailyFixture.h"

#include "game/shell/app/Application.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WordGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Orvo;
using namespace dailytest;

namespace {

// Builds good blobs by hand, damages one at a time and starts the word game, the daily reward and
// the tutorial from the store that holds it. SetUp makes the good copies, and each table test
// hands runTable rows made mostly with the static damage helpers. For each row runTable calls
// load, which fills the store and makes the three objects anew, then looks at the log, runs the
// row's own check and compares the undamaged blobs with what the objects write. The last test goes
// the other way and has the application save all three.
const char* const kWords = R"({ "letters": [ {"letter": "A", "mesh": "a.h3d"}, {"letter": "B", "mesh": "b.h3d"} ],
  "words": ["ABBA", "BAA", "AB"] })";

// check runs after load has replaced the objects, so the lambdas capture the fixture and reach
// game, reward and tutorial through it; a pointer to an object taken earlier would be stale.
struct Case {
    const char* what;
    Bytes bytes;
    const char* logged;           // part of the line the case logs
    std::function<void()> check;  // what was kept and what took its default
};

class DailyBlobs : public DailyFixture {
protected:
    // The three damaged kinds of blob are put together field by field, not saved by the classes.
    // This pins the layout: a format changed alike in reading and writing would still fail here.
    void SetUp() override {
        DailyFixture::SetUp();
        cDailyReward::setSaveFunction(nullptr);
        cTutorial::setSaveFunction(nullptr);
        start = localTime(2026, 6, 15, 9, 0, 0);
        words = Blob().begin("WGDT").u64(static_cast<uint64_t>(start)).str("ABBA").str("A__A").end().bytes;
        // Reference time, a wait of 900, 190 coins, tier 2 and one gift taken: 8 + 4 * 4 = 24
        // payload bytes.
        daily = Blob().begin("RWRD").u64(static_cast<uint64_t>(start)).word(900).word(190).word(2).word(1).end().bytes;
        Blob t;
        // The completed flag, a count of 14, then a pair of id and seen flag for each id from 8 to
        // 21, with only 8 and 10 seen: 8 + 14 * 8 = 120 payload bytes.
        t.begin("TUTR").word(1).word(14);
        for (uint32_t a = 8; a <= 21; ++a) t.word(a).word(a == 8 || a == 10 ? 1 : 0);
        tutorialBlob = t.end().bytes;
        user->loadFromConfig();  // no blob: the first start's values
        userBlob = user->writeBlob();
    }
    // Every blob stored, the damaged one in place of its good copy; then the
    // classes made and loaded as at a start-up.
    void load(const char* name, const Bytes& damaged) {
        store(cUserData::kBlobName, userBlob);
        store(cWordGame::kBlobName, words);
        store(cDailyReward::kBlobName, daily);
        store(cTutorial::kBlobName, tutorialBlob);
        // Stored last, so that it replaces the good copy of the same name.
        store(name, damaged);
        // reset gets an object that is already made, so from the second row on the new one is
        // constructed while the old one still exists.
        game.reset(new cWordGame());
        game->initWithMemory(kWords, static_cast<unsigned>(std::strlen(kWords)), "words.json");
        game->loadFromConfig();
        // Comes after the load, so that a saved word that could be read stays and a new one is
        // drawn only without it.
        game->initIfNeeded();
        reward.reset(new cDailyReward());
        reward->init();
        tutorial.reset(new cTutorial());
        tutorial->init();
        tutorial->loadFromConfig();
        // The user data is the fourth blob in the store. It is compared here, through an object of
        // its own, because othersUnchanged covers only the other three.
        cUserData again;
        again.loadFromConfig();
        EXPECT_EQ(again.writeBlob(), userBlob);
    }
    // The others save as they were stored.
    void othersUnchanged(const char* name) {
        // The damaged blob is left out, as its object may hold defaults by now.
        if (std::strcmp(name, cWordGame::kBlobName) != 0) {
            EXPECT_EQ(game->writeBlob(), words);
        }
        if (std::strcmp(name, cDailyReward::kBlobName) != 0) {
            EXPECT_EQ(reward->writeBlob(), daily);
        }
        if (std::strcmp(name, cTutorial::kBlobName) != 0) {
            EXPECT_EQ(tutorial->writeBlob(), tutorialBlob);
        }
    }
    void runTable(const char* name, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The log grows from row to row; the count taken here tells this row's lines from the
            // earlier ones.
            const size_t before = log.lines().size();
            load(name, c.bytes);
            EXPECT_GT(log.lines().size(), before);
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
            c.check();
            othersUnchanged(name);
        }
    }
    // Common damages of a good blob.
    static Bytes cut(const Bytes& b, size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
    }
    static Bytes withLead(Bytes b, uint8_t lead) {
        b[0] = lead;
        return b;
    }
    static Bytes withSize(Bytes b, uint32_t size) {
        // The size follows the 4-byte leading word and the 4-character tag, so it sits in bytes 8
        // to 11, low byte first: 4000 becomes A0 0F 00 00. The payload starts at byte 12.
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<unsigned char>(size >> (8 * i));
        return b;
    }
    static Bytes plusUnknown(const Bytes& b) {
        Blob u;
        u.begin("ZZZZ").word(1).word(2).end();
        Bytes out = b;
        // The + 4 skips the second blob's leading word; a blob has just one, at its start, and a
        // second would be read as part of a chunk.
        out.insert(out.end(), u.bytes.begin() + 4, u.bytes.end());
        return out;
    }
    // The first chunk with its payload cut to n bytes (the size word says n).
    static Bytes shortPayload(const Bytes& b, uint32_t n) { return withSize(cut(b, 12 + n), n); }

    int64_t start = 0;
    Bytes words, daily, tutorialBlob, userBlob;
    std::unique_ptr<cWordGame> game;
    std::unique_ptr<cDailyReward> reward;
    std::unique_ptr<cTutorial> tutorial;
};

TEST_F(DailyBlobs, WordGameData) {
    // One minute after the saved start, so that a word drawn now has a start time different from
    // the saved one.
    clockNow() = start + 60;
    auto fresh = [this] {
        EXPECT_EQ(game->getWordStartTime(), clockNow());  // a new word, drawn now
        EXPECT_EQ(game->getCurrentWordStatus(false), std::string(game->getCurrentWord().size(), '_'));
    };
    auto asSaved = [this] {
        EXPECT_EQ(game->getCurrentWord(), "ABBA");
        EXPECT_EQ(game->getCurrentWordStatus(false), "A__A");
    };
    // The bytes 41 42 42 41 spell ABBA, a word of the list, but the chunk ends right behind them.
    // Without the NUL it must not count as the saved word.
    Bytes noNul = Blob().begin("WGDT").u64(static_cast<uint64_t>(start)).word(0x41424241).end().bytes;
    Bytes hugeCount = Blob().begin("WGDT").u64(static_cast<uint64_t>(start)).word(0x7fffffff).end().bytes;
    // 4 payload bytes are half of the start time, so nothing can be used. 16 bytes hold the time
    // and the word but no whole status, so ABBA stays with all its letters hidden again.
    runTable(cWordGame::kBlobName,
             {
                 {"empty", Bytes(), "holds nothing", fresh},
                 {"3 bytes", cut(words, 3), "holds nothing", fresh},
                 {"the leading word only", cut(words, 4), "holds no chunk", fresh},
                 {"a leading word not 0", withLead(words, 5), "leading word", asSaved},
                 {"the start time cut short", shortPayload(words, 4), "overrun", fresh},
                 {"the status cut off", shortPayload(words, 16), "",
                  [this] {
                      EXPECT_EQ(game->getCurrentWord(), "ABBA");
                      EXPECT_EQ(game->getCurrentWordStatus(false), "____");
                  }},
                 {"a chunk size past the end", withSize(words, 4000), "after the last whole chunk", fresh},
                 {"2^31-1 where the word should be", hugeCount, "", [this] { EXPECT_NE(game->getCurrentWord(), ""); }},
                 {"a word without its NUL", noNul, "", fresh},
                 {"an unknown chunk", plusUnknown(words), "unknown chunk", asSaved},
             });
}

TEST_F(DailyBlobs, DailyRewardData) {
    const int64_t made = clockNow();  // the constructor's reference time
    auto defaults = [this, made] {
        EXPECT_EQ(reward->getRemaining(), 300);
        EXPECT_EQ(reward->getReferenceTime(), made);
        EXPECT_EQ(reward->getGiftsTaken(), 0);
        EXPECT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()));
    };
    auto asSaved = [this] {
        EXPECT_EQ(reward->getRemaining(), 900);
        EXPECT_EQ(reward->getCoins(), 190);
        EXPECT_EQ(reward->getTier(), 2);
        EXPECT_EQ(reward->getGiftsTaken(), 1);
    };
    // The time and the wait kept, the gift's fields past the end: zeros, so a new gift.
    auto halfKept = [this] {
        EXPECT_EQ(reward->getReferenceTime(), start);
        EXPECT_EQ(reward->getRemaining(), 900);
        EXPECT_EQ(reward->getGiftsTaken(), 0);
        EXPECT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()));
    };
    Bytes hugeCount = Blob().begin("RWRD").u64(static_cast<uint64_t>(start)).word(0x7fffffff).end().bytes;
    // 12 payload bytes end right behind the time (8) and the wait (4), hence halfKept. In the row
    // with 2^31-1 that value is read as the wait and kept as it stands, while the missing gift is
    // made anew.
    runTable(cDailyReward::kBlobName,
             {
                 {"empty", Bytes(), "holds nothing", defaults},
                 {"2 bytes", cut(daily, 2), "holds nothing", defaults},
                 {"the leading word only", cut(daily, 4), "holds no chunk", defaults},
                 {"a leading word not 0", withLead(daily, 1), "leading word", asSaved},
                 {"the gift cut short", shortPayload(daily, 12), "overrun", halfKept},
                 {"a chunk size past the end", withSize(daily, 400), "after the last whole chunk", defaults},
                 {"2^31-1 with nothing after it", hugeCount, "overrun",
                  [this] {
                      EXPECT_EQ(reward->getRemaining(), 0x7fffffff);
                      EXPECT_TRUE(cDailyReward::isValidGift(reward->getTier(), reward->getCoins()));
                  }},
                 {"an unknown chunk", plusUnknown(daily), "unknown chunk", asSaved},
             });
}

TEST_F(DailyBlobs, TutorialData) {
    auto defaults = [this] {
        EXPECT_FALSE(tutorial->isCompleted());
        for (const auto& s : tutorial->getSeenFlags()) EXPECT_FALSE(s.second) << s.first;
    };
    auto asSaved = [this] {
        EXPECT_TRUE(tutorial->isCompleted());
        EXPECT_TRUE(tutorial->isTutorialSeen(8));
        EXPECT_FALSE(tutorial->isTutorialSeen(9));
        EXPECT_TRUE(tutorial->isTutorialSeen(10));
    };
    // The count promises 2147483647 pairs and none follow. The completed flag ahead of it is kept,
    // and there are still 14 flags, all unseen.
    Bytes hugeCount = Blob().begin("TUTR").word(1).word(0x7fffffff).end().bytes;
    // 20 payload bytes hold the completed flag, the count, the pair of id 8 and half of the pair
    // of id 9. Id 10 was seen in the good blob but lies past the cut, so it is unseen again.
    runTable(cTutorial::kBlobName,
             {
                 {"empty", Bytes(), "holds nothing", defaults},
                 {"1 byte", cut(tutorialBlob, 1), "holds nothing", defaults},
                 {"the leading word only", cut(tutorialBlob, 4), "holds no chunk", defaults},
                 {"a leading word not 0", withLead(tutorialBlob, 9), "leading word", asSaved},
                 {"the pairs cut short", shortPayload(tutorialBlob, 20), "a count of 14",
                  [this] {
                      EXPECT_TRUE(tutorial->isCompleted());
                      EXPECT_TRUE(tutorial->isTutorialSeen(8));  // the one whole pair
                      EXPECT_FALSE(tutorial->isTutorialSeen(10));
                  }},
                 {"a chunk size past the end", withSize(tutorialBlob, 4000), "after the last whole chunk", defaults},
                 {"2^31-1 with nothing after it", hugeCount, "a count of 2147483647",
                  [this] {
                      EXPECT_TRUE(tutorial->isCompleted());
                      for (const auto& s : tutorial->getSeenFlags()) EXPECT_FALSE(s.second) << s.first;
                      EXPECT_EQ(tutorial->getSeenFlags().size(), 14u);
                  }},
                 {"an unknown chunk", plusUnknown(tutorialBlob), "unknown chunk", asSaved},
             });
}

}  // namespace

namespace {

// The good user data stored over itself makes load a plain start with nothing damaged. Each object
// is then changed and the three blobs are removed, so what is found afterwards can only come from
// saveConfig.
TEST_F(DailyBlobs, TheApplicationsSaveWritesAllThree) {
    load(cUserData::kBlobName, userBlob);
    game->newWord("BAA");
    tutorial->TutorialSeen(12, true);
    reward->nextReward();
    for (const char* name : {cWordGame::kBlobName, cDailyReward::kBlobName, cTutorial::kBlobName})
        config->removeBlob(name);
    cApplication::saveConfig();
    EXPECT_EQ(stored(cWordGame::kBlobName), game->writeBlob());
    EXPECT_EQ(stored(cDailyReward::kBlobName), reward->writeBlob());
    EXPECT_EQ(stored(cTutorial::kBlobName), tutorial->writeBlob());
    // BAA has three letters and none is found yet; saving must not alter that.
    EXPECT_EQ(game->getCurrentWordStatus(false), "___");
}

}  // namespace
