// Helpers for driving a scripted run's screens: a touch (down and up) at a
// widget's centre through the platform input queue (the GUI manager gets it
// at the next step, as in the application's frame), the message box on top of
// the GUI and its buttons, and a run world whose rewarded videos and share
// sheet are test doubles.
#pragma once

#include "support/scriptedrun/ScriptedRun.h"

#include "game/shell/kit/MessageBox.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/widgets/Label.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppEvent.h"

#include <cstring>
#include <string>

namespace scriptedrun {

// The run world with rewarded videos that are there or not, counting their starts, and a share sheet that records.
class cVideoWorld : public cGameWorldVrenn {
public:
    bool isReviveVideoAvailable() override { return available; }
    void showReviveVideo() override { ++shown; }
    bool isFreeCoinsVideoAvailable() override { return freeCoinsAvailable; }
    void showFreeCoinsVideo() override { ++freeCoinsShown; }
    void shareScore(const char* message, const char* imageName, const char* link) override {
        ++shares;
        sharedMessage = message ? message : "";
        sharedImage = imageName ? imageName : "";
        sharedLink = link ? link : "";
    }
    bool available = true;
    bool freeCoinsAvailable = true;
    int shown = 0;
    int freeCoinsShown = 0;
    int shares = 0;
    std::string sharedMessage, sharedImage, sharedLink;
};

inline Orvo::cWidget* guiRoot() {
    Orvo::cGuiManager* gui = Orvo::cGuiManager::getSingleton();
    return gui ? gui->getRootWidget() : nullptr;
}

// Queues a touch down and up at the widget's centre (delivered at the next step); false without the widget.
inline bool queueTouch(Orvo::cWidget* widget) {
    if (!widget) return false;
    const Orvo::sGuiVec2 size = widget->getContentSize();
    const Orvo::sGuiVec2 p = widget->convertToWorldSpace(Orvo::sGuiVec2(0.5f * size.x, 0.5f * size.y));
    const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
    uint32_t x, y;
    const float fy = height - p.y;
    std::memcpy(&x, &p.x, sizeof x);
    std::memcpy(&y, &fy, sizeof y);
    AppDirector* director = AppDirector::sharedDirector();
    director->queueEvent(AppEvent::make(eAppEvent::TouchBegan, 3, x, y));
    director->queueEvent(AppEvent::make(eAppEvent::TouchEnded, 3, x, y));
    return true;
}

// A touch on the widget with that tag under `parent` (searched recursively), then one step.
inline bool touch(cScriptedRun& run, Orvo::cWidget* parent, int32_t tag) {
    if (!queueTouch(parent ? parent->getChildByTagRec(tag) : nullptr)) return false;
    run.step();
    return true;
}

// The open (not closing) message box on top of the GUI, or null.
inline cMessageBox* topMessageBox() {
    cMessageBox* top = nullptr;
    if (Orvo::cWidget* root = guiRoot()) {
        for (const auto& child : root->getChildren()) {
            cMessageBox* box = dynamic_cast<cMessageBox*>(child.get());
            if (box && !box->isClosing()) top = box;
        }
    }
    return top;
}

// The texts of the top message box's box sprite, joined by '|' (title first): "" without one.
inline std::string messageBoxTexts() {
    cMessageBox* box = topMessageBox();
    if (!box || !box->getBox()) return std::string();
    std::string out;
    for (const auto& child : box->getBox()->getChildren()) {
        const char* text = nullptr;
        if (Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(child.get())) text = label->getLocalizedText();
        if (Orvo::cMultiLabel* label = dynamic_cast<Orvo::cMultiLabel*>(child.get())) text = label->getLocalizedText();
        if (!text) continue;
        if (!out.empty()) out += "|";
        out += text;
    }
    return out;
}

// A touch on the top message box's button of that id, then one step; false without it.
inline bool answer(cScriptedRun& run, int32_t id) {
    cMessageBox* box = topMessageBox();
    if (!box) return false;
    for (Orvo::cButton* b : box->getButtons()) {
        if (b->getTag() == id) {
            queueTouch(b);
            run.step();
            return true;
        }
    }
    return false;
}

}  // namespace scriptedrun
