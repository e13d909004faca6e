// The game states "options" and "credits", over the background scene.
// Options: the speed unit, auto-acceleration, the control method, the layout
// editor of the five on-screen driving buttons, rating the game, the maker's
// social pages and the way to the credits. Changes stay in memory until the
// application's next save. Credits: the development credits in an endlessly
// scrolling list with the application's version. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"
#include "gui/GuiEvent.h"
#include "gui/GuiValues.h"

#include <cstdint>
#include <string>

namespace Orvo {
class cButton;
class cDockLayout;
class cScrollArea;
class cWidget;
}  // namespace Orvo
class cGameWorldBackground;

class cGSOptions : public Orvo::IBaseState {
public:
    struct eTag {
        enum Enum : int32_t {
            Back = 0,
            Credits = 1,
            Facebook = 2,
            Twitter = 3,
            Touch = 6,
            TiltTouch = 7,
            RateIt = 8,
            Customize = 9,
            Accelerator = 10,
            Brake = 11,
            LeftArrow = 12,
            RightArrow = 13,
            Horn = 14,
            Save = 15,
            Reset = 16,
            SpeedUnit = 18,
            AutoAccelerate = 19,
            Editor = 8000,  // the layout editor's layer
        };
    };
    static const char* const kMarkerImage;  // "images/options/options_control_selected_button.png"
    // The maker's pages on the two social networks: settings of the build.
    static std::string msFacebookPage;
    static std::string msTwitterPage;

    cGSOptions() = default;
    ~cGSOptions() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

    void onButtonPressed(Orvo::cButton* button);
    // The event handler of both screens' layers: drags the driving buttons in the editor.
    bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    void createOptions();
    void configLayer();
    void resetButtonPos();
    void saveButtonPos();
    // The driving button (tags 10 to 14) whose rectangle, 1.3 times its size
    // around its position, holds the point (layer coordinates); -1 for none.
    int32_t getNearestControllButtonTag(const Orvo::sGuiVec2& point);

    // Handlers the screens do not install: the volume sliders (tag 5 music,
    // tag 4 effects) and the renaming of a tag.
    void OnSliderChanged(Orvo::cWidget* slider);
    void nextRb(int32_t tag);

    Orvo::cDockLayout* getLayer() const { return mLayer; }
    cGameWorldBackground* getScene() const { return mScene; }
    Orvo::cButton* getMarkedControlButton() const { return mMarked; }
    int32_t getDraggedTag() const { return mDraggedTag; }

private:
    Orvo::cDockLayout* newLayer();
    Orvo::cButton* addButton(int32_t tag, const char* image, const char* label, float x, float y, float ax, float ay);
    void mark(Orvo::cButton* button);
    // The control layout the editor shows: 1 unless the control method is touch.
    int32_t currentScheme() const;

    cGameWorldBackground* mScene = nullptr;
    Orvo::cDockLayout* mLayer = nullptr;
    Orvo::cButton* mMarked = nullptr;
    int32_t mDraggedTag = -1;
};

class cGSCredits : public Orvo::IBaseState {
public:
    static constexpr float kScrollSpeed = 100.0f;  // units per second
    static constexpr float kListHeight = 1650.0f;

    cGSCredits() = default;
    ~cGSCredits() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    void onButtonPressed(Orvo::cButton* button);
    // Takes every event; installed nowhere.
    bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);

    Orvo::cDockLayout* getLayer() const { return mLayer; }
    Orvo::cScrollArea* getScrollArea() const { return mScroll; }

private:
    cGameWorldBackground* mScene = nullptr;
    Orvo::cDockLayout* mLayer = nullptr;
    Orvo::cScrollArea* mScroll = nullptr;
};
