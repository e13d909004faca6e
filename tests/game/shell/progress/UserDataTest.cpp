// The player's progress through a real config store: the "UserData",
// "ThemeUnlocks" and "CollectionData" blobs written, reloaded in a new store
// and written again; hand-built blobs; the cloud copy's merge; torn saves.
#include "ProgressFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Orvo;
using namespace progresstest;

namespace {

// Every store in these tests is opened with the same key, so that one store can read the bytes
// another has written.
const char* const kStoreKey = "ProgressKey0123456789";

// Gives each test a new config store under the game objects. A test plays a restart by taking the
// store's bytes with file(), letting its Game go out of scope and handing the bytes to reopen().
class Progress : public ::testing::Test {
protected:
    void SetUp() override { config.reset(new cConfig("config.dat", kStoreKey)); }
    // The save function is static, so one set by a test is replaced here. The cloud service is a
    // singleton that outlives the Game that made it, hence the delete, which does nothing when
    // there is none. The store goes last.
    void TearDown() override {
        cUserData::setSaveFunction(&cApplicationSave);
        delete cCloudSave::getSingleton();
        config.reset();
    }
    // The store's file as a save would write it.
    Bytes file(uint32_t counter) const { return config->serialize(counter); }
    // A fresh store holding what the bytes hold.
    void reopen(const Bytes& a, const Bytes& b = Bytes()) {
        // The store can be filled from two copies of its file. Leaving b empty stands for a store
        // of which only one copy exists.
        config.reset(new cConfig("config.dat", kStoreKey));
        ASSERT_TRUE(loadCopies(*config, a, b));
    }
    static void cApplicationSave();

    std::unique_ptr<cConfig> config;
};

// The merge's save as the application makes it (restored after each test).
void Progress::cApplicationSave() {}

// The payload of the first chunk with that id.
Bytes chunkPayload(const Bytes& blob, const char* id) {
    // Skips the 4 bytes of blob header. From there on, each chunk is a 4-byte id, a 4-byte size
    // with the low byte first, and the payload, so the next chunk starts 8 + size bytes further
    // on.
    size_t pos = 4;
    while (pos + 8 <= blob.size()) {
        // The top byte is widened to unsigned before the shift: as an int, a value of 0x80 or more
        // would run into the sign bit.
        const uint32_t size = blob[pos + 4] | (blob[pos + 5] << 8) | (blob[pos + 6] << 16) | (uint32_t(blob[pos + 7]) << 24);
        if (std::memcmp(&blob[pos], id, 4) == 0) return Bytes(blob.begin() + pos + 8, blob.begin() + pos + 8 + size);
        pos += 8 + size;
    }
    // A chunk that is not there and a chunk without payload look the same to the caller.
    return Bytes();
}

// Sorts a copy, so that lists of IDs can be compared whatever order the collections give them out
// in.
std::vector<int32_t> sorted(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// No blob is in the store, so each value checked here comes from the objects' own start-up and not
// from loading.
TEST_F(Progress, FirstStartGivesTheDefaults) {
    Game game;
    const cUserData& u = *game.user;
    EXPECT_EQ(u.mCoins, 0);
    EXPECT_EQ(u.mSelectedCar, 0);
    EXPECT_EQ(u.mSpeedUnitKmh, 1);
    EXPECT_EQ(u.mControlMethod, 1);
    EXPECT_EQ(u.mCurrentControlScheme, 1);
    EXPECT_EQ(u.mGarageCollectionRequest, -1);
    EXPECT_EQ(u.mViewerCar, -1);
    // Without a GUI window the layouts are measured on its default 1024 x 768.
    const float h = 768.0f * 960.0f / 1024.0f * 0.45f;
    // h comes to 324: a 1024 x 768 window scaled to a width of 960 is 720 high, and 45% of that is
    // 324. The y of -1000 keeps the first two buttons of scheme 1 off the screen.
    const struct {
        int scheme, button;
        float x, y;
    } layouts[] = {{0, 0, 75, 100},   {0, 1, 225, 100},   {0, 2, 885, 100}, {0, 3, 735, 75}, {0, 4, 75, h},
                   {1, 0, 75, -1000}, {1, 1, 225, -1000}, {1, 2, 885, 100}, {1, 3, 75, 75},  {1, 4, 75, h}};
    for (const auto& l : layouts) {
        const vec2 p = u.getControlButtonPosition(static_cast<eControlScheme::Enum>(l.scheme),
                                                  static_cast<eControlButtons::Enum>(l.button));
        EXPECT_FLOAT_EQ(p.x, l.x) << l.scheme << "/" << l.button;
        EXPECT_FLOAT_EQ(p.y, l.y) << l.scheme << "/" << l.button;
    }
    // Car 0 is owned, the theme without a lock is open, the locked ones keep their price.
    EXPECT_TRUE(game.collections->isCarUnlocked(0));
    EXPECT_FALSE(game.collections->isCarUnlocked(2));
    EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1}));
    // The cloud-save service exists and has the user data's handlers.
    ASSERT_NE(cCloudSave::getSingleton(), nullptr);
    // Exactly one handler each: with a second one, every record from the cloud would be handled
    // twice.
    EXPECT_EQ(cCloudSave::getSingleton()->getDataReceivedEvent().getHandlerCount(), 1u);
    EXPECT_EQ(cCloudSave::getSingleton()->getDataChangedEvent().getHandlerCount(), 1u);
}

