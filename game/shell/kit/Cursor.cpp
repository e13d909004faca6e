/*
 * Lets a controller drive the GUI by keeping one widget focused, making it glow and placing the
 * cursor beside it. The scheduled update replaces a focus that is no longer usable and moves the
 * cursor; handleEvent turns directions into a jump to a nearby widget and passes other actions to
 * the focused one. Both find candidates by sending a probe event through the tree under the
 * cursor's parent, in the order real events take. While no controller is connected, a focus is
 * only noted in mRequested, and a connection event puts it into effect.
 */
#include "game/shell/kit/Cursor.h"

#include "Core/ClassManager.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GameActions.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/resources/Image.h"
#include "gui/widgets/WidgetSupport.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

cClassInfo* cCursor::mClassInfo = nullptr;

namespace {

// Looks at the widget alone, not its ancestors. The tree walks enter only children that pass, so a
// hidden parent shuts out its whole subtree.
bool takesPart(cWidget* w) { return w && w->getVisible() && w->getActive(); }

// The children in the order events reach them: z >= 0 from the last to the
// first, then (after the widget itself) z < 0 from the last to the first.
void splitChildren(cWidget* w, std::vector<shared_ptr<cWidget>>& front, std::vector<shared_ptr<cWidget>>& back) {
    const std::vector<shared_ptr<cWidget>>& children = w->getChildren();
    for (size_t i = children.size(); i > 0; --i) {
        const shared_ptr<cWidget>& c = children[i - 1];
        (c->getZOrder() >= 0 ? front : back).push_back(c);
    }
}

// Half a second towards a multiple of the saved colour. Working from the saved colour, not the
// current one, keeps the pulse from drifting over many rounds.
cGuiFiniteTimeAction* glowStep(const sGuiColor3f& saved, float factor) {
    return new cGuiEaseInOut(2.0f, GuiLinearTo(0.5f, cWidget::getPropertyColor(),
                                                sGuiColor3f(saved.r * factor, saved.g * factor, saved.b * factor)));
}

}  // namespace

cCursor::cCursor() { _init(); }

void cCursor::_init() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    schedule(fastdelegate::MakeDelegate(this, &cCursor::update), 0.0f);
    mBobAngle = 0;
    setFlagBits(eWidgetFlags::Layout | eWidgetFlags::NoAutoZ, true);
    mEnabled = 1;
    // Asked at once, because a controller connected before the cursor was made sends no new
    // connection event.
    refreshControllerConnected();
}

void cCursor::refreshControllerConnected() {
    const cButtonNormal::sControllerState state =
        cButtonNormal::msControllerQuery ? cButtonNormal::msControllerQuery() : cButtonNormal::sControllerState();
    mControllerConnected = state.dispatcher && state.count > 0 ? 1 : 0;
}

void cCursor::draw(cGuiRenderer*) {}

void cCursor::setEnabled(bool enabled) {
    mEnabled = enabled ? 1 : 0;
    if (!enabled) {
        setFocusedWidget(nullptr);
    } else {
        // handleEvent returns early while the cursor is disabled, so connections made or lost in
        // the meantime are caught up with here.
        refreshControllerConnected();
    }
}

void cCursor::setImage(cImage* image) {
    mImage = image;
    if (image) setContentSize(sGuiVec2(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())));
}

void cCursor::setImage(const char* name) { setImage(widgetsupport::loadImage(name)); }

// --- Geometry ---

sGuiVec2 cCursor::windowPoint(cWidget* widget, const sGuiVec2& p) { return widget->convertToWorldSpace(p); }

sGuiVec2 cCursor::windowCentre(cWidget* widget) {
    const sGuiVec2 size = widget->getContentSize();
    return windowPoint(widget, sGuiVec2(size.x * 0.5f, size.y * 0.5f));
}

sGuiRectangle cCursor::windowRectangle(cWidget* widget) {
    const sGuiVec2 a = windowPoint(widget, sGuiVec2(0, 0));
    const sGuiVec2 b = windowPoint(widget, widget->getContentSize());
    // A mirrored widget yields its corners in swapped order; sorting them keeps width and height
    // from going negative.
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return sGuiRectangle(x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0);
}

// --- Reachability ---

