// Rewards the player has earned but not yet seen credited: the coins of a
// completed mission or word game. The coins reach the user data when they are
// earned; this queue only drives the run HUD's coin fly-in, which claims one
// reward of each source per frame. Unclaimed rewards are saved as the
// progress blob "RewardData". Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

class cMessageBox;

struct eRewardTypes {
    enum Enum : int32_t { Coins = 0, PrizeBoxTicket = 1 };
};

struct eRewardSource {
    enum Enum : int32_t { WordGame = 1, Mission = 2, DailyReward = 3 };
};

class cReward {
public:
    cReward(int32_t value, int32_t type, int32_t source) : mValue(value), mType(type), mSource(source) {}

    void Claim() { mClaimed = true; }
    // "YOU GAINED o 25 FROM A COMPLETED MISSION." and the like.
    std::string toString() const;

    int32_t mValue;
    int32_t mType;    // eRewardTypes
    int32_t mSource;  // eRewardSource
    bool mClaimed = false;
};

class cRewards : public cSingleton<cRewards> {
public:
    static constexpr const char* kBlobName = "RewardData";
    // Rewards made with the queue: earning up to this many makes nothing.
    static constexpr size_t kRoom = 32;

    cRewards();
    ~cRewards();
    cRewards(const cRewards&) = delete;
    cRewards& operator=(const cRewards&) = delete;

    void addReward(int32_t type, int32_t source, int32_t value);
    void addMissionReward(int32_t type, int32_t value) { addReward(type, eRewardSource::Mission, value); }
    void addWordGameReward(int32_t type, int32_t value) { addReward(type, eRewardSource::WordGame, value); }

    bool hasUnClaimedReward() const;
    // Claims the first unclaimed reward of the source (or of any source); null when none.
    cReward* claimReward(int32_t source);
    cReward* claimReward();

    // Claims the first unclaimed reward and shows it in a message box; when
    // the box closes, the next one follows. Nothing when none is left.
    void ClaimRewards();

    // Writes the unclaimed rewards as the blob "RewardData".
    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists: its rewards appended as unclaimed ones.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    const std::vector<cReward*>& getRewards() const { return mRewards; }

private:
    static void onMessageBoxClosed(cMessageBox* box);

    std::vector<cReward*> mRewards;  // owned, in the order added; claimed ones stay
    std::vector<cReward*> mSpare;    // owned, made with the queue, taken by addReward
};
