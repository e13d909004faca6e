// The player's local best per leaderboard: the high score of each run mode
// and the number of completed word games. The mode chosen before a run makes
// one board current; the run reports its final score to it, and the results
// upload every best to the online games service. Saved as the progress blob
// "LeaderboardData". Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

struct eLbType {
    enum Enum : int32_t { None = 0, Highscore = 2, Normal = 4, TwoWay = 5, FreeRide = 6, WordGames = 7 };
};

class cLeaderboard {
public:
    static cLeaderboard* create(const char* platformId, const char* name, int32_t type);

    std::string mName = "unknown";
    std::string mPlatformId;  // kLocalOnly for a board the service does not know
    int32_t mBest = 0;
    int32_t mType = 0;  // eLbType
};

class cLeaderboards : public cSingleton<cLeaderboards> {
public:
    static constexpr const char* kBlobName = "LeaderboardData";
    static constexpr const char* kLocalOnly = "nope";
    // The games service's ids of the one-way, two-way and word-game boards.
    static constexpr const char* kNormalBoardId = "CgkIorvoLBnormal";
    static constexpr const char* kTwoWayBoardId = "CgkIorvoLBtwoway";
    static constexpr const char* kWordGamesBoardId = "CgkIorvoLBwords";

    // Current type none and the five fixed boards.
    cLeaderboards();
    ~cLeaderboards();
    cLeaderboards(const cLeaderboards&) = delete;
    cLeaderboards& operator=(const cLeaderboards&) = delete;

    // Current type none and the five fixed boards (any others are dropped).
    void init();
    // Appends unless the same board is listed (takes ownership when added).
    void addLeaderboard(cLeaderboard* board);

    // Every board of the type keeps the larger of its best and the value; a
    // negative value clears the best.
    void updateLeaderboard(int32_t type, int32_t value);
    // The same on the current type; nothing while none is current.
    void updateCurrentLeaderboard(int32_t value);
    // The best of the first board of the type (0 when none).
    int32_t getRecord(int32_t type) const;
    int32_t getRecordForCurrent() const;
    cLeaderboard* getLeaderboardById(const char* platformId) const;
    // Every board with a best above 0, in order, to the games service.
    void uploadToSocialPlatform() const;

    void setCurrentType(int32_t type) { mCurrentType = type; }
    int32_t getCurrentType() const { return mCurrentType; }
    const std::vector<cLeaderboard*>& getLeaderboards() const { return mBoards; }

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists. The k-th saved best of a platform id goes to
    // the k-th board with that id (the local boards share one) and raises it
    // to the saved value.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

private:
    int32_t mCurrentType = eLbType::None;
    std::vector<cLeaderboard*> mBoards;  // owned
};
