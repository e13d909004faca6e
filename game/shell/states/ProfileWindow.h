// The small modal window of the menu's games-service button: two big buttons
// that open the games service's leaderboards and achievements screens, and a
// close button (also the back key). It dims the screen and takes all input.
// Owned by the widget tree from show() on. Main thread only.
#pragma once

#include "gui/widgets/DockLayout.h"

#include <cstdint>

namespace Orvo {
class cButton;
}

class cProfileWindow : public Orvo::cDockLayout {
public:
    struct eTag {
        enum Enum : int32_t { Leaderboards = 0, Achievements = 1, Close = 2, Dim = 999 };
    };
    static constexpr int32_t kZOrder = 2147483647;
    // The close button answers touches this far outside its picture.
    static constexpr float kCloseMargin = 20.0f;

    cProfileWindow();
    ~cProfileWindow() override = default;

    // Into the GUI root, above everything.
    void show();
    void onButtonPressed(Orvo::cButton* button);

    Orvo::cWidget* getPanel() const { return mPanel; }

private:
    Orvo::cWidget* mPanel = nullptr;  // the tree holds it
};
