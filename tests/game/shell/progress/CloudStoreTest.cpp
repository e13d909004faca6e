// A cloud store attached under the cloud save: it gets every signed block and
// delivers blocks back; only blocks whose signature holds reach the merge.
#include "Core/files/MD5.h"
#include "ProgressFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Orvo;
using namespace progresstest;

namespace {

// Keeps what it is sent; asked for a block, delivers what it holds (or what
// the test put in its place) at once, as a store's answer on the main thread.
struct TestStore : ICloudStore {
    // A second send under the same name replaces the first, so only the last block can be seen or
    // delivered.
    std::map<std::string, Bytes> blocks;
    std::vector<std::string> calls;
    void send(const char* name, const void* data, unsigned size) override {
        calls.push_back(std::string("send:") + name + "," + std::to_string(size));
        const unsigned char* b = static_cast<const unsigned char*>(data);
        blocks[name] = Bytes(b, b + size);
    }
    void synchronize() override { calls.push_back("synchronize"); }
    // The answer comes inside the call: onBlockReceived runs before request returns, so a test can
    // check the outcome right after onStoreChanged. A name with no block gets no answer at all.
    void request(const char* name) override {
        calls.push_back(std::string("request:") + name);
        auto it = blocks.find(name);
        if (it == blocks.end()) return;
        cCloudSave::getSingleton()->onBlockReceived(name, it->second.data(), static_cast<unsigned>(it->second.size()));
    }
};

// The signature of a block as another salt or key would make it.
Bytes signedWith(const std::string& salt, const std::string& key, const Bytes& payload) {
    // MD5 runs over the salt, the payload and at most 8 characters of the key, in that order;
    // another order would give another digest. The 32 hex characters then go behind the payload.
    MD5 md5;
    md5.update(salt.data(), salt.size());
    md5.update(payload.data(), payload.size());
    md5.update(key.data(), key.size() < 8 ? key.size() : 8);
    const std::string sig = md5.finalize().hexdigest();
    Bytes out = payload;
    out.insert(out.end(), sig.begin(), sig.end());
    return out;
}

// Gives each test its own config and undoes what would outlive the test: the key in the shared
// settings goes back to its default and the cloud save singleton is deleted, both before the
// config goes.
class CloudStore : public ::testing::Test {
protected:
    void SetUp() override { config.reset(new cConfig("config.dat", "ProgressKey0123456789")); }
    void TearDown() override {
        cloudSaveSettings().key = sCloudSaveSettings::kDefaultKey;
        delete cCloudSave::getSingleton();
        config.reset();
    }
    std::unique_ptr<cConfig> config;
};

}  // namespace

// Follows one save out and back: saveToConfig signs the user data and sends it, onStoreChanged
// leads to a request, and the checked payload lands in the config under kCloudBlobName to wait for
// a merge.
TEST_F(CloudStore, SavedProgressTravelsSignedAndComesBackToTheMerge) {
    Game game;
    cCloudSave* cloud = cCloudSave::getSingleton();
    ASSERT_NE(cloud, nullptr);
    TestStore store;
    cloud->setStore(&store);
    game.user->mCoins = 1234;
    game.user->saveToConfig();
    const Bytes blob = game.user->writeBlob();
    ASSERT_EQ(store.blocks.count("UserData"), 1u);
    EXPECT_EQ(store.blocks["UserData"].size(), blob.size() + 32);
    // The payload travels as it is, so dropping the last 32 bytes gives the blob again.
    EXPECT_EQ(Bytes(store.blocks["UserData"].begin(), store.blocks["UserData"].end() - 32), blob);

    // The store tells of a change: the user data asks for its block, which
    // passes the check and is parked for the merge.
    testsupport::LogCapture log;
    cloud->onStoreChanged();
    // Just one send and one request: taking the block back must not send it out again.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"send:UserData," + std::to_string(blob.size() + 32),
                                                     "request:UserData"}));
    ASSERT_TRUE(game.user->hasUnmergedDataFromCloud());
    EXPECT_EQ(storedBlob(*config, cUserData::kCloudBlobName), blob);
    EXPECT_EQ(log.count("refused"), 0u) << log.dump();
    cloud->synchronize();
    EXPECT_EQ(store.calls.back(), "synchronize");
    // The singleton outlives the store, a local of this test, so the pointer is taken away before
    // the store is destroyed.
    cloud->setStore(nullptr);
}

