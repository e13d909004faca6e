// The player's missions: up to three active ones, one per difficulty (slot 0
// easy, 1 medium, 2 hard), drawn from the pool of "etc/missions.xml". The run
// reports progress by mission type; a mission that reaches its target is
// announced with a banner during the run, pays its coins, and is replaced by a
// new mission of the same difficulty at the next refresh (the missions panel
// after a run, or a reroll). Progress is saved as the progress blob
// "MissionData". Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "Core/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvo {
class cDockLayout;
class cGuiFiniteTimeAction;
class cLabel;
class cSprite;
class cWidget;
}  // namespace Orvo

struct eMissionTypes {
    enum Enum : int32_t {
        Score = 0,
        ScoreInRun = 1,
        Coins = 2,
        CoinsInRun = 3,
        RunsFinished = 4,
        Distance = 5,
        DistanceInRun = 6,
        Speeding = 7,
        SpeedingInRun = 8,
        OneLane = 9,
        OneLaneInRun = 10,
        Overtakes = 12,
        OvertakesInRun = 13,
        Oncoming = 14,
        OncomingInRun = 15,
        NearMisses = 17,
        NearMissesInRun = 18,
        WordGames = 19,
        WordGamesInRun = 20,
        SpeedingTime = 21,
        SpawnPointsKind1 = 22,
        SpawnPointsKind1InRun = 23,
        SpawnPointsKind0 = 24,
        SpawnPointsKind0InRun = 25,
        HelicopterRides = 26,
        TrailerRides = 27,
        TrailerHits = 28,
        None = 29,
    };
};

struct eMissionDifficulty {
    enum Enum : int32_t { Easy = 0, Medium = 1, Hard = 2 };
};

struct eUpdateMissionType {
    enum Enum : int32_t { Set = 0, Increase = 1 };
};

struct cMissionReward {
    int32_t mType = 0;
    int32_t mValue = 0;  // coins
};

// The texts of one mission type: the text format takes the target, the
// status format what is left and the target (each through %d).
struct cMissionText {
    int32_t mType = eMissionTypes::None;
    std::string mText = "Unknown";
    std::string mStatus = "Unknown";
};

class cMission {
public:
    cMission() = default;
    cMission(const cMission&) = delete;
    cMission& operator=(const cMission&) = delete;

    // Progress plus the value, at most the target; whether the target is reached.
    bool increase(int32_t value);
    // Progress becomes the value, at most the target; whether the target is reached.
    bool setToValue(int32_t value);
    // Progress 0, not announced.
    void reset();
    // Resets a one-run mission that has not reached its target.
    void resetIfOneRunMission();
    bool isCompleted() const { return mProgress >= mTarget; }

    // Room for any display text of the missions file's (a longer one is cut).
    static constexpr size_t kMissionStrRoom = 256;
    // The display text, written into `out` of `room` bytes (cut to fit) and
    // returned: the type's text and (when asked) its status, upper-cased; with
    // a leading dash when asked; coloured for the panel (with "(DONE)" when
    // done) or plain, ending with the reward "o%d".
    const char* getMissionStr(char* out, size_t room, bool withStatus, bool dash, bool coloured, bool done) const;

    int32_t mType = eMissionTypes::None;
    int32_t mDifficulty = eMissionDifficulty::Medium;
    int32_t mProgress = 0;
    int32_t mTarget = 0;
    bool mOneRun = false;
    int32_t mId = 0;
    bool mAnnounced = false;  // not saved
    std::unique_ptr<cMissionReward> mReward;
};

class cMissionData : public cSingleton<cMissionData> {
public:
    static constexpr const char* kBlobName = "MissionData";
    static constexpr const char* kFile = "etc/missions.xml";
    static constexpr int kSlots = 3;
    static constexpr int32_t kPanelTag = 1002;
    static constexpr int32_t kPanelZOrder = 10;
    static constexpr int32_t kFillerTag = 666;
    static constexpr float kBannerInterval = 3.0f;
    static constexpr float kBannerTime = 3.1f;
    static constexpr float kSoundDelay = 0.5f;
    static const char* const kBannerImage;  // "images/HUD/HUD_mission_completed.png"
    static const char* const kFont;         // "fonts/font_small.fnt"

    // Fills and caches sound slot 18 ("missiondone") when the sound bank has
    // no such slot yet.
    cMissionData();
    // Returns the completed missions to the pool and frees everything.
    ~cMissionData();
    cMissionData(const cMissionData&) = delete;
    cMissionData& operator=(const cMissionData&) = delete;

    // Reads the texts and the pool from the file through the file manager;
    // false when it is missing or does not parse.
    bool initWithFile(const char* path);
    bool initWithMemory(const void* data, unsigned size, const char* name);
    // Whether a file was read (a store without one keeps its saved blob).
    bool isDataLoaded() const { return mDataLoaded; }

