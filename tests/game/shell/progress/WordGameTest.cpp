// The word game over its file, its blob and the wall clock: letters filling
// their places, the day rule at load, the banner in the widget tree, the
// completion's payment, and a missing file.
#include "DailyFixture.h"

#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/WordGame.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

using namespace Orvo;
using namespace dailytest;

namespace {

const char* const kWords = R"(// the day's words
{
  default_letter_mesh = "models/letters/default.h3d"
  phy = "models/letters/letter.xml"
  letters = [
    { letter = "A" mesh = "models/letters/a.h3d" }
    { letter = "L" mesh = "models/letters/l_old.h3d" }
    { letter = "L" mesh = "models/letters/l.h3d" }
    { letter = "P" mesh = "models/letters/p.h3d" }
    { letter = "H" mesh = "models/letters/h.h3d" }
    { letter = "X" }
    { mesh = "models/letters/none.h3d" }
  ]
  words = [ "ALPHA", "HALL", "PAL" ]
}
)";

// Missions of both word-game types, each in its own difficulty.
const char* const kWordMissions = R"(<?xml version="1.0"?>
<MissionsXML>
  <Texts>
    <Text missionType="19" str="Complete %d word game" statusStrFormat="%d left"/>
    <Text missionType="20" str="Complete %d word games" statusStrFormat="%d left"/>
    <Text missionType="2" str="Collect %d coins" statusStrFormat="%d left"/>
  </Texts>
  <Missions>
    <Mission id="1" type="19" targetValue="1" oneRound="0" difficulty="Easy"><Reward type="0" value="5"/></Mission>
    <Mission id="2" type="20" targetValue="3" oneRound="0" difficulty="Medium"><Reward type="0" value="5"/></Mission>
    <Mission id="3" type="2" targetValue="50" oneRound="0" difficulty="Hard"><Reward type="0" value="5"/></Mission>
  </Missions>
</MissionsXML>
)";

class WordGameTest : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        image(cWordGame::kTagImage, 300, 100);
        announcer.reset(new cAnnouncer());
        game.reset(new cWordGame());
        ASSERT_TRUE(game->initWithMemory(kWords, static_cast<unsigned>(std::strlen(kWords)), "wordgame.json"));
    }
    void TearDown() override {
        game.reset();
        announcer.reset();
        DailyFixture::TearDown();
    }
    void find(const char* letter) { game->foundLetter(game->getLetter(letter)); }
    // A fresh game over the store's blob, as a restart makes it.
    void restart() {
        game.reset(new cWordGame());
        ASSERT_TRUE(game->initWithMemory(kWords, static_cast<unsigned>(std::strlen(kWords)), "wordgame.json"));
        game->loadFromConfig();
        game->initIfNeeded();
    }
    std::unique_ptr<cAnnouncer> announcer;
    std::unique_ptr<cWordGame> game;
};

TEST_F(WordGameTest, TheFileGivesLettersWordsAndMeshes) {
    EXPECT_EQ(game->getNumLetters(), 4u);                            // entries lacking "letter" or "mesh" are skipped
    EXPECT_EQ(game->getMeshForLetter("L"), "models/letters/l.h3d");  // the later entry wins
    EXPECT_EQ(game->getMeshForLetter("X"), "");
    EXPECT_EQ(game->getLetter("Q"), nullptr);
    EXPECT_EQ(game->getWords(), (std::vector<std::string>{"ALPHA", "HALL", "PAL"}));
    EXPECT_EQ(game->getDefaultLetterMesh(), "models/letters/default.h3d");
    EXPECT_EQ(game->getPhysicsFile(), "models/letters/letter.xml");

    // Drawn words come from the list and start now.
    std::set<std::string> drawn;
    for (int i = 0; i < 40; ++i) {
        game->newWord(nullptr);
        drawn.insert(game->getCurrentWord());
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"ALPHA", "HALL", "PAL"}));
    EXPECT_EQ(game->getWordStartTime(), clockNow());
}