// The values set here differ from the first-start defaults, for example mSpeedUnitKmh 0 against 1,
// so a field that is not saved or not loaded shows up after the restart.
TEST_F(Progress, SavedBlobsReloadInANewStoreAndSaveAgainByteForByte) {
    Bytes saved;
    std::vector<Bytes> first;
    {
        Game game;
        cUserData& u = *game.user;
        u.mCoins = 4321;
        u.mSelectedCar = 5;
        u.mSpeedUnitKmh = 0;
        u.mAutoAccelerate = 1;
        u.mCarrierDistance = 1234.5f;
        u.mCrashCount = 7;
        u.mControlHint = 1;
        u.mCrashGift = 1;
        u.mReview = 1;
        u.mControlMethod = 0;
        u.setControlButtonPosition(eControlScheme::Touch, eControlButtons::Horn, vec2(500, 250));
        // Car 5 goes in before car 2, so the second save must also come out the same for cars that
        // were not unlocked in ascending order.
        game.collections->unlockCar(5);
        game.collections->unlockCar(2);
        game.themes->getThemeByID(3)->mLocked = false;
        game.saveAll();
        // Keeps the three blobs as first written. The loop at the end goes through the same names
        // in the same order, and its index relies on that.
        for (const char* name : {cUserData::kBlobName, cThemeData::kBlobName, cCollections::kBlobName}) {
            first.push_back(storedBlob(*config, name));
            EXPECT_FALSE(first.back().empty()) << name;
        }
        saved = file(1);
    }
    // The old Game ended with the block above. With the service gone as well, the new Game can
    // know the progress only from the bytes in the reopened store.
    delete cCloudSave::getSingleton();
    reopen(saved);
    Game game;
    EXPECT_EQ(game.user->mCoins, 4321);
    EXPECT_EQ(game.user->mSelectedCar, 5);
    EXPECT_EQ(game.user->mSpeedUnitKmh, 0);
    EXPECT_EQ(game.user->mAutoAccelerate, 1);
    EXPECT_FLOAT_EQ(game.user->mCarrierDistance, 1234.5f);
    EXPECT_EQ(game.user->mCrashCount, 7);
    EXPECT_EQ(game.user->mControlHint, 1);
    EXPECT_EQ(game.user->mCrashGift, 1);
    EXPECT_EQ(game.user->mReview, 1);
    EXPECT_EQ(game.user->mControlMethod, 0);
    EXPECT_FLOAT_EQ(game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Horn).x, 500.0f);
    EXPECT_TRUE(game.collections->isCarUnlocked(5));
    EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1, 3}));
    // Nothing was changed since loading, so any difference in the bytes would come from loading or
    // writing itself.
    game.saveAll();
    int i = 0;
    for (const char* name : {cUserData::kBlobName, cThemeData::kBlobName, cCollections::kBlobName}) {
        EXPECT_EQ(storedBlob(*config, name), first[i++]) << name;
    }
}

