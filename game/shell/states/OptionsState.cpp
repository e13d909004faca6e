/*
 * Runs two screens over an animated background: the options and the credits. The options state
 * swaps between two layers, the settings page and an editor for the driving buttons, and newLayer
 * starts both by dropping the old one. In the editor a drag only moves sprites; their positions
 * reach the user data when SAVE is pressed. Settings are read from the user data and the config
 * when a page is built and written back at each press. The credits are a list that scrolls by
 * itself and starts over at its end. Both states own their scene and only detach their layer.
 */
#include "game/shell/states/OptionsState.h"

#include "Core/audio/AudioEngine.h"
#include "Core/files/Config.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/BackgroundScene.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollArea.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/ShellJni.h"
#include "platform/android/jni/services/DeviceServices.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace Orvo;

const char* const cGSOptions::kMarkerImage = "images/options/options_control_selected_button.png";
// These strings are read at each press, so a value assigned later is used from the next press on.
std::string cGSOptions::msFacebookPage = "https://www.facebook.com/quillmothgames";
std::string cGSOptions::msTwitterPage = "https://twitter.com/quillmothgames";

namespace {

const char* const kBigFont = "fonts/font_big.fnt";
const char* const kSmallFont = "fonts/font_small.fnt";
const char* const kShadowFont = "fonts/font_small_shadow.fnt";
const char* const kOutlineFont = "fonts/font_small_outline.fnt";
const char* const kBackImage = "images/general/back_button.png";
const char* const kButtonImage = "images/button.png";
const char* const kSmallButtonImage = "images/button_small.png";

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

// The five driving buttons of the layout editor: tag, image, control button.
struct sDrivingButton {
    // The tag finds the sprite in the editor layer and the control button finds its stored
    // position in the user data. The two numberings are separate and this table joins them.
    int32_t tag;
    const char* image;
    eControlButtons::Enum button;
};
// Order matters where buttons overlap: getNearestControllButtonTag keeps the last match, so the
// horn wins over the accelerator. The editor's build, save, reset and hit test all walk this
// table.
const sDrivingButton kDrivingButtons[5] = {
    {cGSOptions::eTag::Accelerator, "images/HUD/HUD_accelerator_button.png", eControlButtons::Accelerator},
    {cGSOptions::eTag::Brake, "images/HUD/HUD_brake_button.png", eControlButtons::Brake},
    {cGSOptions::eTag::LeftArrow, "images/HUD/HUD_arrow_left_button.png", eControlButtons::Left},
    {cGSOptions::eTag::RightArrow, "images/HUD/HUD_arrow_button.png", eControlButtons::Right},
    {cGSOptions::eTag::Horn, "images/HUD/HUD_horn_button.png", eControlButtons::Horn},
};

sGuiVec2 toGui(const vec2& v) { return sGuiVec2(v.x, v.y); }

// Returns null without a GUI root, so callers must check. The layer is already attached when it is
// returned, and a caller replacing a screen detaches the old one first.
cDockLayout* screenLayer() {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (!gui || !gui->getRootWidget()) return nullptr;
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    gui->getRootWidget()->addChild(layer, 5);
    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
        general->createFrameTop(layer, false, false);
        general->createFrameBottom(layer);
    }
    return layer;
}

// The safe width and height of a screen, and its safe bottom and top edges.
struct sSafe {
    // x0 is the left safe edge. T equals B + h, so offsets from the top are written either way
    // below.
    float w, h, B, T, x0;
};
// A safe area from (0, 40) to (960, 600) gives w 960, h 560, B 40, T 600 and x0 0.
sSafe safeArea(cDockLayout* layer) {
    const sGuiVec2 lo = layer->getSafeMin(), hi = layer->getSafeMax();
    return sSafe{hi.x - lo.x, hi.y - lo.y, lo.y, hi.y, lo.x};
}

}  // namespace

// ---------------------------------------------------------------------------
// Options

cGSOptions::~cGSOptions() {
    // Covers a state destroyed without onExit; after onExit both pointers are null.
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    delete mScene;
    mScene = nullptr;
}

