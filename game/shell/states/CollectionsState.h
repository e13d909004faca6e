// The game state "collections": over the collections row it shows the card
// row that marks the current collection, the prize-box button with its
// purchase question and the free-coins offer. A pick in the row (or a card)
// opens the garage on that collection. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cButton;
class cDockLayout;
class cSprite;
class cWidget;
}  // namespace Orvo
class cGameWorldCollections;
class cMessageBox;

class cGSCollections : public Orvo::IBaseState {
public:
    struct eTag {
        enum Enum : int32_t { Back = 0, PrizeBox = 1, Cards = 10 };
    };
    struct eAnswer {
        enum Enum : int32_t { Yes = 2, No = 3, GetCoins = 7, VideoReward = 8, NotEnoughOk = 9 };
    };
    static const char* const kCardSelected;     // "images/collection/collection_card_selected.png"
    static const char* const kCardNotSelected;  // "images/collection/collection_card_not_selected.png"

    cGSCollections() = default;
    ~cGSCollections() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onLoadingFinished() {}

    void onButtonPressed(Orvo::cButton* button);
    void onMessageBoxFinished(cMessageBox* box);
    void onRewardedVideoCompleted(bool completed);

    cGameWorldCollections* getScene() const { return mScene; }
    Orvo::cDockLayout* getLayer() const { return mLayer; }
    const std::vector<Orvo::cSprite*>& getCards() const { return mCards; }
    const std::vector<bool>& getSelectedBits() const { return mSelected; }

private:
    cGameWorldCollections* mScene = nullptr;  // owned
    Orvo::cDockLayout* mLayer = nullptr;
    std::vector<Orvo::cWidget*> mExtraWidgets;
    std::vector<Orvo::cSprite*> mCards;
    std::vector<bool> mSelected;
    uint8_t mPrizeTutorial = 0;
    float mPrizeTutorialTime = 0.0f;
};
