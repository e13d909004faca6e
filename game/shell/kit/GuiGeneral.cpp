/*
 * Builds the shared parts of the game's menu screens (frames, counters, badges, a panel that
 * grows, the results and missions panels), plus fades, sprite effects and time texts. The
 * functions create widgets, hand them timed actions and return; later calls find the parts again
 * by their eGuiGeneralTag tags, not by kept pointers, so tags and parent-child links must stay as
 * they were built. Figures are read from the user data, collections, missions and leaderboards
 * singletons when a function runs, so a counter or badge shows old numbers until its update
 * function is called. A panel has to be filled first and rescaled last.
 */
#include "game/shell/kit/GuiGeneral.h"

#include "Core/diagnostics/Logger.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GameActions.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

using namespace Orvo;

const char* const cGuiGeneral::kSmallFont = "fonts/font_small.fnt";
const char* const cGuiGeneral::kSmallOutlineFont = "fonts/font_small_outline.fnt";

namespace {

const char* const kFrameTop = "images/general/frame_top.png";
const char* const kFrameTopSide = "images/general/frame_top_side.png";
const char* const kFrameBottom = "images/general/frame_bottom.png";
const char* const kFrameCoin = "images/general/frame_coin.png";
const char* const kFrameCoinFlip = "images/general/frame_coin_flip.png";
const char* const kCarProgressIcon = "images/main_menu/mainmenu_car_progress.png";
const char* const kRaffleButton = "images/car_selection/car_selection_winacar_button.png";
const char* const kRaffleBadge = "images/car_selection/car_selection_winacar_button_badge.png";
const char* const kPanelTop = "images/results_pause_menu/results_top.png";
const char* const kPanelCentre = "images/results_pause_menu/results_center.png";
const char* const kPanelBottom = "images/results_pause_menu/results_bottom.png";
const char* const kLine = "images/results_pause_menu/line.png";
const char* const kNewBest = "images/results_pause_menu/new_best.png";
const char* const kGetCoinButton = "images/results_pause_menu/button_getcoin.png";
const char* const kButtonImage = "images/button.png";

const sGuiColor3f kGold(1.0f, 215.0f / 255.0f, 0.0f);
const sGuiColor3f kYellow(1.0f, 243.0f / 255.0f, 0.0f);
const sGuiColor3f kBrown(194.0f / 255.0f, 82.0f / 255.0f, 0.0f);

// Panels are created this low and then grown to the full height. Their contents are placed for
// this starting height, which is why many y positions below are negative.
const float kPanelStartHeight = 75.0f;
const float kPanelFullHeight = cGuiGeneral::kPanelFullHeight;
const float kItemFadeTime = 0.25f;
const float kSlideDistance = 60.0f;
// One wiggle or pulse cycle in animateButton lasts 2.8 s, so 10000 repeats keep a button moving
// for nearly eight hours.
const unsigned kWiggleRepeats = 10000;

// Declared apart from its definition so that it can carry the attribute, which has the compiler
// check the arguments against the format text.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // A result longer than 127 characters is cut to fit; vsnprintf still ends it with a null.
    char text[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Text put together at run time goes through here with the flag true, while literals handed
// straight to cLocalizedString in this code use false. The pointer passed is valid only as long as
// `text` lives.
cLocalizedString owned(const std::string& text) { return cLocalizedString(text.c_str(), true); }

// A sequence of the given actions (null-terminated list made here).
cGuiSequence* sequence(std::initializer_list<cGuiFiniteTimeAction*> actions) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* a : actions) s->addAction(a);
    return s;
}

cGuiFiniteTimeAction* delay(float d) { return new cGuiDelay(d); }

// The position of fraction (fx, fy) of the parent's size; (0, 0) without a parent.
sGuiVec2 relative(const cWidget* parent, float fx, float fy) {
    if (!parent) return sGuiVec2(0, 0);
    const sGuiVec2 s = parent->getContentSize();
    return sGuiVec2(fx * s.x, fy * s.y);
}

// Opacity 0 now, then (delay, opacity to 1).
void fadeInAfter(cWidget* w, float d) {
    // Set at once, because the sequence starts with a delay during which the widget would
    // otherwise be seen. The fade ends at 1 whatever opacity the widget had before.
    w->setOpacity(0);
    w->runAction(sequence({delay(d), GuiLinearTo(kItemFadeTime, cWidget::getPropertyOpacity(), 1.0f)}));
}

cSprite* sprite(const char* image, const sGuiVec2& anchor, const sGuiVec2& position) {
    cSprite* s = new cSprite(image);
    s->setAnchorPoint(anchor);
    s->setPosition(position);
    return s;
}

cLabel* label(const std::string& text, const char* font, const sGuiVec2& anchor, const sGuiVec2& position,
              float scale) {
    cLabel* l = new cLabel(owned(text), font);
    l->setAnchorPoint(anchor);
    l->setPosition(position);
    l->setScale(scale);
    return l;
}

// A line across a panel of width W.
cSprite* panelLine(float panelWidth, float y) {
    // The left anchor keeps the line's start at 17.5 while it is stretched. With a panel 400 wide
    // it becomes 367.5 long and ends at 385, 15 short of the right edge. An image of zero width is
    // left unscaled to avoid dividing by zero.
    cSprite* line = sprite(kLine, sGuiVec2(0, 0.5f), sGuiVec2(17.5f, y));
    const float w = line->getContentSize().x;
    if (w > 0) line->setScaleX((panelWidth - 32.5f) / w);
    return line;
}

