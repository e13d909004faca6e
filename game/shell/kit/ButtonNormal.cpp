/*
 * Turns key, pad and touch events into presses, and keeps a glyph child in step with the connected
 * controllers. The constructors all end in _init, which schedules checkController; that check asks
 * msControllerQuery for the state and glyphTile for the picture. A touch is followed by its slot
 * in mCapturedPointer from begin to end, so other fingers cannot move or release the button.
 */
#include "game/shell/kit/ButtonNormal.h"

#include "gui/GuiManager.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/ControllerDispatcher.h"

#include <cmath>

using namespace Orvo;

const char* const cButtonNormal::kDefaultImage = "images/button.png";
const char* const cButtonNormal::kGlyphSheet = "images/controller_buttons.png";
const char* const cButtonNormal::kPointerImage = "images/pointer.png";

cButtonNormal::ControllerQuery cButtonNormal::msControllerQuery = &cButtonNormal::queryPlatformControllers;

namespace {

const float kGlyphTileSize = 32.0f;
// The check runs when more than its interval has gathered; a hair under half a
// second keeps the period at 0.5 s for frame times that divide it.
const float kCheckScheduleInterval = cButtonNormal::kGlyphCheckInterval - 0.001f;

}  // namespace

cButtonNormal::cButtonNormal() { _init(); }

cButtonNormal::cButtonNormal(const cLocalizedString& text) : cButton(kDefaultImage, text, nullptr) { _init(); }

cButtonNormal::cButtonNormal(cImage* image, const cLocalizedString& text) : cButton(image, text, nullptr) { _init(); }

cButtonNormal::cButtonNormal(const char* imageName, const cLocalizedString& text)
    : cButton(imageName, text, nullptr) {
    _init();
}

cButtonNormal::cButtonNormal(const char* imageName, const cLocalizedString& text, const char* fontName)
    : cButton(imageName, text, fontName) {
    _init();
}

void cButtonNormal::_init() {
    mTouchDownPosition = sGuiVec2(0, 0);
    mTouchBegan = false;
    mDragTolerant = false;
    // Without a GUI manager at construction no check is scheduled, and this is the only place that
    // schedules it.
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        gui->getQueue().schedule(cEventQueue::Call(this, &cButtonNormal::checkController), this,
                                 kCheckScheduleInterval, false);
    }
}

cButtonNormal::sControllerState cButtonNormal::queryPlatformControllers() {
    sControllerState s;
    ControllerDispatcher* d = ControllerDispatcher::sharedControllerDispatcher();
    // The default state, no dispatcher and a count of 0, makes checkController hide the glyph.
    if (!d) return s;
    s.dispatcher = true;
    s.count = d->getControllerCount();
    // The first controller: its id, then its type (asked by its index).
    d->getControllerID(0);
    s.type = d->getControllerType(0);
    return s;
}

// The sheet holds two sets of four glyphs, and controller types 1 and 2 use the second. Binding 8
// is glyph 2, so with type 1 it becomes tile 6.
int cButtonNormal::glyphTile(int32_t padButton, int controllerType) {
    int glyph;
    switch (padButton) {
    case 1: glyph = 0; break;
    case 2: glyph = 1; break;
    case 8: glyph = 2; break;
    case 9: glyph = 3; break;
    default: return -1;
    }
    return (controllerType == 1 || controllerType == 2) ? glyph + 4 : glyph;
}

void cButtonNormal::checkController(float) {
    // Type 0 serves only to ask whether the binding has a glyph; the -1 does not depend on the
    // type. Other buttons get no child at all.
    if (glyphTile(mControllerButton, 0) < 0) return;
    cAnimSprite* glyph = dynamic_cast<cAnimSprite*>(getChildByTag(kGlyphTag));
    // Made by the first check that needs it and found by its tag afterwards.
    if (!glyph) {
        glyph = new cAnimSprite(kGlyphSheet, sGuiVec2(kGlyphTileSize, kGlyphTileSize));
        glyph->setPosition(sGuiVec2(0, mContentSize.y / 2));
        addChild(glyph, 0, kGlyphTag);
    }
    const sControllerState s = msControllerQuery ? msControllerQuery() : sControllerState();
    // Set on each check, so a controller of another type changes the picture. The tile is left
    // alone while the sprite has no image.
    if (glyph->getImage()) glyph->setTileIndexInt(glyphTile(mControllerButton, s.type));
    glyph->setVisible(s.dispatcher && s.count > 0);
}

