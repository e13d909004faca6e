// Arbitrary bytes as a script of widget-tree operations: adding, removing,
// moving and reordering widgets, holding and dropping them from game code,
// actions (sequences ending in a remove, repeats, stops), platform events whose
// handlers change the tree in the middle of the walk, updates and draws.
// After every step the tree is checked: parents and children agree, children
// stay sorted by z, no widget is its own ancestor and a text event never
// carries more than eight bytes. Sanitizers catch a widget used after deletion.
#include "fuzz/gui/GuiFuzzSupport.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/actions/GuiPropertyActions.h"
#include "platform/android/jni/AppEvent.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvo;

namespace {

// Spends the input one byte at a time: the main loop, the widgets' event handlers and the
// notification actions all draw from the same cursor, so a change made inside an update or event
// uses up bytes the next step would have read. Widgets are recorded weakly as they are made and
// later chosen by index, which lets the script name one that has died. The two globals point at
// locals of the entry function, so they are set before the first widget is made and cleared last.
// Reads past the end give 0, so a half-read operation still completes.
struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // First byte ends up highest; a word cut short is padded with zeros, so 01 02 at the end of
    // the input gives 0x01020000.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
};

Script* gScript = nullptr;
std::vector<weak_ptr<cWidget>>* gWidgets = nullptr;

// Entries are never taken out during a run, so the list only grows: with 3 widgets made, byte 7
// picks index 1, dead or alive.
cWidget* pick(uint8_t b) {
    std::vector<weak_ptr<cWidget>>& all = *gWidgets;
    if (all.empty()) return nullptr;
    return all[b % all.size()].get();  // null once dead or waiting for deletion
}

void mutate(cWidget* self, uint8_t op);

class cFuzzWidget : public cWidget {
public:
    bool handleEvent(sGuiEvent& e) override {
        // Tested before the script is consulted, so it still holds for text events that arrive
        // after the bytes run out.
        if (e.type == eGuiEventType::TextInput && (e.getInt(3) < 0 || e.getInt(3) > 8)) abort();
        if (!gScript || gScript->done()) return false;
        // One byte decides everything: bit 7 whether to change the tree, bit 6 the result, the low
        // three bits which change. 0xC2 adds a child and returns true. After mutate only the local
        // op is read, since this widget may have just been removed.
        const uint8_t op = gScript->byte();
        if (op & 0x80) mutate(this, op);
        return (op & 0x40) != 0;
    }
};

cWidget* makeWidget() {
    cFuzzWidget* w = new cFuzzWidget();
    gWidgets->push_back(weak_ptr<cWidget>(w));
    return w;
}

// A high nibble of F asks for automatic z; other bytes give -8 to 7, so 0x80 is -8, 0xEF is -1 and
// 0x7F is 7. The narrow range makes equal z values common.
int32_t zFrom(uint8_t b) { return (b & 0xF0) == 0xF0 ? cWidget::kAutoZ : static_cast<int32_t>(static_cast<int8_t>(b)) / 16; }

void mutate(cWidget* self, uint8_t op) {
    Script& s = *gScript;
    switch (op % 8) {
        case 0: self->removeFromParent(); break;
        case 1:
            if (cWidget* w = pick(s.byte())) w->removeFromParent();
            break;
        case 2: self->addChild(makeWidget(), zFrom(s.byte())); break;
        case 3:
            if (cWidget* p = self->getParent()) p->removeFromParent();
            break;
        case 4: self->removeAllChildren(); break;
        case 5: self->stopAllActions(); break;
        case 6:
            if (cWidget* w = pick(s.byte())) {
                // Move: the count may reach 0 between the two calls.
                w->removeFromParent();
                // Nothing may own w at this point, so the plain pointer is good only if deletion
                // waits for a later sweep.
                self->addChild(w, zFrom(s.byte()));
            }
            break;
        default:
            if (cWidget* w = pick(s.byte())) self->addChild(w, 0);  // refused unless free and not an ancestor
            break;
    }
}

// Equal z values pass; only a drop fails. Each makeWidget call after the root costs at least one
// of at most 4096 input bytes, so a tree without a cycle stays well below the depth limit.
void check(cWidget* w, int depth) {
    if (depth > 10000) abort();  // a cycle
    int32_t lastZ = INT32_MIN;
    for (const shared_ptr<cWidget>& c : w->getChildren()) {
        if (!c || c->getParent() != w) abort();
        if (c->getZOrder() < lastZ) abort();
        lastZ = c->getZOrder();
        check(c.get(), depth + 1);
    }
}