// Without user data the total is 0, so counters show 0 and no prize box counts as affordable.
int coinTotal() {
    cUserData* user = cUserData::getSingleton();
    return user ? user->mCoins : 0;
}

// Without the collections singleton the answer is false, so a badge then depends on the coins
// alone.
bool allCollectionsComplete() {
    cCollections* c = cCollections::getSingleton();
    return c && c->isAllCollectionComplete();
}

cSprite* makeBadge(int n) {
    cSprite* badge = new cSprite(kRaffleBadge);
    // The badge carries its own tag even before it has a parent, so updateBadge can tell a badge
    // handed to it directly from a widget that contains one.
    badge->setTag(eGuiGeneralTag::Badge);
    cLabel* count = new cLabel(owned(format("%d", n)), cGuiGeneral::kSmallFont);
    count->setPosition(relative(badge, 0.45f, 0.6f));
    badge->addChild(count, 0, eGuiGeneralTag::BadgeLabel);
    return badge;
}

// A plain function taking the widget, so that it can serve as the handler of a cGuiNotification at
// the end of a delay.
void setButtonActive(cWidget* w) {
    if (w) w->setActive(true);
}

// Stretches the widget to double width in 0.2 s, shrinks it to nothing in another 0.2 s and then
// removes it. Both steps give their own start value, so a widget at another scale jumps to (1, 1)
// first.
cGuiFiniteTimeAction* scaleOut() {
    return sequence({GuiLinearFromTo(0.2f, cWidget::getPropertyScaleXY(), sGuiVec2(1, 1), sGuiVec2(2, 1)),
                     GuiLinearFromTo(0.2f, cWidget::getPropertyScaleXY(), sGuiVec2(2, 1), sGuiVec2(0, 0)),
                     new cGuiRemove()});
}

// True for cDockLayout itself but not for a derived class with class info of its own: that one
// passes the cast and fails the comparison. A null widget gives false. The fades use this to
// choose between sliding a layout's children and sliding the widget.
bool isPlainDockLayout(const cWidget* w) {
    cDockLayout::registerClass();
    return dynamic_cast<const cDockLayout*>(w) && w->getClass() == cDockLayout::mClassInfo;
}

void glow(cWidget* w) {
    // Read before the flash overwrites it, since both ends of the swing are derived from it.
    const sGuiColor3f c = w->getColor();
    w->setColor(sGuiColor3f(1.5f, 1.5f, 1.5f));
    const sGuiColor3f dim(0.75f * c.r, 0.75f * c.g, 0.75f * c.b);
    const sGuiColor3f bright(1.2f * c.r, 1.2f * c.g, 1.2f * c.b);
    cGuiAction* a = new cGuiRepeatForever(
        sequence({new cGuiEaseInOut(2.0f, GuiLinearTo(1.0f, cWidget::getPropertyColor(), dim)),
                  new cGuiEaseInOut(2.0f, GuiLinearTo(1.0f, cWidget::getPropertyColor(), bright))}));
    a->setTag(eGuiGeneralTag::Glow);
    w->runAction(a);
    const std::vector<shared_ptr<cWidget>> children = w->getChildren();
    for (const shared_ptr<cWidget>& child : children) glow(child.get());
}

}  // namespace

// Whole boxes the coins can pay for: the integer division drops the remainder, so one coin less
// than the price gives 0.
int cGuiGeneral::prizeBoxCount() { return coinTotal() / kPrizeBoxPrice; }

// ---------------------------------------------------------------------------
// Frames and counters

cWidget* cGuiGeneral::createFrameTop(cDockLayout* layout, bool withCoins, bool withCars) {
    // Adds the counters asked for, then a strip across the top and a side piece in each corner.
    // The strip is returned; without a layout nothing is built and the result is null.
    if (!layout) return nullptr;
    if (withCoins) createCoinCounter(layout);
    if (withCars) createCarCounter(layout);
    const sGuiVec2 safe = layout->getSafeMax();
    cSprite* strip = sprite(kFrameTop, sGuiVec2(0.5f, 1), sGuiVec2(safe.x / 2, safe.y));
    // Stretched to the safe width: an image 512 wide on a width of 1024 gets scale 2. The height
    // is not touched.
    if (strip->getContentSize().x > 0) strip->setScaleX(safe.x / strip->getContentSize().x);
    layout->addChild(strip, 0);
    layout->addChild(sprite(kFrameTopSide, sGuiVec2(0, 1), sGuiVec2(0, safe.y)), 0);
    // Flipping with scale -1 turns the image about its anchor, the left edge. Placed at the right
    // border, it therefore extends back into the screen instead of out of it.
    cSprite* mirrored = sprite(kFrameTopSide, sGuiVec2(0, 1), sGuiVec2(safe.x, safe.y));
    mirrored->setScaleX(-1);
    layout->addChild(mirrored, 0);
    return strip;
}

cWidget* cGuiGeneral::createFrameBottom(cDockLayout* layout) {
    if (!layout) return nullptr;
    const sGuiVec2 safe = layout->getSafeMax();
    cSprite* strip = sprite(kFrameBottom, sGuiVec2(0.5f, 0), sGuiVec2(safe.x / 2, 0));
    if (strip->getContentSize().x > 0) strip->setScaleX(safe.x / strip->getContentSize().x);
    layout->addChild(strip, 0);
    return strip;
}

