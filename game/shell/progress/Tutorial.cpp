/*
 * Leads the player through a fixed chain of phases, each moved on by one expected action and deaf
 * to the others. Screens report actions to Tutorial, and the message box and the overlay feed
 * their own closings and taps back into the same method, so every step forward passes through one
 * switch. The overlay is not kept in a member: it is found under the GUI root by its tag, which is
 * why at most one may exist. init has to run before saved flags are loaded, because loading only
 * raises flags that already have an entry.
 */
#include "game/shell/progress/Tutorial.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Format.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/AppDirector.h"

#include <algorithm>

using namespace Orvo;

namespace {

// Names the one chunk of the saved blob; writing and reading must agree on it, or saved progress
// is not found.
const unsigned kTUTR = makeChunkId('T', 'U', 'T', 'R');
const float kUpdateInterval = 0.1f;
const float kPanelHeight = 150.0f;
const char* const kTextFont = "fonts/font_small.fnt";
const char* const kLabelFont = "fonts/font_small_shadow.fnt";
const char* const kCrashText =
    "OH, YOU CRASHED. BUT DON'T BE SAD, YOUR CAR IS UNHARMED. AND FOR THE FIRST TIME, WE GIVE YOU SOME o ...";
const char* const kPrizeText = "... WICH IS MORE THAN ENOUGH FOR A NEW CAR. LET'S OPEN A PRIZE BOX!";

void saveEverything() { cApplication::saveConfig(); }

// Scheduling and unscheduling both build the call here, so that the one removed in the destructor
// matches the one added in init.
cEventQueue::Call updateCall(cTutorial* tutorial) { return cEventQueue::Call(tutorial, &cTutorial::update); }

// Null while there is no GUI manager, so callers test the result.
cWidget* guiRoot() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui ? gui->getRootWidget() : nullptr;
}

cGuiFiniteTimeAction* sequence(std::initializer_list<cGuiFiniteTimeAction*> actions) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* a : actions) s->addAction(a);
    return s;
}

// A sprite of `image` stretched over the rectangle (x, y, w, h) of the overlay.
cSprite* darkPiece(cWidget* layer, const char* image, float nominal, float x, float y, float w, float h, int32_t tag,
                   bool fadeIn) {
    cSprite* s = new cSprite(image);
    const sGuiVec2 size = s->getContentSize();
    // An image that reports no size would make the scale divide by zero; the nominal size stands
    // in for it.
    const float iw = size.x > 0 ? size.x : nominal;
    const float ih = size.y > 0 ? size.y : nominal;
    s->setAnchorPoint(sGuiVec2(0, 0));
    s->setPosition(sGuiVec2(x, y));
    // The scale is the wanted size over the image size: a 16 wide image over 960 gets 60. Negative
    // sizes become 0, so a piece beyond the overlay's edge shrinks to nothing instead of being
    // mirrored.
    s->setScaleXY(sGuiVec2(std::max(w, 0.0f) / iw, std::max(h, 0.0f) / ih));
    if (fadeIn) {
        s->setOpacity(0.0f);
        s->runAction(GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 1.0f));
    }
    layer->addChild(s, cWidget::kAutoZ, tag);
    return s;
}

// The rectangle of a child from its position, anchor and scaled size.
bool inside(cWidget* child, const sGuiVec2& p) {
    const sGuiVec2 scale = child->getScaleXY();
    const sGuiVec2 size = child->getContentSize();
    // Both edges count as inside. With position 100, anchor 0.5 and a scaled width of 40, x from
    // 80 to 120 is a hit.
    const float w = size.x * scale.x, h = size.y * scale.y;
    const sGuiVec2 anchor = child->getAnchorPoint();
    const float x0 = child->getPosition().x - anchor.x * w;
    const float y0 = child->getPosition().y - anchor.y * h;
    return p.x >= x0 && p.x <= x0 + w && p.y >= y0 && p.y <= y0 + h;
}

}  // namespace

const char* const cTutorial::kDarkImage = "images/general/dark.png";
const char* const cTutorial::kGradientImage = "images/general/dark_gradient.png";
const char* const cTutorial::kHandImage = "images/pointer_hand.png";

// Both places that save test this pointer first, so setting it to null turns their saving off.
cTutorial::SaveFunction cTutorial::msSave = &saveEverything;

cTutorial::cTutorial() : cSingleton<cTutorial>(this) {}

cTutorial::~cTutorial() {
    // The update is scheduled without a target: it must go before this object does.
    if (mScheduled) {
        if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getFirstQueue().unSchedule(updateCall(this));
    }
}

