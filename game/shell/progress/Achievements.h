// Long-term goals from "etc/achievements.xml": each has a type the run and
// the collections report progress for, a target and its id on the online
// games service. A finished one is announced once through the banner queue
// and unlocked on the service when the results upload. Progress is saved as
// the progress blob "AchievementData". Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

class cAchievement {
public:
    static cAchievement* create(int32_t type, const char* id, const char* name, int32_t target, bool oneRound);

    // Sets the fields; the name is stored upper-cased.
    void init(const char* id, const char* name, int32_t target, bool oneRound);
    // Progress plus the value, at most the target.
    void increase(int32_t value);
    // Progress becomes the value, at most the target (it may go down).
    void set(int32_t value);
    void reset() { mProgress = 0; }

    // Progress over target (0 for a target of 0).
    float getStatus() const;
    // The status is exactly 1: a target of 0 never finishes.
    bool isFinished() const;
    bool isOneRound() const { return mOneRound; }

    std::string mId = "none";
    int32_t mTarget = 0;
    int32_t mProgress = 0;
    std::string mName = "unknown";
    bool mAnnounced = false;
    bool mOneRound = false;
    int32_t mType = 0;  // eAchiTypes
};

struct eAchiTypes {
    enum Enum : int32_t {
        Distance = 1,
        Overtakes = 2,
        Overtakes2 = 3,
        Coins = 4,
        NearMisses = 11,
        NearMisses2 = 12,
        HelicopterRides = 13,
        TrailerRides = 14,
        CrossingHits = 15,
        CrossingHits2 = 16,
        ObstacleDeaths = 17,
        Score = 18,
    };
};

struct eUpdateAchievementType {
    enum Enum : int32_t { Increase = 0, Set = 1 };
};

class cAchievements : public cSingleton<cAchievements> {
public:
    static constexpr const char* kBlobName = "AchievementData";
    static constexpr const char* kFile = "etc/achievements.xml";
    // The child element that holds an achievement's id on this platform's service.
    static constexpr const char* kPlatform = "GooglePlay";
    static constexpr float kAnnounceInterval = 0.5f;

    cAchievements();
    ~cAchievements();
    cAchievements(const cAchievements&) = delete;
    cAchievements& operator=(const cAchievements&) = delete;

    // Reads the file through the file manager; false when it is missing or
    // does not parse. An entry without an id of this platform ends the
    // reading (logged); the ones before it stay.
    bool init(const char* path);
    bool initWithMemory(const void* data, unsigned size, const char* name);
    // Whether a file was read (a store without one keeps its saved blob).
    bool isDataLoaded() const { return mDataLoaded; }

    void addAchievement(cAchievement* achievement);
    // Every unfinished achievement of the type: increased (mode 0) or set (any other mode).
    void updateAchievements(int32_t type, int32_t value, int32_t mode);
    void resetOnRoundAchievements();
    // Announces the first finished, unannounced achievement once more than
    // half a second has gathered since the last check.
    void update(float dt);
    void announceCompletion(cAchievement* achievement);
    cAchievement* getAchievementByID(const char* id) const;
    // Unlocks every finished achievement on the games service.
    void uploadToSocialPlatform() const;
    // Each complete collection not counted yet raises its achievement type by one.
    void updateCollectionAchievements();
    // The achievement type a collection id (1 to 9) counts for, 0 for none.
    static int32_t collectionAchievementType(int32_t collectionId);

    // Writes "AchievementData"; without a loaded file the stored blob stays.
    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists: saved progress; one saved as finished counts as announced.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    void DEBUG_announceCompletion();
    void DEBUG_ResetAll();

    const std::vector<cAchievement*>& getAchievements() const { return mAchievements; }
    float getTimer() const { return mTimer; }

private:
    std::vector<cAchievement*> mAchievements;  // owned, file order
    float mTimer = 0.0f;
    bool mDataLoaded = false;
};