// Puts the coin frame in the upper right corner of the safe area. The CoinFrame and CoinLabel tags
// set here are what updateCoinCounter searches for.
cWidget* cGuiGeneral::createCoinCounter(cDockLayout* layout) {
    if (!layout) return nullptr;
    const sGuiVec2 safe = layout->getSafeMax();
    cSprite* frame = sprite(kFrameCoin, sGuiVec2(1, 1), safe);
    frame->setTag(eGuiGeneralTag::CoinFrame);
    // The text form has to match the one in updateCoinCounter, or the counter would change its
    // look on the first refresh.
    cLabel* coins = new cLabel(owned(format("o%d", coinTotal())), kSmallFont);
    coins->setPosition(relative(frame, 0.5f, 0.3f));
    coins->setScale(1.5f);
    frame->addChild(coins, 0, eGuiGeneralTag::CoinLabel);
    layout->addChild(frame, 0);
    return frame;
}

cWidget* cGuiGeneral::createCarCounter(cDockLayout* layout) {
    if (!layout) return nullptr;
    const sGuiVec2 safe = layout->getSafeMax();
    cSprite* frame = sprite(kFrameCoinFlip, sGuiVec2(0, 1), sGuiVec2(0, safe.y));
    frame->setTag(eGuiGeneralTag::CarFrame);
    // The total adds up the cars of the collections, passing over null entries. Without the
    // collections singleton both numbers stay 0 and the label reads "0/0".
    int unlocked = 0, total = 0;
    if (cCollections* c = cCollections::getSingleton()) {
        unlocked = c->getNumberOfUnlockedCars();
        for (int i = 0; i < c->getNumCollections(); ++i) {
            if (cCollection* col = c->getCollectionByIndex(i)) total += static_cast<int>(col->mCars.size());
        }
    }
    cLabel* cars = label(format("%d/%d", unlocked, total), kSmallFont, sGuiVec2(0, 0.5f),
                         relative(frame, 0.025f, 0.3f), 1.0f);
    if (unlocked == total) cars->setColor(kGold);
    frame->addChild(cars, 0, eGuiGeneralTag::CarLabel);
    cSprite* icon = sprite(kCarProgressIcon, sGuiVec2(1, 0.5f), relative(frame, 0.925f, 0.3f));
    icon->setScale(0.8f);
    frame->addChild(icon, 0);
    layout->addChild(frame, 0);
    return frame;
}

// Refreshes the counter built by createCoinCounter from the current coin total. A layout without
// that frame or label is left alone, so screens without coins may call it too.
void cGuiGeneral::updateCoinCounter(cDockLayout* layout) {
    if (!layout) return;
    cWidget* frame = layout->getChildByTag(eGuiGeneralTag::CoinFrame);
    cLabel* coins = frame ? frame->getChildByTag<cLabel>(eGuiGeneralTag::CoinLabel) : nullptr;
    if (coins) coins->setLocalizedText(format("o%d", coinTotal()).c_str());
}

// ---------------------------------------------------------------------------
// Prize-box button and badges

cButtonNormal* cGuiGeneral::createRaffleButton(bool showBadge) {
    cButtonNormal* button = new cButtonNormal(kRaffleButton, cLocalizedString("", false));
    // The count is filled in by updateBadge.
    cSprite* badge = makeBadge(0);
    badge->setPosition(relative(button, 0.95f, 0.95f));
    // This is just the starting state: the next updateBadge shows or hides the badge by coins and
    // collections, whatever was passed here.
    badge->setVisible(showBadge);
    button->addChild(badge, 0, eGuiGeneralTag::Badge);
    return button;
}

// Returns a badge that has no parent yet and stores the number of affordable boxes in `n`, which
// is set even when the badge comes out hidden.
cWidget* cGuiGeneral::createBuyableCarBadge(int& n) {
    n = prizeBoxCount();
    cSprite* badge = makeBadge(n);
    badge->setVisible(n > 0 && !allCollectionsComplete());
    return badge;
}

// Brings a badge up to date with the coins. It accepts either the badge itself or a widget holding
// one, and does nothing when neither fits.
void cGuiGeneral::updateBadge(cWidget* widget) {
    if (!widget) return;
    cWidget* badge = widget->getTag() == eGuiGeneralTag::Badge ? widget : widget->getChildByTag(eGuiGeneralTag::Badge);
    if (!badge) return;
    const int n = prizeBoxCount();
    if (cLabel* count = badge->getChildByTag<cLabel>(eGuiGeneralTag::BadgeLabel)) {
        count->setLocalizedText(format("%d", n).c_str());
    }
    // True when a button was passed and the badge is its child. A badge passed on its own is
    // updated without any movement.
    const bool onButton = badge != widget && dynamic_cast<cButton*>(widget) != nullptr;
    if (n > 0 && !allCollectionsComplete()) {
        badge->setVisible(true);
        if (onButton) animateButton(widget);
    } else {
        badge->setVisible(false);
        // Ends every action on the button, not just the wiggle and pulse, so other animations
        // running on it stop as well.
        if (onButton) widget->stopAllActions();
    }
}