void cTutorial::init() {
    // insert leaves an existing entry alone, so a second init does not clear flags that were
    // already set.
    for (int32_t a = eTutorialActions::FirstSeen; a <= eTutorialActions::LastSeen; ++a)
        mSeen.insert(std::make_pair(a, false));
    if (!AppDirector::getSingleton()) {
        cLogger::logInternal(eLogSeverity::CodeError, "director is not initialized");
        return;
    }
    cGameEngine* engine = cGameEngine::getSingleton();
    // mScheduled keeps a repeated init from scheduling update twice, and tells the destructor
    // whether there is a call to remove.
    if (!engine || mScheduled) return;
    engine->getFirstQueue().scheduleNonManaged(updateCall(this), kUpdateInterval, false);
    mScheduled = true;
}

void cTutorial::TutorialStart(int32_t phase) {
    // A phase already under way is kept; the given one is taken only when the machine stands at
    // None.
    if (mPhase == eTutorialPhases::None) mPhase = phase;
    mActive = true;
}

// Each case checks for its own action and returns false for others without changing anything. The
// usual path is Welcome, PointFirst, PointSecond, PointThird, Crash, PrizeBox, Info, None. Until
// TutorialStart sets mActive, and again after Skip, nothing is accepted.
bool cTutorial::Tutorial(int32_t action, cWidget* widget) {
    if (!mActive) return false;
    switch (mPhase) {
        case eTutorialPhases::Welcome:
            if (action != eTutorialActions::Step) return false;
            showWelcome();
            // Remembered because the closing of the box, which drives the next phase, arrives
            // without a widget.
            mWidget = widget;
            mPhase = eTutorialPhases::PointFirst;
            return true;
        case eTutorialPhases::PointFirst:
            if (action != eTutorialActions::BoxClosed) return false;
            // The reference is weak: if the button was deleted while the box was open, the hand
            // and the flash are left out but the phase still moves on.
            addPointerHand(mWidget.get());
            mPhase = eTutorialPhases::PointSecond;
            flash(mWidget.get());
            return true;
        case eTutorialPhases::PointSecond:
        case eTutorialPhases::PointThird:
            if (action != eTutorialActions::Step) return false;
            addPointerHand(widget);
            // The two pointing phases share this code; the first Step leads to PointThird, the
            // second to Crash.
            mPhase = mPhase == eTutorialPhases::PointSecond ? eTutorialPhases::PointThird : eTutorialPhases::Crash;
            flash(mWidget.get());
            return true;
        case eTutorialPhases::Crash:
            if (action == eTutorialActions::Crash && !mCompleted) {
                // With no widget the whole screen is darkened, and the fifth argument makes a tap
                // anywhere count.
                createDarkLayer(nullptr, 1.0f, true, false, true, false);
                addPanel(getDarkLayer(), kCrashText);
                mOverlayStep = 3;
                // Must follow createDarkLayer, which has just set mWidget to its own null
                // argument. The tap that ends this step passes the widget on to the prize step.
                mWidget = widget;
                cUserData* user = cUserData::getSingleton();
                // mCrashGift lives in the user data, so another crash shows the text again but
                // does not pay again. The save follows at once to store the coins and the mark
                // together.
                if (user && !user->mCrashGift) {
                    user->mCoins += kCrashGift;
                    user->mRunCoins += kCrashGift;
                    user->mCrashGift = 1;
                    if (msSave) msSave();
                }
                return true;
            }
            if (action == eTutorialActions::Tap && hasDarkLayer() && mOverlayStep == 3) {
                removeDarkLayer();
                mPhase = eTutorialPhases::PrizeBox;
                mOverlayStep = kNoOverlayStep;
                // Enters the prize step at once with the remembered widget. The phase has to be
                // set before this call, or the nested Step would land in the Crash case. If the
                // widget is gone, the nested call does nothing and the phase waits for a later
                // Step.
                Tutorial(eTutorialActions::Step, mWidget.get());
                return true;
            }
            return false;
        case eTutorialPhases::PrizeBox:
            if (action == eTutorialActions::Step && widget) {
                // Nothing to highlight without a widget: the step waits for one.
                createDarkLayer(widget, 1.5f, true, true, false, true);
                addPanel(getDarkLayer(), kPrizeText);
                mOverlayStep = 0;
                updateBadge(widget);
                // createDarkLayer has stored the highlighted widget in mWidget, so this flashes
                // the button in the hole.
                flash(mWidget.get());
                return true;
            }
            if (action == eTutorialActions::TapHighlighted && hasDarkLayer()) {
                removeDarkLayer();
                mPhase = eTutorialPhases::Info;
                mOverlayStep = kNoOverlayStep;
                if (msSave) msSave();
                return true;
            }
            return false;
        case eTutorialPhases::Info:
            if (action != eTutorialActions::Step) return false;
            showInfo();
            // Closing the info box later reports BoxClosed, which None ignores; completion is
            // decided in onMessageBoxFinished.
            mPhase = eTutorialPhases::None;
            return true;
        default:
            return false;
    }
}