    // Writes "MissionData": a pair per slot, id -1 for an empty one. Without
    // a loaded file the stored blob stays.
    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists: the saved slots, then a refresh that pays nothing.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    // Every active, unfinished mission of the type: increased (mode 1) or set (mode 0).
    // Free-ride runs report too: the run leaves out what must not count there.
    void updateMission(int32_t type, int32_t value, eUpdateMissionType::Enum mode);
    void resetOnRoundMissions();
    bool hasCompletedMissions() const;
    cMission* getMissionById(int32_t id) const;
    cMission* getMission(int index) const;
    cMissionText* getMissiontextForType(int32_t type) const;

    // Completed missions leave their slots (a completed one no banner
    // announced is paid now, as the banner would), then each empty slot draws
    // a mission of its difficulty.
    void refreshMissions();
    // A pool mission of the difficulty whose type no slot holds, taken out of
    // the pool (lrand48 picks); null when there is none.
    cMission* getRandomMission(int32_t difficulty);
    // Every active mission reset and returned to the pool.
    void DebugMissionReset();
    // Every completed mission reset and returned to the pool.
    void clearCompleted();

    // The completion banner: every 3 s (at once for dt <= 0) the completed,
    // unannounced mission of the highest slot is announced and paid.
    void update(float dt);
    // Makes the banners a run shows (one per slot) with their actions, so that
    // announcing a mission makes nothing; a banner is shown again once its
    // last one has left the screen. Needs the GUI; kept until dropBanners.
    void keepBanners();
    void dropBanners();

    void clearNew() { mNewMissions.clear(); }
    const std::vector<cMissionReward*>& getRewards() const { return mPendingRewards; }
    void addReward(cMissionReward* reward);
    // Forgets the rewards waiting to be shown (the end of a run).
    void clearRewards() { mPendingRewards.clear(); }

    // The missions panel: a 960x640 layout (tag 1002, z 10) under the GUI
    // root with the list of the slots over the results window (or an empty
    // 727x219 widget when bare). With animateCompleted the completed lines
    // leave, the slots are refreshed, the new missions fade in and the config
    // is saved. Returns the window (callers may take it out of its parent).
    Orvo::cWidget* ShowMissionsPanel(bool animateCompleted, bool withStatus, bool unused, bool withWordGame, bool bare);
    // The list for the shared missions panel (727x219, anchored in its
    // middle): the lines fade in after `delay`, completed ones are ticked and
    // leave, the slots are refreshed and the new missions slide in.
    Orvo::cWidget* GetMissionsNode(float delay, Orvo::cWidget* parent);

    // The missions panel's layout: a panel shown in the previous one is hidden.
    void setDockLayout(Orvo::cDockLayout* layout);
    // Removes the panel (tag 1002) from the GUI root and forgets the layout.
    void HideMissionPanel();
    Orvo::cDockLayout* getDockLayout() const { return mPanelLayout.get(); }
    Orvo::cWidget* getPanelContent() const { return mPanelContent.get(); }

    const std::vector<cMission*>& getPool() const { return mPool; }
    const std::vector<cMission*>& getNewMissions() const { return mNewMissions; }
    const std::vector<cMission*>& getCompleted() const { return mCompleted; }
    const std::vector<cMissionText*>& getTexts() const { return mTexts; }
    float getBannerTimer() const { return mBannerTimer; }

private:
    // A completion banner: the layer over the screen, the picture, its two
    // lines, and the action each runs.
    struct sBanner {
        Orvo::shared_ptr<Orvo::cDockLayout> layer;
        Orvo::shared_ptr<Orvo::cSprite> picture;
        Orvo::shared_ptr<Orvo::cLabel> title;
        Orvo::shared_ptr<Orvo::cLabel> line;
        Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction> layerAction;
        Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction> pictureAction;
        Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction> titleAction;
        Orvo::shared_ptr<Orvo::cGuiFiniteTimeAction> lineAction;
    };
    static sBanner makeBanner();
    // A kept banner no longer on the screen, or null.
    sBanner* idleBanner();

    void refresh(bool payUnannounced);
    void pay(cMission* mission);
    void showBanner(const cMission* mission);
    bool typeIsActive(int32_t type) const;

    Orvo::weak_ptr<Orvo::cDockLayout> mPanelLayout;
    Orvo::weak_ptr<Orvo::cWidget> mPanelContent;
    float mBannerTimer = 0.0f;
    cMission* mSlots[kSlots] = {nullptr, nullptr, nullptr};  // owned
    std::vector<cMission*> mPool;                            // owned
    std::vector<cMission*> mNewMissions;                     // borrowed, may hold nulls
    std::vector<cMission*> mCompleted;                       // owned
    std::vector<cMissionReward*> mAllRewards;                // owned
    std::vector<cMissionReward*> mPendingRewards;            // borrowed from the moved-out missions
    std::vector<cMissionText*> mTexts;                       // owned
    std::vector<sBanner> mBanners;                           // kept for reuse
    bool mDataLoaded = false;
};