// Makes a button wiggle and pulse to draw the eye. Calling it again while that runs adds nothing,
// which matters because updateBadge may call it at each refresh. The first call returns the pulse;
// a repeated call returns the action found running, the wiggle before the pulse.
cGuiAction* cGuiGeneral::animateButton(cWidget* widget) {
    if (!widget) return nullptr;
    if (cGuiAction* running = widget->getActionByTag(eGuiGeneralTag::Wiggle)) return running;
    if (cGuiAction* running = widget->getActionByTag(eGuiGeneralTag::Pulse)) return running;
    const cWidget::FloatProperty* rotation = cWidget::getPropertyRotation();
    const cWidget::FloatProperty* scale = cWidget::getPropertyScale();
    // The turns 0.2, -0.4 and 0.2 add up to 0, so each cycle ends at the rotation it started from
    // and nothing drifts over thousands of repeats. Turning takes 0.8 s, and the 2 s pause makes
    // the cycle 2.8 s.
    cGuiAction* wiggle = sequence(
        {delay(2.0f), new cGuiRepeat(kWiggleRepeats, sequence({GuiLinearBy(0.2f, rotation, 0.2f),
                                                               GuiLinearBy(0.4f, rotation, -0.4f),
                                                               GuiLinearBy(0.2f, rotation, 0.2f), delay(2.0f)}))});
    wiggle->setTag(eGuiGeneralTag::Wiggle);
    // Growing by 0.2 and shrinking by 0.2 also cancels out. The pause is 2.6 s here so that this
    // cycle lasts 2.8 s too and stays in step with the wiggle.
    cGuiAction* pulse = sequence(
        {delay(2.0f), new cGuiRepeat(kWiggleRepeats, sequence({GuiLinearBy(0.1f, scale, 0.2f),
                                                               GuiLinearBy(0.1f, scale, -0.2f), delay(2.6f)}))});
    pulse->setTag(eGuiGeneralTag::Pulse);
    widget->runAction(wiggle);
    widget->runAction(pulse);
    return pulse;
}

// ---------------------------------------------------------------------------
// Scalable panel

cWidget* cGuiGeneral::createScalablePanel(float height) {
    // The panel is a plain widget holding three sprites: top and bottom keep their size, and the
    // centre is stretched between them. It is as wide as the top image. The tags are required, as
    // rescaling finds the panel and its parts by them.
    cWidget* panel = new cWidget();
    panel->setTag(eGuiGeneralTag::ScalablePanel);
    panel->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    cSprite* top = new cSprite(kPanelTop);
    const sGuiVec2 topSize = top->getContentSize();
    panel->setContentSize(sGuiVec2(topSize.x, height));
    top->setAnchorPoint(sGuiVec2(0.5f, 1));
    top->setPosition(sGuiVec2(topSize.x / 2, height));
    panel->addChild(top, 0, eGuiGeneralTag::PanelTop);
    cSprite* bottom = sprite(kPanelBottom, sGuiVec2(0.5f, 0), sGuiVec2(topSize.x / 2, 0));
    panel->addChild(bottom, 0, eGuiGeneralTag::PanelBottom);
    cSprite* centre = sprite(kPanelCentre, sGuiVec2(0.5f, 0.5f), sGuiVec2(topSize.x / 2, height / 2));
    const float hC = centre->getContentSize().y;
    // The centre fills what top and bottom leave: with height 440, two ends of 30 and a centre
    // image of 10, the scale is 38. `height` should be no less than both ends together, or the
    // scale turns negative.
    if (hC > 0) centre->setScaleY((height - topSize.y - bottom->getContentSize().y) / hC);
    panel->addChild(centre, 0, eGuiGeneralTag::PanelCentre);
    return panel;
}

// Looks for the panel among the widget's children, so it takes the panel's parent, not the panel.
cWidget* cGuiGeneral::getScalablePanelFromWidget(cWidget* widget) {
    return widget ? widget->getChildByTag(eGuiGeneralTag::ScalablePanel) : nullptr;
}

// Grows or shrinks a panel made by createScalablePanel from its present height to `height`; a
// widget without the ScalablePanel tag is ignored. The parts, the panel's size and position and
// its contents move by separate actions, which share one delay and duration so that they stay
// together.
void cGuiGeneral::reScaleScalablePanelAnimated(cWidget* panel, float height, float duration, float delayTime) {
    if (!panel || panel->getTag() != eGuiGeneralTag::ScalablePanel) return;
    const sGuiVec2 size = panel->getContentSize();
    cWidget* top = panel->getChildByTag(eGuiGeneralTag::PanelTop);
    cWidget* centre = panel->getChildByTag(eGuiGeneralTag::PanelCentre);
    cWidget* bottom = panel->getChildByTag(eGuiGeneralTag::PanelBottom);
    // An earlier rescale still under way on the panel and its three parts is dropped, so that two
    // sets of actions don't pull at the same properties. The other children keep their running
    // actions.
    panel->stopAllActions();
    for (cWidget* part : {top, centre, bottom}) {
        if (part) part->stopAllActions();
    }
    // A missing part counts as having no height, which leaves its share to the centre.
    const float hT = top ? top->getContentSize().y : 0;
    const float hB = bottom ? bottom->getContentSize().y : 0;
    const float hC = centre ? centre->getContentSize().y : 0;
    if (top) {
        top->runAction(sequence({delay(delayTime), GuiLinearTo(duration, cWidget::getPropertyPosition(),
                                                               sGuiVec2(size.x / 2, height))}));
    }
    if (centre) {
        centre->runAction(sequence({delay(delayTime), GuiLinearTo(duration, cWidget::getPropertyPosition(),
                                                                  sGuiVec2(size.x / 2, height / 2))}));
        if (hC > 0) {
            centre->runAction(sequence({delay(delayTime), GuiLinearTo(duration, cWidget::getPropertyScaleXY(),
                                                                      sGuiVec2(1, (height - hT - hB) / hC))}));
        }
    }
    panel->runAction(sequence({delay(delayTime), new cActionSetContentSize(duration, sGuiVec2(size.x, height))}));
    // The panel is anchored at its centre, so extra height spreads half up and half down. Moving
    // it down by half the difference keeps the top edge in place: from 75 to 475 the centre drops
    // by 200 and the bottom edge by 400.
    panel->runAction(sequence({delay(delayTime), GuiLinearBy(duration, cWidget::getPropertyPosition(),
                                                             sGuiVec2(0, -(height - size.y) / 2))}));
    // A copy of the list, so the loop holds its own references and does not depend on the panel's
    // list staying unchanged.
    const std::vector<shared_ptr<cWidget>> children = panel->getChildren();
    for (const shared_ptr<cWidget>& child : children) {
        const int32_t tag = child->getTag();
        // The three parts have had their own actions above. The test needs the tags from PanelTop
        // to PanelBottom to be an unbroken range that no other child uses.
        if (tag >= eGuiGeneralTag::PanelTop && tag <= eGuiGeneralTag::PanelBottom) continue;
        // Child positions count from the panel's bottom, so adding the height difference keeps a
        // child at the same distance from the top. From 75 to 475, a title at 60 goes to 460,
        // still 15 below the top, and a button at -260 goes to 140, inside the panel.
        cGuiAction* move = sequence(
            {delay(delayTime), GuiLinearBy(duration, cWidget::getPropertyPosition(), sGuiVec2(0, height - size.y))});
        move->setTag(eGuiGeneralTag::PanelContentMove);
        child->runAction(move);
    }
}