void cTutorial::TutorialSeen(int32_t action, bool seen) {
    // Only actions 8 to 21 have entries; for another action, such as 5, nothing is stored.
    auto it = mSeen.find(action);
    if (it != mSeen.end()) it->second = seen;
}

bool cTutorial::isTutorialSeen(int32_t action) const {
    auto it = mSeen.find(action);
    return it != mSeen.end() && it->second;
}

// Clears only the saved state. The phase, the active flag and an overlay on screen stay as they
// are.
void cTutorial::ResetTutorial() {
    mCompleted = false;
    for (int32_t a = eTutorialActions::FirstSeen; a <= eTutorialActions::LastSeen; ++a) mSeen[a] = false;
}

// Counts the tutorial as completed and resets the phase, so TutorialStart could begin again from
// any phase. Saving is left to the caller.
void cTutorial::Skip() {
    mActive = false;
    mPhase = eTutorialPhases::None;
    mOverlayStep = kNoOverlayStep;
    mCompleted = true;
    removeDarkLayer();
}

void cTutorial::addTutorialWidget(eTutorialElements element, cWidget* widget) {
    auto it = mWidgets.find(element);
    if (it != mWidgets.end() && it->second.get()) return;  // the first live registration stays
    mWidgets[element] = widget;
}

// Asking for an unknown element adds an empty entry, which is why this is not const. That does no
// harm to a later registration, since an entry without a live widget can be replaced.
cWidget* cTutorial::getTutorialWidget(eTutorialElements element) { return mWidgets[element].get(); }

void cTutorial::clearTutorialWidgets() { mWidgets.clear(); }

// Covers the screen and starts a new overlay state. `grow` sizes the hole, `passThrough` gives the
// hole its own tag, and `value` is what eventHandler later reads as mPassThrough. Without a GUI
// root it returns before touching any state.
void cTutorial::createDarkLayer(cWidget* widget, float grow, bool fadeIn, bool passThrough, bool value,
                                bool textAtTop) {
    cWidget* root = guiRoot();
    if (!root) {
        cLogger::logInternal(eLogSeverity::CodeError, "cTutorial: no GUI root for the overlay");
        return;
    }
    // Lookups go by tag, so the old overlay has to leave before another with the same tag is
    // added.
    removeDarkLayer();
    mPassThrough = value;
    mWidget = widget;
    mOverlayTime = 0.0f;
    mTapLabelShown = false;
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    root->addChild(layer, kLayerZOrder, kLayerTag);
    const sGuiVec2 size = layer->getContentSize();
    // addPanel wraps its text to this width, so it has to be called after the overlay is made. A
    // 960 wide layer gives 768.
    mTextWidth = 0.8f * size.x;

    cLabel* label = nullptr;
    if (widget) {
        mTapLabelShown = true;
        // The widget's rectangle in the overlay, grown on each side.
        const sGuiVec2 scale = widget->getScaleXY();
        const sGuiVec2 content = widget->getContentSize();
        const float w = content.x * scale.x, h = content.y * scale.y;
        const sGuiVec2 anchor = widget->getAnchorPoint();
        const sGuiVec2 world = widget->getParent() ? widget->getParent()->convertToWorldSpace(widget->getPosition())
                                                   : widget->getPosition();
        const sGuiVec2 at = layer->convertToNodeSpace(world);
        // Each side moves out by (grow - 1) times the size. A widget 100 wide, centred at 480 with
        // grow 1.5, gives 380 to 580, twice its width.
        float x0 = at.x - anchor.x * w - (grow - 1.0f) * w;
        float y0 = at.y - anchor.y * h - (grow - 1.0f) * h;
        float x1 = at.x + (1.0f - anchor.x) * w + (grow - 1.0f) * w;
        float y1 = at.y + (1.0f - anchor.y) * h + (grow - 1.0f) * h;
        // Top and bottom strips take the full width, and the side strips fill only the height
        // between them, so no part is darkened twice.
        darkPiece(layer, kDarkImage, 16, 0, y1, size.x, size.y - y1, kDarkTag, fadeIn);
        darkPiece(layer, kDarkImage, 16, 0, 0, size.x, y0, kDarkTag, fadeIn);
        darkPiece(layer, kDarkImage, 16, 0, y0, x0, y1 - y0, kDarkTag, fadeIn);
        darkPiece(layer, kDarkImage, 16, x1, y0, size.x - x1, y1 - y0, kDarkTag, fadeIn);
        // Without the hole tag a touch here counts as an ordinary Tap instead of TapHighlighted.
        darkPiece(layer, kGradientImage, 256, x0, y0, x1 - x0, y1 - y0, passThrough ? kHoleTag : kDarkTag, fadeIn);
        label = new cLabel(cLocalizedString("TAP THE HIGHLIGHTED BUTTON TO CONTINUE.", false), kLabelFont);
    } else {
        darkPiece(layer, kDarkImage, 16, 0, 0, size.x, size.y, kDarkTag, fadeIn);
        label = new cLabel(cLocalizedString("TAP TO CONTINUE", false), kLabelFont);
    }
    label->setColor(sGuiColor3f(1.0f, 0.647f, 0.0f));
    label->setPosition(sGuiVec2(size.x * 0.5f, size.y * (textAtTop ? 0.95f : 0.1f)));
    cGuiSequence* blink = new cGuiSequence();
    blink->addAction(GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 0.25f));
    blink->addAction(GuiLinearTo(1.0f, cWidget::getPropertyOpacity(), 1.0f));
    label->runAction(new cGuiRepeatForever(blink));
    // With a widget the label shows at once; otherwise it stays hidden until update has counted
    // the delay.
    label->setVisible(mTapLabelShown);
    layer->addChild(label, cWidget::kAutoZ, kTapLabelTag);
    layer->setEventHandler(this, &cTutorial::eventHandler);
}