void cGSOptions::onEnter(const char*, const char*) {
    delete mScene;
    mScene = new cGameWorldBackground();
    mScene->setup();
    // -1 means no drag is under way; a tag above 0 names the sprite that follows the finger.
    mDraggedTag = -1;
    createOptions();
}

void cGSOptions::update(float dt) {
    if (mScene) mScene->update(dt);
}

void cGSOptions::onExit(const char*) {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    // mMarked points at a button inside the layer just dropped, so it must go with it.
    mMarked = nullptr;
    delete mScene;
    mScene = nullptr;
}

// First step of both pages. The focus cursor is switched off while the widgets are replaced, and
// the caller switches it on again once its own are in place. mMarked is cleared because the button
// it names belongs to the old layer.
cDockLayout* cGSOptions::newLayer() {
    hooks::setFocusCursorEnabled(false);
    if (mLayer) mLayer->removeFromParent();
    mMarked = nullptr;
    mLayer = screenLayer();
    if (mLayer) mLayer->setEventHandler(this, &cGSOptions::eventHandler);
    return mLayer;
}

// Needs a non-null mLayer, so it is called only after newLayer has succeeded. A null label makes a
// picture button with empty text.
cButton* cGSOptions::addButton(int32_t tag, const char* image, const char* label, float x, float y, float ax, float ay) {
    cButtonNormal* button =
        label ? new cButtonNormal(image, text(label), kSmallFont) : new cButtonNormal(image, text(""));
    button->setAnchorPoint(sGuiVec2(ax, ay));
    button->setPosition(sGuiVec2(x, y));
    button->mOnPressed.addHandler(this, &cGSOptions::onButtonPressed);
    mLayer->addChild(button, 1, tag);
    return button;
}

// Any method other than 0 counts as tilt, and missing user data as touch. The editor loads, saves
// and resets positions under this scheme, so each scheme keeps its own layout.
int32_t cGSOptions::currentScheme() const {
    cUserData* user = cUserData::getSingleton();
    return user && user->mControlMethod != 0 ? eControlScheme::TiltTouch : eControlScheme::Touch;
}

// The marker is a child of the button, set almost at its centre: (98, 42) on a button of 200 by
// 80. The previous button isn't unmarked here; the caller does that first.
void cGSOptions::mark(cButton* button) {
    if (!button) return;
    cSprite* marker = new cSprite(kMarkerImage);
    const sGuiVec2 size = button->getContentSize();
    marker->setPosition(sGuiVec2(size.x / 2 - 2, size.y / 2 + 2));
    button->addChild(marker, 1);
    mMarked = button;
}

