// The run's controls: the touch buttons of the control layer (sprites with the
// run's own hit test), keys 1-4, the controller banners and the tilt filter.
// Each held input keeps the id of the touch that holds it (1 for a key, -1 free).
#include "game/gameplay/world/GameWorldVrenn.h"

#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiEvent.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "platform/android/jni/MotionManager.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

namespace {

// The accelerometer's smoothed x, shared by every run world.
float gTiltFilter = 0.0f;
// The registration below and resetTiltFilter both go through this function, so a new run and an
// explicit reset clear the same value.
void resetFilter() { gTiltFilter = 0.0f; }
// This constant exists so that the reset is registered during static initialisation; nothing here
// reads its value, hence the attribute.
[[maybe_unused]] const bool gTiltFilterRegistered = RunRandom::addStaticReset(&resetFilter);

const char* const kCaptionFont = "fonts/font_small_shadow.fnt";

// The hit-test order: the first of equally near buttons wins.
const int32_t kButtonOrder[] = {cGameWorldVrenn::eControlTag::Throttle, cGameWorldVrenn::eControlTag::Brake,
                                cGameWorldVrenn::eControlTag::BrakeTilt, cGameWorldVrenn::eControlTag::Left,
                                cGameWorldVrenn::eControlTag::Right, cGameWorldVrenn::eControlTag::Horn};

// Builds a button as a sprite with its caption as a child and adds it to the layer under its tag.
// The tag is the only link kept: getControlButton looks the button up by it later.
void addButton(cWidget* layer, int32_t tag, const char* image, const char* caption, const vec2& position) {
    cSprite* sprite = new cSprite(image);
    sprite->setPosition(sGuiVec2(position.x, position.y));
    cLabel* label = new cLabel(cLocalizedString(caption, true), kCaptionFont);
    sprite->addChild(label, 0);
    // getRelPos measures the label's parent, so the label must already be a child of the sprite
    // here, or it would land at (0, 0). A factor of 1.3 puts the caption outside the sprite: with
    // a height of 100 it sits at y 130.
    label->setPosition(cGameWorldVrenn::getRelPos(label, 0.5f, 1.3f));
    layer->addChild(sprite, 0, tag);
}

// Frees an input only for the touch that holds it. If touch 2 holds Left and touch 3 lifts, Left
// stays held.
void freeIfHeld(int32_t& input, int32_t id) {
    if (input == id) input = -1;
}

}  // namespace

float cGameWorldVrenn::getTiltFilter() { return gTiltFilter; }
void cGameWorldVrenn::resetTiltFilter() { resetFilter(); }

// The fractions apply to the parent's content size, not to the widget's own. Without a widget or a
// parent the result is (0, 0).
sGuiVec2 cGameWorldVrenn::getRelPos(cWidget* widget, float fx, float fy) {
    const cWidget* parent = widget ? widget->getParent() : nullptr;
    if (!parent) return sGuiVec2(0, 0);
    const sGuiVec2 size = parent->getContentSize();
    return sGuiVec2(fx * size.x, fy * size.y);
}

// Returns null when there is no layer or when the layer was built without that button, so callers
// have to check the result.
cWidget* cGameWorldVrenn::getControlButton(int32_t tag) const {
    cWidget* layer = mControlLayer.get();
    return layer ? layer->getChildByTag(tag) : nullptr;
}

