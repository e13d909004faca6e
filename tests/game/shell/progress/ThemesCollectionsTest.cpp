// Themes and car collections as read from their files, and their unlock rules.
#include "ProgressFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Orvo;
using namespace progresstest;

namespace {

// Checks theme and collection lists built from the fixture's XML texts, and how saved blobs and
// unlock calls change them. Each test gets an empty store in memory, and Game builds the progress
// objects over it. Game(false) leaves out the loading step, so just the XML counts, while the
// default also applies blobs already in the store. Blobs therefore have to be set before the Game
// is made.
class ThemesCollections : public ::testing::Test {
protected:
    void SetUp() override { config.reset(new cConfig("config.dat", "ProgressKey0123456789")); }
    void TearDown() override {
        delete cCloudSave::getSingleton();
        config.reset();
    }
    std::unique_ptr<cConfig> config;
};

TEST_F(ThemesCollections, ThemesReadTheirInfoLocksAndLastPrice) {
    Game game(false);
    const cThemeData& t = *game.themes;
    ASSERT_EQ(t.getNumThemes(), 3);
    // An index outside the list on either side, or an unknown id, gives null.
    EXPECT_EQ(t.getThemeByIndex(-1), nullptr);
    EXPECT_EQ(t.getThemeByIndex(3), nullptr);
    EXPECT_EQ(t.getThemeByID(4), nullptr);
    const cTheme* green = t.getThemeByID(1);
    const cTheme* desert = t.getThemeByID(2);
    const cTheme* night = t.getThemeByIndex(2);
    // No initialLock: open, its Unlock element is not read.
    EXPECT_FALSE(green->mLocked);
    // The 999 in the XML is ignored, because the theme is open from the start.
    EXPECT_EQ(green->mPrice, 0);
    EXPECT_EQ(green->mEnvironment, "theme_green");
    EXPECT_EQ(green->mLoadingImage, "images/loading/green.jpg");
    EXPECT_FALSE(green->mHasTrain);
    EXPECT_EQ(green->mTrainModel, "none");
    EXPECT_EQ(green->mLevelsFile, "tracks/theme_green/levels.xml");
    // The last Unlock that carries a price sets it.
    EXPECT_TRUE(desert->mLocked);
    // The three Unlock elements carry 100, no price and 2500; the one without a price does not
    // reset the value.
    EXPECT_EQ(desert->mPrice, 2500);
    EXPECT_TRUE(desert->mHasTrain);
    EXPECT_EQ(desert->mTrainPhysics, "models/train.xml");
    EXPECT_EQ(night->mName, "Night");
    EXPECT_EQ(night->mIcon, "");
    // Without an Info element the environment falls back to "default", and a missing icon is an
    // empty string.
    EXPECT_EQ(night->mEnvironment, "default");
    EXPECT_TRUE(night->mLocked);
}

TEST_F(ThemesCollections, ASavedLockNeverRelocksAThemeAnotherSourceOpened) {
    // The words are a count of 3 followed by pairs of theme id and open flag: 1 open, 2 locked, 3
    // open.
    const Bytes thud = BlobBuilder().chunk("THUD", {3, 1, 1, 2, 0, 3, 1}).bytes;
    config->setBlob(cThemeData::kBlobName, thud.data(), static_cast<unsigned>(thud.size()));
    // The user data names theme 2 as open, against the 0 that the theme blob holds for it.
    const Bytes user = BlobBuilder().chunk("TRKI", {0, 1, 2}).bytes;
    config->setBlob(cUserData::kBlobName, user.data(), static_cast<unsigned>(user.size()));
    Game game;
    // Theme 3 is opened by its own pair and theme 2 by the user data, although both start locked
    // in the XML.
    EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1, 2, 3}));
}