void cGSOptions::createOptions() {
    if (!newLayer()) return;
    const sSafe s = safeArea(mLayer);
    const float x0 = s.x0, y0 = s.B;
    cUserData* user = cUserData::getSingleton();
    // Without user data the page shows km/h and auto accelerate off.
    const bool kmh = user ? user->mSpeedUnitKmh != 0 : true;
    const bool autoAccelerate = user ? user->mAutoAccelerate != 0 : false;

    cButton* back = addButton(eTag::Back, kBackImage, nullptr, x0 + 20, y0 + 20, 0, 0);
    // Key 279 and pad button 2 are the pair the menu treats as back. This layer's own handler does
    // nothing with keys, so leaving by key rests on this button.
    back->setKey(279);
    back->setControllerButton(2);
    cButton* rate = addButton(eTag::RateIt, "images/button_green.png", "RATE IT!", x0 + s.w - 40, y0 + s.h - 350, 1, 1);
    rate->setKey(120);
    rate->setControllerButton(8);
    addButton(eTag::SpeedUnit, kSmallButtonImage, kmh ? "KM/H" : "MPH", x0 + s.w - 200, y0 + s.h - 100, 0, 0.5f);

    cLabel* autoLabel = new cLabel(text("AUTO ACCELERATE"), kShadowFont);
    autoLabel->setAnchorPoint(sGuiVec2(0, 0.5f));
    autoLabel->setPosition(sGuiVec2(x0 + 70, y0 + s.h - 100));
    mLayer->addChild(autoLabel, 1);
    addButton(eTag::AutoAccelerate, kSmallButtonImage, autoAccelerate ? "ON" : "OFF", x0 + 500, y0 + s.h - 100, 0.5f,
              0.5f);

    cLabel* controlLabel = new cLabel(text("CONTROL METHOD"), kShadowFont);
    controlLabel->setAnchorPoint(sGuiVec2(0, 0.5f));
    controlLabel->setPosition(sGuiVec2(x0 + 70, y0 + s.h - 190));
    mLayer->addChild(controlLabel, 1);
    // The three buttons are spread evenly by their centres: at a safe width of 960 they stand at
    // 190, 480 and 770 from the left edge.
    cButton* touch = addButton(eTag::Touch, kButtonImage, "TOUCH", x0 + s.w / 4 - 50, y0 + s.h - 270, 0.5f, 0.5f);
    cButton* tilt = addButton(eTag::TiltTouch, kButtonImage, "TILT+TOUCH", x0 + s.w / 2, y0 + s.h - 270, 0.5f, 0.5f);
    cButton* customize =
        addButton(eTag::Customize, kButtonImage, "CUSTOMIZE", x0 + 3 * s.w / 4 + 50, y0 + s.h - 270, 0.5f, 0.5f);
    customize->setKey(121);
    customize->setControllerButton(9);

    addButton(eTag::Facebook, "images/icon_facebook.png", nullptr, x0 + s.w - 20, y0 + 20, 1, 0);
    addButton(eTag::Twitter, "images/icon_twitter.png", nullptr, x0 + s.w - 120, y0 + 20, 1, 0);
    cButton* credits = addButton(eTag::Credits, kButtonImage, "CREDITS", x0 + s.w - 250, y0 + s.h - 350, 1, 1);
    credits->setKey(97);
    credits->setControllerButton(1);

    cConfig* config = cConfig::getSingleton();
    // The marker follows the config value, with tilt as the default, while currentScheme reads the
    // user data. The press handler writes both to keep them in step; code that changes one must
    // change the other.
    const int method = config ? config->getInt("ControlMethod", 1) : 1;
    mark(method == 0 ? touch : tilt);
    hooks::setFocusCursorEnabled(true);
}

void cGSOptions::configLayer() {
    if (!newLayer()) return;
    // The tag is what tells the two pages apart: saving and resetting refuse to run without it,
    // and eventHandler lets events of a widget with this tag through.
    mLayer->setTag(eTag::Editor);
    mLayer->setActive(true);
    const sSafe s = safeArea(mLayer);
    addButton(eTag::Save, kButtonImage, "SAVE", s.x0 + 20, s.T - 20, 0, 1);
    addButton(eTag::Reset, kButtonImage, "RESET", s.x0 + 300, s.T - 20, 0, 1);
    cUserData* user = cUserData::getSingleton();
    const eControlScheme::Enum scheme = static_cast<eControlScheme::Enum>(currentScheme());
    for (const sDrivingButton& b : kDrivingButtons) {
        // Plain sprites, not buttons, so that the layer's handler can drag them. Without user data
        // they keep their default position.
        cSprite* sprite = new cSprite(b.image);
        if (user) sprite->setPosition(toGui(user->getControlButtonPosition(scheme, b.button)));
        mLayer->addChild(sprite, 1, b.tag);
    }
    hooks::setFocusCursorEnabled(true);
}

void cGSOptions::saveButtonPos() {
    cUserData* user = cUserData::getSingleton();
    // Outside the editor there are no driving sprites to read, so stored positions are left alone.
    if (!mLayer || mLayer->getTag() != eTag::Editor || !user) return;
    const eControlScheme::Enum scheme = static_cast<eControlScheme::Enum>(currentScheme());
    for (const sDrivingButton& b : kDrivingButtons) {
        if (cWidget* sprite = mLayer->getChildByTag(b.tag)) {
            const sGuiVec2 p = sprite->getPosition();
            user->setControlButtonPosition(scheme, b.button, vec2(p.x, p.y));
        }
    }
}

