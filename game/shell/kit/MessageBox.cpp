/*
 * Builds a modal dialog as a small widget tree: a dim sprite below, a box sprite above it, and the
 * title, text and buttons as children of the box. Each added button goes through one attach step,
 * which ties its press to the closing handler, and then the whole row is placed again. Showing the
 * box starts the fade-in and hangs it under the GUI root. A press stores the button's tag as the
 * result, tells the listeners, and starts the fade-out that removes the box.
 */
#include "game/shell/kit/MessageBox.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "gui/GuiManager.h"

using namespace Orvo;

const char* const cMessageBox::kBoxImage = "images/message_box.png";
const char* const cMessageBox::kButtonImage = "images/button_small.png";
const char* const cMessageBox::kTitleFont = "fonts/font_big.fnt";
const char* const cMessageBox::kTextFont = "fonts/font_small.fnt";

namespace {

const float kDimScale = 1000.0f;
const float kDimOpacity = 0.5f;
const float kRowY = 50.0f;
const float kRowWidthShare = 0.9f;
const float kRowMarginShare = 0.05f;
const float kCrowdedScale = 0.8f;  // three or more buttons
const float kFreeCoinsShift = 35.0f;
const float kTitleInset = 20.0f;
const float kTextInset = 120.0f;
const float kTextLeft = 15.0f;
const float kTextWidthShare = 0.95f;

// The text widget of the box, with a limit on the characters it draws (the conversation's reveal).
class cRevealLabel : public cMultiLabel {
public:
    cRevealLabel(const cLocalizedString& text, float width, const char* font) : cMultiLabel(text, width, font) {}
    void setDrawnCharacters(uint32_t n) { mDrawnCharacterLimit = n; }
};

}  // namespace

cMessageBox::cMessageBox(const cLocalizedString& title, const cLocalizedString& text, int32_t type,
                         float verticalOffset)
    : cDockLayout(eDockLayout::FitInsideCentred, sGuiVec2(960, 640), true),
      mType(type),
      mText(text.c_str(), true) {
    setEventHandler(&WidgetEventHandler_ReturnTrue);
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(true);
    // Stays -1 until a button is pressed, so -1 reads as "no answer yet".
    mResult = -1;

    cSprite* dim = new cSprite(gui ? gui->getWhiteImage() : nullptr);
    dim->setScale(kDimScale);
    dim->setColor(sGuiColor3f(1, 1, 1));
    dim->setOpacity(kDimOpacity);
    dim->setPosition(sGuiVec2(160, 240));
    addChild(dim, 0, kDimTag);

    mBox = new cSprite(kBoxImage);
    mBox->setPosition(sGuiVec2(480, 320 + verticalOffset));
    mBox->setActive(true);
    addChild(mBox, 10);
    const sGuiVec2 size = mBox->getContentSize();

    cLabel* titleLabel = new cLabel(title, kTitleFont);
    titleLabel->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    titleLabel->setPosition(sGuiVec2(size.x / 2, size.y - kTitleInset));
    mBox->addChild(titleLabel, 100);

    cRevealLabel* textLabel = new cRevealLabel(mText, size.x * kTextWidthShare, kTextFont);
    textLabel->setAnchorPoint(sGuiVec2(0.0f, 0.5f));
    textLabel->setPosition(sGuiVec2(kTextLeft, size.y - kTextInset));
    textLabel->setAlignment(type == eMessageBoxType::Centred ? eMultiLabelAlign::Center : eMultiLabelAlign::Left);
    mBox->addChild(textLabel, 100, kTextTag);

    mRevealTime = 0;
    if (type == eMessageBoxType::Conversation) {
        // Starts with nothing drawn; updateConversation then raises the limit as time passes.
        textLabel->setDrawnCharacters(0);
        if (gui) gui->getQueue().schedule(cEventQueue::Call(this, &cMessageBox::updateConversation), this, 0, false);
    }
}

