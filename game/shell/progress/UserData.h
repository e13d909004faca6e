// The player's own state between runs and during a run: coins, the selected
// car and theme, the unlocked cars and themes as last saved, the two HUD
// control layouts, the options and the counters of a run. Saved as the
// progress blob "UserData" (and handed to the cloud-save service); a copy
// delivered by the cloud waits as "UserDataFromCloud" until the player merges
// or discards it. Users read and write the fields directly. Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "Core/math/Math.h"

#include <cstdint>
#include <vector>

class cCloudSaveData;

struct eControlScheme {
    enum Enum { Touch = 0, TiltTouch = 1, Count = 2 };
};

struct eControlButtons {
    enum Enum { Left = 0, Right = 1, Accelerator = 2, Brake = 3, Horn = 4, Count = 5 };
};

class cUserData : public cSingleton<cUserData> {
public:
    static constexpr const char* kBlobName = "UserData";
    static constexpr const char* kCloudBlobName = "UserDataFromCloud";
    static constexpr const char* kCloudSalt = "vR7c";

    // What the merge calls to save everything; cApplication::saveConfig unless changed.
    typedef void (*SaveFunction)();

    cUserData();
    ~cUserData();

    // Creates the cloud-save service when there is none, resets the layouts
    // and reads the blob "UserData" of the config store.
    void loadFromConfig();
    // Reads a "UserData" blob over the current values (the layouts are not reset).
    void loadFromBlob(const void* data, unsigned size);
    // Writes the blob "UserData" and hands the same bytes to the cloud-save service.
    void saveToConfig();
    // The "UserData" blob as saveToConfig writes it.
    std::vector<unsigned char> writeBlob() const;

    void newSession();
    void endSession();

    Orvo::vec2 getControlButtonPosition(eControlScheme::Enum scheme, eControlButtons::Enum button) const;
    void setControlButtonPosition(eControlScheme::Enum scheme, eControlButtons::Enum button, const Orvo::vec2& pos);
    void resetControlScheme(eControlScheme::Enum scheme);
    int32_t getCurrentControlScheme() const { return mCurrentControlScheme; }
    void setCurrentControlScheme(int32_t scheme) { mCurrentControlScheme = scheme; }

    bool hasUnmergedDataFromCloud() const;
    // Merges the cloud copy into the local values, removes it, lets the
    // collections and themes apply the merged unlocks and then saves. True
    // when there was a cloud copy.
    bool mergeDataFromCloud();
    // The merge's rules over a blob's bytes.
    void mergeBlob(const void* data, unsigned size);
    void discardDataFromCloud();

    static void onCloudSaveChanged();
    static void onCloudSaveReceived(cCloudSaveData* data);

    static void setSaveFunction(SaveFunction save) { msSave = save; }

    uint8_t mAutoDrive = 0;
    uint8_t mNoTraffic = 0;
    uint8_t mNoAIHit = 0;
    std::vector<int32_t> mUnlockedCars;
    std::vector<int32_t> mUnlockedThemes;
    int32_t mSelectedCar = 0;
    int32_t mGarageCollectionRequest = -1;
    int32_t mSelectedTheme = 0;
    uint8_t mFreeRide = 0;
    Orvo::vec2 mControlButtons[eControlScheme::Count][eControlButtons::Count];
    int32_t mCurrentControlScheme = 1;
    int32_t mControlMethod = 0;
    uint8_t mReview = 0;
    int32_t mRunScore = 0;
    int32_t mCoins = 0;
    int32_t mRunCoins = 0;
    uint8_t mSpeedUnitKmh = 1;
    uint8_t mAutoAccelerate = 0;
    float mCarrierDistance = 0.0f;
    int32_t mViewerCar = -1;
    uint8_t mTwoWay = 0;
    uint8_t mCrashGift = 0;
    int32_t mCrashCount = 0;
    uint8_t mControlHint = 0;

private:
    static SaveFunction msSave;
};