TEST_F(WordGameTest, ALetterFillsItsFirstOpenPlace) {
    game->newWord("ALPHA");
    find("A");
    EXPECT_EQ(game->getCurrentWordStatus(false), "A____");
    EXPECT_EQ(game->getLastFoundPlace(), 0);
    find("A");
    EXPECT_EQ(game->getCurrentWordStatus(false), "A___A");
    EXPECT_EQ(game->getCurrentWordStatus(true), "A   A");
    EXPECT_EQ(game->getLastFoundPlace(), 4);
    // A letter that is not open changes no place, but still counts as a pick-up.
    game->update(0.1f);
    EXPECT_FALSE(game->isLetterFound());
    find("A");
    EXPECT_EQ(game->getCurrentWordStatus(false), "A___A");
    EXPECT_TRUE(game->isLetterFound());
    // The open places are what the run draws from, each place once.
    std::set<std::string> drawn;
    for (int i = 0; i < 50; ++i) drawn.insert(game->getRandomLetterFromCurrentWord()->mLetter);
    EXPECT_EQ(drawn, (std::set<std::string>{"L", "P", "H"}));
}

TEST_F(WordGameTest, AStatusAppliesPlaceByPlaceAndACharacterWithoutLetterIsFound) {
    game->newWord("HALL");
    game->updateFromStatusStr("H_");  // shorter than the word: the rest stays open
    EXPECT_EQ(game->getCurrentWordStatus(false), "H___");
    game->newWord("PAXL");  // X has no letter entry: found from the start
    EXPECT_EQ(game->getCurrentWordStatus(false), "__X_");
}

TEST_F(WordGameTest, ThePickUpBannerShowsTheWordAndLeavesAfterItsTime) {
    game->mBannerPosition = sGuiVec2(0, 500);
    game->newWord("PAL");
    find("A");
    game->update(0.1f);
    // The banner layer goes on top of everything.
    std::vector<cWidget*> layers;
    for (const shared_ptr<cWidget>& c : root->getChildren()) {
        if (dynamic_cast<cDockLayout*>(c.get())) layers.push_back(c.get());
    }
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(root->getChildren().back().get(), layers[0]);
    ASSERT_EQ(layers[0]->getChildren().size(), 1u);
    auto* tag = dynamic_cast<cSprite*>(layers[0]->getChildren()[0].get());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->getPosition().x, -300.0f);  // slides in from the left of the banner point
    std::vector<std::string> texts;
    cWidget* row = nullptr;
    for (const shared_ptr<cWidget>& c : tag->getChildren()) {
        if (auto* l = dynamic_cast<cLabel*>(c.get())) {
            texts.push_back(l->getLocalizedText());
        } else {
            row = c.get();
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"WORD GAME", "o6"}));
    ASSERT_NE(row, nullptr);
    // The faint row (3), the status row (3) and the letter that lands (1).
    ASSERT_EQ(row->getChildren().size(), 7u);
    EXPECT_EQ(std::string(static_cast<cLabel*>(row->getChildren()[4].get())->getLocalizedText()), "A");
    EXPECT_EQ(game->getLastFoundPlace(), -1);
    guiFrames(0.2f);
    EXPECT_EQ(tag->getPosition().x, 0.0f);
    EXPECT_EQ(user->mCoins, 0);  // nothing is paid before the word is complete
    guiFrames(2.4f);
    EXPECT_TRUE(root->getChildren().empty());
}

// Everything of a word row that shows or moves: the row's and each label's
// text, place, anchor, size, scale, rotation, opacity, colour, flags, z and
// running actions, in child order, with floats written exactly.
std::string rowLook(const cWidget* row) {
    std::string out;
    char line[256];
    const auto look = [&](const cWidget* w) {
        const cLabel* l = dynamic_cast<const cLabel*>(w);
        std::snprintf(line, sizeof line, "[%s] p%a,%a an%a,%a s%a,%a sc%a,%a r%a o%a c%a,%a,%a f%u z%d t%d a%zu\n",
                      l ? l->getLocalizedText() : "row", w->getPosition().x, w->getPosition().y,
                      w->getAnchorPoint().x, w->getAnchorPoint().y, w->getContentSize().x, w->getContentSize().y,
                      w->getScaleXY().x, w->getScaleXY().y, w->getRotation(), w->getOpacity(), w->getColor().r,
                      w->getColor().g, w->getColor().b, w->getFlags(), w->getZOrder(), w->getTag(),
                      w->getActionCount());
        out += line;
    };
    look(row);
    for (const shared_ptr<cWidget>& c : row->getChildren()) look(c.get());
    return out;
}

