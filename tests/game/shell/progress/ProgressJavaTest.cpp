// The player's progress through the config store and the Java file helper
// stand-in (a real JVM): saved, reloaded in a new store and saved again byte
// for byte; a save torn on disk at every byte, or with a flipped byte,
// reloads as the save before it.
#include "Core/files/FileManager.h"
#include "MissionsFixture.h"
#include "ProgressFixture.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WallClock.h"
#include "game/shell/progress/WordGame.h"
#include "support/Jvm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace Orvo;
using namespace progresstest;
using testsupport::Jvm;

namespace {

// Drives the progress classes over an encrypted-name-free pair of files in a private directory,
// with the Java helper doing the file access. The fixture points the helper at that directory, and
// open() replaces the store with a new one loaded from what is there. Game, Progression and Daily
// then load their state from the current store, so open() has to come before them. Saving takes
// two steps: each saveAll() puts blobs into the store, and config->save() writes the store to
// disk.
const char* const kStoreKey = "ProgressKey0123456789";

// The word game, the daily reward and the tutorial as the splash state makes them, on a fixed clock.
const char* const kWordList = R"({ "letters": [ {"letter": "H", "mesh": "h.h3d"}, {"letter": "A", "mesh": "a.h3d"},
  {"letter": "L", "mesh": "l.h3d"} ], "words": ["HALL", "ALL"] })";
// Both runs of a test read this same time, so a countdown has the same value after a reload
// however long the test takes.
int64_t fixedNow() { return 1781510400; }

// The constructor body needs a store from open(), because the word game and the tutorial load from
// it. The saved word is loaded before initIfNeeded(), and the test expects that word, not a fresh
// one, after a reload.
struct Daily {
    Daily() {
        // Set before the init calls below, so that a time read by them comes from fixedNow().
        cWallClock::setSource(&fixedNow);
        words.initWithMemory(kWordList, static_cast<unsigned>(std::strlen(kWordList)), "wordgame.json");
        words.loadFromConfig();
        words.initIfNeeded();
        reward.init();
        tutorial.init();
        tutorial.loadFromConfig();
    }
    // The source is global to cWallClock, so it is put back here and the fixed time does not leak
    // into later tests.
    ~Daily() { cWallClock::setSource(nullptr); }
    void saveAll() {
        words.saveToConfig();
        reward.saveToConfig();
        tutorial.saveToConfig();
    }
    cWordGame words;
    cDailyReward reward;
    cTutorial tutorial;
};

// Receives the result of loadAsync through a delegate; valid stays false unless the callback
// reports true.
struct Loaded {
    bool valid = false;
    void onLoaded(bool v) { valid = v; }
};

class ProgressJava : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        dir = std::filesystem::current_path() / ("progress-java-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        jstring d = env->NewStringUTF(dir.c_str());
        jstring a = env->NewStringUTF(dir.c_str());
        // Both path arguments get the same directory. This comes before the file manager and the
        // store are made, so the store's files land in dir.
        Jvm::callStaticVoid("com/utils/FileHelper", "configure", "(Ljava/lang/String;Ljava/lang/String;)V", d, a);
        env->DeleteLocalRef(d);
        env->DeleteLocalRef(a);
        files = new cFileManager();
    }
    void TearDown() override {
        // Teardown runs from user to provider: the cloud save singleton, the store, the file
        // manager, the directory and last the JVM. Deleting a null singleton does nothing, so a
        // test that made none is fine.
        delete cCloudSave::getSingleton();
        config.reset();
        delete files;
        std::filesystem::remove_all(dir);
        testsupport::JvmTest::TearDown();
    }
    // A new store over the files on disk.
    bool open() {
        // The cloud save singleton goes before the store is replaced, so none made over the old
        // store is carried to the new one.
        delete cCloudSave::getSingleton();
        config.reset(new cConfig("config.dat", kStoreKey));
        Loaded r;
        // The delegate points at the local r, and valid is read on the next line. The callback
        // therefore has to run before loadAsync returns.
        config->loadAsync(fastdelegate::MakeDelegate(&r, &Loaded::onLoaded));
        return r.valid;
    }
    // A file that can't be opened gives empty Bytes, which is why the tests check for emptiness
    // before they use the content.
    Bytes get(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void put(const char* name, const Bytes& b) const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next open(). Empty bytes leave a file of length zero.
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    std::filesystem::path dir;
    cFileManager* files = nullptr;
    std::unique_ptr<cConfig> config;
};

