// Platform input events to held inputs and the player car's controls, one table.
#include "support/RunFixture.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// One input: a touch at a control button's position plus an offset (layer units),
// a key 1-4, a controller connect, or an accelerometer sample (x in g).
struct sInput {
    enum eKind { TouchDown, TouchMove, TouchUp, KeyDown, KeyUp, Connect, Tilt } kind;
    int32_t button = 0;  // control tag for touches, key code for keys
    float dx = 0.0f;     // touch offset from the button, or the tilt sample
    int32_t slot = 0;
};

struct sRow {
    const char* name;
    int32_t controlMethod;
    bool autoAccelerate;
    std::vector<sInput> inputs;
    // Held after the inputs: left, right, throttle, brake (-1 free, else the holder).
    int32_t left, right, throttle, brake;
    bool carThrottle, carBrake;
    float steering;
};

typedef cGameWorldVrenn W;

class ControlsRun : public runfixture::cRunFixture {
public:
    bool start(const sRow& row) {
        scriptedrun::sConfig config;
        config.noTraffic = true;
        config.scriptedInputs = false;
        config.controlMethod = row.controlMethod;
        config.autoAccelerate = row.autoAccelerate;
        // The director outlives runs: its last accelerometer sample goes back to 0.
        if (AppAccelerometer* a = AppDirector::sharedDirector()->getAccelerometer()) {
            if (a->getDelegate()) a->update(0.0f, 0.0f, 0.0f, 0);
        }
        if (!startRun(config, 3)) return false;
        return isRunning();
    }
    // A touch at a point of the control layer, queued as the platform queues it (y from the top).
    void touch(int32_t type, const Orvo::sGuiVec2& layerPoint, int32_t slot) {
        Orvo::cWidget* layer = run.world()->getControlLayer();
        const Orvo::sGuiVec2 p = layer->convertToWorldSpace(layerPoint);
        const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
        AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, static_cast<uint32_t>(slot), bits(p.x),
                                                                 bits(height - p.y)));
    }
    void apply(const sInput& in) {
        AppDirector* director = AppDirector::sharedDirector();
        switch (in.kind) {
            case sInput::TouchDown:
            case sInput::TouchMove:
            case sInput::TouchUp: {
                Orvo::cWidget* button = run.world()->getControlButton(in.button);
                ASSERT_NE(button, nullptr) << "button " << in.button;
                Orvo::sGuiVec2 p = button->getPosition();
                p.x += in.dx;
                const int32_t type = in.kind == sInput::TouchDown  ? eAppEvent::TouchBegan
                                     : in.kind == sInput::TouchMove ? eAppEvent::TouchMoved
                                                                    : eAppEvent::TouchEnded;
                touch(type, p, in.slot);
                break;
            }
            case sInput::KeyDown:
            case sInput::KeyUp:
                director->queueEvent(AppEvent::make(in.kind == sInput::KeyDown ? eAppEvent::ControllerButtonDown
                                                                               : eAppEvent::ControllerButtonUp,
                                                    0, static_cast<uint32_t>(in.button)));
                break;
            case sInput::Connect:
                director->queueEvent(AppEvent::make(eAppEvent::ControllerConnected, 7, 0));
                break;
            case sInput::Tilt:
                if (!director->getAccelerometer()) director->setAccelerometer(new AppAccelerometer());
                if (AppAccelerometer* a = director->getAccelerometer()) {
                    if (!a->getDelegate()) a->setDelegate(director);
                    // The platform's sample is in m/s^2 with the opposite sign.
                    a->update(-in.dx * 9.80665f, 0.0f, 0.0f, 0);
                }
                break;
        }
        run.step();
    }
};

sInput touchDown(int32_t tag, float dx = 0.0f, int32_t slot = 0) { return {sInput::TouchDown, tag, dx, slot}; }
sInput touchMove(int32_t tag, int32_t slot) { return {sInput::TouchMove, tag, 0.0f, slot}; }
sInput touchUp(int32_t tag, int32_t slot) { return {sInput::TouchUp, tag, 0.0f, slot}; }
sInput key(bool down, int32_t code) { return {down ? sInput::KeyDown : sInput::KeyUp, code, 0.0f, 0}; }

