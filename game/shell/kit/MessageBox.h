// The game's modal dialog: a full-screen layer that dims the screen, takes all
// input, shows a box with a title, a text and a row of buttons, and reports
// through mOnClosed which button closed it (getResult: the button's tag).
// Created with new; owned by the widget tree from show() on; it fades out and
// removes itself after the first press, and its buttons are inert from that
// press on, so mOnClosed comes once. Main thread only.
#pragma once

#include "Core/Event.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <cstdint>
#include <vector>

struct eMessageBoxType {
    enum Enum : int32_t {
        Centred = 1,       // the only type the game uses
        Conversation = 2,  // the text appears 20 characters per second
        // any other value: text aligned to the left
    };
};

class cMessageBox : public Orvo::cDockLayout {
public:
    static constexpr int32_t kZOrder = 2147483647;
    static constexpr int32_t kDimTag = 999;
    static constexpr int32_t kTextTag = 1;  // on the box sprite
    static constexpr int32_t kKeepKey = 321;  // addButton's "leave the binding alone"
    static constexpr int32_t kBackKey = 279;
    static const char* const kBoxImage;     // "images/message_box.png"
    static const char* const kButtonImage;  // "images/button_small.png"
    static const char* const kTitleFont;    // "fonts/font_big.fnt"
    static const char* const kTextFont;     // "fonts/font_small.fnt"
    static constexpr float kFadeTime = 0.2f;
    static constexpr float kRevealRate = 20.0f;  // characters per second (conversation)

    // A layout in mode 4 over 960 x 640; the box sits verticalOffset higher than the centre.
    cMessageBox(const Orvo::cLocalizedString& title, const Orvo::cLocalizedString& text, int32_t type,
                float verticalOffset);
    ~cMessageBox() override;

    // A standard button of kButtonImage with the text and the small font.
    Orvo::cButton* addButton(int32_t id, const Orvo::cLocalizedString& text);
    Orvo::cButton* addButton(int32_t id, const Orvo::cLocalizedString& text, int32_t keyCode);
    // A given button (kKeepKey leaves its binding unchanged).
    Orvo::cButton* addButton(int32_t id, Orvo::cButton* button, int32_t keyCode);
    // As addButton, but the row goes across the middle of the box, unscaled.
    Orvo::cButton* addButtonCenter(int32_t id, Orvo::cButton* button, int32_t keyCode);
    // The row again, 35 units further left (room for the get-coins picture).
    void freeCoinsLayout();
    // Adds "OK" (id 0, key 279) when there is no button, fades in, goes on top of the GUI.
    void show();

    int32_t getResult() const { return mResult; }
    bool isClosing() const { return mClosing; }
    int32_t getType() const { return mType; }
    Orvo::cSprite* getBox() const { return mBox; }
    const std::vector<Orvo::cButton*>& getButtons() const { return mButtons; }

    // Raised with the box when a button closes it, before the fade-out starts.
    Orvo::cEvent<cMessageBox*> mOnClosed;

private:
    void onButtonPressed(Orvo::cButton* button);
    void updateConversation(float dt);
    void attach(int32_t id, Orvo::cButton* button, int32_t keyCode);
    void layoutRow(float xShift);

    int32_t mResult = -1;
    Orvo::cSprite* mBox = nullptr;
    std::vector<Orvo::cButton*> mButtons;
    int32_t mType = eMessageBoxType::Centred;
    Orvo::cLocalizedString mText;
    float mRevealTime = 0;
    bool mClosing = false;
    bool mCentreRow = false;
};