// The HUD's word row shown again for each found letter, on the same widgets,
// looks and moves frame by frame as the new row it stood for: a letter found
// while the one before still lands, and one found after all settled.
TEST_F(WordGameTest, ARowShownAgainLooksAndMovesAsANewOne) {
    const int32_t kTag = 35;
    cWidget::setGlobalFont(font.get());  // the metrics font: a space is narrower than a letter
    const auto run = [&](bool again, std::vector<cWidget*>* rows) {
        game->newWord("ALPHA");
        root->addChild(game->getWordgameLabel(false, 0.0f, 1.0f), 0, kTag);
        std::vector<std::string> frames;
        // Found letters and the seconds shown after each.
        const std::pair<const char*, float> finds[] = {{"A", 0.3f}, {"L", 0.8f}, {"A", 0.2f}, {"P", 1.0f}};
        for (const auto& found : finds) {
            find(found.first);
            const shared_ptr<cWidget> old(root->getChildByTag(kTag));
            EXPECT_NE(old, nullptr);
            if (!old) return frames;
            const sGuiVec2 anchor = old->getAnchorPoint(), position = old->getPosition();
            old->removeFromParent();
            cWidget* row = old.get();
            if (again) {
                EXPECT_TRUE(game->refreshWordgameLabel(row, true, 0.0f, 1.0f));
            } else {
                row = game->getWordgameLabel(true, 0.0f, 1.0f);
            }
            rows->push_back(row);
            row->setAnchorPoint(anchor);
            row->setPosition(position);
            root->addChild(row, 0, kTag);
            for (float t = 0.0f; t < found.second - 1e-4f; t += 0.1f) {
                frames.push_back(rowLook(row));
                guiFrames(0.1f);
            }
            frames.push_back(rowLook(row));
        }
        root->removeChildByTag(kTag);
        return frames;
    };
    std::vector<cWidget*> newRows, shownAgain;
    const std::vector<std::string> asNew = run(false, &newRows);
    const std::vector<std::string> again = run(true, &shownAgain);
    ASSERT_EQ(again.size(), asNew.size());
    for (size_t i = 0; i < asNew.size(); ++i) EXPECT_EQ(again[i], asNew[i]) << "frame " << i;
    ASSERT_EQ(shownAgain.size(), 4u);
    for (cWidget* row : shownAgain) EXPECT_EQ(row, shownAgain[0]) << "one row throughout";
    // The new rows did change: 5 faint and 5 status labels, the landing letter while it lands.
    ASSERT_GE(asNew.size(), 3u);
    EXPECT_NE(asNew[0], asNew[1]);
    EXPECT_NE(asNew[0].find("[L]"), std::string::npos);
    cWidget::setGlobalFont(static_cast<cFont*>(nullptr));
}

// Only a row of the current word that is out of its parent is shown again.
TEST_F(WordGameTest, AnOtherWidgetOrWordOrAPlacedRowIsNotShownAgain) {
    game->newWord("PAL");
    const shared_ptr<cWidget> plain(new cWidget());
    EXPECT_FALSE(game->refreshWordgameLabel(plain.get(), true, 0.0f, 1.0f));
    EXPECT_FALSE(game->refreshWordgameLabel(nullptr, true, 0.0f, 1.0f));
    const shared_ptr<cWidget> row(game->getWordgameLabel(false, 0.0f, 1.0f));
    root->addChild(row.get(), 0);
    EXPECT_FALSE(game->refreshWordgameLabel(row.get(), true, 0.0f, 1.0f)) << "still in the HUD";
    row->removeFromParent();
    const std::string before = rowLook(row.get());
    game->newWord("HALL");
    EXPECT_FALSE(game->refreshWordgameLabel(row.get(), true, 0.0f, 1.0f)) << "a row of another word";
    EXPECT_EQ(rowLook(row.get()), before) << "left as it was";
    game->newWord("PAL");
    find("L");
    EXPECT_TRUE(game->refreshWordgameLabel(row.get(), true, 0.0f, 1.0f));
    EXPECT_EQ(game->getLastFoundPlace(), -1);
}