TEST(RunControls, InputsToHeldInputsAndTheCar) {
    const int32_t T = W::eControlTag::Throttle, B = W::eControlTag::Brake, L = W::eControlTag::Left,
                  R = W::eControlTag::Right;
    const std::vector<sRow> rows = {
        {"throttle touch", 0, false, {touchDown(T, 0.0f, 2)}, -1, -1, 2, -1, true, false, 0.0f},
        {"199 from the throttle", 0, false, {touchDown(T, 199.0f, 3)}, -1, -1, 3, -1, true, false, 0.0f},
        {"throttle frees the brake", 0, false, {touchDown(B, 0.0f, 1), touchDown(T, 0.0f, 2)}, -1, -1, 2, -1, true,
         false, 0.0f},
        {"brake frees the throttle", 0, false, {touchDown(T, 0.0f, 1), touchDown(B, 0.0f, 2)}, -1, -1, -1, 2, false,
         true, 0.0f},
        {"a lifted touch frees its input", 0, false, {touchDown(L, 0.0f, 4), touchUp(L, 4)}, -1, -1, -1, -1, false,
         false, 0.0f},
        {"a moving touch holds two inputs", 0, false, {touchDown(T, 0.0f, 5), touchMove(R, 5)}, -1, 5, 5, -1, true,
         false, 1.0f},
        {"left then right: right", 0, false, {touchDown(L, 0.0f, 1), touchDown(R, 0.0f, 2)}, -1, 2, -1, -1, false,
         false, 1.0f},
        {"keys 1 and 3", 0, false, {key(true, 1), key(true, 3)}, 1, -1, 1, -1, true, false, -1.0f},
        {"key up frees", 0, false, {key(true, 4), key(false, 4)}, -1, -1, -1, -1, false, false, 0.0f},
        {"auto-accelerate", 0, true, {}, -1, -1, -1, -1, true, false, 0.0f},
        {"auto-accelerate, brake held", 0, true, {touchDown(B, 0.0f, 1)}, -1, -1, -1, 1, false, true, 0.0f},
        {"tilt steers", 1, false, {{sInput::Tilt, 0, 1.0f, 0}, {sInput::Tilt, 0, 1.0f, 0}}, -1, -1, -1, -1, false,
         false, 0.0f},
        {"tilt with a controller: buttons", 1, false,
         {{sInput::Connect, 0, 0.0f, 0}, {sInput::Tilt, 0, 1.0f, 0}, key(true, 4)}, -1, 1, -1, -1, false, false, 1.0f},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        RunRandom::resetRunStatics();
        ControlsRun c;
        ASSERT_TRUE(c.start(row));
        for (const sInput& in : row.inputs) c.apply(in);
        // A connect counts down first; the controls are read once the run drives again.
        for (int i = 0; i < 400 && c.run.world()->getRunState() != eRunState::Running; ++i) c.run.step();
        c.run.step();
        cGameWorldVrenn* w = c.run.world();
        EXPECT_EQ(w->mInputLeft, row.left);
        EXPECT_EQ(w->mInputRight, row.right);
        EXPECT_EQ(w->mInputThrottle, row.throttle);
        EXPECT_EQ(w->mInputBrake, row.brake);
        cActorPlayerCar* car = w->getPlayerCar();
        ASSERT_NE(car, nullptr);
        if (std::string(row.name) == "tilt steers") {
            // Three frames with a sample of 1 g through the filter: 0.2, 0.36, 0.488; the tilt is 0.75 of it.
            EXPECT_NEAR(cGameWorldVrenn::getTiltFilter(), 0.488f, 1e-5f);
            EXPECT_NEAR(w->mTilt, 0.366f, 1e-5f);
            EXPECT_NEAR(car->getSteering(), 0.366f, 1e-5f);
            continue;
        }
        EXPECT_EQ(car->getThrottle(), row.carThrottle);
        EXPECT_EQ(car->getBrake(), row.carBrake);
        EXPECT_FLOAT_EQ(car->getSteering(), row.steering);
        if (row.controlMethod == 1) {
            EXPECT_EQ(w->mTilt, 0.0f);
        }
    }
}

// 199 units from the nearest button presses it; at 200 nothing is pressed (the touch honks).
TEST(RunControls, ButtonReachIsStrict) {
    sRow row{"reach", 0, false, {}, -1, -1, -1, -1, false, false, 0.0f};
    ControlsRun c;
    ASSERT_TRUE(c.start(row));
    cGameWorldVrenn* w = c.run.world();
    Orvo::cWidget* horn = w->getControlButton(W::eControlTag::Horn);
    ASSERT_NE(horn, nullptr);
    // A point 200 straight above the horn button, and no other button nearer.
    Orvo::sGuiVec2 p = horn->getPosition();
    bool clear = true;
    for (int32_t tag = W::eControlTag::Brake; tag <= W::eControlTag::Right; ++tag) {
        const Orvo::cWidget* b = w->getControlButton(tag);
        if (!b) continue;
        const float dx = b->getPosition().x - p.x, dy = b->getPosition().y - (p.y + 200.0f);
        if (dx * dx + dy * dy < 201.0f * 201.0f) clear = false;
    }
    ASSERT_TRUE(clear) << "the fixture's layout puts another button near the horn";
    EXPECT_FALSE(w->handleControls(true, Orvo::sGuiVec2(p.x, p.y + 200.0f), 9));
    EXPECT_EQ(w->mInputUse, -1);
    EXPECT_TRUE(w->handleControls(true, Orvo::sGuiVec2(p.x, p.y + 199.0f), 9));
    EXPECT_EQ(w->mInputUse, 9);
    EXPECT_FALSE(w->handleControls(false, Orvo::sGuiVec2(0, 0), 9));
    EXPECT_EQ(w->mInputUse, -1);
}

// A controller connect during the run shows "CONTROLLER ON" and counts down to Running.
TEST(RunControls, ControllerConnectCountsDown) {
    sRow row{"connect", 0, false, {}, -1, -1, -1, -1, false, false, 0.0f};
    ControlsRun c;
    ASSERT_TRUE(c.start(row));
    c.apply({sInput::Connect, 0, 0.0f, 0});
    cGameWorldVrenn* w = c.run.world();
    EXPECT_TRUE(w->isControllerConnected());
    EXPECT_EQ(w->getRunState(), eRunState::CountDown);
    bool banner = false;
    for (const auto& child : w->getHudLayer()->getChildren()) {
        const Orvo::cLabel* label = dynamic_cast<const Orvo::cLabel*>(child.get());
        if (label && std::string(label->getLocalizedText()) == "CONTROLLER ON") banner = true;
    }
    EXPECT_TRUE(banner);
    c.run.run(200);
    EXPECT_EQ(w->getRunState(), eRunState::Running);
    // The touch buttons go while a controller is connected.
    EXPECT_FALSE(w->getControlLayer()->getVisible());
    const std::vector<scriptedrun::sStateChange>& log = c.run.stateLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].to, eRunState::Paused);
    EXPECT_EQ(log[log.size() - 2].to, eRunState::CountDown);
    EXPECT_EQ(log[log.size() - 1].to, eRunState::Running);
    // A second connect changes nothing.
    c.apply({sInput::Connect, 0, 0.0f, 0});
    EXPECT_EQ(w->getRunState(), eRunState::Running);
}

}  // namespace