TEST_F(ProgressJava, SavedProgressReloadsAndSavesAgainByteForByte) {
    const std::vector<const char*> blobs = {cUserData::kBlobName,     cMissionData::kBlobName,   cAchievements::kBlobName,
                                            cLeaderboards::kBlobName, cThemeData::kBlobName,     cCollections::kBlobName,
                                            cRewards::kBlobName,      cWordGame::kBlobName,      cDailyReward::kBlobName,
                                            cTutorial::kBlobName};
    std::vector<Bytes> first;
    // The directory is still empty, so no valid save is found, yet the new store can be filled and
    // saved.
    EXPECT_FALSE(open());
    {
        Game game;
        game.user->mCoins = 777;
        game.user->mSelectedCar = 2;
        game.user->setControlButtonPosition(eControlScheme::TiltTouch, eControlButtons::Brake, vec2(90, 80));
        game.collections->unlockCar(2);
        game.themes->unlockTheme(2);
        // Three unfinished missions, achievement progress, bests, an unclaimed reward.
        Progression p;
        p.missions->updateMission(2, 3, eUpdateMissionType::Increase);
        // The 29 is read back after the reload as the progress of the mission at index 1.
        p.missions->updateMission(12, 29, eUpdateMissionType::Increase);
        p.missions->updateMission(4, 1, eUpdateMissionType::Increase);
        p.achievements->updateAchievements(4, 10, eUpdateAchievementType::Increase);
        p.boards->updateLeaderboard(eLbType::TwoWay, 4321);
        p.boards->updateLeaderboard(eLbType::FreeRide, 99);
        p.rewards->addMissionReward(0, 20);
        // Today's word half found, a gift counting down, an unfinished tutorial.
        Daily d;
        d.words.newWord("HALL");
        // HALL holds two Ls and one found letter fills just the first of them, hence "__L_" after
        // the reload.
        d.words.foundLetter(d.words.getLetter("L"));
        d.tutorial.TutorialSeen(9, true);
        game.saveAll();
        p.saveAll();
        d.saveAll();
        ASSERT_TRUE(config->save());
        // Kept as the reference for the second save. The inner scope then destroys the game
        // objects before the store under them is replaced.
        for (const char* name : blobs) first.push_back(storedBlob(*config, name));
    }
    ASSERT_TRUE(open());
    Game game;
    Progression p;
    Daily d;
    EXPECT_EQ(d.words.getCurrentWordStatus(false), "__L_");
    // The clock stands still between the two runs, so the full 300 is still left.
    EXPECT_EQ(d.reward.getRemaining(), 300);
    EXPECT_FALSE(d.tutorial.isCompleted());
    EXPECT_TRUE(d.tutorial.isTutorialSeen(9));
    EXPECT_EQ(game.user->mCoins, 777);
    EXPECT_TRUE(game.collections->isCarUnlocked(2));
    EXPECT_EQ(p.missions->getMission(1)->mProgress, 29);
    EXPECT_EQ(p.boards->getRecord(eLbType::FreeRide), 99);
    EXPECT_TRUE(p.rewards->hasUnClaimedReward());
    // The reloaded objects write their blobs into the store again. The comparison below is between
    // blobs in the store, so no second config->save() is needed.
    game.saveAll();
    p.saveAll();
    d.saveAll();
    int i = 0;
    for (const char* name : blobs) {
        // storedBlob returns empty bytes for a missing blob, so two missing blobs would compare
        // equal without this check.
        ASSERT_FALSE(first[i].empty()) << name;
        // The macro evaluates its arguments once, so i moves on by one per blob.
        EXPECT_EQ(storedBlob(*config, name), first[i++]) << name;
    }
}

TEST_F(ProgressJava, ASaveTornOnDiskReloadsAsThePreviousSave) {
    open();
    {
        Game game;
        game.user->mCoins = 100;
        game.collections->unlockCar(2);
        game.saveAll();
        ASSERT_TRUE(config->save());  // to B: neither copy was valid
        game.user->mCoins = 900;
        game.collections->unlockCar(5);
        game.themes->unlockTheme(2);
        game.saveAll();
        ASSERT_TRUE(config->save());  // to A
    }
    // The newer copy, with 900 coins, is the one to be damaged. The older copy with 100 coins
    // stays in config.datB.
    const Bytes written = get("config.dat");
    ASSERT_FALSE(written.empty());
    ASSERT_FALSE(get("config.datB").empty());
    // Writes the given bytes as config.dat, opens a new store and reports what a game loaded from
    // it holds. It does not call save, so config.datB can serve as the fallback in every round.
    auto seen = [&](const Bytes& a, int& coins, std::vector<int32_t>& cars, std::vector<int32_t>& themes) {
        put("config.dat", a);
        open();
        Game game;
        coins = game.user->mCoins;
        cars = game.collections->getUnlockedVehicleIDs();
        // The ids come in display order, where special car 5 leads, so they are sorted to compare
        // with plain ascending lists.
        std::sort(cars.begin(), cars.end());
        themes = game.unlockedThemes();
    };
    int coins = 0;
    std::vector<int32_t> cars, themes;
    // The undamaged copy has to load as the newer save first; otherwise a result of 100 coins
    // below would prove nothing about the damage.
    seen(written, coins, cars, themes);
    ASSERT_EQ(coins, 900);
    ASSERT_EQ(cars, std::vector<int32_t>({0, 2, 5}));
    ASSERT_EQ(themes, std::vector<int32_t>({1, 2}));
    // One loop covers both kinds of damage. With a file of 500 bytes, k from 0 to 499 cuts it to k
    // bytes, and k from 500 to 999 flips one bit in byte k - 500.
    for (size_t k = 0; k < 2 * written.size(); ++k) {
        Bytes damaged = written;
        if (k < written.size()) {
            damaged.resize(k);
        } else {
            damaged[k - written.size()] ^= 0x04;
        }
        seen(damaged, coins, cars, themes);
        // Coins, cars and themes sit in different blobs, so checking the three together shows that
        // the older save came back whole and not mixed with the newer one.
        ASSERT_EQ(coins, 100) << k;
        ASSERT_EQ(cars, std::vector<int32_t>({0, 2})) << k;
        ASSERT_EQ(themes, std::vector<int32_t>({1})) << k;
    }
}

}  // namespace