// Gives the position for a panel that is still to grow to full height. At scale 1, the rescale's
// downward move then ends at `point`: built at 75 with a full height of 475, it starts 200 higher
// and drops by 200. Without a panel the point comes back unchanged.
sGuiVec2 cGuiGeneral::placeBeforeGrowth(const cWidget* panel, const sGuiVec2& point, float scale) {
    const float built = panel ? panel->getContentSize().y : kPanelFullHeight;
    return sGuiVec2(point.x, point.y + 0.5f * scale * (kPanelFullHeight - built));
}

// Stops the actions of the direct children, while the widget's own go on. A child waiting for its
// fade-in keeps the opacity it has at that moment, which may be 0.
void cGuiGeneral::stopAllActionsOnScalablePanelChilds(cWidget* widget) {
    if (!widget) return;
    const std::vector<shared_ptr<cWidget>> children = widget->getChildren();
    for (const shared_ptr<cWidget>& child : children) child->stopAllActions();
}

// ---------------------------------------------------------------------------
// Missions and results panels

cWidget* cGuiGeneral::createMissionsPanel(int32_t buttonTag) {
    // Built at the starting height with its contents placed for it: the button and the mission
    // list lie below the panel until the growth carries them up.
    cWidget* panel = createScalablePanel(kPanelStartHeight);
    const float w = panel->getContentSize().x;
    panel->addChild(label("MISSIONS", kSmallFont, sGuiVec2(0.5f, 1), sGuiVec2(w / 2, 60), 1.8f), 0);
    panel->addChild(panelLine(w, 0), 0);
    cButtonNormal* next = new cButtonNormal(kButtonImage, cLocalizedString("NEXT", false), kSmallFont);
    next->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    next->setPosition(sGuiVec2(w / 2 + 10, -260));
    panel->addChild(next, 0, buttonTag);
    next->setOpacity(0);
    // The growth is over after 0.55 s, so the button appears well after the panel has settled.
    next->runAction(sequence({delay(1.2f), GuiLinearTo(kItemFadeTime, cWidget::getPropertyOpacity(), 1.0f)}));
    if (cMissionData* missions = cMissionData::getSingleton()) {
        cWidget* list = missions->GetMissionsNode(1.0f, panel);
        list->setPosition(sGuiVec2(w / 2 - 25, -100));
        panel->addChild(list, 0);
    }
    // Has to follow the addChild calls: the rescale moves the children it finds now, and one added
    // later would stay at its starting position.
    reScaleScalablePanelAnimated(panel, kPanelFullHeight, 0.55f, 0);
    return panel;
}