TEST_F(Progress, AHandBuiltUserDataBlobDecodesToKnownValues) {
    // TRKI is a count with that many cars, then a count with that many themes: 3 cars (0, 5, 9)
    // and 2 themes (1, 3). CTRL is the current scheme, then entries of scheme, button, x and y up
    // to a -1, then the control method. So {0, 2, 800, 90} puts button 2 of scheme 0 at (800, 90).
    BlobBuilder b;
    b.chunk("TRKI", {3, 0, 5, 9, 2, 1, 3})
        .chunk("CTRL", {1, 0, 2, BlobBuilder::f(800), BlobBuilder::f(90), 1, 4, BlobBuilder::f(60),
                        BlobBuilder::f(300), 7, 1, BlobBuilder::f(1), BlobBuilder::f(1), 0xffffffffu, 0})
        .chunk("REVW", {})
        .chunk("COIN", {2500})
        .chunk("COTU", {1})
        .chunk("SELC", {9})
        .chunk("KMPH", {0})
        .chunk("AUTG", {3})
        .chunk("STAT", {BlobBuilder::f(1500.25f)})
        .chunk("CNSU", {11, 1});
    config->setBlob(cUserData::kBlobName, b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
    // The collections and themes apply the user data's lists when they load blobs of their own.
    const Bytes none = BlobBuilder().bytes;
    // A blob without chunks still counts as present, and that is enough to set off the loading
    // that applies the lists.
    config->setBlob(cCollections::kBlobName, none.data(), static_cast<unsigned>(none.size()));
    config->setBlob(cThemeData::kBlobName, none.data(), static_cast<unsigned>(none.size()));
    Game game;
    const cUserData& u = *game.user;
    EXPECT_EQ(u.mUnlockedCars, std::vector<int32_t>({0, 5, 9}));
    EXPECT_EQ(u.mUnlockedThemes, std::vector<int32_t>({1, 3}));
    EXPECT_EQ(u.mCurrentControlScheme, 1);
    EXPECT_FLOAT_EQ(u.getControlButtonPosition(eControlScheme::Touch, eControlButtons::Accelerator).x, 800.0f);
    EXPECT_FLOAT_EQ(u.getControlButtonPosition(eControlScheme::Touch, eControlButtons::Accelerator).y, 90.0f);
    EXPECT_FLOAT_EQ(u.getControlButtonPosition(eControlScheme::TiltTouch, eControlButtons::Horn).y, 300.0f);
    // The entry for layout 7 is ignored; the rest of layout 1 keeps its defaults.
    EXPECT_FLOAT_EQ(u.getControlButtonPosition(eControlScheme::TiltTouch, eControlButtons::Left).y, -1000.0f);
    EXPECT_EQ(u.mControlMethod, 0);
    // REVW has no payload: that the chunk is there at all sets the flag.
    EXPECT_EQ(u.mReview, 1);
    EXPECT_EQ(u.mCoins, 2500);
    EXPECT_EQ(u.mCrashGift, 1);
    EXPECT_EQ(u.mSelectedCar, 9);
    EXPECT_EQ(u.mSpeedUnitKmh, 0);
    // The blob holds 3 here, which is read as a plain 1.
    EXPECT_EQ(u.mAutoAccelerate, 1);
    EXPECT_FLOAT_EQ(u.mCarrierDistance, 1500.25f);
    // The crash count and the control hint share the CNSU chunk, in this order.
    EXPECT_EQ(u.mCrashCount, 11);
    EXPECT_EQ(u.mControlHint, 1);
    // The lists reach the collections and themes.
    EXPECT_TRUE(game.collections->isCarUnlocked(9));
    EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1, 3}));
}

