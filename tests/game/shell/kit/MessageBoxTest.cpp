// The message box over the recording renderer on a fixed clock: its answer
// and the order of answer and fade-out, one answer per box however often it
// is tapped while it fades, the button row's placement, the default "OK" and
// the back key, and the input it keeps from the screen beneath.
#include "game/shell/kit/MessageBox.h"

#include "game/shell/kit/ButtonNormal.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvo;
using widgettest::key;

namespace {

cLocalizedString text(const char* t) { return cLocalizedString(t, false); }

struct Answer {
    int result = -2;
    float opacity = -1;
    bool inTree = false;
    size_t actions = 0;
};

class MessageBoxTest : public kittest::KitFixture {
protected:
    void onClosed(cMessageBox* box) {
        Answer a;
        a.result = box->getResult();
        a.opacity = box->getOpacity();
        a.inTree = box->getParent() == root;
        a.actions = box->getActionCount();
        answers.push_back(a);
    }
    cMessageBox* makeBox(float offset = 0) {
        cMessageBox* box = new cMessageBox(text("SURE?"), text("Spend 100 coins?"), eMessageBoxType::Centred, offset);
        box->mOnClosed.addHandler(Orvo::cEvent<cMessageBox*>::Handler(this, &MessageBoxTest::onClosed),
                                  &gDummyEventTarget);
        return box;
    }
    std::vector<Answer> answers;
};

TEST_F(MessageBoxTest, AnswersOnceWithThePressedTagBeforeItFadesAndLeaves) {
    cMessageBox* box = makeBox();
    cButton* yes = box->addButton(7, text("YES"), 97);
    box->addButton(8, text("NO"), cMessageBox::kBackKey);
    box->show();
    shared_ptr<cWidget> hold(box);
    EXPECT_EQ(box->getParent(), root);
    EXPECT_EQ(root->getChildren().back().get(), box);  // on top of everything
    stepFor(0.3f);  // faded in
    EXPECT_FLOAT_EQ(box->getOpacity(), 1.0f);

    tap(yes);
    ASSERT_EQ(answers.size(), 1u) << log.dump();
    EXPECT_EQ(answers[0].result, 7);
    EXPECT_TRUE(answers[0].inTree);
    EXPECT_FLOAT_EQ(answers[0].opacity, 1.0f);
    EXPECT_EQ(answers[0].actions, 0u);  // the fade-out starts after the handlers
    EXPECT_GT(box->getActionCount(), 0u);

    // Within the fade a second tap, the back key and the main key answer nothing.
    step();
    tap(yes);
    push(key(cMessageBox::kBackKey));
    push(key(97));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(box->getResult(), 7);
    stepFor(0.25f);
    EXPECT_EQ(box->getParent(), nullptr);  // removed at the end of its fade
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(MessageBoxTest, ButtonRowsArePlacedByTheirCount) {
    const float w = kittest::kBoxW;
    for (int n = 1; n <= 3; ++n) {
        cMessageBox* box = makeBox();
        shared_ptr<cWidget> hold(box);
        for (int i = 0; i < n; ++i) box->addButton(i, text("B"));
        const float step = w * 0.9f / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            cButton* b = box->getButtons()[static_cast<size_t>(i)];
            EXPECT_FLOAT_EQ(b->getPosition().x, (static_cast<float>(i) + 0.5f) * step + w * 0.05f) << n << " " << i;
            EXPECT_FLOAT_EQ(b->getPosition().y, 50.0f) << n;
            EXPECT_FLOAT_EQ(b->getScaleXY().x, n >= 3 ? 0.8f : 1.0f) << n;
            EXPECT_EQ(b->getTag(), i);
            EXPECT_EQ(b->getParent(), box->getBox());
        }
        if (n == 1) {
            EXPECT_FLOAT_EQ(box->getButtons()[0]->getPosition().x, w / 2);
        }
        // The free-coins row: the same, 35 units further left.
        box->freeCoinsLayout();
        EXPECT_FLOAT_EQ(box->getButtons()[0]->getPosition().x, 0.5f * step + w * 0.05f - 35.0f) << n;
    }
    // A row across the middle is not scaled.
    cMessageBox* box = makeBox();
    shared_ptr<cWidget> hold(box);
    for (int i = 0; i < 3; ++i) box->addButtonCenter(i, new cButtonNormal(text("C")), cMessageBox::kKeepKey);
    for (cButton* b : box->getButtons()) {
        EXPECT_FLOAT_EQ(b->getPosition().y, kittest::kBoxH / 2);
        EXPECT_FLOAT_EQ(b->getScaleXY().x, 1.0f);
    }
    // The quit dialog's offset lifts the box by 50.
    EXPECT_EQ(box->getBox()->getPosition(), sGuiVec2(480, 320));
    cMessageBox* lifted = makeBox(50);
    shared_ptr<cWidget> holdLifted(lifted);
    EXPECT_EQ(lifted->getBox()->getPosition(), sGuiVec2(480, 370));
}

TEST_F(MessageBoxTest, ABoxWithoutButtonsGetsOkWhichTheBackKeyPresses) {
    cMessageBox* box = makeBox();
    box->show();
    shared_ptr<cWidget> hold(box);
    ASSERT_EQ(box->getButtons().size(), 1u);
    cButton* ok = box->getButtons()[0];
    EXPECT_STREQ(ok->getText(), "OK");
    EXPECT_EQ(ok->getTag(), 0);
    EXPECT_EQ(ok->getKey(), cMessageBox::kBackKey);
    stepFor(0.3f);
    push(key(cMessageBox::kBackKey));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, 0);
}

