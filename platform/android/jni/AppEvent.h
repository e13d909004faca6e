// The 16-byte input record that the shell queues for the game, and its type codes.
#pragma once

#include <cstdint>
#include <cstring>

struct eAppEvent {
    enum Enum : int32_t {
        None = 0,  // never produced; ends a drain
        Char = 4,
        KeyDown = 5,
        KeyUp = 6,
        MouseWheel = 7,
        MousePressed = 8,
        MouseReleased = 9,
        MouseMoved = 10,
        ControllerButtonDown = 13,
        ControllerButtonUp = 14,
        ControllerAxis = 15,
        ControllerConnected = 16,
        ControllerDisconnected = 17,
        Acceleration = 18,
        TouchBegan = 19,
        TouchEnded = 20,
        TouchCancelled = 21,
        TouchMoved = 22,
        KeyboardWillShow = 23,
        KeyboardWillHide = 24,
        Text = 25,
        DeleteBackward = 26,
    };
};

// The Android back key arrives as this key code.
const int32_t kAppKeyBack = 279;

struct AppEvent {
    int32_t type = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;

    static AppEvent make(int32_t type, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0) {
        AppEvent e;
        e.type = type;
        e.word1 = w1;
        e.word2 = w2;
        e.word3 = w3;
        return e;
    }
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    }
    static uint32_t bits(int32_t i) { return static_cast<uint32_t>(i); }
    static float asFloat(uint32_t u) {
        float f;
        std::memcpy(&f, &u, sizeof(f));
        return f;
    }
};
static_assert(sizeof(AppEvent) == 16, "AppEvent is 16 bytes");