TEST_F(Progress, DamagedAndForeignChunksLoadWhatTheyCan) {
    // The coins show how far the walk through the chunks got, and 885 is the accelerator's default
    // x. In the third case the second COIN claims 4000 bytes but has one word, so the 5 read
    // before it stays. In the last case the empty second COIN replaces the 5 with 0.
    const struct {
        const char* what;
        BlobBuilder blob;
        int coins, controlMethod;
        float accelX;  // layout 0 accelerator
    } cases[] = {
        // The entry is read, the chunk ends before its -1: the control method reads as 0.
        {"CTRL without its -1", BlobBuilder().chunk("CTRL", {0, 0, 2, BlobBuilder::f(700), BlobBuilder::f(50)}).chunk("COIN", {12}),
         12, 0, 700},
        {"chunks of another build", BlobBuilder().chunk("XTRA", {1, 2, 3}).chunk("COIN", {77}).chunk("NEWS", {}).chunk("CTRL", {1, 0xffffffffu, 1}),
         77, 1, 885},
                // Without a CTRL chunk the control method keeps its value for a blob that exists: 0.
        {"a chunk running past the blob ends the walk", BlobBuilder().chunk("COIN", {5}).rawChunk("COIN", 4000, {9}), 5, 0, 885},
        {"a short COIN reads 0", BlobBuilder().chunk("COIN", {5}).chunk("COIN", {}), 0, 0, 885},
    };
    // The cases share one store, each blob replacing the one before under the same name. A new
    // Game is built for each, so no value is carried over in memory.
    for (const auto& c : cases) {
        config->setBlob(cUserData::kBlobName, c.blob.bytes.data(), static_cast<unsigned>(c.blob.bytes.size()));
        Game game;
        EXPECT_EQ(game.user->mCoins, c.coins) << c.what;
        EXPECT_EQ(game.user->mControlMethod, c.controlMethod) << c.what;
        EXPECT_FLOAT_EQ(game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Accelerator).x,
                        c.accelX)
            << c.what;
    }
}

TEST_F(Progress, ANegativeButtonPositionIsNotSavedAndComesBackAtItsDefault) {
    Bytes saved;
    {
        Game game;
        // One position is negative in x only and the next in y only: either is enough to keep the
        // whole entry out of the blob.
        game.user->setControlButtonPosition(eControlScheme::Touch, eControlButtons::Accelerator, vec2(-3, 100));
        game.user->setControlButtonPosition(eControlScheme::Touch, eControlButtons::Brake, vec2(700, -0.5f));
        game.user->setControlButtonPosition(eControlScheme::Touch, eControlButtons::Left, vec2(0, 0));
        // Of the ten positions, the two negative ones and the tilt layout's off-screen arrows stay out.
        const Bytes blob = game.user->writeBlob();
        // The scheme, the closing -1 and the control method take 12 bytes, and each entry takes
        // 16. Ten positions less the two negative ones and the two arrows leave 6.
        EXPECT_EQ((chunkPayload(blob, "CTRL").size() - 12) / 16, 6u);
        game.saveAll();
        saved = file(1);
    }
    reopen(saved);
    Game game;
    const vec2 a = game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Accelerator);
    const vec2 b = game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Brake);
    const vec2 l = game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Left);
    EXPECT_FLOAT_EQ(a.x, 885.0f);
    // The saved x of 700 was a good value, but an entry is dropped as a whole, so both coordinates
    // come back at the default (735, 75).
    EXPECT_FLOAT_EQ(b.x, 735.0f);
    EXPECT_FLOAT_EQ(b.y, 75.0f);
    EXPECT_FLOAT_EQ(l.x, 0.0f);  // 0 is a position
    EXPECT_FLOAT_EQ(l.y, 0.0f);
}