bool cCursor::isOnScreen(cWidget* widget) {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (!widget || !gui) return false;
    // Only the centre counts: a widget half outside the window is still on screen while its centre
    // is inside or on the border.
    const sGuiVec2 c = windowCentre(widget);
    const sGuiVec2& window = gui->getWindowSize();
    return c.x >= 0 && c.x <= window.x && c.y >= 0 && c.y <= window.y;
}

// True means that the walk has stopped, either at the target or at a widget that took the event;
// `found` tells the two apart. The target is compared before its own _handleEvent, so it is
// reached even if it would take the probe itself.
bool cCursor::_callHandleEventHier(cWidget* widget, sGuiEvent& event, cWidget* target, bool& found) {
    std::vector<shared_ptr<cWidget>> front, back;
    splitChildren(widget, front, back);
    for (const shared_ptr<cWidget>& c : front) {
        if (takesPart(c.get()) && _callHandleEventHier(c.get(), event, target, found)) return true;
    }
    if (widget == target) {
        found = true;
        return true;
    }
    if (takesPart(widget) && widget->_handleEvent(event)) return true;
    for (const shared_ptr<cWidget>& c : back) {
        if (takesPart(c.get()) && _callHandleEventHier(c.get(), event, target, found)) return true;
    }
    return false;
}

// A widget is reachable when nothing ahead of it in event order takes the probe. A popup in front
// that takes all events thus makes the buttons behind it unreachable.
bool cCursor::canGetEvents(cWidget* widget) {
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root || !widget) return false;
    sGuiEvent probe;
    probe.type = kProbeEventType;
    bool found = false;
    _callHandleEventHier(root, probe, widget, found);
    return found;
}

bool cCursor::isWidgetFocusable(cWidget* widget, bool onScreenTest) {
    if (!takesPart(widget)) return false;
    // Only the direct parent is checked here; hidden branches further up are ruled out by the walk
    // in canGetEvents, which does not enter them.
    if (widget->getParent() && !takesPart(widget->getParent())) return false;
    if (!(widget->getFlags() & eWidgetFlags::Focusable)) return false;
    if (onScreenTest && !isOnScreen(widget)) return false;
    return canGetEvents(widget);
}

bool cCursor::collectRec(std::vector<cWidget*>& list, cWidget* widget, sGuiEvent& probe) {
    std::vector<shared_ptr<cWidget>> front, back;
    splitChildren(widget, front, back);
    for (const shared_ptr<cWidget>& c : front) {
        if (takesPart(c.get()) && collectRec(list, c.get(), probe)) return true;
    }
    if (takesPart(widget)) {
        // Listed before it gets the probe, so a widget that takes the probe is still a candidate
        // itself, while all that comes after it in event order is left out.
        if ((widget->getFlags() & eWidgetFlags::Focusable) && isOnScreen(widget)) list.push_back(widget);
        if (widget->_handleEvent(probe)) return true;
    }
    for (const shared_ptr<cWidget>& c : back) {
        if (takesPart(c.get()) && collectRec(list, c.get(), probe)) return true;
    }
    return false;
}

void cCursor::collectFocusable(std::vector<cWidget*>& list, cWidget* root) {
    if (!root) return;
    sGuiEvent probe;
    probe.type = kProbeEventType;
    collectRec(list, root, probe);
}

// --- Focus and glow ---

void cCursor::setFocusedWidget(cWidget* widget) {
    if (!mControllerConnected) {
        mRequested = widget;
        return;
    }
    // The old glow must end before the new one starts. If the same widget is focused again,
    // startAnimRec would otherwise save the glowing colour as the real one.
    dropFocus();
    mFocused = widget;
    if (!widget) return;
    widget->setStateEnabled(eWidgetFlags::Focused, true);
    startAnimRec(widget);
    // Kept after the widget is gone, so that update can choose the candidate nearest to where the
    // focus was.
    mFocusPoint = windowCentre(widget);
}

void cCursor::dropFocus() {
    if (cWidget* old = mFocused.get()) {
        old->setStateEnabled(eWidgetFlags::Focused, false);
        stopAnimRec(old);
    }
    // Cleared only after stopAnimRec has used it. The keys are plain pointers, so an entry left
    // behind could be matched by a new widget at the same address.
    mSavedColors.clear();
    mFocused = nullptr;
}