void cGSOptions::resetButtonPos() {
    cUserData* user = cUserData::getSingleton();
    if (!mLayer || mLayer->getTag() != eTag::Editor || !user) return;
    const eControlScheme::Enum scheme = static_cast<eControlScheme::Enum>(currentScheme());
    // The stored layout is reset first and then read back into the sprites; the other way round
    // they would show the old positions. The stored change is immediate and doesn't wait for SAVE,
    // though sprites dragged afterwards do.
    user->resetControlScheme(scheme);
    for (const sDrivingButton& b : kDrivingButtons) {
        if (cWidget* sprite = mLayer->getChildByTag(b.tag)) {
            sprite->setPosition(toGui(user->getControlButtonPosition(scheme, b.button)));
        }
    }
}

// Picks by containment, not by distance: the point must lie in a box 1.3 times the sprite's size,
// centred on it. A sprite 100 wide at x 200 is hit from 135 to 265. Returns -1 when nothing is
// hit.
int32_t cGSOptions::getNearestControllButtonTag(const sGuiVec2& point) {
    if (!mLayer) return -1;
    int32_t found = -1;
    for (const sDrivingButton& b : kDrivingButtons) {
        cWidget* child = mLayer->getChildByTag(b.tag);
        if (!child) continue;
        const sGuiVec2 c = child->getPosition(), size = child->getContentSize() * 1.3f;
        if (std::fabs(point.x - c.x) <= size.x / 2 && std::fabs(point.y - c.y) <= size.y / 2) found = b.tag;
    }
    return found;
}

bool cGSOptions::eventHandler(cWidget* widget, sGuiEvent& event) {
    // Events from a widget with a positive tag other than the editor's are consumed without
    // starting or moving a drag.
    if (widget && widget->getTag() > 0 && widget->getTag() != eTag::Editor) return true;
    if (!mLayer) return true;
    const bool touch = event.type == eGuiEventType::TouchBegin || event.type == eGuiEventType::TouchEnd ||
                       event.type == eGuiEventType::TouchMove;
    if (!touch) return true;
    // Sprite positions are in the layer's space, so the touch has to be converted before it is
    // compared with them or assigned to them.
    const sGuiVec2 at = mLayer->convertToNodeSpace(event.getTouchPosition());
    const int32_t nearest = getNearestControllButtonTag(at);
    if (event.type == eGuiEventType::TouchEnd) {
        mDraggedTag = -1;
        return true;
    }
    if (event.type == eGuiEventType::TouchMove) {
        if (mDraggedTag > 0) {
            // The sprite's position jumps to the finger; the offset at which it was first touched
            // isn't kept.
            if (cWidget* dragged = mLayer->getChildByTag(mDraggedTag)) dragged->setPosition(at);
        }
        return true;
    }
    // Relies on the driving tags forming one run, Accelerator lowest and Horn highest, all of them
    // positive because the move step tests for a tag above 0. A new driving button must fit in
    // that run.
    if (nearest < eTag::Accelerator || nearest > eTag::Horn) return true;
    mDraggedTag = nearest;  // touch begin
    return true;
}

void cGSOptions::onButtonPressed(cButton* button) {
    if (!button) return;
    cUserData* user = cUserData::getSingleton();
    switch (button->getTag()) {
        case eTag::Back: changeGameState("menu"); break;
        case eTag::Credits: changeGameState("credits"); break;
        case eTag::Facebook:
        case eTag::Twitter:
            if (cDeviceAndSystem* device = cDeviceAndSystem::getSingleton()) {
                device->openURL((button->getTag() == eTag::Facebook ? msFacebookPage : msTwitterPage).c_str(), true);
            }
            break;
        case eTag::RateIt:
            if (cAppRater* rater = cAppRater::getSingleton()) rater->rateNow();
            break;
        case eTag::SpeedUnit:
            if (user) {
                user->mSpeedUnitKmh = user->mSpeedUnitKmh ? 0 : 1;
                button->setText(text(user->mSpeedUnitKmh ? "KM/H" : "MPH"));
            }
            break;
        case eTag::AutoAccelerate:
            if (user) {
                user->mAutoAccelerate = user->mAutoAccelerate ? 0 : 1;
                button->setText(text(user->mAutoAccelerate ? "ON" : "OFF"));
            }
            break;
        case eTag::Touch:
        case eTag::TiltTouch: {
            const int method = button->getTag() == eTag::Touch ? 0 : 1;
            if (cConfig* config = cConfig::getSingleton()) config->setInt("ControlMethod", method);
            if (user) user->mControlMethod = method;
            // Pressing the method already chosen changes nothing on screen, so a second marker
            // isn't stacked on the first.
            if (button != mMarked) {
                // This is how the marker is taken off, so any other child given to these buttons
                // would disappear with it.
                if (mMarked) mMarked->removeAllChildren();
                mark(button);
            }
            break;
        }
        case eTag::Customize: configLayer(); break;
        case eTag::Reset: resetButtonPos(); break;
        case eTag::Save:
            // Saving must come first: createOptions drops the editor layer, and with it the
            // sprites that hold the new positions.
            saveButtonPos();
            createOptions();
            break;
        default: break;
    }
}