TEST_F(Progress, CountsAreBoundedByTheirChunk) {
    // Each blob claims two billion records and carries two.
    const struct {
        const char* blobName;
        BlobBuilder blob;
    } cases[] = {
        {cUserData::kBlobName, BlobBuilder().chunk("TRKI", {0x7fffffffu, 5, 9})},
        {cUserData::kBlobName, BlobBuilder().chunk("TRKI", {1, 2, 0x7fffffffu, 3, 3})},
        {cThemeData::kBlobName, BlobBuilder().chunk("THUD", {0x7fffffffu, 2, 1, 3, 1})},
        {cCollections::kBlobName, BlobBuilder().chunk("CODA", {0x7fffffffu, 5, 9})},
        {cCollections::kBlobName, BlobBuilder().chunk("CODA", {0xfffffff0u, 5, 9})},  // negative
    };
    // The index ties each blob to its own check in the switch, so the cases and the switch must
    // stay in the same order.
    int i = 0;
    for (const auto& c : cases) {
        // A new store per case: the blobs have different names, and one from an earlier case would
        // otherwise still be there to load.
        config.reset(new cConfig("config.dat", kStoreKey));
        config->setBlob(c.blobName, c.blob.bytes.data(), static_cast<unsigned>(c.blob.bytes.size()));
        Game game;
        // Holds for every case: however many records a blob claims, both lists together must not
        // grow past 4 IDs.
        EXPECT_LE(game.user->mUnlockedCars.size() + game.user->mUnlockedThemes.size(), 4u) << i;
        switch (i) {
            case 0: EXPECT_EQ(game.user->mUnlockedCars, std::vector<int32_t>({5, 9})); break;
            // The car list is read in full (one car, 2) and only the theme count overshoots. The
            // ID 3 comes twice and loading keeps it twice.
            case 1: EXPECT_EQ(game.user->mUnlockedThemes, std::vector<int32_t>({3, 3})); break;
            // THUD carries pairs of an ID and a flag, here 2 and 3. Theme 1 is in the list because
            // it is open from the start.
            case 2: EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1, 2, 3})); break;
            case 3: EXPECT_TRUE(game.collections->isCarUnlocked(9)); break;
            // 0xfffffff0 is -16 as a signed number. A negative count reads no records at all, so
            // car 9 stays locked although its ID is in the chunk.
            case 4: EXPECT_FALSE(game.collections->isCarUnlocked(9)); break;
        }
        ++i;
    }
}

// Cloud copies: parked, merged, discarded.
class CloudMerge : public Progress {
protected:
    // A static inside a function, because the save function is a plain function and has no test
    // object to keep its results in. The collections' blob comes first, the themes' second.
    static std::vector<Bytes>& snapshots() {
        static std::vector<Bytes> s;
        return s;
    }
    // The application's save stand-in: what the collections and themes would write at that moment.
    static void snapshotSave() {
        // Cleared on each save, so the list holds the blobs of the latest save alone.
        snapshots().clear();
        snapshots().push_back(cCollections::getSingleton()->writeBlob());
        snapshots().push_back(cThemeData::getSingleton()->writeBlob());
        cUserData::getSingleton()->saveToConfig();
    }
};