// Jumps to 1.5, then swings between 0.75 and 1.2 times the widget's own colour, once a second: a
// red of 0.8 moves between 0.6 and 0.96. Children are treated the same way, each with its own
// colour saved.
void cCursor::startAnimRec(cWidget* widget) {
    if (!widget) return;
    const sGuiColor3f saved = widget->getColor();
    mSavedColors[widget] = saved;
    widget->setColor(sGuiColor3f(1.5f, 1.5f, 1.5f));
    cGuiSequence* pulse = new cGuiSequence();
    pulse->addAction(glowStep(saved, 0.75f));
    pulse->addAction(glowStep(saved, 1.2f));
    cGuiRepeatForever* glow = new cGuiRepeatForever(pulse);
    glow->setTag(kGlowTag);
    widget->runAction(glow);
    for (const shared_ptr<cWidget>& c : widget->getChildren()) startAnimRec(c.get());
}

void cCursor::stopAnimRec(cWidget* widget) {
    if (!widget) return;
    widget->stopActionByTag(kGlowTag);
    auto it = mSavedColors.find(widget);
    // A child added after the glow began has no saved colour and keeps the one it has.
    if (it != mSavedColors.end()) widget->setColor(it->second);
    for (const shared_ptr<cWidget>& c : widget->getChildren()) stopAnimRec(c.get());
}

// --- Update ---

void cCursor::update(float dt) {
    if (!takesPart(this) || !mEnabled || !mControllerConnected) return;
    cWidget* focused = mFocused.get();
    // Tested without the screen check, so a focused widget that scrolls out of the window keeps
    // the focus; a new candidate must be on screen.
    if (!focused || !isWidgetFocusable(focused, false)) {
        std::vector<cWidget*> candidates;
        collectFocusable(candidates, getParent());
        if (candidates.empty()) {
            setFocusedWidget(nullptr);
        } else {
            cWidget* pick = nullptr;
            for (cWidget* c : candidates) {
                // The loop does not stop at the first match, so of several preferred widgets the
                // last in event order wins, whatever its distance.
                if (c->getFlags() & kPreferredFocus) pick = c;
            }
            if (!pick) {
                float best = 1e10f;
                pick = candidates.front();
                for (cWidget* c : candidates) {
                    const float d = (windowCentre(c) - mFocusPoint).length();
                    if (d < best) {
                        best = d;
                        pick = c;
                    }
                }
            }
            setFocusedWidget(pick);
        }
        focused = mFocused.get();
    }
    if (!focused) return;
    // Ten radians a second make one swing about every 0.63 seconds, 5 units to each side.
    mBobAngle += 10.0f * dt;
    mFocusPoint = windowCentre(focused);
    const sGuiVec2 size = focused->getContentSize();
    // With a negative x scale the local edge at 0 is the one shown on the right, so the cursor
    // stays on the same side of a mirrored widget.
    const float edge = focused->getScaleXY().x < 0 ? 0.0f : size.x;
    sGuiVec2 at = windowPoint(focused, sGuiVec2(edge, size.y * 0.5f));
    // setPosition works in the parent's space, so the window point is converted back before the
    // swing is added.
    if (cWidget* parent = getParent()) at = parent->convertToNodeSpace(at);
    at.x += 5.0f * std::sin(mBobAngle);
    setPosition(at);
}

// --- Events ---

int cCursor::actionOf(const sGuiEvent& event, bool* down) {
    // Key events carry their code in value 1, pad events in value 2. Directions become 0 to 3, the
    // index into kDirections: key 292 gives 1, which is (1, 0). Any other code gives -1.
    const int32_t code = event.getInt(event.type == eGuiEventType::KeyDown || event.type == eGuiEventType::KeyUp ? 1 : 2);
    int action = -1;
    if (event.type == eGuiEventType::KeyDown || event.type == eGuiEventType::KeyUp) {
        if (code >= 291 && code <= 294) action = code - 291;
        if (code == 278) action = eEventType::Activate;
        if (down) *down = event.type == eGuiEventType::KeyDown;
    } else if (event.type == eGuiEventType::JoyButtonDown || event.type == eGuiEventType::JoyButtonUp) {
        if (code >= 3 && code <= 6) action = code - 3;
        if (code == 1) action = eEventType::Activate;
        if (down) *down = event.type == eGuiEventType::JoyButtonDown;
    }
    return action;
}