// Tag 5 is the music volume and tag 4 the effects volume. The value goes to the config and to the
// audio engine, and either may be absent without stopping the other. A widget that isn't a slider
// is ignored.
void cGSOptions::OnSliderChanged(cWidget* widget) {
    cSlider* slider = dynamic_cast<cSlider*>(widget);
    if (!slider) return;
    cConfig* config = cConfig::getSingleton();
    cAudioEngine* audio = cAudioEngine::getSingleton();
    if (slider->getTag() == 5) {
        if (config) config->setFloat("MusicVolume", slider->getValue());
        if (audio) audio->setMusicVolume(slider->getValue());
    } else if (slider->getTag() == 4) {
        if (config) config->setFloat("FxVolume", slider->getValue());
        if (audio) audio->setSoundSourceVolume(slider->getValue());
    }
}

void cGSOptions::nextRb(int32_t tag) {
    if (!mLayer) return;
    if (cWidget* child = mLayer->getChildByTag(tag)) child->setTag(tag + 1);
}

// ---------------------------------------------------------------------------
// Credits

namespace {

// The sizes of these three lists are repeated as counts in the creditBlock calls, so a longer list
// needs its count raised there too or the new entry isn't shown.
const char* const kDevelopers[6] = {"MARTA OKONKWO-LINDQVIST", "DAVID ARRIETA", "SUNNIVA HOLM",
                                    "TOMASZ WIERZBICKI",       "AIKO TANABE",   "RAFAEL COUTINHO"};
const char* const kPoweredBy[3] = {"BULLET PHYSICS", "HERON3D", "ORVO APPLICATION SHELL"};
const char* const kThanks[4] = {"LENA FAULKNER", "JONAS BRANDT", "PRIYA RAMASWAMY", "OWEN GALLAGHER"};

// Joins the entries with blank lines: a heading H with names A and B becomes H, A, B, each
// separated by an empty line. A null tail adds nothing, and a count of 0 leaves the heading alone.
std::string creditBlock(const char* heading, const char* const* names, int count, const char* tail) {
    std::string out = heading;
    for (int i = 0; i < count; ++i) out += std::string("\n\n") + names[i];
    if (tail) out += std::string("\n\n") + tail;
    return out;
}

}  // namespace

cGSCredits::~cGSCredits() {
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    delete mScene;
    mScene = nullptr;
}