void cGameWorldVrenn::createControllGui() {
    // An existing layer is kept, which makes repeated calls harmless. When the root widget or the
    // user data is not there yet, nothing is stored and a later call can still build the layer.
    if (mControlLayer.get()) return;
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    const cUserData* user = cUserData::getSingleton();
    if (!root || !user) return;
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    root->addChild(layer, 4, eControlTag::Layer);
    mControlLayer = layer;

    const bool tilt = user->mControlMethod != 0;
    const eControlScheme::Enum scheme = tilt ? eControlScheme::TiltTouch : eControlScheme::Touch;
    const bool autoAccelerate = mAutoAccelerate != 0;
    auto at = [&](eControlScheme::Enum s, eControlButtons::Enum b) { return user->getControlButtonPosition(s, b); };
    // With automatic acceleration there is no throttle button, and the brake takes the
    // accelerator's place.
    addButton(layer, eControlTag::Brake, "images/HUD/HUD_brake_button.png", "BRAKE",
              at(scheme, autoAccelerate ? eControlButtons::Accelerator : eControlButtons::Brake));
    if (!autoAccelerate) {
        addButton(layer, eControlTag::Throttle, "images/HUD/HUD_accelerator_button.png", "THROTTLE",
                  at(scheme, eControlButtons::Accelerator));
    } else if (tilt) {
        // The tilt layout with automatic acceleration gets a second brake at the usual brake
        // position. It needs its own tag to be found, but handleControls treats both tags as the
        // same brake.
        addButton(layer, eControlTag::BrakeTilt, "images/HUD/HUD_brake_button.png", "BRAKE",
                  at(eControlScheme::TiltTouch, eControlButtons::Brake));
    }
    addButton(layer, eControlTag::Right, "images/HUD/HUD_arrow_button.png", "RIGHT", at(scheme, eControlButtons::Right));
    addButton(layer, eControlTag::Left, "images/HUD/HUD_arrow_left_button.png", "LEFT", at(scheme, eControlButtons::Left));
    addButton(layer, eControlTag::Horn, "images/HUD/HUD_horn_button.png", "HORN", at(scheme, eControlButtons::Horn));

    // Steps 0 to 3 are throttle, brake, left and right. The lookups are checked because the
    // throttle is missing with automatic acceleration.
    if (cTutorial* tutorial = cTutorial::getSingleton()) {
        if (cWidget* w = layer->getChildByTag(eControlTag::Throttle)) tutorial->addTutorialWidget(0, w);
        if (cWidget* w = layer->getChildByTag(eControlTag::Brake)) tutorial->addTutorialWidget(1, w);
        if (cWidget* w = layer->getChildByTag(eControlTag::Left)) tutorial->addTutorialWidget(2, w);
        if (cWidget* w = layer->getChildByTag(eControlTag::Right)) tutorial->addTutorialWidget(3, w);
    }
}

void cGameWorldVrenn::checkController() {
    ControllerDispatcher* dispatcher = ControllerDispatcher::sharedControllerDispatcher();
    // Only the flag is set here; the banner and the pause belong to the connect and disconnect
    // events in eventHandler.
    mControllerConnected = dispatcher && dispatcher->getControllerCount() > 0 ? 1 : 0;
}

// Turns one touch into held inputs. The point must be in the control layer's space, where the
// button positions live. The result tells whether a button was hit; a release always returns
// false.
bool cGameWorldVrenn::handleControls(bool down, const sGuiVec2& point, int32_t touchId) {
    if (!down) {
        // A finger that slid from Left to Throttle holds both, so a release has to go through
        // every input and free each one that carries its id.
        freeIfHeld(mInputLeft, touchId);
        freeIfHeld(mInputRight, touchId);
        freeIfHeld(mInputThrottle, touchId);
        freeIfHeld(mInputBrake, touchId);
        freeIfHeld(mInputUse, touchId);
        return false;
    }
    int32_t hit = -1;
    // Starting from the reach makes it the limit as well: a button exactly that far away, or
    // farther, is not hit.
    float nearest = kButtonReach;
    for (int32_t tag : kButtonOrder) {
        const cWidget* button = getControlButton(tag);
        if (!button) continue;
        const sGuiVec2 p = button->getPosition();
        const float dx = p.x - point.x, dy = p.y - point.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < nearest) {
            nearest = distance;
            hit = tag;
        }
    }
    switch (hit) {
        case eControlTag::Throttle:
            mInputThrottle = touchId;
            // Throttle and brake exclude each other, as do left and right. The newest press wins
            // even while another finger still rests on the opposite button, and lifting that other
            // finger afterwards does not disturb the new holder.
            mInputBrake = -1;
            return true;
        case eControlTag::Left:
            mInputLeft = touchId;
            mInputRight = -1;
            return true;
        case eControlTag::Right:
            mInputRight = touchId;
            mInputLeft = -1;
            return true;
        case eControlTag::Horn:
            // The horn has no opposite, so driving inputs stay as they are.
            mInputUse = touchId;
            return true;
        case eControlTag::Brake:
        case eControlTag::BrakeTilt:
            mInputBrake = touchId;
            mInputThrottle = -1;
            return true;
        default:
            return false;
    }
}