cMessageBox::~cMessageBox() = default;

void cMessageBox::updateConversation(float dt) {
    mRevealTime += dt;
    if (cRevealLabel* text = dynamic_cast<cRevealLabel*>(mBox->getChildByTag(kTextTag))) {
        // The cast drops the fraction, so a character appears only once its full time has passed:
        // 0.12 s * 20 = 2.4 draws 2 characters.
        text->setDrawnCharacters(static_cast<uint32_t>(mRevealTime * kRevealRate));
    }
}

cButton* cMessageBox::addButton(int32_t id, const cLocalizedString& text) { return addButton(id, text, kKeepKey); }

cButton* cMessageBox::addButton(int32_t id, const cLocalizedString& text, int32_t keyCode) {
    return addButton(id, new cButtonNormal(kButtonImage, text, kTextFont), keyCode);
}

cButton* cMessageBox::addButton(int32_t id, cButton* button, int32_t keyCode) {
    if (!button) return nullptr;
    attach(id, button, keyCode);
    // The spacing depends on the number of buttons, so each addition moves the earlier ones too.
    // It also lays the row out with no shift, so freeCoinsLayout has to come after the last
    // button.
    layoutRow(0);
    return button;
}

cButton* cMessageBox::addButtonCenter(int32_t id, cButton* button, int32_t keyCode) {
    if (!button) return nullptr;
    mCentreRow = true;
    attach(id, button, keyCode);
    layoutRow(0);
    return button;
}

void cMessageBox::freeCoinsLayout() {
    // Puts the row back at the bottom of the box, even after addButtonCenter.
    mCentreRow = false;
    layoutRow(kFreeCoinsShift);
}

void cMessageBox::attach(int32_t id, cButton* button, int32_t keyCode) {
    button->mOnPressed.addHandler(this, &cMessageBox::onButtonPressed);
    if (keyCode != kKeepKey) button->setKey(keyCode);
    // The id becomes the button's tag, which onButtonPressed reads back as the result.
    mBox->addChild(button, 1, id);
    mButtons.push_back(button);
}

// Splits 90% of the box width into equal slots and centres a button in each, after a 5% margin.
// With a width of 400 and two buttons, step is 180 and x is 110 and 290; a shift of 35 makes that
// 75 and 255. With no buttons the loop does not run, so the division by zero reaches no position.
void cMessageBox::layoutRow(float xShift) {
    const sGuiVec2 size = mBox->getContentSize();
    const float n = static_cast<float>(mButtons.size());
    const float step = size.x * kRowWidthShare / n;
    for (size_t i = 0; i < mButtons.size(); ++i) {
        const float x = (static_cast<float>(i) + 0.5f) * step + size.x * kRowMarginShare - xShift;
        if (mCentreRow) {
            mButtons[i]->setPosition(sGuiVec2(x, size.y / 2));
        } else {
            mButtons[i]->setPosition(sGuiVec2(x, kRowY));
            if (mButtons.size() >= 3) mButtons[i]->setScale(kCrowdedScale);
        }
    }
}

void cMessageBox::show() {
    // Added before the fade starts, so that the default button is part of the tree that fades in.
    if (mButtons.empty()) addButton(0, cLocalizedString("OK", false), kBackKey);
    FadeInHier(this, 0, kFadeTime, true);
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (root) root->addChild(this, kZOrder);
}

void cMessageBox::onButtonPressed(cButton* button) {
    // One close per box: a second tap (or key) during the fade-out must not
    // answer again, or the caller would act twice on one question.
    if (mClosing || !button) return;
    mClosing = true;
    for (cButton* b : mButtons) b->setActive(false);
    mResult = button->getTag();
    // Raised after the result is set and before the fade-out that removes the box, so a listener
    // can still read getResult from it.
    mOnClosed.raiseNow(this);
    FadeOutHier(this, 0, kFadeTime, true, true);
}