// Builds two views in one panel, the results shown and the missions hidden, for changeResultsView
// to swap. `t` puts off the appearance of the items but not the growth of the panel. The lines,
// texts and buttons then fade in from top to bottom, from t + 0.75 to t + 1.75. The caller must
// leave both `buttonTag` and `buttonTag + 1` free.
cWidget* cGuiGeneral::createResults(int32_t score, int32_t coins, int32_t buttonTag, bool newBest, float t) {
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(true);
    }
    cWidget* panel = createScalablePanel(kPanelStartHeight);
    const float w = panel->getContentSize().x;

    panel->addChild(label("RESULTS", kSmallFont, sGuiVec2(0.5f, 1), sGuiVec2(w / 2, 60), 1.8f), 0);
    cSprite* line1 = panelLine(w, 0);
    fadeInAfter(line1, t + 0.75f);
    panel->addChild(line1, 0);

    // The missions view has its own title and line in the same places as those of the results,
    // created hidden so that a swap of visibility is enough.
    cLabel* missionsTitle = label("MISSIONS", kSmallFont, sGuiVec2(0.5f, 1), sGuiVec2(w / 2, 60), 1.8f);
    missionsTitle->setVisible(false);
    panel->addChild(missionsTitle, 0);
    cSprite* missionsLine = panelLine(w, 0);
    missionsLine->setVisible(false);
    panel->addChild(missionsLine, 0);

    cLabel* scoreLabel =
        label(format("SCORE: %d", score), kSmallOutlineFont, sGuiVec2(0.5f, 0.5f), sGuiVec2(w / 2, -40), 1.35f);
    scoreLabel->setColor(kYellow);
    fadeInAfter(scoreLabel, t + 1.0f);
    panel->addChild(scoreLabel, 0);

    // Added to the panel even without a new best score; opacity 0 then keeps it unseen, also after
    // the view is swapped back and forth.
    cSprite* best = sprite(kNewBest, sGuiVec2(0, 0.5f), sGuiVec2(w / 2 + 200, -40));
    best->setScale(0.25f);
    best->setOpacity(0);
    if (newBest) {
        // Fades in over 0.5 s while the second action enlarges it from 0.25 to 1, then blinks
        // between full and half opacity. A blink takes 0.5 s, so 1000 of them last 500 s.
        best->runAction(sequence(
            {delay(t + 1.0f), GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 1.0f),
             new cGuiRepeat(1000, sequence({GuiLinearTo(0.25f, cWidget::getPropertyOpacity(), 0.5f),
                                            GuiLinearTo(0.25f, cWidget::getPropertyOpacity(), 1.0f)}))}));
        best->runAction(sequence({delay(t + 1.0f), GuiLinearTo(0.5f, cWidget::getPropertyScale(), 1.0f)}));
    }
    panel->addChild(best, 0);

    cLeaderboards* boards = cLeaderboards::getSingleton();
    // The record shown is 0 when there are no leaderboards.
    const int record = boards ? boards->getRecordForCurrent() : 0;
    cLabel* bestLabel =
        label(format("BEST: %d", record), kSmallFont, sGuiVec2(0.5f, 0.5f), sGuiVec2(w / 2, -90), 1.35f);
    bestLabel->setColor(kBrown);
    fadeInAfter(bestLabel, t + 1.25f);
    panel->addChild(bestLabel, 0);

    cSprite* line2 = panelLine(w, -135);
    fadeInAfter(line2, t + 1.35f);
    panel->addChild(line2, 0);

    cLabel* coinsLabel = label(format("COINS COLLECTED: o%d", coins), kSmallOutlineFont, sGuiVec2(0.5f, 0.5f),
                               sGuiVec2(w / 2, -175), 1.35f);
    coinsLabel->setColor(kYellow);
    fadeInAfter(coinsLabel, t + 1.5f);
    panel->addChild(coinsLabel, 0);

    cButtonNormal* getCoins = new cButtonNormal(kGetCoinButton, cLocalizedString("", false));
    getCoins->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    getCoins->setPosition(sGuiVec2(w / 2 + 10, -260));
    // The button can't be used until t + 2.75, by which time its fade has been over for 0.75 s. A
    // second sequence switches it on, running beside the fade.
    getCoins->setActive(false);
    fadeInAfter(getCoins, t + 1.75f);
    getCoins->runAction(sequence({delay(t + 2.75f), new cGuiNotification(cGuiNotification::Handler(&setButtonActive))}));
    panel->addChild(getCoins, 0, buttonTag);

    // Belongs to the missions view and lies in the same spot as the button above; since one is
    // hidden whenever the other shows, they never appear together. The next tag tells the caller
    // which one was pressed.
    cButtonNormal* missionsButton = new cButtonNormal(kGetCoinButton, cLocalizedString("", false));
    missionsButton->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    missionsButton->setPosition(sGuiVec2(w / 2 + 10, -260));
    missionsButton->setVisible(false);
    fadeInAfter(missionsButton, t + 1.75f);
    panel->addChild(missionsButton, 0, buttonTag + 1);
    cMissionData* missions = cMissionData::getSingleton();
    if (cWidget* list = missions ? missions->ShowMissionsPanel(true, true, false, true, true) : nullptr) {
        // Taken out of the missions layer into the missions view.
        shared_ptr<cWidget> hold(list);
        // The reference in `hold` keeps the list alive between leaving its old parent and joining
        // the panel; without it the removal could free the list.
        list->removeFromParent();
        list->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
        list->setPosition(sGuiVec2(w / 2 + 2.5f, -85));
        const float listWidth = list->getContentSize().x;
        // Fits the list to the panel width less 35: with a panel of 500 and a list 930 wide at
        // scale 1, the new scale is 0.5.
        if (listWidth > 0) list->setScale(list->getScaleXY().x * (w - 35) / listWidth);
        list->setVisible(false);
        fadeInAfter(list, t + 1.75f);
        panel->addChild(list, 0);
    }

    // Runs after the children are in place, so that the hidden missions view moves along with the
    // results. It starts 0.5 s after creation, whatever `t` is.
    reScaleScalablePanelAnimated(panel, kPanelFullHeight, 0.5f, 0.5f);
    return panel;
}

// Swaps the two views of createResults by flipping the visibility of the children other than the
// three panel parts; a second call swaps back. It relies on the views having been created with
// opposite visibility, and a child added later joins whichever view its own flag matches.
void cGuiGeneral::changeResultsView(cWidget* panel) {
    if (!panel) return;
    for (const shared_ptr<cWidget>& child : panel->getChildren()) {
        const int32_t tag = child->getTag();
        if (tag >= eGuiGeneralTag::PanelTop && tag <= eGuiGeneralTag::PanelBottom) continue;
        child->setVisible(!child->getVisible());
    }
}

void cGuiGeneral::flashButton(cWidget* widget) {
    if (widget) glow(widget);
}

// ---------------------------------------------------------------------------
// Fades