TEST_F(WordGameTest, CompletionPaysOnce) {
    cRewards rewards;
    cLeaderboards boards;
    boards.init();
    boards.updateLeaderboard(eLbType::WordGames, 4);
    cMissionData missions;
    ASSERT_TRUE(missions.initWithMemory(kWordMissions, static_cast<unsigned>(std::strlen(kWordMissions)), "m.xml"));
    missions.refreshMissions();
    cMission* one = nullptr;  // the slots' word-game missions
    cMission* three = nullptr;
    for (int i = 0; i < cMissionData::kSlots; ++i) {
        cMission* m = missions.getMission(i);
        if (m && m->mType == 19) one = m;
        if (m && m->mType == 20) three = m;
    }
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);

    game->newWord("PAL");
    user->mCoins = 10;
    for (const char* l : {"P", "A"}) find(l);
    EXPECT_FALSE(rewards.hasUnClaimedReward());
    find("L");
    EXPECT_TRUE(game->isFinished());
    game->update(0.1f);
    EXPECT_EQ(user->mCoins, 16);  // 2 per letter
    EXPECT_EQ(user->mRunCoins, 6);
    cReward* reward = rewards.claimReward(eRewardSource::WordGame);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->mValue, 6);
    EXPECT_EQ(reward->mType, 0);
    EXPECT_EQ(rewards.claimReward(), nullptr);
    EXPECT_EQ(one->mProgress, 1);
    EXPECT_EQ(three->mProgress, 1);
    EXPECT_EQ(boards.getRecord(eLbType::WordGames), 5);
    ASSERT_EQ(announcer->getQueue().size(), 1u);
    EXPECT_EQ(announcer->getQueue()[0].title, "Word Game Completed!");
    EXPECT_EQ(announcer->getQueue()[0].text, "Check back tomorrow for a new word game!");
    EXPECT_TRUE(announcer->getQueue()[0].playSound);
    // The reward counts as shown once the banner has been up for its time.
    EXPECT_FALSE(game->isRewardShown());
    for (int i = 0; i < 24; ++i) game->update(0.1f);
    EXPECT_FALSE(game->isRewardShown());
    game->update(0.1f);
    game->update(0.1f);
    EXPECT_TRUE(game->isRewardShown());
    // A letter after the end changes nothing and shows no banner.
    const size_t children = root->getChildren().size();
    find("P");
    game->update(0.1f);
    EXPECT_FALSE(game->isLetterFound());
    EXPECT_EQ(root->getChildren().size(), children);
    EXPECT_EQ(user->mCoins, 16);
    EXPECT_EQ(announcer->getQueue().size(), 1u);
    EXPECT_EQ(rewards.claimReward(), nullptr);
    EXPECT_EQ(three->mProgress, 1);
    EXPECT_EQ(boards.getRecord(eLbType::WordGames), 5);
}

TEST_F(WordGameTest, HandBuiltBlobLoadsAndOurWriterGivesTheSameBytes) {
    const int64_t start = localTime(2026, 6, 15, 8, 30, 0);
    const Bytes blob = Blob().begin("WGDT").u64(static_cast<uint64_t>(start)).str("ALPHA").str("A__HA").end().bytes;
    ASSERT_EQ(blob.size(), 4u + 8u + 8u + 8u + 8u);
    store(cWordGame::kBlobName, blob);
    restart();
    EXPECT_EQ(game->getCurrentWord(), "ALPHA");
    EXPECT_EQ(game->getCurrentWordStatus(false), "A__HA");
    EXPECT_EQ(game->getWordStartTime(), start);
    EXPECT_EQ(game->writeBlob(), blob);
    game->saveToConfig();
    EXPECT_EQ(stored(cWordGame::kBlobName), blob);
    // And once more through a fresh game: today's word is left alone.
    restart();
    game->saveToConfig();
    EXPECT_EQ(stored(cWordGame::kBlobName), blob);
}

