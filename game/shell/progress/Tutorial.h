// The tutorial: a state machine driven by the actions the menus and the run
// report (cTutorial::Tutorial): a welcome box, a pointer hand over the button
// to press, the crash explanation with a one-time gift of 150 coins, the
// highlighted prize-box button and a closing info box. While the player must
// tap something it lays a dark overlay with a highlighted hole over the GUI.
// Its completed flag and per-action seen flags are saved as the progress blob
// "TutorialData"; the phase, the widgets and the overlay are not. Main thread
// only.
#pragma once

#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "gui/GuiEvent.h"
#include "gui/GuiValues.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Orvo {
class cWidget;
}
class cMessageBox;

struct eTutorialActions {
    enum Enum : int32_t {
        Step = 0,            // a screen points the tutorial at its widget
        Tap = 1,             // a tap on the overlay
        Crash = 3,           // the player crashed
        TapHighlighted = 5,  // a tap inside the overlay's hole
        BoxClosed = 6,       // the tutorial's message box closed
        FirstSeen = 8,       // actions 8 to 21 carry seen flags
        LastSeen = 21,
    };
};

struct eTutorialPhases {
    enum Enum : int32_t {
        Welcome = 0,
        PointFirst = 1,
        PointSecond = 2,
        PointThird = 3,
        Crash = 11,
        PrizeBox = 12,
        Info = 19,
        None = 21,
    };
};

// Elements registered by the screens: 0 to 3 the run's controls, 5 the prize box's "YES".
typedef int32_t eTutorialElements;

class cTutorial : public cSingleton<cTutorial>, public Orvo::cWeakPtrBase {
public:
    static constexpr const char* kBlobName = "TutorialData";
    static constexpr int32_t kLayerTag = 8500;
    static constexpr int32_t kHoleTag = 8000;
    static constexpr int32_t kDarkTag = 8001;
    static constexpr int32_t kTapLabelTag = 8002;
    static constexpr int32_t kInfoOkButton = 8003;
    static constexpr int32_t kLayerZOrder = 2147483647;
    static constexpr int32_t kCrashGift = 150;
    static constexpr int32_t kNoOverlayStep = 23;
    static const char* const kDarkImage;      // "images/general/dark.png"
    static const char* const kGradientImage;  // "images/general/dark_gradient.png"
    static const char* const kHandImage;      // "images/pointer_hand.png"

    cTutorial();
    ~cTutorial() override;
    cTutorial(const cTutorial&) = delete;
    cTutorial& operator=(const cTutorial&) = delete;

    // Adds the seen flags of actions 8 to 21, then, when the platform's
    // director exists, schedules update every 0.1 s.
    void init();

    void TutorialStart(int32_t phase);
    // The state machine; true when the action did something.
    bool Tutorial(int32_t action, Orvo::cWidget* widget);
    void TutorialSeen(int32_t action, bool seen);
    bool isTutorialSeen(int32_t action) const;
    void ResetTutorial();
    void Skip();

    // The first registration of an element stays. Held weakly: a deleted widget reads as missing.
    void addTutorialWidget(eTutorialElements element, Orvo::cWidget* widget);
    Orvo::cWidget* getTutorialWidget(eTutorialElements element);
    void clearTutorialWidgets();

    void createDarkLayer(Orvo::cWidget* widget, float grow, bool fadeIn, bool passThrough, bool value, bool textAtTop);
    void removeDarkLayer();
    bool hasDarkLayer() const;
    Orvo::cWidget* getDarkLayer() const;
    bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    void update(float dt);
    void onMessageBoxFinished(cMessageBox* box);

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    // What the crash gift and the prize step call to save everything; cApplication::saveConfig unless changed.
    typedef void (*SaveFunction)();
    static void setSaveFunction(SaveFunction save) { msSave = save; }

    bool isCompleted() const { return mCompleted; }
    bool isActive() const { return mActive; }
    int32_t getPhase() const { return mPhase; }
    int32_t getOverlayStep() const { return mOverlayStep; }
    bool isTapLabelShown() const { return mTapLabelShown; }
    float getOverlayTime() const { return mOverlayTime; }
    Orvo::cWidget* getRememberedWidget() const { return mWidget.get(); }
    const std::map<int32_t, bool>& getSeenFlags() const { return mSeen; }
    float getTextWidth() const { return mTextWidth; }
    bool isUpdateScheduled() const { return mScheduled; }

    float mTapLabelDelay = 5.0f;

private:
    void showWelcome();
    void showInfo();
    void updateBadge(Orvo::cWidget* widget);
    void addPointerHand(Orvo::cWidget* widget);
    void flash(Orvo::cWidget* widget);
    void addPanel(Orvo::cWidget* layer, const char* text);
    void showTapLabel();

    Orvo::weak_ptr<Orvo::cWidget> mWidget;
    bool mPassThrough = false;
    int32_t mPhase = eTutorialPhases::None;
    int32_t mOverlayStep = kNoOverlayStep;
    std::map<int32_t, Orvo::weak_ptr<Orvo::cWidget>> mWidgets;
    std::map<int32_t, bool> mSeen;
    bool mActive = false;
    bool mCompleted = false;
    bool mTapLabelShown = false;
    float mOverlayTime = 0.0f;
    float mTextWidth = 0.8f * 960.0f;
    bool mScheduled = false;

    static SaveFunction msSave;
};