// The handler captures nothing and looks up gScript when it fires, which may be many steps after
// the action was built.
cGuiNotification::Handler notifier() {
    return cGuiNotification::Handler([](cWidget* target) {
        if (target && gScript && !gScript->done()) mutate(target, gScript->byte());
    });
}

cGuiFiniteTimeAction* makeAction(Script& s, int depth) {
    const uint8_t kind = s.byte();
    // Durations run from 0 to 0.875, so actions that take no time are included.
    const float d = static_cast<float>(s.byte() % 8) * 0.125f;
    switch (kind % 7) {
        case 0: return new cGuiDelay(d);
        case 1: return new cGuiNotification(notifier());
        case 2: return new cGuiRemove();
        case 3: return GuiLinearTo(d, cWidget::getPropertyOpacity(), 0.5f);
        case 4: return GuiLinearBy(d, cWidget::getPropertyPosition(), sGuiVec2(3, -2));
        case 5: {
            cGuiSequence* seq = new cGuiSequence();
            // Nesting stops at depth 3, where a sequence stays empty without reading a count and a
            // repeat wraps a plain delay.
            const int n = depth < 3 ? s.byte() % 4 : 0;
            for (int i = 0; i < n; ++i) seq->addAction(makeAction(s, depth + 1));
            return seq;
        }
        default: return new cGuiRepeat(s.byte() % 4, depth < 3 ? makeAction(s, depth + 1) : new cGuiDelay(d));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Script script{data, size};
    std::vector<weak_ptr<cWidget>> widgets;
    std::vector<shared_ptr<cWidget>> held;  // game code's references
    gScript = &script;
    gWidgets = &widgets;
    {
        cGuiManager gui;
        gui.setRenderer(new guifuzz::NullRenderer());
        gui.setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
        cWidget* root = makeWidget();
        gui.setRootWidget(root);
        for (int steps = 0; !script.done() && steps < 512; ++steps) {
            const uint8_t op = script.byte();
            switch (op % 9) {
                case 0:
                    if (cWidget* p = pick(script.byte())) p->addChild(makeWidget(), zFrom(script.byte()));
                    break;
                case 1:
                    if (cWidget* w = pick(script.byte())) mutate(w, script.byte());
                    break;
                case 2:
                    if (cWidget* w = pick(script.byte())) w->runAction(makeAction(script, 0));
                    break;
                case 3:
                    if (cWidget* w = pick(script.byte())) {
                        // The repeated action may last no time at all, such as a delay of 0, so an
                        // update must not wait for it to use up the time step.
                        w->runAction(new cGuiRepeatForever(makeAction(script, 1)));
                    }
                    break;
                case 4: {
                    AppEvent e = AppEvent::make(static_cast<int32_t>(script.byte() % 30), script.word(), script.word(),
                                                script.word());
                    GuiPushEvent(e);
                    break;
                }
                // Up to 255 / 64, about 3.98, which is longer than three delays of 0.875 in a row,
                // so one update can run through a whole sequence.
                case 5: gui.update(static_cast<float>(script.byte()) / 64.0f); break;
                case 6: gui.draw(); break;
                case 7:
                    if (cWidget* w = pick(script.byte())) {
                        // A held reference lets a widget outlive its removal from the tree.
                        if (held.size() < 16) held.push_back(w);
                    }
                    break;
                default:
                    if (!held.empty()) held.erase(held.begin() + script.byte() % held.size());
                    gui.setWindow(sGuiVec2(960, 640), static_cast<eGuiViewportOrientation::Enum>(script.byte() % 4), 160);
                    break;
            }
            // Only widgets under the root are walked; detached subtrees are not checked.
            if (cWidget* r = gui.getRootWidget()) check(r, 0);
        }
        // Held references go while the manager still exists; the sweep after the block then comes
        // when neither holds a widget.
        held.clear();
        gui.update(0);
    }
    cWidget::deleteUnreferencedWidgets();
    gScript = nullptr;
    gWidgets = nullptr;
    return 0;
}
