/*
 * Fits a design area of a given base size into the window: updateLayout turns the mode, window
 * size and insets into one uniform scale and a position, then converts the window and safe-area
 * corners back into the layout's own space. The constructors, the setters and the window-changed
 * event all end in that method. It divides by mBaseSize, so each path that stores a base size
 * checks it first.
 */
#include "gui/widgets/DockLayout.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "gui/GuiManager.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

using fastdelegate::MakeDelegate;

cClassInfo* cDockLayout::mClassInfo = nullptr;

namespace {

// NaN compares unequal to zero, so the zero tests alone would let it through.
bool usableSize(const sGuiVec2& v) { return v.x != 0 && v.y != 0 && std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

cDockLayout::cDockLayout() {
    cGuiManager* m = cGuiManager::getSingleton();
    const sGuiVec2 window = m ? m->getWindowSize() : sGuiVec2(0, 0);
    // Must be set before setUp, whose first layout reads it. With no manager or no window size, 1
    // x 1 keeps the divisors non-zero.
    mBaseSize = usableSize(window) ? window : sGuiVec2(1, 1);
    mUseSafeInsets = true;
    setUp();
}

cDockLayout::cDockLayout(eDockLayout::Enum mode, const sGuiVec2& baseSize, bool useSafeInsets)
    : mMode(mode), mUseSafeInsets(useSafeInsets) {
    if (usableSize(baseSize)) {
        mBaseSize = baseSize;
    } else {
        // No base to divide by: the window's own size, as the default layout has.
        cLogger::logInternal(eLogSeverity::CodeError, "Base virtual size must be non-zero");
        cGuiManager* m = cGuiManager::getSingleton();
        const sGuiVec2 window = m ? m->getWindowSize() : sGuiVec2(0, 0);
        mBaseSize = usableSize(window) ? window : sGuiVec2(1, 1);
    }
    setUp();
}

void cDockLayout::setUp() {
    // Lasts only when there is no manager; otherwise updateLayout moves the anchor to (0, 0).
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    updateLayout();
    setFlagBits(eWidgetFlags::Active | eWidgetFlags::Layout, true);
    // The flag given to the constructor holds for the first layout only.
    mUseSafeInsets = true;
    if (cGuiManager* m = cGuiManager::getSingleton()) {
        m->getWindowChangedEvent().addHandler(this, &cDockLayout::onWindowSizeChanged);
    }
}

void cDockLayout::setMode(eDockLayout::Enum mode) {
    mMode = mode;
    updateLayout();
}

void cDockLayout::setBaseVirtualSize(const sGuiVec2& size) {
    if (!usableSize(size)) {
        cLogger::logInternal(eLogSeverity::CodeError, "Base virtual size must be non-zero");
        return;
    }
    mBaseSize = size;
    updateLayout();
}

void cDockLayout::onWindowSizeChanged() { updateLayout(); }

void cDockLayout::updateLayout() {
    cGuiManager* m = cGuiManager::getSingleton();
    if (!m) return;
    const float W = m->getWindowSize().x, H = m->getWindowSize().y;
    const sGuiVec2 insets = mUseSafeInsets ? m->getSafeInsets() : sGuiVec2(0, 0);
    const float Ix = insets.x, Iy = insets.y;
    const float Bx = mBaseSize.x, By = mBaseSize.y;
    // The positions below are for the area's origin, so the anchor must not shift it by part of
    // the content size, which changes at the end.
    setAnchorPoint(sGuiVec2(0, 0));

    bool place = true;
    float s = 1;
    sGuiVec2 position = mPosition;
    switch (mMode) {
    // Scale 1, with the position left as it was.
    case 0:
    case 1:
        setScale(1);
        place = false;
        break;
    case eDockLayout::FitHeight:
        // With H 1080, Iy 40 and By 500 the scale is 1000 / 500 = 2; the width plays no part.
        s = (H - 2 * Iy) / By;
        position = sGuiVec2(Ix, Iy);
        break;
    case eDockLayout::FitWidth:
        s = (W - 2 * Ix) / Bx;
        position = sGuiVec2(Ix, Iy);
        break;
    case eDockLayout::FitInsideCentred:
        // The smaller ratio lets both sides fit. A 960 x 640 base in 1920 x 1080 without insets
        // gives min(2, 1.6875) = 1.6875 and the position (150, 0).
        s = std::min((W - 2 * Ix) / Bx, (H - 2 * Iy) / By);
        position = sGuiVec2((W - s * Bx) / 2, (H - s * By) / 2);
        break;
    case eDockLayout::FitWidthCentredVertically:
        s = (W - 2 * Ix) / Bx;
        position = sGuiVec2(Ix, Iy + (H - s * By) / 2);
        break;
    // setModeInt casts any integer, so other values arrive here: scale and position stay, while
    // the corners below are still refreshed.
    default:
        place = false;
        break;
    }
    if (place) {
        // A window with no room left (zero, or insets past its size) gives no
        // scale worth using: the layout keeps its last placement.
        if (std::isfinite(s) && s > 0 && std::isfinite(position.x) && std::isfinite(position.y)) {
            setScaleXY(sGuiVec2(s, s));
            setPosition(position);
        } else {
            cLogger::logInternal(eLogSeverity::CodeWarning, "Dock layout: no room in a %gx%g window", W, H);
        }
    }

    // Read only after scale and position are set, since the transform depends on them. At scale 2
    // and position (0, 40) under an untransformed parent, the window corner (0, 0) becomes (0,
    // -20).
    const sGuiTransform toNode = getWorldToNodeTransform();
    mSafeMin = toNode.transform(sGuiVec2(Ix, Iy));
    mSafeMax = toNode.transform(sGuiVec2(W - Ix, H - Iy));
    mWindowMin = toNode.transform(sGuiVec2(0, 0));
    mWindowMax = toNode.transform(sGuiVec2(W, H));
    setContentSize(mSafeMax - mSafeMin);
}

cObject* cDockLayout::newInstance() { return new cDockLayout(); }

void cDockLayout::registerClass() {
    // A second call would otherwise add the class and its properties again.
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cDockLayout", "cWidget", &cDockLayout::newInstance);
    // These null pointers only give MakeDelegate the class type and constness; no object is bound
    // here.
    const cDockLayout* const r = nullptr;
    cDockLayout* const w = nullptr;
    mClassInfo->addProperty(new cProperty_sGuiVec2("BaseVirtualSize", 0, "",
                                                   MakeDelegate(r, &cDockLayout::getBaseVirtualSize),
                                                   MakeDelegate(w, &cDockLayout::setBaseVirtualSize)));
    mClassInfo->addProperty(new IntProperty("ModeInt", 0, "", MakeDelegate(r, &cDockLayout::getModeInt),
                                            MakeDelegate(w, &cDockLayout::setModeInt)));
}

}  // namespace Orvo