// The image appears at the button's centre, whichever spot was touched, and fades over
// kFlashDuration before the remove step. Each touch adds its own sprite, so quick taps can
// overlap.
void cButtonNormal::flashPointer() {
    cSprite* pointer = new cSprite(kPointerImage);
    pointer->setPosition(sGuiVec2(mContentSize.x / 2, mContentSize.y / 2));
    addChild(pointer, kAutoZ);
    pointer->runAction(new cGuiSequence(GuiLinearTo(kFlashDuration, cWidget::getPropertyOpacity(), 0.0f),
                                        new cGuiRemove(), static_cast<cGuiFiniteTimeAction*>(nullptr)));
}

bool cButtonNormal::handleEvent(sGuiEvent& event) {
    const bool focused = (mFlags & eWidgetFlags::Focused) != 0;
    switch (event.type) {
    case eGuiEventType::KeyDown:
        // The button's own key works at any time, the activate key only with the Focused flag,
        // which cCursor sets. Letting go of the captured pointer keeps a finger still on the
        // button from pressing it again on release.
        if (event.getInt(1) == mKey || (focused && event.getInt(1) == kActivateKey)) {
            mHeld = false;
            mCapturedPointer = -1;
            raiseOnPressed();
            return true;
        }
        return false;
    case eGuiEventType::JoyButtonDown:
        if (event.getInt(2) == mControllerButton || (focused && event.getInt(2) == kActivateJoyButton)) {
            mHeld = false;
            mCapturedPointer = -1;
            raiseOnPressed();
            return true;
        }
        return false;
    case eGuiEventType::TouchBegin:
        if (!isInside(convertToNodeSpace(event.getTouchPosition()))) return false;
        mCapturedPointer = event.getTouchSlot();
        mHeld = true;
        flashPointer();
        if (mDragTolerant) {
            mTouchDownPosition = event.getTouchPosition();
            mTouchBegan = true;
            // Reported as unhandled so that widgets beneath can follow the same finger;
            // mOnTouchDown is not raised in this mode.
            return false;
        }
        mOnTouchDown.raiseNow(this);
        return true;
    case eGuiEventType::TouchEnd:
    case eGuiEventType::TouchCancel: {
        if (mCapturedPointer < 0 || event.getTouchSlot() != mCapturedPointer) return false;
        mHeld = false;
        mCapturedPointer = -1;
        // Copied and cleared before the tests below, so each way out leaves no press under way.
        const bool began = mTouchBegan;
        mTouchBegan = false;
        if (mDragTolerant && began) {
            const sGuiVec2 p = event.getTouchPosition();
            // The axes are tested apart: a travel of (20, 24) still counts as a press, (26, 0)
            // does not. A cancelled press raises neither the press nor mOnTouchUp.
            if (std::fabs(p.x - mTouchDownPosition.x) > kDragTolerance ||
                std::fabs(p.y - mTouchDownPosition.y) > kDragTolerance) {
                return false;
            }
        }
        if (isInside(convertToNodeSpace(event.getTouchPosition()))) raiseOnPressed();
        mOnTouchUp.raiseNow(this);
        return true;
    }
    case eGuiEventType::TouchMove:
        if (mCapturedPointer < 0 || event.getTouchSlot() != mCapturedPointer) return false;
        // The pressed look follows the finger: it goes when the finger slides off and returns when
        // it slides back on.
        mHeld = isInside(convertToNodeSpace(event.getTouchPosition()));
        // mTouchBegan is set only for a drag-tolerant press, whose moves must also reach the
        // widgets beneath.
        return !mTouchBegan;
    default:
        return cWidget::handleEvent(event);
    }
}
