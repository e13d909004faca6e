/*
 * Queues earned rewards, hands each out once and carries the unclaimed ones through the config
 * store. addReward fills a spare cReward or makes a new one; claiming only marks it, so a returned
 * pointer stays valid until the queue is destroyed. ClaimRewards and onMessageBoxClosed call each
 * other through the message box until nothing is unclaimed. Loading appends to the queue without
 * clearing it, so loading one blob twice doubles its rewards.
 */
#include "game/shell/progress/Rewards.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/ProgressBlob.h"

#include "game/shell/kit/MessageBox.h"

#include <cstdio>

using namespace Orvo;

namespace {

const unsigned kRWDT = makeChunkId('R', 'W', 'D', 'T');

const char* kindOf(int32_t type) { return type == eRewardTypes::PrizeBoxTicket ? "FREE PRIZE BOX TICKET" : "o"; }

const char* sourceOf(int32_t source) {
    switch (source) {
        case eRewardSource::WordGame: return "A COMPLETED WORD GAME";
        case eRewardSource::Mission: return "A COMPLETED MISSION";
        case eRewardSource::DailyReward: return "DAILY REWARD";
        default: return "UNKNOWN SOURCE";
    }
}

}  // namespace

std::string cReward::toString() const {
    // The longest possible text, a ticket with an eleven-character number from a word game, takes
    // 72 characters, so nothing is cut.
    char text[128];
    std::snprintf(text, sizeof(text), "YOU GAINED %s %d FROM %s.", kindOf(mType), mValue, sourceOf(mSource));
    return text;
}

cRewards::cRewards() : cSingleton<cRewards>(this) {
    mRewards.reserve(kRoom);
    mSpare.reserve(kRoom);
    while (mSpare.size() < kRoom) mSpare.push_back(new cReward(0, 0, 0));
}

cRewards::~cRewards() {
    for (cReward* r : mRewards) delete r;
    for (cReward* r : mSpare) delete r;
    mRewards.clear();
    mSpare.clear();
}

void cRewards::addReward(int32_t type, int32_t source, int32_t value) {
    if (mSpare.empty()) {
        // The constructor takes value, type, source while addReward takes type, source, value. All
        // three are int32_t, so the compiler would not notice a swap.
        mRewards.push_back(new cReward(value, type, source));
        return;
    }
    // The whole object is overwritten below, which also sets mClaimed back to false.
    cReward* r = mSpare.back();
    mSpare.pop_back();
    *r = cReward(value, type, source);
    mRewards.push_back(r);
}

bool cRewards::hasUnClaimedReward() const {
    for (const cReward* r : mRewards) {
        if (!r->mClaimed) return true;
    }
    return false;
}

cReward* cRewards::claimReward(int32_t source) {
    for (cReward* r : mRewards) {
        if (!r->mClaimed && r->mSource == source) {
            r->Claim();
            return r;
        }
    }
    return nullptr;
}

cReward* cRewards::claimReward() {
    for (cReward* r : mRewards) {
        if (!r->mClaimed) {
            r->Claim();
            return r;
        }
    }
    return nullptr;
}

void cRewards::ClaimRewards() {
    // Claimed before its box opens, so a save made while the box is up no longer contains this
    // reward.
    cReward* reward = claimReward();
    if (!reward) return;
    const std::string text = "CONGRATULATIONS! " + reward->toString();
    cMessageBox* box = new cMessageBox(cLocalizedString("REWARD", false), cLocalizedString(text.c_str(), true),
                                       eMessageBoxType::Centred, 0.0f);
    box->addButton(0, cLocalizedString("THANKS!", false));
    // Looked up when the box closes: the queue may be gone by then.
    box->mOnClosed.addNonManagedHandler(cEvent<cMessageBox*>::Handler(&cRewards::onMessageBoxClosed));
    box->show();
}

void cRewards::onMessageBoxClosed(cMessageBox*) {
    if (cRewards* rewards = cRewards::getSingleton()) rewards->ClaimRewards();
}

std::vector<unsigned char> cRewards::writeBlob() const {
    int unclaimed = 0;
    // The count precedes the records in the chunk, so it is taken first, with the same test the
    // writing loop uses to skip.
    for (const cReward* r : mRewards) unclaimed += r->mClaimed ? 0 : 1;
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kRWDT);
    w.writeInt32(unclaimed);
    for (const cReward* r : mRewards) {
        if (r->mClaimed) continue;
        w.writeInt32(r->mValue);
        w.writeInt32(r->mType);
        w.writeInt32(r->mSource);
    }
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cRewards::saveToConfig() { progressblob::storeInConfig(kBlobName, writeBlob()); }

void cRewards::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kRWDT}, [this](unsigned, cChunkReader& r) {
        // A record is three int32, 12 bytes. The count is read before the remaining bytes are
        // measured: a count of 5 with 24 bytes left becomes 2.
        const int n = progressblob::boundedCount(kBlobName, r, r.readInt32(), 12);
        for (int i = 0; i < n; ++i) {
            // Read into locals one by one, in the order writeBlob uses; as call arguments their
            // order would be unspecified.
            const int32_t value = r.readInt32();
            const int32_t type = r.readInt32();
            const int32_t source = r.readInt32();
            addReward(type, source, value);
        }
    });
}

void cRewards::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
}