TEST_F(MessageBoxTest, TheBackKeyClosesABoxWithANoButtonAndKeysLeaveTheOthersAlone) {
    cMessageBox* box = makeBox();
    box->addButton(1, text("YES"));  // default binding: no key
    box->addButton(2, text("NO"), cMessageBox::kBackKey);
    box->show();
    shared_ptr<cWidget> hold(box);
    stepFor(0.3f);
    push(key(97));
    EXPECT_TRUE(answers.empty());
    push(key(cMessageBox::kBackKey));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, 2);
}

TEST_F(MessageBoxTest, NothingBeneathGetsInputWhileTheBoxIsShownOrFading) {
    cButtonNormal* beneath = new cButtonNormal(text("PLAY"));
    beneath->setPosition(sGuiVec2(480, 320));
    beneath->setKey(cMessageBox::kBackKey);
    root->addChild(beneath, 5);
    int pressed = 0, touched = 0;
    struct Counter : cWeakPtrBase {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void on(cButton*) { ++*n; }
    } pressCounter(&pressed), touchCounter(&touched);
    beneath->mOnPressed.addHandler(&pressCounter, &Counter::on);
    beneath->mOnTouchDown.addHandler(&touchCounter, &Counter::on);

    cMessageBox* box = makeBox();
    cButton* far = box->addButton(3, text("X"));
    box->show();
    shared_ptr<cWidget> hold(box);
    stepFor(0.3f);
    // A touch in the dimmed area (over the button beneath), and a move.
    const sGuiVec2 p = centreOf(beneath);
    push(widgettest::touch(eGuiEventType::TouchBegin, 1, p.x + 250, p.y + 250));
    push(widgettest::touch(eGuiEventType::TouchEnd, 1, p.x + 250, p.y + 250));
    tap(far);
    ASSERT_EQ(answers.size(), 1u);
    // Fading: the back key still stops at the box.
    push(key(cMessageBox::kBackKey));
    tap(beneath);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(touched, 0);
    stepFor(0.3f);
    ASSERT_EQ(box->getParent(), nullptr);
    tap(beneath);
    EXPECT_EQ(pressed, 1);
}

TEST_F(MessageBoxTest, AConversationRevealsTwentyCharactersASecond) {
    cMessageBox* box = new cMessageBox(text("RADIO"), text("Keep left, the road narrows ahead."), eMessageBoxType::Conversation, 0);
    box->show();
    shared_ptr<cWidget> hold(box);
    cMultiLabel* line = box->getBox()->getChildByTag<cMultiLabel>(cMessageBox::kTextTag);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getAlignment(), eMultiLabelAlign::Left);
    line->setFont(font.get());
    line->setMaxWidth(10000);
    auto drawn = [&] {
        const std::vector<widgettest::Draw> draws = drawOnly(line);
        return draws.empty() ? 0u : draws.back().count / 4;
    };
    EXPECT_EQ(drawn(), 0u);
    stepFor(0.525f);  // 32 frames: 10.7 characters' time
    EXPECT_EQ(drawn(), 10u);
    stepFor(5.0f);
    EXPECT_EQ(drawn(), 34u);  // the whole text
    // The centred type shows everything at once, centred.
    cMessageBox* plain = makeBox();
    shared_ptr<cWidget> holdPlain(plain);
    EXPECT_EQ(plain->getBox()->getChildByTag<cMultiLabel>(cMessageBox::kTextTag)->getAlignment(), eMultiLabelAlign::Center);
}

}  // namespace