TEST_F(WordGameTest, TheDayRuleAtLoad) {
    struct Case {
        const char* what;
        int64_t drawn;
        int64_t loaded;
        bool kept;
    };
    const Case cases[] = {
        {"drawn 23:59, loaded 00:01 the next day", localTime(2026, 6, 15, 23, 59, 0), localTime(2026, 6, 16, 0, 1, 0),
         false},
        {"drawn 23:59, loaded 23:59:59 the same day", localTime(2026, 6, 15, 23, 59, 0),
         localTime(2026, 6, 15, 23, 59, 59), true},
        {"drawn 00:00:30, loaded at once", localTime(2026, 6, 15, 0, 0, 30), localTime(2026, 6, 15, 0, 0, 31), true},
        {"the clock set back to the day before", localTime(2026, 6, 15, 9, 0, 0), localTime(2026, 6, 14, 22, 0, 0),
         false},
        {"thirty days away", localTime(2026, 6, 15, 9, 0, 0), localTime(2026, 7, 15, 9, 0, 0), false},
        // Damaged start times far from now, whose distance does not fit in 64 bits.
        {"a start time far in the past", static_cast<int64_t>(0x800000006a2fa2f0ull), localTime(2026, 6, 15, 9, 0, 0),
         false},
        {"a start time far ahead", INT64_MAX, localTime(2026, 6, 15, 9, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(cWordGame::kBlobName,
              Blob().begin("WGDT").u64(static_cast<uint64_t>(c.drawn)).str("HALL").str("H___").end().bytes);
        clockNow() = c.loaded;
        // Draws land on another word than HALL with this seed often enough; the
        // start time and the status tell a new word apart for sure.
        restart();
        if (c.kept) {
            EXPECT_EQ(game->getCurrentWord(), "HALL");
            EXPECT_EQ(game->getCurrentWordStatus(false), "H___");
            EXPECT_EQ(game->getWordStartTime(), c.drawn);
        } else {
            EXPECT_EQ(game->getWordStartTime(), c.loaded);
            EXPECT_EQ(game->getCurrentWordStatus(false), std::string(game->getCurrentWord().size(), '_'));
        }
    }
}

TEST_F(WordGameTest, OnTheDaysTheClocksChangeTheLocalDateDecides) {
    setenv("TZ", "EST5EDT,M3.2.0/2,M11.1.0/2", 1);
    tzset();
    struct Case {
        const char* what;
        int64_t drawn;
        int64_t loaded;
        bool kept;
    };
    const Case cases[] = {
        // A 23-hour day: its word is outdated 84,600 s after it began.
        {"after the 23-hour day", localTime(2026, 3, 8, 23, 30, 0), localTime(2026, 3, 9, 0, 30, 0), false},
        // A 25-hour day: its word stays for all of it.
        {"late in the 25-hour day", localTime(2026, 11, 1, 0, 30, 0), localTime(2026, 11, 1, 23, 59, 59), true},
        {"after the 25-hour day", localTime(2026, 11, 1, 0, 30, 0), localTime(2026, 11, 2, 0, 0, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(cWordGame::kBlobName,
              Blob().begin("WGDT").u64(static_cast<uint64_t>(c.drawn)).str("HALL").str("H___").end().bytes);
        clockNow() = c.loaded;
        restart();
        EXPECT_EQ(game->getWordStartTime(), c.kept ? c.drawn : c.loaded);
    }
    setenv("TZ", "<+03>-3", 1);
    tzset();
}

TEST_F(WordGameTest, TodayIsTheLocalStartDayAtOneSecondPastMidnight) {
    // 01:30 local is 22:30 UTC of the day before: the local day counts.
    store(cWordGame::kBlobName, Blob()
                                    .begin("WGDT")
                                    .u64(static_cast<uint64_t>(localTime(2026, 6, 15, 1, 30, 0)))
                                    .str("PAL")
                                    .str("___")
                                    .end()
                                    .bytes);
    clockNow() = localTime(2026, 6, 15, 2, 0, 0);
    restart();
    EXPECT_EQ(game->today(), localTime(2026, 6, 15, 0, 0, 1));
    EXPECT_EQ(game->getCurrentWord(), "PAL");
}

TEST(WordGameNoFile, WithoutWordsTheWordStaysEmptyAndTheSavedBlobIsKept) {
    testsupport::LogCapture log;
    cConfig config("config.dat", "DailyKey0123456789");
    const Bytes saved = Blob().begin("WGDT").u64(1).str("HALL").str("H___").end().bytes;
    config.setBlob(cWordGame::kBlobName, saved.data(), static_cast<unsigned>(saved.size()));
    cWordGame game;
    EXPECT_FALSE(game.initWithFile("etc/wordgame.json"));
    EXPECT_FALSE(game.initWithMemory("not json {", 10, "broken.json"));
    game.loadFromConfig();  // a day long past: a new word, but there are none
    game.initIfNeeded();
    EXPECT_EQ(game.getCurrentWord(), "");
    EXPECT_TRUE(game.isFinished());
    EXPECT_EQ(game.getRandomLetterFromCurrentWord(), nullptr);
    game.saveToConfig();
    void* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(config.getBlob(cWordGame::kBlobName, &data, &size));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size), saved);
}

TEST_F(WordGameTest, TheDestructorTakesItsUpdateOffTheQueue) {
    cEventQueue& queue = engine->getFirstQueue();
    queue.process(0.0f);
    const size_t before = queue.getScheduleCount();
    game.reset();
    queue.process(0.2f);  // a call left behind would reach a freed object
    EXPECT_EQ(queue.getScheduleCount(), before - 1);
}

}  // namespace