void cGSCredits::onEnter(const char*, const char*) {
    delete mScene;
    mScene = new cGameWorldBackground();
    mScene->setup();
    hooks::setFocusCursorEnabled(false);
    if (mLayer) mLayer->removeFromParent();
    mLayer = screenLayer();
    // Cleared before the early return below, because the old area belonged to the layer just
    // removed and update would go on using it.
    mScroll = nullptr;
    if (!mLayer) return;
    const sSafe s = safeArea(mLayer);

    cLabel* title = new cLabel(text("CREDITS"), kBigFont);
    title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    title->setPosition(sGuiVec2(s.x0 + s.w / 2, s.B + s.h - 40));
    mLayer->addChild(title, 1);

    mScroll = new cScrollArea();
    mScroll->setAnchorPoint(sGuiVec2(0, 0));
    mScroll->setPosition(sGuiVec2(s.x0, s.B + 64));
    // With a safe height of 640 the area is 460 high and starts 64 up, which leaves 116 above it
    // for the title.
    mScroll->setContentSize(sGuiVec2(s.w, s.T - s.B - 180));
    mScroll->setVirtualContentSize(sGuiVec2(s.w, kListHeight), false);
    // The lower limit is where update starts the list again: a safe height of 640 puts it at
    // -1690.
    mScroll->setVirtualPositionMinMax(sGuiVec2(0, -1050 - (s.T - s.B)), sGuiVec2(0, 0));
    mScroll->setClip(true);
    mLayer->addChild(mScroll, 1);

    cButtonNormal* back = new cButtonNormal(kBackImage, text(""));
    back->setAnchorPoint(sGuiVec2(0, 0));
    back->setPosition(sGuiVec2(s.x0 + 20, s.B + 20));
    back->setKey(279);
    back->setControllerButton(2);
    back->mOnPressed.addHandler(this, &cGSCredits::onButtonPressed);
    // The largest 32-bit int as z order keeps the button above the scroll area. Tag 0 is the one
    // onButtonPressed looks for.
    mLayer->addChild(back, 2147483647, 0);

    char version[96];
    std::snprintf(version, sizeof(version), "V%s", getAppVersionJNI().c_str());
    cLabel* versionLabel = new cLabel(text(version), kSmallFont);
    versionLabel->setAnchorPoint(sGuiVec2(1.0f, 0.5f));
    versionLabel->setPosition(sGuiVec2(940, 20));
    mLayer->addChild(versionLabel, 1);

    cSprite* team = new cSprite("images/quillmoth_games_da_team.png");
    team->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    // The list starts at y 0 and grows downwards into negative y.
    team->setPosition(sGuiVec2(s.w / 2, 0));
    mScroll->addChild(team, 1);
    const std::string blocks[3] = {
        creditBlock("#FFFF80DEVELOPED BY QUILLMOTH GAMES#FFFFFF", kDevelopers, 6, nullptr),
        creditBlock("#FFFF80POWERED BY#FFFFFF", kPoweredBy, 3, nullptr),
        creditBlock("#FFFF80SPECIAL THANKS TO#FFFFFF", kThanks, 4, "AND OUR FAMILIES"),
    };
    // Each block hangs by its top edge below the one before: a picture 300 high puts the first
    // block at -325, and if that block is 400 high the next starts at -775. Heights are read from
    // the finished widgets, so longer text pushes the rest down.
    float y = team->getPosition().y - team->getContentSize().y - 25;
    for (int i = 0; i < 3; ++i) {
        cMultiLabel* label = new cMultiLabel(text(blocks[i].c_str()), 900, kOutlineFont);
        label->setAlignment(eMultiLabelAlign::Center);
        label->setMaxWidthIsContentWidth(true);
        label->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
        label->setPosition(sGuiVec2(s.w / 2, y));
        mScroll->addChild(label, 1);
        y -= label->getContentSize().y + 50;
    }
    hooks::setFocusCursorEnabled(true);
}

void cGSCredits::update(float dt) {
    if (mScene) mScene->update(dt);
    // While the list is held the automatic scroll pauses, and it resumes from wherever the list
    // was left.
    if (!mScroll || mScroll->isHeld()) return;
    sGuiVec2 p = mScroll->getVirtualPosition();
    p.y -= kScrollSpeed * dt;
    // The list jumps back to the start once it reaches the limit: with a limit of -1690, a step to
    // -1690.5 becomes 0.
    if (p.y <= mScroll->getVirtualPositionMin().y) p.y = 0;
    mScroll->_setVirtualPosition(p);
    // Stops the area's own motion, so that only the steady scroll moves the list once it is let
    // go.
    mScroll->stopMotion();
}

void cGSCredits::onExit(const char*) {
    delete mScene;
    mScene = nullptr;
    if (mLayer) mLayer->removeFromParent();
    mLayer = nullptr;
    // The scroll area is a child of the layer, so its pointer is dropped together with it; update
    // then leaves the list alone.
    mScroll = nullptr;
}

void cGSCredits::onButtonPressed(cButton* button) {
    if (button && button->getTag() == 0) changeGameState("options");
}

bool cGSCredits::eventHandler(cWidget*, sGuiEvent&) { return true; }
