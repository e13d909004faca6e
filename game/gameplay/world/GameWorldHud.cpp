// The run's HUD: coins, score, distance, speed and the speeding multiplier on
// the HUD layer, the fly-ins of picked coins and letters to their counters,
// the word label, and the warning widgets.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "renderer/render_layer/RenderCamera.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Orvo;

namespace {

const char* const kFontSmall = "fonts/font_small.fnt";
const char* const kFontOutline = "fonts/font_small_outline.fnt";
const float kFadeTime = 0.25f;

// Both dimensions are replaced together when either is not above zero (the negated tests also
// catch NaN), so the result always has a positive diagonal, which flyInLabel divides by.
sGuiVec2 layerSize(const cDockLayout* layer) {
    sGuiVec2 size = layer ? layer->getContentSize() : sGuiVec2(0, 0);
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) size = sGuiVec2(960.0f, 640.0f);
    return size;
}

// The label keeps its own copy of the text.
cLabel* makeLabel(const char* text, const char* font) { return new cLabel(cLocalizedString(text, false), font); }

// The decimal digits of n into `digits` (room for 20), lowest first; returns how many (at least one).
int lowDigitsFirst(unsigned long long n, char* digits) {
    int count = 0;
    // The test comes after the first digit, so 0 still gives one digit. 407 comes out as '7', '0',
    // '4', and the callers write the array from its end.
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return count;
}

// What snprintf writes for "%.0f %s" (decimals 0) or "%.1f %s" (decimals 1),
// without its float conversion, which cost more than the rest of the HUD's
// update: the value is rounded as printf rounds it (the exact value, to
// nearest, ties to even; the sign of a negative value that rounds to 0 kept)
// and written with integer digits. Values too large for that go to snprintf.
void formatFixed(char* text, size_t size, double value, int decimals, const char* suffix) {
    const double scaled = decimals ? value * 10.0 : value;  // exact for a float's value
    // The negated comparison also sends NaN and the infinities to snprintf. Below 1e15 the sign,
    // digits, point and space take at most 19 characters, so with 48 or more in the buffer only
    // the suffix needs a bounds check.
    if (!(std::fabs(scaled) < 1e15) || size < 48) {
        std::snprintf(text, size, decimals ? "%.1f %s" : "%.0f %s", value, suffix);
        return;
    }
    // From here on the value is a whole number of units or tenths. 1.25 with one decimal scales to
    // 12.5, rounds to 12 and is written "1.2"; 0.04 rounds to 0, is padded to two zeros and is
    // written "0.0".
    const double rounded = std::nearbyint(scaled);
    char digits[24];
    int count = lowDigitsFirst(static_cast<unsigned long long>(std::fabs(rounded)), digits);
    while (count <= decimals) digits[count++] = '0';  // at least one digit before the point
    char* out = text;
    // The last byte is kept for the terminator, so a suffix that is too long is cut.
    char* const end = text + size - 1;
    // signbit also sees the minus of -0.0, which a test for less than zero would miss: -0.3 with
    // no decimals is written "-0", as printf does.
    if (std::signbit(rounded)) *out++ = '-';
    for (int i = count - 1; i >= 0; --i) {
        *out++ = digits[i];
        // Index i counts the digits still to come, so the point follows the digit that has exactly
        // `decimals` digits after it.
        if (i == decimals && decimals) *out++ = '.';
    }
    *out++ = ' ';
    for (const char* c = suffix; *c && out < end; ++c) *out++ = *c;
    *out = 0;
}