void FadeInHier(cWidget* w, float delayTime, float duration, bool slide) {
    if (!w) return;
    const float o = w->getOpacity();
    // The fade returns to the opacity the widget has now, so a half-transparent one ends
    // half-transparent again. Opacities must therefore be final before the call. A widget at 0 is
    // left as it is.
    if (o > 0) {
        w->setOpacity(0);
        w->runAction(sequence({delay(delayTime), GuiLinearTo(duration, cWidget::getPropertyOpacity(), o)}));
    }
    const std::vector<shared_ptr<cWidget>> children = w->getChildren();
    if (slide) {
        // Drops the target by 60 at once and lets it rise by the same amount, so it ends where it
        // was laid out.
        auto slideUp = [&](cWidget* target) {
            const sGuiVec2 p = target->getPosition();
            target->setPosition(sGuiVec2(p.x, p.y - kSlideDistance));
            target->runAction(sequence({delay(delayTime), new cGuiEase(0.5f, GuiLinearBy(duration, cWidget::getPropertyPosition(),
                                                                                         sGuiVec2(0, kSlideDistance)))}));
        };
        // In a plain dock layout the children slide and the layout stays put. Otherwise the widget
        // slides and carries its children along.
        if (isPlainDockLayout(w)) {
            for (const shared_ptr<cWidget>& child : children) slideUp(child.get());
        } else {
            slideUp(w);
        }
    }
    // The slide is not passed on, since the children already move, by themselves or with their
    // parent, and would be shifted twice.
    for (const shared_ptr<cWidget>& child : children) FadeInHier(child.get(), delayTime, duration, false);
}

// The counterpart of FadeInHier: fades the tree to 0 and, if asked, raises it by 60. Without
// `remove`, opacity and position stay changed, and a later FadeInHier would skip these widgets
// because their opacity is 0.
void FadeOutHier(cWidget* w, float delayTime, float duration, bool remove, bool slide) {
    if (!w) return;
    cGuiSequence* fade = sequence({delay(delayTime), GuiLinearTo(duration, cWidget::getPropertyOpacity(), 0.0f)});
    // Added last, so the widget goes once its fade is done.
    if (remove) fade->addAction(new cGuiRemove());
    w->runAction(fade);
    const std::vector<shared_ptr<cWidget>> children = w->getChildren();
    if (slide) {
        auto rise = [&](cWidget* target) {
            target->runAction(sequence({delay(delayTime), new cGuiEase(2.0f, GuiLinearBy(duration, cWidget::getPropertyPosition(),
                                                                                         sGuiVec2(0, kSlideDistance)))}));
        };
        if (isPlainDockLayout(w)) {
            for (const shared_ptr<cWidget>& child : children) rise(child.get());
        } else {
            rise(w);
        }
    }
    // Neither removal nor slide is passed down: the children leave along with the top widget and
    // move as arranged above.
    for (const shared_ptr<cWidget>& child : children) FadeOutHier(child.get(), delayTime, duration, false, false);
}

// ---------------------------------------------------------------------------
// Sprite effects

cGuiAction* AnimateOutSprite(cWidget* w) {
    // The widget is removed from its parent when the returned action ends, 0.4 s after it starts.
    if (!w) return nullptr;
    cGuiAction* a = scaleOut();
    w->runAction(a);
    return a;
}

// Pops a widget in, overshooting to 1.7 times its size before settling at 1, and later shrinks it
// away and removes it. `hold` counts from the end of the delay and includes the 0.4 s entrance:
// with delay 1 and hold 2 it has settled at 1.4, starts to leave at 3 and is gone at 3.4. A hold
// under 0.4 would have both scalings running at once.
cGuiAction* AnimateInOutSprite(cWidget* w, float delayTime, float hold) {
    if (!w) return nullptr;
    w->setOpacity(0);
    w->runAction(sequence({delay(delayTime), GuiSet(cWidget::getPropertyOpacity(), 1.0f),
                           GuiLinearFromTo(0.2f, cWidget::getPropertyScaleXY(), sGuiVec2(0, 0), sGuiVec2(1.7f, 1.7f)),
                           GuiLinearFromTo(0.2f, cWidget::getPropertyScaleXY(), sGuiVec2(1.7f, 1.7f), sGuiVec2(1, 1))}));
    // This one is returned because it finishes last, so its end marks the end of the whole effect.
    cGuiAction* out = sequence({delay(delayTime + hold), scaleOut()});
    w->runAction(out);
    return out;
}

// Turns the widget into place while it fades in, then sends it off with scaleOut once `hold` has
// passed since the delay. Opacity is not touched before the delay ends, so the caller should pass
// a widget that is already at 0, as both AnimateSpriteBurnout versions do.
cGuiAction* animateSpriteSpinEffect(cWidget* w, float delayTime, float hold, bool shake) {
    if (!w) return nullptr;
    w->runAction(sequence({delay(delayTime), GuiLinearFromTo(0.25f, cWidget::getPropertyRotation(), -2.6179938f, 0.0f)}));
    w->runAction(sequence({delay(delayTime), GuiLinearFromTo(0.325f, cWidget::getPropertyOpacity(), 0.0f, 1.0f)}));
    if (shake) {
        // Starts when the turn ends, 0.25 s after the delay, and shakes the position for 0.5 s.
        // The tag lets the shake be found apart from the other actions.
        cGuiAction* jitter =
            sequence({delay(delayTime + 0.25f), new cGuiRandomBy(0.5f, cWidget::getPropertyPosition(), 8.0f)});
        jitter->setTag(eGuiGeneralTag::SpinShake);
        w->runAction(jitter);
    }
    cGuiAction* out = sequence({delay(delayTime + hold), scaleOut()});
    w->runAction(out);
    return out;
}

