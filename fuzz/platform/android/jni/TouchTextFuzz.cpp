// Random sequences of pointer and text calls on the shell's view and director.
// After every call: at most five slots are used, the slot mask and the pointer
// map agree, every event carries a valid slot (a began one on a free slot, an
// ended or moved one on the pointer's own), and text arrives in pieces of 1
// to 8 bytes that put the text back together.
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <host/log_capture.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class FuzzView : public AppGlViewBase {
public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The model of which pointer holds which slot, kept from the events alone.
std::map<intptr_t, int> gModel;

void drainAndCheck(const std::string& text) {
    AppDirector* director = AppDirector::sharedDirector();
    std::string joined;
    AppEvent e;
    unsigned used = 0;
    for (const auto& m : gModel) used |= 1u << m.second;
    while (director->getEvent(e)) {
        switch (e.type) {
            case eAppEvent::TouchBegan:
                check(e.word1 < 5, "began slot below 5");
                check(!(used & (1u << e.word1)), "began on a free slot");
                used |= 1u << e.word1;
                break;
            case eAppEvent::TouchEnded:
            case eAppEvent::TouchCancelled:
                check(e.word1 < 5 && (used & (1u << e.word1)), "ended on a used slot");
                used &= ~(1u << e.word1);
                break;
            case eAppEvent::TouchMoved:
                check(e.word1 < 5 && (used & (1u << e.word1)), "moved on a used slot");
                break;
            case eAppEvent::Text: {
                check(e.word3 >= 1 && e.word3 <= 8, "piece of 1 to 8 bytes");
                char piece[8];
                std::memcpy(piece, &e.word1, 4);
                std::memcpy(piece + 4, &e.word2, 4);
                for (uint32_t i = e.word3; i < 8; ++i) check(piece[i] == 0, "bytes past the piece are 0");
                joined.append(piece, e.word3);
                break;
            }
            default:
                check(false, "unexpected event type");
        }
    }
    check(joined == text, "pieces put the text back together");
    check(used == AppGlViewBase::getTouchSlotMask(), "events agree with the mask");
    const unsigned mask = AppGlViewBase::getTouchSlotMask();
    check(mask < 32, "five slots");
    check(static_cast<int>(std::bitset<5>(mask).count()) == AppGlViewBase::getMappedTouchCount(),
          "mask and map agree in number");
    for (intptr_t id = 0; id < 8; ++id) {
        const int slot = AppGlViewBase::getTouchSlot(id);
        if (slot >= 0) check((mask & (1u << slot)) != 0, "a mapped pointer's slot is in the mask");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static FuzzView view;
    AppDirector::sharedDirector()->clearEvents();
    AppGlViewBase::resetTouches();
    gModel.clear();
    while (in.remaining_bytes() > 0) {
        const int op = in.ConsumeIntegralInRange(0, 5);
        const int count = in.ConsumeIntegralInRange(0, 8);
        std::vector<intptr_t> ids;
        std::vector<float> xs, ys;
        for (int i = 0; i < count; ++i) {
            ids.push_back(in.ConsumeIntegralInRange<intptr_t>(0, 7));  // few ids, so they repeat
            xs.push_back(in.ConsumeFloatingPoint<float>());
            ys.push_back(in.ConsumeFloatingPoint<float>());
        }
        std::string text;
        switch (op) {
            case 0:
                view.handleTouchesBegin(count, ids.data(), xs.data(), ys.data());
                break;
            case 1:
                view.handleTouchesMove(count, ids.data(), xs.data(), ys.data());
                break;
            case 2:
                view.handleTouchesEnd(count, ids.data(), xs.data(), ys.data());
                break;
            case 3:
                view.handleTouchesCancel(count, ids.data(), xs.data(), ys.data());
                break;
            case 4:
                view.cancelTouches();
                break;
            default:
                text = in.ConsumeRandomLengthString(64);
                AppDirector::sharedDirector()->dispatchInsertText(text.data(), text.size());
                break;
        }
        drainAndCheck(text);
        // Keep the model in step with the view for the next round's "free slot" check.
        gModel.clear();
        for (intptr_t id = 0; id < 8; ++id) {
            const int slot = AppGlViewBase::getTouchSlot(id);
            if (slot >= 0) gModel[id] = slot;
        }
    }
    return 0;
}
