// What the kit tests share: the GUI over the recording renderer with the kit's
// pictures registered at known sizes (fonts stay missing, so labels measure
// nothing), a fixed frame time, and touches at a widget's place on screen.
#pragma once

#include "gui/GuiManager.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace kittest {

// Sizes of the pictures the tests measure against.
const float kBoxW = 600, kBoxH = 400;
const float kPanelW = 500, kPanelTopH = 40, kPanelCentreH = 20, kPanelBottomH = 30;

class KitFixture : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        image("images/message_box.png", static_cast<int>(kBoxW), static_cast<int>(kBoxH));
        image("images/button_small.png", 160, 60);
        image("images/button.png", 200, 80);
        image("images/pointer.png", 64, 64);
        image("images/controller_buttons.png", 128, 64);
        image("images/results_pause_menu/results_top.png", static_cast<int>(kPanelW), static_cast<int>(kPanelTopH));
        image("images/results_pause_menu/results_center.png", static_cast<int>(kPanelW),
              static_cast<int>(kPanelCentreH));
        image("images/results_pause_menu/results_bottom.png", static_cast<int>(kPanelW),
              static_cast<int>(kPanelBottomH));
        image("images/results_pause_menu/line.png", 400, 4);
        image("images/results_pause_menu/new_best.png", 100, 50);
        image("images/results_pause_menu/button_getcoin.png", 220, 70);
        image("images/car_selection/car_selection_winacar_button.png", 180, 120);
        image("images/car_selection/car_selection_winacar_button_badge.png", 40, 40);
    }

    // One frame of the GUI: scheduled calls and actions, then deferred deletion.
    void step(float dt = kDt) {
        manager->update(dt);
        time += dt;
    }
    void stepFor(float seconds) {
        const int frames = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) step();
    }
    // Touches in window units (y up), sent as the platform sends them (y down).
    void push(Orvo::sGuiEvent e) {
        if (e.isTouch()) e.setFloat(3, manager->getWindowSize().y - e.getFloat(3));
        manager->pushEvent(e);
    }
    // The widget's centre in window units.
    static Orvo::sGuiVec2 centreOf(Orvo::cWidget* w) {
        const Orvo::sGuiVec2 s = w->getContentSize();
        return w->convertToWorldSpace(Orvo::sGuiVec2(s.x / 2, s.y / 2));
    }
    void tap(Orvo::cWidget* w, int slot = 0) {
        const Orvo::sGuiVec2 p = centreOf(w);
        push(widgettest::touch(Orvo::eGuiEventType::TouchBegin, slot, p.x, p.y));
        push(widgettest::touch(Orvo::eGuiEventType::TouchEnd, slot, p.x, p.y));
    }

public:
    static constexpr float kDt = 1.0f / 60.0f;

protected:
    float time = 0;
    testsupport::LogCapture log;  // the fonts are missing here
};

}  // namespace kittest