void cTutorial::removeDarkLayer() {
    if (cWidget* root = guiRoot()) root->removeChildByTag(kLayerTag);
}

cWidget* cTutorial::getDarkLayer() const {
    cWidget* root = guiRoot();
    return root ? root->getChildByTag(kLayerTag) : nullptr;
}

bool cTutorial::hasDarkLayer() const { return getDarkLayer() != nullptr; }

void cTutorial::showTapLabel() {
    // This flag also opens the overlay to taps, as eventHandler tests it before anything else.
    mTapLabelShown = true;
    if (cWidget* layer = getDarkLayer()) {
        if (cWidget* label = layer->getChildByTag(kTapLabelTag)) label->setVisible(true);
    }
}

void cTutorial::update(float dt) {
    if (!hasDarkLayer()) return;
    mOverlayTime += dt;
    // With the default delay of 5 seconds and a call every 0.1 s, the label appears after about
    // fifty updates.
    if (!mTapLabelShown && mOverlayTime > mTapLabelDelay) showTapLabel();
}

bool cTutorial::eventHandler(cWidget* widget, sGuiEvent& event) {
    // Until the label is shown, touches are swallowed, so a player still tapping from the run
    // cannot dismiss the text unread.
    if (!widget || !mTapLabelShown) return true;
    if (widget->getTag() != kLayerTag) return false;
    if (event.type != eGuiEventType::TouchBegin) return true;
    // In this mode it matters which piece was hit: the hole or the dark around it.
    if (!mPassThrough) {
        const sGuiVec2 p = widget->convertToNodeSpace(event.getTouchPosition());
        // A counted copy: the machine may take the overlay out meanwhile.
        const std::vector<shared_ptr<cWidget>> children = widget->getChildren();
        for (const shared_ptr<cWidget>& c : children) {
            if (c->getTag() != kHoleTag && c->getTag() != kDarkTag) continue;
            if (!inside(c.get(), p)) continue;
            if (c->getTag() == kHoleTag) {
                Tutorial(eTutorialActions::TapHighlighted, nullptr);
                return false;  // the touch goes on to the highlighted widget
            }
            // The walk ends at the first piece hit, so one touch reports one action even on an
            // edge shared by two pieces.
            Tutorial(eTutorialActions::Tap, nullptr);
            return true;
        }
        return true;
    }
    // When the current phase has no use for the tap, the overlay is removed here, so it cannot
    // stay and block the screen.
    if (!Tutorial(eTutorialActions::Tap, nullptr)) removeDarkLayer();
    return true;
}

void cTutorial::addPointerHand(cWidget* widget) {
    if (!widget) return;
    cSprite* hand = new cSprite(kHandImage);
    const sGuiVec2 size = widget->getContentSize();
    hand->setPosition(sGuiVec2(size.x * 0.5f, size.y * 0.5f));
    hand->setScale(1.5f);
    // The hand starts at scale 1.5, shrinks to 1 and grows back, so the loop repeats without a
    // jump.
    hand->runAction(new cGuiRepeatForever(sequence(
        {GuiLinearTo(0.5f, cWidget::getPropertyScale(), 1.0f), GuiLinearTo(0.5f, cWidget::getPropertyScale(), 1.5f)})));
    widget->addChild(hand, cWidget::kAutoZ);
}

