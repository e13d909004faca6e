// The game's ready-made GUI pieces: the frame strips and the coin and car
// counters of every screen, the prize-box button and its count badge, the
// three-part scalable panel, the missions and results panels, and two
// attention effects for buttons. Pieces are plain widget trees found again by
// the tags below. Beside the class: fades of whole widget trees, sprite
// pop-in and pop-out effects, time texts, a repeating scheduled call on the
// GUI queue, sprite-sheet cells and upper-casing. Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "gui/GuiManager.h"
#include "gui/GuiValues.h"
#include "gui/Widget.h"
#include "gui/actions/GuiAction.h"
#include "gui/resources/Image.h"
#include "gui/widgets/DockLayout.h"

#include <cstdint>
#include <string>

class cButtonNormal;

struct eGuiGeneralTag {
    enum Enum : int32_t {
        CoinFrame = 32000,
        CoinLabel = 32001,  // child of CoinFrame
        CarFrame = 32002,
        CarLabel = 32003,  // child of CarFrame
        ScalablePanel = 32004,
        PanelTop = 32005,
        PanelCentre = 32006,
        PanelBottom = 32007,
        Badge = 32008,
        BadgeLabel = 32009,  // child of Badge
        // Action tags
        Wiggle = 32010,
        Pulse = 32011,
        PanelContentMove = 32012,
        Glow = 32019,
        SpinShake = 5,
    };
};

class cGuiGeneral : public cSingleton<cGuiGeneral> {
public:
    static const char* const kSmallFont;         // "fonts/font_small.fnt"
    static const char* const kSmallOutlineFont;  // "fonts/font_small_outline.fnt"
    static constexpr int32_t kPrizeBoxPrice = 100;   // coins per prize box
    // The height the missions and results panels grow to once built.
    static constexpr float kPanelFullHeight = 400.0f;

    cGuiGeneral() : cSingleton<cGuiGeneral>(this) {}
    ~cGuiGeneral() = default;

    // The top strip, mirrored side pieces and (when asked) the coin and car counters, all added to the layout.
    Orvo::cWidget* createFrameTop(Orvo::cDockLayout* layout, bool withCoins, bool withCars);
    Orvo::cWidget* createFrameBottom(Orvo::cDockLayout* layout);
    Orvo::cWidget* createCoinCounter(Orvo::cDockLayout* layout);
    Orvo::cWidget* createCarCounter(Orvo::cDockLayout* layout);
    // The coin label of the layout's counter shows the current total (null or no counter: nothing).
    void updateCoinCounter(Orvo::cDockLayout* layout);

    // The prize-box button; its badge (tag Badge) is hidden unless showBadge.
    cButtonNormal* createRaffleButton(bool showBadge);
    // A badge with the prize-box count, unattached; n gets the count.
    Orvo::cWidget* createBuyableCarBadge(int& n);
    // Shows the count on a badge (or a button's badge); starts or stops the button's wiggle.
    void updateBadge(Orvo::cWidget* widget);
    // The wiggle (Wiggle) and the pulse (Pulse); a running one is returned and nothing starts.
    Orvo::cGuiAction* animateButton(Orvo::cWidget* widget);

    // A panel of width of the top part and the given height.
    Orvo::cWidget* createScalablePanel(float height);
    Orvo::cWidget* getScalablePanelFromWidget(Orvo::cWidget* widget);
    // Grows or shrinks the panel downwards after `delay` over `duration`; its top edge stays.
    void reScaleScalablePanelAnimated(Orvo::cWidget* panel, float height, float duration, float delay);
    void stopAllActionsOnScalablePanelChilds(Orvo::cWidget* widget);

    Orvo::cWidget* createMissionsPanel(int32_t buttonTag);
    // The results panel after a run: title, score, best, coins and the get-coins
    // buttons (tag and tag + 1), shown one after the other from `delay` on.
    Orvo::cWidget* createResults(int32_t score, int32_t coins, int32_t buttonTag, bool newBest, float delay);
    // Switches the results panel between its results and missions views.
    void changeResultsView(Orvo::cWidget* panel);
    // An endless glow of the widget and each descendant.
    void flashButton(Orvo::cWidget* widget);

    // The player's prize boxes: coins / kPrizeBoxPrice (0 without user data).
    static int prizeBoxCount();

    // Where to put a just-built missions or results panel (drawn at `scale`) so
    // that, grown to kPanelFullHeight, it stands around `point`: the growth keeps
    // the top edge and lowers the middle by half of it, so the panel goes in
    // that much higher (in its own scale). Placed at `point` itself it would
    // hang half its growth lower, over whatever sits below it.
    static Orvo::sGuiVec2 placeBeforeGrowth(const Orvo::cWidget* panel, const Orvo::sGuiVec2& point, float scale);
};

// --- Fades of whole trees ---
void FadeInHier(Orvo::cWidget* widget, float delay, float duration, bool slide);
void FadeOutHier(Orvo::cWidget* widget, float delay, float duration, bool remove, bool slide);

// --- Sprite effects ---
Orvo::cGuiAction* AnimateOutSprite(Orvo::cWidget* widget);
Orvo::cGuiAction* AnimateInOutSprite(Orvo::cWidget* widget, float delay, float hold);
Orvo::cGuiAction* animateSpriteSpinEffect(Orvo::cWidget* widget, float delay, float hold, bool shake);
Orvo::cGuiAction* AnimateSpriteBurnout(Orvo::cWidget* parent, const Orvo::sGuiVec2& position, float delay, float hold,
                                       const char* imageFile, int32_t zOrder, bool shake);
Orvo::cGuiAction* AnimateSpriteBurnout(Orvo::cWidget* parent, const Orvo::sGuiVec2& position,
                                       const Orvo::sGuiVec2& tileSize, int tileIndex, float delay, float hold,
                                       const char* imageFile, int32_t zOrder, bool shake);

// --- Time texts ---
std::string FormatTime(int milliseconds);         // "mm:ss.mmm"
std::string FormatTime(float seconds);
std::string FormatTimeShort(int milliseconds);    // "m:ss.mmm", or "ss.mmm" under a minute
std::string FormatTimeShort(float seconds);
std::string FormatTimeShortSecOnly(float seconds);  // "mm:ss", or "hh:mm:ss" from an hour
std::string FormatTimeSecOnly(float seconds);       // "hh:mm:ss"

// --- Others ---
// The rectangle of cell i of an image cut into cells, counted row by row.
Orvo::sGuiRectangle GetGuiRect(Orvo::cImage* image, const Orvo::sGuiVec2& cell, int index);
std::string ToUpper(const std::string& text);

// A repeating call of target->method on the GUI manager's queue, each time
// more than `interval` has passed (every processing for 0), until unscheduled
// or the target dies. A negative or not-a-number interval logs and schedules all the same.
void ScheduleGuiCallDelegate(Orvo::cWeakPtrBase* target, const Orvo::cEventQueue::Call& call, float interval);
template <class T>
void ScheduleGuiCall(T* target, void (T::*method)(float), float interval) {
    ScheduleGuiCallDelegate(target, Orvo::cEventQueue::Call(target, method), interval);
}
