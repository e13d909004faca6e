// The focus cursor: while a game controller is connected it keeps one focused
// widget on the screen, moves the focus to the nearest focusable widget in the
// direction of a d-pad press or arrow key, makes the focused widget glow, and
// hands the activate button to it. It is a widget of the GUI tree (above every
// screen, so it sees input first) and the GUI manager's focus handler. It draws
// nothing: the glow is the visible focus. Main thread only.
#pragma once

#include "Core/SmartPtr.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Orvo {
class cImage;
}

class cCursor : public Orvo::cWidget, public Orvo::cGuiFocusHandler {
public:
    struct eEventType {
        enum Enum : int32_t { Left = 0, Right = 1, Up = 2, Down = 3, Activate = 4 };
    };
    static const int32_t kGlowTag = 9998;
    // An event kind no widget uses: the probe of the reachability walk.
    static const int32_t kProbeEventType = 19;
    // A preferred-focus bit of the widget flags (nothing in the game sets it).
    static const uint32_t kPreferredFocus = 0x100;
    // Where the boot state puts it in the GUI root.
    static const int32_t kZOrder = 16777216;

    cCursor();
    ~cCursor() override = default;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    void draw(Orvo::cGuiRenderer* renderer) override;
    bool handleEvent(Orvo::sGuiEvent& event) override;
    void setFocusedWidget(Orvo::cWidget* widget) override;
    void setEnabled(bool enabled) override;

    void setImage(Orvo::cImage* image);
    void setImage(const char* name);
    // Every processing of the GUI queue.
    void update(float dt);
    bool handleEvent(Orvo::sGuiEvent& event, eEventType::Enum action, bool down);

    bool isOnScreen(Orvo::cWidget* widget);
    bool canGetEvents(Orvo::cWidget* widget);
    bool isWidgetFocusable(Orvo::cWidget* widget, bool onScreenTest);
    void collectFocusable(std::vector<Orvo::cWidget*>& list, Orvo::cWidget* root);
    // The event delivery walk from `widget`; stops at `target` (setting found)
    // or at the first widget that takes the event. True when it stopped.
    bool _callHandleEventHier(Orvo::cWidget* widget, Orvo::sGuiEvent& event, Orvo::cWidget* target, bool& found);
    void startAnimRec(Orvo::cWidget* widget);
    void stopAnimRec(Orvo::cWidget* widget);

    Orvo::cWidget* getFocusedWidget() const { return mFocused.get(); }
    bool isEnabled() const { return mEnabled != 0; }
    bool isControllerConnected() const { return mControllerConnected != 0; }
    float getBobAngle() const { return mBobAngle; }
    Orvo::sGuiVec2 getFocusPoint() const { return mFocusPoint; }
    // The navigation action of an input event, or -1 for none.
    static int actionOf(const Orvo::sGuiEvent& event, bool* down);

    static Orvo::cObject* newInstance();
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    void _init();
    void refreshControllerConnected();
    // Unfocuses and unglows the focused widget, whatever the controllers.
    void dropFocus();
    // The GUI window position of a point of the widget's own space.
    static Orvo::sGuiVec2 windowPoint(Orvo::cWidget* widget, const Orvo::sGuiVec2& p);
    static Orvo::sGuiVec2 windowCentre(Orvo::cWidget* widget);
    static Orvo::sGuiRectangle windowRectangle(Orvo::cWidget* widget);
    bool collectRec(std::vector<Orvo::cWidget*>& list, Orvo::cWidget* widget, Orvo::sGuiEvent& probe);

    Orvo::shared_ptr<Orvo::cImage> mImage;
    float mBobAngle = 0;
    Orvo::weak_ptr<Orvo::cWidget> mFocused;
    Orvo::weak_ptr<Orvo::cWidget> mRequested;
    Orvo::sGuiVec2 mFocusPoint;
    uint8_t mEnabled = 1;
    uint8_t mControllerConnected = 0;
    std::map<Orvo::cWidget*, Orvo::sGuiColor3f> mSavedColors;
};
