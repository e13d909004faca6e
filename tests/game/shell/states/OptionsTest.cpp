// The options, credits and profile window in the whole game: the switches and
// the control method kept in the user data and through the config store; the
// layout editor's drag, SAVE and RESET; the credits' own scroll; the profile
// window closed by the back key and by a touch just outside its close button.
#include "GameFixture.h"

#include "game/shell/progress/Tutorial.h"
#include "game/shell/states/OptionsState.h"
#include "game/shell/states/ProfileWindow.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiEvent.h"
#include "gui/widgets/ScrollArea.h"

namespace {

using Orvo::sGuiVec2;

class Options : public GameFixture {
protected:
    // A second start to the menu with the tutorial skipped.
    void startToMenu() {
        start(false);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
    }
    void startToOptions() {
        startToMenu();
        ASSERT_TRUE(changeGameState("options"));
        ASSERT_TRUE(stepUntilState("options", 10));
        log.clear();
    }
    cGSOptions* options() { return state<cGSOptions>("options"); }
    Orvo::cWidget* child(int32_t tag) {
        return options() && options()->getLayer() ? options()->getLayer()->getChildByTag(tag) : nullptr;
    }
    Orvo::cButton* button(int32_t tag) { return dynamic_cast<Orvo::cButton*>(child(tag)); }
    void press(int32_t tag) {
        Orvo::cButton* b = button(tag);
        ASSERT_NE(b, nullptr) << tag;
        b->raiseOnPressed();
    }
    // A touch at a GUI window position (the platform's y runs downwards).
    void touch(int32_t type, const sGuiVec2& window) {
        Orvo::sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
        e.setTouchPosition(sGuiVec2(window.x, height - window.y));
        Orvo::cGuiManager::getSingleton()->pushEvent(e);
    }
    // Drags a driving sprite of the editor by `by` (layer units) with real touches.
    void drag(int32_t tag, const sGuiVec2& by) {
        Orvo::cDockLayout* layer = options()->getLayer();
        const sGuiVec2 from = child(tag)->getPosition();
        touch(Orvo::eGuiEventType::TouchBegin, layer->convertToWorldSpace(from));
        step();
        touch(Orvo::eGuiEventType::TouchMove, layer->convertToWorldSpace(from + by * 0.5f));
        touch(Orvo::eGuiEventType::TouchMove, layer->convertToWorldSpace(from + by));
        step();
        touch(Orvo::eGuiEventType::TouchEnd, layer->convertToWorldSpace(from + by));
        step();
    }
    Orvo::vec2 stored(eControlScheme::Enum scheme, eControlButtons::Enum b) {
        return cUserData::getSingleton()->getControlButtonPosition(scheme, b);
    }
};

TEST_F(Options, SwitchesAndTheControlMethodAreKeptThroughTheConfigStore) {
    startToOptions();
    cUserData* user = cUserData::getSingleton();
    const uint8_t kmh = user->mSpeedUnitKmh, autoAccelerate = user->mAutoAccelerate;
    EXPECT_STREQ(button(cGSOptions::eTag::SpeedUnit)->getText(), kmh ? "KM/H" : "MPH");
    press(cGSOptions::eTag::SpeedUnit);
    EXPECT_EQ(user->mSpeedUnitKmh, kmh ? 0 : 1);
    EXPECT_STREQ(button(cGSOptions::eTag::SpeedUnit)->getText(), kmh ? "MPH" : "KM/H");
    press(cGSOptions::eTag::AutoAccelerate);
    EXPECT_EQ(user->mAutoAccelerate, autoAccelerate ? 0 : 1);
    EXPECT_STREQ(button(cGSOptions::eTag::AutoAccelerate)->getText(), autoAccelerate ? "OFF" : "ON");

    // The stored method (1 on a new store) carries the marker; touch moves it.
    Orvo::cButton* tilt = button(cGSOptions::eTag::TiltTouch);
    Orvo::cButton* touchButton = button(cGSOptions::eTag::Touch);
    ASSERT_EQ(options()->getMarkedControlButton(), tilt);
    const size_t tiltChildren = tilt->getChildren().size();
    press(cGSOptions::eTag::TiltTouch);  // already marked: nothing changes
    EXPECT_EQ(tilt->getChildren().size(), tiltChildren);
    press(cGSOptions::eTag::Touch);
    EXPECT_EQ(options()->getMarkedControlButton(), touchButton);
    EXPECT_TRUE(tilt->getChildren().empty());
    EXPECT_FALSE(touchButton->getChildren().empty());
    EXPECT_EQ(config()->getInt("ControlMethod", -1), 0);
    EXPECT_EQ(user->mControlMethod, 0);

    // The background saves; the user data read back from the store has every value
    // (changed in memory first, so only the stored blob can bring them back).
    app->applicationDidEnterBackground();
    const uint8_t savedKmh = user->mSpeedUnitKmh, savedAuto = user->mAutoAccelerate;
    user->mSpeedUnitKmh = savedKmh ? 0 : 1;
    user->mAutoAccelerate = savedAuto ? 0 : 1;
    user->mControlMethod = 1;
    user->loadFromConfig();
    EXPECT_EQ(user->mSpeedUnitKmh, savedKmh);
    EXPECT_EQ(user->mAutoAccelerate, savedAuto);
    EXPECT_EQ(user->mControlMethod, 0);
    app->applicationWillEnterForeground();

    pressKey(97);  // credits
    ASSERT_TRUE(stepUntilState("credits", 10));
    pressKey(279);
    ASSERT_TRUE(stepUntilState("options", 10));
    pressKey(279);
    ASSERT_TRUE(stepUntilState("menu", 10));
    ASSERT_EQ(log.size(), 3u);
}

TEST_F(Options, TheLayoutEditorMovesOneSchemeAndResetsToItsDefaults) {
    startToOptions();
    press(cGSOptions::eTag::Touch);
    const eControlScheme::Enum touch = eControlScheme::Touch, tilt = eControlScheme::TiltTouch;
    cUserData* user = cUserData::getSingleton();
    user->resetControlScheme(touch);
    user->resetControlScheme(tilt);
    const Orvo::vec2 defaultAccelerator = stored(touch, eControlButtons::Accelerator);
    const Orvo::vec2 tiltAccelerator = stored(tilt, eControlButtons::Accelerator);

    pressKey(121);  // CUSTOMIZE
    step();
    ASSERT_EQ(options()->getLayer()->getTag(), cGSOptions::eTag::Editor);
    for (int32_t tag = cGSOptions::eTag::Accelerator; tag <= cGSOptions::eTag::Horn; ++tag) {
        ASSERT_NE(child(tag), nullptr) << tag;
    }
    EXPECT_EQ(child(cGSOptions::eTag::Accelerator)->getPosition().x, defaultAccelerator.x);
    EXPECT_EQ(options()->getNearestControllButtonTag(child(cGSOptions::eTag::Brake)->getPosition()),
              cGSOptions::eTag::Brake);
    EXPECT_EQ(options()->getNearestControllButtonTag(sGuiVec2(-500, -500)), -1);

    // RESET before SAVE puts the sprites back at once.
    drag(cGSOptions::eTag::Accelerator, sGuiVec2(-120, 40));
    EXPECT_NE(child(cGSOptions::eTag::Accelerator)->getPosition().x, defaultAccelerator.x);
    press(cGSOptions::eTag::Reset);
    EXPECT_EQ(child(cGSOptions::eTag::Accelerator)->getPosition().x, defaultAccelerator.x);
    EXPECT_EQ(child(cGSOptions::eTag::Accelerator)->getPosition().y, defaultAccelerator.y);

    drag(cGSOptions::eTag::Accelerator, sGuiVec2(-120, 40));
    const sGuiVec2 moved = child(cGSOptions::eTag::Accelerator)->getPosition();
    EXPECT_FLOAT_EQ(moved.x, defaultAccelerator.x - 120);
    EXPECT_FLOAT_EQ(moved.y, defaultAccelerator.y + 40);
    press(cGSOptions::eTag::Save);
    EXPECT_NE(options()->getLayer()->getTag(), cGSOptions::eTag::Editor);  // back on the options screen
    EXPECT_EQ(stored(touch, eControlButtons::Accelerator).x, moved.x);
    EXPECT_EQ(stored(touch, eControlButtons::Accelerator).y, moved.y);
    EXPECT_EQ(stored(tilt, eControlButtons::Accelerator).x, tiltAccelerator.x);  // the other layout untouched

    // Saved and read back, the moved button is there; SAVE and RESET do nothing off the editor.
    cApplication::saveConfig();
    user->resetControlScheme(touch);
    user->loadFromConfig();
    EXPECT_EQ(stored(touch, eControlButtons::Accelerator).x, moved.x);
    options()->resetButtonPos();
    EXPECT_EQ(stored(touch, eControlButtons::Accelerator).x, moved.x);
}

TEST_F(Options, TheCreditsScrollOnlyWhileUntouchedAndStartAgainAtTheTop) {
    startToOptions();
    ASSERT_TRUE(changeGameState("credits"));
    ASSERT_TRUE(stepUntilState("credits", 10));
    cGSCredits* credits = state<cGSCredits>("credits");
    Orvo::cScrollArea* scroll = credits->getScrollArea();
    ASSERT_NE(scroll, nullptr);
    const float y0 = scroll->getVirtualPosition().y;
    steps(30);
    EXPECT_NEAR(scroll->getVirtualPosition().y, y0 - 50.0f, 2.0f);  // 100 units a second

    const sGuiVec2 inside = scroll->convertToWorldSpace(scroll->getContentSize() * 0.5f);
    touch(Orvo::eGuiEventType::TouchBegin, inside);
    step();
    const float held = scroll->getVirtualPosition().y;
    steps(30);
    EXPECT_NEAR(scroll->getVirtualPosition().y, held, 0.5f);
    touch(Orvo::eGuiEventType::TouchEnd, inside);
    step();

    const float bottom = scroll->getVirtualPositionMin().y;
    ASSERT_LT(bottom, -1000.0f);
    ASSERT_TRUE(stepUntil([&] { return scroll->getVirtualPosition().y > -1.0f; }, 60 * 40));
    EXPECT_EQ(scroll->getVirtualPosition().y, 0.0f);
    EXPECT_EQ(scroll->getVelocity().y, 0.0f);
}

TEST_F(Options, TheProfileWindowClosesByTheBackKeyAndByATouchBesideItsCloseButton) {
    startToMenu();
    auto window = [&]() -> cProfileWindow* {
        for (const auto& c : guiRoot()->getChildren()) {
            if (auto* w = dynamic_cast<cProfileWindow*>(c.get())) return w;
        }
        return nullptr;
    };
    hooks::openProfileWindow();
    ASSERT_NE(window(), nullptr);
    for (const auto& c : guiRoot()->getChildren()) {  // above every screen (the cursor stays on top)
        if (c.get() != window() && !(c->getFlags() & Orvo::eWidgetFlags::NoAutoZ)) {
            EXPECT_LT(c->getZOrder(), window()->getZOrder());
        }
    }
    pressKey(279);
    ASSERT_TRUE(stepUntil([&] { return window() == nullptr; }, 60));
    EXPECT_EQ(current(), "menu");  // the menu's own back (the quit dialog) was not asked
    EXPECT_EQ(topMessageBox(), nullptr);

    hooks::openProfileWindow();
    cProfileWindow* w = window();
    ASSERT_NE(w, nullptr);
    step();
    Orvo::cWidget* close = w->getPanel()->getChildByTag(cProfileWindow::eTag::Close);
    ASSERT_NE(close, nullptr);
    // 18 units (the button's own) right of the picture's right edge, at half height.
    const sGuiVec2 size = close->getContentSize();
    const sGuiVec2 far = close->convertToWorldSpace(sGuiVec2(-40.0f, size.y / 2));
    touch(Orvo::eGuiEventType::TouchBegin, far);
    touch(Orvo::eGuiEventType::TouchEnd, far);
    steps(30);
    ASSERT_EQ(window(), w);  // 40 units off: the window takes the touch and stays
    const sGuiVec2 beside = close->convertToWorldSpace(sGuiVec2(size.x + 18.0f, size.y / 2));
    touch(Orvo::eGuiEventType::TouchBegin, beside);
    touch(Orvo::eGuiEventType::TouchEnd, beside);
    ASSERT_TRUE(stepUntil([&] { return window() == nullptr; }, 60));
}

}  // namespace