void cTutorial::showWelcome() {
    cMessageBox* box = new cMessageBox(cLocalizedString("WELCOME", false),
                                       cLocalizedString("WELCOME TO ZINDLE BRASK!\n HAVE FUN!", false),
                                       eMessageBoxType::Centred, 0.0f);
    // The close handler is what carries the machine from PointFirst onwards.
    box->mOnClosed.addHandler(this, &cTutorial::onMessageBoxFinished);
    box->show();
}

void cTutorial::showInfo() {
    const std::string text = format("YOU CAN OPEN ONE ANY TIME, WHEN YOU HAVE o%d.", cGuiGeneral::kPrizeBoxPrice);
    cMessageBox* box = new cMessageBox(cLocalizedString("INFO", false), cLocalizedString(text.c_str(), true),
                                       eMessageBoxType::Centred, 0.0f);
    box->addButton(kInfoOkButton, cLocalizedString("OK", false));
    box->mOnClosed.addHandler(this, &cTutorial::onMessageBoxFinished);
    box->show();
}

void cTutorial::onMessageBoxFinished(cMessageBox* box) {
    Tutorial(eTutorialActions::BoxClosed, nullptr);
    // Only the info box is given this button, so the welcome box cannot complete the tutorial, nor
    // can an info box closed with another result.
    if (box && box->getResult() == kInfoOkButton) mCompleted = true;
}

void cTutorial::flash(cWidget* widget) {
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    // The cast also yields null for a null widget, so callers may pass a reference that has
    // expired.
    if (kit && dynamic_cast<cButtonNormal*>(widget)) kit->flashButton(widget);
}

void cTutorial::updateBadge(cWidget* widget) {
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    if (kit && widget) kit->updateBadge(widget);
}

void cTutorial::addPanel(cWidget* layer, const char* text) {
    if (!layer) return;
    cGuiGeneral* kit = cGuiGeneral::getSingleton();
    cWidget* panel = kit ? kit->createScalablePanel(kPanelHeight) : new cWidget();
    // Without the kit a plain widget replaces the panel and needs a size, since the label is
    // centred by the panel's width.
    if (!kit) panel->setContentSize(sGuiVec2(mTextWidth, kPanelHeight));
    panel->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    panel->setPosition(sGuiVec2(layer->getContentSize().x / 2, layer->getContentSize().y / 2));
    cMultiLabel* label = new cMultiLabel(cLocalizedString(text, false), mTextWidth, kTextFont);
    label->setAlignment(eMultiLabelAlign::Center);
    label->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    label->setPosition(sGuiVec2(panel->getContentSize().x / 2, kPanelHeight / 2));
    panel->addChild(label, cWidget::kAutoZ);
    layer->addChild(panel, cWidget::kAutoZ);
}

std::vector<unsigned char> cTutorial::writeBlob() const {
    cChunkWriter writer;
    writer.writeInt32(0);
    writer.writeChunkBegin(kTUTR);
    // The order here is the one loadFromBlob reads: the completed flag, the count, then the pairs.
    // After init there are 14 pairs, which makes a payload of 120 bytes.
    writer.writeInt32(mCompleted ? 1 : 0);
    writer.writeInt32(static_cast<int>(mSeen.size()));
    for (const auto& s : mSeen) {
        writer.writeInt32(s.first);
        writer.writeInt32(s.second ? 1 : 0);
    }
    writer.writeChunkEnd();
    return progressblob::bytesOf(writer);
}

void cTutorial::saveToConfig() { progressblob::storeInConfig(kBlobName, writeBlob()); }

void cTutorial::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (config && config->getBlob(kBlobName, &data, &size)) loadFromBlob(data, size);
}

void cTutorial::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kTUTR}, [this](unsigned, cChunkReader& r) {
        mCompleted = r.readInt32() > 0;
        // A damaged count reads no further than the pairs the chunk holds.
        const int n = progressblob::boundedCount(kBlobName, r, r.readInt32(), 8);
        for (int i = 0; i < n; ++i) {
            const int32_t action = r.readInt32();
            const bool seen = r.readInt32() > 0;
            // A saved flag can only raise one in memory: a stored 0 does not clear it, and an
            // action without an entry is skipped. mCompleted, in contrast, is overwritten.
            auto it = mSeen.find(action);
            if (seen && it != mSeen.end()) it->second = true;
        }
    });
}
