/*
 * Keeps the player's best value for each of a fixed set of boards, and saves, restores and uploads
 * them. The constructor builds the boards through init, so they exist before a saved blob is
 * loaded into them. During play, updates go by board type, either given or the current one, and
 * can only raise a best unless the value is negative. Saved entries carry the platform id instead
 * of the type, so boards that share an id are told apart by their order.
 */
#include "game/shell/progress/Leaderboards.h"

#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/SocialUploads.h"

#include <algorithm>
#include <map>

using namespace Orvo;

namespace {

const unsigned kLBRD = makeChunkId('L', 'B', 'R', 'D');

}  // namespace

cLeaderboard* cLeaderboard::create(const char* platformId, const char* name, int32_t type) {
    cLeaderboard* board = new cLeaderboard();
    board->mPlatformId = platformId ? platformId : "";
    board->mName = name ? name : "unknown";
    board->mType = type;
    return board;
}

cLeaderboards::cLeaderboards() : cSingleton<cLeaderboards>(this) { init(); }

cLeaderboards::~cLeaderboards() {
    for (cLeaderboard* b : mBoards) delete b;
    mBoards.clear();
}

// Starts over with new boards whose bests are not carried over, and invalidates board pointers
// handed out before. Two boards share kLocalOnly, so their relative order here decides which saved
// best each gets back.
void cLeaderboards::init() {
    mCurrentType = eLbType::None;
    for (cLeaderboard* b : mBoards) delete b;
    mBoards.clear();
    addLeaderboard(cLeaderboard::create(kLocalOnly, "Highscore", eLbType::Highscore));
    addLeaderboard(cLeaderboard::create(kNormalBoardId, "Highscore - Normal", eLbType::Normal));
    addLeaderboard(cLeaderboard::create(kTwoWayBoardId, "Highscore - Two Way", eLbType::TwoWay));
    addLeaderboard(cLeaderboard::create(kWordGamesBoardId, "Completed Word Games", eLbType::WordGames));
    addLeaderboard(cLeaderboard::create(kLocalOnly, "Highscore - Free Ride", eLbType::FreeRide));
}

void cLeaderboards::addLeaderboard(cLeaderboard* board) {
    // The list owns its boards, so the same pointer added twice would be deleted twice.
    if (!board || std::find(mBoards.begin(), mBoards.end(), board) != mBoards.end()) return;
    mBoards.push_back(board);
}

void cLeaderboards::updateLeaderboard(int32_t type, int32_t value) {
    for (cLeaderboard* b : mBoards) {
        if (b->mType != type) continue;
        // A best only rises: 300 after 500 leaves 500. A negative value is the way to reset it to
        // 0.
        b->mBest = value < 0 ? 0 : std::max(b->mBest, value);
    }
}

void cLeaderboards::updateCurrentLeaderboard(int32_t value) {
    if (mCurrentType > 0) updateLeaderboard(mCurrentType, value);
}

int32_t cLeaderboards::getRecord(int32_t type) const {
    for (const cLeaderboard* b : mBoards) {
        if (b->mType == type) return b->mBest;
    }
    return 0;
}

int32_t cLeaderboards::getRecordForCurrent() const { return mCurrentType > 0 ? getRecord(mCurrentType) : 0; }

// For an id shared by several boards this returns the first one added.
cLeaderboard* cLeaderboards::getLeaderboardById(const char* platformId) const {
    if (!platformId) return nullptr;
    for (cLeaderboard* b : mBoards) {
        if (b->mPlatformId == platformId) return b;
    }
    return nullptr;
}

void cLeaderboards::uploadToSocialPlatform() const {
    for (const cLeaderboard* b : mBoards) {
        // Boards without a best yet are not sent.
        if (b->mBest > 0) socialuploads::target().setHighScore(b->mPlatformId.c_str(), b->mBest, 0);
    }
}

std::vector<unsigned char> cLeaderboards::writeBlob() const {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kLBRD);
    w.writeInt32(static_cast<int>(mBoards.size()));
    // Entries are written in list order, which loadFromBlob relies on for boards with the same id.
    for (const cLeaderboard* b : mBoards) {
        w.writeString(b->mPlatformId.c_str());
        w.writeInt32(b->mBest);
    }
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cLeaderboards::saveToConfig() { progressblob::storeInConfig(kBlobName, writeBlob()); }

void cLeaderboards::loadFromBlob(const void* data, unsigned size) {
    // How many saved bests of each id were handed out so far (over all chunks).
    std::map<std::string, int> seen;
    progressblob::readBlob(kBlobName, data, size, {kLBRD}, [this, &seen](unsigned, cChunkReader& r) {
        // An entry takes at least 8 bytes: a padded string and its best.
        const int n = progressblob::boundedCount(kBlobName, r, r.readInt32(), 8);
        for (int i = 0; i < n; ++i) {
            const std::string id = r.readString();
            const int32_t best = r.readInt32();
            // The k-th saved entry of an id goes to the k-th board with that id. The second
            // kLocalOnly entry gets k = 1, passes over "Highscore" at match 0 and lands on
            // "Highscore - Free Ride". An id that no board has is read and dropped.
            const int k = seen[id]++;
            int match = 0;
            for (cLeaderboard* b : mBoards) {
                if (b->mPlatformId != id) continue;
                if (match++ == k) {
                    // Taking the larger value keeps a best reached before the load from being
                    // lowered by an older save.
                    b->mBest = std::max(b->mBest, best);
                    break;
                }
            }
        }
    });
}

void cLeaderboards::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    // Without a saved blob the boards keep the values they have.
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
}