// What snprintf writes for "<prefix>%d" (text holds at least 32 chars), with integer digits only.
void formatInt(char* text, const char* prefix, int32_t value) {
    // Nothing here checks for room. Sign and digits take at most 11 characters, so with the
    // terminator a 32-byte buffer leaves 20 for the prefix.
    char* out = text;
    for (const char* c = prefix; *c; ++c) *out++ = *c;
    // Widened before the sign is dropped, because the lowest int32_t has no positive counterpart
    // in 32 bits and negating it there would overflow.
    const long long wide = value;
    char digits[24];
    int count = lowDigitsFirst(static_cast<unsigned long long>(wide < 0 ? -wide : wide), digits);
    if (value < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = 0;
}

void setLabel(cWidget* widget, const char* text) {
    cLabel* label = object_cast<cLabel>(widget);
    if (!label) return;
    // Rebuilding the quads costs; an unchanged text keeps them. The label copies
    // the text into its own string, so a borrowed one saves a copy a change.
    if (std::strcmp(label->getLocalizedText(), text) != 0) label->setText(cLocalizedString(text, false));
}

// A sprite with a centred caption at (fx, fy) of its size.
cSprite* tagSprite(const char* image, const char* caption, float fx, float fy) {
    cSprite* sprite = new cSprite(image);
    if (caption) {
        cLabel* label = makeLabel(caption, kFontSmall);
        // The caption is a child of the sprite, so its position is a fraction of the sprite's own
        // size and it moves with the sprite.
        const sGuiVec2 size = sprite->getContentSize();
        label->setPosition(sGuiVec2(fx * size.x, fy * size.y));
        sprite->addChild(label, 0);
    }
    return sprite;
}

// The anchor is the point of the widget that lands on `position`: with (1, 1) a longer text grows
// to the left and down. The tag is what getHudWidget later finds the widget by.
void place(cDockLayout* layer, cWidget* widget, int32_t tag, const sGuiVec2& anchor, const sGuiVec2& position) {
    widget->setAnchorPoint(anchor);
    widget->setPosition(position);
    layer->addChild(widget, 0, tag);
}

// An action of the pool that no widget holds (the pool's is the only
// reference), else a new one made and kept in the pool.
cGuiFiniteTimeAction* idleAction(std::vector<shared_ptr<cGuiFiniteTimeAction>>& pool, cGuiFiniteTimeAction* (*make)()) {
    // A caller must run the action it gets before asking again: until a widget holds it, its count
    // stays at 1 and the next call would return the same one. The pool keeps ownership, so the
    // pointer must not be deleted.
    for (const shared_ptr<cGuiFiniteTimeAction>& action : pool) {
        if (action->getRefCount() == 1) return action.get();
    }
    pool.emplace_back(make());
    return pool.back().get();
}

cGuiFiniteTimeAction* makeFadeOut() { return GuiLinearTo(kFadeTime, cWidget::getPropertyOpacity(), 0.0f); }
cGuiFiniteTimeAction* makeFadeIn() { return GuiLinearTo(kFadeTime, cWidget::getPropertyOpacity(), 1.0f); }
cGuiFiniteTimeAction* makePulse() {
    // The two steps are equal and opposite, so a finished pulse leaves the scale as it was.
    return new cGuiSequence(GuiLinearBy(0.1f, cWidget::getPropertyScale(), 1.5f),
                            GuiLinearBy(0.1f, cWidget::getPropertyScale(), -1.5f), nullptr);
}

void setVisible(cWidget* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

typedef cGuiLinearTo<cProperty_sGuiVec2> tFlyMove;

// A fly-in's flight: the move (its duration and end set at each flight), then the label's removal.
cGuiSequence* makeFlight(tFlyMove*& move) {
    // The move is also handed back through the reference so that its end can be changed later.
    // That pointer owns nothing: it is kept beside the sequence and is good only while the
    // sequence lives.
    move = GuiLinearTo(0.0f, cWidget::getPropertyPosition(), sGuiVec2(0, 0));
    return new cGuiSequence(move, new cGuiRemove(), nullptr);
}

// Where a coin flies to: the left of the HUD's coin counter.
sGuiVec2 coinTarget(const cWidget* counter) {
    // The counter is placed by its top right corner, so the target is found by going left by the
    // content width and down by half the content height.
    return sGuiVec2(counter->getPosition().x - counter->getContentSize().x,
                    counter->getPosition().y - 0.5f * counter->getContentSize().y);
}

}  // namespace

// The labels, flights and moves are three parallel lists: index i in each belongs to the same
// fly-in, so they must grow together and in the same order. A second call changes nothing.
void cGameWorldVrenn::makeFlyInLabels() {
    if (!mFlyInLabels.empty()) return;
    // The full room is reserved but only half is filled now. flyInLabel adds the rest when it
    // finds no free label, and it takes the reserved capacity as its limit.
    mFlyInLabels.reserve(kFlyInLabelRoom);
    mFlyInFlights.reserve(kFlyInLabelRoom);
    mFlyInMoves.reserve(kFlyInLabelRoom);
    while (mFlyInLabels.size() < kFlyInLabelRoom / 2) {
        tFlyMove* move = nullptr;
        mFlyInLabels.emplace_back(makeLabel("o", kFontOutline));
        mFlyInLabels.back()->reserveActions(1);  // its flight runs without growing the list
        mFlyInFlights.emplace_back(makeFlight(move));
        mFlyInMoves.push_back(move);
    }
}

void cGameWorldVrenn::flyInLabel(const char* text, float scale, const sGuiVec2& from, const sGuiVec2& to,
                                 float slowdown, int32_t z) {
    cDockLayout* layer = mHudLayer;
    if (!layer) return;
    cLabel* label = nullptr;
    cGuiSequence* flight = nullptr;
    tFlyMove* move = nullptr;
    // The first kept label that reuseKeptLabel accepts is taken, together with the flight and move
    // at its index. The casts rely on makeFlight having built every entry of those two lists.
    for (size_t i = 0; i < mFlyInLabels.size(); ++i) {
        cLabel* kept = mFlyInLabels[i].get();
        if (!reuseKeptLabel(kept, mFlyInFlights[i].get(), text)) continue;
        label = kept;
        flight = static_cast<cGuiSequence*>(mFlyInFlights[i].get());
        move = static_cast<tFlyMove*>(mFlyInMoves[i]);
        break;
    }
    if (!label) {
        label = makeLabel(text, kFontOutline);
        flight = makeFlight(move);
        // Growth stops at the reserved capacity, so the lists do not reallocate during the run. A
        // label beyond that is not kept: it serves this one flight, and the flight's last step
        // removes it from the layer.
        if (mFlyInLabels.size() < mFlyInLabels.capacity()) {
            mFlyInLabels.emplace_back(label);
            mFlyInFlights.emplace_back(flight);
            mFlyInMoves.push_back(move);
        }
    }
    label->setScale(scale);
    // At the diagonal's pace (times the slowdown).
    const sGuiVec2 size = layerSize(layer);
    // On a 960 by 640 layer the diagonal is about 1154, so a path of 577 takes half a second at
    // slowdown 1 and three quarters at 1.5.
    const float diagonal = std::sqrt(size.x * size.x + size.y * size.y);
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float time = slowdown * std::sqrt(dx * dx + dy * dy) / diagonal;
    // The flight was built around a move of duration 0, so the sequence has to be retimed after
    // each reset and before it runs.
    move->reset(time, to);
    flight->retime();
    // The move names only its end, so the label must stand at the start point before the flight
    // begins.
    label->setPosition(from);
    layer->addChild(label, z);
    label->runAction(flight);
}

cWidget* cGameWorldVrenn::getHudWidget(int32_t tag) const {
    if (!mHudLayer) return nullptr;
    // Tags outside the cached range are searched for on the layer at each call. Either way the
    // result may be null, and callers have to test it.
    if (tag < kHudCacheFirst || tag > kHudCacheLast) return mHudLayer->getChildByTag(tag);
    // The cache holds plain pointers without ownership. It is rebuilt when the layer is another
    // one or its child list has changed, so a removed widget is not handed out from an old entry.
    if (mHudCacheLayer != mHudLayer || mHudCacheSerial != mHudLayer->getChildrenSerial()) {
        std::fill(std::begin(mHudCache), std::end(mHudCache), nullptr);
        for (const shared_ptr<cWidget>& child : mHudLayer->getChildren()) {
            const int32_t t = child->getTag();
            if (t < kHudCacheFirst || t > kHudCacheLast) continue;
            cWidget*& slot = mHudCache[t - kHudCacheFirst];
            // Where two children share a tag, the earlier one in the layer's list keeps the slot.
            if (!slot) slot = child.get();
        }
        mHudCacheLayer = mHudLayer;
        mHudCacheSerial = mHudLayer->getChildrenSerial();
    }
    return mHudCache[tag - kHudCacheFirst];
}

void cGameWorldVrenn::showHudCounter(eHudCounter counter, cWidget* widget, const char* text) {
    // The remembered texts stand for what the labels show now. A changed child list may mean a new
    // label under the same tag, so all of them are forgotten and each counter is written again.
    // The layer must not be null here; updateGUI tests it first.
    if (mHudShownLayer != mHudLayer || mHudShownSerial != mHudLayer->getChildrenSerial()) {
        for (char* shown : mHudShown) shown[0] = 0;
        mHudShownLayer = mHudLayer;
        mHudShownSerial = mHudLayer->getChildrenSerial();
    } else if (mHudShown[counter][0] && std::strcmp(mHudShown[counter], text) == 0) {
        return;
    }
    setLabel(widget, text);
    // A text longer than its slot is stored cut and so never matches; it then goes to setLabel
    // every time, which compares it with the label's own text.
    std::snprintf(mHudShown[counter], sizeof mHudShown[counter], "%s", text);
}

sGuiVec2 cGameWorldVrenn::projectToHud(const vec3& p) const {
    // Without a camera the result is the middle of the layer: (480, 320) on a layer of 960 by 640.
    float sx = 0.5f, sy = 0.5f;
    if (mCamera) mCamera->project(p.x, p.y, p.z, &sx, &sy);
    const sGuiVec2 size = layerSize(mHudLayer);
    return sGuiVec2(sx * size.x, sy * size.y);
}

void cGameWorldVrenn::createGUI() {
    // The multiplier badge's actions are made now, not during the run.
    if (mHudActions[2].empty()) {
        // Three fades of each kind, because updateGUI fades the icon, the badge and its label in
        // the same frame and each needs an action of its own. The pulse pool is filled last and
        // serves as the mark that all three are made, so a second createGUI adds none.
        for (int i = 0; i < 3; ++i) {
            mHudActions[0].emplace_back(makeFadeOut());
            mHudActions[1].emplace_back(makeFadeIn());
        }
        for (int i = 0; i < 2; ++i) mHudActions[2].emplace_back(makePulse());
        for (auto& pool : mHudActions) pool.reserve(8);
    }
    cDockLayout* layer = mHudLayer;
    if (!layer) return;
    makeFlyInLabels();
    const sGuiVec2 size = layerSize(layer);
    // Heights are counted from the bottom, so each row is placed by subtracting from the top. A
    // layer with another size keeps the rows at the same distance from its upper edge.
    const float right = size.x, top = size.y;
    const sGuiVec2 topRight(1, 1), topLeft(0, 1);

    place(layer, new cSprite("images/HUD/HUD_coin_tag.png"), eHudTag::CoinTag, topRight, sGuiVec2(right, top - 20));
    cLabel* coins = makeLabel("o000", kFontSmall);
    coins->setScale(1.25f);
    place(layer, coins, eHudTag::Coins, topRight, sGuiVec2(right - 20, top - 27));

    place(layer, tagSprite("images/HUD/HUD_tag_right.png", "DISTANCE", 0.5f, 0.5f), eHudTag::DistanceTag, topRight,
          sGuiVec2(right, top - 85));
    place(layer, makeLabel("000 KM", kFontOutline), eHudTag::Distance, topRight, sGuiVec2(right - 20, top - 130));

    cSprite* scoreTag = tagSprite("images/HUD/HUD_tag_left.png", "SCORE", 0.55f, 0.5f);
    place(layer, scoreTag, eHudTag::ScoreTag, topLeft, sGuiVec2(0, top - 85));
    place(layer, new cSprite("images/HUD/HUD_hi_speed_icon.png"), eHudTag::HiSpeedIcon, topLeft, sGuiVec2(0, top - 95));
    cSprite* badge = new cSprite("images/HUD/HUD_hi_speed_badge.png");
    cLabel* badgeLabel = makeLabel("X1", kFontOutline);
    badgeLabel->setScale(0.85f);
    const sGuiVec2 badgeSize = badge->getContentSize();
    badgeLabel->setPosition(sGuiVec2(0.485f * badgeSize.x, 0.5f * badgeSize.y));
    // The tag is the same as that of a separate widget placed directly on the layer below. They do
    // not clash, because this one is looked up among the badge's children.
    badge->addChild(badgeLabel, 0, eHudTag::Hidden);
    place(layer, badge, eHudTag::Badge, topLeft, sGuiVec2(0.825f * scoreTag->getContentSize().x, top - 80));
    place(layer, makeLabel("00000000", kFontOutline), eHudTag::Score, topLeft, sGuiVec2(50, top - 130));

    place(layer, tagSprite("images/HUD/HUD_tag_right.png", "SPEED", 0.5f, 0.5f), eHudTag::SpeedTag, topRight,
          sGuiVec2(right, top - 170));
    place(layer, makeLabel("000 KM/H", kFontOutline), eHudTag::Speed, topRight, sGuiVec2(right - 20, top - 220));
    place(layer, tagSprite("images/HUD/HUD_tag_hi_speed.png", "HI-SPD", 0.55f, 0.5f), eHudTag::HiSpeedTag, topRight,
          sGuiVec2(right, top - 260));
    cLabel* speeding = makeLabel("", kFontOutline);
    speeding->setColor(sGuiColor3f(1, 0, 0));
    speeding->setScale(0.75f);
    place(layer, speeding, eHudTag::SpeedingTime, topRight, sGuiVec2(right - 20, top - 310));
    cLabel* hidden = makeLabel("", kFontOutline);
    hidden->setColor(sGuiColor3f(1, 0, 0));
    hidden->setVisible(false);
    place(layer, hidden, eHudTag::Hidden, topRight, sGuiVec2(right - 20, top - 350));

    // The word label, where the word game puts it.
    if (cWordGame* words = cWordGame::getSingleton()) {
        // Stored even when no label is placed, since updateWordGameLabel reads it when there is no
        // earlier row to take the position from.
        words->mBannerPosition = sGuiVec2(0, top - kWordLabelBelowTop);
        if (!words->isFinished() && !mFreeRide) {
            if (cWidget* label = words->getWordgameLabel(false, 0.0f, 1.0f)) {
                place(layer, label, eHudTag::WordLabel, sGuiVec2(0, 0), words->mBannerPosition);
            }
        }
    }
}

void cGameWorldVrenn::fadeHud(cWidget* widget, float opacity) {
    if (!widget) return;
    // The opacity only picks the direction: anything above 0.5 fades to 1 and the rest to 0, so
    // 0.7 does not stop at 0.7.
    const bool in = opacity > 0.5f;
    widget->runAction(idleAction(mHudActions[in ? 1 : 0], in ? &makeFadeIn : &makeFadeOut));
}

void cGameWorldVrenn::pulseHud(cWidget* widget) {
    if (widget) widget->runAction(idleAction(mHudActions[2], &makePulse));
}

void cGameWorldVrenn::updateGUI(float) {
    if (!mHudLayer) return;
    const cUserData* user = cUserData::getSingleton();
    char text[64];
    formatInt(text, "o", user ? user->mCoins : 0);
    showHudCounter(kHudCoins, getHudWidget(eHudTag::Coins), text);
    formatInt(text, "", user ? user->mRunScore : 0);
    showHudCounter(kHudScore, getHudWidget(eHudTag::Score), text);
    if (mFreeRide) {
        setVisible(getHudWidget(eHudTag::Score), false);
        setVisible(getHudWidget(eHudTag::ScoreTag), false);
    }

    const float speed = mPlayerCar ? mPlayerCar->getSpeed() : 0.0f;
    // Without user data the speed is shown in KM/H, and the coins and score above as 0.
    if (!user || user->mSpeedUnitKmh) {
        formatFixed(text, sizeof text, speed * 3.6f * 1.97934f, 0, "KM/H");
    } else {
        formatFixed(text, sizeof text, speed * 3.6f, 0, "MPH");
    }
    showHudCounter(kHudSpeed, getHudWidget(eHudTag::Speed), text);

    // 850.4 is shown as "850 M". 12345 becomes 12.345, which rounds to 123 tenths and is shown as
    // "12.3 KM".
    if (mRunDistance < 1000.0f) {
        formatFixed(text, sizeof text, mRunDistance, 0, "M");
    } else {
        formatFixed(text, sizeof text, mRunDistance / 1000.0f, 1, "KM");
    }
    showHudCounter(kHudDistance, getHudWidget(eHudTag::Distance), text);

    cWidget* hiSpeedTag = getHudWidget(eHudTag::HiSpeedTag);
    cWidget* speeding = getHudWidget(eHudTag::SpeedingTime);
    cWidget* hidden = getHudWidget(eHudTag::Hidden);
    cWidget* icon = getHudWidget(eHudTag::HiSpeedIcon);
    cWidget* badge = getHudWidget(eHudTag::Badge);
    // Leaving here keeps mShownMultiplier as it was, so a change of the multiplier is still
    // noticed once all five widgets are there again.
    if (!hiSpeedTag || !speeding || !hidden || !icon || !badge) return;
    formatFixed(text, sizeof text, mSpeedingTime, 0, "SEC");
    showHudCounter(kHudSpeeding, speeding, text);
    speeding->setVisible(mSpeedingTime > 0.0f);
    hiSpeedTag->setVisible(mSpeedingTime > 0.0f);
    hidden->setVisible(false);

    cWidget* badgeLabel = badge->getChildByTag(eHudTag::Hidden);
    const int k = std::min(getSpeedingScoreBonusMul(), kMaxMultiplier);
    // The actions start only in the frame in which the capped multiplier changes. Started every
    // frame, they would pile up on the widgets and empty the pools.
    if (k != mShownMultiplier) {
        std::snprintf(text, sizeof text, "X%d", k);
        setLabel(badgeLabel, text);
        // Only a rise pulses the label, and only from X2 on does it play the sound. A fall that
        // stays at X2 or above just makes sure the badge is faded in.
        if (k > mShownMultiplier) {
            pulseHud(badgeLabel);
            if (k >= 2) {
                if (!mFreeRide) playSoundSlot(eSound::Multiplier);
                fadeHud(icon, 1.0f);
                fadeHud(badge, 1.0f);
                fadeHud(badgeLabel, 1.0f);
            }
        } else if (k >= 2) {
            fadeHud(icon, 1.0f);
            fadeHud(badge, 1.0f);
            fadeHud(badgeLabel, 1.0f);
        }
        // Tested after the fade-ins, still only on a change: when no speeding time is left, the
        // badge group fades out.
        if (!(mSpeedingTime > 0.0f)) {
            fadeHud(icon, 0.0f);
            fadeHud(badge, 0.0f);
            fadeHud(badgeLabel, 0.0f);
        }
    }
    // This has the last word on visibility, so it must stay after the setVisible calls above,
    // which look at the speeding time alone. During a run the icon and badge are always visible as
    // widgets; their opacity decides whether they can be seen.
    if ((mRunState != eRunState::Running && mRunState != eRunState::Crashed) || mFreeRide) {
        speeding->setVisible(false);
        hidden->setVisible(false);
        hiSpeedTag->setVisible(false);
        icon->setVisible(false);
        badge->setVisible(false);
    } else {
        icon->setVisible(true);
        badge->setVisible(true);
    }
    // Recorded even while the badge is hidden, so a change during that time is not pulsed or
    // sounded later.
    mShownMultiplier = k;
}

void cGameWorldVrenn::setGuiVisibility(bool visible) {
    if (!mHudLayer) return;
    static const int32_t kHud[] = {30, 31, 32, 35, 34, 5};
    // Searched through the whole tree below the layer. A tag without a widget is skipped, because
    // setVisible ignores null.
    for (int32_t tag : kHud) setVisible(mHudLayer->getChildByTagRec(tag), visible);
    // The touch controls sit on their own layer below the HUD layer's tree.
    static const int32_t kControls[] = {13, 11, 12, 15, 16, 14};
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    for (int32_t tag : kControls) {
        cWidget* w = mHudLayer->getChildByTagRec(tag);
        // The layer's own tree is asked first, and the root widget only for what is not found
        // there.
        if (!w && root) w = root->getChildByTagRec(tag);
        setVisible(w, visible);
    }
    static const int32_t kRest[] = {36, 37, 23, 22, 21, 24};
    // Unlike the two groups above, these are looked up without going down the tree.
    for (int32_t tag : kRest) setVisible(mHudLayer->getChildByTag(tag), visible);
}

void cGameWorldVrenn::animateCoinToCounter(const vec3& worldPos, bool queue) {
    // One method serves both ends of a queue: with `queue` set it stores the position, otherwise
    // it ignores `worldPos` and starts the flight of the oldest stored coin. Each such call starts
    // at most one.
    if (queue) {
        mCoinFlyIns.push_back(worldPos);
        return;
    }
    if (mCoinFlyIns.empty()) return;
    const vec3 p = mCoinFlyIns.front();
    mCoinFlyIns.erase(mCoinFlyIns.begin());
    // The point is projected when the flight starts, not when the coin was queued, so it follows
    // the camera as it stands now. The entry is already gone from the queue, even if there is no
    // counter to fly to.
    if (const cWidget* counter = getHudWidget(eHudTag::Coins)) flyInLabel("o", 1.5f, projectToHud(p), coinTarget(counter), 1.0f, 0);
}

void cGameWorldVrenn::animateCoinToCounter2D(const sGuiVec2& hudPos, bool queue) {
    if (queue) {
        mCoinFlyIns2D.push_back(hudPos);
        return;
    }
    if (mCoinFlyIns2D.empty()) return;
    // These positions are already in HUD coordinates and need no projection. They have a queue of
    // their own, so their order is independent of the coins queued by world position.
    const sGuiVec2 from = mCoinFlyIns2D.front();
    mCoinFlyIns2D.erase(mCoinFlyIns2D.begin());
    if (const cWidget* counter = getHudWidget(eHudTag::Coins)) flyInLabel("o", 1.5f, from, coinTarget(counter), 1.0f, INT_MAX - 1);
}

void cGameWorldVrenn::animateLetterToCounter(const vec3& worldPos, const std::string& letter, bool queue) {
    if (queue) {
        mLetterFlyIns.push_back(sLetterAnim{worldPos, letter});
        return;
    }
    if (mLetterFlyIns.empty()) return;
    // Copied, because the erase that follows destroys the entry at the front.
    const sLetterAnim item = mLetterFlyIns.front();
    mLetterFlyIns.erase(mLetterFlyIns.begin());
    // The test comes after the erase, so letters without a layer are dropped one per call and do
    // not wait.
    if (!mHudLayer) return;
    std::string upper = item.letter;
    // toupper is undefined for negative values other than EOF, and a plain char may be negative;
    // hence the step through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a word label the letter flies to the height at which createGUI puts it, at the left
    // edge. In both cases the end lies 50 to the right of that point.
    sGuiVec2 to(0, layerSize(mHudLayer).y - kWordLabelBelowTop);
    if (cWidget* word = getHudWidget(eHudTag::WordLabel)) to = word->getPosition();
    flyInLabel(upper.c_str(), 2.0f, projectToHud(item.position), to + sGuiVec2(50, 0), 1.5f, INT_MAX - 1);
}

void cGameWorldVrenn::updateWordGameLabel() {
    if (!mWordLabelRefresh) return;
    // Cleared before the tests below, so a request made without a word game or a layer is dropped,
    // not repeated.
    mWordLabelRefresh = 0;
    cWordGame* words = cWordGame::getSingleton();
    if (!words || !mHudLayer) return;
    sGuiVec2 anchor(0, 0);
    sGuiVec2 position = words->mBannerPosition;
    // The row shown is shown again with the new status where the word is the same; else a new one.
    const shared_ptr<cWidget> old(getHudWidget(eHudTag::WordLabel));
    if (old) {
        // Read before the row is removed, so that the refreshed row or its replacement takes the
        // same place.
        anchor = old->getAnchorPoint();
        position = old->getPosition();
        // `old` holds a reference of its own, which keeps the row alive between leaving its parent
        // and being placed again. If the refresh fails, the row is let go on return and a new one
        // is made below.
        old->removeFromParent();
        if (words->refreshWordgameLabel(old.get(), true, 0.0f, 1.0f)) {
            place(mHudLayer, old.get(), eHudTag::WordLabel, anchor, position);
            return;
        }
    }
    if (cWidget* label = words->getWordgameLabel(true, 0.0f, 1.0f)) place(mHudLayer, label, eHudTag::WordLabel, anchor, position);
}

void cGameWorldVrenn::activateWarningSign(int kind) {
    // Kind 1 is the player car's own warning sign; the HUD has no other kind.
    if (kind != 1 || !mPlayerCar) return;
    mPlayerCar->showWarningSign(1.5f);
}

bool cGameWorldVrenn::isWarningSignActive() const {
    for (int32_t tag = eHudTag::WarningFirst; tag <= eHudTag::WarningLast; ++tag) {
        const cWidget* w = getHudWidget(tag);
        // Being present is not enough: a sign counts as active only while it has an action with
        // the warning tag.
        if (w && w->getActionByTag(eHudTag::WarningAction)) return true;
    }
    return false;
}

void cGameWorldVrenn::stopWarningSigns() {
    if (mWarningState < 0) {
        for (int32_t tag = eHudTag::WarningFirst; tag <= eHudTag::WarningLast; ++tag) {
            // Stops every action on the widget, not only the one with the warning tag.
            if (cWidget* w = getHudWidget(tag)) w->stopAllActions();
        }
    } else if (mWarningState == 0) {
        activateWarningSign(-1);
    }
}