// Makes a sprite for a single use: hidden, added to the parent, then run through the spin effect,
// whose last step removes it. The caller has nothing to clean up. Returns null without a parent.
cGuiAction* AnimateSpriteBurnout(cWidget* parent, const sGuiVec2& position, float delayTime, float hold,
                                 const char* imageFile, int32_t zOrder, bool shake) {
    if (!parent) return nullptr;
    cSprite* s = new cSprite(imageFile);
    s->setPosition(position);
    s->setOpacity(0);
    parent->addChild(s, zOrder);
    return animateSpriteSpinEffect(s, delayTime, hold, shake);
}

// The same effect for one tile of an image divided into tiles of `tileSize`.
cGuiAction* AnimateSpriteBurnout(cWidget* parent, const sGuiVec2& position, const sGuiVec2& tileSize, int tileIndex,
                                 float delayTime, float hold, const char* imageFile, int32_t zOrder, bool shake) {
    if (!parent) return nullptr;
    cAnimSprite* s = new cAnimSprite(imageFile, tileSize);
    s->setTileIndexInt(tileIndex);
    s->setPosition(position);
    s->setOpacity(0);
    parent->addChild(s, zOrder);
    return animateSpriteSpinEffect(s, delayTime, hold, shake);
}

// ---------------------------------------------------------------------------
// Time texts

namespace {

// Rounds to the nearest millisecond before any splitting into minutes and seconds, so 59.9996 s
// becomes 60000 and prints as "01:00.000", never as 60 seconds. The sum is done in double to keep
// the digits of longer times.
int toMilliseconds(float seconds) { return static_cast<int>(std::floor(0.5 + static_cast<double>(seconds) * 1000.0)); }
int roundSeconds(float seconds) { return static_cast<int>(std::floor(static_cast<double>(seconds) + 0.5)); }

}  // namespace

// 83456 gives "01:23.456". Minutes are not turned into hours: one hour prints as "60:00.000".
std::string FormatTime(int ms) { return format("%02d:%02d.%03d", ms / 60000, ms % 60000 / 1000, ms % 1000); }

std::string FormatTime(float seconds) { return FormatTime(toMilliseconds(seconds)); }

// Leaves the minutes out when there are none and doesn't pad them otherwise: 5230 gives "05.230",
// 83456 gives "1:23.456".
std::string FormatTimeShort(int ms) {
    const int minutes = ms / 60000;
    if (minutes != 0) return format("%d:%02d.%03d", minutes, ms % 60000 / 1000, ms % 1000);
    return format("%02d.%03d", ms % 60000 / 1000, ms % 1000);
}

std::string FormatTimeShort(float seconds) { return FormatTimeShort(toMilliseconds(seconds)); }

// Rounded to whole seconds, with hours shown only from one hour up: 83.4 gives "01:23", 3725 gives
// "01:02:05".
std::string FormatTimeShortSecOnly(float seconds) {
    const int s = roundSeconds(seconds);
    if (s / 3600 <= 0) return format("%02d:%02d", s % 3600 / 60, s % 60);
    return format("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

// Shows the hours even when they are 0, so the text keeps its layout: 83.4 gives "00:01:23".
std::string FormatTimeSecOnly(float seconds) {
    const int s = roundSeconds(seconds);
    return format("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

// ---------------------------------------------------------------------------
// Others

sGuiRectangle GetGuiRect(cImage* image, const sGuiVec2& cell, int index) {
    // Finds the rectangle of cell `index` in an image of equal cells, counted from 0 along each
    // row. Without an image the result is one cell at the origin.
    if (!image) return sGuiRectangle(0, 0, cell.x, cell.y);
    const float iw = static_cast<float>(image->getWidth());
    const float ih = static_cast<float>(image->getHeight());
    // Rounded, not cut, so an image slightly too narrow keeps its last column: 255 wide with cells
    // of 64 still gives 4.
    const double columnsReal = cell.x > 0 ? std::floor(iw / cell.x + 0.5) : 0.0;
    // Less than one column means no usable grid, and the whole image is returned. The negated test
    // also catches a NaN, and it keeps the modulo below from dividing by zero.
    if (!(columnsReal >= 1.0)) return sGuiRectangle(0, 0, iw, ih);
    // Capped before the cast, because converting a double beyond the range of int is undefined.
    const int columns = columnsReal > 1e6 ? 1000000 : static_cast<int>(columnsReal);
    // With 4 columns and cells of 64 by 32, index 5 is column 1 of row 1 and starts at (64, 32).
    return sGuiRectangle(static_cast<float>(index % columns) * cell.x, static_cast<float>(index / columns) * cell.y,
                         cell.x, cell.y);
}

// Changes the letters a to z and nothing else, whatever the locale. The bytes of multi-byte UTF-8
// characters lie outside that range and pass through intact.
std::string ToUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

void ScheduleGuiCallDelegate(cWeakPtrBase* target, const cEventQueue::Call& call, float interval) {
    // Written as a negation so that a NaN is reported along with negative values. The message does
    // not end the function; the call is still handed to the queue.
    if (!(interval >= 0)) cLogger::logInternal(eLogSeverity::CodeError, "interval must be non-negative");
    cGuiManager* gui = cGuiManager::getSingleton();
    // Without a GUI manager there is no queue, and the call is dropped silently.
    if (!gui) return;
    gui->getQueue().schedule(call, target, interval, false);
}