// The merge has a rule for each kind of data: the larger number of coins wins, car and theme IDs
// are united, and the crash gift and review marks are taken over when the cloud has them. The rest
// stays as it is on the device.
TEST_F(CloudMerge, TakesTheLargerCoinsAddsNewIdsOnlyAndLeavesTheRest) {
    // One round with fewer coins in the cloud than the local 300 and one with more, so the
    // expected results are 300 and 5000.
    for (const int cloudCoins : {50, 5000}) {
        config.reset(new cConfig("config.dat", kStoreKey));
        BlobBuilder local;
        local.chunk("TRKI", {2, 0, 5, 1, 1}).chunk("COIN", {300}).chunk("SELC", {5}).chunk("KMPH", {1}).chunk("CNSU", {4, 0});
        config->setBlob(cUserData::kBlobName, local.bytes.data(), static_cast<unsigned>(local.bytes.size()));
        Game game;
        // Noted before the merge, because the cloud copy carries a CTRL chunk that would move this
        // horn to (1, 2).
        const vec2 horn = game.user->getControlButtonPosition(eControlScheme::Touch, eControlButtons::Horn);
        const int32_t method = game.user->mControlMethod;
        // With no cloud copy parked, a merge has nothing to do and says so by returning false.
        EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
        EXPECT_FALSE(game.user->mergeDataFromCloud());

        BlobBuilder cloud;
        // Much of this copy is there to be left out by the merge: selected car 9 against the local
        // 5, speed unit 0 against 1, crash count 40 against 4.
        cloud.chunk("TRKI", {3, 5, 9, 0, 2, 1, 2})
            .chunk("CTRL", {0, 0, 4, BlobBuilder::f(1), BlobBuilder::f(2), 0xffffffffu, 0})
            .chunk("COIN", {static_cast<uint32_t>(cloudCoins)})
            .chunk("COTU", {1})
            .chunk("SELC", {9})
            .chunk("KMPH", {0})
            .chunk("AUTG", {1})
            .chunk("STAT", {BlobBuilder::f(99)})
            .chunk("CNSU", {40, 1})
            .chunk("REVW", {});
        cCloudSaveData* record = new cCloudSaveData("UserData", cloud.bytes.data(), static_cast<int>(cloud.bytes.size()));
        // The test keeps its own reference while the handler runs and gives it up straight after.
        // The merge comes later, so it has to work from the parked copy and not from this record.
        record->addRef();
        cUserData::onCloudSaveReceived(record);
        record->release();
        ASSERT_TRUE(game.user->hasUnmergedDataFromCloud());

        // Set just before the merge, so that the snapshots come from the save that the merge
        // itself asks for.
        cUserData::setSaveFunction(&CloudMerge::snapshotSave);
        ASSERT_TRUE(game.user->mergeDataFromCloud());
        const cUserData& u = *game.user;
        EXPECT_EQ(u.mCoins, std::max(300, cloudCoins));
        // The cloud lists 5, 9 and 0. Only 9 is new, so it is added behind the local 0 and 5 and
        // nothing appears twice. Theme 2 joins theme 1 in the same way.
        EXPECT_EQ(u.mUnlockedCars, std::vector<int32_t>({0, 5, 9}));
        EXPECT_EQ(u.mUnlockedThemes, std::vector<int32_t>({1, 2}));
        EXPECT_EQ(u.mCrashGift, 1);
        EXPECT_EQ(u.mReview, 1);
        // Untouched: selected car, options, layouts, counters.
        EXPECT_EQ(u.mSelectedCar, 5);
        EXPECT_EQ(u.mSpeedUnitKmh, 1);
        EXPECT_EQ(u.mAutoAccelerate, 0);
        EXPECT_FLOAT_EQ(u.mCarrierDistance, 0.0f);
        EXPECT_EQ(u.mCrashCount, 4);
        EXPECT_EQ(u.mControlHint, 0);
        EXPECT_EQ(u.mControlMethod, method);
        EXPECT_FLOAT_EQ(u.getControlButtonPosition(eControlScheme::Touch, eControlButtons::Horn).x, horn.x);
        EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
        // The merged unlocks were applied before the save ran, so the save holds them.
        ASSERT_EQ(snapshots().size(), 2u);
        EXPECT_EQ(snapshots()[0], game.collections->writeBlob());
        EXPECT_TRUE(game.collections->isCarUnlocked(9));
        EXPECT_EQ(snapshots()[1], game.themes->writeBlob());
        EXPECT_EQ(game.unlockedThemes(), std::vector<int32_t>({1, 2}));
        // A second merge of nothing changes nothing.
        EXPECT_FALSE(game.user->mergeDataFromCloud());
        // The service goes before the next round, so that the next Game starts with a new one.
        delete cCloudSave::getSingleton();
    }
}