void cGameWorldVrenn::updateControll(float) {
    // The tilt is worked out anew on each call, so it is zero with the touch layout or while a
    // controller is connected.
    mTilt = 0.0f;
    const cUserData* user = cUserData::getSingleton();
    if (user && user->mControlMethod == eControlScheme::TiltTouch && !mControllerConnected) {
        const float x = static_cast<float>(MotionManager::sharedMotionManager()->getAccelerationData().x);
        // A low-pass filter that moves a fifth of the way to the new reading per call, whatever
        // the frame time. From 0 with a steady reading of 1 it gives 0.2, 0.36, 0.488.
        gTiltFilter = gTiltFilter * 0.8f + x * 0.2f;
        // The clamp is reached when the filtered value passes about 1.33 either way; a filtered
        // 0.4 gives a tilt of 0.3.
        mTilt = std::max(-1.0f, std::min(1.0f, gTiltFilter * 0.75f));
    }
    if (cWidget* layer = mControlLayer.get()) layer->setVisible(!mControllerConnected);
}

void cGameWorldVrenn::RemoveControlTutorialtexts() {
    for (int32_t tag : kButtonOrder) {
        cWidget* button = getControlButton(tag);
        if (!button) continue;
        for (const shared_ptr<cWidget>& child : button->getChildren()) {
            // The fade and the removal run as one sequence, so each caption leaves the button
            // after half a second. The null pointer ends the argument list.
            child->runAction(new cGuiSequence(GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f), new cGuiRemove(),
                                              nullptr));
        }
    }
}

bool cGameWorldVrenn::eventHandler(cWidget*, sGuiEvent& event) {
    switch (event.type) {
        case eGuiEventType::JoyConnected:
        case eGuiEventType::JoyDisconnected: {
            const bool on = event.type == eGuiEventType::JoyConnected;
            // An event that repeats the known state is dropped, otherwise it would show another
            // banner and pause the game again.
            if ((mControllerConnected != 0) == on) break;
            if (mHudLayer) {
                cLabel* label = new cLabel(cLocalizedString(on ? "CONTROLLER ON" : "CONTROLLER OFF", true),
                                           "fonts/font_small.fnt");
                label->setPosition(sGuiVec2(480.0f, mHudLayer->getContentSize().y - 45.0f));
                mHudLayer->addChild(label, 55);
                label->runAction(new cGuiSequence(new cGuiDelay(1.0f),
                                                  GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 0.0f),
                                                  new cGuiRemove(), nullptr));
            }
            // A running game goes through the count-down.
            pauseGame(false);
            resumeGame();
            mControllerConnected = on ? 1 : 0;
            break;
        }
        case eGuiEventType::JoyButtonDown:
        case eGuiEventType::JoyButtonUp: {
            int32_t* input = nullptr;
            switch (event.getInt(2)) {
                case 1: input = &mInputThrottle; break;
                case 2: input = &mInputBrake; break;
                case 3: input = &mInputLeft; break;
                case 4: input = &mInputRight; break;
                default: break;
            }
            if (input) {
                // Keys outside 1 to 4 leave the pointer null and do not dismiss the captions.
                RemoveControlTutorialtexts();
                *input = event.type == eGuiEventType::JoyButtonDown ? 1 : -1;
            }
            break;
        }
        case eGuiEventType::TouchBegin:
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel:
        case eGuiEventType::TouchMove: {
            cWidget* layer = mControlLayer.get();
            // The buttons are children of the layer, so the touch is converted to the layer's
            // space before distances are measured.
            const sGuiVec2 point = layer ? layer->convertToNodeSpace(event.getTouchPosition()) : event.getTouchPosition();
            const int32_t id = event.getTouchSlot();
            if (event.type == eGuiEventType::TouchBegin) {
                if (!handleControls(true, point, id)) mInputUse = 1;
                RemoveControlTutorialtexts();
            } else if (event.type == eGuiEventType::TouchMove) {
                // A move is handled like a press, which lets a finger slide from one button to
                // another without lifting. Sliding onto empty space changes nothing, so the last
                // input stays held.
                handleControls(true, point, id);
            } else {
                // A cancelled touch is released like a lifted one, or its input would stay held.
                handleControls(false, point, id);
            }
            break;
        }
        default:
            break;
    }
    return true;
}
