// The reward boxes: ClaimRewards shows one message box per unclaimed reward,
// the next when the player closes the last, none once all are claimed.
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Rewards.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

using namespace Orvo;

namespace {

// Plays through the reward boxes with taps and stepped time on the kit fixture's widget tree. The
// helpers find the open box among the root's children and read its text. The test queues two
// rewards, calls ClaimRewards once and closes box after box.
class RewardsBox : public kittest::KitFixture {
protected:
    cMessageBox* shownBox() const {
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            auto* box = dynamic_cast<cMessageBox*>(c.get());
            // A box that is closing can still be among the children, so it is passed over in
            // favour of the next one.
            if (box && !box->isClosing()) return box;
        }
        return nullptr;
    }
    static std::string textOf(cMessageBox* box) {
        // The text may sit in either of two label types under the same tag, so both are tried;
        // with neither, the result is empty.
        auto* text = box->getBox()->getChildByTag<cMultiLabel>(cMessageBox::kTextTag);
        if (text) return text->getLocalizedText();
        auto* label = box->getBox()->getChildByTag<cLabel>(cMessageBox::kTextTag);
        return label ? label->getLocalizedText() : "";
    }
};

TEST_F(RewardsBox, EachUnclaimedRewardGetsItsBoxOneAfterTheOther) {
    cRewards rewards;
    rewards.addMissionReward(eRewardTypes::Coins, 25);
    rewards.addWordGameReward(eRewardTypes::Coins, 6);
    rewards.ClaimRewards();
    const char* expected[] = {"CONGRATULATIONS! YOU GAINED o 25 FROM A COMPLETED MISSION.",
                              "CONGRATULATIONS! YOU GAINED o 6 FROM A COMPLETED WORD GAME."};
    for (const char* text : expected) {
        // Time has to pass before the next box is looked for, also after the tap that closed the
        // last one.
        stepFor(0.3f);
        cMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(textOf(box), text);
        ASSERT_EQ(box->getButtons().size(), 1u);
        tap(box->getButtons()[0]);
        // Read right after the tap, before time is stepped again, while the pointer to the box is
        // still good.
        EXPECT_EQ(box->getResult(), 0);
    }
    EXPECT_FALSE(rewards.hasUnClaimedReward());
    // Gives an unwanted third box time to appear before its absence is checked.
    stepFor(0.5f);
    EXPECT_EQ(shownBox(), nullptr);
    rewards.ClaimRewards();  // nothing left
    EXPECT_EQ(shownBox(), nullptr);
}

}  // namespace