// Two separate gates: onBlockReceived returns whether the block itself was accepted, and the user
// data then parks only what is named UserData. That is why the MissionData block returns true and
// still parks nothing.
TEST_F(CloudMerge, OnlySignedBlocksNamedUserDataAreParked) {
    Game game;
    cCloudSave* cloud = cCloudSave::getSingleton();
    ASSERT_NE(cloud, nullptr);
    BlobBuilder blob;
    blob.chunk("COIN", {999999});
    // Makes a properly signed block with the service itself, so that the refusals below are due to
    // the one thing changed each time.
    Orvo::shared_ptr<cCloudSaveData> signedBlock(cloud->_encryptData("UserData", blob.bytes.data(),
                                                                      static_cast<unsigned>(blob.bytes.size())));
    Bytes forged(signedBlock->getData(), signedBlock->getData() + signedBlock->getSize());
    // A single flipped bit is enough for the block to be refused.
    forged[8] ^= 1;
    EXPECT_FALSE(cloud->onBlockReceived("UserData", forged.data(), static_cast<unsigned>(forged.size())));
    EXPECT_FALSE(cloud->onBlockReceived("", signedBlock->getData(), static_cast<unsigned>(signedBlock->getSize())));
    EXPECT_TRUE(cloud->onBlockReceived("MissionData", signedBlock->getData(), static_cast<unsigned>(signedBlock->getSize())));
    EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
    EXPECT_TRUE(cloud->onBlockReceived("UserData", signedBlock->getData(), static_cast<unsigned>(signedBlock->getSize())));
    ASSERT_TRUE(game.user->hasUnmergedDataFromCloud());
    // The parked copy is the plain payload without the signing around it, and it lies under its
    // own blob name, apart from the local progress.
    EXPECT_EQ(storedBlob(*config, cUserData::kCloudBlobName), blob.bytes);
    // An empty record is ignored.
    game.user->discardDataFromCloud();
    // The earlier copy was discarded first, so a copy found afterwards could only come from this
    // empty record.
    Orvo::shared_ptr<cCloudSaveData> empty(new cCloudSaveData("UserData", nullptr, 0));
    cUserData::onCloudSaveReceived(empty.get());
    EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
}

// A save of changed progress torn at any byte, or with a flipped byte, reloads
// as exactly the previous save.
TEST_F(Progress, ATornSaveReloadsAsThePreviousSave) {
    // Two files of the same store with the counters 1 and 2. Given both, the store has to use the
    // newer one when it is whole and fall back to the older one when it is not.
    Bytes first, second;
    {
        Game game;
        game.user->mCoins = 100;
        game.collections->unlockCar(2);
        game.saveAll();
        first = file(1);
        // The second save changes the coins, the cars and the themes, so a mixture of the two
        // saves would equal neither of the expected states.
        game.user->mCoins = 900;
        game.collections->unlockCar(5);
        game.collections->unlockCar(9);
        game.themes->getThemeByID(2)->mLocked = false;
        game.saveAll();
        second = file(2);
    }
    // The part of the progress that is compared, drawn from all three blobs: coins from the user
    // data, cars from the collections, themes from the theme data.
    struct Seen {
        int coins;
        std::vector<int32_t> cars, themes;
        bool operator==(const Seen& o) const { return coins == o.coins && cars == o.cars && themes == o.themes; }
    };
    // Plays one start: the service and the store are made anew, the first file goes in undamaged
    // beside the other, and a new Game shows what was loaded. The cars are sorted because their
    // order does not matter here.
    auto seen = [&](const Bytes& other) {
        delete cCloudSave::getSingleton();
        config.reset(new cConfig("config.dat", kStoreKey));
        loadCopies(*config, first, other);
        Game game;
        return Seen{game.user->mCoins, sorted(game.collections->getUnlockedVehicleIDs()), game.unlockedThemes()};
    };
    // Car 0 and theme 1 are there without being unlocked, so they belong to both states.
    const Seen before{100, {0, 2}, {1}};
    const Seen after{900, {0, 2, 5, 9}, {1, 2}};
    // Checks both ends before the loops: the whole second file wins, and without it the first is
    // used. If the newer file never won, the loops below would pass without proving anything.
    ASSERT_TRUE(seen(second) == after);
    ASSERT_TRUE(seen(Bytes()) == before);
    // Runs from an empty file to one that lacks only its last byte. The complete file is left out,
    // as it must give the newer state.
    for (size_t cut = 0; cut < second.size(); ++cut) {
        const Bytes torn(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_TRUE(seen(torn) == before) << "cut at " << cut;
    }
    // Flips one bit in every byte in turn, so the bytes that hold the counter are hit as well. A
    // damaged file must not win merely by being the newer one.
    for (size_t at = 0; at < second.size(); ++at) {
        Bytes flipped = second;
        flipped[at] ^= 0x10;
        // Asserts rather than expects, so the test stops at the first bad position and does not
        // report every one after it.
        ASSERT_TRUE(seen(flipped) == before) << "flipped at " << at;
    }
}

}  // namespace