bool cCursor::handleEvent(sGuiEvent& event) {
    if (!mEnabled) return false;
    if (event.type == eGuiEventType::JoyConnected || event.type == eGuiEventType::JoyDisconnected) {
        // Asked anew instead of read from the event type: when one of two controllers leaves, one
        // is still connected.
        refreshControllerConnected();
        if (mControllerConnected) {
            setFocusedWidget(mRequested.get());
        } else if (cWidget* focused = mFocused.get()) {
            // The focus ends with the last controller, glow and all, and comes
            // back to the same widget with the next one.
            mRequested = focused;
            // setFocusedWidget(nullptr) would not do here: with no controller it returns early,
            // leaving the glow on and wiping the request just stored.
            dropFocus();
        }
        return false;  // the rest of the GUI sees it too
    }
    bool down = false;
    const int action = actionOf(event, &down);
    if (action < 0) return false;
    return handleEvent(event, static_cast<eEventType::Enum>(action), down);
}

bool cCursor::handleEvent(sGuiEvent& event, eEventType::Enum action, bool down) {
    cWidget* focused = mFocused.get();
    if (down && action <= eEventType::Down) {
        // The focused widget has the first say, so one that uses the direction itself keeps the
        // focus.
        if (focused && isWidgetFocusable(focused, true) && focused->_handleEvent(event)) return true;
        if (!focused) return false;
        static const sGuiVec2 kDirections[4] = {sGuiVec2(-1, 0), sGuiVec2(1, 0), sGuiVec2(0, 1), sGuiVec2(0, -1)};
        const sGuiVec2 d = kDirections[action];
        std::vector<cWidget*> candidates;
        collectFocusable(candidates, getParent());
        cGuiManager* gui = cGuiManager::getSingleton();
        const float diagonal = gui ? gui->getWindowSize().length() : 0.0f;
        const sGuiRectangle f = windowRectangle(focused);
        const sGuiVec2 fc = windowCentre(focused);
        cWidget* best = nullptr;
        float bestScore = 0;
        for (cWidget* c : candidates) {
            if (c == focused) continue;
            const sGuiRectangle r = windowRectangle(c);
            const sGuiVec2 cc = windowCentre(c);
            sGuiVec2 p, q;
            GetNearestPoints(f, r, p, q);
            sGuiVec2 v = q - p;
            // Rectangles that touch or overlap leave no usable direction between their nearest
            // points, so the centres give it instead.
            if (v.length() < 0.01f) v = cc - fc;
            const float len = v.length();
            if (len <= 0) continue;
            v = v * (1.0f / len);
            const float k = d.x * v.x + d.y * v.y;
            // Only widgets within about 8 degrees of the pressed direction pass. To the right, an
            // offset of (100, 10) gives 0.995 and stays, (100, 20) gives 0.981 and is dropped.
            if (!(k > 0.99f)) continue;
            const float g = diagonal > 0 ? (q - p).length() / diagonal : 0.0f;
            if (!(g < 100.0f)) continue;
            // The lowest score wins: the gap as a share of the window diagonal, plus a small
            // charge for the distance between centres. Straight ahead, with a diagonal of 1000, a
            // gap of 50 and centres 200 apart, it is 0.05 + 0.02 = 0.07.
            const float score = g / std::sqrt(k) + (cc - fc).length() * 0.0001f;
            if (!best || score < bestScore) {
                best = c;
                bestScore = score;
            }
        }
        if (best) setFocusedWidget(best);
        // Taken even when no widget lies that way, so the press does not go on to other widgets.
        return true;
    }
    if (!focused) return false;
    // Activation and releases end up here. They count as handled while there is a focus, even if
    // the focused widget cannot take them at the moment.
    if (isWidgetFocusable(focused, true)) focused->_handleEvent(event);
    return true;
}

cObject* cCursor::newInstance() { return new cCursor(); }

void cCursor::registerClass() {
    // Repeated calls do nothing. The base is registered first because the entry below names
    // cWidget as its parent.
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cCursor", "cWidget", &cCursor::newInstance);
}
