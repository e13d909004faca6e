// Signed cloud blocks: what is signed checks, what is changed does not.
#include "game/shell/progress/CloudSave.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Signs small payloads with a cloud save whose salt the test picks, then feeds the result, whole
// or altered, back to the check. _encryptData puts 32 signature characters behind the payload;
// _decryptData hands back the payload without them, or null when they do not fit it. The key comes
// from cloudSaveSettings(), outside the instance, so a test that changes it has to put it back.
typedef std::vector<unsigned char> Bytes;

Bytes bytesOf(const cCloudSaveData* d) { return Bytes(d->getData(), d->getData() + d->getSize()); }

TEST(CloudSave, SignedBytesCheckAndComeBackUnchanged) {
    cCloudSave cloud("salt");
    const Bytes payload = {0, 1, 2, 3, 250, 251, 252, 253, 9};
    Orvo::shared_ptr<cCloudSaveData> block(cloud._encryptData("UserData", payload.data(), 9));
    ASSERT_EQ(block->getSize(), 9 + 32);
    const Bytes signedBytes = bytesOf(block.get());
    for (size_t i = 9; i < signedBytes.size(); ++i) {
        EXPECT_TRUE((signedBytes[i] >= '0' && signedBytes[i] <= '9') || (signedBytes[i] >= 'a' && signedBytes[i] <= 'f'));
    }
    Orvo::shared_ptr<cCloudSaveData> back(cloud._decryptData("UserData", signedBytes.data(), 41));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getName(), "UserData");
    EXPECT_EQ(bytesOf(back.get()), payload);

    // Any changed byte, another salt or another key refuses the block.
    for (size_t i = 0; i < signedBytes.size(); ++i) {
        // A fresh copy for each of the 41 positions keeps every trial to one flipped bit, so
        // payload bytes 0 to 8 and signature characters 9 to 40 are each shown to matter.
        Bytes changed = signedBytes;
        changed[i] ^= 0x01;
        EXPECT_EQ(cloud._decryptData("UserData", changed.data(), 41), nullptr) << i;
    }
    cCloudSave other("sal7");
    EXPECT_EQ(other._decryptData("UserData", signedBytes.data(), 41), nullptr);
    const std::string key = cloudSaveSettings().key;
    cloudSaveSettings().key = "differentK";
    EXPECT_EQ(cloud._decryptData("UserData", signedBytes.data(), 41), nullptr);
    // Only the key's first 8 characters count.
    cloudSaveSettings().key = key.substr(0, 8) + "#";
    Orvo::shared_ptr<cCloudSaveData> same(cloud._decryptData("UserData", signedBytes.data(), 41));
    EXPECT_TRUE(same);
    cloudSaveSettings().key = key;
}

TEST(CloudSave, AnEmptyPayloadSignsTo32BytesThatDoNotCheck) {
    cCloudSave cloud("salt");
    Orvo::shared_ptr<cCloudSaveData> block(cloud._encryptData("UserData", nullptr, 0));
    ASSERT_EQ(block->getSize(), 32);
    EXPECT_EQ(cloud._decryptData("UserData", block->getData(), 32), nullptr);
    // 40 bytes would be enough for a payload and a signature, so here it is the null pointer that
    // must be refused.
    EXPECT_EQ(cloud._decryptData("UserData", nullptr, 40), nullptr);
}

TEST(CloudSave, SendingLogsTheSignedSizeAndNeverTheKey) {
    cCloudSave cloud("salt");
    testsupport::LogCapture log;
    const Bytes payload(100, 7);
    cloud.setData("UserData", payload.data(), 100);
    cloud.synchronize();
    // 100 payload bytes and 32 signature characters make 132.
    EXPECT_TRUE(log.contains("cCloudSave::_setData - 132")) << log.dump();
    EXPECT_TRUE(log.contains("cCloudSave::synchronize()")) << log.dump();
    EXPECT_FALSE(log.contains(cloudSaveSettings().key.substr(0, 8))) << log.dump();
}

}  // namespace