TEST_F(ThemesCollections, CollectionsSkipDisabledFutureAndDuplicateOnes) {
    // Made before the Game, since the duplicate is logged while its constructor reads the
    // collections.
    testsupport::LogCapture log;
    Game game(false);
    const cCollections& c = *game.collections;
    // Of five entries, 3 is disabled even by an empty attribute, 4 asks for a newer data version
    // and the second 1 is a duplicate.
    ASSERT_EQ(c.getNumCollections(), 2);
    EXPECT_EQ(log.count("Collection with duplicate id! (ID: 1)"), 1u) << log.dump();
    // Sorted by order number: "Specials" (nr 1) first; the first "Street" stayed.
    EXPECT_EQ(c.getCollectionByIndex(0)->mName, "Specials");
    EXPECT_EQ(c.getCollectionByIndex(1)->mName, "Street");
    EXPECT_EQ(c.getCollectionByIndex(1)->mDesc, "everyday cars");
    EXPECT_EQ(c.getCollectionByID(3), nullptr);
    EXPECT_EQ(c.getCollectionByID(4), nullptr);
    EXPECT_EQ(c.getCollectionByIndex(2), nullptr);
    // Car 7 names collection 42, which does not exist, so it belongs to none.
    EXPECT_EQ(c.getCollectionOfCar(7), nullptr);
    EXPECT_EQ(c.getCollectionName(9), nullptr);
    EXPECT_STREQ(c.getCollectionName(2), "Specials");
    EXPECT_EQ(c.getNrOfCarsInCollection(2), 3);
    EXPECT_EQ(c.getCollectionIdx(nullptr), 0);
    // Car 0 is unlocked; special car 5 leads the display order of 3, 5, 9.
    EXPECT_TRUE(c.isCarUnlocked(0));
    EXPECT_EQ(c.getCarsInCollection(2), std::vector<int32_t>({5, 3, 9}));
    EXPECT_EQ(c.getCarsInCollection(1), std::vector<int32_t>({0, 2}));
    EXPECT_EQ(c.getCarsInCollection(42), std::vector<int32_t>());
    EXPECT_FALSE(c.isCollectionFinished(2));
    // An unknown collection is not finished, even though it has no car left to unlock.
    EXPECT_FALSE(c.isCollectionFinished(99));
    EXPECT_EQ(c.getNumberOfUnlockedRares(), 0);
}

TEST_F(ThemesCollections, UnlocksFollowTheDisplayOrderAndIgnoreCarsOfNoCollection) {
    Game game(false);
    cCollections& c = *game.collections;
    // The blob serves as a snapshot: if it is the same after the call, nothing of the refused
    // unlock would be saved.
    const std::vector<unsigned char> before = c.writeBlob();
    c.unlockCar(7);  // in no collection
    EXPECT_FALSE(c.isCarUnlocked(7));
    EXPECT_EQ(c.writeBlob(), before);
    c.unlockCar(9);
    c.unlockCar(5);
    c.unlockCar(2);
    // The order of the unlock calls does not matter. Specials comes first by its order number with
    // 5 before 9, then Street with 0 and 2.
    EXPECT_EQ(c.getUnlockedVehicleIDs(), std::vector<int32_t>({5, 9, 0, 2}));
    EXPECT_EQ(c.getNumberOfUnlockedCars(), 4);
    // Of the two unlocked cars in Specials just car 5 is marked special, so one rare is counted.
    EXPECT_EQ(c.getNumberOfUnlockedRares(), 1);
    EXPECT_TRUE(c.isCollectionFinished(1));
    EXPECT_FALSE(c.isAllCollectionComplete());
    c.unlockCar(3);
    // Car 3 was the last one missing. Car 7 stays locked but does not count, as it is in no
    // collection.
    EXPECT_TRUE(c.isAllCollectionComplete());
    // A complete collection loaded from a blob is marked counted.
    c.saveToConfig();
    // Loads from the store, so it sees the blob that was just saved.
    Game again;
    EXPECT_TRUE(again.collections->getCollectionByID(2)->mCounted);
    EXPECT_TRUE(again.collections->isCarUnlocked(3));
}

}  // namespace
