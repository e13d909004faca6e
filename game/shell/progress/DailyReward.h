// The daily reward: a gift of coins that becomes due after a wait that grows
// with each gift taken (5 minutes, 15 minutes, 1 hour, 3 hours, then 8 hours).
// When it is due and the player is in a menu, a full-screen "GIFT" layer
// shows a shaking loot box; a tap opens it, "CLAIM PRIZE" (or a second tap on
// the box) pays the coins and starts the next wait. The wait runs by wall-clock
// time (cWallClock) and only once the tutorial is complete. Saved as the
// progress blob "DailyRewardData". Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "gui/GuiEvent.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cButton;
class cWidget;
}  // namespace Orvo

class cDailyReward : public cSingleton<cDailyReward>, public Orvo::cWeakPtrBase {
public:
    static constexpr const char* kBlobName = "DailyRewardData";
    // The gift layer's tag under the GUI root, and the missions panel's, under
    // which no gift is shown.
    static constexpr int32_t kLayerTag = 1012;
    static constexpr int32_t kMissionsPanelTag = 1002;
    static constexpr int32_t kClaimButtonTag = 1000;
    static constexpr int32_t kLidTag = 1003;
    static constexpr int32_t kBaseTag = 1004;
    static constexpr int32_t kCoinsLabelTag = 1005;
    static constexpr int32_t kHintLabelTag = 1006;
    static constexpr int32_t kLayerZOrder = 2147483647;
    static constexpr int32_t kFirstWait = 300;

    // Reference time now, 300 s to wait, a gift prepared.
    cDailyReward();
    ~cDailyReward() override;
    cDailyReward(const cDailyReward&) = delete;
    cDailyReward& operator=(const cDailyReward&) = delete;

    // Once: loads the blob and schedules checkInterv every second.
    void init();
    void checkInterv(float dt);
    // The wait after `giftsTaken` gifts (300 s for none or fewer).
    static int32_t getInterval(int32_t giftsTaken);
    // True when (tier, coins) is a gift generateReward can prepare.
    static bool isValidGift(int32_t tier, int32_t coins);

    void generateReward();
    void nextReward();
    void showRewardIfNeeded();
    Orvo::cWidget* createLootBox(int32_t tier);
    void openRewardBox(Orvo::cWidget* box);
    void onButtonPressed(Orvo::cButton* button);
    // Removes the gift layer and pays its coins; false (nothing paid) when no layer is up.
    bool close();
    // The layer's background: swallows every event.
    bool EventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    // What taking a gift calls to save everything; cApplication::saveConfig unless changed.
    typedef void (*SaveFunction)();
    static void setSaveFunction(SaveFunction save) { msSave = save; }

    bool isInitialised() const { return mInitialised; }
    int64_t getReferenceTime() const { return mReferenceTime; }
    int32_t getRemaining() const { return mRemaining; }
    int32_t getCoins() const { return mCoins; }
    int32_t getTier() const { return mTier; }
    int32_t getGiftsTaken() const { return mGiftsTaken; }

private:
    void showGift();

    bool mInitialised = false;
    int64_t mReferenceTime = 0;
    int32_t mRemaining = kFirstWait;
    int32_t mCoins = 0;
    int32_t mTier = 1;
    int32_t mGiftsTaken = 0;
    bool mScheduled = false;

    static SaveFunction msSave;
};
