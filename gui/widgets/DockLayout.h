// The root of a screen's widgets: scales and places a design area of a fixed
// base size into the real window by a fit mode, honouring the safe-area
// insets, and tells its children where the window's and the safe area's
// corners lie in its own space. It lays itself out again whenever the GUI
// manager's window changes, for its whole life.
#pragma once

#include "gui/Widget.h"

#include <cstdint>

namespace Orvo {

namespace eDockLayout {
enum Enum : int32_t {
    None = 0,
    Unscaled = 1,
    FitHeight = 2,
    FitWidth = 3,
    FitInsideCentred = 4,
    FitWidthCentredVertically = 5,
};
}

class cDockLayout : public cWidget {
public:
    typedef cProperty_typed<int, ePropertyType::Int, int> IntProperty;

    // Mode 0 over the manager's current window size, with the safe insets.
    cDockLayout();
    cDockLayout(eDockLayout::Enum mode, const sGuiVec2& baseSize, bool useSafeInsets);
    ~cDockLayout() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }

    void setMode(eDockLayout::Enum mode);
    eDockLayout::Enum getMode() const { return mMode; }
    void setModeInt(int mode) { setMode(static_cast<eDockLayout::Enum>(mode)); }
    int getModeInt() const { return mMode; }
    // A size with a zero (or not finite) side is refused with a log; the
    // layout keeps its base size and placement.
    void setBaseVirtualSize(const sGuiVec2& size);
    sGuiVec2 getBaseVirtualSize() const { return mBaseSize; }
    void onWindowSizeChanged();
    void updateLayout();

    sGuiVec2 getSafeMin() const { return mSafeMin; }
    sGuiVec2 getSafeMax() const { return mSafeMax; }
    sGuiVec2 getWindowMin() const { return mWindowMin; }
    sGuiVec2 getWindowMax() const { return mWindowMax; }
    bool getUseSafeInsets() const { return mUseSafeInsets; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    sGuiVec2 mBaseSize;
    eDockLayout::Enum mMode = eDockLayout::None;
    sGuiVec2 mSafeMin, mSafeMax;
    sGuiVec2 mWindowMin, mWindowMax;
    bool mUseSafeInsets = true;

private:
    void setUp();
};

}  // namespace Orvo
