// The button every game screen uses: the toolkit's push button with the game's
// look, a pointer flash where a touch lands, and, while a game controller is
// connected, the glyph of the controller button bound to it (child tag 1).
// Main thread only.
#pragma once

#include "gui/widgets/Button.h"

#include <cstdint>

class cButtonNormal : public Orvo::cButton {
public:
    static constexpr int32_t kGlyphTag = 1;
    static const char* const kDefaultImage;    // "images/button.png"
    static const char* const kGlyphSheet;      // "images/controller_buttons.png", 32 x 32 tiles
    static const char* const kPointerImage;    // "images/pointer.png"
    static constexpr float kGlyphCheckInterval = 0.5f;
    static constexpr float kFlashDuration = 0.3f;
    // A drag-tolerant press is cancelled past this travel in x or in y.
    static constexpr float kDragTolerance = 25.0f;

    // No image, empty text.
    cButtonNormal();
    // kDefaultImage with the default font.
    explicit cButtonNormal(const Orvo::cLocalizedString& text);
    cButtonNormal(Orvo::cImage* image, const Orvo::cLocalizedString& text);
    cButtonNormal(const char* imageName, const Orvo::cLocalizedString& text);
    cButtonNormal(const char* imageName, const Orvo::cLocalizedString& text, const char* fontName);
    ~cButtonNormal() override = default;

    bool handleEvent(Orvo::sGuiEvent& event) override;
    // Scheduled every kGlyphCheckInterval: makes the glyph child when the pad
    // binding has one and shows it exactly while a controller is connected.
    void checkController(float dt);

    // The glyph tile for a pad binding (1, 2, 8, 9) and a controller type, or
    // -1 for a binding without a glyph.
    static int glyphTile(int32_t padButton, int controllerType);

    // Lets touches through to widgets beneath; a press whose finger travelled
    // more than kDragTolerance is cancelled. Nothing in the game sets it.
    void setDragTolerant(bool on) { mDragTolerant = on; }
    bool isDragTolerant() const { return mDragTolerant; }
    // The held pointer's pressed look (the base's flag).
    bool isPressed() const { return mHeld; }

    // The controller query, replaceable for tests; by default the platform's
    // controller dispatcher (no dispatcher: no controller).
    struct sControllerState {
        bool dispatcher = false;
        int count = 0;
        int type = 0;  // of controller 0
    };
    typedef sControllerState (*ControllerQuery)();
    static ControllerQuery msControllerQuery;
    static sControllerState queryPlatformControllers();

private:
    void _init();
    void flashPointer();

    Orvo::sGuiVec2 mTouchDownPosition;
    bool mTouchBegan = false;
    bool mDragTolerant = false;
};