// Each bad block takes the good one's place in the store and arrives the usual way. The cloud copy
// holds 999999 coins against the user's 10, so a block that slipped through would show in mCoins.
TEST_F(CloudStore, RefusedBlocksAreLoggedAndChangeNothing) {
    Game game;
    cCloudSave* cloud = cCloudSave::getSingleton();
    TestStore store;
    cloud->setStore(&store);
    game.user->mCoins = 10;
    BlobBuilder rich;
    rich.chunk("COIN", {999999});
    Orvo::shared_ptr<cCloudSaveData> good(cloud->_encryptData("UserData", rich.bytes.data(),
                                                             static_cast<unsigned>(rich.bytes.size())));
    const Bytes signedBytes(good->getData(), good->getData() + good->getSize());
    const std::string key = cloudSaveSettings().key;
    Bytes oneByte = signedBytes;
    oneByte[5] ^= 0x20;
    Bytes signatureByte = signedBytes;
    // The replacement is a hex digit too, so the signature still looks like one and only the
    // comparison can refuse it.
    signatureByte.back() = signatureByte.back() == 'a' ? 'b' : 'a';
    // A block needs more than 32 bytes: 20 bytes, the 32 of a signature alone and none at all are
    // too short. The other four rows are long enough to get as far as the comparison.
    struct Row {
        const char* what;
        Bytes block;
        const char* reason;
    } rows[] = {
        {"too short", Bytes(signedBytes.begin(), signedBytes.begin() + 20), "too short"},
        {"the signature alone", Bytes(signedBytes.end() - 32, signedBytes.end()), "too short"},
        {"empty", Bytes(), "too short"},
        {"one byte changed", oneByte, "its signature does not match"},
        {"a signature character changed", signatureByte, "its signature does not match"},
        {"another salt", signedWith("Xk9Q", key, rich.bytes), "its signature does not match"},
        {"another key", signedWith(cloud->getSalt(), "OtherKey", rich.bytes), "its signature does not match"},
    };
    testsupport::LogCapture log;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        store.blocks["UserData"] = r.block;
        const size_t before = log.count("refused");
        cloud->onStoreChanged();
        EXPECT_EQ(log.count("refused"), before + 1) << log.dump();
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().back().text.find(std::string("refused: ") + r.reason), std::string::npos)
            << log.lines().back().text;
        EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
        EXPECT_FALSE(game.user->mergeDataFromCloud());
        EXPECT_EQ(game.user->mCoins, 10);
    }
    EXPECT_EQ(log.count("refused: too short"), 3u) << log.dump();
    EXPECT_EQ(log.count("refused: its signature does not match"), 4u) << log.dump();
    // The check itself stays silent; the key never reaches the log.
    const size_t lines = log.lines().size();
    EXPECT_EQ(cloud->_decryptData("UserData", oneByte.data(), static_cast<unsigned>(oneByte.size())), nullptr);
    EXPECT_EQ(log.lines().size(), lines);
    for (const hostlog::Line& l : log.lines()) EXPECT_EQ(l.text.find(key.substr(0, 8)), std::string::npos) << l.text;

    // Signed with the key changed afterwards: refused as well.
    store.blocks["UserData"] = signedBytes;
    // The key is read when a block is checked, so the same stored bytes fail under this key and
    // pass once the old one is back. The merge then takes the coins from 10 to 999999.
    cloudSaveSettings().key = "Changed!9";
    cloud->onStoreChanged();
    EXPECT_FALSE(game.user->hasUnmergedDataFromCloud());
    cloudSaveSettings().key = key;
    cloud->onStoreChanged();
    ASSERT_TRUE(game.user->hasUnmergedDataFromCloud());
    ASSERT_TRUE(game.user->mergeDataFromCloud());
    EXPECT_EQ(game.user->mCoins, 999999);
    cloud->setStore(nullptr);
}
